# Graphs of user arrays ("var \", "var !", "var +", "var |"). Plan: a page of 3 by 2 cells
# (1,960 by 900) with an escaped title, cell titles and positions; an X-Y graph with ticks at
# 0 to 10 (long at 0 and 10), point numbers from 10, a gray background, a user line, a text
# insert holding markup, and its character plot; one array against its index with coloured
# squares from an array; joining lines; a range of zero width; lines only; the character plot
# in box characters with the zero axes, and 1 wide and 1 high; X-Y-Z graphs with user walls
# (250,10,100), (255,30,120) and (255,40,130), series of formats, and a block of views; the
# page left open at the end is finished by the program. Then the refusals. Every file is
# checked by xmllint.
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)"; exit 77; }
. "$CMD_TESTS/display/_svg_files.sh"
run page <<'CMDS'
macro = ; var : xs [ 6 ] ys [ 6 ] zs [ 6 ] cols [ 6 ] sizes [ 6 ] one [ 1 ] xl [ 12 ] ;
loop 0 11 set xl[#1] #1 ; stop ;
setarray 6 xs 0 2 4 6 8 10 ;
setarray 6 ys 1 5 3 9 7 10 ;
setarray 6 zs 0 1 2 3 4 5 ;
setarray 6 cols 50266112 33488896 255 255 16777216 65280 ;
setarray 6 sizes 2 3 4 5 6 7 ;
set one[0] 4 ;
var \ 600 400 / 20 x 3 x 2 ;
var ! page.svg Page & <one> ;
var !! Cell & title ;
var != 1,1 ;
var !! Second ;
var !+ 1 ;
var !+ -2,-1 ;
var !> 12 5 3 ;
var + + \ 5 5 (255 0 0 2 -30) note </text><script>alert(1)</script> ; / 0 0 10 10 (0 0 255 3) 20 [ 0 10 / 2 5 ] 10 [ ! 0 10 ] xl + 10 xs 4 (255 0 0) ;
var !> 0 ;
var != 1,0 ;
var + 12 6 ys sizes ;
var + 12 6 xs ys <sizes> [ <cols> ] ;
var != 2,0 ;
var + * (10 20 30) 10 5 xs ys 3 / 0 128 0 / ;
var != 0,1 ;
var + 10 5 one ;
var + - / -5 0 5 0 (0 0 0 -2) 10 [ -5 5 ] 10 [ 0 1 ] ;
var !* 0 ;
var + 10 5 xs ys 4 (1 2 3) ;
var !* 1 ;
var !: 0 ;
var != 2,1 ;
var + 1 1 xs ys ;
var + 10 [ 3 3 ] 4 one ;
var ! ;
var ! cube.svg ;
var !: 20 ;
var | * (250 10 100) 0 [ 0 10 / 2 2 ] 0 [ 0 10 ] 0 [ 5 5 ] xs ys zs 5 (255 0 0) : 3 8 [ 0 0 255 ] ;
var | (0,0) + 0 0 0 xs ys zs 3 / 0 0 0 / ;
var | - / 0 0 0 10 10 10 (255 0 255 2) \ 5 5 5 (0 0 0) inside ; \ 50 5 5 outside ; 0 [ 0 10 ] 0 [ 0 10 ] 0 [ 0 10 ] ;
var ! views.svg ;
CMDS
show page.svg cube.svg
run views <<'CMDS'
macro = ; var : xs [ 3 ] ys [ 3 ] zs [ 3 ] ;
setarray 3 xs 0 1 2 ; setarray 3 ys 2 0 1 ; setarray 3 zs 1 2 0 ;
var \ 100 100 / 10 x 4 x 4 ;
var ! views.svg ;
var | (0-90,0-90) 0 0 0 xs ys zs ;
var ! ;
macfloat 1 ;
lintrees - ;
var + 11 6 xs ys ;
setarray 3 xs -3 1 2 ; setarray 3 ys 2 -2 1 ;
var + 9 [ -4 4 ] 7 [ -3 3 ] xs ys ;
var + 1 1 xs ys ;
CMDS
echo "views drawn: $(grep -c '>X</text>' views.svg)"
xmllint --noout views.svg && echo "(well-formed)"
run open_at_end <<'CMDS'
macro = ; var : xs [ 2 ] ; set xs[0] 1 ; set xs[1] 2 ;
var ! left.svg ;
var + 5 5 xs ;
CMDS
tail -2 left.svg
xmllint --noout left.svg && echo "(well-formed)"
# The refusals, in one session (../_session.sh) where each case ends at its error ("error").
# The first, which needs macros off, runs alone (status 255); it shows the line read up to
# the error.
setup="macro = ; var : xs [ 3 ] ys [ 3 ] m [ 2 2 ] ;"
lines=$(for i in $(seq 16); do printf '/ 0 0 1 1 '; done)
texts=$(for i in $(seq 11); do printf '\\ 0 0 a ; '; done)
echo "=== var ! off.svg ;"
printf '%s\n' "var ! off.svg ;" >case.run
"$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null |
    grep -v -e '^Macro' -e '^Saving plots' -e '^Reading from' -e '^Error reading' \
        -e '^ *^ *$' -e '^ *$' | sed 's/^ *//'
echo "status ${PIPESTATUS[0]}"
. "$CMD_TESTS/_session.sh"
while IFS= read -r case; do
    case_line "=== ${case:0:110}" "$case"
done <<CASES
$setup var \\ 0 10 ;
$setup var \\ 10 10 / 0 ;
$setup var \\ 10 10 x 0 ;
$setup var \\ 10 10 x 2 x 0 ;
$setup var !! title ;
$setup var + - / 0 0 1 1 10 [ 0 1 ] 10 [ 0 1 ] ;
$setup var + 0 10 xs ;
$setup var + 10 0 xs ;
$setup var + 10 10 m ;
$setup var + 10 10 xs ys 5 (1 2 3 ;
$setup var + 10 10 xs ys <m> ;
$setup var + 10 10 xs ys <ys [ 1 2 3 ] ;
$setup var + * 1 2 3 10 10 xs ;
$setup var + * (1 2 3 10 10 xs ;
$setup var + / 0 0 1 1 (1 2 3 4 10 10 xs ;
$setup var + \\ 0 0 (1 2 3 4 5 a ; 10 10 xs ;
$setup var + $lines 10 10 xs ;
$setup var + $texts 10 10 xs ;
$setup var | 0 0 0 xs ys xs ;
$setup var ! r.svg ; var \\ 10 10 ;
$setup var ! r.svg ; var != 1 ;
$setup var ! r.svg ; var != 0,1 ;
$setup var ! r.svg ; var !+ -1 ;
$setup var ! r.svg ; var !+ 1 ;
$setup var ! r.svg ; var !+ 0,-1 ;
$setup var ! r.svg ; var !+ ;
$setup var ! r.svg ; var != ;
$setup var ! r.svg ; var !: ;
$setup var ! r.svg ; var !* ;
$setup var ! r.svg ; var + - 10 10 ;
$setup var ! r.svg ; var + - / 0 0 1 1 10 10 ;
$setup var ! r.svg ; var | (95) 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | (10,91) 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | (10,0-45) 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | (0-45) 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | (10 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | * (1 2 3 0 0 0 xs ys xs ;
$setup var ! r.svg ; var | 0 0 xs ys xs ;
$setup var ! r.svg ; var | - 0 0 0 ;
$setup var ! r.svg ; var | - / 0 0 0 1 1 1 0 0 0 ;
$setup var ! r.svg ; var | 0 0 0 xs ys m ;
$setup var ! r.svg ; var | 0 0 0 xs ys xs 5 : 0 ;
$setup var ! r.svg ; var | 0 0 0 xs ys xs 5 : 4 ;
$setup var ! r.svg ; var + 20 [ 0 10 / 0.000000000001 ] 10 [ 0 10 ] xs ys ;
$setup var ! r.svg ; var + 20 [ 0 10 ] 10 [ -1 1 / 0.00001 ] xs ys ;
$setup var ! r.svg ; var | * (250 10 100) 0 [ 0 10 ] 0 [ 0 10 ] 0 [ 0 10 / 0.0000000001 ] xs ys xs ;
macro = ; macro prot 1 ; var : xs [ 3 ] ; var + 10 10 xs ;
CASES
run_setup_session "macro=;" | grep -v -e '^Macro' -e '^Saving plots' -e '^ *$' | sed 's/^ *//'
