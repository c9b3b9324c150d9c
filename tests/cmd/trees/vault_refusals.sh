# Every refusal of "hold" and "tvault", in one session (../_session.sh): each case reads the
# five trees of _vault_trees.run again and runs the commands given, of which the last is
# refused ("error"). Trees already placed before a refusal stay placed. The case refused for
# want of macros runs alone, as before; the last two cases have no data, and run in a
# session of their own.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r case; do
    case "$case" in
    *'!v'*)  # refused for want of macros, which a session has on: a run of its own
        run_setup_session "macro=; report-;"
        echo "=== $case"
        "$ZEM" bground "log stdout; proc _vault_trees.run; $case zzz;" </dev/null |
            sed '1,/^5 trees read/d'
        echo "status ${PIPESTATUS[0]}"
        new_session ;;
    *) setup_case "=== $case" "proc _vault_trees.run;" "$case" ;;
    esac
done <<'CASES'
hold +x;
hold -9;
hold -/3;
hold 0/3;
hold /0;
hold /x;
hold /+;
hold 2/-9;
tvault >;
tvault !v > 0;
hold 10/2; tvault >/; tvault >/; tvault >/;
hold 10/2; tvault > 1.4;
hold 4/3; tvault >/; tvault >/; tvault </;
hold 10/1; tvault </;
hold 2/2; tvault >; tvault <;
hold 5/2; tread +(Alpha Beta);
CASES
run_setup_session "macro=; report-;"
new_session
for case in "hold 10;" "tvault;"; do
    case_line "=== $case" "$case"
done
run_session "macro=; report-;"
