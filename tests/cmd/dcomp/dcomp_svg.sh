# The image "matrix_differences.svg". Two small versions (_dc_svg_a.dat, _dc_svg_b.dat) with an
# ampersand in a taxon name and "<", "&" and ">" in a character name, states 10 to 14 (shown
# by the characters after "9", among them "<" and ">"), a cell with states 0 and 2 against 1,
# a taxon of each version only and a weight that differs: the whole image, which xmllint
# must accept. Then identical files (everything black, every mark "-") and the continuous and
# landmark pair (their legends and boxes), each checked by xmllint; and "]" (no image).
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (package libxml2-utils): skipped"; exit 77; }
# One session, each comparison into a folder of its own (the image lies beside the output
# file); the arena is made large enough once for all of them.
mkdir -p two same cont none
"$ZEM" bground "log stdout; mxram 425;
    quote ===== two versions; dcomp two/out.dat _dc_svg_a.dat _dc_svg_b.dat;
    quote ===== identical files; dcomp same/out.dat _dc_svg_a.dat _dc_svg_a.dat;
    quote ===== continuous and landmarks; dcomp cont/out.dat _dc_qa.dat _dc_qb.dat;
    quote ===== no image; dcomp ] none/out.dat _dc_svg_a.dat _dc_svg_b.dat; zzz;" </dev/null 2>&1 |
    tr -d '\r' | sed -n 's/ *$//; /^=====/p; /^Saved image/,/^    matrix/p'
for d in two same cont none; do
    echo "--- $d"
    if [ -f $d/matrix_differences.svg ]; then
        xmllint --noout $d/matrix_differences.svg && echo "xmllint: well-formed"
    else
        echo "(no image)"
    fi
done
echo "=== two versions"
cat two/matrix_differences.svg
echo "=== identical files"
grep -c 'rgb(0,0,0)">' same/matrix_differences.svg
grep -c '>X<' same/matrix_differences.svg
echo "=== continuous and landmarks"
grep -E '<rect|Codes' cont/matrix_differences.svg
