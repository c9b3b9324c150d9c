# Exclusive sectors of several trees of 24 taxa: the chunk division lowered its minimum size
# only while a chunk was above it, so a chunk between the maximum and a minimum above it
# repeated the same pass for ever. Each division must end (60 s is ages for this), and every
# tree must keep the score reported.
export LC_ALL=C
for x in 2 4 6; do
    timeout 60 "$ZEM" bground "log stdout; proc $CMD_TESTS/links/_directional.dat; rseed 2;
        hold 100; mult=rep 3; sectsch = xss $x; length; zzz;" </dev/null |
        grep -E "^Sectorial search|^ +[0-9]+ +[0-9]" | tail -n 3
    echo "xss $x status ${PIPESTATUS[0]}"
done
