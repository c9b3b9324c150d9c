# Trees that lack a taxon compare as the same trees without it: in an 8-taxon matrix whose
# trees all lack Hen, in the 7-taxon matrix without Hen, and in the 8-taxon matrix with Hen
# placed anywhere in each tree and left out by the taxon lists, "tcomp" (every report, and the
# drawings of groups absent from another tree) and "sprdiff" give the same results. The reports
# without a taxon list run on the first two only. Prints the first run's output and then one
# line per comparison.
set -u
head -9 _eight.dat | sed 's/^4 8$/4 7/' >_seven.dat
echo ';' >>_seven.dat
without='(Ant (Bee (Cat (Dog (Eel (Fox Gnu)))))) * (Ant ((Bee Cat) ((Dog Eel) (Fox Gnu)))) *
         (Ant (Cat (Bee (Fox (Dog (Eel Gnu)))))) * (Ant (Bee Cat) (Dog Eel Fox Gnu))'
with='(Ant (Bee (Cat (Dog (Eel (Fox (Gnu Hen))))))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen))))) *
      (Ant (Hen (Cat (Bee (Fox (Dog (Eel Gnu))))))) * (Ant (Bee Cat) (Dog Eel Fox Gnu Hen))'
# Reports without a taxon list.
unlisted='tcomp @; tcomp @!; tcomp (; tcomp (!; tcomp ); tcomp )!;
          sprdiff 0 1; sprdiff 1 2; sprdiff 3 0; sprdiff : polycount; sprdiff 0 3; sprdiff 1 3;
          sprdiff : halvepoly; sprdiff 3 1; sprdiff : nopolycount; sprdiff [ 0.5; sprdiff 0 2;
          sprdiff ]; sprdiff * 2 1;'
# Reports with a taxon list: with Hen in the trees it is listed (L), without it nothing is.
listed() {
  echo "tcomp ! / 0.6; tcomp !! / 0.6;
        tcomp < //$1; tcomp << //$1; tcomp > //$1; tcomp >> //$1; tcomp : //$1; tcomp :! //$1;
        tcomp = //$1; tcomp == //$1; tcomp =! //$1; tcomp | / 0.3 /$1;
        tcomp 0 1/$1; tcomp 1 0/$1; tcomp 2 3/$1; tcomp [ 3 1/$1; tcomp ] 0 2/$1; tcomp * 1 2/$1;"
}
run() {  # matrix, trees, commands
  "$ZEM" bground "log stdout; proc $1; tread $2; report -; warn -; $3 zzz;" </dev/null 2>&1 |
    sed -n '/trees read/,$p' | sed 's/ *$//'
}
run _eight.dat "$without" "$unlisted" >a1
run _seven.dat "$without" "$unlisted" >b1
run _eight.dat "$without" "$(listed '')" >a2
run _seven.dat "$without" "$(listed '')" >b2
run _eight.dat "$with" "$(listed Hen)" >c2
# Per-taxon tables of the 8-taxon matrix show Hen's column as not computed.
awk '/^(PCR values|Leaf Stability Indices)/ { cut = 5 }
     cut { sub(/ +(7|--)$/, ""); cut-- } { print }' a2 >a2.cut
cat a1 a2
same() { if cmp -s "$2" "$3"; then echo "$1: same"; else echo "$1: DIFFERENT"; diff "$2" "$3"; fi; }
same "Without a taxon list, 8 taxa against 7" a1 b1
same "With taxon lists, 8 taxa against 7" a2.cut b2
same "With taxon lists, Hen absent against Hen listed" a2 c2
