# The refusals of naming, denaming, "setarray", "safe", "private" and "set", in one session
# (../_session.sh), each read from a file (where a comma is not a command end): each case ends
# at its error ("error") before the command after it. The first case shows the largest vector
# that fits (999 cells from cell 0).
list=(
  'var: big[999]; var: one; var; var: two;'
  'var: big[1000];'
  'var: ,2,500 sq;'
  'var: huge[1000 1000 1000 1000 1000];'
  'var: a; var = 0 b;'
  'var = (-1) neg;'
  'var = 1000 far;'
  'var: 2abc;'
  'var: a[0];'
  'var: a[1 1 1 1 1 1];'
  "var: x$(printf 'y%.0s' {1..50});"
  'var: m[2,3]; var /m*;'
  'var $;'
  'setarray 0 x;'
  'setarray 1,1,1,1,1,1 x;'
  'var: m[2,3]; setarray 3 m 1 2 3;'
  'var: m[2,3]; setarray 2,3,1 m 1 2 3 4 5 6;'
  'var: m[2,3]; setarray 2,4 m 1 2 3 4 5 6 7 8;'
  'var: v[3]; setarray 3 v 1 2;'
  'var: v[3]; setarray 3 v 1 2 3 4;'
  'var: v[3]; loop 1 1 var -; stop'
  'private 2; proc _private_names.run;'
  'safe vars 1000;'
  'safe loops 16;'
  'safe ram 1000000;'
  'safe nothing 3;'
  'private -1;'
  'var: v[3]; set v[3] 1;'
  'var: m[2 2]; set m[1] 1;'
  'set 1000 1;'
  'set 0;'
  'set 0 +* 3;'
  'set 0 ** 3;'
  'macro-; macro*15 3; macro=; set 0 $abcdefghijklm;'
  'report =; progress 1 2 a bar;'
)
. "$CMD_TESTS/_session.sh"
for c in "${list[@]}"; do
    case_line "=== $c" "$c quote not reached;"
done
run_setup_session "macro=;"
