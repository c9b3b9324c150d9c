# The scripts of tests/oracle/cscript run with "runc" print what gcc's build of the same C
# printed (stored by tests/oracle/cscript/make_oracle.sh).
export LC_ALL=C
oracle="$CMD_TESTS/../oracle/cscript"
status=0
for src in "$oracle"/*.c; do
    name=$(basename "$src" .c)
    cp "$src" "$name.c"
    "$ZEM" bground "log stdout; runc $name.c; zzz;" </dev/null >"$name.zem"
    if cmp -s "$name.zem" "$oracle/$name.out"; then
        echo "$name: same as gcc"
    else
        echo "$name: differs from gcc"
        diff "$oracle/$name.out" "$name.zem"
        status=1
    fi
done
exit $status
