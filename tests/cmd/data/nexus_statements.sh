# NEXUS taxon and character statements outside blocks, in PAUP and ASSUMPTIONS blocks: each
# case reads the ten-taxon matrix, then a file of statements written here, then lists the
# settings. A refusal ends the background run with the message, the place and status 255.
# run NAME STATEMENTS [COMMANDS BEFORE THE FILE]
export LC_ALL=C
run() {
    echo "=== $1"
    printf '#NEXUS\n%s\n' "$2" >_case.nex
    "$ZEM" bground "log stdout; proc _nexus_ten.nex; $3 proc _case.nex; ccode; taxcode; zzz;" \
        </dev/null | sed -n '/^Reading file _case.nex/,$p'
    echo "status ${PIPESTATUS[0]}"
}
# Lists: numbers, ranges, open ranges, "all", names by prefix (any case, quoted or not).
run "delete and undelete" 'delete 2-4 hylo; undelete 3;'
run "delete by quoted name prefix, after the outgroup moved" "delete 'homo sap';" 'outgroup 1;'
run "exclude an open range, include some back" 'exclude 5-.; include 6 8;'
run "exclude with blanks around the dash, then everything" 'exclude 2 - 3; exclude all;'
run "a list starting with a dash starts at the first" 'exclude -3;'
run "ctype items, colon written apart or not" 'ctype ord:1-3, unord : 2 4, ordered: 8;'
run "weights" 'weights 2: 1 3, 5: 2;'
run "statement words are whole words" 'in 5; c ord: 1; w 2: 1; exclusion 3; Exclude 7;'
run "statements in PAUP and ASSUMPTIONS blocks" 'begin paup; set criterion=parsimony; exclude 1; hsearch; end;
begin assumptions; charset one = 1-3; exclude 2; delete 3; end; delete 4;'
# Refusals.
run "taxon number out of range" 'delete 2 12;'
run "no such taxon name" 'delete Gorila;'
run "no name where one is needed" 'delete = 3;'
run "a name without character names" 'include d1/only;'
run "the outgroup" 'delete 1-2;'
run "fewer than four taxa left" 'delete 2-8;'
run "unknown type" 'ctype irrev: 1;'
run "no colon after the type" 'ctype ord 1;'
run "no type" 'ctype ;'
run "no weight" 'weights x: 1;'
run "no colon after the weight" 'weights 2 1;'
echo "=== no data loaded"
printf '#NEXUS\nweights 2: 1;\n' >_case.nex
"$ZEM" bground "log stdout; proc _case.nex; zzz;" </dev/null
echo "status $?"
rm -f _case.nex
