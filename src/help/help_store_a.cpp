// Help texts of the commands from "absincl" to "lset", in table order.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_a[] = {
    {"absincl", R"(
=   taxa missing from trees read with "tread" are placed at the tree's base
-   taxa missing from trees are left out of them (default; "/" toggles))"},
    {"agroup", R"(
=N (name) L   taxa L form group N, 0-31 (optionally named); ">N L" adds
              taxa L to group N, "<N L" removes them
-N            undefine group N; ";" lists the groups ("*" or "!": as a command)
Members can be chosen as: [groups] those in every group listed; {groups}
those in any group listed; *R, R taxa at random; @T N, the taxa below node
N of tree T; :word, taxa whose names contain the word; char J=S, taxa with
state S in character J.  Groups are used in lists of taxa as {N} or {name}.)"},
    {"alltrees", R"(
     generate every binary tree of the active taxa (replacing the trees)
&    generate every tree, polytomous ones included
*    generate all distinct (rooted) tree shapes.
Trees are generated until the tree buffer is full (see "hold").)"},
    {"ancstates", R"(
L      the states of the outgroup are the ancestral states of characters L
-L     characters L have none; ";" lists the marks ("-;": active ones only))"},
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
no state (continuous characters: when the ranges do not overlap).)"},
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
                   from their place (0: no limit; not under auto-weighting,
                   in parallel TBR too)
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
See also "mult", "xmult", "subopt", "hold", "collapse" and "rseed".)"},
    {"beep", R"(
=   beep on errors and warning messages
-   don't (default))"},
    {"best", R"(
      keep only the trees of best score, discarding duplicates
N     also keep trees up to N steps (or fit units) worse than the best
-N    keep instead the trees of score N or worse
*     collapse the trees kept (with the rule in force, see "collapse")
[     keep only trees that satisfy the constraints ("force")
]     keep only trees that violate them)"},
    {"bground", R"(
as first argument when calling ZEM, it tells it to run in background.
  The other arguments are the commands to run, e.g.
      zem bground 'log run.log; proc mydata.tnt; mult; zzz;' &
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
  Status lines can be written to the log with "report[" and "report+".)"},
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
suboptimality from the groups of a tree (option ":").)"},
    {"blocks", R"(
N L ...   define data blocks: each starts at a character given (0 always does)
;         list the blocks (with their names, given by "cnames")
*         write the blocks as a "blocks" statement
=B ...    activate only blocks B (numbers, ranges as "1.3", or names), and the
          taxa with data in them ("=&": taxa with data in every block listed)
Blocks are referred to in lists of characters as @N or @name (@0 = all data).)"},
    {"break", R"(
=        let the ESC key interrupt commands and searches (default at a terminal)
-        don't
/ text;  ask to confirm each interruption with text (y/n); "/;" alone: don't ask
At a terminal, while a command runs: ESC interrupts it, "m" stops the search in
progress (the command goes on with what it has found), "p" pauses the program
until Enter is pressed.  In background runs, files named stop_zem_PID and
pause_zem_PID do the same (see "bground").)"},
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
decimals set by "tables".)"},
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
Continuous and landmark characters keep their additivity.)"},
    {"cdir", R"(
xxx  change the working directory to xxx, and show it (no name: only show it))"},
    {"change", R"(
T/C/F T  fewest and most changes from states F into states T over the most
       parsimonious reconstructions of characters C (default all discrete
       ones) on trees T (default all): the totals of each tree
[T/C/F T  one table per tree: "min-max" for each character
]T/C/F T  one table per character: "min-max" for each tree
F and T: state symbols, a state name, a list in brackets, or "?" (any))"},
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
Only one group and one array can be given; a group cannot go with "*".)"},
    {"chomo", R"(
!N     report the homoplasy (extra steps) of every character on trees
       N ("!": polytomies optimized as soft), one table per tree)"},
    {"ckeep", R"(
keep the current character settings, to be restored with "ccode !")"},
    {"cls", R"(
clear the screen)"},
    {"clbuffer", R"(
    clear the text buffer (see "view")
*   clear the command history (the lines recalled with the arrow keys))"},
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
(define them again).  Names can also be given in the data file.)"},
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
supports and searches.)"},
    {"comcomp", R"(
Calculate the combinable components (semistrict) consensus
N/L    display the consensus of tree(s) N, excluding taxon (taxa) L
*N/L   keep the consensus as last tree in memory, without drawing it ("&N/L"))"},
    {"condense", R"(
N          collapse the unsupported branches of trees N (default all) under the
           collapsing rule in force (see "collapse"); rule 4 may produce more trees
[N         same, keeping every constrained group even if unsupported (see "force")
N/L        same, judging support without taxa L (which are then pruned; not
           under rule 4: condense first and then prune with "pruntax")
/T N       collapse the internal nodes N of tree T
/* N       collapse the internal nodes N of the tag tree (labels follow groups)
/*=xxx     collapse the nodes of the tag tree labelled exactly xxx
/*<V  /*>V collapse the nodes of the tag tree whose numerical label is below (above) V)"},
    {"constrain", R"(
=   enforce the constraints defined with "force" during searches
-   don't enforce them ("/" toggles))"},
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
"fillsank").  On the command line of the program, "}" can be typed for ">".)"},
    {"cscores", R"(
!N/L   report the score of characters L on trees N ("!": polytomies
       optimized as soft), one table per tree with its total)"},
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
   cstree 3 = !0-1-2!**|!**3!!)"},
    {"dcomp", R"zz(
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
all for cells); ESC interrupts.
 
What is compared, in this order:
  taxa         matched by name; the first taxon must be the same in both
               files.  The taxa of one file only are listed, each with its
               closest names in the other file, and form the taxon groups
               "Unique_to_" DATA1 and DATA2 of the combined data
  characters   matched by name, and by their state names unless "-" is
               given; unmatched characters are listed with their closest
               matches and form character groups "Unique_to_" each file
  states       the states of each pair of characters are matched by name
               and fused into one list (32 states at most); states without
               a counterpart are reported
  trees        when the files carry trees: their strict consensus, the
               groups of each file not in the other, the lengths of every
               character on the trees of both files, and the cells that
               account for the differences (critical cells)
  settings     weights and additivity of matched characters, and the order
               of the states of additive ones ("Character-state settings:")
  cells        every cell scored differently: the combined data takes the
               answer of the family (y: DATA1's, n: DATA2's, b: both states)
  continuous   values brought to DATA1's scale before they are compared
  landmarks    configurations compared after realigning them
Sankoff characters are taken as non-additive; files with "xlinks" commands
are refused (remove the links first).  Each file holds one data set.
The combined data set (OUT) holds one matrix with the characters of both
files (a matched pair as one character), the character settings, names,
blocks, the trees of both files and the groups of unique taxa and
characters; taxa kept apart by forced matches ("N ! M") are named with
"_A" and "_B".
 
Report and files:
  At the end: "Final combined matrix contains N characters, M taxa", and
  either "No differences between the two matrices!" or the statistics:
  CSI (proportion of characters common to both files) and CSSI (of the
  shared cells, those scored alike), the taxa and characters added and
  deleted, the unmatched states, the differences in weights, additivity
  and state order, the cells scored differently (missing against observed
  entries apart), the differences critical for the trees, the continuous
  scales changed and the landmark configurations that differ.
  Unless "]" is given, SVG files in OUT's directory:
    matrix_differences.svg   the combined matrix, cells, taxa and
                 characters red when from DATA1 only, blue when from DATA2
                 only, black in both; marks over columns whose settings
                 differ, ellipses around critical cells
    DATA1-not-DATA2.svg and DATA2-not-DATA1.svg   the groups of each
                 file's consensus that the other lacks, labelled with the
                 characters changing on them (trees needed)
    bremer_differences.svg   with "&": the changes in Bremer support of
                 DATA1's groups due to each difference (trees needed)
  With ">", before merging: the differences per character and per taxon,
  and the closest taxa of the other file for each unmatched taxon (a
  renamed taxon shows as an unmatched pair with few differences).
 
Critical cells: for the groups on which the files' trees differ, the
smallest combinations of differing cells that, scored as in the other
file, make a character change as in the other file's trees (method 1), or
give the other file's trees the same length (method 2); "/4" reports only
those both methods find.  Their number, and the combinations tried, are
part of the statistics.
Bremer differences ("&N"): supports of DATA1's groups estimated by TBR
(roughly), with each changed character taken first and last from DATA2
to DATA1, and with and without each taxon DATA1 adds; changes of N% or
more are reported ("|": as a table).
 
Decisions files: "(>FILE)" writes a header (the switches and answer codes)
and then one byte per question asked; "(<FILE)" replays them in a later
run with the same switches, answer codes and data files ("Sorry, file to
take responses from was created with a different option for ..."
otherwise), and asks on the screen when the file ends.  "(<old >new)"
replays and records together, so a long comparison can be interrupted
(ESC) and continued.
 
Numbers of the last comparison: the expression "dcomp[key]" (and the
script function dcomp()), with keys taxa, chars and missing ("+": those
of DATA1, "-": of DATA2), states, weights, add, data, seq, scale,
landmarks, landmiss, crit, scoradd and scordel.
With less than 400 Mbytes of free memory the memory is first raised to
400 Mbytes ("mxram").
Examples:
  dcomp new.tnt v2.tnt v1.tnt ;             combine two versions, keeping
                                           DATA1's scores where they differ
  dcomp ( ? ) new.tnt v2.tnt v1.tnt ;       ask about every difference
  dcomp ( t? c? >answers ) new.tnt v2.tnt v1.tnt ;   ask about doubtful
                                           taxa and characters, recording
                                           the answers
  dcomp /4 & new.tnt v2.tnt v1.tnt ;        critical cells found by both
                                           methods, Bremer differences
  macro = ; var : shared [ 100 ] ;         the macros on, and an array
  dcomp ! ] :ts shared new.tnt a.tnt b.tnt ;   exact names, no images, the
                                           shared taxa into array "shared"
  var shared ;                              the numbers of the shared taxa)zz"},
    {"dmerge", R"(
OUT =DIR IN1 IN2 ... INn;   merge files IN1 to INn (from directory "DIR",
                            optional) into file "OUT", and read it; the
                            settings, blocks, names, costs and ancestral
                            states of the inputs are carried over
*;                          fuse the characters of identical names
|OUT =DIR IN1 ... INn;      convert TPS landmark files IN1 to INn into
                            a data file "OUT" (not read))"},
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
"fusefreq").  See also "ratchet", "mult", "subopt" and "rseed".)"},
    {"edit", R"(
X Y     edit tree X, showing the clade of node Y ("X =": the whole tree); then
        orders until ";":  J L  move taxon or node J to L (re-root clade J on
        L when L is inside it; an absent taxon J is added);  /N+M...  collapse
        nodes N, M ...;  <  undo the last change
]X Y    same, without drawings (each change is reported in a line)
*X Y    same, showing the score of the tree after each change)"},
    {"echo", R"(
=   echo each command before running it
-   don't (default)
/   toggle
[   copy the prompt and each line typed into the log file
]   don't (default))"},
    {"export", R"(
Save the data (and trees) in NEXUS or other formats, for other programs
[options] xxx;   save to file xxx (NEXUS by default); options, before the name:
  *     trees as well as data
  -     trees only, no data
  =     trees only, in plain parenthetical (Newick) form: taxa written as
        numbers (from 1) unless "taxname=" is on, then as names
  <     tree tags only (the tag tree with its tags)
  >     tree tags only, written as branch lengths
  !     FASTA form ("!!": leave gap positions out); a polymorphic cell that no
        symbol names is written "?" (a warning says how many)
  |     TPS form: "export | xxx C [T];" for configuration C (nodes of tree T)
  +     Sankoff costs written as usertypes
  [ ]   matrix written with nucleotide symbols (default for DNA data), or
        with state numbers and letters
xxx + text;   (NEXUS) add text, up to the ";", at the end (".," writes ";")
A file that exists is overwritten (after a warning). Taxa and characters are
numbered from 1; inactive taxa and characters, additive characters and weights
are written as "delete", "exclude", "ctype" and "weights" statements.  No data
with continuous characters or over 32 states.  Tags read as branch lengths (and
supports) with a tree go back on that tree as branch lengths (and labels).)"},
    {"exit", R"(
   ditto!)"},
    {"fit", R"(
N    report the fit (adjusted homoplasy) of tree(s) N (default all): as
     "scores", with implied weighting switched on for the command (the
     concavity in force, see "vodu")
*N   report the total fit instead
!N   optimize polytomies as "soft")"},
    {"fillsank", R"(
=   fill polymorphic cells of Sankoff characters with intermediate states
-   don't ("/" toggles))"},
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
to sort trees by the number of constraints they violate.)"},
    {"freqdifs", R"(
Calculate the frequency difference consensus tree (FDT): the frequency of each
group minus that of the most frequent group that contradicts it
N/L      display FDT for tree(s) N, excluding taxon (taxa) L
[J]N/L   calculate frequency differences for each group of tree J, on tree(s) N,
         pruning taxon (taxa) L ("(J)N/L": display results as table)
*N/L     same, but keep FDT as last tree in memory ("&N/L": show and save it)
=N       use N as cutoff
The cutoff (0-100) stays in force until it is changed.)"},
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
Nothing else is done by "hambaln" without one of these options.)"},
    {"help", R"(
          list the commands
xxx       help on every command whose name begins with xxx ("xxx?" = same)
*         help on every command
+         list the macro commands and the names usable in expressions
[ t ... ] list the commands on all the topics t ("help [ topics ]" or
          "help [ ]" lists the topics)
! N       admit typos in names: take the closest match above similarity N
          (default 0.75)
> N       same, also for the options of commands; "<" names must match exactly)"},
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
Data must be read first.  Searches keep at most this number of trees.)"},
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
and "xmult=hybrid".)"},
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
Under implied weights too (not extended); stopping keeps the trees found.)"},
    {"incltax", R"(
N     list the taxa included in trees N (default all; also "[N")
]N    list the taxa excluded from trees N)"},
    {"info", R"(
    mark the informative characters (also "info+")
-   mark the uninformative characters)"},
    {"log", R"(
xxx      open log file xxx (emptying it; "+xxx" adds to its end)
/        close the log file ("stdout" sends the log to the standard output)
         (no option) show the name of the log file)"},
    {"lintrees", R"(
=   draw trees with plain characters
-   draw trees with line-drawing characters
*   turn on the line editor for typed commands (recall and completion))"},
    {"keep", R"(
N   keep no more than N trees, discard the rest)"},
    {"kleex", R"(
Compatibility (clique) trees: a fast implementation of the Bron-Kerbosch
algorithm for maximal cliques, exact, for comparisons with the heuristic
searches (practical for moderate data sets only)
;   find every clique of pairwise compatible characters of greatest weight
    (a character weighs as many active characters as code its group) and
    replace the trees in memory by one tree per clique, resolving exactly
    the clique's groups. Binary characters without missing entries only;
    characters with one taxon, or all but one, in a state are left out.)"},
    {"length", R"(
N    report the length of tree(s) N (default all): as "scores", with implied
     weighting switched off for the command)"},
    {"lik", R"(
T/C  -ln likelihood of trees T (default all) under Jukes-Cantor, for characters C
     (default all), branch lengths optimized from parsimony estimates ("lset"))"},
    {"lmark", R"zz(
lmark option ... ;   settings of landmark optimization, and landmark reports
       (options may be abbreviated: the first option, in the order below,
       that the word begins is taken; several options may follow each
       other; each option that sets a value prints it, so an option alone
       shows the setting in force)
lmark ;              map every landmark character on every tree (as "map")
Before landmark data are read, only:
     maxpoints N   up to N points per configuration (default 500)
 
LANDMARK DATA
Configurations are read in blocks of "xread" ("&[landmark 2d]" or
"&[landmark 3d]"): one row per taxon, the points of each configuration as
"x,y" (or "x,y,z"), configurations separated by "|", "?" for a missing
point; a taxon may lack a configuration.  Each configuration is one
character, whose landmarks can be named with "cnames" as its states.
 
SETTINGS OF THE OPTIMIZATION
Each landmark point is optimized on a tree on its own: its positions at the
internal nodes are first taken from a grid of candidate points (a Sankoff
optimization over the cells), then refined by Fermat-point passes.  The
length of a point is the sum of the distances along the branches; the
score of a character is the sum of its points' lengths, each multiplied by
its weight and its factor (see "wts" and "factors").
     dims          table of the dimensions of every character (1 for
                   continuous, 2 or 3 for landmarks, 0 for others)
     options       list the settings in force
     cells N       N x N (x N) points in the first grid (more than 2;
                   default 6)
     shake N       distort the first grid N times (default 0)
     showhtus [N]  maps also print the coordinates at the internal nodes
                   (only at node N when given; the node is kept);
                   noshowhtus: don't (default)
     volume        novolume: accepted, no effect
     inscale       the points of a character are weighted so that each
                   contributes alike to its score; noinscale (default)
     wts           weights of the landmarks (see below)
     factors       factors of the landmarks (see below)
     xthreads      start the workers and keep them up between searches;
                   noxthreads: up only during searches (default)
     threads N|*   workers sharing landmark scores in searches (0 or 1:
                   none; *: one per CPU); the workers run three quarters of
                   N (at most 10); by default as many as the CPUs recommend
     shrink        shrink the grid frame towards outliers; noshrink
                   (default)
     skip          skip the cells not needed in the first grid; noskip
                   (default)
     list [-|+|N]  list the characters by dimensionality ("-" or 1:
                   continuous; "+": 2-D then 3-D; 2 or 3: those only)
     rescale       rescale coordinates (see below)
     usmin         user minima of the landmarks (see below)
     tilt N, rotation N, lines +xy -z: accepted, no effect (see "lmbox")
     connect C a-b-c / C2 ...   lines between landmarks a, b, c (numbers or
                   names) of configuration C, for diagrams (SVG only)
     ambig [code[:]C ...]   axis letters (x, y, z; upper case: the largest
                   coordinate, lower case: the smallest) that break ties
                   between equally good positions of the characters C, in
                   that order ("*": at random, default); "ambig;" lists
                   them as a command
     nest N [W]    N nested grid passes, each in a window of W cells
                   around the last position (default 1 pass, 1.0 cell)
     iterate       finish with exact Fermat-point passes (default);
                   noiterate
     lookahead     look-ahead variant of the grid passes; nolookahead
                   (default)
     refine D [x R]   incremental Fermat recalculation after a move in
                   searches, up to D branches from the place of reinsertion,
                   R rounds (default 5 and 2; 0: none)
     errmargin ... tolerance margins of scores estimated in searches (below)
     quickwag      Wagner trees keep the positions already optimized
                   (faster, less accurate; default); noquickwag recomputes
                   every point after each addition
     map [T/C]     the map report (below)
     lscores [T/C/L]  the scores of every landmark (below)
     maxiters N [E]   at most N Fermat passes (default 100000), stopping
                   when no coordinate moves more than E (1e-6)
     maxprec X     landmarks whose range is within X are ignored, and moves
                   below X are no change (default 0)
     multimap R T C L   the repeated mapping of one landmark (below)
     numlands      table of the number of landmarks of each configuration
     lowmem        low-memory algorithms (one distance matrix shared by all
                   points, computed again for each); nolowmem (default)
     swap xy       exchange two axes of the coordinates of every taxon (x,
                   y or z, lower case), for all landmark characters
     precision     the resolution of the grid per point and axis with the
                   settings in force
     confsample    resampling and relative supports sample whole
                   configurations; noconfsample: single landmarks (default)
     termpoints [+|-]  the taxa's own points are candidates as well as the
                   grid (default; "-": only they, no grid; "+": both);
                   notermpoints: the grid only
Every change that alters the optimization discards the prepared data, so
that the next score uses it.  The settings are kept when new data are read,
and are sent to the tasks of parallel jobs.
 
TOLERANCE MARGINS OF SEARCHES ("errmargin")
While swapping, the landmark score of a rearrangement is first estimated;
moves whose estimate exceeds the best score by more than the margin (a
percentage of the score) are rejected without the exact score.  Larger
margins are safer and slower.
     errmargin +   searches report the precision of the estimates; "-": not
     errmargin A   one margin of A per cent for the whole swapping phase
     errmargin A-B-C/P-Q-R   stages: margin 0 until P per cent of the
                   swapping, A from P to Q, B from Q to R, C from R to the
                   end (up to 5 stages, margins and percentages increasing)
     errmargin A-B>S/P-Q   the last stage takes the larger of B and the mean
                   observed error plus S standard deviations ("<S": the
                   smaller)
     errmargin     show the margins in force
The default is "errmargin 5-15/15-66": 0 until 15%, 5% from 15 to 66%,
15% from 66% to the end.  Each search starts with fresh error histograms
("bbreak: stratswap" restarts the stages with each swap).
 
REPORTS
     map [T/C]     the score of the landmark characters C (default all) on
                   each tree T (default all), as a table ("Score for N
                   landmark points", weighted under implied weighting);
                   with "showhtus", for each tree and character its total
                   and the coordinates of its points at the internal nodes
     lscores [T/C/L]   for each tree T and character C, the score of each
                   landmark L ("Tree 0, ch. 2 (score 12.5)" and a table by
                   landmark name)
     multimap R T C L   map landmark L of configuration C on tree T R times
                   (1-10000) from different random grids: the average, least
                   and largest lengths show how stable the optimization is
     precision     per point and axis, the width of the grid cells
Trees must hold the active taxa exactly and start with a dichotomy at the
root ("To optimize landmarks, trees must have a basal dichotomy").  The
reports change nothing, except user minima that a tree beats (lowered with
a warning).  Finer grids ("cells", "nest") and more passes give better
positions at a higher cost; "precision" shows the widths of the cells.
 
WEIGHTS, FACTORS, RESCALING AND MINIMA
These options take groups "=V C/L": the value V (a number, or "*" for the
default) for the landmarks L (numbers or names; default all) of the
characters C (numbers or names; default all), as many groups as wanted.
Without groups they list the values in force as an "lmark" command.
     wts =V C/L    weight of the landmarks (default 1); 0 leaves them out
     factors =V C/L   factor of the landmarks, used instead of the factor
                   computed from the data (default "*": computed)
     rescale =F C/L   multiply the coordinates of the landmarks by F in
                   every taxon (above 0; "*": by their factors, then the
                   factors become 1); the data in memory change
     usmin =V C/L  minimum length of the landmarks, for implied weighting:
                   V a number, or "*" (default: the largest Steiner tree of
                   any three taxa), "(T)" (their lengths on tree T), or "!"
                   (found by a Wagner tree and TBR on each landmark alone;
                   needs room in the tree buffer for one tree)
Minima found with "!" must be found again after taxa are activated or
deactivated, or coordinates rescaled (searches and scores under implied
weighting refuse them: "Calculate again, with lmark usmin =!").
Example:
     lmark wts =0.5 0/1 2 =2 1 ;   landmarks 1 and 2 of character 0 weigh
                                   0.5, every landmark of character 1 two
 
SCORES UNDER IMPLIED WEIGHTING
Each landmark is weighted by its own fit, from its extra length over its
minimum (see "usmin"); the expressions "minsteps[C L]", "maxsteps[C L]",
"lmscore", "lmwt", "lmfactor" and their kin read the values.
Under extended implied weighting ("xvodu") landmark characters can form
weighting sets; "lscores" then needs every configuration of each set.
 
THREADS
The landmark scores of a tree in searches are shared among worker threads
(the only threads of the program): "threads" sets their number, "xthreads"
keeps them up.  A task of a parallel job uses one thread unless told
otherwise.  Searches with landmarks need a random seed other than 0 to be
repeated ("rseed"): with seed 0 a seed is drawn, with a warning.
 
See also "xread" (landmark blocks "&[landmark 2d]" and "&[landmark 3d]"),
"lmbox" (diagrams), "lmrealign" (alignment of configurations), "export |"
(TPS files) and "minmax" (approximate minima and maxima of landmark
characters).
 
EXAMPLES
     lmark cells 8 nest 2 0.5 ;   a finer first grid, and two nested
                                  passes of half a cell
     lmark errmargin 10 ;         one margin of 10% for all the swapping
     lmark errmargin 2-5-10>1.5/20-50-80 ;   0 until 20% of the swapping,
                                  2% to 50%, 5% to 80%, then the larger of
                                  10% and the observed error plus 1.5
                                  standard deviations
     lmark map 0/1 ;              the score of character 1 on tree 0
     lmark showhtus map 0/1 ;     the same, with the coordinates at the
                                  internal nodes
     lmark lscores 0/1/0-3 ;      the scores of landmarks 0 to 3
     lmark multimap 100 0 1 2 ;   landmark 2 of character 1 on tree 0, 100
                                  times
     lmark usmin =! 1 ;           minima of the landmarks of character 1
                                  found by searches
     lmark threads 4 xthreads ;   4 workers asked for (3 run), kept up)zz"},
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
   lmbox boxes.svg 0 3 lines +gn -p size 100 = 0 5 12 ;)"},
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
   lmrealign tree 0 cycles 3 level 2 ;)"},
    {"lquote", R"(
=   quote texts literally: no line end is added after them
-   don't (default)
[   ASCII conversions on: in quoted texts "&N" is the character of code N
    ("&0" erases the screen line, "&1" moves back one column)
]   ASCII conversions off (default)
>   also write quoted texts at once to the standard error stream, each
    followed by a line end (unless quoted literally)
<   don't (default)
Several options may follow one another, e.g. "lquote = [ ;".)"},
    {"lset", R"zz(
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
"lset ;" changes nothing.  Settings are kept for the whole run (new data do not
change them), and options that change the model make the data be packed again
for the next likelihood; each option that sets something says what it set.
 
WHERE LIKELIHOODS ARE USED
   lik T/C        -ln likelihood of trees T for characters C under the
                  nucleotide model (below)
   scores &N      -ln likelihood of trees N under Mk, one length per branch
   scores |N      -ln likelihood of trees N, one length per character,
                  summing over reconstructions
   mkmap ...      proportional likelihoods of the states at each node
   vlinks & ...   rate tables and transition probabilities of complexes
Expressions of the macro language and functions of C-scripts (with the
tree T in brackets, as "mklik[0]"):
   lik[T]         nucleotides, as "lik"
   mklik[T]       Mk, one length per branch (optimized), all characters
   implik[T]      one length per character, the same on all branches,
                  summing over all reconstructions
   simplik[T]     the same, from the single most parsimonious reconstruction
   mplik[T]       one length for all branches and characters, summing over
                  reconstructions
   smplik[T]      the same, from the most parsimonious reconstruction
   fixlik[T V]    branch lengths given: from array V, or from the tree tags
                  (negative lengths are optimized)
All of them give the negative natural logarithm of the likelihood (larger
is worse); with "report" on they also print a table: the likelihood of
each character (weighted), or, with "lset display brlen", the branch
lengths (per character, for "implik" and "simplik").
 
THE MODELS
Nucleotides ("lik"): the four bases with equal frequencies and a single
   rate of change (Jukes-Cantor); the characters listed take part whatever
   their type or activity, and only the bases A, C, G and T of each cell
   are read.
Mk: each character has k states, every change between two states equally
   probable; k is the character's number of states, or the common number
   set with "gstatespace".  With "sprior" other than "equal", the states
   have their own frequencies (the F81 form): "empirical" counts the states
   of all characters together, "individual" each character apart, "user"
   takes the priors given (below).
Mkv: with "mkv", and only when no character of the data set is invariant,
   the likelihood is conditioned on every character being variable.
Only discrete characters enter Mk likelihoods: continuous and landmark
characters are left out (with a warning), and additive and Sankoff
characters are taken as non-additive (with a warning); with "sprior" other
than "equal" a continuous or landmark character that is active is refused
("Likelihood (Mk model) can't be done on continuous/landmark chars.").
The weights of characters multiply their log-likelihoods.
Inactive taxa are left out; missing entries count as any state, and a
polymorphic entry as any of its states.
Unobserved states: a character whose states present do not run from 0 to
its largest state (say 0 and 2) has the missing states (1) as possible
states of the model, unless a common state space is set; "nstates min;"
renumbers the states to leave them out (likelihoods with links leave them
out by themselves, and a warning says so once).
 
STATE SPACE ("gstatespace")
   gstatespace      every character has as many states as the character
                    with most states in the matrix
   gstatespace N    every character has N states (2 to 64; N must not be
                    below the largest state of the matrix: "Sorry,
                    user-defined morphospace must be greater than or equal
                    to maximum matrix state")
   nogstatespace    each character its own number of states (default)
The state space bounds the frequencies too: "gstatespace 8" with "sprior
empirical" gives every character eight frequencies, those of states never
observed being 0.
 
PRIORS OF STATES ("sprior")
   sprior equal        every state of a character equally probable (default)
   sprior empirical    the frequency of each state over all characters and
                       taxa, the same for all characters
   sprior individual   the frequency of each state in each character
   sprior user ...     priors given for each character (below)
The frequencies count the cells of the active taxa that are not missing;
a polymorphic cell counts for each of its states.  A prior is at the root
of the tree and also sets the rate of change into each state.
User priors:
   lset sprior user 0 0.4 , 0.6  4 0.2 , 0.3 , 0.5 ;
gives character 0 (two states) and character 4 (three states) their priors,
one value for every state (0 < P < 1), separated by commas; each group is
one character (no ranges).  Values that do not sum to 1 are scaled to do
so (with a warning, once), each kept to four decimals.  Characters without
priors take equal ones.  "lset sprior user ;" lists the priors in force as
a command that reads them back; "No user state priors in effect" when
there are none.  User priors are kept in the stored character records
(those of "ckeep"), so they need the data read with step-matrix characters
enabled, and "ckeep" does not store costs while they are in force; going
back to another "sprior" resets the stored costs of every character.  New
data forget the priors.
 
BRANCH LENGTHS
For "mklik" (and "scores &", "mkmap", and the branches left to optimize by
"fixlik") every branch gets the length that maximizes the likelihood:
   1. each branch starts from the number of changes of the most
      parsimonious reconstruction, shifted by a random factor: with
      "bshift" (default) 1, 2 or 3 times larger or smaller, with
      "nobshift" by 0.90 to 1.09;
   2. with "perturb N", each starting length is raised or lowered at random
      by up to N per cent;
   3. passes over the branches: each branch is made longer or shorter by a
      step ("speed", by default 0.0666) while the likelihood improves, the
      step shrinking at every refusal and from one pass to the next; the
      passes stop after E passes ("passes"), or, from the sixth pass on,
      when a pass gains less than "ldelta";
   4. with "perturb N R", the whole optimization is made R times, each
      from other random starting lengths, and the best lengths are kept.
With "report" on, each pass prints its step and the likelihood before and
after it ("Pass 3 (0.0074) LN 812.3 to 811.9"), and "STABILIZED" when the
passes end early.
The random choices follow the random seed ("rseed").  The lengths found
are shown with "display brlen" and "report" on, or drawn by "mkmap *".
Nucleotides ("lik") use the same start and "passes I E": I passes for each
branch within each of E passes over the tree, a branch stopping when a step
changes it, or improves the likelihood, by less than "bdelta".
"implik" and "simplik" search, for each character, the single length that
maximizes its likelihood, as the probability that a branch shows no change
(complexes too, each as one character); "mplik" and "smplik" search one
length for everything, starting from the mean number of changes per
character on the tree, and refuse additive characters of more than one
state and continuous or landmark characters.
"fixlik[T V]" reads the length of the branch below every node of tree T
from the cells of array V (one per node of the tree, at least), "fixlik[T]"
from the tree tags (as numbers); branches given a negative length are
optimized as above, the others kept.
 
CHARACTERS LINKED INTO COMPLEXES
With links ("xlinks"), each complex of linked characters is one character
whose states are its legal combinations (see "vlinks"), with its own matrix
of rates built from those of its members and the rules:
   dependence directional   a rule acts from the superordinate character on
                    its dependents only: a dependent changes when its
                    condition becomes true or false
   dependence mutual        (default) the dependents also act on their
                    superordinates: a superordinate can be dragged out of a
                    state when a dependent no longer fits it
   covary N | yes | no      how many characters may change together in one
                    event (1 to 32; "yes": 2, "no": 1), the changes being
                    dragged by the rules; changes of two characters that do
                    not drag each other are impossible
   nocovary                 the characters of a complex change one at a time
   = list, and "= ;"        the setting for the characters listed only (the
                    others keep theirs), or a table of the setting of every
                    character (the list ends the command)
   xlimits                  under covariation, a dependent dragged by its
                    superordinate can only reach the states the rules allow
   xcovary                  (default) exact probabilities of a condition
                    becoming true or false, over all the minimal ways of
                    changing the characters it names; "noxcovary": one
                    character at a time (faster, approximate)
   eigen  pade              transition probabilities from the rate matrix by
                    eigen-decomposition (default; Pade approximation when
                    that fails), or always by Pade approximation
   xbuffer N L              transition probabilities computed in advance for
                    N branch lengths from 0 to L (closer near 0) and
                    interpolated for the others; longer branches are
                    computed as they come; "noxbuffer" computes all
   xprecision               a more precise interpolation from the buffers
   poorman  nopoorman       the look of the rate tables of "vlinks &"
Reading data with links resets "dependence" to mutual and "covary" to the
full number.  Likelihoods with complexes need every member of a complex with
the same weight, each character with its own state space ("nogstatespace"),
and no loops of dependences when characters covary; a character repeated
in the rules of a complex makes some probabilities approximate (a warning
says so).  The priors of a complex are the products of the frequencies of
its members' states when no rule restricts them, else the frequencies of
the combinations reached over a very long branch.  Sets of ambiguous
homology cannot be used with likelihoods.
 
EXAMPLES
   lset sprior empirical mkv ;      empirical frequencies, Mkv correction
   lset passes 5 20 ldelta 0.001 ;  at most 20 passes, stopping below a gain
                                    of 0.001
   lset perturb 10 5 ;              5 rounds of perturbing by 10% and
                                    optimizing again
   lset display brlen ; report = ; set 0 mklik[0] ;   the branch lengths of
                                    tree 0 (macros on)
   lset gstatespace 8 ;             eight states for every character
   lset covary 2 = 3 5 ;            characters 3 and 5 (of complexes) may
                                    change with one other character
   lset dependence directional = ;  directional dependences, and the table
   lset xbuffer 50 2.0 ;            50 buffered matrices, lengths up to 2.0
   lset sprior user 2 0.8 , 0.2 ;   priors of character 2 (two states)
   lset sprior user ;               the user priors, as a command
   lset nocovary ;                  the characters of complexes change one
                                    at a time
   lset noxbuffer pade ;            no buffers, Pade approximation always
 
MESSAGES
   "Unrecognized option for "lset": word"
   "Global morphospace must be 2 or more" (or "64 or less")
   "Cannot have more than 32 co-varying characters"
   "Options for "covary" are "yes" or "no" --word?"
   "Dependence models are "directional" or "mutual" --word?"
   "Wrong option for "sprior": word"
   "Priors for each state must be 0 < P < 1"
   "For defining user state priors, you must list the prior for each of
   the N states, separated by commas"
   "Must specify characters for priors, one at a time..."
   "Expected maximum branch length to buffer matrices of transition
   probability"
   "Speed for changing branch lengths must be > 0", "Lik Delta must be >
   0", "Branch Delta must be > 0"
   "Valid options are "liks" or "brlen""
An error ends the command; options before it keep their new values (and
options that repack the data do so before reading their numbers).
 
REPORTS ("display")
   display liks     the tables of the calculators give each character's
                    -ln likelihood, weighted (default)
   display brlen    they give the branch lengths instead: per branch for
                    "mklik" and "fixlik", per character for "implik" and
                    "simplik"
The tables are printed with "report" on.
 
RATE TABLES OF COMPLEXES ("vlinks &")
"vlinks &[options] [L] [N]" prints, for complex N (or every complex), the
rates of change between its combinations as a table of symbols (the rates
of the members and the probabilities of the changes dragged by the rules,
with a legend) followed by the numbers ("Producing rates:"), or, with a
branch length L, the transition probabilities (L = 0: the priors of the
combinations); "poorman" and "nopoorman" set the look of its lines.
 
MAPPING ("mkmap")
   mkmap [options] T [chars] [/ V] ;   the proportional likelihood of each
                  state of the characters at each internal node of tree T
   =N             show only the states at least N times as likely as the
                  best (0 to 1; kept for later commands)
   *              draw the branch lengths
   \              each character with its own length ("implik")
   / V            the branch lengths from user array V
   T | chars      the characters of a complex mapped jointly
   T & C S & C S ...   the combinations (morphotypes) named by states S
                  of characters C
See "mkmap?" for the details.
 
TIPS
 - Morphological data usually include no invariant characters: "mkv"
   conditions on that.  Molecular data usually call for "sprior
   empirical" or "individual".
 - Characters with unobserved states in the middle of their range get
   those states in the model unless "nstates min;" renumbers them.
 - There is no tree search under likelihood: the likelihoods of trees
   found by parsimony can be compared with "scores &" and "scores |", or
   by scripts with "mklik" and "implik".
 - Large numbers of passes and perturbations cost time in proportion;
   "lset passes" alone shows the passes in force.)zz"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
