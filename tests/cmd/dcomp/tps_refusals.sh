# The refusals of "dmerge |" (TPS landmark files) and of "dmerge*", in one
# ZEM session. Each faulty file is made here; the file written is left empty. Files without
# any specimen are not TPS files; among TPS files, one without specimens is named.
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
tps() {  # tps NAME TEXT: a TPS file
    printf '%s\n' "$2" >"$1"
}
tps dims.tps 'LM4=1
1 2 3 4
ID=a'
tps key.tps 'LMK=1
1 2
ID=a'
tps counts.tps 'LM=1
1 2
ID=a
LM=2
1 2
3 4
ID=b'
tps dimsdiffer.tps 'LM=1
1 2
ID=a
LM3=1
1 2 3
ID=b'
tps short.tps 'LM=3
1 2
3 4
5'
tps noequal.tps 'LM=1
1 2
ID a'
tps noid.tps 'LM=1
1 2
IMAGE=x.jpg'
tps twolm.tps 'LM=1
1 2
LM=1
3 4
ID=a'
tps semicolon.tps 'LM=1
1 2
ID=a; xwipe'
tps quote.tps "LM=1
1 2
ID=it's"
tps bracket.tps 'LM=1
1 2
ID=a[1]'
tps empty.tps 'IMAGE=x.jpg
COMMENT=no landmarks here'
tps emptyid.tps 'LM=1
1 2
ID=  '
tps good.tps 'LM=1
1 2
ID=a'
for c in "dmerge |out.dat ;" "dmerge |out.dat =dir ;" "dmerge |out.dat missing.tps ;" \
    "dmerge |nodir/out.dat good.tps ;" "dmerge |out.dat good.tps dims.tps ;" \
    "dmerge |out.dat key.tps ;" "dmerge |out.dat counts.tps ;" \
    "dmerge |out.dat dimsdiffer.tps ;" "dmerge |out.dat short.tps ;" \
    "dmerge |out.dat noequal.tps ;" "dmerge |out.dat noid.tps ;" "dmerge |out.dat twolm.tps ;" \
    "dmerge |out.dat semicolon.tps ;" "dmerge |out.dat quote.tps ;" \
    "dmerge |out.dat bracket.tps ;" "dmerge |out.dat empty.tps ;" \
    "dmerge |out.dat empty.tps empty.tps ;" "dmerge |out.dat good.tps empty.tps ;" \
    "dmerge |out.dat emptyid.tps ;" "dmerge * ;"; do
    case_line "=== $c" "$c"
done
case_line "=== no character names" "xread 2 4 a 00 b 01 c 10 d 11 ; dmerge * ;"
case_line "=== nothing to do" "dmerge ; dmerge | ;"
run_session "macro=;"
echo "=== out.dat: $(wc -c <out.dat) bytes"
