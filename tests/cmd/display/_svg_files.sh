# Shared by the SVG tests: show FILE... prints each file whole and whether xmllint finds it
# well-formed; run NAME runs the commands of its input (written to NAME.run, through a file
# because a comma on the command line would end a command) and prints what ZEM says.
export LC_ALL=C
show() {
    for f in "$@"; do
        echo "=== $f"
        cat "$f"
        xmllint --noout "$f" && echo "(well-formed)"
    done
}
run() {
    cat >"$1.run"
    "$ZEM" bground "log stdout; proc $1.run; zzz;" </dev/null | grep -v '^Matrix'
}
