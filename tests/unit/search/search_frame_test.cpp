// The working form of packed trees (anc_to_lrs, make_nodlist) on binary trees with shuffled
// internal numbers, with an absent taxon and with a polytomy; and end_search, which must put
// back the numbering, counts and locks a search changed, and do nothing else without one.
// Then the preparation of search commands on a six-taxon matrix: a command that checks the
// buffer (best score, duplicates and worse trees gone, trees packed) against one that keeps
// it; the forms that prepare nothing (settings only, no data, commands that are no searches);
// the buffer emptied for exact searches; a fractional suboptimal; what end_search puts back
// after a normal end and after an error; the small conversions and the refusing hooks.
#include "engine/packed_score_support.h"
#include "packed_tree_data.h"
#include "data/nstates.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "links/links.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sectors.h"
#include "engine/collapse.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <set>

using namespace zem;
using test::packed_tree_data;
using test::parse_tree;
using V = std::vector<int32_t>;

namespace {

std::multiset<int> children_of(const V& tree, int v) {
    std::multiset<int> c;
    for (int i = 0; i < tree[ntax]; ++i)
        if (i != ntax && tree[i] == v) c.insert(i);
    return c;
}

int terminals_under(const V& tree, int v) {
    int n = 0;
    for (int t = 0; t < ntax; ++t)
        for (int a = t; tree[t] != 0; a = tree[a]) {
            if (a == v) {
                ++n;
                break;
            }
            if (a == ntax) break;
        }
    return n;
}

}  // namespace

TEST(SearchFrame, WorkingFormOfRandomBinaryTrees) {
    packed_tree_data d(15);
    test::tree_maker maker(77);
    for (int rep = 0; rep < 40; ++rep) {
        V tree = maker.make(0, 0);
        d.load(tree);
        std::vector<int> depth(static_cast<size_t>(hinod), -1);
        int n = make_nodlist(nodlist);
        ASSERT_EQ(n, ntax - 1);
        EXPECT_EQ(nodlist[0], ntax);
        std::set<int> listed;
        for (int i = 0; i < n; ++i) {
            int v = nodlist[i];
            listed.insert(v);
            EXPECT_EQ(nodfork[v], 2);
            EXPECT_EQ(children_of(tree, v), (std::multiset<int>{lef[v], rig[v]})) << v;
            EXPECT_EQ(sis[lef[v]], rig[v]);
            EXPECT_EQ(sis[rig[v]], lef[v]);
            EXPECT_EQ(tnodsize[v], terminals_under(tree, v)) << v;
            depth[v] = v == ntax ? 0 : depth[tree[v]] + 1;
            ASSERT_GE(depth[v], 1 * (v != ntax)) << "parent listed after child";
            if (i) {
                EXPECT_GE(depth[v], depth[nodlist[i - 1]]) << "not in level order";
            }
        }
        EXPECT_EQ(static_cast<int>(listed.size()), n);
        // Level order takes the first child before the second.
        for (int i = 0; i < n; ++i) {
            int v = nodlist[i];
            if (lef[v] >= ntax && rig[v] >= ntax) {
                auto at = [&](int u) { return std::find(nodlist, nodlist + n, u) - nodlist; };
                EXPECT_LT(at(lef[v]), at(rig[v]));
            }
        }
    }
}

// An absent taxon (ancestor 0) is no child of anything; a polytomy is counted in nodfork.
TEST(SearchFrame, AbsentTaxonAndPolytomy) {
    packed_tree_data d(6);
    V tree = parse_tree("(0 ((1 2)(4 5)))");  // taxon 3 absent
    for (int i = 0; i < nodz; ++i) nodfork[i] = 7;
    d.load(tree);
    for (int v = ntax; v < tree[ntax]; ++v) {
        EXPECT_NE(lef[v], 3);
        EXPECT_NE(rig[v], 3);
    }
    EXPECT_EQ(make_nodlist(nodlist), 4);
    EXPECT_EQ(tnodsize[ntax], 5);
    V poly = parse_tree("(0 (1 2 3)(4 5))");
    anc_to_lrs(poly.data());
    EXPECT_EQ(nodfork[poly[1]], 3);
    EXPECT_EQ(nodfork[poly[4]], 2);
    EXPECT_EQ(nodfork[ntax], 3);
}

TEST(SearchFrame, EndSearchWithoutPackingOnlyClearsTheFlag) {
    test::init();
    ASSERT_EQ(schtag, 0);
    int keep_max = maxtrees;
    doing_a_search = 1;
    swapcollapse = 1;
    end_search();
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(swapcollapse, 1);
    EXPECT_EQ(maxtrees, keep_max);
    swapcollapse = 0;
}

// ---- prepare_search_command ---------------------------------------------------------------

namespace {

void stand_in_handler() {}
void other_stand_in_handler() {}
void handler_of_no_row() {}

class PrepareSearch : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        saved_rule_ = get_collapse_rule();
        set_collapse_rule(3);
        suboptimal = 0;
        discrete("2 6\nT0 00\nT1 00\nT2 10\nT3 10\nT4 11\nT5 11\n;");
        trees_in_mem = 0;
        best_ = tree("(T0 (T1 ((T2 T3)(T4 T5))));");
        tree("(T0 (T1 (T2 (T3 (T4 T5)))));");  // the same tree once collapsed
        tree("(T0 (T4 (T1 (T2 (T3 T5)))));");  // 4 steps
        for (auto& t : trees_) t.assign(nodz, 0);
        for (int i = 0; i < 3; ++i) trees_[i].assign(mem_tree[i], mem_tree[i] + nodz);
    }
    void TearDown() override {
        end_search();
        for (auto& [row, handler] : rows_) command_table[row].handler = handler;
        set_collapse_rule(saved_rule_);
        set_collapser();
        suboptimal = 0;
        trees_in_mem = 0;
        PackedScoreBase::TearDown();
    }
    // Puts a stand-in handler in the row of a search command for the test.
    void (*as_command(const char* name, void (*handler)() = stand_in_handler))() {
        int row = find_command_row(name);
        EXPECT_GE(row, 0) << name;
        rows_.emplace_back(row, command_table[row].handler);
        command_table[row].handler = handler;
        return handler;
    }
    // Runs the preparation in a recovery frame: the message it ended with, "" when it completed.
    static std::string prepare(void (*handler)(), int next_char) {
        static void (*h)();
        static int c;
        h = handler;
        c = next_char;
        return stopped_with([] { prepare_search_command(h, c); });
    }
    // The message fn ended with (its first line that is not blank, without the blank the
    // output path ends lines with), "" when it completed.
    template <class F> static std::string stopped_with(F fn) {
        test::capture out;
        static F* f;
        f = &fn;
        inbground = 0;  // an error unwinds to the frame instead of ending the process
        myecho = 0;
        int done = framed_call([](void*) { (*f)(); }, nullptr);
        inbground = 1;
        if (done) return "";
        std::string text = out.text();
        size_t from = text.find_first_not_of(" \n");
        if (from == std::string::npos) return "";
        std::string m = text.substr(from, text.find('\n', from) - from);
        while (!m.empty() && m.back() == ' ') m.pop_back();
        return m;
    }
    V best_;
    std::array<V, 3> trees_;
    std::vector<std::pair<int, void (*)()>> rows_;
    int saved_rule_ = 0;
};

}  // namespace

TEST_F(PrepareSearch, CheckingCommandStartsFromTheFilteredBufferAndItsBestScore) {
    auto h = as_command("bbreak");
    numrearrangs = 7;
    bigrearrangs = 1;
    no_reports_yet = 0;
    overall_bestscore = 55;
    ASSERT_EQ(prepare(h, ';'), "");
    EXPECT_EQ(doing_a_search, 1);
    EXPECT_TRUE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(trees_are_packed, 1);
    EXPECT_EQ(trees_in_mem, 1) << "the collapsed twin and the worse tree go";
    EXPECT_DOUBLE_EQ(overall_bestscore, 2.0);
    EXPECT_DOUBLE_EQ(startscore, 2.0);
    EXPECT_EQ(numrearrangs, 0u);
    EXPECT_EQ(bigrearrangs, 0u);
    EXPECT_EQ(no_reports_yet, 1);
    EXPECT_EQ(xmulting, 0);
    EXPECT_EQ(real_maxtrees, maxtrees);
    EXPECT_EQ(collapse_level, 3);
    EXPECT_EQ(treechklist[treechk[0].check].next, treechk) << "the kept tree is chained";
    end_search();
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(trees_are_packed, 0);
    ASSERT_EQ(trees_in_mem, 1);
    EXPECT_EQ(V(mem_tree[0], mem_tree[0] + nodz), best_);
}

TEST_F(PrepareSearch, KeepingCommandKeepsTheBufferWithNoBestScore) {
    for (const char* name : {"tfuse", "sectsch", "pfijo"}) {
        SCOPED_TRACE(name);
        auto h = as_command(name);
        trees_in_mem = 3;
        for (int i = 0; i < 3; ++i) std::copy(trees_[i].begin(), trees_[i].end(), mem_tree[i]);
        link_check_record(2);
        overall_bestscore = 9;
        ASSERT_EQ(prepare(h, ';'), "");
        EXPECT_EQ(doing_a_search, 1);
        EXPECT_EQ(trees_are_packed, 1);
        EXPECT_EQ(trees_in_mem, 3);
        EXPECT_EQ(overall_bestscore, -1.0);
        for (int b = 0; b < 128; ++b) EXPECT_EQ(treechklist[b].next, nullptr) << b;
        end_search();
        ASSERT_EQ(trees_in_mem, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(V(mem_tree[i], mem_tree[i] + nodz), trees_[i]);
        command_table[rows_.back().first].handler = rows_.back().second;
    }
}

// "resample" packs nothing itself (its replicates do); a search of an empty buffer has no
// best score either.
TEST_F(PrepareSearch, ResampleAndEmptyBuffer) {
    auto h = as_command("resample");
    ASSERT_EQ(prepare(h, ';'), "");
    EXPECT_FALSE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(trees_in_mem, 3);
    EXPECT_EQ(doing_a_search, 1);
    EXPECT_EQ(overall_bestscore, -1.0);
    end_search();
    auto m = as_command("ratchet", other_stand_in_handler);
    trees_in_mem = 0;
    ASSERT_EQ(prepare(m, ';'), "");
    EXPECT_TRUE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(trees_in_mem, 0);
    EXPECT_EQ(overall_bestscore, -1.0);
}

TEST_F(PrepareSearch, ExactSearchesAndQnelsenStartFromAnEmptyBuffer) {
    for (const char* name : {"ienum", "qnelsen"}) {
        SCOPED_TRACE(name);
        auto h = as_command(name);
        trees_in_mem = 3;
        ASSERT_EQ(prepare(h, ';'), "");
        EXPECT_EQ(trees_in_mem, 0);
        EXPECT_EQ(overall_bestscore, -1.0);
        EXPECT_TRUE(ram_tag_holds_lock(&schtag));
        end_search();
        command_table[rows_.back().first].handler = rows_.back().second;
    }
    // An exact search always packs afresh: a packing kept from before is released.
    auto h = as_command("ienum");
    ASSERT_EQ(prepare(as_command("bbreak", other_stand_in_handler), ';'), "");
    end_search();
    ASSERT_TRUE(ram_tag_holds_lock(&schtag));
    tree("(T0 (T1 ((T2 T3)(T4 T5))));");
    test::set_input(";");
    ASSERT_EQ(prepare(h, 0), "");
    EXPECT_TRUE(ram_tag_holds_lock(&schtag)) << "packed afresh";
    EXPECT_EQ(trees_in_mem, 0);
}

// The settings-only form, commands that are no searches, rows not built yet and a missing
// data set prepare nothing: no packing, counters as they were.
TEST_F(PrepareSearch, FormsThatPrepareNothing) {
    auto h = as_command("mult");
    numrearrangs = 5;
    ASSERT_EQ(prepare(h, ':'), "");
    test::set_input(" :hold 3;");
    ASSERT_EQ(prepare(h, 0), "");
    EXPECT_EQ(peek_nonblank(), ':') << "the peek leaves the input";
    auto t = as_command("tfuse", other_stand_in_handler);
    ASSERT_EQ(prepare(t, '/'), "");
    ASSERT_EQ(prepare(cmd_subopt, ';'), "");
    ASSERT_EQ(prepare(handler_of_no_row, ';'), "");
    EXPECT_FALSE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(numrearrangs, 5u);
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(trees_are_packed, 0);
    int32_t data = datatag;
    datatag = 0;
    ASSERT_EQ(prepare(h, ';'), "");
    datatag = data;
    EXPECT_FALSE(ram_tag_holds_lock(&schtag));
    numrearrangs = 0;
}

TEST_F(PrepareSearch, FractionalSuboptimalIsTruncatedOnlyWhereItCannotApply) {
    auto h = as_command("bbreak");
    suboptimal = 2.5;
    {
        test::capture out;
        prepare_search_command(h, ';');
        EXPECT_NE(out.text().find(
                      "Suboptimal (2.5000) reset to 2 (implied weights off, no continuous chars.)"),
                  std::string::npos)
            << out.text();
    }
    EXPECT_EQ(suboptimal, 2.0);
    EXPECT_EQ(trees_in_mem, 2) << "the worse tree is within 2 steps";
    end_search();
    suboptimal = 1.5;
    dovodu = 1;
    changed();
    ram_unlock(&schtag);
    {
        test::capture out;
        prepare_search_command(h, ';');
        EXPECT_EQ(out.text().find("reset to"), std::string::npos) << out.text();
    }
    EXPECT_EQ(suboptimal, 1.5);
}

// end_search puts back the seed and the capacity a search changed, also when the command
// ends with an error, and leaves alone a capacity changed by a command that is no search.
TEST_F(PrepareSearch, EndSearchRestoresSeedAndCapacityAfterAnError) {
    auto h = as_command("bbreak");
    ranseed = 17;
    int capacity = maxtrees;
    std::string m = stopped_with([] {
        prepare_search_command(reinterpret_cast<void (*)()>(stand_in_handler), ';');
        ranseed = -1;
        maxtrees = 2;
        error_exit("Stopped here");
    });
    (void)h;
    EXPECT_EQ(m, "Stopped here");
    EXPECT_EQ(ranseed, 17);
    EXPECT_EQ(maxtrees, capacity);
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(trees_are_packed, 0);
    EXPECT_TRUE(ram_tag_holds_lock(&schtag)) << "the packing stays for the next search";
    // A later command lowers the capacity for good (as a vault does): nothing undoes it.
    maxtrees = capacity - 1;
    end_search();
    EXPECT_EQ(maxtrees, capacity - 1);
    maxtrees = capacity;
}

TEST_F(PrepareSearch, RefusesIntersectionClustersWithComplexes) {
    auto h = as_command("bbreak");
    xlinks_allowed = 2;
    discrete("2 6\nT0 00\nT1 00\nT2 10\nT3 10\nT4 11\nT5 11\n;");
    bool ok;
    test::run_commands("xlinks 0:0 < 1 0 >;", &ok);
    user_wants_ands = 1;
    std::string m = prepare(h, ';');
    user_wants_ands = 0;
    wipe_data();
    xlinks_allowed = 0;
    EXPECT_EQ(m, "Can't do searches with intersection clusters for character complexes");
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(trees_are_packed, 0);
}

// Inside a sector recursion the commands that change the data set are refused (counted from
// the command word, before anything else); "xmult" is told from the other searches.
TEST_F(PrepareSearch, SectorGuardAndTheCombinedDriverFlag) {
    ss_recurse_level = 1;
    std::string m = prepare(cmd_nstates, ';');
    ss_recurse_level = 0;
    EXPECT_EQ(m, "Command nstates is not valid within sectorial searches");
    EXPECT_EQ(prepare(cmd_nstates, ';'), "");
    ASSERT_EQ(prepare(as_command("xmult"), ';'), "");
    EXPECT_EQ(xmulting, 1);
    end_search();
    ASSERT_EQ(prepare(as_command("drift", other_stand_in_handler), ';'), "");
    EXPECT_EQ(xmulting, 0);
}

// ---- Small services ----------------------------------------------------------------------------

TEST_F(PrepareSearch, StoredTreesIntoTheWorkingTreeAndNotes) {
    ASSERT_EQ(pack_for_search(), "");
    V t = packed(best_);
    V marked = t;
    marked[ntax + 2] |= static_cast<int32_t>(0x80000000u);
    int32_t* w = schgettree(marked.data());
    EXPECT_EQ(w, anx);
    EXPECT_EQ(V(anx, anx + hinod), V(t.begin(), t.begin() + hinod));
    EXPECT_EQ(stopped_with([] { schgettree(anx); }),
              "Internal error (schsup): called schgettree to get anx!");
    V copy(static_cast<size_t>(hinod), 0);
    copy_tree_vector(t.data(), copy.data());
    EXPECT_EQ(copy, V(t.begin(), t.begin() + hinod));

    use_constraints = 0;
    EXPECT_EQ(stopped_with([] { tree_constraint_sizes(); }), "");

    autocollapse_searches = 0;
    set_collapser();
    suboptimal = 1;
    test::capture out;
    note_collapse_identical();
    note_constraints_enforced();
    suboptimal = 0;
    note_collapse_identical();
    EXPECT_EQ(out.text(), "Note: some trees of different length may become identical if "
                          "collapsed.\n");
}

TEST(SearchFrame, ChildListsOfTreesInFullNumbering) {
    packed_tree_data d(6);
    int keep_nt = nt;
    nt = ntax;
    V poly = parse_tree("(0 (1 2 3)(4 5))");
    EXPECT_EQ(anc_to_lrs_nt(poly.data()), 0);
    int a = poly[1];
    EXPECT_EQ(nodfork[a], 3);
    std::multiset<int> kids;
    for (int c = lef[a]; c != -1; c = sis[c]) kids.insert(c);
    EXPECT_EQ(kids, (std::multiset<int>{1, 2, 3}));
    EXPECT_EQ(sis[rig[a]], -1);
    EXPECT_EQ(nodfork[ntax], 3);
    V bin = parse_tree("(0 ((1 2)(3 (4 5))))");
    EXPECT_EQ(anc_to_lrs_nt(bin.data()), 1);
    nt = keep_nt;
}
