#!/usr/bin/python3
"""Transition probabilities of complexes of linked characters, computed independently.

For each fixture the script asks ZEM for the rate matrix Q of the complex ("vlinks &", the
"Producing rates" table), checks that every printed rate is a multiple of 1/64 (so that the six
printed decimals give Q exactly), and computes with scipy: P(t) = expm(Q t) for the branch
lengths below, the stationary distribution pi (pi Q = 0, sum 1) from the null space of Q^T, and
whether pi and P(0.3) satisfy detailed balance (pi_i P_ij = pi_j P_ji within one part in
10,000). The values go to complex_lik.txt beside this script, which the unit test
XlikPacked.StoredProbabilities reads.

For the complexes of TREE_FIXTURES it also computes minus the log-likelihood of a tree with
fixed branch lengths by Felsenstein's pruning over the combinations (printed by "vlinks &" with
the rates), with expm(Q t) on every branch, the terminals' fits to each combination ("?" and
"-" fit every one) and the stationary distribution at the root, into complex_lik_tree.txt,
which cmd.links.xlik_tree_oracle compares with ZEM's "fixlik".

Run from the repository's top folder with the Debian Python (numpy, scipy):
    /usr/bin/python3 tests/oracle/make_complex_lik.py build/zem
"""
import os
import subprocess
import sys

import numpy as np
import scipy.linalg

LENGTHS = [0.05, 0.3, 1.0, 1.6]

# name, mutual (1) or directional (0), commands after "xlinks=4;"
FIXTURES = [
    ("colour_with_wings", 1,
     "xread 2 4 A 00 B 01 C 10 D 10; xlinks 0:1 < 1 0 >;"),
    ("three_by_two", 1,
     "xread 2 6 A 00 B 21 C 11 D 10 E 01 F 00; xlinks 0:2 < 1 1 >;"),
    ("inapplicable_son", 1,
     "xread 3 5 A 0-0 B 101 C 110 D 0-1 E 111; xlinks 0:0 < 1 - >;"),
    ("directional", 0,
     "xread 2 6 A 00 B 21 C 11 D 10 E 01 F 00; lset dependence directional; "
     "xlinks 0:2 < 1 1 >;"),
    ("cycle_of_user_costs", 0,
     "xread 2 4 A 00 B 01 C 10 D 10; xlinks 0:1 < 1 0 >; "
     "xlinks : 0 0>0 1 0>1 = 1; xlinks : 0 0>1 1 1>0 = 1; xlinks : 0 1>0 1 0>0 = 1; "
     "xlinks : 1 1>0 0 0>0 = 2; xlinks : 1 0>1 0 1>0 = 2; xlinks : 1 0>0 0 0>1 = 2;"),
]


# name, commands after "xlinks=4;" (a matrix of six taxa and its rules); the tree and lengths
# are those of TREE_COMMANDS
TREE_FIXTURES = [
    ("inapplicable_son", "xread 2 6 A 0- B 10 C 11 D 0- E 10 F 1-; xlinks 0:0 < 1 - >;"),
    ("three_by_two", "xread 2 6 A 00 B 21 C 11 D 10 E 01 F 00; xlinks 0:2 < 1 1 >;"),
    ("directional", "xread 2 6 A 00 B 21 C 11 D 10 E 01 F 00; lset dependence directional; "
     "xlinks 0:2 < 1 1 >;"),
]
TREE_COMMANDS = ("macro=; tread (A (B (C (D (E F))))); lset noxbuffer; var: x len[11]; "
                 "loop 0 10 set len[#1] (0.1 + (#1 * 0.05)); stop")


def tree_loglik(zem, commands):
    text = subprocess.run(
        [zem, "bground", "log stdout; report-; xlinks=4; " + commands + " " + TREE_COMMANDS +
         " loop 0 10 set x anc[0 #1]; quote anc #1 'x'; stop vlinks &; quit;"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout
    anc = {}
    for line in text.splitlines():
        if line.startswith("anc "):
            _, n, a = line.split()
            anc[int(n)] = int(float(a))
    # the members' states in each combination, from the labels of the rates
    lines = text[text.index("Producing rates:"):].splitlines()
    combos, current = [], []
    for line in lines:
        if line.startswith("---"):
            if current:
                combos.append(current)
            current = []
        elif len(line) > 17 and line[8] == ":":
            state = line[9:17].strip()
            current.append(None if state == "-" else int(state))
    q = rate_matrix(zem, commands)
    pi = stationary(q)
    matrix = commands[commands.index("xread"):].split(";")[0].split()[3:]
    rows = dict(zip(matrix[0::2], matrix[1::2]))
    taxa = ["A", "B", "C", "D", "E", "F"]
    nt, nodes = 6, 11
    vec = {}
    for t, name in enumerate(taxa):
        cells = rows[name]
        vec[t] = np.array([1.0 if all(c in "?-" or (s is not None and int(c) == s)
                                      for c, s in zip(cells, combo)) else 0.0
                           for combo in combos])
    length = {n: 0.1 + 0.05 * n for n in range(nodes)}

    def down(n):
        if n < nt:
            return vec[n]
        v = np.ones(len(combos))
        for c in range(nodes):
            if c != nt and anc[c] == n:
                v = v * (scipy.linalg.expm(q * length[c]) @ down(c))
        return v
    return -np.log(pi @ down(nt))


def rate_matrix(zem, commands):
    text = subprocess.run(
        [zem, "bground", "log stdout; report-; xlinks=4; " + commands + " vlinks &; quit;"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout
    lines = text[text.index("Producing rates:"):].splitlines()
    rows = []
    for line in lines:
        if " = " not in line:
            continue
        numbers = line[17:line.index(" = ")].split()
        rows.append([float(v) for v in numbers])
    q = np.array(rows)
    exact = np.round(q * 64) / 64
    if np.max(np.abs(exact - q)) > 1e-6:
        sys.exit("a printed rate is not a multiple of 1/64")
    return exact


def stationary(q):
    null = scipy.linalg.null_space(q.T)
    if null.shape[1] != 1:
        sys.exit("the stationary distribution is not unique")
    pi = null[:, 0]
    return pi / pi.sum()


def main():
    zem = sys.argv[1] if len(sys.argv) > 1 else "build/zem"
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "complex_lik.txt")
    with open(out, "w") as f:
        for name, mutual, commands in FIXTURES:
            q = rate_matrix(zem, commands)
            n = q.shape[0]
            pi = stationary(q)
            p03 = scipy.linalg.expm(q * 0.3)
            flow = np.outer(pi, np.ones(n)) * p03
            reversible = bool(np.all(np.abs(flow - flow.T) <= 1e-4 * np.maximum(flow, flow.T)))
            f.write("case %s\ncommands %s\nmutual %d\nstates %d\nrates\n" %
                    (name, commands, mutual, n))
            for row in q:
                f.write(" ".join("%.17g" % v for v in row) + "\n")
            for t in LENGTHS:
                p = scipy.linalg.expm(q * t)
                if np.max(np.abs(p.sum(axis=1) - 1)) > 1e-12:
                    sys.exit("rows of expm do not sum to 1")
                f.write("length %.17g\n" % t)
                for row in p:
                    f.write(" ".join("%.17g" % v for v in row) + "\n")
            f.write("stationary\n" + " ".join("%.17g" % v for v in pi) + "\n")
            f.write("reversible %d\n" % reversible)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "complex_lik_tree.txt")
    with open(out, "w") as f:
        for name, commands in TREE_FIXTURES:
            f.write("%s|%s|%.10f\n" % (name, commands, tree_loglik(zem, commands)))


if __name__ == "__main__":
    main()
