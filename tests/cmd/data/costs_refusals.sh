# Every refusal of "costs": each command runs in a background run of its own after the
# fixture is read; the run shows the message and the place and ends with status 255.
export LC_ALL=C
while IFS= read -r cmd; do
    echo "=== $cmd"
    "$ZEM" bground "log stdout; proc _costs.dat; $cmd zzz;" </dev/null | tail -n +6
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
costs 0 = 0>1 2 1/2 3 0>X 5;
costs 0 = 2  >3 1;
costs 0 = A >3 1;
costs 0 = 0>1 ;
costs 0 = *0;
costs 0 = *10001;
costs 0 = *x;
costs 0 = 16>0 1;
costs 0 = 0>[1>2] 1;
costs 0 > 1;
costs <;
costs >> parts a b 3;
LIST
echo "=== before data the data forms are refused, the switches are not"
"$ZEM" bground "log stdout; report=; costs <; costs >; costs >>; costs;" </dev/null
echo "status $?"
echo "=== Sankoff characters disabled before reading"
"$ZEM" bground "log stdout; costs <; xread 2 4 A 00 B 11 C 01 D 10; costs 0 = 0>1 2;" </dev/null
echo "status $?"
