# "var &" against R's lm (tests/oracle/regression.tsv, made by make_regression_oracle.R): the
# intercept, slope and correlation read back through regalfa, regbeta and regr agree with R's
# to 1e-9, unweighted and weighted.
oracle="$CMD_TESTS/../oracle/regression.tsv"
grep -v '^#' "$oracle" | while IFS=$'\t' read -r name x y w a b r; do
    n=$(echo "$x" | tr ',' '\n' | wc -l)
    script="macro=; macfloat 12; var: x[$n] y[$n] w[$n] ra rb rr; setarray $n x $(echo "$x" | tr ',' ' ');"
    script="$script setarray $n y $(echo "$y" | tr ',' ' ');"
    weights=""
    if [ "$w" != "-" ]; then
        script="$script setarray $n w $(echo "$w" | tr ',' ' ');"
        weights="*w"
    fi
    got=$("$ZEM" bground "log stdout; $script log /dev/null; var & x y $weights; set ra regalfa; set rb regbeta; set rr regr; log stdout;
        quote 'ra' 'rb' 'rr'; zzz;" </dev/null | tail -1)
    echo "$got" | awk -v n="$name" -v a="$a" -v b="$b" -v r="$r" '{
        d = 0; ea[1] = a; ea[2] = b; ea[3] = r
        for (i = 1; i <= 3; i++) { e = $i - ea[i]; if (e < 0) e = -e; if (e > 1e-9) d = 1 }
        print n, (d ? "DIFFERS: " $0 " vs " a " " b " " r : "agrees with lm") }'
done
