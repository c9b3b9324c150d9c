# «var a*» prints a "setarray" text that gives the same array back, in floating-point and in
# integer-only mode: the text of one run is read by another, which prints it again.
for mode in "" "macfloat-;"; do
    fill="var: m[2 3] n[4]; loop 0 1 loop 0 2 set m[#1 #2] (#1*3+#2)*1.5-2; stop stop"
    fill="$fill loop 0 3 set n[#1] #1-1.25; stop"
    "$ZEM" bground "log stdout; $mode macro=; $fill var m*; var n*; zzz;" </dev/null |
        sed -n '/^Setarray/,/^;/p' > dump.txt
    cat dump.txt
    "$ZEM" bground "log stdout; $mode macro=; var: m[2 3] n[4]; proc dump.txt; var m*; var n*; zzz;" \
        </dev/null | sed -n '/^Setarray/,/^;/p' > again.txt
    cmp -s dump.txt again.txt && echo "read back the same"
done
