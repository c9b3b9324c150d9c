// Help texts of the commands from "vodu" to "tzert", in table order.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_s[] = {
    {"vodu", R"(
;       report the weighting in force (implied weighting, auto-weighted
        optimization, extended implied weighting, and the concavity)
=       turn implied weighting on (and auto-weighted optimization off)
=k      same, setting the concavity constant to k (0 < k < 1000)
-       turn implied weighting off (default); extended implied weighting
        and auto-weighted optimization are turned off too
/k      toggle implied weighting (when it is turned on, k must follow)
:k      set the concavity to k, without turning weighting on or off
k       with implied weighting on, set the concavity to k (default 3)
+       turn on auto-weighted optimization ("+k" also sets the concavity);
        not with extended implied weighting
<R h    set the concavity so that a step after h extra steps weighs R
        times less than the first step (R above 1; with no h, h is two
        steps less than the largest homoplasy possible in the data);
        implied weighting is not turned on by this
[w1 w2 ... ;  define a weighting function: the cost of each added extra
        step (first, second, ...), relative to the first; values missing
        for the larger homoplasies are set as the last one given (the
        data must have been read with implied weighting on)
[;      show the weighting function in force, as relative step costs
]       drop the user weighting function, and use the usual function,
        weight = k/(k+h) (fit = h/(k+h), for h extra steps)
|N      report the absolute cost of the Nth step of homoplasy (no N: the
        first step)
&L      for characters L, report the relative cost of each added step,
        when characters have concavities of their own (see "xvodu");
        no L: list the concavities of all characters
Scores are then fits (lower is better).  See also "xvodu" and "slfwt".)"},
    {"save", R"(
      save the trees in memory to the tree file open (see "tsave")
N     save trees N
/     save the last tree (also added to a list of trees given)
*     save the tree tags (parenthetical files only; nothing else is saved)
-     number the taxa by their order among the active taxa (parenthetical
      files, taxa written by number; trees with inactive taxa are refused)
In a compact file, a tree that lacks some taxa is saved (and left in memory)
with those taxa at its base.)"},
    {"screen", R"(
N x M    use N rows (10 or more) and M columns (no option: report the size))"},
    {"scores", R"(
N      report the scores of tree(s) N (default all) under the weighting in force:
       lengths (with 3 decimals when there are continuous characters), or
       adjusted homoplasy under implied weighting
*N     under implied weighting, report the total fit instead
!N     optimize polytomies as "soft" (not with "*" nor with landmark characters)
&N     likelihood under the Mk model, one length per branch
|N     likelihood with one length per character, summing over reconstructions)"},
    {"sectsch", R"(
Sectorial searches: each tree in memory is improved by cutting sectors out
of it, analysing each sector as a reduced data set (its border nodes and
one node for the rest of the tree as terminals), and putting a better
resolution of the sector back into the tree
sectsch;            run with the settings in force on every tree in memory
sectsch=options;    change the settings given, then run ("=;" shows the
                    settings in force, then runs)
sectsch:options;    change the settings given, without running (":;"
                    shows the settings in force)
Kinds of sectors:
  rss               random sectors of growing size (default)
  css               the groups of the tree constraint as sectors
  xss N-M+R-T       exclusive sectors: the tree divided in N to M chunks
                    (2-64), R rounds, global TBR every T rounds
  [no]xeven         chunks of even size
  [no]chkroot       one more chunk around the root
  dss C D           one sector of diameter D around node C (one tree,
                    chosen with "tree"): the part of the tree reaching D
                    nodes away from C, analysed once
Random sectors:
  minsize N         smallest sector size, in terminals (5 or more)
  maxsize N         largest sector size (at most half the taxa)
  increase N        per cent by which the size grows after each batch of
                    selections (0-100); "0" runs the smallest size only
  selfactor F       selections for size S: (T/S * 100) / (100 - F), for T
                    taxa (F from 0 to 99)
  selfactor = N1 N2 ...  the number of selections for each size in turn
                    (at most 30 numbers; later sizes use the last one)
  moveon N          go to the next size after N analysed sectors in a row
                    find no better tree (0: never)
Analysis of each sector:
  starts N          sectors below the drifting size: N random addition
                    sequences plus TBR, and N more when their scores
                    differ
  [no]fuse N        fuse the starting trees of a sector, N rounds (0-99)
  godrift N         sectors of N terminals or more: tree-drifting from the
                    sector as it is
  drift N           cycles of drifting for drifted and large sectors
  [no]gocomb N      sectors of N terminals or more: several starts of
                    random addition, TBR and drifting, then fusing of them
  combstarts N      starts for those large sectors
  [no]equals        an equally good sector tree also replaces the old one
Whole tree:
  global N          TBR on the whole tree after every N replacements of
                    sectors smaller than the drifting size
  dglobal N         the same after N replacements of larger sectors
  noglobal          no TBR on the whole tree, not even at the end
  [no]findscore S   stop as soon as a tree of score S (or better) is found
  [no]keepall       keep every tree; "nokeepall" keeps only the best trees
                    found, without duplicates
  tree N            work on tree N alone
Memory:
  [no]xbuffer       re-pack sectors into a separate buffer, so that the
                    whole tree is never rescored between sectors (default)
  slack N           extra per cent of room for re-packed sectors (0-1000)
  [no]safesank      leave out Sankoff characters of a sector only when
                    they cannot cost differently there
  recurse N         levels of sectors searched by the user's own commands
                    (set before reading data)
  track             put no sector back; "nodtosect" and its kin map the nodes
The slack, the recursion levels and the separate buffer can be changed
only with ":", as they change the memory that searches lay out.
Commands between brackets, where an option could start, analyse every sector as
a data set of its own ("recurse"; "[...]" repeats the brackets of the level above).
Sectors hold at most half the taxa; sizes count the terminals of the
reduced data, the node for the rest of the tree included.  With the
separate buffer, a sector that is not accepted costs one node and a copy
of the step counters; the score of the whole tree after a replacement
comes from the counts of the changed sector.  Under implied weighting
each character's counter starts with its steps outside the sector, so
that the fit of the sector is the fit of the whole tree.
Sectors work with every kind of character, constraints and weighting; user
commands are refused under auto-weighted optimization, landmarks or links,
and exclusive sectors (xss) with asymmetric Sankoff characters.
The search shows a row of progress for each sector ("SECT") and for the
TBR over the whole tree ("TBR"); it ends with the total of rearrangements
examined and the best score ("Sectorial search (RSS), best score: S.").
With one tree ("tree N"), or with "nokeepall", the trees searched are put
in the tree group "sect_sch".
A fixed random seed ("rseed") gives the same sectors and the same trees.
ESC interrupts, keeping the trees as they are.  Abbreviations take the
first option they begin ("r" is "rss", "no" is "nochkroot"); "track" must
be typed whole.  See also "xmult", "mult", "drift", "tfuse" and "rseed".)"},
    {"shortread", R"(
xxx    read trees from compact tree file xxx
=G xxx read them into tree group G
>G xxx add them to tree group G)"},
    {"shpcomp", R"(
X Y     compare the shapes of trees X and Y (same taxa): the labels of the
        terminals are switched, keeping both shapes, until each tree's groups
        (as binary characters) fit the other tree with as few extra steps as
        possible; reports the best cost and the similarity (1 - cost / the
        largest possible cost)
{G}     the same for the two trees of tree group G
+ X Y   keep the labelling with the smallest RF distance (groups of either
        tree missing from the other, over 2N - 6 for N taxa) and report it
= X Y   leave both trees relabelled as found (otherwise the trees stored are
        not changed)
X Y x J K L  use J starting points, K cycles per starting point and at most
        2L rounds per cycle (defaults 4, 30 and 5; the values are kept and
        shared with "matchtax !")
X !     relabel tree X at random (all taxa must be in it)
X !!    the same, with the outgroup first in the permutation (when the
        outgroup is taxon 0 it stays in its place)
X *N    make N random switches of two labels in tree X
Prefixes "+" and "=" may be combined.  Similarity and RF distance show "n/a"
when the trees allow no extra step (or too few taxa).  The random options
take their seed from "rseed".  Compare shapes only of trees with all the
taxa.)"},
    {"silent", R"(
=xxx ...   silence outputs: file (the log), console (the screen), buffer (the
           text buffer), or all ("-xxx": let them through again)
           (no option) report where output is written
In background the screen always stays silent.)"},
    {"slfwt", R"(
Settings for auto-weighted optimization (turned on with "vodu+"), in which
each kind of transformation of a character is weighted by its own number of
occurrences on the tree. Options are words, in any number and order; each
can be abbreviated (the first option matching the start of the word is used:
"max" is maxdist, "no" is noverbose, "a" is autotune). A missing number
leaves the setting as it was.
exops N          allow all transformations for characters below N states;
                 for the others, only those seen between adjacent nodes in
                 the plain optimization (default 5)
setlim N         pre-delimit state sets for characters with N states or
                 more (default 4)
maxdist A B      when pre-delimiting, carry the states of terminals up to A
                 levels above them, and allow carried states at nodes up to
                 B levels below (defaults 6 and 3; B defaults to A/2)
maxrepeat N      fix chains of N or more nodes to their state (default 8)
[no]useminset    take the allowed state sets from the plain ("lineal")
                 optimization, or choose them by score improvement (default)
[no]polymorphisms  treat polymorphic cells as such (default), or as missing
                 entries
tolerance X      reconstructions within X of the best count as best
                 (default 1e-10)
timeout T        time to optimize each character (h:m:s, m:s or seconds;
                 default 1 hour, 0 = no limit)
[no]verbose      report the optimization of each character (default off)
Settings for searches:
maxtbr N         reroot clipped clades up to N nodes under TBR (default 5;
                 0 = no rerooting)
backbuf N        keep N recent trees to detect cycling while swapping
                 (default 0, none)
errmargin X      insertions estimated within X of the score are checked
                 exactly (default 0.5)
autotune [N]     tune the error margin during searches: 1 lets the margin
                 in use grow to the largest overestimate seen in a swap, 2
                 also raises the error margin itself after each swap
                 (default 1; no number: 1 unless already 2)
noautotune       keep the error margin fixed (same as autotune 0)
[no]quickrat     skip the search after a perturbation that leaves the score
                 unchanged (ratchet and drift; default on)
Each option that changes a setting (except verbose and quickrat) reports
its new value. A word that is not an option ends the command with an
error; the options before it keep their effect. With no options, the
command does nothing. Slave processes get these settings from the parent
(except verbose and polymorphisms).)"},
    {"slaveproc", R"(
reserved for use by parent process, in parallel ZEM)"},
    {"smatrix", R"zz(
Define step-matrices (named tables of transformation costs), and apply them
to characters; the characters must be made Sankoff with "ccode (" for the
costs to be used.  Sankoff characters must be allowed (see "costs": "cost >;"
enables them).  Each "smatrix" command defines or applies one matrix.
=N (name) X>Y C ... ;   define step-matrix N (0-31, optionally named): the
                        cost of changing states X into states Y is C
=N (name) X/Y C ... ;   cost C between X and Y, both ways
  X and Y are single state symbols, or sets of them in brackets ([01]/2 1
  sets the costs between 0 and 2, and between 1 and 2); C is a whole
  number, or "i" (1000: a change not allowed).  Costs not given are 1
  between different states (0 from a state to itself); "=N;" alone
  defines a matrix of unit costs.  "()" names the matrix StepMatrix_N;
  without a name, matrix N keeps the name it had.  Examples:
     smatrix =0 (dollo) 0>1 1000 1>0 1 ;
     nstates/dna ; smatrix =1 (transv) A/G 1 C/T 1 [AG]/[CT] 2 ;
  (states are read as for the data in memory; for nucleotides, define the
  matrix after "nstates dna", or after "nstates/dna" as here)
+name L ;               apply step-matrix "name" (or a number) to characters
                        L (numbers, names or groups): their costs become
                        those of the matrix; a name may be abbreviated
                        (the lowest-numbered matrix that matches is used)
                        A name matching no matrix, or an undefined number,
                        is refused.  Applying a matrix to characters that
                        are not Sankoff only copies the costs.  Minimum and
                        maximum steps are calculated again.
;                       list the step-matrices defined
                        ("Step-matrix N (name):", then costs as X/Y C when
                        the same both ways, else as X>Y C)
*                       write the step-matrices as "smatrix" statements (to
                        be read back, with the same state symbols)
  Step-matrices are kept when new data are read.  Applying one copies its
  costs: redefining the matrix later does not change the characters.
<                       forbid changes to and from the states that no taxon
                        shows, in every Sankoff character (their costs
                        become 1000); the states forbidden are listed
Character complexes defined by names ("cnames"):
&                       turn every complex of characters named by the
                        rules below into one Sankoff character
&+                      same, finding the minimum steps of the new
                        characters by searches (slower)
&-                      same, the minimum steps calculated from the
                        subordinate characters (default)
&<                      same, with another rule for the cost of gaining a
                        structure whose parts are additive or Sankoff
|                       set the converted characters back to their
                        original form
  A superordinate character, named "sup_B" (e.g. sup_legs, with states
  absent and present), has as subordinates the characters whose names
  begin with "sub_B" (e.g. sub_legs_color, sub_legs_size), which make
  sense only where the structure is present.  A subordinate named
  "sub_A_sup_C" is at the same time the superordinate of characters
  named "sub_C...": complexes may be nested (up to five subordinates
  each), and the inner ones are converted first.  For example:
     cnames {0 sup_tail absent present; {1 sub_tail_color red black;
            {2 sub_tail_size short long; ;
     smatrix & ;
  turns characters 0-2 into one character (0) with the states "absent",
  and the four combinations of color and size; characters 1 and 2 become
  inactive.  The superordinate must have two states (absent/present) and
  every state of the subordinates must be named (names without slashes);
  a taxon that lacks the structure must have "?" in its subordinates.
  The new character's costs: changes between combinations cost the sum
  of the weighted costs of the subordinates that change; losing the
  structure costs what the superordinate's loss costs, and gaining it
  what its gain costs plus the cost of the parts (its weights and costs
  are taken from the characters: weights that differ become costs).
  The combined character can have no more states than the data allow
  (see "nstates": 32 at most).  Character names are needed (see
  "cnames"); the combined character keeps the name and place of the
  superordinate, and its states are named after the combinations (their
  parts joined by slashes).  With reports on, each complex is shown
  ("Combining: ...") with the number of states of the new character.
  Characters converted already are skipped (after a warning).
  When character links are enabled (see
  "xlinks"), "&" turns the complexes into links instead (save them with
  "vlinks*").
Examples:
   smatrix =0 (ord) 0/1 1 1/2 1 0/2 2 ;   an ordered three-state matrix
   smatrix =2 () [01]>[23] 3 ;            from 0 or 1 to 2 or 3 costs 3
                                          (that way only), other changes 1
   smatrix +ord 3 5 7 ;                   applied to characters 3, 5, 7
   ccode ( 3 5 7 ;                        made Sankoff characters
   smatrix ;                              list the step-matrices
   smatrix < ;                            forbid unobserved states
   smatrix | ;                            set converted complexes back
The costs of a character can also be given directly with "costs", or
drawn with "cstree".)zz"},
    {"sort", R"(
        sort tree(s) in RAM, from best to worst
=nodes  instead of sorting by score, sort by number of nodes
=size   sort by number of taxa
=mono   sort by number of violated constraints)"},
    {"sprdiff", R"(
J K        number of SPR moves to turn tree J into tree K, and the similarity of
           both trees (1 for identical trees, 0 for the most distant ones)
J K N      same, with N replications (default 10, max. 1000000): the groups of K
           that J lacks become characters and J is moved towards K by single SPR
           moves that never break the groups both trees share, plainly and then
           with the clips that save most first; each node of the strict consensus
           keeps the fewest moves of any replication, and the distance is the sum
J K N xS   all replications stratified by clip cost, in S passes (1-1000): the
           clips that save most steps are tried first
J K N +S   same, plain and stratified replications alternating
*J K ...   draw the strict consensus of J and K with its nodes numbered, then
           every move of the best replication of each node: the moved node is
           "*SRC*", its destination "*TGT*", and the groups of the consensus nodes
           below the one shown are drawn as single terminals ("Node N")
[ K        weight every move by how far it goes: a move over D nodes costs
           (D/(K+D)) / (T/(K+T)), with T the number of taxa minus 3, so that the
           longest possible move costs 1; K is a constant (default 0.1)
[          weight moves by distance, with the constant in force
]          count every move as one (default)
:options   change the settings; options are:
    violations    allow moving a node onto one of its own ancestors (default)
    noviolations  don't
    nopolycount   resolve polytomies of the trees at best, without counting
                  the moves (default); the result says "best resolution"
                  when the first tree has polytomies
    polycount     count the moves to resolve or collapse polytomy nodes
    halvepoly     count each of those as half a move (not with weighted moves)
                  option words can be abbreviated; the settings in force are
                  shown afterwards

Taxon 0 is made outgroup for the calculation (with a warning when it is not the
outgroup; the outgroup is set back afterwards), and both trees must have it as a
child of the root. Taxa missing from either tree are placed alike in both, so that
they add no moves. The characters of the data set play no part: the groups of the
trees are the characters.
The estimate is heuristic: the moves found do turn one tree into the other, so they
are never fewer than needed, and more replications or passes may find fewer. The
replications end early when a lower bound (the steps of the worst group, less one)
is reached. The distance is at most the number of taxa minus 3.
With polytomies counted, the drawings also say how many moves resolve or collapse
nodes. The random seed (see "rseed") decides the replications.)"},
    {"subopt", R"(
N       keep trees up to N units worse than the best during searches
N x R   same, with relative fit difference R ("x R" sets only R)
: T/P   set the suboptimal from the collapsing costs of tree T's groups
        (proportion P)
        (no option) report the suboptimal value)"},
    {"svtxt", R"(
        write the text buffer to the log file ("svtxt N M": lines N to M))"},
    {"system", R"(
xxx   run xxx as a shell command)"},
    {"tables", R"(
=     show tables with names and numbers ("-": compact tables, default)
/N    show N decimals in tables ("/" alone reports the settings)
      (no option) report the settings)"},
    {"tagset", R"(
N   set this process's tag to N (a parent sends its tasks to such numbered tags))"},
    {"taxcode", R"(
L      activate taxa L ("-L": deactivate them; ";": list active and inactive)
At least four taxa must stay active, and the outgroup must stay active.)"},
    {"taxlabels", R"(
N ...     show the name of taxon N
xxx ...   show the numbers of the taxa whose names begin with xxx)"},
    {"taxonomy", R"zz(
Taxonomies carried in the taxon names (Genus_species@Order_Family_...):
=      read the taxonomy from the names of the data read from now on
-      don't read taxonomies (default; uses less memory); "=" and "-" are
       given before reading the data
;      draw the taxonomy as a tree ("taxonomy;" alone), the categories as
       labels of their branches (coinciding categories joined by ",")
/      list the taxonomy, indented, each category with its number of taxa
]      keep only the first of categories that coincide (the most inclusive;
       at the root, the least inclusive of those all taxa share); the taxon
       names keep them all
+      store the taxonomy as a tree in memory (titled "Taxonomy_Tree")
*N C   label trees N with the categories C they recover, as "Aves(12+1-2)":
       12 taxa of Aves in the tree, 1 foreign taxon in its closest group and
       2 of its taxa outside it ("**": names only, with +A and -S when not
       monophyletic; "*-": names only)
<N C   shrink the closest groups of categories C on tree N (default tree 0),
       each drawn as one terminal named by its label (see "tshrink")
&N C   list categories C against trees N, tree by tree: monophyletic, not
       found, or the taxa added to and subtracted from the closest group
       ("&?" asks before storing taxa); "> A S" stores the intruders in
       taxon group A and the outsiders in group S, so named
|N C   the same, indented, with the best and the worst case over the trees:
       "(MONO)", "(none)", or "(+A-S,R)" with the taxa added and subtracted
       and the proportion R of the group that agrees
!N C   describe in words how tree N departs from the taxonomy: where the
       taxa taken out of each category went, and which foreign taxa got in
       ("!!": also where the members of the categories not found sit)
:N C   colour categories on tree N as tree-tags (save with "ttag &"), each
       element of C in a colour of its own ("/": the categories listed share
       one), ten colours in turn; without C, every category its own colour
The trees must hold the same taxa for "&" and "|"; "*", "&" and "|" take all
trees by default, "<", "!" and ":" one tree.
The categories C (by default all of them) are any number of elements:
  /L>N list   the categories of the list, with their named subcategories of
              at least N taxa down to L levels ("/0 Aves": Aves alone)
  \L>N list   their subdivisions L levels down (default 1), dividing only
              groups of more than N taxa (a group not divided is taken)
  =word       categories whose names contain the word, regardless of case;
              a "_" that meets the end of a name completes the match
              ("=idae_" takes the names ending in idae)
  A list holds category names or their beginnings (also of the names that
  coincide), ":text" (names containing the text), numbers and ranges of
  nodes of the taxonomy tree ("12.20", "30." to the last), and "-" (the
  names after it are left out) and "+" (taken again).
The closest group of a category is the group of the tree that holds the
most of its taxa with the fewest foreign ones; at most a proportion of the
category may be missing, or foreign, set with "prunmajor &P" (0.333).
Examples:
  taxonomy = ;  proc birds.tnt ;   read data whose taxa carry categories
  taxonomy / ;                     list the categories
  taxonomy * 0 /1 Aves ;           label tree 0 with Aves and its
                                   subcategories
  taxonomy & 0.9 > 3 4 ;           list every category on trees 0 to 9,
                                   storing intruders and outsiders in taxon
                                   groups 3 and 4
  taxonomy | =idae_ ;              best and worst cases of the families
  taxonomy < 0 \1 Aves ;           tree 0 with the orders of birds shrunk
  taxonomy + ;                     the taxonomy as a tree in memory
  taxonomy ! 0 \1 Mammalia ;       the exceptions in each order of mammals
  taxonomy : 0 /Aves /Mamm ;       Aves and mammals in two colours
The taxonomy goes with the data: reading new data builds it anew (when
"taxonomy =" is in force).  "taxname :" moves taxa between categories by
changing their names, "copytree [" makes the tag tree the taxonomy, and
"outgroup [" takes a category as the outgroup.  Expressions: "iscateg",
"numcategs".)zz"},
    {"taxname", R"(
=      show taxa by name
-      show taxa by number (default)
/XXX N     rename taxa N as XXX (if XXX is *, rename at random;
           if XXX is > or <, switches name to upper or lower
           case, respectively). If XXX is -, it "denames" taxa
           in list N (i.e. makes their name a blank space) --this
           can be used to plot trees with no taxon names.
[N     cut taxon names on output to N letters (0: don't cut)
[!     cut taxon names on output to the species (before the four
       underscores of a taxonomy)
]      don't cut taxon names on output (default)
+N     taxon names may have up to N-1 letters (only before reading data;
       default N is 32)
:T =G  move taxa T into category G of the taxonomy (the first category whose
       name begins with G; a new category below the root when none does),
       rewriting their names; then
         +S     add subcategories S below G
         >K     keep their old categories from K downwards
         =K     keep their old categories below K
Random names ("/*") have 12 characters: they need "taxname +13" or more)"},
    {"tchoose", R"(
N    keep only trees N (discarding the others)
/    keep only the last tree)"},
    {"tcomp", R"(
Compare trees
M N/L      draw tree M (pruned of taxa L) with the groups it has that tree
           N lacks, each marked as compatible with tree N (|O|) or
           contradicting it (|X|)
[M N/L     only the groups compatible with tree N
]M N/L     only the groups that contradict tree N
*M N/L     instead of drawing it, keep the comparison tree as the last tree
           in memory (marks "[" and "]" may come before or after "*"); with
           automatic tree groups it goes to a group "Comparison_trees_M-N"
&M N/L     draw tree N with each group labelled by the corresponding group
           (node number) of tree M, or "X" when M has none (taxa L are
           left out of the correspondence)
Distances and similarities, each shown as one table per reference tree,
with the best value in its title.  L are reference trees, K the trees
compared with them (default all), and T taxa to leave out; a tree is not
compared with itself, and a list that selects no tree is refused:
<L/K/T     Robinson-Foulds distances, unrooted (the trees rooted on the
           outgroup): groups of one tree absent from the other, both ways,
           rescaled by the largest number of groups possible
<<L/K/T    same, rescaled by the number of groups present in the two trees
>L/K/T     Robinson-Foulds distances, rooted (groups as clades)
>>L/K/T    same, rescaled by the groups present
(L/K       triplet distances: the triplets (sets of three taxa) that the
           two trees resolve differently, or that one resolves and the
           other not, over the triplets resolved (no taxon list; the trees
           must be rooted on the same taxon, which is left out)
(!L/K      same, over twice the triplets compared
)L/K       the number of false triplets (a triplet resolved differently
           counts 2)
)!L/K      same, a triplet resolved differently counting 1
@L/K       clustering information distances: the information on the
           grouping of taxa that the two trees do not share, divided by
           the clustering entropy of the two trees
@!L/K      same, divided by that of two pectinate trees
=L/K/T     distortion coefficients: the groups of the reference tree made
           into binary characters, their retention index on the compared
           tree
==L/K/T    symmetric coefficients: the groups of each tree mapped onto the
           other (G-S/G-M for both matrices)
=!L/K/T    same, the maximum taken as that of two pectinate trees
:L/K/T     group-to-group distances: as Robinson-Foulds distances, but
           each group counts by how well the other tree recovers it (see
           "prunmajor" for the settings of the degree of recovery),
           rescaled by the groups present
:!L/K/T    same, rescaled by the groups of two fully resolved trees
           (for ":" and ":!" the trees must have the same taxa, but T)
|L/K/T     observed success of resolution (OSR): shared groups count in
           favour, contradictory ones against, rescaled to 0-1
Taxon stability (over a set of trees; low values mark unstable taxa, see
also "pcrprune"):
!N/T       PCR values of taxa T (default all) in trees N (default all):
           for each taxon, the share of its triplets that all the trees
           resolve in the same way
!!N/T      leaf stability indices: for each taxon, the mean over its
           triplets of the difference between the frequencies of the
           most frequent and the second most frequent resolution
           Options, before the trees:
             =W     show only the W worst values
             &      infer triplets in advance (faster; PCR values only)
           and, after the taxa:
             >G     add the taxa reported to taxon group G (0-31)
             <G     remove them from group G
           Taxa absent from some trees are left out (after a warning); at
           least three taxa must be compared.
Examples:
   tcomp 0 1 ;              groups of tree 0 absent from tree 1
   tcomp [*0 1 ;            keep those compatible with tree 1 as a new tree
   tcomp & 0 1 ;            equivalences of the groups of tree 1 in tree 0
   tcomp < ;                unrooted RF distances between all the trees
   tcomp << 0 / 1.5 ;       rescaled by groups present, from tree 0 to
                            trees 1 to 5
   tcomp ( 0 ;              triplet distances from tree 0 to all others
   tcomp @ ;                clustering information distances
   tcomp = 0 ;              distortion coefficients, reference tree 0
   tcomp : 0 / 1.5 / 3 ;    group-to-group distances, leaving out taxon 3
   tcomp | 0 ;              OSR values of the trees, relative to tree 0
   tcomp ! 0.9 / 0.20 >2 ;  PCR values of taxa 0-20 in trees 0-9, and put
                            them in taxon group 2
   tcomp !! =5 ;            the five taxa of lowest leaf stability
The default comparison uses the collapsing of trees in force for consensus
(see "collapse"; rule 4 is not allowed); the comparison of groups takes
much memory with many taxa (see the options "<" and ">" of "nelsen").
Expressions of the macro language ("rfdist", "rrfdist", "tripdist",
"grpdist", "osr" and others) give the same values, the best of the pairs
compared, without printing tables; "maketable +" copies the tables into
user arrays instead of printing them.)"},
    {"tequal", R"(
    report which trees are identical)"},
    {"tfuse", R"zz(
Tree fusing: exchange clades between trees to improve them
tfuse;             fuse all the trees in memory with the settings in force
tfuse L;           fuse the trees of list L (one tree gives nothing)
tfuse L=options;   change the settings given, then fuse (L is optional)
tfuse:options;     change the settings given, without fusing
tfuse:;            show the settings in force (also "tfuse=;")
tfuse/T1 N T2;     put node N of tree T1 into a copy of tree T2, in place
                   of the node of T2 with the same taxa (both trees must
                   be complete and dichotomous); the copy is saved as a
                   new tree, titled "User-fuse"
Options (a "no" before a switch turns it off):
  rounds N         rounds of fusing (default 5); each round takes one tree
                   (the best in the first round), fuses it with every other
                   tree, and adds the result when it is better than the best
                   tree or different from all the trees
  [no]equals       accept exchanges of equal score (default: noequals)
  [no]beststart    start from the best tree (default), or from a random one
  [no]keepall      keep all the trees (default: keepall): the new trees are
                   put in the group "tree_fusing", and the trees that gave
                   clades in the group "source_trees"; "nokeepall" keeps
                   only the best trees found
  [no]choose       apply only the best exchange between two trees (default:
                   nochoose, apply all exchanges that improve the tree)
  [no]repeat       fuse each pair again while exchanges are made (default:
                   norepeat); note that "rep" means "replace"
  [no]swap         swap the fused trees with TBR (default: swap)
  minfork N        exchange only groups with N or more branches in the strict
                   consensus of the two trees (default 3; at least 2)
  xroot N          fuse each pair under N random rootings (default 0: as
                   rooted); not with constraints or asymmetric step-matrices
  [no]hybridize N*R/S  use tree hybridization instead of fusing: R rounds of
                   N hybridizations, each round from the best S trees
                   (default: nohybridize, 1000*1/50); with "swap" each
                   hybrid is swapped with TBR once its taxa are added
  [no]picktype F   choose between hybridization and fusing from the trees:
                   hybridize when the mean percentage of groups the trees
                   can exchange is below F (default: nopicktype, F 1.5)
  [no]replace      a hybrid better than its parent replaces it (default)
  [no]autostop N   stop hybridizing after N rounds without improvement
                   (default 3; 0 never)
  [no]clog N       when the set of trees grows to N times its initial size,
                   keep only the best trees (default 15; 0: only when the
                   tree buffer is nearly full)
 
Words may be abbreviated: the first option in the list above that begins
with the letters given is taken.  Fusing needs room in the tree buffer
for one new tree per round (see "hold").  Two trees are fused by taking,
for each group that both trees share, the resolution of that group with
the better score; the scores of the exchanges are calculated without
rescoring the whole trees, under any weighting.  ESC interrupts fusing,
keeping the trees found.  The number of groups that fusing examined is
reported as the rearrangements examined.
See also "xmult", "mult", "ratchet" and "hold".)zz"},
    {"tgroup", R"zz(
Tree groups (groups of the trees in memory)
;               list the tree groups
*               write the groups as "tgroup" commands that define them again
=N (name) L     trees L form group N (optionally named; "()" names it
                Group_N); "/" for N: the last group defined automatically
>N L            add trees L to group N
<N L            remove trees L from group N
-L              undefine groups L (numbers, or names or their beginnings)
/               toggle automatic groups (trees read from files, and the
                results of searches and consensus, get a group of their own)
auto, noauto    automatic groups on, off
+N              store N tree groups (32 or more; only before reading data)
Trees L are selected by any of:
  J             trees J: numbers and ranges (J/Z: every Zth tree of range J)
  [K L]         trees in every group listed (numbers or names)
  {K L}         trees in any group listed
  len=X fit=X   trees by length, or fit under implied weighting
  nod=X siz=X   trees by number of nodes, or of taxa; each of these four
                takes =X, <X, >X, <=X, >=X or (X,Y) (between X and Y), and
                keeps only the trees that meet it
  mono          trees that satisfy the constraints ("mono-": those that don't)
  *R            R trees chosen at random (for ">": among those outside the
                group, for "<": among those in it)
Several definitions may follow one another in one command, e.g.
   tgroup =3 (Best) 0.4 >3 len<100 ;
A group is used in lists of trees as {N} or {name}.)zz"},
    {"thanks", R"(
show acknowledgments)"},
    {"timeout", R"(
h:m:s    stop searches once the time given has passed since the command
         began (also m:s, or seconds); pauses don't count
0        no time limit (default)
         (no option) report the time limit
The limit is reported as h:mm:ss.)"},
    {"tnodes", R"(
N     report the number of internal nodes of trees N (all; "/" the last)
*N    list the number of descendants of each internal node of trees N)"},
    {"tplot", R"(
N         draw trees N (default all), labelled with node numbers (unless
          "naked=" is in force)
/         draw the last tree (also added to a list of trees given)
*N        write trees N in parenthetical notation, as a "tread" command
          that reads them back ("*/": the last tree)
:xxx      start the drawings of trees zoomed on the node labelled xxx
:         no initial zoom
+         draw trees symmetrically (taller drawings)
-         draw trees asymmetrically
++  +-    same, and in polytomies draw the second largest clade first, or
          the clades in increasing size (also "-+" and "--")
=L T R B  margins of SVG tree files (left, top, right, bottom)
=<N /N >N \N   set the left, top, right or bottom margin; plain numbers
          after one fill the next margins:
             tplot =10 20;   sets the left and top margins
             tplot =>5 7;    sets the right and bottom margins
(the options "+", "-", ":" and "=" change the settings and draw nothing))"},
    {"tread", R"(
Read trees in parenthetical notation
(A (B C)) ;          read a tree; taxa are given by number or name, and
                     polytomies are written as they are, as in (A B C)
(A (B C)) * (B (A C)) ;   read several trees, separated by "*"
'title' (...) ;      show the title (in single quotes) while reading
=G (...) ;           put the trees read in tree group G (the trees already
                     in memory leave it); the input file takes the group's
                     name when a title is given too
>G (...) ;           add the trees read to tree group G
[X                   when reading tags, add them to the existing tags,
                     separated by the character X ("&N" for character of
                     code N, ";" for none)
]                    when reading tags, replace the existing tags
Within a tree, a taxon can also be given as:
  name...            every taxon whose name begins with "name"
  @T N               every taxon below node N of tree T
  {G}                the taxa of group G (see "agroup")
  +T N               the whole subtree of node N of tree T (with its
                     groups), as a single branch
  A=text             the tag "text" on the branch of taxon A (tags after
                     a closing parenthesis go to that node; see "ttags")
A taxon can be named only once per tree.  Taxa named in no item are left
out of the tree, or put at its base when "absincl=" is set.  Missing
closing parentheses at the end are implied; excess parentheses are fixed
(with a warning), except in trees with tags, where they are an error.
A tree of fewer than 2 taxa is read as a bush of all taxa.
Trees are added to those in memory (the tree buffer grows by 100 trees
at a time when it fills); a last line tells how many trees were read,
and their numbers.  Data must be read first.
Files of trees saved with "tsave *" begin with "tread" and can be read
back with "procedure"; with automatic tree groups on, each "tread" makes
a new group (see "tgroup").)"},
    {"tsave", R"(
xxx       open tree file xxx (compact format); trees are then written with
          "save"
*xxx      open it in parenthetical format (a "tread" command, readable with
          "procedure")
=xxx      open it, save all the trees in memory and close it ("*=xxx":
          parenthetical)
xxx +     append to file xxx (a compact file must be for the same number of
          taxa); a file that does not exist is created
/         close the tree file
!T xxx    save the trees automatically every T (h:m:s, m:s or seconds) in
          files xxx-1 and xxx-2, in turns; "!0" turns it off)"},
    {"tshrink", R"(
;             list the groups as a "tshrink" command that defines them again
=N xxx L      define group N ("+": the next one), named xxx, of taxa L, and
              shrink it: trees show a node holding exactly taxa L as one
              terminal named xxx (several groups: "=N xxx L =M yyy K")
[G  ]G  -G    shrink groups G, don't, forget them (names, numbers, or N.M)
/             forget all groups (may be followed by "=", "[", "]" or "-")
*L            save trees L in parenthetical notation, groups as their names
!  +          don't allow shrinking (saves memory), allow it (next data set))"},
    {"tsize", R"(
N    report the number of nodes and taxa of tree(s) N)"},
    {"ttags", R"(
Handle tree-tags: texts attached to the nodes of one tree (the tag-tree),
which collect the results of several analyses on a single tree
;           show the tags as a text tree (with multi-line tags when "["
            is set)
|           same, with multi-line tags (lines separated by backslashes)
(           connect tags: trees drawn by any command are not shown; their
            node labels go into the tags instead.  The first tree drawn
            becomes the tag-tree; every later tree (same taxa) adds its
            labels to those of the same groups, after a separator ("/"
            for one-line tags, a backslash for multi-line tags); a group
            absent from the later tree gets "?".  The titles are joined
            as well.  With "report=", each tree copied is reported
)           disconnect tags (trees are drawn again)
=           connect tags (as "(")
=<  =[  =>  tags from user array V ("=<V"; "=[V" internal nodes; "=<&C V" states)
            or into V ("=>V"); doubled: codes -1..-5 (need macros, connected tags)
*N          set tree N as the tag-tree, with its current node labels as
            tags (tags stay connected)
*!          same, for the last tree in memory
*N<  *N[    same, with tags taken from a user array (as "=<" and "=[")
+N text ;   append text to the tag of node N (a node number, or a taxon
            name); no separator is added, and line ends become blanks.
            A text that would make the tag too long is not copied
-           erase all tags (a warning is given first) and disconnect
<<          erase the tags of all terminals
<>          erase the tags of all internal nodes
<L          erase the tags of nodes L (numbers, or taxa by name)
/           save the tags as commands that rebuild them when run: the
            tag-tree as a "tread" command, "ttag *!;", and one
            "ttag +N text;" for every node with a tag
!           eliminate empty lines in the tags (leading or trailing
            backslashes, and backslashes with only blanks after them)
>text ;     set the title of the tags (max. 511 characters)
[           multi-line tags: a backslash in a tag starts a new line
[N          same, and cut every tag line to N characters (0 = no limit)
[a  [b  [c  [d   same, and place multi-line tags in SVG drawings at
            position a (default), b, c or d
]           one-line tags (default); "]N" and "]a".."]d" as for "["
&xxx options ;   save the tag-tree as an SVG drawing in file xxx.
            Options (a prefix suffices):
     colors      colour mode: a tag begins with a colour code and "/",
                 and only the text after the first "/" is written.
                 Codes are numbers, each a colour of a table of twelve
                 (red, blue, green, cyan, brown, pink, orange, purple,
                 magenta, goldenrod, gray, black), or codes of the form
                 (R,G,B[,T][:L]), giving the branch's colour, pen
                 width T and length L (in units of "blength"); "(-"
                 asks for a dashed branch
     xysave V    save the node coordinates in 2-dimensional user array V
                 and leave the file open for additions ("ttag &+")
     blength N   least branch width, in pixels (default 20)
     rotate      rotate the drawing by -90 degrees
     legshift N  shift legends N pixels to the right ("-N": to the left)
     shift N     shift the whole tree N pixels to the right
     thickness N branch thickness, in pixels (default 2)
     bheight N   distance between terminals, in pixels (default 20)
     txtsep N    distance between the lines of a legend (default 13)
     legup N     shift legends N pixels up ("-N": down)
     extra X,Y   add X pixels to the width and Y to the height
     fontsize N  font size of names and legends (default 12)
     tfontsize N font size of taxon names and caption only
     bfontsize N font size of legends only
     italics     taxon names in italics
     bitalics    legends in italics
     penwidth N  pen width of texts (default 1)
     caption text   a caption under the tree (must be the last option;
                 max. 999 characters)
            The sizes set persist for later drawings; "shift",
            "legshift" and "colors" apply to one drawing only.  Shrunk
            groups (see "tshrink") are drawn as single terminals
&;          close the SVG file (also when the program ends)
&+write text ;   copy text into the open SVG file as it stands ("&N"
                 writes the character of code N)
&+text X Y [code] text ;   write text at coordinates X,Y (numbers or
                 expressions; the code gives colour and font size)
&+line X1 Y1 X2 Y2 [code] ;   draw a line (the code gives colour and
                 width)
&+rect X1 Y1 X2 Y2 [code] [fill] ;   a rectangle (outline and fill
                 codes; the fourth field of the fill is its opacity, %)
A tag-tree is also set by reading a tree with labels (see "tread"),
and by some commands that label trees (e.g. "taxonomy").  Tags are kept
until the data are read again, or erased.  Tags hold at most 128
characters, or the size of taxon names if larger (see "taxname+").
Examples:
   ttag -; ttag (;            erase and connect tags
   blength *;                 branch lengths, into the tags
   bsupport;                  Bremer supports, into the tags
   ttag );                    disconnect
   ttag;                      show both results on one tree
   ttag & tags.svg thick 4;   save the tags as an SVG file
In colour mode, a tag such as "(200,0,0,3)/text" draws its branch
in dark red, 3 pixels wide, and writes "text" on it; a tag such as
"9/text" draws the branch in goldenrod.  In a legend, a backslash starts
a new line, and three colour numbers in braces, as in "{255,0,0}",
colour the text that follows.
When tags are connected, commands that draw many trees (e.g. "tplot"
with several trees, or "bsupport" with several values) add each tree
in turn.  Trees drawn must include the same taxa as the tag-tree.
The saved output of "ttag /" can be run with "procedure" after reading
the same data set.
Multi-line tags are drawn down the branch, one line below the other;
a tag line wider than the width given with "[N" is cut.
Messages:
   "No messages to show"     no tags defined ("ttag;", "ttag|")
   "No messages to save!"    no tags defined ("ttag /")
   "Must set target tree (ttag*N ) before writing to a node"
   "To concatenate messages, trees must include same taxa"
   "Cannot add more text to tree"   a tag would become too long;
                             read the data with longer taxon names)"},
    {"tvault", R"(
Handle the tree-vault: a reserve of trees kept apart from the trees in
memory, safe from the commands that replace them (searches, "tread",
"keep", and others); trees are placed in it and taken back explicitly
;          report the number of trees in the vault, and its size
>L         store trees L of memory in the vault (no L = all the trees
           in memory); the trees stay in memory too
>/         store the last tree in memory in the vault
<L         take trees L of the vault back into memory, after the trees
           there (no L = all the trees of the vault); the trees stay in
           the vault too, and keep their tree groups
</         take back the last tree of the vault
-          clear the vault (its size stays)
*          write the trees of the vault in parenthetical notation, as a
           "tread" command (that can be saved with "log" and read back)
!var > T   copy the tree in user array var (an ancestor vector) into tree T
           of memory (no T: as a new tree); "!var < T" copies tree T into
           var ("/" for T: the last tree); needs macros, not a vault
Setting the vault:
  The vault is set with "hold N/V": N trees in memory, plus a vault of V
  trees ("hold /V" keeps the number of trees in memory; "hold N/+K" and
  "hold N/-K" make the vault K trees more or less than the number of
  trees in memory).  Setting the vault anew empties it.  Any other change
  of "hold" removes the vault (and the trees in it).  Reading new data
  removes it too.
  The vault takes its space from the tree buffer: while it is set, the
  tree buffer cannot grow, and commands that would enlarge a full buffer
  are refused.
Limits and messages:
  Storing stops when the vault is full, noting its maximum size, and
  taking trees back stops when the tree buffer
  is full; the trees copied before that stay where they were copied.
  Without a vault, every option but "!" and ";" is refused ("Tree-vault is
  not set!").  Data must be read first; the vault cannot be used during
  recursive sectorial searches.
  Trees in the vault keep their membership in tree groups (by number;
  the names of the groups are not kept with them).
Example (keep the best trees of a first search while trying another):
  hold 1000/100 ;
  mult ;
  tvault > ;
  xmult ;
  tvault < ;
  best ;)"},
    {"txtsize", R"(
N    set the text buffer to N Kb (10 or more)
=    compress the text buffer (the buffer is cleared)
-    don't compress it (the buffer is cleared)
/    report the size of the buffer and how much is used
     (no option) report the size of the buffer)"},
    {"tzert", R"(
X Y  insert groups of tree X onto tree Y)"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
