// The per-tree routines of exclusive, constrained and diameter sectors: rounds of chunks that
// cover the tree, each analysed as a sector and put back better; passes over the unresolved
// groups of the tree constraint; and the one sector around a node the user names. Each keeps
// the whole tree's score from the counts where it can and runs TBR over the whole tree after
// accepted replacements. Scratch from the arena is given back before returning.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/sector_select.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "search/xmult_settings.h"
#include "trees/random_order.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstring>
#include <utility>

namespace zem {

// Loads a tree into the working vector anx, has one sector or several in turn set up, analysed and
// re-inserted, and carries a running score through the outcomes. The two globals link the
// exclusive driver to its rounds: it writes the chunk count before a round and afterwards reads
// whether a sector was replaced. ntax is shared with the set-up and is the sector's terminal count
// while reduced data are in force. ramwasat must be set before a sector is set up, since
// re-insertion gives arena memory back to that mark.
int serial_xss_numchunks = 0, did_serial_changes = 0;

namespace {

void sector_kind_copy(const int32_t* src, int32_t* dst) {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(hinod));
}

// The chunk count and target size of one exclusive round (refusals as the division's).
void xss_round_size(int& k, int& t) {
    // With xss_addroot the limit is one chunk lower, and a request for exactly MAX_CHUNKS is
    // lowered to it instead of being refused.
    const int top = xss_addroot ? MAX_CHUNKS - 1 : MAX_CHUNKS;
    if (k == MAX_CHUNKS && xss_addroot) k = MAX_CHUNKS - 1;
    // Varied sizes below the limit need no refusal here, because the clamp further down lifts a
    // count of 0 or 1 to 2.
    if (serial_xss_use_even_sizes || k >= MAX_CHUNKS - 1) {
        if (k <= 1) error_exit("Tree must be divided in at least 2 chunks");
        if (k > MAX_CHUNKS) error_exit("Can't divide in more than", int_to_str(MAX_CHUNKS), "parts");
    }
    if (!serial_xss_use_even_sizes) {
        // The count varies by about a tenth, and by at least 1: below the limit, k = 25 gives d =
        // 2 and so 23 or 27.
        int d = k >= MAX_CHUNKS - 1 ? 6 : k / 10;
        if (d == 0) d = 1;
        const int changed = std::rand() % 2 ? k + d : k - d;
        k = std::clamp(changed, 2, top);
        t = ntax / k;
        // Too many chunks for the tree lowers k until the average reaches 10: with ntax 200 and k
        // 27, 200 / 27 is 7, so k falls to 20.
        if (t <= 9) {
            if (changed <= 2)
                k = 2;
            else
                while (ntax / k <= 9 && k > 2) --k;
        }
    }
    t = ntax / k;
    // With varied sizes this is reached only when even two chunks are too small: 19 terminals give
    // 9 and are refused, 20 give 10. Even sizes keep the requested k, so 100 terminals in 11
    // chunks are refused too.
    if (t <= 9) error_exit("Can't divide tree in chunks of less than 10 nodes");
    expected_ntax = nodz;
}

}  // namespace

// One round. The tree is divided once, at the start, and the chunks are then searched in turn on
// the tree as earlier replacements left it, so the chunk masks in nodzx64bits must follow nodes
// that re-insertion moves. Returns the score of the tree left in the caller's vector.
double sector_search_xss_serial(int user, int32_t* tree, int tbr_flag) {
    did_serial_changes = 0;
    int k = serial_xss_numchunks, t = 0;
    xss_round_size(k, t);
    int max, min;
    chunk_size_bounds(chunk_variant::serial_xss, t, serial_xss_use_even_sizes != 0, &max, &min);
    if (tree != anx) schgettree(tree);
    double cur = tree_score(anx, 1);
    if (user && ss_recurse_level == 0) grand_overall_bestscore = cur;
    if (tree != anx) sector_kind_copy(anx, tree);
    chunk_terminal_counts();
    const int internal = hinod - ntax;
    const int kept_seed = ranseed;
    // The seed setting is changed for this one ordering and put back. waglist holds the random
    // node order only until the division is made; the sector lists then reuse it.
    ranseed = -1;
    random_order_masked(internal, waglist, 0, nullptr);
    ranseed = kept_seed;
    chunk_division chunks;
    divide_chunks(nodzx64bits, chunks, k, t, max, min, chunk_min_decay(chunk_variant::serial_xss),
                  xss_addroot != 0, waglist, internal);

    char* const base = sector_memory_base();
    int32_t* counters_before = sector_counter_snapshot();
    // Marked after the counter snapshot, so that giving memory back at re-insertion leaves the
    // snapshot in place for the next chunk.
    ramwasat = ram_low_mark();
    int changes = 0, kept_sister = -1;
    uint64_t kept_mask = 0;
    for (int i = 0; i < chunks.count && !userstop; ++i) {
        if (chunks.size[i] >= ntax / 2) continue;
        anc_to_lrs(anx);
        // Re-insertion may have put another node where the last chunk's root was.
        if (kept_sister >= 0) nodzx64bits[sis[kept_sister]] = kept_mask;
        int root = chunks.root[i];
        // The root has no sister, yet sis[root] is read below, so the node beside terminal 0
        // stands in for it.
        if (root == ntax) root = sis[0];
        int borders = 0;
        const int len = list_chunk_as_sector(nodzx64bits, i, root, &borders);
        // The 1 is the top node, which counts as a terminal of the sector beside its borders.
        // Fewer than five terminals are not searched.
        expected_ntax = 1 + borders;
        kept_sister = sis[root];
        kept_mask = nodzx64bits[kept_sister];
        if (expected_ntax <= 4) continue;
        // Shrinks an oversized sector by turning the parent of two sister borders into a border
        // itself, one terminal fewer each time. With ntax 100, a sector of 61 needs 11 merges to
        // reach 50. Passes repeat because a new border may pair with its own sister; a pass
        // without a merge ends the attempt.
        while (expected_ntax > ntax / 2) {
            bool merged = false;
            for (int j = 1; j < len && expected_ntax > ntax / 2; ++j) {
                const int x = waglist[j];
                if (deslist[x] != 2 || deslist[sis[x]] != 2 || deslist[anx[x]] != 0) continue;
                deslist[sis[x]] = 0;
                deslist[x] = 0;
                deslist[anx[x]] = 2;
                --expected_ntax;
                merged = true;
            }
            if (!merged) break;
        }
        sector_user_flag = user;
        // Refreshed for each sector, so that a rejection is scored against the counters as they
        // stood just before it.
        sector_read_counters(counters_before);
        below_was = -1;
        if (!setup_sector(root, len)) {
            sector_not_selected();
            continue;
        }
        const sector_outcome o = analyse_and_reinsert_sector(user);
        const int n = o.n;
        const bool counts = o.counts;
        if (o.replaced) {
            did_serial_changes = 1;
            const int now_top = below_was_replacement();
            // When another node now stands at the sector's top, the two masks are exchanged so
            // that the chunk mark stays with the position in the tree.
            if (now_top != below_was) std::swap(nodzx64bits[below_was], nodzx64bits[now_top]);
            bool kept;
            // The returned score becomes current whether or not kept is set, but only kept
            // replacements count towards the closing TBR. did_serial_changes is set by any
            // replacement.
            const double now = sector_accepted_score(cur, n, counts, true, &kept);
            if (kept) ++changes;
            overall_bestscore = std::min(overall_bestscore, now);
            cur = now;
        } else {
            cur = sector_rejected_score(cur, counts, counters_before);
        }
        if (user && ss_recurse_level == 0)
            grand_overall_bestscore = std::min(grand_overall_bestscore, cur);
        search_report(cur, 0);
    }
    // tbr_flag only permits this search: a round without a kept replacement skips it.
    if (changes > 0 && !userstop && tbr_flag) {
        curalg = ALG_TBR;
        cur = tbr_swap(anx, 0, 0);
        curalg = ALG_SECT;
    }
    if (tree != anx) sector_kind_copy(anx, tree);
    release_sector_memory(base);
    ramwasat = nullptr;
    return cur;
}

double sector_search_xss(int32_t* tree) {
    if (ntax <= 9) return tree_score(tree, 1);
    const int rounds = serial_xss_numrounds;
    const int user = use_user_ss_insts;
    const double step =
        static_cast<double>(serial_xss_chunkend - serial_xss_chunkbeg) / rounds;
    // The added half makes the cast round to the nearest count. From 10 to 20 in 3 rounds, x is
    // 10.5, 13.83 and 17.17, giving 10, 13 and 17; the end value itself is not reached.
    double x = serial_xss_chunkbeg + 0.5;
    int changed_rounds = 0;
    bool ran = false;
    double score = 0;
    for (int i = 0; i < rounds && !userstop; ++i) {
        serial_xss_numchunks = static_cast<int>(x);
        x += step;
        int flag = 0;
        // Permits whole-tree TBR in the last round, and in a round that starts when the number of
        // changed rounds so far is a multiple of serial_xss_tbr_freq. With 3, unchanged rounds in
        // between do not advance the count.
        if (ssglobaltbr || ss_large_globaltbr) {
            if (i == rounds - 1)
                flag = 1;
            else if (changed_rounds > 0 && changed_rounds % serial_xss_tbr_freq == 0)
                flag = 1;
        }
        score = sector_search_xss_serial(user, tree, flag);
        ran = true;
        changed_rounds += did_serial_changes;
    }
    use_user_ss_insts = user;
    return ran ? score : tree_score(tree, 1);
}

double sector_search_dss(int32_t* tree) {
    double cur = tree_score(tree, 1);
    if (ntax <= 5) return cur;
    const int user = use_user_ss_insts;
    char* const base = sector_memory_base();
    // Only one sector is analysed and no snapshot is held, so the mark can be the base itself.
    ramwasat = base;
    if (tree != anx) schgettree(tree);
    if (user && ss_recurse_level == 0) grand_overall_bestscore = cur;
    sector_user_flag = user;
    below_was = -1;
    if (!select_dss_sector()) {
        ram_release_low(base);
        ramwasat = nullptr;
        if (tree != anx) schgettree(tree);
        return cur;
    }
    const sector_outcome o = analyse_and_reinsert_sector(user);
    const int n = o.n;
    if (o.replaced) {
        bool kept;
        cur = sector_accepted_score(cur, n, o.counts, true, &kept);
        overall_bestscore = std::min(overall_bestscore, cur);
    }
    if (user && ss_recurse_level == 0)
        grand_overall_bestscore = std::min(grand_overall_bestscore, cur);
    search_report(cur, 0);
    if (tree != anx) sector_kind_copy(anx, tree);
    release_sector_memory(base);
    ramwasat = nullptr;
    // Taken from the outcome because ntax is the whole tree's count again after re-insertion.
    dss_sizewas = o.terminals;
    use_user_ss_insts = user;
    return cur;
}

namespace {

// The group sizes, last members and child counts of the tree constraint, and the groups
// unresolved enough to be sectors; returns their number.
int css_candidate_groups(int k_nodes) {
    for (int v = ntax; v < hinod; ++v) {
        nodfork[v] = 0;
        realtreesize[v] = tnodsize[v];
    }
    if (is_float_constree) css_candidate_nodes();
    // Entry ntax of the constraint holds its node count, not an ancestor, and a zero entry has no
    // ancestor to credit.
    for (int i = 0; i < k_nodes; ++i)
        if (i != ntax && hardconst[i]) ++nodfork[hardconst[i]];
    for (int i = 0; i < ntax; ++i) {
        if (!hardconst[i]) continue;
        // Climbs from each constrained terminal to the root. Terminals come in ascending order, so
        // the last write leaves a group's highest member; the root is counted before the loop
        // stops.
        for (int a = hardconst[i];; a = hardconst[a]) {
            constsectlast[a] = i;
            ++constsectsize[a];
            if (a == ntax) break;
        }
    }
    int count = 0;
    // All limits are strict: with ntax 100 and ssminfork 10, a group needs 11 to 48 children, and
    // fewer than ssmaxfork.
    for (int j = ntax; j < k_nodes; ++j)
        if (ssminfork < nodfork[j] && nodfork[j] < ssmaxfork && nodfork[j] < ntax / 2 - 1)
            constsectlist[count++] = j;
    return count;
}

// Under asymmetric costs the sector reaches the root: a constraint made of the path from the
// group up to the sector's root keeps the group's place while the group is resolved. True when
// it was put in force (the caller gives back the tree constraint and both switches).
bool css_asymmetric_constraint(int32_t* fake) {
    const int e = nodtosect[sankoff_asymmetric_entry_point];
    const int n = ntax;
    // An entry point hanging directly from the root has no path in between to preserve.
    if (sectree[e] == n) return false;
    use_constraints = 1;
    use_treeconstraints = 1;
    // Internal nodes start flagged for removal, and the climb below clears the flags on the path.
    // With n = 5, the nodes are 0 to 8; for a path 7, 6, 5 only node 8 collapses.
    for (int i = 2 * n - 2; i >= 0; --i) {
        fake[i] = sectree[i];
        lineof[i] = i >= n ? 1 : 0;
    }
    for (int a = e;; a = fake[a]) {
        lineof[a] = 0;
        if (a == n) break;
    }
    {
        packed_counts_scope scope;
        const int kept_root = root;
        // renumber_tree runs with root set to the last node index of a binary tree of n terminals;
        // the old value is needed again afterwards.
        root = 2 * n - 2;
        renumber_tree(fake, lineof);
        root = kept_root;
    }
    hardconst = hardconstis = fake;
    tree_constraint_sizes();
    return true;
}

}  // namespace

double sector_search_css(int32_t* tree) {
    if (!use_treeconstraints || !hardconst)
        error_exit("Can't run constrained sectorial searches without tree constraints");
    if (tree != anx) schgettree(tree);
    double cur = tree_score(anx, 1);
    if (ntax < 8) return cur;
    const bool asym = have_asymmetric || have_asym_nuclei;
    const int user = use_user_ss_insts;
    char* const base = sector_memory_base();
    // Index ntax of the constraint vector gives its node count, which bounds the group arrays.
    const int k_nodes = hardconst[ntax];
    constsectsize = ram_low_array_zero<int32_t>(static_cast<uint64_t>(k_nodes) + 1);
    constsectlast = ram_low_array<int32_t>(static_cast<uint64_t>(k_nodes) + 1);
    constsectlist = ram_low_array<int32_t>(static_cast<uint64_t>(k_nodes - ntax) + 1);
    realtreesize = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    int32_t* fake = asym ? ram_low_array<int32_t>(2 * static_cast<uint64_t>(ntax)) : nullptr;
    int32_t* counters_before = sector_counter_snapshot();
    // Set after the group arrays, fake and the snapshot, which must outlive every re-insertion of
    // the passes.
    ramwasat = ram_low_mark();
    anc_to_lrs(anx);
    make_nodlist(nodlist);
    const int candidates = css_candidate_groups(k_nodes);

    // The tree constraint is off while groups are searched and is switched on only around
    // whole-tree TBR. The entry check guarantees it was on, so it is set back to 1 at the end.
    use_treeconstraints = 0;
    if (user && ss_recurse_level == 0) grand_overall_bestscore = cur;
    int subs = 0, idle = 0, passes = 0;
    const bool run = ssnumrounds >= 1 && !userstop;
    while (run) {
        int gains = 0;
        for (int c = 0; c < candidates && !userstop; ++c) {
            sector_user_flag = user;
            sector_read_counters(counters_before);
            below_was = -1;
            if (!select_css_sector(constsectlist[c])) {
                sector_not_selected();
                continue;
            }
            const int kept_uc = use_constraints, kept_utc = use_treeconstraints;
            int32_t* const kept_hard = hardconst;
            int32_t* const kept_hardis = hardconstis;
            const bool temp = asym && css_asymmetric_constraint(fake);
            // Both values are read before re-insertion, while ntax still belongs to the sector. A
            // sector built in place has overwritten the whole tree's sets, so its score cannot
            // come from counts.
            const int n = ntax;
            const bool counts = !sector_in_place;
            const int r = analyse_sector(user);
            // The path constraint uses the sector's numbering and must be withdrawn before the
            // whole tree returns.
            if (temp) {
                hardconst = kept_hard;
                hardconstis = kept_hardis;
                use_constraints = kept_uc;
                use_treeconstraints = kept_utc;
            }
            sector_check_whole_tree_search();
            reinsert_sector(user);
            ++sectors_analysed;
            if (r) {
                ++sectors_accepted;
                bool kept;
                double now = sector_accepted_score(cur, n, counts, true, &kept);
                if (kept) {
                    ++subs;
                    const bool large = n >= ssgotodrift || (ssgotocomb > 0 && n >= ssgotocomb);
                    // subs counts kept replacements since the last whole-tree TBR and is at least
                    // 1 here, so an interval of 0 never triggers one. The sector's size decides
                    // which interval applies.
                    if ((subs == ssglobaltbr && n < ssgotodrift) ||
                        (subs == ss_large_globaltbr && large)) {
                        curalg = ALG_TBR;
                        use_treeconstraints = 1;
                        // Sector work reused the constraint arrays, so they are rebuilt before TBR
                        // relies on them.
                        sector_constraints_again();
                        subs = 0;
                        now = tbr_swap(anx, 0, 0);
                        use_treeconstraints = 0;
                        curalg = ALG_SECT;
                    }
                    overall_bestscore = std::min(overall_bestscore, now);
                    cur = now;
                    ++gains;
                    idle = 0;
                    // The working tree has changed, so its links, node list and sizes are renewed
                    // before the next group. The candidate list stays, as it depends on the
                    // constraint's forks.
                    anc_to_lrs(anx);
                    make_nodlist(nodlist);
                    if (is_float_constree)
                        css_candidate_nodes();
                    else
                        for (int v = ntax; v < hinod; ++v) realtreesize[v] = tnodsize[v];
                }
            } else {
                cur = sector_rejected_score(cur, counts, counters_before);
            }
            if (user && ss_recurse_level == 0)
                grand_overall_bestscore = std::min(grand_overall_bestscore, cur);
            search_report(cur, 0);
        }
        ++passes;
        // A gain resets idle, so the passes end after two in a row without one, even if
        // ssnumrounds allows more.
        if (gains == 0) ++idle;
        if (passes >= ssnumrounds || userstop || idle > 1) break;
    }
    use_treeconstraints = 1;
    sector_constraints_again();
    // Covers kept replacements that no interval TBR has followed yet.
    if (run && subs > 0 && !userstop && (ssglobaltbr > 0 || ss_large_globaltbr > 0)) {
        curalg = ALG_TBR;
        cur = tbr_swap(anx, 0, 0);
        curalg = ALG_SECT;
    }
    release_sector_memory(base);
    // These pointed into the arena memory just released.
    constsectsize = constsectlast = constsectlist = realtreesize = nullptr;
    ramwasat = nullptr;
    if (tree != anx) sector_kind_copy(anx, tree);
    use_user_ss_insts = user;
    return cur;
}

}  // namespace zem
