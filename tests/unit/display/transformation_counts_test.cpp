// The fewest and most transformations between two sets of states against independent counts.
// Plan:
// - on random matrices of 5 to 8 taxa (non-additive, additive and step-matrix characters, some
//   asymmetric, some with costs above 327, their roots restricted to the outgroup's states;
//   polymorphic and missing cells) and random trees with
//   and without polytomies, every assignment of states is enumerated
//   (tests/unit/state_assignments.h): the minimum and the maximum of the counted changes over the
//   most parsimonious assignments are what the count gives, for random disjoint "from" and "to"
//   sets; with one state as both, the count is a number of branches along which that state
//   stays, in a reconstruction with fewest or most changes into or out of it;
// - on random trees of 100 and 500 taxa, a dynamic program over (cost, count) pairs gives the
//   same counts, with step-matrix costs above 327 and more than 100 counted changes;
// - change_counts reads its request without echo and returns the totals.
#include "data/data.h"
#include "display/transformation_counts.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "random_tree.h"
#include "state_assignments.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

using cost_table = std::vector<std::vector<int>>;

using test::random_tree_text;

std::vector<int32_t> stored_tree(int i) {
    std::vector<int32_t> t(mem_tree[i], mem_tree[i] + nodz);
    for (int32_t& v : t) v &= 0x7FFFFFFF;
    return t;
}

// Reads commands too long for the input text through a command file: what they printed, and
// whether all ran.
bool run_through_file(const std::string& commands, const std::string& name, std::string* printed) {
    std::string file = ::testing::TempDir() + name;
    {
        std::ofstream out(file);
        out << commands;
    }
    test::init();
    if (datonlytag) wipe_data();
    allow_sankoff = 1;
    bool ok;
    *printed = test::run_commands("proc " + file + ";", &ok);
    std::remove(file.c_str());
    return ok;
}

struct count_call {
    int direction, c;
    uint32_t from, to;
    int32_t* tree;
    int result;
};

// The count in a frame of its own, so that a refusal fails the test instead of ending it.
int counted(int direction, int c, uint32_t from, uint32_t to, std::vector<int32_t>& tree) {
    static count_call call;
    call = {direction, c, from, to, tree.data(), -1};
    test::screen_muted quiet;
    inbground = 0;
    int done = framed_call(
        [](void*) {
            call.result =
                count_transformations(call.direction, call.c, call.from, call.to, call.tree);
        },
        nullptr);
    inbground = 1;
    EXPECT_TRUE(done);
    return call.result;
}

// Cost tables of the characters the test's matrix sets, by kind.
enum trans_kind { NONADDITIVE, ADDITIVE, STEP_MATRIX, LARGE_STEP_MATRIX };

struct random_matrix {
    std::string text;
    std::string settings;
    std::vector<cost_table> costs;  // over the states each character may take
};

// Taxa t0 ..; characters of the kinds given, each with `states` states, random cells (some
// polymorphic, some missing); step matrices asymmetric.
random_matrix make_matrix(std::mt19937& rng, int taxa, const std::vector<trans_kind>& kinds,
                          const std::vector<int>& states, int missing_percent) {
    random_matrix m;
    const int chars = static_cast<int>(kinds.size());
    std::ostringstream text;
    text << chars << " " << taxa << "\n";
    for (int t = 0; t < taxa; ++t) {
        text << "t" << t << " ";
        for (int c = 0; c < chars; ++c) {
            int s = states[static_cast<size_t>(c)];
            int r = static_cast<int>(rng() % 100);
            int a = static_cast<int>(rng() % static_cast<unsigned>(s));
            if (r < missing_percent)
                text << "?";
            else if (r < missing_percent + 10)
                text << "[" << a << (a + 1) % s << "]";
            else
                text << a;
        }
        text << "\n";
    }
    text << ";\n";
    m.text = text.str();
    std::ostringstream set;
    for (int c = 0; c < chars; ++c) {
        int s = states[static_cast<size_t>(c)];
        cost_table cost(static_cast<size_t>(s), std::vector<int>(static_cast<size_t>(s), 0));
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j) {
                int v = i != j;
                if (kinds[static_cast<size_t>(c)] == ADDITIVE) v = std::abs(i - j);
                cost[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
            }
        trans_kind k = kinds[static_cast<size_t>(c)];
        if (k == ADDITIVE) set << "ccode + " << c << "; ";
        if (k == STEP_MATRIX || k == LARGE_STEP_MATRIX) {
            set << "costs " << c << " =";
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j) {
                    if (i == j) continue;
                    int v = k == STEP_MATRIX ? 1 + static_cast<int>(rng() % 3)
                                             : 328 + static_cast<int>(rng() % 600);
                    cost[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
                    set << " " << i << ">" << j << " " << v;
                }
            set << "; ccode ( " << c << "; ";
        }
        m.costs.push_back(cost);
    }
    m.settings = set.str();
    return m;
}

// The cost of a change as the data set keeps it: step matrices are repaired to obey the
// triangle inequality when read, so the stored costs stand for the typed ones.
cost_table stored_costs(int c, const cost_table& typed) {
    cost_table cost = typed;
    const char_code_rec& cc = charcodes[c];
    if (!cc.sankoff) return cost;
    for (size_t i = 0; i < cost.size(); ++i)
        for (size_t j = 0; j < cost.size(); ++j)
            cost[i][j] = cc.costs[static_cast<int>(i) * maxstate + static_cast<int>(j)];
    return cost;
}

// The enumerator's problem for character c on a tree, over the states the count looks at.
test::state_assignment_problem problem_for(const std::vector<int32_t>& tree, int c,
                                           const cost_table& typed) {
    const cost_table cost = stored_costs(c, typed);
    test::state_assignment_problem p;
    p.tree = tree;
    p.root = nt;
    p.states = static_cast<int>(charcodes[c].num_states);
    p.cost.assign(static_cast<size_t>(p.states), std::vector<int>(static_cast<size_t>(p.states)));
    for (int i = 0; i < p.states; ++i)
        for (int j = 0; j < p.states; ++j)
            p.cost[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                cost[static_cast<size_t>(i)][static_cast<size_t>(j)];
    const uint32_t all = (1u << p.states) - 1;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c) & all;
        p.cells.push_back(cell ? cell : all);
    }
    return p;
}

// The states a character's root may take: those of the ancestral row when the character uses
// it and they are not all left out, else all.
uint32_t root_states(int c, int states) {
    const uint32_t all = (1u << states) - 1;
    if (!charcodes[c].sankoff || !charcodes[c].ancestral) return all;
    uint32_t row = (celldim == 1   ? ancstates1[c]
                    : celldim == 2 ? ancstates[c]
                                   : ancstates4[c]) &
                   all;
    return row ? row : all;
}

// The assignments of least cost among those whose root takes one of the allowed states.
std::vector<std::vector<int>> best_assignments(const test::state_assignment_problem& p,
                                               uint32_t allowed_root) {
    std::vector<std::vector<int>> best;
    long long low = LLONG_MAX;
    test::each_state_assignment(p, [&](const std::vector<int>& states, long long cost) {
        if (!(allowed_root >> states[static_cast<size_t>(p.root)] & 1u)) return;
        if (cost < low) {
            low = cost;
            best.clear();
        }
        if (cost == low) best.push_back(states);
    });
    return best;
}

int changes_between(const test::state_assignment_problem& p, const std::vector<int>& states,
                    uint32_t from, uint32_t to) {
    int n = 0;
    const int nodes = p.tree[static_cast<size_t>(p.root)];
    for (int v = 0; v < nodes; ++v) {
        if (v == p.root || p.tree[static_cast<size_t>(v)] == 0) continue;
        int a = states[static_cast<size_t>(p.tree[static_cast<size_t>(v)])];
        int s = states[static_cast<size_t>(v)];
        if ((from >> a & 1u) && (to >> s & 1u)) ++n;
    }
    return n;
}

// A random non-empty set of the states below n, and one disjoint from it (both non-empty).
std::pair<uint32_t, uint32_t> random_disjoint_sets(std::mt19937& rng, int n) {
    for (;;) {
        uint32_t a = 0, b = 0;
        for (int s = 0; s < n; ++s) {
            int r = static_cast<int>(rng() % 3);
            if (r == 0) a |= 1u << s;
            if (r == 1) b |= 1u << s;
        }
        if (a && b) return {a, b};
    }
}

class TransformationCounts : public ::testing::Test {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
    void load(const random_matrix& m, const std::string& trees, const std::string& more = "") {
        test::read_matrix(m.text.c_str(), 2);
        bool ok;
        std::string out = test::run_commands(m.settings + more + "tread " + trees, &ok);
        ASSERT_TRUE(ok) << out;
    }
};

TEST_F(TransformationCounts, EqualTheExtremesOverEveryMostParsimoniousAssignment) {
    std::mt19937 rng(43113);
    const std::vector<trans_kind> kinds = {NONADDITIVE, NONADDITIVE,       ADDITIVE,
                                           STEP_MATRIX, LARGE_STEP_MATRIX, NONADDITIVE};
    const std::vector<int> states = {3, 4, 4, 3, 3, 2};
    int compared = 0, differing = 0;
    for (int round = 0; round < 8; ++round) {
        const int taxa = 5 + round % 4;
        random_matrix m = make_matrix(rng, taxa, kinds, states, 10);
        std::string trees;
        for (int k = 0; k < 3; ++k)
            trees += random_tree_text(rng, taxa, k > 0) + (k < 2 ? " * " : ";");
        // The step matrices restrict the root to the states of the outgroup (taxon 0).
        load(m, trees, "ancstates 3 4; ");
        ASSERT_EQ(trees_in_mem, 3);
        for (int t = 0; t < trees_in_mem; ++t) {
            std::vector<int32_t> tree = stored_tree(t);
            for (int c = 0; c < nc; ++c) {
                test::state_assignment_problem p =
                    problem_for(tree, c, m.costs[static_cast<size_t>(c)]);
                if (p.states < 2) continue;
                auto best = best_assignments(p, root_states(c, p.states));
                for (int k = 0; k < 3; ++k) {
                    auto [from, to] = random_disjoint_sets(rng, p.states);
                    int lo = INT_MAX, hi = INT_MIN;
                    for (const auto& a : best) {
                        int n = changes_between(p, a, from, to);
                        lo = std::min(lo, n);
                        hi = std::max(hi, n);
                    }
                    SCOPED_TRACE("round " + std::to_string(round) + " tree " + std::to_string(t) +
                                 " char " + std::to_string(c) + " from " + std::to_string(from) +
                                 " to " + std::to_string(to));
                    EXPECT_EQ(counted('-', c, from, to, tree), lo);
                    EXPECT_EQ(counted('+', c, from, to, tree), hi);
                    ++compared;
                    differing += lo != hi;
                }
                // One state as both sets: the branches along which it stays, in a
                // reconstruction with fewest (or most) changes into or out of it.
                const int s = static_cast<int>(rng() % static_cast<unsigned>(p.states));
                const uint32_t one = 1u << s, others = ((1u << p.states) - 1) & ~one;
                int fewest = INT_MAX, most = INT_MIN;
                for (const auto& a : best) {
                    int moves =
                        changes_between(p, a, one, others) + changes_between(p, a, others, one);
                    fewest = std::min(fewest, moves);
                    most = std::max(most, moves);
                }
                for (int d = 0; d < 2; ++d) {
                    int extreme = d ? most : fewest;
                    std::vector<int> stays;
                    for (const auto& a : best)
                        if (changes_between(p, a, one, others) +
                                changes_between(p, a, others, one) ==
                            extreme)
                            stays.push_back(changes_between(p, a, one, one));
                    int got = counted(d ? '+' : '-', c, one, one, tree);
                    EXPECT_NE(std::find(stays.begin(), stays.end(), got), stays.end())
                        << "char " << c << " state " << s << " direction " << d;
                }
            }
        }
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(differing, 20) << "cases where the minimum and the maximum differ";
}

// The fewest (or, most_changes, the most) counted changes over the reconstructions of least
// cost, by a dynamic program over (cost, count) pairs.
int pair_program_count(const std::vector<int32_t>& tree, const cost_table& cost, int c, int n,
                       uint32_t from, uint32_t to, bool most_changes) {
    using cost_count = std::pair<long long, long long>;
    const long long inf = LLONG_MAX / 4;
    auto better = [&](const cost_count& a, const cost_count& b) {
        if (a.first != b.first) return a.first < b.first;
        return most_changes ? a.second > b.second : a.second < b.second;
    };
    const int nodes = tree[static_cast<size_t>(nt)];
    std::vector<std::vector<int>> children(static_cast<size_t>(nodes));
    for (int v = 0; v < nodes; ++v)
        if (v != nt && tree[static_cast<size_t>(v)])
            children[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    const uint32_t all = (1u << n) - 1;
    std::vector<std::vector<cost_count>> f(static_cast<size_t>(nodes));
    std::function<void(int)> solve = [&](int v) {
        auto& fv = f[static_cast<size_t>(v)];
        fv.assign(static_cast<size_t>(n), {0, 0});
        if (v < nt) {
            uint32_t cell = cell_at(v, c) & all;
            if (!cell) cell = all;
            for (int s = 0; s < n; ++s)
                if (!(cell >> s & 1u)) fv[static_cast<size_t>(s)].first = inf;
            return;
        }
        for (int ch : children[static_cast<size_t>(v)]) solve(ch);
        for (int s = 0; s < n; ++s)
            for (int ch : children[static_cast<size_t>(v)]) {
                cost_count best{inf, 0};
                for (int t = 0; t < n; ++t) {
                    const cost_count& below = f[static_cast<size_t>(ch)][static_cast<size_t>(t)];
                    if (below.first >= inf) continue;
                    cost_count here{below.first +
                                        cost[static_cast<size_t>(s)][static_cast<size_t>(t)],
                                    below.second + ((from >> s & 1u) && (to >> t & 1u))};
                    if (better(here, best)) best = here;
                }
                fv[static_cast<size_t>(s)].first += best.first;
                fv[static_cast<size_t>(s)].second += best.second;
            }
    };
    solve(nt);
    cost_count best{inf, 0};
    for (const cost_count& here : f[static_cast<size_t>(nt)])
        if (better(here, best)) best = here;
    return static_cast<int>(best.second);
}

TEST_F(TransformationCounts, LargeTreesAndCostsMatchAPairProgram) {
    std::mt19937 rng(4311300);
    const std::vector<trans_kind> kinds = {LARGE_STEP_MATRIX, LARGE_STEP_MATRIX, NONADDITIVE,
                                           ADDITIVE, STEP_MATRIX};
    const std::vector<int> states = {4, 3, 4, 5, 4};
    int above_hundred = 0;
    for (int taxa : {100, 500}) {
        random_matrix m = make_matrix(rng, taxa, kinds, states, 3);
        std::ostringstream commands;
        commands << "xread\n"
                 << m.text << m.settings << "\ntread " << random_tree_text(rng, taxa, false)
                 << " * " << random_tree_text(rng, taxa, true) << ";\n";
        std::string printed;
        bool ok = run_through_file(commands.str(), "zem_change_" + std::to_string(taxa) + ".run",
                                   &printed);
        ASSERT_TRUE(ok && trees_in_mem == 2) << printed;
        for (int t = 0; t < 2; ++t) {
            std::vector<int32_t> tree = stored_tree(t);
            for (int c = 0; c < nc; ++c) {
                const int n = static_cast<int>(charcodes[c].num_states);
                for (int k = 0; k < 3; ++k) {
                    // The changes between the two lower and the other states (most likely more
                    // than 100 on these trees) both ways, then random sets.
                    const uint32_t low = 3u, high = ((1u << n) - 1) & ~low;
                    auto [from, to] = random_disjoint_sets(rng, n);
                    if (k < 2) {
                        from = k ? high : low;
                        to = k ? low : high;
                    }
                    SCOPED_TRACE("taxa " + std::to_string(taxa) + " tree " + std::to_string(t) +
                                 " char " + std::to_string(c) + " from " + std::to_string(from) +
                                 " to " + std::to_string(to));
                    const cost_table cost = stored_costs(c, m.costs[static_cast<size_t>(c)]);
                    int lo = pair_program_count(tree, cost, c, n, from, to, false);
                    int hi = pair_program_count(tree, cost, c, n, from, to, true);
                    EXPECT_EQ(counted('-', c, from, to, tree), lo);
                    EXPECT_EQ(counted('+', c, from, to, tree), hi);
                    above_hundred += hi > 100;
                }
            }
        }
    }
    EXPECT_GT(above_hundred, 2) << "counts above 100";
}

}  // namespace

namespace {

// A root with 110 cherries, each of a taxon in state 1 and one in 0 or 2, and a taxon in state
// 2: every most parsimonious reconstruction puts 2 at the root and the cherries, so no change
// from 0 into 1 happens. A reconstruction with 0 there is one step longer but holds 110 such
// changes: a bias of one per change on steps worth 100 would take it for the maximum.
TEST_F(TransformationCounts, MoreThanAHundredChangesNeverOutweighAStep) {
    const int cherries = 110, taxa = 2 * cherries + 1;
    std::ostringstream text;
    text << "xread\n1 " << taxa << "\n";
    std::string tree = "(t0";
    for (int k = 0; k < cherries; ++k) {
        text << "t" << 2 * k + 1 << " 1\nt" << 2 * k + 2 << " [02]\n";
        tree += " (t" + std::to_string(2 * k + 1) + " t" + std::to_string(2 * k + 2) + ")";
    }
    text << "t0 2\n;\ncosts 0 = 0>1 1 0>2 1 1>0 1000 1>2 1000 2>0 1 2>1 1; ccode ( 0;\n";
    text << "tread " << tree << ");\n";
    std::string printed;
    bool ok = run_through_file(text.str(), "zem_change_cherries.run", &printed);
    ASSERT_TRUE(ok && trees_in_mem == 1) << printed;
    std::vector<int32_t> t = stored_tree(0);
    EXPECT_EQ(counted('-', 0, 1, 2, t), 0);
    EXPECT_EQ(counted('+', 0, 1, 2, t), 0);
    // From 2 into 1: one change in every cherry.
    EXPECT_EQ(counted('-', 0, 4, 2, t), cherries);
    EXPECT_EQ(counted('+', 0, 4, 2, t), cherries);
}

}  // namespace

namespace {

struct counts_call {
    int direction;
    int result;
};

// change_counts on a request text, as an expression hands it over: what it returned and
// printed.
int counts_of(const char* text, int direction, std::string* printed) {
    static counts_call call;
    call = {direction, -1};
    test::set_input(text);
    test::capture out;
    inbground = 0;
    int done = framed_call([](void*) { call.result = change_counts(call.direction); }, nullptr);
    inbground = 1;
    EXPECT_TRUE(done) << text;
    *printed = out.text();
    return call.result;
}

TEST_F(TransformationCounts, ChangeCountsReadsWithoutEchoAndSumsTheChosenItems) {
    std::mt19937 rng(431130);
    random_matrix m =
        make_matrix(rng, 7, {NONADDITIVE, ADDITIVE, STEP_MATRIX, NONADDITIVE}, {3, 4, 3, 2}, 10);
    load(m, random_tree_text(rng, 7, false) + " * " + random_tree_text(rng, 7, true) + ";");
    for (int d : {'-', '+'}) {
        int all = 0, chosen = 0;
        for (int t = 0; t < trees_in_mem; ++t) {
            std::vector<int32_t> tree = stored_tree(t);
            for (int c = 0; c < nc; ++c) {
                int n = counted(d, c, 1, 2, tree);
                all += n;
                if (t == 1 && (c == 1 || c == 3)) chosen += n;
            }
        }
        std::string printed;
        EXPECT_EQ(counts_of("/ / 0 1;", d, &printed), all);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(counts_of("1 / 1 3 / [ 0 ] [ 1 ];", d, &printed), chosen);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(xfrom, nullptr) << "the request's memory is given back";
    }
}

}  // namespace
