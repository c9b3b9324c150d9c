# A browser check of the SVG drawings, in one start of headless Chromium: the two-terminal
# tree, a colour drawing, a tag holding markup, a tag tree with the four additions, a bar plot
# over a heat map, a graph page with an X-Y-Z and an X-Y cell, and drawings laid out for
# reading: a tag tree of long names with support values, lengths and a caption, a graph page
# with a page title, cell titles and large ranges, and a bar plot with its scales. Then the
# drawings that must fit their canvas: a block of six X-Y-Z views (flat ones among them), a tag
# tree of joined supports, and landmark boxes of long names in 2-D and in 3-D. The
# page is shot once: the screenshot must match the reviewed reference svg_render.png (a small
# share of pixels may differ by anti-aliasing), must not be blank, and must be dark on the
# root stub and at the ends of the terminal branches, blue on the first bar (x 187.5) and of
# the user colour on the floor of the X-Y-Z cell. In the same start the page measures every
# text as drawn: no text may leave its drawing's canvas, no two texts may overlap (the tags of
# the crowded two-terminal tree and the additions placed by hand aside), and a tag tree's
# canvas ends within 20 pixels of what it draws (the one left open for additions placed by
# hand is widened by hand). On the graph pages no text may lie over a line, and the page of
# X-Y-Z views and those of landmark boxes must hold what they draw with no side more than a
# fifth empty; no tag may be made of separators only (in the drawing and in the listing), no
# range label of a graph may end its decimals in zeros, and no dot of a 2-D landmark box may
# stand on its frame. Markup must stay
# text: no script element, and the text reads back. Skips (77) when Chromium, xmllint or
# Python's PIL is missing.
export LC_ALL=C
command -v chromium >/dev/null || { echo "chromium is missing"; exit 77; }
command -v xmllint >/dev/null || { echo "xmllint is missing"; exit 77; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "python3-pil is missing"; exit 77; }
# The rectangle added to added.svg leaves the branch thickness at 0 (and the text added, the
# least branch length at 1) for later drawings: the drawing of names sets both again.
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
ttags & added.svg xysave xy extra 300,40 ;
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
proc _svg_names.dat; ttags *0; ttags );
ttags +8 root; ttags +9 100/99; ttags +10 87/75; ttags +11 64/-; ttags +12 99/100;
ttags +13 52/48; ttags +14 100/100; ttags +Zea_mays 0.25; ttags +Acorus_calamus 12;
ttags & names.svg thickness 2 blength 20 penwidth 1 caption Jackknife/bootstrap frequencies;
setarray 4 xs 0 400 800 1250 ; setarray 4 ys 0 6000 2000 12500 ;
var \ 300 200 x 2 ;
var ! page.svg A page title longer than the separator ;
var !! Left cell ;
var + + 20 [ 0 1250 ] 10 [ 0 12500 ] xs ys 6 (255 0 0) ;
var != 1 ;
var !! Right cell ;
var + + 20 [ 0 1250 ] 10 [ 0 12500 ] xs ys 6 (0 0 255) ;
var ! ;
setarray 2 vals 4 2 ;
barplot open scale.svg size 300 200 ; barplot usmax 6 ; barplot divide 3 ;
barplot plot vals ; barplot legend range 0 6 / 4 ; barplot title Scales ; barplot close ;
setarray 4 zs 0 3 6 10 ;
var \ 200 200 / 20 x 3 x 2 ;
var ! views.svg Six views of one box ;
var | (30-90,0-90) 0 [ 0 1250 / 250 ] 0 [ 0 12500 ] 0 [ 0 10 ] xs ys zs 5 (0 0 200) ;
var ! ;
proc _tags.dat; rseed 1; ttags =; resample jak rep 20; resample boot rep 20;
ttags & joined.svg; ttags;
proc _svg_landmarks.dat; lmbox lm2d.svg 0 0 size 60 = 0 3 5;
lmbox lm3d.svg 0 1 size 60 tilt 30-60/2 rot 20-50 = 0 3 5;
CMDS
"$ZEM" bground "log stdout; proc draw.run; zzz;" </dev/null >draw.log
# The listing of joined supports: a node with none in any tree shows no tag.
echo "tags of separators only in the listing: $(grep -cE -- '--/+([ |]|$)' draw.log)"
for f in plain.svg colour.svg markup.svg added.svg bars.svg graph.svg names.svg page.svg scale.svg \
    views.svg joined.svg lm2d.svg lm3d.svg; do xmllint --noout "$f" || echo "$f is not well-formed"; done
echo "script elements: $(xmllint --xpath 'count(//*[local-name()="script"])' markup.svg)"
echo "legend text: $(xmllint --xpath 'string(//*[local-name()="text"][@filter])' markup.svg)"
echo "script elements in the additions: $(xmllint --xpath 'count(//*[local-name()="script"])' added.svg)"
# Each drawing is put in the page as it stands (inline), at its place for the screenshot.
place() {
    printf '<div data-name="%s" style="position:absolute;left:%ipx;top:%ipx;line-height:0">' "$1" "$2" "$3"
    sed '1{/^<?xml/d}' "$1"
    printf '</div>\n'
}
{
    printf '<!DOCTYPE html>\n<html><body style="margin:0;background:white">\n'
    place plain.svg 0 0
    place colour.svg 80 0
    place markup.svg 0 170
    place added.svg 200 0
    place bars.svg 420 0
    place graph.svg 0 480
    place names.svg 500 480
    place page.svg 1060 0
    place scale.svg 1060 560
    place views.svg 0 880
    place joined.svg 770 880
    place lm2d.svg 1080 880
    place lm3d.svg 1340 880
    cat <<'JS'
<pre id="report" style="display:none"></pre>
<script>
// Every text of every drawing as drawn: inside its canvas, apart from the others; a tag
// tree's canvas ends near what it draws.
const lines = [];
// Left out of the overlap check: the tags of the crowded two-terminal tree and the additions
// placed by hand.
const crowded = ["markup.svg", "added.svg"];
// Drawings where no text may lie over a line, and that must fill their canvas.
const framed = ["graph.svg", "page.svg", "views.svg", "lm2d.svg", "lm3d.svg"];
const filled = ["views.svg", "lm2d.svg", "lm3d.svg"];
// Graphs whose range labels are numbers: none may end its decimals in zeros.
const graphs = ["graph.svg", "page.svg", "views.svg"];
// Drawings of boxes whose dots must stand inside the frames, not on them.
const boxed = ["lm2d.svg"];
// Whether the segment from a to b (page coordinates) crosses the rectangle r shrunk by 1.
function crosses(a, b, r) {
    let t0 = 0, t1 = 1;
    const dx = b.x - a.x, dy = b.y - a.y;
    const edges = [[-dx, a.x - (r.left + 1)], [dx, (r.right - 1) - a.x],
                   [-dy, a.y - (r.top + 1)], [dy, (r.bottom - 1) - a.y]];
    for (const [p, q] of edges) {
        if (p === 0) { if (q < 0) return false; continue; }
        const t = q / p;
        if (p < 0) t0 = Math.max(t0, t); else t1 = Math.min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}
// The ends of a line on the page.
function ends(svg, line) {
    const m = line.getScreenCTM(), p = svg.createSVGPoint(), q = svg.createSVGPoint();
    p.x = line.x1.baseVal.value; p.y = line.y1.baseVal.value;
    q.x = line.x2.baseVal.value; q.y = line.y2.baseVal.value;
    return [p.matrixTransform(m), q.matrixTransform(m)];
}
for (const box of document.querySelectorAll("div[data-name]")) {
    const name = box.dataset.name, svg = box.querySelector("svg");
    const canvas = svg.getBoundingClientRect();
    const texts = [...svg.querySelectorAll("text")].filter(t => t.textContent.trim() !== "");
    const rects = texts.map(t => t.getBoundingClientRect());
    const problems = [];
    rects.forEach((r, i) => {
        if (r.left < canvas.left - 0.5 || r.top < canvas.top - 0.5 ||
            r.right > canvas.right + 0.5 || r.bottom > canvas.bottom + 0.5)
            problems.push("leaves the canvas: " + texts[i].textContent.trim());
    });
    if (!crowded.includes(name))
        for (let i = 0; i < rects.length; ++i)
            for (let j = i + 1; j < rects.length; ++j) {
                const a = rects[i], b = rects[j];
                const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
                const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
                if (w > 1 && h > 1)
                    problems.push("overlap: " + texts[i].textContent.trim() + " | " +
                                  texts[j].textContent.trim());
            }
    for (const t of texts) {
        const text = t.textContent.trim();
        if (/^[\/\\ ]+$/.test(text)) problems.push("a tag of separators only: " + text);
        if (graphs.includes(name) && /^-?\d+\.\d*0$/.test(text))
            problems.push("zeros ending the decimals: " + text);
    }
    const segments = [...svg.querySelectorAll("line")].map(l => ends(svg, l));
    if (boxed.includes(name)) {
        // The frames: lines along an axis, nearly as long as the longest line drawn.
        const length = ([a, b]) => Math.hypot(b.x - a.x, b.y - a.y);
        const longest = Math.max(...segments.map(length));
        const frames = segments.filter(([a, b]) => (a.x === b.x || a.y === b.y) &&
                                                   length([a, b]) >= 0.9 * longest);
        let on = 0;
        for (const c of svg.querySelectorAll("circle")) {
            const r = c.getBoundingClientRect(), x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
            const reach = r.width / 2 + 1;
            if (frames.some(([a, b]) => a.x === b.x
                    ? Math.abs(x - a.x) < reach && y >= Math.min(a.y, b.y) - reach && y <= Math.max(a.y, b.y) + reach
                    : Math.abs(y - a.y) < reach && x >= Math.min(a.x, b.x) - reach && x <= Math.max(a.x, b.x) + reach))
                ++on;
        }
        if (on) problems.push(on + " dots on a frame");
    }
    if (framed.includes(name)) {
        const over = new Set();
        rects.forEach((r, i) => {
            if (segments.some(([a, b]) => crosses(a, b, r))) over.add(texts[i].textContent.trim());
        });
        for (const t of over) problems.push("over a line: " + t);
    }
    let fit = "";
    if (svg.querySelector("filter#solid") && name !== "added.svg") {
        const b = svg.getBBox();
        const right = canvas.width - (b.x + b.width), bottom = canvas.height - (b.y + b.height);
        fit = right <= 20 && bottom <= 20 ? ", canvas fits" : ", canvas too large by " +
              Math.round(right) + " x " + Math.round(bottom);
    }
    if (filled.includes(name)) {
        // What is drawn, as on the page: shapes and texts alike.
        let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (const e of svg.querySelectorAll("line, circle, polygon, rect, text")) {
            if (e.tagName === "text" && e.textContent.trim() === "") continue;
            const r = e.getBoundingClientRect();
            x0 = Math.min(x0, r.left); y0 = Math.min(y0, r.top);
            x1 = Math.max(x1, r.right); y1 = Math.max(y1, r.bottom);
        }
        const gaps = {left: x0 - canvas.left, top: y0 - canvas.top,
                      right: canvas.right - x1, bottom: canvas.bottom - y1};
        const off = Object.entries(gaps).filter(([, g]) => g < -1)
                        .map(([k, g]) => k + " " + Math.round(-g));
        const empty = Object.entries(gaps)
                          .filter(([k, g]) => g > (k === "left" || k === "right" ? canvas.width
                                                                                : canvas.height) / 5)
                          .map(([k, g]) => k + " " + Math.round(g));
        fit += off.length ? ", runs off the canvas (" + off.join(", ") + ")"
             : empty.length ? ", canvas empty (" + empty.join(", ") + ")" : ", fills its canvas";
    }
    lines.push(name + ": " + texts.length + " texts" +
               (problems.length ? "\n  " + problems.join("\n  ") : ", all inside, none overlapping") +
               fit);
}
document.getElementById("report").textContent = "TEXTS\n" + lines.join("\n") + "\nEND";
</script>
JS
    printf '</body></html>\n'
} >page.html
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
    --disable-quic --no-first-run --disable-background-networking --disable-component-update --disable-sync \
    --force-device-scale-factor=1 --window-size=1760,1460 --user-data-dir="$PWD/profile" \
    --dump-dom --screenshot="$PWD/out.png" "file://$PWD/page.html" >dom.html 2>/dev/null
[ -s out.png ] || { echo "no screenshot"; exit 1; }
sed -n '/>TEXTS$/,/^END/p' dom.html | sed '1d;$d;s/&lt;/</g;s/&gt;/>/g;s/&amp;/\&/g'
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
print("X-Y-Z floor in the user colour:", near(px[17 + 132, 480 + 24 + 125], (250, 10, 100)))
PY
