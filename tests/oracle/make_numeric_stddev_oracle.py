# Oracle of "stddev": NumPy's sample standard deviation (ddof=1) of a few value lists.
#   numeric_stddev.tsv: case, values (comma-separated), expected value.
# Run from the repository's top folder with Debian's NumPy (apt-get install python3-numpy):
#   /usr/bin/python3 tests/oracle/make_numeric_stddev_oracle.py
import numpy as np

rng = np.random.default_rng(2024)
cases = [
    ("classic", [2, 4, 4, 4, 5, 5, 7, 9]),
    ("two", [1, 2]),
    ("negative", [-3.5, 0.25, 7, -12, 1e3]),
    ("constant", [6, 6, 6, 6]),
    ("random_40", list(np.round(rng.normal(50, 12, 40), 3))),
    ("random_200", list(np.round(rng.uniform(-1000, 1000, 200), 2))),
]
with open("tests/oracle/numeric_stddev.tsv", "w") as f:
    f.write("case\tvalues\tvalue\n")
    for name, values in cases:
        v = np.std(np.array(values, dtype=float), ddof=1)
        f.write("%s\t%s\t%.17g\n" % (name, ",".join(repr(float(x)) for x in values), v))
