# Coordinated searches ("pcoord" 1, 2 and 4) whose tasks stop with an error, over PVM (a
# daemon of the test's own): _pcoord_error_cases.sh.
source ./_pvm.sh
pcoord_setup="pzem pvm;"
pcoord_master() { zem_pvm "$1"; }
source ./_pcoord_error_cases.sh
