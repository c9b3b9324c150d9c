# "dmerge": two files matched by taxon name (one with more than 8 states: 16 declared), a
# directory given with "=", the character settings, blocks, names, costs and ancestral states
# carried over, and the file list of the header broken before the 1st and 11th file. Each
# merged file is shown as written, then as read back.
export LC_ALL=C
"$ZEM" bground "log stdout; proc _mrp.dat; dmerge ab.dat _merge_a.dat =_merge b.dat; xread *; ccode; zzz;" </dev/null
echo "status $?"
echo "=== ab.dat"
cat ab.dat
"$ZEM" bground "log stdout; dmerge ac.dat _merge_a.dat =_merge c.dat; xread *; ccode; cnames *; costs *; zzz;" </dev/null
echo "status $?"
echo "=== ac.dat"
cat ac.dat
files=
for i in 1 2 3 4 5 6 7 8 9 10 11; do files="$files _merge_a.dat"; done
"$ZEM" bground "log stdout; dmerge eleven.dat $files; zzz;" </dev/null | tail -3
echo "status ${PIPESTATUS[0]}"
echo "=== eleven.dat"
head -7 eleven.dat
