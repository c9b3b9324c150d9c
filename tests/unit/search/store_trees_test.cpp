// Storing the trees of a search. Plan: the search collapse rules' per-field tests against a
// field-by-field reference on random rows, and their interval tests; the collapsed form of real
// packed trees against the clusters the marks keep, and the identity of collapsed trees against
// the equality of those cluster sets; storing under each collapse level (two resolutions of a
// collapsed polytomy, equal and unequal scores under rule 3); the bucket chains (a record moved
// under a new check value leaves its old chain, clearing and rebuilding leave no stale link to
// follow, trees replaced in place over and over keep every chain sound); check_trees,
// purge_trees and keep_suboptimal_trees on stored scores; the automatic tree group.
#include "engine/packed_score_support.h"
#include "engine/collapse.h"
#include "packed_tree_data.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

// ---- The rules' field tests on hand-made rows ---------------------------------------------

// Layout of the synthetic rows: two words of each packed block, then one 16-bit word, one
// 32-bit word, one Sankoff 16-bit and one Sankoff 32-bit word.
struct row_layout {
    row_layout() {
        nc2 = 2;
        nc4 = 4;
        nc8 = 6;
        type32shift = 7;
        san16shift = 8;
        san32shift = 9;
        ncsan32 = 1;
        have_unpacked = 1;
    }
    ~row_layout() {
        nc2 = nc4 = nc8 = type32shift = san16shift = san32shift = ncsan32 = 0;
        have_unpacked = 0;
    }
};

// Field widths of the words of that layout.
int width_of_word(int w) {
    static const int widths[] = {2, 2, 4, 4, 8, 8, 16, 32, 16, 32};
    return widths[w];
}

// Some field of the two rows shares no state.
bool disjoint_field_reference(const uint32_t* a, const uint32_t* b, int words) {
    for (int w = 0; w < words; ++w) {
        int width = width_of_word(w);
        uint64_t mask = (uint64_t{1} << width) - 1;
        for (int f = 0; f < 32 / width; ++f)
            if ((((a[w] & b[w]) >> (f * width)) & mask) == 0) return true;
    }
    return false;
}

class SearchRules : public ::testing::Test {
protected:
    SearchRules() : d_(4, 10) {
        // Node 5 = (2 3) hangs from node 6 = (1 (2 3)), which hangs from the root 4.
        tree_ = test::parse_tree("(0 (1 (2 3)))");
        marks_.assign(static_cast<size_t>(nodz), -1);
        // The rows here carry no constraints: a search of an earlier test leaves its own
        // switched on, with arrays of data that are gone.
        use_constraints = 0;
    }
    int mark_with(search_collapser_fn rule) {
        rule(tree_.data(), marks_.data());
        EXPECT_EQ(marks_[4], 1);
        EXPECT_EQ(marks_[6], 1) << "a node below the root is always supported";
        return marks_[5];
    }
    test::packed_tree_data d_;
    row_layout layout_;
    V tree_, marks_;
};

TEST_F(SearchRules, Rule3FindsAFieldWithoutSharedStatesInEveryBlock) {
    std::mt19937 rng(11);
    int supported = 0, trials = 3000;
    for (int i = 0; i < trials; ++i) {
        uint32_t* node = pem[5].set[1];
        uint32_t* anc = pem[6].set[1];
        // Dense words share states in most fields, so that one field alone often decides.
        for (int w = 0; w < 10; ++w) {
            node[w] = rng() | rng() | rng() | rng() | rng();
            anc[w] = rng() | rng() | rng() | rng() | rng();
        }
        int w = static_cast<int>(rng() % 10), width = width_of_word(w);
        int f = static_cast<int>(rng() % static_cast<uint32_t>(32 / width));
        uint32_t field = static_cast<uint32_t>(((uint64_t{1} << width) - 1) << (f * width));
        if (rng() % 2) anc[w] &= ~(node[w] & field);
        bool want = disjoint_field_reference(node, anc, 10);
        ASSERT_EQ(mark_with(search_collapse_rule3), want ? 1 : 0) << "trial " << i;
        supported += want;
    }
    EXPECT_GT(supported, trials / 5);
    EXPECT_LT(supported, trials * 4 / 5);
}

TEST_F(SearchRules, Rules1And2TestWholeWords) {
    uint32_t* pre = pem[5].set[0];
    uint32_t* fin = pem[5].set[1];
    uint32_t* anc = pem[6].set[1];
    for (int w = 0; w < 10; ++w) pre[w] = fin[w] = anc[w] = 0x0F0F0F0Fu;
    EXPECT_EQ(mark_with(search_collapse_rule1), 0);
    EXPECT_EQ(mark_with(search_collapse_rule2), 0);
    pre[9] = 0x0F0F0F0Fu | 0x10u;  // the node has a state more: still no state missing
    EXPECT_EQ(mark_with(search_collapse_rule1), 0);
    anc[8] |= 0x100000u;  // the ancestor's final set has a state the node lacks (Sankoff word)
    EXPECT_EQ(mark_with(search_collapse_rule1), 1);
    EXPECT_EQ(mark_with(search_collapse_rule2), 1);
    have_unpacked = 0;  // without unpacked blocks only the packed words count
    EXPECT_EQ(mark_with(search_collapse_rule1), 0);
    EXPECT_EQ(mark_with(search_collapse_rule2), 0);
    EXPECT_EQ(mark_with(search_collapse_none), 1);
}

TEST_F(SearchRules, ContinuousIntervals) {
    std::vector<uint32_t> values(static_cast<size_t>(nodz) * 3, 0);
    std::vector<cont_sets_rec> recs(static_cast<size_t>(nodz));
    for (int v = 0; v < nodz; ++v)
        for (int k = 0; k < 3; ++k) recs[v].set[k] = values.data() + 3 * v + k;
    contmat = recs.data();
    num_cont = 1;
    auto interval = [](uint32_t lo, uint32_t hi) { return lo | (hi << 16); };
    for (int w = 0; w < 10; ++w) pem[5].set[0][w] = pem[5].set[1][w] = pem[6].set[1][w] = ~0u;
    struct row {
        uint32_t node_pre, node_fin, anc_fin;
        int rule1, rule2, rule3;
    } rows[] = {
        {interval(2, 5), interval(3, 4), interval(3, 4), 0, 0, 0},  // inside, same, overlap
        {interval(2, 5), interval(2, 5), interval(1, 4), 1, 1, 0},  // sticks out below
        {interval(2, 5), interval(2, 5), interval(4, 6), 1, 1, 0},  // sticks out above
        {interval(2, 5), interval(2, 5), interval(5, 8), 1, 1, 0},  // touching: overlap
        {interval(2, 5), interval(2, 5), interval(6, 8), 1, 1, 1},  // disjoint
    };
    for (const row& r : rows) {
        *contmat[5].set[0] = r.node_pre;
        *contmat[5].set[1] = r.node_fin;
        *contmat[6].set[1] = r.anc_fin;
        EXPECT_EQ(mark_with(search_collapse_rule1), r.rule1) << std::hex << r.anc_fin;
        EXPECT_EQ(mark_with(search_collapse_rule2), r.rule2) << std::hex << r.anc_fin;
        EXPECT_EQ(mark_with(search_collapse_rule3), r.rule3) << std::hex << r.anc_fin;
    }
    num_cont = 0;
    contmat = nullptr;
}

// ---- Real packed trees ---------------------------------------------------------------------

// The clusters (taxon sets) of the internal nodes other than the root that are not collapsed.
std::set<uint64_t> kept_clusters(const int32_t* tree, const int32_t* marks) {
    std::vector<uint64_t> below(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t)
        for (int a = t;; a = tree[a] & 0x7FFFFFFF) {
            below[a] |= uint64_t{1} << t;
            if (a == ntax) break;
        }
    std::set<uint64_t> out;
    for (int v = ntax + 1; v < hinod; ++v) {
        bool kept = marks ? marks[v] != 0 : (tree[v] & 0x80000000) == 0;
        if (kept) out.insert(below[v]);
    }
    return out;
}

class StoreTrees : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        saved_rule_ = get_collapse_rule();
        suboptimal = 0;
    }
    void TearDown() override {
        set_collapse_rule(saved_rule_);
        set_collapser();
        suboptimal = 0;
        autocollapse_searches = 0;
        trees_in_mem = 0;
        PackedScoreBase::TearDown();
    }
    // Six taxa; groups {2 3 4 5} and {4 5}, and with the third character {3 5} against them.
    void pack_small(bool homoplasy = false) {
        discrete(homoplasy ? "3 6\nT0 000\nT1 000\nT2 100\nT3 101\nT4 110\nT5 111\n;"
                           : "2 6\nT0 00\nT1 00\nT2 10\nT3 10\nT4 11\nT5 11\n;");
        trees_in_mem = 0;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(ntax, 6);
        clear_check_buckets();
    }
    static void use_rule(int code) {
        set_collapse_rule(code);
        set_collapser();
        ASSERT_EQ(collapse_level, code);
    }
    static V packed_tree(const char* text) {
        V t = test::parse_tree(text);
        pack_one_tree(t.data());
        return t;
    }
    // Scores the tree with final sets and returns its collapsed form and check value.
    static std::pair<V, int> collapsed(V t) {
        tree_score(t.data(), 2);
        schcollapser(t.data(), nodsuprt);
        int check = collapsed_tree_form(t.data(), nodsuprt);
        return {t, check};
    }
    // Every chain: the head's prev names its bucket, links agree both ways, each record sits
    // in one chain only (in the bucket of its check value unless a tree replaced in place
    // turned out a duplicate); every stored tree is chained.
    static void expect_sound_chains(bool checks_match = true) {
        std::set<const tree_check_rec*> seen;
        for (int b = 0; b < 128; ++b) {
            const tree_check_rec* prev = treechklist + b;
            for (const tree_check_rec* r = treechklist[b].next; r; r = r->next) {
                ASSERT_TRUE(seen.insert(r).second) << "record met twice: " << r - treechk;
                ASSERT_EQ(r->previous, prev) << "record " << r - treechk;
                if (checks_match) {
                    ASSERT_EQ(r->check, static_cast<uint32_t>(b)) << r - treechk;
                }
                prev = r;
            }
        }
        for (int t = 0; t < trees_in_mem; ++t)
            EXPECT_TRUE(seen.count(treechk + t)) << "stored tree " << t << " not chained";
    }
    int saved_rule_ = 0;
};

TEST_F(StoreTrees, CollapsedFormKeepsTheMarkedClustersAndIdentityFollowsThem) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_LE(ntax, 64);
    std::mt19937 rng(5);
    for (int code : {0, 1, 2, 3}) {
        use_rule(code);
        std::vector<std::pair<V, std::set<uint64_t>>> forms;
        for (int i = 0; i < 12; ++i) {
            V t = packed(random_tree(rng));
            tree_score(t.data(), 2);
            schcollapser(t.data(), nodsuprt);
            std::set<uint64_t> want = kept_clusters(t.data(), nodsuprt);
            collapsed_tree_form(t.data(), nodsuprt);
            EXPECT_EQ(kept_clusters(t.data(), nullptr), want) << "rule " << code;
            EXPECT_EQ(t[ntax], hinod);
            forms.emplace_back(t, want);
        }
        for (auto& [a, ca] : forms)
            for (auto& [b, cb] : forms)
                EXPECT_EQ(same_collapsed_trees(a.data(), b.data()), ca == cb ? 1 : 0);
    }
}

TEST_F(StoreTrees, ResolvedTreesSpreadOverTheBuckets) {
    // Uncollapsed binary trees must not all share one check value, or every store compares
    // the new tree with the whole buffer.
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    use_rule(0);
    std::mt19937 rng(11);
    std::set<int> checks;
    for (int i = 0; i < 40; ++i) checks.insert(collapsed(packed(random_tree(rng))).second);
    EXPECT_GE(checks.size(), 20u);
}

TEST_F(StoreTrees, ResolutionsOfOneCollapsedPolytomy) {
    pack_small();
    // Both trees score 2; the node above 3 (first tree) and (2 3) (second) have no support.
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    V b = packed_tree("(0 (1 ((2 3)(4 5))))");
    for (int code : {0, 1, 2, 3}) {
        SCOPED_TRACE("rule " + std::to_string(code));
        use_rule(code);
        auto [ca, checka] = collapsed(a);
        auto [cb, checkb] = collapsed(b);
        EXPECT_EQ(same_collapsed_trees(ca.data(), cb.data()), code == 0 ? 0 : 1);
        if (code) {
            EXPECT_EQ(checka, checkb);
            // Left: the groups {2 3 4 5} and {4 5} under 1 and the root.
            std::set<uint64_t> want{0x3Cu, 0x30u, 0x3Eu};
            EXPECT_EQ(kept_clusters(ca.data(), nullptr), want);
        }
        clear_check_buckets();
        trees_in_mem = 0;
        EXPECT_EQ(store_swapped_tree(a.data(), 0), 1);
        EXPECT_EQ(trees_in_mem, 1);
        EXPECT_EQ(store_swapped_tree(b.data(), 1), code == 0 ? 1 : 0);
        EXPECT_EQ(trees_in_mem, code == 0 ? 2 : 1);
        EXPECT_EQ(store_swapped_tree(a.data(), trees_in_mem), 0) << "the same tree again";
        for (int t = 0; t < trees_in_mem; ++t) EXPECT_EQ(treechk[t].score, 2.0);
        expect_sound_chains();
    }
}

TEST_F(StoreTrees, UnderRule3IdenticalCollapsedTreesOfOtherScoresAreKept) {
    pack_small();
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    V b = packed_tree("(0 (1 ((2 3)(4 5))))");
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE("rule " + std::to_string(code));
        use_rule(code);
        clear_check_buckets();
        trees_in_mem = 0;
        ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
        treechk[0].score = 3.0;  // as if the stored tree were one step longer
        EXPECT_EQ(store_swapped_tree(b.data(), 1), code == 3 ? 1 : 0);
    }
}

TEST_F(StoreTrees, StoredScoresAreTheTreesScores) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    use_rule(3);
    clear_check_buckets();
    trees_in_mem = 0;
    std::mt19937 rng(9);
    for (int i = 0; i < 10 && trees_in_mem < maxtrees; ++i) {
        V t = packed(random_tree(rng));
        V copy = t;
        double want = tree_score(copy.data(), 1);
        int slot = trees_in_mem;
        ASSERT_EQ(store_swapped_tree(t.data(), slot), 1);
        EXPECT_EQ(treechk[slot].score, want);
        EXPECT_EQ(treechk[slot].tree, mem_tree[slot]);
    }
    expect_sound_chains();
}

// Commands that optimize trees without searching: the data end up packed, the stored trees
// back in the full numbering as they were, the counters and the collapse rule set.
TEST_F(StoreTrees, InitSearchStateLeavesTheDataPackedAndTheTreesAsTheyWere) {
    discrete("2 6\nT0 00\nT1 00\nT2 10\nT3 10\nT4 11\nT5 11\n;");
    trees_in_mem = 0;
    V t = tree("(T0 (T1 ((T2 T3)(T4 T5))));");
    use_rule(2);
    numrearrangs = 5;
    automate_taxonomic_rooting = 0;
    {
        test::capture out;
        init_search_state();
    }
    EXPECT_TRUE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(trees_are_packed, 0);
    ASSERT_EQ(trees_in_mem, 1);
    EXPECT_EQ(V(mem_tree[0], mem_tree[0] + nodz), t);
    EXPECT_EQ(numrearrangs, 0u);
    EXPECT_EQ(collapse_level, 2);
    EXPECT_EQ(schcollapser, search_collapse_rule2);
    EXPECT_EQ(real_maxtrees, maxtrees);
}

// ---- Chains ---------------------------------------------------------------------------------

TEST_F(StoreTrees, ChainsLinkAndUnlinkAnywhere) {
    pack_small();
    trees_in_mem = 5;
    for (int t = 0; t < 5; ++t) treechk[t].check = t < 4 ? 5 : 9;
    for (int t = 0; t < 5; ++t) link_check_record(t);
    auto chain = [](int b) {
        std::vector<int> out;
        for (tree_check_rec* r = treechklist[b].next; r; r = r->next)
            out.push_back(static_cast<int>(r - treechk));
        return out;
    };
    EXPECT_EQ(chain(5), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(treechk[3].previous, treechklist + 5) << "a head's prev names its bucket";
    unlink_check_record(3);  // the head
    unlink_check_record(1);  // a middle record
    unlink_check_record(0);  // the last
    unlink_check_record(0);  // not chained any more: nothing happens
    EXPECT_EQ(chain(5), (std::vector<int>{2}));
    EXPECT_EQ(treechk[2].previous, treechklist + 5);
    EXPECT_EQ(chain(9), (std::vector<int>{4}));
    // A record moved under another check value leaves its old chain first.
    unlink_check_record(4);
    treechk[4].check = 5;
    link_check_record(4);
    EXPECT_EQ(chain(9), std::vector<int>{});
    EXPECT_EQ(chain(5), (std::vector<int>{4, 2}));
}

// Under bookkeeping that kept old links, unlinking a record dropped by a rebuild would write
// through links into chains it no longer belongs to.
TEST_F(StoreTrees, ClearingAndRebuildingLeaveNoStaleLink) {
    pack_small();
    trees_in_mem = 4;
    for (int t = 0; t < 4; ++t) {
        treechk[t].check = 5;
        link_check_record(t);
    }
    clear_check_buckets();
    for (int t = 0; t < maxtrees; ++t) {
        ASSERT_EQ(treechk[t].next, nullptr);
        ASSERT_EQ(treechk[t].previous, nullptr);
    }
    for (int b = 0; b < 128; ++b) ASSERT_EQ(treechklist[b].next, nullptr);
    for (int t = 0; t < 4; ++t) {
        treechk[t].check = 5;
        link_check_record(t);
    }
    // Only trees 0 and 1 are left; the records of 2 and 3 must lose their links.
    trees_in_mem = 2;
    treechk[1].check = 9;
    rebuild_check_buckets();
    unlink_check_record(2);
    unlink_check_record(3);
    link_check_record(3);  // slot 3 is stored afresh, under check 5
    trees_in_mem = 4;
    treechk[2].check = 255;
    std::vector<int> in5;
    for (tree_check_rec* r = treechklist[5].next; r; r = r->next) {
        in5.push_back(static_cast<int>(r - treechk));
        ASSERT_LT(in5.size(), 10u) << "chain loops";
    }
    EXPECT_EQ(in5, (std::vector<int>{3, 0}));
    trees_in_mem = 2;
    expect_sound_chains();
}

// Under rule 3 the collapsed random trees of a real matrix spread over many check values (binary
// trees all share one: every inner node is the ancestor of two).
TEST_F(StoreTrees, TreesReplacedInPlaceKeepTheChainsSound) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    use_rule(3);
    std::mt19937 rng(3);
    clear_check_buckets();
    trees_in_mem = 0;
    for (int i = 0; i < 40 && trees_in_mem < 8; ++i)
        store_swapped_tree(packed(random_tree(rng)).data(), trees_in_mem);
    ASSERT_EQ(trees_in_mem, 8);
    int replaced = 0, cut = 0;
    for (int i = 0; i < 300; ++i) {
        int slot = static_cast<int>(rng() % static_cast<unsigned>(trees_in_mem));
        V t = packed(random_tree(rng));
        int before = trees_in_mem;
        uint32_t old_check = treechk[slot].check;
        int stored = store_swapped_tree(t.data(), slot);
        // Storing the tree cuts the buffer after it; a new tree of the same check value meets
        // its own record and counts as a duplicate, which leaves the count.
        if (stored) {
            EXPECT_EQ(trees_in_mem, slot + 1);
            EXPECT_NE(treechk[slot].check, old_check);
            ++replaced;
            cut += before > slot + 1;
        } else {
            EXPECT_EQ(trees_in_mem, before);
        }
        ASSERT_NO_FATAL_FAILURE(expect_sound_chains(false)) << "after replacement " << i;
        // Refill so that later replacements have trees above them.
        for (int j = 0; j < 20 && trees_in_mem < 8; ++j)
            store_swapped_tree(packed(random_tree(rng)).data(), trees_in_mem);
    }
    EXPECT_GT(replaced, 50);
    EXPECT_GT(cut, 10);
}

// A buffer cut short leaves records chained above the count; a tree stored again into one of
// those slots is no duplicate of the tree that slot held before.
TEST_F(StoreTrees, RecordsAboveACutBufferAreNoDuplicates) {
    pack_small();
    use_rule(0);
    clear_check_buckets();
    trees_in_mem = 0;
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    V b = packed_tree("(0 (1 ((2 3)(4 5))))");
    ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
    ASSERT_EQ(store_swapped_tree(b.data(), 1), 1);
    trees_in_mem = 1;
    EXPECT_EQ(store_swapped_tree(b.data(), 1), 1);
    EXPECT_EQ(trees_in_mem, 2);
    expect_sound_chains();
}

// ---- Filtering the buffer ------------------------------------------------------------------

TEST_F(StoreTrees, CheckTreesFiltersByScoreAndCollapsedIdentity) {
    pack_small(true);
    use_rule(3);
    // Scores 4, 4, 4, 5 and 6; under rule 3 the first and the third both collapse to
    // (0 (1 (2 3 (4 5)))), the second to (0 (1 (2 4 (3 5)))).
    const char* texts[] = {"(0 (1 (2 ((4 5) 3))))", "(0 (1 (2 (4 (3 5)))))", "(0 (1 ((2 3)(4 5))))",
                           "(0 (1 ((2 5)(3 4))))", "(0 (5 (2 (1 (3 4)))))"};
    std::vector<double> scores;
    for (const char* text : texts) {
        V t = packed_tree(text);
        scores.push_back(tree_score(t.data(), 1));
    }
    ASSERT_EQ(scores, (std::vector<double>{4, 4, 4, 5, 6}));
    auto load = [&] {
        trees_in_mem = 0;
        for (const char* text : texts) {
            V t = packed_tree(text);
            // Leftover collapse marks must not count.
            t[ntax + 2] |= static_cast<int32_t>(0x80000000u);
            std::copy(t.begin(), t.end(), mem_tree[trees_in_mem++]);
        }
    };
    struct row {
        double subopt;
        std::vector<int> kept;  // indices into texts
    } rows[] = {{0, {0, 1}}, {1, {0, 1, 3}}, {2, {0, 1, 3, 4}}};
    for (const row& r : rows) {
        SCOPED_TRACE("suboptimal " + std::to_string(r.subopt));
        suboptimal = r.subopt;
        load();
        EXPECT_EQ(check_trees("existing"), 4.0);
        EXPECT_EQ(startscore, 4.0);
        ASSERT_EQ(trees_in_mem, static_cast<int>(r.kept.size()));
        for (int i = 0; i < trees_in_mem; ++i) {
            V want = packed_tree(texts[r.kept[static_cast<size_t>(i)]]);
            auto [form, check] = collapsed(want);
            EXPECT_EQ(same_collapsed_trees(mem_tree[i], form.data()), 1) << i;
            EXPECT_EQ(treechk[i].check, static_cast<uint32_t>(check)) << i;
            EXPECT_EQ(treechk[i].score,
                      scores[static_cast<size_t>(r.kept[static_cast<size_t>(i)])]);
        }
        expect_sound_chains();
        for (int t = trees_in_mem; t < 5; ++t) {
            EXPECT_EQ(treechk[t].next, nullptr) << t;
            EXPECT_EQ(treechk[t].previous, nullptr) << t;
        }
    }
    trees_in_mem = 0;
    EXPECT_EQ(check_trees("existing"), 1e10);
    EXPECT_EQ(startscore, 1e10);
}

// Scores stubbed in the records: purge_trees and keep_suboptimal_trees go by stored scores.
class StoredScores : public StoreTrees {
protected:
    void SetUp() override {
        StoreTrees::SetUp();
        pack_small(true);
        use_rule(0);
        clear_check_buckets();
        trees_in_mem = 0;
        std::mt19937 rng(21);
        while (trees_in_mem < 6) store_swapped_tree(packed(random_tree(rng)).data(), trees_in_mem);
        for (int t = 0; t < 6; ++t) {
            original_.push_back(V(mem_tree[t], mem_tree[t] + hinod));
            checks_.push_back(treechk[t].check);
        }
        reload();
    }
    // The six trees back in their slots with the stubbed scores.
    void reload() {
        for (int t = 0; t < 6; ++t) {
            std::copy(original_[t].begin(), original_[t].end(), mem_tree[t]);
            treechk[t].score = stub_[t];
            treechk[t].check = checks_[t];
        }
        trees_in_mem = 6;
        rebuild_check_buckets();
    }
    // The trees left, as indices of the trees first stored.
    std::vector<int> left() {
        std::vector<int> out;
        for (int t = 0; t < trees_in_mem; ++t)
            for (int o = 0; o < 6; ++o)
                if (std::equal(original_[o].begin(), original_[o].end(), mem_tree[t]))
                    out.push_back(o);
        return out;
    }
    const double stub_[6] = {10, 12, 11, 14, 10, 13};
    std::vector<V> original_;
    std::vector<uint32_t> checks_;
};

TEST_F(StoredScores, KeepSuboptimalTreesDropsTreesBeyondTheLimit) {
    struct row {
        double subopt;
        int first, swapped, treenum;
        std::vector<int> left;
        int swapped_after, treenum_after;
    } rows[] = {
        {0, 2, -1, 4, {0, 1}, -1, 2},         // suboptimal 0: cut at first
        {2, 0, -1, 5, {0, 1, 2, 4}, -1, 4},   // limit 12: 14 and 13 go; 5 points past the end
        {2, 2, 3, 5, {0, 1, 2, 3, 4}, 3, 5},  // the tree being swapped stays, though at 14
        {1, 1, 3, 3, {0, 2, 3, 4}, 2, 2},     // limit 11; the trees follow their new places
        {1, 2, 1, 2, {0, 1, 2, 4}, 1, 2},     // tree 1 lies before first: kept, unmoved
    };
    for (const row& r : rows) {
        SCOPED_TRACE("suboptimal " + std::to_string(r.subopt) + " first " +
                     std::to_string(r.first));
        reload();
        suboptimal = r.subopt;
        suboptimal_limit = 1e10;
        now_being_swapped = r.swapped;
        current_treenum = r.treenum;
        keep_suboptimal_trees(r.first, 10.0);
        EXPECT_EQ(left(), r.left);
        for (int t = 0; t < trees_in_mem; ++t)
            EXPECT_EQ(treechk[t].score, stub_[r.left[static_cast<size_t>(t)]]);
        if (r.subopt) {
            EXPECT_EQ(suboptimal_limit, 10.0 + r.subopt);
            EXPECT_EQ(now_being_swapped, r.swapped_after);
        }
        EXPECT_EQ(current_treenum, r.treenum_after);
        expect_sound_chains();
        for (int t = trees_in_mem; t < 6; ++t) EXPECT_EQ(treechk[t].previous, nullptr) << t;
    }
    now_being_swapped = -1;
}

TEST_F(StoredScores, PurgeTreesByStoredScores) {
    suboptimal = 1;
    purge_trees(10.0);
    EXPECT_EQ(left(), (std::vector<int>{0, 2, 4}));
}

// With automatic collapsing under rule 3 the first of two identical trees in a chain stays and
// the note is printed; equal scores would be an internal error.
TEST_F(StoreTrees, PurgeTreesDropsIdenticalCollapsedTreesOfOtherScores) {
    pack_small();
    use_rule(3);
    clear_check_buckets();
    trees_in_mem = 0;
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    V b = packed_tree("(0 (1 ((2 3)(4 5))))");
    ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
    treechk[0].score = 3.0;
    ASSERT_EQ(store_swapped_tree(b.data(), 1), 1);  // score 2: kept under rule 3
    autocollapse_searches = 1;
    suboptimal = 2;
    std::string printed;
    {
        test::capture out;
        purge_trees(2.0);
        printed = out.text();
    }
    EXPECT_EQ(printed, "Note: some trees of different length are identical as collapsed. "
                       "Discarded. \n");
    ASSERT_EQ(trees_in_mem, 1);
    EXPECT_EQ(treechk[0].score, 2.0) << "the head of the chain (the later tree) stays";
    // Two identical trees of one score.
    clear_check_buckets();
    trees_in_mem = 0;
    ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
    treechk[0].score = 3.0;
    ASSERT_EQ(store_swapped_tree(b.data(), 1), 1);
    treechk[0].score = 2.0;
    EXPECT_NE(failure([] { purge_trees(2.0); }).find("OOps , two times the same tree!!!"),
              std::string::npos);
    EXPECT_EQ(suboptimal, 2.0) << "the tolerance is taken back";
}

TEST_F(StoredScores, AutomaticTreeGroup) {
    const int was_auto = autotreegroups, was_jaking = jaking;
    autotreegroups = 1;
    jaking = 0;
    int g = nextautotreegroup;
    put_tree_in_group(0, g);
    put_tree_in_group(5, g);
    int other = (g + 1) % num_treegroups;
    put_tree_in_group(2, other);
    put_tree_in_group(4, other);
    auto_treegroup(2, 4, "random_addseqs");
    for (int t = 0; t < 6; ++t) EXPECT_EQ(tree_in_group(t, g), t == 2 || t == 3) << t;
    EXPECT_FALSE(tree_in_group(2, other)) << "the trees put in the group leave the others";
    EXPECT_TRUE(tree_in_group(4, other)) << "trees outside the range keep their groups";
    EXPECT_TRUE(tree_group_defined(g));
    EXPECT_STREQ(treegroupname[g], "random_addseqs");
    EXPECT_EQ(nextautotreegroup, (g + 1) % num_treegroups);
    jaking = 1;
    auto_treegroup(0, 1, "other");
    EXPECT_EQ(nextautotreegroup, (g + 1) % num_treegroups) << "no group while resampling";
    autotreegroups = was_auto;
    jaking = was_jaking;
}

}  // namespace
