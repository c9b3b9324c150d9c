# No listing, export or report changes what a later "scores" or "cscores" reads: every report
# command between two score dumps, for non-additive and additive, continuous, step-matrix and
# linked data, under equal weights, implied weighting, extended implied weighting (sets, own
# concavities) and auto-weighting, with inactive taxa (_report_scores.py). Refused reports
# and set-ups are listed as such. "_report_scores.py --seed S --cases N --jobs J" runs random
# data, weightings and report sequences instead.
export LC_ALL=C
python3 -c 'import sys' 2>/dev/null || { echo "python3 not found"; exit 77; }
ZEM="$ZEM" python3 _report_scores.py
