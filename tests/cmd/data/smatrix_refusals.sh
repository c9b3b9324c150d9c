# Every refusal of "smatrix": each command runs in a background run of its own after the
# fixture is read; the run shows the message and the place and ends with status 255.
export LC_ALL=C
while IFS= read -r cmd; do
    echo "=== $cmd"
    "$ZEM" bground "log stdout; proc _smatrix.dat; $cmd zzz;" </dev/null | tail -n +6
    echo "status ${PIPESTATUS[0]}"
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
echo "=== no data"
"$ZEM" bground "log stdout; smatrix;" </dev/null
echo "status $?"
echo "=== Sankoff characters disabled before reading"
"$ZEM" bground "log stdout; costs <; xread 2 4 A 00 B 11 C 01 D 10; smatrix;" </dev/null
echo "status $?"
