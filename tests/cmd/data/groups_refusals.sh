# Every refusal of "agroup" and "xgroup", in one session (../_session.sh): each case reads the
# apes again, and its error ends it ("error"); the first cases run before any data are read.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
case_line '=== agroup =0 1 ;' 'agroup =0 1 ;'
case_line '=== xgroup ;' 'xgroup ;'
case_line '=== agroup -0 ;' 'agroup -0 ;'
while IFS= read -r statement; do
    setup_case "=== $statement" "proc _groups.dat;" "$statement"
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
run_setup_session "macro=;"
