# Differences in combined Bremer support between the two files of "dcomp": "&" tags the
# groups of the first file's consensus with each changed character (first, last; "=" both
# versions, "<" only the first file's, ">" only the second's) whose change reaches the limit
# (5 by default, "&0" every change), shows the tag tree and saves "bremer_differences.svg"
# (valid XML); "|" alone prints only the table (every value, "--" for a group hanging from the
# root or without a match), "&|" both. With a taxon that only the first file has, the table
# has its row and the tags its "*" texts. The statistics list the images written: with "&"
# also "bremer_differences.svg", with "|" alone not.
export LC_ALL=C
bremer_part() {
    awk '/^Comparing bremer supports \(/ { on = 1 } /^(Characters favoring|Final combined)/ { on = 0 } on
         /^Saved image/ { saved = 1 } saved && !/^(Saved image|    )/ { saved = 0 } saved'
}
run() {
    echo "=== $1"
    rm -f ./*.svg out.dat
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>/dev/null | bremer_part
    if [ -e bremer_differences.svg ] && xmllint --noout bremer_differences.svg; then
        echo "bremer_differences.svg: well formed"
    fi
}
run "dcomp & out.dat _dcc1_new.dat _dcc1_old.dat;"
run "dcomp | out.dat _dcc1_new.dat _dcc1_old.dat;"
run "dcomp &0| out.dat _dcc1_new.dat _dcc1_old.dat;"
run "dcomp &|] out.dat _dct_new.dat _dct_old.dat;"
# The image list: "<" writes no "-not-" images; a second file without trees compares no trees,
# so no Bremer differences are estimated and "bremer_differences.svg" is not listed.
run "dcomp <& out.dat _dcc1_new.dat _dcc1_old.dat;"
sed '/^tread/,/^;/d' _dcc1_old.dat >notrees.dat
run "dcomp & out.dat _dcc1_new.dat notrees.dat;"
# The second file numbers the states of "carpels" the other way round (s1 first) and scores
# every cell the same once the states are matched: no row of "carpels" in the table.
awk 'NR >= 4 && NR <= 11 { c = substr($2, 4, 1); c = c == "0" ? "1" : c == "1" ? "0" : c
                           $2 = substr($2, 1, 3) c substr($2, 5) }
     /^\{3 carpels/ { $0 = "{3 carpels s1 s0 s2 s3;" } 1' _dcc1_old.dat >swapped.dat
run "dcomp | out.dat _dcc1_new.dat swapped.dat;"
# A second run whose tree comparisons stop early (its files hold no trees) prints no Bremer
# table: the first run's tables, sized for its own taxa, are not reused.
run "dcomp & out.dat _dcc1_new.dat _dcc1_old.dat; dcomp | out2.dat _dc_new.dat _dc_old.dat;"
