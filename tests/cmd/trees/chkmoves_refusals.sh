# Every refusal of "chkmoves", a user array too short for the tree among them:
# each case reads _floaters.dat and two trees and runs the command given; a background run
# shows the message and the place, and ends with status 255. The first case has no trees.
export LC_ALL=C
trees="proc _floaters.dat; tread (Out (Drifter (Ape (Bat (Waverer (Cat (Dog (Fox Eel)))))))) *
(Out (Ape (Drifter (Bat (Waverer (Cat (Dog (Fox Eel))))))));"
echo "=== chkmoves; (no trees)"
"$ZEM" bground "log stdout; proc _floaters.dat; chkmoves; zzz;" </dev/null | sed '1,/^Matrix/d'
echo "status ${PIPESTATUS[0]}"
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $trees $case zzz;" </dev/null | sed '1,/^2 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
chkmoves -0 -1;
chkmoves 0 /;
chkmoves 0 \;
chkmoves 0 1 =moves;
macro=; var: moves[17]; chkmoves 0 =moves =moves;
macro=; var: moves[16]; chkmoves 0 =moves;
chkmoves * 0 >3;
chkmoves 0 >3 <4;
chkmoves 0 >32;
chkmoves 0 <;
CASES
