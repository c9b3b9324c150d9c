// Complexes in searches. Plan: on random matrices of one or two complexes (some with the root
// limited to the outgroup's states, which makes them directional) and random rooted trees,
// the down-pass kernels give each complex's least cost from an independent Sankoff count;
// after a random clip the re-optimization leaves every table as full passes over the pruned
// tree and the clipped subtree would; then every SPR and TBR value of the evaluators (steps,
// and the fit change under implied weighting) equals a full rescore of the moved tree, the
// re-rooting costs of directional complexes included, and the cluster record stays a lower
// bound of the branches it covers. Last, the complexes' clip differences at the former place
// and the relative fit difference of every such move, against the two trees rescored.
#include "data/data.h"
#include "data/costs.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

constexpr int64_t ORACLE_INF = int64_t{1} << 40;
using adjacency = std::vector<std::vector<int>>;

class NucSearch : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        test::discrete_cells();
    }
    void TearDown() override {
        dovodu = 0;
        reoplist = cliclalist = isinclu = nullptr;
        maxclustnum = 0;
        have_asym_nuclei = 0;
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
    }
public:
    void run_data(const std::string& data) { run(data); }
    static void end_round() {
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
    }

protected:
    static std::string run(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
};

// Two complexes: member 0 decides whether 1 and 2 apply, member 3 whether 4 applies. An
// outgroup without wings (member 0 at 0) limits the root of that complex to its states.
std::string random_matrix(std::mt19937& gen, int ntax) {
    std::string text = "xlinks=3; xread 5 " + std::to_string(ntax) + " ";
    for (int t = 0; t < ntax; ++t) {
        char a = "01"[gen() % 2], b = "01"[gen() % 2];
        std::string row(1, a);
        for (int m = 1; m < 3; ++m) row += a == '0' ? '-' : "012?"[gen() % 4];
        row += b;
        row += b == '0' ? '-' : "01"[gen() % 2];
        text += "t" + std::to_string(t) + " " + row + " ";
    }
    return text + "; xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - >; ";
}

struct work_tree {
    std::vector<int32_t> anc, L, R;
};

int64_t oracle_row(const adjacency& adj, int v, int from, int k, std::vector<int64_t>& row) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    row.assign(static_cast<size_t>(S), 0);
    if (v < ntax) {
        for (int s = 0; s < S; ++s) row[static_cast<size_t>(s)] = terminal_fits_nuc_state(k, v, s) ? 0 : ORACLE_INF;
        return 0;
    }
    std::vector<int64_t> child;
    for (int w : adj[static_cast<size_t>(v)]) {
        if (w == from) continue;
        oracle_row(adj, w, v, k, child);
        for (int s = 0; s < S; ++s) {
            int64_t best = ORACLE_INF;
            for (int t = 0; t < S; ++t)
                best = std::min(best, x.cost_rows[s][t] + child[static_cast<size_t>(t)]);
            row[static_cast<size_t>(s)] = std::min(ORACLE_INF, row[static_cast<size_t>(s)] + best);
        }
    }
    return 0;
}

// Least cost of complex k on the tree of adj rooted at root; the whole tree's root (ntax)
// takes only states the outgroup fits when the complex says so.
int64_t oracle_cost(const adjacency& adj, int root, int k) {
    std::vector<int64_t> row;
    oracle_row(adj, root, -1, k, row);
    int64_t best = ORACLE_INF;
    for (int s = 0; s < xnuc[k].num_states; ++s) {
        if (root == ntax && xnuc[k].root_flag >= 2 && !terminal_fits_nuc_state(k, 0, s)) continue;
        best = std::min(best, row[static_cast<size_t>(s)]);
    }
    return best;
}

void add_edge(adjacency& adj, int a, int b) {
    adj[static_cast<size_t>(a)].push_back(b);
    adj[static_cast<size_t>(b)].push_back(a);
}

void remove_edge(adjacency& adj, int a, int b) {
    auto drop = [&](int u, int v) {
        auto& l = adj[static_cast<size_t>(u)];
        l.erase(std::find(l.begin(), l.end(), v));
    };
    drop(a, b);
    drop(b, a);
}

// The edges below node v of the working tree.
void edges_below(const work_tree& t, int v, adjacency& adj) {
    if (v < ntax) return;
    for (int w : {t.L[static_cast<size_t>(v)], t.R[static_cast<size_t>(v)]}) {
        add_edge(adj, v, w);
        edges_below(t, w, adj);
    }
}

void order_below(const work_tree& t, int v, std::vector<int>& pre) {
    pre.push_back(v);
    if (v < ntax) return;
    order_below(t, t.L[static_cast<size_t>(v)], pre);
    order_below(t, t.R[static_cast<size_t>(v)], pre);
}

void load_tree(const work_tree& t) {
    for (size_t v = 0; v < t.anc.size(); ++v) {
        lef[v] = t.L[v];
        rig[v] = t.R[v];
        if (static_cast<int>(v) >= ntax && t.L[v] >= 0) {
            sis[t.L[v]] = t.R[v];
            sis[t.R[v]] = t.L[v];
        }
    }
}

// Full passes of the kernels over the subtree of top, which is taken as a root.
void full_passes(const work_tree& t, int top, int cluster_flag) {
    if (top < ntax) return;
    std::vector<int> pre;
    order_below(t, top, pre);
    for (auto it = pre.rbegin(); it != pre.rend(); ++it)
        if (*it >= ntax) nuc_lookdn_costs(*it, 1);
    for (int k = 0; k < inappnucs; ++k)
        nuc_copy_complex_arrays(k, nucpem[top].set[0][k], nucpem[top].set[1][k],
                                nucwkcostmat[top].cost[0][k], nucwkcostmat[top].cost[1][k]);
    for (size_t i = 1; i < pre.size(); ++i) nuc_finalpass_costs(pre[i], cluster_flag, t.anc.data());
}

struct slot_copy {
    std::vector<uint32_t> words;
};

// Every set and cost of the listed slots of the listed nodes for complex k, in one vector.
std::vector<uint32_t> snapshot(const std::vector<int>& nodes, int k, int top) {
    std::vector<uint32_t> out;
    const xnuc_rec& x = xnuc[k];
    for (int v : nodes)
        for (int sl = 0; sl < 3; ++sl) {
            if (sl == 1 && v < ntax) continue;
            if (sl == 2 && v == top) continue;
            out.insert(out.end(), nucpem[v].set[sl][k], nucpem[v].set[sl][k] + x.num_words);
            out.insert(out.end(), nucwkcostmat[v].cost[sl][k], nucwkcostmat[v].cost[sl][k] + x.num_states);
        }
    return out;
}

// One random round: the data of random_matrix, tables for a search, a random tree with full
// passes of the kernels, and a random clip of c from its former sister b, re-optimized.
struct clip_round {
    std::string data;
    int n = 0, nodes = 0, c = -1, p = -1, b = -1;
    work_tree t;
    adjacency whole, sub, pruned;
    std::vector<int> kept, below;
    std::vector<double> full_len;
    std::vector<int64_t> pruned_cost, sub_cost;
    std::vector<int32_t> work, clip_list, clusters;
};

// Steps 1 and 2: data, tables and the tree scored; ends before the clip. Returns the number
// of directional complexes' data sets (0 or 1).
int start_round(NucSearch* fx, std::mt19937& gen, bool implied, clip_round& r) {
    r.n = 6 + static_cast<int>(gen() % 4);
    const int n = r.n;
    r.data = random_matrix(gen, n);
    fx->run_data(r.data);
    prepare_optimization();
    ntax = nt;
    have_asym_nuclei = 0;
    for (int k = 0; k < inappnucs; ++k)
        if (xnuc[k].root_flag) have_asym_nuclei = 1;
    dovodu = implied ? 1 : 0;
    konk = 3;
    for (int k = 0; k < inappnucs; ++k) xnuc[k].nuc_concavity = konk;
    const int nodes = r.nodes = 2 * n - 1;
    r.work.assign(static_cast<size_t>(4 * nodes), 0);
    r.clip_list.assign(static_cast<size_t>(nodes), 0);
    r.clusters.assign(static_cast<size_t>(nodes), -1);
    reoplist = r.work.data();
    cliclalist = r.clip_list.data();
    isinclu = r.clusters.data();
    maxclustnum = 1;
    nuc_alloc_search_tables(nodes, n, 1, nullptr);

    // A random tree, node 0 the root's first child.
    work_tree& t = r.t;
    t.anc.assign(static_cast<size_t>(nodes), -1);
    t.L.assign(static_cast<size_t>(nodes), -1);
    t.R.assign(static_cast<size_t>(nodes), -1);
    t.L[n] = 0;
    t.R[n] = 1;
    t.anc[0] = t.anc[1] = n;
    for (int tx = 2; tx < n; ++tx) {
        int x;
        do x = static_cast<int>(gen() % static_cast<unsigned>(n + tx - 1));
        while (x == 0 || x == n || (x < n && x >= tx));
        const int p = t.anc[static_cast<size_t>(x)], nw = n + tx - 1;
        (t.L[static_cast<size_t>(p)] == x ? t.L : t.R)[static_cast<size_t>(p)] = nw;
        t.anc[static_cast<size_t>(nw)] = p;
        t.L[static_cast<size_t>(nw)] = gen() % 2 ? x : tx;
        t.R[static_cast<size_t>(nw)] = t.L[static_cast<size_t>(nw)] == x ? tx : x;
        t.anc[static_cast<size_t>(x)] = t.anc[static_cast<size_t>(tx)] = nw;
    }
    load_tree(t);
    r.whole.assign(static_cast<size_t>(nodes), {});
    edges_below(t, n, r.whole);
    reset_nuc_fits();
    for (int k = 0; k < inappnucs; ++k)
        for (int s = 0; s < xnuc[k].num_states; ++s) nucclusmat[0].cost[0][k][s] = NUC_CAP;
    for (int v = 0; v < nodes; ++v) isinclu[v] = v == n ? -1 : 0;
    full_passes(t, n, 1);
    return have_asym_nuclei;
}

// Step 3: clip c (not below the root) and re-optimize from its sister.
void clip_in_round(std::mt19937& gen, clip_round& r) {
    const int n = r.n, nodes = r.nodes;
    work_tree& t = r.t;
    int c;
    do c = static_cast<int>(gen() % static_cast<unsigned>(nodes));
    while (c == 0 || c == n || t.anc[static_cast<size_t>(c)] == n);
    const int p = t.anc[static_cast<size_t>(c)], g = t.anc[static_cast<size_t>(p)];
    const int b = t.L[static_cast<size_t>(p)] == c ? t.R[static_cast<size_t>(p)] : t.L[static_cast<size_t>(p)];
    r.c = c;
    r.p = p;
    r.b = b;
    r.sub.assign(static_cast<size_t>(nodes), {});
    r.pruned.assign(static_cast<size_t>(nodes), {});
    edges_below(t, c, r.sub);
    (t.L[static_cast<size_t>(g)] == p ? t.L : t.R)[static_cast<size_t>(g)] = b;
    t.anc[static_cast<size_t>(b)] = g;
    load_tree(t);
    edges_below(t, n, r.pruned);
    for (int v = 0; v < nodes; ++v) isinclu[v] = -1;
    r.kept.clear();
    r.below.clear();
    order_below(t, n, r.kept);
    order_below(t, c, r.below);
    for (int v : r.kept)
        if (v != n) isinclu[v] = 0;
    r.full_len.assign(static_cast<size_t>(inappnucs), 0);
    for (int k = 0; k < inappnucs; ++k) r.full_len[static_cast<size_t>(k)] = xnuc[k].cur_length;
    nuc_reopt_after_move(b, c, 1, t.anc.data(), 0);
    r.pruned_cost.assign(static_cast<size_t>(inappnucs), 0);
    r.sub_cost.assign(static_cast<size_t>(inappnucs), 0);
    for (int k = 0; k < inappnucs; ++k) {
        r.pruned_cost[static_cast<size_t>(k)] = oracle_cost(r.pruned, n, k);
        r.sub_cost[static_cast<size_t>(k)] = oracle_cost(r.sub, c, k);
    }
}

// The tree of the round with the clipped subtree re-rooted on the branch above y (y == c:
// its own rooting) and joined to the branch above x.
adjacency moved_tree(const clip_round& r, int y, int x) {
    const work_tree& t = r.t;
    const int c = r.c, p = r.p;
    adjacency moved = r.pruned;
    const int xa = t.anc[static_cast<size_t>(x)];
    remove_edge(moved, xa, x);
    add_edge(moved, xa, p);
    add_edge(moved, p, x);
    adjacency part = r.sub;
    if (y != c) {
        const int q = t.anc[static_cast<size_t>(y)] == c ? sis[y] : t.anc[static_cast<size_t>(y)];
        remove_edge(part, c, lef[c]);
        remove_edge(part, c, rig[c]);
        add_edge(part, lef[c], rig[c]);
        remove_edge(part, q, y);
        add_edge(part, q, c);
        add_edge(part, c, y);
    }
    for (size_t v = 0; v < part.size(); ++v)
        for (int w : part[v])
            if (static_cast<int>(v) < w) add_edge(moved, static_cast<int>(v), w);
    add_edge(moved, p, c);
    return moved;
}

TEST_F(NucSearch, KernelsReoptimizationAndEvaluatorsMatchFullRescores) {
    std::mt19937 gen(6312);
    int moves = 0, rerooted = 0, directional = 0;
    for (int round = 0; round < 16; ++round) {
        const bool implied = round % 2 == 1;
        clip_round r;
        directional += start_round(this, gen, implied, r);
        SCOPED_TRACE(r.data);
        const int n = r.n;
        for (int k = 0; k < inappnucs; ++k)
            EXPECT_EQ(xnuc[k].cur_length - (implied ? xnuc[k].internal_steps : 0), oracle_cost(r.whole, n, k))
                << "complex " << k;
        EXPECT_EQ(nuc_branch_supported(0, 1, n) + nuc_branch_supported(4, 1, n), 0);

        clip_in_round(gen, r);
        const int c = r.c, b = r.b;
        const work_tree& t = r.t;
        const std::vector<int>& kept = r.kept;
        const std::vector<int>& below = r.below;
        const std::vector<int64_t>& pruned_cost = r.pruned_cost;
        const std::vector<int64_t>& sub_cost = r.sub_cost;
        const std::vector<double>& full_len = r.full_len;
        auto parts_len = [&](int k) {
            return xnuc[k].internal_steps +
                   static_cast<double>(pruned_cost[static_cast<size_t>(k)] + sub_cost[static_cast<size_t>(k)]);
        };
        if (implied) {
            // The clip leaves the two parts' lengths.
            double expect = 0;
            for (int k = 0; k < inappnucs; ++k)
                expect += nuc_search_fit(k, full_len[static_cast<size_t>(k)]) - nuc_search_fit(k, parts_len(k));
            EXPECT_NEAR(nuc_clip_steps(c, b, 1, 0.0), expect, 1e-9);
            for (int k = 0; k < inappnucs; ++k) nucnumpist[k] = nucnumpistbas[k];
            for (int k = 0; k < inappnucs; ++k)
                EXPECT_EQ(xnuc[k].cur_length, parts_len(k));
        }

        // Each move's value against the moved tree rescored; y == c is SPR, y below c TBR.
        for (int y : below)
            for (int x : kept) {
                if (x == n) continue;
                const adjacency moved = moved_tree(r, y, x);
                double steps = 0, fit = 0, reroot_extra = 0;
                for (int k = 0; k < inappnucs; ++k) {
                    const int64_t after = oracle_cost(moved, n, k);
                    const double join = static_cast<double>(after - pruned_cost[static_cast<size_t>(k)] - sub_cost[static_cast<size_t>(k)]);
                    steps += join;
                    fit += nuc_search_fit(k, parts_len(k) + join) - nuc_search_fit(k, parts_len(k));
                }
                if (y != c && have_asym_nuclei)
                    reroot_extra = x_lookup_cost[y] - x_lookdn_cost[c];
                SCOPED_TRACE("clip " + std::to_string(c) + " root " + std::to_string(y) + " to " + std::to_string(x));
                if (!implied) {
                    const double v = nuc_insert_cost_prepared(y, x, 0, y != c, 0.0, 1e18);
                    EXPECT_EQ(v + reroot_extra, steps);
                    EXPECT_EQ(nuc_insert_cost_prepared(y, x, 0, y != c, 0.0, v), v);
                    if (y == c) {
                        EXPECT_EQ(nuc_insert_cost(c, x, x, 0.0, 1e18), v);
                        EXPECT_LE(nuc_insert_cost_prepared(0, c, 1, 1, 0.0, 1e18), v);
                    }
                } else if (y == c || !have_asym_nuclei) {
                    EXPECT_NEAR(nuc_insert_cost_prepared_iw(y, x, 0, y != c, 0.0, 1e18), fit, 1e-9);
                    if (y == c) {
                        EXPECT_NEAR(nuc_insert_cost_iw(c, x, x, 0.0, 1e18), fit, 1e-9);
                    }
                }
                ++moves;
                rerooted += y != c;
            }

        // The tables equal full passes over the pruned tree and the clipped subtree.
        std::vector<std::vector<uint32_t>> kept_before, below_before;
        for (int k = 0; k < inappnucs; ++k) {
            kept_before.push_back(snapshot(kept, k, n));
            below_before.push_back(xnuc[k].root_flag ? std::vector<uint32_t>{} : snapshot(below, k, c));
        }
        const std::vector<double> lengths = [&] {
            std::vector<double> l;
            for (int k = 0; k < inappnucs; ++k) l.push_back(xnuc[k].cur_length);
            return l;
        }();
        full_passes(t, n, 0);
        full_passes(t, c, 0);
        for (int k = 0; k < inappnucs; ++k) {
            xnuc[k].cur_length = lengths[static_cast<size_t>(k)];
            EXPECT_EQ(kept_before[static_cast<size_t>(k)], snapshot(kept, k, n)) << "complex " << k;
            if (!xnuc[k].root_flag) {
                EXPECT_EQ(below_before[static_cast<size_t>(k)], snapshot(below, k, c)) << "complex " << k;
            }
        }
        end_round();
    }
    EXPECT_GT(moves, 200);
    EXPECT_GT(rerooted, 50);
    EXPECT_GT(directional, 2);
}

// The relative fit difference of a move from per-complex values before and after it: under
// equal weights lengths, under implied weights fits.
double expected_rfd(const std::vector<double>& before, const std::vector<double>& after,
                    bool implied) {
    double fav = 0, con = 0;
    for (size_t k = 0; k < before.size(); ++k) {
        const double d = after[k] - before[k];
        if (d > 0) fav += d;
        if (d < 0) con -= d;
    }
    if (std::fabs(fav - con) < 1e-9) return 0.0;
    if (fav > con) return (fav - con) / fav;
    return implied ? -(con - fav) / con : 0.0;
}

// Clip differences and relative fit differences, under equal, implied and extended implied
// weights (complexes in no weighting set, one of them at times of constant weight; then the
// first complex or both in one weighting set, whose members count by their shares of its fit;
// last, both in the set, one of them of weight 0, which counts for nothing). After a
// random clip the complexes' costs of the former join are the steps the clip took off; then,
// for every SPR and TBR move, the relative fit difference worked out from those differences
// (with the first rooting's differences and the re-rooted lengths of directional complexes,
// tracked exactly) equals the one of the whole tree before the clip against the moved tree,
// both rescored.
TEST_F(NucSearch, RelativeFitDifferencesOfMovesMatchFullRescores) {
    std::mt19937 gen(6377);
    int moves = 0, rerooted = 0, directional = 0, signs[3] = {0, 0, 0};
    struct saved_globals {
        int n2 = nc2, n4 = nc4, n8 = nc8, n16 = nc16, n32 = nc32, s16 = ncsan16, s32 = ncsan32,
            cont = num_cont, land = actlandnc, asym = have_asymmetric, xstat = xdovodu_stat,
            xsets = xdovodu_numpacksets;
        uint8_t* fixed = xdovodu_fixwt_user;
        weight_set_rec* setlist = xdovodu_setlist;
        double factor = xdovodu_factor, setdiff = xdovodu_rfd_setdiff, clipcost = clip_cost;
        node_sets_rec* sets = pem;
        ~saved_globals() {
            pem = sets;
            nc2 = n2, nc4 = n4, nc8 = n8, nc16 = n16, nc32 = n32, ncsan16 = s16, ncsan32 = s32;
            num_cont = cont, actlandnc = land, have_asymmetric = asym;
            xdovodu_stat = xstat, xdovodu_numpacksets = xsets, xdovodu_fixwt_user = fixed;
            xdovodu_factor = factor;
            xdovodu_setlist = setlist, xdovodu_rfd_setdiff = setdiff, clip_cost = clipcost;
            nucxdovodu_nufit = nullptr;
            track_asym_indcosts = 0;
            engine_in_search = 0;
            engine_tree = nullptr;
            suboptimal = relative_suboptimal = 0;
            root_change_cost = cluster_root_change_cost = nullptr;
            clip_root_node = -1;
        }
    } keep;
    int set_moves = 0;
    for (int round = 0; round < 66; ++round) {
        // Equal, implied, extended implied weights; then extended with a weighting set.
        const bool with_set = round >= 36;
        const int scheme = with_set ? 2 : round % 3;
        const bool implied = scheme > 0;
        // Only complexes: the other blocks are empty.
        nc2 = nc4 = nc8 = nc16 = nc32 = ncsan16 = ncsan32 = num_cont = actlandnc = 0;
        have_asymmetric = 0;
        numpistbas = presplitsteps = true_diffp = nullptr;
        numpistclust = lookup_indcost = lookdn_indcost = nullptr;
        track_asym_indcosts = 1;
        engine_in_search = 0;
        clip_round r;
        directional += start_round(this, gen, implied, r);
        SCOPED_TRACE(r.data);
        xdovodu_stat = scheme == 2;
        xdovodu_numpacksets = 0;
        std::vector<uint8_t> fixed_weight(static_cast<size_t>(nc), 0);
        xdovodu_fixwt_user = fixed_weight.data();
        xdovodu_factor = 0.7;
        if (scheme == 2 && !with_set && round % 2) fixed_weight[static_cast<size_t>(xnuc[0].member_list[0])] = 1;
        for (int k = 0; k < inappnucs; ++k) xnuc[k].iw_set = -1;
        weight_set_rec set{};
        std::vector<double> nufit(static_cast<size_t>(inappnucs) + 1, 0.0);
        if (with_set) {
            set.n = 2;
            xdovodu_setlist = &set;
            xdovodu_numpacksets = 1;
            xdovodu_rfd_setdiff = 0;
            nucxdovodu_nufit = nufit.data();
            for (int k = 0; k < inappnucs; ++k) xnuc[k].iw_set = k == 0 || round % 2 ? 0 : -1;
            // Last, both complexes in the set, the second of weight 0: it scores nothing and
            // gives the set no homoplasy.
            if (round >= 54) {
                xnuc[inappnucs - 1].iw_set = 0;
                xnuc[inappnucs - 1].total_weight = 0;
            }
        }
        auto in_set = [&](int k) {
            return with_set && xnuc[k].iw_set == 0 && xnuc[k].total_weight > 0;
        };
        // The set's homoplasy at the complexes' lengths len (only the members'), and the
        // share of a member of homoplasy h.
        auto set_h = [&](const std::vector<double>& len) {
            double h = 0;
            for (int k = 0; k < inappnucs; ++k)
                if (in_set(k)) h += std::max(0.0, len[static_cast<size_t>(k)] - xnuc[k].min_steps);
            return h;
        };
        auto share = [&](int k, double len, double h) {
            const double own = std::max(0.0, len - xnuc[k].min_steps);
            return h > 0 ? own * xiw_set_fit_at(set, h) / h : 0.0;
        };
        // The value of complex k at length len in the scheme of the round.
        auto value = [&](int k, double len) {
            if (!implied) return len;
            if (scheme == 2 && fixed_weight[static_cast<size_t>(xnuc[k].member_list[0])])
                return (len - xnuc[k].min_steps) * xdovodu_factor;
            return nuc_search_fit(k, len);
        };
        std::vector<double> reroot(static_cast<size_t>(r.nodes)), cluster_reroot(1);
        std::vector<node_sets_rec> no_sets(static_cast<size_t>(r.nodes));
        pem = no_sets.data();
        root_change_cost = reroot.data();
        cluster_root_change_cost = cluster_reroot.data();
        save_presplit_steps();
        auto lengths_now = [&] {
            std::vector<double> l;
            for (int k = 0; k < inappnucs; ++k) l.push_back(xnuc[k].cur_length);
            return l;
        };
        if (with_set) {
            // The swappers take the members' shares of the whole tree before the clip.
            set.h = set_h(lengths_now());
            set.fit = xiw_set_fit_at(set, set.h);
            xiw_set_fit();
        }
        clip_in_round(gen, r);
        const int c = r.c, b = r.b;
        if (implied) nuc_clip_steps(c, b, 1, 0.0);
        if (with_set) {
            // The clip lowers the set's homoplasy with its members' lengths.
            set.h = set_h(lengths_now());
            set.fit = xiw_set_fit_at(set, set.h);
            xiw_reset_set_stamps();
            // The clip's fit lost, the sets' part of it apart, as the clip-step routines
            // leave them for the swappers.
            xdovodu_rfd_setdiff = xiw_set_fit_at(set, set_h(r.full_len)) - set.fit;
            clip_cost = xdovodu_rfd_setdiff;
            for (int k = 0; k < inappnucs; ++k)
                if (!in_set(k))
                    clip_cost += value(k, r.full_len[static_cast<size_t>(k)]) - value(k, xnuc[k].cur_length);
        }
        engine_in_search = 1;
        engine_tree = r.t.anc.data();
        suboptimal = 1;
        relative_suboptimal = 0.5;
        swapcollapse = 0;
        eval_bound = 1e18;
        const auto fill = scheme == 0 ? fill_onclip_diff_eqw
                          : scheme == 1 ? fill_onclip_diff_iw : fill_onclip_diff_xiw;
        const auto relative = scheme == 0 ? rel_fitdiff_eqw
                              : scheme == 1 ? rel_fitdiff_iw : rel_fitdiff_xiw;
        fill(c, b);
        clip_root_node = c;
        for (int v : r.below) isinclu[v] = 0;  // the re-rooting clusters of the engine
        clip_cost_sankoff(c);

        std::vector<double> before(static_cast<size_t>(inappnucs));
        double total = 0;
        const double whole_h = set_h(r.full_len);
        for (int k = 0; k < inappnucs; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (in_set(k)) {
                before[i] = share(k, r.full_len[i], whole_h);
                EXPECT_NEAR(nucxdovodu_basfit[k], before[i], 1e-9) << "complex " << k;
                continue;
            }
            const int64_t join =
                static_cast<int64_t>(r.full_len[i] - (implied ? xnuc[k].internal_steps : 0)) -
                r.pruned_cost[i] - r.sub_cost[i];
            EXPECT_EQ(nuconclip_lendiff[k], join) << "complex " << k;
            const double parts = r.full_len[i] - static_cast<double>(join);
            before[i] = value(k, r.full_len[i]);
            total += value(k, r.full_len[i]) - value(k, parts);
        }
        EXPECT_NEAR(onclip_total, total + (with_set ? xdovodu_rfd_setdiff : 0.0), 1e-9);

        for (int y : r.below)
            for (int x : r.kept) {
                if (x == r.n) continue;
                const adjacency moved = moved_tree(r, y, x);
                std::vector<double> after(static_cast<size_t>(inappnucs)), moved_len;
                for (int k = 0; k < inappnucs; ++k) {
                    const double len = static_cast<double>(oracle_cost(moved, r.n, k)) +
                                       (implied ? xnuc[k].internal_steps : 0);
                    moved_len.push_back(len);
                    after[static_cast<size_t>(k)] = value(k, len);
                }
                const double moved_h = set_h(moved_len);
                for (int k = 0; k < inappnucs; ++k)
                    if (in_set(k))
                        after[static_cast<size_t>(k)] = share(k, moved_len[static_cast<size_t>(k)], moved_h);
                set_moves += with_set;
                SCOPED_TRACE("clip " + std::to_string(c) + " root " + std::to_string(y) +
                             " to " + std::to_string(x));
                nucnumpist = nuclookup_indcost && c >= r.n ? nuclookup_indcost[y] : nucnumpistbas;
                const double want = expected_rfd(before, after, implied);
                // The hooks that re-apply saved moves clear the weighting flag meanwhile.
                const int vodu = dovodu;
                dovodu = 0;
                const double got = relative(y, x);
                dovodu = vodu;
                EXPECT_NEAR(got, want, 1e-9);
                ++signs[want > 0 ? 0 : want < 0 ? 1 : 2];
                ++moves;
                rerooted += y != c;
            }
        nucnumpist = nucnumpistbas;
        if (with_set) {
            xdovodu_setlist = keep.setlist;
            nucxdovodu_nufit = nullptr;
        }
        end_round();
    }
    EXPECT_GT(set_moves, 150);
    EXPECT_GT(moves, 450);
    EXPECT_GT(rerooted, 120);
    EXPECT_GT(directional, 6);
    EXPECT_GT(signs[0], 20);
    EXPECT_GT(signs[1], 5);
    EXPECT_GT(signs[2], 20);
}

// A complex whose length falls below its minimum steps adds nothing to the fit, and marks
// the score as approximate (the command loop then warns once; it sees bit 2 and stays
// quiet after); at or above its minimum, no mark.
TEST_F(NucSearch, ComplexBelowItsMinimumMarksTheFitApproximate) {
    std::mt19937 gen(11);
    clip_round r;
    start_round(this, gen, true, r);
    ASSERT_GT(inappnucs, 0);
    warn_some_vodu_error = 0;
    flag_complexes_below_minimum();
    EXPECT_EQ(warn_some_vodu_error, 0);
    const double kept = xnuc[0].cur_length;
    xnuc[0].cur_length = xnuc[0].min_steps - 1;
    EXPECT_EQ(nuc_xiw_fit(0, xnuc[0].cur_length), 0.0);
    flag_complexes_below_minimum();
    EXPECT_EQ(warn_some_vodu_error, 1);
    warn_some_vodu_error = 2;
    flag_complexes_below_minimum();
    EXPECT_EQ(warn_some_vodu_error, 3);
    xnuc[0].cur_length = kept;
    warn_some_vodu_error = 0;
    end_round();
}

}  // namespace
