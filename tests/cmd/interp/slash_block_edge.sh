# Command files are read in blocks of 4096 bytes. "log", "proc" and "tsave" read a "/" that
# either stands alone (closing) or starts an absolute path; here that "/" falls on each byte
# around the end of the first and the second block, with macros on and off, and every command
# must do its job: the path opened whole, the lone "/" closing, the rest of the file run.
export LC_ALL=C
printf "xread 'four taxa'\n1 4\nt0 0\nt1 1\nt2 0\nt3 1\n;\nproc/;\n" >_four.dat
printf 'quote in sub ; proc/;\n' >_sub.dat
offsets="4094 4095 4096 4097 8191 8192"
# put FILE OFFSET BEFORE AFTER: BEFORE, padded so that the "/" starting AFTER is at OFFSET
put() {
    local n=$(($2 - ${#3} - 1))
    local pad
    printf -v pad '%*s' "$n" ''
    printf '%s\n%s%s' "${pad// /$'\n'}" "$3" "$4" >"$1"
}
files=
expected=
for m in on off; do
    for o in $offsets; do
        put _l$m$o.run "$o" 'log ' "$PWD/_l$m$o.txt; quote logged $m $o; log stdout; quote ok log $m $o; proc/;"
        put _k$m$o.run "$o" 'quote x; log ' "/; log stdout; quote ok log close $m $o; proc/;"
        put _p$m$o.run "$o" 'proc ' "$PWD/_sub.dat; quote ok proc $m $o; proc/;"
        put _q$m$o.run "$o" 'proc ' "/; quote never $m $o; proc/;"
        put _t$m$o.run "$o" 'tsave ' "$PWD/_t$m$o.tre; save; tsave /; quote ok tsave $m $o; proc/;"
        put _u$m$o.run "$o" "tsave *_u$m$o.tre; save; tsave " "/; quote ok tsave close $m $o; proc/;"
        files="$files proc _l$m$o.run; proc _k$m$o.run; proc _p$m$o.run; proc _q$m$o.run;"
        files="$files quote ok proc close $m $o; proc _t$m$o.run; proc _u$m$o.run;"
        expected="$expected"$'\n'"ok log $m $o"$'\n'"ok log close $m $o"$'\n'"ok proc $m $o"
        expected="$expected"$'\n'"ok proc close $m $o"$'\n'"ok tsave $m $o"$'\n'"ok tsave close $m $o"
    done
    [ $m = on ] && files="$files macro-;"
done
"$ZEM" bground "log stdout; macro=; proc _four.dat; tread ((t0 t1)(t2 t3)); $files quote all done; zzz;" \
    </dev/null >_out.txt 2>&1
echo "session status $?"
got=$(tr '\r' '\n' <_out.txt | grep -e '^ *ok ' -e '^all done' -e 'never' | sed 's/^ *//; s/ *$//')
if [ "$got" = "${expected#$'\n'}"$'\n'"all done" ]; then
    echo "every command ran, in order"
else
    diff <(echo "${expected#$'\n'}"; echo "all done") <(echo "$got") | head -20
fi
echo "sub files read: $(grep -c '^in sub' _out.txt)"
bad=0
for m in on off; do
    for o in $offsets; do
        grep -q "^logged $m $o" _l$m$o.txt || { echo "log $m $o: no log"; bad=1; }
        grep -q '^(t0' _t$m$o.tre 2>/dev/null || [ -s _t$m$o.tre ] || { echo "tsave $m $o: no file"; bad=1; }
        tail -c 2 _u$m$o.tre | grep -q ';' || { echo "tsave close $m $o: not closed"; bad=1; }
    done
done
echo "files checked ($bad)"
