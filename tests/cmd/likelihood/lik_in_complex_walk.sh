# A likelihood computed in the body of "iternucrecs" would pack the data anew and so drop the
# walk's own memory, locked above the packing: it is refused as the optimization of a complex
# is, under equal and under empirical priors, through a named expression, through "mkmap" and
# from the function of a script's walk; the run ends with status 255 after the first body.
export LC_ALL=C
links='xlinks=3; proc _free_complex.dat; xlinks 0:1 < 1 0 1 2 >;
    tread ((t0 t5) ((t1 t6) ((t2 (t4 t7)) (t3 t8))));'
for run in "|set x implik[0];" "lset sprior empirical; |set x mklik[0];" "|mkmap 0 1;"; do
    priors=${run%%|*} body=${run#*|}
    echo "=== ${priors}${body}"
    "$ZEM" bground "log stdout; macro=; $links $priors var: a[2 17] n x; set n 0;
        iternucrecs 0 0 a set n 'n'+1; quote body 'n'; $body endrecs quote not reached; zzz;" \
        </dev/null | sed -n '/^Doing tree/,$p'
    echo "status ${PIPESTATUS[0]}"
done
# the same from a script's walk: its function computes "implik"
printf '%s\n' '#include "library_x.h"' 'double *w[2]; double w0[17], w1[17]; int n;' \
    'int f(double s) { n++; printf("body %d %.6f\n", n, implik(0)); return 1; }' \
    'void main() { w[0] = w0; w[1] = w1; iternucrecs(w, "f", 0, 0); printf("after %d\n", n); }' \
    >walk.c
echo "=== a script's walk"
"$ZEM" bground "log stdout; $links runc walk.c; zzz;" </dev/null | sed -n '/^Macros/,$p' | sed 1d
echo "status ${PIPESTATUS[0]}"
rm -f walk.c
