# The refusals of the string, input-file and system names: each case ends the background run
# with status 255 before the command after it.
printf '1234567890%.0s' $(seq 1 1001) > digits.txt
cases=(
  'set 0 lenstring[abc];'
  'set 0 lenstring abc;'
  'set 0 eqstring[ a ];'
  'set 0 hifeof;'
  'set 0 hifline;'
  'set 0 hifchar[nofile.txt];'
  'hifile open digits.txt; set 0 hifnumber;'
  'set 0 getresponse x;'
  'var: t[2 2]; hifile open digits.txt; set t hiftext;'
  'var: t[2]; hifile open digits.txt; set t hiftext:0;'
  'var: t[2]; hifile open digits.txt; set t hiftext:16;'
  'var: t[2]; hifile open digits.txt; set t hiftext/&(-1);'
  'var: t[2]; set t hiftext;'
  'set 0 stringend[(-3)];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# A question longer than the scratch buffer (10,000 bytes) is refused, not written past it;
# under protection level 0 "hiftext" is refused before its suffixes are read.
{ printf 'macro=;\nset 0 getresponse[ '; for i in $(seq 1 101); do printf '%0100d\n' 0; done; printf '];\nquote not reached;\n'; } > long_question.run
"$ZEM" bground "log stdout; proc long_question.run; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log stdout; macro prot 0; macro=; set 0 hiftext :x; quote not reached; zzz;" </dev/null
echo "status $?"
# Without anybody to answer, "getresponse" takes the end of the input as a cancel.
"$ZEM" bground "log stdout; macro=; var: r; set r getresponse[ go on? ]; quote answer 'r'; zzz;" </dev/null 2>/dev/null
echo "status $?"
