# "mkmap" with each character's own length ("\") maps a character at the optimum of "implik":
# its map equals the map at the lengths of the Mk passes that give the character, alone, the
# likelihood that "implik" gives it (t = x (k-1)/k on every branch for the length x of
# "implik" with k states, half of it on each branch at the root), read from a variable. Two
# states (first data set) and three states (second), under equal priors.
export LC_ALL=C
compare() {
    "$ZEM" bground "log stdout; proc $1; $6 macro=; macfloat 10; var: x t len[$3];
        ccode ] .; ccode [ $2; set x implik[$7]; set x regalfa; set t 'x' * $4;
        loop 0 $(($3 - 1)) if (anc[$7 #1]==$5) set len[#1] 't' * 0.5; else set len[#1] 't'; end stop
        set x fixlik[$7 len]; quote fixlik at t: 'x'; report-; set x implik[$7]; report=;
        quote implik: 'x'; ccode [ .;
        mkmap \\\\ $7 $2; mkmap $7 $2 / len; zzz;" </dev/null 2>/dev/null \
        | sed -n '/^fixlik at/,$p' >both.tmp
    echo "=== $1, character $2"
    grep -E '^(fixlik|implik)' both.tmp
    # the two drawings without their titles, blank lines and the note on fixed lengths
    sed -n '/^Mapping (implik/,/^Mapping (Mk/p' both.tmp | sed '1d;$d;/^ *$/d' >own.tmp
    sed -n '/^Mapping (Mk/,$p' both.tmp | sed '1d;/^N.B./d;/^ *$/d' >given.tmp
    cat own.tmp
    diff own.tmp given.tmp && echo "the same map at the lengths given"
    rm -f both.tmp own.tmp given.tmp
}
compare _balanced.dat 0 15 0.5 8 "" 0
compare _mk.dat 1 19 0.6666666667 10 "tread ((A (E (G J))) ((B (C H)) (D (F I))));" 1
