#!/usr/bin/python3
# Stores e^(tQ) by SciPy's scipy.linalg.expm (Debian's python3-scipy) for a two-state and a
# four-state rate matrix at t = 0.1, 1, 3, 7 and 12; the matrix exponential of "matexp" must
# agree with them to 1e-6. Run from the repository's top folder:
#   /usr/bin/python3 tests/oracle/make_matexp_oracle.py
import numpy as np
from scipy.linalg import expm

cases = {
    # asymmetric gain and loss
    "two": [[-0.3, 0.3],
            [1.2, -1.2]],
    # a general time-reversible-like nucleotide model with unequal rates and frequencies
    "four": [[-1.1, 0.2, 0.6, 0.3],
             [0.25, -0.95, 0.2, 0.5],
             [0.9, 0.3, -1.4, 0.2],
             [0.15, 0.7, 0.25, -1.1]],
}
times = [0.1, 1, 3, 7, 12]

with open("tests/oracle/matexp.tsv", "w") as out:
    out.write("# name\tn\tt\tQ (row by row)\texpm(tQ) (row by row)  (scipy.linalg.expm)\n")
    for name, q in cases.items():
        q = np.array(q, dtype=float)
        for t in times:
            x = expm(t * q)
            out.write("%s\t%d\t%s\t%s\t%s\n" % (
                name, q.shape[0], repr(float(t)),
                ",".join(repr(float(v)) for v in q.ravel()),
                ",".join("%.17g" % v for v in x.ravel())))
