# Nesting: a chain of twelve command files, each opening the next. With the ten levels of the
# start the eleventh file is refused; "mxproc 20" typed in the third file of the chain (while
# three levels are open, the third with arguments) grows the stack and the whole chain is
# read, each level going on where it stood. A number not above the capacity changes nothing.
for i in $(seq 1 12); do
    printf 'quote depth %d;\nproc _chain%d.run;\nquote back at depth %d;\n' $i $((i + 1)) $i >_chain$i.run
done
printf 'quote end of the chain;\n' >_chain13.run
"$ZEM" bground 'log stdout; proc _chain1.run; zzz;' </dev/null | tail -n 15
echo "status ${PIPESTATUS[0]}"
printf 'quote depth 3;\nmxproc 20;\nmxproc 12;\nproc _chain4.run;\nquote back at depth 3;\n' >_chain3.run
sed -i 's/^proc _chain3.run;/run _chain3.run some arguments;/' _chain2.run
"$ZEM" bground 'log stdout; proc _chain1.run; zzz;' </dev/null
echo "status $?"
