# The refusals of "dmerge". Most come from the files being read, which a session of cases
# cannot go past, so each case has a run of its own (in the foreground, where an error leaves
# the program running): the merged file is dropped and said not to be written, on the log the
# command found (here the standard output).
export LC_ALL=C
printf 'xread 2 4\na 00\nb 01\nc 10\nd 11\n;\nxread 2 4\na 00\nb 01\nc 10\nd 11\n;\nproc/;\n' >two.dat
printf 'tread (a b);\nproc/;\n' >none.dat
printf 'xread 2 4\na 00\nb 01\nc 10\nd 11\n;\n' >noend.dat
while IFS= read -r c; do
    echo "=== $c"
    rm -f m.dat
    "$ZEM" "log stdout; $c" </dev/null 2>/dev/null
    echo "status $? m.dat: $(cat m.dat 2>/dev/null | wc -c) bytes"
done <<'CASES'
dmerge m.dat ;
dmerge m.dat =_merge ;
dmerge m.dat _merge_a.dat two.dat ;
dmerge m.dat _merge_a.dat none.dat ;
dmerge m.dat none.dat _merge_a.dat ;
dmerge m.dat _merge_a.dat noend.dat ;
dmerge m.dat _merge_a.dat missing.dat ;
dmerge nodir/m.dat _merge_a.dat ;
silent =file ; dmerge m.dat _merge_a.dat ;
dmerge ; dmerge * ;
CASES
