# Sourced by the PVM tests: a private PVM daemon for this test alone (its own PVM_TMP, and
# HOME, where PVM starts the tasks, in the test's scratch folder), halted however the test
# ends. ZEM runs in the background with a time limit. ZEMTEST marks a master's tasks (PVM
# hands it on to the tasks it spawns).
export PVM_ROOT=/usr/lib/pvm3 PVM_ALLOW_ROOT=1
export HOME=$PWD PVM_TMP=$PWD/pvm
export ZEMTEST=$$-$RANDOM PVM_EXPORT=ZEMTEST
mkdir -p "$PVM_TMP"
# The host's name in the output (and the blanks that pad it) is shown as HOST.
host_pattern=$(hostname | sed 's/[.]/[.]/g')
pvm_halt() {
    { echo halt | timeout 10 pvm; } >/dev/null 2>&1
    rm -rf "$PVM_TMP"
}
trap pvm_halt EXIT
{ echo quit | timeout 10 pvm; } >/dev/null 2>&1
# zem_pvm_master COMMANDS: one master running the commands, with a time limit (against a
# hang: a run of a few seconds takes a minute on a machine loaded many times over)
zem_pvm_master() {
    timeout 180 "$ZEM" bground "$1" </dev/null
}
# zem_pvm COMMANDS: the commands after "log stdout;", host names as HOST
zem_pvm() {
    zem_pvm_master "log stdout; $1" | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
source ./_parts.sh
# zem_pvm_parts SETUP PART...: zem_parts (_parts.sh) with the masters on the test's daemon.
zem_pvm_parts() {
    zem_parts zem_pvm_master "$@"
}
