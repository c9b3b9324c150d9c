# meanval(), sumval() and stddev() against NumPy's mean, sum and sample standard deviation
# (ddof 1) of the lists in tests/oracle/cscript_stats.tsv, and randomlist() against a Python
# reference of the macro generator (cscript_macro_random.tsv): from each seed it takes exactly
# one draw (the next draw of the macro language is the reference's second), and its list is the
# one the expression "randomlist" makes from the same seed. Prints how many values agree and
# each that differs. See tests/oracle/make_cscript_stats_oracle.py.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
{
    printf '#include "library_x.h"\nvoid main() {\n'
    awk -F'\t' 'NR > 1 {
        n = split($2, v, ",")
        printf "  { double x[%d] = {%s};\n", n, $2
        printf "    printf(\"%s %%.17g %%.17g %%.17g\\n\", meanval(x, %d), sumval(x, %d), stddev(x, %d)); }\n", $1, n, n, n
    }' "$oracle/cscript_stats.tsv"
    printf '}\n'
} >_stats.c
cat >_random.c <<'C'
#include "library_x.h"
int v[7]; double w[7];
void main(int argc, char **argv) {
    int seed = atoi(argv[1]), i, same = 1;
    double next;
    zem("macseed %d;", seed);
    randomlist(v, 7);
    next = xval("getrandom[0 32765]");
    zem("macseed %d; set L randomlist[7];", seed);
    varget(w, "L");
    for (i = 0; i < 7; i++) if (v[i] != w[i]) same = 0;
    printf("random %d %.0f %d\n", seed, next, same);
}
C
runs=""
for seed in $(awk -F'\t' 'NR > 1 { print $1 }' "$oracle/cscript_macro_random.tsv"); do
    runs+="runc _random.c $seed; "
done
"$ZEM" bground "log _values.txt; macro=; var: L[7]; runc _stats.c; $runs zzz;" </dev/null >/dev/null 2>&1
echo "session status $?"
awk -F'\t' '
    FILENAME ~ /stats.tsv$/ { if (FNR > 1) { mean[$1] = $3; sum[$1] = $4; sd[$1] = $5 } next }
    FILENAME ~ /random.tsv$/ { if (FNR > 1) next_draw[$1] = $3 % 32766; next }
    function agree(kind, name, got, want,   d) {
        d = got - want; if (d < 0) d = -d
        if (d <= 1e-12 * (want < 0 ? -want : want) + 1e-12) good[kind]++
        else { print "differs: " kind " " name " " got " (expected " want ")"; bad[kind]++ }
    }
    $1 in mean && NF == 4 { agree("meanval", $1, $2, mean[$1]); agree("sumval", $1, $3, sum[$1]); agree("stddev", $1, $4, sd[$1]); seen[$1] = 1; next }
    $1 == "random" {
        if ($3 == next_draw[$2]) good["one draw"]++; else { print "differs: seed " $2 " next draw " $3 " (expected " next_draw[$2] ")"; bad["one draw"]++ }
        if ($4 == 1) good["as the expression"]++; else { print "differs: seed " $2 " list"; bad["as the expression"]++ }
    }
    END {
        for (c in mean) if (!(c in seen)) { print "missing: " c; bad["meanval"]++ }
        n = split("meanval sumval stddev", order, " ")
        for (i = 1; i <= n; i++) printf "%s: %d agree, %d differ\n", order[i], good[order[i]], bad[order[i]]
        printf "randomlist takes one draw: %d agree, %d differ\n", good["one draw"], bad["one draw"]
        printf "randomlist as the expression: %d agree, %d differ\n", good["as the expression"], bad["as the expression"]
    }' "$oracle/cscript_stats.tsv" "$oracle/cscript_macro_random.tsv" FS=' ' _values.txt
