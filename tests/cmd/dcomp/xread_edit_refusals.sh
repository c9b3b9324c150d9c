# Every refusal of the cell editor "xread =", in one session (../_session.sh) where each error
# ends its case ("error"). The cases are read from a file, since on the command line a comma
# separates commands. Each case first drops the data of the one before with "nstates 16" (the
# default cells, unseen), so that reading its own data warns of nothing.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
refuse() {
    case "$1" in
    *%*)  # a "%" would be read as an argument with macros on: a run of its own, as before
        run_setup_session "macro=; report-;"
        echo "=== $1"
        echo "$1" >_refused.run
        "$ZEM" bground "log stdout; proc _refused.run; zzz;" </dev/null
        echo "status $?"
        new_session ;;
    *) setup_case "=== $1" "nstates 16;" "$1" ;;
    esac
}
refuse "xread = 0 0 1;"
data="proc _edit.dat;"
refuse "$data xread = 9 0 1;"
refuse "$data xread = 2 7 1;"
refuse "$data xread = 2 Bos 1;"
refuse "$data xread = [2 3 0 0 1;"
refuse "$data xread = [2] [0 1;"
refuse "$data xread = 2 0 ;"
refuse "$data xread = 2 0 1%;"
refuse "$data xread = [1 2] 0 1;"
refuse "$data xread = [2 1] 0 1;"
refuse "$data xread = 0 0 x;"
refuse "$data xread = 0 0 1 2;"
refuse "$data xread = 0 0 1-x;"
refuse "$data xread = 0 0 65.001;"
refuse "$data xread = 0 0 3-70;"
refuse "$data xread = ? 0 1;"
refuse "$data xread = ? 1 1.5;"
lm="proc _lm2d.dat; cnames {0 shape nose ear chin; ;"
refuse "proc _lm2d.dat; xread = 0 (nose) 0 1,1;"
refuse "$lm xread = 0 0 1,1;"
refuse "$lm xread = 0 (;"
refuse "$lm xread = 0 (eye) 0 1,1;"
refuse "proc _lm2d.dat; xread = 1 (eye) 0 1,1;"
refuse "$lm xread = 0 (3) 0 1,1;"
refuse "$lm xread = 0 (1 0 1,1;"
refuse "$lm xread = 0 (1) 0 1 1;"
refuse "$lm xread = 0 (1) 0 1,1,1;"
refuse "proc _lm3d.dat; xread = 0 (1) 0 1,1;"
refuse "$lm xread = [0 1] 0 ?;"
refuse "$lm xread = [0 2] 0 ?;"
run_setup_session "macro=; report-;"
