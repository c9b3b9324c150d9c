// The comparisons of one matched pair of characters that the merging of cells hands over:
// continuous characters (rescaled onto the first data set's scale) and landmark
// configurations (realigned), and the landmark code of the matrix image.
#pragma once

namespace zem {

void dcomp_compare_continuous(int c);
// 2 no taxon differs after rescaling, 1 few differ, 0 too many.
int dcomp_rescale_continuous(int t1, int t2, int c);
// Row s of the converted values back into column c; m 0 take row s, 1 combine, -1 silent.
void dcomp_write_continuous(int c, int s, int m);
int dcomp_ask_continuous(int c, int kind);
int dcomp_ask_landmarks(int c);
void dcomp_compare_landmarks(int c);
// Forgets what the last comparison of landmarks left (counters, borrowed configurations).
void dcomp_reset_landmarks();
// 0 the two configurations of taxon t agree, 2 they agree once aligned, 1 they differ.
int dcomp_svg_landmark_code(int t, int l1, int l2);

}  // namespace zem
