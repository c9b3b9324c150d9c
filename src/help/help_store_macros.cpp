// Help texts of the macro commands, in table order.
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_macros[] = {
    {"bandb", R"(
Generate trees as a branch-and-bound search, running commands for each
bandb   [ commands ] ; stop
  Taxa are added one at a time to a growing tree: first the outgroup and
  the two lowest-numbered active taxa, then the other active taxa in the
  order of their numbers, each on every branch of the tree (never beside
  the outgroup).  The commands run for every tree generated, incomplete
  ones included, which is placed as a new last tree in memory (the
  buffer must have room for it; see "hold").  In the commands:
    cutbranch     add no more taxa to this tree (bound the search here)
    endbranch     stop generating trees
    continue      skip the rest of the commands for this tree
  and the expressions
    bbtax         number of taxa in the current tree
    bbfull        1 when all the active taxa are in it, else 0
    percswap      percentage of the five-taxon trees visited or cut
  Trees are generated depth first; without "cutbranch" every binary tree
  of the active taxa is visited, with all its incomplete trees.  After
  the command the new tree holds the bush of the active taxa.
  "bandb" cannot be nested in itself, "sprit" or "tbrit".  Example, visiting
  only the trees of up to six taxa:
    bandb if ( bbtax == 6 ) cutbranch ; end stop)"},
    {"barplot", R"(
)"},
    {"combine", R"(
X min/max varname  ...   endcomb
          run the commands between "combine" and "endcomb" once for each
          combination of min, min+1, ... max elements taken from the X
          elements 0 to X-1 (with no "/max", combinations of min elements
          only); each combination is stored in array varname, from its
          first cell on (cells after its last element are left as they are)
          (for X=4 and 1/3: 0, 0 1, 0 1 2, 0 1 3, 0 2, 0 2 3, 0 3, 1, ...)
X * varname  ...  endcomb
          same, for each permutation of the X elements 0 to X-1 (for
          X=3: 0 1 2, 0 2 1, 1 0 2, 1 2 0, 2 1 0, 2 0 1)
L ^(N0, N1, ... ) varname  ...  endcomb
          same, for each arrangement of a matrix of L rows of N0 columns
          (a 2-dimensional array; protection mode 1 or 2): row 0 is 0 to
          N0-1, and each row R holds the elements 0 to NR-1 in every
          order, with -1 in the other columns (used to make alignments of
          characters of ambiguous homology, see "hambaln")
=R        set the maximum level of nested iterators to R (not while
          iterating; the matrix form takes one level per row); with no
          R, report it
The word "killcomb" within the commands ends the iteration after the
current combination.  X, min and max can be expressions; varname is a
name or number, and must have room for the values stored.  Iterators
can be nested, as long as the input files allowed ("mxproc") suffice.
Example:  var: pair[2] ;  combine 5 2 pair  quote 'pair[0]' and 'pair[1]' ;  endcomb)"},
    {"continue", R"(
skip to the next cycle of a loop)"},
    {"copytree", R"(
Copy trees in macros (the copy is renumbered, and belongs to no tree group)
X [Y]    copy tree X onto tree Y (Y missing or negative: as a new last tree)
* [Y]    copy the constraint tree (see "force") onto tree Y
+ [Y]    copy the tag tree (see "ttags") onto tree Y
! [Y]    copy the taxonomy tree (see "taxonomy") onto tree Y
[        make the tag tree the taxonomy: the tag of each node becomes the name
         of its category (untagged nodes are collapsed first), and the name of
         each taxon is followed by its categories, as name____@A_B for a taxon
         in categories A (below the root) and B
         (names must leave room for the categories, see "taxname"; when
         some do not, the taxonomy is taken but no name changes)
The tree buffer must have room for one more tree, even when Y is given.
With "macreport=" each copy is reported.)"},
    {"chkbreak", R"(
N    check for user interrupts (ESC) only every N cycles of loops)"},
    {"cutbranch", R"(
(within "bandb") don't add further taxa to the current partial tree)"},
    {"else", R"(
(within "if" ... "end") start the commands run when the condition is false)"},
    {"end", R"(
end an "if" block (see "xend" for ending several at once))"},
    {"endbranch", R"(
(within "bandb") go on with the next partial tree)"},
    {"endloop", R"(
end the innermost "loop" now: the rest of its body is skipped and it runs no more)"},
    {"endswap", R"(
(within "sprit" or "tbrit") stop swapping the tree now)"},
    {"errmsg", R"(
xxx   end the macro with error message xxx)"},
    {"forfiles", R"(
Run commands for each file
forfiles pattern ... stop
  Runs the commands between "forfiles" and "stop" once for each file of
  the working directory (or of the directory the pattern begins with, as
  in "trees/*.tre") whose name matches the pattern ("*" for any text, "?"
  for any character), in the order the system lists them.  In the
  commands, "$curfile" is the name of the current file (with the
  pattern's directory before it, blanks as "^"), and the expression
  "curisdir" is 1 when it is a directory.  The commands run quietly, as
  those of a search do: what they print is neither shown nor logged.
  Names holding ' " # or $ are skipped (with a warning).  "killfiles"
  ends the walk after the current file.  Requires the macro language on.
  Example (reads every file whose name ends in ".tre", in turn):
    forfiles *.tre
      procedure $curfile ;
    stop)"},
    {"goto", R"(
Go to a label of a command file (the file may be the one being read)
xxx label a b ... ;   open file xxx as a new level and read on after the word "label"
                      and the label (case ignored), with arguments a b ... ("-" as
                      label: the file's start; "myself" in a slave: its instructions)
=xxx                  set the default target file: then "goto label a b ... ;"
-                     drop the default target file
[ xxx label           on an error or a break, go to label of file xxx (undefine an
                      older target first)
]                     undefine the target for errors and breaks
A file marks its labels with "label name".)"},
    {"hifile", R"(
Reads ordinary files piece by piece for scripts (their text is never run):
  open name      opens a file for reading; it becomes the active file
  active name    makes an open file the active (default) one
  close [name]   closes a file; the newest one opened before it becomes
                 active when it was the active file
  rewind [name]  goes back to the start of the file
  skip [name] [N]      drops N bytes (default 1)
  skipline [name] [N]  drops N lines
  skips [name] [N]     drops N white-space separated strings
  seek [name] C [N]    reads one character, then up to the N-th C
                       ("&" and a number gives the character of that code)
  seeks [name] S [N]   reads up to the N-th occurrence of the string S
                       (at most 200 characters; "&" and a number gives a
                       character, so that blanks and ";" can be sought)
  list           lists the open files, "*" marking the active one
A name in square brackets chooses an open file; without it the active
file is used. Options may follow one another in one command:
  hifile open data.txt skipline 3 seeks Length ;
Up to 5 files can be open at once; "hifile = N" (with macros off) sets
another number for the next time macros are switched on.
  hifile [  a number read from a file takes the character that ends it
  hifile ]  that character stays in the file (the default)
Every file is closed when macros are switched off and when a command
fails.

"$hifstring" gives the next white-space separated word of the file
(newlines passed over count as lines of the file); a word holding ";"
or a control character is refused rather than run. It takes an
optional [name] as the options do (here the first word of taxa.txt):
  hifile open taxa.txt open data.txt ;  quote $hifstring [taxa.txt] ;
The line counts of a file go on from where they stood after "rewind".
Reading stops quietly at the end of a file: the reading options go no
further, and "$hifstring" gives an empty word.
Messages:
  "No input file is active"     no file open, or all closed
  "No open file named X"        the name in brackets is not open
  "File "X" is already open"    a file may be open only once
  "Can't have more than N files open simultaneously"
A file name of more than 159 characters is refused.
Examples:
  hifile open taxa.txt ;  quote $hifstring ;  hifile close ;)"},
    {"if", R"(
if ( condition ) ... [ else ... ] end
  Runs the commands between "if" and "end" (or "else") when the
  condition (an expression) is not zero; otherwise runs the commands
  after "else", if given.  "if" blocks may be nested ("xend" ends all
  the blocks being skipped).  Typed at the keyboard outside a loop, a
  false condition is an error ("Condition not fullfilled").  Example:
    var: a ; set a 150 ;
    if ( 'a' > 100 ) quote large ; else quote small ; end)"},
    {"iternucrecs", R"(
Similar to "iterrecs", but it does reconstructions for a complex
of linked characters (=nucleus), as defined with "xlinks". The
           iternucrecs T N rayname (actions) ; endrecs \n
where N is the number of nucleus (=complex), and the array given must
be 2-dimensional, with MxT cells, where M is the number of members in
the nucleus (given by expression "nucsize"), and T is the number 
of nodes in the tree. The actual character in position X of nucleus N 
is found with expression "nucmember[N X]". Inapplicables are written
to array as -1. Number of steps is retrieved with "recsteps", and
the steps of member X of the complex with "recsteps[X]".
N.B. In this case, options /, * or + are not allowed.
\S   consider at most S reconstructions, chosen at random (given after N)
The word "killrecs" in the actions ends the iteration.)"},
    {"iterrecs", R"(
Iterate over the most parsimonious reconstructions of a character
T C [options] X (commands) endrecs
        for tree T and character C, run the commands between "iterrecs"
        and "endrecs" once for each most parsimonious reconstruction,
        with the state of each node stored in array X (a name or number,
        with room for one value per node of tree T, numbered as in tree
        diagrams; terminal taxa get their states too)
=N      set the maximum level of nested iterators to N (not while
        iterating); with no number, report it
Options (between C and X; any of them, in any order):
  *D    for continuous characters, consider values at steps of D (D
        above 0; without it, only the bounds of ambiguous intervals are
        used, and the upper bound always is)
  /N    run the commands only for a random sample of at most N
        reconstructions, each equally likely (the sample is taken once
        all the reconstructions have been generated)
  \N    instead of enumerating them, make N reconstructions by resolving
        the ambiguities at random (not all of them need be different)
  +     store, for each node, the change from its ancestor (0 for the
        root) instead of its state
  &     force states: the values already in array X for the internal
        nodes (terminal cells are not read) restrict the reconstructions;
        a cell with S allows only state S, one with -S forbids state S
        (-0.5 forbids state 0), and a missing value ("?") allows any
        state; continuous characters can be forced to values of 0-65,
        and cannot have states forbidden
  Characters with asymmetric costs and ancestral states in force (see
  "ancstates") have the root forced to those states.
In the commands:
  the expression "recsteps" is the number of steps of the reconstructions
  (with the restrictions in force); the word "killrecs" ends the
  enumeration after the current reconstruction.
  With "macreport=", each reconstruction is reported with its number and
  steps: "Reconstruction N", the character and its steps.
Iterators can be nested (another "iterrecs" within the commands, for
another character or tree), up to the level set with "=" and within the
input files allowed by "mxproc".
Characters in complexes of linked characters use "iternucrecs" instead;
landmark characters cannot be iterated, nor can reconstructions under
auto-weighted optimization.
Example (count the reconstructions of character 3 on tree 0):
  var: nrecs nodestates[200] ;
  set nrecs 0 ;
  iterrecs 0 3 nodestates  set nrecs ++ ;  endrecs
  quote 'nrecs' reconstructions ;)"},
    {"killfiles", R"(
(within "forfiles") end the walk over the files after the current one)"},
    {"label", R"(
xxx   a label for "goto" (within a command file))"},
    {"loop", R"(
[=name] i j (commands) stop   run the commands for each value from i to j (non-
                              negative; both may be expressions); "#n" stands
                              for the value of loop n (1 = outermost loop of
                              the file), "#name" for that of a named loop
i+k j ...      step by k (i-k: step down by k; with j on the other side of i,
               no pass is run); without a step, the loop counts up or down to j
Within the loop:
  endloop      finish the loop (the rest of the pass is skipped)
  continue     go to the next pass
  setloop n    the next pass runs with value n
Loops may be nested (up to 15 levels, see "macro").  Example:
  loop=i 1 3
     quote pass #i of 3 ;
  stop
An error inside a loop reports the line and value, and ends every loop.)"},
    {"macfloat", R"(
With macros off:
=    use floating point values in macros (default)
-    use integers only (also any other option); the change takes effect
     when macros are next switched on
With macros on, the printing of non-integral values:
N    print them with N decimals (default 6)
e    print them in exponential notation (6 significant digits)
*    print them with 10 decimals
;    report the format in force
The arithmetic (floats or integers) can be changed only with macros off.)"},
    {"macro", R"(
Settings of the macro language
=          turn the macro language on
-          turn it off
/          toggle
;          report the settings
&N         set the memory for macros to N kilobytes
prot [N]   protect variables 0 to N from being changed
!          report the variables in use
+          report the commands of the macros as they run
[ N        set the number of variables (N)
* L V      set the number of loops L and variables V
Macros must be on to use variables, loops, conditions and iterators.)"},
    {"macreport", R"(
=   report the values of variables as they are set
-   don't (default))"},
    {"macseed", R"(
N   set the seed of random numbers of the macro language)"},
    {"maketable", R"(
maketable + V   copy the values of every later table into the user array V
                (a one-dimensional array with room for them) instead of
                printing them; "Copied to array N values..." is printed
maketable -     print tables again
maketable V [= N] [title]   show the array V as a table (the first N
                values with "="; the title, up to 255 characters, goes
                above it)
maketable * V W [= N] [title]   (integer mode) a table of pairs: each
                entry shows the value of V and the value of W
A table that does not fit the array of "maketable +" ends the command
that made it. Tables of pairs cannot be copied into arrays.
Needs macro protection 1 or 2; the redirection stops when macros are
switched off.
Without a title the table is called "Table".)"},
    {"private", R"(
N   make variables 0 to N private to this file (each file run has its own))"},
    {"progress", R"(
j k text   draw a progress bar: j done of k to do, with the text (up to 145
           characters); the program's own reports must be off ("report-")
/          close the progress bar
=          reset the progress timers, so that the next bar is drawn at once)"},
    {"recurse", R"(
[a b ...]   read the file being read again, from its start, as a new level with arguments
            a b ... (%1, %2 ...); when that level ends, reading goes on after "recurse"
Example (in file "down.run"):
  quote level 'n' ; set n 'n' - 1 ;
  if ( 'n' > 0 ) recurse ; end
run with (prints "level 3", "level 2" and "level 1"):
  var: n ; set n 3 ; run down.run ;)"},
    {"resetswap", R"(
(within "sprit" or "tbrit") keep the rearrangement being run: swapping goes on
from the tree so rearranged, with a full round of clippings still to do)"},
    {"resettime", R"(
reset the timer (of the time used by the commands))"},
    {"return", R"(
[value]   close the file being read (with a value: the file's exit status)
=[value]  same, and the variables named in the file keep their names
(in a task of a parallel run, "return" sends results back to the parent))"},
    {"safe", R"(
vars N     use N variables (safe from use by other files)
loops N    use N loop levels
ram N      use N kilobytes of memory for the macro language)"},
    {"set", R"zz(
N X ;         set variable N to X (N may be a number or a variable's name,
              with subscripts for array cells, as in "name[i j]"; X may be
              a number or any expression, as in "'a' * 2 + 1")
N = X ;       same
= N X ;       same
N $ xxx ;     store the text xxx (up to the ";") as a string in variable N
              and the cells that follow it
= N $ xxx ;   same, taking the text as it stands (quoted variables and
              "$" strings in it are not expanded)
N += X ;      add X to the value of N
N -= X ;      subtract X from the value of N (also "N - X ;")
N *= X ;      multiply N by X
N /= X ;      divide N by X
N &= X ;      bitwise "and" of N and X (also |= for "or", ^= for "xor")
N ++ ;        increase N by 1
N -- ;        decrease N by 1
+             add a blank after each string converted with "$name"
-             don't add a blank in string conversions
Variable numbers within a file with private variables (see "private")
are counted from its first private variable; names are not shifted.
In integer mode ("macfloat -") values are truncated to integers, and
dividing by 0 is an error; otherwise values are real numbers.
A ";" right after N is an error ("Set requires a value or expression").
"set" cannot be abbreviated and needs macros enabled ("macro=").
With "macreport=" every value set is reported.
 
Operations on whole arrays (the arrays must be named; a constant, or a
variable in parentheses, can replace y or z):
* x y OP z ;  set every cell of x to the cells of y combined with those
              of z; OP is one of + - * / (arithmetic), & | ^ (bits),
              > < (larger or smaller value), == != ?> ?< ?>= ?<= (1 when
              the comparison holds, 0 otherwise)
* x OP= z ;   combine x itself with z (OP is + - * / & | ^)
* x y ;       copy array y into array x
* x C ;       set every cell of x to the constant C
* x *N ;      set every cell of x to a random integer from 0 to N
              (N up to 32767)
* x - y z ;   set x to y minus z
              When the arrays differ in size, only the cells that all of
              them have are used; the number of dimensions (after any
              subscripts, which select sub-arrays) must match.
! x y ;       set the one-dimensional array x to the indices of the
              values of y (of the same size) in increasing order (for y =
              12 8 6 7, x becomes 2 3 1 0)
:a b ;        multidimensional scaling: project the squared, symmetric
              matrix of distances b (with a diagonal of 0) onto the
              coordinates a (a has fewer rows than objects, and one
              column per object); the fit of output to input distances
              is returned by the expression "regr"
:a b /w ;     same, weighting the distances with the weights w (one per
              object, or one per pair; never negative)
)a T R ;      rotate the x, y, z points of a (3 rows, one column per
              point) by a tilt of T and a rotation of R degrees, as in 3D
              drawings; coordinates are then shifted to a minimum of 0
~a:C b ;      copy column C of the 2-dimensional array b into the
              1-dimensional array a
^L S ;        lay out the values of the 1-dimensional array L (of k*k
              values) as the k x k array S
Array operations need protection mode 1 or 2 (see "var").
 
Notes:
  Under protection mode 2 (the default), the cells that hold the rows of a
  multidimensional array cannot be set ("Cannot re-set array under
  protection mode 2").
  Expressions use numbers, variables (with 'name' between single quotes
  in commands, or by name in expressions), the operators + - * / ( ),
  comparisons == != < > <= >=, logical && || !, and the named expressions
  of the program ("help+" lists them all).  They are evaluated strictly
  from left to right, without precedence: "3 + 2 * 4" is 20, and
  "3 + ( 2 * 4 )" is 11.
 
Examples:
  var: a b c[10] ;
  set a 12 + 1 ;
  set b 'a' * 2 ;
  set c[0] $ first taxon ;
  set c[3] 'a' ;)zz"},
    {"setarray", R"(
d0[,d1...] name[subscripts] values ... ;   fill array name (or the part of it the
      subscripts select) with values for dimensions of sizes d0, d1 ... (up to 5),
      last index fastest; "var name*" writes an array in this form)"},
    {"setloop", R"(
N   set the value of the current loop to N)"},
    {"slaveget", R"(
[J T] M S ;   copy the variable S of task T of job J into the variable M of the master
  J is a job number or (a prefix of) its name; T a task number; without T, S of every
  task is copied, the value of task i going to place i of the first dimension of M
  left free (a job of one task is read as task 0, and M then needs no such dimension)
  M and S may carry subscripts; S names a variable of the task (see the example below)
  an operator between M and S combines the values of the tasks (and, with "=" after the
  operator, the value M holds) instead of copying them:
      *  /  +  -    product, division, sum, difference
      :             sum (only with all the tasks)
      &  |  ^       bitwise and, or, exclusive or (of whole numbers)
      >  <          the larger, the smaller
      ==  !=        1 when equal (different), else 0
      ?>  ?<  ?>=  ?<=   1 when the comparison holds, else 0
  without "=", the sums and products start from 0 or 1 ("&" from all bits set), the
  other operators from the value M holds (so set M first: a large value for "<")
  a reference in single quotes (in S's subscripts) is expanded by the master and sent as
  its value; one in double quotes is sent as written, and the task expands it
  M must be able to hold what comes: "Var. M can't hold arrays from N slaves" otherwise
  a task whose variable has other dimensions than M expects, or has no such variable,
  prints why and answers with an error ("P-ZEM: slaveget: syntax error in task N"); its
  place in M is then set to -1 (unless an operator combines the tasks)
  tasks are waited for until they answer (or for 3 times the time-out of "pzem timeout");
  ESC (or the stop file in the background) interrupts the wait
  needs macro protection mode 2, and the whole word "slaveget" (no abbreviation)
  the tasks answer while they work, wait at their "return" or are paused
  see also "slaveset", and the job expressions ("help+"), to follow parallel jobs
Example (macros on): job "search1" of four tasks, each keeping in "len" the score of
its tree and in w[1] twice that (double quotes: expanded by the task):
      var : x [ 3 4 ] z best n ;  set best 99999 ;
      pzem begin search1 4 = mult 2 ; var : len w [ 2 ] ; set len score[0] ;
          set w[1] "len" * 2 ; return ; ;
      slaveget [ search1 ] x[ 2 ] len ;   len of task i into x[2 i]
      slaveget [ search1 3 ] z w[ 1 ] ;   w[1] of task 3 into z
      slaveget [ search1 ] best < len ;   the lowest score of the tasks
      slaveget [ search1 ] n += len ;     the scores added to n
      pzem get search1 ;)"},
    {"slaveset", R"(
[J T] X ;   make task T of job J (without T, every task of J) run "set X ;"
  X is sent as written (up to 8000 characters), blanks shrunk; a reference in single
  quotes is replaced by its value on the master, one in double quotes reaches the
  tasks as written; needs protection mode 2 and the whole word "slaveset")"},
    {"sprit", R"(
[+]N (commands) stop   run the commands for every SPR rearrangement of tree N, the
                       rearranged tree in place of N ("+": the outgroup moves too))"},
    {"tbrit", R"(
[+]N (commands) stop   run the commands for every TBR rearrangement of tree N (as
                       "sprit"; "resetswap" keeps a rearrangement, "endswap" stops))"},
    {"travtree", R"(
Traverse the nodes of a tree, running commands for each node
up T N [-]X ... endtrav      from node N of tree T to its descendants,
                             each node before its own descendants
                             (internal nodes only)
up terms T N [-]X ... endtrav  same, terminals included
down T N [-]X ... endtrav    the internal nodes above, from the
                             descendants of node N back to N itself
below T N [-]X ... endtrav   node N, its ancestor, and so on down to the
                             root (root included)
path T N1 N2 [-]X ... endtrav  from node N1 to the common ancestor of N1
                             and N2, then up to node N2 (both included)
des T N [-]X ... endtrav     the immediate descendants of node N (N
                             itself when it is a terminal)
  For each node visited, its number is stored in variable X (a name or
  number, with subscripts for a cell of an array) and the commands
  between "travtree" and "endtrav" are run.  With "-" before X, the first
  node of the order (node N, or the first descendant for "des") is not
  visited.  In the body, the word "skipdes" (for "up") leaves out the
  descendants of the current node, and the word "killtrav" ends the
  traversal.  Trees are given by number, nodes as in tree diagrams.
=N     set the maximum level of nested iterators to N (not while
       iterating); with no N, report it
+      traverse the trees ("up", "down", "des") in the same order of
       descendants used for plotting them
-      don't (default)
Example (lists the internal nodes of tree 0, from the root):
  var: nod ;
  travtree up 0 root nod  quote node 'nod' ;  endtrav)"},
    {"var", R"zz(
Name user variables, report their values, and draw graphs of arrays
N;       report name and value of variable N (no N = all vars.)
/N;      same, using bits (up to 30)
$N;      same, as a string (stored with "set N $ text;")
N;       if N is defined as an array, report all the values in the array
N*;      same, saving in "setarray" format (readable by the program)
;        list the named variables (number, name and, for arrays, sizes)
-N;      dename all variables above N (no N = all variables named from
         the start of the file being read); the values stay.  Not within
         a loop, nor below the variables of the file being read.
= N name1 name2 ... ;   name variables N, N+1 ...; "= + name ..." names
         the next free variables
: name1 name2 ... ;     name the next free variables, one after another
Variables are given by number or name.  Names are letters, digits and "_"
(up to 50), beginning with a letter, and can't be the names of
expressions.  Dimensions of arrays (up to 5) follow the name in brackets,
or precede it after commas:
   var : tree_len [ 10 ] mat [ 3 4 ] total ;
names a vector of 10 cells (tree_len[0] to tree_len[9]), a 3x4 matrix and
a single variable, one after another from the first free cell (an array
of several dimensions also takes cells for the starts of its rows).
Dimensions are kept, and subscripts checked, only under protection
("macro prot 1" or 2; 2 is the default); without protection an array is
just a run of cells from its first one.
References to cells:
   name[i]          cell i of a vector
   name[i,j]        cell j of row i of a matrix (also name[i j])
   name[i]          with a matrix: row i, a vector (e.g. for "var" or
                    "setarray")
   name[i-j]        cells i to j of the last dimension, as a list (values
                    separated by blanks; "name[i-j&44]": by commas), in
                    expansions and commands that take lists
Subscripts may be expressions; the first cell of a dimension is 0.
In commands, 'name' (or 'N') stands for a variable's value, "$name" for its
text, and name[i,j] for a cell of an array; values are set with "set" and
"setarray".  A variable named in a file is denamed when the file ends
(unless the file ends with "return =").  Variable numbers typed in a file
are counted from the file's private variables (see "private" and "safe").
The macro language must be on ("macro=").
Regression of two arrays:
& X Y [*W] [N] ;   regress array Y on array X (both one-dimensional; the
         first N values, or as many as both have), weighted by array W:
         prints "Y=a+b*X (r=...)", and the expressions regalfa, regbeta
         and regr give a, b and r.  After each array:
           +S   skip its first S values
           -T   leave out its last T values
           /N   use only N values
Graphs of arrays in SVG files (they need protection mode 2, the default;
titles and texts are written as text):
\W H[/S][xC[xR]]   set the size of each graph (width W, height H), the
         separation S around it, and C columns and R rows of graphs on a
         page (before opening the file)
! xxx title ;   open SVG file xxx for graphs, with a title for the page;
         "!;" closes it (also when the program ends)
!! title ;      a title for the current graph
!=C,R    draw the next graph at column C, row R of the page (from 0)
!+C,R    move C columns and R rows ("-C" to the left or up)
!:S      font size S of the axis legends (0: none; default 26)
!>S X Y  font size S of the legends of points (default 0: none), shifted
         by X and Y
!*T      thickness T of lines
+ W[limits] H[limits] X [Y] [format] ;   X-Y graph of array Y against X
         (or of X against the index), W and H being the width and height of
         the character plot printed as well:
           [min max/D S]  the limits of the axis (with D the distance
                          between divisions and S subdivisions; "[!" drops
                          the automatic legend)
           arrays as for "&" (+S -T /N)
           format: a size of points (or <A, an array of sizes), then
           (R G B) for circles, [R G B] squares, {R G B} diamonds, /R G B/
           a line joining the points; <A instead of R G B: an array of
           colours (R*65536 + G*256 + B, plus 16777216 times a symbol)
         Before the width:
           +        gray background
           *(R G B) background of that colour
           -        draw only the lines and texts given (with limits)
           /x1 y1 x2 y2 (R G B T)   a line (T thickness; negative: dashed;
                    up to 15)
           \x y (R G B S A) text ;  a text at x,y (stroke S, angle A; up to
                    10)
| (T1-T2,R1-R2) X Y Z X Y Z [formats] ;   X-Y-Z graph (three arrays) seen
         with tilt T and rotation R (0-90 each); with a range of angles,
         one view per cell to the end of the page (columns for rotations,
         rows for tilts); each axis given as a width (can be 0) and/or
         [limits]; formats as for "+", several series each ended by ":"
         and the number of the last point of the series; lines and texts
         take three coordinates
What the reports look like:
   var : tree_len [3] mat [2 3] total ;  set total 12 ;
   var total ;      Var. 11 total: 12
   var tree_len ;   Var. 0 tree_len: 0
                        tree_len[0]: 0   (and so on, a line per cell)
   var mat[1] ;     Var. 3 mat[1] (=4): 8
                           mat[1,0]: 0   (the cells of row 1)
   var mat* ;       Setarray 2,3 mat     (then the values, row by row,
                                          and a line ";")
   var ;            3 variables defined:
                    Var.    0     tree_len [3]
   var / total ;    Var. 11 total: { 2 3}   (the bits set in 12)
   With "macreport=", naming a variable prints "Var. N: name" (and, for
   arrays, their dimensions).
Examples:
   macro = ;
   var : len [ 20 ] ;               an array of 20 values
   loop 0 19 set len[#1] #1 ; stop
   var len ;                        its values (one per line)
   var len[5] ;                     one of them
   var len * ;                      written as a "setarray" command
   var = 30 total ;                 name variable 30 "total"
   var / 30 ;                       its value as bits
   var ;                            list the named variables
   var : x [ 8 ] y [ 8 ] ;          two arrays more, y growing with x:
   loop 0 7 set x[#1] #1 ; set y[#1] ( #1 * 2 ) + 3 ; stop
   var & x y ;                      regress y on x ("Y=3.000000+2.000000*X")
   var ! graphs.svg My graphs ;     open a file of graphs, and draw y
   var + 40 20 x y 5 (255 0 0) ;    against x, red dots
   var ! ;                          close it
   var - ;                          dename the variables of this file
Notes:
  Variables hold numbers (floating point, or integers only after
  "macfloat-" given with macros off), strings, or bits.  There are 1000
  variables unless changed with "macro *" (with macros off).
  A variable can't be named twice ("Can't rename variables"): dename it
  first.  "var" must be typed in full, like every macro command.
  "help+" lists the names usable in expressions.
Other commands of the macro language: "set", "setarray", "loop", "if",
"macro" (settings, memory, protection), "maketable" (tables into arrays),
"help+" (the names of expressions).)zz"},
    {"xend", R"(
end an "if" block (as "end"); while an "if" or "else" is skipping, "xend"
ends the skip whatever the depth of the blocks nested in it)"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
