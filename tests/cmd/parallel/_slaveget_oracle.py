# The values the slaveget tests expect, computed with NumPy from the same task values: each
# task i of three holds x = 7 + 8i and y[2] = (x + 1, 2x), combined over the tasks in task
# order (the combinations chosen give the same result in any order). Run: /usr/bin/python3
# (with python3-numpy) on this file.
import numpy as np

x = np.array([7 + 8 * i for i in range(3)], dtype=np.int64)
y = np.array([[v + 1, 2 * v] for v in x], dtype=np.int64)

def fold(start, values, op):
    t = start
    for v in values:
        t = op(t, v)
    return t

print("slices", " ".join(str(v) for v in x))
print("plus", int(np.sum(x)))                           # "+": from 0
print("plus= 5", 5 + int(np.sum(x)))                    # "+=": from the target's 5
print("max 0", int(np.max(np.append(x, 0))))            # ">": from the target's 0
print("and", int(np.bitwise_and.reduce(np.append(x, 1073741823))))  # "&": from bits 0-29
print("and= 5", int(np.bitwise_and.reduce(np.append(x, 5))))        # "&=": from 5
print("ge 10", fold(10, x, lambda t, v: int(t >= v)))   # "?>=": from the target's 10
print("y plus", " ".join(str(int(v)) for v in y.sum(axis=0)))
