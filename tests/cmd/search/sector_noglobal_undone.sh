# "sectsch ... noglobal" runs no TBR on the whole tree. Here step matrices left out of some
# sectors make three replacements worse on the whole data, and they are undone: the search
# must not take an undone replacement for one kept and swap the whole tree after it (such
# swaps brought the count of rearrangements to 3,345; the sectors alone examine 939).
export LC_ALL=C
"$ZEM" bground "log stdout; proc _sector_undone.dat; hold 40; keep 0; rseed 177; mult=rep 1 hold 3 wagner; sectsch=rss noglobal minsize 5 maxsize 8 starts 2 equals fuse 2; scores; zzz;" </dev/null |
    grep -E 'Total rearrangements|Sectorial search|^ +[0-9]'
