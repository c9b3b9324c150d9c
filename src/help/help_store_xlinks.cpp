// Help text of "xlinks", the manual of linked characters (character complexes).
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_xlinks[] = {
    {"xlinks", R"zz(
Define links between characters: rules by which the states of some
characters (dependents, or subordinates) depend on the states of others
(superordinates), inapplicable characters, penalized combinations, dynamic
changes of costs, user costs of combinations and serial homologs.
Characters connected by links form a complex, which is recoded as a single
character whose states are the combinations of states of its members that
the rules allow, with costs between them derived from the costs of the
members.  The complexes, their recoded states and their costs can be
defined and examined ("vlinks"), and trees are optimized with the
complexes in searches, reports, reconstructions, supports and likelihoods
(section 13).
 
CONTENTS
     Why links
  1. Enabling links (before reading data)
  2. Options after reading data
  3. Dependences: the nested syntax
  4. Conditions on several characters
  5. Groups of subordinates ("{ }")
  6. Penalized rules
  7. Dynamic links ("[ ]" and "[[ ]]")
  8. Changes as conditions ("/")
  9. The single-level syntax ("xlinks =")
 10. User costs of combinations ("xlinks :")
 11. Serial homologs ("xlinks *")
 12. Recoding options ("&", "@", "|", "<", ">", "+")
 13. How complexes are scored
 14. Terminals that break the rules
 15. Sets of ambiguous homology ("xlinks ==")
 16. Links and other commands
     Tips and common mistakes
 17. Examples
 18. Messages
 19. Limits
 20. Summary of the syntax
 
WHY LINKS
 
   Morphological data often hold characters that make sense only when
   another character has a given state: the colour of a tail, when there
   is a tail.  Scoring the colour as "missing" in taxa without a tail lets
   parsimony assign a colour to their ancestors, and so to reconstruct
   changes of colour along branches where there was no tail, or to count
   the origin of the tail and its colour as independent changes.  Links
   state the dependence: the colour is inapplicable ("-") where the tail
   is absent, and a complex of the two characters has states (no tail),
   (tail, red), (tail, black) ..., with costs that count one step for the
   origin of the tail plus the steps of its features as they arise.
   Links can also restrict the states that go together, penalize unlikely
   combinations, change the cost of a transformation under a condition,
   give costs of particular combined changes, or discount the joint
   changes of serial homologs.
 
1. ENABLING LINKS (BEFORE READING DATA)
 
xlinks=N;    enable links for the data read next: a character may depend
             on up to N superordinate characters (and have up to N
             definitions, and up to N user costs); N can be 1 to 32.
             "xlinks=0;" turns links off.  The link tables are made when
             the data are read, so N can't be changed while data are in
             memory.
xlinks=N+;   same, and allow sets of ambiguous homology (section 15)
xlinks=N-;   same, without sets of ambiguous homology (default)
xlinks=;     (before reading) report N, as "A character can have
             dependencies from up to N superordinate characters"
 
   Example:
     xlinks=3;
     proc mydata.tnt;
     xlinks 0 : 0 < 1 - & 2 - > ;
   enables links for up to three superordinates, reads the data, and makes
   characters 1 and 2 inapplicable when character 0 is in state 0.
 
   Links are off at start: without "xlinks=N" before reading the data, the
   other options of "xlinks" are refused.  Links can be used only with
   discrete characters (not continuous or landmark characters).
 
2. OPTIONS AFTER READING DATA
 
xlinks;          report whether links are enabled (and for how many
                 superordinates), and how penalized combinations are
                 handled
xlinks=;         report the number of superordinates allowed (and whether
                 sets of ambiguous homology are allowed)
xlinks defs;     read definitions in the nested syntax (sections 3 to 8)
xlinks= defs;    read definitions in the single-level syntax (section 9)
xlinks: ...;     user costs of combinations of states (section 10); "xlinks
                 :;" lists them, as "xlinks :" commands
xlinks* ...;     serial homologs (section 11)
xlinks-L;        remove the links of complexes L (their numbers, as "vlinks"
                 shows them): the definitions, user costs and serial
                 homologs of their characters
xlinks];         disable the links defined (they are kept, but no complex
                 is formed: characters are scored one by one)
xlinks[;         enable them again
xlinks<;         skip penalized combinations of states (section 6)
xlinks>;         a combination breaking several penalized rules pays the
                 largest of their penalties
xlinks+;         it pays the sum of their penalties (default)
xlinks&N;        compact recoding on (N=1, default) or off (N=0)
xlinks@N;        use of uninformative states (0, default; 1 or 2)
xlinks@+;        invariant dependent characters count (default)
xlinks@-;        their costs are ignored
xlinks|N;        unobserved applicables: 0 (default) an existing state, 1 a
                 new state; 2 writes new states into the matrix
xlinks==...;     define a set of ambiguous homology (section 15; needs
                 "xlinks=N+" before reading the data)
xlinks=*...;     make the parts of sets inapplicable when a set is absent
   For example, "xlinks;" after "xlinks=5" and reading the data prints:
     Links enabled (up to 5 superordinate characters per dependent character)
     Penalized state-combinations will be summed for all characters
   Options that take a number report the setting in force when the number
   is left out ("xlinks&;").  Definitions accumulate over several "xlinks"
   commands; "xlinks-" removes them.  Every change makes the complexes be
   recoded before the next analysis.  Links are listed with "vlinks".
 
3. DEPENDENCES: THE NESTED SYNTAX
 
   A definition names a superordinate character, the states that make the
   rule apply, and, between "<" and ">", the dependents with the states
   they can take then:
 
     xlinks C : S < D T > ;
 
   reads: when character C is in state(s) S, character D can only be in
   state(s) T.  T can be "-": then D is inapplicable (it has no state).
   For example, with character 0 "tail" (0 absent, 1 present) and
   character 1 "tail colour" (0 red, 1 black):
 
     xlinks 0 : 0 < 1 - > ;
 
   makes the colour of the tail inapplicable when the tail is absent.
   Under the other states of C, D is applicable and can take any of its
   states: a combination with tail absent and some colour, or tail present
   and no colour, is not allowed.
 
   Characters and states are given by number, or by name (when names are
   defined with "cnames"; any unambiguous beginning of a name will do, and
   a name must be followed by a blank before any symbol; a name that begins
   another one, as "tail" begins "tail_colour", is ambiguous):
 
     cnames {0 tail absent present; {1 colour red black; ;
     xlinks tail : absent < colour - > ;
 
   States:
     S T      a state (number, name, or the symbol of DNA or protein data,
              or of characters of more than 10 states), or several,
              one after another (0 1 2)
     -        inapplicable (no state); may be listed with states after ":"
              (the rule then applies to those states or inapplicability)
     ?        every state of the character
     ~S       every state but S ("~" can't be used with "-" or "?")
 
   Several dependents may go in one block, joined by "&", each with its
   states (or each in a block of its own after the same condition):
 
     xlinks 0 : 0 < 1 - & 2 - & 3 - > ;
     xlinks 0 : 0 < 1 - > < 2 - > < 3 - > ;
 
   both make characters 1, 2 and 3 inapplicable when character 0 is in
   state 0.  (A number after the states of a dependent would be read as
   one more state of it: "< 1 - 2 - >" is wrong.)
   A dependent can be a superordinate itself, with a block of its own,
   nested up to 16 levels:
 
     xlinks 0 : 0 < 1 - & 2 - >
            0 : 1 < 1 0 1 : 0 < 2 - > > ;
 
   reads: with character 0 in state 0, characters 1 and 2 are inapplicable;
   with character 0 in state 1, character 1 can take states 0 or 1, and when
   it is in state 0, character 2 is inapplicable.  In a nested block, the
   states after the dependent are the states it can take under the
   enclosing condition, and the states after ":" those that make its own
   block apply.  A dependent given with "!" right after it ("1 ! : 0 <...")
   does not depend on the enclosing condition; it only leads its own block.
   A dependent can be given only once in a block (give its states the first
   time it is named).
 
   Definitions of several superordinates follow one another in one
   command, which ends with ";".  At the top level, every character needs
   ":" and its states (or a change, "/", section 8): "xlinks 0 1 < ..."
   is refused ("Did you mean ":"?").  A block with no determining states,
   "< ... >" after a dependent named without ":", applies when that
   dependent is inapplicable (with a warning).
 
   The rules apply in both directions: a dependent with a state can't go
   with a superordinate state that makes it inapplicable, and so on.  A
   character can't depend on itself.
 
4. CONDITIONS ON SEVERAL CHARACTERS
 
   A condition may join several superordinates with "&" (and), "|" (or)
   and parentheses:
 
     xlinks 0 : 1 & 4 : 1 < 5 - > ;
     xlinks ( 0 : 0 | 4 : 0 ) & 6 : 2 < 7 0 > ;
 
   The first makes character 5 inapplicable when characters 0 and 4 are
   both in state 1; the second lets character 7 take only state 0 when
   character 0 or 4 is in state 0 and character 6 is in state 2.  Up to N
   superordinates ("xlinks=N") can enter one condition.  The same
   condition can be followed by several blocks ("< ... > < ... >",
   "< ... > [ ... ]"); a new superordinate term starts a new condition.
   A condition can't start with "&" or "|".
 
5. GROUPS OF SUBORDINATES ("{ }")
 
   After a condition, a group in braces (in place of "< >") states a
   condition on two or more subordinates together, instead of on each one
   alone:
 
     xlinks 0 : 1 { 1 0 & 2 0 | 1 1 & 2 1 } ;
 
   reads: when character 0 is in state 1, characters 1 and 2 must be in
   the same state (both 0, or both 1).  Each character of a group must be
   given with some state (not "-"); "&", "|" and parentheses join them.
   A group needs two or more subordinates (use "< >" for one), and each
   term of the group counts towards N ("xlinks=N"): the example needs
   "xlinks=4" at least.  A group can't follow a change ("/").
   In the single-level syntax (section 9), an inapplicable term of a group
   may be followed by "!" and states: the states that the character can't
   take when it becomes applicable ("can't start as").
 
6. PENALIZED RULES
 
   A number with "+" right after the "<" (or "{") makes the rules of the
   block penalized instead of absolute: combinations that break them are
   allowed, but transformations into or out of them cost the penalty more:
 
     xlinks 0 : 0 <+3 1 - > ;
 
   lets character 1 have a state while character 0 is in state 0, at an
   extra cost of 3 for each change into or out of such a combination.  A
   "-" and a number gives a reward (a negative penalty).  Rules without a
   penalty are hard: combinations breaking them are never allowed.
   When a combination breaks several penalized rules:
     xlinks+;     the penalties are summed (default)
     xlinks>;     the largest penalty is used
     xlinks<;     penalized combinations are skipped (as if the rules were
                  hard)
   Total costs of a transformation below 1 are raised to 1 (with a
   warning).
 
7. DYNAMIC LINKS ("[ ]" AND "[[ ]]")
 
   A dynamic link changes the cost of a transformation of one character
   when a condition holds, instead of restricting its states:
 
     xlinks 0 : 1 [ +2 3 0 > 1 ] ;
 
   reads: when character 0 is in state 1, changing character 3 from state
   0 to 1 costs 2 more.  The sign ("+" or "-") is required, and the number
   can't be 0; "-" makes the change cheaper.  The states of the dependent
   are "from > to", or "to < from" for the change backwards.  The condition
   is tested at the descendant node of the branch; with "[[ ... ]]" it must
   hold at both the ancestor and the descendant:
 
     xlinks 0 : 1 [[ -1 3 0 > 1 ]] ;
 
   The from and to states must differ.  A dynamic link does not make a
   character inapplicable, and the dependent can be any character of the
   complex.  When a dynamic link with a negative extra cost would make a
   path of changes cheaper than a direct change (breaking the triangle
   inequality), its cost is corrected, with a warning.
 
8. CHANGES AS CONDITIONS ("/")
 
   At the top level, a superordinate can be given as a change instead of
   states: "/" with the from-states, ">" and the to-states (or "to <
   from"):
 
     xlinks 0 / 0 > 1 [ +5 3 1 > 0 ] ;
 
   reads: when character 0 changes from 0 to 1 along a branch, changing
   character 3 from 1 to 0 along the same branch costs 5 more.  After a
   change only dynamic links ("[ ]") can follow, and the change can't be
   enclosed in "< >".  A change must be between different states.
 
9. THE SINGLE-LEVEL SYNTAX ("xlinks =")
 
   "xlinks =" followed by definitions reads one level of rules, without
   nesting, with some forms of its own:
 
     xlinks = 0 0 < 2 - > ;
 
   (after "xlinks =", the states follow the character without ":"): when
   character 0 is in state 0, character 2 is inapplicable.  A block with
   one dependent is an ordinary dependence; a block with two or more
   characters is a group (as "{ }"), in which inapplicables may be used
   as conditions:
 
     xlinks = 0 0 < 2 - ! 0 > ;
 
   makes character 2 inapplicable when character 0 is in state 0, and, when
   character 2 becomes applicable again, it can't start in state 0.
   Comparisons between characters:
 
     xlinks = 3 = 4 < 5 - > ;
 
   makes character 5 inapplicable when characters 3 and 4 are in the same
   state; "3 ! 4" (or "3 = 4 ! 6") when they differ (one "!" at most in a
   chain, and no character twice).  With sets of ambiguous homology,
   "C @ H" (or "C @! H") holds when character C is (is not) homologized
   with character H, and "<< set rules >>" gives rules for all the base
   characters of a set (section 15).
   Blocks can't be nested in this syntax; "{ }" is not used (a block of
   two or more characters is already a group).
 
10. USER COSTS OF COMBINATIONS ("xlinks :")
 
   Costs can be given for particular transformations between combinations
   of states of the characters of a complex:
 
     xlinks : 0 0>1 1 ->0 = 3 ;
 
   reads: changing character 0 from 0 to 1 while character 1 goes from
   inapplicable to state 0 costs 3 (in place of the costs of the members).
   Each entry is a character and its change: from-state ">" to-state (or
   to "<" from); a state is a number or name, "-" (inapplicable), or "?"
   (any state); only single states.  After "=":
     N      the cost of the transformation (it applies only when the
            characters named are all the members of the complex)
     +N     a penalty added to the cost of the members
     -N     a reward subtracted from it
   Several records follow one another; ";" ends the command.  A record
   can't name a character twice, nor give a cost between two identical
   combinations; it can have up to 24 characters.  Each character can own
   up to N records ("xlinks=N").  Two records matching the same
   transformation are refused ("Cannot specify multiple sets of costs for
   the same transformation!").  Characters joined by user costs belong to
   one complex even without rules.
     xlinks : ;       lists the user costs, as commands
 
11. SERIAL HOMOLOGS ("xlinks *")
 
   Serial homologs are characters that tend to change together (the same
   feature on several segments, say).  Their joint changes are discounted:
 
     xlinks * 3 4 5 / 4 ;
 
   makes characters 3, 4 and 5 serial homologs: beyond 4 steps in the same
   direction on one branch, the further joint steps are discounted.  Without
   "/V" the limit is set automatically (which needs weights of 2 or more for
   the characters).  Before the characters, "(S)" gives states for which
   the homologs must form contiguous streaks:
 
     xlinks * (1) 3 4 5 6 ;
 
   The discount is counted separately for increases and decreases of
   additive homologs; with a limit of 4, five homologs changing together
   by one step cost 4 in place of 5.
   Serial homologs need at least two characters, none twice; up to N
   ("xlinks=N").  A limit not above the weight of the first homolog gives
   a warning (it can break the triangle inequality).  Resampling gives
   serial homologs equal weights.
 
12. RECODING OPTIONS
 
   xlinks&1;   compact recoding (default): members that become inapplicable
               under the same conditions, govern no other character, and
               do not show every combination of their states, are recoded
               with rules of their own, giving fewer recoded states
   xlinks&0;   enumerate every combination of states
   xlinks@0;   use every combination of the states of uninformative
               nonadditive characters (default)
   xlinks@1;   unseen combinations of unique states are skipped (with 3 or
               fewer dependents of one superordinate this does not change
               tree scores, but may hide some most parsimonious
               reconstructions; with 4 or more it may overestimate scores)
   xlinks@2;   unique states are combined with those of other taxa with
               uninformative states (this should not change scores, but may
               hide some reconstructions)
   xlinks@+;   invariant dependent characters count as informative (default)
   xlinks@-;   their costs are ignored
   xlinks|0;   a missing entry of a character that must be applicable is
               one of the states observed: it may cost homoplasy (default)
   xlinks|1;   it may be a new state, of its own, which costs no homoplasy
   xlinks|1=L; the same, and mark characters L for it ("- L": unmark
               them; switching "|1" on marks every character first);
               "xlinks|1=;" shows which characters are marked
   xlinks|2;   write such new states into the matrix: each missing entry
               of a dependent that must be applicable gets a new state
               (states beyond the capacity of the cells stay missing)
               "xlinks|2=L;" does it only for characters L.  Only
               nonadditive, non-Sankoff dependents that some rule makes
               inapplicable are changed, and the setting returns to 0;
               the minimum and maximum steps are then recalculated.
   The settings of "&", "@" and "|" take effect the next time the
   complexes are recoded; "vlinks!" shows their effect on the recoded
   states (with "&0", every combination of the members appears).
 
13. HOW COMPLEXES ARE RECODED AND SCORED
 
   Characters joined by rules, user costs or serial homologs form a
   complex (numbered from 0, in the order of their first characters).  Only
   active characters count.  The legal combinations of the states of the
   members are enumerated: they are the recoded states of the complex
   ("vlinks!" lists them, "vlinks!!" counts them).  Then the cost of
   changing from each recoded state to each other is calculated ("vlinks="
   lists the costs):
     - each member that changes costs as it would alone (its weight; for
       additive characters the states between; for Sankoff characters the
       cost of the change);
     - a member that becomes applicable (arises) costs one weighted step
       (an additive one, its minimum steps; a Sankoff one, its largest
       cost); a member that becomes inapplicable costs nothing;
     - user costs, penalties, rewards, dynamic links and the discounts of
       serial homologs are added;
     - a total below 1 is raised to 1 (with a warning), and the table is
       checked against the triangle inequality (a path of changes cheaper
       than the direct change is reported, and dynamic links that cause it
       are corrected).
   For example, with wings (absent, present) and their colour (red, blue)
   and shape (round, square), both inapplicable without wings, and colour
   and shape seen only together in the data (compact recoding):
 
     Complex 0 (3 chars., yields 3 states, 3 steps is no homoplasy):
     State  wings      wing_colou wing_shape
         0  absent     ----       ----
         1  present    red        round
         2  present    blue       square
 
     Complex 0, costs:
     from\to    0   1   2
        0       0   3   3
        1       1   0   2
        2       1   2   0
 
   Gaining the wings costs 3 (wings, and colour and shape arising), losing
   them 1 (only the wings change), and changing colour and shape together
   2.  "3 steps is no homoplasy" is the minimum cost of the complex: each
   member changing once.
   The complex is optimized as one Sankoff character, with the members'
   steps and states reported from its recoded states: scores, reports,
   reconstructions, searches and supports count complexes (intersection
   node clusters, "bbreak: inters", cannot be used with them, and some
   options of other commands are refused with links: they say so).
   "xlinks]" disables the links, so that the characters are analysed one
   by one.
   The number of recoded states is limited by the cell width ("nstates":
   up to 32 states); a complex with more legal combinations is refused.
 
14. TERMINALS THAT BREAK THE RULES
 
   Every terminal taxon must fit some legal combination of its complex
   (missing entries fit any state).  The checks before the optimization of
   trees stop when terminals break the rules, listing them with the
   changes they would need; correct the data, make the rule penalized, or
   remove it.  "vlinks/" lists such terminals (">G": puts them in taxon
   group G), and "vlinks|" replaces their combinations with legal ones
   chosen at random.
   A terminal whose superordinate is missing or ambiguous in the outgroup
   gives a warning, as the homoplasy of its dependents can then be
   evaluated only imprecisely: score the outgroup, or choose another one.
 
15. SETS OF AMBIGUOUS HOMOLOGY ("xlinks ==")
 
   A set of ambiguous homology
   groups characters whose correspondence is open: parts (fingers, segments)
   of known identity form the base groups, and the parts of later levels
   must each be homologized with one of the base groups, character by
   character (the first character of a group with the first of another,
   and so on).  The set is defined after "xlinks=N+" before reading data:
 
     xlinks=3+ ; proc mydata.tnt ;
     xlinks == {a} 0 1 / {b} 2 3 = {c} 4 5 ;
 
   makes characters 0-1 (group a) and 2-3 (group b) the base groups, and
   characters 4-5 (group c) a part to homologize with a or with b (or with
   none, a or b being then absent).  Options right after "==": ">" a
   non-invertible set, ">>" non-invertible and adjacent, "(name)" the
   name of the set.  "[k]" after the name of a base group gives the cost of
   the part arising; "[k:A ...]" in a later group, the cost of its
   homologizing with base group A; "!" and base groups after the
   characters of a group, the groups it can never be homologized with.
   Up to 5 levels (see "hambaln").  "xlinks =* sets;" makes the parts of
   the sets inapplicable when a set is absent.  Rules can name sets in the
   single-level syntax ("<< set ... >>") and homologies ("C @ H").  Costs
   between parts of later levels are given with "cost >>".  "hambaln"
   fixes one alignment in the matrix.
 
16. LINKS AND OTHER COMMANDS
 
   vlinks       lists the links, complexes, recoded states and costs
   cnames       names characters and states, to use them in definitions;
                "smatrix &" turns characters named with "sup_" and "sub_"
                into links when links are enabled (then save them with
                "vlinks*")
   ccode        the activity, weights, additivity and Sankoff costs of the
                members are read when complexes are recoded: an inactive
                character leaves its complex, and a weight of 0 does not
   costs        Sankoff costs of members are used in the costs of the
                complex
   hambaln      fixes one alignment of a set of ambiguous homology
   vodu, xvodu  under implied weighting a complex is weighted as a whole,
                from the homoplasy of the complex rather than that of
                each member
   Some operations are refused while links are in force (they say so).
   Links belong to the data: reading new data makes new (empty) link
   tables, with the N of the last "xlinks=N".
 
TIPS AND COMMON MISTAKES
 
   - Enable links ("xlinks=N;") before reading the data; N must cover the
     largest number of superordinates of any condition (and of terms in a
     group, and of definitions of one character).
   - Dependents in a block are joined with "&" ("< 1 - & 2 - >"); without
     it, the next number is read as a state of the dependent before it.
   - At the top level every superordinate needs ":" and its states; in a
     block, the states right after a dependent are the states it can take,
     and ":" introduces those that make its own block apply.
   - Names must be followed by a blank before any symbol ("tail : absent"
     rather than "tail:absent"); a name that begins several names is
     refused: give more of it, or the number.  Names that begin with one
     of the symbols of the syntax can't be used (use numbers then).
   - In the matrix, "-" in discrete characters is a missing entry: what
     is inapplicable follows from the rules, not from the matrix.
   - Many characters in one complex can give very many combinations:
     "vlinks!!" counts them before any analysis.  Compact recoding
     ("xlinks&1", the default) reduces them when the data allow.
   - A character can be in one complex only: definitions that join two
     complexes merge them.
   - "xlinks-" takes the numbers of complexes, not of characters ("vlinks-"
     shows which characters form each complex).
   - After "xlinks]" the definitions are kept but unused; "xlinks[" brings
     them back.
 
17. EXAMPLES
 
   Presence and colour of wings, the colour inapplicable without wings:
     xlinks 0 : 0 < 1 - > ;
   The same with names:
     cnames {0 wings absent present; {1 wing_colour red blue; ;
     xlinks wings : absent < wing_colour - > ;
   Colour and shape of wings, both depending on the wings, and the shape
   only rounded when the wings are red:
     xlinks 0 : 0 < 1 - & 2 - > 1 : 0 < 2 0 > ;
   Two characters that must be equal when a third is in state 1 (a group):
     xlinks 5 : 1 { 6 0 & 7 0 | 6 1 & 7 1 } ;
   A weaker rule, costing 2 extra steps when broken:
     xlinks 0 : 0 <+2 1 - > ;
   A change of character 3 from 0 to 1 twice as costly when character 2 is
   in state 1 at the descendant node:
     xlinks 2 : 1 [ +1 3 0 > 1 ] ;
   A user cost: losing the wings (0 from 1 to 0) while the colour goes from
   blue to inapplicable costs 3 in all:
     xlinks : 0 1>0 1 1>- = 3 ;
   Serial homologs on four segments, discounted beyond 3 joint steps:
     xlinks * 10 11 12 13 / 3 ;
   Listing and checking:
     vlinks ;               what the links say
     vlinks ! ;             the recoded states of each complex
     vlinks = ;             their costs
   Removing the links of complex 0:
     xlinks - 0 ;
 
   A whole session, with names:
     xlinks=3 ;
     proc mydata.tnt ;
     cnames {0 wings absent present; {1 wing_colour red blue;
            {2 wing_shape round square; ;
     xlinks wings : absent < wing_colour - & wing_shape - > ;
     vlinks - ;
   gives
     Summary:
       One Complex of linked/inapplicable characters
         Complex 0: 0, 1, 2,
   and "vlinks ;" reads the rules back:
     Complex 0 (3 characters), conditions:
     Char. 1 wing_colour
       is inapplicable...
               when
               ch. 0 wings has
                   absent
     Char. 2 wing_shape
       is inapplicable...
               when
               ch. 0 wings has
                   absent
   ("vlinks !" and "vlinks =" then give the tables of section 13.)
   A rule restricting states, and a block under it:
     xlinks 0 : 1 < 1 0 1 : 0 < 2 - > > ;
   lists as
     Char. 1 wing_colour
       Can only have state(s):
           red      blue
               when
               ch. 0 wings has
                   present
     Char. 2 wing_shape
       is inapplicable...
               when
               ch. 1 wing_colour has
                   red
   A group:
     xlinks 0 : 1 { 1 0 & 2 0 | 1 1 & 2 1 } ;
   lists as
       Char. 1 wing_colour must have
            red
       AND
       Char. 2 wing_shape must have
            round
       OR
       Char. 1 wing_colour must have
            blue
       AND
       Char. 2 wing_shape must have
            square
               when
               ch. 0 wings has
                   present
   A dynamic link:
     xlinks 0 : 1 [ +2 3 0 > 1 ] ;
   lists as
     Char. 3 tail
       changes  short  ->  long  costs +2
               when
               ch. 0 wings has
                   present
   User costs:
     xlinks : 0 1>0 1 1>- = 1 ;
     xlinks : ;
   writes
     xlinks :
          wings      present  >  absent
          1          blue  >  -
          = 1 ;
   A character with three states, its dependent inapplicable under state 0
   and restricted to its first two states under state 2:
     xlinks 4 : 0 < 5 - > 4 : 2 < 5 0 1 > ;
   The same dependent inapplicable under state 0 or when character 3 is in
   state 1:
     xlinks 4 : 0 | 3 : 1 < 5 - > ;
   A state list with "~" and "?":
     xlinks 4 : ~0 < 5 ? > ;    (5 applicable, in any state, when 4 isn't 0)
   Unobserved applicables as new states, but in characters 3 and 4 (the
   option applies first to every character; "-" takes characters out):
     xlinks |1 = - 3 4 ;
     xlinks |1 = ;              shows which characters have it
 
18. MESSAGES
 
   "To read links, you must enable links before reading data"
        links were not enabled with "xlinks=N" before reading the data
   "No character can have more than N superordinate characters"
        increase N with "xlinks=N" before reading the data
   "You cannot describe more than N conditions for a subordinate
    character (change with "xlinks=N", prior to reading data)"
   "A character can't be subordinate to itself!"
   "You must specify some state (or inapplicable)"
   "Specified a superordinate character but not subordinates!"
        a condition was not followed by "<", "{" or "["
   "Cannot specify dependences using names; character names are
    undefined or use the wrong format"
        give numbers, or names that don't begin with a symbol
   "Name ... corresponds to more than one character"
        give more of the name, or the number
   "Links can be defined only for discrete characters"
   "Maximum depth of character hierachies is 16"
   "Use "{ }" to specify a condition for two or more subordinates"
   "For changes in transformation costs, must indicate a change in states"
   "Cannot specify multiple sets of costs for the same transformation!"
   "Individual costs can be defined for complexes with up to 24 characters"
   "No linked character(s) specified!"   (serial homologs)
   "Cannot run "xlinks" command when iterating reconstructions!"
   "You cannot specify states to be taken by a character with no
    superordinate(s)! Did you mean ":"?"
        at the top level, states follow ":"
   "Cannot specify inapplicable AND some state(s); one or the other"
        "-" and states together (allowed only after ":")
   "Cannot specify allowable states for the same character twice"
        a dependent named twice in one block: give its states once
   "You just stated that character N does not depend on superordinate(s)
    Then, you cannot specify states for it!"   (after "!")
   "Cannot start a condition with "&"!" (or "|")
   "Changes can influence others only at the top level"
   "When following a change in superordinate, only "[ ]" is valid"
   "Must do from > to = extra (or <, for backwards costs)"
   "Penalty can be positive or negative, but it can't be zero!"
   "Expected "+" or "-" after "["", "Must close with "]"",
   "Links opened with "[[" must be closed with "]]""
   "With "{ }", you MUST specify some state(s) for each character
    (inapplicables are not allowed as conditional!)"
   "When using "xlinks=", you cannot nest dependences"
   "Cannot have more than one "!" (=not) symbol in one string of characters"
   "Comparing a character with itself makes no sense..."
   "Error --too many closing parentheses in condition" (or "need closing")
   "No state N in char. C" / "No recognizable state name given..."
   "Sorry, cannot use "~" together with "-" for lists of states"
   "For specific costs, must specify single states for each member of the
    complex!"                                  (user costs)
   "You cannot define a cost for two identical sets of states!"
   "Cannot include a character twice in a user cost!"
   "Current settings allow up to N individual costs per character"
   "Cannot repeat serial homologs"
   "Give number of joint steps beyond which cost is reduced"
   "No character can depend on more than 32 superordinate characters"
        (before reading data)
   "No complex specified for un-linking", "No complex N"   ("xlinks-")
   "You cannot view links unless you have read data and allowed links"
        ("vlinks")
   Warnings:
   "You did not specify any states to restrict subordinates; condition
    for subordinates will be applied when superordinate is inapplicable"
   "Total transformation costs below 1 are not allowed ..."
   "For parsimony, reducing steps to joint changes in serial homologs
    starting from low numbers of steps is allowed only to test its
    effect! ..."
   "Some characters (e.g. N, determining applicability of M) are missing
    or ambiguous in outgroup taxon ..."
   An error ends the command; the definitions completed before it stay.
 
19. LIMITS
 
   Superordinates per character, definitions per character, user costs
   per character, serial homologs per set: N of "xlinks=N" (at most 32).
   Depth of nested blocks: 16 levels.  Characters in a user cost: 24.
   Recoded states of a complex: the states of the cells ("nstates").
   Levels of a set of ambiguous homology: 5 (see "hambaln").
   Sets of ambiguous homology: up to a third of the number of characters.
   A complex may hold any number of characters; its recoded states must fit.
 
20. SUMMARY OF THE SYNTAX
 
   xlinks [=] definition definition ... ;
   definition:   condition block [block ...]
   condition:    term, or terms joined by "&", "|" and parentheses
   term:         char : states          the states that make the rule apply
                 char / states > states a change (top level, before "[ ]")
                 char states            (after "xlinks =", no ":")
                 char = char [= char ...] [! char]   (after "xlinks =")
                 char @ char, char @! char           (homologies, sets)
   block:        < [+N|-N] dependents >       dependences
                 { [+N|-N] subordinates }     a group (nested syntax)
                 [ +N|-N char states > states ]     a dynamic link
                 [[ +N|-N char states > states ]]   at both ends
   dependent:    char states [: states block]  states it can take; ":" and
                                               a block of its own
                 char - [: states block]       inapplicable
                 char ! : states block         not depending, leading a
                                               block
                 dependents joined by "&" (and "|", parentheses)
   subordinates: char states, joined by "&", "|" and parentheses
   states:       state [state ...], "-", "?", "~states"
   state:        number, name, or symbol
   char:         number or name
   xlinks : char from>to [char from>to ...] = [+|-]N [char ...] ;
   xlinks * [(states)] char char [char ...] [/ V] ;)zz"},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace zem
