// Branch swapping under auto-weighted optimization: SPR and TBR of one packed tree and the
// perturbation phase of the ratchet and drift. Every clade is clipped in turn and its moves are
// evaluated in three tiers (autowt_evaluate.cpp); equally good and suboptimal trees go to the
// tree buffer through the store hook, a small buffer of recent trees detects cycling, and the
// error margin is tuned. The vectors come from the search-mode set-up: the loops allocate
// nothing.
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zem {

int32_t *autowt_swap_tree = nullptr, *autowt_dest_list = nullptr,
        *autowt_reroot_list = nullptr, *autowt_reroot_depth = nullptr,
        *autowt_child_first = nullptr, *autowt_child_second = nullptr;
int32_t *autowt_clip_order = nullptr, *autowt_kept_tree = nullptr, *backvert = nullptr;
int32_t** backbuf = nullptr;
double* backbuf_scores = nullptr;

namespace {

void aw_copy_tree(const int32_t* from, int32_t* to) {
    std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(autowt_nodes));
}

bool aw_buffer_has_room() { return trees_in_mem < maxtrees; }

// The cycle buffer of one swap.
int aw_back_next = 0, aw_back_filled = 0, aw_back_hits = 0;

// Puts the tree (every node supported) into the next slot of the cycle buffer; true when it was
// found there for the second time in this swap.
bool aw_cycle_check(const int32_t* tree, double score) {
    aw_copy_tree(tree, backvert);
    for (int v = 0; v < autowt_nodes; ++v) tmpsuprt[v] = 1;
    collapsed_tree_form(backvert, tmpsuprt);
    bool found = false;
    for (int i = 0; i < aw_back_filled && !found; ++i)
        found = same_collapsed_trees(backvert, backbuf[i]) != 0;
    aw_copy_tree(backvert, backbuf[aw_back_next]);
    backbuf_scores[aw_back_next] = score;
    aw_back_next = (aw_back_next + 1) % numbackbuf;
    aw_back_filled = std::min(aw_back_filled + 1, numbackbuf);
    return found && ++aw_back_hits >= 2;
}

// The tree of candidate m (the clade pasted at its destination) collapsed into the slot; returns
// its check value.
int aw_collapsed_candidate(const saved_move_rec* m, int r, int32_t* slot_tree) {
    int32_t* t = autowt_swap_vector;
    const bool whole = autowt_clip_parent < 0;  // the clade beside terminal 0, not clipped
    if (whole) autowt_whole_tree_bits(static_cast<int>(m->aux[0]));
    if (!whole) autowt_paste(t, r, m->destination);
    aw_copy_tree(t, slot_tree);
    slot_tree[autowt_ntax] = autowt_nodes;
    autowt_mark_supported_for_move(slot_tree, tmpsuprt, static_cast<int>(m->aux[0]));
    if (!whole) autowt_unpaste(t, r, m->destination);
    return collapsed_tree_form(slot_tree, tmpsuprt);
}

int aw_stored_duplicate(const int32_t* tree, int check, double score) {
    return find_stored_duplicate(tree, check,
                                 [&](int, double stored) { return stored <= score + 1e-7; });
}

// The tree of the best candidate in place of the stored tree being swapped: 1 when it
// duplicates a stored tree (nothing stored), 0 when it replaced it.
int aw_store_equal_move(const saved_move_rec* m, int r) {
    int32_t* buf = autowt_swap_tree;
    const int check = aw_collapsed_candidate(m, r, buf);
    ++acceprearrangs;
    if (aw_stored_duplicate(buf, check, m->score) >= 0) return 1;
    const int slot = now_being_swapped;
    unlink_check_record(slot);
    aw_copy_tree(buf, mem_tree[slot]);
    treechk[slot].score = m->score;
    treechk[slot].check = static_cast<uint32_t>(check);
    link_check_record(slot);
    return 0;
}

// The margin once the tree buffer is full, or after an accepted move.
double aw_margin_after(double score, bool with_suboptimal) {
    double m = autowt_max_error;
    if (with_suboptimal && suboptimal != 0) {
        suboptimal_limit = std::min(suboptimal_limit, score + suboptimal);
        m += suboptimal_limit - score;
    }
    return m;
}

// On the tree before the clip (autowt_kept_tree): 1 for r and its ancestors, 0 elsewhere, and
// with depth the number of branches from every node to the root.
const int32_t* aw_mark_path_to_root(int r, int32_t* depth) {
    const int T = autowt_ntax;
    const int32_t* t = autowt_kept_tree;
    int32_t* above = autowt_child_second;
    for (int v = 0; v < autowt_nodes; ++v) {
        above[v] = 0;
        if (!depth) continue;
        int n = 0;
        for (int a = v; a != T; a = t[a]) ++n;
        depth[v] = n;
    }
    for (int v = r; v != T; v = t[v]) above[v] = 1;
    above[T] = 1;
    return above;
}

// Every kept candidate's destination, and whether its clade was rerooted (y not the present
// rooting of the clade of r on the tree before the clip).
template <class Visit> void aw_visit_kept_moves(saved_move_rec* end, int r, int y, Visit&& visit) {
    const int32_t* t = autowt_kept_tree;
    const bool rerooted = y != r && t[y] != r;
    for (saved_move_rec* m = gooddest; m < end; ++m)
        if (m->destination >= 0) visit(m->destination, rerooted);
}

// Swap-collapse: every candidate kept marks the branches its move destroys, on the tree as it
// was before the clip (autowt_kept_tree); with an exclusion list only those whose groups hold
// taxa that count.
int aw_swapcollapse_path(saved_move_rec* end, saved_move_rec*, int r, int y, int o) {
    const int32_t* t = autowt_kept_tree;
    const int8_t* ex = reinterpret_cast<const int8_t*>(swapcollapse_exlist);
    const int32_t* above = aw_mark_path_to_root(r, nullptr);
    aw_visit_kept_moves(end, r, y, [&](int d, bool rerooted) {
        if (rerooted) {
            int top = r;
            if (ex) {
                top = -1;
                for (int v = t[y]; v != r; v = t[v])
                    if (ex[v] == 0) top = t[v];
            }
            if (top >= 0)
                for (int v = t[y]; v != top; v = t[v]) swapcollapse_suprt[v] = 0;
        }
        if (d == o) {
            if (rerooted) ++acceprearrangs;
            return;
        }
        ++acceprearrangs;
        int lca = d;
        while (!above[lca]) lca = t[lca];
        const int dest_side = d == lca ? lca : t[d];
        if (!ex || ex[lca] == 0) {
            for (int v = dest_side; v != lca; v = t[v]) swapcollapse_suprt[v] = 0;
            for (int v = t[r]; v != lca; v = t[v]) swapcollapse_suprt[v] = 0;
        } else if (t[r] == lca) {
            int v = dest_side;
            while (v != lca && ex[v] != 0) v = t[v];
            for (; v != lca; v = t[v]) swapcollapse_suprt[v] = 0;
        } else {
            int top = -1;
            for (int v = t[r]; v != lca; v = t[v])
                if (ex[v] == 0) top = v;
            if (top >= 0)
                for (int v = t[r]; v != top; v = t[v]) swapcollapse_suprt[v] = 0;
        }
    });
    return 0;
}

// Wandering taxa: for the clade of r, the number of moves kept and the farthest of them (nodes
// between the old and the new place), and per reroot point the depth of the rerooting.
int aw_float_distances(saved_move_rec* end, saved_move_rec*, int r, int y, int o) {
    const int32_t* t = autowt_kept_tree;
    int32_t* depth = autowt_child_first;
    const int32_t* above = aw_mark_path_to_root(r, depth);
    aw_visit_kept_moves(end, r, y, [&](int d, bool rerooted) {
        if (rerooted) {
            int32_t& deepest = flolis[5 * y];
            deepest = std::max(deepest, depth[y] - depth[r] - 1);
        }
        if (d == o) {
            if (rerooted) ++acceprearrangs;
            return;
        }
        ++acceprearrangs;
        int lca = d;
        while (!above[lca]) lca = t[lca];
        int32_t* rec5 = flolis + 5 * r;
        rec5[4] = std::max(rec5[4], depth[r] + depth[d] - 2 * depth[lca] - 1);
        ++rec5[3];
    });
    return 0;
}

// Under constraints: the group matrices' sets and counts of the tree (made the engine's tree),
// and under a tree constraint the group sizes and the fixed nodes; true when a tree constraint
// is in force.
bool aw_constraint_states(int32_t* tree) {
    if (!use_constraints) return false;
    anc_to_lrs(tree);
    const bool hard = autowt_tree_constraint();
    if (hard) tree_constraint_sizes();
    constraint_tree_states(tree);
    return hard;
}

// After the clip of x: the group matrices' counts of the tree without the clade and the
// clade's own sets, which the test of every destination reads. A clade beside terminal 0 is
// not clipped: the tree without it is terminal 0 alone.
void aw_constraint_clip(int x, bool whole) {
    const int T = autowt_ntax;
    if (!whole) {
        constraint_steps_move(0, x);
        return;
    }
    const int l = lef[T], r = rig[T];
    lef[T] = rig[T] = 0;
    constraint_steps_move(0, x);
    lef[T] = l;
    rig[T] = r;
}

// A move better than the tree being swapped drops the trees stored from first on, which are as
// good as that tree. Under a tolerance they are only within it of the best tree met, and some
// may be better than the move: the trees left within the tolerance of the move stay.
void aw_keep_trees(int first, double score) {
    if (suboptimal != 0 || slfwt_tolerance <= autowt_tie_margin)
        keep_suboptimal_trees(first, score);
    else
        keep_trees_within(first, score + slfwt_tolerance);
}

using autowt_hook_fn = int (*)(saved_move_rec*, saved_move_rec*, int, int, int);

// The store hook in force: the default, or this swapper's own forms of the swap-collapse and
// floating-distance hooks (the standard swappers' hooks read the standard engine's working
// tree, which this swapper does not keep).
autowt_hook_fn autowt_store_hook = autowt_store_moves;

struct aw_move {
    int reroot, dest;  // dest -1: the starting position
};

// Parallel TBR asks for a clip's best move without the move being made: the clade then goes
// back to its starting position and the move chosen is written here.
aw_move* aw_move_asked = nullptr;

// One clip of the node x. Returns 1 when a move was accepted, 0 when the clip failed, 2 when the
// swap must end (the move led to a stored tree, or the tree was seen again in the cycle buffer).
int aw_clip(int32_t* tree, int x, int tbr, int mode, int first_tree, bool negative) {
    const int T = autowt_ntax;
    const bool whole = tree[x] == T;
    int o;
    if (whole) {
        o = 0;
        autowt_clip_node = autowt_clip_parent = -1;
        autowt_tree_form(nodlist, tree);
    } else {
        o = autowt_clip(tree, x);
        autowt_clip_form(nodlist, tree, x, tree[x]);
    }
    const bool groups = use_constraints && use_matconstraints;
    if (groups) aw_constraint_clip(x, whole);
    const int nroots = autowt_list_reroots(x, tbr);
    const int ndest = autowt_list_destinations(x, o, tbr);
    const int first_child = x >= T ? autowt_reroot_list[0] : x;
    const int second_child = x >= T ? (lef[x] == first_child ? rig[x] : lef[x]) : x;
    // Back to the present rooting: the former children of x hang one from the other, or both
    // from x again.
    auto reroot_back = [&]() {
        if (tree[first_child] == second_child)
            autowt_reroot_clip(tree, first_child, x);
        else if (tree[second_child] == first_child)
            autowt_reroot_clip(tree, second_child, x);
    };
    aw_move chosen{first_child, -1};
    int end_swap = 0;
    for (int e = 0; e < nroots && !userstop && !end_swap; ++e) {
        if (negative && e == 0) continue;
        const int y = autowt_reroot_list[e];
        if (!swapcollapse && tbr && tnodsize[x] > 4 && e % 5 == 4) search_report(autowt_current, 0);
        autowt_reroot_clip(tree, y, x);
        const double base = autowt_clip_base_score(o, x, e);
        count_rearrangs(static_cast<uint64_t>(ndest));
        if (base >= autowt_swap_bound) {
            reroot_back();
            continue;
        }
        saved_move_rec* end = gooddest;
        // A perturbation scans the destinations forwards or backwards at random.
        const bool backwards = autowt_perturbing && (std::rand() & 1);
        for (int i = 0; i < ndest; ++i) {
            const int d = autowt_dest_list[backwards ? ndest - 1 - i : i];
            double est;
            if (!autowt_insert_bound(x, d, base, &est)) continue;
            if (e == 0 && d == o) continue;
            // The clade rooted on the branch of y, put on the branch of d, must keep every
            // group of the constraint matrices.
            if (groups && !insertion_keeps_constraints(y, d)) continue;
            end->score = est;
            end->destination = d;
            end->aux[0] = static_cast<double>(end - gooddest);
            ++end;
        }
        if (end == gooddest) {
            reroot_back();
            continue;
        }
        saved_move_rec* best = nullptr;
        int dest = o;
        const double xs = autowt_exact_candidates(autowt_current, end, &best, y, &dest);
        if (autowt_perturbing) {
            if (best && xs < autowt_swap_bound) {
                chosen = {y, best->destination};
                autowt_swap_bound = xs + autowt_margin;
                autowt_current = std::min(autowt_current, xs);
            }
        } else if (xs >= autowt_current || swapcollapse || !best) {
            if (mode != 0 && (swapcollapse || aw_buffer_has_room()))
                autowt_store_hook(end, nullptr, x, y, o);
        } else {
            const bool repeat = chosen.reroot == y && chosen.dest == best->destination;
            chosen = {y, best->destination};
            autowt_swap_bound = xs + autowt_margin;
            autowt_current = xs;
            if (mode != 0) {
                if (repeat) {
                    if (aw_buffer_has_room()) end_swap = autowt_store_hook(end, best, x, y, o);
                } else {
                    aw_keep_trees(first_tree, xs);
                    autowt_margin = aw_margin_after(xs, aw_buffer_has_room());
                    const bool ask = now_being_swapped >= 0 &&
                                     (!aw_buffer_has_room() ||
                                      treechk[now_being_swapped].score > xs + suboptimal);
                    if (ask) {
                        if (aw_store_equal_move(best, x)) {
                            end_swap = 1;
                        } else {
                            best->destination = -1;
                            if (aw_buffer_has_room())
                                end_swap = autowt_store_hook(end, nullptr, x, y, o);
                        }
                    } else if (aw_buffer_has_room()) {
                        end_swap = autowt_store_hook(end, best, x, y, o);
                    }
                }
            }
        }
        reroot_back();
    }
    // The chosen move, or the clade back in place (also when the move was only asked for).
    bool moved = chosen.dest >= 0 && !(chosen.reroot == first_child && chosen.dest == o);
    if (aw_move_asked) {
        *aw_move_asked = moved ? chosen : aw_move{first_child, -1};
        chosen = {first_child, -1};
        moved = false;
    }
    autowt_reroot_clip(tree, chosen.reroot, x);
    if (!whole) autowt_paste(tree, x, moved ? chosen.dest : o);
    autowt_clip_node = autowt_clip_parent = -1;
    if (!moved) {
        autowt_restore_chars();
        return end_swap ? 2 : 0;
    }
    return end_swap ? 3 : 1;
}

}  // namespace

void autowt_mark_supported_for_move(const int32_t* tree, int32_t* flags, int k) {
    const int T = autowt_ntax;
    for (int n = T; n < autowt_nodes; ++n) {
        if (collapse_level == 0 || n == T || (tree[n] & 0x7fffffff) == T) {
            flags[n] = 1;
            continue;
        }
        flags[n] = autowt_supported_bits[n][k >> 5] >> (k & 31) & 1u;
    }
    if (use_constraints) mark_supported_nodes(const_cast<int32_t*>(tree), flags);
    flags[T] = 1;
}

int autowt_store_moves(saved_move_rec* end, saved_move_rec* best, int r, int y, int o) {
    int duplicate = 0;
    if (best && best != gooddest) std::swap(*best, *gooddest);
    const double best_score = best ? gooddest->score : 0;
    const int o_parent = autowt_swap_vector[o];
    // Quick collapsing passes over the moves that stay inside the polytomy collapsing makes of
    // the clade's old place (their trees collapse into the tree being swapped), unless there is
    // a best candidate or the rerooting of the clade changes a supported group of it (judged on
    // the tree before the clip). The clipped tree is the engine's current tree.
    bool quick = quick_collapse && collapse_level > 0 && !best && autowt_clip_parent >= 0;
    if (quick && r >= autowt_ntax && y != r && autowt_kept_tree[y] != r)
        for (int v = autowt_kept_tree[y]; v != r && quick; v = autowt_kept_tree[v])
            if (nodsuprt[v]) quick = false;
    for (saved_move_rec* m = gooddest; m < end && aw_buffer_has_room(); ++m) {
        const bool is_best = best && m == gooddest;
        if (m->destination < 0) continue;
        if (best && m->score > best_score + suboptimal) continue;
        if (!is_best && autowt_swap_vector[m->destination] == o_parent) continue;
        if (quick && inside_old_polytomy(r, o, m->destination)) continue;
        const int slot = trees_in_mem;
        const int check = aw_collapsed_candidate(m, r, mem_tree[slot]);
        ++acceprearrangs;
        if (aw_stored_duplicate(mem_tree[slot], check, m->score) >= 0) {
            if (is_best && suboptimal == 0) duplicate = 1;
            continue;
        }
        treechk[slot].score = m->score;
        treechk[slot].check = static_cast<uint32_t>(check);
        unlink_check_record(slot);
        link_check_record(slot);
        ++trees_in_mem;
        if (!aw_buffer_has_room()) {
            autowt_margin = aw_margin_after(m->score, swapcollapse != 0);
            break;
        }
    }
    return duplicate;
}

double autowt_swap(int32_t* tree, int first_tree, int mode, int tbr) {
    const int T = autowt_ntax;
    for (int v = 0; v < autowt_nodes; ++v) tree[v] &= 0x7fffffff;
    set_current_tree(tree);
    const bool hard = aw_constraint_states(tree);
    autowt_swap_vector = tree;
    ensure_saved_moves(autowt_nodes);
    autowt_current = autowt_swap_setup_score(tree);
    const double kept_suboptimal = suboptimal;
    if (mode == 0) suboptimal = 0;
    const bool random_clips = randomize_clipping_sequence != 0;
    bool negative = mode < 0;
    if (negative && !random_clips) mode = 0;
    autowt_perturbing = autowt_drifting = 0;
    autowt_reroot_limit = tbr && slfwt_maxtbr > 0;
    autowt_marking = collapse_level != 0 && mode != 0;
    const bool quick = quick_collapse && collapse_level > 0;
    if (quick || swapcollapse) compute_distoroot();
    set_in_search(1);
    autowt_store_hook = autowt_store_moves;
    if (swapcollapse && mark_the_floaters) {
        autowt_store_hook = aw_float_distances;
        mark_the_floaters = 0;
    } else if (swapcollapse) {
        autowt_store_hook = aw_swapcollapse_path;
    }
    autowt_max_error = SLERRMARGIN;
    if (!swapcollapse && (!aw_buffer_has_room() || mode == 0))
        autowt_margin = SLERRMARGIN;
    else
        autowt_margin = SLERRMARGIN + (suboptimal != 0 ? aw_margin_after(autowt_current, true) -
                                                             autowt_max_error
                                                       : 0.0);
    autowt_swap_bound = autowt_current + autowt_margin;
    // The supported nodes of the tree being swapped, for quick collapsing.
    if (quick && mode != 0) schcollapser(tree, nodsuprt);
    aw_back_next = aw_back_filled = aw_back_hits = 0;
    if (random_clips) random_order(autowt_nodes, autowt_clip_order, 0, 0);
    int fails = 0, next = 0;
    if (negative && !random_clips) {
        fails = T - 1;
        next = T;
    }
    while (fails < autowt_nodes && !userstop) {
        next = next % (autowt_nodes - 1) + 1;
        const int x = random_clips ? autowt_clip_order[next] : next;
        if (x == T || x == 0) {
            ++fails;
            continue;
        }
        if (!swapcollapse) search_report(autowt_current, 0);
        if (userstop) break;
        if ((negative && tnodsize[x] < 3) || excluded_from_clipping(x) ||
            autowt_pinned_clip(tree, x)) {
            ++fails;
            continue;
        }
        const double before = autowt_current;
        aw_copy_tree(tree, autowt_kept_tree);
        const int got = aw_clip(tree, x, tbr, mode, first_tree, negative);
        if (got == 0 || got == 2) {
            ++fails;
            continue;
        }
        ++acceprearrangs;
        const double now = autowt_swap_setup_score(tree);
        if (hard && now < before - 1e-9) aw_constraint_states(tree);
        if (now >= before - 1e-9) {
            // The exact evaluation keeps the score of characters whose clade joins a state of
            // the branch; when that claimed a gain the tree does not have, the move is undone.
            aw_copy_tree(autowt_kept_tree, tree);
            autowt_current = autowt_swap_setup_score(tree);
            autowt_swap_bound = autowt_current + autowt_margin;
            ++fails;
            if (got == 3) break;
            continue;
        }
        autowt_current = now;
        autowt_swap_bound = autowt_current + autowt_margin;
        negative = false;
        fails = mode == 0 ? 2 : 1;
        if (quick && mode != 0) {
            compute_distoroot();
            schcollapser(tree, nodsuprt);
        }
        if (got == 3) break;
        if (numbackbuf > 0 && aw_cycle_check(tree, now)) break;
    }
    if (slfwt_autotune == 2 && autowt_max_error > SLERRMARGIN) SLERRMARGIN = autowt_max_error;
    if (!userstop) {
        const double s = autowt_tree_score(tree, 1);
        if (s <= autowt_current + 1e-9) autowt_current = s;
    }
    autowt_reroot_limit = autowt_marking = 0;
    suboptimal = kept_suboptimal;
    set_in_search(0);
    return autowt_current;
}

double autowt_ptbr_score(int32_t* tree, int first) {
    if (first) {
        for (int v = 0; v < autowt_nodes; ++v) tree[v] &= 0x7fffffff;
        set_current_tree(tree);
        autowt_swap_vector = tree;
        ensure_saved_moves(autowt_nodes);
        autowt_perturbing = autowt_drifting = autowt_marking = 0;
        autowt_reroot_limit = slfwt_maxtbr > 0;
        autowt_store_hook = autowt_store_moves;
        autowt_max_error = autowt_margin = SLERRMARGIN;
    }
    autowt_current = autowt_swap_setup_score(tree);
    autowt_swap_bound = autowt_current + autowt_margin;
    return autowt_current;
}

int autowt_ptbr_clip(int32_t* tree, int x, int* reroot, int* dest, double* score) {
    const double current = autowt_current, bound = autowt_swap_bound;
    aw_move asked{0, -1};
    aw_move_asked = &asked;
    try {
        aw_clip(tree, x, 1, 0, 0, false);
    } catch (...) {
        aw_move_asked = nullptr;
        throw;
    }
    aw_move_asked = nullptr;
    *reroot = asked.reroot;
    *dest = asked.dest;
    *score = autowt_current;
    autowt_current = current;
    autowt_swap_bound = bound;
    return asked.dest >= 0 ? 1 : 0;
}

void autowt_perturb_swap(int32_t* tree, int drift, int max_moves, int percent) {
    const int T = autowt_ntax;
    for (int v = 0; v < autowt_nodes; ++v) tree[v] &= 0x7fffffff;
    set_current_tree(tree);
    const bool hard = aw_constraint_states(tree);
    autowt_swap_vector = tree;
    ensure_saved_moves(autowt_nodes);
    autowt_current = autowt_swap_setup_score(tree);
    const double kept_suboptimal = suboptimal;
    autowt_perturbing = 1;
    autowt_marking = 0;
    autowt_reroot_limit = slfwt_maxtbr > 0;
    autowt_drifting = drift != 0;
    set_in_search(1);
    autowt_max_error = SLERRMARGIN;
    autowt_margin = slfwt_tolerance;
    if (!drift)
        suboptimal = 0;
    else if (suboptimal != 0)
        autowt_margin = suboptimal;
    autowt_swap_bound = autowt_current + autowt_margin;
    autowt_drift_worse = 0;
    random_order_masked(autowt_nodes, autowt_clip_order, 0, nullptr);
    int accepted = 0, clips = 0, since = 0, pos = 0;
    while (!userstop) {
        pos = pos % (autowt_nodes - 1) + 1;
        const int x = autowt_clip_order[pos];
        if (x == T || x == 0) continue;
        if (!swapcollapse) search_report(autowt_current, 0);
        if (userstop) break;
        ++clips;
        ++since;
        if (autowt_pinned_clip(tree, x)) {
            if (percent > 0 ? clips * 100 / autowt_nodes > percent : since >= autowt_nodes) break;
            continue;
        }
        const double before = autowt_current;
        aw_copy_tree(tree, autowt_kept_tree);
        const int got = aw_clip(tree, x, 1, 0, 0, false);
        if (got == 1 || got == 3) {
            const double now = autowt_swap_setup_score(tree);
            if (now > before + autowt_margin + 1e-9) {
                aw_copy_tree(autowt_kept_tree, tree);
                autowt_current = autowt_swap_setup_score(tree);
            } else {
                if (hard) aw_constraint_states(tree);
                ++acceprearrangs;
                if (drift) autowt_drift_worse = std::max(0.0, autowt_drift_worse + now - before);
                autowt_current = now;
                since = 1;
                if (++accepted >= max_moves && max_moves > 0) break;
            }
            autowt_swap_bound = autowt_current + autowt_margin;
        }
        if (percent > 0 ? clips * 100 / autowt_nodes > percent : since >= autowt_nodes) break;
    }
    autowt_reroot_limit = autowt_perturbing = autowt_drifting = 0;
    suboptimal = kept_suboptimal;
    set_in_search(0);
}

}  // namespace zem
