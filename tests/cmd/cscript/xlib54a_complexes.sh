# The script functions on complexes of linked characters: what they answer before data are
# read and without complexes, a walk over the complex of wings and their colour and shape
# (members, recoded states and their member states, costs, the combinations each terminal may
# have, the complex of each character), their refusals in order (negative numbers refused before
# any table is read), and charalnto() while no sets of ambiguous homology exist.
# Each case is a script run in one ZEM session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library first) and adds its run
    printf '#include "library_x.h"\nint i, j, k;\n%s\n' "$2" >"$1.c"
    case_line "=== $1: ${2//$'\n'/|}" "runc $1.c;"
}
run nodata_size 'int n = nucsize(0);'
run nodata_cost 'int n = nuccost(0, 0, 0);'
run nodata_isinnuc 'int n = isinnuc(0);'
run nodata_charalnto 'int n = charalnto(0, 0);'
run nodata_memsteps 'int n = nucmemsteps(0);'
case_line "=== six characters, no complexes" "xlinks=3; proc _xlib54a_links.dat;"
run none 'void main() { for (i = 0; i < 6; i++) printf("%d %d ", isinnuc(i), charalnto(i, 0)); printf("\n"); }'
run none_size 'int n = nucsize(0);'
run none_size_neg 'int n = nucsize(-1);'
run none_maxstate 'int n = nucmaxstate(0);'
run none_tostate 'int n = nuctostate(0, 0, 0);'
case_line "=== links defined but inactive" "xlinks wings : absent < wing_c - > < wing_s - >; xlinks ];"
run linked_off 'void main() { for (i = 0; i < 6; i++) printf("%d ", isinnuc(i)); printf("\n"); }'
case_line "=== a complex: wings and their colour and shape" "xlinks [;"
run walk 'void main() {
  k = nucmaxstate(0);
  printf("size %d, members %d %d %d, largest recoded state %d\n", nucsize(0), nucmember(0, 0), nucmember(0, 1), nucmember(0, 2), k);
  for (i = 0; i <= k; i++) printf("state %d: %d %d %d\n", i, nuctostate(0, 0, i), nuctostate(0, 1, i), nuctostate(0, 2, i));
  printf("costs:\n");
  for (i = 0; i <= k; i++) { for (j = 0; j <= k; j++) printf(" %d", nuccost(0, i, j)); printf("\n"); }
  printf("combinations:\n");
  for (i = 0; i < 6; i++) { for (j = 0; j <= k + 1; j++) printf(" %d", nuchascomb(0, i, j)); printf("\n"); }
  printf("complexes:"); for (i = 0; i < 6; i++) printf(" %d", isinnuc(i)); printf("\n");
  printf("charalnto:"); for (i = 0; i < 6; i++) printf(" %d", charalnto(i, 99)); printf("\n"); }'
run size_high 'int n = nucsize(1);'
run size_neg 'int n = nucsize(-1);'
run member_neg 'int n = nucmember(0, -1);'
run member_neg_complex 'int n = nucmember(-1, 0);'
run member_high 'int n = nucmember(0, 3);'
run member_complex_high 'int n = nucmember(1, -1);'
run maxstate_neg 'int n = nucmaxstate(-1);'
run cost_neg 'int n = nuccost(0, 0, -1);'
run cost_high 'int n = nuccost(0, 0, nucmaxstate(0) + 1);'
run cost_complex 'int n = nuccost(-1, 0, 0);'
run comb_taxon 'int n = nuchascomb(0, 6, 0);'
run comb_negative 'int n = nuchascomb(0, 0, -1);'
run comb_complex 'int n = nuchascomb(-2, 0, 0);'
run tostate_neg 'int n = nuctostate(0, -1, 0);'
run tostate_neg_complex 'int n = nuctostate(-1, 0, 0);'
run tostate_member 'int n = nuctostate(0, 3, 0);'
run tostate_state 'int n = nuctostate(0, 0, nucmaxstate(0) + 1);'
run tostate_state_neg 'int n = nuctostate(0, 0, -1);'
run memsteps_outside 'int n = nucmemsteps(0);'
run isinnuc_char 'int n = isinnuc(6);'
run charalnto_char 'int n = charalnto(6, 0);'
run charalnto_neg 'int n = charalnto(-1, 0);'
run_session "macro=;"
