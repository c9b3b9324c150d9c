# Data on disk over MPI carry every kind of data and setting (_kinds.sh) as the job data do:
# after each kind's set-up its master writes the matrix to a directory of its own ("setdata"),
# and the task of a job begun with "dskdata", which reads the matrix from there, prints what
# its master prints of the same trees.
source ./_mpi.sh
source ./_kinds.sh
mkdir -p dd1 dd2 dd3 dd4
mpi_pool=1
kinds_run zem_mpi_master "pzem setdata [ $PWD/dd@G@ ] ;" dskdata
wait
kinds_report
grep -h "setting disk data\|read from disk" group*.txt | sort | uniq -c
