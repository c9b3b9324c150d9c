# Shared by the refusal tests of "prunmajor", "prupdn" and "pcrprune": runs each command text
# in the background after the eight-taxon data (a leading JUMP reads the eight trees in which
# Hen wanders) and prints what the refusal said and the exit status, without the reading lines.
export LC_ALL=C
prune_refusal_runs() {
    local cmds
    for cmds in "$@"; do
        echo "=== ${cmds#JUMP }"
        cmds=${cmds/JUMP/proc _jumper.tre;}
        "$ZEM" bground "log stdout; proc _eight.dat; collapse none; report=; $cmds zzz;" </dev/null |
            grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing\|^WARNING\|temporary collapsing\|^Report is\|^ $\|^$'
        echo "status ${PIPESTATUS[0]}"
    done
}
