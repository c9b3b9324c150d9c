# "xmult ... pcoord N" refused in a task, one job of one task per case in one master session
# over MPI (a pool of one): no fusing or hybridization, "noupdate", suboptimal trees, "pcoord 1"
# with consensus stabilization, "pcoord 4" without it, with a buffer too small for a tree vault
# or without a vault set (the run's needs are not known), and groups of builders
# and fusers too small or larger than the job. "pcoord" holds for the command that gives it
# (the settings form leaves the next search uncoordinated), and so does its group size (then
# the job's size: one task here). Then, in a job of three tasks (a pool of three),
# groups of three without room for a tree vault and with one too small for twice the group.
source ./_mpi.sh
cases=(
    "xmult=fuse 0 nohybrid pcoord 1"
    "xmult=noupdate pcoord 1"
    "subopt 2; xmult=pcoord 1"
    "xmult=consense 2 pcoord 1"
    "xmult=noconsense pcoord 4"
    "xmult=pcoord 2:2"
    "xmult=pcoord 2:3"
    "hold 2; xmult=consense 2 pcoord 4"
    "xmult=consense 2 pcoord 4"
    "xmult:pcoord 1; rseed 1; xmult=fuse 0 nohybrid rep 1 norss nocss nomultiply"
    "xmult:pcoord 2:5; xmult=pcoord 2"
)
cmds="proc _cytb10.dat;"
k=0
for c in "${cases[@]}"; do
    cmds="$cmds pzem begin r$k 1 / notrees = $c; return text notrees; pzem get r$k;"
    k=$((k + 1))
done
zem_mpi 1 "$cmds zzz;" | grep -v -E '^(Reading|Matrices|Matrix|.Cytochrome|Sending| $)'
cmds="proc _cytb10.dat;"
k=0
for c in "hold 6; xmult=pcoord 2:3" "hold 100/5; xmult=pcoord 3:3"; do
    cmds="$cmds pzem begin v$k 3 / notrees = $c; return text notrees; pzem get v$k;"
    k=$((k + 1))
done
zem_mpi 3 "$cmds zzz;" | grep -v -E '^(Reading|Matrices|Matrix|.Cytochrome|Sending| $)'
