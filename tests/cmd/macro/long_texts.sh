# Long expansions: a range of 2,000 values continues through spliced continuation
# references and expands completely (here read back by "setarray"), also with a reference in
# its subscripts or its name taken again by a newer variable; a loop name of 80
# characters is accepted after "#" and one of 81 is refused. At the command line a comma
# ends a command, inside a file it stays a comma.
fill="macro *15 5000; macro [500; macro=; var: r[2000] q[2000]; loop 0 1999 set r[#1] #1*3; stop"
"$ZEM" bground "log stdout; $fill setarray 2000 q 'r[0-1999]'; set 0 0; loop 0 1999 if ('q[#1]' != (#1*3)) set 0 ++; end stop quote differences: '0', last value 'q[1999]'; zzz;" </dev/null
echo "status $?"
# The continuation reference names the variable by its number: neither a reference written in
# the subscripts nor a newer variable of the same name leads it to another variable.
check="set 0 0; loop 0 1999 if ('q[#1]' != (#1*3)) set 0 ++; end stop quote differences: '0';"
"$ZEM" bground "log /dev/null; $fill var: n; set n 1999; log stdout; setarray 2000 q 'r[0-'n']'; $check zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log /dev/null; $fill var: r; log stdout; setarray 2000 q '0[0-1999]'; $check zzz;" </dev/null
echo "status $?"
n80=$(printf 'n%.0s' {1..80})
"$ZEM" bground "log stdout; macro=; loop =$n80 1 2 quote #$n80; stop loop =${n80}x 1 1 quote #${n80}x; stop zzz;" </dev/null
echo "status $?"
echo "var: ,2,2 m; var m;" > _comma.run
"$ZEM" bground "log stdout; macro=; set 0 5, quote [%0] '0'; proc _comma.run; zzz;" </dev/null
echo "status $?"
