# Refusals of "ttags &": no tags, each option's bad argument, a word that is no option, a
# number where a word belongs, a caption over 999 characters, the additions not built yet, and
# a file that cannot be opened. A refusal after the file was opened leaves it empty (a document
# is begun only with its head), so no file holds an end without a start. The cases run in
# sessions (_refusal_cases.sh), but for "&+" followed by a word, which with macros on would be
# read otherwise.
. "$CMD_TESTS/display/_refusal_cases.sh"
long=$(printf 'c%.0s' $(seq 1000))
run_cases "proc _tags.dat;" <<CASES
ttags & x.svg;
ttags *0; ttags & x.svg blength 0;
ttags *0; ttags & x.svg legshift 0;
ttags *0; ttags & x.svg legshift -;
ttags *0; ttags & x.svg shift;
ttags *0; ttags & x.svg thickness 0;
ttags *0; ttags & x.svg bheight 0;
ttags *0; ttags & x.svg txtsep;
ttags *0; ttags & x.svg legup -;
ttags *0; ttags & x.svg extra -3;
ttags *0; ttags & x.svg fontsize;
ttags *0; ttags & x.svg tfontsize;
ttags *0; ttags & x.svg bfontsize;
ttags *0; ttags & x.svg penwidth 0;
ttags *0; ttags & x.svg caption $long;
ttags *0; ttags & x.svg colors wide;
ttags *0; ttags & x.svg 5;
ttags *0; ttags & x.svg xysave;
CASES
run_alone "proc _tags.dat;" "ttags *0; ttags &+ text;"
run_cases "proc _tags.dat;" <<CASES
ttags *0; ttags & no/such/folder/x.svg;
CASES
echo "=== bytes in x.svg: $(wc -c <x.svg)"
