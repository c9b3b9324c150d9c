# "forfiles": passes over the files of a folder that match a pattern (the order in which the
# system lists them is not fixed, so the bodies count and collect); names holding ";" or "$"
# are skipped with one warning; "$curfile" with the folder and "^" for a blank; "killfiles" in
# the second pass; a pattern matching nothing; "hold" allowed inside a pass; the working
# folder when the pattern has no "/".
mkdir -p files/sub
for f in a.run b.run 'c d.run' 'semi;colon.run' 'dollar$.run' e.dat; do : >"files/$f"; done
"$ZEM" bground "log stdout; proc _iter_five.dat; macro=; var: n s[60];
set n 0; macreport=;
forfiles files/*.run set n 'n'+1; stop
macreport-;
quote 'n' passes;
forfiles files/c* set s \$ \$curfile; stop
quote the file with a blank: \$s;
set n 0;
forfiles files/* set n 'n'+1; if ('n'==2) killfiles; end stop
quote killfiles in the second pass: 'n' passes;
macreport=;
forfiles files/*.none set n 'n'+1; stop
macreport-;
forfiles files/a* hold 200; stop
hold;
zzz;" </dev/null
echo "status $?"
cd files
"$ZEM" bground "log stdout; macro=; var: n; set n 0;
forfiles *.dat set n 'n'+1; stop
quote 'n' in the working folder;
zzz;" </dev/null
echo "status $?"
