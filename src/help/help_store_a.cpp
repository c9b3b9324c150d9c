// Help texts of the commands from "absincl" to "lset", in table order. A brief entry
// stands for a command not built yet: it says what the command is for.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_a[] = {
    {"absincl", R"(
=   include absent taxa in the list of taxa when a tree leaves some out
-   don't (default)
/   toggle)", help_full},
    {"agroup", R"(
Define groups of taxa (up to 32 groups, numbered 0-31)
=N (name) L   taxa L form group N, optionally named
=N (name) ... further "=" items define further groups in one command
-N            erase group N
;             list the character groups defined
Group members are numbers, ranges, names or other groups in braces ({N} or
{name}); a group can be used in place of a list of taxa.)", help_full},
    {"alltrees", R"(
     generate all the binary trees for the active taxa
&    same, keeping the trees of another shape (multifurcating) as well
*    generate every tree shape (not yet available in this version)
Trees are generated while there is room in memory (see "hold").)", help_full},
    {"ancstates", R"(
L/N   set the ancestral state of characters L to state N
;     list the ancestral states in force)", help_full},
    {"apo", R"(
List the synapomorphies of tree(s), or map them on a tree diagram
(not yet available in this version))", help_brief},
    {"bbreak", R"(
Branch swapping on the trees in memory (SPR or TBR)
bbreak;           swap the trees in memory using the current settings
bbreak=options;   change the settings, then swap
bbreak:options;   change the settings only
Options:
  tbr               use TBR (default)
  spr               use SPR
  [no]fillonly      stop swapping when the tree buffer is full
  [no]mulpars       keep all the best trees found (default), or only one
  [no]safe          check the scores of moves by recalculating them
  [no]skipspr       skip the SPR phase before TBR
  [no]randclip      clip the clades in random order
  [no]limit N       move clades no further than N nodes
  [no]inters        also try moves between trees
  [no]xbits         use the alternative bit counting of moves
  [no]zapswap       discard swapped trees that are no longer needed
  [no]stratswap     swap by strata of the tree
  clustersize N     work by node clusters of N nodes (3-1000)
Trees found that are better replace the ones swapped; the suboptimal
limit in force ("subopt") decides which worse trees are kept.)", help_full},
    {"beep", R"(
=   beep on errors and warning messages
-   don't (default))", help_full},
    {"best", R"(
      keep only the best trees in memory (by score), discard the rest
N     also keep trees within N score units of the best
-N    keep the trees of score N or worse instead
*     collapse the trees kept (with the collapsing rule in force)
[     keep only trees that satisfy the constraints ("force")
]     keep only trees that violate the constraints)", help_full},
    {"bground", R"(
as first argument when calling ZEM, it tells it to run in background.
  The commands that follow it on the command line are run; no terminal
  is used and nothing is shown (open a log file with "log" to keep the
  output). When the commands are over, ZEM quits.
  A background run can be controlled with files in its working directory,
  named after its process id (PID), which ZEM looks for every 10 seconds:
    stop_zem_PID      stop the search in progress, as with the ESC key
    pause_zem_PID     pause the run while the file exists
    execute_zem_PID   run the commands in the file once the input is
                      used up (the file is then removed)
  An error in background ends the run, with "... SOME ERROR OCCURED,
  QUITTING..." and exit status 255.
  Within a run, the command "bground" itself does nothing.)", help_full},
    {"blength", R"(
Report branch lengths of trees (not yet available in this version))", help_brief},
    {"blocks", R"(
N L ...   data blocks: each block starts at the character given
=         name the blocks (names follow, one per block)
*         list the blocks with their names
;         list the blocks
Blocks are referred to by number or as @N (@0 is the whole data set).)", help_full},
    {"break", R"(
=       ESC interrupts searches and macros (default)
-       ESC doesn't interrupt
/ text; text to show when the user interrupts)", help_full},
    {"bsupport", R"(
Calculate Bremer supports (and relative supports)
From trees in memory (suboptimal trees must have been saved first):
  bsupport N/L;       supports for the groups of the best trees among trees N,
                      pruning taxa L
With swapping:
  bsupport !T N/L;    TBR-swap trees N (default all) within the suboptimal limit,
                      and report supports of the groups of tree T, pruning L
  !!                  as "!", without collapsing the tree before swapping
  +                   add to each value the score difference of the tree swapped
Options, before the tree list:
  =N        don't show groups with support below N (default 0)
  [         relative supports (from relative fit differences)
  ]         relative supports, using only trees within the absolute support
  &X        combined supports (approximating jackknife frequencies, deletion
            probability X, default 0.36); &X*F divides absolute supports by F
  |X        as "&", using the alternative combination
  *         save the support tree as the last tree in memory
  :T/P      set the suboptimal value from the collapsing costs of tree T's groups
            (proportion P)
Values shown as "?" (or large) mean that no tree lacking the group was found.
With continuous characters or implied weights the values are shown with the
decimals set by "tables".)", help_full},
    {"ccode", R"(
Change character codes (settings of characters)
+   make characters additive          -   make characters nonadditive
[   activate characters               ]   deactivate characters
(   make characters Sankoff           )   make characters non-Sankoff
/N  give weight N to characters       =N  give weight N (same as /N)
*   list the codes of all characters
!   restore the codes saved with "ckeep"
@B  following numbers refer to characters within block B
Lists are numbers, ranges (N.M), names, groups in braces ({N} or {name}),
or complexes (^N). Each code applies to the characters that follow it:
   ccode + 0.10 - 11 15 /3 20 ;
sets characters 0-10 additive, 11 and 15 nonadditive, and gives weight 3
to character 20 (and keeps it nonadditive).
ccode; lists the codes of the characters. Characters may also be given
codes within the data file, after the matrix.)", help_full},
    {"cdir", R"(
xxx  change the working directory to xxx (no name: show the current one))", help_full},
    {"change", R"(
Show the character changes on the branches of tree(s)
(not yet available in this version))", help_brief},
    {"chkmoves", R"(
Find floating taxa and clades: for each node of a tree, count the TBR moves
of the clade below it that give trees of equal score (or within the
suboptimal difference in force)
N      check tree(s) N (default all)
[      sort the nodes by the greatest distance of the moves
&      sort the nodes by the depth to which the clade had to be rerooted
       (default: sort by number of moves)
*      show the values on the tree diagram instead of listing them
/N     report only values of N or more (default 1)
\N     report only the entries with the N highest values
>G     add the taxa below the nodes reported to taxon group G
<G     remove those taxa from taxon group G
=A     store each node's value in user array A (a single tree))", help_full},
    {"chomo", R"(
Report the homoplasy of characters on trees (not yet available in this version))", help_brief},
    {"ckeep", R"(
keep the current character settings, to be restored with "ccode !")", help_full},
    {"cls", R"(
clear the screen)", help_full},
    {"clbuffer", R"(
    clear the text buffer (see "view")
*   clear the command history (the lines recalled with the arrow keys))", help_full},
    {"cnames", R"(
Define names for characters and their states
cnames
  {N name state0 state1 ... ;    name character N and its states
  {N name ;                       name character N only
  ...
;                                 end of the names
cnames;       list the names defined
cnames*       list the names as a "cnames" statement (can be read back)
cnames-       erase the character names
cnames=       list which characters have names
cnames+N name state0 ... ;   change the name of character N (and states)
cnames[ ...   with blocks: give names for the characters of a block
              (numbers counted within the block)
Names are single words (use underscores for blanks); state names are
given in the order of the states. A "{" before a character number can
be replaced by "{+" to add names for a character defined before.
Character names can be used in place of character numbers in most
commands.
The matrix reader also accepts names given in the data file, after the
matrix, with the same syntax.)", help_full},
    {"collapse", R"(
Set the rule to collapse zero-length branches of trees
0   keep all branches (no collapsing)
1   collapse branches with minimum length zero (default)
2   collapse branches with maximum length zero
3   collapse branches with zero length in some optimization
4   collapse branches that are absent in some most parsimonious
    resolution (with TBR swapping)
5   collapse branches with zero length in a given optimization
6   collapse branches by SPR
rule N          same as N
+ or ]          collapse trees after each search (default)
- or [          don't
tbr, spr        collapse by swapping (rule 4 with TBR or SPR)
amb             collapse ambiguous branches
none            same as 0
auto            collapse automatically after searches
noauto          don't
tempcollapse    collapse temporarily for consensus and comparisons
notempcollapse  don't
The collapsing rule affects the consensus and comparisons of trees.)", help_full},
    {"comcomp", R"(
Calculate the combinable components (semistrict) consensus
N/L    for tree(s) N, excluding taxon (taxa) L
*N/L   same, but keep the consensus as last tree in memory
&N/L   same, showing the consensus without drawing it)", help_full},
    {"condense", R"(
        collapse the zero-length branches of the trees in memory
        (with the collapsing rule in force, see "collapse")
[       collapse the trees keeping the groups of the constraints
/       collapse, then discard duplicate trees
/*      same, keeping one tree of each set of duplicates)", help_full},
    {"constrain", R"(
=   enforce the constraints defined with "force" during searches
-   don't enforce them
/   toggle)", help_full},
    {"costs", R"(
Define transformation costs (Sankoff characters)
costs L = X>Y N ... ;   the cost of changing state X into state Y is N,
                         for characters L
costs L = X/Y N ... ;   cost N between states X and Y, both ways
costs L = X>Y N Z>W M ...  several costs for the same characters
costs[ L ...;           costs as one line per state (step-matrix form)
costs*;                 list the costs as a "costs" statement
costs;                  list the costs of the characters
States may be lists in brackets ([0 1]>[2 3] 1), or "i" for a
transformation that is not allowed (a cost of 1000).
The characters take the costs as Sankoff characters ("ccode ( L").
"smatrix" defines step-matrices that can be applied to several
characters by name.)", help_full},
    {"cscores", R"(
Report the scores of characters on trees (not yet available in this version))", help_brief},
    {"cstree", R"(
Define character-state trees (costs of states along a branching state tree)
cstree L = tree ;   give characters L the state tree written in
                    parenthetical notation, e.g. (0 (1 2 (3 4)))
cstree+ ...         add state trees to those defined
cstree- L ;         remove the state trees of characters L
cstree;             list the state trees
The cost of changing one state into another is the number of branches
between them in the state tree.)", help_full},
    {"dcomp", R"(
Compare two data sets (and their trees) and combine them into one
(not yet available in this version))", help_brief},
    {"dmerge", R"(
Merge several data files into one (not yet available in this version))", help_brief},
    {"drift", R"(
Tree drifting: search by accepting suboptimal rearrangements
(not yet available in this version))", help_brief},
    {"edit", R"(
T N     edit tree T on the screen, starting at node N: move, collapse
        and reroot clades; the keys are shown on the screen
]T N    same, without drawing the tree
*T N    same, with the node numbers)", help_full},
    {"echo", R"(
=   echo each command (default)
-   don't
/   toggle
[   copy the prompt and the typed lines into the log file
]   don't)", help_full},
    {"export", R"(
Export data (and trees) to a file in NEXUS or other formats
export xxx;       save the data, and the trees in memory, as NEXUS file xxx
Options before the file name choose the format and what is saved: FASTA
or TPS (landmarks) instead of NEXUS, the trees only, the tree tags only,
the costs, and DNA or other symbols. FASTA and TPS files hold no trees
and no costs. A file that exists is overwritten (after a warning).
Taxa and characters are numbered from 1 in the files exported.)", help_full},
    {"exit", R"(
   ditto!)", help_full},
    {"fit", R"(
N     report the fit (under implied weights) or the score of tree(s) N)", help_full},
    {"fillsank", R"(
=   fill the polymorphic cells of Sankoff characters (with the least costly
    states)
-   don't
/   toggle)", help_full},
    {"force", R"(
Define topological constraints for searches (enforced while "constrain" is on)
+[A B (C D)] ...   positive constraints: groups that must be present; taxa
                   within parentheses float (may be inside or outside)
-[A B] ...         negative constraints: groups that must not be present
=tree              a tree constraint: every group of the tree must be present;
                   taxa missing from the tree are placed at its root
==tree             the same, but taxa missing from the tree float
/tree              one positive constraint for each group of a skeleton tree
:tree              one negative constraint for each group of a skeleton tree
>L                 taxa L float in every positive constraint
<L                 taxa L float in every negative constraint
Trees are given as &N (tree N in memory), &/ (the last tree), or in
parenthetical notation. Within brackets, taxa are numbers or names, "@T N"
stands for the taxa below node N of tree T, and {N} or {name} for taxon groups.
force;         list the constraints as a "force" command
force*         list the constraints with their numbers
force]         erase all constraints
force[N        keep only the first N positive constraints
A new definition replaces all previous constraints. Positive constraints
must be defined before negative ones. Use "mono" to check which trees
satisfy the constraints.)", help_full},
    {"freqdifs", R"(
Calculate the frequency difference consensus (group frequency minus the
frequency of the most frequent contradictory group)
N/L      for tree(s) N, excluding taxon (taxa) L
[J]      show only groups with a difference of J or more
(J)      same
=N       same, with N as a percentage
*N/L     keep the consensus as the last tree in memory
&N/L     show the consensus without drawing it)", help_full},
    {"hambaln", R"(
Settings for the alignment of sequences by edit costs (not yet available in
this version))", help_brief},
    {"help", R"(
        list the commands
xxx     help on command(s) beginning with xxx
*       help on all commands
+       help on the scripting language (expressions and macro commands)
[ t ]   list the commands on topic(s) t ("help [ topics ]" lists the topics)
! N     admit typos in names (closest match above threshold N, default 0.75)
> N     same, also for the options of commands
<       names must match exactly)", help_full},
    {"hold", R"(
N     make room for N trees in memory (default 100)
+N    room for N more trees than those in memory
-N    room for N fewer trees
/N    make room for N trees, beyond those in memory
Changing the room for trees keeps the trees in memory.)", help_full},
    {"hybrid", R"(
Tree hybridization: exchange clades between trees to improve them
(not yet available in this version))", help_brief},
    {"ienum", R"(
Implicit enumeration: exact search for the most parsimonious trees
(not yet available in this version))", help_brief},
    {"incltax", R"(
    list the taxa included in each tree
N   list the taxa of tree(s) N
[   list the taxa excluded from each tree instead
]   list the taxa included (default))", help_full},
    {"info", R"(
    mark the informative characters
+   same
-   mark the uninformative characters)", help_full},
    {"log", R"(
xxx    open log file xxx (output is copied to it)
+xxx   open log file xxx, appending to it
/      close the log file
stdout send the log to the standard output)", help_full},
    {"lintrees", R"(
=   draw trees with plain characters
-   draw trees with line-drawing characters
*   turn on the line editor for typed commands (history recalled with the
    arrow keys and completed with Tab))", help_full},
    {"keep", R"(
N   keep no more than N trees, discard the rest)", help_full},
    {"kleex", R"(
Find cliques of compatible characters (not yet available in this version))", help_brief},
    {"length", R"(
N    report the length (score) of tree(s) N)", help_full},
    {"lik", R"(
Likelihood of trees under nucleotide or Mk models (not yet available in
this version))", help_brief},
    {"lmark", R"(
Landmark data: settings, reports and optimization (not yet available in
this version))", help_brief},
    {"lmbox", R"(
Draw landmark configurations in SVG boxes (not yet available in this version))", help_brief},
    {"lmrealign", R"(
Align landmark configurations (not yet available in this version))", help_brief},
    {"lquote", R"(
=   write the text of "quote" to the log file only
-   write it to all outputs (default)
[   quote text literally
]   don't
>   send quoted text to the standard error stream
<   don't)", help_full},
    {"lset", R"(
Settings for likelihood calculations (not yet available in this version))", help_brief},
    {nullptr, nullptr, help_full},
};
// clang-format on

}  // namespace zem
