// Rebuilding: the clip of a random set of terminals or small clades, their re-adding and the
// swap of the result, the loop that keeps the trees found and alternates with hybridization,
// and the command "rebuild" with its options and settings report.
#include "search/schsup/rebuild.h"
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/search/lmsearch.h"
#include "search/complete.h"
#include "search/fuse.h"
#include "search/hybrid.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/xmult_settings.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

// Searches for better trees by perturbing one working tree over and over, each cycle starting from
// the tree the last one left unless a reset or a new round puts another in its place. The command
// and its options only fill the shared settings below; rebuild_loop reads them, calls
// rebuild_cycle for each score, and decides whether the result enters the list. When hybridization
// is on, a full round of cycles gathers a sample, which hybridize_trees combines before the next
// round starts from one of the survivors. Within a cycle the tables lef, rig, sis and tnodsize
// describe the working tree, so clipping must update them together with the ancestor array.
int rebuild_cycles = 4000, rebuild_maxclip = 20, rebuild_abs_clips = 0, rebuild_abs_min = 0;
int rebuild_abs_max = 1, rebuild_maxsz = 10, rebuild_ancestors_first = 1, rebuild_reset = 500;
int rebuild_numhybrid = 6, rebuild_samplesize = 50, rebuild_keepalltrees = 0;
int rebuild_dumpexcess = 1;
// A give-up score of 0 means the search has no target; the tests for it all ask for a value above
// 0.
double excess_to_reset = 5.0, rebuild_giveupscore = 0;
int rebuildsdone = 0, hybrid_cycles_done = 0;
// Runs parallel to the tree list, one score per slot, so whatever moves or replaces a tree in the
// list must do the same to its score.
double* rebuild_scores = nullptr;

namespace {

// Counts cycles over all rounds of one rebuild_loop call, while the loop's own counter starts
// again with each round.
int64_t total_cycles = 0;

// The largest clipped clade and the number of clades of one cycle.
int clade_size_limit() {
    // A nonzero absolute size wins over the percentage. With rebuild_maxsz 10 and 150 taxa the
    // limit is 15; with 8 taxa the division gives 0, which the next line raises to 1, so single
    // terminals can still be clipped.
    const int s = rebuild_abs_max ? rebuild_abs_max : rebuild_maxsz * ntax / 100;
    return std::max(1, s);
}

// Draws the number of clips afresh for each cycle. In percentage mode half the draws keep the base
// number and a quarter each go below or above it: 100 taxa at 20% give a base of 20 and a step of
// 3, hence 17, 20 or 23.
int clades_to_clip() {
    int k;
    if (!rebuild_abs_clips) {
        k = std::max(2, rebuild_maxclip * ntax / 100);
        if (std::rand() & 1) {
            const int d = std::max(3, ntax / 50);
            if (std::rand() & 1)
                k = std::max(2, k - d);
            else
                k += d;
        }
    } else if (rebuild_abs_clips > rebuild_abs_min) {
        // Both ends of the range can come up: for 3-7 this is 3 plus a remainder of 0 to 4.
        k = rebuild_abs_min + std::rand() % (rebuild_abs_clips + 1 - rebuild_abs_min);
    } else {
        k = rebuild_abs_clips;
    }
    // However large the settings, at most half as many clades as there are taxa are asked for.
    return std::min(k, ntax / 2);
}

// Clipped ancestors move before their clipped members (at most five passes).
void ancestors_first(std::vector<int>& clips, int inner_count) {
    // Here first[v] becomes the earliest position in clips of v or of a clip inside v, with n
    // standing for none. A clip whose value is lower than its own position has a member ahead of
    // it and moves to that place: with X an ancestor of A, the list A, X, B gives first[X] = 0 and
    // becomes X, A, B.
    const int n = static_cast<int>(clips.size());
    std::vector<int> first(static_cast<size_t>(hinod));
    for (int pass = 0; pass < 5; ++pass) {
        std::fill(first.begin(), first.end(), n);
        for (int i = 0; i < n; ++i) first[static_cast<size_t>(clips[static_cast<size_t>(i)])] = i;
        // Goes through the node list backwards because a node takes the minimum of its two
        // children, which must already have their final values.
        for (int i = inner_count - 1; i >= 0; --i) {
            const int v = htulist[i];
            auto& f = first[static_cast<size_t>(v)];
            f = std::min({f, first[static_cast<size_t>(lef[v])], first[static_cast<size_t>(rig[v])]});
        }
        // Moving an entry forward shifts those in between, so positions in first go stale during
        // the pass; that is why the passes repeat with fresh positions.
        int moved = 0;
        for (int i = 0; i < n; ++i) {
            const int v = clips[static_cast<size_t>(i)];
            const int p = first[static_cast<size_t>(v)];
            if (p >= i) continue;
            clips.erase(clips.begin() + i);
            clips.insert(clips.begin() + p, v);
            ++moved;
        }
        // Stops early once fewer than 5% of the clips moved, so the order may still hold a few
        // exceptions: with 40 clips, a pass that moved one is the last.
        if (!moved || moved < 0.05 * n) break;
    }
}

// Detaches c with its parent p: the sister takes p's place, p keeps c as its only child and
// gets ancestor 0.
void detach(int32_t* tree, int c) {
    // With g holding p and x, and p holding c and s, the result is g holding s and x, and p
    // holding c twice. Ancestor 0 then marks p as off the tree, which the clip loop in
    // rebuild_cycle tests for.
    const int p = tree[c], s = lef[p] == c ? rig[p] : lef[p], g = tree[p];
    // Equal children mean that g is itself the stem of an earlier clip with p as its only child,
    // so s becomes the only child and has no sister to record.
    if (lef[g] == rig[g]) {
        lef[g] = rig[g] = s;
    } else {
        const int other = lef[g] == p ? rig[g] : lef[g];
        if (lef[g] == p)
            lef[g] = s;
        else
            rig[g] = s;
        sis[s] = other;
        sis[other] = s;
    }
    tree[s] = g;
    lef[p] = rig[p] = c;
    tree[p] = 0;
}

}  // namespace

// Works on the tree in place and returns the score after swapping, or 1e10 when the user
// interrupts before the swap; rebuild_loop does not store a tree with that score.
double rebuild_cycle(int32_t* tree) {
    engine_tree = tree;
    anc_to_lrs(tree);
    const int inner = make_nodlist(htulist);
    if (use_constraints && (cncneg || cncpos || use_treeconstraints))
        error_exit("Sorry, cannot rebuild trees with constraints");
    const int S = clade_size_limit();
    const int K = clades_to_clip();
    const int root = ntax;
    std::vector<int> cand;
    cand.reserve(static_cast<size_t>(hinod));
    for (int v = 1; v < hinod; ++v) {
        if (v == root) continue;
        // Terminals are candidates wherever they sit, but a larger clade must be within the size
        // limit and not hang directly from the root.
        if (v < ntax || (tree[v] != root && tnodsize[v] <= S)) cand.push_back(v);
    }
    // This shuffle settles both which candidates are taken and, as clips is later filled in the
    // same order, the sequence in which they are clipped.
    if (!cand.empty()) random_order(static_cast<int>(cand.size()), cand.data(), 1, -1);
    std::vector<char> taken(static_cast<size_t>(hinod), 0);
    auto is_taken = [&](int v) { return taken[static_cast<size_t>(v)] != 0; };
    if (S == 1) {
        // With a limit of one taxon the clips cannot lie inside one another, so the first K
        // candidates do without the parent checks below.
        for (size_t i = 0; i < cand.size() && static_cast<int>(i) < K; ++i) taken[static_cast<size_t>(cand[i])] = 1;
    } else {
        int got = 0;
        for (size_t i = 0; i < cand.size() && got < K; ++i) {
            const int v = cand[i];
            // Catches a child drawn after its parent. A parent drawn after its child still gets
            // through and is dealt with in the next loop.
            if (is_taken(v) || is_taken(tree[v])) continue;
            taken[static_cast<size_t>(v)] = 1;
            ++got;
        }
        // Where a node and its parent are both taken, the parent is released and the sister taken
        // in its place if that makes no new parent and child pair, which keeps the number of clips
        // up. The sister lies inside a clade that met the size limit, so it meets it too. A clade
        // and a clip two or more levels inside it may both remain.
        for (int v = 1; v < hinod; ++v) {
            if (v == root || !is_taken(v) || !is_taken(tree[v])) continue;
            const int p = tree[v];
            taken[static_cast<size_t>(p)] = 0;
            const int s = lef[p] == v ? rig[p] : lef[p];
            if (!is_taken(s) && (s < ntax || (!is_taken(lef[s]) && !is_taken(rig[s]))))
                taken[static_cast<size_t>(s)] = 1;
        }
    }
    std::vector<int> clips;
    for (int v : cand)
        if (is_taken(v)) clips.push_back(v);
    // Has to come before any clip is dropped, because ancestors_first uses the entries as indices
    // and a dropped entry is -1.
    if (rebuild_ancestors_first && S > 3) ancestors_first(clips, inner);
    std::vector<char> listed(static_cast<size_t>(hinod), 0);
    for (int v : clips) listed[static_cast<size_t>(v)] = 1;
    auto in_list = [&](int v) { return listed[static_cast<size_t>(v)] != 0; };
    // Overwrites the entry with -1 instead of erasing it, so the clip loop can drop clips, its own
    // or a later one, without shifting the positions it is stepping through.
    auto drop = [&](int v) {
        listed[static_cast<size_t>(v)] = 0;
        for (int& c : clips)
            if (c == v) c = -1;
    };
    // Each clip takes its parent node along as a stem. If both children of v and v's parent p were
    // clipped, the first child would use v and the second, now hanging from p, would use p,
    // leaving p unable to be clipped as a clade. One of the three is dropped at random. Such a p
    // holds at least three taxa, hence the test on S.
    if (S > 2)
        for (int i = 1; i < inner; ++i) {
            const int v = htulist[i], p = tree[v];
            if (p == root || !in_list(lef[v]) || !in_list(rig[v]) || !in_list(p)) continue;
            const int r = std::rand() % 3;
            drop(r == 0 ? p : r == 1 ? lef[v] : rig[v]);
        }
    // Number of taxa still connected to the root; the loop below never lets a clip bring it under
    // 4. With 12 left, a clade of 9 would leave 3 and is dropped.
    int remaining = ntax;
    for (size_t i = 0; i < clips.size(); ++i) {
        const int c = clips[i];
        if (c < 0) continue;
        const int p = tree[c];
        // Earlier clips may have moved c up to the root, where there is no grandparent for the
        // sister to attach to, or used c itself as a stem, which leaves it with ancestor 0.
        // Neither can be detached.
        if (p == root || p == 0) {
            drop(c);
            continue;
        }
        // A node with ancestor 0 on the way up means that c sits inside a piece clipped earlier.
        // Its taxa have already been subtracted, so the count and the sizes up to the root are
        // left alone for it.
        bool attached = true;
        for (int v = p; v != root; v = tree[v])
            if (tree[v] == 0) {
                attached = false;
                break;
            }
        if (attached && remaining - tnodsize[c] < 4) {
            drop(c);
            continue;
        }
        // Tests the same three-way conflict again, since earlier clips may have created it by
        // joining nodes that were not neighbours before; a coin decides between dropping c and
        // dropping its sister.
        if (S > 2) {
            const int s = lef[p] == c ? rig[p] : lef[p];
            if (s != c && in_list(s) && in_list(tree[p])) {
                if (std::rand() & 1) {
                    drop(c);
                    continue;
                }
                drop(s);
            }
        }
        if (attached) {
            remaining -= tnodsize[c];
            // Must run before detach, which sets the ancestor of p to 0 and so cuts the path this
            // walk follows to the root.
            for (int v = p;; v = tree[v]) {
                tnodsize[v] -= tnodsize[c];
                if (v == root) break;
            }
        }
        detach(tree, c);
    }
    // The list is handed over at its full length, with dropped clips still in it as -1.
    rebuild_readd(tree, clips.data(), static_cast<int>(clips.size()));
    if (userstop) return 1e10;
    // The swap of the re-added tree starts its landmark error margins from the first stage.
    reset_errmarg_stage();
    return tbr_swap(tree, 0, 0);
}

void alloc_rebuild_scores() {
    rebuild_scores = ram_low_array<double>(static_cast<uint64_t>(maxtrees) + 1);
}

// On entry count is the number of trees already in list; on return it is the change in that
// number, which is negative when a better tree emptied a longer list: 5 trees replaced by 1 give
// -4.
double rebuild_loop(int32_t* tree, int32_t** list, int& count, int cycles, double giveup) {
    double best = tree_score(tree, 1);
    total_cycles = 0;
    const int start_count = count;
    int n = start_count;
    const bool hybridizing = rebuild_numhybrid > 0;
    const bool keep_all = rebuild_keepalltrees != 0;
    int capacity = maxtrees;
    // The sample size replaces maxtrees as the limit of the list, and the buffer must have room
    // for two trees more: a sample of 50 needs maxtrees of at least 52.
    if (hybridizing && rebuild_samplesize) {
        capacity = rebuild_samplesize;
        if (maxtrees < rebuild_samplesize + 2)
            error_printf("Can't hybridize with samplesize %i and space for only %i additional "
                         "trees\n",
                         rebuild_samplesize, maxtrees - trees_in_mem);
    }
    if ((keep_all || hybridizing) && !rebuild_scores) alloc_rebuild_scores();
    std::vector<int32_t> ones(static_cast<size_t>(hinod), 1);
    rebuildsdone = 0;
    if (overall_bestscore < 0 || overall_bestscore > best) overall_bestscore = best;
    curalg = ALG_REB;
    seed_random();
    skip_seed_nit = 1;
    const int kept_seed = ranseed;
    ranseed = -1;
    // Puts ranseed back on each return from the loop, including the early one for zero cycles.
    struct seed_guard {
        int seed;
        ~seed_guard() { ranseed = seed; }
    } guard{kept_seed};
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(hinod);
    if (rebuild_scores) {
        rebuild_scores[0] = best;
        // The trees already in the list enter the comparisons by score and the search for
        // the worst entry with their own scores.
        std::vector<int32_t> scratch(static_cast<size_t>(hinod));
        for (int i = 1; i < start_count && i < maxtrees; ++i) {
            // The top bit of a stored entry is a flag and not part of the ancestor number, so it
            // is masked off before scoring. The same masking is done wherever a listed tree
            // becomes the working tree.
            for (int v = 0; v < hinod; ++v)
                scratch[static_cast<size_t>(v)] = list[i][v] & 0x7fffffff;
            rebuild_scores[i] = tree_score(scratch.data(), 1);
        }
    }
    current_replication = 0;
    std::memcpy(list[0], tree, bytes);
    collapsed_tree_form(list[0], ones.data());
    if (n < 1) n = 1;
    if (cycles < 1) {
        count = 0;
        hybrid_cycles_done = 0;
        return best;
    }
    const double start_score = best;
    int best_index = 0, worst_index = 0, no_match = 0, r = 1;
    double worst = best;
    // The tree as the list keeps it: canonical form, every node kept.
    auto new_in_list = [&](int slot, double s, bool same_score_only) {
        // The slot is overwritten before the comparison and stays so when the answer is false.
        // That does no harm at slot n, past the end of the list, but a caller passing a slot in
        // use must save its tree first.
        std::memcpy(list[slot], tree, bytes);
        collapsed_tree_form(list[slot], ones.data());
        for (int i = 0; i < n; ++i) {
            if (i == slot) continue;
            // Identical trees have identical scores, so entries with another score need no tree
            // comparison.
            if (same_score_only && rebuild_scores && rebuild_scores[i] != s) continue;
            if (same_collapsed_trees(list[slot], list[i])) return false;
        }
        return true;
    };
    for (int c = 1;; ++c) {
        if (!xmulting) current_treenum = rebuildsdone;
        ++rebuildsdone;
        ++total_cycles;
        if (c == 0 && hybridizing) ++current_replication;
        const double s = rebuild_cycle(tree);
        // Counts cycles in a row that miss the best score by more than the allowed excess. With
        // best 100 and an excess of 5, a score of 105 sets the count back to 1 and 106 raises it.
        no_match = s > best + excess_to_reset ? no_match + 1 : 1;
        if (s < 1e10) {
            if (!keep_all && !hybridizing) {
                // With best 100 and suboptimal 2, a score of 99 restarts the list with that tree
                // alone, 101 is added if new or reports a full buffer, 102 is considered only
                // while there is room, and 103 is ignored.
                if (s <= best + suboptimal && (s < best + suboptimal || n < capacity)) {
                    if (s < best) {
                        n = 1;
                        std::memcpy(list[0], tree, bytes);
                        collapsed_tree_form(list[0], ones.data());
                        best_index = 0;
                    } else if (n >= capacity) {
                        report_tree_buffer_full();
                    } else if (new_in_list(n, s, false)) {
                        best_index = n;
                        ++n;
                    }
                }
            } else if (n < capacity) {
                // While the sample has room, a new tree goes in whatever its score, since
                // hybridization works on the whole sample and not only on its best trees.
                if (new_in_list(n, s, hybridizing)) {
                    rebuild_scores[n] = s;
                    if (s > worst) {
                        worst = s;
                        worst_index = n;
                    }
                    if (s < best) best_index = n;
                    ++n;
                }
            } else if (s < worst) {
                // Once the sample is full, a tree must beat the worst entry to replace it. The old
                // tree is saved because new_in_list writes over the slot even when the new one
                // turns out to be a duplicate.
                std::vector<int32_t> kept(list[worst_index], list[worst_index] + hinod);
                if (new_in_list(worst_index, s, hybridizing)) {
                    rebuild_scores[worst_index] = s;
                    if (s < best) best_index = worst_index;
                    // Scanning from a random end varies which of several equally bad entries is
                    // replaced next, because the first one met is kept on ties.
                    const bool forward = std::rand() & 1;
                    worst = -1;
                    for (int k = 0; k < n; ++k) {
                        const int i = forward ? k : n - 1 - k;
                        if (rebuild_scores[i] > worst) {
                            worst = rebuild_scores[i];
                            worst_index = i;
                        }
                    }
                } else {
                    std::memcpy(list[worst_index], kept.data(), bytes);
                }
            }
        }
        bool new_round = false;
        if (hybridizing && c == cycles && s > giveup) {
            if (!xmulting && xreport_status_reps > 0 &&
                current_replication % xreport_status_reps == 0) {
                if (overall_bestscore > best) overall_bestscore = best;
                search_report(best, 1);
            }
            const int kept_trees_report = xreport_status_trees;
            xreport_status_trees = 0;
            alloc_hybrid_buffers(maxtrees);
            // Without a give-up score, -1 is passed as the target.
            const double h = hybridize_trees(n, list, hyb_numinrounds, maxtrees, 1,
                                             giveup > 0 ? giveup : -1.0);
            xreport_status_trees = kept_trees_report;
            curalg = ALG_REB;
            // Only the trees of the best score go on; a round whose trees all score above it
            // goes on from its best tree.
            int kept = 0, best_tree = 0;
            double lowest = 1e30;
            for (int i = 0; i < n; ++i) {
                const double si = tree_score(list[i], 1);
                if (si < lowest) {
                    lowest = si;
                    best_tree = i;
                }
                // Packs the survivors to the front. As kept never exceeds i, only entries already
                // examined are overwritten; and if none survives nothing has moved, so best_tree
                // still points to the right slot.
                if (si <= h) {
                    if (i != kept) std::memcpy(list[kept], list[i], bytes);
                    rebuild_scores[kept++] = si;
                }
            }
            if (kept == 0 && n > 0) {
                if (best_tree != 0) std::memcpy(list[0], list[best_tree], bytes);
                rebuild_scores[0] = lowest;
                kept = 1;
            }
            n = kept;
            best = std::min(h, lowest);
            ++r;
            // Trims the survivors to a random tenth of the sample size, rounded up, when another
            // round is to follow. With a sample of 50, six trees are cut to five, while five stay
            // as they are.
            if (rebuild_dumpexcess && rebuild_samplesize < 10 * n && r <= rebuild_numhybrid) {
                const int m = std::min(n, (rebuild_samplesize + 9) / 10);
                for (int i = 0; i < m; ++i) {
                    // Draws slot i from the entries not yet chosen, so no tree is picked twice,
                    // and swaps the scores along with the trees.
                    const int j = i + std::rand() % (n - i);
                    if (j != i) {
                        std::vector<int32_t> t(list[i], list[i] + hinod);
                        std::memcpy(list[i], list[j], bytes);
                        std::memcpy(list[j], t.data(), bytes);
                        std::swap(rebuild_scores[i], rebuild_scores[j]);
                    }
                }
                n = m;
            }
            const int pick = std::rand() % n;
            for (int v = 0; v < hinod; ++v) tree[v] = list[pick][v] & 0x7fffffff;
            best_index = worst_index = pick;
            worst = rebuild_scores[pick];
            rebuildsdone = 0;
            no_match = 1;
            // The loop increment turns -1 into 0, and cycle 0 is what advances
            // current_replication. After the last round c stays equal to cycles and the loop ends
            // below.
            if (r <= rebuild_numhybrid) {
                c = -1;
                new_round = true;
            }
        }
        // Returns to the best listed tree after a long run of misses. A setting of 1 does so after
        // each cycle that does not start a new round, and 0 turns it off before the remainder is
        // taken.
        if (!new_round && c > 0 && rebuild_reset && no_match % rebuild_reset == 0) {
            for (int v = 0; v < hinod; ++v) tree[v] = list[best_index][v] & 0x7fffffff;
            no_match = 1;
        }
        // Updated only now because the code above compares s with the earlier best to recognise an
        // improvement.
        if (s < best) best = s;
        if (overall_bestscore < 0 || overall_bestscore > best) overall_bestscore = best;
        if (giveup > 0 && best <= giveup) break;
        rebuildsdone = static_cast<int>(total_cycles);
        if (xreport_status_trees > 0) {
            if (total_cycles % xreport_status_trees == 0) search_report(xmulting ? best : s, 1);
        } else if (xreport_status_reps > 0 && hybridizing && new_round && !xmulting) {
            if (current_replication % xreport_status_reps == 0) search_report(best, 1);
        } else {
            search_report(best, 0);
        }
        if (userstop) break;
        curalg = ALG_REB;
        if (c >= cycles) break;
    }
    count = n - start_count;
    // The round number starts at 1 and goes up after each hybridization, so one less is the number
    // completed.
    hybrid_cycles_done = r - 1;
    if (start_score > best)
        for (int v = 0; v < hinod; ++v) tree[v] = list[best_index][v] & 0x7fffffff;
    return best;
}

namespace {

// ORDER rebuild_options: tried in this order; the whole-word ones match only when typed whole.
struct rebuild_option_rec {
    const char* name;
    // If false, an abbreviation is enough: "hyb" finds "hybrid", while "cyc" does not find
    // "cycles".
    bool whole;
    // Allows the form with "no" in front, which calls apply_rebuild_option with on set to false.
    bool has_no;
};
// The position of a row is the case number in apply_rebuild_option, so rows and cases must be
// changed together.
const rebuild_option_rec rebuild_option_table[] = {
    {"pclip", true, false},  {"keep", false, true},   {"dump", false, true},
    {"hybrid", false, true}, {"reset", false, true},  {"findscore", false, true},
    {"sample", true, false}, {"psize", true, false},  {"clip", true, false},
    {"size", true, false},   {"cycles", true, false}, {"ancfirst", false, true}};
constexpr int NUM_REBUILD_OPTIONS = sizeof rebuild_option_table / sizeof rebuild_option_table[0];

int find_rebuild_option(const char* word, bool negative) {
    const size_t len = std::strlen(word);
    for (int k = 0; k < NUM_REBUILD_OPTIONS; ++k) {
        const rebuild_option_rec& o = rebuild_option_table[k];
        if (negative && !o.has_no) continue;
        if (o.whole ? std::strcmp(word, o.name) == 0 : std::strncmp(word, o.name, len) == 0)
            return k;
    }
    return -1;
}

// Requires a digit first, which rules out signed numbers; a negative hi means there is no upper
// limit.
int ranged(int lo, int hi, const char* message) {
    if (!std::isdigit(peek_nonblank())) error_exit(message);
    const int n = read_int_arg();
    if (n < lo || (hi >= 0 && n > hi)) error_exit(message);
    return n;
}

void apply_rebuild_option(int k, bool on) {
    switch (k) {
    case 0:
        rebuild_maxclip = ranged(0, 50, "Give percentage of taxa to clip (0-50)");
        return;
    case 1:
        rebuild_keepalltrees = on;
        return;
    case 2:
        rebuild_dumpexcess = on;
        return;
    case 3:
        rebuild_numhybrid = on ? ranged(0, -1, "Give number of rounds of hybridization to do") : 0;
        return;
    case 4:
        if (!on) {
            rebuild_reset = 0;
            return;
        }
        // The number and the excess are both optional: "reset" alone gives 1, "reset 200+3.5" sets
        // 200 cycles and an excess of 3.5, and "reset+3" gives 1 and 3.
        rebuild_reset = 1;
        if (std::isdigit(peek_nonblank()))
            rebuild_reset = ranged(1, -1, "Give number of cycles of no-match to reset rebuild");
        if (peek_nonblank() == '+') {
            read_nonblank();
            const int c = peek_nonblank();
            if (!std::isdigit(c) && c != '.')
                error_exit("Give score excess to count a cycle as no-match");
            excess_to_reset = read_float_arg();
        }
        return;
    case 5:
        if (!on) {
            rebuild_giveupscore = 0;
            return;
        }
        if (!std::isdigit(peek_nonblank()) && peek_nonblank() != '.')
            error_exit("Give score to give up rebuilding");
        rebuild_giveupscore = read_float_arg();
        return;
    case 6:
        rebuild_samplesize =
            ranged(2, -1, "Give number of trees to use for hybridizations (2 or more!)");
        return;
    case 7:
        rebuild_maxsz = ranged(
            0, 100, "Give max. size of clades to clip (as percentage of tree size, 0-100)");
        return;
    case 8: {
        const char* msg = "Give absolute number of taxa to clip, as range (min-max)";
        const int a = ranged(1, 50, msg);
        // A single number makes both ends equal, so the count is fixed; a range may be typed in
        // either order, as "8-3" is stored as 3 to 8.
        rebuild_abs_min = rebuild_abs_clips = a;
        if (peek_nonblank() == '-') {
            read_nonblank();
            const int b = read_int_arg();
            rebuild_abs_min = std::min(a, b);
            rebuild_abs_clips = std::max(a, b);
        }
        return;
    }
    case 9:
        rebuild_abs_max = ranged(1, 50, "Give absolute size of clade(s) to clip");
        return;
    case 10:
        rebuild_cycles = ranged(1, -1, "Give number of cycles of rebuilding");
        return;
    case 11:
        rebuild_ancestors_first = on;
        return;
    }
}

}  // namespace

// Reads options until something other than a letter comes up, leaves that character unread and
// returns how many options it applied. Zero is how cmd_rebuild knows to print the settings.
int rebuild_options() {
    int read = 0;
    for (;;) {
        const int c = peek_nonblank();
        if (c == ';' || c == EOF || !std::isalpha(c)) break;
        read_name();
        for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
        // The bare word "no" is not a negation, since the empty rest would match the first option
        // that accepts abbreviations.
        const bool negative = std::strncmp(cmdname, "no", 2) == 0 && cmdname[2] != '\0';
        // The word is tried as typed first, and only a failure leads to reading "no" as a prefix:
        // "nokeep" turns "keep" off, but "nopclip" is an error because that option has no negative
        // form.
        int k = find_rebuild_option(cmdname, false);
        bool on = true;
        if (k < 0 && negative) {
            k = find_rebuild_option(cmdname + 2, true);
            on = false;
        }
        if (k < 0) unidentified_option_error("rebuild", cmdname);
        apply_rebuild_option(k, on);
        ++read;
    }
    return read;
}

void rebuild_settings_report() {
    print_newline();
    print_strings("Settings for tree-rebuilding:\n");
    print_formatted("    * %i cycles, clipping ", rebuild_cycles);
    if (rebuild_abs_clips) {
        print_formatted("%i-%i clades", rebuild_abs_min, rebuild_abs_clips);
    } else {
        // Repeats the arithmetic of clades_to_clip to show its range, so a change there has to be
        // made here as well.
        const int d = std::max(ntax / 50, 3), base = rebuild_maxclip * ntax / 100;
        const int low = std::max(2, base - d), high = std::min(base + d, ntax / 2);
        print_formatted("%i%% of clades", rebuild_maxclip);
        print_formatted(" (i.e. %i-%i clades)", low, high);
    }
    print_strings(", with ");
    if (rebuild_abs_max)
        print_formatted("%i ", rebuild_abs_max);
    else
        print_formatted("%i%% of ", rebuild_maxsz);
    print_strings("taxa");
    if (clade_size_limit() > 1) {
        print_strings(" (or less)\n");
        print_strings(rebuild_ancestors_first
                          ? "    * Clipped ancestors re-inserted before their clipped members\n"
                          : "    * Clipped clades re-inserted in any sequence\n");
    } else {
        print_newline();
    }
    if (rebuild_reset)
        print_formatted("    * After %i cycles without matching score, resetting to best tree\n",
                        rebuild_reset);
    if (rebuild_numhybrid)
        print_formatted("    * Hybridizing results %i times, with a sample size of %i\n",
                        rebuild_numhybrid, rebuild_samplesize);
    if (rebuild_giveupscore > 0)
        print_formatted("    * Abandoning search as soon as score %s found\n",
                        score_text(rebuild_giveupscore));
    print_strings("    * Keeping ", rebuild_keepalltrees ? "all the " : "only the best ",
                  "trees found by rebuilding\n\n");
}

void cmd_rebuild() {
    const int c = peek_nonblank();
    if (c != '=' && c != ':' && c != ';')
        error_exit("Give rebuild options with \":\" or \"=\";\nor use \"rebuild;\" to run "
                   "with current settings");
    // After ":" the command sets options, or reports them if none were given, and returns; after
    // "=" it sets them and goes on to search, as the plain ";" does with the present settings.
    if (c != ';') {
        read_nonblank();
        const int n = rebuild_options();
        if (c == ':') {
            if (!n) rebuild_settings_report();
            no_time_report();
            return;
        }
    }
    require_trees();
    // Cleared so that scores of an earlier run are not taken for this one's; rebuild_loop
    // allocates the table itself when it needs one and finds none.
    rebuild_scores = nullptr;
    if (rebuild_samplesize || rebuild_numhybrid) alloc_rebuild_scores();
    current_treenum = 0;
    current_replication = 0;
    curalg = ALG_REB;
    // A negative value means no score yet, so rebuild_loop replaces it with the score of the
    // starting tree.
    overall_bestscore = -1.0;
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    search_report(-1.0, 0);
    int32_t* tree = schgettree(mem_tree[0]);
    int count = trees_in_mem;
    const double best =
        rebuild_loop(tree, mem_tree, count, rebuild_cycles, rebuild_giveupscore);
    // The loop wrote straight into the tree buffer, so only the number of trees needs adjusting,
    // downwards if count is negative.
    trees_in_mem += count;
    search_report(best, 1);
    doing_a_search = 0;
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
    }
    if (!rebuild_keepalltrees) check_trees("resulting");
    auto_treegroup(0, trees_in_mem, "rebuild");
    print_newline();
    if (rebuild_numhybrid)
        print_formatted("Completed %i rounds of hybridization (%i rebuilding cycles)",
                        hybrid_cycles_done, rebuildsdone);
    else
        print_formatted("%i rebuilding cycles completed", rebuildsdone);
    print_newline();
    report_rearrangs();
    print_formatted("Saved %i trees, best score %s", trees_in_mem, score_text(best));
    if (suboptimal != 0) print_formatted("-%s", score_text(best + suboptimal));
    print_newline();
    doing_a_search = 1;
}

}  // namespace zem
