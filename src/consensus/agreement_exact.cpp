// The exact agreement-subtree computation: bounds and early decisions for every consensus node,
// the closed rule for trichotomies, and the branch and bound over the children of larger
// polytomies with its test of whether all listed trees agree on the children kept. Prints
// only progress and the note on memory for clippings.
#include "consensus/agreement_state.h"
#include "consensus/pruned_consensus.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

// An upper bound on the taxa kept below each node, replaced by the exact size once the node is
// solved.
int32_t* mast_size = nullptr;
int32_t* mast_lower = nullptr;
// A count of 0 means undecided. A decided node that loses nothing has count 1 and a list holding a
// single zero.
clip_combo_rec* clip_combos = nullptr;
// For each node with more than two children, one clipping in k - 1 entries, padded with -1; null
// for other nodes.
int32_t** oneclipset = nullptr;
int use_quick_guide = 0;
int storemoreclips = 0;
// With 1 a branch must promise more than the best size, with 0 equality is enough.
int mast_slack = 1;
int bestmast = 0;
int clipstodo = 0, clipsdone = 0, passeshere = 0, groups_to_do = 0, groups_done = 0;
// The children of the polytomy being solved, by falling size. isin follows positions in this
// array, while isfix is indexed by node number.
int32_t* deli = nullptr;
uint8_t* isin = nullptr;
uint8_t* isfix = nullptr;
char* mast_bounds_mark = nullptr;

namespace {

// The polytomy being solved.
struct polytomy_search {
    int node = 0;
    int k = 0;
    int R = 0;     // taxa of the children kept
    int kept = 0;  // children kept
    bool approx = false;
    int32_t* rest = nullptr;  // rest[p]: sizes of the children after position p
    int32_t* stamp = nullptr;
    int stamp_now = 0;
};
polytomy_search poly;
// The combinations found at the polytomy being solved, claimed as one arena block at its end.
std::vector<uint32_t> combo_area;
uint32_t combo_count = 0;

// An empty request still claims one word, so that the record has a block to point to.
uint32_t* claim_combo_block(const uint32_t* data, size_t n) {
    uint32_t* block = ram_low_array<uint32_t>(n ? n : 1);
    if (n) std::memcpy(block, data, sizeof(uint32_t) * n);
    return block;
}

void set_first_clipping(int node, const int32_t* clipped, int n) {
    int32_t* one = oneclipset[node];
    if (!one) return;
    for (int i = 0; i < mast_nodfork[node] - 1; ++i) one[i] = -1;
    for (int i = 0; i < n; ++i) one[i] = clipped[i];
}

// Clippings of one child each (a node with three children): count of them in order.
void set_child_clippings(int node, const int32_t* children, int count) {
    // At most three clippings of two words fit. Children 12 and 15 are stored as 1, 12, 1, 15, and
    // the first also becomes the single clipping.
    uint32_t data[6];
    for (int i = 0; i < count; ++i) {
        data[2 * i] = 1;
        data[2 * i + 1] = static_cast<uint32_t>(children[i]);
    }
    clip_combos[node] = clip_combo_rec{static_cast<uint32_t>(count),
                                       claim_combo_block(data, 2 * static_cast<size_t>(count))};
    set_first_clipping(node, children, 1);
}

int mast_child_at(int node, int i) {
    // i must be below the number of children, as the walk does not look for the end of the list.
    int c = mast_first[node];
    while (i-- > 0) c = mast_next[c];
    return c;
}

// Is every listed tree, restricted to the taxa in curmismsk, the same as the reference tree
// inside the polytomy? Every kept child is climbed from: the children made certain by the
// approximate heuristic may lie beyond position p and still form groups of their own.
bool tree_keeps_children(int i, int p, int compared, int total) {
    const int32_t* tree = mem_tree[i];
    int v = poly.node;
    int T = trees_in_mem;
    for (int h = 0; h < nitgs; ++h) mast_groups[h].seen = 0;
    ++poly.stamp_now;
    int P = v == nt ? nt : gotogroup[i][v - nt];
    auto node_of = [&](int c) { return c < nt ? c : gotogroup[i][c - nt]; };
    for (int q = 0; q < poly.k; ++q) {
        if (q > p && !isin[q]) continue;
        int c = deli[q];
        int x = node_of(c);
        uint32_t s = 1;
        if (c >= nt) {
            int g = gpis[i][x - nt];
            mast_groups[g].seen = 1;
            // A child's own group needs no comparison. Setting its count to the number of stored
            // trees, which compared cannot exceed, keeps it from failing the check at the end.
            mast_groups[g].count = static_cast<uint32_t>(T);
            s = mast_groups[g].size;
        }
        // Ancestors adding no kept taxon agree by definition.
        for (int a = tree[x]; a != P && a != nt; a = tree[a]) {
            int g = gpis[i][a - nt];
            if (mast_groups[g].size != s) break;
            mast_groups[g].count = static_cast<uint32_t>(T);
        }
    }
    for (int q = 0; q < poly.k; ++q) {
        if (!isin[q]) continue;
        int x = node_of(deli[q]);
        if (x == P) continue;
        for (x = tree[x];; x = tree[x]) {
            // The rest of the way to P was covered from an earlier child.
            if (poly.stamp[x] == poly.stamp_now) break;
            poly.stamp[x] = poly.stamp_now;
            if (x != nt) {
                int g = gpis[i][x - nt];
                int size = static_cast<int>(mast_groups[g].size);
                if (size >= 2 && size < total) {
                    // A group with no counterpart in the reference under the mask is a
                    // disagreement, except when the tree is the reference itself.
                    int h = find_reference_masked(g);
                    if (h < 0) {
                        if (i != mast_reference) return false;
                    } else if (!mast_groups[h].seen) {
                        mast_groups[h].seen = 1;
                        ++mast_groups[h].count;
                    }
                }
            }
            if (x == P || x == nt) break;
        }
    }
    // The reference is the first listed tree, so it comes first and gives the groups it meets a
    // count of 1. The next tree is checked with compared at 2, and a group it lacks still has 1
    // and fails.
    if (i == mast_reference) return true;
    for (int h = 0; h < nitgs; ++h) {
        int size = static_cast<int>(mast_groups[h].size);
        int count = static_cast<int>(mast_groups[h].count);
        if (size >= 2 && size < total && count > 0 && count < compared) return false;
    }
    return true;
}

// Group sizes must be taken from the current mask before the trees are compared. total is the
// number of taxa kept, so a group of that size covers the whole kept set and is not informative.
bool kept_children_agree(int p) {
    mask_group_sizes();
    for (int g = 0; g < mast_gcount; ++g) mast_groups[g].count = 0;
    int total = 0;
    for (int w = 0; w < mast_words; ++w) total += std::popcount(curmismsk[w]);
    for (int q = 0; q < poly.k; ++q) {
        int c = deli[q];
        if (c < nt || (q > p && !isin[q])) continue;
        int g = gpis[mast_reference][gotogroup[mast_reference][c - nt] - nt];
        mast_groups[g].count = static_cast<uint32_t>(trees_in_mem);
    }
    int compared = 1;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (tree_listed[i] < 1) continue;
        if (!tree_keeps_children(i, p, compared, total)) return false;
        ++compared;
    }
    return true;
}

// Records the kept set (positions with isin set); p is the last decided position.
void record_kept_set(int p, bool forced) {
    int v = poly.node, k = poly.k;
    auto append = [&] {
        uint32_t n = 0;
        size_t at = combo_area.size();
        combo_area.push_back(0);
        for (int q = 0; q < k; ++q)
            if (!isin[q]) {
                combo_area.push_back(static_cast<uint32_t>(deli[q]));
                ++n;
            }
        combo_area[at] = n;
        ++combo_count;
    };
    // A larger set makes the stored combinations worthless, so the area is emptied and restarted.
    // The clipped children are the positions not kept; a set of equal size is only appended, and
    // only while more clippings are stored.
    if (poly.R > bestmast) {
        bestmast = poly.R;
        int32_t* one = oneclipset[v];
        int n = 0;
        for (int q = 0; q < k; ++q)
            if (!isin[q]) one[n++] = deli[q];
        for (; n < k - 1; ++n) one[n] = -1;
        combo_area.clear();
        combo_count = 0;
        append();
        // This may switch storemoreclips off in the middle of a search, after which ties are no
        // longer appended.
        check_clip_memory(combo_area.size() * sizeof(uint32_t));
        return;
    }
    if (!storemoreclips) return;
    // In the exact search, two children kept at position 1 can only be the two largest, which
    // solve_polytomy has already recorded by force.
    if (!forced && poly.kept == 2 && p + 1 == 2) return;  // the first solution again
    append();
    check_clip_memory(combo_area.size() * sizeof(uint32_t));
}

// Whether the search below position p can still reach a set worth recording.
bool mast_search_worthwhile(int p) {
    // With 6 taxa kept, 3 still to come and a best of 9, reach is 9: the branch is dropped with
    // slack and followed without it.
    int reach = poly.R + poly.rest[p];
    return mast_slack ? reach > bestmast : reach >= bestmast;
}

// Branches on the child at position p, first kept and then left out. On return isin, the mask and
// the totals in poly are as they were on entry.
void search_kept_children(int p) {
    int c = deli[p];
    int size = mast_size[c];
    // A fixed child was counted before the search began, so there is no branch to open and nothing
    // to add.
    if (isfix[c]) {
        if (p + 1 < poly.k && mast_search_worthwhile(p)) search_kept_children(p + 1);
        if (poly.R >= bestmast) record_kept_set(p, false);
        return;
    }
    isin[p] = 1;
    mark_subtree_taxa(c);
    poly.R += size;
    ++poly.kept;
    if (++passeshere >= 1500) {
        passeshere = 0;
        report_progress(clipsdone, clipstodo, "Computing");
    }
    // Two children cannot disagree, so the test starts with the third. A set that fails is not
    // extended, because adding children cannot remove the conflict.
    if (poly.kept <= 2 || kept_children_agree(p)) {
        if (p + 1 < poly.k && mast_search_worthwhile(p)) search_kept_children(p + 1);
        // Recording waits until the deeper search is done: if a larger set was found there,
        // bestmast has passed R and this subset is not stored.
        if (poly.R >= bestmast) record_kept_set(p, false);
    }
    isin[p] = 0;
    unmark_subtree_taxa(c);
    poly.R -= size;
    --poly.kept;
    if (p + 1 < poly.k && mast_search_worthwhile(p)) search_kept_children(p + 1);
}

bool holds_taxon_in_play(int node) {
    if (node < nt) return !mask_has(basmismsk, node);
    for (int c = mast_first[node]; c >= 0; c = mast_next[c])
        if (holds_taxon_in_play(c)) return true;
    return false;
}

}  // namespace

// Falls back to a single subtree when the pending bytes would leave less than 12 bytes per node
// free: with nodz at 1000, 12000 bytes must remain.
void check_clip_memory(uint64_t pending) {
    if (!storemoreclips) return;
    uint64_t free = ram_free_bytes();
    // Testing free >= pending first keeps the unsigned subtraction from wrapping.
    if (free >= pending && free - pending >= 12ull * static_cast<uint64_t>(nodz)) return;
    clear_progress_line();
    storemoreclips = 0;
    // Slack returns together with the single mode, since searching for ties has no use once they
    // cannot be kept.
    mast_slack = 1;
    print_newline();
    print_message("Note: not enough memory to store all the clippings");
    print_message("Only one agreement subtree will be stored/listed");
    print_newline();
}

// clipped may be null when n is 0; the record then says that the node is decided and loses
// nothing.
void set_single_clipping(int node, const int32_t* clipped, int n) {
    uint32_t* block = ram_low_array<uint32_t>(static_cast<uint64_t>(n) + 1);
    block[0] = static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) block[i + 1] = static_cast<uint32_t>(clipped[i]);
    clip_combos[node] = clip_combo_rec{1, block};
    set_first_clipping(node, clipped, n);
}

// Sets the bounds from the tips upwards and decides the nodes where the bounds alone settle the
// choice. A second loop then handles ties at nodes with three children, which need exact bounds
// for the children.
void prepare_mast_bounds() {
    uint64_t z = static_cast<uint64_t>(nodz);
    mast_size = ram_low_array<int32_t>(z);
    mast_lower = ram_low_array<int32_t>(z);
    clip_combos = ram_low_array_zero<clip_combo_rec>(z);
    isfix = ram_low_array_zero<uint8_t>(z);
    mast_nodfork = ram_low_array<int32_t>(z);
    mast_first = ram_low_array<int32_t>(z);
    mast_next = ram_low_array<int32_t>(z);
    poly.rest = ram_low_array<int32_t>(z);
    poly.stamp = ram_low_array_zero<int32_t>(z);
    poly.stamp_now = 0;
    for (int t = 0; t < nt; ++t) mast_size[t] = mast_lower[t] = 1;
    mast_inner = ascending_child_lists(mast_tree, mast_first, mast_next, mast_nodfork, mast_nodes);
    oneclipset = ram_low_array_zero<int32_t*>(z);
    for (int i = 0; i < mast_inner; ++i) {
        int v = mast_nodes[i];
        int k = mast_nodfork[v];
        if (k <= 2) continue;
        // At least one child stays, so k - 1 entries hold any clipping.
        oneclipset[v] = ram_low_array<int32_t>(static_cast<uint64_t>(k - 1));
        for (int j = 0; j < k - 1; ++j) oneclipset[v][j] = -1;
    }
    check_clip_memory(0);
    bool clipped_any = false;
    for (int i = mast_inner - 1; i >= 0; --i) {
        int v = mast_nodes[i];
        int k = mast_nodfork[v];
        // low1 and low2 collect the two largest lower bounds; m is the first child with the
        // smallest upper bound, minup.
        int up = 0, low = 0, low1 = -1, low2 = -1, minup = -1, m = -1;
        for (int c = mast_first[v]; c >= 0; c = mast_next[c]) {
            up += mast_size[c];
            low += mast_lower[c];
            if (mast_lower[c] > low1) {
                low2 = low1;
                low1 = mast_lower[c];
            } else if (mast_lower[c] > low2) {
                low2 = mast_lower[c];
            }
            if (m < 0 || mast_size[c] < minup) {
                minup = mast_size[c];
                m = c;
            }
        }
        if (minfork[v] == k) {
            mast_size[v] = up;
            mast_lower[v] = low;
            set_single_clipping(v, nullptr, 0);
        } else if (k <= 2) {
            mast_size[v] = up;
            mast_lower[v] = low;
        } else {
            // Here at least one child must go, so the upper bound gives up the smallest, while any
            // two children agree and supply the lower bound. Upper/lower bounds of 9/8, 5/4 and
            // 3/3 give 17 - 3 = 14 and 8 + 4 = 12.
            mast_size[v] = up - minup;
            mast_lower[v] = low1 + low2;
            // If the smallest child at its best stays below the second-best guarantee, it is the
            // one to drop. In the example just above, 3 < 4 decides for it.
            if (k == 3 && minup < low2) {
                set_single_clipping(v, &m, 1);
                clipped_any = true;
                if (storemoreclips) mast_size[m] = mast_lower[m] = 0;
            }
        }
    }
    if (clipped_any && (use_quick_guide & 2)) {
        // Children clipped above carry size 0. Their taxa go into the mask, so that the heuristic
        // does not count them; for an inner node they are found by climbing from each taxon.
        for (int v = 0; v < mast_tree[nt]; ++v) {
            if (v == nt || mast_size[v] != 0 || (v < nt && mast_tree[v] == 0)) continue;
            if (v < nt)
                mask_set(basmismsk, v);
            else
                for (int t = 0; t < nt; ++t) {
                    if (mast_tree[t] == 0) continue;
                    for (int a = mast_tree[t]; a != nt; a = mast_tree[a])
                        if (a == v) {
                            mask_set(basmismsk, t);
                            break;
                        }
                }
        }
    }
    for (int i = 0; i < mast_inner; ++i) {
        int v = mast_nodes[i];
        if (mast_nodfork[v] != 3 || clip_combos[v].count) continue;
        int ch[3] = {mast_child_at(v, 0), mast_child_at(v, 1), mast_child_at(v, 2)};
        auto exact = [&](int c) { return mast_lower[c] == mast_size[c]; };
        // Three children of equal, exact size: any one may go, which gives three clippings.
        if (exact(ch[0]) && exact(ch[1]) && exact(ch[2]) && mast_size[ch[0]] == mast_size[ch[1]] &&
            mast_size[ch[1]] == mast_size[ch[2]]) {
            set_child_clippings(v, ch, 3);
            continue;
        }
        for (int x = 0; x < 3; ++x) {
            int y = x == 0 ? 1 : 0, zc = x == 2 ? 1 : 2;
            if (x == 2) std::swap(y, zc);  // (b, a) for the third child
            int X = ch[x], Y = ch[y], Z = ch[zc];
            // X is larger than both others for certain and those two tie, so either of them may
            // go. With X at least 6 and Y and Z exactly 4, the clippings are Y alone and Z alone.
            if (mast_lower[X] > mast_size[Y] && mast_lower[X] > mast_size[Z] && exact(Y) &&
                exact(Z) && mast_size[Y] == mast_size[Z]) {
                int pair[2] = {Y, Z};
                set_child_clippings(v, pair, 2);
                break;
            }
        }
    }
    bestmast = mast_size[nt];
}

// Keeps the two largest of three children, whose sizes must be final. Sizes 7, 4 and 6 give 13
// with the second child clipped. On ties for the place to lose, the alternatives are stored only
// under storemoreclips.
void solve_trichotomy(int node, int a, int b, int c) {
    int S[3] = {mast_size[a], mast_size[b], mast_size[c]};
    int ch[3] = {a, b, c};
    if (minfork[node] == 3) {
        mast_size[node] = S[0] + S[1] + S[2];
        set_single_clipping(node, nullptr, 0);
        return;
    }
    int x = 0;
    for (int i = 1; i < 3; ++i)
        if (S[i] > S[x]) x = i;
    int o1 = x == 0 ? 1 : 0, o2 = x == 2 ? 1 : 2;
    int y, z;
    if (S[o1] != S[o2]) {
        y = S[o1] > S[o2] ? o1 : o2;
        z = y == o1 ? o2 : o1;
    } else if (x == 2) {
        // For the third child as the largest, the tied pair is taken as second, then first, the
        // same order that prepare_mast_bounds uses.
        y = 1;
        z = 0;
    } else {
        y = o1;
        z = o2;
    }
    int X = ch[x], Y = ch[y], Z = ch[z];
    mast_size[node] = S[x] + S[y];
    if (S[x] == S[y] && S[y] == S[z]) {
        int order[3] = {X, Y, Z};
        if (storemoreclips)
            set_child_clippings(node, order, 3);
        else
            set_single_clipping(node, &X, 1);
    } else if (S[y] == S[z]) {
        int order[2] = {Y, Z};
        if (storemoreclips)
            set_child_clippings(node, order, 2);
        else
            set_single_clipping(node, &Y, 1);
    } else {
        set_single_clipping(node, &Z, 1);
    }
}

// Sorts the children by size, fixes those that a largest set must contain, records a first
// solution as the bound to beat, and lets search_kept_children look for better or equal sets. The
// combinations gather in combo_area and are copied to the arena at the end.
void solve_polytomy(int v) {
    int k = mast_nodfork[v];
    poly.node = v;
    poly.k = k;
    poly.approx = (use_quick_guide & 2) != 0;
    int total = 0, n = 0;
    for (int c = mast_first[v]; c >= 0; c = mast_next[c]) {
        // Largest first; equal sizes keep their child order.
        int at = n++;
        while (at > 0 && mast_size[deli[at - 1]] < mast_size[c]) {
            deli[at] = deli[at - 1];
            --at;
        }
        deli[at] = c;
        total += mast_size[c];
    }
    if (minfork[v] == k) {
        // Every listed tree has this very polytomy: all children stay.
        mast_size[v] = total;
        set_single_clipping(v, nullptr, 0);
        return;
    }
    poly.rest[k - 1] = 0;
    // Sizes 5, 4, 2, 1 give rest values 7, 3, 1, 0, the most that positions after p can still add.
    for (int p = k - 2; p >= 0; --p) poly.rest[p] = poly.rest[p + 1] + mast_size[deli[p + 1]];
    for (int q = 0; q < k; ++q) {
        isfix[deli[q]] = 0;
        isin[q] = 0;
    }
    // The largest child plus any other beats a set without it once it is no smaller than the rest
    // together. The second is fixed by a strict test: for 9, 5, 2, 1, 9 >= 8 and 5 > 3 fix both,
    // while for 9, 4, 3, 1 the second fails at 4 > 4 and stays open.
    if (mast_size[deli[0]] >= total - mast_size[deli[0]]) {
        isfix[deli[0]] = 1;
        if (mast_size[deli[1]] > total - mast_size[deli[0]] - mast_size[deli[1]])
            isfix[deli[1]] = 1;
    }
    poly.R = 0;
    poly.kept = 0;
    bestmast = 0;
    combo_area.clear();
    combo_count = 0;
    for (int w = 0; w < mast_words; ++w) curmismsk[w] = 0;
    int start = 0;
    if (!poly.approx) {
        for (int q = 0; q < 2 && isfix[deli[q]]; ++q) {
            isin[q] = 1;
            poly.R += mast_size[deli[q]];
            ++poly.kept;
            mark_subtree_taxa(deli[q]);
            start = q + 1;
        }
        if (k > 5) clipsdone += start == 0 ? 0 : (start == 1 ? 16 : 24);
        // The two largest children always agree: the first solution.
        uint8_t keep[2] = {isin[0], isin[1]};
        int keep_R = poly.R, keep_kept = poly.kept;
        isin[0] = isin[1] = 1;
        poly.R = mast_size[deli[0]] + mast_size[deli[1]];
        poly.kept = 2;
        record_kept_set(1, true);
        isin[0] = keep[0];
        isin[1] = keep[1];
        poly.R = keep_R;
        poly.kept = keep_kept;
    } else {
        // Children that still hold taxa after the heuristic are kept from the start and not
        // branched on, so the search can only add the others back.
        for (int q = 0; q < k; ++q) {
            int c = deli[q];
            isfix[c] = 0;
            if (!holds_taxon_in_play(c)) continue;
            isin[q] = 1;
            isfix[c] = 1;
            mark_subtree_taxa(c);
            poly.R += mast_size[c];
            ++poly.kept;
        }
        record_kept_set(k - 1, true);
    }
    if (start < k) search_kept_children(start);
    mast_size[v] = bestmast;
    // Storing may have been switched off during the search, so the present flag decides. In that
    // case only the first combination is copied: from 2, 8, 9, 1, 7 the first three words.
    uint32_t count = storemoreclips ? combo_count : (combo_count ? 1 : 0);
    size_t used = 0;
    if (count) {
        if (storemoreclips) {
            used = combo_area.size();
        } else {
            used = 1 + combo_area[0];
        }
    }
    clip_combos[v] = clip_combo_rec{count, claim_combo_block(combo_area.data(), used)};
    // The flags are cleared for the next polytomy, which uses the same arrays.
    for (int q = 0; q < k; ++q) {
        isfix[deli[q]] = 0;
        isin[q] = 0;
    }
}

}  // namespace zem
