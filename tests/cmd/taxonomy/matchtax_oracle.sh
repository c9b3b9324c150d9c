# The exhaustive taxon matching against the oracle of tests/oracle/make_matchtax_oracle.py
# (see tests/oracle/README.md): for each pair match_K, with strict consensus and penalties 0
# and 1, "matchtax &" must list exactly the best correspondences of match_K.tsv, and with
# penalty 0 the consensus of the first one drawn must have the best number of nodes.
export LC_ALL=C
for k in 1 2 3 4 5 6; do
    "$ZEM" bground "log stdout; proc match_$k.tnt; matchtax - & 0 1; matchtax :1 & 0 1;
        matchtax :0 0 1; zzz;" </dev/null >run_$k.txt 2>&1 || echo "pair $k: zem failed"
done
/usr/bin/python3 - 1 2 3 4 5 6 <<'PY'
import re, sys
bad = 0
for k in sys.argv[1:]:
    want = {0: set(), 1: set()}
    best = {}
    for line in open("match_%s.tsv" % k):
        f = line.split()
        if f[0] == "best":
            best[int(f[1])] = int(f[2])
        else:
            want[int(f[1])].add(" ".join(f[2:]))
    text = open("run_%s.txt" % k).read()
    lists = re.findall(r"maximize consensus nodes: \n((?:    .*\n)*)", text)
    for p, block in zip((0, 1), lists):
        got = set()
        for line in block.splitlines():
            entries = []
            for a, b in re.findall(r"(\S+) = (\S+?),", line):
                entries.append("%s=%s" % (a, b))
                if b != "?":
                    entries.append("%s=%s" % (b, a))
            got.add(" ".join(sorted(entries)))
        if got != want[p]:
            print("pair %s, penalty %d: got %s, want %s" % (k, p, sorted(got), sorted(want[p])))
            bad = 1
    nodes = re.search(r"Strict consensus \((\d+) nodes\)", text)
    if len(lists) != 2 or not nodes or int(nodes.group(1)) != best[0]:
        print("pair %s: best score not found (want %d)" % (k, best[0]))
        bad = 1
    print("pair %s: %d and %d best correspondences as the oracle"
          % (k, len(want[0]), len(want[1])))
sys.exit(bad)
PY
