// Alignment along a tree: the terminals' configurations of one landmark character are turned
// and moved (never resized) so that the character's length on a stored binary tree shrinks,
// by cycles of random perturbation and node-by-node improvement, each kept only when it
// shortened the tree; with the improvement step at one node and its random restarts.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "trees/prune.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zem {

// Shortens one landmark configuration's length on a tree by moving terminals in working copies,
// which are written back at the end. lmalign_tree checks tree and data, builds the tables, then
// runs cycles: terminals are shaken, and lmalign_tree_cycles improves a node's two descendants
// against its ancestor. A cycle without gain is undone from a backup. The steps share
// tot_land_matrix and lmalign_node_pos, so the tree must be evaluated before node positions are
// copied out. The four counts here are replaced from the level table once the data check is
// passed.
int ferm_azar = 0, pertu_cada = 4, iter_tree = 4, iter_trip = 4;

namespace {

// ferm_azar, pertu_cada, iter_tree and iter_trip of each level.
constexpr int lmtr_levels[5][4] = {
    {0, 1, 1, 1}, {0, 2, 2, 2}, {0, 4, 4, 4}, {3, 5, 5, 5}, {5, 7, 7, 7}};

void lmtr_copy(double (*dst)[3], const double (*src)[3], int n) {
    std::memcpy(dst, src, sizeof(double[3]) * n);
}

// A table of nodz entries with room where tot_land_matrix has an entry.
double (**lmtr_table_like(int npts))[3] {
    // Zeroed because an entry without a counterpart in tot_land_matrix has to stay null.
    // tot_land_matrix must therefore be in place before this is called.
    auto** t = ram_low_array_zero<double(*)[3]>(static_cast<uint64_t>(nodz));
    for (int e = 0; e < nodz; ++e)
        if (tot_land_matrix[e]) t[e] = ram_low_array<double[3]>(static_cast<uint64_t>(npts));
    return t;
}

// Puts the positions of the last evaluation into the working copies of the nodes in use of
// the tree: every internal node, and the terminals present in it.
void lmtr_copy_positions(const int32_t* tree, int npts) {
    for (int e = 0; e < tree[nt]; ++e) {
        // A zero ancestor marks a terminal that is not in the tree; its working copy is left as it
        // was.
        if (!tot_land_matrix[e] || (e < nt && !tree[e])) continue;
        // lmalign_node_pos is one flat block with npts positions per node: with npts 10, node 3
        // starts at position 30.
        lmtr_copy(tot_land_matrix[e], lmalign_node_pos + static_cast<size_t>(e) * npts, npts);
    }
}

// One random move of a terminal: a turn, then a shift along y, then along x, each drawn with
// its direction (0 down, 1 up, 2 none).
void lmtr_shake(int t, int conf, double sx, double sy, int xmult) {
    constexpr double F = 20;
    auto side = [](double v) {
        int k = std::rand() % 3;
        return k == 0 ? -v : k == 1 ? v : 0.0;
    };
    // The angle runs from 0 to 0.198 in steps of 0.002: a draw of 50 gives 50 * 20 / 10000 = 0.1.
    double a = (std::rand() % 100) * F / 10000;
    lmalign_rotate_conf(0, 0, side(a), t, conf);
    double dy = (std::rand() % 10) * sx * F / 20;
    lmalign_rotate_conf(0, side(dy), 0, t, conf);
    double dx = (std::rand() % xmult) * sy * F / 20;
    lmalign_rotate_conf(side(dx), 0, 0, t, conf);
}

void lmtr_perturb(const int* randlist, int listsize, int* des, int conf, double sx, double sy) {
    // K runs from 0 to 3, so a perturbation may move nothing, and the same node may be drawn
    // twice. listsize must be above zero for the modulo below.
    int K = std::rand() % 4;
    for (int k = 0; k < K; ++k) {
        int node = randlist[std::rand() % listsize];
        int hijos = lmalign_terminal_descendants(node, des);
        // The terminals under a node get separate draws, so a group is not moved as a rigid block.
        // The factor 10 or 3 limits the x shift to 9 or 2 units, which keeps the x shifts smaller
        // when an inner node was drawn.
        for (int h = 0; h < hijos; ++h) lmtr_shake(des[h], conf, sx, sy, node < nt ? 10 : 3);
    }
}

}  // namespace

void lmalign_random_moves(double L, int node, int conf) {
    for (int k = 0; k < 4; ++k) {
        int r = std::rand() % 3;
        if (r < 2) lmalign_rotate_conf(0, 0, r == 0 ? -0.2 : 0.2, node, conf);
        // The shift is a tenth of the length passed in, so the moves become finer as the fit
        // around the node improves.
        double s = L / 10;
        r = std::rand() % 3;
        if (r < 2) lmalign_rotate_conf(0, r == 0 ? -s : s, 0, node, conf);
        r = std::rand() % 3;
        if (r < 2) lmalign_rotate_conf(r == 0 ? -s : s, 0, 0, node, conf);
    }
}

double lmalign_tree_cycles(int a, int b, int c, int n, int conf) {
    int npts = gnumrecs[conf];
    bool three = landims[conf] == 3;
    // The backups are released at the end of the call; lmalign_tree calls this for node after
    // node, and the arena would otherwise keep growing.
    char* mark = ram_low_mark();
    auto* A = ram_low_array<double[3]>(static_cast<uint64_t>(npts));
    auto* B = ram_low_array<double[3]>(static_cast<uint64_t>(npts));
    auto* N = ram_low_array<double[3]>(static_cast<uint64_t>(npts));
    lmtr_copy(A, tot_land_matrix[a], npts);
    lmtr_copy(B, tot_land_matrix[b], npts);
    lmtr_copy(N, tot_land_matrix[n], npts);
    // best starts at the length on entry and is replaced only by a smaller one, so the value
    // returned is at most the entry length.
    double L = lmalign_node_length(a, b, c, conf), best = L;
    auto centres = [&] {
        lmalign_conf_center(a, npts);
        lmalign_conf_center(b, npts);
    };
    int r = 0, t = 0;
    for (;;) {
        centres();
        L = lmalign_node_length(a, b, c, conf);
        // The random moves touch a and b alone; n starts again from its best positions so far.
        lmtr_copy(tot_land_matrix[n], N, npts);
        double Ls = L;
        for (;;) {
            // The pair searches come first; a and b are then searched one at a time below. The
            // searches get L by address and their results add up in won, which stays 0 when a
            // round found nothing.
            int won = lmalign_pair_rot_search(a, b, c, n, &L, conf, lmalign_rotate_z, 2);
            won += lmalign_pair_shiftx_search(a, b, c, n, conf, &L);
            won += lmalign_pair_shifty_search(a, b, c, n, conf, &L);
            centres();
            if (three) {
                won += lmalign_pair_rot_search(a, b, c, n, &L, conf, lmalign_rotate_y, 1);
                won += lmalign_pair_rot_search(a, b, c, n, &L, conf, lmalign_rotate_x, 0);
                won += lmalign_pair_shiftz_search(a, b, c, n, conf, &L);
                centres();
            }
            for (int x : {b, a}) {
                won += lmalign_node_rot_search(x, a, b, c, n, &L, conf, lmalign_rotate_z, 2);
                centres();
                won += lmalign_node_shiftx_search(x, a, b, c, n, conf, &L);
                won += lmalign_node_shifty_search(x, a, b, c, n, conf, &L);
                if (three) {
                    won += lmalign_node_rot_search(x, a, b, c, n, &L, conf, lmalign_rotate_x, 0);
                    won += lmalign_node_rot_search(x, a, b, c, n, &L, conf, lmalign_rotate_y, 1);
                    won += lmalign_node_shiftz_search(x, a, b, c, n, conf, &L);
                }
                centres();
            }
            // Ls <= 0 keeps the division valid. A round must gain at least 0.05 percent to be
            // followed by another: from 10 to 9.996 is 0.0004 and stops. t is not reset by a
            // restart, so the restarts share one allowance of extra rounds.
            if (Ls <= 0 || (Ls - L) / Ls < 0.0005 || won == 0 || t > iter_trip) break;
            ++t;
            Ls = L;
        }
        // A tie counts as no gain and brings the stored positions back, so the next random moves
        // start from the best state in either branch.
        if (best <= L) {
            lmtr_copy(tot_land_matrix[a], A, npts);
            lmtr_copy(tot_land_matrix[b], B, npts);
            lmtr_copy(tot_land_matrix[n], N, npts);
            L = best;
        } else {
            lmtr_copy(A, tot_land_matrix[a], npts);
            lmtr_copy(B, tot_land_matrix[b], npts);
            lmtr_copy(N, tot_land_matrix[n], npts);
            best = L;
        }
        // The test follows the first search, so ferm_azar 0 means one search without random moves,
        // and 3 means up to three restarts after it.
        if (++r > ferm_azar) break;
        lmalign_random_moves(best, a, conf);
        lmalign_random_moves(best, b, conf);
    }
    // The loop leaves only after the best positions were put back.
    ram_release_low(mark);
    return best;
}

namespace {
// Clears the working tables' pointers however lmalign_tree ends: an error that ends the
// command releases the arena under them.
struct lmtr_tables_guard {
    ~lmtr_tables_guard() {
        tot_land_matrix = nullptr;
        two_land_matrix = nullptr;
        centerpts = nullptr;
        bespoints = nullptr;
        lmalign_node_pos = nullptr;
    }
};
}  // namespace

int lmalign_tree(int tree, int conf) {
    // Declared ahead of the checks so that its destructor covers the early return as well as the
    // normal end.
    lmtr_tables_guard guard;
    int npts = gnumrecs[conf];
    int32_t* given = get_tree(tree);
    int inner = postorder_nodes(nodlist, given);
    for (int i = 0; i < inner; ++i)
        if (nodfork[nodlist[i]] > 2)
            error_exit("Reference tree for tree-alignment must be binary!");
    for (int t = 0; t < nt; ++t)
        if ((given[t] != 0) != (taxact[t] > 0))
            error_exit("For tree alignment, taxa in tree must match active taxa");
    char* mark = ram_low_mark();
    auto* flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    int somemiss = 0;
    for (int t = 0; t < nt; ++t) {
        const double(*p)[3] = land_matrix[t][conf].points;
        int k = 0;
        // A position counts as present by its x alone; a terminal with null points counts none.
        for (int i = 0; p && i < npts; ++i) k += p[i][0] >= LM_MISSING_BELOW;
        if (k == npts) continue;
        // A terminal without a single position can be pruned from the tree. One with just some
        // positions cannot be used here and ends the call with 0, before land_matrix has been
        // changed.
        if (k == 0) {
            flags[t] = 1;
            ++somemiss;
            continue;
        }
        if (!warnd_4_missing)
            warn_user("Some terminals have missing landmarks in some configuration(s).\nThose "
                      "cannot be aligned and "
                      "will be skipped");
        warnd_4_missing = 1;
        ram_release_low(mark);
        return 0;
    }
    // level indexes the table directly and must lie between 0 and 4; level 3 gives 3, 5, 5, 5.
    const int* counts = lmtr_levels[level];
    ferm_azar = counts[0], pertu_cada = counts[1], iter_tree = counts[2], iter_trip = counts[3];
    int used = tree;
    if (somemiss) {
        if (trees_in_mem == maxtrees)
            error_exit(
                "To align configurations with some missing taxa,\nyou need to increase max. trees");
        // The pruned tree goes into the slot just past the stored trees. trees_in_mem is not
        // raised, so the slot stays free for later use and the given tree is unchanged.
        used = trees_in_mem;
        std::memcpy(mem_tree[used], given, sizeof(int32_t) * static_cast<size_t>(nodz));
        prune_tree_to_taxa(mem_tree[used], flags);
    }
    const int32_t* ut = mem_tree[used];
    // nodlist still describes the given tree from the binary check; it has to be rebuilt for the
    // tree that is really used.
    postorder_nodes(nodlist, ut);
    lm_require_basal_dichotomy();
    auto* randlist = ram_low_array<int>(static_cast<uint64_t>(nodz));
    int listsize = 0;
    for (int i = 0; i < ut[nt]; ++i)
        if (i >= nt || ut[i]) randlist[listsize++] = i;
    // Must precede the two lmtr_table_like calls, which copy the pattern of null entries from
    // tot_land_matrix.
    lmalign_node_table(conf, nodz, true);
    auto** best = lmtr_table_like(npts);
    two_land_matrix = lmtr_table_like(npts);
    bespoints = ram_low_array<double[3]>(static_cast<uint64_t>(npts));
    centerpts = ram_low_array_zero<double[3]>(static_cast<uint64_t>(nodz));
    auto* des = ram_low_array<int>(static_cast<uint64_t>(nt));
    auto* order = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    lmalign_node_pos = ram_low_array<double[3]>(static_cast<uint64_t>(nodz) * npts);
    lmalign_conf = gcurconf = conf;
    // The spreads of the perturbations, from the first terminal that has the configuration
    // (terminal 0 unless it lacks it).
    int ref = 0;
    while (ref < nt - 1 && (flags[ref] || !tot_land_matrix[ref])) ++ref;
    double sx = 0, sy = 0;
    int have = 0;
    for (int t = 0; t < nt; ++t) {
        if (flags[t] || !tot_land_matrix[t]) continue;
        double mx = 0, my = 0;
        for (int i = 0; i < npts; ++i) {
            mx += std::fabs(tot_land_matrix[ref][i][0] - tot_land_matrix[t][i][0]);
            my += std::fabs(tot_land_matrix[ref][i][1] - tot_land_matrix[t][i][1]);
        }
        // Twice the mean absolute difference from the reference terminal, averaged after the loop.
        // The reference itself adds 0 but is counted: mean differences of 0, 3 and 6 give (0 + 6 +
        // 12) / 3 = 6.
        sx += 2 * mx / npts, sy += 2 * my / npts;
        ++have;
    }
    if (have) sx /= have, sy /= have;
    auto length = [&] { return lmalign_tree_length(used); };
    auto positions = [&] { lmtr_copy_positions(ut, npts); };
    auto keep_all = [&](double(**to)[3], double(**from)[3]) {
        for (int e = 0; e < nodz; ++e)
            if (tot_land_matrix[e]) lmtr_copy(to[e], from[e], npts);
    };
    // This first evaluation supplies the inner nodes' positions; after centring, the tree is
    // evaluated again so that the node positions match the centred copies.
    length();
    positions();
    lmalign_centroids(nodz, npts);
    length();
    for (int k = 0; k < ciclos; ++k) {
        report_progress(workdone++, worktodo, "Aligning");
        lmalign_centroids(nodz, npts);
        // The backup and L0 are taken before the shaking, so a rejected cycle also loses its
        // perturbation.
        keep_all(best, tot_land_matrix);
        double L0 = length();
        // The first cycle improves the given positions as they are; shaking starts with the
        // second.
        if (k > 0) {
            lmtr_perturb(randlist, listsize, des, conf, sx, sy);
            length();
        }
        for (int rep = 0; rep < pertu_cada; ++rep) {
            positions();
            lmalign_centroids(nodz, npts);
            int count = postorder_nodes(order, ut);
            for (int it = 0; it < iter_tree; ++it)
                for (int i = 1; i < count; ++i) {
                    // The node's ancestor serves as third neighbour. ut[nt] holds the bound of the
                    // node numbers, not an ancestor, and the loop starts at 1 instead of 0.
                    int n = order[i], a = lef[n];
                    lmalign_tree_cycles(a, sis[a], ut[n], n, conf);
                }
            length();
            positions();
        }
        double L1 = length();
        // A cycle stands only when it shortened the tree.
        if (L0 <= L1) keep_all(tot_land_matrix, best);
        // After a restore, the last evaluation belongs to the rejected positions, so the tree is
        // evaluated again before positions() can copy from it.
        length();
    }
    length();
    positions();
    length();
    length();
    positions();
    length();
    // Inner nodes are not written back, and terminals that were pruned or have no points keep what
    // they had.
    for (int t = 0; t < nt; ++t)
        if (ut[t] && tot_land_matrix[t] && land_matrix[t][conf].points)
            lmtr_copy(land_matrix[t][conf].points, tot_land_matrix[t], npts);
    ram_release_low(mark);
    return 1;
}

}  // namespace zem
