# The refusals of "loop" and of the commands that steer loops, and the report of an error
# inside a loop body: the line of the body, the loop and its value, the file, the place and
# the loop trace. Each case ends the background run with status 255.
L14=""; S14=""
for i in $(seq 14); do L14="$L14 loop 1 1"; S14="$S14 stop"; done
cases=(
  "$L14 loop 1 1 loop 1 1 quote sixteen; stop stop $S14"
  "loop 1 1 $L14 loop 1 1 quote sixteen inside a body; stop stop $S14 stop"
  'loop 1+(-1) 3 quote x; stop'
  'loop -1 3 quote x; stop'
  'loop 1 (-3) quote x; stop'
  'loop 1.5 3 quote x; stop'
  'loop =a+b 1 3 quote x; stop'
  'endloop;'
  'setloop 3;'
  'continue;'
  'loop 1 2 macro-; stop'
  'if 1 quote x; end'
  'macro-; macro*3 3; macro=; loop 1 1 loop 1 1 loop 1 1 loop 1 1 quote four; stop stop stop stop'
  'proc _outer.run;'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c; quote not reached; zzz;" </dev/null
    echo "status $?"
done
