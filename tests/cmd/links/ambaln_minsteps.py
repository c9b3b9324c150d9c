"""The least steps of complexes holding sets of ambiguous homology ("N steps is no homoplasy" of
"vlinks !") must be a lower bound: no tree may be shorter. For each fixture every binary tree of
its taxa, rooted on the outgroup (the first taxon), is read and scored, and the shortest length
is printed beside the least steps.
Usage: ambaln_minsteps.py ZEM"""
import re
import subprocess
import sys

# name, matrix (with "cost >>;" before it when costs between parts are used), links
CASES = [
    ("a", "xread 4 5 a 00?- b 00?- c 11?1 d ??10 e ??11;",
     "xlinks == 0 / 1 = 2; xlinks 0:0 < 3 - >;"),
    ("b", "xread 3 5 t0 00? t1 00? t2 11? t3 ??1 t4 ??1;", "xlinks == 0 / 1 = 2;"),
    ("c", "xread 3 5 t0 0-? t1 0-? t2 1-? t3 ??1 t4 ??0;", "xlinks == [3] 0 / [2] 1 = 2;"),
    ("e", "xread 3 4 t0 00? t1 10? t2 ?0? t3 ??1;", "xlinks == 0 / 1 = 2;"),
    ("f", "xread 3 4 t0 00? t1 10? t2 ?0? t3 ??1;", "xlinks == [3] 0 / [3] 1 = [2:0] 2;"),
    ("g", "xread 3 5 t0 00? t1 11? t2 ??1 t3 ??0 t4 10?;", "xlinks == 0 / 1 = 2;"),
    ("h", "xread 3 5 t0 00? t1 11? t2 ??1 t3 ??0 t4 10?;",
     "xlinks == [3] 0 / [3] 1 = [2:0 1:1] 2;"),
    ("i", "xread 6 6 t0 0000?? t1 1101?? t2 ????10 t3 ????01 t4 1010?? t5 ????11;",
     "xlinks == 0 1 / 2 3 = 4 5;"),
    ("j", "xread 4 5 t0 00?? t1 11?? t2 ??1? t3 ???0 t4 10??;", "xlinks == 0 / 1 = 2 = 3;"),
    ("k", "xread 5 6 t0 000?? t1 110?? t2 ???10 t3 ???01 t4 011?? t5 ???11;",
     "xlinks == 0 / 1 / 2 = 3 / 4;"),
    # parts that become inapplicable together
    ("p1", "xread 4 6 t0 00?1 t1 11?1 t2 ??11 t3 ??01 t4 10?1 t5 ---0;",
     "xlinks == 0 / 1 = 2; xlinks =* ALSET0; xlinks = 3 0 << ALSET0 - >>;"),
    ("p2", "xread 3 5 t0 00? t1 11? t2 ??1 t3 --? t4 10?;",
     "xlinks == (s) 0 / 1 = 2; xlinks =* s;"),
    ("p3", "xread 3 5 t0 --? t1 11? t2 ??1 t3 ??0 t4 10?;",
     "xlinks == (s) 0 / 1 = 2; xlinks =* s;"),
    ("p4", "xread 4 5 t0 0-?? t1 11?? t2 ??1? t3 ???0 t4 --??;",
     "xlinks == (s) 0 / 1 = 2 = 3; xlinks =* s;"),
    ("p5", "xread 5 6 t0 000?? t1 -10?? t2 ???10 t3 ???01 t4 ---?? t5 ???11;",
     "xlinks ==> (s) 0 / 1 / 2 = 3 / 4; xlinks =* s;"),
    # the fixtures of the oracle of sets
    ("case00", "xread 3 4 t0 -?1 t1 -?0 t2 01? t3 10?;", "xlinks == 0 / 1 = 2;"),
    ("case01", "xread 3 5 t0 ??- t1 11? t2 ??1 t3 -?0 t4 00?;",
     "xlinks == [2] 0 / [3] 1 = [1:0 2:1] 2;"),
    ("case02", "xread 3 6 t0 0?- t1 ??1 t2 ??1 t3 ?-0 t4 11? t5 10?;",
     "xlinks == 0 / 1 = [0:0] 2;"),
    ("case03", "xread 4 5 t0 01?- t1 --10 t2 --?0 t3 ??01 t4 10--;", "xlinks == 0 / 1 = 2 / 3;"),
    ("case04", "xread 4 5 t0 010? t1 101- t2 ???0 t3 ???1 t4 011?;", "xlinks == 0 / 1 / 2 = 3;"),
    ("case05", "xread 5 5 t0 101?- t1 --?11 t2 --?00 t3 010?- t4 11-?-;",
     "xlinks == 0 / 1 / 2 = 3 ! 2 / 4;"),
    ("case06", "xread 5 5 t0 011-- t1 100-? t2 -?-10 t3 -?--1 t4 ---01;",
     "xlinks ==> 0 / 1 / 2 = 3 / 4;"),
    ("case07", "xread 5 5 t0 111?? t1 -?-00 t2 ?-?11 t3 ---11 t4 000??;",
     "xlinks ==>> 0 / 1 / 2 = 3 / 4;"),
    ("case08", "xread 6 4 t0 --??11 t1 ---?00 t2 1110?? t3 0001-?;", "xlinks == 0 1 / 2 3 = 4 5;"),
    ("case09", "xread 6 5 t0 100--? t1 ????01 t2 --?-10 t3 0111?? t4 0010??;",
     "xlinks == [3] 0 1 / [2] 2 3 = [2:0 0:1] 4 5;"),
    ("case10", "xread 10 4 t0 -?????1100 t1 100100???- t2 011011?-?- t3 ?????-0011;",
     "xlinks == 0 1 / 2 3 / 4 5 = 6 7 ! 0 / 8 9;"),
    ("case11", "xread 10 4 t0 ---?--0101 t1 --?-??1010 t2 101100---- t3 010011??-?;",
     "xlinks ==> 0 1 / 2 3 / 4 5 = 6 7 / 8 9;"),
    ("case12", "xread 4 6 t0 ?101 t1 ?010 t2 0--- t3 1--? t4 -00- t5 -000;",
     "xlinks ==> 3 / 2 / 1 = 0;"),
    ("case13", "xread 6 5 t0 ?1??00 t1 ?0?11? t2 -0-001 t3 0?0-?? t4 1?1--?;",
     "xlinks == 1 5 / 4 3 = 0 2;"),
    ("case14", "cost >>; xread 4 5 t0 --11 t1 00?- t2 -1?- t3 10-? t4 ?-00;",
     "xlinks == (s) 0 / 1 = {P0} 2 / {P1} 3; cost >> s P0 P1 0 P1 P0 0;"),
    ("case15", "cost >>; xread 5 6 t0 -?--- t1 ---01 t2 ?--10 t3 110-? t4 001-? t5 -11-?;",
     "xlinks == (s) [2] 0 / [2] 1 / [2] 2 = {P0} 3 / {P1} 4; cost >> s P0 P1 2;"),
    ("case16", "xread 6 5 t0 ----10 t1 1101?? t2 0000?- t3 1110?? t4 ??-?01;",
     "xlinks == 0 1 / 2 3 = 4 5; ccode /2 0; ccode /3 2; ccode /3 4;"),
]


def rooted_trees(taxa):
    """Every rooted binary tree of the taxa, by inserting each taxon on every branch."""
    if len(taxa) == 2:
        return [(taxa[0], taxa[1])]
    out = []
    for t in rooted_trees(taxa[:-1]):
        out.extend(insertions(t, taxa[-1]))
    return out


def insertions(tree, x):
    res = [(tree, x)]
    if isinstance(tree, tuple):
        left, right = tree
        res += [(l, right) for l in insertions(left, x)]
        res += [(left, r) for r in insertions(right, x)]
    return res


def text(tree):
    return "(%s %s)" % (text(tree[0]), text(tree[1])) if isinstance(tree, tuple) else tree


def main():
    zem = sys.argv[1]
    failed = 0
    for name, matrix, links in CASES:
        words = matrix.split("xread", 1)[1].split(";")[0].split()
        taxa = words[2::2]
        trees = [(taxa[0], t) for t in rooted_trees(taxa[1:])]
        with open("_trees.run", "w") as f:
            f.write("tread\n%s;\nproc/;\n" % " *\n".join(text(t) for t in trees))
        cmds = ("log stdout; xlinks=3+; %s hold %i; %s proc _trees.run; scores; vlinks !; zzz;"
                % (matrix, len(trees) + 10, links))
        out = subprocess.run([zem, "bground", cmds], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True).stdout
        least = re.findall(r"(\d+) steps is no homoplasy", out)
        lengths = []
        body = out.split("Tree lengths", 1)[1] if "Tree lengths" in out else ""
        for line in body.split("\n"):
            if line.startswith("Complex"):
                break
            if re.match(r"^ {0,6}\d+ ", line):
                lengths += [int(v) for v in line.split()[1:]]
        if len(least) != 1 or len(lengths) != len(trees):
            print("%s: could not read the output\n%s" % (name, out))
            failed = 1
            continue
        low, best = int(least[0]), min(lengths)
        verdict = "ok" if low <= best else "ABOVE THE SHORTEST TREE"
        failed |= low > best
        print("%-7s %3i trees: least steps %2i, shortest tree %2i  %s"
              % (name, len(trees), low, best, verdict))
    return failed


if __name__ == "__main__":
    sys.exit(main())
