# Every refusal of "costs", in one session (../_session.sh): each command runs after the
# fixture is read again (unseen), and its error ends it ("error"). Then the forms before data,
# each in a background run of its own.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r cmd; do
    setup_case "=== $cmd" "proc _costs.dat;" "$cmd"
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
run_setup_session "macro=; report-;"
echo "=== before data the data forms are refused, the switches are not"
"$ZEM" bground "log stdout; report=; costs <; costs >; costs >>; costs;" </dev/null
echo "status $?"
echo "=== Sankoff characters disabled before reading"
"$ZEM" bground "log stdout; costs <; xread 2 4 A 00 B 11 C 01 D 10; costs 0 = 0>1 2;" </dev/null
echo "status $?"
