# "bground" is a command-line word: abbreviated there it is refused with a hint; read once the
# command line is used up (here from a piped standard input) it is refused outright, and the
# rest of that input block is dropped with the error.
"$ZEM" bground 'log stdout; bgr;' </dev/null
echo "status $?"
printf 'bground;\nquote dropped;\n' | "$ZEM" 'log stdout;' 2>/dev/null
echo "status $?"
