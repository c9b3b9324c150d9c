# The intersection filter of the node clusters changes the work, not the result: "bbreak" from
# the same Wagner trees gives the same trees and score with "nointers", "inters", "inters1" and
# "inters2" (on 35 taxa of 16 states and on 20 taxa), and so does "mult" with one tree held.
export LC_ALL=C
swap() {
    printf 'proc %s;\nrseed 3;\nmult=wagner replications 3;\nbbreak: %s;\n%s\n' "$1" "$2" "$3" >case.run
    printf 'tsave *%s; save; tsave/;\n' "$4" >>case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | grep -E '^Best score \(TBR\)'
    echo "status ${PIPESTATUS[0]}"
}
for data in _aria2015.nex _longrich2010.nex; do
    for step in "bbreak;" "mult=tbr replications 4 hold 1;"; do
        echo "=== $data, $step"
        swap "$data" nointers "$step" plain.tre
        for opt in inters inters1 inters2; do
            swap "$data" "$opt" "$step" filtered.tre >/dev/null
            cmp -s plain.tre filtered.tre && echo "$opt: same trees" || echo "$opt: different trees"
        done
    done
done
