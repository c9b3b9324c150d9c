# Random four-state data on eight taxa, whose branch lengths have many peaks close in height:
# "lik" and "mklik" with one state space of four states compute one model, and both must reach
# its best peak (329.919185, three terminal branches saturated) from any seed; the sweeps from
# the passes' lengths alone end at 331.3 or 331.5.
export LC_ALL=C
for seed in 1 2 3 4 5; do
    printf 'rseed %s: ' "$seed"
    "$ZEM" bground "log stdout; macro=; proc _c03.dat; var: x; rseed $seed; lik;
        lset gstatespace 4; set x mklik[0]; quote mklik 'x'; zzz;" </dev/null |
        grep -E '^Ln lik|^mklik' | sed 's/ (initial error.*//' | tr '\n' ' '
    echo
done
