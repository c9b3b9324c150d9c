# Every refusal of "cstree": each drawing is read in a background run of its own after the
# fixture; the run shows the message (after the echo of the drawing, once it was read) and
# ends with status 255. "!" stands for a line end and "*" for a blank.
export LC_ALL=C
while IFS= read -r cmd; do
    echo "=== $cmd"
    "$ZEM" bground "log stdout; proc _cstree.dat; $cmd zzz;" </dev/null | tail -n +6
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
cstree 0 ;
cstree 0 < 0 !0-1!!
cstree 0 = !-0-1!!
cstree 0 = !0-1=2!!
cstree 0 = !0-1|2!!
cstree 0 = !0-1-0!!
cstree 0 = !0--1!!
cstree 0 = !0-1!|!!
cstree 0 = !0*1!!
cstree 2 = !0-1-3!!
cstree 2 = !0-1-2-3!!
LIST
echo "=== no data"
"$ZEM" bground "log stdout; cstree;" </dev/null
echo "status $?"
