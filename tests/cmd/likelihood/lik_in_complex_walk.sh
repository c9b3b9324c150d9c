# A likelihood computed in the body of "iternucrecs" would pack the data anew and so drop the
# walk's own memory, locked above the packing: it is refused as the optimization of a complex
# is, under equal and under empirical priors, through a named expression and through "mkmap";
# the run ends with status 255 after the first body.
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
