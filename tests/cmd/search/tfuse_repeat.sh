# Repeated fusing of a pair ends. Plan: with "repeat", a pair is fused again while exchanges are
# made; exchanges of equal score ("equals", and the multiplication of the combined search's
# trees) may give the working tree clades resolved as it resolves them already, and with
# "minfork 2" every shared group is a candidate: such a pass counts exchanges but leaves the
# tree the same, and must end the repetition. Each case runs under a time-out on the sixteen
# simulated taxa: "tfuse" taking equal exchanges (as rooted and under two rerootings), without
# them (its count of rearrangements is that of the plain repetition), and "xmult" with the fusing
# settings left repeating. Printed: the end of each run and its exit status.
export LC_ALL=C
cp "$CMD_TESTS/search/_table16.dat" .
start="proc _table16.dat; rseed 1; mult=rep 4 wagner keepall;"
while IFS='|' read -r label commands; do
    echo "== $label"
    timeout 30 "$ZEM" bground "log stdout; $commands zzz;" </dev/null 2>/dev/null |
        grep -E 'rearrangements examined|trees retained' | sed 's/ *$//'
    echo "exit status ${PIPESTATUS[0]}"
done <<CASES
tfuse equals, repeat, minfork 2|$start tfuse=equals repeat minfork 2 rounds 2;
tfuse equals, repeat, minfork 2, xroot 2|$start tfuse=equals repeat minfork 2 xroot 2 rounds 2;
tfuse repeat, minfork 2|$start tfuse=repeat minfork 2 rounds 2;
xmult multiplying, fusing repeats|proc _table16.dat; rseed 1; tfuse: repeat minfork 2; xmult=rep 3;
CASES
rm -f _table16.dat
