# Where the bracketed instructions of "sectsch" end, one form a line. Each case ends with a
# command that sectors refuse ("nstates"), so that the error shows the text as stored. Brackets
# nest (subscripts, instructions for sectors one level deeper, with their own ";"), comments
# are skipped, and the text of "quote" keeps its own count up to its ";": a "[" left open there
# ends with it (before, the instructions then never closed), while a "]" it did not open still
# closes the instructions. Two recursion levels, set before the data.
export LC_ALL=C
while IFS= read -r form; do
    printf '%s\n' "sectsch: recurse 2;" "proc _aria2015.nex;" "rseed 1;" "mult=wagner rep 1;" \
        "sectsch: minsize 20 maxsize 20 selfactor = 1;" "sectsch = $form ;" >case.run
    echo "=== $form"
    timeout 60 "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null |
        sed -n '/trees retained/,$p' | tail -n +2 | grep -v '^ *$'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
[ mult ; nstates 8 ]
[mult;quote a [b] c;nstates 8]
[ quote x 'v[1]' /* ] [ */ ; nstates 8 ; ]
[ quote Sector [ level 1 ; nstates 8 ; ]
[quote[x;nstates 8]
[ nstates 8 ; quote hello ]
[ sectsch = minsize 5 maxsize 5 selfactor = 1 [ quote in ] ; nstates 8 ; ]
[ sectsch = minsize 5 maxsize 5 selfactor = 1 [ quote in [ ; mult ; ] ; nstates 8 ; ]
[ sectsch = minsize 5 maxsize 5 selfactor = 1 [ quote in [ ; nstates 8 ; ] ; mult ; ]
CASES
rm -f case.run
