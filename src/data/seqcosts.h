// Aligned sequences compared as strings: the edit cost of two taxa, the unit-cost distance of
// two taxa over a range of characters, forwards or reverse-complemented, and the command
// "rcompl". Changes no data.
#pragma once
#include <cstdint>

namespace zem {

// The least cost of editing the sequence of taxon a into that of taxon b (taxa below nt, as
// the callers check), over the active characters, which must all be nucleotide or protein
// characters; gap cells are left out. sub, open and ext are the substitution, gap-opening and
// gap-extension costs. With gaps_only, half the number of gap positions (rounded down) of one
// optimal alignment instead.
int64_t sequence_edit_cost(int a, int b, int gaps_only, int32_t sub, int32_t open, int32_t ext);
// The unit-cost distance of two taxa over characters from .. to - 1, minus the difference of
// their lengths; -t stands for the reverse complement of taxon t. -1 when the first sequence
// is empty, -2 when the second is.
int64_t range_edit_distance(int t1, int t2, int from, int to);
// The same, after (with check) a quick test giving -3 when the taxa agree as they stand.
int64_t reverse_match_distance(int t1, int t2, int from, int to, int check);

// rcompl [blocks] [> group] ;
void cmd_rcompl();

}  // namespace zem
