# An exported file replaces the old file of its name only once it is complete: an export
# refused half-way (continuous characters) and one cut by a file-size limit ("ulimit -f")
# leave the old file as it was, the limit reported as "Error writing file NAME" instead of
# ending the run without a word.
export LC_ALL=C
run() { "$ZEM" bground "log stdout; $1 zzz;" </dev/null | grep -v "^Reading from\|^'\|^Matrix\|^Saved"; echo "status ${PIPESTATUS[0]}"; }
run "proc _export_forms.dat; export x.nex;"
cp x.nex old.nex
run "proc _continuous.dat; export x.nex;"
cmp -s x.nex old.nex && echo "x.nex as it was"
# The standard output of the limited run is a pipe: a file there would meet the limit too.
(ulimit -f 1; run "proc _dna_long.dat; export x.nex;") | cat
cmp -s x.nex old.nex && echo "x.nex as it was"
echo "new files left: $(ls -A | grep -c '^\.x\.nex\.')"
