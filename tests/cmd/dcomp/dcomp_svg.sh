# The image "matrix_differences.svg". Two small versions (_dc_svg_a.dat, _dc_svg_b.dat) with an
# ampersand in a taxon name and "<", "&" and ">" in a character name, states 10 to 14 (shown
# by the characters after "9", among them "<" and ">"), a cell with states 0 and 2 against 1,
# a taxon of each version only and a weight that differs: the whole image, which xmllint
# must accept. Then identical files (everything black, every mark "-") and the continuous and
# landmark pair (their legends and boxes), each checked by xmllint; and "]" (no image).
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (package libxml2-utils): skipped"; exit 77; }
svg() {
    rm -f matrix_differences.svg
    "$ZEM" bground "log stdout; dcomp $1 out.dat $2 $3; zzz;" </dev/null 2>&1 | tr -d '\r' |
        sed -n 's/ *$//; /^Saved image/,$p'
    [ -f matrix_differences.svg ] || { echo "(no image)"; return; }
    xmllint --noout matrix_differences.svg && echo "xmllint: well-formed"
}
echo "=== two versions"
svg "" _dc_svg_a.dat _dc_svg_b.dat
cat matrix_differences.svg
echo "=== identical files"
svg "" _dc_svg_a.dat _dc_svg_a.dat
grep -c 'rgb(0,0,0)">' matrix_differences.svg
grep -c '>X<' matrix_differences.svg
echo "=== continuous and landmarks"
svg "" _dc_qa.dat _dc_qb.dat
grep -E '<rect|Codes' matrix_differences.svg
echo "=== no image"
svg "]" _dc_svg_a.dat _dc_svg_b.dat
