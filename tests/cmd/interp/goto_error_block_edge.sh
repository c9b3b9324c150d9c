# Command files are read in blocks of 4096 bytes. Each file here holds cases that end with an
# error, each setting a goto-on-error target at the next case; the cases stand around byte
# 8192, and the files differ by a shift of 0 to 120 bytes, so that the block's
# end falls at every place of a case line: in the label the jump looks for, in the line read
# after the jump, between "log" and its "/" name, after the "/" of that name, in a nested
# "proc" (odd cases) or not. Every case must run once, in order, and nothing may be skipped.
# The files are chained: the last case of one jumps to the next file.
export LC_ALL=C
shifts=$(seq 0 1 120)
cases=12
printf 'quote in sub ; proc/;\n' >_sub.dat
padding=$(printf 'label padding_line_that_does_nothing_at_all_but_take_up_some_bytes ;\n%.0s' $(seq 1 110))
set -- $shifts
while [ $# -gt 0 ]; do
    k=$1; shift; next=${1:-}
    f=_f$k.run
    {
        printf 'label start ;\n'
        printf -v shift_text '%*s' "$k" ''
        printf 'label p%s ;\n' "${shift_text// /x}"
        printf '%s\n' "$padding"
        for ((i = 1; i <= cases; ++i)); do
            sub=
            [ $((i % 2)) = 1 ] && sub='proc _sub.dat; '
            printf 'label c%d ; goto [ %s c%d ; log /dev/null; %slog stdout; quote ran %s %d ; nosuchcommand ;\ngoto ] ;\n' \
                "$i" "$f" $((i + 1)) "$sub" "$k" "$i"
        done
        if [ -n "$next" ]; then
            printf 'label c%d ; goto [ _f%s.run start ; nosuchcommand ;\n' $((cases + 1)) "$next"
        else
            printf 'label c%d ; quote all done ; proc/;\n' $((cases + 1))
        fi
    } >"$f"
done
"$ZEM" "log stdout; macro=; proc _f0.run;" </dev/null >_out.txt 2>/dev/null
echo "session status $?"
expected=$(for k in $shifts; do for ((i = 1; i <= cases; ++i)); do echo "ran $k $i"; done; done)
got=$(grep -e '^ran ' -e '^all done' _out.txt | sed 's/ *$//')
if [ "$got" = "$expected"$'\n'"all done" ]; then
    echo "every case ran once, in order, in all $(echo $shifts | wc -w) files"
else
    diff <(echo "$expected"; echo "all done") <(echo "$got") | head -20
fi
