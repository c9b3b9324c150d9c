// The refinement of a landmark move just short of acceptance: the move applied on copies of
// the node arrays, the nodes within a few branches of the union node re-placed at Fermat
// points of their neighbours on scratch positions, and the gain turned into a decrease of the
// estimated score. The working tree and its positions are left as they were. No output.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

// Estimates how much more a move would save if the nodes around the new join were re-placed.
// lm_rescore_move points lef, rig and sis at copies, makes the move there, and lets the helpers
// read the moved tree through those same globals until it puts the old pointers back. The two node
// lists depend on the tree alone, so they are built once per move; each usable point then loads
// its positions into xxpt, resets its flags and runs lm_refine_rounds. Lists, flags and scratch
// positions are shared, so one call must finish before another starts.
int32_t *landbuf_lef = nullptr, *landbuf_rig = nullptr, *landbuf_sis = nullptr;
int32_t* landbuf_anc = nullptr;
// second_guess_list holds the nodes to re-place, the union node first; second_guess_copylist holds
// these and the neighbours just outside, whose positions are needed but stay fixed.
int32_t *second_guess_list = nullptr, *second_guess_copylist = nullptr;
int32_t* second_guess_dists = nullptr;
uint8_t* second_guess_ischgd = nullptr;
double (*xxpt)[3] = nullptr;
int second_guess_list_limit = 0, gnumdims = 2;

namespace {

int copy_count = 0;  // entries of second_guess_copylist

bool lm_scratch_present(int n) { return xxpt[n][0] >= LM_MISSING_BELOW; }

double lm_scratch_dist(int a, int b) {
    const double *p = xxpt[a], *q = xxpt[b];
    bool three = gnumdims == 3;
    return lm_distance_3d(p[0], p[1], three ? p[2] : 0, q[0], q[1], three ? q[2] : 0);
}

// The third neighbour of n: its parent, or for a child of the root the root's terminal child.
int lm_third_neighbour(const int32_t* anc, int n) {
    if (anc[n] != ntax) return anc[n];
    int f = lef[ntax];
    return f >= ntax ? sis[f] : f;
}

// Breadth first below the refine-list entries from `from` on.
void lm_descend(int from, int depth) {
    // The limit grows as children are appended, so the same loop reaches them later. With depth 1,
    // an internal child of x gets distance 1 and is listed; its own children fail 1 < 1 and are
    // only copied, as fixed neighbours.
    for (int i = from; i < second_guess_list_limit; ++i) {
        int n = second_guess_list[i];
        for (int ch : {lef[n], rig[n]}) {
            if (ch >= ntax && second_guess_dists[n] < depth) {
                second_guess_dists[ch] = second_guess_dists[n] + 1;
                second_guess_list[second_guess_list_limit++] = ch;
            } else {
                second_guess_copylist[copy_count++] = ch;
            }
        }
    }
}

void lm_build_lists(const int32_t* anc, int x, int depth) {
    second_guess_list_limit = copy_count = 0;
    second_guess_list[second_guess_list_limit++] = x;
    second_guess_dists[x] = 0;
    lm_descend(0, depth);
    // A clade joined on the branch of node 0 hangs from the root: nothing lies above it.
    if (x == ntax) {
        for (int i = 0; i < second_guess_list_limit; ++i)
            second_guess_copylist[copy_count++] = second_guess_list[i];
        return;
    }
    int a = anc[x], dist = 1;
    for (; dist <= depth; ++dist) {
        second_guess_dists[a] = dist;
        second_guess_list[second_guess_list_limit++] = a;
        if (a == ntax) break;
        a = anc[a];
    }
    // The climb ran out of depth before the root: a is the parent of the last listed ancestor,
    // wanted as its third neighbour but not re-placed. After a break at the root, the root is
    // already listed.
    if (dist > depth) second_guess_copylist[copy_count++] = a;
    int first_sister = second_guess_list_limit;
    for (int i = 1, n = x; i <= depth && n != ntax; ++i, n = anc[n]) {
        int s = sis[n];
        // A sister takes the distance of the ancestor it hangs from, so the sister of x gets 1, as
        // anc[x] does.
        second_guess_dists[s] = i;
        if (s >= ntax)
            second_guess_list[second_guess_list_limit++] = s;
        else
            second_guess_copylist[copy_count++] = s;
        if (anc[n] == ntax) break;
    }
    lm_descend(first_sister, depth);
    for (int i = 0; i < second_guess_list_limit; ++i)
        second_guess_copylist[copy_count++] = second_guess_list[i];
}

}  // namespace

// With one neighbour absent, n lies on a path between the other two, and the shortest such path is
// the straight line; the position of n is then left out.
double lm_star_length(int a, int b, int p, int n) {
    if (!lm_scratch_present(a)) return lm_scratch_dist(b, p);
    if (!lm_scratch_present(b)) return lm_scratch_dist(a, p);
    if (!lm_scratch_present(p)) return lm_scratch_dist(a, b);
    return lm_scratch_dist(a, n) + lm_scratch_dist(b, n) + lm_scratch_dist(p, n);
}

// The root of a search tree is not re-placed: it only joins its two children.
double lm_refine_rounds(const int32_t* anc) {
    if (max_refermat_iters < 1) return 0;
    double gain = 0;
    const int x = second_guess_list[0], ax = anc[x];
    for (int round = 0; round < max_refermat_iters; ++round) {
        bool any = false;
        for (int i = 0; i < second_guess_list_limit; ++i) {
            int n = second_guess_list[i];
            if (!second_guess_ischgd[n] || n == ntax) continue;
            int a = lef[n], b = rig[n], p = lm_third_neighbour(anc, n);
            double before = lm_star_length(a, b, p, n), old[3];
            std::memcpy(old, xxpt[n], sizeof old);
            fermatpoint(xxpt[n], {xxpt[a][0], xxpt[a][1], xxpt[a][2]},
                        {xxpt[b][0], xxpt[b][1], xxpt[b][2]}, {xxpt[p][0], xxpt[p][1], xxpt[p][2]});
            // Re-placing n changes only the three branches that meet at it, so these differences
            // add up to the shortening of the whole tree for this point.
            gain += before - lm_star_length(a, b, p, n);
            // In the first round the union node and its parent count as moved even below itercut,
            // so their neighbours are flagged for a turn too.
            bool moved = round == 0 && (n == x || n == ax);
            for (int k = 0; k < gnumdims && !moved; ++k)
                moved = std::fabs(xxpt[n][k] - old[k]) >= itercut;
            if (!moved) {
                second_guess_ischgd[n] = 0;
                continue;
            }
            any = true;
            second_guess_ischgd[anc[n]] = second_guess_ischgd[n] = 1;
            second_guess_ischgd[a] = second_guess_ischgd[b] = 1;
        }
        if (!any) break;
    }
    return gain;
}

double lm_rescore_move(const int32_t* tree, int c, int r, int d) {
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(hinod);
    std::memcpy(landbuf_lef, lef, bytes);
    std::memcpy(landbuf_rig, rig, bytes);
    std::memcpy(landbuf_sis, sis, bytes);
    std::memcpy(landbuf_anc, tree, bytes);
    int32_t *work_lef = lef, *work_rig = rig, *work_sis = sis;
    lef = landbuf_lef, rig = landbuf_rig, sis = landbuf_sis;
    lm_reroot_clade(r, c, landbuf_anc);
    lm_join_clade(c, d, landbuf_anc);
    const int x = landbuf_anc[c];
    lm_build_lists(landbuf_anc, x, max_refermat_depth);
    double decrease = 0;
    land_point_rec* rec = landlist;
    for (int k = 0; k < actlandnc; rec += schgnumrecs[k], ++k) {
        fermatpoint = rec->dims == 2 ? fermat_point_2d : fermat_point_3d;
        gnumdims = rec->dims == 3 ? 3 : 2;
        fermat_scale = rec->maxdist;
        const int ch = rec->charnum;
        const char_code_rec& cc = charcodes[ch];
        const bool xiw = dovodu && xdovodu_stat;
        const bool fixed = xiw && xdovodu_fixwt_user && xdovodu_fixwt_user[ch];
        const int set = xiw && !fixed && xdovodu_isinset_true ? xdovodu_isinset_true[ch] : -1;
        double kk, e;
        lm_concavity(ch, kk, e);
        for (int j = 0; j < schgnumrecs[k]; ++j) {
            land_point_rec* pt = rec + j;
            if (!pt->workpos || pt->userwt <= 0 || pt->factor == 0 || pt->maxdist == 0) continue;
            for (int i = 0; i < copy_count; ++i) {
                int n = second_guess_copylist[i];
                std::memcpy(xxpt[n], pt->workpos[n], sizeof xxpt[n]);
                second_guess_ischgd[n] = 0;
            }
            // The root's terminal child stands as third neighbour for a child of the root, yet the
            // climb can stop too low for the lists to hold it; node 0 is therefore copied on its
            // own.
            std::memcpy(xxpt[0], pt->workpos[0], sizeof xxpt[0]);
            second_guess_ischgd[x] = 1;
            if (d != 0) second_guess_ischgd[landbuf_anc[x]] = 1;
            double gain = lm_refine_rounds(landbuf_anc);
            if (!dovodu) {
                decrease += gain * pt->factor * pt->userwt * cc.weight;
            } else if (fixed) {
                decrease += gain * xdovodu_factor * cc.weight;
            } else if (set >= 0) {
                xdovodu_setlist[set].clip_h -= gain;
            } else {
                // With kk 3, newscore 1 and gain 0.5 the fit term falls from 1/4 to 0.5/3.5, about
                // 0.107 less, before iwweight and e. The clamp at 0 keeps a gain larger than
                // newscore from making n1 negative.
                double n0 = pt->newscore, n1 = std::max(0.0, n0 - gain);
                decrease += (n0 / (kk + n0) - n1 / (kk + n1)) * pt->iwweight * e;
            }
        }
        if (set >= 0) {
            const weight_set_rec& s = xdovodu_setlist[set];
            decrease += s.clip_fit - lm_set_fit(s, s.clip_h);
        }
    }
    lef = work_lef, rig = work_rig, sis = work_sis;
    lm_copy_node_positions(c, tree[c]);
    return decrease;
}

}  // namespace zem
