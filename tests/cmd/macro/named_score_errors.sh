# The refusals of the tree-score names: each case ends the background run with status 255
# before the command after it.
cases=(
  'set 0 length[0];'
  'proc _score_names.dat; set 0 length[2];'
  'proc _score_names.dat; set 0 softfit[-1];'
  'proc _score_names.dat; set 0 length[0 6];'
  'proc _score_names.dat; set 0 homo[0 -1];'
  'proc _score_names.dat; set 0 length 0];'
  'proc _score_names.dat; set 0 score[0 1;'
  'proc _score_names.dat; set 0 fit[0;'
  'vodu=; proc _score_names.dat; xvodu =; xvodu ]; set 0 score[1 3];'
  'vodu=; proc _score_names.dat; xvodu =; xvodu ]; set 0 fit[0 2];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
