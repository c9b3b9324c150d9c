// The hooks that receive a swapper's saved candidate moves of one clip: storing the trees they
// give (the default), marking the branches they destroy (collapsing and Bremer supports by
// swapping), recording how far clipped subtrees wander; the replacement of the stored tree
// being swapped by a better one, and the exclusion list of collapsing by swapping. Every
// routine leaves the clipped working tree exactly as it found it; nothing here prints.
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/bremer_bound.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <algorithm>
#include <type_traits>
#include <vector>

namespace zem {

namespace {

// The settings a hook changes for its own duration, put back on every way out. The moves are
// re-applied with the plain sets: implied weighting and the negative constraints would only
// cost time here, since the records already hold their scores.
// The marking hooks only set the flag.
struct hook_frame {
    unsigned char dovodu_was = dovodu;
    int cncneg_was = cncneg;
    int applying_was = applying_saved_move;
    int replaying_was = replaying_saved_moves;
    explicit hook_frame(bool plain_sets = true) {
        if (plain_sets) {
            dovodu = 0;
            cncneg = 0;
        }
        applying_saved_move = 1;
        replaying_saved_moves = 1;
    }
    ~hook_frame() {
        dovodu = dovodu_was;
        cncneg = cncneg_was;
        applying_saved_move = applying_was;
        replaying_saved_moves = replaying_was;
    }
    hook_frame(const hook_frame&) = delete;
    hook_frame& operator=(const hook_frame&) = delete;
};

inline bool is_internal(int v) { return v > ntax; }

// The subtree clipped at clip is to be joined at attach, which is not one of its top's
// children: it must be re-rooted first. The top itself as attach node means its own rooting.
inline bool needs_reroot(int clip, int attach) {
    return is_internal(clip) && attach != clip && engine_tree[attach] != clip;
}

// The links of the carried node (the clipped node's parent, held apart while clipped) and of
// the node its re-insertion goes under: pasting and clipping again give the same tree, but
// the carried node keeps stale links and the parent's children may come back in the other
// order. The swappers read neither; the hooks put them back all the same.
struct clip_links {
    int clipped = -1, carried = -1;
    int32_t anc = 0, left = 0, right = 0, sister = 0, clipped_sister = 0;
    void save(int clip) {
        clipped = clip;
        clipped_sister = sis[clip];
        carried = engine_tree[clip];
        if (carried == clip) {
            carried = -1;
            return;
        }
        anc = engine_tree[carried];
        left = lef[carried];
        right = rig[carried];
        sister = sis[carried];
    }
    void restore() const {
        sis[clipped] = clipped_sister;
        if (carried < 0) return;
        engine_tree[carried] = anc;
        lef[carried] = left;
        rig[carried] = right;
        sis[carried] = sister;
    }
};

// Puts the children of v back in the order given (they are each other's sisters either way).
inline void order_children(int v, int left) {
    if (lef[v] == left) return;
    rig[v] = lef[v];
    lef[v] = left;
}

// The per-character step counters that a down-pass of the re-rooted subtree would change.
void save_step_counters() {
    for (int s = 0; s < totnc; ++s) tbrbufsteps[s] = indcc[s].steps;
    for (int i = 0; i < num_cont; ++i) conttbrbufsteps[i] = contcodes[i].steps;
    if (inappnucs > 0) nuc_save_lengths();
}
void restore_step_counters() {
    for (int s = 0; s < totnc; ++s) indcc[s].steps = tbrbufsteps[s];
    for (int i = 0; i < num_cont; ++i) contcodes[i].steps = conttbrbufsteps[i];
    if (inappnucs > 0) nuc_restore_lengths();
}

// Re-optimisation of the path after a paste of clip (the move-limited swapper keeps no
// clusters), and back to the clipped tree after clipping it again from the branch of dest.
void reopt_after_paste(int clip) {
    if (tbr_distlim)
        reopt_path_nocl(clip);
    else
        reopt_path(clip);
}
void reopt_after_clip(int dest, int clip) {
    if (tbr_distlim)
        reopt_path_paste_nocl(dest, clip);
    else
        reopt_path_paste(dest, clip);
}

// Re-rooting of the clipped subtree for the moves of one hand-over, undone at the end.
struct reroot_state {
    int clip = -1, attach = -1;
    int back_at = -1;   // the top's child off the path: re-rooting there gives the old rooting
    int old_left = -1;  // the top's first child before
    bool done = false;
    bool with_sets = false;
    // The first children of the nodes between the attach node and the top: the way back
    // gives the same children, not always in the same order.
    static std::vector<int32_t>& path_lefts() {
        static std::vector<int32_t> room;
        return room;
    }
    void apply(int c, int a) {
        clip = c;
        attach = a;
        old_left = lef[c];
        std::vector<int32_t>& lefts = path_lefts();
        lefts.clear();
        int u = a;
        while (engine_tree[u] != c) {
            u = engine_tree[u];
            lefts.push_back(u);
            lefts.push_back(lef[u]);
        }
        back_at = lef[c] == u ? rig[c] : lef[c];
        with_sets = collapse_level > 0;
        if (with_sets) save_step_counters();
        reroot_clipped(a, c);
        if (with_sets) downpass_single(old_left, c);
        done = true;
    }
    // last: the node that took the carried node's place at the last re-clip.
    void undo(int last) {
        if (!done) return;
        reroot_clipped(back_at, clip);
        order_children(clip, old_left);
        const std::vector<int32_t>& lefts = path_lefts();
        for (size_t i = 0; i < lefts.size(); i += 2) order_children(lefts[i], lefts[i + 1]);
        if (with_sets) {
            downpass_single(attach, clip);
            restore_step_counters();
            reopt_after_clip(last, clip);
        }
        done = false;
    }
};

}  // namespace

// Under quick collapsing: the move of clip (old sister s) above dest stays inside the
// polytomy that collapsing makes of the old position, so its collapsed tree is the tree
// being swapped. Only while the carried node itself is unsupported: when it is supported,
// every such move dissolves the group of the clipped node and its old sister.
bool inside_old_polytomy(int clip, int s, int dest) {
    const int carried = engine_tree[clip];
    if (carried == clip || nodsuprt[carried]) return false;
    int a = engine_tree[dest], b = engine_tree[s];
    if (a == s && !nodsuprt[s]) return true;
    if (distoroot[a] == distoroot[b]) return false;
    if (distoroot[a] < distoroot[b]) std::swap(a, b);
    while (!nodsuprt[a] && distoroot[a] > distoroot[b]) a = engine_tree[a];
    return a == b;
}

namespace {

bool fractional_scores(bool implied) { return num_cont > 0 || actlandnc > 0 || implied; }

// Moves that are not stored from this clip: a move to the old sister's branch or to that of
// its present sibling. A plain move to the old sister gives back the tree being swapped; a
// plain move to the sibling gives the tree that the sibling's own clip reaches by a plain move
// onto the clipped node's branch. With a move limit of 1 that other move lies beyond the limit
// (the old sister and its sibling are the only destinations): the sibling's move is stored
// then, or a limited swap would never collect a tree. (Around the root the sibling is node 0,
// which the limited swapper never lists.) The auto-weighted swapper knows no limit.
bool old_position_move(int dest, int sister, bool rerooted) {
    if (engine_tree[dest] != engine_tree[sister]) return false;
    if (dest == sister || rerooted || no_duplicate_check) return true;
    return tbr_distlim != 1 || doautowt;
}

}  // namespace

int collapse_working_copy(int32_t* copy) {
    copy_tree_vector(engine_tree, copy);
    schcollapser(copy, tmpsuprt);
    if (use_constraints) mark_supported_nodes(copy, tmpsuprt);
    return collapsed_tree_form(copy, tmpsuprt);
}

// ---- Storing the trees of saved moves --------------------------------------------------------

int store_saved_moves(saved_move_rec* end, saved_move_rec* best, int clip, int attach, int sister) {
    hook_frame frame;
    const bool implied = frame.dovodu_was != 0;
    const bool rerooted = needs_reroot(clip, attach);
    // Quick collapsing may skip moves inside the collapsed old position, unless re-rooting
    // changes a supported group of the clipped subtree (or a best record must be checked).
    int quick = 0;
    if (rerooted && collapse_level > 0 && quick_collapse) {
        for (int v = engine_tree[attach]; v != clip; v = engine_tree[v])
            if (nodsuprt[v]) quick = 1;
    }
    saved_move_rec* first = gooddest;
    double best_score = 0;
    if (best) {
        quick = 1;
        best_score = best->score;
        std::swap(best->score, first->score);
        std::swap(best->destination, first->destination);
        std::swap(best->land_up, first->land_up);
        std::swap(best->land_dn, first->land_dn);
    }
    // The constraint state of the clipped tree stays as it is: the pastes and clips below
    // change neither the terminal counts nor the fixed marks, and the marks that constraints
    // add to the collapse are computed on each copy.
    clip_links links;
    links.save(clip);
    reroot_state reroot;
    const double fraction = fractional_scores(implied) ? 1e-8 : 0.0;
    int result = 0, last = sister;
    for (saved_move_rec* rec = first; rec < end && trees_in_mem < maxtrees; ++rec) {
        const int dest = rec->destination;
        if (dest < 0) continue;
        const bool is_best = best && rec == first;
        if (best && rec->score > best_score + suboptimal) continue;
        if (!is_best) {
            if (old_position_move(dest, sister, rerooted)) continue;
            if (quick_collapse && collapse_level && !quick &&
                inside_old_polytomy(clip, sister, dest))
                continue;
        }
        if (relative_suboptimal > 0) {
            if (actlandnc) {
                curlandup = rec->land_up;
                curlanddn = rec->land_dn;
            }
            if (relative_fit_difference &&
                relative_fit_difference(attach, dest) > relative_suboptimal)
                continue;
        }
        if (rerooted && !reroot.done) reroot.apply(clip, attach);
        const int under = engine_tree[dest];
        const int under_left = lef[under];
        paste_node(clip, dest);
        if (collapse_level > 0) reopt_after_paste(clip);
        const int slot = trees_in_mem;
        int32_t* copy = mem_tree[slot];
        // The landmark support marks of the record's tree, in the slot its rescoring used
        // (the best record was exchanged with the first above).
        saved_move_rec* saved_as = !best ? rec : rec == first ? best : rec == best ? first : rec;
        if (actlandnc) landtree_to_set = static_cast<int>(saved_as - gooddest) + 1;
        const int check = collapse_working_copy(copy);
        landtree_to_set = 0;
        const double score = rec->score;
        bool duplicate = false;
        if (!no_duplicate_check)
            duplicate = find_stored_duplicate(copy, check, [&](int, double stored) {
                            return stored <= score + fraction;
                        }) >= 0;
        if (!duplicate) {
            treechk[slot].score = score;
            treechk[slot].check = static_cast<uint32_t>(check);
            unlink_check_record(slot);
            link_check_record(slot);
            ++trees_in_mem;
        }
        clip_node(clip);
        order_children(under, under_left);
        ++acceprearrangs;
        last = dest;
        if (collapse_level > 0) reopt_after_clip(dest, clip);
        if (duplicate && is_best && suboptimal == 0) result = 1;
        if (!duplicate && trees_in_mem == maxtrees) {
            set_accept_tolerance(0, 0, score);
            break;
        }
    }
    reroot.undo(last);
    links.restore();
    if (best) {
        std::swap(best->score, first->score);
        std::swap(best->destination, first->destination);
        std::swap(best->land_up, first->land_up);
        std::swap(best->land_dn, first->land_dn);
    }
    return result;
}

int store_equal_move(saved_move_rec* record, int clip, int attach, int sister, int first_tree) {
    hook_frame frame;
    const bool implied = frame.dovodu_was != 0;
    const int dest = record->destination;
    clip_links links;
    links.save(clip);
    reroot_state reroot;
    if (needs_reroot(clip, attach)) reroot.apply(clip, attach);
    const int under = engine_tree[dest];
    const int under_left = lef[under];
    paste_node(clip, dest);
    if (collapse_level > 0) reopt_after_paste(clip);
    if (actlandnc) landtree_to_set = static_cast<int>(record - gooddest) + 1;
    const int check = collapse_working_copy(bufprvtree);
    landtree_to_set = 0;
    const double score = record->score;
    const bool exact = num_cont == 0 && !implied;
    const bool duplicate = find_stored_duplicate(bufprvtree, check, [&](int, double stored) {
                               return exact ? stored == score : stored <= score + 1e-8;
                           }) >= 0;
    if (!duplicate && now_being_swapped >= 0) {
        const int slot = now_being_swapped;
        unlink_check_record(slot);
        copy_tree_vector(bufprvtree, mem_tree[slot]);
        treechk[slot].score = score;
        treechk[slot].check = static_cast<uint32_t>(check);
        link_check_record(slot);
    } else if (!duplicate && first_tree >= 0) {
        // The tree being swapped is not stored (a fresh tree, or one the better score
        // dropped): the better tree takes the place of the worst.
        replace_worst_collapsed(bufprvtree, check, score, worst_stored_tree(first_tree));
    }
    // A duplicate ends the swap, except that of a fresh tree whose better trees may replace
    // the worst stored tree: that one swaps on.
    const bool stop = duplicate && (now_being_swapped >= 0 || first_tree < 0);
    clip_node(clip);
    order_children(under, under_left);
    ++acceprearrangs;
    if (collapse_level > 0) reopt_after_clip(dest, clip);
    reroot.undo(dest);
    links.restore();
    (void)sister;
    return stop ? 1 : 0;
}

// ---- Marking the branches that moves destroy ------------------------------------------------

namespace {

// Walks the accepted records of one hand-over on the unchanged tree (the clipped node pasted
// back at its old sister) and calls mark(node, record) for every branch a move destroys;
// moved(record, rerooted) sees every accepted record. Groups are compared with the excluded
// taxa removed: a node that differs from the common ancestor only by excluded taxa is not
// destroyed.
template <class Visit, class After = void (*)()>
void visit_on_unchanged_tree(saved_move_rec* end, int clip, int attach, int sister,
                             bool relative_limit, Visit&& visit, After&& after = [] {}) {
    hook_frame frame(false);
    clip_links links;
    links.save(clip);
    const int under_left = lef[engine_tree[sister]];
    const int under = engine_tree[sister];
    paste_node(clip, sister);
    const bool rerooted = needs_reroot(clip, attach);
    // A limit that no move can exceed is not tested move by move.
    const bool limit = relative_limit && relative_suboptimal > 0 && !relative_limit_never_binds();
    for (saved_move_rec* rec = gooddest; rec < end; ++rec) {
        const int dest = rec->destination;
        if (dest < 0) continue;
        if (limit) {
            if (actlandnc) {
                curlandup = rec->land_up;
                curlanddn = rec->land_dn;
            }
            if (relative_fit_difference &&
                relative_fit_difference(attach, dest) > relative_suboptimal)
                continue;
        }
        visit(*rec, dest, rerooted);
    }
    after();
    clip_node(clip);
    order_children(under, under_left);
    links.restore();
}

// The clipped node's ancestors (the chain): a destination's common ancestor with the clipped
// node is the first chain node above it. The branches on the clipped node's side lie on the
// chain; Bremer values mark them once per hand-over from the
// moves grouped by their common ancestor, not move by move, where the result does not depend
// on the order of the moves (ignorelong not 0).
struct chain_group {
    double least = 0;
    std::vector<int> moves;  // the moves at the least difference (indices in the records)
};
// Work lists kept between hand-overs (no allocation per hand-over): the position of each node
// in the chain (-1 elsewhere), the chain, its groups, and the relative differences worked out.
std::vector<int32_t> chain_pos, chain;
std::vector<chain_group> groups;
std::vector<double> move_rels;
std::vector<uint8_t> move_rel_known;
std::vector<int> at_least;  // the groups at the least difference, while the chain is marked

// The clipped node's ancestors, nearest first (the tree as it stands: the clip pasted back).
void make_chain(int clip) {
    chain.clear();
    if (chain_pos.size() < static_cast<size_t>(hinod) + 1) chain_pos.assign(static_cast<size_t>(hinod) + 1, -1);
    for (int v = engine_tree[clip];; v = engine_tree[v]) {
        chain_pos[static_cast<size_t>(v)] = static_cast<int32_t>(chain.size());
        chain.push_back(v);
        if (v == ntax) break;
    }
    if (groups.size() < chain.size()) groups.resize(chain.size());
    for (size_t j = 0; j < chain.size(); ++j) groups[j].moves.clear();
}

void clear_chain() {
    for (int32_t v : chain) chain_pos[static_cast<size_t>(v)] = -1;
    chain.clear();
}

// With clip_side, a move whose branches on the clipped node's side are all those from the
// clipped node's parent up to the common ancestor (not counting it) hands over that ancestor
// instead of marking them; after runs once the moves are walked, on the unchanged tree.
struct no_clip_side {};
template <class Mark, class Moved, class ClipSide = no_clip_side, class After = void (*)()>
void walk_destroyed_branches(saved_move_rec* end, int clip, int attach, int sister,
                             bool relative_limit, Mark&& mark, Moved&& moved,
                             ClipSide&& clip_side = {}, After&& after = [] {}) {
    const int8_t* ex = reinterpret_cast<const int8_t*>(swapcollapse_exlist);
    // The common ancestor of the clipped node and a destination: the first node of the chain
    // above the destination. The chain is made on the tree as it stands and reads no depths:
    // the answer is the true common ancestor whatever the swap did to the tree before.
    clear_chain();
    bool chain_made = false;
    auto common_ancestor = [&](int dest) {
        if (!chain_made) {
            make_chain(clip);
            chain_made = true;
        }
        int v = dest;
        while (chain_pos[static_cast<size_t>(v)] < 0) v = engine_tree[v];
        return v;
    };
    visit_on_unchanged_tree(
        end, clip, attach, sister, relative_limit, [&](saved_move_rec& r, int dest, bool rerooted) {
            saved_move_rec* rec = &r;
            moved(*rec, rerooted);
            if (rerooted) {
                // The groups on the path from the new root to the old one are re-rooted away.
                // With exclusions, up to the highest node of the path whose children both hold
                // taxa that count.
                int top = clip;
                if (ex) {
                    top = -1;
                    for (int v = engine_tree[attach]; v != clip; v = engine_tree[v])
                        if (ex[v] == 0) top = engine_tree[v];
                }
                if (top >= 0)
                    for (int v = engine_tree[attach]; v != top; v = engine_tree[v]) mark(v, *rec);
                if (dest == sister) {
                    ++acceprearrangs;
                    return;
                }
            } else if (dest == sister) {
                return;
            }
            ++acceprearrangs;
            // A destination above the clipped node is its own common ancestor with it: nothing
            // is destroyed on its side.
            const int lca = common_ancestor(dest);
            const int dest_side = dest == lca ? lca : engine_tree[dest];
            if (!ex || ex[lca] == 0) {
                for (int v = dest_side; v != lca; v = engine_tree[v]) mark(v, *rec);
                if constexpr (std::is_same_v<std::decay_t<ClipSide>, no_clip_side>)
                    for (int v = engine_tree[clip]; v != lca; v = engine_tree[v]) mark(v, *rec);
                else
                    clip_side(lca, *rec);
            } else if (engine_tree[clip] == lca) {
                int v = dest_side;
                while (v != lca && ex[v] != 0) v = engine_tree[v];
                for (; v != lca; v = engine_tree[v]) mark(v, *rec);
            } else {
                int top = -1;
                for (int v = engine_tree[clip]; v != lca; v = engine_tree[v])
                    if (ex[v] == 0) top = v;
                if (top >= 0)
                    for (int v = engine_tree[clip]; v != top; v = engine_tree[v]) mark(v, *rec);
            }
        },
        [&] {
            after();
            clear_chain();
        });
}

}  // namespace

int mark_swapcollapse_path(saved_move_rec* end, saved_move_rec*, int clip, int attach, int sister) {
    // The relative limit is left out under auto-weighted optimization.
    walk_destroyed_branches(
        end, clip, attach, sister, !doautowt,
        [](int v, const saved_move_rec&) { swapcollapse_suprt[v] = 0; },
        [](const saved_move_rec&, bool) {});
    return 0;
}

namespace {

// The values of one branch take the least score difference of the moves that destroy it and,
// among the moves at that difference, the least relative difference (ignorelong 2; with 1 the
// relative value is only cleared). Applied move by move or to a group of moves at once, the
// result is the same.
struct bremer_marker {
    bool relative;
    void operator()(int v, double diff, auto&& rel) const {
        swapcollapse_suprt[v] = 0;
        double& bremer = global_bremer_value[v];
        double& rfd = global_RFD_value[v];
        if (bremer > diff) {
            bremer = diff;
            if (!bremer_bound_reads || bremer_bound_reads[v]) bremer_value_fell = true;
            if (ignorelong) rfd = 1e10;
        }
        if (ignorelong != 1 && relative && diff <= bremer) {
            const double r = rel();
            if (r < rfd) rfd = r;
        }
    }
};

// A move whose common ancestor is chain[j] destroys chain[0 .. j - 1]: from the top down, each
// branch takes the least difference of the groups above it and, when asked, the least
// relative difference of the moves at that difference.
template <class Mark, class Rel> void mark_chain(const Mark& mark, Rel&& rel_of_move) {
    double least = 0;
    at_least.clear();
    size_t folded = 0;  // of them, those whose moves are in least_rel
    double least_rel = 1e300;
    for (size_t j = chain.size(); j-- > 1;) {
        const chain_group& g = groups[j];
        if (!g.moves.empty()) {
            if (at_least.empty() || g.least < least) {
                least = g.least;
                at_least.assign(1, static_cast<int>(j));
                folded = 0;
                least_rel = 1e300;
            } else if (g.least == least) {
                at_least.push_back(static_cast<int>(j));
            }
        }
        if (at_least.empty()) continue;
        mark(chain[j - 1], least, [&] {
            for (; folded < at_least.size(); ++folded)
                for (int i : groups[static_cast<size_t>(at_least[folded])].moves)
                    least_rel = std::min(least_rel, rel_of_move(i));
            return least_rel;
        });
    }
}

}  // namespace

int record_bremer_moves(saved_move_rec* end, saved_move_rec*, int clip, int attach, int sister) {
    const bool relative = relative_suboptimal > 0;
    const bool approximate = (have_asymmetric || have_asym_nuclei) && !track_asym_indcosts;
    const bremer_marker mark{relative};
    // Worked out after the walk of all moves, a move's relative difference reads the landmark
    // changes of that move, as the relative limit set them for it.
    const bool landmark_changes = actlandnc && relative_suboptimal > 0;
    const size_t moves = static_cast<size_t>(end - gooddest);
    if (move_rels.size() < moves) move_rels.resize(moves);
    move_rel_known.assign(moves, 0);
    // The relative difference of a move, worked out only for a branch whose value it may lower
    // (most moves of a wide suboptimal range lower no value).
    auto rel_of_move = [&](int i) {
        if (!move_rel_known[static_cast<size_t>(i)]) {
            const saved_move_rec& rec = gooddest[i];
            const double diff = rec.score - bremer_compval;
            const double up = curlandup, dn = curlanddn;
            if (landmark_changes) {
                curlandup = rec.land_up;
                curlanddn = rec.land_dn;
            }
            double rel = relative && relative_fit_difference ? relative_fit_difference(attach, rec.destination) : 0.0;
            curlandup = up;
            curlanddn = dn;
            if (approximate) {
                // Without the individual asymmetric costs the relative difference is only
                // approximate: keep it consistent with the sign of the score difference.
                if (diff == 0)
                    rel = 0;
                else if (diff > 0 && rel < 0)
                    rel = 0.001;
                else if (diff < 0)
                    rel = std::min(rel, 0.0);
            }
            move_rels[static_cast<size_t>(i)] = rel;
            move_rel_known[static_cast<size_t>(i)] = 1;
        }
        return move_rels[static_cast<size_t>(i)];
    };
    int current = -1;
    double diff = 0;
    auto mark_move = [&](int v, const saved_move_rec&) {
        mark(v, diff, [&] { return rel_of_move(current); });
    };
    auto moved = [&](const saved_move_rec& rec, bool) {
        current = static_cast<int>(&rec - gooddest);
        diff = rec.score - bremer_compval;
    };
    if (ignorelong == 0) {
        walk_destroyed_branches(end, clip, attach, sister, true, mark_move, moved);
        return 0;
    }
    walk_destroyed_branches(
        end, clip, attach, sister, true, mark_move, moved,
        [&](int lca, const saved_move_rec&) {
            chain_group& g = groups[static_cast<size_t>(chain_pos[static_cast<size_t>(lca)])];
            if (g.moves.empty() || diff < g.least) {
                g.least = diff;
                g.moves.assign(1, current);
            } else if (diff == g.least) {
                g.moves.push_back(current);
            }
        },
        [&] { mark_chain(mark, rel_of_move); });
    return 0;
}

int record_float_distances(saved_move_rec* end, saved_move_rec*, int clip, int attach, int sister) {
    // The relative limit is left out under auto-weighted optimization.
    visit_on_unchanged_tree(
        end, clip, attach, sister, !doautowt, [&](saved_move_rec&, int dest, bool rerooted) {
            if (rerooted) {
                int32_t& depth = flolis[5 * attach];
                depth = std::max(depth, distoroot[attach] - distoroot[clip] - 1);
                if (dest == sister) {
                    ++acceprearrangs;
                    return;
                }
            } else if (dest == sister) {
                return;
            }
            ++acceprearrangs;
            const int lca = common_ancestor_by_depth(clip, dest);
            const int distance = distoroot[clip] + distoroot[dest] - 2 * distoroot[lca] - 1;
            int32_t* rec5 = flolis + 5 * clip;
            rec5[4] = std::max(rec5[4], distance);
            ++rec5[3];
        });
    return 0;
}

// ---- The exclusion list ------------------------------------------------------------------

bool excluded_from_clipping(int x) {
    return swapcollapse && swapcollapse_exlist && static_cast<int8_t>(swapcollapse_exlist[x]) > 1;
}

void build_swapcollapse_exlist() {
    int8_t* ex = reinterpret_cast<int8_t*>(swapcollapse_exlist);
    char* mark = ram_low_mark();
    int8_t* marks = ram_low_array<int8_t>(static_cast<uint64_t>(ntax));
    int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    for (int t = 0; t < ntax; ++t) marks[t] = ex[t];
    for (int t = 0; t < ntax; ++t) ex[t] = marks[t] > 0 ? 2 : 0;
    // Internal nodes in level order from the root; taken backwards, children come first.
    const int n = level_order_nodes(order);
    for (int i = n - 1; i >= 0; --i) {
        const int v = order[i];
        ex[v] = static_cast<int8_t>((ex[lef[v]] > 1) + (ex[rig[v]] > 1));
    }
    ram_release_low(mark);
}

void swapcollapse_exlist_hook() {
    if (swapcollapse_exlist) build_swapcollapse_exlist();
}

void reset_collapse_hook() { saved_moves_hook = store_saved_moves; }

}  // namespace zem
