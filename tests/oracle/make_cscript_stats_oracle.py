# Oracles of the script functions meanval(), sumval() and stddev() and of the draw randomlist()
# takes from the macro generator.
#   cscript_stats.tsv: case, values (comma-separated), NumPy's mean, sum and sample standard
#   deviation (ddof=1).
#   cscript_macro_random.tsv: macro seed, the first two draws of the generator from that seed
#   (seed = seed * 1103515245 + 12345 in 32 bits, draw (seed >> 16) & 0x7fff) and the seed
#   after one draw.
# Run from the repository's top folder with Debian's NumPy (apt-get install python3-numpy):
#   /usr/bin/python3 tests/oracle/make_cscript_stats_oracle.py
import numpy as np

rng = np.random.default_rng(54)
cases = [
    ("classic", [2, 4, 4, 4, 5, 5, 7, 9]),
    ("two", [2, 4]),
    ("mixed", [-3.5, 0.25, 7, -12, 1e3, 0.125]),
    ("constant", [6, 6, 6]),
    ("random_30", list(np.round(rng.normal(10, 3, 30), 4))),
    ("random_50", list(np.round(rng.uniform(-500, 500, 50), 3))),
]
with open("tests/oracle/cscript_stats.tsv", "w") as f:
    f.write("case\tvalues\tmean\tsum\tstddev\n")
    for name, values in cases:
        x = np.array(values, dtype=float)
        f.write("%s\t%s\t%.17g\t%.17g\t%.17g\n" % (name, ",".join(repr(float(v)) for v in values),
                                                   np.mean(x), np.sum(x), np.std(x, ddof=1)))


def draws(seed, n):
    out = []
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) % (1 << 32)
        out.append(((seed >> 16) & 0x7FFF, seed))
    return out


with open("tests/oracle/cscript_macro_random.tsv", "w") as f:
    f.write("seed\tfirst\tsecond\tseed_after_one\n")
    for seed in (1, 17, 54, 12345, 2000000000):
        (d1, s1), (d2, _) = draws(seed, 2)
        # the seed is kept as a signed 32-bit number
        f.write("%d\t%d\t%d\t%d\n" % (seed, d1, d2, s1 - (1 << 32) if s1 >= 1 << 31 else s1))
