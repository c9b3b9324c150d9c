// Sector re-packing. Plan: on the oracle matrices, taxa as sector terminals score two trees
// apart by the difference phangorn gives (tests/oracle/sector_subsets.tsv); the top of a random
// tree cut off as a sector (terminals: terminal 0 and the subtrees below the cut) scores two
// arrangements apart by the difference of full optimization of the two whole trees, under
// weight classes, individual weights, continuous and asymmetric characters, with the private
// sector buffer and with rows lent by the whole tree; restoring gives the whole data back;
// the fields kept (a state in one terminal only, a state shared by all); the refusal of large
// sectors and the slack message; and the Sankoff test on crafted cost rows (the star test,
// the state tree of the heuristic, saferedsan).
#include "engine/engine_interp_state.h"
#include "engine/kernels.h"
#include "engine/sector_pack.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "packed_score_support.h"
#include "test_support.h"
#include "trees/tree_shapes.h"
#include <sstream>

using namespace zem;

namespace {

// A rooted tree in Newick form whose tips are numbers 0 .. n-1, as an ancestor vector of n
// terminals (root n).
test::tree_vec sector_tree(const std::string& text, int n) {
    return test::parse_tree_of(text, n, 2 * n - 1);
}

// A random binary tree of n sector terminals with terminal 0 at the root.
test::tree_vec random_sector_tree(int n, std::mt19937& rng) {
    test::tree_vec t(static_cast<size_t>(2 * n - 1), 0);
    std::vector<int> taxa;
    for (int i = 1; i < n; ++i) taxa.push_back(i);
    std::shuffle(taxa.begin(), taxa.end(), rng);
    t[0] = n;
    t[static_cast<size_t>(taxa[0])] = n;
    std::vector<int> placed{taxa[0]};
    int next = n + 1;
    for (size_t i = 1; i < taxa.size(); ++i) {
        const int v = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
        const int u = next++;
        t[static_cast<size_t>(u)] = t[static_cast<size_t>(v)];
        t[static_cast<size_t>(v)] = u;
        t[static_cast<size_t>(taxa[i])] = u;
        placed.push_back(u);
        placed.push_back(taxa[i]);
    }
    t[static_cast<size_t>(n)] = next;
    return t;
}

// The top of a whole tree (data-set numbering) cut off as a sector: frontier[i] is the whole
// node sector terminal i stands for (frontier[0] the outgroup), inner[j] the whole internal
// node of sector node n + j (inner[0] the root).
struct top_cut {
    std::vector<int> frontier, inner;
    test::tree_vec sector;  // the cut's own arrangement, in sector numbering
};

top_cut cut_top(const test::tree_vec& t, int n, std::mt19937& rng) {
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodz));
    for (int v = 0; v < t[static_cast<size_t>(nt)]; ++v)
        if (v != nt && t[static_cast<size_t>(v)])
            kids[static_cast<size_t>(t[static_cast<size_t>(v)])].push_back(v);
    top_cut c;
    c.inner = {nt};
    c.frontier = kids[static_cast<size_t>(nt)];
    if (c.frontier[0] != 0) std::swap(c.frontier[0], c.frontier[1]);
    while (static_cast<int>(c.frontier.size()) < n) {
        std::vector<int> open;
        for (size_t i = 1; i < c.frontier.size(); ++i)
            if (c.frontier[i] >= nt) open.push_back(static_cast<int>(i));
        const int i = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(rng)];
        const int v = c.frontier[static_cast<size_t>(i)];
        c.inner.push_back(v);
        c.frontier[static_cast<size_t>(i)] = kids[static_cast<size_t>(v)][0];
        c.frontier.push_back(kids[static_cast<size_t>(v)][1]);
    }
    auto sector_of = [&](int whole) {
        return n +
               static_cast<int>(std::find(c.inner.begin(), c.inner.end(), whole) - c.inner.begin());
    };
    c.sector.assign(static_cast<size_t>(2 * n - 1), 0);
    for (int i = 0; i < n; ++i)
        c.sector[static_cast<size_t>(i)] =
            sector_of(t[static_cast<size_t>(c.frontier[static_cast<size_t>(i)])]);
    for (int j = 1; j < n - 1; ++j)
        c.sector[static_cast<size_t>(n + j)] =
            sector_of(t[static_cast<size_t>(c.inner[static_cast<size_t>(j)])]);
    c.sector[static_cast<size_t>(n)] = 2 * n - 1;
    return c;
}

// The whole tree with the cut rearranged as sector tree s.
test::tree_vec rearranged(const test::tree_vec& t, const top_cut& c, const test::tree_vec& s) {
    const int n = static_cast<int>(c.frontier.size());
    test::tree_vec w = t;
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(c.frontier[static_cast<size_t>(i)])] =
            c.inner[static_cast<size_t>(s[static_cast<size_t>(i)] - n)];
    for (int j = 1; j < n - 1; ++j)
        w[static_cast<size_t>(c.inner[static_cast<size_t>(j)])] =
            c.inner[static_cast<size_t>(s[static_cast<size_t>(n + j)] - n)];
    canonical_renumber(w.data());
    return w;
}

class SectorPack : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        saferedsan = 1;
        use_sectsch_priv_buf = 1;
    }
    void TearDown() override {
        leave_sector();
        saferedsan = 0;
        use_sectsch_priv_buf = 1;
        PackedScoreBase::TearDown();
    }
    // Re-packs for the sector of the given packed nodes; the result of pack_sector_data.
    int enter_sector(const std::vector<int>& nodes) {
        mark_ = ram_low_mark();
        for (size_t i = 0; i < nodes.size(); ++i) sectonod[i] = nodes[i];
        const int n = static_cast<int>(nodes.size());
        int result = -1;
        std::string m = failure([&] { result = pack_sector_data(n); });
        EXPECT_EQ(m, "");
        return result;
    }
    void leave_sector() {
        save_packed_state(1);
        if (mark_) ram_release_low(mark_);
        mark_ = nullptr;
    }
    // The data-set characters of the sector's slots.
    static std::set<int> sector_characters() {
        std::set<int> c;
        for (int s = 0; s < totnc; ++s)
            if (indcc[s].character >= 0 && indcc[s].weight) c.insert(indcc[s].character);
        return c;
    }
    // The top of a random tree as a sector of n terminals, two arrangements of it scored by
    // full optimization and, on the sector's data, by the packed engine.
    void check_top_cut(int n, unsigned seed) {
        std::mt19937 rng(seed);
        test::tree_vec t = random_tree(rng);
        top_cut c = cut_top(t, n, rng);
        test::tree_vec other = random_sector_tree(n, rng);
        std::vector<test::tree_vec> whole{rearranged(t, c, c.sector), rearranged(t, c, other)};
        std::vector<double> full = full_scores(whole);
        ASSERT_EQ(pack_for_search(), "");
        test::tree_vec p = packed(t);
        const double before = tree_score(p.data(), 1);
        std::vector<int> nodes;
        for (int v : c.frontier) nodes.push_back(gotopack[v]);
        ASSERT_EQ(enter_sector(nodes), 1);
        ASSERT_EQ(ntax, n);
        const double a = tree_score(c.sector.data(), 1), b = tree_score(other.data(), 1);
        EXPECT_NEAR(a - b, full[0] - full[1], 1e-6);
        leave_sector();
        EXPECT_EQ(ntax, realntax);
        EXPECT_NEAR(tree_score(p.data(), 1), before, 1e-9);
    }
    char* mark_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Oracle: taxa as sector terminals

struct subset_case {
    std::string name;
    std::vector<int> taxa;
    std::string a, b;
    double diff;
};

std::vector<subset_case> read_subsets() {
    std::vector<std::vector<std::string>> rows =
        test::read_tsv(test::packed_score_source_dir() + "/tests/oracle/sector_subsets.tsv");
    std::vector<subset_case> out;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& f = rows[r];
        subset_case c{f[0], {}, f[2], f[3], std::stod(f[4])};
        std::stringstream taxa(f[1]);
        for (std::string x; std::getline(taxa, x, ',');) c.taxa.push_back(std::stoi(x));
        out.push_back(c);
    }
    return out;
}

TEST_F(SectorPack, SubsetsScoreTreesApartAsPhangornDoes) {
    std::vector<subset_case> cases = read_subsets();
    ASSERT_EQ(cases.size(), 15u);
    for (const subset_case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.a + " " + c.b);
        ASSERT_EQ(read_oracle(c.name), "");
        set_weights(test::weighting::equal);
        ASSERT_EQ(pack_for_search(), "");
        const int n = static_cast<int>(c.taxa.size());
        std::vector<int> nodes;
        for (int taxon : c.taxa) nodes.push_back(gotopack[taxon]);
        ASSERT_EQ(enter_sector(nodes), 1);
        test::tree_vec a = sector_tree(c.a, n), b = sector_tree(c.b, n);
        EXPECT_EQ(tree_score(a.data(), 1) - tree_score(b.data(), 1), c.diff);
        leave_sector();
        release_packing();
        wipe_data();
    }
}

// ---------------------------------------------------------------------------------------------
// The top of a tree as a sector, against full optimization

TEST_F(SectorPack, TopOfATreeScoresArrangementsApartAsFullOptimization) {
    struct run {
        const char* matrix;
        test::weighting w;
        int n;
    };
    for (const run& r : {run{"asher_nonadditive", test::weighting::classes, 8},
                         run{"asher_nonadditive", test::weighting::individual, 11},
                         run{"zilla_nonadditive", test::weighting::equal, 30},
                         run{"asher_additive", test::weighting::classes, 6},
                         run{"oleary_sankoff", test::weighting::implied, 12},
                         run{"oleary_sankoff", test::weighting::equal, 4},
                         run{"dikow_asymmetric", test::weighting::equal, 4},
                         run{"dikow_cstree", test::weighting::equal, 9},
                         run{"dikow_asymmetric", test::weighting::implied, 15},
                         run{"continuous", test::weighting::implied, 7},
                         run{"mixed_continuous", test::weighting::individual, 10}}) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(r.matrix) + " seed " + std::to_string(seed));
            ASSERT_EQ(read_oracle(r.matrix), "");
            set_weights(r.w);
            check_top_cut(r.n, seed);
            release_packing();
            wipe_data();
        }
    }
}

TEST_F(SectorPack, PrivateBufferAndLentRowsGiveTheSameScores) {
    for (int use : {0, 1}) {
        SCOPED_TRACE(use);
        use_sectsch_priv_buf = use;
        ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
        check_top_cut(20, 7);
        EXPECT_EQ(sectsch_priv_bufsize > 0, use == 1);
        release_packing();
        wipe_data();
    }
}

// ---------------------------------------------------------------------------------------------
// Which fields are kept

class SectorFields : public SectorPack {
protected:
    // The word and slot counts below are those of unpadded blocks.
    void SetUp() override {
        SectorPack::SetUp();
        pad_group_words = 1;
    }
    void TearDown() override {
        SectorPack::TearDown();
        pad_group_words = start_pad_;
    }
    int start_pad_ = pad_group_words;
    // Taxa T0, T1, ... with the rows given, packed with room for sectors (a small data set
    // may pack tighter than a part of it).
    void matrix(int chars, const std::vector<std::string>& rows, int slack = 100) {
        mem_slack_for_sectors = slack;
        discrete(test::rows_text(chars, rows));
        ASSERT_EQ(pack_for_search(), "");
    }
};

TEST_F(SectorFields, OnlyFieldsInformativeAmongTheTerminalsAreKept) {
    // Sector terminals: taxa 0 to 3. Character 0 has state 1 in one of them only; 1 has both
    // states twice; 2 has states 1 and 2 once each; 3 has states 0 and 1 twice (2 outside the
    // sector); 4 can take state 2 in every terminal.
    matrix(5, {"0000[12]", "0010[23]", "1121[12]", "0101[23]", "11020", "11020", "11100", "11200"});
    EXPECT_EQ(enter_sector({0, 1, 2, 3}), 1);
    EXPECT_EQ(sector_characters(), (std::set<int>{1, 3}));
    EXPECT_EQ(nc2, 1);
    EXPECT_EQ(nc4, 1);
}

TEST_F(SectorFields, AFieldEveryTerminalCanTakeOneStateOfIsDropped) {
    // Character 0: three states shared by taxa 0 to 3, state 2 possible in all of them.
    matrix(2, {"[02]0", "[12]0", "[02]1", "[12]1", "00", "30", "11", "21"});
    EXPECT_EQ(enter_sector({0, 1, 2, 3}), 1);
    EXPECT_EQ(sector_characters(), (std::set<int>{1}));
}

TEST_F(SectorFields, LargeOrEmptySectorsAreNotRepacked) {
    matrix(2, {"00", "01", "10", "11", "00", "01", "10", "11"});
    // Five of eight taxa: more than half.
    mark_ = ram_low_mark();
    for (int i = 0; i < 5; ++i) sectonod[i] = i;
    EXPECT_EQ(pack_sector_data(5), 0);
    EXPECT_EQ(ntax, 8);
    leave_sector();
    // Taxa 0, 2 and 4 share state 0 of character 1 and hold state 1 of character 0 once.
    EXPECT_EQ(enter_sector({0, 2, 4}), 0);
    EXPECT_EQ(nc2, 1);
}

// The message of the slack refusal when the sector of taxa 0 to 3 is re-packed.
std::string slack_refusal() {
    for (int i = 0; i < 4; ++i) sectonod[i] = i;
    test::capture out;
    inbground = 0;
    framed_call([](void*) { pack_sector_data(4); }, nullptr);
    inbground = 1;
    return out.text();
}

TEST_F(SectorFields, NarrowerFieldsStayWithinTheWholeDataSlots) {
    // Without slack: five characters pack into one 4-bit word (8 slots); the sector's two
    // fields of two states would take a 2-bit word (16 slots), so they stay 4-bit fields.
    for (int bits64 : {0, 2}) {
        SCOPED_TRACE(bits64);
        const int was = use_alt_bit_searches;
        use_alt_bit_searches = bits64;
        matrix(5,
               {"0000[12]", "0010[23]", "1121[12]", "0101[23]", "11020", "11020", "11100", "11200"},
               0);
        const int whole_slots = alloc_slots, whole_cells = alloc_cells;
        EXPECT_EQ(enter_sector({0, 1, 2, 3}), 1);
        EXPECT_EQ(sector_characters(), (std::set<int>{1, 3}));
        EXPECT_EQ(nc2, 0);
        EXPECT_LE(totnc, whole_slots);
        EXPECT_LE(char_cells, whole_cells);
        leave_sector();
        release_packing();
        use_alt_bit_searches = was;
    }
}

TEST_F(SectorFields, TooFewSlotsAskForMoreSlack) {
    // Twenty two-state characters: the sector keeps all (32 slots); with the whole data's
    // slots taken as 31, 1 * 100 / 31 percent more is asked for.
    std::vector<std::string> rows;
    for (const char* r : {"0", "0", "1", "1", "0", "1", "0", "1"})
        rows.push_back(std::string(20, *r));
    matrix(20, rows, 0);
    ASSERT_EQ(alloc_slots, 32);
    alloc_slots = 31;
    mark_ = ram_low_mark();
    EXPECT_NE(slack_refusal().find("Increase slack for sectors to 3 or more (with sect:slack 3), "
                                   "and try again"),
              std::string::npos);
    leave_sector();
    alloc_slots = 32;
}

// ---------------------------------------------------------------------------------------------
// The Sankoff test on crafted rows

class SankoffReduction : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        keep_max = maxstate;
        maxstate = 4;
        keep_sectonod = sectonod;
        keep_wk = wkcostmat;
        keep_missing = MISSING;
        MISSING = 0xf;
        sectonod = nodes.data();
        wkcostmat = rows.data();
        saferedsan = 0;
        wiped_some_sankoff = 0;
        mark = ram_low_mark();
    }
    void TearDown() override {
        sankoff_reduction_release();
        ram_release_low(mark);
        maxstate = keep_max;
        sectonod = keep_sectonod;
        wkcostmat = keep_wk;
        MISSING = keep_missing;
        saferedsan = 0;
    }
    // Terminal t's cost row (one Sankoff character).
    void terminals(const std::vector<std::vector<int32_t>>& r) {
        data = r;
        ptrs.resize(r.size());
        rows.resize(r.size());
        nodes.resize(r.size());
        for (size_t t = 0; t < r.size(); ++t) {
            ptrs[t] = data[t].data();
            rows[t].row[0] = &ptrs[t];
            nodes[t] = static_cast<int32_t>(t);
        }
        sectonod = nodes.data();
        wkcostmat = rows.data();
    }
    indcc_rec record(const std::vector<int32_t>& c, int states, int32_t least) {
        costs = c;
        indcc_rec r{};
        r.costs = costs.data();
        r.cost_stride = states;
        r.states = static_cast<uint8_t>(states);
        r.set_code = least;
        return r;
    }
    std::vector<std::vector<int32_t>> data;
    std::vector<int32_t*> ptrs;
    std::vector<cost_rows_rec> rows;
    std::vector<int32_t> nodes, costs;
    int keep_max = 0;
    int32_t* keep_sectonod = nullptr;
    cost_rows_rec* keep_wk = nullptr;
    uint32_t keep_missing = 0;
    char* mark = nullptr;
};

constexpr int32_t X = 32700;

TEST_F(SankoffReduction, TheStarTestLeavesOutWhatNoTreeCanChange) {
    // Three states in a line (0-1-2, each step 2, 0 to 2 costs 4); least cost 2.
    const std::vector<int32_t> line = {0, 2, 4, 2, 0, 2, 4, 2, 0};
    // Two terminals in states 0 and 1: the best star costs 2, no tree less.
    terminals({{0, X, X}, {X, 0, X}});
    indcc_rec r = record(line, 3, 2);
    EXPECT_EQ(sankoff_state_reduction(0, 2, &r), 0);
    // Four terminals, two in state 0 and two in state 2: a star costs 8, a tree 4.
    terminals({{0, X, X}, {0, X, X}, {X, X, 0}, {X, X, 0}});
    EXPECT_EQ(sankoff_state_reduction(0, 4, &r), 1);
    // Every terminal can be in state 0 at no cost: the star costs nothing.
    terminals({{0, X, X}, {0, 0, X}, {0, 2, 4}});
    EXPECT_EQ(sankoff_state_reduction(0, 3, &r), 0);
    // With saferedsan only the star test decides.
    saferedsan = 1;
    terminals({{0, X, X}, {X, 0, X}, {X, X, 0}});
    EXPECT_EQ(sankoff_state_reduction(0, 3, &r), 1);
}

TEST_F(SankoffReduction, TheStateTreeDecidesWithoutSaferedsan) {
    // Terminals in states 0, 1 and 2 of the line: the star on 1 costs 4 and so does the tree
    // 0-1-2: left out by the heuristic, kept under saferedsan.
    const std::vector<int32_t> line = {0, 2, 4, 2, 0, 2, 4, 2, 0};
    terminals({{0, X, X}, {X, 0, X}, {X, X, 0}});
    indcc_rec r = record(line, 3, 2);
    EXPECT_EQ(sankoff_state_reduction(0, 3, &r), 0);
    EXPECT_EQ(wiped_some_sankoff, 1);
    // Terminals 0, 0, 2, 2: the needed states 0 and 2 make a tree of 4 against a star of 8.
    wiped_some_sankoff = 0;
    terminals({{0, X, X}, {0, X, X}, {X, X, 0}, {X, X, 0}});
    EXPECT_EQ(sankoff_state_reduction(0, 4, &r), 1);
    EXPECT_EQ(wiped_some_sankoff, 0);
    EXPECT_EQ(sankoff_reduce_states(0x5, &r, 0x1, 4), 4u);
}

TEST_F(SankoffReduction, OneStateCostsNothingAndNoStateIsImpossible) {
    indcc_rec one = record({0}, 1, 1);
    EXPECT_EQ(sankoff_reduce_states(0x1, &one, 0x1, 2), 0u);
    indcc_rec none = record({}, 0, 1);
    EXPECT_EQ(sankoff_reduce_states(0, &none, 0, 2), 32700u);
}

}  // namespace
