# states(), downstates() and setats() of the script library: the shapes a NULL array reports
# ("regalfa", "regbeta"), the copies of taxa and of the nodes of a tree (final and down-pass
# sets), the checks and their order, the activity of the characters after an optimization was
# refused under implied weighting, and the matrix written back: same dimensions (cells, missing
# entries and minimum steps change, names and trees stay), state 9 on cells of one byte (wider
# cells, a new matrix), and new dimensions.
# Each case is a script run in one ZEM session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (arrays and a printer first) and adds its run
    printf '%s\n%s\n' '#include "library_x.h"
int a0[16], a1[16], a2[16], *p[3], x[1], d, i, j;
void rows() { p[0] = a0; p[1] = a1; p[2] = a2; }
void shape() { printf("%d dims, regalfa %g regbeta %g\n", d, regalfa, regbeta); }
void table(int c, int k) { for (i = 0; i < c; i++) { printf("char %d:", i); for (j = 0; j < k; j++) printf(" %d", p[i][j]); printf("\n"); } }
void list(int k) { for (j = 0; j < k; j++) printf(" %d", a0[j]); printf("\n"); }' "$2" >"$1.c"
    case_line "=== $1: ${2//$'\n'/|}" "runc $1.c;"
}
run nodata 'void main() { d = states(NULL); }'
case_line "=== six taxa, two characters, three trees" "proc _six.dat; tread (t0 (t1 (t2 (t3 (t4 t5)))))*((t0 t1)(t2 t3)(t4 t5))*(t0 (t1 t2));"
run shapes 'void main() { d = states(NULL); shape(); d = states(NULL, 0); shape(); d = states(NULL, -1, 1, -1); shape();
  d = states(NULL, -1, -1, 2); shape(); d = states(NULL, -1, 1, 2); shape(); d = states(NULL, 1, 0, 8); shape();
  d = states(NULL, 1, -1, 8); shape(); d = downstates(NULL, 0, -1, -1, 7); shape(); }'
run taxa 'void main() { rows(); d = states(p); shape(); table(2, 6); }'
run tree 'void main() { rows(); d = states(p, 0); shape(); table(2, 11); d = downstates(p, 0); printf("down-pass:\n"); table(2, 11); }'
run tree1 'void main() { rows(); d = states(p, 1); shape(); table(2, 10); d = downstates(p, 1); printf("down-pass:\n"); table(2, 10); }'
run one_char 'void main() { d = states(a0, -1, 1, -1); shape(); list(6); d = states(a0, 1, 1, -1); shape(); list(10); }'
run one_node 'void main() { d = states(a0, -1, -1, 2); shape(); list(2); d = states(a0, 1, -1, 7); shape(); list(2); d = downstates(a0, 1, -1, 7); list(2); }'
run one_cell 'void main() { d = states(x, -1, 1, 2); shape(); printf("%d\n", x[0]); d = states(x, 1, 1, 7); printf("%d", x[0]);
  d = downstates(x, 1, 1, 7); printf(" %d", x[0]); d = states(x, 1, 1, 2); printf(" %d\n", x[0]); }'
run taxon_high 'void main() { d = states(x, -1, 1, 6); }'
run node_outside 'void main() { d = states(x, 2, 1, 3); }'
run node_high 'void main() { d = states(x, 0, 1, 11); }'
run tree_high 'void main() { d = states(x, 3); }'
run char_high 'void main() { d = states(x, -1, 2); }'
run many 'void main() { d = states(NULL, -1, -1, -1, 0, 0); }'
case_line "=== implied weighting" "vodu=3;"
run refused 'void main() { d = states(NULL, 2, 0); }'
run activity 'void main() { printf("active: %d %d\n", isact(0), isact(1)); }'
run refused_down 'void main() { d = downstates(NULL, 2, 1); }'
run activity_down 'void main() { printf("active: %d %d\n", isact(0), isact(1)); }'
case_line "=== equal weights" "vodu-;"
run same 'void main() { rows(); printf("before: minsteps %g %g, %g trees, missing %g\n", minsteps(0), minsteps(1), ntrees + 1, missing);
  for (j = 0; j < 6; j++) { a0[j] = 1 << (j % 3); a1[j] = j < 3 ? 0 : missing; } a1[5] = 3;
  setats(p, 2, 6); d = states(p); table(2, 6);
  printf("after: minsteps %g %g, %g trees, taxon 0 %s\n", minsteps(0), minsteps(1), ntrees + 1, name("taxon", 0)); }'
run null_rows 'void main() { setats(NULL, 2, 0); }'
run none 'void main() { setats(p, 0, 6); printf("%g characters\n", nchar + 1); d = states(NULL); shape(); }'
case_line "=== cells of one byte" "nstates 8; proc _six.dat; tread (t0 (t1 (t2 (t3 (t4 t5)))));"
run state9 'void main() { rows(); printf("missing %g\n", missing); for (j = 0; j < 6; j++) { a0[j] = j ? 1 : 512; a1[j] = j ? 2 : 255; }
  setats(p, 2, 6); printf("missing %g, %g trees, taxon 0 %s\n", missing, ntrees + 1, name("taxon", 0)); d = states(p); table(2, 6); printf("minsteps %g\n", minsteps(0)); }'
run dims 'void main() { rows(); for (j = 0; j < 4; j++) { a0[j] = 1; a1[j] = 2; a2[j] = j ? 4 : 0; }
  setats(p, 3, 4); printf("%g characters, %g taxa, taxon 0 %s\n", nchar + 1, ntax + 1, name("taxon", 0)); d = states(p); shape(); table(3, 4); }'
run_session "macro=;"
