// The saved-moves hooks on a clipped working tree with hand-made records. Plan: the trees that
// store_saved_moves keeps are exactly the collapsed trees of the moves it may apply (not the
// dropped records, not the moves to the old sister or its sibling, not duplicates, not beyond
// a full buffer), for plain and re-rooted clips under every collapse level; the best record's
// duplicate gives 1 only without suboptimal trees; store_equal_move replaces the tree being
// swapped or reports a duplicate; path marking clears exactly the groups that some move
// destroys; the exclusion list's node values. After every hook the working tree, its state
// sets and step counters are exactly as they were.
#include "engine/packed_score_support.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "landmarks/landmarks.h"
#include "weights/onclip_diff.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/working_tree.h"
#include <algorithm>
#include <array>
#include <random>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

// The working tree and everything a hook must leave alone. The carried node's own sets are
// rebuilt whenever it is pasted and are not part of the clipped tree; neither is the packed
// branch set of a clipped internal top, which the swappers never read (the subtree's side is
// its first child's branch set).
struct snapshot {
    std::vector<int32_t> anc, left, right, sister, steps;
    std::vector<uint32_t> sets;
    std::vector<std::string> where;
    static snapshot take(int carried) {
        snapshot s;
        int top = -1;
        for (int v = ntax + 1; v < hinod; ++v)
            if (engine_tree[v] == carried && v != carried) top = v;
        s.anc.assign(engine_tree, engine_tree + hinod);
        s.left.assign(lef, lef + hinod);
        s.right.assign(rig, rig + hinod);
        s.sister.assign(sis, sis + hinod);
        for (int v = 0; v < hinod; ++v) {
            if (v == carried) continue;
            for (int k = 0; k < 4; ++k)
                if (pem[v].set[k] && !(v == top && k == 3))
                    for (int w = 0; w < char_cells; ++w) {
                        s.sets.push_back(pem[v].set[k][w]);
                        s.where.push_back("node " + std::to_string(v) + " set " +
                                          std::to_string(k) + " word " + std::to_string(w));
                    }
        }
        for (int i = 0; i < totnc; ++i) s.steps.push_back(indcc[i].steps);
        return s;
    }
    bool operator==(const snapshot& o) const {
        return anc == o.anc && left == o.left && right == o.right && sister == o.sister &&
               steps == o.steps && sets == o.sets;
    }
};

// The first part of the working tree that differs ("" when none).
std::string diff(const snapshot& a, const snapshot& b) {
    auto first = [](const auto& x, const auto& y, const char* what) -> std::string {
        if (x.size() != y.size()) return std::string(what) + " size";
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                return std::string(what) + " at " + std::to_string(i) + ": " +
                       std::to_string(x[i]) + " vs " + std::to_string(y[i]);
        return "";
    };
    for (size_t i = 0; i < a.sets.size() && i < b.sets.size(); ++i)
        if (a.sets[i] != b.sets[i]) return a.where[i] + " differs";
    for (std::string d : {first(a.anc, b.anc, "anc"), first(a.left, b.left, "lef"),
                          first(a.right, b.right, "rig"), first(a.sister, b.sister, "sis"),
                          first(a.sets, b.sets, "sets"), first(a.steps, b.steps, "steps")})
        if (!d.empty()) return d;
    return "";
}

using taxon_set = uint64_t;

// The groups of a packed tree (clades not holding terminal 0, of 2 or more terminals, the
// root's child excepted) by node.
std::vector<taxon_set> clades(const int32_t* t) {
    std::vector<taxon_set> below(static_cast<size_t>(hinod), 0);
    for (int x = 0; x < ntax; ++x)
        for (int a = t[x]; a != ntax; a = t[a]) below[static_cast<size_t>(a)] |= taxon_set{1} << x;
    return below;
}
std::set<taxon_set> group_set(const int32_t* t) {
    std::set<taxon_set> out;
    for (taxon_set g : clades(t))
        if (std::popcount(g) >= 2 && std::popcount(g) <= ntax - 2) out.insert(g);
    return out;
}

class SavedMoves : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        reset();
        saved_rule_ = get_collapse_rule();
    }
    void TearDown() override {
        set_collapse_rule(saved_rule_);
        set_collapser();
        reset();
        engine_in_search = 0;
        PackedScoreBase::TearDown();
    }
    static void reset() {
        suboptimal = relative_suboptimal = 0;
        now_being_swapped = -1;
        quick_collapse = 0;
        no_duplicate_check = 0;
        swapcollapse = 0;
        swapcollapse_exlist = nullptr;
        trees_in_mem = 0;
    }
    // Nine taxa, characters of a few groups with some conflict, packed for a search.
    void load() {
        discrete("8 9\nT0 00000000\nT1 00000001\nT2 11000010\nT3 11000000\nT4 11110100\n"
                 "T5 10111100\nT6 00111011\nT7 00101011\nT8 00001111\n;");
        ASSERT_EQ(pack_for_search(), "");
        ensure_saved_moves(hinod);
        trees_in_mem = 0;
        clear_check_buckets();
    }
    static void use_rule(int code) {
        set_collapse_rule(code);
        set_collapser();
    }
    // A random packed tree as the working tree, scored with its final sets; the supported
    // nodes in nodsuprt and the depths in distoroot, as a collecting swapper has them.
    void start(std::mt19937& rng) {
        tree_ = packed(random_tree(rng));
        work_ = tree_;
        engine_in_search = 1;
        rescore_working_tree();
    }
    // The working tree scored with its final sets, its supported nodes and depths set again.
    void rescore_working_tree() {
        engine_tree = work_.data();
        tree_score(work_.data(), 3);
        schcollapser(work_.data(), nodsuprt);
        compute_distoroot();
    }
    // A new random working tree and a move to try on it: the clipped node x (at least 4
    // terminals below when big) and the attach node, x's own rooting or, when big, a
    // re-rooting deep inside. False when the tree has no such move.
    bool start_move(std::mt19937& rng, bool big, int* x, int* attach) {
        start(rng);
        *x = pick_clip(rng, big);
        if (*x < 0) return false;
        *attach = *x > ntax ? lef[*x] : *x;
        if (big) {
            std::vector<int> r = reroots(*x);
            if (r.empty()) return false;
            *attach = r[rng() % r.size()];
        }
        return true;
    }
    // The destinations of x once clipped, read on a clip that is then undone: the working
    // tree and its child and sister links are left as they were.
    std::vector<int> destinations_when_clipped(int x) {
        const tree_vec keep = work_;
        std::vector<int32_t> l(lef, lef + hinod), r(rig, rig + hinod), si(sis, sis + hinod);
        clip_node(x);
        std::vector<int> dests = destinations(x);
        work_ = keep;
        std::copy(l.begin(), l.end(), lef);
        std::copy(r.begin(), r.end(), rig);
        std::copy(si.begin(), si.end(), sis);
        return dests;
    }
    // Puts the clipped x back beside its old sister s, as a swapper does after its moves.
    static void unclip(int x, int s) {
        paste_node(x, s);
        reopt_path_paste(x, -1);
    }
    // The data under collapse rule 0, a random working tree and a node to clip from it (-1 if
    // there is none); rng goes on from there.
    int start_with_clip(std::mt19937& rng) {
        load();
        use_rule(0);
        start(rng);
        return pick_clip(rng, false);
    }
    // Clips x as a swapper does; returns the old sister.
    static int clip(int x) {
        const int s = sis[x];
        clip_node(x);
        reopt_path_paste(s, x);
        return s;
    }
    // The tree of moving x (re-rooted at attach) above dest, from the unclipped tree, with its
    // score; computed on a scratch copy before the working tree is set up.
    std::pair<tree_vec, double> moved(int x, int attach, int dest) {
        tree_vec t = tree_;
        engine_tree = t.data();
        anc_to_lrs(t.data());
        clip_node(x);
        reroot_clipped(attach, x);
        paste_node(x, dest);
        t[ntax] = tree_[ntax];
        tree_vec copy = t;
        double score = tree_score(copy.data(), 2);
        return {t, score};
    }
    // The collapsed form of a tree under the rule in force.
    static tree_vec collapsed(tree_vec t) {
        tree_score(t.data(), 2);
        std::vector<int32_t> marks(static_cast<size_t>(nodz) + 1, 0);
        schcollapser(t.data(), marks.data());
        collapsed_tree_form(t.data(), marks.data());
        return t;
    }
    // The nodes of the clipped tree other than the root (destinations of x).
    std::vector<int> destinations(int x) const {
        std::vector<int> out;
        std::vector<int> stack{lef[ntax], rig[ntax]};
        while (!stack.empty()) {
            int v = stack.back();
            stack.pop_back();
            if (v != 0) out.push_back(v);  // the root's branch is reached above its other child
            if (v > ntax) {
                stack.push_back(lef[v]);
                stack.push_back(rig[v]);
            }
        }
        (void)x;
        return out;
    }
    // Nodes of the subtree of x other than x and its children (attach nodes that re-root).
    static std::vector<int> reroots(int x) {
        std::vector<int> out, stack{lef[x], rig[x]};
        while (!stack.empty()) {
            int v = stack.back();
            stack.pop_back();
            if (engine_tree[v] != x) out.push_back(v);
            if (v > ntax) {
                stack.push_back(lef[v]);
                stack.push_back(rig[v]);
            }
        }
        return out;
    }
    // An internal node whose parent is not the root, with at least 4 terminals below when
    // big is set.
    int pick_clip(std::mt19937& rng, bool big) {
        std::vector<int> ok;
        std::vector<int> n(static_cast<size_t>(hinod), 0);
        for (int t = 0; t < ntax; ++t)
            for (int a = tree_[t]; a != ntax; a = tree_[a]) ++n[static_cast<size_t>(a)];
        for (int v = 1; v < hinod; ++v)
            if (v != ntax && tree_[v] != ntax && (!big || n[static_cast<size_t>(v)] >= 4))
                ok.push_back(v);
        return ok.empty() ? -1 : ok[rng() % ok.size()];
    }
    int saved_rule_ = 0;
    tree_vec tree_, work_;
};

TEST_F(SavedMoves, StoresTheCollapsedTreeOfEveryAllowedMoveOnce) {
    load();
    std::mt19937 rng(3);
    int stored_total = 0, skipped_total = 0;
    for (int round = 0; round < 24; ++round) {
        const int code = round % 4;
        use_rule(code);
        SCOPED_TRACE("round " + std::to_string(round) + " rule " + std::to_string(code));
        const bool big = round % 2 == 1;
        int x, attach;
        if (!start_move(rng, big, &x, &attach)) continue;
        const int carried = engine_tree[x];
        // The expected trees, from the unclipped tree.
        const tree_vec unclipped = work_;
        const int s = sis[x];
        std::vector<int> dests = destinations_when_clipped(x);
        std::shuffle(dests.begin(), dests.end(), rng);
        std::vector<saved_move_rec> recs;
        // A tree is a duplicate of a stored one of the same collapsed form and no greater score.
        std::vector<tree_vec> want;
        std::vector<double> want_score;
        auto seen = [&](const tree_vec& c, double score) {
            for (size_t k = 0; k < want.size(); ++k)
                if (want_score[k] <= score && same_collapsed_trees(want[k].data(), c.data()))
                    return true;
            return false;
        };
        const int s_parent = unclipped[s] == carried ? unclipped[carried] : unclipped[s];
        int skipped = 0;
        for (int d : dests) {
            auto [t, score] = moved(x, attach, d);
            saved_move_rec r{};
            r.score = score;
            r.destination = rng() % 6 == 0 ? -1 : d;
            recs.push_back(r);
            // The old sister and its sibling (the other child of the grandparent).
            const bool beside = d == s || (d != carried && unclipped[d] == s_parent);
            if (r.destination < 0 || beside) {
                ++skipped;
                continue;
            }
            tree_vec c = collapsed(t);
            if (!seen(c, score)) {
                want.push_back(c);
                want_score.push_back(score);
            }
        }
        // The working tree as a swapper has it after the clip.
        rescore_working_tree();
        clip(x);
        const snapshot before = snapshot::take(carried);
        std::copy(recs.begin(), recs.end(), gooddest);
        trees_in_mem = 0;
        clear_check_buckets();
        const uint64_t accepted = acceprearrangs;
        EXPECT_EQ(store_saved_moves(gooddest + recs.size(), nullptr, x, attach, s), 0);
        EXPECT_EQ(diff(snapshot::take(carried), before), "")
            << "the working tree changed; x " << x << " attach " << attach;
        EXPECT_EQ(applying_saved_move, 0);
        EXPECT_EQ(replaying_saved_moves, 0);
        ASSERT_EQ(trees_in_mem, static_cast<int>(want.size()));
        EXPECT_EQ(acceprearrangs - accepted, recs.size() - static_cast<size_t>(skipped));
        for (int k = 0; k < trees_in_mem; ++k) {
            bool found = false;
            for (const tree_vec& w : want)
                found = found || same_collapsed_trees(w.data(), mem_tree[k]);
            EXPECT_TRUE(found) << "stored tree " << k;
        }
        // Handing the same records over again stores nothing new.
        EXPECT_EQ(store_saved_moves(gooddest + recs.size(), nullptr, x, attach, s), 0);
        EXPECT_EQ(trees_in_mem, static_cast<int>(want.size()));
        EXPECT_EQ(diff(snapshot::take(carried), before), "");
        stored_total += trees_in_mem;
        skipped_total += skipped;
        unclip(x, s);
    }
    EXPECT_GT(stored_total, 40);
    EXPECT_GT(skipped_total, 10);
}

TEST_F(SavedMoves, DroppedRecordsAndAFullBufferStoreNothing) {
    std::mt19937 rng(5);
    const int x = start_with_clip(rng);
    ASSERT_GE(x, 0);
    const int s = clip(x);
    const int carried = engine_tree[x];
    std::vector<int> dests = destinations(x);
    std::vector<saved_move_rec> recs;
    for (int d : dests)
        if (d != s && engine_tree[d] != engine_tree[s]) recs.push_back({12.0, {0, 0}, 0, 0, d});
    ASSERT_GE(recs.size(), 3u);
    const snapshot before = snapshot::take(carried);
    // Every record dropped.
    for (size_t i = 0; i < recs.size(); ++i) gooddest[i] = {12.0, {0, 0}, 0, 0, -1};
    EXPECT_EQ(store_saved_moves(gooddest + recs.size(), nullptr, x, x > ntax ? lef[x] : x, s), 0);
    EXPECT_EQ(trees_in_mem, 0);
    // A full buffer.
    std::copy(recs.begin(), recs.end(), gooddest);
    const int was_max = maxtrees;
    trees_in_mem = maxtrees = 2;
    EXPECT_EQ(store_saved_moves(gooddest + recs.size(), nullptr, x, x > ntax ? lef[x] : x, s), 0);
    EXPECT_EQ(trees_in_mem, 2);
    // Room for one: one is stored, then the buffer is full and the tolerance is that of a
    // swap that collects nothing more.
    trees_in_mem = 1;
    clear_check_buckets();
    accept_tolerance = 5;
    EXPECT_EQ(store_saved_moves(gooddest + recs.size(), nullptr, x, x > ntax ? lef[x] : x, s), 0);
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(accept_tolerance, -1.0);
    maxtrees = was_max;
    EXPECT_EQ(diff(snapshot::take(carried), before), "");
}

TEST_F(SavedMoves, TheBestRecordsDuplicateStopsTheSwapOnlyWithoutSuboptimalTrees) {
    std::mt19937 rng(8);
    const int x = start_with_clip(rng);
    ASSERT_GE(x, 0);
    const int attach = x > ntax ? lef[x] : x;
    const int s = clip(x);
    std::vector<int> dests;
    for (int d : destinations(x))
        if (d != s && engine_tree[d] != engine_tree[s]) dests.push_back(d);
    ASSERT_GE(dests.size(), 2u);
    const int carried = engine_tree[x];
    const snapshot before = snapshot::take(carried);
    for (double sub : {0.0, 3.0}) {
        SCOPED_TRACE("suboptimal " + std::to_string(sub));
        suboptimal = sub;
        // The best record's tree is stored first.
        trees_in_mem = 0;
        clear_check_buckets();
        gooddest[0] = {10.0, {0, 0}, 0, 0, dests[1]};
        ASSERT_EQ(store_saved_moves(gooddest + 1, nullptr, x, attach, s), 0);
        ASSERT_EQ(trees_in_mem, 1);
        // Then handed over as the best record behind a worse one.
        gooddest[0] = {11.0, {0, 0}, 0, 0, dests[0]};
        gooddest[1] = {10.0, {0, 0}, 0, 0, dests[1]};
        EXPECT_EQ(store_saved_moves(gooddest + 2, gooddest + 1, x, attach, s), sub == 0 ? 1 : 0);
        // The worse record lies beyond best + suboptimal only without suboptimal trees.
        EXPECT_EQ(trees_in_mem, sub == 0 ? 1 : 2);
        EXPECT_EQ(gooddest[0].destination, dests[0]) << "the records are as they were";
        EXPECT_EQ(gooddest[1].score, 10.0);
        EXPECT_EQ(diff(snapshot::take(carried), before), "");
    }
}

// The relative limit reads the landmark changes of each record for its own destination, also
// when the best record is exchanged with the first for the duration of the store.
TEST_F(SavedMoves, TheLandmarkChangesTravelWithTheBestRecord) {
    std::mt19937 rng(8);
    const int x = start_with_clip(rng);
    ASSERT_GE(x, 0);
    const int attach = x > ntax ? lef[x] : x;
    const int s = clip(x);
    std::vector<int> dests;
    for (int d : destinations(x))
        if (d != s && engine_tree[d] != engine_tree[s]) dests.push_back(d);
    ASSERT_GE(dests.size(), 2u);
    static std::vector<std::array<double, 3>> seen;
    seen.clear();
    const relative_fit_difference_fn kept_fn = relative_fit_difference;
    const int kept_land = actlandnc;
    // Every move is judged (and refused, so no tree is made) with the changes in force.
    relative_fit_difference = [](int, int dest) {
        seen.push_back({static_cast<double>(dest), curlandup, curlanddn});
        return 1.0;
    };
    actlandnc = 1;
    suboptimal = 3.0;
    relative_suboptimal = 0.5;
    trees_in_mem = 0;
    gooddest[0] = {11.0, {0, 0}, 0.25, 0.5, dests[0]};
    gooddest[1] = {10.0, {0, 0}, 2.0, 4.0, dests[1]};
    store_saved_moves(gooddest + 2, gooddest + 1, x, attach, s);
    actlandnc = kept_land;
    relative_fit_difference = kept_fn;
    EXPECT_EQ(trees_in_mem, 0);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& v : seen) {
        const saved_move_rec& own = v[0] == dests[0] ? gooddest[0] : gooddest[1];
        EXPECT_EQ(v[1], own.land_up) << "destination " << v[0];
        EXPECT_EQ(v[2], own.land_dn) << "destination " << v[0];
    }
    // The records are as they were.
    EXPECT_EQ(gooddest[0].destination, dests[0]);
    EXPECT_EQ(gooddest[0].land_up, 0.25);
    EXPECT_EQ(gooddest[1].land_dn, 4.0);
}

TEST_F(SavedMoves, AnEqualMoveReplacesTheTreeBeingSwapped) {
    std::mt19937 rng(12);
    const int x = start_with_clip(rng);
    ASSERT_GE(x, 0);
    const int s = sis[x];
    int dest = -1;
    {
        tree_vec keep = work_;
        clip_node(x);
        for (int d : destinations(x))
            if (d != s && work_[d] != work_[s]) dest = d;
        work_ = keep;
    }
    ASSERT_GE(dest, 0);
    const int attach = x > ntax ? lef[x] : x;
    auto [t, score] = moved(x, attach, dest);
    const tree_vec want = collapsed(t);
    // Slots 0 and 1 hold two other trees; slot 1 is being swapped.
    trees_in_mem = 0;
    clear_check_buckets();
    for (int k = 0; k < 2; ++k) {
        tree_vec other = packed(random_tree(rng));
        ASSERT_EQ(store_swapped_tree(other.data(), k), 1);
    }
    now_being_swapped = 1;
    work_ = tree_;
    engine_tree = work_.data();
    tree_score(work_.data(), 3);
    clip(x);
    const int carried = engine_tree[x];
    const snapshot before = snapshot::take(carried);
    saved_move_rec rec{score, {0, 0}, 0, 0, dest};
    EXPECT_EQ(store_equal_move(&rec, x, attach, s), 0);
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_TRUE(same_collapsed_trees(mem_tree[1], want.data()));
    EXPECT_EQ(treechk[1].score, score);
    EXPECT_EQ(diff(snapshot::take(carried), before), "");
    // The tree is in its new bucket's chain: the same move is now a duplicate.
    now_being_swapped = 0;
    EXPECT_EQ(store_equal_move(&rec, x, attach, s), 1);
    EXPECT_FALSE(same_collapsed_trees(mem_tree[0], want.data()));
    EXPECT_EQ(diff(snapshot::take(carried), before), "");
}

TEST_F(SavedMoves, PathMarkingClearsExactlyTheDestroyedGroups) {
    load();
    use_rule(0);
    std::mt19937 rng(21);
    int marked_total = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool big = round % 2 == 1;
        int x, attach;
        if (!start_move(rng, big, &x, &attach)) continue;
        const int s = sis[x];
        std::vector<int> dests = destinations_when_clipped(x);
        std::shuffle(dests.begin(), dests.end(), rng);
        dests.resize(std::min<size_t>(dests.size(), 1 + rng() % 3));
        if (rng() % 2) dests.push_back(s);
        const std::set<taxon_set> original = group_set(tree_.data());
        std::set<taxon_set> destroyed;
        std::vector<saved_move_rec> recs;
        for (int d : dests) {
            tree_vec t = moved(x, attach, d).first;
            const std::set<taxon_set> now = group_set(t.data());
            for (taxon_set g : original)
                if (!now.count(g)) destroyed.insert(g);
            recs.push_back({0, {0, 0}, 0, 0, d});
        }
        engine_tree = work_.data();
        tree_score(work_.data(), 3);
        compute_distoroot();
        std::vector<int32_t> support(static_cast<size_t>(hinod), 1);
        swapcollapse_suprt = support.data();
        clip(x);
        const int carried = engine_tree[x];
        const snapshot before = snapshot::take(carried);
        std::copy(recs.begin(), recs.end(), gooddest);
        EXPECT_EQ(mark_swapcollapse_path(gooddest + recs.size(), nullptr, x, attach, s), 0);
        EXPECT_EQ(diff(snapshot::take(carried), before), "");
        const std::vector<taxon_set> below = clades(tree_.data());
        std::set<taxon_set> marked;
        for (int v = ntax + 1; v < hinod; ++v)
            if (!support[static_cast<size_t>(v)]) marked.insert(below[static_cast<size_t>(v)]);
        EXPECT_EQ(marked, destroyed);
        marked_total += static_cast<int>(marked.size());
        swapcollapse_suprt = nullptr;
    }
    EXPECT_GT(marked_total, 30);
}

TEST_F(SavedMoves, ExclusionListValues) {
    load();
    std::mt19937 rng(4);
    for (int round = 0; round < 10; ++round) {
        start(rng);
        std::vector<uint8_t> ex(static_cast<size_t>(hinod), 0);
        taxon_set out = 0;
        for (int t = 1; t < ntax; ++t)
            if (rng() % 3 == 0) {
                ex[static_cast<size_t>(t)] = 1;
                out |= taxon_set{1} << t;
            }
        swapcollapse_exlist = ex.data();
        swapcollapse_exlist_hook();
        const std::vector<taxon_set> below = clades(tree_.data());
        auto all_out = [&](int v) {
            taxon_set b = v < ntax ? taxon_set{1} << v : below[static_cast<size_t>(v)];
            return (b & ~out) == 0;
        };
        for (int v = 0; v < hinod; ++v) {
            int want = v < ntax ? (all_out(v) ? 2 : 0) : all_out(lef[v]) + all_out(rig[v]);
            EXPECT_EQ(static_cast<int>(ex[static_cast<size_t>(v)]), want) << "node " << v;
        }
        swapcollapse_exlist = nullptr;
        swapcollapse_exlist_hook();  // no list: nothing to do
    }
}

}  // namespace

namespace {

// Depth of every node of a packed tree (the root 0).
int depth_of(const tree_vec& t, int v) {
    int d = 0;
    for (; v != ntax; v = t[v]) ++d;
    return d;
}
int common_ancestor(const tree_vec& t, int a, int b) {
    std::set<int> up;
    for (int v = a;; v = t[v]) {
        up.insert(v);
        if (v == ntax) break;
    }
    while (!up.count(b)) b = t[b];
    return b;
}

TEST_F(SavedMoves, WanderingTaxaCountDestinationsAndDistances) {
    load();
    use_rule(0);
    std::mt19937 rng(44);
    std::vector<int32_t> flo(static_cast<size_t>(5 * nodz), 0);
    flolis = flo.data();
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool big = round % 2 == 1;
        int x, attach;
        if (!start_move(rng, big, &x, &attach)) continue;
        std::fill(flo.begin(), flo.end(), 0);
        const int s = clip(x);
        const int carried = engine_tree[x];
        std::vector<int> dests = destinations(x);
        std::shuffle(dests.begin(), dests.end(), rng);
        dests.resize(std::min<size_t>(dests.size(), 4));
        dests.push_back(s);
        int count = 0, farthest = 0;
        std::vector<saved_move_rec> recs;
        for (int d : dests) {
            recs.push_back({0, {0, 0}, 0, 0, d});
            if (d == s) continue;
            ++count;
            const int l = common_ancestor(tree_, x, d);
            farthest = std::max(farthest, depth_of(tree_, x) + depth_of(tree_, d) -
                                              2 * depth_of(tree_, l) - 1);
        }
        std::copy(recs.begin(), recs.end(), gooddest);
        const snapshot before = snapshot::take(carried);
        EXPECT_EQ(record_float_distances(gooddest + recs.size(), nullptr, x, attach, s), 0);
        EXPECT_EQ(diff(snapshot::take(carried), before), "");
        EXPECT_EQ(flo[static_cast<size_t>(5 * x + 3)], count);
        EXPECT_EQ(flo[static_cast<size_t>(5 * x + 4)], farthest);
        const int reroot = big ? depth_of(tree_, attach) - depth_of(tree_, x) - 1 : 0;
        EXPECT_EQ(flo[static_cast<size_t>(5 * attach)], reroot);
        unclip(x, s);
    }
    flolis = nullptr;
}

// Quick collapsing skips moves inside the collapsed old position without re-applying them. It
// judges by the supports of the tree being swapped, so a skipped move may still have given a
// tree of its own (the supports of the moved tree are not those of the old one); it never
// stores a tree that the full check would not.
TEST_F(SavedMoves, QuickCollapsingSkipsOnlyMovesInsideTheOldPolytomy) {
    load();
    use_rule(3);
    std::mt19937 rng(52);
    int shortcuts = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        start(rng);
        const int x = pick_clip(rng, false);
        if (x < 0) continue;
        const int attach = x > ntax ? lef[x] : x;
        // The tree being swapped, collapsed, is stored in slot 0.
        tree_vec own = work_;
        const tree_vec own_collapsed = collapsed(own);
        work_ = tree_;
        rescore_working_tree();
        const int s = clip(x);
        std::vector<saved_move_rec> recs;
        for (int d : destinations(x)) recs.push_back({5.0, {0, 0}, 0, 0, d});
        std::vector<std::vector<tree_vec>> stored(2);
        uint64_t applied[2];
        for (int quick : {0, 1}) {
            quick_collapse = quick;
            trees_in_mem = 0;
            clear_check_buckets();
            std::copy(own_collapsed.begin(), own_collapsed.end(), mem_tree[0]);
            treechk[0].score = 5.0;
            // Its check value: the form is canonical, so collapsing it again gives it back.
            tree_vec again = tree_;
            tree_score(again.data(), 2);
            std::vector<int32_t> marks(static_cast<size_t>(nodz) + 1, 0);
            schcollapser(again.data(), marks.data());
            treechk[0].check =
                static_cast<uint32_t>(collapsed_tree_form(again.data(), marks.data()));
            link_check_record(0);
            trees_in_mem = 1;
            work_ = tree_;
            rescore_working_tree();
            clip(x);
            std::copy(recs.begin(), recs.end(), gooddest);
            const uint64_t was = acceprearrangs;
            store_saved_moves(gooddest + recs.size(), nullptr, x, attach, s);
            applied[quick] = acceprearrangs - was;
            for (int k = 1; k < trees_in_mem; ++k)
                stored[static_cast<size_t>(quick)].emplace_back(mem_tree[k], mem_tree[k] + hinod);
            unclip(x, s);
        }
        quick_collapse = 0;
        for (const tree_vec& t : stored[1])
            EXPECT_TRUE(std::any_of(stored[0].begin(), stored[0].end(), [&](const tree_vec& u) {
                return same_collapsed_trees(t.data(), u.data()) == 1;
            }));
        EXPECT_LE(applied[1], applied[0]);
        shortcuts += applied[1] < applied[0];
    }
    EXPECT_GT(shortcuts, 3);
}

}  // namespace
