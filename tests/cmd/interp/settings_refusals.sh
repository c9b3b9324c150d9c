# Refusals of the settings commands, one background run each: the error ends the run with
# status 255 before the command after it. "taxname +" needs a number (from 2, so that a name
# keeps a letter and its end) and no data in memory; "taxname [" needs a number or "!";
# taxonomy relocation and renaming refuse.
while IFS= read -r commands; do
    echo "== $commands"
    "$ZEM" bground "log stdout; $commands quote not reached; zzz;" </dev/null
    echo "status $?"
done <<'LIST'
taxname +;
taxname + x;
taxname +1;
taxname +2048;
proc _settings_five.dat; taxname +20;
taxname [x;
taxname [;
taxname : 0;
taxname / 0 new;
LIST
