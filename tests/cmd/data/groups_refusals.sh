# Every refusal of "agroup" and "xgroup": each case runs alone on the apes (a background run
# ends at the first error, status 255); the first cases run before any data are read.
export LC_ALL=C
run_case() {
    printf '%s\n' "$2" >case.run
    echo "=== $2"
    if [ "$1" = data ]; then
        "$ZEM" bground "log stdout; proc _groups.dat; proc case.run; zzz;" </dev/null |
            sed -n '/^Reading from case.run/,$p' | tail -n +2
    else
        "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +2
    fi
    echo "status ${PIPESTATUS[0]}"
}
run_case none 'agroup =0 1 ;'
run_case none 'xgroup ;'
run_case none 'agroup -0 ;'
while IFS= read -r statement; do
    run_case data "$statement"
done <<'CASES'
agroup 0 ;
agroup / ;
agroup = (x) 1 ;
xgroup =32 0 ;
agroup =0 (a.b) 1 ;
agroup =0 (ab 1 ;
agroup =0 1 | ;
agroup =0 1 } ;
agroup =0 [0 +] ;
agroup =0 [0 ;] ;
agroup =0 {nosuch} ;
agroup =0 Chimp ;
agroup =0 :chimp ;
xgroup =0 @mol 4 ;
xgroup =0 @mol wing ;
xgroup =0 2. /0 ;
agroup =0 *8 ;
agroup =0 1 2 >0 *6 ;
agroup =0 1 2 <0 *3 ;
agroup =0 @0 1 ;
tread (Homo_sapiens (Homo_erectus (Pan Pan_paniscus)) (Gorilla (Pongo Hylobates))); agroup =0 @0 ;
tread (Homo_sapiens (Homo_erectus (Pan Pan_paniscus)) (Gorilla (Pongo Hylobates))); agroup =0 @0 13 ;
xgroup =0 @4 ;
xgroup =0 @ ;
xgroup =0 @zzz ;
agroup =0 char wing=1 ;
agroup =0 char 12=1 ;
agroup =0 char 3 1 ;
agroup =0 char 3=Z ;
agroup =0 char 3=[0Z] ;
xgroup =0 len 0 <5 ;
xgroup =0 max 5 ;
xgroup =0 min (1 2) ;
xgroup =0 min (1,2 ;
xgroup =0 type add ;
xgroup =0 type=wide ;
xgroup =0 complex=0 ;
xgroup =0 alnset=first ;
agroup -0 & ;
agroup -nosuch ;
CASES
