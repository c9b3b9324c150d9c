# The tasks' memory set by "pzem setram": a number of megabytes is kept, "-" hands the choice
# back to the master, and a negative amount changes nothing (it was once read as "-" and
# cleared the amount set), whether an amount was set or not.
"$ZEM" bground "log stdout; proc _cytb10.dat; report -; pzem setram 12; pzem setram -3;
pzem setram 0; pzem setram -3; pzem setram 7; pzem setram -; zzz;" </dev/null | grep "P-ZEM"
