# "timeout" stops "recons" of a character with astronomically many reconstructions: the
# drawings stop at the limit with a note, and the background run goes on with its next
# command. How many drawings were made depends on the machine: only the last lines are shown,
# with the reconstruction number masked, and the run must end within 20 seconds (far more than
# the one-second limit needs, so that a loaded machine or a sanitizer build does not fail it; a
# run the limit did not stop would go on for ages).
export LC_ALL=C
start=$(date +%s%N)
"$ZEM" bground "log stdout; proc _recons_many.dat; timeout 1; recons; timeout 0;
                quote next command; zzz;" </dev/null |
    grep -v '^ *[,`|]' | tail -n 7 | sed 's/reconstruction [0-9]*/reconstruction N/'
echo "status ${PIPESTATUS[0]}"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
if [ "$elapsed" -lt 20000 ]; then echo "stopped within 20 s"; else echo "took $elapsed ms"; fi
