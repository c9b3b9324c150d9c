# Every refusal of "smatrix", in one session (../_session.sh): each command runs after the
# fixture is read again (unseen), and its error ends it ("error"). Then the cases without data
# or without step-matrix characters, each in a background run of its own.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r cmd; do
    setup_case "=== $cmd" "proc _smatrix.dat;" "$cmd"
done <<'LIST'
smatrix =32;
smatrix =1 12>3 1;
smatrix =1 0/1 ;
smatrix =1 0>[1>2] 1;
smatrix +32 0;
smatrix +7 0;
smatrix =1 (Dollo); smatrix +dolly 0;
smatrix =1 (Dollo); smatrix +dollo;
smatrix &;
smatrix ! 1;
LIST
run_setup_session "macro=; report-;"
echo "=== no data"
"$ZEM" bground "log stdout; smatrix;" </dev/null
echo "status $?"
echo "=== Sankoff characters disabled before reading"
"$ZEM" bground "log stdout; costs <; xread 2 4 A 00 B 11 C 01 D 10; smatrix;" </dev/null
echo "status $?"
