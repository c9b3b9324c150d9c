// Tree hybridization: the taxon sets of two trees, the choice of the pieces they exchange, the
// construction of a hybrid from pruned copies of both, its completion and swap, the sort of a
// tree set by score, and the rounds of hybridizations over a set.
#include "search/hybrid.h"
#include "data/data.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/search/lmsearch.h"
#include "search/complete.h"
#include "search/fuse.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace zem {

int hyb_legperc = 5;

namespace {

constexpr int32_t ENTRY_MASK = 0x7fffffff;

// The working buffers (arena memory of the command).
struct hybrid_buffers {
    int nodes = 0, words = 0, capacity = 0;
    uint32_t* sets_a = nullptr;  // nodes rows of words
    uint32_t* sets_b = nullptr;
    int32_t *size_a = nullptr, *size_b = nullptr;
    int32_t *map_a = nullptr, *map_b = nullptr;
    int32_t* check_list = nullptr;
    int32_t *copy_a = nullptr, *copy_b = nullptr;
    int8_t *del_a = nullptr, *del_b = nullptr;
    int32_t* supported = nullptr;  // all nodes supported, for the canonical collapsed form
    int32_t* order = nullptr;      // sort order (capacity entries)
    double* scores = nullptr;      // score of every tree of the list (capacity entries)
    int32_t* scratch = nullptr;    // one tree
} hb;

uint32_t* row_a(int v) { return hb.sets_a + static_cast<size_t>(v) * hb.words; }
uint32_t* row_b(int v) { return hb.sets_b + static_cast<size_t>(v) * hb.words; }
bool has_bit(const uint32_t* row, int t) { return (row[t >> 5] >> (t & 31)) & 1u; }

// Taxon sets and terminal counts of every node of a tree, by climbing from each present taxon.
void tree_sets(const int32_t* tree, uint32_t* sets, int32_t* sizes) {
    std::memset(sets, 0, sizeof(uint32_t) * static_cast<size_t>(hb.nodes) * hb.words);
    std::fill_n(sizes, hb.nodes, 0);
    for (int t = 0; t < ntax; ++t) {
        if ((tree[t] & ENTRY_MASK) == 0) continue;
        const uint32_t bit = 1u << (t & 31);
        const int w = t >> 5;
        for (int v = t;; v = tree[v] & ENTRY_MASK) {
            sets[static_cast<size_t>(v) * hb.words + w] |= bit;
            ++sizes[v];
            if (v == ntax) break;
        }
    }
}

// The inner nodes of a tree other than the root (present ones: terminals below them).
template <class F> void each_inner_node_down(const int32_t* sizes, F&& f) {
    for (int v = hinod - 1; v > ntax; --v)
        if (sizes[v] > 0) f(v);
}

struct pair_counts {
    int shared, only_x, only_y;
};
pair_counts count_pair(const uint32_t* x, const uint32_t* y) {
    pair_counts c{0, 0, 0};
    for (int w = 0; w < hb.words; ++w) {
        c.shared += std::popcount(x[w] & y[w]);
        c.only_x += std::popcount(x[w] & ~y[w]);
        c.only_y += std::popcount(y[w] & ~x[w]);
    }
    return c;
}

// Every present node of the pruned copy takes a new number, climbing from taxon t up to stop
// (exclusive), its parent's new number becoming its ancestor entry in out.
void renumber_path(const int32_t* copy, int32_t* map, int t, int stop, int32_t* out, int& next) {
    for (int v = t; v != stop;) {
        const int p = copy[v];
        const bool fresh = map[p] < 0;
        if (fresh) map[p] = next++;
        out[map[v]] = map[p];
        if (!fresh) return;
        v = p;
    }
}

}  // namespace

void alloc_hybrid_buffers(int capacity) {
    // Held on the heap: the searches that call hybridization may give the arena's search
    // memory back (the ratchet packs the data again) while the buffers are still in use.
    static std::vector<uint32_t> sets;
    static std::vector<int32_t> ints;
    static std::vector<int8_t> flags;
    static std::vector<double> scores;
    hb.nodes = hinod;
    hb.words = (ntax + 31) / 32;
    hb.capacity = capacity;
    const size_t n = static_cast<size_t>(hinod);
    const size_t cap = static_cast<size_t>(std::max(capacity, 0));
    sets.assign(2 * n * static_cast<size_t>(hb.words), 0);
    ints.assign(10 * n + cap, 0);
    flags.assign(2 * n, 0);
    scores.assign(cap + 1, 0.0);
    hb.sets_a = sets.data();
    hb.sets_b = sets.data() + n * static_cast<size_t>(hb.words);
    int32_t* p = ints.data();
    for (int32_t** q : {&hb.size_a, &hb.size_b, &hb.map_a, &hb.map_b, &hb.check_list, &hb.copy_a,
                        &hb.copy_b, &hb.scratch, &hb.supported}) {
        *q = p;
        p += n;
    }
    std::fill_n(hb.supported, hinod, 1);
    hb.order = capacity > 0 ? p : nullptr;
    hb.del_a = flags.data();
    hb.del_b = flags.data() + n;
    hb.scores = capacity > 0 ? scores.data() : nullptr;
}

bool tree_has_inner_node(const int32_t* tree) {
    for (int t = 0; t < ntax; ++t) {
        const int p = tree[t] & ENTRY_MASK;
        if (p != 0 && p != ntax) return true;
    }
    return false;
}

void hybrid_tree_sets(const int32_t* a, const int32_t* b) {
    tree_sets(a, hb.sets_a, hb.size_a);
    tree_sets(b, hb.sets_b, hb.size_b);
}

hybrid_piece select_hybrid_piece(const int32_t* a, const int32_t* b, int allowance, bool report) {
    (void)a;
    (void)b;
    const int T = ntax;
    int w = 5, L = allowance;
    for (;;) {
        const int lo = (50 - w) * T / 100, hi = (50 + w) * T / 100;
        auto in_range = [&](int size) { return size >= lo - L && size <= hi + L; };
        int n = 0;
        each_inner_node_down(hb.size_a, [&](int v) {
            if (in_range(hb.size_a[v])) hb.check_list[n++] = v;
        });
        for (int m = n; m > 1; --m) std::swap(hb.check_list[std::rand() % m], hb.check_list[m - 1]);
        hybrid_piece best;
        int best_shared = -1;
        for (int k = 0; k < n; ++k) {
            const int x = hb.check_list[k];
            int partner = -1;
            pair_counts pc{-1, 0, 0};
            each_inner_node_down(hb.size_b, [&](int y) {
                if (!in_range(hb.size_b[y])) return;
                const pair_counts c = count_pair(row_a(x), row_b(y));
                // A pair must share a taxon: the pieces are found again from the first one.
                if (c.shared < std::max(lo, 1) || c.shared > hi || c.only_x > L || c.only_y > L)
                    return;
                if (c.shared > pc.shared) {
                    pc = c;
                    partner = y;
                }
            });
            if (partner >= 0 && pc.shared > best_shared) {
                best_shared = pc.shared;
                best.x = x;
                best.y = partner;
                best.shared = pc.shared;
                best.only_x = pc.only_x;
                best.only_y = pc.only_y;
            }
        }
        if (best.x >= 0) {
            for (int t = T - 1; t >= 0; --t)
                if (has_bit(row_a(best.x), t) && has_bit(row_b(best.y), t)) best.first_shared = t;
            if (report) clear_progress_line();
            return best;
        }
        w += 3;
        if (w > 34) {
            // With an allowance of all the taxa every size and unshared count passes: the trees
            // (incomplete ones) hold no pair of pieces sharing enough taxa, and never will.
            if (L >= T) {
                if (report) clear_progress_line();
                return hybrid_piece{};
            }
            if (report) {
                char label[40];
                std::snprintf(label, sizeof label, "selecting node (%i)", L);
                report_progress(0, 0, label);
            }
            L += 2;
            w = 10;
        }
    }
}

void build_hybrid(const int32_t* a, const int32_t* b, const hybrid_piece& p, int32_t* dest) {
    const uint32_t* X = row_a(p.x);
    const uint32_t* Y = row_b(p.y);
    for (int t = 0; t < ntax; ++t) {
        hb.del_a[t] = has_bit(X, t) && !has_bit(Y, t) ? 1 : 0;
        hb.del_b[t] = has_bit(Y, t) && !has_bit(X, t) ? 1 : 0;
    }
    for (int v = 0; v < hinod; ++v) {
        hb.copy_a[v] = a[v] & ENTRY_MASK;
        hb.copy_b[v] = b[v] & ENTRY_MASK;
    }
    if (p.only_x) prune_tree_to_taxa(hb.copy_a, hb.del_a);
    if (p.only_y) prune_tree_to_taxa(hb.copy_b, hb.del_b);
    count_terminals_per_node(hb.copy_a, hb.size_a);
    count_terminals_per_node(hb.copy_b, hb.size_b);
    // The clades of exactly the shared taxa in both copies.
    auto clade_of_shared = [&](const int32_t* copy, const int32_t* sizes) {
        int v = p.first_shared;
        while (v != ntax && sizes[v] < p.shared) v = copy[v];
        return v;
    };
    const int xa = clade_of_shared(hb.copy_a, hb.size_a);
    const int yb = clade_of_shared(hb.copy_b, hb.size_b);
    int32_t* out = hb.scratch;
    std::fill_n(out, hinod, 0);
    std::fill_n(hb.map_a, hinod, -1);
    std::fill_n(hb.map_b, hinod, -1);
    for (int t = 0; t < ntax; ++t) hb.map_a[t] = hb.map_b[t] = t;
    int next = ntax + 1;
    if (xa >= ntax) hb.map_a[xa] = next++;
    hb.map_b[ntax] = ntax;
    // The donor's piece, then the host outside its piece.
    auto inside = [&](const int32_t* copy, int t, int top) {
        if (copy[t] == 0 && t != top) return false;
        for (int v = t;; v = copy[v]) {
            if (v == top) return true;
            if (v == ntax) return false;
        }
    };
    for (int t = 0; t < ntax; ++t)
        if (hb.copy_a[t] != 0 && inside(hb.copy_a, t, xa)) renumber_path(hb.copy_a, hb.map_a, t, xa, out, next);
    for (int t = 0; t < ntax; ++t)
        if (hb.copy_b[t] != 0 && !inside(hb.copy_b, t, yb))
            renumber_path(hb.copy_b, hb.map_b, t, ntax, out, next);
    const int top = hb.map_a[xa];
    const int under = hb.copy_b[yb];
    if (hb.map_b[under] < 0) hb.map_b[under] = next++;
    out[top] = hb.map_b[under];
    out[ntax] = next;
    std::memcpy(dest, out, sizeof(int32_t) * static_cast<size_t>(hinod));
    canonical_renumber(dest);
}

double complete_and_swap_hybrid(int32_t* tree, int swap) {
    if (use_constraints) error_exit("Cannot complete trees under constraints");
    curalg = ALG_HYB;
    if (absent_taxa(tree)) complete_trees(tree);
    double score;
    if (!swap) {
        score = tree_score(tree, 1);
    } else {
        if (userstop) return 1e10;
        reset_errmarg_stage();
        score = tbr_swap(tree, 0, 0);
    }
    collapsed_tree_form(tree, hb.supported);
    return score;
}

void sort_trees_by_score(int n, int32_t** trees) {
    if (n < 2) return;
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(hinod);
    for (int i = 0; i < n; ++i) {
        const int j = std::rand() % n;
        if (j == i) continue;
        std::memcpy(hb.scratch, trees[i], bytes);
        std::memcpy(trees[i], trees[j], bytes);
        std::memcpy(trees[j], hb.scratch, bytes);
    }
    double lo = 1e30, hi = -1e30;
    for (int i = 0; i < n; ++i) {
        hb.scores[i] = tree_score(trees[i], 1);
        lo = std::min(lo, hb.scores[i]);
        hi = std::max(hi, hb.scores[i]);
    }
    if (lo == hi) return;
    int32_t* order = hb.order;
    std::iota(order, order + n, 0);
    // Among equal scores the tree later in the shuffled list comes first.
    std::sort(order, order + n, [](int p, int q) {
        if (hb.scores[p] != hb.scores[q]) return hb.scores[p] < hb.scores[q];
        return p > q;
    });
    // Entry k takes the k-th tree of the order, by cycles of content moves.
    std::vector<char> placed(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        if (placed[static_cast<size_t>(k)] || order[k] == k) continue;
        std::memcpy(hb.scratch, trees[k], bytes);
        int cur = k;
        for (;;) {
            placed[static_cast<size_t>(cur)] = 1;
            const int src = order[cur];
            if (src == k) {
                std::memcpy(trees[cur], hb.scratch, bytes);
                break;
            }
            std::memcpy(trees[cur], trees[src], bytes);
            cur = src;
        }
    }
}

namespace {

// 1 when the hybrid at index h duplicates a tree of the set (the first n entries).
bool duplicates_set(int32_t** trees, int n, int h) {
    for (int i = 0; i < n; ++i)
        if (i != h && same_collapsed_trees(trees[h], trees[i])) return true;
    return false;
}

// The class of a new hybrid of score s from parents of scores sa and sb: 1 replaces tree a,
// 2 tree b (the worse parent among those it beats), 0 none.
int hybrid_class(double s, double sa, double sb) {
    if (sa > s) return sb > s && sb > sa ? 2 : 1;
    return sb > s ? 2 : 0;
}

void copy_tree_contents(int32_t* dst, const int32_t* src) {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(hinod));
}

}  // namespace

double hybridize_trees(int& count, int32_t** trees, int per_round, int capacity, int swap,
                       double bound) {
    if (ram_free_bytes() < 24ull * static_cast<uint64_t>(hinod))
        error_exit("Sorry, memory is too low to perform tree-hybridization");
    // The run shows its hybridizations as the count of trees: an error inside it gives the
    // stored count back before the clean-up unpacks the stored trees.
    const run_values_scope restorer{&xmulting, &ranseed, &trees_in_mem};
    if (hb.nodes != hinod || hb.capacity < capacity) alloc_hybrid_buffers(capacity);
    packed_counts_scope packed;
    for (int i = 0; i < count; ++i) {
        for (int v = 0; v < hinod; ++v) trees[i][v] &= ENTRY_MASK;
        collapsed_tree_form(trees[i], hb.supported);
    }
    if (!skip_seed_nit) seed_random();
    double best = 1e10;
    for (int i = 0; i < count; ++i) best = std::min(best, tree_score(trees[i], 1));
    overall_bestscore = best;
    ranseed = -1;
    xmulting = 0;
    trees_in_mem = per_round;
    const int initial = count;
    // The set cut back to its best trees: the initial count, or hyb_samplesize when larger.
    auto cut_back = [&]() {
        sort_trees_by_score(count, trees);
        count = hyb_samplesize < initial ? initial : std::min(hyb_samplesize, count);
    };
    int last_improved = 0;
    bool done = false;
    for (int r = 0; r < hyb_outrounds && !done; ++r) {
        fusesdone = r;
        if (curalg != ALG_REB) current_replication = r;
        if (r > 0 && hyb_samplesize >= 0) {
            sort_trees_by_score(count, trees);
            count = hyb_samplesize == 0 || hyb_samplesize > initial ? initial : std::min(count, hyb_samplesize);
        }
        for (int i = 0; i < per_round && !done; ++i) {
            current_treenum = i;
            // Each hybridization writes up to two trees after the set.
            if (count + 2 > capacity) {
                cut_back();
                if (count + 2 > capacity) {
                    report_tree_buffer_full();
                    done = true;
                    break;
                }
            }
            if (count < 2) {
                done = true;
                break;
            }
            const int a = std::rand() % count;
            int b = std::rand() % count;
            while (b == a) b = std::rand() % count;
            const double sa = tree_score(trees[a], 1), sb = tree_score(trees[b], 1);
            hybrid_tree_sets(trees[a], trees[b]);
            const hybrid_piece piece = select_hybrid_piece(trees[a], trees[b], hyb_legperc, false);
            if (piece.x < 0) continue;
            auto improve = [&](double s) {
                if (s < best) {
                    best = s;
                    if (overall_bestscore > s) overall_bestscore = s;
                    last_improved = r;
                }
            };
            const int h1 = count;
            build_hybrid(trees[a], trees[b], piece, trees[h1]);
            const double s1 = complete_and_swap_hybrid(trees[h1], swap);
            improve(s1);
            if (userstop) {
                done = true;
                break;
            }
            int c1 = 0;
            if (!duplicates_set(trees, count, h1)) {
                c1 = hybrid_class(s1, sa, sb);
                ++count;
            }
            if (userstop) {
                done = true;
                break;
            }
            // The second hybrid: a with its piece replaced by b's (the sets are made again: the
            // construction of the first overwrote the sizes).
            hybrid_piece back = piece;
            std::swap(back.x, back.y);
            std::swap(back.only_x, back.only_y);
            const int h2 = count;
            hybrid_tree_sets(trees[b], trees[a]);
            build_hybrid(trees[b], trees[a], back, trees[h2]);
            const double s2 = complete_and_swap_hybrid(trees[h2], swap);
            improve(s2);
            int c2 = 0;
            bool joined2 = false;
            if (!userstop && !duplicates_set(trees, count, h2)) {
                c2 = hybrid_class(s2, sa, sb);
                ++count;
                joined2 = true;
            }
            if (hyb_replacetrees) {
                if (c1 > 0) {
                    copy_tree_contents(trees[c1 == 1 ? a : b], trees[h1]);
                    if (joined2) copy_tree_contents(trees[h1], trees[h2]);
                    --count;
                }
                if (c2 > 0 && c2 != c1) {
                    copy_tree_contents(trees[c2 == 1 ? a : b], trees[count - 1]);
                    --count;
                }
            }
            if (count >= capacity - 2 ||
                (hybrid_prevent_clog > 0 && count > (hybrid_prevent_clog + 1) * initial))
                cut_back();
            if (xreport_status_trees > 0 && i % xreport_status_trees == 0)
                search_report(std::min(s1, s2), 1);
            if (bound >= 0 && best <= bound) done = true;
            if (userstop) done = true;
            if (!done) search_report(best, 0);
        }
        if (xreport_status_reps > 0 && current_replication % xreport_status_reps == 0)
            search_report(best, 1);
        if (bound >= 0 && best <= bound) done = true;
        if (userstop) done = true;
        if (hyb_autostop > 0 && r - last_improved > hyb_autostop) done = true;
    }
    return best;
}

}  // namespace zem
