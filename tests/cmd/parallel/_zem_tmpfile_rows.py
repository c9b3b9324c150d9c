# An independent reader of the disk-data file ".zem_tmpfile" (a first line with the characters,
# taxa and bytes per cell, then the rows of cells with no separators): it compares each row with
# the matrix of a NEXUS file written by the "export" command (DNA, one bit per base).
#   python3 _zem_tmpfile_rows.py FILE EXPORTED.nex
import sys
data = open(sys.argv[1], "rb").read()
head, rows = data.split(b"\n", 1)
nc, nt, width = (int(v) for v in head.split())
print("header", nc, nt, width, "rows", len(rows), "expected", nc * nt * width)
# The cells of DNA hold one bit per base, in the order A G C T.
bases = {1: "A", 2: "G", 4: "C", 8: "T"}
# The exported matrix: a name and the row on each line between "matrix" and ";".
lines = open(sys.argv[2]).read().splitlines()
first = [l.strip().lower() for l in lines].index("matrix") + 1
source = [l.split()[1] for l in lines[first:first + nt]]
same = 0
for t in range(nt):
    row = "".join(bases.get(b, "?") for b in rows[t * nc * width:(t + 1) * nc * width])
    same += row == source[t].upper()
print("rows equal to the exported matrix:", same, "of", nt)
