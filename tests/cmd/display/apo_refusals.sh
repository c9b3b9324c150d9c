# Every refusal of "apo": each case reads the matrix and trees and runs the commands given, the
# last of which is refused ("error"), in one session (_refusal_cases.sh); the case without
# trees runs alone and ends with status 255.
. ./_refusal_cases.sh
run_cases "proc _apo.dat;" <<'CASES'
apo ! [ ;
apo ] ! 0;
apo ! ;
apo ! 7;
apo ! 2;
apo - ! 0 0;
apo >(256);
apo >(10 ;
collapse 4; apo [;
collapse spr; apo [- ;
collapse tbr; apo > 0 1;
CASES
echo "=== no trees"
"$ZEM" bground "log stdout; proc _apo.dat; keep 0; apo -; zzz;" </dev/null | sed '1,/^[0-9]* trees read/d'
echo "status ${PIPESTATUS[0]}"
