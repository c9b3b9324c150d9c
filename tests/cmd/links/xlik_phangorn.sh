# The log-likelihood of a complex whose rule restricts nothing (character 1 may take every
# state whatever character 0 does) equals the sum of its members' Mk log-likelihoods: "fixlik"
# on a fixed tree with fixed branch lengths, without links, with the complex (transition
# probabilities from the eigen decomposition, without covariation, by the Pade exponential)
# and from the buffered matrices, against the value of phangorn stored in
# tests/oracle/complex_lik_phangorn.txt (make_complex_lik.R): within 1e-6, and within 0.01
# from the buffers (each interpolated probability is within 1e-3 of the exact one).
export LC_ALL=C
want=$(cat "$CMD_TESTS/../oracle/complex_lik_phangorn.txt")
"$ZEM" bground "log stdout; report-; macro=; xlinks=4;
xread 3 8 A 000 B 011 C 102 D 112 E 010 F 121 G 101 H 002;
tread (A (B ((C D) ((E F) (G H)))));
var: x len[15];
loop 0 14 set len[#1] (0.05 + (#1 * 0.03)); stop
set x fixlik[0 len]; quote without links 'x';
xlinks 0:0 < 1 0 1 2 >; lset noxbuffer;
set x fixlik[0 len]; quote eigen 'x';
lset covary no; set x fixlik[0 len]; quote no covariation 'x';
lset covary yes pade; set x fixlik[0 len]; quote pade 'x';
lset eigen xbuffer 30 1.5; set x fixlik[0 len]; quote buffers 'x';
quit;" </dev/null 2>&1 |
    awk -v want="$want" '/^(without links|eigen|no covariation|pade|buffers) [0-9.]+ *$/ {
        v = $NF; d = v - want; if (d < 0) d = -d
        tol = $1 == "buffers" ? 0.01 : 1e-6
        sub(/ [0-9.]+ *$/, "")
        print $0 ": " (d <= tol ? "within " tol " of phangorn" : "DIFFERS from phangorn (" v ")")
    }'
