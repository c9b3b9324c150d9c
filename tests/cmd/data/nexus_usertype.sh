# Usertypes of an ASSUMPTIONS block and "ctype" with them: "." on the diagonal reads 0 (the
# diagonal is 0 whatever is written), "i" is the forbidden cost 1000, "-" is 0; the costs go
# to the characters named. Then the refusals, each ending the background run.
export LC_ALL=C
run() {
    echo "=== $1"
    printf '#NEXUS\nbegin assumptions;\n%s\nend;\n' "$2" >_case.nex
    "$ZEM" bground "log stdout; proc _nexus_ten.nex; proc _case.nex; $3 zzz;" </dev/null |
        sed -n '/^Reading file _case.nex/,$p'
    echo "status ${PIPESTATUS[0]}"
}
run "dots, i, dashes and a diagonal of 9" 'usertype sym = 3 [states] 0 1 2
  [0] . 2 i
  [1] 1 9 -
  [2] 3 3 . ;
usertype "two words" (stepmatrix) = 2 1 3 . 2 1 . ;
ctype '"'two words'"': 1-2, ord: 3, '"'two words'"': 4;' 'smatrix; ccode; costs 0 3;'
run "a usertype named in a later block" 'usertype  tv = 4 0 1 2 3
 . 1 2 1
 1 . 1 2
 2 1 . 1
 1 2 1 . ;
end; begin paup; ctype tv: 5;' 'costs 4;'
run "no name" 'usertype = 2 0 1 . 1 1 . ;'
run "no equals sign" 'usertype u 2 0 1 . 1 1 . ;'
run "too many states" 'usertype u = 32 0 1 2 3;'
run "a symbol of no single state" 'usertype u = 2 0 ? . 1 1 . ;'
run "a cost that is no number" 'usertype u = 2 0 1 . x 1 . ;'
run "a dot off the diagonal" 'usertype u = 2 0 1 . . 1 . ;'
run "a usertype not defined" 'ctype nosuch: 1;'
types=
for i in $(seq 1 33); do types="$types usertype u$i = 2 0 1 . 1 1 . ;"; done
run "thirty-three usertypes" "$types"
rm -f _case.nex
