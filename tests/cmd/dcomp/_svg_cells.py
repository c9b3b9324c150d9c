#!/usr/bin/python3
"""The critical cells ringed in a "matrix_differences.svg": one line per ellipse, "    first"
(red: by the first file's trees) or "    second" (blue: by the second's), then the taxon and the
character name, sorted as the brute force lists them."""
import re
import sys

text = open(sys.argv[1]).read()
taxa = {int(y): name for y, name in
        re.findall(r'<text x="10" y="(\d+)" style="stroke:rgb\(\d+,\d+,\d+\)">([^<]*)</text>', text)}
chars = {int(x): label.split(" ")[0] for x, label in
         re.findall(r'<text x="(\d+)" y="\d+" style="stroke:rgb\(\d+,\d+,\d+\)" '
                    r'transform="rotate\(60 [^)]*\)">([^<]*)</text>', text)}
cells = set()
for cx, cy, colour in re.findall(r'<ellipse cx="(\d+)" cy="(\d+)"[^>]*stroke:rgb\((\d+),0,', text):
    side = "first" if colour == "255" else "second"
    cells.add((side, taxa[int(cy) + 4], chars[int(cx)]))
for side, taxon, char in sorted(cells):
    print("   ", side, taxon, char)
