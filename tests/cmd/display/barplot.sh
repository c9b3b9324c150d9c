# Bar plots and heat maps ("barplot"). Plan: the default page (625 by 470, one grey frame) with
# bars at 187.5 and 437.5 and a third bar refused past the graph; a white frame; a value of 0
# drawn 1 high and a negative value that only takes its column, on a top of 0 too; empty
# columns, user limits, the up colour and notches; fonts, titles and legends (all, range, at,
# rotated) with markup kept as text; scale lines; a tiled page; a heat map with its colours;
# an open plot finished by the next "open" and by the end of the program; then the refusals,
# steps that never advance among them and more divisions than the steps may give. Every file is shown and checked by xmllint.
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)"; exit 77; }
. "$CMD_TESTS/display/_svg_files.sh"
run bars <<'CMDS'
macro = ; var : vals [ 3 ] two [ 2 ] zeros [ 2 ] neg [ 2 ] four [ 4 ] heat [ 2 3 ] ;
setarray 3 vals 3 6 1 ; setarray 2 two 3 6 ; setarray 4 four 1 2 3 4 ;
set zeros[0] 0 ; set zeros[1] 0 ; set neg[0] -1 ; set neg[1] 5 ;
barplot open default.svg ;
barplot plot two ;
barplot close ;
barplot open white.svg color 255 255 255 ;
barplot plot zeros ;
barplot reset plot ;
barplot plot neg color 0 128 0 ;
barplot close ;
barplot open cols.svg numcols 4 size 400 200 font 10 ;
barplot plot empty ;
barplot plot vals upcolor 200 200 200 usmax 8 ;
barplot reset plot ;
barplot plot empty 1 ;
barplot plot vals notch 4 color 255 0 0 ;
barplot usmax 0 ;
barplot font 10 ;
barplot font italics scale 8 ;
barplot title ;
barplot title +10 Heights & </text><script>alert(1)</script> ;
barplot legend all /2 ;
barplot legend move 20 ;
barplot legend First bar ;
barplot legend a 30 40 Placed </text> ;
barplot legend angle -45 range 0 10 /2 ;
barplot legend angle 30 Tilted ;
barplot usmax 6 ;
barplot usmin 1 ;
barplot divide = 2 4 0 6 ;
barplot divide / 2.5 ;
barplot divide 2 ;
barplot close ;
set heat[0,0] 16711680 ; set heat[0,1] 65280 ; set heat[0,2] 255 ;
set heat[1,0] 0 ; set heat[1,1] 16777215 ; set heat[1,2] 8421504 ;
barplot open tiled.svg tiled 2x2 extrax 10 extray 5 ;
barplot graph 1 1 ;
barplot heatmap heat ;
barplot graph 0 1 ;
barplot plot two usmax 10 usmin 2 ;
barplot open next.svg width 40 separation 10 ;
barplot plot four ;
CMDS
show default.svg white.svg cols.svg tiled.svg next.svg
echo "=== script elements: $(xmllint --xpath 'count(//*[local-name()="script"])' cols.svg)"
# The refusals, in one session (../_session.sh) where each case ends at its error ("error")
# and leaves the plot open before it as it stands (the next "barplot open" closes it). The
# first, which needs macros off, runs alone (status 255).
setup="macro = ; var : vals [ 3 ] ; setarray 3 vals 1 2 3 ;"
echo "=== barplot open off.svg ;"
"$ZEM" bground "log stdout; barplot open off.svg ; zzz;" </dev/null |
    grep -v -e '^Macro' -e '^Opened file' -e 'zzz;' -e '^ *^ *$' -e '^ *$' | sed 's/^ *//'
echo "status ${PIPESTATUS[0]}"
. "$CMD_TESTS/_session.sh"
while IFS= read -r case; do
    case_line "=== $case" "$case"
done <<CASES
$setup barplot plot vals ;
$setup barplot ;
$setup barplot nothing ;
$setup barplot open ;
$setup barplot open r.svg numcols 0 ;
$setup barplot open r.svg size -1 10 ;
$setup barplot open r.svg extrax x ;
$setup barplot open r.svg tiled 0 ;
$setup barplot open r.svg tiled 2 x -1 ;
$setup barplot open r.svg sideways ;
$setup barplot open r.svg ; barplot plot vals ;
$setup barplot open r.svg ; barplot plot ;
$setup barplot open r.svg ; barplot plot nosuch ;
$setup barplot open r.svg ; barplot plot vals shade ;
$setup barplot open r.svg ; barplot plot vals notch -1 ;
$setup barplot open r.svg ; barplot plot empty -2 ;
$setup barplot open r.svg ; barplot usmax -3 ;
$setup barplot open r.svg ; barplot heatmap vals ;
$setup barplot open r.svg ; barplot heatmap ;
$setup barplot open r.svg ; barplot legend ;
$setup barplot open r.svg ; barplot legend range 0 10 = 0 ;
$setup barplot open r.svg ; barplot legend range 0 10 / 0 ;
$setup barplot open r.svg ; barplot legend range 0 10 = 0.00000001 ;
$setup barplot open r.svg ; barplot legend range 0 10 / 2000000000 ;
$setup barplot open r.svg ; barplot legend range 100000000000000000000 100000000000000200000 = 2 ;
$setup barplot open r.svg ; barplot legend range 5 5 ;
$setup barplot open r.svg ; barplot legend all / 0 ;
$setup barplot open r.svg ; barplot legend move x ;
$setup barplot open r.svg ; barplot legend yshift x ;
$setup barplot open r.svg ; barplot legend at 10 20 all ;
$setup barplot open r.svg ; barplot divide = 3 ;
$setup barplot open r.svg ; barplot usmax 5 ; barplot divide = 6 ;
$setup barplot open r.svg ; barplot usmax 5 ; barplot divide / 0 ;
$setup barplot open r.svg ; barplot usmax 5 ; barplot divide / 0.0000000001 ;
$setup barplot open r.svg ; barplot divide 0 ;
$setup barplot open r.svg ; barplot divide ;
$setup barplot open r.svg ; barplot divide 100001 ;
$setup barplot open r.svg ; barplot graph 1 0 ;
$setup barplot open r.svg ; barplot graph 0 1 ;
$setup barplot open r.svg ; barplot reset numcols 0 ;
$setup barplot open r.svg ; barplot reset wide ;
$setup barplot open r.svg ; barplot font bold ;
$setup barplot open r.svg ; barplot close ; barplot close ;
CASES
run_setup_session "macro=;" | grep -v -e '^Macro' -e '^Opened file' -e '^ *$' | sed 's/^ *//'
