# Extended implied weighting with concavities of their own ("xvodu (", the missing-entry model)
# and a complex of linked characters: the search and "scores" give a set holding the complex,
# and a complex in no set (its own), the same concavity. An inapplicable entry of a member tells as much
# as an observed one; the search packing, which leaves out the states seen in one taxon only,
# took the entries of a member whose states were all such for missing ones, and searched with
# a lower concavity than "scores" and "cscores" report.
export LC_ALL=C
cat >_one_variable.dat <<'DATA'
xread 5 4 t00 410-- t05 300-- t07 200-- t08 23100 ; ccode + 0; ccode + 1; proc/;
DATA
cat >_no_set.dat <<'DATA'
xread 5 7 t00 4100- t05 30110 t07 2110? t08 2301- t09 1200- t10 01111 t11 1001- ;
ccode + 0; ccode + 1; proc/;
DATA
cat >_missing.dat <<'DATA'
xread 5 7 t00 410-- t05 300-- t07 2?0-- t08 23100 t09 1?11? t10 0211? t11 3?10? ;
ccode + 0; ccode + 1; proc/;
DATA
while read -r data links sets; do
    links=${links//_/ }
    echo "=== $data: $links $sets"
    for search in "bbreak=;" "sectsch=rss;"; do
        "$ZEM" bground "log stdout; xlinks=3; vodu=; proc $data; $links
            xvodu =; $sets keep 0; rseed 23; mult=rep 1 hold 1 wagner; $search scores; cscores;
            zzz;" </dev/null |
            awk '/[Bb]est score/ { r = $0; sub(/.*: /, "", r); sub(/\. .*|\.$/, "", r) }
                 /^      0  +[0-9]/ && !s++ { t = $2 }
                 /total adjusted homoplasy/ && !c++ { sub(/ +$/, ""); ct = $NF }
                 END { printf "%-13s reported %s, scores %s, cscores %s\n", search, r, t, ct }' \
                search="$search"
    done
done <<'CASES'
_one_variable.dat xlinks_2:0_<_3_-_>_<_4_-_>; xvodu (; xvodu [ 0 1 2 3 4; vodu 2.5;
_one_variable.dat xlinks_2:0_<_3_-_>_<_4_-_>; xvodu (; xvodu [ 0 1 2 3 4;
_missing.dat xlinks_2:0_<_3_-_>_<_4_-_>; xvodu (; xvodu [ 0 1 2 3 4;
_no_set.dat xlinks_2:0_<_4_-_>; xvodu ( * 0.5;
_no_set.dat xlinks_2:0_<_4_-_>; xvodu ( * 0.5; vodu 2;
CASES
rm -f _one_variable.dat _missing.dat _no_set.dat
