# The tags of the Bremer differences ("&") when they overflow, and with all output off.
# wide_*.dat repeat the ten characters of _dcc1_*.dat three times under long names, so "&0"
# gives every group of the consensus a text for each of the fifteen changes. With "taxname +250"
# before "dcomp", a tag text keeps up to 250 bytes of a name: the tags fill, end in "\...", and
# the note about "taxname+" follows the tag tree; at the default name size the names are cut to
# 32 bytes, the tags hold every text and there is no note. The table always shows names cut to
# 32 bytes. With "silent =all" the tag tree is still shown (all outputs on for it), nothing
# else of the run is, and the user's silence stands again afterwards. With a landmark
# configuration and no changed character but an added taxon (_dc_add_*.dat), the table and
# the tags hold only the taxon's rows and texts, and the note says the configurations took no
# part.
export LC_ALL=C
widen() { # $1 source, $2 target, $3 padding of the names
    awk -v pad="$3" '
        function padding(n,   s) { s = ""; while (length(s) < n) s = s "x"; return s }
        NR == 3 { print $1 * 3, $2; next }
        NR >= 4 && NR <= 11 { print $1, $2 $2 $2; next }
        /^\{/ { nm[n++] = $2; next }
        /^;/ && n && !done {
            for (k = 0; k < 3; k++)
                for (i = 0; i < n; i++)
                    printf "{%d %s_%d%s s0 s1 s2 s3;\n", i + 10 * k, nm[i], k, padding(pad)
            done = 1
        }
        { print }' "$1" >"$2"
}
widen _dcc1_new.dat wide_new.dat 200
widen _dcc1_old.dat wide_old.dat 200
run() { "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>/dev/null; }
summary() { # the filled tags, the longest text of a tag, the notes, the table's first row
    awk '/^Comparing bremer/ { on = 1 } /^Saved image/ { on = 0 } !on { next }
         { for (i = 1; i <= NF; i++) if ($i == "...") full++ }
         { for (i = 1; i <= NF; i++)
               if ($i ~ /^[<>]?[0-9]+(=[0-9]+)?:.*\/[-+][0-9]+,[-+][0-9]+$/ && length($i) > widest)
                   widest = length($i) }
         /^NOTE|^    (more|Change|running)/ { print }
         /^Ch[0-9]/ && !rows++ { print "first table row: " $0 }
         END { printf "tags ending in ...: %d\nlongest tag text: %d\n", full, widest }'
}
echo "=== &0| with taxname +250"
run "taxname +250; dcomp &0| out.dat wide_new.dat wide_old.dat;" | summary
echo "=== &0 at the default name size"
run "dcomp &0 out.dat wide_new.dat wide_old.dat;" | summary
echo "=== & with silent =all"
rm -f bremer_differences.svg
run "silent =all; dcomp & out.dat _dcc1_new.dat _dcc1_old.dat; quote still silent; silent -all;
     quote shown again;" | sed 's/ *$//'
[ -s bremer_differences.svg ] && echo "bremer_differences.svg written"
echo "=== &0| with a configuration and only an added taxon"
run "dcomp &0| out.dat _dc_add_b.dat _dc_add_a.dat;" |
    awk '/^Comparing bremer/ { on = 1 } on { sub(/ +$/, ""); print } /^NOTE/ { exit }'
