// Help texts of the commands from "absincl" to "lset", in table order. A brief entry
// stands for a command not built yet: it says what the command is for.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_a[] = {
    {"absincl", R"(
=   taxa missing from trees read with "tread" are placed at the tree's base
-   taxa missing from trees are left out of them (default; "/" toggles))", help_full},
    {"agroup", R"(
=N (name) L   taxa L form group N, 0-31 (optionally named); ">N L" adds
              taxa L to group N, "<N L" removes them
-N            undefine group N; ";" lists the groups ("*" or "!": as a command)
Members can be chosen as: [groups] those in every group listed; {groups}
those in any group listed; *R, R taxa at random; @T N, the taxa below node
N of tree T; :word, taxa whose names contain the word; char J=S, taxa with
state S in character J.  Groups are used in lists of taxa as {N} or {name}.)", help_full},
    {"alltrees", R"(
     generate every binary tree of the active taxa (replacing the trees)
&    generate every tree, polytomous ones included ("*": every tree shape)
Trees are generated until the tree buffer is full (see "hold").)", help_full},
    {"ancstates", R"(
L      the states of the outgroup are the ancestral states of characters L
-L     characters L have none; ";" lists the marks ("-;": active ones only))", help_full},
    {"apo", R"(
N    draw tree(s) N with the numbers of the characters changing on each branch
-    list the synapomorphies node by node, with the states at both ends
!C   draw the points of landmark character C that move on each branch
[    the synapomorphies common to trees N, drawn on their strict consensus
]    the same, one character a line, with its name
>    the same, with the states at both ends of each branch; >(W) keeps
     every line within W columns, cutting the names
[-   list the common synapomorphies node by node, with the changes found
     in some of the trees only
/L   after the trees of "[-": list only the consensus nodes L
A character changes on a branch when the final state sets at its two ends share
no state (continuous characters: when the ranges do not overlap).)", help_full},
    {"bbreak", R"(
Branch swapping (SPR or TBR) on the trees in memory
bbreak;            swap the trees in memory with the settings in force; the best
                   trees found replace them
bbreak=options;    change the settings given, then swap
bbreak:options;    change the settings given, without swapping
bbreak:;           show the branch-swapping settings in force
Options (any prefix of the word will do; they are checked in this order):
  spr              swap with SPR (subtree pruning and regrafting)
  tbr              swap with TBR (tree bisection and reconnection) (default)
  [no]fillonly     stop swapping as soon as the tree buffer is full
                   (nofillonly = default: keep swapping the trees in memory)
  [no]mulpars      keep all the equally good trees found (default), or
                   only one tree for each tree swapped ("nomulpars")
  [no]preproc      use a pre-arranged clipping sequence (default: nopreproc)
  [no]safe         apply the moves with a full recalculation of the scores
                   (safe unclip); "nosafe" = quick unclip (default)
  [no]skipspr      skip the SPR phase that precedes TBR in "mult" and
                   "xmult" (default: skipspr)
  [no]xbits        use 64-bit words when possible (default), or 32-bit
                   words only ("noxbits"); can be changed only with ":"
  [no]zapswap      share of the parallel TBR done by a slave; valid only
                   within slaves
  [no]stratswap    with landmark data and error margins, restart the
                   error-margin stages with each swap (default: nostratswap)
  limit N          move clades (and reroot them) no further than N nodes
                   from their original position (0 = no limit)
  nolimit          no limit to the moves (default)
  [no]randclip     clip the clades in random order (default: norandclip);
                   the order comes from the random seed ("rseed")
  [no]inters       make the node clusters by union and intersection;
                   "inters2" also orders the filter list, "inters1" does
                   not; can be changed only with ":" (default: nointers)
  clustersize N    swap with node clusters of N nodes (3-1000); a size
                   larger than the number of active taxa may be unsafe
                   (default: 15, or fewer when the data have fewer taxa);
                   can be changed only with ":"
The settings stay in force for later "bbreak" commands and are read by
the other searches ("mult", "xmult", "sectsch", "drift", "ratchet",
resampling and supports): the clipping order, unclipping, node clusters,
move limit and bit usage set here apply to all of them.
 
Trees to swap:
  All the trees in memory are swapped, from the first on.  When a better
  tree is found, the trees kept so far are discarded and swapping goes on
  with the better tree (and the equally good trees met while swapping it).
  The trees kept are those within the suboptimal limit in force (best
  score plus "subopt"); with "subopt" 0 only the best trees are kept.
  No more trees than the tree buffer holds are kept (see "hold"); with
  "fillonly", swapping stops when the buffer is full, and the trees not
  swapped are listed ("Maxtrees was reached when swapping tree N").
  With "nomulpars", each tree swapped is replaced by the best tree found
  from it, duplicates are not kept, and the final line notes that mulpars was off.
  Trees found that violate the constraints in force are rejected (see
  "force" and "constrain"); the final report then says "Constraints
  enforced during search."
 
Reports:
  While swapping, a table shows the tree being swapped, the best score and
  the number of rearrangements examined (see "report" to set how often).
  At the end, "Completed SPR (or TBR) branch-swapping." is shown, the total
  of rearrangements examined, and the best score with the number of trees
  found (noting an overflow when the tree buffer is full).  With a TBR move limit
  a note recalls it.  The trees found form the group "spr_swapping" or
  "tbr_swapping" (see "tgroup").
  Swapping can be stopped with the ESC key: the trees found are kept.
 
Errors:
  "bbreak=" stops (with the new setting in force) when the cluster size,
  the node-cluster usage or the bit usage are changed: these need ":".
  "bbreak=" and "bbreak" need trees in memory ("No trees to swap").
  A negative move limit, or "limit" with no number, is an error ("TBR move
  limit must be 0 (no limit) or greater"); so is an unknown option word.
 
Examples:
  bbreak;                   swap the trees in memory with TBR
  bbreak=spr;               swap them with SPR
  bbreak=tbr limit 10;      TBR, moving clades within 10 nodes only
  bbreak=nomulpars fillonly;  one tree per tree swapped
  bbreak:clustersize 30;    set the node-cluster size for later searches
See also "mult", "xmult", "subopt", "hold", "collapse" and "rseed".)", help_full},
    {"beep", R"(
=   beep on errors and warning messages
-   don't (default))", help_full},
    {"best", R"(
      keep only the trees of best score, discarding duplicates
N     also keep trees up to N steps (or fit units) worse than the best
-N    keep instead the trees of score N or worse
*     collapse the trees kept (with the rule in force, see "collapse")
[     keep only trees that satisfy the constraints ("force")
]     keep only trees that violate them)", help_full},
    {"bground", R"(
as first argument when calling ZEM, it tells it to run in background.
  The other arguments are the commands to run, e.g.
      zem bground 'log run.log; proc mydata; mult; zzz;' &
  No terminal is used and nothing is shown on the screen (open a log file
  with "log" to keep the output); progress reports and ESC are off.
  The run ends with "zzz" (or "quit"); when the commands are used up
  before that, ZEM quits with exit status 1 ("Quitting ZEM..." in the log).
  An error ends the run, with "... SOME ERROR OCCURED, QUITTING..." and
  exit status 255.
  A background run can be controlled with files in its working directory,
  named after its process id (PID), which ZEM looks for every 10 seconds
  while it computes:
    stop_zem_PID      stop the command (or the search) in progress, as
                      ESC does; the file is removed
    pause_zem_PID     pause the run (and its parallel jobs) while the
                      file exists
    execute_zem_PID   run the commands in the file when the commands
                      given are used up, at "quit", or when the run is
                      stopped; the file is then removed
  Typed within a run, "bground" is refused (it is command-line only).
  Status lines can be written to the log with "report[" and "report+".)", help_full},
    {"blength", R"(
Report branch lengths of the trees in memory
N      minimum length of each branch of trees N (default all): the least
       cost of change between each node and its ancestor, summed over the
       active characters (integers, or with 3 decimals when there are
       continuous characters)
*N     show the values as labels on drawings of the trees, instead of a
       table numbered by node
/N     cost of collapsing each branch of trees N under implied weighting
       (the concavity in force, or the user weighting function); when
       the root has two children their branches cost 0
>N/L   largest increase of continuous characters L along each branch
<N/L   largest decrease of continuous characters L along each branch
       ("[" and "]" can be used for ">" and "<"); these are always shown
       as tree drawings
The options "*", "/", ">" and "<" go before the tree list, in any order.
The root has no branch: tables show -1 for it (and for absent nodes).
Collapse costs are those with which "bsupport" and "subopt" set the
suboptimality from the groups of a tree (option ":").)", help_full},
    {"blocks", R"(
N L ...   define data blocks: each starts at a character given (0 always does)
;         list the blocks (with their names, given by "cnames")
*         write the blocks as a "blocks" statement
=B ...    activate only blocks B (numbers, ranges as "1.3", or names), and the
          taxa with data in them ("=&": taxa with data in every block listed)
Blocks are referred to in lists of characters as @N or @name (@0 = all data).)", help_full},
    {"break", R"(
=        let the ESC key interrupt commands and searches (default at a terminal)
-        don't
/ text;  ask to confirm each interruption with text (y/n); "/;" alone: don't ask
At a terminal, while a command runs: ESC interrupts it, "m" stops the search in
progress (the command goes on with what it has found), "p" pauses the program
until Enter is pressed.  In background runs, files named stop_zem_PID and
pause_zem_PID do the same (see "bground").)", help_full},
    {"bsupport", R"(
Calculate Bremer supports (and relative or combined supports) for the
groups of a tree, shown as labels on the support tree (the groups whose
support is below the cut are collapsed)
From trees in memory (suboptimal trees must have been saved first, e.g. by
searching with a suboptimal value, see "subopt"):
  bsupport N/L;       supports for the groups of the strict consensus of the
                      best trees among trees N (default all; at least two),
                      pruning taxa L; each tree lacking a group bounds its
                      support by its score difference with the best trees
With swapping:
  bsupport !T N/L;    TBR-swap trees N (default all) within the suboptimal
                      limit, and report supports of the groups of tree T,
                      excluding taxa L
  !!                  as "!", without collapsing the tree before swapping
  !+ or !!+           add to each value the score difference of the tree
                      swapped
Options, before the tree list (in any order):
  =N        don't show groups with support below N (default 0; negative
            values only with "!")
  [         relative supports (from relative fit differences, in percent)
  ]         relative supports, using only trees within the absolute support
  &X        combined supports (approximating jackknife frequencies, deletion
            probability X, default 0.36, below 1); &X*F divides absolute
            supports by F (default 1)
  |X        as "&", using the alternative combination
  *         save the support tree as the last tree in memory (its title
            is "BSupports_cut_" and the cut), instead of drawing it
  :T/P      set the suboptimal value from the collapsing costs of tree T's
            groups (proportion P), as "subopt" does
Values shown with "?" mean that no tree lacking the group was found: the
largest score difference among the trees (or the suboptimal value, with
"!") is shown, or "100?" for relative supports. Negative supports (with
"!") are shown within brackets.
Relative supports from trees in memory are calculated with the fastest of
three algorithms that fits in memory, which is named in the output.
With swapping, supports are only as good as the suboptimal value in force,
and relative supports consider only trees within the absolute support.
Swapping cannot be used under auto-weighted optimization (search for
suboptimal trees instead).
With continuous characters or implied weights the values are shown with the
decimals set by "tables".)", help_full},
    {"ccode", R"(
Change character codes (settings of characters)
+    make characters additive            -    make characters nonadditive
(    make characters Sankoff             )    make characters non-Sankoff
~    make characters semi-additive (Sankoff, cost 1 between adjacent states
     and 2 between others)
[    activate characters                 ]    deactivate characters
/N   give weight N (1-1000; "/" alone: 1)
=N   give N internal steps (0-100; "=" alone: 0)
*    stop applying the codes given before (the next codes start afresh)
@B   the numbers that follow count within block B (number or name; @0:
     the whole matrix)
!    restore the codes kept with "ckeep" (or when the data were read)
Each code applies to the characters listed after it, up to the next code;
codes can be combined:
   ccode + 0.10 - 11 15 /3 20 ;
makes characters 0-10 additive, 11, 15 and 20 nonadditive, and gives
weight 3 to character 20. Lists are numbers and ranges (N.M), groups of
characters in braces ({N} or {name}) or character complexes (^N).
ccode;   list the codes of the characters, as a "ccode" statement
ccode +; (codes but no characters) show which characters have them
Continuous and landmark characters keep their additivity.)", help_full},
    {"cdir", R"(
xxx  change the working directory to xxx, and show it (no name: only show it))", help_full},
    {"change", R"(
T/C/F T  fewest and most changes from states F into states T over the most
       parsimonious reconstructions of characters C (default all discrete
       ones) on trees T (default all): the totals of each tree
[T/C/F T  one table per tree: "min-max" for each character
]T/C/F T  one table per character: "min-max" for each tree
F and T: state symbols, a state name, a list in brackets, or "?" (any))", help_full},
    {"chkmoves", R"(
Find floating taxa and clades: for each node of a tree, count the TBR moves
of the clade below it that give trees of equal score (or within the
suboptimal difference in force), the greatest distance of those moves, and
how deep the clade had to be rerooted for them
N      check tree(s) N (default all)
[      sort the nodes by the greatest distance of the moves
&      sort the nodes by the depth to which the clade had to be rerooted
       (default: sort by number of moves)
*      show the values on the tree diagram instead of listing them, as
       labels moves(distance,depth) on the floating nodes
/N     report only values of N or more (default 1)
\N     report only the entries with the N highest distinct values (ties
       included)
>G     add the taxa below the nodes reported to taxon group G (0-31; with
       "&", the taxa of the rerooted clade)
<G     remove those taxa from taxon group G
=A     store each node's value (of the sort key) in user array A, which
       must hold a value for every node of the tree (a single tree only)
The options "[", "&" and "*" go first, then the tree list, then the others.
The list shows, for each node, the number of moves, the greatest distance,
the rerooting depth with the node the clade was rerooted at, the node
number and, for terminals, the taxon name. These are the taxa that lower
the resolution of consensus trees and of supports.
Only one group and one array can be given; a group cannot go with "*".)", help_full},
    {"chomo", R"(
!N     report the homoplasy (extra steps) of every character on trees
       N ("!": polytomies optimized as soft), one table per tree)", help_full},
    {"ckeep", R"(
keep the current character settings, to be restored with "ccode !")", help_full},
    {"cls", R"(
clear the screen)", help_full},
    {"clbuffer", R"(
    clear the text buffer (see "view")
*   clear the command history (the lines recalled with the arrow keys))", help_full},
    {"cnames", R"(
Name characters, their states (or landmarks) and the data blocks
{N name s0 s1 ... ;   name character N and its states 0, 1 ... (words; states
                      of continuous characters can't be named)
{+ name ... ;         same, for the character after the last one named
[N name ;             name data block N ("[+": the next block)
@B                    the character numbers that follow count within block
                      B (number, name, or "+" for the next block)
  Elements follow one another in one statement, which ends with ";" and
  replaces every name given before, e.g.
     cnames [1 morpho; [2 coi; @1 {0 color red green; {+ size small large;
            @coi {0 pos_1 ; ;
;           list the named characters and their states
N ... ;     list characters N (numbers, or the beginnings of names)
*           write all the names (and block names) as a "cnames" statement
!           same, for the active characters, numbered as if they were the
            only ones
+N name s0 s1 ... ;   rename character N (and its states), the other names
                      staying as they are
&           name every character and state by its number ("n5", "s0" ...)
<           undefine all the names (asks to confirm when warnings are on)
=           show characters by name in lists of characters
-           show them by number (default)
/           toggle
|[-] xxx yyy   turn the CHARSTATELABELS of NEXUS file xxx into file yyy,
            holding a "cnames" statement to be read with "procedure"
            ("-": number the characters from 0)
Names are single words (use underscores for blanks), usable in place of
numbers in most lists of characters.  Changing names discards constraints
(define them again).  Names can also be given in the data file.)", help_full},
    {"collapse", R"(
Set the rule for collapsing unsupported branches (one option per command)
         show the rule, and the two switches below, in force
0        don't collapse ("none" = same)
1        collapse branches of maximum length zero ("rule 3" = same)
2        collapse when the ancestor's and the descendant's most
         parsimonious state sets are equal ("amb" = same)
3        collapse branches of minimum length zero (default; "rule 1" =
         same); during searches, trees may then become longer
4        collapse under "rule 4": a branch absent from some most
         parsimonious resolution of the tree ("rule 4" = same)
5        collapse branches that SPR moves of no greater score remove
         ("spr" = same)
6        same, with TBR moves ("tbr" = same)
+        collapse trees temporarily for consensus calculation
-        don't ("tempcollapse" and "notempcollapse" = same)
[        collapse the trees found by searches ("auto" = same)
]        don't ("noauto" = same)
Only rules 1, 3 and 4 can be named as "rule N" (and rule 1 is code 3,
rule 3 is code 1).  Under auto-weighted optimization, 1 works as 2 and
4 as 3.  The rule is used by consensus, comparisons, "condense", Bremer
supports and searches.)", help_full},
    {"comcomp", R"(
Calculate the combinable components (semistrict) consensus
N/L    display the consensus of tree(s) N, excluding taxon (taxa) L
*N/L   keep the consensus as last tree in memory, without drawing it ("&N/L"))", help_full},
    {"condense", R"(
N          collapse the unsupported branches of trees N (default all) under the
           collapsing rule in force (see "collapse"); rule 4 may produce more trees
[N         same, keeping every constrained group even if unsupported (see "force")
N/L        same, judging support without taxa L (which are then pruned; not
           under rule 4: condense first and then prune with "pruntax")
/T N       collapse the internal nodes N of tree T
/* N       collapse the internal nodes N of the tag tree (labels follow groups)
/*=xxx     collapse the nodes of the tag tree labelled exactly xxx
/*<V  /*>V collapse the nodes of the tag tree whose numerical label is below (above) V)", help_full},
    {"constrain", R"(
=   enforce the constraints defined with "force" during searches
-   don't enforce them ("/" toggles))", help_full},
    {"costs", R"(
Define transformation costs of Sankoff (step-matrix) characters
L = X>Y N ... ;   for characters L, the cost of changing states X into
                  states Y is N (a whole number; "i" stands for 1000, a
                  change that in practice is not allowed)
L = X/Y N ... ;   the same, in both directions (symmetric costs)
L = *N ... ;      first make every cost between different states of
                  characters L equal to N (1-10000), then apply the
                  statements that follow (if any)
                  X and Y are state numbers (below the maximum number of
                  states), state symbols ("?" for all states), or sets
                  of symbols in brackets, as in [01] or [0 1 2]
L ;               list the costs of the Sankoff characters
;                 same
*                 write the costs of all characters as "costs" statements
-                 write the costs of the active characters only
[                 write costs in ZEM format, "cost N = 0>1 1 ...;" (default)
]                 write costs in KUV format, "cost [N 0>1 1 ...;"
>                 allow Sankoff characters (default); this can be changed
                  only before reading data
<                 don't allow Sankoff characters (before reading data)
>> ...            allow user costs between parts of groups of characters
                  of ambiguous homology, reading them when they follow;
                  with data read, ">>;" lists them as command text
<<                no user costs for ambiguous homology (default)
&                 calculate relative fit differences of asymmetric
                  Sankoff characters exactly during TBR
|                 don't (default)
Examples:
  costs 0 = 0/1 1 0/2 2 1/2 1 ;     costs of a 3-state character
  costs 3 4 = *2 0>1 1 ;            all costs 2, but 1 from 0 to 1
  costs 5 = [0 1]/[2 3] 3 ;         3 steps between the two pairs
Costs take effect only for the characters made Sankoff (with "ccode" or
by "smatrix" and "cstree"); costs that form a tree of states are noted as
such.  Costs that violate the triangle inequality are fixed (with a
warning) before minimum and maximum steps are calculated.  Polymorphic
cells of Sankoff characters are completed with intermediate states (see
"fillsank").  On the command line of the program, "}" can be typed for ">".)", help_full},
    {"cscores", R"(
!N/L   report the score of characters L on trees N ("!": polytomies
       optimized as soft), one table per tree with its total)", help_full},
    {"cstree", R"(
Define character-state trees, drawn as text
L = (line end)  give characters L (default all) the costs of the state tree
drawing         drawn on the following lines: states written as their
                symbols, each joined to the next by one line character
                (- | / \, or X where two lines cross), ending at an empty
                line or ";"
L < M ...       same, with no cost above M
+               recognize state trees among Sankoff characters (default)
-               don't
;               list the characters with state trees
The cost between two states is the number of connections between them in
the drawing; every state from 0 to the highest must appear once, and the
characters become Sankoff characters.  Within a single line, "!" stands for
a line end and "*" for a blank, e.g. 0-1-2 with 3 below 1:
   cstree 3 = !0-1-2!**|!**3!!)", help_full},
    {"dcomp", R"(
Compare two data sets (and their trees) and combine them into one
[switches] OUT DATA1 DATA2 [NAMES];
       compare data files DATA1 (the newer) and DATA2 (the older), report
       what differs, and write the combined data set into file OUT (which
       is read: the data, trees and groups in memory are then OUT's).
       Taxa, characters and states are matched by name (ignoring case),
       by string similarity ("xread" option "match" sets the least one),
       by a file of forced matches, or by questions.  NAMES lists taxa
       (as named in DATA1) to leave out of tree comparisons.  Both files
       must end with "proc/;" and name all characters and states.
Switches (before OUT):
  !     names must be identical apart from case (no string similarity)
  -     state names do not decide whether two characters are the same
  +     place the taxa of the other file on each file's trees ("++": also
        keep them for consensus calculations)
  ]     no image files
  <     no report of characters with different lengths on the trees
  >     report scoring differences per character and per taxon
  /N    critical cells from synapomorphies (N=1), from tree lengths (2),
        both (3), none (0), or only those found by both methods (4)
  *     ask about differing cells taxon by taxon
  &N    estimate differences in Bremer support (report those of N% or
        more; default 5);  |  show them as a table
  :X A  save a list in user array A: X is c (characters) or t (taxa),
        and s (shared) or m (best matches of unmatched ones)
  (...) answer codes: a family letter, then its answer; t taxa,
        c characters, s states, d cells, m missing against observed
        entries, o settings, a additive state order, q continuous,
        l landmarks; answers y (yes, keep DATA1's), n (no, take DATA2's),
        b (both) or ? (ask); an answer without a letter goes to all
        families; "mi" treats missing entries as any other score
        (default); all others default to y
        f FILE    forced matches: lists "*taxa" and "*characters" of
                  pairs "N M" (numbers in DATA1 and DATA2, from 0); "N ! M"
                  forces them to be different
        >FILE     record the answers typed in decisions file FILE
        <FILE     take the answers from decisions file FILE (made with
                  the same switches and data files), then ask
Questions are answered with one key: y, n (b, a accept all or r reject
all for cells); ESC interrupts.)", help_full},
    {"dmerge", R"(
OUT =DIR IN1 IN2 ... INn;   merge files IN1 to INn (from directory "DIR",
                            optional) into file "OUT", and read it; the
                            settings, blocks, names, costs and ancestral
                            states of the inputs are carried over
*;                          fuse the characters of identical names
|OUT =DIR IN1 ... INn;      convert TPS landmark files IN1 to INn into
                            a data file "OUT" (not read))", help_full},
    {"drift", R"(
Tree drifting: iterations that swap the first tree in memory accepting
worse trees at random (within fit-difference limits), then search with TBR
drift;              run with the settings in force (default 30 iterations)
drift N;            run N iterations (N becomes the new default)
drift=options;      change the settings given, then run
drift:options;      change the settings given, without running (":;" shows
                    the settings in force)
Options:
  iterations N      iterations (at most 100000)
  numsubs N         rearrangements accepted in a perturbation (default 60)
  fitdiff F         largest absolute fit difference of a worse tree
                    accepted (default 1)
  rfitdiff F        largest relative fit difference accepted (default 0.2)
  xfactor F         factor of the chance of accepting a worse tree (3)
  [no]equals        even-numbered iterations accept only trees as good as
                    the one perturbed (default)
  [no]pert          perturb (default); "nopert" accepts only equally good
                    trees, and stops when the tree has no equal neighbour
  flat N            the first N iterations are "flat": they use
  rflat F           relative fit difference F and
  flatnumsubs N     N rearrangements (default 60)
  [no]giveup N      stop a perturbation after N% of a pass of clips (99)
  [no]findscore S   stop as soon as score S (or better) is found
  [no]autoconst N   constrain the search phase to the groups that the
                    perturbation kept, except in every Nth iteration
  [no]fusefreq N[xR] fuse the trees found every N iterations (R rounds);
  [no]dumpfuse      then keep only the best trees (default)
ESC interrupts, keeping the trees found; the trees are put in the group
"drifting".  Abbreviations take the first option they begin ("f" is
"fusefreq").  See also "ratchet", "mult", "subopt" and "rseed".)", help_full},
    {"edit", R"(
X Y     edit tree X, showing the clade of node Y ("X =": the whole tree); then
        orders until ";":  J L  move taxon or node J to L (re-root clade J on
        L when L is inside it; an absent taxon J is added);  /N+M...  collapse
        nodes N, M ...;  <  undo the last change
]X Y    same, without drawings (each change is reported in a line)
*X Y    same, showing the score of the tree after each change)", help_full},
    {"echo", R"(
=   echo each command before running it
-   don't (default)
/   toggle
[   copy the prompt and each line typed into the log file
]   don't (default))", help_full},
    {"export", R"(
Save the data (and trees) in NEXUS or other formats, for other programs
[options] xxx;   save to file xxx (NEXUS by default); options, before the name:
  *     trees as well as data
  -     trees only, no data
  =     trees only, in plain parenthetical (Newick) form
  <     tree tags only (the tag tree with its tags)
  >     tree tags only, written as branch lengths
  !     FASTA form ("!!": leave gap positions out)
  |     TPS form (landmark data):
        "export | xxx C [T];" for configuration C (and the nodes of tree T)
  +     Sankoff costs written as usertypes
  [     matrix written with nucleotide symbols (default for DNA data)
  ]     matrix written with state numbers and letters
xxx + text;   (NEXUS) add text (up to the ";" that ends the command) at the
        end of the file (".," stands for a semicolon)
A file that exists is overwritten (after a warning). Taxa and characters are
numbered from 1 in the file; inactive taxa and characters, additive
characters and weights are written as "delete", "exclude", "ctype" and
"weights" statements.  Data with continuous characters or more than 32
states can't be exported.  FASTA and TPS files hold no trees or costs.)", help_full},
    {"exit", R"(
   ditto!)", help_full},
    {"fit", R"(
N    report the fit (adjusted homoplasy) of tree(s) N (default all): as
     "scores", with implied weighting switched on for the command (the
     concavity in force, see "vodu")
*N   report the total fit instead
!N   optimize polytomies as "soft")", help_full},
    {"fillsank", R"(
=   fill polymorphic cells of Sankoff characters with intermediate states
-   don't ("/" toggles))", help_full},
    {"force", R"(
Define topological constraints for searches (enforced while "constrain" is on)
+[A B (C D)] ...   positive constraints: groups that must be present; taxa
                   within parentheses float (may be inside or outside)
-[A B] ...         negative constraints: groups that must not be present
=tree              a tree constraint: every group of the tree must be present;
                   taxa missing from the tree are placed at its root
==tree             the same, but taxa missing from the tree float
/tree              one positive constraint for each group of a skeleton tree
                   (taxa missing from the tree float in them)
:tree              one negative constraint for each group of a skeleton tree
>L                 taxa L float in every positive constraint
<L                 taxa L float in every negative constraint
Trees are given as &N (tree N in memory), &/ (the last tree), or in
parenthetical notation; only one tree constraint can be given.
Within brackets, taxa are numbers or names, "@T N" stands for the taxa
below node N of tree T, and {N} or {name} for the taxa of taxon groups
(numbers 0-31, ranges, or the start of a group name).
force;         list the constraints as a "force" command (to save them)
force*         list the constraints with their numbers (a tree constraint
               is drawn with the numbers of its groups)
force]         erase all constraints (and switch "constrain" off)
force[N        keep only the first N positive constraints
               (negative constraints and the tree constraint stay)
A new definition replaces all previous constraints, and reports how many
positive, negative and tree constraints were read; the items can be given
in any order and number, but positive constraints must be defined before
negative ones. A definition does not switch "constrain" on.
Example:  force +[0 1 2] [0 1 2 (3)] -[4 5] =&0 ;
Use "mono" to check which trees satisfy the constraints, and "sort=mono"
to sort trees by the number of constraints they violate.)", help_full},
    {"freqdifs", R"(
Calculate the frequency difference consensus tree (FDT): the frequency of each
group minus that of the most frequent group that contradicts it
N/L      display FDT for tree(s) N, excluding taxon (taxa) L
[J]N/L   calculate frequency differences for each group of tree J, on tree(s) N,
         pruning taxon (taxa) L ("(J)N/L": display results as table)
*N/L     same, but keep FDT as last tree in memory ("&N/L": show and save it)
=N       use N as cutoff
The cutoff (0-100) stays in force until it is changed.)", help_full},
    {"hambaln", R"(
^N      before reading data: allow N levels (2 or more) in the sets of
        ambiguous homology defined with "xlinks ==" (default 5)
= S V   fix one alignment of set S (a name or a number) in the matrix,
        as given by the two-dimensional array V (macros must be on),
        with one row per level of the set and one column per base group:
        row 0 holds 0, 1, 2 ... (the base groups), and row L holds, for
        each base group, the group of level L aligned with it (-1: none).
        The cells of the aligned groups are copied into the base groups;
        the first character of each aligned group marks the part (weight:
        the cost of the part arising, or of homologizing it, when given)
        and the other characters of later levels are deactivated.  A set
        whose alignment breaks its "!" lists or, when non-invertible, the
        order of its groups, is skipped.  More pairs of a set and an
        array may follow; a realized set is left out of the complexes.
- L     undo the alignments realized for the sets L (names, numbers or
        ranges): every cell, weight and activity that the alignment
        changed is put back as it was
Nothing else is done by "hambaln" without one of these options.)", help_full},
    {"help", R"(
          list the commands
xxx       help on every command whose name begins with xxx ("xxx?" = same)
*         help on every command
+         list the macro commands and the names usable in expressions
[ t ... ] list the commands on all the topics t ("help [ topics ]" or
          "help [ ]" lists the topics)
! N       admit typos in names: take the closest match above similarity N
          (default 0.75)
> N       same, also for the options of commands; "<" names must match exactly)", help_full},
    {"hold", R"(
N       make room for N trees in memory; when there are more trees than
        N, a warning tells how many will be discarded
+K      room for K trees more than those in memory ("++": one more)
-K      room for K trees fewer than those in memory ("--": one fewer;
        room for at least one tree is kept)
N/V     room for N trees, and a tree-vault of V trees (see "tvault");
        V can also be given as +K or -K, from the trees in memory
/V      set only the vault, keeping the room for trees in memory
;       report the room for trees (and the size of the vault)
Any change of the room for trees removes the vault (and its trees).
Data must be read first.  Searches keep at most this number of trees.)", help_full},
    {"hybrid", R"(
Tree hybridization by hand, and completion of trees lacking some taxa
hybrid A B;      exchange between trees A and B two pieces of about half the
                 taxa that differ by few taxa; both hybrids are stored as new
                 trees (A's piece in B, then B's piece in A), the taxa they
                 lack are added at their best places, and each is swapped
                 with TBR
hybrid A B/L;    the same, allowing L unshared taxa in the pieces at first
                 (default 5; the allowance grows until a pair is found)
hybrid -A B;     store the two hybrids without completing or swapping them
hybrid*N;        complete tree N (add its missing taxa), then swap it by TBR
hybrid+N;        only complete tree N
hybrid!N;        complete tree N, then swap only the newly added taxa
Trees are rerooted on the outgroup and their polytomies resolved at random
before they are completed; the buffer needs room for both hybrids.  Rounds
of hybridization over many trees are run by "tfuse=hybridize", "rebuild"
and "xmult=hybrid".)", help_full},
    {"ienum", R"(
Implicit enumeration: every most parsimonious tree (or all within "subopt")
ienum;    branch and bound from a Wagner tree swapped by SPR; the trees
          found form the group "exact_solution"
ienum !;  no joint test of the two children of a node (slower, same trees)
ienum -;  no bound of the steps that the taxa not yet added must add
ienum &;  keep a uniform sample when more optimal trees exist than "hold"
          allows (needs "subopt 0" and "collapse none")
Constraints ("force", "constrain") are kept; floating taxa of a tree
constraint ("force ==") are refused: give them as groups ("force /").
Under implied weights too (not extended); stopping keeps the trees found.)", help_full},
    {"incltax", R"(
N     list the taxa included in trees N (default all; also "[N")
]N    list the taxa excluded from trees N)", help_full},
    {"info", R"(
    mark the informative characters (also "info+")
-   mark the uninformative characters)", help_full},
    {"log", R"(
xxx      open log file xxx (emptying it; "+xxx" adds to its end)
/        close the log file ("stdout" sends the log to the standard output)
         (no option) show the name of the log file)", help_full},
    {"lintrees", R"(
=   draw trees with plain characters
-   draw trees with line-drawing characters
*   turn on the line editor for typed commands (recall and completion))", help_full},
    {"keep", R"(
N   keep no more than N trees, discard the rest)", help_full},
    {"kleex", R"(
Compatibility (clique) trees: a fast implementation of the Bron-Kerbosch
algorithm for maximal cliques, exact, for comparisons with the heuristic
searches (practical for moderate data sets only)
;   find every clique of pairwise compatible characters of greatest weight
    (a character weighs as many active characters as code its group) and
    replace the trees in memory by one tree per clique, resolving exactly
    the clique's groups. Binary characters without missing entries only;
    characters with one taxon, or all but one, in a state are left out.)", help_full},
    {"length", R"(
N    report the length of tree(s) N (default all): as "scores", with implied
     weighting switched off for the command)", help_full},
    {"lik", R"(
T/C  -ln likelihood of trees T (default all) under Jukes-Cantor, for characters C
     (default all), branch lengths optimized from parsimony estimates ("lset"))", help_full},
    {"lmark", R"(
lmark option ... ;   settings of landmark optimization (options may be
            abbreviated; the first option the word begins is taken)
     maxpoints N   before data are read: up to N points per configuration
     options       list the settings
     cells N       N x N (x N) points in the first grid (3 to 256)
     shake N       distort the first grid N times
     showhtus [N]  maps print the internal nodes (only node N); noshowhtus
     inscale       points of a character weighted so each moves alike
     shrink        shrink the grid frame towards outliers; noshrink
     skip          skip far cells in the first grid; noskip
     nest N [W]    N nested grids, window W cells
     iterate       finish with Fermat-point passes; noiterate
     refine D [x R] incremental Fermat recalculation, depth D, R rounds
     errmargin [+|-|A[-B...][/P[-Q...]]]   tolerance margins of searches
     quickwag      Wagner trees keep positions; noquickwag recomputes them
     maxiters N [E] at most N Fermat passes, stopping below moves of E
     maxprec X     landmarks within range X are ignored
     lowmem        one shared distance matrix; nolowmem
     confsample    resample whole configurations; noconfsample
     termpoints [+|-]  taxa's points as candidates (- only them);
                   notermpoints
     map [T/C]     landmark scores of trees T for characters C (also a bare
                   "lmark"); with showhtus the positions at internal nodes
     lscores [T/C/L]  scores of landmarks L of characters C on trees T
     multimap R T C L  map landmark L of C on tree T R times (ambiguity)
     precision     resolution of the grids per point
     dims  numlands  list [-|+|1-3]   dimensions and counts of characters
     wts  factors  usmin  =V C[/L] ...   weights, factors or minima of
                   landmarks L of characters C ("*" default; usmin also
                   =(T): lengths on tree T); without groups, list them
     rescale =F C[/L] ...  multiply coordinates by F ("*": the factors)
     connect C a-b-c / C2 ...   lines between landmarks for diagrams
     ambig [code[:]C / ...]   axis letters (upper case maximum, lower case
                   minimum) that break ties, "*" at random; bare: list them
     swap xy       exchange two axes of the coordinates
     threads N|*   workers sharing landmark scores in searches (0 or 1:
                   none; *: one per CPU; by default as many as the CPUs
                   recommend)
     xthreads      keep the workers up between searches; noxthreads
Minima found by searches ("usmin =!") are not yet available in this
version)", help_full},
    {"lmbox", R"(
lmbox xxx T C [options] [= nodes] ;   draw the landmark configuration of
            character C at the nodes of tree T, one box per node (terminals
            and internal nodes, the latter as optimized on the tree), into
            SVG file xxx.  Options (a prefix suffices):
     lines +xy -z   switch marks on (+) or off (-): a ancestor's
                 configuration, c lines down to the floor (3-D), d lines
                 to descendants, f frame, g grid, l points joined in
                 order, n point numbers, o as a, p displacement from the
                 ancestor, s user-defined lines (default: c f l p on)
     bw  nobw    black-and-white or colour pens (default colour)
     color  nocolor   colour or black-and-white pens
     bigframe    enlarge the frame of 2-D boxes to hold every point
     size N      boxes of N pixels (0: 120, the default)
     tilt F-L/N  view tilts from F to L degrees (0 to 90) in N views
     rot F-L/N   view rotations from F to L degrees in N views
= nodes     draw only these nodes (taxon names or node numbers; default:
            every node)
Marks, pens and views persist for later calls (the box size does not).
File names hold at most 159 characters.
Example:
   lmbox boxes.svg 0 3 lines +gn -p size 100 = 0 5 12 ;)", help_full},
    {"lmrealign", R"(
Superimpose the landmark configurations anew, in place (the old coordinates are lost;
scores, minima and trees are not recalculated).  Options, in any order (a prefix of each
word suffices; words are tried in the order cycles, level, rftra, twopoint, tree,
pairlin, random), exactly one method:
   rftra        resistant fit (medians) of scale, turn and shift onto the reference
   twopoint     register every taxon on two landmarks of the reference
   ( A B )      the two landmarks (numbered from 0) for two-point registration
   pairlin      least summed linear distance to the reference
   tree N       shorten the landmark length of stored tree N
   cycles N     cycles of improvement and perturbation of the tree method (default 1;
                kept; alone selects the tree method on tree 0)
   level L      thoroughness of the tree method, 0 to 4 (default 2; kept)
   random N     N cycles of random turns and shifts
   [ T ]        reference taxon T (name or number; default: the outgroup)
   !            also change the size (rftra and pairlin only)
   =            only move, never turn (pairlin only)
   / list       the characters to align (default: every landmark character); ends
                the options
Only 2-D configurations can be aligned by rftra and twopoint.  Characters that are not
landmark configurations, or have two landmarks or fewer, are skipped with a warning.
A reference taxon lacking the configuration (or its first landmark, for rftra) is
replaced by the first taxon that has it; taxa missing a registration point are left
as they are.  Missing landmarks keep their coordinates.  Random moves and the tree
method start from the random seed ("rseed"), so a seed repeats the coordinates.
Examples:
   lmrealign rftra ! [ 0 ] ;
   lmrealign ( 0 3 ) / 2 ;
   lmrealign tree 0 cycles 3 level 2 ;)", help_full},
    {"lquote", R"(
=   quote texts literally: no line end is added after them
-   don't (default)
[   ASCII conversions on: in quoted texts "&N" is the character of code N
    ("&0" erases the screen line, "&1" moves back one column)
]   ASCII conversions off (default)
>   also write quoted texts at once to the standard error stream, each
    followed by a line end (unless quoted literally)
<   don't (default)
Several options may follow one another, e.g. "lquote = [ ;".)", help_full},
    {"lset", R"(
Settings for likelihood calculations (a prefix of each option suffices; options are
tried in the order below, so "s" is "sprior" and "spe" is "speed"):
   gstatespace [N]  one state space for all characters in Mk models: N states
                  (2 to 64), or the largest number of states in the matrix
   nogstatespace  each character has its own number of states (default)
   passes [I [E]] inner (I, nucleotides only) and outer (E) passes of branch-length
                  optimization (default 10 10); without numbers, show them
   mkv            correct for ascertainment bias (Mkv) when the data set has no
                  invariant characters
   nomkv          never correct (Mk; default)
   perturb [N [R]]  perturb initial branch lengths by N percent, R rounds of
                  perturbation and re-optimization (default 0)
   xprecision  noxprecision   interpolate buffered transition probabilities
                  more precisely, or not (default)
   xbuffer [N [L]]  buffer N transition-probability matrices per complex, for
                  branch lengths 0 to L (default 30, 1.5)
   noxbuffer      no buffers
   poorman  nopoorman   draw rate tables with plain characters (default) or
                  with nicer lines
   pade           exponentiate rate matrices by Pade approximation
   eigen          exponentiate rate matrices by eigenvectors (default)
   xlimits  noxlimits   under covariation, restrict (or not, default) the states
                  reached to those the rules allow
   xcovary  noxcovary   exact (default) or approximate probabilities of
                  conditions becoming true or false
   covary [N | yes | no] [= [list]]   how many linked characters may change
                  together (1 to 32); "= list" sets it for the characters
                  listed, "=" alone shows the table (linked data only)
   nocovary       linked characters never change together
   dependence [directional | mutual] [= [list]]   dependences between linked
                  characters, for all characters or those listed; "=" alone
                  shows the table (linked data only)
   sprior equal | empirical | individual | user   prior state probabilities of
                  Mk models: equal (default), empirical for all characters,
                  empirical for each character, or user-defined
   sprior user C P0 , P1 , ... ;   priors of each state of character C (0 < P
                  < 1, one character at a time; normalized to sum 1); with
                  ";" alone, list the priors in effect as a command
   display liks | brlen   reports of the calculators list character
                  likelihoods (default) or branch lengths
   speed F        initial factor for changing branch lengths (> 0)
   ldelta F       smallest gain of log-likelihood for which passes go on
                  (default 0.0001)
   bdelta F       smallest change of one branch (default 0.0001; nucleotides)
   bshift  nobshift   shift parsimony estimates of branch lengths by a large
                  (default) or a small random factor before optimizing
"lset ;" changes nothing.)", help_full},
    {nullptr, nullptr, help_full},
};
// clang-format on

}  // namespace zem
