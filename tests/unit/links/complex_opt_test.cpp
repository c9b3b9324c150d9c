// Complexes on whole trees. Plan: on random matrices of one complex and random rooted trees,
// the final sets of every internal node are exactly the recoded states used by some assignment
// of least cost (found exhaustively from the packed cost table and terminal rows), and
// "recons" lists as many reconstructions as there are such assignments; a complex whose
// members all weigh 0 scores 0 under implied weighting, not NaN. Then complexes whose costs
// depend on the direction of change (a structure absent or present, its dependents inapplicable
// where it is absent; non-additive and additive dependents, weights 1 and 2), 4 to 8 taxa, the
// outgroup lacking the structure or having it, three random trees each: costs between the
// combinations built here from the members' own costs (a dependent arising costs its weight,
// times its least steps when additive; one vanishing costs nothing), and every assignment of
// combinations to the inner nodes scored, the root taking only the outgroup's combinations when
// the outgroup lacks the structure (which then arises inside the tree). "length" is the least of
// them; "iternucrecs" lists exactly the least ones and the final sets hold exactly the
// combinations they use; "ienum" scores the least over all rooted trees (counted here, the
// count checked against the enumeration on the three trees) and every tree it keeps has it; the
// steps "vlinks !" calls no homoplasy are no more.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "test_support.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

class ComplexOpt : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        test::discrete_cells();
    }
    void TearDown() override {
        dovodu = 0;
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
    }
    static std::string run(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
};

// A matrix of one complex: member 0 decides whether members 1 and 2 apply.
std::string random_case(std::mt19937& gen, int ntax) {
    std::string text = "xlinks=3; xread 3 " + std::to_string(ntax) + " ";
    for (int t = 0; t < ntax; ++t) {
        char a = "01"[gen() % 2];
        std::string row(1, a);
        for (int m = 1; m < 3; ++m) row += a == '0' ? '-' : "01?"[gen() % 3];
        text += "t" + std::to_string(t) + " " + row + " ";
    }
    return text + "; xlinks 0:0 < 1 - > < 2 - >; ";
}

// A random rooted tree with taxon 0 as the root's first child, as parentheses.
std::string random_tree(std::mt19937& gen, int ntax) {
    std::vector<std::string> rest;
    for (int t = 1; t < ntax; ++t) rest.push_back("t" + std::to_string(t));
    while (rest.size() > 1) {
        size_t i = gen() % rest.size();
        std::string a = rest[i];
        rest.erase(rest.begin() + static_cast<long>(i));
        size_t j = gen() % rest.size();
        std::string b = rest[j];
        rest.erase(rest.begin() + static_cast<long>(j));
        rest.push_back("(" + a + " " + b + ")");
    }
    return "(t0 " + rest[0] + ")";
}

// Every assignment of recoded states to the internal nodes, with the terminals at their
// cheapest compatible states; calls visit(cost, states) for each.
void each_assignment(const int32_t* tree,
                     const std::function<void(int64_t, const std::vector<int>&)>& visit) {
    const xnuc_rec& x = xnuc[0];
    const int S = x.num_states, used = tree[nt];
    std::vector<int> internal;
    for (int n = nt; n < used; ++n) internal.push_back(n);
    std::vector<int> at(static_cast<size_t>(nodz), -1);
    std::vector<int> pick(internal.size(), 0);
    for (;;) {
        for (size_t i = 0; i < internal.size(); ++i) at[static_cast<size_t>(internal[i])] = pick[i];
        bool allowed = true;
        if (x.root_flag > 1 && xcost_matrix[0][outgroup][at[static_cast<size_t>(nt)]] != 0)
            allowed = false;
        if (allowed) {
            int64_t cost = 0;
            for (int n = 0; n < used; ++n) {
                if (n == nt || (n < nt && !tree[n])) continue;
                const int a = at[static_cast<size_t>(tree[n])];
                if (n >= nt) {
                    cost += x.cost_rows[a][at[static_cast<size_t>(n)]];
                    continue;
                }
                int64_t best = NUC_IMPOSSIBLE;
                for (int s = 0; s < S; ++s)
                    if (!xcost_matrix[0][n][s]) best = std::min<int64_t>(best, x.cost_rows[a][s]);
                cost += best;
            }
            visit(cost, at);
        }
        size_t i = 0;
        while (i < pick.size() && ++pick[i] == S) pick[i++] = 0;
        if (i == pick.size()) break;
    }
}

TEST_F(ComplexOpt, FinalSetsAndReconstructionsMatchExhaustiveAssignments) {
    std::mt19937 gen(6309);
    int checked = 0;
    for (int round = 0; round < 12; ++round) {
        const int ntax = 4 + static_cast<int>(gen() % 3);
        std::string data = random_case(gen, ntax);
        std::string tree = random_tree(gen, ntax);
        SCOPED_TRACE(data + tree);
        run(data + "tread " + tree + ";");
        prepare_optimization();
        int32_t* t = get_tree(0);
        full_tree_score_final(t);
        const xnuc_rec& x = xnuc[0];
        int64_t least = INT64_MAX;
        each_assignment(t, [&](int64_t c, const std::vector<int>&) { least = std::min(least, c); });
        EXPECT_EQ(least - x.new_state_steps, static_cast<int64_t>(score_in_all_nuclei));
        std::vector<std::set<int>> used(static_cast<size_t>(nodz));
        int count = 0;
        each_assignment(t, [&](int64_t c, const std::vector<int>& at) {
            if (c != least) return;
            ++count;
            for (int n = nt; n < t[nt]; ++n)
                used[static_cast<size_t>(n)].insert(at[static_cast<size_t>(n)]);
        });
        for (int n = nt; n < t[nt]; ++n) {
            std::set<int> final_set;
            for (int s = 0; s < x.num_states; ++s)
                if ((xmatrix[0][n][s >> 5] >> (s & 31)) & 1u) final_set.insert(s);
            EXPECT_EQ(final_set, used[static_cast<size_t>(n)]) << "node " << n;
        }
        std::string out = run("recons 0 / 0;");
        int listed = 0;
        for (size_t p = out.find(", reconstruction "); p != std::string::npos;
             p = out.find(", reconstruction ", p + 1))
            ++listed;
        EXPECT_GT(count, 0);
        EXPECT_EQ(listed, count);
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(ComplexOpt, ZeroWeightComplexScoresNothingUnderImpliedWeights) {
    run("xlinks=3; xread 3 5 a 0-- b 100 c 111 d 110 e 101 ; xlinks 0:0 < 1 - > < 2 - >; "
        "tread (a (b (c (d e))));");
    for (int c = 0; c < 3; ++c) charcodes[c].weight = 0;
    dovodu = 1;
    prepare_optimization();
    ASSERT_EQ(inappnucs, 1);
    EXPECT_EQ(xnuc[0].total_weight, 0);
    double score = full_tree_score(get_tree(0));
    EXPECT_FALSE(std::isnan(score));
    EXPECT_EQ(score, 0.0);
    ram_unlock(&opttag);
}

// Direction-dependent complexes against an enumeration built apart from the program: the
// costs between combinations come from the members' own costs, not from the packed table.

constexpr int64_t NO_LEAST = int64_t{1} << 40;

// One complex: member 0 says whether the structure is there, the others describe it.
struct complex_case {
    int ntax = 0;
    bool outgroup_lacks = false;
    std::vector<int> states;                 // per member, its states (member 0: 2)
    std::vector<bool> additive;              // per member
    std::vector<int> weight;                 // per member
    std::vector<std::string> rows;           // per taxon, one symbol per member: 0-9, '?' or '-'
    std::vector<std::vector<int>> combos;    // the combinations, -1 for inapplicable
    std::vector<std::vector<int64_t>> cost;  // cost[from][to], from at the ancestor's end
    std::vector<uint32_t> fits;  // per taxon, the combinations its cells allow (as bits)

    std::string commands() const {
        const int m = static_cast<int>(states.size());
        std::string text = "xlinks=3; xread " + std::to_string(m) + " " + std::to_string(ntax);
        for (int t = 0; t < ntax; ++t)
            text += " t" + std::to_string(t) + " " + rows[static_cast<size_t>(t)];
        text += " ;";
        for (int c = 1; c < m; ++c) {
            if (additive[static_cast<size_t>(c)]) text += " ccode + " + std::to_string(c) + ";";
        }
        for (int c = 0; c < m; ++c)
            if (weight[static_cast<size_t>(c)] != 1)
                text += " ccode /" + std::to_string(weight[static_cast<size_t>(c)]) + " " +
                        std::to_string(c) + ";";
        // Every combination of the dependents' states, seen or not (no compaction).
        text += " xlinks & 0; xlinks 0:0";
        for (int c = 1; c < m; ++c) text += " < " + std::to_string(c) + " - >";
        return text + " ; ";
    }
};

complex_case draw_case(std::mt19937& gen, int ntax, bool outgroup_lacks) {
    complex_case k;
    k.ntax = ntax;
    k.outgroup_lacks = outgroup_lacks;
    // Dependents: one of two to four states, or two of two (at most five combinations, so
    // that every assignment of eight taxa's inner nodes can be counted).
    k.states = {2};
    if (gen() % 3 == 0) {
        k.states.push_back(2);
        k.states.push_back(2);
    } else {
        k.states.push_back(2 + static_cast<int>(gen() % 3));
    }
    const int m = static_cast<int>(k.states.size());
    for (int c = 0; c < m; ++c) {
        k.additive.push_back(c > 0 && k.states[static_cast<size_t>(c)] > 2 && gen() % 2);
        k.weight.push_back(1 + static_cast<int>(gen() % 2));
    }
    // Every dependent shows each of its states in some taxon that has the structure, the
    // outgroup lacks it or has it as asked, and so does some other taxon.
    for (bool done = false; !done;) {
        k.rows.assign(static_cast<size_t>(ntax), "");
        std::vector<std::set<int>> seen(static_cast<size_t>(m));
        for (int t = 0; t < ntax; ++t) {
            std::string& row = k.rows[static_cast<size_t>(t)];
            const bool present = t == 0 ? !outgroup_lacks : gen() % 3 != 0;
            if (t > 0 && gen() % 9 == 0) {
                row = "?" + std::string(static_cast<size_t>(m - 1), '-');
                continue;
            }
            row = present ? "1" : "0";
            for (int c = 1; c < m; ++c) {
                if (!present) {
                    row += '-';
                } else if (t > 0 && gen() % 8 == 0) {
                    row += '?';
                } else {
                    const int s = static_cast<int>(
                        gen() % static_cast<unsigned>(k.states[static_cast<size_t>(c)]));
                    row += static_cast<char>('0' + s);
                    seen[static_cast<size_t>(c)].insert(s);
                }
            }
        }
        // Some terminal of the ingroup lacks the structure.
        done = false;
        for (int t = 1; t < ntax; ++t) done = done || k.rows[static_cast<size_t>(t)][0] == '0';
        for (int c = 1; c < m; ++c)
            done = done && static_cast<int>(seen[static_cast<size_t>(c)].size()) ==
                               k.states[static_cast<size_t>(c)];
    }
    // The combinations: absent, then every combination of the dependents' states.
    k.combos.push_back(std::vector<int>(static_cast<size_t>(m), -1));
    k.combos[0][0] = 0;
    std::vector<int> at(static_cast<size_t>(m), 0);
    at[0] = 1;
    for (;;) {
        k.combos.push_back(at);
        int c = m - 1;
        while (c > 0 && ++at[static_cast<size_t>(c)] == k.states[static_cast<size_t>(c)])
            at[static_cast<size_t>(c--)] = 0;
        if (c == 0) break;
    }
    const size_t S = k.combos.size();
    // A change of member c from a to b (a or b -1: inapplicable): nothing when it vanishes;
    // arising, its weight, times its least steps (its states less one) when additive.
    auto member_cost = [&](int c, int a, int b) -> int64_t {
        const int64_t w = k.weight[static_cast<size_t>(c)];
        if (a == b || b < 0) return 0;
        if (!k.additive[static_cast<size_t>(c)]) return w;
        if (a < 0) return w * (k.states[static_cast<size_t>(c)] - 1);
        return w * std::abs(b - a);
    };
    k.cost.assign(S, std::vector<int64_t>(S, 0));
    for (size_t i = 0; i < S; ++i)
        for (size_t j = 0; j < S; ++j)
            for (int c = 0; c < m; ++c)
                k.cost[i][j] += member_cost(c, k.combos[i][static_cast<size_t>(c)],
                                            k.combos[j][static_cast<size_t>(c)]);
    // A "?" or "-" cell allows any state and inapplicability alike; a state only itself.
    for (int t = 0; t < ntax; ++t) {
        uint32_t f = 0;
        for (size_t s = 0; s < S; ++s) {
            bool ok = true;
            for (int c = 0; c < m && ok; ++c) {
                const char cell = k.rows[static_cast<size_t>(t)][static_cast<size_t>(c)];
                ok =
                    cell == '?' || cell == '-' || k.combos[s][static_cast<size_t>(c)] == cell - '0';
            }
            if (ok) f |= 1u << s;
        }
        k.fits.push_back(f);
    }
    return k;
}

// The states the root may take: only the outgroup's combinations when it lacks the structure.
uint32_t root_states(const complex_case& k) {
    return k.outgroup_lacks ? k.fits[0] : (1u << k.combos.size()) - 1;
}

// Children of every node of an ancestor vector (terminals 0..nt-1, root nt).
std::vector<std::vector<int>> children_of(const std::vector<int32_t>& tree, int ntax) {
    std::vector<std::vector<int>> kids(tree.size());
    for (int v = 0; v < static_cast<int>(tree.size()); ++v)
        if (v != ntax) kids[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    return kids;
}

// Every assignment of combinations to the inner nodes (a terminal taking its cheapest allowed
// combination from its parent's): the least cost and the assignments that have it, as
// combinations per inner node (nodes ntax.. in order).
struct enumeration {
    int64_t least = NO_LEAST;
    std::set<std::vector<int>> best;
};
enumeration enumerate_assignments(const complex_case& k, const std::vector<int32_t>& tree) {
    const int n = k.ntax, S = static_cast<int>(k.combos.size());
    const std::vector<std::vector<int>> kids = children_of(tree, n);
    std::vector<std::vector<int64_t>> leaf(static_cast<size_t>(n),
                                           std::vector<int64_t>(static_cast<size_t>(S), NO_LEAST));
    for (int t = 0; t < n; ++t)
        for (int a = 0; a < S; ++a)
            for (int s = 0; s < S; ++s)
                if ((k.fits[static_cast<size_t>(t)] >> s) & 1u)
                    leaf[static_cast<size_t>(t)][static_cast<size_t>(a)] =
                        std::min(leaf[static_cast<size_t>(t)][static_cast<size_t>(a)],
                                 k.cost[static_cast<size_t>(a)][static_cast<size_t>(s)]);
    std::vector<int> order{n};  // inner nodes, parents first
    for (size_t i = 0; i < order.size(); ++i)
        for (int c : kids[static_cast<size_t>(order[i])])
            if (c >= n) order.push_back(c);
    const int inner = static_cast<int>(tree.size()) - n;
    std::vector<int> at(static_cast<size_t>(inner), -1);
    enumeration e;
    const uint32_t roots = root_states(k);
    std::function<void(size_t, int64_t)> place = [&](size_t i, int64_t sum) {
        if (i == order.size()) {
            if (sum < e.least) {
                e.least = sum;
                e.best.clear();
            }
            if (sum == e.least) e.best.insert(at);
            return;
        }
        const int v = order[i];
        for (int s = 0; s < S; ++s) {
            if (v == n && !((roots >> s) & 1u)) continue;
            int64_t add = v == n ? 0
                                 : k.cost[static_cast<size_t>(at[static_cast<size_t>(
                                       tree[static_cast<size_t>(v)] - n)])][static_cast<size_t>(s)];
            for (int c : kids[static_cast<size_t>(v)])
                if (c < n) add += leaf[static_cast<size_t>(c)][static_cast<size_t>(s)];
            at[static_cast<size_t>(v - n)] = s;
            place(i + 1, sum + add);
        }
    };
    place(0, 0);
    return e;
}

// The least cost on a tree by the usual count from the terminals down (for all trees at once,
// where assignments would be too many).
int64_t least_by_count(const complex_case& k, const std::vector<int32_t>& tree) {
    const int n = k.ntax, S = static_cast<int>(k.combos.size());
    const std::vector<std::vector<int>> kids = children_of(tree, n);
    std::function<std::vector<int64_t>(int)> below = [&](int v) {
        std::vector<int64_t> row(static_cast<size_t>(S), 0);
        if (v < n) {
            for (int s = 0; s < S; ++s)
                if (!((k.fits[static_cast<size_t>(v)] >> s) & 1u))
                    row[static_cast<size_t>(s)] = NO_LEAST;
            return row;
        }
        for (int c : kids[static_cast<size_t>(v)]) {
            const std::vector<int64_t> sub = below(c);
            for (int s = 0; s < S; ++s) {
                int64_t m = NO_LEAST;
                for (int t = 0; t < S; ++t)
                    m = std::min(m, k.cost[static_cast<size_t>(s)][static_cast<size_t>(t)] +
                                        sub[static_cast<size_t>(t)]);
                row[static_cast<size_t>(s)] += m;
            }
        }
        return row;
    };
    const std::vector<int64_t> root = below(n);
    int64_t least = NO_LEAST;
    for (int s = 0; s < S; ++s)
        if ((root_states(k) >> s) & 1u) least = std::min(least, root[static_cast<size_t>(s)]);
    return least;
}

// Every rooted binary tree with taxon 0 beside the rest, as ancestor vectors.
void each_rooted_tree(int n, const std::function<void(const std::vector<int32_t>&)>& visit) {
    std::vector<int32_t> tree(static_cast<size_t>(2 * n - 1), 0);
    tree[0] = n;
    tree[1] = n;
    std::function<void(int)> add = [&](int taxon) {
        if (taxon == n) {
            visit(tree);
            return;
        }
        const int fresh = n + taxon - 1;  // the node the new taxon's branch hangs from
        for (int v = 1; v < fresh; ++v) {
            if (v == n || (v < n && v >= taxon)) continue;
            const int up = tree[static_cast<size_t>(v)];
            tree[static_cast<size_t>(fresh)] = up;
            tree[static_cast<size_t>(v)] = fresh;
            tree[static_cast<size_t>(taxon)] = fresh;
            add(taxon + 1);
            tree[static_cast<size_t>(v)] = up;
            tree[static_cast<size_t>(taxon)] = 0;
        }
    };
    add(2);
}

// The numbers of a line "      0     14     14     13" of the length table.
std::vector<int64_t> length_row(const std::string& out) {
    std::vector<int64_t> values;
    const size_t at = out.find("Tree lengths");
    if (at == std::string::npos) return values;
    // The heading "             0      1      2" comes first; the values are the last such row.
    static const std::regex row("\\n +0((?: +[0-9]+)+) *(?=\\n)");
    const std::string tail = out.substr(at);
    std::string last;
    for (std::sregex_iterator m(tail.begin(), tail.end(), row), end; m != end; ++m)
        last = (*m)[1].str();
    std::stringstream in(last);
    for (int64_t v; in >> v;) values.push_back(v);
    return values;
}

TEST_F(ComplexOpt, DirectionalCostsMatchEveryAssignmentAndEveryTree) {
    std::mt19937 gen(8411);
    int cases = 0, reconstructions = 0;
    for (int round = 0; round < 10; ++round) {
        const int ntax = 4 + round % 5;
        const bool lacks = round % 2 == 0;
        const complex_case k = draw_case(gen, ntax, lacks);
        std::vector<std::string> trees;
        for (int i = 0; i < 3; ++i) trees.push_back(random_tree(gen, ntax));
        SCOPED_TRACE(k.commands() + " " + trees[0] + " " + trees[1] + " " + trees[2]);
        const std::string out = run(k.commands() + "vlinks !; tread " + trees[0] + " * " +
                                    trees[1] + " * " + trees[2] + "; length;");
        ASSERT_EQ(inappnucs, 1);

        // The program's combinations and costs are those built here (its numbering mapped);
        // "length", the final sets and every reconstruction, tree by tree.
        const int S = static_cast<int>(k.combos.size());
        std::vector<int> ours(static_cast<size_t>(S), -1);  // program's state -> ours
        const std::vector<int64_t> lengths = length_row(out);
        ASSERT_EQ(lengths.size(), 3u) << out;
        for (int i = 0; i < 3; ++i) {
            prepare_optimization();
            const xnuc_rec& x = xnuc[0];
            ASSERT_EQ(x.num_states, S);
            for (int s = 0; s < S; ++s) {
                std::vector<int> row(x.member_states[s], x.member_states[s] + x.num_members);
                const auto found = std::find(k.combos.begin(), k.combos.end(), row);
                ASSERT_NE(found, k.combos.end()) << "state " << s;
                ours[static_cast<size_t>(s)] = static_cast<int>(found - k.combos.begin());
            }
            for (int s = 0; s < S; ++s)
                for (int t = 0; t < S; ++t)
                    ASSERT_EQ(x.cost_rows[s][t],
                              k.cost[static_cast<size_t>(ours[static_cast<size_t>(s)])]
                                    [static_cast<size_t>(ours[static_cast<size_t>(t)])])
                        << s << "->" << t;
            EXPECT_EQ(x.root_flag > 1, lacks);
            int32_t* anc = get_tree(i);
            const std::vector<int32_t> tree(anc, anc + 2 * ntax - 1);
            const enumeration e = enumerate_assignments(k, tree);
            EXPECT_EQ(lengths[static_cast<size_t>(i)], e.least) << "tree " << i;
            EXPECT_EQ(least_by_count(k, tree), e.least) << "tree " << i;
            full_tree_score_final(anc);
            for (int v = ntax; v < 2 * ntax - 1; ++v) {
                std::set<int> final_set, used;
                for (int s = 0; s < S; ++s)
                    if ((xmatrix[0][v][s >> 5] >> (s & 31)) & 1u)
                        final_set.insert(ours[static_cast<size_t>(s)]);
                for (const std::vector<int>& a : e.best)
                    used.insert(a[static_cast<size_t>(v - ntax)]);
                EXPECT_EQ(final_set, used) << "tree " << i << " node " << v;
            }
            const int members = x.num_members;
            ram_unlock(&opttag);
            // Each reconstruction as the members' states at every inner node.
            std::string body = "macro=; var: st[" + std::to_string(members) + " " +
                               std::to_string(2 * ntax) + "]; iternucrecs " + std::to_string(i) +
                               " 0 st; quote R";
            for (int v = ntax; v < 2 * ntax - 1; ++v)
                for (int c = 0; c < members; ++c)
                    body += " 'st[" + std::to_string(c) + " " + std::to_string(v) + "]'";
            const std::string listed = run(body + "; endrecs macro-;");
            std::set<std::vector<int>> got;
            int count = 0;
            std::stringstream lines(listed);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("R ", 0) != 0) continue;
                std::stringstream in(line.substr(2));
                std::vector<int> rec;
                for (int v = ntax; v < 2 * ntax - 1; ++v) {
                    std::vector<int> at_node;
                    for (int c = 0; c < members; ++c) {
                        double value = 0;
                        in >> value;
                        at_node.push_back(value < 0 ? -1 : static_cast<int>(value));
                    }
                    const auto found = std::find(k.combos.begin(), k.combos.end(), at_node);
                    rec.push_back(
                        found == k.combos.end() ? -1 : static_cast<int>(found - k.combos.begin()));
                }
                got.insert(rec);
                ++count;
            }
            EXPECT_EQ(count, static_cast<int>(e.best.size())) << "tree " << i;
            EXPECT_EQ(got, e.best) << "tree " << i;
            reconstructions += count;
        }

        // The search: the least over all trees, and every tree kept has it.
        int64_t least = NO_LEAST;
        each_rooted_tree(ntax, [&](const std::vector<int32_t>& t) {
            least = std::min(least, least_by_count(k, t));
        });
        const std::string found = run("ienum;");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(found, m, std::regex("trees found, score ([0-9]+)")))
            << found;
        EXPECT_EQ(std::stoll(m[1]), least);
        for (int i = 0; i < trees_in_mem; ++i) {
            int32_t* anc = get_tree(i);
            EXPECT_EQ(least_by_count(k, std::vector<int32_t>(anc, anc + 2 * ntax - 1)), least)
                << "kept tree " << i;
        }
        // The steps of no homoplasy are no more than the least length.
        ASSERT_TRUE(std::regex_search(out, m, std::regex("([0-9]+) steps is no homoplasy"))) << out;
        EXPECT_LE(std::stoll(m[1]), least);
        EXPECT_GE(std::stoll(m[1]), 1);
        wipe_data();
        xlinks_allowed = 0;
        ++cases;
    }
    EXPECT_EQ(cases, 10);
    EXPECT_GT(reconstructions, 30);
}

}  // namespace

// Under extended implied weighting a complex takes one concavity from all its members'
// entries: here member 1 of b ("?" with wings present) covers both states and is missing,
// the 14 other entries (the inapplicable ones included) informative.
TEST_F(ComplexOpt, ExtendedWeightingGivesAComplexOneConcavityFromItsEntries) {
    run("vodu=3; xlinks=3; xread 4 5 a 0--0 b 1?00 c 1110 d 1101 e 1011 ; "
        "xlinks 0:0 < 1 - > < 2 - >; xvodu (=0.5;");
    ASSERT_EQ(inappnucs, 1);
    const double k = concavity_for_weight_ratio(3, 14.5 / 14);
    EXPECT_NEAR(xnuc[0].informative_ratio, 14 / 14.5, 1e-12);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(multik_userk[c], k) << c;
    EXPECT_NE(multik_userk[3], k);
    multik_missfactor = 0.5;
    xdovodu_stat = multik_is_on = 0;
}
