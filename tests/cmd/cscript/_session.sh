# Sourced by the tables of script errors (errors.sh, xlib_errors.sh): their cases run in one ZEM
# session, each setting a goto-on-error target at the next one, so that an error unwinds to the
# command level and the session goes on with the next case; a case without error runs the
# "quote" after it ("after the run"). Not a test of its own.
cases=0
: >_cases.run
: >_headers.txt
case_line() {  # case_line HEADER COMMANDS: adds a case to the session
    cases=$((cases + 1))
    printf '%s\n' "$1" >>_headers.txt
    printf 'label c%d ; goto [ _cases.run c%d ; quote ==case ;\n%s quote after the run;\ngoto ] ;\n' \
        "$cases" "$((cases + 1))" "$2" >>_cases.run
}
# run_session [COMMANDS]: runs the cases after the commands. Each "==case" line gives way to the
# case's header; the jump's own messages go, and an error's report on the command file is shown
# as "error" (after the line naming the file, when the error came from another one).
run_session() {
    printf 'label c%d ;\n' "$((cases + 1))" >>_cases.run
    "$ZEM" "log stdout; macro=; ${1:-} proc _cases.run;" </dev/null 2>/dev/null |
        awk 'BEGIN { on = 0 }
            /^==case/ { getline header <"_headers.txt"; print header; on = 1; skip = 0; next }
            !on { next }
            /^Error reading line [0-9]+ of _cases.run/ { print "error"; skip = 1; next }
            /^Error reading/ { print; print "error"; skip = 1; next }
            /^Reading from _cases.run/ { skip = 0; next }
            skip || /^Target for goto on error|^Undefined error\/break target|^Reading from|^ *\^ *$|^ $/ { next }
            { print }'
    echo "session status ${PIPESTATUS[0]}"
}
