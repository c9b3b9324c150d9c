# Kills task $1 of the first MPI job of this test: the task the member of world rank $1 + 1
# started (marked by the test's ZEMTEST and by the relay's socket in its environment).
for f in $(grep -lzx "ZEMTEST=$ZEMTEST" /proc/[0-9]*/environ 2>/dev/null); do
    grep -qzx "PMI_RANK=$(($1 + 1))" "$f" 2>/dev/null && grep -qz '^ZEM_POOL_FD=' "$f" 2>/dev/null &&
        kill -9 "$(basename "$(dirname "$f")")"
done
