# Additions to an open tag-tree drawing ("ttags & ... xysave", then "ttags &+"). Plan: the node
# coordinates saved in an array, then raw SVG copied with character codes, a text of two lines
# (a line colour of its own, markup kept as text) placed by the saved coordinates, lines plain
# and dashed, rectangles with and without fill; the settings "text" and "rect" leave for the
# next drawing; an option that matches nothing; the refusals; and "exit" with a tag tree, a
# graph page and a bar plot open, which must leave three finished files.
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)"; exit 77; }
. "$CMD_TESTS/display/_svg_files.sh"
run add <<'CMDS'
proc _svg_two.dat; ttags *0; ttags );
macro = ; var : xy [ 5 2 ] ;
ttags & added.svg xysave xy ;
var xy ;
ttags &+ write &60g/&62&60!-- a.,b --&62 ;
ttags &+ text 'xy[0,0]' 'xy[0,1]' two\{255,0,0,3}lines </text><script>alert(1)</script> ;
ttags &+ text 10 20 (0,128,0,9:3) 9 & green ;
ttags &+ line 1 2 3.5 4 ;
ttags &+ line 'xy[4,0]' 'xy[4,1]' 'xy[0,0]' 'xy[0,1]' (-255,0,0,3) ;
ttags &+ rect 40 30 5 10 (-255,0,0,3) (0,0,255,50) ;
ttags &+ rect 1 1 2 2 ;
ttags &+ rect 1 1 2 2 (0,0,0) (--1,0,0) ;
ttags &+ nothing at all ;
ttags &;
ttags & after.svg ;
CMDS
show added.svg after.svg
echo "=== script elements: $(xmllint --xpath 'count(//*[local-name()="script"])' added.svg)"
# Each refusal ends the run (status 255); what was added before it stays in the drawing, which
# the end of the run finishes.
setup="proc _svg_two.dat; ttags *0; ttags ); macro = ; var : xy [ 5 2 ] small [ 4 2 ] flat [ 10 ] ;"
long=$(printf '1,%.0s' $(seq 130))
while IFS= read -r case; do
    echo "=== ${case:0:100}"
    printf '%s\n' "$case" >case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null |
        grep -v -e '^Macro' -e '^Reading from' -e '^Again reading' -e '^Error reading' -e "^'" \
            -e 'trees read' -e '^ *Matrix' -e '^ *^ *$' -e '^ *$' | sed 's/^ *//' | cut -c1-100
    echo "status ${PIPESTATUS[0]}"
done <<CASES
$setup ttags &+ line 1 1 2 2 ;
$setup ttags & r.svg xysave small ;
$setup ttags & r.svg xysave flat ;
$setup ttags & r.svg xysave ;
$setup ttags & r.svg xysave xy ; ttags &+ ;
$setup ttags & r.svg xysave xy ; ttags &+ line 1 1 2 2 0,0,0) ;
$setup ttags & r.svg xysave xy ; ttags &+ rect 1 1 2 2 (0,0,0) 1 ;
$setup ttags & r.svg xysave xy ; ttags &+ line 1 1 2 2 ($long) ;
CASES
show r.svg
cat >left.run <<'CMDS'
proc _svg_two.dat; ttags *0; ttags );
macro = ; var : xy [ 5 2 ] vals [ 2 ] ; set vals[0] 1 ; set vals[1] 2 ;
ttags & tree_open.svg xysave xy ;
ttags &+ line 0 0 5 5 ;
var ! graph_open.svg ;
var + 5 5 vals ;
barplot open bars_open.svg ;
barplot plot vals ;
exit ;
CMDS
"$ZEM" bground "log stdout; proc left.run;" </dev/null | grep -v '^Matrix' >/dev/null
for f in tree_open.svg graph_open.svg bars_open.svg; do
    echo "=== $f ends with: $(tail -1 "$f")"
    xmllint --noout "$f" && echo "(well-formed)"
done
