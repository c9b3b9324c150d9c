# The small subcommands of the MPI back end (the mode a master starts in; none of them starts a
# task, so no launcher is needed): the time-out (0 keeps the one set), the communication
# interval (a negative one changes nothing), the tasks' memory, the tag (negative too), the
# PVM-only "catchout" (its abbreviation too), "res" as "reset" and "st" as "status" with no
# job, the hostfile (its path and host count, another path, a path to no file: the error) and
# host groups over a hostfile of more than 1000 hosts (the first 1000 only).
# "close" is no subcommand under MPI.
printf 'alpha\nbeta\ngamma\n' >hostfile
seq 1 1200 | sed 's/^/h/' >many
"$ZEM" bground "log stdout; proc _cytb10.dat; report -; pzem; pzem timeout 0; pzem timeout 30;
pzem timeout 0; pzem commtime -1; pzem commtime 7; pzem commtime 7; pzem setram 12;
pzem setram - ; pzem tagset -5; pzem tag 2; pzem catchout; pzem nocatchout; pzem c; pzem res;
pzem st; pzem hfile; pzem hfile many ; pzem hgroup =0 (ends) 0 999 ; pzem hgroup ;
pzem hfile nosuch ; quote not reached; zzz;" </dev/null
"$ZEM" bground "log stdout; proc _cytb10.dat; report -; pzem hfile; pzem close; zzz;" </dev/null |
    tail -n 5
