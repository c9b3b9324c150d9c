# "macfloat" with macros off: any option character but "=" stands for "-" (integer-only
# arithmetic once macros are on), "=" gives floating point back, and only that character is
# taken: text after it is read as the next command ("*" then "quote rest"). A ";" right
# after the word ends the command as usual.
for c in 'macfloat 3;' 'macfloat *quote rest;' 'macfloat -; macfloat =;' 'macfloat;'; do
    echo "=== $c"
    "$ZEM" bground "log stdout; $c macro=; var: x; set x 7/2; quote x is 'x'; zzz;" </dev/null |
        grep -e '^Macros will' -e '^rest' -e '^x is' -e 'rror'
    echo "status ${PIPESTATUS[0]}"
done
