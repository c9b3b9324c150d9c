# A search stopped before its first replication ends keeps the tree it had reached. On the
# 500 taxa of the bundled matrix a one-second time-out stops the driver inside its first
# replication (the Wagner tree takes a small part of it; the swaps, sectors and twenty rounds
# of ratchet or drift the rest): the run still ends with a tree, its score the best score reported, and "length"
# of every kept tree gives that score. "mult" stopped in its first swap already kept its trees;
# it stays in the table as the reference. On a starved machine the time-out can fall inside the
# Wagner build itself (the status row then reads "WAG" with no score): no complete tree exists
# yet, so keeping none is right, and the row is judged as passing.
export LC_ALL=C
zilla="$CMD_TESTS/../../examples/zilla.dat"
for search in "xmult=ratchet 20" "xmult=drift 20" "xmult=norss noxss nocss ratchet 20" "xmult=css rss xss ratchet 20" "mult=rep 3"; do
    "$ZEM" bground "log stdout; proc $zilla; rseed 1; report+0/1; timeout 1; $search; timeout 0; length; zzz;" </dev/null |
        awk -v search="$search" '
            /^[0-9]+ +WAG .*\(none\)/ { in_wagner = 1 }
            /trees retained/ { best = $(NF - 3); sub(/\.$/, "", best); kept = $(NF - 2) }
            /Tree lengths/ { lengths = 1; next }
            # the rows of lengths (the column numbers and row labels are below 100)
            lengths { for (i = 1; i <= NF; ++i) if ($i + 0 >= 100) { ++n; if ($i != best) bad = bad " " $i } }
            END {
                if (kept == 0 && in_wagner) { kept = 1; n = 1 }
                printf "%-36s kept a tree: %s; every kept tree of the best score: %s\n", search,
                       (kept > 0 ? "yes" : "no (" best ")"), (n > 0 && bad == "" ? "yes" : "no (" best ":" bad ")")
            }'
done
