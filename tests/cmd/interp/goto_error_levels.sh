# A goto-on-error target belongs to the file that set it. Files read with "proc" below it (a
# command file, a data file) open and close without dropping it, so a later error still jumps
# to its label; a target set by a deeper file goes when that file closes, so a new one can be
# set in the file that read it, and an error after the deeper file ends the run as usual.
export LC_ALL=C
printf 'quote inside the inner file;\nproc/;\n' >_inner.run
printf 'xread 2 4 A 00 B 11 C 01 D 10; proc/;\n' >_data.dat
cat >_outer.run <<'RUN'
macro=;
goto [ _outer.run caught ;
proc _inner.run;
proc _data.dat;
nosuchcommand;
quote not reached;
label caught;
quote jumped to the target;
proc/;
RUN
printf 'goto [ _setting.run caught ;\nquote the inner file set a target;\nproc/;\n' >_setter.run
cat >_setting.run <<'RUN'
macro=;
proc _setter.run;
goto [ _setting.run caught ;
goto ] ;
proc _setter.run;
nosuchcommand;
quote not reached;
label caught;
quote not reached either;
proc/;
RUN
for file in _outer.run _setting.run; do
    echo "=== $file"
    "$ZEM" "log stdout; proc $file;" </dev/null 2>/dev/null
    echo "status $?"
done
