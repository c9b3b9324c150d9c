// Help texts of the commands from "majority" to "rseed", in table order.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_m[] = {
    {"majority", R"(
Calculate the majority rule consensus tree (MRT)
N/L      display MRT for tree(s) N, excluding taxon (taxa) L
[J]N/L   calculate frequencies for each group of tree J, on tree(s) N,
         pruning taxon (taxa) L ("(J)N/L": display results as table)
*N/L     same, but keep MRT as last tree in memory
&N/L     show and save MRT as last tree in memory
=N       use N as cutoff
The cutoff (50-100, default 50) stays in force until it is changed.)"},
    {"matchtax", R"zz(
Match the taxa found in only one of two trees X Y (larvae and adults, males and
females described apart): propose which taxa of tree X only may be the same as
taxa of tree Y only.  The taxa in both trees stay as they are; each taxon of
one tree only is given a partner in the other tree, or none.  Two methods:
matchtax [options] X Y [/clauses] ;      exhaustive: every admissible
         correspondence is tried, keeping those whose consensus of the two
         trees (the partners identified, the unmatched taxa left out) has most
         nodes, less a penalty for each taxon of X left unmatched
matchtax ! [options] X Y [x J K L [M]] [/clauses] ;   heuristic: from random
         starting correspondences, the labels of tree Y are switched so that
         the groups of each tree (as binary characters) fit the other tree
         with fewest extra steps, plus the penalty for unmatched taxa; the
         runs that reach the best score give the partners found
Options (before X Y, any order; the values are kept for later commands):
:P     penalty P for every taxon left unmatched (0 or more; default 0)
-      strict consensus
+      semi-strict consensus (default)
&      list the best correspondences instead of drawing their consensus
*      save tree Y with its matched taxa replaced by their partners, once for
       each best correspondence (the copies form the tree group
       "matched_taxa"; nothing is saved when no matching gives a node)
[N]    (heuristic) make N runs (default 50)
After X Y (heuristic): "x J K L" uses J starting points, K cycles and at most
2L rounds per run (defaults 4, 30 and 5, kept and shared with "shpcomp"),
and a fourth number M the number of runs.
User-set correspondences ("/" clauses, after the tree numbers, in order):
/A = L     taxon A (in one tree only) may only correspond to the taxa L,
           and they only to A among the taxa of A's tree
/A ! L     taxon A may never correspond to the taxa L
           A is one taxon (number, name or beginning of a name); L is a list
           of taxa of the other tree only (numbers, names, groups {G}); taxa
           in neither tree are passed over
The possible partners after the clauses are printed ("User-set possible
correspondences:") before the search.
Output of the exhaustive method:
  "Tried N correspondences; K are optimal", then for each of the best
  correspondences (up to 100) the pairs ("Larva_1 = Adult_3, Larva_2 = ?,"
  for a taxon without partner) and the consensus of the two trees with the
  partners' names joined ("Larva_1 = Adult_3"), titled "Semi-strict
  consensus (N nodes)" or "Strict consensus (N nodes)"; with "&", the list
  of the sets, each pair once, and a summary of the partners of each taxon
  in any best set ("none": some set leaves it unmatched).
Output of the heuristic method:
  "Matching labels (50 times) for trees X and Y (with 4 starting points,
  30 cycles, 5 rounds)."; the consensus of each best set as above, or
  with "&" the taxa with their number of possible partners and the
  partners themselves ("?": none possible), after "Heuristic matchings
  (best score: S)".
Correspondences that leave fewer than four taxa (in either tree) are not
scored.  The exhaustive method needs two different trees and some taxon in
only one of them ("Trees have identical taxon sets. Nothing to match!");
its number of correspondences grows very fast with the taxa to match:
restrict them with "/" clauses, or use the heuristic.  Temporary collapsing
of trees for consensus is switched off first.
The penalty: with P = 0 a pair is taken whenever it adds a node to the
consensus; with P larger than the nodes any taxon could remove, every best
set pairs as many taxa as it can.
The expression "matchtax[T]" of the macro language, followed by the same
options (and "!" for the heuristic), writes the possible partners of taxon
T into the target array (-1: no partner), as the script function matchtax()
does into an integer array.
Examples:
  matchtax 0 1 ;                    all correspondences between trees 0 and 1
  matchtax :1 & 0 1 / L1 = A2 A5 ;   penalty 1, a list, taxon L1 matched only
                                    with A2 or A5
  matchtax ! [100] 0 1 x 5 20 3 ;   heuristic, 100 runs of 5 starting points,
                                    20 cycles and at most 6 rounds
  matchtax * 0 1 ;                  save the relabelled copies of tree 1
The exhaustive method keeps at most 100 best sets; the heuristic collects the
distinct sets of the runs that reach the best score.
See also "shpcomp" (the same label switching between tree shapes), "tcomp"
and "nelsen".)zz"},
    {"map", R"(
N/L  map character(s) L on tree(s) N (final state sets of each node)
-    list the changes of state set branch by branch instead of drawing trees
:    map down-pass states ("!" with polytomies as soft)
[    show state super-sets on the consensus of trees N)"},
    {"minmax", R"(
    tables of the minimum and maximum possible steps of the characters, with
    their weighted totals (inactive characters show "--")
*   one table of minimum/maximum pairs (not with continuous or landmark ones)
-   the values for the active taxa only ("-*": in one table of pairs)
<   list only the minima;  >  list only the maxima
Landmark characters (approximate): their points' minima, their lengths on a bush.)"},
    {"mixtrees", R"(
Create trees combining the groups of several trees, at random
N/L     use tree(s) N, excluding taxa L
=N      create N trees
=[S K]  create trees from S source trees taking K groups from each
*       keep the trees created (adding them to memory))"},
    {"mkmap", R"(
Map the proportional likelihoods of states on a tree (Mk model)
mkmap [options] T [chars] [/ V];
   at each internal node of tree T, the likelihood of each state of the
   characters listed (default: all active discrete ones) divided by
   the sum over all states; branch lengths are optimised for all the
   active characters together (see "lset")
Options (before T, in any order):
   =N    show only the states whose proportion is at least N times
         that of the best state (0 <= N <= 1; 0 shows every state with
         its proportion); N is kept for later "mkmap" commands
   *     draw the tree with its branch lengths (alone, when no
         character is listed)
   \     use for each character its own length on every branch, as
         found by "implik" (not with "*" or "/")
   / V   take the branch lengths from user array V, one per node
         (negative ones are optimised); macros must be on
mkmap [options] T | [chars] [/ V];
mkmap [options] T & C S & C S ... [/ V];
   map characters of one complex of linked characters jointly, as
   morphotypes ("|") or as the two sets of states given ("&"), each
   C S being a character and a set of its states ("-": inapplicable)
Trees are required; polytomous trees cannot be evaluated.)"},
    {"mono", R"(
Check which trees satisfy the constraints defined with "force"
N       mark the trees (N, default all) that satisfy the constraints
-N      mark the trees that violate them
*N      a table of each constraint for each tree (fulfilled ones marked
        "X", the others "--")
*-N     the same table, violated constraints marked
**N     the table, with the node of each tree holding each positive
        constraint or group of the tree constraint ("--" when absent)
!N      draw the trees, numbering the nodes with the constraints they
        hold
The selectors go before the tree list, in any order; "!" and "-"
cannot be used together, and "**" and "!" ignore "-".
Use "constrain" to make searches obey the constraints, and "sort=mono"
to sort the trees by the number of constraints they violate.
Trees in memory and constraints defined with "force" are required.)"},
    {"mrp", R"(
;     replace the data by the matrix representation of the trees in memory,
      with a taxon "ROOT" added (the trees are consumed)
-;    same, trees taken as unrooted (careful with trees of three taxa))"},
    {"mult", R"(
Search with random addition sequences, and branch swapping
mult;              run replications with the settings in force (default:
                   10 replications, TBR, up to 10 trees per replication)
mult N;            run N replications (N becomes the new default)
mult=options;      change the settings given, then search
mult:options;      change the settings given, without searching
mult:;             show the settings in force
Options:
  replications N   number of replications (default 10; at most 100000)
  hold N           trees to keep per replication (default 10)
  tbr              swap with TBR (default)
  spr              swap with SPR
  wagner           no swapping: keep one Wagner tree per replication
  [no]ratchet      after swapping, do ratchet iterations (as many as set
                   with "ratchet") on each replication (default: noratchet)
  [no]drift        after swapping, do tree drifting on each replication
                   (default: nodrift)
  [no]keepall      keep the trees of all replications, not only the best
                   trees found (default: nokeepall)
  ras              random addition sequences (default)
  ias [N]          sequences chosen for informativeness, looking ahead N
                   taxa (no N = all active taxa)
  sas [N]          sequences chosen for maximum difference between best and
                   worst locations, looking ahead N taxa
  cas [N]          closest taxa added first (look-ahead as for "sas")
  fas [N]          furthest taxa added first (look-ahead as for "sas")
  [no]wcluster N   Wagner trees of N taxa or more use node clusters
  outfreq N        report progress every N rearrangements
 
Each replication has a seed of its own, drawn from the random seed (see
"rseed"; "rseed:N" makes each seed N more than the previous one), so any
replication can be repeated.  The SPR phase before TBR, the node clusters,
move limit and clipping order are those set with "bbreak".
When the tree buffer is too small for the trees asked for, a warning is
given; the search stops when the buffer fills, with a note on the last
replication done.  ESC interrupts the search, keeping the trees found.
At the end, the best trees found are kept (all trees with "keepall"),
and put in the group "random_addseqs"; "Best score hit N times out of M"
tells how often the best score was found (scripts can read N).
See also "xmult", "bbreak", "hold", "subopt" and "collapse".)"},
    {"mxram", R"(
N      use N megabytes of memory for data, trees and searches (default about 16);
       data and trees in memory are discarded (warning first)
*P     a data set being read is expected to need P times its estimated
       memory (P not 0; 1 = as estimated)
[      when a data set needs more memory than is free, grow the memory to
       four times what it needs (default)
]      never grow it
+      warn when a search has less than 5% of its memory to spare (default)
-      don't
       (no option) report the memory: the size, what is unused and what is
       in use, for the data matrix, the trees, tree optimization, searches,
       constraints and character names
All memory is asked of the system once, when the program starts or on
"mxram N"; a command that runs out of it stops with a message suggesting
to change "hold" (the number of trees) or "mxram".  "mxram 0" leaves no
usable memory.)"},
    {"mxproc", R"(
N   allow N input files open at the same time (nested procedures and runs))"},
    {"naked", R"(
=   draw trees without node numbers (default)
-   draw trees with every node labelled by its number
[   draw trees in the default (wide) format
]   draw trees in narrow format)"},
    {"nelsen", R"(
Calculate strict consensus tree
N/L    display consensus for tree(s) N, excluding taxon (taxa) L
*N/L   same, but keep consensus as last tree in memory
N/L/P  display consensus for tree(s) N, excluding taxon (taxa) L,
       and indicate placement of taxon (taxa) P (P may refer to
       node numbers in the consensus)
<      always use low-memory algorithm (=default; often faster)
>      use low memory algorithm only when memory is low
Note that settings established with ">" and "<" also
affect the "tcomp" command.)"},
    {"nstates", R"(
Set how the next matrix is read and stored (given before "xread"), or
change the data loaded
For the next matrix (with data loaded, they are discarded, after a warning):
N           discrete (alpha-numeric) data with up to N states (1-32): cells of
            1 byte for up to 8 states, 2 for up to 16, 4 for up to 32
            (nothing: discrete data, the cell width unchanged)
num N       same
dna         nucleotide data (IUPAC symbols)
prot        amino-acid data
cont        continuous data (values read as numbers, stored with three
            decimals)
gaps        read gaps as a fifth state
nogaps      read gaps as missing entries (default)
exactmin    calculate the minimum steps of nonadditive polymorphic characters
            exactly
noexactmin  calculate them heuristically (default)
/xxx        change only the symbols read by later statements of states
            (costs, step-matrices, state trees, cell edits), not the data
            type or cell width (xxx: N, num, dna, prot or cont); e.g.
            "nstates/dna;" lets discrete data take nucleotide letters
With data loaded:
*           turn the loaded data into discrete characters (cells unchanged)
&           turn the loaded data into nucleotide characters (up to 5 states:
            0 is A, 1 G, 2 C, 3 T, 4 the gap)
            (neither "*" nor "&" converts continuous or landmark characters)
min         recode the states of nonadditive characters so that each uses
            the fewest numbers: states shared by at least two taxa are
            renumbered 0, 1 ...; cells with other states only become missing
            (state names follow their states)
Continuous characters (those at the start of the matrix):
[           show continuous characters in the scale they were typed in
]           show them in the scale they are stored in (default)
stand [*] M [L]   standardize continuous characters L (default all) so
            that their minimum steps are M (default 1, at most 65): values
            are shifted to start at 0 and multiplied; characters with the
            same minimum and maximum are ignored, and so are characters in
            log form
lstand M [L]      take the logarithms of the values of characters L (values
            must be above 0), scale them to 0-65000, and standardize them
            as "stand" does
lstand - [L]      turn characters L back from log form
fix [L]     take the values of characters L as stored as the scale they were
            typed in (the transformations so far are forgotten)
shift [+|-] X [L] shift the scale in which the values of characters L were
            typed in by X (no value may become negative; characters in log
            form must be turned back first); the stored values don't change
The words can be abbreviated: stand, lstand, fix and shift by any
beginning ("s" is "stand"); the other words must be given in full.
Examples:
   nstates dna ;                    read the next matrix as nucleotides:
   xread 8 4 Mus ACGTTGCA Rattus ACGTAGCA Homo AC-TTGCA Pan ACGTTG?A ;
   nstates 16 ;                     discrete characters of up to 16 states
   nstates cont ;                   the next matrix continuous:
   xread 4 4 a 0.5 12 3.2 1 b 2 13.5 4 1.5 c 1.4 10 2.2 2 d 3 11 1 0.8 ;
   nstates stand 2 ;                standardize all continuous characters
   nstates lstand 1 ;               take their logs and standardize them
   nstates lstand - ;               undo it
   nstates shift 1 0.3 ;            add 1 to the typed values of chars. 0-3
Standardizing and taking logs change the stored values, and the scale in
which they were typed in is kept, so that they are still shown (with "[")
and saved in it.  Minimum and maximum steps are recalculated after every
change.)"},
    {"outgroup", R"(
N      make taxon N (a number or name) the outgroup; it must be an active
       taxon (by default, taxon 0 is the outgroup)
;      report the outgroup (and the taxonomic outgroup, if any)
[xxx   make the taxonomic category xxx the taxonomic outgroup: the first
       active taxon of the category becomes the outgroup, and "reroot["
       roots trees so that the category stands apart
[      same, choosing the category from the taxonomy (of the categories
       just above the root, the one with fewest taxa)
[!xxx  same as "[xxx", and also reroot the trees on the taxonomic outgroup
       after every search
[!     same as "[", rooting the trees after every search
]      drop the taxonomic outgroup (and the rooting after searches)
The "[" options need taxonomic categories (see "taxonomy"); a category
with no active taxa cannot be the outgroup.
The outgroup roots the trees found in searches, drawn and saved, and its
states are the ancestral states of characters with asymmetric costs (see
"ancstates").  Data must be read first.  See also "reroot".)"},
    {"procedure", R"(
xxx      read commands (and data) from file xxx; a file beginning with
         "#NEXUS" is read as a NEXUS file
/        close the file being read (also "procedure;" and "procedure-");
         typed at the keyboard, nothing happens
/xxx     read file xxx, given by its absolute path (no blank after "/")
&xxx     read a data file in FASTA format (aligned sequences)
&=N xxx  same, every sequence being of length N (by default, the length of
         the first sequence)
[xxx     read trees in parenthetical (Newick) notation from file xxx (data
         must be read first); node labels become tree tags
Files may be nested (see "mxproc"); at the end of a file, reading goes
back to the file (or the keyboard) that opened it.  A file named xxx.run
is also run by typing xxx, with arguments (see "run" and "rdir").
Tree files written with "tsave*", and data written with "export", are read
back with "procedure".)"},
    {"pause", R"(
      wait for a key to be pressed ("pause N": wait N seconds)
=     stop output each time the screen is full ("-" don't, default; "/" toggles))"},
    {"pcrprune", R"(
Improve consensus trees by removing unstable taxa, judged by their triplets
options N/L \P >G    options first, then tree(s) N (default all), taxa L left
                     out (as are taxa missing from any tree), taxa P never
                     removed; ">G" (or "<G") adds the taxa pruned in the
                     reported improvements to (removes them from) taxon
                     group G (0-31)
(nelsen)  strict consensus (default): every polytomy of more than three
          branches, one taxon per branch, the least stable branches removed
          pass by pass while the reduced consensus gains nodes
(maj F)   majority rule: all taxa, the least stable removed pass by pass while
          the frequencies of groups (less the cost of removing taxa) improve;
          F (50-100, initially 50) is the frequency of a triplet counted as
          common, kept for later runs
=X     strict: remove at most X branches; majority: at most X passes
:K     cost of removing a taxon, 0-100 (0.5; also set by "prupdn")
>N     strict: show only improvements gaining N nodes or more (default 1)
[N]    strict: work only on node N of the consensus
&      strict: infer common triplets in advance
"=", ">", "[" and "&" hold for one command only; ":" and F are kept.
Strict: each improvement is reported as "Node N, G additional nodes", with
the taxa pruned (a branch holding several taxa shows as "Node M") and the
reduced consensus drawn, the pruned branches marked "??".
Majority: the consensus of the pruned trees is drawn for every improvement,
its nodes labelled with their frequencies; the score is the sum of those
frequencies, plus 100(1 - K*K) for every taxon removed, over the number of
taxa.  Temporary collapsing of trees for consensus is switched off first.
A taxon both left out (L) and never removed (P) is refused.)"},
    {"pfijo", R"(
The fixed-pinion search ("pinon fijo"), for very large data sets: each tree
is cut into large chunks that do not overlap; each chunk becomes a reduced
data set whose border nodes (and one node for the rest of the tree) take
state sets drawn at random from other nodes, and is re-solved on it (three
random addition sequences plus TBR, fused with the chunk as it was); the
perturbed tree is then improved by TBR and a few rounds of drifting on the
whole data.  Every cycle stores its tree in memory, after the trees the
search started from (put together in the tree group "pinon_fijo")
pfijo;              run with the settings in force on every tree in memory
pfijo N;            run on tree N only
pfijo=options;      change the settings given, then run ("=;" shows the
                    settings in force, without running)
pfijo:options;      change the settings given, without running (":;"
                    shows the settings in force)
Options (each word may be shortened; settings stay for later runs):
  chunksize N       approximate number of taxa per chunk (10 to half the
                    taxa; default 500); trees are cut in 3 to 32 chunks of
                    at least 10 taxa, so trees of fewer than 30 taxa are
                    refused
  numsels N         cycles for each tree (1-99999; default 30)
  drift N F R       rounds of drifting after each cycle (default 4), with
                    the absolute fit difference F (3) and the relative fit
                    difference R (0.1) that drifting accepts; F and R may
                    be left out
  phtus K           constant for the states of the border nodes (0 < K <=
                    100; default 95): each border node takes the states of
                    a node of its own clade drawn at random, itself more
                    often the higher K is (with 100, always); the settings
                    report shows how often descendants of the 1st to 4th
                    level are taken in a 50-taxon subtree
  autofuse N R      every N cycles, fuse the trees found so far in R
                    rounds (default 3); 0 (default) never fuses.  When the
                    trees made would not fit in memory, the search stops
                    with a message to increase max. trees
  [no]goback        when a round of drifting ends worse than the best tree
                    found, go back to the best tree (default: nogoback);
                    with goback the tree searched is replaced by the tree
                    in force at the end
  [no]keepall       keep every tree found (default), or check the trees
                    at the end and keep only the best ones (within the
                    "subopt" setting)
  slack N           per cent of extra memory for the reduced data sets
                    (0-100; only with ":", which lays the memory out
                    again)
Each cycle needs 8 free places in the tree buffer beyond the trees in memory
(see "hold"): with fewer the search is refused, and with exactly 4 free a
note gives the number of trees needed to continue.  The search cannot run
under auto-weighted optimization, with landmark data, or with complexes of
linked characters)"},
    {"pruncom", R"(
Find taxa whose pruning makes the combinable components consensus more
resolved; options and lists as "prunnelsen" (but no "+" or "!"))"},
    {"prunmajor", R"(
Find taxa whose removal lets groups of a reference tree appear in more trees
(improving the majority rule or frequency difference consensus): for each
group and each tree, the cheapest removals that make the tree hold the group
are found, and every taxon scores the trees in which it takes part in them
&P        at most the proportion P of a group may be removed (0.333); the
          same proportion of the taxa outside it may be added
[X Y      cost of removing a taxon from inside (X) and outside (Y) a group
          (1 and 1); both settings also steer the degree of recovery
          ("rfreqs", group-to-group distances of "tcomp")
options T N/S/L \P >G
          T reference tree (required), N its nodes to check (default all),
          S trees to consider (default all), L taxa left out (as are taxa
          absent from T), P taxa never removed; ">G" (or "<G") adds the best
          taxa of the global results to (removes them from) taxon group G
          (0-31)
=N        list the taxa with the N best scores (default 1; ties included)
+         show the results for each node of T
*         work for frequency differences instead of majority: a tree node
          needing removals both inside and outside the group costs nothing
"&" and "[" are given alone ("prunmajor &0.5;"), and keep their values for
later commands; "=", "+" and "*" come before T, in any order.
The scores are rescaled to the best one ("Global results:" sums the scores
of all groups checked); a group found in every tree "can't improve".
The taxa found are candidates: "prupdn" tries them against the consensus
itself.)"},
    {"prunnelsen", R"(
Find taxa whose pruning makes the strict consensus more resolved
options N/L \P >G    options first, then tree(s) N (default all), taxa L left out
                     of the consensus, taxa P never pruned; ">G" (or "<G") adds
                     the pruned taxa to (removes them from) taxon group G (0-31)
=N     prune up to N branches (taxa or whole groups) at a time (default 1)
>N     report only prunings that gain more than N nodes (kept for later
       runs; initially 0)
[N]    work only on node N of the consensus (as "nelsen" numbers it)
&      list the prunings found, for each polytomy and number pruned
*      save each pruning found as a tree (pruned taxa at its base)
       (default: draw the consensus, then each pruning found, the pruned
       groups shown as single leaves)
Every polytomy of more than three branches is tried; at least three
branches must stay.  A combination is reported only when it gains more
nodes than any of its parts.  Temporary collapsing is switched off.
+      calculate the largest agreement subtree (exact), and draw it;
       with "&" list what to eliminate from the consensus to get it,
       with "*" save every agreement subtree of that size
!      same, with the approximate (quicker) method; "+!" intermediate
       (with "+" or "!", only the tree list N is read, and the options
       "=N" and "[N]" cannot be used; trees must have the same taxa))"},
    {"pruntax", R"(
N/L     prune taxa L from trees N (default all; the "/" may be left out)
N/!     prune the inactive taxa from trees N
*/L     prune taxa L from the tag tree (its labels follow their groups)
*/!     prune the inactive taxa from the tag tree
*/=xxx  prune from the tag tree the terminals labelled exactly xxx
Every tree must keep two or more taxa.)"},
    {"prupdn", R"(
Prune taxa stepwise against a support score, and put them back
G1 G2 options N/L   try the taxa of group G1 (number or name), put the result
                    in group G2 (emptied first); trees N (default all), taxa
                    L ignored (as are taxa absent from some tree)
>      prune: start with nothing pruned, prune the best set at each stage
       (default)
<      un-prune: start with all of G1 pruned, restore the best set
*      score frequency differences instead of group frequencies
&N     groups below N percent add nothing (50; 0 with "*"); without a
       reference tree, group frequencies need 50 or more
:F     factor F of the cost of removing taxa (0.5, for each run)
=M     try up to M taxa together (3)
!N     at most N stages (20)
|S     taxa separated by a group of the consensus at S percent are not
       tried together (75 when pruning, none when un-pruning; 0 none);
       with "&N", the strict consensus separates instead
[T]    score the groups of tree T by their frequency in the trees N
Each stage tries every combination of 1 to M of the taxa left (their
number is printed first: "Repl. 1 - 8 elements - 92 combins."), scores the
consensus of the trees without them, and keeps the best combination when
it scores higher than the best so far:
  down (>): the best combination is pruned for good, and the next stage
            tries the taxa still unpruned;
  up (<):   the best combination is restored, and the next stage tries the
            taxa still pruned.
The search ends when no combination improves the score, no taxon is left,
or after the last stage.  G2 then holds the taxa pruned (down) or those
of G1 still pruned (up):
  "8 replications completed, 3 of the 8 taxa added to group 2"
Score: for every group of the consensus (majority rule, frequency
differences with "*", or the groups of tree T with "[T]") at or above the
cut-off, its frequency in per cent; plus 100(1 - F*F) for every taxon
pruned; over the number of taxa less 2.  F = 1 prunes taxa only when the
frequencies gain; F = 0 rewards each pruned taxon as a full group.
"Initial set" and "Best set" lines report the scores with "report"; the
cut-off in force for consensus ("majority", "freqdifs") is restored after
the run.  Temporary collapsing for consensus is switched off first.
Typically G1 holds candidates found by "prunmajor" or "prunnelsen":
  prunmajor =5 0 >1 ;
  prupdn 1 2 =2 ;
puts in group 1 the taxa of the five best scores for the groups of tree 0
(the candidates), then in group 2 the taxa whose pruning improves the
majority rule consensus of all trees most, up to two at a time; "agroup"
lists both groups.)"},
    {"pzem", R"zz(
Run jobs in parallel: several copies of the program (tasks), on this machine
or on the hosts of a cluster, each running instructions of its own on the
data in memory and sending results back (through PVM or MPI)
pzem;                 report the message library in use ("MPI" at start)
pzem mpi;             use MPI (the program must have been started by MPI)
pzem pvm;             use PVM (the PVM daemon must be running); the library
                      can't be changed with jobs pending, nor in a task
Data must have been read.  With PVM, the first subcommand (but "close",
"tagset", "commtime", "setram" and "timeout") enters parallel mode: the
hosts of the virtual machine are read
("P-ZEM: Entering parallel mode (N hosts). Mode: PVM"), and re-read at every
later subcommand.  Subcommands may be abbreviated (the first one in the order
of the program that the abbreviation begins: "g" is "get").
 
Starting jobs
pzem begin name N hosts /options = instructions return ;
   starts job "name" (up to 31 characters, not beginning with a digit),
   with N tasks (up to 1000; up to 32 jobs at a time), each a copy of the
   program started with "slaveproc", which receives the data, the settings
   and the trees of the master, and runs the instructions.  Every part but
   the name and "=" may be left out:
     pzem begin name = ... return;   one task on each host but the
                                     master's (one task on a single host)
     pzem begin name 5 = ... return; five tasks, placed by the library
     pzem begin name 5 1.3 = ... ;   five tasks on hosts 1 to 3 (the first
                                     hosts get one task more)
   Hosts (with PVM) are given by number (0 is the master's), range (1.3,
   "1." to the last), or name (any beginning of it; "myself", "master",
   "parent"); "{G}" are the hosts of host group G (see "hgroup"); "-"
   removes the hosts that follow, "+" adds them again; "(K)" after a host,
   range or group starts K tasks on each (then N becomes the sum):
     pzem begin search 0 (2) 1.4 - 3 = ... return;
   Options, each after "/", before "=":
     ram xF           tasks get F times the memory estimated for them
     ram N            tasks get N megabytes of memory
     trees . L        the trees L in memory are shared out among the tasks
     trees K L        each task gets K trees of the set L
     trees *          task i gets the trees of tree group i
                      (up to 8 "trees" selections; the default: all the
                      trees in memory, shared out)
     tgroups          the trees go with their tree groups
                      e.g. "/trees 2 0.9 /trees . 10.19": each task gets two
                      of trees 0-9, and its share of trees 10-19
     notrees          no trees are sent
     swap [-|+] T     the tasks swap tree T together by TBR (parallel TBR;
                      "-" moves taken in task order, "+" task 0 only decides);
                      the move limit of "bbreak" holds, except under
                      auto-weighted optimization, where (as with "bbreak")
                      moves have no limit
     sectors ...      the tasks analyse sectors of a tree, each task its
                      own sector, and return it as the whole tree:
                        sectors S L      random sectors of size S, from
                                         the trees L
                        sectors * N T    N exclusive sectors of tree T
                                         ("sectors * N [list] T": only
                                         the sectors listed)
                        sectors ! >X <Y N T   the sector of node N of tree
                                         T, resolved from X to Y nodes
                        sectors d C D    the sector within D branches of
                                         node C (tree from "trees")
     dskdata          tasks read the data from disk (written with "pzem
                      setdata")
   Instructions: any commands, up to a "return" and the ";" after it (a
   job begun within the instructions needs a "return" of its own).  The
   instructions are read through the macro language: loops are expanded
   as they are read; a value in single quotes ('i') is replaced by the
   master's value, while double-quoted ones are left for the tasks.  A
   "runc !" block is copied as it stands.  In a task, "..." at the start
   stands for the instructions that the task received itself.
   After "begin", the exit status is 1 when all the tasks asked for
   started, 0 otherwise; a task that could not start is
   reported with its cause (the program not found on the host, the daemon
   not responding, or no memory).
   The memory of the tasks is estimated as 1.5 times what the master needs
   for the data and a search, unless "setram" (below) or "ram" are given.
   On starting, the master prints "P-ZEM: Spawned job name (N tasks)" and
   how the trees are shared ("Sending N trees to each slave task").
 
The end of the instructions: what the tasks send back
return [no]trees [no]text [no]value X [no]tgroups [no]polytree ;
   (within the instructions of a task) the task has finished: it keeps
   its results until the master collects them, and waits for new orders
   (new instructions, a jump to a tag, or the end).  Options:
     trees        send the trees in memory (default)
     text         send the text the task wrote (its display buffer)
     value X      send the value X (a number, an expression in
                  parentheses, or a variable)
     tgroups      send the tree groups of the trees
     polytree     (sector jobs) send the whole tree, with the best sector
                  in it
   A task also returns when its instructions run out, or after an error
   (its command is then shown as "ERROR").
 
Waiting
pzem wait [S] (condition) J ;
   shows a table of the tasks of jobs J (default all), with their command,
   trees, replications, rearrangements, best score and state, until they
   all finish, the condition (an expression, e.g. (numtrees[0]>100)) is
   true, or S seconds pass; ESC leaves the table; the keys of the table
   scroll it and show the jobs or tasks
pzem gwait ...;       same, and then collect the results, as "get"
pzem cleansig [S] J ; discard the status reports left by jobs J
   Without "wait", "get" waits for the tasks itself.
 
Collecting
pzem get [!] J ;      collect the results of jobs J (numbers or names):
                      waits for their tasks to finish ("!": stops them
                      first); the trees join the trees in memory (each
                      task's trees in a tree group named after the task;
                      the trees in memory before, in "PreviousTrees"),
                      the texts are shown, and the jobs end
pzem spy J [/T] ;     get a copy of the trees that the tasks T of jobs J
                      hold now (they go on working)
pzem getbufs J ;      show the text written so far by the tasks of jobs J
   With automatic saving on (see "tsave !"), the trees of running jobs are
   saved too.
 
Steering running jobs
pzem stop [opts] J ;  stop jobs J ("halt" = same): with options in
                      brackets, [wait], [loops], [searches] or [all], the
                      tasks end the waits, loops or searches in progress
                      and go on with their instructions
pzem kill J ;         kill the tasks of jobs J at once (no results)
pzem pause J [= T] ;  pause jobs J (or tasks T of one job)
pzem resume J [= T] ; let them go on
pzem goto N J [T] ;   send the tasks of job J (or tasks T) to tag N of their
                      instructions (marked with "tagset N")
pzem skipto N J [T] ; same, only forward from where they are
pzem again J /options = instructions return ;   give the tasks of job J
                      (which have reached "return") new instructions, and
                      new trees (options "trees", "tgroups", "notrees",
                      "swap", and "deltrees": tasks delete their trees
                      first); "..." keeps the instructions they have
pzem hpause H ;       pause every task on hosts H
pzem hresume H ;      let them go on
pzem mnemonic [+|-] ; keep the values of the last "wait" for expressions
 
Hosts and the virtual machine
pzem hosts;           list the hosts (number, name, architecture, speed);
                      with MPI, the hosts of the tasks
pzem hfile xxx;       (MPI) read the hosts from file xxx
pzem hgroup ...;      define groups of hosts, as "tgroup" does for trees:
                      "pzem hgroup =0 (fast) 1.4 ;" and so on (up to 32
                      groups, for the first 1000 hosts); groups follow the
                      hosts by name when the virtual machine changes
pzem load;            show how many tasks run on each host (PVM
                      only)
pzem status;          list the jobs, with the host of each task ("*" when
                      the task or its host is not responding)
pzem reset;           read the hosts again, and number new jobs from 0 (only
                      with no job running)
pzem close;           leave parallel mode (the jobs running are killed,
                      after a warning)
pzem setdata [D] H ;  write the data to disk (in directory D) on hosts H,
                      to start jobs with "dskdata" (MPI: on every host)
 
Settings
pzem commtime N;      tasks report their state every N seconds while they
                      are watched (can't be changed once in parallel mode)
pzem setram N;        tasks use N megabytes of memory ("pzem setram -;":
                      the master estimates it)
pzem timeout N;       seconds the master waits for a task that no longer
                      answers (a task at work does; 0: no limit)
pzem encode raw;      (PVM) send data in the form of one architecture
                      ("encode default": portable, needed when hosts
                      differ; chosen by the hosts unless given)
pzem catchout;        (PVM) what new tasks write to the standard error is
                      shown by the master ("nocatchout": not)
pzem tagset N;        set this process's tag to N (as "tagset N"): the
                      master can ask the tag of a task, and send tasks to
                      the tags of their instructions
pzem cmdname text;    the status of this process shows text instead of the
                      command it runs ("pzem cmdname -;": the command again)
 
Values of tasks and jobs
  In the master, expressions give the state of jobs and tasks: numjobs,
  numhosts, pmode (1 PVM, 2 MPI), numtasks[J], tasksleft[J], numtrees[J],
  bestscore[J], tagsum[J], percdone[J], pexstatus[J K] (the value task K
  sent at "return", from the last "get"; J must be a job still running) and
  others (see "help+"); a task knows its number
  (slavenum), how many parents it has (plevel) and its tag (attag).
  "slaveget [J T] M S;" copies variable S of task T of job J into variable
  M of the master (without T, of every task); "slaveset [J T] X;" makes the
  tasks run "set X".
  Tasks can begin jobs of their own, becoming the masters of their tasks.
 
What the tasks do
  The tasks run in the background (see "bground"): they show nothing, and
  their text reaches the master only with "return text" (or "getbufs").
  Each runs its instructions as commands typed by the user, with the
  macro language on; an error ends its instructions (it then returns, in
  error).  After "return", a task waits for new instructions ("again"),
  a jump to a tag ("goto"), or the end ("get", "stop", "kill"), when it
  sends its results and quits.  Errors and unexpected ends are reported
  by "status" (and by the expression numerrors[J]).
  Tags: "tagset N;" within the instructions marks how far a task went;
  the master reads the tags (tagsum[J], attag[G J]) and sends tasks
  to them ("goto", "skipto").
 
Differences between PVM and MPI
  With MPI the tasks are spawned through MPI, on the hosts of the host
  file; when MPI cannot spawn them (a run not started by a process
  manager), they are taken from a pool started with the master in one run
  of the launcher, as in
    mpiexec -n 1 zem bground 'proc job.run;' : -n 8 zem mpi_slaveproc
  "hfile" is for MPI only, and "close", "load", "hpause", "hresume" and
  "encode" for PVM only.  Under MPI, "get" collects a job only while no
  other job is active ("spy" or "getbufs", then "kill", with several
  jobs).  Everything else works alike.
  The library is chosen for the whole run: jobs begun under one can't be
  seen under the other.
 
Memory and time
  Each task allocates its own memory (see "setram" and the option "ram");
  a task whose memory runs out while it receives the data returns at once,
  in error.  The master keeps the instructions until the end of "begin".
 
Examples
  Ten searches, on as many tasks as hosts, the results collected:
    pzem begin srch = mult 10; return; ;
    pzem get srch ;
  Each of 4 tasks gets a quarter of the trees, swaps them, and sends back
  its trees and the value 1:
    pzem begin sw 4 /trees . 0. = bbreak; return trees value 1; ;
    pzem get sw ;
  Four jobs of one task each, named j1 to j4 by a loop of the master (macros
  on), whose trees are copied when all are done, before the jobs end:
    loop 1 4 pzem begin j#1 1 = xmult ; return ; ; stop
    pzem wait ; pzem spy j1 j2 j3 j4 ; pzem kill j1 j2 j3 j4 ;
  Jobs on groups of hosts of a cluster: "pzem hgroup =0 (old) 1.8 =1 (new)
  9. ;" names two groups, and "pzem begin a 8 {old} = mult ; return ; ;"
  then starts a job on hosts 1 to 8.
  Each task gets two trees and swaps them, clipping in random order:
    pzem begin r 4 /trees 2 0. = bbreak=randclip ; return ; ;
    pzem get r ; best ; nelsen ;
  The text of the tasks, with the results:
    pzem begin t 3 = mult ; tsize ; return text ; ;
    pzem get t ;
  Jobs begun within a task (a task becomes the master of its own tasks):
    pzem begin outer 2 = pzem begin inner 1 = mult ; return ; ;
       pzem get inner ; return ; ;
    pzem get outer ;
 
Notes
  All tasks receive the data, the character settings, the weighting
  scheme, the constraints and the trees of the master, and the settings of
  searches; what a task does is only what its instructions say.  The
  instructions run in the macro language, which is switched on.
  The tasks are started with the name the program was started with: the
  program must be found there on every host.
  Jobs, tasks and hosts are numbered from 0; with PVM, host 0 is the
  master's host (and, in a task, host 1 is its own).
  A task that starts a job waits for it in its own instructions, as the
  master does; "..." in its instructions repeats its own instructions.
  With MPI, the hosts are those of the host file ("pzem hfile xxx;" reads
  it, "pzem hfile;" names the file in use); "catchout" and "encode" have
  no effect.
  In background runs, the files stop_zem_PID and pause_zem_PID (see
  "bground") stop or pause the jobs too.
  "close", and reading new data or changing the memory ("mxram"), end
  parallel mode and kill the running jobs.
  Messages of the master start with "P-ZEM:".  Common ones:
    "P-ZEM: couldn't spawn any jobs!"   the program was not found on the
                                        hosts (or PVM is not running)
    "spawned only N of M tasks"         some hosts lack the program, or
                                        memory
    "Can't enter parallel interface (make sure PVM is running)"
    "P-ZEM: cannot run more than 32 jobs at the same time!")zz"},
    {"qcollapse", R"(
=   collapse trees quickly (by single optimization) during searches
-   don't ("/" toggles))"},
    {"qnelsen", R"(
Estimate the strict consensus of the shortest trees from quick searches
replications N  number of searches (default 15); allow: run any command in them
select N        first keep the searches at least as good as N% of the others
strictperc N    estimate: strict consensus of the searches that under N% (25) of
majorcut N      the others match or beat, and of the groups in N% (50-100; 85)
/ L  [ ... ]    taxa left out; the search commands ("mult1=ho1 tb norat;"))"},
    {"quote", R"(
xxx   write text xxx (up to the semicolon) to the output
:xxx  same, to every output (also those silenced with "silent")
      ".," stands for a semicolon; with ASCII conversions on ("lquote["),
      "&N" stands for the character of code N (N of 2 or more), "&0" erases
      the screen line and "&1" moves back one column
The text ends with a line end, unless literal quotes are on ("lquote=").)"},
    {"quit", R"(
quit the program)"},
    {"randtrees", R"(
N [J [K]]  add N random trees (taxa inserted on branches chosen at random);
           with J, a J per cent chance of leaving each taxon in a polytomy
           of at most K branches ("=G N" or ">G N": put them in tree group G)
*          resolve the polytomies of the trees in memory at random ("/": shuffle
           the order of the trees; the outgroup is placed first; see "rseed"))"},
    {"ratchet", R"(
The ratchet: iterations that swap the first tree in memory under changed
weights (a random few doubled or set to 0), then under the original ones
ratchet;            run with the settings in force (default 50 iterations)
ratchet N;          run N iterations (N becomes the new default)
ratchet=options;    change the settings given, then run
ratchet:options;    change the settings given, without running (":;" shows
                    the settings in force)
Options:
  iterations N      iterations (at most 100000)
  numsubs N         rearrangements accepted in a perturbation (default 40)
  upfactor N        per cent chance of doubling a weight (default 4)
  downfactor N      per cent chance of setting a weight to 0 (default 4)
  [no]equals        include cycles with the weights unchanged (default)
  [no]giveup N      stop a perturbation after N% of a pass of clips (99)
  [no]tradrat       perturb by plain TBR under the changed weights
  [no]findscore S   stop as soon as score S (or better) is found
  [no]autoconst N   constrain the search phase to the groups that the
                    perturbation kept, except in every Nth iteration
  [no]fusefreq N[xR] fuse the trees found every N iterations (R rounds);
  [no]dumpfuse      then keep only the best trees (default))"},
    {"rcompl", R"(
Find the taxa whose DNA sequences were entered as reverse complements
L      check data blocks L (numbers or names; 0 = the whole matrix): within
       each block, every pair of taxa is compared as they stand and with one
       of them reverse-complemented (an edit distance, gaps left out); a
       clearly better match (by 20% or more) places the pair in the same or
       in opposite orientations
L >G   same, and put the taxa listed in taxon group G (0-31)
For each block, the taxa of the smaller of the two orientations are listed
as reverse-complemented ("No taxon seems to be reverse-complemented" when
none is).  Taxa that could not be placed are not listed.  The data are not
changed: reverse and complement the listed sequences before analysing
them.  With no block listed, nothing is done.)"},
    {"rdir", R"(
xxx   also look for command files (name.run) in directory xxx)"},
    {"rebuild", R"(
Rebuild trees: cycles that clip a random set of taxa or small clades from
the tree, re-add them one at a time at their best places and swap the
result with TBR, starting from the first tree in memory; the best trees
found are kept (or all of them), and rounds of rebuilding can alternate
with rounds of hybridization of the trees found (see "tfuse")
rebuild;           run with the settings in force
rebuild=options;   change the settings given, then run
rebuild:options;   change the settings given, without running
rebuild:;          show the settings in force
Options (abbreviated, except those marked =; the words marked * also take
"no" before them, which switches them off):
  pclip N =     clip N per cent of the taxa (0-50; default 20), varied at
                random on half of the cycles
  keep *        keep all the trees found, not only the best (default: no)
  dump *        after each round of hybridization go on from a random
                tenth of the sample (default: dump)
  hybrid N *    N rounds of hybridization of the trees found (default 6)
  reset N+E *   after N cycles whose score exceeds the best by more than E,
                go back to the best tree (default 500+5)
  findscore S * stop as soon as score S or better is found (default: none)
  sample N =    keep N trees for hybridization (2 or more; default 50)
  psize N =     clip clades of up to N per cent of the taxa (0-100; used
                when "size" is 0; default 10)
  clip N-M =    clip between N and M clades (1-50) instead of a percentage
  size N =      clip clades of up to N taxa (1-50; default 1)
  cycles N =    N cycles of rebuilding per round (default 4000)
  ancfirst *    re-insert clipped ancestors before their clipped members
                (default)
No more than half of the taxa are clipped in a cycle, and at least four
taxa stay in the tree.  Rounds of hybridization use the settings of
"tfuse" (hybridizations per round); each hybrid is swapped with TBR.
Constraints are not kept by rebuilding: constrained searches are refused.
The trees found go into the tree group "rebuild".  Under "xmult", the
option "rebuild N" runs N cycles on every replication.
Examples:
  rebuild=cycles 200;          200 cycles, keeping the best trees
  rebuild=hybrid 2 sample 20;  two rounds of hybridization of 20 trees
  rebuild=size 5 clip 3-6;     clip 3 to 6 clades of up to 5 taxa

See also "xmult", "tfuse", "ratchet", "drift" and "hold".)"},
    {"recons", R"(
N/L      show every most parsimonious reconstruction of character(s) L
         on tree(s) N, each drawn as a tree of its own (all trees and all
         discrete characters when no list is given)
|        complexes of linked characters: report each reconstruction
         member by member instead of all members together in the tags
*        complexes: show one reconstruction of each complex, chosen at
         random, instead of all of them
[        complexes: show in the tags the members inapplicable at a node
(C:S)    complexes: cut character names to C letters and state names to
         S letters in the tags ((C) alone sets C; both are 10 at start)
The options go before the lists.  Continuous and landmark characters are
skipped with a warning.  The reconstructions are numbered from 0 for each
character and tree, in order of the states given to the nodes, the root
first.  Their number is not limited: ESC, or the time-out ("timeout"),
stops the command.  Under auto-weighted optimization each reconstruction
is shown with its counts of changes and its score.)"},
    {"report", R"(
=         report the progress of searches and other long operations
-         don't
/         toggle
[         record the progress bar
]         don't
+S/R/T    record the status of searches every S seconds, R replications or
          T trees)"},
    {"reroot", R"(
N        reroot trees N (no N = all trees) on the outgroup (see "outgroup")
=P N     reroot trees N on node P (a number) or on taxon P (a name); trees
         that lack node P, or where P is absent, are skipped
!        when P hangs from a root with more than two branches, resolve the
         root so that P is the first split (as in "reroot=P!")
[        reroot on the taxonomic outgroup (see "outgroup["): the tree is
         rooted on the group that matches the category, when there is one
*        also reroot the tree-tags on P (not with "[")
The options go before the list of trees.  The report gives the number of
trees rerooted and of those skipped.)"},
    {"resample", R"(
Resampling: group supports from replicates of a search on re-weighted data
The options go in any order, before the semicolon (words may be shortened,
the first match in this list winning):
sibyl          stability indices of the trees in memory instead (must be the
               first option; see below)
sym            symmetric resampling (default): each character is left as it
               is, deleted or doubled, deleting as likely as doubling
allow          let the replicate commands run any command (by default those
               that change the data or the settings are refused)
jak            jackknifing: each character is deleted with probability P
boot           standard bootstrap: characters drawn with replacement
poisson        Poisson bootstrap: each weight multiplied by a Poisson draw
replications N number of replicates (default 100)
savetrees      keep the consensus of each replicate as a tree ("nosavetrees":
               don't, the default); needs room in the tree buffer
nozerowt       symmetric resampling halves weights instead of deleting them
               ("zerowt": deletes them, the default)
slope          summarize as frequency slopes (needs "fromtree"; not with the
               bootstraps)
gc             summarize as GC values: frequency of each group minus that of
               its most frequent contradicting group (default)
softboot N     bootstraps draw N/10 extra characters per character (0-100);
               under "poisson", N picks the mean ("nosoftboot": N = 0)
frequency      summarize as absolute group frequencies
fromtree N     use tree N as reference tree: the summaries are given on its
               groups, and it is kept as tree 0
noslope, nogc, nofrequency   don't give that summary
cut N          show only groups above N (0-100; frequencies at least 50)
probability P  strength: for "sym" the chance of deleting a character (and of
               doubling it), up to 50 (default 33); for "jak" the chance of
               deletion, up to 99 (default 36); ignored by the bootstraps
* = :          only slopes, only GC values, only frequencies
/ L            leave taxa L out of the consensus of each replicate
[ ... ]        the search commands of each replicate (up to 600 characters;
               default "mult5=ho5 tb nok norat;"); "resample", "qnelsen" and
               "sibyl" share one text: a command given no text runs the last
               text given or written as a default by any of them
Each replicate changes the weights, runs the commands (output off), and
takes the strict consensus of the trees found (collapsed by the rule in
force); the summaries count the groups of those consensus trees.  The
weights are put back after each replicate, and after an error.  The
average group support of the last summary is read as "lastsupp".
The tree buffer is emptied; the summary trees (and the saved replicates)
are left in it.  Searches of the replicates keep the constraints in force,
and a note says so.
"resample sibyl" measures how stable the trees in memory are, deleting
characters (jackknifing) and comparing the consensus of each replicate
with them; the trees in memory are kept.  Options:
errcount N     also count the groups of the replicates that are wrong, and
               the groups of tree N that are missed
probability P  chance of deleting each character (1-99; default 33)
replications N number of replicates (default 10)
allow, / L, [ ... ]   as above (default text "mult5=ho5 tb nok norat;")
It gives the proportions of replicate groups supported by (present in all)
and compatible with the trees, the same normalized by the number of
possible groups, the distortion coefficients both ways and, with
"errcount", the wrong and missed groups; "lastsibyl[N]" reads the N-th of
these values (0-9) afterwards.)"},
    {"resols", R"(
Show how the trees resolve each polytomy of their strict consensus
N/L      draw each distinct resolution, for tree(s) N (default all),
         excluding taxa L from the consensus (whose root must have a terminal
         as one of its two branches)
[N]      only node N of the consensus (as "nelsen" numbers it)
&        list the number of distinct resolutions of each polytomy
[N] >G   (or "<G") add the trees of the first, second ... resolution of node N
         to tree groups G, G+1 ... (or remove them), named "Resol_...")"},
    {"rfreqs", R"(
Label each group of a reference tree with the average degree to which trees
recover it (a group counts by how well it is matched, not only when present)
[T] N/L  groups of reference tree T, recovered in tree(s) N (default all),
         excluding taxa L
(T) N/L  same, and print the values as a table too
=N       set the frequency cut (0-100, shared with "freqdifs"); no reference
         tree can then be given, so nothing is calculated
The values are percentages, with the decimals of the table precision; the
degree of recovery follows the settings of "prunmajor".  They do not measure
group support.  Temporary collapsing is off while they are calculated.
Group-to-group distances are given by "tcomp" (options ":" and ":!").)"},
    {"riddup", R"(
;     deactivate duplicate taxa (according to current character activities)
      and prune them from the trees in memory
*;    same, but leave two identical taxa active and in the trees
-     reactivate and reinsert duplicate inactive taxa beside the taxon they
      duplicate, in every tree in memory
/     reinsert duplicates into tree-tags)"},
    {"rseed", R"(
N     set the random seed to N (default 1); 0 = take the seed from the
      time (a different seed each time a command needs one)
;     report the random seed in force
+N    increase the random seed by N (by 1 with no N)
*     take a new random seed, drawn from the random generator seeded
      with the seed in force (or with the time, for seed 0)
[     use a random insertion sequence of taxa in Wagner trees
]     use the up/down insertion sequence in Wagner trees (default)
<     the outgroup is always the first taxon in Wagner trees (default)
>     the outgroup is also randomized in Wagner trees
:N    in multiple randomizations ("mult", "xmult", resampling), each
      replication uses the seed of the previous one plus N; with N 0,
      each replication gets a seed of its own, checked to differ from
      the seeds used before (default)
!     use a quick approximation for randomizations (as in "xperm")
-     use proper (slower) randomizations (default)
      (switching between "!" and "-" undoes the last permutation of
      states made by "xperm")
The seed in force decides every random choice of the program (addition
sequences, random trees, clipping orders, resampling), so a run with the
same seed and commands gives the same results.)"},
    {"run", R"(
xxx a b ...   run command file xxx, with arguments a b ... (up to 32; the
              macro language reads them as %1, %2 ...); a file xxx.run, in
              the working directory or in that of "rdir", runs as command xxx)"},
    {"runc", R"(
Run a script written in C (a subset of C)
xxx a b ...      run the C-script in file xxx, passing it the arguments
                 a, b ... (at most 30): the script's "main" receives them
                 in argv, with the name of the script as argv[0]
!text ;          run the script text given after "!" (typed, or within
                 an input file)
=                list the libraries (header files) available to scripts
= xxx ...        list the functions of libraries xxx: ctype, math, stdio,
                 stdlib, string, time, unistd and zem ("all" for every one)
+                list the functions of the ZEM library, and the names of
                 the values from ZEM that scripts can read
+ xxx            describe the ZEM functions whose names begin with xxx
[N               keep track of up to N memory allocations of the script
                 (safe memory handling); with no N, report the setting;
                 not while a script runs
Scripts:
  Scripts are read once and run as they are parsed; they can use the
  usual C statements, types (char, int, long, float, double, pointers,
  arrays and structs), functions of their own, and the headers math.h,
  string.h, stdlib.h, stdio.h, ctype.h, time.h and unistd.h, plus the
  library of ZEM (zem.h), whose functions run ZEM commands, read and
  change user variables, trees, characters and scores, and can be called
  back by the iterators of the program (as "iterrecs").
  Values of the program (such as ntax, nchar, ntrees or nnodes) are
  available as read-only variables, with the same meaning as in ZEM
  scripts; in upper case (NTAX, NCHAR, NTREES, NNODES), they give the
  number of elements instead of the number of the last element.
  Commands can be run from scripts (the output of those commands is
  shown, unless the script switches it off); a script cannot call
  another script.  Variables named by the script are removed when it
  ends.  An error in the script is reported with the line where it was
  found, and ends the run.
  Memory the script allocates is freed when the script ends (with safe
  memory handling); exit() ends the script, not the program.
Example (in file "count.c"):
  int main ( int argc , char ** argv )
  {  zemprintf ( "%s has %i taxa\n" , argv [ 0 ] , ntax + 1 ) ;
     return 0 ; }
and then:  runc count.c ;
Running a script needs a free input file (see "mxproc"): commands run
from a script are read as a nested input file, and the script goes on
when they are done.)"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
