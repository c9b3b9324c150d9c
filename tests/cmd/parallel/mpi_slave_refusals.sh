# The commands that would replace a task's data are refused in the task, with the command's
# name, and the task returns to its master with its text: the native matrix reader, the NEXUS
# reader (through "procedure"), "mxram", "dmerge" (which, as outside a task, warns first
# that the data will be replaced) and "mrp" (given a tree first, and after its own warning).
# One job of one task for each, from one master.
source ./_mpi.sh
printf '#NEXUS\nbegin data;\ndimensions ntax=4 nchar=2;\nformat symbols="01";\nmatrix\nA 00\nB 11\nC 01\nD 10\n;\nend;\n' >_four.nex
cmds=""
for c in "xread 2 4 A 00 B 11 C 01 D 10;" "proc _four.nex;" "mxram 10;" \
    "dmerge merged.dat _cytb10.dat _cytb10.dat;" "tread (0 (1 (2 3 4 5 6 7 8 9)));|mrp;"; do
    setup=""
    case $c in *"|"*) setup=${c%%|*} c=${c#*|} ;; esac
    cmds+="pzem begin j 1 = $setup quote RUN $c; $c quote AFTER; return text; pzem get j;
"
done
zem_mpi 1 "proc _cytb10.dat; $cmds quote the master goes on; zzz;" |
    grep -a "RUN\|action not valid\|will be replaced\|^   AFTER\|OCCURED\|Got results\|goes on"
