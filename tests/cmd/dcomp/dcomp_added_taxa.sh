# "dcomp" of two files with a continuous character, a landmark configuration, a discrete
# character and a tree each, the second file with a taxon more (Zeta, _dc_add_a.dat and
# _dc_add_b.dat): the comparison runs in both orders, with the trees of the file that lacks
# Zeta optimized for the configuration on the taxa they hold, and the combined matrix is the
# same in both orders, Zeta's values included. Each file compared with itself has no
# differences. _dc_add_c.dat measures the lengths ten times larger: the added taxon's length
# comes onto the first file's scale with the rest. Without the configurations and the trees
# (no_lm), the added taxon's length is kept whichever file comes first.
export LC_ALL=C
no_lm() { # the file without its configuration and its trees
    sed '/^&\[ landmark/,/^&\[ num/{/^&\[ num/!d}; s/^3 /2 /; s/{1 head; {2 colour/{1 colour/; /^tread/d' \
        "$1" >"no_lm$1"
}
combined() { # the combined matrix of one comparison
    "$ZEM" bground "log stdout; dcomp o.dat $1 $2; xread *; zzz;" </dev/null 2>&1 |
        sed -n 's/ *$//; /^Final combined/p; /^Stats/p; /^No differences/p; /^&\[/,$p'
}
combined _dc_add_a.dat _dc_add_b.dat >ab.txt
combined _dc_add_b.dat _dc_add_a.dat >ba.txt
echo "=== a with b"
cat ab.txt
if cmp -s ab.txt ba.txt; then echo "=== b with a: the same"; else echo "=== b with a differs"; diff ab.txt ba.txt; fi
for f in a b; do
    echo "=== $f with itself"
    combined _dc_add_$f.dat _dc_add_$f.dat | sed -n '/^No differences/p'
done
echo "=== a with c"
combined _dc_add_a.dat _dc_add_c.dat | sed -n '/^&\[cont/,/^&/p'
for f in a b c; do no_lm _dc_add_$f.dat; done
echo "=== without configurations: a with b, then a with c"
combined no_lm_dc_add_a.dat no_lm_dc_add_b.dat | sed -n '/^&\[cont/,/^&/p'
combined no_lm_dc_add_a.dat no_lm_dc_add_c.dat | sed -n '/^&\[cont/,/^&/p'
