# Levels 0 to 15 of the nested syntax: a chain of sixteen characters, each allowed state 0 and
# deciding the next when in state 0, is read and forms one complex of sixteen members; one
# more level is refused.
export LC_ALL=C
chain() {
    local n=$1 text="0:0" k
    for ((k = 1; k < n - 1; ++k)); do text="$text < $k 0:0"; done
    text="$text < $((n - 1)) 0"
    for ((k = 1; k < n; ++k)); do text="$text >"; done
    echo "$text"
}
data="xread 17 4 A 00000000000000000 B 11111111111111111 C 01010101010101010 D 10101010101010101;"
for n in 16 17; do
    echo "=== $n characters"
    "$ZEM" bground "log stdout; xlinks=1; $data xlinks $(chain $n); vlinks -; zzz;" </dev/null \
        2>/dev/null | grep -v '^Matrix\|^A character can have' | cut -c1-100
    echo "status ${PIPESTATUS[0]}"
done
