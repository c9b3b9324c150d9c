# A browser check of the SVG drawings: the two-terminal tree, a colour drawing, a tag holding
# markup, a tag tree with the four additions, a bar plot over a heat map, and a graph page with
# an X-Y-Z and an X-Y cell are laid out on one page and shot once with headless Chromium; the
# screenshot must match the reviewed reference svg_render.png (a small share of pixels may
# differ by anti-aliasing), must not be blank, and must be dark on the root stub and at the
# ends of the terminal branches, blue on the first bar (x 187.5) and of the user colour on the
# floor of the X-Y-Z cell. Markup must stay text: no script element, and the text reads back.
# Skips (77) when Chromium, xmllint or Python's PIL is missing.
export LC_ALL=C
command -v chromium >/dev/null || { echo "chromium is missing"; exit 77; }
command -v xmllint >/dev/null || { echo "xmllint is missing"; exit 77; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "python3-pil is missing"; exit 77; }
cat >draw.run <<'CMDS'
proc _svg_two.dat; ttags *0; ttags );
ttags & plain.svg;
proc _tags.dat; ttags *0; ttags );
ttags +0 9/gold; ttags +2 (255,255,255)/white; ttags +3 (-0,0,255,6)/dashed;
ttags +8 (0,128,0)/{255,0,0,3}red\next;
ttags & colour.svg colors;
ttags <<; ttags < 0 1 2 3 4 5 6 7 8 9 10;
ttags +2 </text><script>alert(1)</script>&;
ttags & markup.svg;
proc _svg_two.dat; ttags *0; ttags );
macro = ; var : xy [ 5 2 ] vals [ 2 ] heat [ 2 2 ] xs [ 4 ] ys [ 4 ] zs [ 4 ] ;
ttags & added.svg xysave xy extra 150,40 ;
ttags &+ write <circle cx=&34 90&34  cy=&34 60&34  r=&34 8&34  fill=&34 orange&34 /> ;
ttags &+ text 'xy[1,0]' 50 (200,0,0,12:1) added </text><script>alert(1)</script> ;
ttags &+ line 0 70 100 70 (-0,0,255,3) ;
ttags &+ rect 100 20 130 40 (0,0,0,2) (0,200,0,60) ;
setarray 2 vals 4 2 ; setarray 2,2 heat 16711680 65280 255 16776960 ;
barplot open bars.svg ; barplot heatmap heat ; barplot plot vals ; barplot close ;
setarray 4 xs 0 4 8 10 ; setarray 4 ys 0 6 2 10 ; setarray 4 zs 0 3 6 10 ;
var \ 200 200 / 10 x 2 ;
var ! graph.svg ;
var | * (250 10 100) 0 [ 0 10 ] 0 [ 0 10 ] 0 [ 0 10 ] xs ys zs 6 (0 0 0) ;
var != 1 ;
var !: 14 ;
var + + 20 [ 0 10 / 2 5 ] 10 [ 0 10 ] xs ys 6 (255 0 0) ;
var ! ;
CMDS
"$ZEM" bground "log stdout; proc draw.run; zzz;" </dev/null >/dev/null
for f in plain.svg colour.svg markup.svg added.svg bars.svg graph.svg; do xmllint --noout "$f" || echo "$f is not well-formed"; done
echo "script elements: $(xmllint --xpath 'count(//*[local-name()="script"])' markup.svg)"
echo "legend text: $(xmllint --xpath 'string(//*[local-name()="text"][@filter])' markup.svg)"
echo "script elements in the additions: $(xmllint --xpath 'count(//*[local-name()="script"])' added.svg)"
cat >page.html <<'HTML'
<!DOCTYPE html>
<html><body style="margin:0;background:white">
<img src="plain.svg" style="position:absolute;left:0px;top:0px">
<img src="colour.svg" style="position:absolute;left:80px;top:0px">
<img src="markup.svg" style="position:absolute;left:0px;top:170px">
<img src="added.svg" style="position:absolute;left:200px;top:0px">
<img src="bars.svg" style="position:absolute;left:420px;top:0px">
<img src="graph.svg" style="position:absolute;left:0px;top:480px">
</body></html>
HTML
# The drawings name Verdana; which font stands in for it depends on the fonts a machine has, so
# Chromium sees only the DejaVu fonts the set-up installs, with every family taken as DejaVu Sans.
cat >fonts.conf <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>fontcache</cachedir>
  <match target="pattern"><edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
</fontconfig>
XML
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || { echo "fonts-dejavu-core is missing"; exit 77; }
FONTCONFIG_FILE=$PWD/fonts.conf HOME=$PWD timeout 60 chromium --headless --no-sandbox --hide-scrollbars --disable-gpu \
    --force-device-scale-factor=1 --window-size=1060,720 --user-data-dir="$PWD/profile" \
    --screenshot="$PWD/out.png" "file://$PWD/page.html" >/dev/null 2>&1
[ -s out.png ] || { echo "no screenshot"; exit 1; }
/usr/bin/python3 - "$CMD_TESTS/display/svg_render.png" out.png <<'PY'
import sys
from PIL import Image
ref, got = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
print("size", got.size, "as reference" if got.size == ref.size else "differs from reference")
if got.size == ref.size:
    a, b = ref.load(), got.load()
    w, h = got.size
    off = sum(1 for y in range(h) for x in range(w)
              if max(abs(p - q) for p, q in zip(a[x, y], b[x, y])) > 64)
    print("pixels off:", "within tolerance" if off <= w * h // 200 else off)
px = got.load()
dark = lambda x, y: sum(px[x, y]) < 3 * 128
ink = sum(1 for y in range(got.size[1]) for x in range(got.size[0]) if sum(px[x, y]) < 3 * 200)
print("blank" if ink < 500 else "not blank")
print("root stub dark:", all(dark(x, 35) for x in (5, 6, 7)))
print("terminal branch ends dark:", dark(26, 25) and dark(26, 45))
near = lambda p, q: max(abs(a - b) for a, b in zip(p, q)) <= 24
print("first bar blue:", near(px[420 + 187 + 12, 330], (0, 0, 255)))
print("X-Y-Z floor in the user colour:", near(px[141, 480 + 163], (250, 10, 100)))
PY
