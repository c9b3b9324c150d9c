#!/usr/bin/env bash
# Makes the raw seeds of every fuzzing target in OUT/<target>/: the repository's test data as
# they are and as ZEM writes them back ("xread*", "export", "tsave*", compact "tsave"), and the
# command files of tests/cmd. scripts/fuzz --seeds minimizes them into tests/fuzz/seeds/.
#   tests/fuzz/make_seeds.sh OUT   (ZEM names the program; build/zem by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: make_seeds.sh OUT}
zem=${ZEM:-$root/build/zem}
mkdir -p "$out"
out=$(cd "$out" && pwd)
targets=(native nexus fasta newick tread shortread cnames view history command cscript dcomp)
for t in "${targets[@]}"; do rm -rf "${out:?}/$t"; mkdir -p "$out/$t"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=64000  # larger files make slow seeds and add little

# Copies a file into a target's seeds under a name made of its path.
seed() {
    local target=$1 file=$2 name=${3:-}
    [ -f "$file" ] || return 0
    [ "$(stat -c %s "$file")" -le $small ] || return 0
    [ -n "$name" ] || name=$(echo "${file#"$root"/}" | tr '/' '_')
    cp "$file" "$out/$target/$name"
}
# The same, after one leading byte (the targets that read a mode from it).
seed_with_byte() {
    local target=$1 byte=$2 file=$3 name=$4
    [ "$(stat -c %s "$file")" -le $small ] || return 0
    { printf "$byte"; cat "$file"; } > "$out/$target/$name"
}
# The NEXUS target adds the header itself.
seed_nexus() {
    local file=$1 name
    [ "$(stat -c %s "$file")" -le $small ] || return 0
    name=$(echo "${file#"$root"/}" | tr '/' '_')
    sed '1{/^#[Nn][Ee][Xx][Uu][Ss]/d}' "$file" > "$out/nexus/$name"
}
# Runs ZEM in the background in the work folder.
run_zem() { (cd "$work" && "$zem" bground "$1" </dev/null >/dev/null 2>&1) || true; }

small_data=$(cat <<'DATA'
xread
10 8
t0 0000000000
t1 1100000000
t2 1111000000
t3 1111110000
t4 1111111100
t5 1111111111
t6 0101010101
t7 0011001100
;
proc/;
DATA
)
printf '%s\n' "$small_data" > "$work/small.dat"

# Data files: native and NEXUS, as they are and written back.
n=0
while IFS= read -r f; do
    case "$f" in
    *.nex | *.nexus) seed_nexus "$f" ;;
    *.fasta | *.fas) seed_with_byte fasta '\x00' "$f" "$(basename "$f")"
                     seed_with_byte fasta '\x83' "$f" "$(basename "$f").fixed" ;;
    *) seed native "$f" ;;
    esac
    [ "$(stat -c %s "$f")" -le $small ] || continue
    n=$((n + 1))
    case "$f" in *.fasta | *.fas) how="proc & $f" ;; *) how="proc $f" ;; esac
    run_zem "$how; log w$n.dat; xread*; log/; export w$n.nex;"
    seed native "$work/w$n.dat" "written_$n.dat"
    [ -f "$work/w$n.nex" ] && seed_nexus "$work/w$n.nex" && mv "$out/nexus/$(echo "${work#"$root"/}/w$n.nex" | tr '/' '_')" "$out/nexus/exported_$n.nex" 2>/dev/null || true
done < <(find "$root/tests/data" "$root/tests/cmd" "$root/examples" -type f \
    \( -name '*.dat' -o -name '*.tnt' -o -name '*.nex' -o -name '*.nexus' -o -name '*.fasta' \
       -o -name '*.fas' -o -name '*.ss' \) | sort)

# CHARSTATELABELS for "cnames |".
grep -rlE 'CHARSTATELABELS' "$root/tests/data/corpus" "$root/tests/cmd" --include='*.nex*' |
    while IFS= read -r f; do seed cnames "$f"; done
printf '#NEXUS\nbegin data;\nCHARSTATELABELS\n1 wing / absent present, 2 \x27leg colour\x27 / red blue,\n3 tail / ;\nend;\n' > "$out/cnames/made_labels.nex"

# Trees on the small data set: parenthetical, compact (16 and 32 bits), "tread" text.
run_zem "proc small.dat; rseed 1; mult; tsave *t.tre; save; tsave/; tsave t.ctf; save; tsave/; tsave *tt.tre; tread (t0 t1 (t2 (t3 t4)) (t5 (t6 t7))); save; tsave/;"
seed newick "$work/t.tre" small_trees.tre
seed newick "$work/tt.tre" small_polytomy.tre
printf '(t0,(t1,(t2,(t3,(t4,(t5,(t6,t7)))))));\n((t0:1.5,t1:0.25):3,(t2,t3)[&x=1],((t4,t5),(t6,t7)));\n' > "$out/newick/made_newick.tre"
printf '[&R] (t0,((t1,t2)99,(t3,(t4,(t5,(t6,t7))))));\n' > "$out/newick/made_rooted.tre"
find "$root/tests/data/corpus/newick" "$root/tests/data/corpus/mapped" -type f -name '*.tre' |
    sort | head -8 | while IFS= read -r f; do seed newick "$f"; done
if [ -f "$work/t.ctf" ]; then
    seed_with_byte shortread '\x00' "$work/t.ctf" trees16.ctf
    seed_with_byte shortread '\x02' "$work/t.ctf" tsave_append.ctf
    # The same trees in 32-bit records: a zero count of taxa, then every value in 4 bytes.
    python3 - "$work/t.ctf" "$out/shortread/trees32.ctf" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
nt = struct.unpack_from('<H', data, 0)[0]
vals = [struct.unpack_from('<H', data, i)[0] for i in range(2, len(data) - 1, 2)]
with open(sys.argv[2], 'wb') as f:
    f.write(b'\x01' + struct.pack('<HI', 0, nt) + b''.join(struct.pack('<I', v) for v in vals))
PY
fi
printf '(t0 (t1 (t2 (t3 (t4 (t5 (t6 t7)))))))' > "$out/tread/ladder"
printf "'named' (t0 t1 (t2 t3) (t4 (t5 (t6 t7)))) * (t7 (t6 t5) t4 t3 t2 t1 t0)" > "$out/tread/two"
printf '[ , ] =0 (t0, (t1, t2), ((t3, t4), (t5, (t6, t7))))' > "$out/tread/commas"
printf '(0 1 2 (3 4) (5 6 7)) * (t0 t1 t2 t3 t4 t5 t6 t7)' > "$out/tread/numbers"
[ -f "$work/t.tre" ] && sed -n 's/^tread *//p; s/^(\(.*\)$/(\1/p' "$work/t.tre" | head -3 > "$out/tread/written"

# Text for "view" and the history file.
seed view "$root/README.md"
seed view "$root/tests/data/corpus/README.md"
printf 'line one\r\nline two\ttab\n\n\x1b[1mbold\x1b[0m\n' > "$out/view/controls.txt"
printf '3 xread 3 4\x01mult;\x01tsave *x.tre;\x01' > "$out/history/three"
printf '0 ' > "$out/history/empty"
printf '70 a\x01b\x00c\x01' > "$out/history/many"

# Command files.
find "$root/tests/cmd" -type f -name '*.run' | sort | while IFS= read -r f; do seed command "$f"; done
# C-scripts: the language tour, the oracle's scripts and the texts of the error table.
find "$root/tests/cmd/cscript" "$root/tests/oracle/cscript" -type f -name '*.c' | sort |
    while IFS= read -r f; do seed cscript "$f"; done
sed -n "s/^run \([a-z0-9]*\.c\) '\(.*\)'\$/\1 \2/p" "$root/tests/cmd/cscript/errors.sh" |
    while read -r name text; do printf '%s' "$text" >"$out/cscript/errors_$name"; done
# The data files of "dcomp" (each up to "proc/;").
find "$root/tests/cmd/dcomp" -type f -name '_dc*.dat' | sort |
    while IFS= read -r f; do seed dcomp "$f"; done

# Readers the files above reach only in part, if at all: taxon names holding a taxonomy,
# landmark blocks, links of characters (files and commands), tree tags, macro loops (the
# command target lets them run on a budget of passes), and the statements of dcomp files.
for f in "$root/tests/cmd/taxonomy/_birds.tnt" "$root/tests/cmd/landmarks"/_lm*.dat \
    "$root/tests/cmd/data/_keep_lm.dat"; do
    seed native "$f"
done
cat >"$out/native/made_taxonomy.dat" <<'EOF'
taxonomy =;
xread 'taxonomic categories in the names'
3 6
A1@Anim_Aves_Pas 000
A2@Anim_Aves_Gal 001
M1@Anim_Mamm_Pri_Hom 011
M2@Anim_Mamm_Pri 111
P1@Plan 110
X 100
;
taxonomy;
taxonomy /;
proc/;
EOF
cat >"$out/native/made_links.dat" <<'EOF'
xlinks=3;
xread
5 8
A 0---0
B 10000
C 11000
D 12111
E 0---1
F 12111
G 1101-
H 01---
;
xlinks 0:1 <+2 1 0 > <+3 2 0 >;
xlinks 4:1 { 0 1 | 3 0 };
vlinks = 0;
xlinks - 0;
xlinks 0:0 <1 -> <2 -> <3 ->;
vlinks ! 0;
proc/;
EOF
{ echo 'xwipe;'; cat "$out/native/made_links.dat"; } >"$out/command/made_links"
cp "$out/native/made_taxonomy.dat" "$out/command/made_taxonomy"
printf '(t0=a t1 (t2 t3)=b ((t4 t5)=c (t6 t7)=d)=e)' >"$out/tread/made_tags"
printf "(t0 (t1 t2)=two_words (t3 (t4 (t5 (t6 t7)=x)=y))) * (t0=p t1=q (t2 t3) (t4 t5 t6 t7))" \
    >"$out/tread/made_tags_quoted"
printf '%s' 'tread (t0=a t1 (t2 t3)=b ((t4 t5)=c (t6 t7)=d)=e); reroot; tplot; ' \
    'tread [; tread (t0 (t1 t2)=f (t3 (t4 (t5 (t6 t7)=g)))); tread ]; tplot;' >"$out/command/made_tags"
cat >"$out/command/made_loops" <<'EOF'
macro=;
var: i j n;
set n 0;
loop 1 4
  loop =inner #1 3
    if (#inner == 2) continue; end
    set n 'n' + #1 * #inner;
    if ('n' > 20) endloop; end
  stop
stop
loop 10-2 0
  set j #1;
stop
quote 'n' 'j';
loop 0 3 setloop 0; stop
EOF
cat >"$out/dcomp/made_statements.dat" <<'EOF'
xread 'statements of a data file'
3 5
&[num /first]
A 01
B 11
C 10
D 00
E 01
&[num]
A 0
B 1
C 1
D 0
E 1
;
ccode +0 /2 1;
cnames {0 wing absent present; {2 tail;;
blocks 0 1 2;
tread (A (B (C (D E))));
proc/;
EOF
printf 'xlinks=2;\nxread\n2 4\nA 00\nB 01\nC 11\nD 10\n;\nxlinks 0:0 <1 ->;\nproc/;\n' \
    >"$out/dcomp/made_links.dat"
printf 'xread\n1 4\nA 0\nB 1\nC 1\nD 0\n;\nxread\n1 4\nA 0\nB 1\nC 1\nD 0\n;\nproc/;\n' \
    >"$out/dcomp/made_twice.dat"
cp "$out/native/made_taxonomy.dat" "$out/dcomp/made_taxonomy.dat"
seed dcomp "$root/tests/cmd/data/_keep_lm.dat"

for t in "${targets[@]}"; do
    echo "$t: $(find "$out/$t" -type f | wc -l) files, $(du -sk "$out/$t" | cut -f1) KB"
done
