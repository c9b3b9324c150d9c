# Temporary collapsing for consensus agrees with condensing first, under rules 0 to 3, on every
# kind of character alone and on all together, with and without implied weights: the strict
# consensus of the trees found is the same either way.
export LC_ALL=C
consensus() {
    "$ZEM" bground "log stdout; proc _kinds.dat; ccode ] .; ccode [ $1; $2 rseed 3; mult; bb;
                    collapse $3; $4 nelsen; zzz;" </dev/null 2>&1 | sed -n '/^Strict consensus/,$p'
}
for weights in "" "vodu =;"; do
    for kind in "0 1" "2 3 4" "5 6" "7" "8" "9 10 11 12 13" "."; do
        verdict=""
        for rule in 0 1 2 3; do
            a=$(consensus "$kind" "$weights" "$rule" "collapse +;")
            b=$(consensus "$kind" "$weights" "$rule" "collapse -; condense;")
            if [ -z "$a" ] || [ "$a" != "$b" ]; then
                verdict="$verdict rule $rule differs"
                printf '%s\n--- condensed first:\n%s\n' "$a" "$b"
            fi
        done
        echo "characters $kind $([ -n "$weights" ] && echo "(implied weights)" || echo "(equal weights)"):${verdict:- same}"
    done
done
