# The switches and small settings commands in shell mode, where they report their state;
# the log goes to the standard output. Switches report without an option and change only
# with "=", "-" or "/" ("/" twice gives the first state back); "echo [" and "echo ]" say
# nothing; "naked" alone says nothing; "keep" without trees reports none; the "rseed"
# forms that report the seed, and "*", which draws the next seed from the generator that
# the seed starts (the same seed twice gives the same draw).
"$ZEM" 'log stdout; beep; beep /; beep /; beep -; beep =;
warn; warn =; warn -; warn /; warn /;
echo; echo [; echo ]; echo =; quote echoed; echo /; quote not echoed;
absincl; absincl =; absincl /; absincl /; absincl -;
naked; naked =; naked -; naked ]; naked [;
keep; keep 3;
taxname; taxname =; taxname ]; taxname [0; taxname [12; taxname [ !; taxname -;
rseed; rseed 5; rseed +; rseed + 10; rseed 0; rseed 7; rseed [; rseed ]; rseed <; rseed >;
rseed !; rseed -; rseed *; rseed 7; rseed *;' </dev/null 2>/dev/null
echo "status $?"
