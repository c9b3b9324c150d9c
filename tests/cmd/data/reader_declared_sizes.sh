# Declared sizes and names the readers cannot hold are refused at once, each with a clear
# message and status 255: a native header declaring far more taxa than the four rows that
# follow (the table of shrunk groups grows with the square of the declared taxa), counts that
# would overflow the node numbers or the tree-group cells, NEXUS counts of 2^31 or more
# (which once wrapped), and a taxon name longer than the word buffer (which was split, its
# tail read as cells). A NEXUS header declaring 2^31 - 1 taxa over four rows is cut to the
# rows, as a smaller one is. Each run may use 5 seconds of processor time: the refusals
# must come before the declared tables are zeroed.
export LC_ALL=C
ulimit -t 5
# The leak checker of sanitizer builds would read the whole arena (hundreds of megabytes,
# grown for the declared data) at exit; these runs are about what comes before.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rows='A 0\nB 1\nC 0\nD 1\n'
nexus() {
    printf "#NEXUS\nbegin data;\ndimensions ntax=$1 nchar=$2;\nformat symbols=\"01\";\nmatrix\n$rows;\nend;\n"
}
nexus 2147483647 1 >many_taxa.nex
nexus 4294967300 1 >wrapped_taxa.nex
nexus 4 4294967297 >wrapped_chars.nex
nexus 4 2147483648 >big_chars.nex
printf "xread 1 4\n%s 0\nB 1\nC 0\nD 1\n;\n" "$(printf 'N%.0s' $(seq 2100))" >long_name.dat
while IFS='|' read -r label commands; do
    echo "=== $label"
    "$ZEM" bground "log stdout; $commands zzz;" </dev/null 2>&1 | cut -c1-100
    echo "status ${PIPESTATUS[0]}"
done <<LIST
100000 taxa declared, four rows|xread 1 100000 $(printf "$rows" | tr '\n' ' ');
2^31 - 1 taxa declared|xread 1 2147483647 $(printf "$rows" | tr '\n' ' ');
2^31 - 1 tree-groups|tgroup+2147483647;
NEXUS: 2^31 - 1 taxa declared, four rows|proc many_taxa.nex; xread *;
NEXUS: 2^32 + 4 taxa|proc wrapped_taxa.nex;
NEXUS: 2^32 + 1 characters|proc wrapped_chars.nex;
NEXUS: 2^31 characters|proc big_chars.nex;
a taxon name of 2100 letters|proc long_name.dat;
LIST
