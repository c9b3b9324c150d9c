# The first analyses of examples/README.md, each run as that file says, in a copy of the
# folder: a search with Bremer supports and jackknife frequencies, implied weighting under two
# concavities, and the SVG drawing of a tree with its resampling frequencies, whose file must
# be well-formed XML holding every taxon name and every frequency as a text.
examples=$CMD_TESTS/../../examples
cp "$examples"/*.run "$examples"/mites.nex .
for f in supports implied svg_tree; do
    echo "== $f.run"
    "$ZEM" bground "log stdout; proc $f.run; zzz;" </dev/null
    echo "exit status $?"
done
echo "== the texts of mites.svg"
/usr/bin/python3 -c '
import sys, xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
for t in ET.parse("mites.svg").getroot().iter(ns + "text"):
    print("".join(t.itertext()).strip())
'
