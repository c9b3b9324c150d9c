# The limits of "run" arguments and of the names copied into fixed fields; each refusal ends
# the background run with status 255 before the commands after it.
printf 'quote never read;\n' >_target.run
long_arg=$(printf 'a%.0s' $(seq 1 513))
arg500=$(printf 'b%.0s' $(seq 1 500))
long_name=$(printf 'n%.0s' $(seq 1 160))
long_dir=$(printf 'd%.0s' $(seq 1 159))
cases=(
    "run _target.run $(seq -s ' ' 1 33)"
    "run _target.run $long_arg"
    "run _target.run $arg500 $arg500 $arg500 $arg500 $arg500"
    "run $long_name"
    "rdir $long_dir"
    "rdir"
)
for c in "${cases[@]}"; do
    out=$("$ZEM" bground "log stdout; $c; quote not reached; zzz;" </dev/null)
    echo "status $?: ${out%%$'\n'*}"
done
# The limits are reached exactly: 32 arguments, one of 512 characters, four of 500, a name
# of 159 characters and a run folder of 158 with its "/".
ok_arg=$(printf 'c%.0s' $(seq 1 512))
ok_name=$(printf 'n%.0s' $(seq 1 155)).run
printf 'quote read;\n' >"$ok_name"
ok_dir=$(printf 'd%.0s' $(seq 1 158))
"$ZEM" bground "log stdout; run _target.run $(seq -s ' ' 1 32) ; run _target.run $ok_arg ;
    run _target.run $arg500 $arg500 $arg500 $arg500 ; run $ok_name ; rdir $ok_dir ; zzz;" </dev/null |
    grep -c '^Running'
echo "status ${PIPESTATUS[0]}"
