# Fusing inside "xmult" stops at the give-up score: as soon as a fused tree reaches it, that
# tree joins the hit and the fusing ends. On 56 taxa of Loconte 1991 (seed 3: four
# replications of 553, 551, 553 and 551 steps that fusing takes to 548) and on 35 taxa of
# Aria 2015 (seed 3: 136, 136, 138 and 137; fusing reaches 135), without multiplying the trees
# by fusing afterwards. For each give-up score: the scores of the replications and the fused
# tree kept (the same search with "keepall"), the best score reported, whether it is at or
# below the give-up score and every tree retained of it ("scores" of each), and whether the
# search examined fewer rearrangements than the same search without a give-up score (the
# fusing that went on past the bound is not done). A give-up score the first replication
# already reaches ends the hit there, with no fusing.
export LC_ALL=C
loconte=$CMD_TESTS/parallel/_sector_loconte56.dat
aria=_aria2015.nex
search() {
    "$ZEM" bground "log stdout; report-; proc $1; hold 100; rseed 3; xmult=noconsense
replications 4 hits 1 norss noxss nocss fuse 3 nohybrid nomultiply $2; scores; zzz;" </dev/null
}
# summary OUTPUT: "rearrangements best retained kept-scores..."
summary() {
    awk '/^Total rearrangements examined/ { r = $4; gsub(/[,.]/, "", r) }
         /^Best score:/ { b = $3; sub(/\.$/, "", b); n = $4 }
         /^Tree lengths/ { t = 1; next }
         t && NF > 1 && $1 ~ /^[0-9]+$/ && $2 + 0 >= 100 { for (i = 2; i <= NF; ++i) s = s " " $i }
         END { print r, b, n s }'
}
while read -r name data giveup; do
    read -r r0 b0 n0 _ <<<"$(search "$data" "" | summary)"
    read -r rk bk nk kept <<<"$(search "$data" "giveupscore $giveup keepall" | summary)"
    read -r r b n scores <<<"$(search "$data" "giveupscore $giveup" | summary)"
    bad=""
    for s in $scores; do [ "$s" = "$b" ] || bad="$bad $s"; done
    echo "$name, give-up score $giveup: trees of the hit (keepall): $kept"
    echo "  best score $b (without a give-up score $b0); at or below $giveup:" \
        "$(awk -v b="$b" -v g="$giveup" 'BEGIN { print (b <= g ? "yes" : "no") }')"
    echo "  $n trees retained, all of the best score: $([ -z "$bad" ] && [ "$n" -gt 0 ] && echo yes || echo "no:$bad")"
    echo "  fewer rearrangements than without a give-up score: $([ "$r" -lt "$r0" ] && echo yes || echo "no ($r, $r0)")"
done <<EOF2
Loconte $loconte 550
Loconte $loconte 549.5
Aria $aria 135
Aria $aria 136
EOF2
