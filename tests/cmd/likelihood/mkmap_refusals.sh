# The refusals of "mkmap", in sessions (../_session.sh) where each case reads its data again
# (unseen) and ends at its error ("error"). Macros are on in a session, so a case's own
# "macro=;" prints nothing, and the case refused for want of macros runs alone, as before.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
# refuse CASE [last]: "last" when the case leaves a setting ("mkmap =") that the next would
# meet: the next starts a session
refuse() {
    case "$1" in
    'mkmap 0 0 / 1;')  # with macros on, the number is read as a variable: a run of its own
        run_setup_session "macro=; report-;"
        echo "=== $1"
        "$ZEM" bground "log stdout; proc _mk.dat; $1 zzz;" </dev/null | sed '1,/^1 trees read/d'
        echo "status ${PIPESTATUS[0]}"
        new_session ;;
    *) setup_case "=== $1" "proc _mk.dat;" "$1" ;;
    esac
    if [ "${2-}" = last ]; then
        run_setup_session "macro=; report-;"
        new_session
    fi
}
refuse "mkmap =1.5 0;"
refuse "mkmap * \\ 0;"
refuse "mkmap \\ * 0;"
refuse "mkmap * 0 | 0 1;"
refuse "mkmap =0.5 0 0; mkmap 0 | 0 1;" last
refuse "mkmap 0 | 0 1;"
refuse "mkmap 0 & 0 1 & 1 2;"
refuse "ccode ] 1; mkmap 0 1;"
refuse "mkmap \\ 0 0 / 1;"
refuse "mkmap 0 0 / 1;"
refuse "macro=; var: len[3]; mkmap 0 0 / len;"
refuse "mkmap 1;"
refuse "mkmap;"
run_setup_session "macro=; report-;"
# complexes of linked characters (mapped through their rate tables): a session of their
# own, where links are enabled before the first matrix ("nstates 16" drops the one before)
new_session
links="xlinks=3;"
complexes() {
    setup_case "=== $1" "nstates 16; $links xread 2 4 A 0- B 0- C 10 D 11 ; tread (A (B (C D))); xlinks 0:0 <1 ->;" "$1"
    links=
}
complexes "mkmap 0 1;"
complexes "mkmap 0 | 0 1;"
complexes "macro=; set 0 fixlik[0];"
run_setup_session "macro=; report-;"
