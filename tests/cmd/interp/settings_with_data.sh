# Settings that act on data and trees, in shell mode (the log on the standard output):
# - "taxname +" before the data shortens the names read (and the words the name reader
#   takes, hence "taxn"); "taxname [" shortens them on output only, "]" undoes it;
# - "absincl": a taxon left out of a tree read with "tread" is dropped, or placed at the base;
# - "keep": a number not below the trees in memory keeps all; smaller ones cut the buffer;
# - "watch =" times the timed commands that follow (the seconds vary, so they are blanked),
#   "watch [" adds the peak memory; "watch /" is the stopwatch;
# - "warn =": the next warning stops and asks "Continue? " (answered from the standard input);
# - "cdir": a missing directory leaves the working directory as it was.
"$ZEM" 'log stdout; taxname +6; proc _settings_five.dat; taxn =;
tread (0 (1 (2 (3 4)))); tplot; taxn [3; tplot 0; taxn ];
absi; tread (0 (4 (1 2))); tplot 1; absi =; tread (0 (4 (1 2))); tplot 2;
keep; keep 3; keep 20; keep 2; keep 0; keep;' </dev/null 2>/dev/null
echo "status $?"
echo "== watch"
"$ZEM" 'log stdout; proc _settings_five.dat; watch; watch =; tread (0 (1 (2 (3 4)))); keep;
watch [; tread (0 (1 2 3 4)); watch ] !; watch *; watch /; watch /; watch -; tread (0 1 2 3 4);' \
    </dev/null 2>/dev/null | sed -E 's/[0-9]+\.[0-9]{2} secs/N secs/; s/\([0-9.]+ Mbytes\)/(M Mbytes)/'
echo "status ${PIPESTATUS[0]}"
echo "== warn"
printf 'y' | "$ZEM" 'log stdout; proc _settings_five.dat; warn =; xwipe; quote answered;' \
    2>stderr.txt
echo "status $?"
grep -ac "Continue?" stderr.txt
echo "== cdir"
mkdir -p sub
"$ZEM" 'log stdout; cdir sub; cdir no_such_directory; cdir ..; cdir;' </dev/null 2>/dev/null |
    sed "s|$PWD|.|"
echo "status ${PIPESTATUS[0]}"
