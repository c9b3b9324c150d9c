# Distortion and symmetric coefficients compare the trees' groups, whatever the characters:
# on a landmark matrix, with a tree that lacks one taxon, "tcomp =", "==" and "=!" print the
# same tables as on a discrete matrix of the same taxa (they used to refuse the tree as a
# landmark optimization would).
export LC_ALL=C
taxa='Gorf001 Gorf002 Gorm031 Panf060 Panm086 Pongf114 Pongm138'
trees='tread (Gorf001 (Gorf002 (Gorm031 (Panf060 (Panm086 (Pongf114 Pongm138))))))
    * (Gorf001 (Gorm031 (Gorf002 (Panf060 (Panm086 (Pongf114 Pongm138))))))
    * (Gorf001 (Gorm031 (Gorf002 (Panf060 (Panm086 Pongm138)))));
tcomp = ; tcomp == ; tcomp =! 2 / 0 1;'
{
    echo "xread 'Apes, 7 skulls, 8 landmarks' 1 7 &[ landmark 2D ]"
    paste -d' ' <(tr ' ' '\n' <<<"$taxa") - <<'ROWS'
5,193 53,-27 0,0 0,33 -2,105 18,176 72,114 92,38
51,191 55,-31 0,0 0,33 25,106 56,171 98,105 99,15
53,220 46,-35 0,0 0,37 12,122 58,204 93,117 103,28
21,156 47,-23 0,0 0,32 12,87 31,133 66,92 83,20
25,179 43,-21 0,0 0,34 14,101 40,150 75,104 90,31
45,150 43,-31 0,0 0,29 13,90 48,126 74,80 91,19
68,190 49,-45 0,0 0,26 25,106 68,151 84,80 100,14
ROWS
    echo ";"
    echo "$trees"
} >landmarks.run
{
    echo "xread 'Apes, one binary character' 1 7"
    for t in $taxa; do echo "$t 0"; done
    echo ";"
    echo "$trees"
} >discrete.run
for kind in landmarks discrete; do
    "$ZEM" bground "log $kind.log; proc $kind.run; zzz;" </dev/null >/dev/null 2>&1
    echo "$kind: status $?"
    sed -n '/^Distortion/,$p' "$kind.log" >"$kind.tables"
done
cat landmarks.tables
if cmp -s landmarks.tables discrete.tables; then
    echo "The same tables as on the discrete matrix"
else
    echo "Tables differ from those of the discrete matrix:"
    diff landmarks.tables discrete.tables
fi
