# The heuristic taxon matching against the oracle of
# tests/oracle/make_taxmatch_heuristic_oracle.py (see tests/oracle/README.md): for each pair
# heur_K, with penalties 0 and 1 and 50 replicates, "matchtax ! &" must report the best score
# of heur_K.tsv and list, for every unshared taxon, exactly the partners it has in the best
# correspondences.
export LC_ALL=C
for k in 1 2 3 4 5; do
    "$ZEM" bground "log stdout; proc heur_$k.tnt; rseed 1; matchtax ! :0 [50] & 0 1;
        matchtax ! :1 & 0 1; zzz;" </dev/null >run_$k.txt 2>&1 || echo "pair $k: zem failed"
done
/usr/bin/python3 - 1 2 3 4 5 <<'PY'
import re, sys
bad = 0
for k in sys.argv[1:]:
    best, want = {}, {0: {}, 1: {}}
    for line in open("heur_%s.tsv" % k):
        f = line.split()
        if f[0] == "best":
            best[int(f[1])] = int(f[2])
        else:
            want[int(f[1])][f[2]] = sorted(f[3:])
    text = open("run_%s.txt" % k).read()
    blocks = re.findall(r"Heuristic matchings \(best score: (-?\d+)\)\n((?:   .*\n)*)", text)
    if len(blocks) != 2:
        print("pair %s: %d lists, want 2" % (k, len(blocks)))
        bad = 1
        continue
    for p, (score, block) in zip((0, 1), blocks):
        got = {}
        for line in block.splitlines():
            m = re.match(r"   (\S+) \(x(\d+)\): (.*)", line)
            names = [x for x in m.group(3).split(", ") if x]
            got[m.group(1)] = sorted(names)
            if int(m.group(2)) != len(names):
                print("pair %s, penalty %d: %s counts %s" % (k, p, m.group(1), m.group(2)))
                bad = 1
        if int(score) != best[p] or got != want[p]:
            print("pair %s, penalty %d: score %s, want %d; got %s, want %s"
                  % (k, p, score, best[p], got, want[p]))
            bad = 1
    print("pair %s: best scores %d and %d and every partner as the oracle" % (k, best[0], best[1]))
sys.exit(bad)
PY
