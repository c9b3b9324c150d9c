// Pruning, agreement subtrees and resolutions against brute forces on random trees of 4 to 10
// taxa, binary and with polytomies, related (a taxon moved, groups collapsed) or not. Plan:
// agreement subtrees: every subset of taxa, largest first, agrees when every listed tree
// restricted to it has the same groups; "+" finds the largest size, "+*" stores exactly the
// largest agreeing subsets, "!", "+!" and "+!*" give agreeing subsets no larger. Pruning:
// every gain "prunnelsen =2 &" and "pruncom =2 &" list equals the new groups a brute-force
// strict (combinable component) consensus of the trees without those taxa has inside the
// polytomy, and no pruning of one or two branches that gains more than its parts is missed.
// "resols": the trees of each resolution group resolve the polytomy alike, and no two groups
// alike. Pairs of binary trees of up to 40 taxa: the size phangorn's mast gives.
#include "consensus/consensus.h"
#include "consensus/prune_taxa.h"
#include "data/data.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

using mask = uint64_t;
using cluster_set = std::set<mask>;

int bits(mask m) { return __builtin_popcountll(m); }
mask one(int t) { return mask{1} << t; }

// Random groups of the taxa in s: splits into two parts (three or four with polytomies).
void random_split(mask s, std::mt19937& rng, int polytomy_percent, cluster_set& out) {
    std::vector<int> taxa;
    for (int t = 0; t < 64; ++t)
        if (s & one(t)) taxa.push_back(t);
    if (taxa.size() < 2) return;
    if (s != 0 && taxa.size() >= 2) out.insert(s);
    if (taxa.size() == 2) return;
    int k = 2;
    if (static_cast<int>(rng() % 100) < polytomy_percent)
        k = std::min<int>(static_cast<int>(taxa.size()), 3 + static_cast<int>(rng() % 2));
    std::shuffle(taxa.begin(), taxa.end(), rng);
    std::vector<mask> parts(static_cast<size_t>(k), 0);
    for (size_t i = 0; i < taxa.size(); ++i)
        parts[i < static_cast<size_t>(k) ? i : rng() % k] |= one(taxa[i]);
    for (mask p : parts) random_split(p, rng, polytomy_percent, out);
}

// The clusters of a tree of all n taxa (the root's taken out).
cluster_set random_tree(int n, std::mt19937& rng, int polytomy_percent) {
    cluster_set c;
    mask all = (one(n) - 1);
    random_split(all, rng, polytomy_percent, c);
    c.erase(all);
    return c;
}

// Taxon t moved beside taxon u, and some groups collapsed.
cluster_set related_tree(const cluster_set& base, int n, std::mt19937& rng, int collapse_percent) {
    cluster_set out;
    mask all = one(n) - 1;
    int t = static_cast<int>(rng() % n), u = static_cast<int>(rng() % n);
    for (mask g : base) {
        mask h = g;
        if (t != u) {
            h &= ~one(t);
            if (g & one(u)) h |= one(t);
        }
        if (bits(h) >= 2 && h != all) out.insert(h);
    }
    if (t != u && bits(one(t) | one(u)) == 2 && n > 2) out.insert(one(t) | one(u));
    cluster_set kept;
    for (mask g : out)
        if (static_cast<int>(rng() % 100) >= collapse_percent) kept.insert(g);
    return kept;
}

std::string tree_text(const cluster_set& c, mask s) {
    std::vector<mask> children;
    mask covered = 0;
    // Maximal groups strictly inside s.
    for (auto it = c.begin(); it != c.end(); ++it) {
        mask g = *it;
        if (g == s || (g & ~s) || (g & covered)) continue;
        bool maximal = true;
        for (mask h : c)
            if (h != s && h != g && (h & ~s) == 0 && (h & g) == g) maximal = false;
        if (maximal) {
            children.push_back(g);
            covered |= g;
        }
    }
    for (int t = 0; t < 64; ++t)
        if ((s & one(t)) && !(covered & one(t))) children.push_back(one(t));
    if (bits(s) == 1) return "T" + std::to_string(__builtin_ctzll(s));
    std::string out = "(";
    for (size_t i = 0; i < children.size(); ++i) out += (i ? " " : "") + tree_text(c, children[i]);
    return out + ")";
}

std::string prune_data_text(int n) {
    std::string s = "xread 1 " + std::to_string(n);
    for (int t = 0; t < n; ++t) s += " T" + std::to_string(t) + " 0";
    return s + " ; ";
}

// Clusters below each node of a stored tree.
std::vector<mask> node_clusters(const int32_t* tree) {
    std::vector<mask> c(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        c[t] |= one(t);
        for (int a = tree[t];; a = tree[a]) {
            c[a] |= one(t);
            if (a == nt) break;
        }
    }
    return c;
}

cluster_set stored_clusters(int i) {
    std::vector<mask> c = node_clusters(mem_tree[i]);
    cluster_set s;
    for (int v = nt + 1; v < mem_tree[i][nt]; ++v) s.insert(c[v]);
    return s;
}

cluster_set restricted_clusters(const cluster_set& c, mask keep) {
    cluster_set out;
    for (mask g : c) {
        mask h = g & keep;
        if (bits(h) >= 2 && h != keep) out.insert(h);
    }
    return out;
}

bool agree_on(const std::vector<cluster_set>& trees, mask s) {
    cluster_set first = restricted_clusters(trees[0], s);
    for (size_t i = 1; i < trees.size(); ++i)
        if (restricted_clusters(trees[i], s) != first) return false;
    return true;
}

bool contradict(mask a, mask b) { return (a & b) && (a & ~b) && (b & ~a); }

// Groups inside keep of the consensus of the trees restricted to keep.
cluster_set brute_consensus(const std::vector<cluster_set>& trees, mask keep, bool combinable) {
    std::vector<cluster_set> r;
    for (auto& t : trees) r.push_back(restricted_clusters(t, keep));
    cluster_set out;
    if (!combinable) {
        out = r[0];
        for (auto& t : r) {
            cluster_set both;
            for (mask g : out)
                if (t.count(g)) both.insert(g);
            out = both;
        }
        return out;
    }
    for (auto& t : r)
        for (mask g : t) {
            bool ok = true;
            for (auto& u : r)
                for (mask h : u) ok = ok && !contradict(g, h);
            if (ok) out.insert(g);
        }
    return out;
}

struct prune_scope {
    std::string load(int n, const std::vector<cluster_set>& trees) {
        std::string cmds = prune_data_text(n) + "hold 1000; collapse none; tread ";
        mask all = one(n) - 1;
        for (size_t i = 0; i < trees.size(); ++i)
            cmds += (i ? " * " : "") + tree_text(trees[i], all);
        cmds += ";";
        bool ok;
        std::string out = test::run_commands(cmds, &ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
    std::string run(const std::string& cmds) {
        bool ok;
        std::string out = test::run_commands(cmds, &ok);
        EXPECT_TRUE(ok) << cmds << "\n" << out;
        return out;
    }
    ~prune_scope() {
        bool ok;
        test::run_commands("keep 0;", &ok);
        minimpro = 0;
        collapse_consensuses = 1;
    }
};

std::vector<cluster_set> random_set(std::mt19937& rng, int n, bool polytomies) {
    int T = 2 + static_cast<int>(rng() % 4);
    int poly = polytomies ? 30 : 0;
    std::vector<cluster_set> trees;
    bool related = rng() % 3 != 0;
    cluster_set base = random_tree(n, rng, poly);
    for (int i = 0; i < T; ++i)
        trees.push_back(related ? related_tree(base, n, rng, polytomies ? 15 : 0)
                                : random_tree(n, rng, poly));
    if (!polytomies) {
        // Moving a taxon keeps a binary tree binary; collapsing was off.
        for (auto& t : trees)
            while (static_cast<int>(t.size()) < n - 2) t = random_tree(n, rng, 0);
    }
    return trees;
}

int reported_size(const std::string& out) {
    size_t at = out.find("Agreement subtree has ");
    if (at == std::string::npos) return -1;
    return std::atoi(out.c_str() + at + 22);
}

struct agreement_tally {
    int trivial = 0, many = 0;
};

// Runs every form of the agreement-subtree options on the set and checks them against the
// brute force.
void check_agreement_set(prune_scope& scope, int n, const std::vector<cluster_set>& trees,
                         const std::string& label, agreement_tally& tally) {
    scope.load(n, trees);
    int T = static_cast<int>(trees.size());
    ASSERT_EQ(trees_in_mem, T);
    std::vector<cluster_set> stored;
    for (int i = 0; i < T; ++i) stored.push_back(stored_clusters(i));
    mask all = one(n) - 1;
    int best = 0;
    std::set<mask> largest;
    for (mask s = 1; s <= all; ++s) {
        if (bits(s) < best || !agree_on(stored, s)) continue;
        if (bits(s) > best) {
            best = bits(s);
            largest.clear();
        }
        largest.insert(s);
    }
    std::string what = label;
    for (int i = 0; i < T; ++i) what += "\n" + tree_text(stored[i], all);

    std::string out = scope.run("prunnelsen + *;");
    EXPECT_EQ(reported_size(out), best) << what << out;
    std::set<mask> found;
    for (int i = T; i < trees_in_mem; ++i) {
        mask s = node_clusters(mem_tree[i])[nt];
        EXPECT_TRUE(agree_on(stored, s)) << what;
        EXPECT_EQ(restricted_clusters(stored[0], s), stored_clusters(i)) << what;
        found.insert(s);
    }
    EXPECT_EQ(trees_in_mem - T, static_cast<int>(found.size())) << what;
    if (out.find("agreement subtree is trivial") != std::string::npos) {
        // Settled by the bounds alone: one of the largest is stored.
        EXPECT_EQ(found.size(), 1u) << what << out;
        EXPECT_TRUE(found.size() == 1 && largest.count(*found.begin())) << what << out;
        ++tally.trivial;
    } else {
        EXPECT_EQ(found, largest) << what << out;
        tally.many += largest.size() > 1;
    }
    scope.run("keep " + std::to_string(T) + ";");

    for (const char* cmd : {"prunnelsen ! *;", "prunnelsen +! *;", "prunnelsen + ! &;"}) {
        out = scope.run(cmd);
        int size = reported_size(out);
        EXPECT_LE(size, best) << what << cmd << out;
        EXPECT_GE(size, 2) << what << cmd;
        if (trees_in_mem > T) {
            mask s = node_clusters(mem_tree[trees_in_mem - 1])[nt];
            EXPECT_EQ(bits(s), size) << what << cmd;
            EXPECT_TRUE(agree_on(stored, s)) << what << cmd << out;
        }
        scope.run("keep " + std::to_string(T) + ";");
    }
    out = scope.run("prunnelsen +! *;");
    for (int i = T; i < trees_in_mem; ++i) {
        mask s = node_clusters(mem_tree[i])[nt];
        EXPECT_TRUE(agree_on(stored, s)) << what << out;
        EXPECT_EQ(bits(s), reported_size(out)) << what;
    }
    scope.run("keep " + std::to_string(T) + ";");
}

TEST(AgreementSubtreeOracle, RandomSetsMatchBruteForce) {
    prune_scope scope;
    std::mt19937 rng(20240);
    agreement_tally tally;
    for (int round = 0; round < 400; ++round) {
        int n = 4 + static_cast<int>(rng() % 7);
        std::vector<cluster_set> trees = random_set(rng, n, round % 2 == 1);
        check_agreement_set(scope, n, trees, "round " + std::to_string(round), tally);
    }
    // Both outcomes were met.
    EXPECT_GT(tally.trivial, 0);
    EXPECT_GT(tally.many, 10);
}

// Sets where bounds or passes alone would mislead: a root trichotomy whose bounds meet while
// one child, itself an undecided polytomy, is not exact; and root polytomies of binary trees
// that no conflict with the reference tree resolves, for the approximate passes.
TEST(AgreementSubtreeOracle, SettledBoundsAndRootPolytomies) {
    prune_scope scope;
    agreement_tally tally;
    mask x = 0b111, y = 0b111000, z = 0b1111000000;
    cluster_set a{x, 0b11, y, 0b11000, z, 0b11000000, 0b1100000000, x | y};
    cluster_set b{x, 0b11, y, 0b11000, z, 0b101000000, 0b1010000000, y | z};
    check_agreement_set(scope, 10, {a, b}, "undecided child", tally);
    check_agreement_set(scope, 4, {{0b0110, 0b1110}, {}, {0b0011, 0b1100}, {0b0110}},
                        "root polytomies", tally);
    check_agreement_set(scope, 6, {{0b000011, 0b000111}, {0b000011, 0b110000}, {0b001100}},
                        "root polytomies of binary trees", tally);
}

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// Pairs of binary trees of 5 to 40 taxa with the size of their maximum agreement subtree as
// phangorn's mast(rooted = TRUE) gives it (tests/oracle/mast_pairs.*).
TEST(AgreementSubtreeOracle, PhangornMastOfBinaryPairs) {
    prune_scope scope;
    std::string dir = oracle_dir();
    scope.run("proc " + dir + "mast_pairs.dat; collapse none; hold 100; proc [ " + dir +
              "mast_pairs.tre;");
    std::ifstream expected(dir + "mast_pairs.exp");
    ASSERT_TRUE(expected);
    int taxa, size, pair = 0;
    while (expected >> taxa >> size) {
        std::string trees = std::to_string(2 * pair) + " " + std::to_string(2 * pair + 1);
        EXPECT_EQ(reported_size(scope.run("prunnelsen + & " + trees + ";")), size)
            << "pair " << pair << " of " << taxa << " taxa";
        int approx = reported_size(scope.run("prunnelsen ! & " + trees + ";"));
        EXPECT_LE(approx, size);
        EXPECT_GE(approx, 2);
        ++pair;
    }
    EXPECT_EQ(pair, 20);
}

// The prunings a listing reports: per worked node, per pruned set (as taxa), the gain.
using listing = std::map<int, std::map<std::vector<int>, int>>;

listing parse_listing(const std::string& out) {
    listing l;
    std::istringstream in(out);
    std::string line;
    int node = -1;
    while (std::getline(in, line)) {
        if (line.rfind("Node ", 0) == 0) {
            node = std::atoi(line.c_str() + 5);
            l[node];
            continue;
        }
        size_t gained = line.find(" nodes gained)");
        if (line.rfind("    ", 0) != 0 || gained == std::string::npos) continue;
        size_t open = line.find('(');
        std::istringstream members(line.substr(4, open - 4));
        std::vector<int> pruned;
        int x;
        while (members >> x) pruned.push_back(x);
        std::sort(pruned.begin(), pruned.end());
        l[node][pruned] = std::atoi(line.c_str() + open + 1);
    }
    return l;
}

// Returns the number of single and of pair prunings listed.
std::pair<int, int> check_prunings(bool combinable, std::mt19937& rng, int round) {
    prune_scope scope;
    int n = 5 + static_cast<int>(rng() % 6);
    std::vector<cluster_set> trees = random_set(rng, n, round % 2 == 0);
    scope.load(n, trees);
    int T = static_cast<int>(trees.size());
    std::vector<cluster_set> stored;
    for (int i = 0; i < T; ++i) stored.push_back(stored_clusters(i));
    mask all = one(n) - 1;
    std::string what =
        std::string(combinable ? "pruncom" : "prunnelsen") + " round " + std::to_string(round);
    for (int i = 0; i < T; ++i) what += "\n" + tree_text(stored[i], all);
    scope.run(combinable ? "comcomp *;" : "nelsen *;");
    const int32_t* cons = mem_tree[T];
    std::vector<mask> c = node_clusters(cons);
    std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
    for (int x = 0; x < cons[nt]; ++x)
        if (x != nt && (x >= nt || cons[x] != 0))
            children[static_cast<size_t>(cons[x])].push_back(x);
    cluster_set inner;
    for (int v = nt + 1; v < cons[nt]; ++v) inner.insert(c[v]);
    scope.run("keep " + std::to_string(T) + ";");
    std::string out = scope.run(combinable ? "pruncom =2 >0 &;" : "prunnelsen =2 >0 &;");
    listing got = parse_listing(out);
    // The brute-force gains of every single and pair pruning, per worked node.
    std::map<int, std::map<std::vector<int>, int>> gains;
    for (int v = nt; v < cons[nt]; ++v) {
        const std::vector<int>& ch = children[static_cast<size_t>(v)];
        int k = static_cast<int>(ch.size());
        if (k <= 3) continue;
        auto gain = [&](mask pruned) {
            mask keep = c[v] & ~pruned;
            int before = 0;
            for (mask g : inner)
                if ((g & ~c[v]) == 0 && g != c[v] && !(g & pruned)) ++before;
            int after = 0;
            for (mask g : brute_consensus(stored, keep, combinable))
                if ((g & ~keep) == 0) ++after;
            return after - before;
        };
        auto& node_gains = gains[v];
        for (int a : ch) node_gains[{a}] = gain(c[a]);
        if (k - 2 > 2)
            for (int i = 0; i < k; ++i)
                for (int j = i + 1; j < k; ++j)
                    node_gains[{std::min(ch[i], ch[j]), std::max(ch[i], ch[j])}] =
                        gain(c[ch[i]] | c[ch[j]]);
    }
    // The prunings accepted with threshold m: a pair only when it gains more than each of its
    // accepted members.
    auto accepted = [&](int m) {
        listing want;
        for (auto& [v, node_gains] : gains) {
            auto& w = want[v];
            for (auto& [set, g] : node_gains)
                if (set.size() == 1 && g > m) w[set] = g;
            for (auto& [set, g] : node_gains) {
                if (set.size() != 2) continue;
                int sub = 0;
                for (int a : set)
                    if (w.count({a})) sub = std::max(sub, w[{a}]);
                if (g > sub && g > m) w[set] = g;
            }
        }
        return want;
    };
    listing want = accepted(0);
    EXPECT_EQ(got, want) << what << "\n" << out;
    if (want.empty()) {
        EXPECT_NE(out.find("Consensus can't be improved by pruning 2 taxa"), std::string::npos)
            << out;
    }
    // Storing judges every pruning by the plain method: as many trees as prunings accepted.
    for (int m = 0; m <= 2; ++m) {
        int count = 0;
        for (auto& [v, w] : accepted(m)) count += static_cast<int>(w.size());
        std::string cmd = std::string(combinable ? "pruncom" : "prunnelsen") + " =2 >" +
                          std::to_string(m) + " * 0." + std::to_string(T - 1) + ";";
        out = scope.run(cmd);
        EXPECT_EQ(trees_in_mem - T, count) << what << "\n" << cmd << "\n" << out;
        scope.run("keep " + std::to_string(T) + ";");
    }
    std::pair<int, int> listed{0, 0};
    for (auto& [v, w] : want)
        for (auto& [set, g] : w) (set.size() == 1 ? listed.first : listed.second) += 1;
    return listed;
}

// Random sets until some single and some pair prunings were listed.
void run_pruning_oracle(bool combinable, uint32_t seed) {
    std::mt19937 rng(seed);
    int singles = 0, pairs = 0;
    for (int round = 0; round < 300; ++round) {
        auto [one_taxon, two] = check_prunings(combinable, rng, round);
        singles += one_taxon;
        pairs += two;
    }
    EXPECT_GT(singles, 30);
    EXPECT_GT(pairs, 10);
}

TEST(PruningOracle, StrictConsensusGainsMatchBruteForce) { run_pruning_oracle(false, 77); }

TEST(PruningOracle, CombinableConsensusGainsMatchBruteForce) { run_pruning_oracle(true, 78); }

TEST(ResolutionsOracle, GroupsFollowTheResolutions) {
    prune_scope scope;
    std::mt19937 rng(5);
    int several = 0;  // polytomies resolved in more than one way
    for (int round = 0; round < 300; ++round) {
        int n = 5 + static_cast<int>(rng() % 6);
        // Taxon 0 outside every other, as "resols" needs.
        mask rest = (one(n) - 1) & ~one(0);
        int T = 2 + static_cast<int>(rng() % 5);
        std::vector<cluster_set> trees;
        cluster_set base;
        random_split(rest, rng, 20, base);
        for (int i = 0; i < T; ++i) {
            cluster_set t = rng() % 2 ? related_tree(base, n, rng, 20) : cluster_set{};
            if (t.empty()) random_split(rest, rng, 30, t);
            cluster_set clean;
            for (mask g : t)
                if (!(g & one(0)) && bits(g) >= 2) clean.insert(g);
            clean.insert(rest);
            trees.push_back(clean);
        }
        scope.load(n, trees);
        std::vector<cluster_set> stored;
        for (int i = 0; i < T; ++i) stored.push_back(stored_clusters(i));
        scope.run("nelsen *;");
        const int32_t* cons = mem_tree[T];
        std::vector<mask> c = node_clusters(cons);
        std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
        for (int x = 0; x < cons[nt]; ++x)
            if (x != nt && (x >= nt || cons[x] != 0))
                children[static_cast<size_t>(cons[x])].push_back(x);
        int cons_end = cons[nt];
        std::vector<std::vector<int>> kids(children.begin(), children.end());
        scope.run("keep " + std::to_string(T) + ";");
        std::string what = "round " + std::to_string(round);
        for (int i = 0; i < T; ++i) what += "\n" + tree_text(stored[i], one(n) - 1);
        for (int v = nt + 1; v < cons_end; ++v) {
            const std::vector<int>& ch = kids[static_cast<size_t>(v)];
            if (ch.size() <= 2) continue;
            // A tree's resolution: its groups inside v as sets of v's children.
            auto resolution = [&](int i) {
                std::set<std::vector<int>> r;
                for (mask g : stored[static_cast<size_t>(i)]) {
                    if ((g & ~c[v]) || g == c[v]) continue;
                    std::vector<int> members;
                    for (int x : ch)
                        if ((c[x] & g) == c[x]) members.push_back(x);
                    if (members.size() >= 2) r.insert(members);
                }
                return r;
            };
            for (int i = 0; i < trees_in_mem; ++i)
                for (int w = 0; w < treegroupcells; ++w) treegroup[i][w] = 0;
            std::string out = scope.run("resols & [" + std::to_string(v) + "] >0;");
            std::map<std::set<std::vector<int>>, int> group_of;
            int groups = 0, resolved = 0;
            for (int i = 0; i < T; ++i) {
                int g = -1;
                for (int k = 0; k < num_treegroups && g < 0; ++k)
                    if (tree_in_group(i, k)) g = k;
                ASSERT_GE(g, 0) << what << out;
                auto r = resolution(i);
                if (!group_of.count(r)) {
                    group_of[r] = g;
                    ++groups;
                    resolved += !r.empty();
                }
                EXPECT_EQ(group_of[r], g) << what << out;
            }
            std::set<int> distinct;
            for (auto& [r, g] : group_of) distinct.insert(g);
            EXPECT_EQ(static_cast<int>(distinct.size()), groups) << what << out;
            several += resolved > 1;
            std::string tail = "groups (starting at 0)";
            EXPECT_NE(out.find("to " + std::to_string(groups) + " " + tail), std::string::npos)
                << what << out;
            EXPECT_NE(out.find("-tomy       " +
                               std::string(7 - std::to_string(resolved).size(), ' ') +
                               std::to_string(resolved)),
                      std::string::npos)
                << what << out;
        }
    }
    EXPECT_GT(several, 30);
}

}  // namespace
