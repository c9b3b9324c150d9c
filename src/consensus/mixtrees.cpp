// Supertrees by mixing: partial groups read from trees on overlapping taxon sets in a random
// order, the comparison passes that decide undetermined taxa or discard contradicted groups,
// the tree of one mix, and "mixtrees" with its mixes and stabilisation cycles. Mix trees live
// in the buffer only while the command runs; every random draw comes from rand() in a fixed
// order, so a seed reproduces the supertree.
#include "consensus/mixtrees.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

// Turns each listed tree into rows of bit sets, lets those rows settle one another pass by pass,
// and builds a tree from the rows that end up decided and uncontradicted. The command parses its
// options and selections, sizes the work, and runs mixes whose trees pile up behind the user's
// trees, then reduces them by strict consensus to the one it stores or draws. The passes share
// global arrays that exist only during a mix, so the functions working on rows depend on that
// setup. Taxon flags, the set width and the group total must be in place before the first mix.
int random_mixes = 1;
int stabilize = 0;
// Not reset by the command, unlike the two settings above, so a cycle length given once stays
// until another is read.
int cyclesize = 5;
// Number of rows in use. The command first sets it from the node counts of the listed trees, which
// sizes the arrays of a mix; the mix then sets it to the rows it really filled.
int togrus = 0;
int32_t* gruli = nullptr;
uint32_t* tmpmis = nullptr;
// For each group, the pass in which its undetermined set last shrank; 0 means not since it was
// read.
int32_t* chgdat = nullptr;
int lastouch = 0;
// Belongs to the command, not to a mix, so the marks of undefined taxa add up over all mixes.
uint8_t* misstax = nullptr;
uint8_t* presinsome = nullptr;
int show_incomps = 0;
int isconslike = 0;
// One row of set_words words per group. A taxon in neither this row nor the undetermined row of
// the same group is known to lie outside the group, so the two rows must stay disjoint.
uint32_t* pg_members = nullptr;
uint32_t* pg_undetermined = nullptr;
int32_t* pg_member_counts = nullptr;
int32_t* pg_undetermined_counts = nullptr;
int32_t* pg_source = nullptr;
// State of each group: 1 usable, 0 contradicted, -1 still has undetermined taxa, -2 repeats a
// usable group stored later. Only groups at 1 are meant to reach the tree.
int32_t* pg_status = nullptr;

namespace {

// The passes of a single mix show their progress.
bool mix_progress = false;

// The row offset is computed in 64 bits, since the group number times the words per set can
// outgrow an int.
uint32_t* mix_row(uint32_t* block, int g) { return block + static_cast<int64_t>(g) * set_words; }

int mix_popcount(uint32_t w) { return std::popcount(w); }

// Moves the bits of `gone` out of the undetermined set of group g; they become outsiders, or
// members when `to_members` is set. Records the change in pass P.
bool mix_settle_taxa(uint32_t* und, int32_t* ucount, int g, const uint32_t* gone, bool to_members,
                     int P) {
    uint32_t* u = mix_row(und, g);
    uint32_t* m = mix_row(pg_members, g);
    int moved = 0;
    for (int w = 0; w < set_words; ++w) {
        // Only bits still undetermined count, so callers may pass a broad mask, even a complement
        // with bits set beyond the last taxon.
        uint32_t d = gone[w] & u[w];
        if (!d) continue;
        moved += mix_popcount(d);
        u[w] &= ~d;
        if (to_members) m[w] |= d;
    }
    if (!moved) return false;
    // The counts must follow the bits: later steps judge a group decided by its count alone and
    // never recount the row.
    ucount[g] -= moved;
    if (to_members) pg_member_counts[g] += moved;
    chgdat[g] = P;
    return true;
}

}  // namespace

// Meant for two groups with equal members, which is why only the members of i are read. Returns 1
// when some other group k shares a member with them, surely lacks one of theirs, and has a member
// of its own that is not undetermined in both. Needs tmpmis allocated, and overwrites it.
int third_group_conflicts(int i, int j, const uint32_t* undetermined) {
    const uint32_t* mi = mix_row(pg_members, i);
    const uint32_t* ui = undetermined + static_cast<int64_t>(i) * set_words;
    const uint32_t* uj = undetermined + static_cast<int64_t>(j) * set_words;
    for (int w = 0; w < set_words; ++w) tmpmis[w] = ui[w] & uj[w];
    for (int k = 0; k < togrus; ++k) {
        if (k == i || k == j) continue;
        const uint32_t* mk = mix_row(pg_members, k);
        const uint32_t* uk = undetermined + static_cast<int64_t>(k) * set_words;
        uint32_t overlap = 0, i_outside = 0, k_beyond = 0;
        for (int w = 0; w < set_words; ++w) {
            overlap |= mk[w] & mi[w];
            i_outside |= mi[w] & ~mk[w] & ~uk[w];
            k_beyond |= mk[w] & ~mi[w] & ~tmpmis[w];
        }
        if (overlap && i_outside && k_beyond) return 1;
    }
    return 0;
}

// One pass over the pairs of groups from different trees. Changes are made in place, so later
// pairs of the same pass already see them. Returns 1 if any set shrank. Taxa only ever leave the
// undetermined sets, so repeating the pass until it returns 0 must end.
int refine_partial_groups(uint32_t* undetermined, int32_t* undetermined_counts,
                          const int32_t* sources) {
    const int P = lastouch;
    const int W = set_words;
    bool changed = false;
    char* mark = ram_low_mark();
    uint32_t* scratch = ram_low_array<uint32_t>(2 * static_cast<uint64_t>(W));
    uint32_t* a = scratch;
    uint32_t* b = scratch + W;
    int32_t* ucount = undetermined_counts;
    for (int i = 0; i < togrus; ++i) {
        if (mix_progress) report_progress(i, togrus, "Creating super-tree");
        for (int j = i + 1; j < togrus; ++j) {
            // Two decided groups have nothing to teach each other; a contradiction between them is
            // found later by settle_partial_groups.
            if (ucount[i] == 0 && ucount[j] == 0) continue;
            // A pair is worth comparing again only if one of its groups changed in this pass or
            // the previous one. In pass 1 the limit is 0, which every fresh group meets, so no
            // pair is skipped here.
            if (chgdat[i] < P - 1 && chgdat[j] < P - 1) continue;
            // Groups of one tree cannot contradict each other and start with the same undetermined
            // taxa.
            if (sources[i] == sources[j]) continue;
            const uint32_t* mi = mix_row(pg_members, i);
            const uint32_t* mj = mix_row(pg_members, j);
            const uint32_t* ui = mix_row(undetermined, i);
            const uint32_t* uj = mix_row(undetermined, j);
            // Facts about the pair, nonzero when true: ov shared members; io members of i surely
            // outside j, and jo the reverse; im members of i undetermined in j, and jm the
            // reverse; mm taxa undetermined in both; x taxa undetermined in one and surely outside
            // the other. The last two compare members alone, whatever is undetermined.
            uint32_t ov = 0, io = 0, jo = 0, im = 0, jm = 0, mm = 0, x = 0, i_not_j = 0,
                     j_not_i = 0;
            for (int w = 0; w < W; ++w) {
                ov |= mi[w] & mj[w];
                io |= mi[w] & ~mj[w] & ~uj[w];
                jo |= mj[w] & ~mi[w] & ~ui[w];
                im |= mi[w] & uj[w];
                jm |= mj[w] & ui[w];
                mm |= ui[w] & uj[w];
                x |= (ui[w] & ~mj[w] & ~uj[w]) | (uj[w] & ~mi[w] & ~ui[w]);
                i_not_j |= mi[w] & ~mj[w];
                j_not_i |= mj[w] & ~mi[w];
            }
            // Overlap with a sure outsider on each side cannot be cured by placing undetermined
            // taxa, so both groups are discarded. Their rows stay and still take part in later
            // comparisons.
            if (ov && io && jo) {
                pg_status[i] = pg_status[j] = 0;
            } else if (ov && !i_not_j && !j_not_i) {
                // Same members: what one leaves undetermined and the other does not lies
                // outside both.
                if (third_group_conflicts(i, j, undetermined)) continue;
                // Both masks are built before either row changes. With i = {A,B} and C
                // undetermined, and j = {A,B} with C outside, C becomes an outsider of i; a taxon
                // undetermined in both stays so.
                for (int w = 0; w < W; ++w) {
                    a[w] = ui[w] & ~uj[w];
                    b[w] = uj[w] & ~ui[w];
                }
                changed |= mix_settle_taxa(undetermined, ucount, i, a, false, P);
                changed |= mix_settle_taxa(undetermined, ucount, j, b, false, P);
            } else if (ov && !j_not_i) {
                // The members of j are a proper subset of those of i, so what is surely outside i
                // is outside j too. With i = {A,B,C}, D outside, and j = {A,B}, D undetermined, D
                // leaves the undetermined set of j.
                for (int w = 0; w < W; ++w) a[w] = ~mi[w] & ~ui[w];
                changed |= mix_settle_taxa(undetermined, ucount, j, a, false, P);
            } else if (ov && !i_not_j) {
                for (int w = 0; w < W; ++w) a[w] = ~mj[w] & ~uj[w];
                changed |= mix_settle_taxa(undetermined, ucount, i, a, false, P);
            } else if (ov) {
                // Here each group has a member the other lacks, but at least one side's extras are
                // all undetermined in the other. With i = {A,B,C}, j = {A,B,D}, C undetermined in
                // j and D surely outside i, i can only fit inside j, so j becomes {A,B,C,D}. If
                // neither has a sure outsider, both grow to the union, but only when x is empty;
                // otherwise the pair is left for a later pass.
                bool to_j = im && !io && (jo || !x);
                bool to_i = jm && !jo && (io || !x);
                for (int w = 0; w < W; ++w) {
                    a[w] = mi[w];
                    b[w] = mj[w];
                }
                if (to_j) changed |= mix_settle_taxa(undetermined, ucount, j, a, true, P);
                if (to_i) changed |= mix_settle_taxa(undetermined, ucount, i, b, true, P);
            } else if (io && jo && (im || jm) && !mm) {
                // Groups with no shared member, each with a member surely outside the other, are
                // taken as separate, so each one's members become outsiders of the other. A taxon
                // undetermined in both blocks this, as it could still link them.
                for (int w = 0; w < W; ++w) {
                    a[w] = mi[w];
                    b[w] = mj[w];
                }
                changed |= mix_settle_taxa(undetermined, ucount, j, a, false, P);
                changed |= mix_settle_taxa(undetermined, ucount, i, b, false, P);
            }
        }
    }
    ram_release_low(mark);
    // Raised only after the whole pass, so that the changes just dated P still count as recent in
    // the next one.
    ++lastouch;
    return changed ? 1 : 0;
}

// Final verdict once the passes have nothing more to change. The pairs are compared on members
// alone, and undecided or already discarded groups can still bring down a decided one.
void settle_partial_groups(const int32_t* undetermined_counts) {
    // A group still undecided is never built; every group meets this rule before any of its
    // comparisons.
    for (int g = 0; g < togrus; ++g)
        if (undetermined_counts[g] > 0 && pg_status[g] > 0) pg_status[g] = -1;
    // Going down from the last row means that, of several equal groups, the one stored last stays
    // usable and the earlier ones get -2, so the tree receives the group once. A copy below 1 does
    // not displace another.
    for (int k = togrus - 1; k >= 1; --k) {
        const uint32_t* mk = mix_row(pg_members, k);
        for (int m = k - 1; m >= 0; --m) {
            if (pg_status[k] == 0 && pg_status[m] == 0) continue;
            const uint32_t* mm = mix_row(pg_members, m);
            // Three tests on the members: {A,B} against {B,C} sets all of them, so both groups go
            // to 0, while {A,B} against {A,B,C} leaves one difference empty and both stand.
            uint32_t overlap = 0, k_not_m = 0, m_not_k = 0;
            for (int w = 0; w < set_words; ++w) {
                overlap |= mk[w] & mm[w];
                k_not_m |= mk[w] & ~mm[w];
                m_not_k |= mm[w] & ~mk[w];
            }
            if (overlap && k_not_m && m_not_k)
                pg_status[k] = pg_status[m] = 0;
            else if (!k_not_m && !m_not_k && pg_status[k] >= 1)
                pg_status[m] = -2;
        }
    }
}

// Builds one mix tree and appends it to the buffer, so the slot at trees_in_mem must be free.
// Returns 1 only for the first mix of three or more listed trees with a contradicted group,
// meaning that other sequences may give other results.
int mix_supertree(const int8_t* tree_flags, int8_t* taxon_flags, int seed, int trees_at_start,
                  int mix_index) {
    char* mark = ram_low_mark();
    const int T0 = trees_at_start;
    // Drawn before the trees are ordered, as the seed for the first tree's node order. Moving this
    // draw, or the one after each node order, would change the result for a given seed.
    int r = std::rand();
    const int saved_seed = ranseed;
    uint8_t* listed = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(T0) + 1);
    int listed_trees = 0;
    for (int i = 0; i < T0; ++i) {
        listed[i] = tree_flags[i] > 0;
        listed_trees += listed[i];
    }
    int* order = ram_low_array<int>(static_cast<uint64_t>(T0) + 1);
    ranseed = seed;
    random_order_masked(T0, order, -1, listed);
    ranseed = saved_seed;

    const int W = set_words;
    // At least one row is allocated even when the listed trees have no groups at all.
    uint64_t rows = static_cast<uint64_t>(togrus > 0 ? togrus : 1);
    setup_group_table(taxon_flags, static_cast<int>(rows), 1);
    pg_members = ram_low_array_zero<uint32_t>(rows * W);
    pg_undetermined = ram_low_array_zero<uint32_t>(rows * W);
    pg_member_counts = ram_low_array_zero<int32_t>(rows);
    pg_undetermined_counts = ram_low_array_zero<int32_t>(rows);
    pg_source = ram_low_array_zero<int32_t>(rows);
    pg_status = ram_low_array_zero<int32_t>(rows);
    chgdat = ram_low_array_zero<int32_t>(rows);
    tmpmis = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(W) + 1);
    uint32_t* absent = ram_low_array<uint32_t>(static_cast<uint64_t>(W) + 1);

    // Partial groups: the trees from the last of the order to the first, each tree's internal
    // non-root nodes in an order of their own.
    mix_progress = random_mixes <= 1 && !stabilize;
    int g = 0;
    for (int p = T0 - 1; p >= 0; --p) {
        int i = order[p];
        if (!listed[i]) continue;
        int32_t* tree = mem_tree[i];
        int nodes = tree[nt];
        ranseed = r;
        random_order_masked(nodes, gruli, -1, nullptr);
        r = std::rand();
        std::memset(absent, 0, sizeof(uint32_t) * static_cast<size_t>(W));
        int absent_count = 0;
        // A zero ancestor marks a taxon not in this tree. Such taxa start as undetermined in each
        // group of the tree; excluded ones are left out of the sets altogether.
        for (int t = 0; t < nt; ++t)
            if (tree[t] == 0 && taxon_flags[t] <= 0) {
                absent[t / 32] |= 1u << (t % 32);
                ++absent_count;
            }
        // compute_node_sets takes no arguments, so the tree and its node count are handed over
        // through these globals first; the node sets and sizes copied below come from it.
        cur_tree = tree;
        nodcnt = nodes;
        compute_node_sets();
        for (int q = 0; q < nodes; ++q) {
            int v = gruli[q];
            // Terminals are numbered below nt and the root is nt, so only higher numbers give
            // informative groups. The second test keeps g within the allocated rows.
            if (v <= nt || g >= togrus) continue;
            if (mix_progress) report_progress(g, togrus, "Creating super-tree");
            std::memcpy(mix_row(pg_members, g), node_set(v),
                        sizeof(uint32_t) * static_cast<size_t>(W));
            std::memcpy(mix_row(pg_undetermined, g), absent,
                        sizeof(uint32_t) * static_cast<size_t>(W));
            pg_member_counts[g] = node_sizes[v];
            pg_undetermined_counts[g] = absent_count;
            pg_source[g] = i;
            pg_status[g] = 1;
            chgdat[g] = 0;
            ++g;
        }
    }
    ranseed = saved_seed;
    togrus = g;

    // Must start at 1: with the change dates at 0, the first pass then compares the groups of
    // every pair of different trees that is not already decided.
    lastouch = 1;
    while (refine_partial_groups(pg_undetermined, pg_undetermined_counts, pg_source)) {
    }
    settle_partial_groups(pg_undetermined_counts);

    int more_useful = 0;
    if (mix_index == 0 && listed_trees >= 3) {
        bool contradicted = false;
        for (int k = 0; k < togrus && !contradicted; ++k) contradicted = pg_status[k] == 0;
        if (contradicted) {
            more_useful = 1;
            if (show_incomps && !isconslike) {
                clear_progress_line();
                char first[96];
                std::snprintf(first, sizeof first,
                              "You are about to combine %i trees\nwith incompatibilities\n",
                              listed_trees);
                warn_user(first, "\nThe heuristic supertree algorithms of ",
                          "\nZEM can create spurious groups when",
                          "\nmore than two incompatible trees are",
                          "\ncombined with only one sequence.", "\n");
            }
        }
    }

    // The decided groups as a tree in the next free slot.
    for (int k = 0; k < togrus; ++k)
        put_stored_group(k, mix_row(pg_members, k), pg_member_counts[k], pg_status[k]);
    // Each status was stored as the group's count, so a threshold of 1 keeps the groups at 1 and
    // drops those at 0, -1 and -2.
    gs_count = togrus;
    gs_threshold = 1;
    tree_from_groups(mem_tree[trees_in_mem], nullptr, taxon_flags);
    // Taxa that kept a group undecided are noted for the final report. A group at -2 is skipped
    // because an equal one was usable.
    for (int k = 0; k < togrus; ++k) {
        if (pg_status[k] != -1) continue;
        const uint32_t* u = mix_row(pg_undetermined, k);
        for (int t = 0; t < nt; ++t)
            if ((u[t / 32] >> (t % 32)) & 1u && taxon_flags[t] <= 0) misstax[t] = 1;
    }
    ram_release_low(mark);
    // The arrays went with the release above, so the pointers are cleared rather than left
    // dangling.
    pg_members = pg_undetermined = tmpmis = nullptr;
    pg_member_counts = pg_undetermined_counts = pg_source = pg_status = chgdat = nullptr;
    mix_progress = false;
    // The tree was written to the slot just past the last one; only this call makes it count as a
    // tree in the buffer.
    add_tree_slot(nullptr, 0);
    return more_useful;
}

// ---- The command.

namespace {

// Names of the marked taxa after an indent, `per_line` to a line, separated by ", ".
void print_mix_taxa(const uint8_t* marks, int indent, int per_line) {
    int on_line = 0;
    bool first = true;
    for (int t = 0; t < nt; ++t) {
        if (!marks[t]) continue;
        if (!first) print_strings(",");
        // The comma was printed before this test, so it ends the full line and the new one starts
        // with the indent. With five to a line, the sixth name opens the second line.
        if (first || on_line == per_line) {
            if (!first) print_strings("\n");
            print_strings(std::string(static_cast<size_t>(indent), ' '));
            on_line = 0;
        } else {
            print_strings(" ");
        }
        print_strings(taxon_name_out(t));
        ++on_line;
        first = false;
    }
    print_strings("\n");
}

// Internal nodes below the root: with 10 taxa and 15 nodes, nodes 10 to 14 are internal, 10 is the
// root, and 4 groups remain.
int mix_groups_of(const int32_t* tree) { return tree[nt] - nt - 1; }

// The buffer holds no mix tree once the command ends, also when an error ends it, and the
// settings it borrows come back.
struct mix_scope {
    int trees = trees_in_mem, collapse = collapse_consensuses, seed = ranseed;
    // Set once the command has settled the tree count itself; otherwise the destructor would drop
    // the supertree it stored.
    bool finished = false;
    ~mix_scope() {
        if (!finished && trees_in_mem > trees) trees_in_mem = trees;
        collapse_consensuses = collapse;
        ranseed = seed;
        mix_progress = false;
    }
};

// The strict consensus of n trees into the slot of the supertree; the exclusion flags are
// copied, so that the command's own stay as they are.
void mix_consensus_into(int32_t** trees, int n, int32_t* slot, const int8_t* taxon_flags) {
    char* mark = ram_low_mark();
    int8_t* flags = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    std::memcpy(flags, taxon_flags, static_cast<size_t>(nt));
    // The result is built apart and copied last, because the slot may itself be one of the input
    // trees, as when the mixes are reduced into the first of them.
    int32_t* out = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    strict_consensus(trees, out, n, nullptr, flags, 0);
    std::memcpy(slot, out, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
}

}  // namespace

// mixtrees [=N | =[S K] | *]... [trees] [/ taxa] ;
void cmd_mixtrees() {
    stabilize = 0;
    isconslike = 0;
    random_mixes = 1;
    require_trees();
    if (trees_in_mem > 32766) error_exit("Can't mix so many trees");
    clear_node_labels();
    bool store = false;
    int S = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '*') {
            read_nonblank();
            store = true;
            continue;
        }
        if (c != '=') break;
        read_nonblank();
        if (peek_nonblank() == '[') {
            read_nonblank();
            int s = read_int_arg();
            int k = read_int_arg();
            if (s < 1 || k < 1 || read_nonblank() != ']') error_exit("Use [stabs every]");
            S = s;
            cyclesize = k;
        } else {
            int m = read_int_arg();
            if (m < 1) error_exit("Must specify number of mixes");
            random_mixes = m;
        }
    }
    const int T0 = trees_in_mem;
    const int K = cyclesize;
    if (S > 0) {
        // Stabilisation reuses the same K slots in every cycle, so the room needed depends on the
        // cycle length, not on the total number of mixes.
        if (T0 + K + 1 >= maxtrees)
            error_exit("To do", int_to_str(S), " stabilizations must re-set maxtrees to",
                       int_to_str(T0 + K + 1), "or more");
        stabilize = S;
        // Replaces any plain number of mixes given. It only sizes the table of seeds drawn in
        // advance; the loop itself runs until S stable results are reached.
        random_mixes = 200 * S;
    } else if (random_mixes + T0 >= maxtrees) {
        error_exit("To do", int_to_str(random_mixes), " sequences must re-set maxtrees to",
                   int_to_str(random_mixes + T0 + 1), "or more");
    }
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t** cycle = nullptr;
    int32_t** stabs = nullptr;
    int32_t* previous = nullptr;
    if (S > 0) {
        // One place more than the cycle length, for the previous consensus that joins the next
        // cycle.
        cycle = ram_low_array<int32_t*>(static_cast<uint64_t>(K) + 1);
        for (int k = 0; k <= K; ++k) cycle[k] = ram_low_array<int32_t>(z);
        stabs = ram_low_array<int32_t*>(static_cast<uint64_t>(S) + 1);
        for (int k = 0; k <= S; ++k) stabs[k] = ram_low_array<int32_t>(z);
        previous = ram_low_array<int32_t>(z);
    }

    int8_t* sel = ram_low_array_zero<int8_t>(static_cast<uint64_t>(T0));
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(sel), 0, T0, "tree", nullptr))
        std::memset(sel, 1, static_cast<size_t>(T0));
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(excl), 0, nt, "taxon", taxname);
    }
    for (int t = 0; t < nt; ++t)
        if (excl[t] < 0) excl[t] = 0;
    gs_alltaxa = nt;
    for (int t = 0; t < nt; ++t) gs_alltaxa -= excl[t] > 0;
    if (gs_alltaxa < 2) error_exit("Cannot exclude ALL taxa");

    // Taxa present in some listed tree, and whether every listed tree has the same taxa.
    presinsome = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    misstax = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    int listed = 0;
    togrus = 0;
    for (int i = 0; i < T0; ++i) {
        if (sel[i] <= 0) continue;
        ++listed;
        togrus += mem_tree[i][nt] - nt - 1;
    }
    bool differ = false;
    for (int t = 0; t < nt; ++t) {
        if (excl[t] > 0) continue;
        int present = 0;
        for (int i = 0; i < T0; ++i)
            if (sel[i] > 0 && mem_tree[i][t] != 0) ++present;
        presinsome[t] = present > 0;
        // A taxon in two of three listed trees makes the taxon sets differ; one found in none does
        // not, and is dealt with further down.
        if (present > 0 && present < listed) differ = true;
    }
    if (!differ) {
        warn_user("All the trees have the same taxa",
                  "\nConsensus and supertree produce same results");
        isconslike = 1;
    }
    gruli = ram_low_array<int32_t>(z);
    set_words = (nt + 31) / 32;
    seed_random();
    int* seeds = ram_low_array<int>(static_cast<uint64_t>(random_mixes));
    // Drawn together before any mixing, so these seeds do not depend on the draws made inside the
    // mixes. They fill the table from the end, and that order is part of what a seed reproduces.
    for (int k = random_mixes - 1; k >= 0; --k) seeds[k] = std::rand();

    uint8_t* missing = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    bool any_missing = false;
    for (int t = 0; t < nt; ++t)
        if (excl[t] <= 0 && !presinsome[t]) {
            // A taxon absent from all listed trees would stay undetermined in every group, since
            // no tree could place it, and then no group would ever be decided. It is therefore
            // excluded and taken off the total, which has to be checked again below.
            excl[t] = 1;
            --gs_alltaxa;
            missing[t] = 1;
            any_missing = true;
        }
    if (any_missing && report_status) {
        print_newline();
        print_strings("WARNING:\n");
        print_mix_taxa(missing, 4, 5);
        print_strings("missing from all trees (excluded)\n");
    }
    if (gs_alltaxa < 2) error_exit("Cannot exclude ALL taxa");

    show_incomps = random_mixes <= 1;
    // Created before collapse_consensuses is changed and before any mix tree is added, as it
    // records the values to go back to.
    mix_scope scope;
    collapse_consensuses = 0;

    bool first_decides = false;
    int mixes = 0, reached = 0;
    bool have_previous = false;
    char label[64];
    for (int k = 0;; ++k) {
        if (S == 0) {
            if (k >= random_mixes) break;
            if (random_mixes > 1) report_progress(k, random_mixes, "Working");
        } else {
            std::snprintf(label, sizeof label, "%i stabilizations to go", S - reached);
            report_progress(k % K, K, label);
        }
        // Past the seeds drawn at the start, further seeds come from the generator.
        int seed = k < random_mixes ? seeds[k] : std::rand();
        int useful = mix_supertree(sel, excl, seed, T0, k);
        ++mixes;
        // Without a contradiction in the first mix, or with fewer than three trees, that mix is
        // the answer, already in slot T0.
        if (k == 0 && useful == 0) {
            clear_progress_line();
            if (listed > 2 && report_status)
                print_message("Input trees are congruent (multiple sequences not needed)");
            first_decides = true;
            break;
        }
        if (S == 0 || (k + 1) % K != 0) continue;
        // The mix trees are copied out before the count drops back, because the next cycle writes
        // over the same slots.
        for (int c = 0; c < K; ++c) std::memcpy(cycle[c], mem_tree[T0 + c], sizeof(int32_t) * z);
        trees_in_mem = T0;
        int m = K;
        if (have_previous) std::memcpy(cycle[m++], previous, sizeof(int32_t) * z);
        int32_t* current = stabs[reached];
        mix_consensus_into(cycle, m, current, excl);
        // The previous consensus was among the inputs, so a strict consensus can only keep or lose
        // its groups; equal node counts therefore mean the same tree. With node counts 20, 17 and
        // 17 over three cycles, the third is stable. Until then the same entry of stabs is
        // overwritten.
        if (have_previous && current[nt] == previous[nt]) {
            have_previous = false;  // the next cycle starts afresh
            if (++reached == S) break;
        } else {
            std::memcpy(previous, current, sizeof(int32_t) * z);
            have_previous = true;
        }
    }
    clear_progress_line();
    int32_t* super = mem_tree[T0];
    if (!first_decides) {
        if (S == 0) {
            mix_consensus_into(mem_tree + T0, random_mixes, super, excl);
        } else {
            if (report_status) {
                // The average is an integer division: 40 mixes for 3 stabilisations are reported
                // as 13.
                print_message("Stabilized", int_to_str(S), "times (average:", int_to_str(mixes / S),
                              "randomizations to stability)");
                print_strings("Partial Nodes: ");
                for (int s = 0; s < S; ++s) {
                    if (s) print_strings(", ");
                    print_strings(int_to_str(mix_groups_of(stabs[s])));
                }
            }
            mix_consensus_into(stabs, S, super, excl);
            if (report_status)
                print_strings(". Final nodes: ", int_to_str(mix_groups_of(super)), "\n");
        }
    }
    // Restored here, ahead of the scope's end, so that storing and drawing run under the user's
    // own setting.
    collapse_consensuses = scope.collapse;
    if (report_status && !isconslike) {
        bool any = false;
        for (int t = 0; t < nt; ++t) {
            if (excl[t] > 0) misstax[t] = 0;
            any = any || misstax[t];
        }
        if (any) {
            print_newline();
            print_strings("NOTE: some taxa have undefined positions:\n");
            print_mix_taxa(misstax, 5, 6);
            print_strings("Eliminating taxa with undefined positions may improve resolution\n");
        }
    }
    // Removes the mix trees from the count, but slot T0 still holds the supertree: storing counts
    // that slot again, and drawing reads it where it lies.
    trees_in_mem = T0;
    scope.finished = true;
    if (store) {
        add_tree_slot("Super_tree", 1);
        print_message("Mixed trees as tree", int_to_str(T0));
        return;
    }
    std::snprintf(treetitle, sizeof treetitle, "Super-tree");
    draw_tree(super, nt);
}

}  // namespace zem
