// Constraints in packed form: the group matrices re-packed over the packed taxa (only the
// informative groups), the tree constraint in packed numbering, their consistency checks, the
// work arrays of constrained swapping and the re-pack of the matrices for a sector. Runs while
// the data are packed; no output but the errors of the checks.
#include "engine/packed_constraints.h"

#include "engine/constraint_frame_state.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "trees/prune.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>

namespace zem {

node_sets_rec *cpemneg = nullptr, *cpemposis = nullptr, *cpemnegis = nullptr;
uint32_t* cnegsets = nullptr;
uint32_t schmask_for_last = 0xffffffffu, last_infomsk = 0xffffffffu;
int32_t *cnegsteps = nullptr, *cneginfomsk = nullptr, *cnegsinglesets = nullptr;
node_sets_rec *cpossect = nullptr, *cnegsect = nullptr;
int32_t *hardconstis = nullptr, *wagsz = nullptr, *bufnodeisfix = nullptr, *constlast = nullptr,
        *secconst = nullptr, *buffloat_nodsize = nullptr;

namespace {

constexpr uint32_t GROUP_IN = 2, GROUP_OUT = 1, GROUP_OPEN = 3;

inline bool known(uint32_t v) { return v == GROUP_IN || v == GROUP_OUT; }

inline void set_group_value(uint32_t* row, int g, uint32_t v) {
    const int sh = 2 * (g % 16);
    row[g / 16] = (row[g / 16] & ~(3u << sh)) | (v << sh);
}

// The mask of the fields a word of `count` groups uses in its last word.
inline uint32_t last_word_mask(int count) {
    const int used = count % 16;
    return used ? (1u << (2 * used)) - 1u : 0xffffffffu;
}

// A group matrix of `words` words per row over `nodes` packed nodes: sets [0] and [3] for the
// terminals, [0] to [3] for internal nodes, all zero.
node_sets_rec* alloc_group_table(int nodes, int words) {
    const uint64_t w = static_cast<uint64_t>(words > 0 ? words : 1);
    node_sets_rec* table = ram_low_array_zero<node_sets_rec>(static_cast<uint64_t>(nodes));
    for (int v = 0; v < nodes; ++v)
        for (int s = 0; s < 4; ++s)
            if (v >= ntax || s == 0 || s == 3) table[v].set[s] = ram_low_array_zero<uint32_t>(w);
    return table;
}

inline bool group_kept(const uint32_t* informative, int g) {
    return group_value(informative, g) == 3u;
}

// ---- The tree constraint ------------------------------------------------------------------

// Terminals of the packed tree constraint in each state of one group, summed over every node
// (postorder of hardconst's internal nodes in `order`, the root last).
struct group_counts {
    int32_t* in;
    int32_t* out;
};

// Internal nodes of hardconst in postorder (children before parents, the root last).
int tree_constraint_postorder(int32_t* order) {
    const int32_t* t = hardconst;
    const int nodes = t[ntax];
    char* mark = ram_low_mark();
    int32_t* first = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    int32_t* next = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    for (int v = 0; v < nodes; ++v) first[v] = -1;
    for (int v = nodes - 1; v >= 0; --v) {
        if (v == ntax || t[v] == 0) continue;
        next[v] = first[t[v]];
        first[t[v]] = v;
    }
    // Preorder by a stack, then reversed.
    int n = 0, top = 0;
    int32_t* stack = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    stack[top++] = ntax;
    while (top) {
        const int v = stack[--top];
        order[n++] = v;
        for (int c = first[v]; c >= 0; c = next[c])
            if (c >= ntax) stack[top++] = c;
    }
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(order[i], order[j]);
    ram_release_low(mark);
    return n;
}

void count_group_below(const node_sets_rec* table, int g, const int32_t* order, int n_order,
                       group_counts& c) {
    for (int i = 0; i < n_order; ++i) c.in[order[i]] = c.out[order[i]] = 0;
    for (int t = 0; t < ntax; ++t) {
        c.in[t] = c.out[t] = 0;
        const uint32_t v = group_value(table[t].set[0], g);
        if (v == GROUP_IN) c.in[t] = 1;
        if (v == GROUP_OUT) c.out[t] = 1;
        const int a = hardconst[t];
        if (a == 0) continue;
        c.in[a] += c.in[t];
        c.out[a] += c.out[t];
    }
    for (int i = 0; i < n_order - 1; ++i) {
        const int v = order[i], a = hardconst[v];
        c.in[a] += c.in[v];
        c.out[a] += c.out[v];
    }
}

void check_tree_against_groups() {
    if (!hardconst || (!numcpos && !numcneg)) return;
    char* mark = ram_low_mark();
    const uint64_t h = static_cast<uint64_t>(hinod) + 1;
    int32_t* order = ram_low_array<int32_t>(h);
    const int n = tree_constraint_postorder(order);
    group_counts c{ram_low_array<int32_t>(h), ram_low_array<int32_t>(h)};
    // The totals at the root count every terminal but the floating ones, which are below no
    // node of the constraint tree and may go into any: a positive group contradicts a node
    // only through members held outside it (fixed_in), while a negative group is forced by a
    // node only when no member can go outside it either (all_in, the floating ones counted).
    auto each_group = [&](const node_sets_rec* table, int groups, auto test) {
        for (int g = 0; g < groups; ++g) {
            count_group_below(table, g, order, n, c);
            const int fixed_in = c.in[ntax];
            int all_in = fixed_in;
            for (int t = 0; t < ntax; ++t)
                if (hardconst[t] == 0 && group_value(table[t].set[0], g) == GROUP_IN) ++all_in;
            for (int i = 0; i < n - 1; ++i)
                test(c.in[order[i]], c.out[order[i]], fixed_in, all_in);
        }
    };
    each_group(cpempos, numcpos, [](int in, int out, int fixed_in, int) {
        if (in > 0 && out > 0 && fixed_in - in > 0)
            error_exit("Tree constraint and positive constraints contain contradictory groups");
    });
    each_group(cpemneg, numcneg, [](int in, int out, int, int all_in) {
        if (out == 0 && in > 0 && all_in == in)
            error_exit("Tree constraint and negative constraints contain some identical groups");
    });
    ram_release_low(mark);
}

// ---- Positive groups against each other and against the negative ones -------------------

void check_positive_pairs() {
    for (bool again = true; again;) {
        again = false;
        for (int a = 0; a < numcpos; ++a)
            for (int b = a + 1; b < numcpos; ++b) {
                bool resolved = false, both = false, only_a = false, only_b = false;
                for (int t = ntax - 1; t >= 0; --t) {
                    const uint32_t* row = cpempos[t].set[0];
                    uint32_t va = group_value(row, a), vb = group_value(row, b);
                    if (!resolved && (va == GROUP_OPEN) != (vb == GROUP_OPEN)) {
                        resolved = true;
                        if (pack_pos_constraints(a, b)) again = true;
                        va = group_value(row, a);
                        vb = group_value(row, b);
                    }
                    if (!known(va) || !known(vb)) continue;
                    both |= va == GROUP_IN && vb == GROUP_IN;
                    only_a |= va == GROUP_IN && vb == GROUP_OUT;
                    only_b |= va == GROUP_OUT && vb == GROUP_IN;
                    if (both && only_a && only_b)
                        error_printf("Some positive constraints force incompatible groups (e.g. "
                                     "groups %i and %i)",
                                     a, b);
                }
            }
    }
}

void check_positive_negative() {
    for (int p = 0; p < numcpos; ++p)
        for (int q = 0; q < numcneg; ++q) {
            bool known_both = false, differ = false, open_one = false;
            for (int t = ntax - 1; t >= 0 && !open_one; --t) {
                const uint32_t vp = group_value(cpempos[t].set[0], p);
                const uint32_t vq = group_value(cpemneg[t].set[0], q);
                if ((vp == GROUP_OPEN) != (vq == GROUP_OPEN)) open_one = true;
                if (!known(vp) || !known(vq)) continue;
                known_both = true;
                differ |= vp != vq;
            }
            if (!open_one && known_both && !differ)
                error_exit("Positive and negative constraints contain some identical groups");
        }
}

// ---- Sector re-pack of one matrix -------------------------------------------------------

// Re-packs `table` (words per row, groups) over the n sector terminals into `sect`, which
// borrows the whole matrix's internal records; returns the table, words and groups kept.
node_sets_rec* repack_group_matrix(node_sets_rec* table, node_sets_rec* sect, int n, int* words,
                                   int* groups, bool negative, uint32_t* last_mask) {
    const int w = *words, sect_nodes = 2 * n - 1;
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(w > 0 ? w : 1);
    for (int k = 0; k < sect_nodes; ++k) sect[k] = table[realntax + k];
    for (int t = 0; t < n; ++t)
        std::memcpy(table[sectonod[t]].set[3], table[sectonod[t]].set[0], bytes);
    char* mark = ram_low_mark();
    uint32_t* informative = ram_low_array<uint32_t>(static_cast<uint64_t>(w) + 1);
    uint32_t* seen = ram_low_array<uint32_t>(static_cast<uint64_t>(w) + 1);
    informative_groups(
        n, w, [&](int t) { return table[sectonod[t]].set[3]; }, informative, seen);
    for (int t = 0; t < n; ++t) std::memset(sect[t].set[0], 0xff, bytes);
    int kept = 0;
    for (int g = 0; g < *groups; ++g) {
        if (!group_kept(informative, g)) continue;
        if (negative && cnegsteps && cnegsteps[g] > 0) continue;
        for (int t = 0; t < n; ++t)
            set_group_value(sect[t].set[0], kept, group_value(table[sectonod[t]].set[3], g));
        ++kept;
    }
    ram_release_low(mark);
    *groups = kept;
    *words = (kept + 15) / 16;
    *last_mask = last_word_mask(kept);
    return sect;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void check_constraints_outgroup(uint32_t* const* groups, int count, int words,
                                node_sets_rec** table_out, int* words_out, int* count_out,
                                uint32_t** sets_out) {
    const bool positive = sets_out == nullptr;
    char* mark = ram_high_mark();
    uint32_t* informative = ram_high_array<uint32_t>(static_cast<uint64_t>(words) + 1);
    uint32_t* seen = ram_high_array<uint32_t>(static_cast<uint64_t>(words) + 1);
    informative_groups(
        ntax, words, [&](int t) { return groups[backfrompack[t]]; }, informative, seen);
    int kept = 0;
    for (int g = 0; g < count; ++g) kept += group_kept(informative, g);
    const int cnc = (kept + 15) / 16;
    node_sets_rec* table = alloc_group_table(hinod, cnc);
    int field = 0;
    for (int g = 0; g < count; ++g) {
        if (!group_kept(informative, g)) continue;
        if (positive && group_value(groups[backfrompack[0]], g) == GROUP_IN)
            error_printf("Some constraints for monophyly include current outgroup (%s)",
                         taxname[outgroup]);
        for (int t = 0; t < ntax; ++t)
            set_group_value(table[t].set[0], field, group_value(groups[backfrompack[t]], g));
        ++field;
    }
    ram_release_high(mark);
    const uint32_t mask = last_word_mask(kept);
    if (cnc)
        for (int t = 0; t < ntax; ++t) table[t].set[0][cnc - 1] |= ~mask;
    (positive ? schmask_for_last : last_infomsk) = mask;
    if (!positive) {
        // Every field kept is informative: the masks are the used fields of each word.
        uint32_t* sets = ram_low_array<uint32_t>(static_cast<uint64_t>(cnc) + 1);
        for (int w = 0; w < cnc; ++w) sets[w] = w == cnc - 1 ? mask : 0xffffffffu;
        *sets_out = sets;
    }
    *table_out = table;
    *words_out = cnc;
    *count_out = kept;
}

void check_treeconst_outgroup() {
    hardconst = hardconstis = nullptr;
    if (!constree) return;
    // A constraint tree left with fewer than two active taxa holds no group: it constrains
    // nothing (and the taxa out of it float).
    int active = 0;
    for (int t = 0; t < nt; ++t) active += constree[t] != 0 && taxact[t] > 0;
    if (active < 2) return;
    const int og = outgroup;
    if (constree[og] == 0)
        error_printf("Tree constraints do not include outgroup (%s) --it must be at the root",
                     taxname[og]);
    if (constree[og] != nt)
        error_printf("Tree constraint includes current outgroup (%s) in some group(s)",
                     taxname[og]);
    char* mark = ram_high_mark();
    int32_t* copy = ram_high_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    std::memcpy(copy, constree, sizeof(int32_t) * static_cast<size_t>(nodz));
    int8_t* remove = ram_high_array_zero<int8_t>(static_cast<uint64_t>(nt) + 1);
    for (int t = 0; t < nt; ++t) {
        if (taxact[t] <= 0) remove[t] = 1;
        if (taxact[t] > 0 && copy[t] == 0) is_float_constree = 1;
    }
    prune_tree_to_taxa(copy, remove);
    int32_t* packed = ram_low_array_zero<int32_t>(static_cast<uint64_t>(hinod) + 1);
    const int count = copy[nt];
    for (int j = 0; j < count; ++j) {
        const int p = gotopack[j];
        if (p < 0 || j == nt || copy[j] == 0) continue;
        packed[p] = gotopack[copy[j]];
    }
    packed[ntax] = gotopack[count];
    ram_release_high(mark);
    // A basal polytomy: every child of the root goes below a new node, the outgroup back.
    int children = 0;
    for (int v = 0; v < packed[ntax]; ++v)
        if (v != ntax && packed[v] == ntax) ++children;
    if (children > 2) {
        const int fresh = packed[ntax];
        for (int v = 0; v < fresh; ++v)
            if (v != ntax && packed[v] == ntax) packed[v] = fresh;
        packed[fresh] = ntax;
        packed[0] = ntax;
        packed[ntax] = fresh + 1;
    }
    hardconst = hardconstis = packed;
}

void pack_search_constraints() {
    check_tree_against_groups();
    check_positive_pairs();
    check_positive_negative();
}

int pack_pos_constraints(int a, int b) {
    // Which combinations of known entries occur, and which one-sided open entries.
    bool both = false, only_a = false, only_b = false, neither = false, open = false;
    for (int t = 0; t < ntax; ++t) {
        const uint32_t* row = cpempos[t].set[0];
        const uint32_t va = group_value(row, a), vb = group_value(row, b);
        if (known(va) && known(vb)) {
            both |= va == GROUP_IN && vb == GROUP_IN;
            only_a |= va == GROUP_IN && vb == GROUP_OUT;
            only_b |= va == GROUP_OUT && vb == GROUP_IN;
            neither |= va == GROUP_OUT && vb == GROUP_OUT;
        } else if (known(va) != known(vb)) {
            open = true;
        }
    }
    if (both && only_a && only_b) return 0;
    if (!(only_b || neither) || !(only_a || neither)) return 0;
    if (!open) return 0;
    // The rule of the relation: for an entry open in one group and known (value v) in the
    // other, the value it takes (0: stays open). `of_a` is true when a's entry is open. Only
    // what every tree keeping both groups implies is settled: the clades of two groups that
    // share a member nest, and a member of one held outside the other decides which is inside.
    // A floating taxon may still go into the inner group's clade or stay out of it, whichever
    // group it floats in; it goes into the outer one when it belongs to the inner one, and out
    // of the inner one when it is outside the outer one. Two groups with the same known members
    // nest either way round, so nothing of theirs is settled. (A taxon outside both roots the
    // clades: the early returns keep one.)
    uint32_t (*rule)(bool of_a, uint32_t v) = nullptr;
    if (both && only_b && !only_a) {
        // a strictly inside b.
        rule = [](bool of_a, uint32_t v) -> uint32_t {
            if (of_a) return v == GROUP_OUT ? GROUP_OUT : 0u;
            return v == GROUP_IN ? GROUP_IN : 0u;
        };
    } else if (both && only_a && !only_b) {
        // b strictly inside a: the mirror of the rule above.
        rule = [](bool of_a, uint32_t v) -> uint32_t {
            if (!of_a) return v == GROUP_OUT ? GROUP_OUT : 0u;
            return v == GROUP_IN ? GROUP_IN : 0u;
        };
    } else if (!both && only_a && only_b && neither) {
        // Disjoint: a clade holding a member of each would nest one group in the other.
        rule = [](bool, uint32_t v) { return v == GROUP_IN ? GROUP_OUT : 0u; };
    }
    if (!rule) return 0;
    int changed = 0;
    for (int t = 0; t < ntax; ++t) {
        uint32_t* row = cpempos[t].set[0];
        const uint32_t va = group_value(row, a), vb = group_value(row, b);
        if (va == GROUP_OPEN && known(vb)) {
            if (uint32_t v = rule(true, vb)) {
                set_group_value(row, a, v);
                changed = 1;
            }
        } else if (vb == GROUP_OPEN && known(va)) {
            if (uint32_t v = rule(false, va)) {
                set_group_value(row, b, v);
                changed = 1;
            }
        }
    }
    return changed;
}

void setup_search_constraints_pack() {
    is_float_constree = 0;
    cncneg = cncpos = 0;
    use_constraints = use_matconstraints = use_treeconstraints = 0;
    // Nothing may point into the arena of an earlier search.
    numcpos = numcneg = 0;
    cpempos = cpemneg = cpemposis = cpemnegis = cpossect = cnegsect = nullptr;
    cnegsets = nullptr;
    hardconst = hardconstis = nullptr;
    nodeisfix = constsz = float_nodsize = nullptr;
    if (!do_constraints || !consttag) return;
    if (constnum)
        check_constraints_outgroup(constmat, constnum, poscells, &cpempos, &cncpos, &numcpos,
                                   nullptr);
    if (anticonstnum)
        check_constraints_outgroup(anticonstmat, anticonstnum, anticells, &cpemneg, &cncneg,
                                   &numcneg, &cnegsets);
    cpemposis = cpempos;
    cpemnegis = cpemneg;
    check_treeconst_outgroup();
    pack_search_constraints();

    const uint64_t tx = static_cast<uint64_t>(ntax), h = static_cast<uint64_t>(hinod);
    if (anticonstnum || !constnum) {
        cnegsect = ram_low_array_zero<node_sets_rec>(tx);
        const uint64_t w = static_cast<uint64_t>(cncneg) + 1;
        cnegsteps = ram_low_array_zero<int32_t>(16 * w);
        cneginfomsk = ram_low_array_zero<int32_t>(w);
        cnegsinglesets = ram_low_array_zero<int32_t>(w);
        if (!constnum) use_matconstraints = 1;
    }
    if (constnum) {
        cpossect = ram_low_array_zero<node_sets_rec>(tx);
        cpossteps = ram_low_array_zero<int32_t>(16 * (static_cast<uint64_t>(cncpos) + 1));
        use_matconstraints = 1;
    }
    if (hardconst) {
        use_treeconstraints = 1;
        int32_t** arrays[] = {&wagsz, &constsz, &nodeisfix, &bufnodeisfix, &constlast};
        for (int32_t** a : arrays) *a = ram_low_array_zero<int32_t>(h);
        secconst = ram_low_array_zero<int32_t>(tx);
        float_nodsize = buffloat_nodsize = nullptr;
        if (is_float_constree) {
            float_nodsize = ram_low_array_zero<int32_t>(h);
            buffloat_nodsize = ram_low_array_zero<int32_t>(h);
            for (int t = 0; t < ntax; ++t)
                if (hardconst[t] != 0) float_nodsize[t] = 1;
        }
    }
    use_constraints = use_matconstraints || use_treeconstraints;
}

void pack_sector_constraints(int n) {
    if (!use_matconstraints || !consttag) return;
    if (cpempos && cncpos)
        cpempos =
            repack_group_matrix(cpempos, cpossect, n, &cncpos, &numcpos, false, &schmask_for_last);
    if (cpemneg && cncneg)
        cpemneg = repack_group_matrix(cpemneg, cnegsect, n, &cncneg, &numcneg, true, &last_infomsk);
}

}  // namespace zem
