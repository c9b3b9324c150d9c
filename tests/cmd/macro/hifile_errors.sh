# Refusals of "hifile" and "$hifstring": each ends the background run with status 255.
printf 'alpha beta;quote\n' > w.txt
for f in a b c d e f; do echo "$f" > "$f.txt"; done
long=$(printf 'n%.0s' $(seq 170))
cases=(
  'hifile open a.txt open b.txt open c.txt open d.txt open e.txt open f.txt;'
  'hifile open a.txt open a.txt;'
  'hifile open nosuchfile.txt;'
  'hifile skip;'
  'hifile open a.txt close [b.txt];'
  'hifile open a.txt skip [a.txt 2;'
  'hifile open a.txt frobnicate;'
  'hifile open a.txt seeks &32;'
  "hifile open a.txt seeks $(printf 'x%.0s' $(seq 201));"
  "hifile open $long;"
  'hifile = 3;'
  'hifile open w.txt; quote $hifstring; quote $hifstring;'
)
for c in "${cases[@]}"; do
    echo "== ${c:0:60}"
    "$ZEM" bground "log stdout; macro=; log /dev/null; log stdout; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
"$ZEM" bground "log stdout; hifile open a.txt;" </dev/null
echo "status $?"
