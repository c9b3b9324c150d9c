# In the background the bodies of the macro iterators are stopped as the passes of a loop are.
# A stop file "stop_zem_N" made just before an iterator whose bodies would run for ages ends it
# at its first check: the run ends as a stopped loop ends it ("Quitting ZEM...", status 1; the
# "User interrupt..." before it is silent inside the bodies of sprit, tbrit, bandb and
# forfiles) and the file is removed. Past the time-out an iterator ends after the body it
# runs, with the note of loops, and every loop and iterator around it ends after its own pass,
# the inner ones first; one begun in such a pass runs one body; the run goes on. Each ZEM run
# has a time limit of its own, so that an iterator that is not stopped fails the test instead
# of running for ages, and only the first lines of a run are kept. (An inner body that ends
# says "Again reading from" the outer one: those lines are left out.)
export LC_ALL=C
umask 022  # a control file that others may write is not obeyed
cat >_stop.c <<'END'
void main() {
    char name[40];
    sprintf(name, "stop_zem_%d", getpid());
    fclose(fopen(name, "w"));
}
END
# Thirty taxa, each with a state of its own, on a comb: more trees, moves and reconstructions
# than could ever be run through.
{
    echo "nstates 32; xread 'a state of its own in each of 30 taxa' 1 30"
    states=0123456789ABCDEFGHIJKLMNOPQRST
    for i in $(seq 0 29); do echo "T$i ${states:i:1}"; done
    echo ";"
    printf 'tread '
    for i in $(seq 0 28); do printf '(T%d ' "$i"; done
    printf 'T29%s ;\n' "$(printf ')%.0s' $(seq 0 28))"
} >_comb30.run
setup="log stdout; macro=; proc _comb30.run; var: n a[12] b[12] w x y z r[60];"
while IFS='|' read -r name body; do
    echo "=== the stop file: $name"
    timeout 10 "$ZEM" bground "$setup runc _stop.c; $body quote never; zzz;" </dev/null | tail -n 2
    echo "status ${PIPESTATUS[0]}"
    ls stop_zem_* 2>/dev/null || echo "no stop file left"
done <<'END'
combine|combine 12 * a set n 'n'+1; endcomb
travtree|travtree up terms 0 30 w travtree up terms 0 30 x travtree up terms 0 30 y travtree up terms 0 30 z set n 'n'+1; endtrav endtrav endtrav endtrav
iterrecs|iterrecs 0 0 r set n 'n'+1; endrecs
sprit|sprit 0 resetswap; stop
tbrit|tbrit 0 resetswap; stop
bandb|bandb set n 'n'+1; stop
forfiles|forfiles * forfiles * forfiles * forfiles * set n 'n'+1; stop stop stop stop
END
echo "=== the time-out: a combination in a loop, then every iterator in the same pass"
timeout 10 "$ZEM" bground "$setup timeout 1;
    loop 1 3 quote pass #1;
      combine 12 * a set n 'n'+1; endcomb
      set n 0; travtree up terms 0 30 w set n 'n'+1; endtrav quote travelling: 'n' body;
      set n 0; iterrecs 0 0 r set n 'n'+1; endrecs quote reconstructions: 'n' body;
      sprit 0 resetswap; stop
      tbrit 0 resetswap; stop
      set n 0; bandb set n 'n'+1; stop quote generated trees: 'n' body;
      set n 0; forfiles * set n 'n'+1; stop quote files: 'n' body;
    stop quote after the loop; zzz;" </dev/null | sed -n '/^pass 1/,$p' | head -n 40
echo "status ${PIPESTATUS[0]}"
echo "=== the time-out: a combination inside the body of iternucrecs"
timeout 10 "$ZEM" bground "log stdout; macro=; xlinks=3; proc _named_links.dat;
    xlinks 0:0 <1 -> <2 ->; tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));
    var: a[3 11] b[12] n; set n 0; timeout 1;
    iternucrecs 0 0 a set n 'n'+1; combine 12 * b endcomb quote body 'n' goes on; endrecs
    quote complex reconstructions: 'n' body; zzz;" </dev/null |
    grep -v '^Again reading' | sed -n '/^Time-out/,$p' | head -n 40
echo "status ${PIPESTATUS[0]}"
