# Task 0 of parallel TBR over MPI (a pool of three). The progress table, with the status recorded every
# second ("report +1", given before "again ... /swap"): task 0 shows the table (its header once;
# as a controller in "swap + 0", as a worker that decides in "swap - 0"), the other tasks show
# none. Rows come once a second, so how many depends on the machine: each row shown must be a
# TBR row of the one tree swapped, whatever their number.
source ./_mpi.sh
source ./_ptbr_check.sh
job() {
    zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed $1; randtrees 1;
pzem begin $2 3 = report +1; return; pzem wait $2;
pzem again $2 /swap $3 0 = return text; pzem get $2; zzz;"
}
{
    job 3 r1 +
    job 5 r2 -
} | by_task | awk '
    /^Getting results from/ { job = $NF }
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task) }
    /Repl\. Algor\. +Tree +Score +Best Score +Time +Rearrangs\./ { ++head[job " task " task] }
    /^   ---   TBR / {
        ++rows[job]
        if ($0 !~ /^   ---   TBR +0 of 1 +[0-9]+ +[0-9]+ +[0-9]+:[0-9][0-9]:[0-9][0-9] +[0-9,]+ *$/) ++bad
    }
    /^Got results from/ {
        for (t = 0; t < 3; ++t)
            printf "job %s, task %d: %s\n", job, t, head[job " task " t] == 1 ? "the table shown" : head[job " task " t] ? "the table header " head[job " task " t] " times" : "no table"
    }
    END { print bad ? bad " rows not of the table" : "every row shown is a TBR row of the tree swapped" }'
# Under implied weighting with asymmetric step costs, task 0 as a controller keeps the step
# bases of the tree it holds: the tree got has the fit task 0 reported, and serial TBR finds no
# better fit.
zem_mpi 3 "proc _sector_loconte56.dat; ccode ( 0 1 2; costs 0 = 0>1 1 1>0 3;
costs 1 = 0>1 2 1>0 1; costs 2 = 0>1 3 1>0 1; vodu=; hold 20; rseed 3; randtrees 1;
pzem begin a1 3 /swap + 0 = return text; pzem get a1;
tchoose 1; scores; bbreak=nomulpars; scores; zzz;" | awk '
    /Parallel TBR-swapper, score/ { reported = $NF }
    /^Adjusted homoplasy/ { ++table; head = 0; next }
    table && $1 == "0" && NF == 2 { fit[table] = $2 }
    END {
        print fit[1] == reported ? "the tree got has the fit task 0 reported" : "the tree got has another fit"
        print fit[2] == fit[1] ? "serial TBR found no better fit" : "serial TBR found a better fit"
    }'
