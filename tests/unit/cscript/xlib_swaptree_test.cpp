// swaptree() of the script library against independent move enumerators: on random binary
// trees of 5 to 9 taxa, the distinct trees it shows a callback, compared as split sets, are
// the TBR neighbours of tests/unit/search/tree_moves.h (type 2) and those of a rooted SPR
// enumerator written here (types 0 and 1: the outgroup kept in place, or free).
#include "random_tree.h"
#include "search/tree_moves.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace zem {
namespace {

using split_set = std::set<uint32_t>;

// The splits of a tree given as a parent map (any numbering; nodes hanging from -1 or from
// nothing are out; unary nodes repeat their child's cluster): each as the side without
// terminal 0, those with 2 to n - 2 terminals.
split_set splits_of(const std::vector<int>& parent, int root, int n) {
    const uint32_t all = (1u << n) - 1;
    std::vector<uint32_t> cluster(parent.size(), 0);
    for (int x = 0; x < n; ++x)
        for (int v = x; v >= 0; v = v == root ? -1 : parent[static_cast<size_t>(v)]) cluster[static_cast<size_t>(v)] |= 1u << x;
    split_set out;
    for (size_t v = 0; v < parent.size(); ++v) {
        if (static_cast<int>(v) == root) continue;
        uint32_t c = cluster[v];
        if (c & 1u) c = all & ~c;
        int k = __builtin_popcount(c);
        if (k >= 2 && k <= n - 2) out.insert(c);
    }
    return out;
}

split_set splits_of_vector(const std::vector<int32_t>& t) {
    std::vector<int> parent(t.begin(), t.begin() + t[static_cast<size_t>(nt)]);
    return splits_of(parent, nt, nt);
}

// The moves swaptree is to make of SPR types 0 and 1 on a rooted tree: each node but the
// root (and, keeping the outgroup, not the outgroup) is cut with the branch above it and
// joined, by a new node, to the branch above any node outside its subtree but the root and
// its former ancestor (keeping the outgroup, not the outgroup's branch either). The former
// ancestor is left in place: a node with one child keeps its child's cluster.
std::set<split_set> part_spr_trees(const std::vector<int32_t>& t, bool keep_outgroup) {
    const int count = t[static_cast<size_t>(nt)];
    std::set<split_set> out;
    for (int x = 0; x < count; ++x) {
        if (x == nt || (keep_outgroup && x == outgroup)) continue;
        std::vector<bool> below(static_cast<size_t>(count), false);
        for (int v = 0; v < count; ++v) {
            if (v == nt) continue;
            for (int w = v; w != nt; w = t[static_cast<size_t>(w)])
                if (w == x) below[static_cast<size_t>(v)] = true;
        }
        for (int d = 0; d < count; ++d) {
            if (d == nt || below[static_cast<size_t>(d)] || d == t[static_cast<size_t>(x)]) continue;
            if (keep_outgroup && d == outgroup) continue;
            std::vector<int> parent(t.begin(), t.begin() + count);
            parent.push_back(parent[static_cast<size_t>(d)]);  // the new node, count
            parent[static_cast<size_t>(d)] = count;
            parent[static_cast<size_t>(x)] = count;
            out.insert(splits_of(parent, nt, nt));
        }
    }
    return out;
}

std::set<split_set> tbr_trees(const std::vector<int32_t>& t) {
    std::set<split_set> out;
    for (const auto& m : test::unrooted_neighbours(t, true)) out.insert(splits_of_vector(m));
    return out;
}

// The trees swaptree showed: every call prints tree 0 as gettree() gives it.
std::set<split_set> swaptree_trees(const std::string& dir, int type, int* calls) {
    const std::string script = dir + "/swap.c", shown = dir + "/shown.txt";
    std::ofstream(script) << "#include \"library_x.h\"\nint v[64]; FILE *f;\n"
                             "int show(int c, int r, int d) { int i; gettree(v, 0); fprintf(f, \"T\");\n"
                             "  for (i = 0; i < 2 * Ntax - 1; i++) fprintf(f, \" %d\", v[i]);\n"
                             "  fprintf(f, \"\\n\"); return 1; }\n"
                             "int main() { f = fopen(\""
                          << shown << "\", \"w\"); swaptree(\"show\", 0, " << type
                          << "); fclose(f); return 0; }\n";
    bool ok = false;
    test::run_commands("runc " + script + ";", &ok);
    EXPECT_TRUE(ok);
    std::ifstream out(shown);
    std::set<split_set> trees;
    std::string line;
    *calls = 0;
    while (std::getline(out, line)) {
        if (line.rfind("T ", 0) != 0) continue;
        std::istringstream in(line.substr(2));
        std::vector<int32_t> t;
        int32_t x;
        while (in >> x) t.push_back(x);
        trees.insert(splits_of_vector(t));
        ++*calls;
    }
    return trees;
}

TEST(XlibSwaptree, DistinctTreesEqualTheMoveEnumerators) {
    char dir[] = "/tmp/xlib_swapXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::mt19937 rng(52);
    for (int n = 5; n <= 9; ++n) {
        std::string text = "xread 2 " + std::to_string(n) + "\n";
        for (int i = 0; i < n; ++i) text += "t" + std::to_string(i) + " 0" + std::to_string(i % 2) + "\n";
        bool ok = false;
        test::run_commands(text + ";\nhold 10;\ntread (t0 (t1 (t2 (t3 t4))));\n", &ok);
        ASSERT_TRUE(ok);
        for (int rep = 0; rep < 3; ++rep) {
            std::vector<int32_t> t = test::random_binary_tree(rng);
            for (int v = 0; v < nodz; ++v) mem_tree[0][v] = t[static_cast<size_t>(v)];
            trees_in_mem = 1;
            const split_set base = splits_of_vector(t);
            for (int type = 0; type < 3; ++type) {
                SCOPED_TRACE("taxa " + std::to_string(n) + ", tree " + std::to_string(rep) +
                             ", type " + std::to_string(type));
                int calls = 0;
                std::set<split_set> shown = swaptree_trees(dir, type, &calls);
                std::set<split_set> want = type == 2 ? tbr_trees(t) : part_spr_trees(t, type == 0);
                want.erase(base);
                shown.erase(base);
                EXPECT_GT(calls, 0);
                EXPECT_EQ(shown, want);
                // every way out leaves tree 0 as it was given
                EXPECT_TRUE(std::equal(t.begin(), t.end(), mem_tree[0]));
            }
        }
    }
    std::remove((std::string(dir) + "/swap.c").c_str());
    std::remove((std::string(dir) + "/shown.txt").c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace zem
