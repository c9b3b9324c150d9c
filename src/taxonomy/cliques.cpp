// Compatibility cliques ("kleex"): every informative binary character is a bipartition of the
// active taxa; the heaviest sets of pairwise compatible bipartitions (weights = how many
// characters code each one) are found exactly by a Bron-Kerbosch enumeration with pivoting
// and a weight bound, and each becomes a tree resolving exactly its groups.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/schsup/store_trees.h"
#include "taxonomy/taxonomy.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace zem {

// Turns two-state characters into trees. Each active character is read as a bit set over the
// packed active taxa, sets on the larger side are complemented, equal sets are merged with their
// weights added, and a matrix of pairwise compatibility drives the recursive search. The packed
// numbering in htulist and waglist must exist before the cells are read, and waglist is needed
// again to translate the finished trees back. Sets, weights, matrix and search lists lie in the
// arena between one mark and its release; the kept cliques are ordinary vectors.
static int clnc = 0;  // active characters of the last "kleex"
// Recursion depth of clique_search: progress is shown at depth 2, and the progress line is cleared
// when the depth returns to 0.
static int mylev = 0;

namespace {

// The compatibility matrix takes one byte per pair of sets, so this many distinct sets need 10240
// x 10240 bytes, or 100 MiB.
constexpr int MAX_CLIQUE_CHARS = 10240;
constexpr int MAX_CLIQUE_TAXA = 1024;

// Rows are indexed by active character at first and by distinct set 0 .. K-1 after
// merge_bipartitions; rows from K on are then leftovers and must not be read.
struct clique_state {
    int words = 0;               // 64-bit words per taxon set
    uint64_t* sets = nullptr;    // char_set rows
    int32_t* size = nullptr;     // char_size
    uint32_t* weight = nullptr;  // char_weight
    uint8_t* compat = nullptr;   // K x K
    int K = 0;
    uint32_t* setstack = nullptr;
    uint32_t* setstack_end = nullptr;
    std::vector<uint32_t> stack;  // the current clique, in the order chosen
    // current_weight is the sum of the weights on stack and must change with every push and pop.
    // best_weight starts at the weight of a greedy clique, not at zero.
    uint32_t current_weight = 0, best_weight = 0;
    // Cliques tied at best_weight; finding a heavier one empties the list first.
    std::vector<std::vector<uint32_t>> kept;  // the last kept clique at the back
    bool compatible(uint32_t a, uint32_t b) const {
        return compat[static_cast<size_t>(a) * static_cast<size_t>(K) + b] != 0;
    }
    uint64_t* set(int i) { return sets + static_cast<size_t>(i) * static_cast<size_t>(words); }
};

// Returns quietly when the count is in range, otherwise stops with a message. Three active taxa
// with a minimum of 4 give "3 is too few active taxa -- at least 4 required".
void check_count_range(int count, const char* noun, int minimum, int maximum) {
    if (count < 0)
        std::snprintf(aprinbuf, sizeof aprinbuf, "Expected number of %s", noun);
    else if (count < minimum)
        std::snprintf(aprinbuf, sizeof aprinbuf, "%d is too few %s -- at least %d required", count,
                      noun, minimum);
    else if (count > maximum)
        std::snprintf(aprinbuf, sizeof aprinbuf, "%d is too many %s -- at most %d allowed", count,
                      noun, maximum);
    else
        return;
    error_exit(aprinbuf);
}

// The active taxa numbered 0 .. ntax-1 in order; internal nodes move by a fixed offset.
int map_active_taxa() {
    // htulist maps full to packed numbers and waglist maps back. With five taxa and taxon 2
    // inactive, htulist starts 0, 1, -1, 2, 3, waglist starts 0, 1, 3, 4, and the result is 4.
    int a = 0;
    for (int t = 0; t < nt; ++t) {
        htulist[t] = taxact[t] ? a : -1;
        if (taxact[t]) waglist[a++] = t;
    }
    for (int k = 0; nt + k < nodz; ++k) {
        waglist[a + k] = nt + k;
        htulist[nt + k] = a + k;
    }
    return a;
}

// The two sets can stand on one tree: disjoint or nested.
bool sets_compatible(const uint64_t* a, const uint64_t* b, int words) {
    // The flags gather over all words, since the shared taxon may lie in one word and the unshared
    // ones in others. {0,1,2} and {2,3} set all three flags and so conflict.
    uint64_t both = 0, a_only = 0, b_only = 0;
    for (int w = 0; w < words; ++w) {
        both |= a[w] & b[w];
        a_only |= a[w] & ~b[w];
        b_only |= b[w] & ~a[w];
        if (both && a_only && b_only) return false;
    }
    return true;
}

// Extends the clique on st.stack by the n candidates in L, all of them compatible with every
// member of the stack. R must be the sum of their weights, and n must be at least 1 because the
// last entry becomes the pivot. L is reordered on the way.
void clique_search(clique_state& st, uint32_t* L, int n, int64_t R) {
    // The lists of this level go right after L, each at most n - 1 long.
    if (L + n >= st.setstack_end || L + n + (n - 1) > st.setstack_end)
        error_exit("setstack overflow");
    if (++mylev == 2) report_progress(0, 0, "Finding cliques");
    const uint32_t p = L[n - 1];
    int avail = n - 1;
    int vpos = n - 1;
    uint32_t v = p;
    uint32_t* Q = L + n;
    for (;;) {
        st.stack.push_back(v);
        st.current_weight += st.weight[v];
        // R now covers L[0 .. avail), the candidates not yet branched on, without v.
        R -= st.weight[v];
        // The weight the remaining candidates must still supply to equal the best; zero or
        // negative once the clique has reached it.
        const int64_t need = static_cast<int64_t>(st.best_weight) - st.current_weight;
        int64_t R2 = R;
        int q = 0;
        bool abandoned = false;
        for (int k = 0; k < avail; ++k) {
            uint32_t u = L[k];
            if (st.compatible(v, u)) {
                Q[q++] = u;
            } else {
                R2 -= st.weight[u];
                // The strict test lets ties through. With a best of 10 and a current weight of 6,
                // candidates worth 4 go on and candidates worth 3 are given up.
                if (need > R2) {
                    abandoned = true;
                    break;
                }
            }
        }
        if (!abandoned && R2 >= need) {
            // With no candidates left R2 is 0, so getting here means the clique at least equals
            // the best. Maximality needs no test: weights are at least 1, so a clique that can be
            // extended is lighter than its extension and cannot survive as best.
            if (q) {
                clique_search(st, Q, q, R2);
            } else {
                if (st.current_weight > st.best_weight) {
                    st.best_weight = st.current_weight;
                    st.kept.clear();
                }
                st.kept.push_back(st.stack);
            }
        }
        st.stack.pop_back();
        st.current_weight -= st.weight[v];
        // The next branch: the next vertex below, not compatible with the pivot.
        int upos = vpos - 1;
        while (upos >= 0 && st.compatible(p, L[upos])) --upos;
        // Vertices compatible with the pivot get no branch of their own: a clique made of them
        // alone could also take the pivot and would weigh more.
        if (upos < 0) break;
        v = L[upos];
        // The last remaining candidate fills the gap, keeping L[0 .. avail) dense. It sits at or
        // above upos, so the downward scan has already passed it and no branch is lost.
        L[upos] = L[avail - 1];
        --avail;
        vpos = upos;
        if (mylev == 2) report_progress(0, 0, "Finding cliques");
    }
    if (--mylev == 0) clear_progress_line();
}

// Reads the cells into taxon sets, one per active character (clnc of them).
void read_taxon_sets(clique_state& st, const std::vector<int>& chars) {
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        const int a = htulist[t];
        for (int i = 0; i < clnc; ++i) {
            const int c = chars[static_cast<size_t>(i)];
            const uint32_t cell = cell_at(t, c);
            // Clearing the lowest set bit leaves something when a cell holds several states, as 6
            // & 5 = 4. An empty cell passes this test and falls to the bad state message below.
            if (cell & (cell - 1))
                error_exit("Sorry, cliques can be done only for data with no missing entries");
            // State 1 (cell value 2) puts the taxon in the set; state 0 (cell value 1) leaves it
            // out.
            if (cell == 2) {
                st.set(i)[a / 64] |= uint64_t{1} << (a % 64);
                ++st.size[i];
            } else if (cell != 1) {
                error_printf("Bad state for %s (taxon %i), position %i", taxname[t], t, c);
            }
        }
    }
}

// Drops the uninformative characters, puts every set on one side of its bipartition and
// merges equal sets; returns the total weight.
int64_t merge_bipartitions(clique_state& st) {
    const int half = ntax / 2;
    // Complementing a row also sets the unused bits of its last word, which would upset the
    // comparison of keys. For 70 taxa there are two words and the mask keeps the low 6 bits of the
    // second. A multiple of 64 needs the full word.
    const uint64_t last_mask = ntax % 64 ? (uint64_t{1} << (ntax % 64)) - 1 : ~uint64_t{0};
    const size_t bytes = sizeof(uint64_t) * static_cast<size_t>(st.words);
    std::unordered_map<std::string, int> seen;
    int64_t total = 0;
    int K = 0;
    for (int i = 0; i < clnc; ++i) {
        // Sets of 0, 1, ntax-1 or ntax taxa form no group that could conflict with another, so
        // they drop out of the weights too.
        if (st.size[i] <= 1 || st.size[i] >= ntax - 1) continue;
        total += st.weight[i];
        uint64_t* s = st.set(i);
        // With 8 taxa, a set of 6 is replaced by the 2 taxa outside it, and its size follows.
        if (st.size[i] > half || (st.size[i] == half && (s[0] & 1))) {
            for (int w = 0; w < st.words; ++w) s[w] = ~s[w];
            s[st.words - 1] &= last_mask;
            st.size[i] = ntax - st.size[i];
        }
        // The raw bytes of the row, zeros included, serve as the key; the map gives the packed row
        // already holding that set.
        std::string key(reinterpret_cast<const char*>(s), bytes);
        auto found = seen.find(key);
        if (found != seen.end()) {
            st.weight[found->second] += st.weight[i];
            continue;
        }
        seen.emplace(std::move(key), K);
        // K cannot exceed i, so moving a row down overwrites nothing still to be read.
        if (K != i) {
            std::memcpy(st.set(K), s, bytes);
            st.size[K] = st.size[i];
            st.weight[K] = st.weight[i];
        }
        ++K;
    }
    st.K = K;
    // Repeated characters are counted in the total, which therefore equals the sum of the K merged
    // weights, as the search needs for its first R.
    return total;
}

// Writes the tree of one clique in the active numbering into slot trees_in_mem.
void write_clique_tree(clique_state& st, std::vector<uint32_t> v) {
    const int s = static_cast<int>(v.size());
    // Sorts this private copy by decreasing set size, so the smallest group ends up last.
    for (int p = s - 1; p >= 0; --p) {
        int best = p;
        for (int k = p - 1; k >= 0; --k)
            if (st.size[v[static_cast<size_t>(k)]] < st.size[v[static_cast<size_t>(best)]])
                best = k;
        std::swap(v[static_cast<size_t>(p)], v[static_cast<size_t>(best)]);
    }
    // Takes the slot without checking for room; the caller stops once maxtrees is reached.
    int32_t* tree = mem_tree[trees_in_mem++];
    std::memset(tree, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
    // The groups holding one taxon are nested, so going from smallest to largest climbs from the
    // taxon to the root.
    for (int a = 0; a < ntax; ++a) {
        int cur = a;
        bool stopped = false;
        for (int i = s - 1; i >= 0 && !stopped; --i) {
            if (!((st.set(static_cast<int>(v[static_cast<size_t>(i)]))[a / 64] >> (a % 64)) & 1))
                continue;
            // With 8 taxa and the groups {0,1,2} and {0,1}, the smaller is node 9 and the larger
            // node 10. Taxon 0 then gives the links 0 to 9, 9 to 10 and 10 to the root 8.
            const int node = ntax + s - i;
            tree[cur] = node;
            // An earlier taxon has already linked this node upwards, so the rest of the path
            // exists.
            if (tree[node]) stopped = true;
            cur = node;
        }
        if (!stopped) tree[cur] = ntax;
    }
    // The root's entry holds the first unused node number, here 11 in the example above.
    tree[ntax] = ntax + s + 1;
}

// Each clique tree moves to the full numbering and is rooted on the outgroup.
void clique_tree() {
    const bool all_active = ntax == nt;
    for (int k = trees_in_mem - 1; k >= 0; --k) {
        int32_t* tree = mem_tree[k];
        if (!all_active) {
            // Read before the copy, as it bounds the entries in use.
            const int used = tree[ntax];
            auto full = [](int i) { return i < ntax ? waglist[i] : nt + (i - ntax); };
            std::memset(anx, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
            // Zero marks an entry without a parent and is skipped, so inactive taxa stay out of
            // the tree. The root's entry shifts by the same offset as the internal nodes, so it
            // still gives the first unused node.
            for (int i = 0; i < used; ++i)
                if (tree[i]) anx[full(i)] = full(tree[i]);
            std::memcpy(tree, anx, sizeof(int32_t) * static_cast<size_t>(nodz));
        }
        reroot_anc(tree, outgroup, nt);
    }
}

}  // namespace

// kleex ;
void cmd_kleex() {
    require_data("finding cliques");
    if (trees_in_mem) warn_user("Existing memory trees will be replaced by clique trees");
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    std::vector<int> chars;
    for (int c = 0; c < nc; ++c) {
        // Tested before the active flag, so an inactive character of these kinds also stops the
        // command.
        if (charcodes[c].continuous || charcodes[c].type == 8 || charcodes[c].type == 16 ||
            c < num_continuous_chars)
            error_exit("Cannot do cliques for continuous/landmark data");
        if (charcodes[c].active) chars.push_back(c);
    }
    clnc = static_cast<int>(chars.size());
    check_count_range(clnc, "active characters", 2, MAX_CLIQUE_CHARS);
    ntax = map_active_taxa();
    check_count_range(ntax, "active taxa", 4, MAX_CLIQUE_TAXA);
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "Calculating clique(s) for %i taxa and %i active chars.", ntax, clnc);
    print_strings(aprinbuf);
    print_newline();

    char* mark = ram_low_mark();
    clique_state st;
    st.words = (ntax + 63) / 64;
    st.sets =
        ram_low_array_zero<uint64_t>(static_cast<uint64_t>(clnc) * static_cast<uint64_t>(st.words));
    st.size = ram_low_array_zero<int32_t>(static_cast<uint64_t>(clnc));
    st.weight = ram_low_array<uint32_t>(static_cast<uint64_t>(clnc));
    for (int i = 0; i < clnc; ++i) st.weight[i] = 1;
    read_taxon_sets(st, chars);
    int64_t total = merge_bipartitions(st);
    const int K = st.K;

    if (K) {
        st.compat = ram_low_array<uint8_t>(static_cast<uint64_t>(K) * static_cast<uint64_t>(K));
        for (int i = 0; i < K; ++i) {
            report_progress(0, 0, "Compatibilities");
            st.compat[static_cast<size_t>(i) * static_cast<size_t>(K) + static_cast<size_t>(i)] = 1;
            for (int j = 0; j < i; ++j) {
                uint8_t ok = sets_compatible(st.set(i), st.set(j), st.words);
                st.compat[static_cast<size_t>(i) * static_cast<size_t>(K) +
                          static_cast<size_t>(j)] = ok;
                st.compat[static_cast<size_t>(j) * static_cast<size_t>(K) +
                          static_cast<size_t>(i)] = ok;
            }
        }
        clear_progress_line();

        // The lists of all open levels lie end to end. Each is shorter than the one before, and
        // the depth is limited both by K and by the number of groups a tree of ntax taxa can hold.
        const uint64_t rows = static_cast<uint64_t>(K) + 4;
        const uint64_t cols = static_cast<uint64_t>(std::min(ntax, K)) + 4;
        st.setstack = ram_low_array<uint32_t>(rows * cols);
        st.setstack_end = st.setstack + rows * cols;
        std::vector<uint32_t> deg(static_cast<size_t>(K));
        // A set's own weight plus that of all sets compatible with it: the heaviest clique
        // containing it cannot weigh more.
        for (int v = 0; v < K; ++v) {
            uint32_t d = st.weight[v];
            for (int u = 0; u < K; ++u)
                if (u != v && st.compatible(static_cast<uint32_t>(v), static_cast<uint32_t>(u)))
                    d += st.weight[u];
            deg[static_cast<size_t>(v)] = d;
        }
        uint32_t* order = st.setstack;
        for (int i = 0; i < K; ++i) order[i] = static_cast<uint32_t>(i);
        // Sorts by decreasing deg. The greedy pass starts from the front, while the search takes
        // its pivot from the back, where few sets are compatible.
        for (int p = K - 1; p >= 0; --p) {
            int best = p;
            for (int k = p - 1; k >= 0; --k)
                if (deg[order[k]] < deg[order[best]]) best = k;
            std::swap(order[p], order[best]);
        }
        // The greedy clique gives the first bound.
        std::vector<uint32_t> rest(order, order + K);
        uint32_t greedy = 0;
        while (!rest.empty()) {
            const uint32_t v = rest.front();
            greedy += st.weight[v];
            std::vector<uint32_t> next;
            for (size_t k = 1; k < rest.size(); ++k)
                if (st.compatible(v, rest[k])) next.push_back(rest[k]);
            rest.swap(next);
        }
        // This weight belongs to a real clique, and the search keeps ties, so at least one clique
        // is found again and kept.
        st.best_weight = greedy;
        st.current_weight = 0;
        st.stack.clear();
        st.kept.clear();
        mylev = 0;
        clique_search(st, order, K, total);
    } else {
        st.kept.emplace_back();  // no informative character: one tree without groups
    }

    trees_in_mem = 0;
    // Goes from the last clique found to the first, so when the tree buffer fills up the earliest
    // ones are left out.
    for (size_t k = st.kept.size(); k-- > 0;) {
        report_progress(0, 0, "Creating trees");
        write_clique_tree(st, st.kept[k]);
        if (trees_in_mem >= maxtrees) break;
    }
    clear_progress_line();
    clique_tree();
    // The trees are in mem_tree by now; the pointers in st must not be used after this.
    ram_release_low(mark);
    auto_treegroup(0, trees_in_mem, "Cliques");
    std::snprintf(aprinbuf, sizeof aprinbuf, "Saved %i clique trees", trees_in_mem);
    print_strings(aprinbuf);
    if (trees_in_mem == maxtrees) print_strings(" (overflow)");
    print_newline();
}

}  // namespace zem
