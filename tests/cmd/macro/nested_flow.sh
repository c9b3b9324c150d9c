# Flow commands where one kind of body runs inside another: "return" in a loop typed at the
# bottom level (which is never closed, so the loop goes on and the rest of the line runs) and
# in a loop of a run file (which ends the file and its loop); "continue" in a "forfiles" pass
# after a "sprit" or "bandb" has run in it; "endswap" in a "sprit" body after a "forfiles" has
# run in it. The bodies print nothing: what they did is counted and shown afterwards.
mkdir -p walk/sub
: >walk/a.txt
: >walk/b.txt
printf 'loop 1 2 quote in the file #1; return; stop\nquote not reached;\n' >_ret.run
"$ZEM" bground "log stdout; macro=;
loop 1 3 quote at the bottom #1; if (#1==2) return 5; end stop quote after the loop;
proc _ret.run; quote back from the file; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log stdout; proc _iter_five.dat; macro=; tread (t0 (t1 (t2 (t3 t4))));
var: n k; set n 0; set k 0;
forfiles walk/* set n 'n'+1; sprit 0 stop continue; set k 'k'+1; stop
quote sprit in each pass: 'n' passes, 'k' past continue;
set n 0; set k 0;
loop 1 2 forfiles walk/* set n 'n'+1; bandb stop if (curisdir) continue; end set k 'k'+1; stop stop
quote bandb in each pass, twice: 'n' passes, 'k' files past continue;
zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log stdout; proc _iter_five.dat; macro=; tread (t0 (t1 (t2 (t3 t4))));
var: n k; set n 0; set k 0;
sprit 0 set n 'n'+1; forfiles walk/*.txt set k 'k'+1; stop if ('n'==2) endswap; end stop
quote forfiles in each body: 'n' bodies, 'k' passes;
zzz;" </dev/null
echo "status $?"
