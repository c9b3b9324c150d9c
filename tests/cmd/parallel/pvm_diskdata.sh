# Data on disk over PVM (a daemon of the test's own): the "=" form sets the directory only;
# "setdata" with a directory writes ".zem_tmpfile" there ("exstatus" 1): a first line with the
# characters, taxa and bytes per cell, then the rows, which a reader of its own (python3) finds
# equal to the rows of the matrix the "export" command writes;
# a link planted under the file's name is replaced, not written through; a missing directory
# is reported ("exstatus" 0). A job begun with "dskdata" returns the same trees as the same job
# sent its data. A file cut short is refused by the task, whose job then returns nothing.
source ./_pvm.sh
mkdir -p dd
echo "not to be touched" > victim.txt
ln -s "$PWD/victim.txt" dd/.zem_tmpfile
zem_pvm "proc _cytb10.dat; pzem pvm; report -; macro=; var: x;
pzem setdata = ; pzem setdata = dd ; pzem setdata [ $PWD/d d ] ; set x exstatus; quote exstatus 'x';
pzem setdata [ $PWD/nosuch ]; set x exstatus; quote exstatus 'x';
pzem setdata [ $PWD/dd ] ; export exported.nex; mult=rep 1 hold 1; keep 1;
pzem begin j1 1 / dskdata trees 1 0 = mult=rep 2 hold 3; return;
pzem get j1; tsave *disk.tre; save 1.; tsave /; keep 1;
pzem begin j2 1 / trees 1 0 = mult=rep 2 hold 3; return;
pzem get j2; tsave *sent.tre; save 1.; tsave /; zzz;" | sed -E "s|$PWD|.|g"
cat victim.txt
test -L dd/.zem_tmpfile && echo "still a link"
/usr/bin/env python3 _zem_tmpfile_rows.py dd/.zem_tmpfile exported.nex
cmp -s disk.tre sent.tre && echo "same trees from disk and sent data"
head -c -5 dd/.zem_tmpfile > cut && mv cut dd/.zem_tmpfile
zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem setdata = $PWD/dd ;
pzem begin j3 1 / dskdata = return; pzem get j3; zzz;" | sed -n '/Spawned/,$p' | sed -E "s|$PWD|.|g"
