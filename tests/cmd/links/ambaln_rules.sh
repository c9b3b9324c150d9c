# Sets of ambiguous homology in the rule checks and the names of aligned characters: on five
# characters (0 and 1 two parts, 2 a later part homologous with one of them; 3 and 4 an
# ordinary complex), "charalnto" in expressions and in scripts over every recoded state of both
# complexes; a terminal scored both in a base part and in the later part fits no recoded state:
# the listing of "vlinks /" (with and without the changes needed), a search stopped by it, and
# the repair of "vlinks |"; the refusals of "charalnto" in one session; then the least branch
# lengths with a rule's dependent in the complex of a set.
export LC_ALL=C
links="xlinks == 0 / 1 = 2; xlinks 3:0 < 4 - >;"
setup="xlinks=3+; proc _ambaln_rules.dat; $links"
twice="xlinks=3+; xread 5 5 t0 00?0- t1 01?11 t2 11?0- t3 0?010 t4 ??111; $links"
cat >_walk.c <<'C'
#include "library_x.h"
int c, s;
void main() {
  for (c = 0; c < 5; c++) {
    printf("char %d, complex %d:", c, isinnuc(c));
    for (s = 0; s <= nucmaxstate(isinnuc(c)); s++) printf(" %d", charalnto(c, s));
    printf("\n"); } }
C
"$ZEM" bground "log stdout; $setup vlinks !; macro=; var: a b c d e f g;
  set a charalnto[2 4]; set b charalnto[2 6]; set c charalnto[2 0]; set d charalnto[0 5];
  set e charalnto[1 3]; set f charalnto[3 0]; set g charalnto[4 99];
  quote 'a' 'b' 'c' 'd' 'e' 'f' 'g';
  runc _walk.c; zzz;" </dev/null 2>/dev/null
echo "status $?"
echo "=== t3 scored in part 0 and in the later part: the listings, then a search"
"$ZEM" bground "log stdout; $twice vlinks /; report =; vlinks /; report -; mult; zzz;" \
    </dev/null 2>/dev/null | sed -n '/^Illegal/,$p'
echo "status ${PIPESTATUS[0]}"
echo "=== the repair, the listing after it and the matrix"
"$ZEM" bground "log stdout; $twice report =; vlinks |; report -; vlinks /; xread *; zzz;" \
    </dev/null 2>/dev/null | sed -n '/^Complex 0/,$p'
echo "status ${PIPESTATUS[0]}"
. "$CMD_TESTS/_session.sh"
while IFS= read -r cmd; do
    setup_case "=== $cmd" "proc _ambaln_rules.dat; $links" "$cmd"
done <<'LIST'
var: x; set x charalnto[2 8];
var: x; set x charalnto[2 -1];
var: x; set x charalnto[5 0];
var: x; set x charalnto[2 0;
runc _state.c;
LIST
cat >_state.c <<'C'
#include "library_x.h"
int n = charalnto(2, 8);
C
run_setup_session "macro=; report-; xlinks=3+;"
new_session
setup_case "=== sets not allowed" "xlinks=3; proc _ambaln_rules.dat;" "var: x; set x charalnto[2 0];"
run_setup_session "macro=; report-;"
# Least branch lengths ("blength") when a rule draws a character into the complex of a set: the
# complex's least cost counts every member, so character 3 is not counted again. By hand, from
# the costs of "vlinks =": the final sets are {0} at (b ...), {3, 5} at (c (d e)), {7, 9} at
# (d e), so the branches cost 2 (to (c (d e))), 2 (to (d e)) and 1 (to d): 5, not above the
# length 6 (counted twice, they made 7).
echo "=== a rule's dependent in the complex of a set: scores and least branch lengths"
"$ZEM" bground "log stdout; xlinks=3+; xread 4 5 a 00?- b 00?- c 11?1 d ??10 e ??11;
  xlinks == 0 / 1 = 2; xlinks 0:0 < 3 - >; tread (a (b (c (d e)))); scores; blength 0; zzz;" \
    </dev/null 2>/dev/null | sed -n '/^Tree lengths/,$p'
