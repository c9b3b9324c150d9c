#!/bin/bash
# map_tip_names.sh DATA TREE: writes TREE to stdout with each tip name replaced by the name ZEM
# stores for that taxon when it reads DATA (a FASTA or NEXUS file). Run by hand; needs bash and
# awk only.
#
# The reference trees were written by R's ape, which turns each data name into a tip label:
# leading blanks and "(" and trailing blanks and ")" dropped, other white space made "_", and
# each of , : ; ( ) [ ] made "-". ZEM stores names its own way:
#   FASTA: the rest of the ">" line, blanks before it skipped, every white space character
#          (trailing ones too) made "_";
#   NEXUS: a word up to white space or one of [ ] ; = , ( ) { }, or a quoted text ('...' or
#          "...", a doubled quote standing for one, white space inside made "_");
# then, in both, each "+", "/" and "-" made "_", and the name cut to NAMESIZE-1 characters
# (NAMESIZE is 32 unless set in the environment). A tip is matched by its label: every data
# name is turned into the label ape would write, and the tip takes that taxon's ZEM name.
# Names that a tree reader would split on (anything but letters, digits, ".", "?", "@" and
# "_", or a leading digit, which reads as a taxon number) are written between single quotes.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 DATA-FILE TREE-FILE" >&2
    exit 2
fi
data=$1
tree=$2
namesize=${NAMESIZE:-32}
for f in "$data" "$tree"; do
    [ -r "$f" ] || { echo "$0: cannot read $f" >&2; exit 1; }
done

# One line per data name: the ape label, a tab, the ZEM name.
names=$(mktemp)
trap 'rm -f "$names"' EXIT
tr '\r' '\n' <"$data" | awk -v namesize="$namesize" '
function ape(x) {
    sub(/^[ \t\n\v\f(]+/, "", x)
    sub(/[ \t\n\v\f)]+$/, "", x)
    gsub(/[ \t\n\v\f]/, "_", x)
    gsub(/[,:;()]/, "-", x)
    gsub(/\[/, "-", x)
    gsub(/\]/, "-", x)
    return x
}
function zem(x) {
    gsub(/[+\/-]/, "_", x)
    return substr(x, 1, namesize - 1)
}
function emit(raw, stored) {
    if (!(raw in seen)) {
        seen[raw] = 1
        print ape(raw) "\t" zem(stored)
    }
}
NR == 1 {
    line = $0
    sub(/^[ \t]+/, "", line)
    fasta = substr(line, 1, 1) == ">"
}
fasta {
    if (substr($0, 1, 1) != ">") next
    raw = substr($0, 2)
    stored = raw
    sub(/^[ \t]+/, "", stored)
    gsub(/[ \t\v\f]/, "_", stored)
    emit(raw, stored)
    next
}
# NEXUS: every word outside comments is a candidate name (matrix cells never look like tips).
{
    n = length($0)
    for (i = 1; i <= n; ++i) {
        c = substr($0, i, 1)
        if (quote != "") {
            if (c == quote) {
                if (substr($0, i + 1, 1) == quote) { raw = raw c; stored = stored c; ++i; continue }
                emit(raw, stored)
                quote = ""
                continue
            }
            raw = raw c
            stored = stored (c ~ /[ \t\v\f]/ ? "_" : c)
            continue
        }
        if (depth > 0) {
            if (c == "[") ++depth
            else if (c == "]") --depth
            continue
        }
        if (c == "[") { flush(); depth = 1; continue }
        if (c == "\047" || c == "\"") { flush(); quote = c; raw = ""; stored = ""; continue }
        if (c ~ /[ \t\v\f\];=,(){}]/) { flush(); continue }
        word = word c
    }
    if (quote != "") { raw = raw " "; stored = stored "_" }
    else flush()
}
function flush() {
    if (word != "") emit(word, word)
    word = ""
}
' >"$names"

# The tree file with its tips renamed: a tip is the text after "(" or "," up to , ( ) : ; [
tr '\r' '\n' <"$tree" | awk -v mapfile="$names" -v treefile="$tree" '
BEGIN {
    FS = "\t"
    while ((getline line < mapfile) > 0) {
        split(line, f, "\t")
        if (!(f[1] in zem)) zem[f[1]] = f[2]
    }
    close(mapfile)
    bad = 0
}
function quoted(x) {
    if (x ~ /^[A-Za-z_.?@][A-Za-z0-9_.?@]*$/) return x
    gsub(/\047/, "\047\047", x)
    return "\047" x "\047"
}
function tip(x,    y) {
    if (!(x in zem)) {
        printf "map_tip_names: %s: tip %s matches no taxon of the data file\n", treefile, x > "/dev/stderr"
        bad = 1
        return x
    }
    y = zem[x]
    if (y in used && used[y] != x) {
        printf "map_tip_names: %s: tips %s and %s both become %s\n", treefile, used[y], x, y > "/dev/stderr"
        bad = 1
    }
    used[y] = x
    return quoted(y)
}
{
    out = ""
    n = length($0)
    for (i = 1; i <= n; ++i) {
        c = substr($0, i, 1)
        out = out c
        if (c == ";") { delete used; continue }
        if (c != "(" && c != ",") continue
        j = i + 1
        while (j <= n && substr($0, j, 1) !~ /[,():;\[]/) ++j
        name = substr($0, i + 1, j - i - 1)
        if (name != "" && substr(name, 1, 1) != "(") out = out tip(name)
        i = j - 1
    }
    print out
}
END { if (bad) exit 1 }
'
