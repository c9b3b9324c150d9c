// Help texts of the commands from "view" to "zzz" (but "xlinks", which has a file of its own),
// in table order.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_commands_v[] = {
    {"view", R"(
       show the text buffer (the output kept in memory) in the viewer
+      open the viewer before each command typed (screen output goes only to
       the buffer)
-      don't (default)
:xxx   open the viewer, searching for text xxx
xxx    show file xxx in the viewer (the buffer is emptied first)
Keys in the viewer:
  Down, Up, "+", "-"       one line forward or back
  PgDn, PgUp, "p", "o"     one page forward or back
  Home, End, "h", "e"      to the first line, to the last page
  Right, Left, "l", "r"    shift the text sideways
  "g"                      go to a line
  ":" and "&"              search for a text, and search again
  ">" "<" "/" "\"          one row or column more or less
  "?"                      help on the keys
  ESC, "q", "z"            leave the viewer
The buffer holds the output since it was last cleared ("clbuffer"); its
size is set with "txtsize". In background, "view" shows nothing.)"},
    {"vlinks", R"zz(
View the links between characters (defined with "xlinks") and the
complexes of linked characters they make
           (no option) list, in words, what the links say: the complexes and
           their characters, then for each complex its sets of ambiguous
           homology and every definition (dependences with their conditions,
           groups, dynamic links with their costs, serial homologs)
N          same, for complex N only (without the summary)
-          brief summary: the complexes and their characters (as
           "Complex 0: 0, 1, 2,")
!          the recoded states of the complexes: each legal combination of
           states of the member characters ("----" inapplicable, "@C"
           aligned with character C), with the steps that mean no homoplasy
!N         same, for complex N only; e.g., for wings (absent, present)
           whose colour and shape are seen only together:
              Complex 0 (3 chars., yields 3 states, 3 steps is no homoplasy):
              State  wings      wing_colou wing_shape
                  0  absent     ----       ----
                  1  present    red        round
                  2  present    blue       square
           (the recoded states are numbered as "=", ">" and "<" use them)
!!         only count the recoded states of each complex ("!!N": complex N)
=          the cost matrices of the complexes (from each recoded state to
           each other)
=N         same, for complex N only (in the example above, gaining the
           wings costs 3: from 0 to 1 or 2)
> N X Y    the cost of changing complex N from recoded state X into Y, with
           the states of each member in X and in Y
< N C S & C S ... ;   the recoded state(s) of complex N in which characters C
           are in states S (numbers or names; "-" inapplicable); characters
           not given may be in any state
Writing, checking and repairing:
*          write the links as commands that "xlinks" reads back ("**": in
           one level), with the user costs of the complexes
/          list the terminals whose combinations of states break the rules
           ("/>G": also put them in taxon group G)
|          replace those combinations by legal ones chosen at random
\N         check the rules at the internal nodes of trees N, each character
           reconstructed by itself: trees where they are broken are drawn,
           with the complexes broken at each node ("\N>G": put those trees
           in tree group G; "\\N": a table of the trees that break them)
&[options] [L] [N]   likelihood tables of complex N (or all): the rates of
           change between combinations, or, with a branch length L, their
           transition probabilities (L = 0: their prior probabilities);
           options:
             :W[:V]   widths of the character (and state) columns (default 8)
             &N       the complex (as N after L)
             <        test whether the probabilities depend on the rooting
Labels in the listings: characters by name (its first 10 letters) or
number; states by name, symbol or number, "(!)" marking a state that no
terminal shows, "*N" a new state for unobserved applicables.
Links must be enabled before reading the data (see "xlinks"), and data
must be read.  The recoded states and costs are those that the searches
and the optimization of trees use: a complex is optimized as one Sankoff
character, of as many states as legal combinations of its members.
Examples:
   vlinks ;             what the links say
   vlinks - ;           which characters form each complex
   vlinks !0 ;          the legal combinations of complex 0
   vlinks =0 ;          their costs
   vlinks > 0 2 5 ;     the cost of going from combination 2 to 5
   vlinks < 0 3 1 & 4 - ;   the combinations with character 3 in state 1
                        and character 4 inapplicable
With many characters in a complex the number of legal combinations can be
large: "vlinks !!" counts them without listing them.  Duplicated
combinations (from rules difficult to check) are removed, with a warning.
"vlinks" packs the complexes anew (as the rules in force define them) each
time it needs them.)zz"},
    {"vversion", R"(
show the version of the program)"},
    {"warn", R"(
=   warnings stop and ask whether to continue ("/" toggles)
-   warnings only go to the log file and the text buffer (default))"},
    {"watch", R"(
=   report the time used by each command ("-" don't, the default)
/   report the time elapsed since the stopwatch was started
*   start the stopwatch again
[   also report the memory used by each command ("[!" resets its peak)
]   don't (default))"},
    {"xcomp", R"(
Compare trees with a reference tree, character by character
=N      define tree N as the reference tree
N       compare character lengths on trees N (default all) with the
        reference: list the characters fitting better and worse
*N      compare implied-weighting fits instead of lengths (always so
        under auto-weighted optimization)
N >J K  add the characters fitting worse on the reference to group J,
        those fitting better on it to group K ("<J K" removes them))"},
    {"xgroup", R"(
Define groups of characters (up to 32 groups, numbered 0-31)
=N (name) L   characters L form group N, optionally named (an empty
              name becomes "Group_N")
>N L          add characters L to group N
<N L          remove characters L from group N
              Several operations can follow one another, as in
              "=0 1 2 >1 3 <0 1;"
-N            undefine groups N (numbers or names; names are kept)
/             one group per data block (see "blocks"), named after it
;             list the groups and their characters
*             list the groups as an "xgroup" command (to save them)
!             same, for the active characters only (numbered among them)
Characters L can be chosen as:
  N. M        numbers and ranges, as in any list ("2./3" for 2, 5, 8 ...)
  [G ...]     characters in every group listed (by number or name)
  {G ...}     characters in any group listed
  *R          R characters at random (among those outside group N with
              ">", among those in group N with "<")
  @B          the characters of block B (number or name); ranges and
              names that follow are counted within the block
  xxx         characters whose names begin with xxx (":xxx", whose names
              contain xxx)
  len T C     characters with scores on tree T as given by comparison C:
              "=X", "<X", ">X", "<=X", ">=X", or (X,Y) for X to Y; also
  homo T C    extra steps, "score T C" (fit under implied weighting),
              "max C" and "min C" (maximum and minimum steps); these take
              only active characters
  type=xxx    characters of type xxx: 1d, 2d, 3d, land, add, nonadd, sank,
              cont, dna, prot, num, disc
  links=J     characters linked with character J; "complex=X", those of
              complex X; "alnset=" and "alngrp=", ambiguous homologies
Groups can be used in lists of characters as {N} or {name}.)"},
    {"xinact", R"(
     deactivate the uninformative characters
*    remove the uninformative states from the cells (characters that are
     not additive, Sankoff or continuous))"},
    {"xmult", R"zz(
Combined searches: random addition sequences, sectorial searches, ratchet,
drifting, rebuilding, hybridization and fusing, until the best score has
been found a given number of times
xmult;             search with the settings in force
xmult=options;     change the settings given, then search
xmult/options;     the same as "xmult=options"
xmult:options;     change the settings given, without searching
xmult:;            show the settings in force (also "xmult=;")
(settings changed with "=", "/" or ":" stay in force for later "xmult"
commands; the option "level" sets many of them at once)
 
The search is done in hits.  Each hit builds a few replications (Wagner
trees from random addition sequences, swapped with SPR and TBR, improved
with sectorial searches, ratchet, drifting and rebuilding as set), then
improves them together by hybridization and/or fusing until the best score
known so far is reached; new replications are added when they fail to.
The search ends when the best score has been hit as many times as asked
(or, with "consense", when the consensus has become stable).
 
Options (a "no" before a switch turns it off):
  level L [N]      set the search level, from 0 to 10 (for N taxa; default
                   the taxa in the data): it sets the replications per hit,
                   the rounds of fusing, the cycles of drifting and the
                   sizes of random sectors together.  Reading data sets the
                   level to 1.5 (5 replications, 3 rounds of fusing, no
                   drifting); level 10 does 14 replications, 10 rounds of
                   fusing and 36 cycles of drifting
  chklevel [+C|-] N  every N hits (1-10), check whether the level suits the
                   data: with "+C", raise or lower the level by C (above 0,
                   below 2); with "-" (or nothing), change the numbers of
                   replications, fusing rounds and drifting directly
                   (default: nochklevel)
  hits N           times to find the best score (default 1)
  replications N   replications to build in each hit (default: from the
                   level)
  hold N           trees to keep per replication (default 1)
  fuse N           rounds of fusing of the trees of each hit (0-100;
                   default: from the level; nofuse: none)
  [no]hybrid [xF]  hybridize the trees of each hit; with "x", build F times
                   as many replications to hybridize (default: nohybrid,
                   F 5)
  [no]picktype P   choose between hybridization and fusing for each hit:
                   hybridize when the mean percentage of groups the trees
                   can exchange is below P (0-100; default: nopicktype, 1.5)
  drift N          cycles of tree drifting per replication (default: from
                   the level; nodrift: none)
  ratchet N        ratchet iterations per replication (default: noratchet)
  rebuild N        cycles of rebuilding per replication (default: none)
  [no]rss          random sectorial searches (default: rss)
  [no]css          sectorial searches based on constraints (default: css)
  [no]xss          exclusive sectorial searches (default: noxss)
  [no]xmix         mix exclusive and random sectors (default: xmix once
                   data are read)
  [no]prvmix       keep the sectors' own private mixing (default: noprvmix)
  autoconst N      constrain each replication by the groups that the
                   previous tree and the new one share, after the Wagner
                   tree (1), SPR (2) or TBR (3); 0 or noautoconst: never
                   (default 1)
  targetscore S    search until score S is found (0: no initial target;
                   notargetscore: none); needs fusing or hybridization
  giveupscore S    give up a hit as soon as score S is found (0: none;
                   nogiveupscore: none)
  [no]update       take a better score found as the new target (default:
                   update)
  [no]multiply     after hitting the best score, fuse the trees found to
                   find more trees of that score (default: multiply)
  [no]keepall      keep the trees of all hits, not only the best (default:
                   nokeepall)
  [no]dumpfuse     drop suboptimal trees produced by fusing, to prevent the
                   set of trees from clogging (default: nodumpfuse)
  filter N         after N unsuccessful rounds of fusing, drop the trees of
                   the hit that are worse than the best (nofilter: never)
  retouch N        the first N times a hit fails to reach the target,
                   improve its trees again instead of building new ones
                   (noretouch: never)
  gfuse N          every N hits (2-100), fuse all the trees found so far
                   (nogfuse: never)
  hfuse N          every N hits (5-100), hybridize all the trees found so far
                   (nohfuse: never)
  consense N       keep searching until the strict consensus of the trees
                   found has been stable N times (noconsense: find the best
                   score as many times as "hits" says)
  conbase N        check the consensus first after N hits (1-100; default 10)
  confactor N      each next check comes N per cent of the hits done later
                   (10-100; default 75), but at least "conbase" hits later
  conmax N         at most N hits between two checks of the consensus
                   (5-100; default 12; noconmax: no maximum)
  /L               with "consense": leave the taxa of list L out of the
                   consensus that is checked
  [no]verbose      report the changes of level and the choices made during
                   the search (default: noverbose)
  pcoord N         coordinate the search among the tasks of a parallel job
                   (only inside a task): 0 none, 1 share scores, 2[:N] one
                   fuser for every N-1 builders ("*" builds a Wagner tree
                   first, "&" lets builders sleep when done), 3 both 1 and
                   2, 4 a central consensus (with 1)
  ras              use random addition sequences (default)
  ias [N]          use sequences chosen for informativeness, looking ahead
                   N taxa (no N = all active taxa)
  sas [N]          use sequences chosen for maximum difference between best
                   and worst locations, looking ahead N taxa
  cas [N]          add the closest taxa first
  fas [N]          add the furthest taxa first
 
Words may be abbreviated: the first option in the list above that begins
with the letters given is taken ("ras", "ias", "sas", "cas" and "fas" must
be given whole).  Options read before a wrong one keep their new values.
The sizes of the random sectors, and the sectorial searches themselves,
are set with "sectsch"; the hybridization settings with "tfuse"; the
ratchet and drifting settings with "ratchet" and "drift".
Each hit has a seed of its own, drawn from the random seed (see "rseed"),
so that a hit can be repeated.  ESC interrupts the search, keeping the
trees found; "timeout" limits its time.
When the tree buffer fills, the search stops with a note.  At the end, the
trees that have the best score found are kept (all trees with "keepall").
The number of hits done can be read by scripts.
 
Levels, as set when data are read (N taxa): level L gives trunc(L + 4)
replications, max(3, trunc(L)) rounds of fusing, no drifting up to level
2, 4 cycles up to 5.5 and 6(L - 4) above; the random sectors take about
N/2 - N/(L + 1) taxa (a quarter more from level 3), between 45 and N/2.
Changing the level resets autoconst to 1, xmix on and ratchet off.
With "chklevel +C", the level goes down by C when most hits find the
best score quickly, and up by C when few do; with "chklevel -", the
numbers of replications, rounds of fusing and cycles of drifting are
multiplied instead by a factor between 0.75 and 1.25.
See also "mult", "tfuse", "sectsch", "ratchet", "drift", "rebuild",
"hold" and "rseed".)zz"},
    {"xperm", R"(
N/L;   permute states within character(s) N, for taxa L
-;     undo last permutation)"},
    {"xvodu", R"(
Extended implied weighting: weighting sets of characters, characters of
constant weight, concavities of their own, and the homoplasy of missing
entries (the data must have been read with implied weighting on, "vodu=")
;          report: whether extended implied weighting is used, the cost of a
           step in constant-weight characters (when data are prepared), and
           the set of each character (X = constant weight, - = no set;
           the table is shown only while extended implied weighting is on)
=          use extended implied weighting (not with auto-weighted
           optimization, see "vodu +")
-          don't use it (the definitions are kept for later)
*          write the definitions as "xvodu" commands (to be read back)
Weighting sets (the homoplasy of the characters of a set is summed, and
the set weighted as a whole, each character getting the average weight):
A character belongs to one set at most, and is not then of constant weight.
[L;        characters L form one new weighting set
[L =N      characters L are cut, in order, into new sets of N characters
           (the last one may be smaller)
[L /S      characters L (one run of contiguous characters) are cut into
           triplets, as codons, and their positions go to the sets of the
           scheme S: "12:3" puts first and second positions in one set and
           third positions in another, "1:2:3" makes three sets ("123",
           one); groups of the scheme can't share a position
];         each data block (see "blocks") forms one set
]=N        the characters of each block are cut into sets of N (a block
           always starts a new set)
]/S        within each block, codon positions go to the sets of scheme S
           (each block gets sets of its own)
           The forms with "]" replace the sets defined before (characters
           they don't assign keep their old set).
!L         characters L are cleared: of variable weight, and in no set
Characters of constant weight:
/N L       characters L get a constant weight: every step costs the same,
           what the (N+1)th step costs in an ordinary character ("-" before
           characters in L: they are of variable weight again)
/N xF L    same, the cost of a step multiplied by F (F above 0; default 1)
           (so with N=2, k=3 and F=1, a step costs 3/6 - 2/5 = 0.1); they
           leave their sets
Concavities of their own:
(L /k      characters L get concavity k (0 < k <= 1000; default the
           concavity of "vodu")
(;         use the concavities of the characters (characters with none get
           the concavity of "vodu")
)          use a single concavity for all characters again (extended implied
           weighting is turned off when no set or constant weight is left)
Homoplasy of missing entries: a character with many missing entries has
fewer chances of showing homoplasy, and its weight can be corrected:
(*f <M /k  missing entries are assumed to have the fraction f (0 to 1) of
           the homoplasy of observed entries, but not more than M times the
           observed homoplasy (M at least 1); each character gets the
           concavity that gives this, from the base concavity k
(=f <M /k  same, and characters of equal numbers of observed entries get
           equal concavities
(*0        missing entries have no homoplasy (the model is off)
           (f, M and k are optional: f keeps its value, k is that of "vodu")
Set reports:
&W ... N   for trees N (default all), report the values of the weighting
           sets given by the words W (any beginning; "s" is "steps"):
             steps      sums of weighted extra steps, per set
             scores     sums of scores (fits), per set
             homoplasy  average homoplasy per character of each set
             size       number of active characters in each set (default;
                        for the first tree only)
             cost       the cost of adding a step to an average character
                        of each set
             kvalue     the concavity of each set (first tree only)
           The values are tables (one per tree); sets without active
           characters show as not calculated.
Switching on with "=" takes effect at the next search or score: the sets,
constant weights and concavities are used only while implied weighting and
extended implied weighting are both on.  All the definitions last until
new data are read.  Within a sectorial search, sets and concavities can't
be changed.
How the weights are calculated:
  An ordinary character with h extra steps has the fit h/(k+h), k being
  the concavity; the cost of a step falls as homoplasy grows.  In a
  weighting set, the extra steps of all its characters are added, and the
  fit of the set is that of its average character times the number of
  characters: a character whose homoplasy is shared by similar characters
  weighs as they do.  Characters of constant weight cost the same for
  every step; giving them the cost of the (N+1)th step of an ordinary
  character lets, e.g., indels be weighted as a given amount of homoplasy.
  With concavities of their own, each character's fit is h/(k'+h), with
  k' its own concavity, rescaled so that the first step costs as in a
  character of concavity k.
  With the homoplasy of missing entries, a character observed in obs of
  the active taxa (of na) is scored as if its homoplasy h were h·p/obs,
  with p = obs + f·(na - obs): the homoplasy of the observed entries
  extrapolated to the missing ones at f times their rate, never more than
  M times h.  This is done by giving the character the concavity k·obs/p
  (or, with "(=", the concavity whose costs of steps best match those);
  a weighting set is treated the same, with its summed entries.  All the
  characters of a set must end with the same concavity.
  Under a user weighting function (see "vodu ["), each set gets a fit
  table of its own, extrapolated from the function.
Examples:
   vodu = 10 ;              implied weighting, k = 10, and the data read
   proc mydata.tnt ;        with it on
   xvodu = ;                use extended implied weighting
   xvodu [ 0.99 / 12:3 ;    codon positions 1-2 and 3 of characters 0-99
   xvodu ] ;                each block a weighting set
   xvodu [ 0.99 = 3 ;       characters 0-99 in sets of three
   xvodu / 2 100.120 ;      characters 100-120 of constant weight, a step
                            costing as the third step of other characters
   xvodu ( 5.9 / 20 ;       characters 5-9 with concavity 20
   xvodu ( * 0.5 < 5 ;      missing entries with half the observed
                            homoplasy, at most 5 times it
   xvodu & size scores 0 ;  sizes and fits of the sets, for tree 0
   xvodu & cost ;           cost of a step in each set, for every tree
   xvodu ;                  report the sets
   xvodu ! 0.99 ;           clear the sets of characters 0-99
   xvodu ) ;                one concavity for all characters again
   xvodu * ;                write the definitions as commands
   xvodu - ;                back to ordinary implied weighting
Notes:
  Extended implied weighting needs data read with implied weighting on,
  since its tables are made then; it can't be combined with auto-weighted
  optimization ("vodu +" or "slfwt").
  Fits of the trees under extended implied weighting are given by
  "scores" (the option "*" of "scores" and "fit" can't be used with it).
  The weights of sets are recalculated at every score, so searches under
  extended implied weighting are slower than under implied weighting.
  "length" reports the lengths of the trees with implied weighting off.)"},
    {"xread", R"(
Read a data matrix (the data in memory are replaced, and the trees lost)
xread
'title'                (optional)
C T                    number of characters and taxa (4 or more)
taxon_name  states     one row per taxon, with the states of all characters
...                    (rows may be broken across lines anywhere)
;
States are written as set by "nstates": digits (and letters for more than
10 states), nucleotide or amino-acid symbols, or numbers for continuous
characters.  In a cell:
  [01]          polymorphism or ambiguity (the states in brackets)
  ?             missing entry
  -             gap: missing in discrete data; in DNA and protein data, any
                residue, or a state of its own with "nstates gaps"
  .             (DNA and protein data) the state of the first taxon
  *             (discrete data) inapplicable
  v  v-w  v/d   (continuous characters) a value, a range, or a value plus or
                minus d; values from 0 to 65, with three decimals (larger
                values are rescaled, after a warning)
Taxon names are single words (at most 31 letters, see "taxname"); "+", "/"
and "-" in them become underscores.  The part of a name before four
underscores ("____") is what identifies the taxon.
Interleaved (block) format: after C T, the matrix is given in blocks, each
starting with "&" and a format in brackets, each row on one line:
  &[dna]  taxon_name  states ...      (one line per taxon)
  &[num]  ...                         (the next characters)
  ;
  Each block holds the next characters (as many as its first row); a
  block may list any of the taxa, in any order (those not listed get "?"),
  and taxa are numbered as they first appear.  A name ending in "..." in a
  row stands for every taxon named so far beginning with the text.
  Formats (words may be abbreviated, and combined):
    num          discrete data (digits and letters)
    dna          nucleotide data (IUPAC symbols)
    prot         amino-acid data (needs "nstates 32")
    cont         continuous data (needs "nstates 32"; blocks before others)
    landmark 2d  landmark configurations (or 3d; see "lmark")
    /name        the name of the block (see "blocks")
    gaps         read gaps as a state (and so for later reads)
    nogaps       read gaps as missing
    trimhead     (DNA, protein) leading (trimtail: trailing) gaps become "?"
    match [X]    rows match taxa of similar names (similarity X, default
                 0.75), asking which taxon is meant
    verbose      report the taxa and characters read in the block
  A block without format keeps that of the block before it.
Write the matrix in memory (to the output, e.g. a log file, to read back):
xread*        all characters and taxa ("xread**": with the character
              settings, costs and names as well)
xread-        the active characters and taxa only ("xread-*": with their
              settings; "xread--": all characters made discrete first)
xread[        the active characters and taxa, under random names and with
              the characters in random order (with their own settings)
xread! L / C  taxa L and characters C (default all), as a plain table
xread!(T) L   same, with the states of the nodes of tree T (L may include
              internal nodes)
xread:(T) L   same, with the down-pass states of the internal nodes
              Before the lists, "+W" fills every cell out to width W.
Edit cells of the matrix in memory (a landmark point: =C(P) T x,y[,z]):
=C T S  set states for taxon T, character C, to set S.
        (C and T may be lists in brackets, [C] [T]; end S with ";")
=!C T S same, but do not re-check minima-maxima (saves
        time when editing many cells)
==      check informativeness for all characters (=undoes
        "=!")
= ? Pc Pt   make cells missing at random: characters chosen with
        probability Pc, and in them the cells of taxa with probability Pt
Generate data (for simulations):
xread/ 'title' C T [S]  a random matrix of C characters, T taxa and S states
                        (default 2)
xread+ N P C [S]        a new matrix of C characters with S states (default
                        2), evolved on tree N with probability P (percent)
                        of no change on each branch (P=0: random branch
                        lengths); the taxa are those in memory, renamed
                        TAX0, TAX1 ..., and tree N is kept as tree 0
xread+ ! C [S]          same, on the tag tree (its tags as branch lengths)
xread> N P S [L]        replace characters L (default all) with S-state data
                        evolved on tree N (as "xread+")
xread> ! S [L]          same, on the tag tree (its tags as branch lengths)
xread< N A[-B] S [L]    same, each character with one branch length (from
                        A to B) for every branch
xread& [(X)] N S [L]    same, with numbers of changes drawn from an
                        exponential distribution of parameter X (default
                        0.05)
Examples:
   nstates dna ;
   xread 'my data'
   20 4
   Mus      ACGTTGCA[AG]TT-ACGTAGCC
   Rattus   ACGTTGCAGTTAACGTAGCC
   Homo     ACGTAGCAGTTAACGTTGCC
   Pan      ACGTAGCAGTT-ACGTTGCA
   ;)"},
    {"xwipe", R"(
forget the data set in memory (after a warning))"},
    {"unique", R"(
     discard duplicate trees ("*": collapse them first, with "collapse")
[    keep only trees that satisfy the constraints of "force" ("]": violate))"},
    {"unshared", R"(
=   use only unshared taxa in consensus and comparisons ("/" toggles)
-   don't)"},
    {"usminmax", R"(
User-defined minimum steps and maximum states of Sankoff characters
L = N ...;   characters L take at least N steps (N = 0: the minimum is
             calculated by the program); several statements can follow
             one another.  A minimum of N or more, for a character whose
             maximum is N, makes it uninformative (with a warning)
;            list the user minima of the Sankoff characters
*            write the user minima as a command ("usmin ...;"), that can
             be saved and read back
!            find the minimum of each active Sankoff character by a
             search on that character alone (a replication of "mult",
             with duplicate taxa removed), and keep it as its user minimum
             (the tree buffer must hold 5 trees or more)
+N L         characters L have at most N as their maximum state (N from
             0 to 31, and within the states of the data; N can also be a
             state symbol); not for characters in complexes
+;           list the characters with a user maximum state
[            apply the user maximum states, when defined
]            don't apply them (default)
User minima matter only for Sankoff characters (those made so with
"ccode", "smatrix" or "cstree"), whose minimum steps can be too costly
to calculate exactly; see "minmax" for the values in force.  Data first.)"},
    {"zzz", R"(
   Go to sleep!! (=quit))"},
    {"bremlist", R"(
Bremer supports as values, for expressions and scripts
bremlist [options] T N/L   the supports of the groups of tree T, found by TBR
                           swapping of trees N within the suboptimal limit,
                           pruning taxa L; one value per node of tree T
  The options are those of "bsupport !": [ or ] relative supports, &X or
  |X combined supports, + to add each tree's own score difference.
  Groups never broken get a very large value (10000000000).)"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
