# The scripts of tests/oracle/cscript run with "runc" print what gcc's build of the same C
# printed (stored by tests/oracle/cscript/make_oracle.sh). They run one after the other in one
# ZEM run; a quoted line before each tells whose output follows.
export LC_ALL=C
oracle="$CMD_TESTS/../oracle/cscript"
cmds="log stdout;"
names=()
for src in "$oracle"/*.c; do
    name=${src##*/}
    name=${name%.c}
    cp "$src" "$name.c"
    names+=("$name")
    cmds="$cmds quote ==oracle $name; runc $name.c;"
done
"$ZEM" bground "$cmds zzz;" </dev/null |
    awk '/^==oracle / { out = $2 ".zem"; printf "" >out; next } out { print >out }'
status=0
for name in "${names[@]}"; do
    if cmp -s "$name.zem" "$oracle/$name.out"; then
        echo "$name: same as gcc"
    else
        echo "$name: differs from gcc"
        diff "$oracle/$name.out" "$name.zem"
        status=1
    fi
done
exit $status
