# The listings of "lmark wts", "lmark factors" and "lmark usmin" are commands: fed back to a
# fresh copy of the data they give the same settings, so the listings made after reading them
# equal the first ones (set values, automatic factors and default minima alike).
export LC_ALL=C
lists='quote ==; lmark wts; lmark factors; lmark usmin;'
listings() { sed -n '/^==/,$p' | sed -n '/^lmark /,/^;/p'; }
"$ZEM" bground "log stdout; proc _lm2d.dat; lmark wts =0.5 0/1 =0 1/0 =2.25 1/1;
    lmark factors =2 0/2 =0.125 1; lmark usmin =3 1/1 =(0) 0/0 =7.5 0/2; $lists zzz;" \
    </dev/null | listings >listing.run
cat listing.run
"$ZEM" bground "log stdout; proc _lm2d.dat; proc listing.run; $lists zzz;" </dev/null |
    listings >again.txt
if cmp -s listing.run again.txt; then
    echo "=== read back: same listings"
else
    echo "=== read back: the listings differ"
    diff listing.run again.txt
fi
