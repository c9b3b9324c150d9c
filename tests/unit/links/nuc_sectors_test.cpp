// Sectorial searches with complexes of linked characters, with the sector checks on (each
// sector's gain equals a full rescore of the whole tree after it, and a rejected sector leaves
// the whole tree's score as it was). Plan: on 24 taxa, complexes whose costs do not depend on
// the root and directional ones, under implied weighting (and extended implied weighting with
// a weighting set and constant weights): random sectors, sectors of a constraint tree,
// exclusive sectors and the sectors inside "xmult"; every stored tree scores by full
// optimization what the search reports, and the complexes' steps come back whole. Then the
// sector kernels alone on random trees: the outer terminal's rows equal a Sankoff pass over the
// rest of the tree re-rooted at the sector's top (with directional complexes the sector hangs
// beside node 0, whose rows it takes), every other node keeps its down-pass rows, the whole
// tree's lengths are kept, and the sector's terminals take their nodes' rows even when those
// live in arrays another sector terminal owns. Last, the fixed pinion's perturbed chunks on 36
// taxa: the sector terminals take the complexes' rows of the nodes they stand for, a chunk put
// back leaves the tree, its score and the complexes' steps as they were, and the tree a cycle
// leaves scores by full optimization what the search tables give it.
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/errors.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/mult_support.h"
#include "search/pfijo.h"
#include "search/schsup/search_frame.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/slave_sectors.h"
#include "search/xmult_settings.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string nuc_sectors_fixture(const char* name = "_directional.dat") {
    return test::repo_dir() + "/tests/cmd/links/" + name;
}

// Five complexes whose costs do not depend on where the tree is rooted, and eight directional
// ones (state 0 of a character makes two others inapplicable).
const char* const nuc_sectors_symmetric =
    "xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; "
    "xlinks 10:1 <+2 11 0 >; xlinks 13:1 <+2 14 0 >;";
const char* const nuc_sectors_directional =
    "xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >; "
    "xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; "
    "xlinks 15:0 < 16 - > < 17 - >; xlinks 18:0 < 19 - > < 20 - >; "
    "xlinks 21:0 < 22 - > < 23 - >;";

class NucSectors : public test::MultBase {
protected:
    void SetUp() override {
        MultBase::SetUp();
        sector_debug_checks = 1;
        kept_min_ = ssminsize;
        kept_max_ = ssmaxsize;
        kept_global_ = ssglobaltbr;
        kept_minfork_ = ssminfork;
    }
    int kept_min_ = 0, kept_max_ = 0, kept_global_ = 0, kept_minfork_ = 0;
    void TearDown() override {
        sector_debug_checks = 0;
        ssminsize = kept_min_;
        ssmaxsize = kept_max_;
        ssglobaltbr = kept_global_;
        ssminfork = kept_minfork_;
        ss_type = 1;
        use_constraints = 0;
        have_asym_nuclei = 0;
        MultBase::TearDown();
        xlinks_allowed = 0;
    }
    // The data with the complexes under implied weighting (concavity 3).
    static void read(const char* links) {
        test::run_searches("xlinks=3; proc " + nuc_sectors_fixture() + "; " + links + " vodu=3;");
        ASSERT_TRUE(dovodu);
    }
    // The best score of the closing line of a sectorial search or of "xmult".
    static double reported(const std::string& out) {
        for (const char* label : {"SS), best score: ", "Best score: "}) {
            const size_t at = out.rfind(label);
            if (at != std::string::npos) return std::atof(out.c_str() + at + std::strlen(label));
        }
        return -1;
    }
    // Every stored tree scores at least s by full optimization, and the best of them s.
    void expect_trees_score(double s) {
        std::vector<test::tree_vec> trees = test::kept_trees();
        ASSERT_FALSE(trees.empty());
        double best = 1e300;
        for (double f : full_scores(trees)) {
            EXPECT_GE(f, s - 1e-5);
            best = std::min(best, f);
        }
        EXPECT_NEAR(best, s, 1e-5);
    }
    // After the search every complex's internal steps are its members' again.
    static void expect_internal_steps_back() {
        ASSERT_GT(inappnucs, 0);
        for (int k = 0; k < inappnucs; ++k) {
            int64_t members = 0;
            for (int m = 0; m < xnuc[k].num_members; ++m) {
                const char_code_rec& cc = charcodes[xnuc[k].member_list[m]];
                members += int64_t{cc.internal_steps} * cc.weight;
            }
            EXPECT_EQ(xnuc[k].internal_steps, members) << "complex " << k;
        }
    }
    void search(const std::string& commands) {
        SCOPED_TRACE(commands);
        sectors_analysed = 0;
        const std::string out = test::run_searches(commands);
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GT(sectors_analysed, 0u) << out;
        expect_trees_score(best);
        expect_internal_steps_back();
    }
};

TEST_F(NucSectors, RandomAndExclusiveSectorsUnderImpliedWeighting) {
    read(nuc_sectors_symmetric);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 2; mult=wagner rep 1 hold 1; sectsch: minsize 5 maxsize 10 noglobal; "
           "sectsch = xss;");
    search("rseed 3; xmult;");
}

TEST_F(NucSectors, DirectionalComplexesUnderImpliedWeighting) {
    read(nuc_sectors_directional);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 4; xmult;");
}

// Extended implied weighting: two complexes in a weighting set with unlinked characters, one
// of constant weight, the others by their own concavity.
TEST_F(NucSectors, SectorsUnderExtendedImpliedWeighting) {
    test::run_searches(std::string("xlinks=3; vodu=3; proc ") + nuc_sectors_fixture() + "; " +
                       nuc_sectors_symmetric + " xvodu =; xvodu [ 1 2 4 5 6 9; xvodu / 1 10 11;");
    ASSERT_TRUE(xdovodu_stat);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 2; mult=wagner rep 1 hold 1; sectsch: minsize 5 maxsize 10 noglobal; "
           "sectsch = xss;");
    search("rseed 3; xmult;");
    // The first two complexes went to the set, the fourth has a constant weight.
    std::vector<int> sets;
    for (int k = 0; k < inappnucs; ++k) sets.push_back(nuc_xiw_set(k));
    EXPECT_EQ(sets, (std::vector<int>{0, 0, -1, -1, -1}));
    EXPECT_TRUE(xdovodu_fixwt_user[xnuc[3].member_list[0]]);
}

TEST_F(NucSectors, ConstrainedSectorsUnderImpliedWeighting) {
    read(nuc_sectors_symmetric);
    search("force = (0 1 2 3 4 5 6 7 8 9 10 11 12 13 (14 15 16 17 18 19 20 21 22 23)); "
           "constrain =; rseed 1; mult=wagner rep 1 hold 1; sectsch: minfork 5; "
           "sectsch = css;");
}

// The complexes' rows of every node (slot 0: sets, then costs), as the whole tree's down-pass
// left them.
std::vector<std::vector<uint32_t>> nuc_node_rows(int nodes) {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(nodes));
    for (int v = 0; v < nodes; ++v)
        for (int k = 0; k < inappnucs; ++k) {
            const xnuc_rec& x = xnuc[k];
            auto& r = rows[static_cast<size_t>(v)];
            r.insert(r.end(), nucpem[v].set[0][k], nucpem[v].set[0][k] + x.num_words);
            r.insert(r.end(), nucwkcostmat[v].cost[0][k], nucwkcostmat[v].cost[0][k] + x.num_states);
        }
    return rows;
}

// The fixed pinion's chunks with complexes, under equal and implied weights, directional and
// not. With H = 0 every border terminal of a chunk takes its own node's rows and the outer
// terminal those of a node outside the chunk's clade (terminal 0's when the chunk hangs from
// the root); a chunk put back leaves the tree, its score and the complexes' internal steps as
// they were (H 0 and 50). Then a whole cycle: its tree scores by full optimization what the
// search tables give it.
TEST_F(NucSectors, FixedPinionChunksTakeTheComplexesRowsOfOtherNodes) {
    sector_debug_checks = 0;  // a perturbed chunk's gain is not the whole tree's
    int chunks = 0, outer_inside = 0;
    for (const char* links : {nuc_sectors_symmetric, nuc_sectors_directional})
        for (const char* weights : {"", "vodu=3;"}) {
            SCOPED_TRACE(std::string(links) + weights);
            if (datonlytag) wipe_data();
            xlinks_allowed = 0;
            dovodu = 0;
            test::run_searches(std::string("xlinks=3; proc ") + nuc_sectors_fixture("_pfijo36.dat") +
                               "; " + links + weights + " hold 20; rseed 1; mult=wagner rep 1;");
            ASSERT_EQ(dovodu != 0, *weights != 0);
            double cycled = 0;
            const std::string m = failure([&] {
                prepare_search_command(cmd_sectsch, ';');
                ASSERT_GT(inappnucs, 0);
                std::vector<int32_t> steps;
                for (int k = 0; k < inappnucs; ++k) steps.push_back(xnuc[k].internal_steps);
                schgettree(mem_tree[0]);
                const std::vector<int32_t> tree(anx, anx + hinod);
                const double whole = tree_score(anx, 1);
                for (double h : {0.0, 50.0}) {
                    ratssconcav = h;
                    chunk_terminal_counts();
                    uint32_t* masks = reinterpret_cast<uint32_t*>(nodzx32bits);
                    chunk_division d;
                    std::srand(4);
                    const int t = ntax / 3;
                    divide_chunks(masks, d, 3, t, t + 3, t - 3, 75, false, nullptr, 0);
                    ramwasat = ram_low_mark();
                    for (int i = 0; i < d.count; ++i) {
                        const int n = list_chunk_as_sector(masks, i, d.root[i], nullptr);
                        if (n >= ntax - 1) continue;
                        tree_score(anx, 1);
                        const auto rows = nuc_node_rows(hinod);
                        std::vector<char> clade(static_cast<size_t>(hinod), 0);
                        for (int v = 0; v < hinod; ++v)
                            for (int a = v; a >= 0 && a != ntax; a = anx[a])
                                if (a == d.root[i]) clade[static_cast<size_t>(v)] = 1;
                        const int top = d.root[i], root = ntax;
                        if (!pfijo_sector(top, n)) continue;
                        ++chunks;
                        std::vector<int32_t> nodes(sectonod, sectonod + ntax);
                        const auto got = nuc_node_rows(ntax);
                        for (int j = 1; j < ntax && h == 0; ++j) {
                            const size_t v = static_cast<size_t>(nodes[static_cast<size_t>(j)]);
                            EXPECT_EQ(got[static_cast<size_t>(j)], rows[v]) << "terminal " << j;
                        }
                        bool outside = false;
                        for (int v = 0; v < static_cast<int>(rows.size()); ++v)
                            outside = outside || (!clade[static_cast<size_t>(v)] &&
                                                  rows[static_cast<size_t>(v)] == got[0]);
                        EXPECT_TRUE(outside) << "the outer terminal's rows";
                        outer_inside += !outside;
                        if (top == root) {
                            EXPECT_EQ(got[0], rows[0]);
                        }
                        EXPECT_GE(tree_score(sectree, 1), 0.0);
                        restore_after_slave_sector();
                        EXPECT_EQ(std::vector<int32_t>(anx, anx + hinod), tree);
                        EXPECT_DOUBLE_EQ(tree_score(anx, 1), whole);
                        for (int k = 0; k < inappnucs; ++k)
                            EXPECT_EQ(xnuc[k].internal_steps, steps[static_cast<size_t>(k)]);
                    }
                }
                ratssconcav = 50.0;
                std::vector<int32_t> work(tree);
                std::srand(2);
                pfijo_cycle(work.data());
                cycled = tree_score(work.data(), 1);
                std::memcpy(mem_tree[0], work.data(), sizeof(int32_t) * work.size());
                end_search();
            });
            ASSERT_EQ(m, "");
            std::vector<test::tree_vec> trees = test::kept_trees();
            ASSERT_FALSE(trees.empty());
            EXPECT_NEAR(full_scores(trees)[0], cycled, 1e-5);
            expect_internal_steps_back();
        }
    EXPECT_GT(chunks, 8);
    EXPECT_EQ(outer_inside, 0);
}

// An error while a sector holds the complexes' steps outside it: the search ends with the whole
// data's steps back, so that the next command scores with them.
TEST_F(NucSectors, AnErrorInASectorGivesTheComplexesTheirStepsBack) {
    read(nuc_sectors_symmetric);
    test::run_searches("rseed 1; mult=wagner rep 1 hold 1;");
    const std::string m = failure([] {
        prepare_search_command(cmd_sectsch, ';');
        schgettree(mem_tree[0]);
        tree_score(anx, 1);
        ASSERT_NE(nucstore_steps_for_sectsch, nullptr);
        nuc_store_sector_steps();
        for (int k = 0; k < inappnucs; ++k) nucstore_steps_for_sectsch[k] += 5;
        nuc_sector_hold_steps();
        nuc_sector_outside_steps();
        bool held = false;
        for (int k = 0; k < inappnucs; ++k) held = held || xnuc[k].internal_steps != 0;
        ASSERT_TRUE(held);
        error_exit("stopped in a sector");
    });
    EXPECT_EQ(m, "stopped in a sector ");
    expect_internal_steps_back();
}

// ---- The sector kernels on random trees

constexpr int64_t NUC_SECT_INF = int64_t{1} << 40;
using nuc_sect_adj = std::vector<std::vector<int>>;

class NucSectorKernels : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        test::discrete_cells();
    }
    void TearDown() override {
        dovodu = 0;
        have_asym_nuclei = 0;
        sectonod = nullptr;
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
    }
};

// Two complexes, as in the kernels' own tests: member 0 decides whether 1 and 2 apply, 3
// whether 4 applies; with directional costs unless symmetric (then 0 and 3 are additive
// characters whose state 1 adds a state of the other).
std::string nuc_sect_matrix(std::mt19937& gen, int ntaxa, bool symmetric) {
    std::string text = "xlinks=3; xread 5 " + std::to_string(ntaxa) + " ";
    for (int t = 0; t < ntaxa; ++t) {
        std::string row;
        for (int c = 0; c < 5; ++c) row += "012"[gen() % (c == 1 || c == 4 ? 3 : 2)];
        if (t < 3) row = t == 0 ? "11111" : t == 1 ? "00000" : "12122";  // every state present
        if (!symmetric && row[0] == '0') row[1] = row[2] = '-';
        if (!symmetric && row[3] == '0') row[4] = '-';
        text += "t" + std::to_string(t) + " " + row + " ";
    }
    if (symmetric) return text + "; xlinks 0:1 <+1 1 0 >; xlinks 3:1 <+2 4 0 >; ";
    return text + "; xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - >; ";
}

// The costs of complex k below v, v's neighbour from left out (Sankoff, from the terminals'
// fits).
void nuc_sect_row(const nuc_sect_adj& adj, int v, int from, int k, std::vector<int64_t>& row) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    row.assign(static_cast<size_t>(S), 0);
    if (v < ntax) {
        for (int s = 0; s < S; ++s)
            row[static_cast<size_t>(s)] = terminal_fits_nuc_state(k, v, s) ? 0 : NUC_SECT_INF;
        return;
    }
    std::vector<int64_t> child;
    for (int w : adj[static_cast<size_t>(v)]) {
        if (w == from) continue;
        nuc_sect_row(adj, w, v, k, child);
        for (int s = 0; s < S; ++s) {
            int64_t best = NUC_SECT_INF;
            for (int t = 0; t < S; ++t)
                best = std::min(best, x.cost_rows[s][t] + child[static_cast<size_t>(t)]);
            row[static_cast<size_t>(s)] =
                std::min(NUC_SECT_INF, row[static_cast<size_t>(s)] + best);
        }
    }
}

// Node v's preliminary rows of complex k equal the row given, less its least entry (the
// states out of reach at least NUC_CAP), and its set holds exactly the states of cost 0.
// Returns the least entry.
int64_t nuc_sect_expect_rows(int v, int k, std::vector<int64_t> row) {
    const xnuc_rec& x = xnuc[k];
    const int64_t least = *std::min_element(row.begin(), row.end());
    for (int s = 0; s < x.num_states; ++s) {
        const uint32_t got = nucwkcostmat[v].cost[0][k][s];
        const int64_t want = row[static_cast<size_t>(s)];
        if (want >= NUC_SECT_INF)
            EXPECT_GE(got, NUC_CAP) << "node " << v << " state " << s;
        else
            EXPECT_EQ(int64_t{got}, want - least) << "node " << v << " state " << s;
        EXPECT_EQ(nuc_has(nucpem[v].set[0][k], s), got == 0) << "node " << v << " state " << s;
    }
    return least;
}

TEST_F(NucSectorKernels, OuterRowsAndSectorCopies) {
    std::mt19937 gen(6363);
    int tops = 0, shared = 0;
    for (int round = 0; round < 24; ++round) {
        const int n = 7 + static_cast<int>(gen() % 5);
        const bool symmetric = round % 3 != 2;
        const std::string data = nuc_sect_matrix(gen, n, symmetric);
        SCOPED_TRACE(data);
        bool ok;
        const std::string out = test::run_commands(data, &ok);
        ASSERT_TRUE(ok) << out;
        prepare_optimization();
        ASSERT_EQ(inappnucs, 2);
        ntax = nt;
        have_asym_nuclei = 0;
        for (int k = 0; k < inappnucs; ++k) have_asym_nuclei |= xnuc[k].root_flag ? 1 : 0;
        ASSERT_EQ(have_asym_nuclei, symmetric ? 0 : 1);
        dovodu = 0;
        const int nodes = 2 * n - 1;
        hinod = nodes;
        nuc_alloc_search_tables(nodes, n, 1, nullptr);

        // A random tree, node 0 the root's first child.
        std::vector<int32_t> anc(static_cast<size_t>(nodes), -1);
        lef[n] = 0;
        rig[n] = 1;
        anc[0] = anc[1] = n;
        for (int tx = 2; tx < n; ++tx) {
            int x;
            do x = static_cast<int>(gen() % static_cast<unsigned>(n + tx - 1));
            while (x == 0 || x == n || (x < n && x >= tx));
            const int p = anc[static_cast<size_t>(x)], nw = n + tx - 1;
            (lef[p] == x ? lef : rig)[p] = nw;
            anc[static_cast<size_t>(nw)] = p;
            lef[nw] = gen() % 2 ? x : tx;
            rig[nw] = lef[nw] == x ? tx : x;
            anc[static_cast<size_t>(x)] = anc[static_cast<size_t>(tx)] = nw;
        }
        nuc_sect_adj whole(static_cast<size_t>(nodes));
        for (int v = n; v < nodes; ++v)
            for (int w : {lef[v], rig[v]}) {
                whole[static_cast<size_t>(v)].push_back(w);
                whole[static_cast<size_t>(w)].push_back(v);
            }

        // The sector's top: any node but the root and node 0 with symmetric costs, the root's
        // other child with directional ones.
        int top = rig[n];
        if (symmetric) do
                top = static_cast<int>(gen() % static_cast<unsigned>(nodes));
            while (top == 0 || top == n);
        std::vector<int32_t> path;
        for (int x = top;; x = anc[static_cast<size_t>(x)]) {
            path.push_back(x);
            if (x == n) break;
        }
        tops += path.size() > 2;
        nuc_sector_outside_rows(path.data(), static_cast<int>(path.size()));

        // The rest of the tree seen from the top's parent (the root, of degree two, left out),
        // or node 0 alone beside the root.
        nuc_sect_adj rest = whole;
        const int a = rig[n];
        auto drop = [&](int u, int v) {
            auto& l = rest[static_cast<size_t>(u)];
            l.erase(std::find(l.begin(), l.end(), v));
        };
        drop(0, n);
        drop(a, n);
        rest[0].push_back(a);
        rest[static_cast<size_t>(a)].push_back(0);
        for (int k = 0; k < inappnucs; ++k) {
            SCOPED_TRACE("complex " + std::to_string(k) + ", top " + std::to_string(top));
            std::vector<int64_t> row;
            const int p = anc[static_cast<size_t>(top)];
            if (p == n)
                nuc_sect_row(rest, 0, -1, k, row);
            else
                nuc_sect_row(rest, p, top, k, row);
            nuc_sect_expect_rows(top, k, row);
            // Every other internal node keeps its down-pass rows; the whole tree's length is
            // what the root's and the nodes' minima sum to.
            for (int v = n + 1; v < nodes; ++v) {
                if (v == top) continue;
                nuc_sect_row(whole, v, anc[static_cast<size_t>(v)], k, row);
                nuc_sect_expect_rows(v, k, row);
            }
            nuc_sect_row(whole, n, -1, k, row);
            int64_t least = NUC_SECT_INF;
            for (int s = 0; s < xnuc[k].num_states; ++s)
                if (xnuc[k].root_flag < 2 || terminal_fits_nuc_state(k, 0, s))
                    least = std::min(least, row[static_cast<size_t>(s)]);
            EXPECT_EQ(nucstore_steps_for_sectsch[k], least);
        }

        // A sector of the top, a few internal nodes and terminals: sector terminal j works in
        // the arrays of the whole tree's node n + j, which may be another terminal's node.
        std::vector<int32_t> terms{top};
        for (int v = nodes - 1; v > n && terms.size() < 4; --v)
            if (v != top) terms.push_back(v);
        for (int t = 1; t < n && terms.size() < 6; ++t) terms.push_back(t);
        for (size_t j = 0; j < terms.size(); ++j)
            shared += std::find(terms.begin(), terms.end(), n + static_cast<int>(j)) != terms.end();
        std::vector<std::vector<uint32_t>> want;
        for (int v : terms)
            for (int k = 0; k < inappnucs; ++k) {
                const xnuc_rec& x = xnuc[k];
                want.emplace_back(nucpem[v].set[0][k], nucpem[v].set[0][k] + x.num_words);
                want.back().insert(want.back().end(), nucwkcostmat[v].cost[0][k],
                                   nucwkcostmat[v].cost[0][k] + x.num_states);
            }
        sectonod = terms.data();
        nuc_node_rec* const kept_pem = nucpem;
        nuc_cost_rec* const kept_cost = nucwkcostmat;
        ntax = static_cast<int>(terms.size());
        nuc_sector_copy_costs();
        EXPECT_EQ(nucpem, nucpemsect);
        EXPECT_EQ(nucwkcostmat, nuccostmatsect);
        size_t i = 0;
        for (size_t j = 0; j < terms.size(); ++j)
            for (int k = 0; k < inappnucs; ++k, ++i) {
                const xnuc_rec& x = xnuc[k];
                std::vector<uint32_t> got(nucpem[j].set[0][k], nucpem[j].set[0][k] + x.num_words);
                got.insert(got.end(), nucwkcostmat[j].cost[0][k],
                           nucwkcostmat[j].cost[0][k] + x.num_states);
                EXPECT_EQ(got, want[i]) << "sector terminal " << j << ", complex " << k;
            }
        ntax = n;
        nucpem = kept_pem;
        nucwkcostmat = kept_cost;
        sectonod = nullptr;
        wipe_data();
    }
    EXPECT_GT(tops, 5);
    EXPECT_GT(shared, 0);
}

}  // namespace
