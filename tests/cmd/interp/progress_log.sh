# Progress of a search in a background run reaches its log only through "report+": with the
# status recorded every replication ("report+0/1"), each replication writes its line to the
# log file; "report+0/0/0" turns it off again, and the next search writes none. (The time of
# each line is left out of the comparison.)
export LC_ALL=C
"$ZEM" bground "log run.log; proc _progress_primates.dat; report+0/1; mult= rep 3;
    report+0/0/0; mult= rep 2; zzz;" </dev/null
echo "status $?"
grep -v '^ *$' run.log | sed -n '/^Record search status/,$p' |
    sed 's/[0-9]:[0-9][0-9]:[0-9][0-9]/H:MM:SS/'
