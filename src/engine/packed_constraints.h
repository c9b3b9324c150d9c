// Topological constraints in packed form: the positive and negative group matrices over the
// packed taxa (2-bit fields, 16 groups a word: 10 in, 01 out, 11 open), the tree constraint in
// packed numbering, their checks against the outgroup and against each other, the work arrays
// the swappers enforce them with, and their re-pack over a sector's terminals. The flags,
// word counts and the positive matrix itself are declared with the packed data
// (engine/packed.h).
#pragma once
#include "engine/packed.h"
#include <cstdint>
#include <cstring>

namespace zem {

// The negative matrix, and both matrices of the whole data while a sector uses re-packed ones.
extern node_sets_rec *cpemneg, *cpemposis, *cpemnegis;
// Per word of the negative matrix: the fields whose two states occur singly in two taxa.
extern uint32_t* cnegsets;
// The used fields of the last word of a row of each matrix (all ones when it is full).
extern uint32_t schmask_for_last, last_infomsk;
// Negative matrix: 16 step counters per word, an informative mask and a single-state set per
// word.
extern int32_t *cnegsteps, *cneginfomsk, *cnegsinglesets;
// The tables a sector's re-packed matrices take (realntax records each).
extern node_sets_rec *cpossect, *cnegsect;
// The tree constraint kept for the whole data, and its work arrays (hinod ints each; secconst
// ntax ints; buffloat_nodsize with floating taxa).
extern int32_t *hardconstis, *wagsz, *bufnodeisfix, *constlast, *secconst, *buffloat_nodsize;

// Packs count groups given per data-set taxon (rows of `words` words) into a new matrix over
// the packed taxa, keeping the informative ones: table, words per row and kept groups out.
// With sets_out (the negative matrix) the informative masks go there; without it the matrix
// is the positive one, which the outgroup may not belong to.
void check_constraints_outgroup(uint32_t* const* groups, int count, int words,
                                node_sets_rec** table_out, int* words_out, int* count_out,
                                uint32_t** sets_out);
// The tree constraint (constree) into hardconst, in packed numbering; floating taxa and a
// basal polytomy handled as a search needs them.
void check_treeconst_outgroup();
// The checks of the constraints against each other.
void pack_search_constraints();
// Resolves the open entries of positive groups a and b that their relation settles; non-zero
// when it gave some entry a value.
int pack_pos_constraints(int a, int b);
// The group matrices re-packed over the n sector terminals (sectonod), for a sector search.
void pack_sector_constraints(int n);

// Both bits of a field where a word holds exactly one state: 01 or 10.
inline uint32_t single_fields(uint32_t x) { return ((x ^ (x >> 1)) & 0x55555555u) * 3u; }

// The informative groups of rows read through row_of(t) for the terminals t of 0 .. n-1, as
// flags per group: both states occur singly in at least two terminals. A terminal whose row is
// null takes no part. The searches keep only these groups; the checks of stored trees judge
// negative groups by the same rule while taxa are inactive.
template <class Row>
void informative_groups(int n, int words, Row row_of, uint32_t* informative, uint32_t* seen) {
    std::memset(informative, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    std::memset(seen, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    for (int t = n - 1; t >= 0; --t) {
        const uint32_t* x = row_of(t);
        if (!x) continue;
        for (int w = 0; w < words; ++w) {
            const uint32_t single = x[w] & single_fields(x[w]);
            informative[w] |= single & seen[w];
            seen[w] |= single;
        }
    }
}

// The value (3 open, 2 in, 1 out) of group g in a row of a packed group matrix.
inline uint32_t group_value(const uint32_t* row, int g) {
    return (row[g / 16] >> (2 * (g % 16))) & 3u;
}

}  // namespace zem
