# Refusals of "lmbox" that come before its landmark check: no data, no trees, no file name, a
# name over 159 characters (159 pass), missing or out-of-range tree and character numbers, and
# a character that is no landmark. The cases run in one session (../_session.sh), each
# ending at its error ("error") after dropping the data of the one before ("nstates 16", the
# default cells, unseen); none leaves an SVG file behind.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
long=$(printf 'n%.0s' $(seq 156))
matrix="xread 1 4 A 0 B 1 C 0 D 1;"
while IFS= read -r case; do
    setup_case "=== ${case:0:70}" "nstates 16;" "$case"
done <<CASES
lmbox x.svg 0 0;
$matrix lmbox x.svg 0 0;
$matrix tread ((A B)(C D)); lmbox;
$matrix tread ((A B)(C D)); lmbox ${long}xxxx 0 0;
$matrix tread ((A B)(C D)); lmbox ${long}xxx 0 0;
$matrix tread ((A B)(C D)); lmbox x.svg;
$matrix tread ((A B)(C D)); lmbox x.svg 1 0;
$matrix tread ((A B)(C D)); lmbox x.svg 0;
$matrix tread ((A B)(C D)); lmbox x.svg 0 1;
$matrix tread ((A B)(C D)); lmbox x.svg 0 0 size 50;
CASES
run_setup_session "macro=; report-;" | sed '/^Matrix/d; /trees read/d' | cut -c1-100
echo "=== SVG files left: $(ls | grep -c "\.svg$")"
