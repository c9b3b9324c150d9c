# An input file of "dcomp" (or "dmerge") with nothing in it, empty or only blanks, is an error
# naming it: the command ends there, and the input after it is read as commands again (here in
# the foreground, where an error ends only its command); at a terminal the prompt comes back
# as it was. The output file is not made, and a file of decisions named ("(>FILE)") is left as
# it was.
export LC_ALL=C
: >empty.dat
printf '  \n\n ' >blank.dat
while IFS= read -r c; do
    echo "=== $c"
    echo "quote read after it;" | "$ZEM" "log stdout; $c" 2>/dev/null
done <<'CASES'
dcomp out.txt _dc_old.dat empty.dat ;
dcomp out.txt blank.dat _dc_old.dat ;
dmerge m.dat _merge_a.dat empty.dat ;
CASES
ls out.txt m.dat 2>/dev/null
echo "=== the file of decisions of a dcomp that fails stays as it was"
echo "old decisions" >dec.ans
"$ZEM" bground "log stdout; dcomp (>dec.ans) out.txt _dc_old.dat empty.dat; zzz;" </dev/null >/dev/null 2>&1
cat dec.ans
echo "new files left: $(ls -A | grep -c '^\.dec\.ans\.')"
echo "=== at a terminal"
. "$CMD_TESTS/_tmux_session.sh" dcomp_empty
wait_for '^zem\*>'
type_command 'dcomp out.txt _dc_old.dat empty.dat'
wait_for 'is empty'
type_command 'quote after'
wait_for '^after'
echo "dcomp prompts: $(pane | grep -c "^dcomp>")"
quit_session
