// The landmark form of the perturbation swapper (perturb_landmarks.cpp) as swap_perturb and
// its candidate test (perturb.cpp) reach it, and the clip loop both forms share. Internal to
// those two files.
#pragma once
#include "engine/packed.h"
#include "interp/progress.h"
#include "search/perturb.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include <cstdint>

namespace zem {

// swap_perturb with landmark characters active: the same arguments and result.
double swap_perturb_landmarks(int32_t* tree, int flag, int max_moves, int giveup);

namespace tbr {
// The pieces both forms of the clip loop share. perturb_setup makes tree the working tree
// (st.perturb 1, or 2 with the flag), has `score` score it and draws the clipping order;
// perturb_clip clips x (not the root, nor a clip a tree constraint fixes: false) with s its old
// sister and a0 the attach node of its own rooting; perturb_scan scans the clip's candidates
// within eval_bound; perturb_moved brings the per-tree state up to date after a move.
void perturb_setup(int32_t* tree, int flag, void (*score)(int32_t*));
bool perturb_clip(int32_t* tree, int x, reopt_fn reopt, int& s, int& a0);
void perturb_scan(int x, int s, int a0);
void perturb_moved(int32_t* tree, int flag);
// The flagged acceptance's own-place total of the clip (fill_onclip_diff, also where a relative
// limit of 1 or more makes it skip its work: that limit cannot lower the bound anyway).
void onclip_total_for(int x, int s);
// While swap_perturb_landmarks runs, every candidate of the scans within the bound is judged
// by lm_perturb_accepts (its discrete cost, the destination t, the attach node q), which also
// leaves in accept_tolerance what the bound of the rest of the clip needs above that cost.
bool lm_perturb_active();
bool lm_perturb_accepts(double cost, int t, int q);

// The clip loop of both forms of the perturbation swapper, after perturb_setup: the clips in the
// drawn order, each scanned within the bound its form sets and the move it finds applied at
// once, until max_moves moves, the giveup share of the nodes examined, or a pass of
// form.pass_length() clips without a move; sets single_tree_island. A form F gives:
//   fewest_nodes       the loop runs only on trees of at least so many nodes
//   pass_length()      the clips without a move that end the loop
//   bound(x, s, moves) clip_cost and eval_bound of the clip of x (former sister s)
//   kept()             after the clip went back where it was
//   move(tree, x, r, d, reopt, last)  applies the move (the last one: only the paste, the
//                      caller re-scores); false ends the loop
template <class F>
void perturb_loop(F& form, int32_t* tree, int flag, int max_moves, int giveup, reopt_fn reopt) {
    int moves = 0, examined = 1, i = 0;
    bool pass_without_move = false;
    while (hinod >= F::fewest_nodes) {
        if (i % report_interval == 0) {
            search_report(st.best, 0);
            if (userstop) break;
        }
        if (++i >= hinod) i = 1;
        const int x = ladd[i];
        int s = 0, a0 = 0;
        const bool counted = perturb_clip(tree, x, reopt, s, a0);
        if (counted) {
            form.bound(x, s, moves);
            if (flag) onclip_total_for(x, s);
            perturb_scan(x, s, a0);
            if (st.d == s && st.r == a0) {
                put_clip_back(x, s, reopt, true);
                form.kept();
            } else {
                ++acceprearrangs;
                if (!form.move(tree, x, st.r, st.d, reopt, ++moves >= max_moves)) break;
                perturb_moved(tree, flag);
                if (giveup == 0) examined = 0;
            }
        }
        if (counted && giveup && 100 * examined / hinod > giveup) break;
        if (++examined >= form.pass_length()) {
            pass_without_move = true;
            break;
        }
    }
    single_tree_island = pass_without_move && moves == 0 && !flag;
}
}  // namespace tbr

}  // namespace zem
