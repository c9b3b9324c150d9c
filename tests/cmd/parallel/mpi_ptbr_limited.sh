# Parallel TBR with a move limit over MPI (a pool of three; "bbreak: limit 2" given before
# "again ... /swap"): every task scans only the moves within the limit, so the job examines
# far fewer rearrangements than the same swap without a limit (from the same random tree),
# no task stops with its copy of the tree differing from task 0's ("ERROR"), and the tree got
# is of the length task 0 reported and one that serial TBR with the same limit cannot shorten.
# The claims hold whatever the order in which the tasks' moves arrive.
source ./_mpi.sh
source ./_ptbr_check.sh
job() {
    zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1;
pzem begin $1 3 = bbreak: $2; return; pzem wait $1;
pzem again $1 /swap 0 = return text; pzem wait $1; pzem get $1;
tchoose 1; length; bbreak=nomulpars $2; length; zzz;"
}
{
    job l1 "limit 2"
    job u1 nolimit
} >job.txt
ptbr_check job.txt
awk '
    /^P-ZEM: starting again job/ { again = 1 }
    again && /^Job +Task\/Host/ { table = 1; next }
    table && $1 ~ /^[lu]1$/ { if ($3 == "ERROR") ++errors; job = $1 }
    table && /Totals:/ { gsub(",", "", $5); count[job] = $5 + 0; table = 0; again = 0 }
    END {
        print errors ? errors " tasks in error" : "no task in error"
        print count["l1"] * 5 < count["u1"] ? "the limited swap examined far fewer rearrangements" : "the limited swap examined about as many rearrangements"
    }' job.txt
