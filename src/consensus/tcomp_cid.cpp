// The clustering information distance: every split of one tree paired with at most one split
// of the other so that their summed mutual clustering information is largest (a linear
// assignment on costs scaled by -10^8), in single precision as the measure is defined. Trees
// are compared as stored; scratch from the arena's low end, given back before returning.
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "likelihood/assignment.h"
#include "trees/treebuf.h"
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

int abscid = 0;

namespace {

constexpr double cid_scale = 1e8;
constexpr int64_t cid_dummy_cost = 10000000000LL;

// The split table of a tree: one row of words per internal node other than the root with k
// terminals, 0 < k < n - 1, taken from the last node in use down to nt + 1 (a root with two
// children of two or more taxa gives its bipartition twice); *count receives their number.
uint32_t* tree_split_sets(const int32_t* tree, int words, int n, int* count) {
    int nodes = tree[nt];
    uint64_t w = static_cast<uint64_t>(words);
    uint32_t* sets = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nodes) * w);
    uint32_t* splits = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nt) * w);
    int32_t* k = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodes));
    // Every present taxon adds itself to each node on its way to the root.
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        uint32_t bit = 1u << (t % 32);
        int word = t / 32;
        for (int a = tree[t];; a = tree[a]) {
            sets[static_cast<uint64_t>(a) * w + word] |= bit;
            ++k[a];
            if (a == nt) break;
        }
    }
    int made = 0;
    for (int v = nodes - 1; v > nt; --v) {
        if (k[v] <= 0 || k[v] >= n - 1) continue;
        std::memcpy(splits + static_cast<uint64_t>(made++) * w, sets + static_cast<uint64_t>(v) * w,
                    sizeof(uint32_t) * w);
    }
    *count = made;
    return splits;
}

// The taxa of the mask on the split's side.
int cid_side_size(const uint32_t* split, const uint32_t* mask, int words) {
    int k = 0;
    for (int i = 0; i < words; ++i) k += std::popcount(split[i] & mask[i]);
    return k;
}

float cid_entropy_of(int s, int n) {
    float p = static_cast<float>(s) / n, q = static_cast<float>(n - s) / n;
    float h = 0;
    if (p > 0) h -= p * std::log2(p);
    if (q > 0) h -= q * std::log2(q);
    return h;
}

// The clustering entropy of a split table: the sum of the splits' entropies.
float clustering_entropy(const uint32_t* splits, int count, int n, const uint32_t* mask) {
    int words = (nt + 31) / 32;
    float sum = 0;
    for (int i = 0; i < count; ++i)
        sum += cid_entropy_of(cid_side_size(splits + static_cast<uint64_t>(i) * words, mask, words),
                              n);
    return sum;
}

// The term of one cell: c taxa shared by a side of r taxa and a side of s taxa.
float cid_cell(int c, int r, int s, int n) {
    if (c == 0 || r == 0 || s == 0) return 0;
    if (c == r && c == s && n == 2 * c) return static_cast<float>(c);
    int32_t nc = n * c, rs = r * s;
    if (nc == rs) return 0;
    return c * (std::log2(static_cast<float>(nc)) - std::log2(static_cast<float>(rs)));
}

// The m x m costs: -10^8 times the mutual clustering information (single precision, cut
// toward zero) of split i of a and split j of b, 10^10 in the cells beyond either table;
// *identical counts the pairs of the same bipartition.
int64_t** cid_cost_matrix(const uint32_t* sa, int na, const uint32_t* sb, int nb, int words, int m,
                          int* identical, const uint32_t* mask, int n) {
    int64_t** cost = ram_rows_of<int64_t>(m, m);
    uint64_t w = static_cast<uint64_t>(words);
    int32_t* size_b = ram_low_array<int32_t>(static_cast<uint64_t>(nb) + 1);
    for (int j = 0; j < nb; ++j) size_b[j] = cid_side_size(sb + j * w, mask, words);
    *identical = 0;
    for (int i = 0; i < m; ++i) {
        const uint32_t* x = sa + static_cast<uint64_t>(i) * w;
        int r = i < na ? cid_side_size(x, mask, words) : 0;
        for (int j = 0; j < m; ++j) {
            if (i >= na || j >= nb) {
                cost[i][j] = cid_dummy_cost;
                continue;
            }
            const uint32_t* y = sb + static_cast<uint64_t>(j) * w;
            int both = 0;
            for (uint64_t k = 0; k < w; ++k) both += std::popcount(x[k] & y[k] & mask[k]);
            int s = size_b[j];
            float info;
            // The same split, as the same side or as the other one.
            if ((both == r && both == s) || (both == 0 && r + s == n)) {
                info = cid_entropy_of(r, n);
                ++*identical;
            } else {
                info = (cid_cell(both, r, s, n) + cid_cell(r - both, r, n - s, n) +
                        cid_cell(s - both, n - r, s, n) +
                        cid_cell(n - r - s + both, n - r, n - s, n)) /
                       n;
            }
            cost[i][j] = static_cast<int64_t>(-cid_scale * info);
        }
    }
    return cost;
}

}  // namespace

double cid_two_trees(const int32_t* a, const int32_t* b, const uint32_t* mask, int n) {
    int words = (nt + 31) / 32;
    char* mark = ram_low_mark();
    int na, nb, identical;
    uint32_t* sa = tree_split_sets(a, words, n, &na);
    uint32_t* sb = tree_split_sets(b, words, n, &nb);
    int m = na > nb ? na : nb;
    float ha = clustering_entropy(sa, na, n, mask), hb = clustering_entropy(sb, nb, n, mask);
    int64_t** cost = cid_cost_matrix(sa, na, sb, nb, words, m, &identical, mask, n);
    if (na == nb && na == identical) {
        ram_release_low(mark);
        return 0.0;
    }
    uint64_t um = static_cast<uint64_t>(m);
    int* rowsol = ram_low_array<int>(um);
    int* colsol = ram_low_array<int>(um);
    int64_t* u = ram_low_array<int64_t>(um);
    int64_t* v = ram_low_array<int64_t>(um);
    linear_assignment(m, cost, rowsol, colsol, u, v);
    float matched = 0;
    for (int i = 0; i < na; ++i)
        if (rowsol[i] < nb) matched += static_cast<float>(cost[i][rowsol[i]]);
    float mci = matched / static_cast<float>(-cid_scale);
    float cid = ha + hb - 2 * mci;
    float norm = ha + hb;
    if (abscid) {
        norm = 0;
        for (int k = 2; k <= n - 2; ++k) norm += cid_entropy_of(k, n);
        norm *= 2;
    }
    ram_release_low(mark);
    return static_cast<double>(cid / norm);
}

namespace {

// n and mask of tree r after checking that t holds the same taxa.
int cid_pair_taxa(const int32_t* r, const int32_t* t, uint32_t* mask) {
    int words = (nt + 31) / 32, n = 0;
    std::memset(mask, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    for (int k = 0; k < nt; ++k) {
        if ((r[k] != 0) != (t[k] != 0)) error_exit("Cluster Info Dist needs identical taxon sets");
        if (r[k] == 0) continue;
        mask[k / 32] |= 1u << (k % 32);
        ++n;
    }
    return n;
}

void cid_tree_list(int8_t* flags) {
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(flags), 0, trees_in_mem, "tree", nullptr))
        std::memset(flags, 1, static_cast<size_t>(trees_in_mem));
}

}  // namespace

void cid_to_trees() {
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* first = ram_low_array<int8_t>(un);
    int8_t* second = ram_low_array<int8_t>(un);
    cid_tree_list(first);
    if (peek_nonblank() == '/') {
        read_nonblank();
        cid_tree_list(second);
    } else {
        std::memset(second, 1, un);
    }
    double* row = ram_low_array<double>(un + 1);
    uint32_t* mask = ram_low_array_zero<uint32_t>(static_cast<uint64_t>((nt + 31) / 32));
    for (int r = 0; r < n; ++r) {
        if (first[r] < 1) continue;
        for (int t = 0; t < n; ++t) {
            row[t] = -1.0;
            if (second[t] < 1 || t == r) continue;
            report_progress(t, n, "Checking");
            int taxa = cid_pair_taxa(mem_tree[r], mem_tree[t], mask);
            row[t] = cid_two_trees(mem_tree[r], mem_tree[t], mask, taxa);
        }
        clear_progress_line();
        std::snprintf(tabletitle, sizeof tabletitle, "Cluster Info Dist's to tree %i:", r);
        print_comparison_row(row);
        print_newline();
    }
    ram_release_low(mark);
}

double cluster_info_distance() {
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* lists[2] = {ram_low_array<int8_t>(un), ram_low_array<int8_t>(un)};
    for (int8_t* list : lists) {
        if (peek_nonblank() == '/') {
            read_nonblank();
            std::memset(list, 1, un);
            continue;
        }
        cid_tree_list(list);
        if (peek_nonblank() == '/') read_nonblank();
    }
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += lists[0][i] >= 1;
        sizes[1] += lists[1][i] >= 1;
    }
    if (!sizes[0]) error_exit("First tree list contains no trees!");
    if (!sizes[1]) error_exit("Second tree list contains no trees!");
    uint32_t* mask = ram_low_array_zero<uint32_t>(static_cast<uint64_t>((nt + 31) / 32));
    int pairs = sizes[0] * sizes[1], done = 0;
    double best = 1000.0;
    for (int i = 0; i < n; ++i) {
        if (lists[0][i] < 1) continue;
        for (int j = 0; j < n; ++j) {
            if (lists[1][j] < 1) continue;
            report_progress(done++, pairs, "Comparing");
            if (i == j && pairs >= 2) continue;
            int taxa = cid_pair_taxa(mem_tree[i], mem_tree[j], mask);
            double value = i == j ? 0.0 : cid_two_trees(mem_tree[i], mem_tree[j], mask, taxa);
            if (value < best) best = value;
        }
        clear_progress_line();
    }
    ram_release_low(mark);
    return best;
}

}  // namespace zem
