# One level of a job that begins a job of its own: next.run begins the next level (with the
# same instructions, "...") until the third.
n=$(cat level.txt 2>/dev/null || echo 0); n=$((n + 1)); echo $n > level.txt
if [ $n -lt 3 ]; then echo "pzem begin deeper 1 = ... return; pzem get deeper;" > next.run
else echo "quote deepest level;" > next.run; fi
