# The character plot of "var +" is printed a line at a time: a plot larger than an output line
# (60 by 40 here) once vanished without a word. A width or a height beyond 1800, whose lines
# would not fit in an output line, is refused with the message of a missing one (a plot of
# 100000 by 100000 once asked for ten gigabytes); 1800 is drawn.
setup="log stdout; macro=; var: xs[3]; setarray 3 xs 1 2 3;"
for c in 'var + 1801 5 xs;' 'var + 5 1801 xs;' 'var + 100000 100000 xs;'; do
    echo "=== $c"
    "$ZEM" bground "$setup $c quote not reached; zzz;" </dev/null | grep -e '^Expected' -e '^not reached'
    echo "status ${PIPESTATUS[0]}"
done
for c in 'var + 60 40 xs;' 'var + 1800 3 xs;'; do
    echo "=== $c"
    "$ZEM" bground "$setup $c quote drawn; zzz;" </dev/null |
        awk '/^\|/ { rows++; width = length($0) - 2 } /x/ { marks += gsub(/x/, "x") }
             /^drawn/ { print rows " rows of " width " columns, " marks " points" }'
done
