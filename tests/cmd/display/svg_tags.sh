# SVG drawings of the tag tree ("ttags &"). Plan: the two-terminal layout with its root stub,
# names beside thin and thick branches, a thickness that persists into the next drawing, the
# rotation, extra space and an escaped caption; then colour mode with named, RGB, white, dashed
# and unclosed codes, a legend of two lines with a line colour, abbreviated options and a
# shifted legend; a branch length from a code (no other branch raised to the least width) and
# codes with no colour of their own (black); legends of one and three lines placed apart, with
# a shrunk group drawn as one bracketed name; plain mode with a tag that holds markup, which
# must stay text; "ttags &;" with nothing open. Every file is shown whole and checked
# well-formed by xmllint.
export LC_ALL=C
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)"; exit 77; }
. "$CMD_TESTS/display/_svg_files.sh"
run two <<'CMDS'
proc _svg_two.dat; ttags *0; ttags );
ttags & plain.svg;
ttags & thick10.svg thickness 10;
ttags & thick_kept.svg;
ttags & rotated.svg t 2 rotate;
ttags & extra.svg extra 30,40 caption Two & <taxa>;
ttags &;
CMDS
show plain.svg thick10.svg thick_kept.svg rotated.svg extra.svg
run colour <<'CMDS'
proc _tags.dat; ttags *0; ttags );
ttags +0 9/gold; ttags +1 12/grey; ttags +2 (255,255,255)/white;
ttags +3 (-0,0,255,6)/dashed; ttags +4 (0,0,255; ttags +7 3;
ttags +8 (0,128,0)/{255,0,0,3}red\next;
ttags & colour.svg colors;
ttags & colour_thick.svg colors thickness 10;
ttags & abbrev.svg c th 2 b 30 legs -5;
CMDS
show colour.svg colour_thick.svg abbrev.svg
run lengths <<'CMDS'
proc _tags.dat; ttags *0; ttags );
ttags +0 (0,0,0:2)/x; ttags +1 /lead; ttags +2 Q/q;
ttags & lengths.svg colors;
CMDS
show lengths.svg
run lines <<'CMDS'
proc _tags.dat; ttags *0; ttags );
tshrink =0 grp&<1> E F;
ttags [; ttags +3 one\two\three; ttags +9 abc; ttags +1 WM;
ttags & lines.svg;
ttags [c; ttags & lines_centred.svg;
CMDS
show lines.svg lines_centred.svg
run markup <<'CMDS'
proc _tags.dat; ttags *0; ttags );
ttags +2 </text><script>alert(1)</script>&;
ttags & markup.svg;
CMDS
show markup.svg
echo "=== script elements: $(xmllint --xpath 'count(//*[local-name()="script"])' markup.svg)"
echo "=== legend text: $(xmllint --xpath 'string(//*[local-name()="text"][@filter])' markup.svg)"
