# Data on disk over MPI (the master and a pool of two members under mpiexec): the "=" form sets
# the directory only; "setdata" hands one pool member on each host the role of writer, which
# stores ".zem_tmpfile" in the directory given ("exstatus" 1), rows equal to those of the matrix
# the "export" command writes (an independent reader, python3); a missing directory is
# reported ("exstatus" 0) and a host list is refused. A job begun with "dskdata" returns the
# same trees as the same job sent its data. A file whose header names other data is refused by
# the task (its lines on the error stream), and the master gives the job up. With a hostfile,
# "totcpus" hands a member on each host the role of counting its processors (shown as N when
# the count equals this machine's); the member comes back for the next question.
source ./_mpi.sh
mkdir -p dd
hostname >hostfile
zem_mpi 2 "proc _cytb10.dat; report -; macro=; var: x;
set x totcpus; quote cpus 'x'; set x totcpus; quote cpus 'x';
pzem setdata = dd ; pzem setdata [ $PWD/d d ] ; set x exstatus; quote exstatus 'x';
pzem setdata [ $PWD/nosuch ]; set x exstatus; quote exstatus 'x';
pzem setdata [ $PWD/dd ] ; set x exstatus; quote exstatus 'x';
export exported.nex; mult=rep 1 hold 1; keep 1;
pzem begin j1 1 / dskdata trees 1 0 = mult=rep 2 hold 3; return;
pzem get j1; tsave *disk.tre; save 1.; tsave /; keep 1;
pzem begin j2 1 / trees 1 0 = mult=rep 2 hold 3; return;
pzem get j2; tsave *sent.tre; save 1.; tsave /; zzz;" 2>writers.err |
    sed -E "s|$PWD|.|g;s/^cpus $(nproc)\$/cpus N/"
rm hostfile
grep -a "Problems creating disk file" writers.err | sed -E "s|$PWD|.|g"
ls -A dd
/usr/bin/env python3 _zem_tmpfile_rows.py dd/.zem_tmpfile exported.nex
cmp -s disk.tre sent.tre && echo "same trees from disk and sent data"
sed -i '1s/^705 10 /705 9 /' dd/.zem_tmpfile
zem_mpi 1 "proc _cytb10.dat; report -; pzem setdata = $PWD/dd ;
pzem begin j3 1 / dskdata = return; zzz;" 2>task.err | sed -n '/Spawned/,$p'
tr -d '\r' <task.err | grep -ao "Disk data is for.*\|Sorry, some error.*"
