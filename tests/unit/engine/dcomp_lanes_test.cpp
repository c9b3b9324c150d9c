// The lanes of the critical-cell searches against the character's own passes. Plan: random
// two-character matrices (polymorphic and missing cells, states the receiver lacks, two cell
// widths) on random trees with nodes of three, four and five children now and then; in each of 64
// lanes some terminals take the giver's cell: every lane's steps and down-pass sets equal those of
// the down pass on the matrix so changed, and whether the final sets of a node and its ancestor
// share a state equals what the final pass leaves (on trees of two or three children per node).
// Then whole comparisons of random pairs of files, both methods, with lanes and without: the same
// output and the same matrix image.
#include "fullopt_support.h"
#include "dcomp/dcomp_lanes.h"
#include "dcomp/dcomp_trees.h"
#include "interp/args.h"
#include "trees/tree_repr.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace zem;

namespace {

class DcompLanes : public test::FullOptBase {
protected:
    void TearDown() override {
        dcomp_lanes_off = false;  // however a test ended
        FullOptBase::TearDown();
        // "dcomp" raises the name size for good; the suites after this one read names at the
        // size a session starts with.
        Namesize = namesize_was_;
    }
    int namesize_was_ = Namesize;
};

const char* const symbols[] = {"0", "1", "2", "3", "?", "[01]", "[12]", "[023]", "0", "1"};

std::string random_cell(std::mt19937& rng, int states) {
    const int pick = static_cast<int>(rng() % 10);
    if (pick < 4) return std::to_string(static_cast<int>(rng() % static_cast<unsigned>(states)));
    return symbols[pick];
}

// A random tree of taxa 0 .. n-1 as nested groups (trichotomies now and then), written with the
// taxon at each place relabelled by `label`; its groups of two or more taxa go to `groups`.
struct shape {
    int taxon = -1;
    std::vector<shape> parts;
};
shape random_shape(std::mt19937& rng, int n, bool wide = false) {
    std::vector<shape> parts(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) parts[static_cast<size_t>(t)].taxon = t;
    while (parts.size() > 1) {
        size_t k = parts.size() >= 3 && rng() % 4 == 0 ? 3 : 2;
        // With `wide`, now and then a node of four or five children.
        if (wide && parts.size() >= 5 && rng() % 5 == 0) k = 4 + rng() % 2;
        shape g;
        for (size_t i = 0; i < k; ++i) {
            const size_t at = rng() % parts.size();
            g.parts.push_back(parts[at]);
            parts.erase(parts.begin() + static_cast<long>(at));
        }
        parts.push_back(g);
    }
    return parts[0];
}
std::string shape_text(const shape& s, const std::vector<int>& label,
                       std::vector<std::vector<int>>* groups, std::vector<int>* below = nullptr) {
    if (s.taxon >= 0) {
        if (below) below->push_back(label[static_cast<size_t>(s.taxon)]);
        return std::to_string(label[static_cast<size_t>(s.taxon)]);
    }
    std::vector<int> mine;
    std::string text = "(";
    for (size_t i = 0; i < s.parts.size(); ++i)
        text += (i ? " " : "") + shape_text(s.parts[i], label, groups, &mine);
    if (groups) groups->push_back(mine);
    if (below) below->insert(below->end(), mine.begin(), mine.end());
    return text + ")";
}

}  // namespace

TEST_F(DcompLanes, StepsAndBranchTestsEqualThePasses) {
    std::mt19937 rng(66);
    int served = 0, wide = 0,
        wide_two = 0;  // cases served, and of them trees of nodes of four or more children
    for (int trial = 0; trial < 160; ++trial) {
        const int n = 4 + static_cast<int>(rng() % 9);
        const int receiver_states = 2 + static_cast<int>(rng() % 3);
        // Every fourth case has two states only (0, 1, missing): the two-state shortcut.
        const bool two = trial % 4 == 1;
        auto cell = [&](int states) {
            return two ? std::string(1, "01?"[rng() % 3]) : random_cell(rng, states);
        };
        std::string text = "2 " + std::to_string(n) + "\n";
        for (int t = 0; t < n; ++t)
            text += std::string(1, static_cast<char>('A' + t)) + " " + cell(receiver_states) +
                    cell(4) + "\n";
        text += ";";
        discrete(text, trial % 3 == 0 ? 1 : 2);
        std::vector<int> taxa(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t) taxa[static_cast<size_t>(t)] = t;
        const std::string tree_text =
            shape_text(random_shape(rng, n, trial % 2 == 1), taxa, nullptr) + ";";
        test::tree_vec t = tree(tree_text.c_str());
        prepare();
        // As a receiving character: the giver's states counted, no two-state shortcut when the
        // giver brings states of its own.
        char_code_rec &r = charcodes[0], &g = charcodes[1];
        r.num_states = std::max(r.num_states, g.num_states);
        if ((g.states_present & ~r.states_present) != 0 || !g.two_state) r.two_state = 0;
        r.states_present |= g.states_present;
        r.fit_flags[fit_flag_uninformative] = 0;
        if (!lanes_serve(0)) continue;
        lane_tree form;
        build_lane_tree(form, t.data());
        ASSERT_TRUE(form.served) << tree_text;
        ++served;
        if (!form.small) ++wide;
        if (!form.small && r.two_state) ++wide_two;
        postorder_nodes(nodlist, t.data());
        lane_fitch lanes(0, 1, {&form});
        std::vector<uint32_t> kept_cells(static_cast<size_t>(n));
        for (int x = 0; x < n; ++x) kept_cells[static_cast<size_t>(x)] = cell_at(x, 0);
        for (int batch = 0; batch < 3; ++batch) {
            lanes.clear();
            std::vector<uint64_t> taken(static_cast<size_t>(n), 0);
            for (int x = 0; x < n; ++x)
                if (rng() % 3 == 0) {
                    taken[static_cast<size_t>(x)] = (static_cast<uint64_t>(rng()) << 32) | rng();
                    lanes.take(x, taken[static_cast<size_t>(x)]);
                }
            uint32_t steps[64];
            lanes.steps(0, steps, ~0ull);
            int node;
            do node = static_cast<int>(rng() % static_cast<unsigned>(t[nt]));
            while (node == nt);
            const int anc = t[node];
            // The final pass is served on trees of two or three children per node only.
            const uint64_t kept = form.small ? lanes.branch_kept(0, node, anc) : 0;
            for (int j = 0; j < 64; ++j) {
                for (int x = 0; x < n; ++x)
                    if ((taken[static_cast<size_t>(x)] >> j) & 1u) set_cell_at(x, 0, cell_at(x, 1));
                chardownpass(t.data(), 0);
                EXPECT_EQ(steps[j], r.scored_steps) << tree_text << " lane " << j << "\n" << text;
                for (int v = nt; v < t[nt]; ++v)
                    EXPECT_EQ(lanes.down_set(0, v, j), cell_at(v, 0))
                        << tree_text << " node " << v << " lane " << j << "\n"
                        << text;
                charuppass(t.data(), 0);
                const bool shared = (cell_at(node, 0) & cell_at(anc, 0)) != 0;
                if (form.small) {
                    EXPECT_EQ(shared, ((kept >> j) & 1u) != 0)
                        << tree_text << " node " << node << " lane " << j << "\n"
                        << text;
                }
                for (int x = 0; x < n; ++x) set_cell_at(x, 0, kept_cells[static_cast<size_t>(x)]);
            }
        }
    }
    EXPECT_GT(served, 100);
    EXPECT_GT(wide, 20);
    EXPECT_GT(wide_two, 5);
}

namespace {

// Two versions of a matrix (the second with some cells changed) whose characters mostly follow
// the groups of one random tree; each file has three trees: that tree with a pair of taxa
// swapped, or not, in the first file, and with one or two pairs swapped in the second. With
// `flat`, the first character is 0 in the first file but for two taxa, and 0 or 1 at random in the
// second: the length method then lists many candidates (20 or more: each size is cut at 12), the
// second file's trees being of another shape. With `wide`, the trees have nodes of four or five
// children now and then (the length method's lanes serve them, the synapomorphy method's do not).
void write_pair(std::mt19937& rng, const std::string& dir, int n, int chars, bool flat, bool wide) {
    const shape tree = random_shape(rng, n, wide);
    std::vector<int> identity(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) identity[static_cast<size_t>(t)] = t;
    std::vector<std::vector<int>> groups;
    shape_text(tree, identity, &groups);
    std::vector<std::vector<std::string>> a(static_cast<size_t>(n),
                                            std::vector<std::string>(static_cast<size_t>(chars)));
    for (int c = 0; c < chars; ++c) {
        const auto& g = groups[rng() % groups.size()];
        for (int t = 0; t < n; ++t)
            a[static_cast<size_t>(t)][static_cast<size_t>(c)] =
                rng() % 5 == 0                                ? random_cell(rng, 3)
                : std::find(g.begin(), g.end(), t) != g.end() ? "1"
                                                              : "0";
    }
    auto b = a;
    for (auto& row : b)
        for (auto& cell : row)
            if (rng() % 6 == 0) cell = random_cell(rng, 4);
    if (flat)
        for (int t = 0; t < n; ++t) {
            a[static_cast<size_t>(t)][0] = t < 2 ? "1" : "0";
            b[static_cast<size_t>(t)][0] = rng() % 2 ? "1" : "0";
        }
    // With `flat`, the second file's trees are of another shape.
    const shape other = flat ? random_shape(rng, n, wide) : tree;
    auto trees = [&](int least_swaps) {
        const shape& base = least_swaps && flat ? other : tree;
        std::string text;
        for (int k = 0; k < 3; ++k) {
            std::vector<int> label = identity;
            const int swaps = least_swaps + static_cast<int>(rng() % 2);
            for (int s = 0; s < swaps; ++s)
                std::swap(label[rng() % static_cast<unsigned>(n)],
                          label[rng() % static_cast<unsigned>(n)]);
            text += (k ? " *\n" : "") + shape_text(base, label, nullptr);
        }
        return text;
    };
    auto write = [&](const char* name, const std::vector<std::vector<std::string>>& m,
                     int least_swaps) {
        std::ofstream f(dir + "/" + name);
        f << "xread\n'" << name << "'\n" << chars << " " << n << "\n";
        for (int t = 0; t < n; ++t) {
            f << "Taxon" << t << " ";
            for (auto& cell : m[static_cast<size_t>(t)]) f << cell;
            f << "\n";
        }
        f << ";\ncnames\n";
        for (int c = 0; c < chars; ++c) f << "{" << c << " char" << c << " s0 s1 s2 s3;\n";
        f << ";\ntread\n" << trees(least_swaps) << "\n;\nproc/;\n";
    };
    write("a.dat", a, 0);
    write("b.dat", b, 1);
}

std::string file_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(DcompLanes, ComparisonsGiveTheSameCellsWithAndWithoutLanes) {
    char dir[] = "/tmp/zem_lanes_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::mt19937 rng(59);
    // Room for every comparison at once: "dcomp" sizes the memory only when it is short.
    bool sized = false;
    test::run_commands("mxram 425;", &sized);
    ASSERT_TRUE(sized);
    int found = 0;
    long most = 0;  // combinations of the longest search
    long in_lanes = 0;  // batches the runs with lanes tried in lanes
    for (int pair = 0; pair < 14; ++pair) {
        write_pair(rng, dir, pair < 12 ? 8 + pair % 8 : 48, 10 + pair % 4, pair >= 12,
                   pair % 3 == 2);
        for (const char* method : {"/1", "/2"}) {
            std::string out[2], image[2];
            for (int off = 0; off < 2; ++off) {
                dcomp_lanes_off = off == 1;
                const long batches = dcomp_lane_batches;
                const std::string d(dir);
                bool ok = false;
                std::filesystem::remove(d + "/out.dat");
                out[off] = test::run_commands("dcomp " + std::string(method) + " " + d +
                                                  "/out.dat " + d + "/a.dat " + d + "/b.dat;",
                                              &ok);
                EXPECT_TRUE(ok) << out[off];
                // From the heading on (the first run of a session sizes the memory).
                out[off] =
                    out[off].substr(std::min(out[off].size(), out[off].find("Combining datasets")));
                image[off] = file_text(d + "/matrix_differences.svg");
                // Without lanes no batch goes through them.
                if (off == 1) EXPECT_EQ(dcomp_lane_batches, batches);
                else in_lanes += dcomp_lane_batches - batches;
            }
            dcomp_lanes_off = false;
            EXPECT_EQ(out[0], out[1]) << "pair " << pair << " " << method;
            EXPECT_EQ(image[0], image[1]) << "pair " << pair << " " << method;
            if (out[0].find("differences critical for tree differences") != std::string::npos)
                ++found;
            const size_t at = out[0].find("evaluated by trying ");
            if (at != std::string::npos) most = std::max(most, std::atol(out[0].c_str() + at + 20));
        }
    }
    EXPECT_GT(found, 6);
    EXPECT_GT(most, 128);
    EXPECT_GT(in_lanes, 14);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
