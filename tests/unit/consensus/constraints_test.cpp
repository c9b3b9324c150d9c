// Topological constraints: the rows "force" writes, the checks against brute force on random
// trees, and the refusals. Plan: definitions and their 2-bit layout (spare fields, words per
// row, the mask of the last word, skeleton trees, floaters, trimming); a definition that fails
// leaves nothing; the tree buffer's rebuild keeps the rows; the Fitch pass over the fields
// counts the fewest changes (polytomies included); positive and negative groups judged by
// clades of the pruned tree; the nodes holding groups (and the open point of groups without
// a base node); the constraint tree judged by the groups it must keep; a constrained search is
// refused before any stored tree changes.
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "data/data.h"
#include "interp/arena.h"
#include "named_trees.h"
#include "trees/treebuf.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_shapes.h"
#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zem;
using V = std::vector<int32_t>;
using taxon_set = uint64_t;

namespace {

std::string run(const std::string& text, bool* ok = nullptr) {
    bool done;
    std::string printed = test::run_commands(text, &done);
    if (ok)
        *ok = done;
    else
        EXPECT_TRUE(done) << text << "\n" << printed;
    return printed;
}

// The taxa t0 .. t(n-1) and their names in a group text.
std::string names_of(taxon_set s) {
    std::string out;
    for (int t = 0; t < nt; ++t)
        if (s >> t & 1) out += " t" + std::to_string(t);
    return out;
}

uint32_t field(uint32_t** rows, int t, int k) { return constraint_field(rows[t], k); }

struct constraint_scope {
    bool ready = (test::init(), true);
    ~constraint_scope() {
        bool ok;
        test::run_commands("force ];", &ok);
        do_constraints = 0;
        for (int t = 0; t < nt; ++t) taxact[t] = 1;
    }
};

TEST(ConstraintDefinitions, RowsKeepTheLayoutTheSearchesRead) {
    test::load_named_trees(10, "(t0 t1 t2)");
    constraint_scope scope;
    // Two groups: taxa 5 and 6 float in the second, every other taxon is outside.
    run("force +[0 1 2] [3 4 (5 6)] ;");
    ASSERT_EQ(constnum, 2);
    EXPECT_EQ(poscells, 1);
    EXPECT_EQ(mask_for_last, 0xFu);
    for (int t = 0; t < nt; ++t) {
        EXPECT_EQ(field(constmat, t, 0), t <= 2 ? 2u : 1u) << t;
        EXPECT_EQ(field(constmat, t, 1), t == 3 || t == 4 ? 2u : t == 5 || t == 6 ? 3u : 1u);
        EXPECT_EQ(constmat[t][0] >> 4, 0x0FFFFFFFu) << "spare fields hold 3";
    }
    EXPECT_NE(consttag, 0);
    EXPECT_EQ(do_constraints, 0) << "a definition never switches constraints on";
    // After ")" the mark is inside again.
    run("force +[t0 t1 (t2 t3) t4] ;");
    EXPECT_EQ(field(constmat, 4, 0), 2u);
    EXPECT_EQ(field(constmat, 3, 0), 3u);
    // Sixteen groups: a second word, all spare; seventeen use its first field.
    for (int groups : {15, 16, 17, 32, 33}) {
        std::string text = "force +";
        for (int k = 0; k < groups; ++k) text += "[t" + std::to_string(k % 9) + " t9]";
        run(text + ";");
        ASSERT_EQ(constnum, groups);
        EXPECT_EQ(poscells, groups / 16 + 1) << groups;
        const int in_last = groups % 16;
        EXPECT_EQ(mask_for_last, in_last ? (1u << 2 * in_last) - 1 : 0u) << groups;
        for (int t = 0; t < nt; ++t) {
            EXPECT_EQ(field(constmat, t, groups - 1), t == 9 || t == (groups - 1) % 9 ? 2u : 1u);
            EXPECT_EQ(constmat[t][poscells - 1] | mask_for_last, 0xFFFFFFFFu);
            EXPECT_EQ(constmat[t][poscells - 1] & ~mask_for_last, ~mask_for_last);
        }
    }
    // Trimming to the first N; N = 0 is refused, a count not below the number does nothing.
    run("force [99 ;");
    EXPECT_EQ(constnum, 33);
    run("force [17 ;");
    EXPECT_EQ(constnum, 17);
    EXPECT_EQ(mask_for_last, 3u);
    run("force [3 ;");
    EXPECT_EQ(constnum, 3);
    EXPECT_EQ(poscells, 1);
    EXPECT_EQ(mask_for_last, 0x3Fu);
    for (int t = 0; t < nt; ++t) EXPECT_EQ(constmat[t][0] >> 6, 0x03FFFFFFu);
    bool ok;
    EXPECT_NE(run("force [0 ;", &ok).find("To erase constraints, use \"force];\""),
              std::string::npos);
    EXPECT_EQ(constnum, 3);
    // Negative groups: spare fields 3 after each item; global floaters of each kind.
    run("force +[t0 t1] -[t2 t3] [t4 t5 (t6)] > t7 < t8 t9;");
    ASSERT_EQ(anticonstnum, 2);
    EXPECT_EQ(anticells, 1);
    for (int t = 0; t < nt; ++t) {
        EXPECT_EQ(anticonstmat[t][0] | 0xFu, 0xFFFFFFFFu);
        EXPECT_EQ(field(constmat, t, 0), t == 7 ? 3u : t <= 1 ? 2u : 1u);
        EXPECT_EQ(field(anticonstmat, t, 1), t >= 8 || t == 6 ? 3u : t == 4 || t == 5 ? 2u : 1u);
    }
    // Only global floaters: nothing is defined and constraints go off.
    do_constraints = 1;
    std::string said = run("force > t1 t2;");
    EXPECT_NE(said.find("0 positive constraints"), std::string::npos) << said;
    EXPECT_EQ(consttag, 0);
    EXPECT_EQ(do_constraints, 0);
}

TEST(ConstraintDefinitions, SkeletonTreesAddOneGroupPerNode) {
    test::load_named_trees(6, "(t0 (t1 (t2 t3))) * (t1 (t2 t4 t5) (t0 t3)) * (t0 t1 t2 t3 t4 t5)");
    constraint_scope scope;
    // Rooted at t0: the group (t1 t2 t3) is the complement of t0 and is left out; taxa absent
    // from a tree float in its groups only.
    run("force /&0 /&1 ;");
    ASSERT_EQ(constnum, 1 + 2);
    std::set<std::pair<taxon_set, taxon_set>> got;  // inside, floating
    for (int k = 0; k < constnum; ++k) {
        taxon_set in = 0, fl = 0;
        for (int t = 0; t < nt; ++t) {
            if (field(constmat, t, k) == 2) in |= taxon_set{1} << t;
            if (field(constmat, t, k) == 3) fl |= taxon_set{1} << t;
        }
        got.insert({in, fl});
    }
    const taxon_set absent0 = (1 << 4) | (1 << 5);
    std::set<std::pair<taxon_set, taxon_set>> want{
        {(1 << 2) | (1 << 3), absent0}, {(1 << 2) | (1 << 4) | (1 << 5), 0}, {1 | (1 << 3), 0}};
    EXPECT_EQ(got, want);
    // A bush adds nothing; the negative kind is built the same way.
    run("force /&2 :&1;");
    EXPECT_EQ(constnum, 0);
    EXPECT_EQ(anticonstnum, 2);
    bool ok;
    std::string said = run("force :&1 /&0;", &ok);
    EXPECT_NE(said.find("Must define all positive constraints before the negative ones"),
              std::string::npos);
}

TEST(ConstraintDefinitions, TreeConstraints) {
    test::load_named_trees(
        6, "(t0 (t1 (t2 t3)) t4 t5) * (t0 t1 (t2 t3 t4 t5)) * (t0 t1 t2 (t3 t4 t5))");
    constraint_scope scope;
    bool ok;
    std::string said = run("force =&3 ;", &ok);
    EXPECT_NE(said.find("& must be followed by a tree number ( 0 - 2 )"), std::string::npos)
        << said;
    run("force =&/ ;");
    EXPECT_EQ(V(constree, constree + nodz), V(mem_tree[2], mem_tree[2] + nodz));
    EXPECT_EQ(constreenum, mem_tree[2][nt]);
    EXPECT_EQ(float_constree, 0);
    said = run("force = (t0 (t1 t2)) ;");
    // The written tree becomes one more group beside the taxa it lacks.
    EXPECT_EQ(constreenum - nt - 1, 2) << said;
    EXPECT_EQ(float_constree, 0);
    said = run("force == (t0 (t1 t2)) ;");
    EXPECT_EQ(constreenum - nt - 1, 1);
    EXPECT_EQ(float_constree, 1);
    EXPECT_NE(said.find("(with 3 taxa as global floaters)"), std::string::npos) << said;
    said = run("force =&0 =&1 ;", &ok);
    EXPECT_NE(said.find("Cannot define two trees for strict constraint at the same time"),
              std::string::npos);
}

// A definition that fails part-way leaves no constraints, whatever was defined before.
TEST(ConstraintDefinitions, RefusalsLeaveNoConstraints) {
    test::load_named_trees(6, "(t0 (t1 (t2 t3)) t4 t5)");
    constraint_scope scope;
    const char* refusals[][2] = {
        {"force +[t0 t1] -[t2 t3] +[t4 t5] ;", "Must define all positive constraints before"},
        {"force +[t0 t1] [t2 ; ", "Expected taxon name"},
        {"force +[t0 {t1}] ;", "No taxon group named"},
        {"force +[t0 t1] [t2 {.2 ;", "Unexpected semicolon within brackets"},
        {"force +[t0 t1] [t2 {*}]", "Found allien character within brackets"},
        {"force =&0 +[t0 t1] =&0 ;", "Cannot define two trees"},
        {"force +[t0 t1] =&7 ;", "& must be followed by a tree number"},
        {"force +[t0 t1] [t0 t9] ;", "Unidentified taxon name"},
    };
    for (auto& [text, message] : refusals) {
        run("force +[t0 t1] =&0; constrain =;");
        ASSERT_NE(consttag, 0);
        ASSERT_EQ(do_constraints, 1);
        bool ok;
        std::string said = run(text, &ok);
        EXPECT_NE(said.find(message), std::string::npos) << text << "\n" << said;
        EXPECT_EQ(consttag, 0) << text;
        EXPECT_EQ(constnum + anticonstnum + poscells + anticells + constreenum, 0) << text;
        EXPECT_EQ(constmat, nullptr);
        EXPECT_EQ(anticonstmat, nullptr);
        EXPECT_EQ(constree, nullptr);
        EXPECT_EQ(mask_for_last, 0u);
        EXPECT_EQ(do_constraints, 0) << text;
        EXPECT_NE(run("force ;").find("const - ;"), std::string::npos);
        said = run("constrain =;", &ok);
        EXPECT_NE(said.find("Cannot activate constraints (constraints undefined)"),
                  std::string::npos);
    }
}

TEST(ConstraintDefinitions, TreeBufferRebuildKeepsTheRows) {
    test::load_named_trees(8, "(t0 (t1 t2) (t3 (t4 t5)) t6 t7) * (t0 t1 (t2 t3) t4 t5 t6 t7)");
    constraint_scope scope;
    run("force +[t1 t2] [t4 t5 (t6)] -[t2 t3] ==(t0 (t3 t4 t5)) ;");
    std::vector<uint32_t> before;
    for (int t = 0; t < nt; ++t)
        before.push_back(constmat[t][0]), before.push_back(anticonstmat[t][0]);
    const int meets0 = tree_meets_constraints(mem_tree[0]),
              meets1 = tree_meets_constraints(mem_tree[1]);
    EXPECT_EQ(meets0, 1);
    EXPECT_EQ(meets1, 0);
    run("hold 200;");
    std::vector<uint32_t> after;
    for (int t = 0; t < nt; ++t)
        after.push_back(constmat[t][0]), after.push_back(anticonstmat[t][0]);
    EXPECT_EQ(after, before);
    EXPECT_EQ(tree_meets_constraints(mem_tree[0]), meets0);
    EXPECT_EQ(tree_meets_constraints(mem_tree[1]), meets1);
}

// ---- Checks against brute force ---------------------------------------------------------------

// A random rooted tree of the present taxa with polytomies of any size: a binary tree whose
// internal nodes are collapsed at random, canonically numbered.
V random_tree(std::mt19937& rng, taxon_set present, int collapse_percent) {
    std::vector<int> taxa;
    for (int t = 0; t < nt; ++t)
        if (present >> t & 1) taxa.push_back(t);
    std::shuffle(taxa.begin(), taxa.end(), rng);
    V tree(static_cast<size_t>(nodz), 0);
    // Joins of two random parts, then some internal nodes collapsed into their parents.
    std::vector<int> parts(taxa.begin(), taxa.end());
    int next = nt + 1;
    while (parts.size() > 2) {
        size_t a = rng() % parts.size();
        int x = parts[a];
        parts.erase(parts.begin() + static_cast<long>(a));
        size_t b = rng() % parts.size();
        int y = parts[b];
        parts.erase(parts.begin() + static_cast<long>(b));
        tree[x] = tree[y] = next;
        parts.push_back(next++);
    }
    for (int p : parts) tree[p] = nt;
    tree[nt] = next;
    for (int v = nt + 1; v < next; ++v)
        if (static_cast<int>(rng() % 100) < collapse_percent) {
            for (int u = 0; u < next; ++u)
                if (u != nt && tree[u] == v) tree[u] = tree[v];
            tree[v] = -1;
        }
    // Renumber the nodes left.
    std::vector<int> map(static_cast<size_t>(next), 0);
    int k = nt + 1;
    for (int v = nt + 1; v < next; ++v)
        if (tree[v] != -1) map[static_cast<size_t>(v)] = k++;
    map[static_cast<size_t>(nt)] = nt;
    V out(static_cast<size_t>(nodz), 0);
    for (int v = 0; v < next; ++v) {
        if (v == nt || tree[v] == -1 || (v < nt && tree[v] == 0)) continue;
        out[static_cast<size_t>(v < nt ? v : map[static_cast<size_t>(v)])] =
            map[static_cast<size_t>(tree[v])];
    }
    out[nt] = k;
    canonical_renumber(out.data());
    return out;
}

std::vector<taxon_set> clusters_of(const V& tree) {
    std::vector<taxon_set> c(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        c[t] |= taxon_set{1} << t;
        for (int a = tree[t];; a = tree[a]) {
            c[static_cast<size_t>(a)] |= taxon_set{1} << t;
            if (a == nt) break;
        }
    }
    return c;
}

// The fewest changes of a two-state character on the rooted tree, terminals allowed the
// states of their field (bit 0 outside, bit 1 inside); by dynamic programming over both root
// states, every node free.
int fewest_changes(const V& tree, const std::vector<uint32_t>& fields) {
    const int n = tree[nt];
    std::vector<std::array<int, 2>> cost(static_cast<size_t>(n), {0, 0});
    // Children before parents: deeper nodes first.
    std::vector<int> order;
    for (int v = 0; v < n; ++v)
        if (v == nt || (v < nt ? tree[v] != 0 : true)) order.push_back(v);
    auto depth = [&](int v) {
        int d = 0;
        while (v != nt) v = tree[v], ++d;
        return d;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return depth(a) > depth(b); });
    for (int v : order) {
        if (v < nt) {
            for (int s = 0; s < 2; ++s) cost[v][s] = (fields[v] >> s & 1) ? 0 : 1000;
            continue;
        }
    }
    for (int v : order) {
        if (v < nt) continue;
        for (int s = 0; s < 2; ++s) {
            int sum = 0;
            for (int c = 0; c < n; ++c) {
                if (c == nt || tree[c] != v || (c < nt && tree[c] == 0)) continue;
                sum += std::min(cost[c][s], cost[c][1 - s] + 1);
            }
            cost[v][s] = sum;
        }
    }
    return std::min(cost[nt][0], cost[nt][1]);
}

TEST(ConstraintChecks, DownpassCountsTheFewestChanges) {
    test::load_named_trees(12, "(t0 t1)");
    constraint_scope scope;
    std::mt19937 rng(5);
    // Constraints with random fields, floaters among them.
    std::string text = "force +";
    for (int k = 0; k < 20; ++k) {
        taxon_set in = 0, fl = 0;
        for (int t = 0; t < nt; ++t) {
            int r = static_cast<int>(rng() % 10);
            if (r < 4) in |= taxon_set{1} << t;
            if (r == 9) fl |= taxon_set{1} << t;
        }
        text += "[" + names_of(in) + (fl ? " (" + names_of(fl) + ")" : "") + "]";
    }
    run(text + ";");
    ASSERT_EQ(constnum, 20);
    int polytomies = 0;
    for (int round = 0; round < 200; ++round) {
        taxon_set present = (taxon_set{1} << nt) - 1;
        if (round % 3 == 0) present &= ~(taxon_set{1} << (rng() % nt));
        V tree = random_tree(rng, present, round % 2 ? 40 : 0);
        constraint_downpass(tree.data(), constmat, consteps, poscells);
        for (int k = 0; k < constnum; ++k) {
            std::vector<uint32_t> f(static_cast<size_t>(nt));
            for (int t = 0; t < nt; ++t) f[static_cast<size_t>(t)] = field(constmat, t, k);
            ASSERT_EQ(consteps[k], fewest_changes(tree, f)) << "round " << round << " group " << k;
        }
        for (int v = nt + 1; v < tree[nt]; ++v) polytomies += nodfork[v] > 3;
    }
    EXPECT_GT(polytomies, 20);
    // Four children outside, outside, inside, both: outside and one step.
    run("force +[t2 (t3)] ;");
    V four = test::parse_tree("(0 1 2 3)");
    constraint_downpass(four.data(), constmat, consteps, poscells);
    EXPECT_EQ(consteps[0], 1);
    EXPECT_EQ(field(constmat, nt, 0), 1u);
}

// The rule by clusters: on the tree without floaters and absent taxa, the taxa inside
// or those outside make a clade (none, one, or all of them count).
bool holds_by_clusters(const V& tree, taxon_set in, taxon_set out) {
    taxon_set present = 0;
    for (int t = 0; t < nt; ++t)
        if (tree[t]) present |= taxon_set{1} << t;
    in &= present;
    out &= present;
    if (__builtin_popcountll(in) <= 1 || __builtin_popcountll(out) <= 1) return true;
    const taxon_set kept = in | out;
    for (taxon_set c : clusters_of(tree)) {
        taxon_set k = c & kept;
        if (k == in || k == out) return true;
    }
    return false;
}

struct random_group {
    taxon_set in, floating;
};

std::string group_text(const random_group& g) {
    return "[" + names_of(g.in) + (g.floating ? " (" + names_of(g.floating) + ")" : "") + "]";
}

TEST(ConstraintChecks, GroupsHoldWhenTheInsideOrTheOutsideIsAClade) {
    test::load_named_trees(10, "(t0 t1)");
    constraint_scope scope;
    std::mt19937 rng(11);
    const taxon_set all = (taxon_set{1} << nt) - 1;
    int held = 0, violated = 0, untestable = 0;
    for (int round = 0; round < 40; ++round) {
        // Groups taken from a base tree, changed a little, with floaters.
        V base = random_tree(rng, all, 20);
        std::vector<taxon_set> c = clusters_of(base);
        // Positive groups from the base tree, changed a little; negative ones at random.
        std::vector<random_group> pos, neg;
        for (int k = 0; k < 4; ++k) {
            random_group g{c[static_cast<size_t>(nt + 1 + rng() % (base[nt] - nt - 1))], 0};
            if (k < 2)
                g.in = (taxon_set{1} << (rng() % nt)) | (taxon_set{1} << (rng() % nt)) |
                       (taxon_set{1} << (rng() % nt));
            else if (rng() % 4 == 0)
                g.in ^= taxon_set{1} << (rng() % nt);
            if (rng() % 3 == 0) g.floating = (taxon_set{1} << (rng() % nt)) & ~g.in;
            (k >= 2 ? pos : neg).push_back(g);
        }
        std::string text = "force +";
        for (auto& g : pos) text += group_text(g);
        text += " -";
        for (auto& g : neg) text += group_text(g);
        run(text + ";");
        for (int k = 0; k < 8; ++k) {
            taxon_set present = all;
            if (k % 2) present &= ~(taxon_set{1} << (rng() % nt)) & ~(taxon_set{1} << (rng() % nt));
            V tree = k == 0 ? base : random_tree(rng, present, k % 3 ? 30 : 0);
            constraint_downpass(tree.data(), constmat, consteps, poscells);
            bool all_kept = true;
            int failing = 0;
            for (size_t i = 0; i < pos.size(); ++i) {
                const random_group& g = pos[i];
                bool h = holds_by_clusters(tree, g.in & ~g.floating, all & ~g.in & ~g.floating);
                EXPECT_EQ(consteps[i] <= 1, h) << "round " << round << " tree " << k;
                all_kept = all_kept && h;
                failing += !h;
            }
            std::vector<uint8_t> testable(neg.size());
            negative_testable(tree.data(), testable.data());
            constraint_downpass(tree.data(), anticonstmat, anticonsteps, anticells);
            for (size_t i = 0; i < neg.size(); ++i) {
                const random_group& g = neg[i];
                taxon_set present_now = 0;
                for (int t = 0; t < nt; ++t)
                    if (tree[t]) present_now |= taxon_set{1} << t;
                const bool can =
                    (present_now & (g.in | g.floating)) && (present_now & (all & ~g.in));
                EXPECT_EQ(testable[i] != 0, can);
                bool h = holds_by_clusters(tree, g.in & ~g.floating, all & ~g.in & ~g.floating);
                bool viol = can && h;
                EXPECT_EQ(testable[i] && anticonsteps[i] <= 1, viol) << "round " << round;
                all_kept = all_kept && !viol;
                failing += viol;
                untestable += !can;
            }
            EXPECT_EQ(tree_meets_constraints(tree.data()), all_kept ? 1 : 0);
            EXPECT_EQ(check_constraints_for_sort(tree.data()), failing);
            (all_kept ? held : violated)++;
        }
    }
    EXPECT_GT(held, 20);
    EXPECT_GT(violated, 20);
    EXPECT_GT(untestable, 0);
}

// A negative group that the active taxa leave with fewer than two taxa on one side is a group
// of every tree: the checks pass it over while those taxa are inactive, as the searches do.
TEST(ConstraintChecks, NegativeGroupsWithoutTwoActiveTaxaOnEachSideAreNotChecked) {
    test::load_named_trees(6, "(t0 ((((t1 t2) t3) t4) t5))");
    constraint_scope scope;
    run("force -[t1 t2] [t1 t2 t3] [t1 t2 t3 t4] ;");
    const int32_t* tree = mem_tree[0];  // every group is a clade of it
    struct {
        std::vector<int> inactive;
        std::array<uint8_t, 3> testable;
    } cases[] = {
        {{}, {1, 1, 1}},        // all active: each group is judged, a clade violates
        {{3}, {1, 1, 1}},       // two active taxa remain on each side of every group
        {{2}, {0, 1, 1}},       // t1 alone inside the first group
        {{5}, {1, 1, 0}},       // t0 alone outside the third
        {{2, 3, 5}, {0, 0, 0}}, // t1 alone inside the first two, t0 alone outside the third
    };
    for (const auto& c : cases) {
        for (int t = 0; t < nt; ++t) taxact[t] = 1;
        for (int t : c.inactive) taxact[t] = 0;
        std::array<uint8_t, 3> testable{};
        negative_testable(tree, testable.data());
        EXPECT_EQ(testable, c.testable) << c.inactive.size();
        const bool any = c.testable[0] || c.testable[1] || c.testable[2];
        EXPECT_EQ(tree_meets_constraints(tree), any ? 0 : 1);
        EXPECT_EQ(check_constraints_for_sort(tree), c.testable[0] + c.testable[1] + c.testable[2]);
    }
}

// Nodes holding the positive groups: the base of the group, or, without one, the root when
// every taxon is inside, the terminal when one is, a blank otherwise; condensing keeps them.
TEST(ConstraintChecks, NodesHoldingPositiveGroups) {
    test::load_named_trees(9, "(t0 t1)");
    constraint_scope scope;
    std::mt19937 rng(3);
    const taxon_set all = (taxon_set{1} << nt) - 1;
    int based = 0;
    for (int round = 0; round < 60; ++round) {
        V tree = random_tree(rng, all, 25);
        std::vector<taxon_set> c = clusters_of(tree);
        std::vector<random_group> pos;
        for (int k = 0; k < 5; ++k) {
            random_group g{c[static_cast<size_t>(nt + 1 + rng() % (tree[nt] - nt - 1))], 0};
            if (k == 3) g.in = all & ~c[static_cast<size_t>(nt + 1 + rng() % (tree[nt] - nt - 1))];
            if (k == 4) g.in ^= taxon_set{1} << (rng() % nt);
            if (rng() % 2) g.floating = (taxon_set{1} << (rng() % nt)) & ~g.in;
            pos.push_back(g);
        }
        std::string text = "force +";
        for (auto& g : pos) text += group_text(g);
        run(text + "[t3] [" + names_of(all) + "];");
        alloc_upconstmat();
        constraint_downpass_aux(tree.data(), constmat, consteps, poscells, 1);
        constraint_uppass(tree.data());
        std::vector<int32_t> cells(static_cast<size_t>(constnum));
        positive_group_nodes(tree.data(), cells.data());
        std::vector<int32_t> marks(static_cast<size_t>(nodz), 0);
        for (int v = nt + 1; v < tree[nt]; ++v) marks[static_cast<size_t>(v)] = 1;
        prepare_tree_constraints(tree.data(), marks.data());
        for (size_t k = 0; k < pos.size(); ++k) {
            const random_group& g = pos[k];
            const taxon_set in = g.in & ~g.floating;
            const bool h = holds_by_clusters(tree, in, all & ~g.in & ~g.floating);
            // The smallest node whose taxa, floaters aside, are the group (floaters hanging
            // beside it may or may not be in the group).
            int want = -4;
            for (int v = nt + 1; v < tree[nt] && h && in; ++v) {
                if ((c[static_cast<size_t>(v)] & ~g.floating) != in) continue;
                bool smaller = false;
                for (int u = nt + 1; u < tree[nt]; ++u)
                    smaller = smaller ||
                              (tree[u] == v && (c[static_cast<size_t>(u)] & ~g.floating) == in);
                if (!smaller) want = v;
            }
            if (!h) want = -1;
            if (h && want == -4 && __builtin_popcountll(in) == 1) want = __builtin_ctzll(in);
            if (h && want == -4 && in == all) want = nt;
            EXPECT_EQ(cells[k], want) << "round " << round << " group " << k;
            if (want > nt) {
                EXPECT_EQ(marks[static_cast<size_t>(want)], 0) << "kept by condense";
                ++based;
            }
        }
        EXPECT_EQ(cells[pos.size()], 3) << "a single taxon: the terminal";
        EXPECT_EQ(cells[pos.size() + 1], nt) << "every taxon: the root";
        // Only nodes holding groups are kept.
        for (int v = nt + 1; v < tree[nt]; ++v) {
            if (marks[static_cast<size_t>(v)]) continue;
            bool holds_one = false;
            for (int32_t x : cells) holds_one = holds_one || x == v;
            EXPECT_TRUE(holds_one) << "node " << v;
        }
    }
    EXPECT_GT(based, 50);
}

// The constraint tree: every group (restricted to the taxa both trees share, once the
// inactive taxa the tree lacks are set aside) must be a distinct group of the tree.
bool tree_constraint_by_clusters(const V& tree, const V& ctree) {
    taxon_set present = 0, known = 0, gone = 0;
    for (int t = 0; t < nt; ++t) {
        if (tree[t]) present |= taxon_set{1} << t;
        if (ctree[t]) known |= taxon_set{1} << t;
        if (ctree[t] && !tree[t] && !taxact[t]) gone |= taxon_set{1} << t;
    }
    const taxon_set keep = known & ~gone, shared = present & known;
    std::vector<taxon_set> cc = clusters_of(ctree), tc = clusters_of(tree);
    std::set<taxon_set> groups, on_tree;
    for (int v = nt + 1; v < ctree[nt]; ++v) {
        taxon_set g = cc[static_cast<size_t>(v)] & keep;
        if (__builtin_popcountll(g) >= 2 && g != keep) groups.insert(g);
    }
    for (int v = nt + 1; v < tree[nt]; ++v) on_tree.insert(tc[static_cast<size_t>(v)] & shared);
    std::set<taxon_set> restricted;
    for (taxon_set g : groups) {
        taxon_set r = g & shared;
        if (__builtin_popcountll(r) < 2 || r == shared || !on_tree.count(r)) return false;
        restricted.insert(r);
    }
    return restricted.size() == groups.size();
}

TEST(ConstraintChecks, TreeConstraintKeepsItsGroups) {
    test::load_named_trees(10, "(t0 t1)");
    constraint_scope scope;
    std::mt19937 rng(21);
    const taxon_set all = (taxon_set{1} << nt) - 1;
    int kept = 0, lost = 0;
    for (int round = 0; round < 30; ++round) {
        taxon_set known = all;
        if (round % 2) known &= ~(taxon_set{1} << (1 + rng() % (nt - 1)));
        V ctree = random_tree(rng, known, 30);
        // The constraint tree as text.
        std::function<std::string(int)> write = [&](int v) -> std::string {
            if (v < nt) return " t" + std::to_string(v);
            std::string s = " (";
            for (int u = 0; u < ctree[nt]; ++u)
                if (u != nt && ctree[u] == v && !(u < nt && ctree[u] == 0)) s += write(u);
            return s + ")";
        };
        std::string inner = write(nt);
        run("force ==" + inner.substr(1) + " ;");
        ASSERT_EQ(V(constree, constree + constreenum), V(ctree.begin(), ctree.begin() + ctree[nt]));
        for (int k = 0; k < 10; ++k) {
            for (int t = 0; t < nt; ++t) taxact[t] = 1;
            taxon_set present = all;
            if (k >= 5) {
                int gone = static_cast<int>(rng() % nt);
                present &= ~(taxon_set{1} << gone);
                if (k >= 8) taxact[gone] = 0;
            }
            V tree;
            if (k % 2 == 0) {
                // The constraint tree with its floaters attached anywhere, less the taxon gone.
                tree = ctree;
                for (int t = 0; t < nt; ++t)
                    if (!tree[t]) tree[t] = nt + static_cast<int>(rng() % (ctree[nt] - nt));
                std::vector<int8_t> drop(static_cast<size_t>(nt), 0);
                for (int t = 0; t < nt; ++t) drop[static_cast<size_t>(t)] = !(present >> t & 1);
                prune_tree_to_taxa(tree.data(), drop.data());
            } else {
                tree = random_tree(rng, present, 20);
            }
            const bool want = tree_constraint_by_clusters(tree, ctree);
            EXPECT_EQ(tree_meets_constraints(tree.data()), want ? 1 : 0)
                << "round " << round << " tree " << k;
            (want ? kept : lost)++;
            // Node by node: every group found exactly when the tree keeps it.
            if (k < 5) {
                char* mark = ram_low_mark();
                setup_constraint_group_lookup(tree.data());
                std::vector<int32_t> list(static_cast<size_t>(nodz));
                int n = constraint_tree_postorder(list.data());
                std::vector<taxon_set> cc = clusters_of(ctree), tc = clusters_of(tree);
                for (int i = 0; i < n; ++i) {
                    const int g = list[static_cast<size_t>(i)];
                    const int found = find_constraint_group_node(tree.data(), g);
                    if (found) constotree[g] = found;
                    bool expect = false;
                    for (int v = nt + 1; v < tree[nt]; ++v)
                        expect = expect ||
                                 (tc[static_cast<size_t>(v)] & known) == cc[static_cast<size_t>(g)];
                    EXPECT_EQ(found != 0, expect) << "round " << round << " group " << g;
                    if (found) {
                        EXPECT_EQ(tc[static_cast<size_t>(found)] & known,
                                  cc[static_cast<size_t>(g)]);
                    }
                }
                ram_release_low(mark);
            }
        }
    }
    for (int t = 0; t < nt; ++t) taxact[t] = 1;
    EXPECT_GT(kept, 20);
    EXPECT_GT(lost, 20);
}

// A node of the right size that holds another taxon instead of one of the group's parts is
// not the group.
TEST(ConstraintChecks, GroupNodeMustHoldEveryPart) {
    test::load_named_trees(6, "(t0 (((t3 t4) t2) t1) t5)");
    constraint_scope scope;
    run("force = (t0 ((t3 t4) t1) t2 t5) ;");
    EXPECT_EQ(tree_meets_constraints(mem_tree[0]), 0);
    char* mark = ram_low_mark();
    setup_constraint_group_lookup(mem_tree[0]);
    std::vector<int32_t> list(static_cast<size_t>(nodz));
    const int n = constraint_tree_postorder(list.data());
    ASSERT_EQ(n, 2);
    const int inner = find_constraint_group_node(mem_tree[0], list[0]);
    EXPECT_GT(inner, nt) << "(t3 t4) is there";
    constotree[list[0]] = inner;
    EXPECT_EQ(find_constraint_group_node(mem_tree[0], list[1]), 0)
        << "((t3 t4) t2) has the size of ((t3 t4) t1) but not its taxa";
    ram_release_low(mark);
}

// A search under constraints discards the stored trees that break them and keeps only trees
// that hold them.
TEST(ConstraintCommands, ConstrainedSearchKeepsOnlyTreesThatHoldTheConstraints) {
    test::load_named_trees(6, "(t0 (t1 t2) t3 t4 t5) * (t3 (t0 t1 t2 t4 t5))");
    constraint_scope scope;
    run("force +[t3 t4];");
    for (const char* search : {"mult;", "bbreak;", "mult = wagner;"}) {
        bool ok;
        std::string said = run(std::string("constrain =; ") + search, &ok);
        EXPECT_TRUE(ok) << search << "\n" << said;
        ASSERT_GT(trees_in_mem, 0) << search;
        for (int t = 0; t < trees_in_mem; ++t)
            EXPECT_EQ(tree_meets_constraints(mem_tree[t]), 1) << search << " tree " << t;
    }
    run("constrain -;");
    EXPECT_EQ(do_constraints, 0);
}

}  // namespace
