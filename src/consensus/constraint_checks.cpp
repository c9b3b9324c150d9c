// The checks trees are put to: Fitch passes over the 2-bit constraint fields (16 groups a
// word), testability of negative groups, the constraint tree against a tree (by strict
// consensus, or node by node for the tables), and the nodes that hold constrained groups. No
// output; scratch comes from the arena's low end and goes back before returning.
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "engine/packed_constraints.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "trees/prune.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

int32_t* constotree = nullptr;

namespace {

constexpr uint32_t first_bits = 0x55555555u;

// Fields (as their low bits) where the set is empty.
inline uint32_t empty_fields(uint32_t x) { return ~(x | (x >> 1)) & first_bits; }
inline uint32_t both_bits(uint32_t low) { return low | (low << 1); }

inline void count_fields(uint32_t low, int32_t* steps) {
    for (; low; low &= low - 1) ++steps[std::countr_zero(low) >> 1];
}

// A polytomy, one word: per field the state lacked by fewer children (both on a tie), the
// smaller count as steps where no state is common to all; the auxiliary set adds a state
// lacked by exactly one child more than the other.
void polytomy_word(int v, uint32_t** rows, int w, int32_t* steps, uint32_t* aux) {
    int lack0[16] = {}, lack1[16] = {};
    uint32_t all = 0xFFFFFFFFu;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
        const uint32_t x = rows[c][w];
        all &= x;
        for (int f = 0; f < 16; ++f) {
            lack0[f] += !((x >> (2 * f)) & 1u);
            lack1[f] += !((x >> (2 * f + 1)) & 1u);
        }
    }
    uint32_t out = all, extra = 0;
    const uint32_t empty = empty_fields(all);
    for (int f = 0; f < 16; ++f) {
        const int shift = 2 * f;
        if ((empty >> shift) & 1u) {
            const uint32_t s = lack1[f] > lack0[f] ? 1u : lack1[f] == lack0[f] ? 3u : 2u;
            out |= s << shift;
            steps[f] += lack0[f] < lack1[f] ? lack0[f] : lack1[f];
        }
        if (lack0[f] == lack1[f] + 1) extra |= 1u << shift;
        if (lack1[f] == lack0[f] + 1) extra |= 2u << shift;
    }
    rows[v][w] = out;
    if (aux) *aux = out | extra;
}

}  // namespace

void constraint_downpass_aux(const int32_t* tree, uint32_t** rows, int32_t* steps, int words,
                             int aux) {
    std::memset(steps, 0, sizeof(int32_t) * 16 * static_cast<size_t>(words));
    const int n = postorder_nodes(nodlist, tree);
    for (int i = n - 1; i >= 0; --i) {
        const int v = nodlist[i];
        const int kids = nodfork[v];
        const int a = lef[v], b = a >= 0 ? sis[a] : -1, c = b >= 0 ? sis[b] : -1;
        for (int w = 0; w < words; ++w) {
            int32_t* s = steps + 16 * w;
            uint32_t* up = aux ? &upconstmat[v][w] : nullptr;
            if (kids == 2) {
                const uint32_t x = rows[a][w], y = rows[b][w], both = x & y;
                const uint32_t e = empty_fields(both);
                rows[v][w] = both | both_bits(e);
                count_fields(e, s);
                if (up) *up = x | y;
            } else if (kids == 3) {
                const uint32_t x = rows[a][w], y = rows[b][w], z = rows[c][w];
                const uint32_t all = x & y & z, pairs = (x & y) | (x & z) | (y & z);
                const uint32_t e = empty_fields(all), m = both_bits(e);
                rows[v][w] = (all & ~m) | (pairs & m);
                count_fields(e, s);
                if (up) *up = ((x | y | z) & m) | (pairs & ~m);
            } else if (kids == 1) {
                rows[v][w] = rows[a][w];
                if (up) *up = rows[a][w];
            } else {
                polytomy_word(v, rows, w, s, up);
            }
        }
    }
}

void constraint_downpass(const int32_t* tree, uint32_t** rows, int32_t* steps, int words) {
    constraint_downpass_aux(tree, rows, steps, words, 0);
}

void constraint_uppass(const int32_t* tree) {
    const int n = postorder_nodes(nodlist, tree);
    for (int w = 0; w < poscells; ++w) upconstmat[nt][w] = constmat[nt][w];
    for (int i = 1; i < n; ++i) {
        const int v = nodlist[i];
        const uint32_t* above = upconstmat[tree[v]];
        for (int w = 0; w < poscells; ++w) {
            const uint32_t A = above[w], P = constmat[v][w], U = upconstmat[v][w];
            const uint32_t outside = A & ~P;
            const uint32_t m = both_bits((outside | (outside >> 1)) & first_bits);
            upconstmat[v][w] = (A & ~m) | (((U & A) | P) & m);
        }
    }
}

void negative_testable(const int32_t* tree, uint8_t* testable) {
    std::vector<uint32_t> any(static_cast<size_t>(anticells), 0);
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0)
            for (int w = 0; w < anticells; ++w) any[static_cast<size_t>(w)] |= anticonstmat[t][w];
    for (int k = 0; k < anticonstnum; ++k) testable[k] = constraint_field(any.data(), k) == 3;
    bool some_inactive = false;
    for (int t = 0; t < nt && !some_inactive; ++t) some_inactive = !taxact[t];
    if (!some_inactive) return;
    // A group that the active taxa leave with fewer than two taxa inside it, or fewer than two
    // outside, is always a group of the tree and can never be met: the searches drop it, and
    // so does the check, as long as those taxa stay inactive.
    std::vector<uint32_t> informative(static_cast<size_t>(anticells)),
        seen(static_cast<size_t>(anticells));
    informative_groups(
        nt, anticells, [](int t) { return taxact[t] ? anticonstmat[t] : nullptr; },
        informative.data(), seen.data());
    for (int k = 0; k < anticonstnum; ++k)
        if (constraint_field(informative.data(), k) != 3) testable[k] = 0;
}

void alloc_upconstmat() {
    if (poscells > 0) upconstmat = ram_rows_of<uint32_t>(nodz, poscells);
}

void positive_group_nodes(const int32_t* tree, int32_t* cells) {
    const int n = tree[nt];
    for (int k = 0; k < constnum; ++k) {
        if (consteps[k] > 1) {
            cells[k] = -1;
            continue;
        }
        cells[k] = -4;
        for (int x = n - 1; x > nt; --x) {
            if (tree[x] == 0) continue;
            const uint32_t mine = constraint_field(upconstmat[x], k);
            const uint32_t above = constraint_field(upconstmat[tree[x]], k);
            if (!(mine & 1u) && (above & 1u)) {
                cells[k] = x;
                break;
            }
        }
        if (cells[k] != -4) continue;
        // No internal node is the base: the root holds a group of every taxon, a terminal a
        // group of one.
        int inside = 0, outside = 0, last = -1;
        for (int t = 0; t < nt; ++t) {
            if (tree[t] == 0) continue;
            const uint32_t f = constraint_field(constmat[t], k);
            if (f == CONSTRAINT_INSIDE) {
                ++inside;
                last = t;
            } else if (f == CONSTRAINT_OUTSIDE) {
                ++outside;
            }
        }
        if (inside && !outside)
            cells[k] = nt;
        else if (inside == 1)
            cells[k] = last;
    }
}

// ---- The constraint tree against a tree ------------------------------------------------------

namespace {

// Switches of the consensus of the constraint tree and a tree, put back however it ends.
struct quiet_consensus {
    int collapse = collapse_consensuses, reports = report_status, stop = breakable;
    unsigned char unshared = ignore_unshared_taxa;
    quiet_consensus() {
        collapse_consensuses = 0;
        report_status = 0;
        breakable = 0;
    }
    ~quiet_consensus() {
        collapse_consensuses = collapse;
        report_status = static_cast<unsigned char>(reports);
        breakable = stop;
        ignore_unshared_taxa = unshared;
    }
};

// The strict consensus of constree and the tree into out; with taxon flags (zeroed here) the
// taxa missing from either tree are left out.
void consensus_with_constree(const int32_t* tree, int32_t* out, int8_t* flags) {
    int32_t* pair[2] = {constree, const_cast<int32_t*>(tree)};
    if (flags) std::memset(flags, 0, static_cast<size_t>(nt));
    strict_consensus(pair, out, 2, nullptr, flags, 0);
}

// The groups of the constraint tree that the tree lacks, judged as the monophyly check
// judges them: taxa missing from either tree are left out of their consensus, and an inactive
// taxon the tree lacks is taken out of the constraint tree as well.
int tree_constraint_shortfall(const int32_t* tree) {
    // Fewer than two taxa in both trees: the constraint tree has no group to lack.
    int shared = 0;
    for (int t = 0; t < nt; ++t) shared += constree[t] != 0 && tree[t] != 0;
    if (shared < 2) return 0;
    char* mark = ram_low_mark();
    quiet_consensus quiet;
    ignore_unshared_taxa = 1;
    int32_t* cons = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int8_t* flags = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    consensus_with_constree(tree, cons, flags);
    // Inactive taxa the tree may lack: the constraint tree is judged without them.
    int8_t* gone = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    bool any = false;
    for (int t = 0; t < nt; ++t)
        if (!taxact[t] && cons[t] == 0 && constree[t] != 0) {
            gone[t] = 1;
            any = true;
        }
    int lacked;
    if (any) {
        int32_t* copy = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        std::memcpy(copy, constree, sizeof(int32_t) * static_cast<size_t>(nodz));
        prune_tree_to_taxa(copy, gone);
        prune_tree_to_taxa(cons, gone);
        lacked = copy[nt] - cons[nt];
    } else {
        lacked = constree[nt] - cons[nt];
    }
    ram_release_low(mark);
    return lacked;
}

bool tree_constraint_holds(const int32_t* tree) { return tree_constraint_shortfall(tree) == 0; }

}  // namespace

int constraint_max_fork() {
    if (!consttag || !constree) return 0;
    std::memset(nodfork, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
    children_count(constree, nodfork);
    int most = 0;
    for (int v = nt; v < constree[nt]; ++v)
        if ((v == nt || constree[v]) && nodfork[v] > most) most = nodfork[v];
    return most;
}

int tree_meets_constraints(const int32_t* tree) {
    if (!consttag) return 1;
    int32_t* t = const_cast<int32_t*>(tree);
    if (constnum) {
        constraint_downpass(t, constmat, consteps, poscells);
        for (int k = 0; k < constnum; ++k)
            if (consteps[k] > 1) return 0;
    }
    if (anticonstnum) {
        std::vector<uint8_t> testable(static_cast<size_t>(anticonstnum));
        negative_testable(t, testable.data());
        constraint_downpass(t, anticonstmat, anticonsteps, anticells);
        for (int k = 0; k < anticonstnum; ++k)
            if (testable[static_cast<size_t>(k)] && anticonsteps[k] <= 1) return 0;
    }
    if (!constree) return 1;
    return tree_constraint_holds(tree) ? 1 : 0;
}

int check_constraints_for_sort(const int32_t* tree) {
    if (!consttag) return 0;
    int violated = 0;
    if (constnum) {
        constraint_downpass(tree, constmat, consteps, poscells);
        for (int k = 0; k < constnum; ++k) violated += consteps[k] > 1;
    }
    if (anticonstnum) {
        std::vector<uint8_t> testable(static_cast<size_t>(anticonstnum));
        negative_testable(tree, testable.data());
        constraint_downpass(tree, anticonstmat, anticonsteps, anticells);
        for (int k = 0; k < anticonstnum; ++k)
            violated += testable[static_cast<size_t>(k)] && anticonsteps[k] <= 1;
    }
    if (constree) {
        bool any_inactive = false;
        for (int t = 0; t < nt && !any_inactive; ++t) any_inactive = !taxact[t];
        // With inactive taxa the count follows the monophyly check, so that the trees that
        // check passes sort first.
        if (any_inactive) {
            violated += tree_constraint_shortfall(tree);
        } else {
            char* mark = ram_low_mark();
            quiet_consensus quiet;
            int32_t* cons = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
            consensus_with_constree(tree, cons, nullptr);
            violated += constree[nt] - cons[nt];
            ram_release_low(mark);
        }
    }
    return violated;
}

// ---- Groups of the constraint tree on a tree -----------------------------------------------

namespace {

// The look-up state: child lists of constree, the sizes its groups must have, the sizes of
// the checked tree's nodes.
int32_t *ct_first = nullptr, *ct_next = nullptr, *ct_sizes = nullptr, *tree_sizes = nullptr,
        *ct_queue = nullptr;

// Sizes of the internal nodes of a tree from its terminals' counts (1 or 0), given the tree's
// child lists.
void sizes_from_terminals(int32_t* sizes, const int32_t* first, const int32_t* next,
                          int32_t* order) {
    int n = 0;
    order[n++] = nt;
    for (int i = 0; i < n; ++i)
        for (int c = first[order[i]]; c >= 0; c = next[c])
            if (c >= nt) order[n++] = c;
    for (int i = n - 1; i >= 0; --i) {
        const int v = order[i];
        int size = 0;
        for (int c = first[v]; c >= 0; c = next[c]) size += sizes[c];
        sizes[v] = size;
    }
}

}  // namespace

void constraint_group_sizes(int32_t* sizes, const int32_t* tree) {
    for (int t = 0; t < nt; ++t) sizes[t] = tree[t] != 0 || taxact[t] ? 1 : 0;
    char* mark = ram_low_mark();
    int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    sizes_from_terminals(sizes, ct_first, ct_next, order);
    ram_release_low(mark);
}

void floater_free_sizes(const int32_t* tree, int32_t* sizes) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t *first = ram_low_array<int32_t>(z), *next = ram_low_array<int32_t>(z),
            *last = ram_low_array<int32_t>(z);
    build_child_lists(tree, first, next, last, nullptr);
    // Terminals count below their ancestors by their presence in the constraint tree, but are
    // of size 1 themselves.
    int32_t* counted = ram_low_array_zero<int32_t>(z);
    for (int t = 0; t < nt; ++t) counted[t] = constree[t] != 0;
    sizes_from_terminals(counted, first, next, last);
    for (int t = 0; t < nt; ++t) sizes[t] = 1;
    for (int v = nt; v < nodz; ++v) sizes[v] = counted[v];
    ram_release_low(mark);
}

void setup_constraint_group_lookup(const int32_t* tree) {
    uint64_t z = static_cast<uint64_t>(nodz);
    ct_first = ram_low_array<int32_t>(z);
    ct_next = ram_low_array<int32_t>(z);
    ct_queue = ram_low_array<int32_t>(z);
    ct_sizes = ram_low_array_zero<int32_t>(z);
    tree_sizes = ram_low_array_zero<int32_t>(z);
    constotree = ram_low_array<int32_t>(z);
    build_child_lists(constree, ct_first, ct_next, ct_queue, nullptr);
    constraint_group_sizes(ct_sizes, tree);
    if (float_constree) {
        floater_free_sizes(tree, tree_sizes);
    } else {
        char* mark = ram_low_mark();
        int32_t *first = ram_low_array<int32_t>(z), *next = ram_low_array<int32_t>(z),
                *order = ram_low_array<int32_t>(z);
        build_child_lists(tree, first, next, order, nullptr);
        for (int t = 0; t < nt; ++t) tree_sizes[t] = 1;
        sizes_from_terminals(tree_sizes, first, next, order);
        ram_release_low(mark);
    }
    for (int v = 0; v < nodz; ++v) constotree[v] = v < nt ? v : -1;
}

int constraint_tree_postorder(int32_t* list) {
    int n = 0;
    ct_queue[n++] = nt;
    for (int i = 0; i < n; ++i)
        for (int c = ct_first[ct_queue[i]]; c >= 0; c = ct_next[c])
            if (c > nt) ct_queue[n++] = c;
    int k = 0;
    for (int i = n - 1; i >= 1; --i) list[k++] = ct_queue[i];
    return k;
}

int find_constraint_group_node(const int32_t* tree, int c) {
    const int want = ct_sizes[c];
    int n = 0, first = -1, sum = 0;
    ct_queue[n++] = c;
    // Components: groups already found (and present terminals), not looked into further.
    for (int i = 0; i < n; ++i) {
        for (int x = ct_first[ct_queue[i]]; x >= 0; x = ct_next[x]) {
            if (x < nt ? tree[x] == 0 : constotree[x] < 0) {
                if (x > nt) ct_queue[n++] = x;
                continue;
            }
            const int at = constotree[x];
            if (first < 0) first = at;
            sum += tree_sizes[at];
            if (sum > want) return 0;
        }
    }
    if (first < 0 || sum != want) return 0;
    int node = first;
    while (tree_sizes[node] < want && node != nt) node = tree[node];
    if (tree_sizes[node] != want) return 0;
    // Every component must lie below that node: a node of the right size that holds other
    // taxa instead is not the group.
    for (int i = 0; i < n; ++i)
        for (int x = ct_first[ct_queue[i]]; x >= 0; x = ct_next[x]) {
            if (x < nt ? tree[x] == 0 : constotree[x] < 0) continue;
            int a = constotree[x];
            while (a != node && a != nt && tree_sizes[a] <= want) a = tree[a];
            if (a != node) return 0;
        }
    return node;
}

void prepare_tree_constraints(const int32_t* tree, int32_t* marks) {
    if (!consttag || (!constnum && !constree)) return;
    char* mark = ram_low_mark();
    // The final sets of this tree in scratch of its own: a table the caller made may have gone
    // with an earlier command.
    uint32_t** callers_table = upconstmat;
    if (constnum) {
        alloc_upconstmat();
        constraint_downpass_aux(tree, constmat, consteps, poscells, 1);
        constraint_uppass(tree);
        for (int x = tree[nt] - 1; x > nt; --x) {
            if (marks[x] <= 0 || tree[x] == 0) continue;
            const uint32_t* mine = upconstmat[x];
            const uint32_t* above = upconstmat[tree[x]];
            for (int w = 0; w < poscells && marks[x] > 0; ++w) {
                const uint32_t defined = w == poscells - 1 ? mask_for_last : 0xFFFFFFFFu;
                uint32_t base = above[w] & ~mine[w] & first_bits & defined;
                for (; base; base &= base - 1) {
                    const int k = 16 * w + (std::countr_zero(base) >> 1);
                    if (k < constnum && consteps[k] <= 1) {
                        marks[x] = 0;
                        break;
                    }
                }
            }
        }
    }
    if (constree) {
        setup_constraint_group_lookup(tree);
        int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        const int n = constraint_tree_postorder(list);
        for (int i = 0; i < n; ++i) {
            const int found = find_constraint_group_node(tree, list[i]);
            if (!found) continue;
            marks[found] = 0;
            constotree[list[i]] = found;
        }
    }
    ram_release_low(mark);
    upconstmat = callers_table;
}

// The consensus room's entries as the lower rooms call them.
const constraint_hooks_row constraint_hooks = {
    .forget_constraints = forget_constraints,
    .tree_meets_constraints = tree_meets_constraints,
    .check_constraints_for_sort = check_constraints_for_sort,
    .alloc_upconstmat = alloc_upconstmat,
    .prepare_tree_constraints = prepare_tree_constraints,
};
}  // namespace zem
