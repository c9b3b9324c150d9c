# The taxonomy and the closest groups against the oracle of tests/oracle/make_taxonomy_oracle.py
# (see tests/oracle/README.md): for each set taxo_K, the groups of the tree "taxonomy +"
# stores, read with R's ape (prop.part), must be the categories of taxo_K.tsv, and "taxonomy &"
# on each tree must report every category as the oracle does: not found, monophyletic, or the
# taxa added and subtracted of one of its best groups.
export LC_ALL=C
command -v Rscript >/dev/null || { echo "R with ape is needed (scripts/setup installs it)"; exit 77; }
sets="1 2 3 4 5"
for k in $sets; do
    "$ZEM" bground "log stdout; proc taxo_$k.tnt; taxonomy +; tplot *; taxonomy & 0;
        taxonomy & 1; taxonomy & 2; taxonomy & 3; zzz;" </dev/null >run_$k.txt 2>&1 ||
        echo "set $k: zem failed"
done
# The taxonomy tree (the last one "tplot *" lists) as Newick, and every "taxonomy &" answer
# checked against the oracle.
/usr/bin/python3 - $sets <<'PY' || fail=1
import re, sys
bad = 0
for k in sys.argv[1:]:
    text = open("run_%s.txt" % k).read()
    trees = re.findall(r"^\(.*?\)\s*[*;]", text, re.M)
    tokens = trees[-1].rstrip("*; ").replace("(", " ( ").replace(")", " ) ").split()
    out = ""
    for a, b in zip(tokens, tokens[1:] + [""]):
        out += a + ("," if a != "(" and b not in (")", "") else "")
    open("tax_%s.nwk" % k, "w").write(out + ";\n")
    want = {}
    for line in open("taxo_%s.tsv" % k):
        f = line.split()
        if f[0] == "match":
            want[(f[1], int(f[2]))] = f[3].split("|")
    got = {}
    lines = text.split("\n")
    cat = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.match(r"^\S+ \(\d+ taxa\):", line):
            cat = line.split(" (")[0]
        elif line.startswith("   Tree ") and cat:
            tree = int(line.split()[1].rstrip(":"))
            rest = line.split(": ", 1)[1].strip()
            if rest == "not found":
                got[(cat, tree)] = "none"
            elif rest == "monophyletic":
                got[(cat, tree)] = "-;-"
            else:
                lists = {"subtracted": [], "added": []}
                j, kind = i + 1, None
                while j < len(lines) and lines[j].startswith("      "):
                    s = lines[j].strip()
                    if s.startswith("subtracted:") or s.startswith("added:"):
                        kind, s = s.split(":")[0], s.split(":", 1)[1].strip()
                    lists[kind] += [x.strip() for x in s.split(",") if x.strip()]
                    j += 1
                got[(cat, tree)] = (",".join(lists["added"]) or "-") + ";" + (
                    ",".join(lists["subtracted"]) or "-")
                i = j - 1
        i += 1
    for key, answers in sorted(want.items()):
        if got.get(key) not in answers:
            print("set %s: category %s on tree %d: got %s, want one of %s"
                  % (k, key[0], key[1], got.get(key), answers))
            bad = 1
    print("set %s: %d categories x trees checked" % (k, len(want)))
sys.exit(bad)
PY
Rscript -e '
suppressMessages(library(ape))
for (k in commandArgs(TRUE)) {
    tr <- read.tree(sprintf("tax_%s.nwk", k))
    n <- length(tr$tip.label)
    got <- character(0)
    for (p in prop.part(tr)) if (length(p) < n)
        got <- c(got, paste("split", paste(sort(as.integer(tr$tip.label[p])), collapse = ",")))
    tsv <- readLines(sprintf("taxo_%s.tsv", k))
    want <- tsv[startsWith(tsv, "split")]
    if (!identical(sort(got), sort(want))) {
        cat("set", k, ": the taxonomy groups differ\n")
        quit(status = 1)
    }
    cat("set", k, ":", length(want), "groups as the oracle\n")
}' $sets || fail=1
exit ${fail:-0}
