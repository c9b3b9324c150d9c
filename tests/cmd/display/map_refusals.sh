# Every refusal of "map": each case reads the matrix and trees and runs the commands given, the
# last of which is refused ("error"), in one session (_refusal_cases.sh) where each case puts
# back the collapsing rule 3 of the start, unseen; the case without trees runs alone and ends
# with status 255.
. ./_refusal_cases.sh
run_cases "proc _map.dat; collapse 3;" <<'CASES'
map [ : ;
map : [ ;
map ! [ - ;
collapse spr ; map [ ;
collapse rule 4 ; map [- ;
map [ 2 ;
map [- 0 - 0 ;
map [ / - 0 1 2 3 ;
map - 2;
map - 0 - 0 1 / 0;
map - / - 0 1 2 3;
map - / 4;
map ! / 2;
CASES
echo "=== no trees"
"$ZEM" bground "log stdout; proc _map.dat; keep 0; map; zzz;" </dev/null | sed '1,/^[0-9]* trees read/d'
echo "status ${PIPESTATUS[0]}"
