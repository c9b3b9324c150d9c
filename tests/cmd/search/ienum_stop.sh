# A time limit stops "ienum" at a progress point (35 taxa: the enumeration would take far
# longer): the note says how much of the work was done, the summary line follows, the trees
# found so far are kept and the background run goes on with its next command. How far the
# search got depends on the machine: the percentage, the number of trees and the score are
# masked.
export LC_ALL=C
"$ZEM" bground "log stdout; proc _aria2015.nex; collapse none; timeout 1; ienum; timeout 0;
                hold 500; zzz;" </dev/null |
    tail -n +5 |
    sed -e 's/completed only [0-9]*%/completed only N%/' \
        -e 's/, [0-9]* trees found, score [0-9]*/, N trees found, score S/'
echo "status ${PIPESTATUS[0]}"
