# "mklik" under the Mkv correction on the ladder tree of _mk.dat, whose lengths have several
# peaks (terminal branches saturated or at about 0.7): the value reached must not depend on the
# seed of the passes' starting lengths.
export LC_ALL=C
for seed in 1 2 3 4; do
    printf 'rseed %s: ' "$seed"
    "$ZEM" bground "log stdout; macro=; proc _mk.dat; var: x; lset mkv; rseed $seed;
        set x mklik[0]; macfloat 5; quote 'x'; zzz;" </dev/null | tail -1
done
