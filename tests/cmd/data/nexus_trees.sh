# TREES blocks: trees by name (plain or quoted) and by number through TRANSLATE, rooting and
# other comments, branch lengths and labels, several blocks in a file of TAXA and TREES only,
# names that the matrix changed; each case reads the ten-taxon matrix, then the file written
# here, and lists the trees.
# Refusals end the background run with the message, the place and status 255.
export LC_ALL=C
run() {
    echo "=== $1"
    printf '#NEXUS\n%s\n' "$2" >_case.nex
    "$ZEM" bground "log stdout; proc _nexus_ten.nex; $3 proc _case.nex; tplot *; zzz;" </dev/null |
        sed -n '/^Reading file _case.nex/,$p'
    echo "status ${PIPESTATUS[0]}"
}
run "translate with quoted names, numbers and names" "begin trees;
  translate 1 'Homo sapiens', 2 Pan , 3 Gorilla,4 'Pongo',
            5 Hylobates, 6 Macaca, 7 Papio, 8 Cebus, 9 Saimiri, 10 Tarsius;
  tree one = [&R] (1,(2,3),((4,5),(6,7)),((8,9),10));
  tree 'two' = [&U] ((Tarsius,'Homo sapiens'),Pan,Gorilla,Pongo,Hylobates,Macaca,Papio,Cebus,Saimiri);
end;"
run "branch lengths, labels and comments inside" "begin trees; [a [nested] comment]
  tree a = (1:0.5,(2:.25[&rate=1,2],3)0.9:1,((4,5)x,(6,7)),((8,9),10));
  tree b [a comment before the equals sign] = ((Pan,Gorilla) 99 ,'Homo sapiens',Pongo,Hylobates,Macaca,Papio,Cebus,Saimiri,Tarsius);
END;"
run "a file of TAXA and TREES blocks only, absent taxa at the root" "begin taxa; dimensions ntax=10; taxlabels 'Homo sapiens' Pan Gorilla Pongo Hylobates Macaca Papio Cebus Saimiri Tarsius; end;
begin trees; tree a = ((1,2),(3,4),5); end;
begin trees; tree b = (6,7,(8,(9,10))); tree c = (1,(2,(3,4)),(6,7)); end;" 'absincl =;'
run "a translate number out of range" "begin trees; translate 11 Pan; end;"
run "a name not in the data" "begin trees; translate 1 Gorila; end;"
run "an unknown taxon in a tree" "begin trees; tree a = (1,2,(3,Gorila)); end;"
run "a taxon twice" "begin trees; tree a = (1,2,(3,Pan)); end;"
run "a taxon number out of range" "begin trees; tree a = (1,2,(3,11)); end;"
run "no equals sign" "begin trees; tree a (1,2,(3,4)); end;"
run "no room for the trees" "begin trees; tree a = (1,2,(3,4)); tree b = (1,3,(2,4)); end;" 'hold 1;'
echo "=== no data loaded"
printf '#NEXUS\nbegin trees; tree a = (1,2,(3,4)); end;\n' >_case.nex
"$ZEM" bground "log stdout; proc _case.nex; zzz;" </dev/null
echo "status $?"
rm -f _case.nex
# Names with "-", "/" or "+": the matrix keeps them as "_" (one warning), and the trees and the
# translation table of the same file find the taxa by the names as the file wrote them.
echo "=== names changed by the matrix, found by the trees"
printf '#NEXUS\nbegin data; dimensions ntax=4 nchar=2;\nmatrix\nHomo-sapiens 01\nPan/troglodytes 01\nGorilla+gorilla 10\nPongo 00\n;end;
begin trees; translate 1 Homo-sapiens, 2 Pan/troglodytes, 3 Gorilla+gorilla, 4 Pongo;
  tree a = (1,(2,(3,4))); tree b = (Homo-sapiens,(Gorilla+gorilla,(Pan/troglodytes,Pongo)));
end;\n' >_names.nex
"$ZEM" bground "log stdout; proc _names.nex; taxname=; tplot *; zzz;" </dev/null | tail -n +3
echo "status ${PIPESTATUS[0]}"
