# Cases of script runs in one ZEM session: each case sets a goto-on-error target at the next
# one, so an error unwinds to the command level ("error" in the output, in place of the caret
# report on the command file) and the session goes on with the next case; a case without error
# runs the "quote" after it ("after the run").
cases=0
: >_cases.run
: >_headers.txt
case_line() {  # case_line HEADER COMMANDS: adds a case to the session
    cases=$((cases + 1))
    printf '%s\n' "$1" >>_headers.txt
    printf 'label c%d ; goto [ _cases.run c%d ; quote ==case ;\n%s quote after the run;\ngoto ] ;\n' \
        "$cases" "$((cases + 1))" "$2" >>_cases.run
}
run() {  # run NAME TEXT [runc arguments]: writes NAME with TEXT and adds its run
    printf '%s' "$2" >"$1"
    local shown=${2//$'\n'/|}
    case_line "=== $1: ${shown//$'\t'/>}" "runc $1 $3;"
}
# run_session COMMANDS: closes the list and runs the cases after COMMANDS. Each "==case" line
# gives way to the case's header; the jump's own messages go, and an error's report on the
# command file is shown as "error" (after the line naming the file, when the error came from
# another one; a message such as "Error reading block 2: ..." is no report). Lines of a
# single blank go too, unless keep_blanks=1 (tables print them; the blank line that ends the
# jump's message goes still).
run_session() {
    printf 'label c%d ;\n' "$((cases + 1))" >>_cases.run
    "$ZEM" "log stdout; $1 proc _cases.run;" </dev/null 2>/dev/null |
        awk -v blanks="${keep_blanks:-0}" 'BEGIN { on = 0 }
            { jumped = jump; jump = 0 }
            /^==case ?$/ { getline header <"_headers.txt"; print header; on = 1; skip = 0; next }
            !on { next }
            /^Error reading line [0-9]+ of _cases.run/ { print "error"; skip = 1; next }
            /^Error reading/ && !/: / { print; print "error"; skip = 1; next }
            /^Reading from _cases.run/ { skip = 0; jump = 1; next }
            skip || /^Target for goto on error|^Undefined error\/break target|^Reading from|^ *\^ *$/ { next }
            (!blanks || jumped) && /^ $/ { next }
            { print }'
    echo "session status ${PIPESTATUS[0]}"
}
# drop_thread_note: drops the note on the automatic count of landmark threads, which names this
# machine's processors (tests of the count itself rewrite it instead)
drop_thread_note() {
    sed -e '/^Note: setting number of threads to [0-9]* (i\.e\. the recommended number$/{N;d;}'
}
