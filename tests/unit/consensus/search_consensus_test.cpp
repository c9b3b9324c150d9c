// Consensus of search results. Plan: on the stored tree sets of tests/oracle, under rule none,
// search_consensus gives the tree "nelsen *" stores, prints nothing, leaves output off and puts
// back the settings it changed; the caller's flags come back without unshared marks while
// the unshared taxa are absent from the result; no stored tree is refused; a packed tree goes
// back to the data set's numbering (inactive and absent taxa without ancestor); the consensus
// of packed trees of a subset of the taxa, and the consensus under collapsing by swapping
// during a search on a subset (computed over the packed taxa), both equal the consensus of the
// same trees in the data set's numbering. The same equality with "nelsen" on the trees
// "mult=wagner" leaves; and ape's strict consensus of stored Wagner trees of the oracle
// matrices (tests/oracle/search_consensus_*), split for split.
#include "consensus_trees.h"
#include "consensus/consensus.h"
#include "consensus/search_consensus.h"
#include "consensus/strict.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

std::string source_dir() { return test::repo_dir(); }

// The settings the calls change, put back after each test.
struct settings_guard {
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses, low = use_low_budget_only, brk = breakable;
    int jak = jaking;
    unsigned char unshared = ignore_unshared_taxa, quiet = silent, report = report_status;
    collapse_rule_fn rule = mark_supported;
    ~settings_guard() {
        collapse_consensuses = collapse;
        use_low_budget_only = low;
        breakable = brk;
        jaking = jak;
        ignore_unshared_taxa = unshared;
        silent = quiet;
        report_status = report;
        mark_supported = rule;
        if (ram_tag_holds_lock(&schtag)) ram_unlock(&schtag);
        if (datonlytag) wipe_data();
    }
};

void run_ok(const std::string& commands) {
    bool ok;
    std::string printed = test::run_commands(commands, &ok);
    ASSERT_TRUE(ok) << commands << "\n" << printed;
}

// Runs fn in a recovery frame, as the command loop would: whether it completed, and what it
// printed.
template <class F> bool framed(F fn, std::string* printed) {
    test::capture out;
    test::stderr_capture err;
    static F* f;
    f = &fn;
    inbground = 0;  // an error unwinds to the frame instead of ending the process
    myecho = 0;
    int done = framed_call([](void*) { (*f)(); }, nullptr);
    inbground = 1;
    *printed = out.text();
    return done != 0;
}

V stored(int i) { return V(mem_tree[i], mem_tree[i] + nodz); }

// search_consensus with the settings a driver leaves around it; checks that nothing was
// printed, that output stays off and that the other settings come back.
V consensus_of_stored(std::vector<int8_t>* flags, int collapse) {
    collapse_consensuses = 0;
    report_status = 1;
    breakable = 1;
    silent = 0;
    V out(static_cast<size_t>(nodz), -7);
    char* mark = ram_low_mark();
    {
        test::capture log;
        search_consensus(out.data(), flags ? flags->data() : nullptr, collapse);
        EXPECT_EQ(silent, 7);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(ram_low_mark(), mark);
    EXPECT_EQ(collapse_consensuses, 0);
    EXPECT_EQ(report_status, 1);
    EXPECT_EQ(breakable, 1);
    silent = 0;
    return out;
}

TEST(SearchConsensus, EqualsNelsenUnderRuleNone) {
    settings_guard guard;
    for (int k : {2, 3, 5, 6, 7}) {
        std::string base = source_dir() + "/tests/oracle/consensus_" + std::to_string(k);
        run_ok("proc " + base + ".dat; collapse none; hold 100; proc [ " + base + ".tre;");
        int n = trees_in_mem;
        ASSERT_GE(n, 2);
        std::vector<V> before;
        for (int i = 0; i < n; ++i) before.push_back(stored(i));
        for (int low = 0; low < 2; ++low) {
            use_low_budget_only = low;
            std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
            V with_collapse = consensus_of_stored(&flags, 1);
            V without = consensus_of_stored(nullptr, 0);
            EXPECT_EQ(flags, std::vector<int8_t>(static_cast<size_t>(nt), 0));
            run_ok("nelsen *;");
            ASSERT_EQ(trees_in_mem, n + 1);
            V nelsen = stored(n);
            EXPECT_EQ(test::used(with_collapse), test::used(nelsen)) << base << " low " << low;
            EXPECT_EQ(test::used(without), test::used(nelsen)) << base << " low " << low;
            delete_tree(n);
            ASSERT_EQ(trees_in_mem, n);
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(stored(i), before[i]) << base << " tree " << i;
    }
}

// The trees "mult=wagner" leaves (every Wagner tree kept), under rule none.
TEST(SearchConsensus, EqualsNelsenOnWagnerTrees) {
    settings_guard guard;
    std::string dir = source_dir() + "/tests/oracle/fullopt_";
    for (const char* name : {"dikow_cstree", "zilla_nonadditive", "asher_nonadditive"}) {
        run_ok("proc " + dir + name + ".dat; collapse none; hold 1000; rseed 3; " +
               "mult = wagner replications 8 keepall;");
        int n = trees_in_mem;
        ASSERT_GE(n, 2) << name;
        std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
        V out = consensus_of_stored(&flags, 1);
        EXPECT_EQ(flags, std::vector<int8_t>(static_cast<size_t>(nt), 0));
        run_ok("nelsen *;");
        ASSERT_EQ(trees_in_mem, n + 1);
        EXPECT_EQ(test::used(out), test::used(stored(n))) << name;
        EXPECT_GT(out[nt], nt + 1) << name << ": some group is shared";
    }
}

// Tree 1 lacks taxon 2, tree 2 lacks taxon 5; taxon 6 is left out by the caller and taxon 0
// listed after "-".
TEST(SearchConsensus, CallersFlagsComeBackWithoutUnsharedMarks) {
    settings_guard guard;
    std::string base = source_dir() + "/tests/oracle/consensus_2";
    run_ok("proc " + base + ".dat; collapse none; hold 100;");
    ASSERT_EQ(nt, 8);
    ignore_unshared_taxa = 1;
    jaking = 0;
    V a = test::parse_tree("(0 ((1 2) 3) (4 (5 6)) 7)");
    V b = test::parse_tree("(0 (1 3) (4 (5 6)) 7)");
    V c = test::parse_tree("(0 ((1 2) 3) (4 6) 7)");
    for (V* t : {&a, &b, &c}) append_tree(t->data());
    std::vector<int8_t> flags = {-1, 0, 0, 0, 0, 0, 1, 0};
    V out = consensus_of_stored(&flags, 1);
    EXPECT_EQ(flags, (std::vector<int8_t>{0, 0, 0, 0, 0, 0, 1, 0}));
    // Taxa 2, 5 and 6 absent; (1 3) is in every tree once 2 is set aside.
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("(0 (1 3) 4 7)")));
}

TEST(SearchConsensus, NoStoredTreeIsRefused) {
    settings_guard guard;
    std::string base = source_dir() + "/tests/oracle/consensus_2";
    run_ok("proc " + base + ".dat;");
    ASSERT_EQ(trees_in_mem, 0);
    V out(static_cast<size_t>(nodz));
    std::string message;
    EXPECT_FALSE(framed([&] { search_consensus(out.data(), nullptr, 1); }, &message));
    EXPECT_NE(message.find("The search commands must include options for tree-calculation"),
              std::string::npos)
        << message;
}

// Packed numbering as the packer gives it: the outgroup first, then the other active taxa in
// order, then the root and the internal nodes. Written here from that rule alone.
struct packed_map {
    std::vector<int> to_packed, to_full;
    int k = 0;
    packed_map() {
        to_packed.assign(static_cast<size_t>(nodz) + 1, -1);
        to_full.assign(static_cast<size_t>(nodz) + 1, -1);
        auto add = [&](int t) {
            to_packed[t] = k;
            to_full[k++] = t;
        };
        add(outgroup);
        for (int t = 0; t < nt; ++t)
            if (t != outgroup && taxact[t]) add(t);
        for (int v = nt; v <= nodz && k + v - nt <= nodz; ++v) {
            to_packed[v] = k + v - nt;
            to_full[k + v - nt] = v;
        }
    }
    // A tree of the data set (inactive taxa absent) in packed numbering, nodz entries.
    V pack(const V& tree) const {
        V p(static_cast<size_t>(nodz), 0);
        for (int j = 0; j < tree[nt]; ++j) {
            if (j < nt && tree[j] == 0) continue;
            p[to_packed[j]] = to_packed[tree[j]];
        }
        return p;
    }
};

TEST(SearchConsensus, UnpackTreeNumbering) {
    settings_guard guard;
    std::string base = source_dir() + "/tests/oracle/consensus_2";
    run_ok("proc " + base + ".dat;");
    int was_outgroup = outgroup;
    outgroup = 3;
    taxact[5] = 0;
    {
        packed_map map;
        ASSERT_EQ(map.k, 7);
        V full = test::parse_tree("(3 ((0 1) 2) (4 (6 7)))");
        canonical_renumber(full.data());
        V packed = map.pack(full);
        EXPECT_EQ(packed[0], 7);  // the outgroup hangs from the packed root
        unpack_tree_numbering(packed.data());
        EXPECT_EQ(packed, full);

        // A packed taxon absent from the tree (left out of a consensus) keeps ancestor 0.
        V without = test::parse_tree("(3 ((0 1) 2) 4 7)");
        canonical_renumber(without.data());
        V p = map.pack(without);
        unpack_tree_numbering(p.data());
        EXPECT_EQ(p, without);
    }
    taxact[5] = 1;
    outgroup = was_outgroup;
}

// Trees of the data set in which taxon 4 is inactive, and their strict consensus computed in
// the data set's numbering.
struct subset_trees {
    std::vector<V> full;
    V expect;
    subset_trees() {
        for (const char* text : {"(0 ((1 2) 3) ((5 6) 7))", "(0 (1 (2 3)) ((5 6) 7))",
                                 "(0 ((1 2) 3) (5 (6 7)))", "(0 ((2 1) 3) ((6 5) 7))"}) {
            full.push_back(test::parse_tree(text));
            canonical_renumber(full.back().data());
        }
        std::vector<int32_t*> ptrs;
        for (V& t : full) ptrs.push_back(t.data());
        std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
        flags[4] = 1;
        expect.assign(static_cast<size_t>(nodz), 0);
        int collapse = collapse_consensuses;
        collapse_consensuses = 0;
        strict_consensus_all(ptrs.data(), expect.data(), static_cast<int>(ptrs.size()),
                             flags.data(), 0);
        collapse_consensuses = collapse;
    }
};

TEST(SearchConsensus, PackedTreesOfASubsetOfTheTaxa) {
    settings_guard guard;
    std::string base = source_dir() + "/tests/oracle/consensus_2";
    run_ok("proc " + base + ".dat; collapse none;");
    subset_trees set;
    EXPECT_EQ(test::used(set.expect), test::used(test::parse_tree("(0 (1 2 3) (5 6 7))")));
    taxact[4] = 0;
    packed_map map;
    std::vector<V> packed;
    std::vector<int32_t*> ptrs;
    for (V& t : set.full) packed.push_back(map.pack(t));
    for (V& t : packed) ptrs.push_back(t.data());
    ntax = map.k;
    trees_are_packed = 0;
    std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
    V out(static_cast<size_t>(nodz), -7);
    {
        test::capture log;
        search_consensus_packed(out.data(), ptrs.data(), 4, flags.data());
        EXPECT_EQ(silent, 7);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(nt, 8);
    EXPECT_EQ(nodz, 15);
    EXPECT_EQ(trees_are_packed, 1);
    EXPECT_EQ(collapse_consensuses, guard.collapse);
    EXPECT_EQ(skip_pack_one, 0);
    trees_are_packed = 0;
    unpack_tree_numbering(out.data());
    EXPECT_EQ(test::used(out), test::used(set.expect));
    taxact[4] = 1;
    ntax = realntax = nt;
    silent = 0;
}

// A collapse rule that is none of the seven counts as collapsing by TBR (code 6) and keeps
// every branch: it stands for collapsing by swapping, which needs the swappers.
std::vector<int> rule_saw_nt;
void keep_every_branch(int32_t* tree, int32_t* marks, const uint8_t*) {
    rule_saw_nt.push_back(nt);
    for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
}

TEST(SearchConsensus, SwapCollapsingOnASubsetWorksInPackedNumbering) {
    settings_guard guard;
    std::string base = source_dir() + "/tests/oracle/consensus_2";
    run_ok("proc " + base + ".dat; collapse none; hold 100; taxcode - 4;");
    ASSERT_EQ(taxact[4], 0);
    subset_trees set;
    for (V& t : set.full) append_tree(t.data());
    std::string printed;
    ram_unlock(&opttag);
    ASSERT_TRUE(framed([] { pack_data(0, 1); }, &printed)) << printed;
    ram_lock(&schtag);
    ASSERT_EQ(ntax, 7);
    mark_supported = keep_every_branch;
    ASSERT_EQ(get_collapse_rule(), 6);
    jaking = 1;  // as in a resampling: no note on the collapsing
    rule_saw_nt.clear();
    std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
    V out = consensus_of_stored(&flags, 1);
    ASSERT_FALSE(rule_saw_nt.empty());
    for (int n : rule_saw_nt) EXPECT_EQ(n, 7);
    EXPECT_EQ(nt, 8);
    EXPECT_EQ(nodz, 15);
    EXPECT_EQ(skip_pack_one, 0);
    EXPECT_EQ(trees_are_packed, 0);
    EXPECT_EQ(test::used(out), test::used(set.expect));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(test::used(stored(i)), test::used(set.full[i]));
    mark_supported = guard.rule;
    end_search();
}

// --- ape's strict consensus of Wagner trees found on the oracle matrices ------------------

// Unrooted splits of a Newick tree whose taxa are numbered from 1 (node labels ignored), each
// written as the side without the lowest taxon.
std::set<uint64_t> numbered_newick_splits(const std::string& text) {
    std::vector<uint64_t> open, groups;
    uint64_t all = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            open.push_back(0);
        } else if (c == ')') {
            uint64_t g = open.back();
            open.pop_back();
            if (!open.empty()) open.back() |= g;
            groups.push_back(g);
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            int v = c - '0';
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                v = 10 * v + (text[++i] - '0');
            uint64_t b = uint64_t{1} << (v - 1);
            open.back() |= b;
            all |= b;
        }
    }
    return test::splits_of(groups, all);
}

TEST(SearchConsensusOracle, ApeConsensusOfWagnerTrees) {
    settings_guard guard;
    std::string dir = source_dir() + "/tests/oracle/";
    for (const char* name : {"asher_nonadditive", "zilla_nonadditive", "dikow_cstree",
                             "oleary_sankoff", "dikow_asymmetric"}) {
        std::string base = dir + "search_consensus_" + name;
        std::ifstream in(base + ".exp");
        ASSERT_TRUE(in) << base;
        std::stringstream text;
        text << in.rdbuf();
        std::set<uint64_t> expect = numbered_newick_splits(text.str());
        run_ok("proc " + dir + "fullopt_" + name + ".dat; collapse none; hold 1000; proc [ " +
               base + ".tre;");
        int n = trees_in_mem;
        ASSERT_GE(n, 2) << base;
        for (int low = 0; low < 2; ++low) {
            use_low_budget_only = low;
            std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
            V out = consensus_of_stored(&flags, 1);
            EXPECT_EQ(test::unrooted_splits(out), expect) << base << " low-memory " << low;
        }
        run_ok("nelsen *;");
        ASSERT_EQ(trees_in_mem, n + 1);
        EXPECT_EQ(test::unrooted_splits(stored(n)), expect) << base << " (nelsen *)";
    }
}

}  // namespace
