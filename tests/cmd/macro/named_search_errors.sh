# The refusals of the search-state names: each case ends the background run with status 255
# before the command after it.
cases=(
  'vodu = 3; set 0 whomo[-1];'
  'vodu = 3; set 0 whomo[1;'
  'proc _score_names.dat; vodu = 3; set 0 whomo[400];'
  'set 0 nodtosect[0 0];'
  'set 0 bigntax;'
  'set 0 thismove[3];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
