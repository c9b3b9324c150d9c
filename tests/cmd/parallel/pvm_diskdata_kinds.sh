# Data on disk over PVM (a daemon of the test's own) carry every kind of data and setting
# (_kinds.sh) as the job data do: after each kind's set-up its master writes the matrix to a
# directory of its own ("setdata"), and the task of a job begun with "dskdata", which reads
# the matrix from there, prints what its master prints of the same trees.
source ./_pvm.sh
source ./_kinds.sh
mkdir -p dd1 dd2 dd3 dd4
kinds_run zem_pvm_master "pzem pvm; pzem setdata [ $PWD/dd@G@ ] ;" dskdata
wait
kinds_report
grep -h "disk data in hosts\|read from disk" group*.txt | sort | uniq -c
