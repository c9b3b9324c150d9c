// The constraint state of a search: two-pass sets and step counts of the positive and negative
// group matrices on the working tree (kept through every clip and paste), the fixed nodes of a
// tree constraint, and the checks of moves and Wagner insertions that read them.
#include "search/constraint_state.h"

#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "interp/errors.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

// Holds group constraints as two-bit fields, 16 groups to a word, on the nodes of the working
// tree. A down pass counts a step wherever two children share no state, and an up pass derives the
// final and branch sets; a positive group holds with at most one step, a negative one needs two. A
// tree constraint works apart from these, matching terminal counts below nodes with group sizes to
// find the fixed nodes that bound a clip's destinations. The insertion checks only read this
// state, so it must be recomputed after a clip or paste.
int32_t* nodeisfix = nullptr;
int32_t* hardconst = nullptr;
int32_t* constsz = nullptr;
int hardfixpoint = -1;
int endfixpoint = -1;

namespace {

// t is indexed by node; its sets are preliminary (0), final (1), union (2) and branch (3). steps
// has 16 entries per word, so group 18 is field 2 of word 1 and is counted at steps[18].
struct cons_matrix {
    node_sets_rec* t;
    int words;
    int32_t* steps;
};

// The group matrices in force (positive first); returns how many.
int cons_matrices(cons_matrix* out) {
    int n = 0;
    if (cpempos && cncpos > 0) out[n++] = {cpempos, cncpos, cpossteps};
    if (cpemneg && cncneg > 0) out[n++] = {cpemneg, cncneg, cnegsteps};
    return n;
}

// Widens a marker on the low bit of each field to both bits: 01 times 3 is 11, and nothing carries
// into the next field. High bits are masked off first, which callers rely on when they pass x | (x
// >> 1).
inline uint32_t both_bits(uint32_t marker) { return (marker & 0x55555555u) * 3u; }

// Scratch of the passes: the internal nodes of one subtree in preorder, and per node counts.
std::vector<int32_t> cons_order, cons_count, cons_l, cons_r, cons_sets;

// Only cons_order is tested, so the vectors resized here must go on growing together. Growth can
// move their storage; take data() pointers after this call.
void cons_grow() {
    const size_t n = static_cast<size_t>(hinod) + 2;
    if (cons_order.size() < n) {
        cons_order.resize(n);
        cons_count.resize(n);
        cons_l.resize(n);
        cons_r.resize(n);
    }
}

// A terminal floats when its entry in the constraint tree is 0, and then counts in no group.
inline bool is_floating(int t) { return is_float_constree && hardconst && hardconst[t] == 0; }

// The internal nodes of the subtree of top (top first, parents before children).
int cons_preorder(int top, const int32_t* L, const int32_t* R) {
    if (top < ntax) return 0;
    int n = 0;
    cons_order[static_cast<size_t>(n++)] = top;
    // The list is its own queue: n grows while i walks it. Read backwards it gives children before
    // parents. The storage is shared, so a new call replaces the order of the previous one.
    for (int i = 0; i < n; ++i) {
        const int v = cons_order[static_cast<size_t>(i)];
        if (L[v] >= ntax && L[v] != ntax) cons_order[static_cast<size_t>(n++)] = L[v];
        if (R[v] >= ntax && R[v] != ntax) cons_order[static_cast<size_t>(n++)] = R[v];
    }
    return n;
}

// An empty intersection becomes 11 and costs one step: with 01 and 10 below, i is 00, its marker
// in empty is 01, and p gets 11. The union row u is kept for cons_final. Both children must be
// done before v.
void cons_down(const cons_matrix& m, int v, int l, int r, bool count) {
    const uint32_t* a = m.t[l].set[0];
    const uint32_t* b = m.t[r].set[0];
    uint32_t* p = m.t[v].set[0];
    uint32_t* u = m.t[v].set[2];
    for (int w = 0; w < m.words; ++w) {
        const uint32_t i = a[w] & b[w];
        uint32_t empty = ~((i >> 1) | i) & 0x55555555u;
        p[w] = i | both_bits(empty);
        u[w] = a[w] | b[w];
        if (!count) continue;
        // Markers sit on even bits, so half the bit position is the field: bit 6 of word 1 adds a
        // step to group 16 + 3 = 19. Each turn clears the lowest marker left.
        while (empty) {
            ++m.steps[w * 16 + std::countr_zero(empty) / 2];
            empty &= empty - 1;
        }
    }
}

// f is the parent's final set. Where f lies within p the node takes f; elsewhere d is 11 and the
// node takes corr, which is p plus the states of f found in the union row. For f = 11, p = 01 and
// u = 01, corr is 01, so the final field is 01 and the branch field 11. The branch set is what a
// piece to be inserted is compared with.
void cons_final(const cons_matrix& m, int c, const uint32_t* f) {
    const uint32_t* p = m.t[c].set[0];
    uint32_t* br = m.t[c].set[3];
    if (c < ntax) {
        for (int w = 0; w < m.words; ++w) {
            const uint32_t x = f[w] & ~p[w];
            br[w] = f[w] | (p[w] & both_bits(x | (x >> 1)));
        }
        return;
    }
    const uint32_t* u = m.t[c].set[2];
    uint32_t* fin = m.t[c].set[1];
    for (int w = 0; w < m.words; ++w) {
        const uint32_t x = f[w] & ~p[w];
        const uint32_t d = both_bits(x | (x >> 1));
        const uint32_t corr = p[w] | (u[w] & f[w]);
        fin[w] = f[w] ^ (d & (corr ^ f[w]));
        br[w] = f[w] | (d & corr);
    }
}

// Both passes over the subtree of top, which is taken as a tree of its own (its final set is
// its preliminary one); with count, the steps found are added to the matrix's counts.
void cons_pass(const cons_matrix& m, int top, const int32_t* L, const int32_t* R, int n,
               bool count) {
    // cons_order must hold the preorder of this same top. Backwards it completes the children
    // before each parent; forwards it has a parent's final set ready before the children read it.
    for (int i = n - 1; i >= 0; --i) {
        const int v = cons_order[static_cast<size_t>(i)];
        cons_down(m, v, L[v], R[v], count);
    }
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(m.words);
    // A lone terminal still needs its branch set, because insertion_keeps_constraints reads set 3
    // of the piece during a search.
    if (top < ntax) {
        std::memcpy(m.t[top].set[3], m.t[top].set[0], bytes);
        return;
    }
    std::memcpy(m.t[top].set[1], m.t[top].set[0], bytes);
    std::memcpy(m.t[top].set[3], m.t[top].set[0], bytes);
    for (int i = 0; i < n; ++i) {
        const int v = cons_order[static_cast<size_t>(i)];
        cons_final(m, L[v], m.t[v].set[1]);
        cons_final(m, R[v], m.t[v].set[1]);
    }
}

// Sets and step counts of the working tree (or of the part of it attached to the root).
void cons_whole_tree() {
    // Counts restart from zero on each call. Only nodes reached through lef/rig from ntax are
    // visited, so a clipped piece adds no steps here.
    cons_grow();
    cons_matrix ms[2];
    const int nm = cons_matrices(ms);
    const int n = cons_preorder(ntax, lef, rig);
    for (int k = 0; k < nm; ++k) {
        std::memset(ms[k].steps, 0, sizeof(int32_t) * 16 * static_cast<size_t>(ms[k].words));
        cons_pass(ms[k], ntax, lef, rig, n, true);
    }
}

// Per node of the tree given by L/R from the root: the terminals below (non-floating ones
// under floating taxa), into counts.
void cons_sizes(const int32_t* L, const int32_t* R, int32_t* counts) {
    const int n = cons_preorder(ntax, L, R);
    for (int t = 0; t < ntax; ++t) counts[t] = is_floating(t) ? 0 : 1;
    for (int i = n - 1; i >= 0; --i) {
        const int v = cons_order[static_cast<size_t>(i)];
        counts[v] = counts[L[v]] + counts[R[v]];
    }
}

// The fixed nodes of a tree (ancestor vector tree, sizes counts) into marks.
void cons_mark_fixed(const int32_t* tree, const int32_t* counts, int32_t* marks) {
    for (int v = ntax; v < hinod; ++v) marks[v] = 0;
    // hardconst[ntax] is one past the last group number: the groups below the root are ntax + 1 to
    // top - 1.
    const int top = hardconst[ntax];
    for (int k = top - 1; k > ntax; --k) {
        if (is_float_constree && hardconst[k] == ntax) continue;
        if (constsz[k] <= 0 || constlast[k] < 0) continue;
        // The climb from the group's last member stops at the first node with as many members
        // below it as the group has. For a group of 3 and ancestors counting 2, 3 and 5, the one
        // counting 3 is marked. The match identifies the group only on a tree that holds it.
        int v = tree[constlast[k]];
        while (counts[v] != constsz[k] && v != ntax) v = tree[v];
        marks[v] = 1;
    }
    marks[ntax] = 1;
}

// Group sizes and last members of the tree constraint (they depend only on it).
void cons_group_members() {
    const int top = hardconst[ntax];
    for (int k = ntax; k < top; ++k) {
        constsz[k] = 0;
        constlast[k] = -1;
    }
    // Terminals are taken from the highest number down, so the first one to reach a group is its
    // last member and constlast is then left alone. Each terminal counts in its own group and in
    // every group around that, up to the root.
    for (int t = ntax - 1; t >= 0; --t) {
        if (is_floating(t)) continue;
        for (int v = hardconst[t];; v = hardconst[v]) {
            ++constsz[v];
            if (constlast[v] < 0) constlast[v] = t;
            if (v == ntax) break;
        }
    }
    if (!is_float_constree) constlast[ntax] = 0;
}

int wag_size(int v) {
    if (v < ntax) return is_floating(v) ? 0 : 1;
    return wagsz[v];
}

}  // namespace

void constraint_downpass_node(int v, int l, int r, int count) {
    cons_matrix ms[2];
    const int nm = cons_matrices(ms);
    for (int k = 0; k < nm; ++k) cons_down(ms[k], v, l, r, count != 0);
}

void copy_constraint_sets(int src, int dst) {
    cons_matrix ms[2];
    const int nm = cons_matrices(ms);
    for (int k = 0; k < nm; ++k)
        std::memcpy(ms[k].t[dst].set[0], ms[k].t[src].set[0],
                    sizeof(uint32_t) * static_cast<size_t>(ms[k].words));
}

void clear_constraint_steps() {
    cons_matrix ms[2];
    const int nm = cons_matrices(ms);
    for (int k = 0; k < nm; ++k)
        std::memset(ms[k].steps, 0, sizeof(int32_t) * 16 * static_cast<size_t>(ms[k].words));
}

void mark_fixed_nodes() {
    if (!use_treeconstraints || !nodeisfix) return;
    cons_grow();
    // With floating taxa the counts go to float_nodsize, because cons_float_range reads them at a
    // later clip; otherwise scratch is enough.
    int32_t* counts = is_float_constree && float_nodsize ? float_nodsize : cons_count.data();
    cons_sizes(lef, rig, counts);
    cons_mark_fixed(engine_tree, counts, nodeisfix);
    for (int t = 0; t < ntax; ++t) nodeisfix[t] = is_floating(t) ? 0 : 1;
}

int constraint_tree_states(int32_t* tree) {
    set_current_tree(tree);
    cons_whole_tree();
    if (cpemneg && cncneg > 0) {
        for (int w = 0; w < cncneg; ++w) cneginfomsk[w] = -1;
        for (int w = 0; w < cncneg; ++w) cnegsets[w] = 0xffffffffu;
        // The last word is cut to the groups in use: 18 groups leave 2 there, and (1 << 4) - 1
        // keeps their four bits. With a multiple of 16 the formula would give 0 and switch off a
        // full word, hence the test.
        if (numcneg % 16)
            cneginfomsk[cncneg - 1] = static_cast<int32_t>((1u << (2 * (numcneg % 16))) - 1u);
    }
    if (use_treeconstraints && hardconst) {
        cons_group_members();
        mark_fixed_nodes();
    }
    return 0;
}

// The counts after a clip are those of the tree without x's attachment: the rest of the tree
// and the clipped subtree's own steps (the same for any rooting of it).
int constraint_steps_move(int s, int x) {
    (void)s;
    // This call clears the counts, so it has to precede the pass that adds the steps of x. The
    // subtree of x must already be off the root's tree, or its steps would count twice.
    cons_whole_tree();
    cons_matrix ms[2];
    const int nm = cons_matrices(ms);
    const int n = cons_preorder(x, lef, rig);
    for (int k = 0; k < nm; ++k) cons_pass(ms[k], x, lef, rig, n, true);
    return 0;
}

void constraint_paste_steps(int, int, int flag) {
    cons_whole_tree();
    if (flag && use_treeconstraints) mark_fixed_nodes();
}

int negative_test_waived = 0;

// Adds to each count the step that joining a and b would cost, 1 where their sets do not meet. A
// positive group with 1 step then fails (1 + 1 > 1), while a negative group with 1 step passes
// only in that case.
int insertion_keeps_constraints(int a, int b) {
    const int aside = engine_in_search ? 3 : 0;
    if (cpempos && cncpos > 0) {
        const uint32_t* x = cpempos[a].set[aside];
        const uint32_t* y = b == 0 ? cpempos[0].set[0] : cpempos[b].set[3];
        for (int w = 0; w < cncpos; ++w) {
            const uint32_t i = x[w] & y[w];
            const uint32_t empty = ~((i >> 1) | i) & 0x55555555u;
            const int32_t* st = cpossteps + w * 16;
            for (int f = 0; f < 16; ++f)
                if (st[f] + static_cast<int>((empty >> (2 * f)) & 1u) > 1) return 0;
        }
    }
    if (cpemneg && cncneg > 0 && !negative_test_waived) {
        const uint32_t* x = cpemneg[a].set[aside];
        const uint32_t* y = b == 0 ? cpemneg[0].set[0] : cpemneg[b].set[3];
        for (int w = 0; w < cncneg; ++w) {
            // Groups outside cneginfomsk are not judged. During a Wagner build these are the ones
            // for which too few taxa have been placed.
            uint32_t tested = static_cast<uint32_t>(cneginfomsk[w]) & 0x55555555u;
            if (!tested) continue;
            const uint32_t i = x[w] & y[w];
            const uint32_t empty = ~((i >> 1) | i) & 0x55555555u;
            const int32_t* st = cnegsteps + w * 16;
            while (tested) {
                const int f = std::countr_zero(tested) / 2;
                if (st[f] + static_cast<int>((empty >> (2 * f)) & 1u) < 2) return 0;
                tested &= tested - 1;
            }
        }
    }
    return 1;
}

namespace {

bool cons_open(int v) { return v > ntax && !nodeisfix[v]; }

// The destination range under a floating tree constraint (see move_keeps_constraints).
int cons_float_range(int s, int x, int* out) {
    const int32_t* tree = engine_tree;
    // tree[x] must still name the old parent p, while s already hangs from g beside t. The clip
    // does not recompute float_nodsize, so p and the nodes above it still count the terminals of
    // x.
    const int p = tree[x], g = tree[s], t = sis[s];
    if (float_nodsize[x] == 0) return ntax;
    auto climb_same = [tree](int v) {
        while (v != ntax && tree[v] != ntax && float_nodsize[tree[v]] == float_nodsize[v])
            v = tree[v];
        return v;
    };
    // If t has non-floating terminals, only the inside of s is left, reached from g with t
    // excluded. If t has none, the start moves up past ancestors that add only floating taxa, and
    // the sister at the top is excluded if it has members.
    auto case_one = [&]() -> int {
        if (float_nodsize[t] > 0) {
            if (!cons_open(s)) return 0;
            *out = t;
            return g;
        }
        const int top = climb_same(g);
        if (top == g) return g;
        if (float_nodsize[sis[top]] > 0) *out = sis[top];
        return tree[top];
    };
    if (nodeisfix[p]) {
        if (!nodeisfix[g] || cons_open(s) || cons_open(t)) return case_one();
        // p counting no more than x means that s holds floating taxa only.
        if (float_nodsize[p] <= float_nodsize[x] && g != ntax) return case_one();
        return 0;
    }
    // u is the first fixed node at or above g: the group x was clipped from, which the walk
    // must enter even when the climb below starts the walk higher up.
    int u;
    if (!nodeisfix[g]) {
        u = tree[g];
        while (u != ntax && !nodeisfix[u]) u = tree[u];
    } else {
        if (!cons_open(s) && !cons_open(t) && g == ntax) return 0;
        u = g;
    }
    hardfixpoint = u;
    int v = u;
    while (v != ntax && tree[v] != ntax && float_nodsize[tree[v]] == float_nodsize[v]) v = tree[v];
    if (nodeisfix[v]) endfixpoint = v;
    if (v == ntax) return ntax;
    if (float_nodsize[sis[v]] > 0) *out = sis[v];
    return tree[v];
}

int cons_hard_range(int s, int x, int* out) {
    const int32_t* tree = engine_tree;
    const int p = tree[x], g = tree[s], t = sis[s];
    // A fixed p means that s and x make up the whole group, so x can only go back inside s. When s
    // is a terminal or itself fixed, there is no new place.
    if (nodeisfix[p]) {
        if (!cons_open(s)) return 0;
        *out = t;
        return g;
    }
    int f = g;
    while (f != ntax && !nodeisfix[f]) f = tree[f];
    // f is the smallest group around the old place. Starting at its parent without its sister
    // leaves the branch of f and all below it; on that branch x rejoins the group at its base.
    hardfixpoint = f;
    if (f == ntax) {
        if (g == ntax && !cons_open(s) && !cons_open(t)) return 0;
        return ntax;
    }
    *out = sis[f];
    return tree[f];
}

}  // namespace

int move_keeps_constraints(int s, int x, int* out) {
    int result = ntax;
    if (out) {
        *out = 0;
        hardfixpoint = endfixpoint = -1;
        if (use_treeconstraints && nodeisfix && engine_tree[x] != x)
            result = is_float_constree && float_nodsize ? cons_float_range(s, x, out)
                                                        : cons_hard_range(s, x, out);
        // A refused clip returns before the recount, so sets and counts are still the earlier
        // ones. A call without out does recount, and its 0 is no refusal.
        if (result == 0) return 0;
    } else {
        result = 0;
    }
    constraint_steps_move(s, x);
    return result;
}

bool spr_walk_enters(int c, int x) {
    if (!use_treeconstraints || !use_constraints || !nodeisfix || !nodeisfix[c]) return true;
    if (is_float_constree && float_nodsize)
        return c == hardfixpoint || c == endfixpoint || float_nodsize[x] == 0;
    // Here not even hardfixpoint is entered; the clip's own group is reached through
    // spr_walk_enters_first.
    return false;
}

bool spr_walk_enters_first(int c, int start) {
    if (!use_treeconstraints || !use_constraints || !nodeisfix || start == ntax) return true;
    return !nodeisfix[c] || c == hardfixpoint || c == endfixpoint;
}

// ---- Wagner builds ---------------------------------------------------------------------------

void neg_constraint_add_taxon(int t) {
    if (!cpemneg || cncneg <= 0) return;
    const uint32_t* v = cpemneg[t].set[0];
    for (int w = 0; w < cncneg; ++w) {
        // s becomes 11 in fields of v with exactly one state and 00 in ambiguous ones, which
        // therefore count for neither side.
        uint32_t s = ((v[w] << 1) ^ v[w]) & 0xaaaaaaaau;
        s |= s >> 1;
        uint32_t& singles = reinterpret_cast<uint32_t&>(cnegsinglesets[w]);
        // This must come before singles is updated, or a state's first taxon would count as its
        // second. With taxa 10, 01, 10, 01, cnegsets is 10 after the third and 11 after the
        // fourth; only then is the group tested, having two taxa on each side.
        cnegsets[w] |= singles & v[w] & s;
        singles |= s & v[w];
        cneginfomsk[w] = static_cast<int32_t>(both_bits(cnegsets[w] & (cnegsets[w] >> 1)));
    }
}

void wagner_start_tree_constraints() {
    constraint_completion_setup();
    const int root = ntax, n1 = ntax + 1;
    const int b = lef[n1], c = rig[n1];
    if (cpemneg && cncneg > 0) {
        for (int w = 0; w < cncneg; ++w) cnegsets[w] = 0, cnegsinglesets[w] = 0;
        for (int v : {lef[root], b, c}) neg_constraint_add_taxon(v);
    }
    cons_whole_tree();
    if (!use_treeconstraints || !hardconst) return;
    const int top = hardconst[ntax];
    for (int v = 0; v < hinod; ++v) nodeisfix[v] = 0;
    for (int v = 0; v < top; ++v) constlast[v] = constsz[v] = 0;
    // In a build constsz and constlast describe the members placed so far, not the full groups.
    // The root's count starts at 1 for the taxon at lef[root] and reaches 3 if b and c do not
    // float.
    constsz[ntax] = 1;
    int last = -1;
    for (int m : {b, c}) {
        if (is_floating(m)) continue;
        last = m;
        for (int v = hardconst[m]; v != ntax; v = hardconst[v]) {
            ++constsz[v];
            constlast[v] = m;
        }
        ++constsz[ntax];
    }
    constlast[ntax] = last >= 0 ? last : sis[0];
    wagsz[n1] = wag_size(b) + wag_size(c);
    wagsz[root] = wagsz[n1] + wag_size(lef[root]);
}

int wagner_constraint_place(int t) {
    if (!use_treeconstraints || !hardconst) return sis[0];
    if (is_floating(t)) return sis[0];
    const int32_t* tree = engine_tree;
    // Finds the smallest group around t that has a member in the tree; empty ones set no limit
    // yet.
    int k = hardconst[t];
    while (k != ntax && constsz[k] == 0) k = hardconst[k];
    const int c = constsz[k], u = constlast[k];
    // With one member placed, t has to join it directly. Under floating taxa the start moves up to
    // the highest node that still counts one.
    if (c == 1) {
        if (!is_float_constree) return u;
        int v = u;
        while (tree[v] != ntax && wag_size(tree[v]) == 1) v = tree[v];
        return v;
    }
    int v = tree[u];
    while (wag_size(v) < c && v != ntax) v = tree[v];
    hardfixpoint = v;
    for (int w = ntax; w < hinod; ++w) nodeisfix[w] = 0;
    const int top = hardconst[ntax];
    // t belongs to none of the placed subgroups directly under k, or the climb would have stopped
    // there. Those with two or more taxa are marked so that the walk stays out; deeper ones lie
    // inside them.
    for (int j = ntax + 1; j < top; ++j) {
        if (hardconst[j] != k || constsz[j] <= 1) continue;
        int a = tree[constlast[j]];
        while (wag_size(a) != constsz[j] && a != ntax) a = tree[a];
        nodeisfix[a] = 1;
    }
    if (v == ntax || v == 0) return sis[0];
    return v;
}

void wagner_constraint_after_paste(int t, int d) {
    cons_whole_tree();
    if (!use_treeconstraints || !hardconst) return;
    const int32_t* tree = engine_tree;
    const int p = tree[t];
    // p is new, so its size is built from its two children. The nodes above already count d and
    // gain only t, which is why the loop starts at tree[p].
    wagsz[p] = wag_size(d) + wag_size(t);
    if (is_floating(t)) return;
    for (int v = tree[p];; v = tree[v]) {
        ++wagsz[v];
        if (v == ntax) break;
    }
    for (int v = hardconst[t];; v = hardconst[v]) {
        ++constsz[v];
        constlast[v] = t;
        if (v == ntax) break;
    }
}

void constrained_addition_order() {
    if (!cpemneg || cncneg <= 0) return;
    // membership of taxon x in group g of kind: 0 negative, 1 positive, 2 tree group
    auto in_neg = [](int x, int g) { return group_value(cpemneg[x].set[0], g) == 2u; };
    auto in_pos = [](int x, int g) { return group_value(cpempos[x].set[0], g) == 2u; };
    auto in_tree = [](int x, int g) {
        if (is_floating(x)) return false;
        for (int v = hardconst[x]; v != ntax; v = hardconst[v])
            if (v == g) return true;
        return false;
    };
    // Nothing changes if a taxon found only in the negative group comes first, or if two taxa of
    // the other group precede a shared one. Otherwise the first later taxon in exactly one group
    // moves ahead of the first shared one. With negative {A,B,E}, other {A,B,C} and order A B D C
    // E, D is in neither and C moves, giving C A B D E.
    auto reorder = [](int n, auto in_n, auto in_other) {
        int first = -1, inside_other = 0;
        for (int i = 0; i < ntax; ++i) {
            const int x = ladd[i];
            const bool a = in_n(x), b = in_other(x);
            if (a && !b) return;
            if (b) {
                if (a && inside_other >= 2) return;
                ++inside_other;
                if (a && first < 0) {
                    first = i;
                    continue;
                }
                if (!a) continue;
                // A second taxon inside both: bring forward one that breaks the pair.
                for (int j = i + 1; j < ntax; ++j) {
                    const int y = ladd[j];
                    const bool ya = in_n(y), yb = in_other(y);
                    if ((ya && !yb) || (!ya && yb)) {
                        for (int m = j; m > first; --m) ladd[m] = ladd[m - 1];
                        ladd[first] = y;
                        return;
                    }
                }
                return;
            }
        }
        (void)n;
    };
    // Every negative group against every positive one first, then against the groups of the
    // constraint tree: each reordering starts from the order the earlier ones left.
    if (cpempos && cncpos > 0)
        for (int ng = 0; ng < numcneg; ++ng)
            for (int pg = 0; pg < numcpos; ++pg)
                reorder(
                    ng, [&](int x) { return in_neg(x, ng); }, [&](int x) { return in_pos(x, pg); });
    if (use_treeconstraints && hardconst)
        for (int ng = 0; ng < numcneg; ++ng)
            for (int g = hardconst[ntax] - 1; g > ntax; --g)
                reorder(
                    ng, [&](int x) { return in_neg(x, ng); }, [&](int x) { return in_tree(x, g); });
}

// ---- Marks of the collapse rules -------------------------------------------------------------

void floating_constraints_refuse(const char* what) {
    if (!is_float_constree) return;
    error_printf("Sorry, tree-constraints with floating taxa (i.e. defined\nwith \"force = \") "
                 "are not compatible with searching \ntrees using %s.\nIf you need constrained "
                 "groups with floating taxa, you can\nuse \"force / \" instead.\n",
                 what);
}

void constraint_supported_nodes(const int32_t* tree, int32_t* marks) {
    cons_grow();
    // Children lists of the tree, independent of the working tree.
    for (int v = ntax; v < hinod; ++v)
        cons_l[static_cast<size_t>(v)] = cons_r[static_cast<size_t>(v)] = -1;
    // The tree must be binary and complete: an internal node short of a child keeps -1, which the
    // passes below would use as an index.
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        const int a = tree[v];
        if (a < ntax || a >= hinod) continue;
        if (cons_l[static_cast<size_t>(a)] < 0)
            cons_l[static_cast<size_t>(a)] = v;
        else
            cons_r[static_cast<size_t>(a)] = v;
    }
    const int32_t* L = cons_l.data();
    const int32_t* R = cons_r.data();
    std::vector<int32_t> fixed;
    if (use_treeconstraints && hardconst && constsz && constlast) {
        // This overwrites constsz and constlast with full group sizes, so it must not run in the
        // middle of a Wagner build, which keeps its placed counts there.
        cons_group_members();
        fixed.assign(static_cast<size_t>(hinod), 0);
        cons_sizes(L, R, cons_count.data());
        cons_mark_fixed(tree, cons_count.data(), fixed.data());
    }
    std::vector<uint32_t> fin;
    const int words = cpempos ? cncpos : 0;
    if (words > 0) {
        // Preliminary and union rows, then final rows, in private storage.
        const size_t W = static_cast<size_t>(words);
        std::vector<uint32_t> pre(static_cast<size_t>(hinod) * W), uni(pre.size());
        fin.assign(pre.size(), 0);
        for (int t = 0; t < ntax; ++t) std::memcpy(&pre[t * W], cpempos[t].set[0], W * 4);
        const int n = cons_preorder(ntax, L, R);
        for (int i = n - 1; i >= 0; --i) {
            const int v = cons_order[static_cast<size_t>(i)];
            for (size_t w = 0; w < W; ++w) {
                const uint32_t a = pre[L[v] * W + w], b = pre[R[v] * W + w], x = a & b;
                pre[v * W + w] = x | both_bits(~((x >> 1) | x));
                uni[v * W + w] = a | b;
            }
        }
        // The same two passes as cons_down and cons_final, on private rows, leave the working
        // tree's sets and counts untouched.
        std::memcpy(&fin[ntax * W], &pre[ntax * W], W * 4);
        for (int i = 0; i < n; ++i) {
            const int v = cons_order[static_cast<size_t>(i)];
            for (int c : {L[v], R[v]}) {
                if (c < ntax) continue;
                for (size_t w = 0; w < W; ++w) {
                    const uint32_t f = fin[v * W + w], p = pre[c * W + w];
                    const uint32_t x = f & ~p, d = both_bits(x | (x >> 1));
                    const uint32_t corr = p | (uni[c * W + w] & f);
                    fin[c * W + w] = f ^ (d & (corr ^ f));
                }
            }
        }
    }
    for (int v = ntax + 1; v < hinod; ++v) {
        // Marks are only added, so the caller has to initialise the array. With a tree constraint
        // its fixed nodes alone decide, and the positive groups are not consulted.
        if (marks[v]) continue;
        if (!fixed.empty()) {
            if (fixed[static_cast<size_t>(v)]) marks[v] = 1;
            continue;
        }
        if (words <= 0) continue;
        const size_t W = static_cast<size_t>(words);
        const int a = tree[v];
        for (size_t w = 0; w < W; ++w) {
            // The low bit stands for outside the group. Parent 11 or 01 over node 10 gives a
            // difference, so the node is the base of a group; the last word is masked to the
            // fields in use.
            uint32_t diff = ~fin[v * W + w] & fin[a * W + w] & 0x55555555u;
            if (w == W - 1) diff &= schmask_for_last;
            if (diff) {
                marks[v] = 1;
                break;
            }
        }
    }
}

// The constraint sets and step counts of the tree attached to the root (a partial tree too).
void constraint_tree_counts() { cons_whole_tree(); }

}  // namespace zem
