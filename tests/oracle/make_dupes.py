"""Duplicate taxa of tests/data/corpus/fasta/caenophidia_mos.chars.fasta for the test
cmd.dcomp.riddup_oracle: rows are grouped by their sequence as text (equal text gives equal
cells whatever the reader makes of each symbol); every row after the first of its group is a
duplicate. Writes caenophidia_dupes.tsv: taxon number (from 0), name, and the number of the
first row of its group.

From the repository's top folder: python3 tests/oracle/make_dupes.py
"""
import sys

data = sys.argv[1] if len(sys.argv) > 1 else "tests/data"
names, seqs = [], []
with open(f"{data}/corpus/fasta/caenophidia_mos.chars.fasta") as f:
    for line in f:
        line = line.strip()
        if line.startswith(">"):
            names.append(line[1:].split()[0])
            seqs.append("")
        elif line:
            seqs[-1] += line
first = {}
with open("tests/oracle/caenophidia_dupes.tsv", "w") as out:
    out.write("taxon\tname\tduplicates\n")
    for i, s in enumerate(seqs):
        if s in first:
            out.write(f"{i}\t{names[i]}\t{first[s]}\n")
        else:
            first[s] = i
