# Sourced by the PVM tests: a private PVM daemon for this test alone (its own PVM_TMP, and
# HOME, where PVM starts the tasks, in the test's scratch folder), halted however the test
# ends. ZEM runs in the background with a time limit.
export PVM_ROOT=/usr/lib/pvm3 PVM_ALLOW_ROOT=1
export HOME=$PWD PVM_TMP=$PWD/pvm
mkdir -p "$PVM_TMP"
# The host's name in the output (and the blanks that pad it) is shown as HOST.
host_pattern=$(hostname | sed 's/[.]/[.]/g')
pvm_halt() {
    { echo halt | timeout 10 pvm; } >/dev/null 2>&1
    rm -rf "$PVM_TMP"
}
trap pvm_halt EXIT
{ echo quit | timeout 10 pvm; } >/dev/null 2>&1
# zem_pvm COMMANDS: the commands after "log stdout;", host names as HOST
zem_pvm() {
    timeout 60 "$ZEM" bground "log stdout; $1" </dev/null | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
# zem_pvm_parts SETUP PART...: one master per part, all at once on the test's daemon, so that
# their waits for the tasks' polls overlap; each runs SETUP (the data and the job its part
# needs), the first with the log open, the others silently, then its part; their outputs
# follow in the order of the parts, host names as HOST.
zem_pvm_parts() {
    local setup=$1 k=0 i part
    shift
    for part in "$@"; do
        if [ $k -eq 0 ]; then part="log stdout; $setup $part"; else part="$setup log stdout; $part"; fi
        timeout 60 "$ZEM" bground "$part" </dev/null >"part$k.txt" &
        k=$((k + 1))
    done
    wait
    for ((i = 0; i < k; i++)); do cat "part$i.txt"; done | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
