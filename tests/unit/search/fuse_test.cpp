// Tree fusing. Plan: on the oracle matrices under equal, class, individual and implied weights,
// with wide fields, Sankoff (symmetric and asymmetric), state trees and continuous characters,
// for random pairs of trees that share clades resolved differently, the replacement score of
// every shared clade equals the full score of the tree exchange_clade builds, and a clade
// replaced by itself gives the tree's own score; count_exchangeable_groups counts the groups
// with enough consensus children off the root; a pair fusing never gives a worse tree than
// its target under the default rules and changes nothing for identical trees; fuse_trees on a
// set keeps the original trees, adds trees that score what it returns, and with no rounds
// gives back the set's best score; with complexes of linked characters (equal and implied
// weights) every replacement score again equals the exchanged tree's full score.
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "engine/packed_score_support.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "links/links.h"
#include "search/fuse.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include <random>

using namespace zem;

namespace {

class Fuse : public test::PackedScoreBase {
protected:
    void TearDown() override {
        fuseminfork = 3;
        choose_bestonly = fusetakequals = fuse_repeat = fusereroots = 0;
        fuseswapit = fusebeststart = 1;
        PackedScoreBase::TearDown();
    }

    std::vector<test::tree_vec> prepare(const char* matrix, double k, test::weighting w) {
        EXPECT_EQ(read_oracle(matrix, k), "");
        set_weights(w);
        EXPECT_EQ(pack_for_search(), "");
        return {};
    }

    // A random tree in packed numbering and a copy changed by a few random nearest-neighbour
    // interchanges, so that the two share clades that they resolve differently.
    static std::pair<test::tree_vec, test::tree_vec> tree_pair(std::mt19937& rng, int moves) {
        test::tree_vec a = packed(random_tree(rng));
        test::tree_vec b = a;
        for (int done = 0, tries = 0; done < moves && tries < 1000; ++tries) {
            const int v =
                ntax + 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - ntax - 1));
            const int p = b[v];
            int s = -1, c = -1;
            for (int u = 0; u < hinod; ++u) {
                if (u == ntax) continue;
                if (b[u] == p && u != v) s = u;
                if (b[u] == v && (c < 0 || rng() % 2)) c = u;
            }
            if (s <= 0 || c < 0) continue;
            b[c] = p;
            b[s] = v;
            ++done;
        }
        return {a, b};
    }

    struct trial {
        int a, b, rep;
        double replacement;
    };

    // Every non-root group of the pair's consensus: the target's clade, the source's clade
    // and the replacement score, with both trees prepared as a pair fusing prepares them.
    static std::vector<trial> trials(test::tree_vec& target, test::tree_vec& source,
                                     double* reference, std::vector<int32_t>& sizes_b) {
        const uint64_t h = static_cast<uint64_t>(hinod);
        char* mark = ram_low_mark();
        int32_t* guide = ram_low_array<int32_t>(h);
        int32_t* list = ram_low_array<int32_t>(h);
        int32_t* reps = ram_low_array<int32_t>(h);
        std::vector<int32_t> sizes_a(h, 1);
        sizes_b.assign(h, 1);
        const int kept_nt = nt, kept_nodz = nodz, kept_collapse = collapse_consensuses;
        nt = ntax;
        nodz = hinod;
        collapse_consensuses = 0;
        int32_t* pair[2] = {target.data(), source.data()};
        strict_consensus(pair, guide, 2, nullptr, nullptr, 0);
        nt = kept_nt;
        nodz = kept_nodz;
        collapse_consensuses = kept_collapse;
        clear_fuse_terminal_records();
        fuse_step_offset = get_steps_offset();
        for (int t = 0; t < ntax; ++t) tnodsize[t] = 1;
        fuse_steps = fuse_steps_b;
        fuse_indsteps = fuse_indsteps_b;
        contfuse_steps = contfuse_steps_b;
        contfuse_indsteps = contfuse_indsteps_b;
        nucfuse_indsteps = nucfuse_indsteps_b;
        prepare_fuse_steps(source.data(), 1, sizes_b.data());
        fuse_steps = fuse_steps_a;
        fuse_indsteps = fuse_indsteps_a;
        contfuse_steps = contfuse_steps_a;
        contfuse_indsteps = contfuse_indsteps_a;
        nucfuse_indsteps = nucfuse_indsteps_a;
        *reference = prepare_fuse_steps(target.data(), 0, sizes_a.data());
        for (int t = 0; t < ntax; ++t) sizes_a[t] = sizes_b[t] = 1;
        const int end = list_consensus_groups(guide, list, reps);
        std::vector<std::pair<int, int>> groups;
        for (int i = 1; i < end; ++i) groups.push_back({reps[list[i]], tnodsize[list[i]]});
        anc_to_lrs(target.data());
        std::vector<trial> out;
        for (auto [rep, size] : groups) {
            int a = target[rep], b = source[rep];
            while (sizes_a[a] < size) a = target[a];
            while (sizes_b[b] < size) b = source[b];
            out.push_back({a, b, rep, clade_replacement_score(a, target.data(), b, source.data())});
        }
        ram_release_low(mark);
        return out;
    }

    // Tree pairs drawn from rng: every clade exchange's predicted score must be the score of
    // the exchanged tree (and, with `self`, a clade replaced by itself gives the tree's own
    // score). Returns the number of exchanges checked.
    static int check_replacements(std::mt19937& rng, int pairs, bool self) {
        int checked = 0;
        for (int pair = 0; pair < pairs; ++pair) {
            auto [target, source] = tree_pair(rng, 2 + pair);
            double reference;
            std::vector<int32_t> sizes_b;
            const std::vector<trial> tried = trials(target, source, &reference, sizes_b);
            EXPECT_NEAR(reference, tree_score(target.data(), 1), 1e-9);
            for (const trial& t : tried) {
                test::tree_vec changed = target;
                exchange_clade(t.b, source.data(), changed.data(), sizes_b.data(), t.rep);
                EXPECT_NEAR(t.replacement, tree_score(changed.data(), 1), 1e-9)
                    << "pair " << pair << ", clade of " << t.rep;
                ++checked;
            }
            if (!self) continue;
            test::tree_vec same = target;
            for (const trial& t : trials(target, same, &reference, sizes_b))
                EXPECT_NEAR(t.replacement, reference, 1e-9) << "clade of " << t.rep;
        }
        return checked;
    }
};

struct weighting_case {
    const char* matrix;
    double k;
    test::weighting w;
};

const weighting_case replacement_cases[] = {
    {"asher_nonadditive", 0, test::weighting::equal},
    {"asher_nonadditive", 0, test::weighting::classes},
    {"asher_nonadditive", 0, test::weighting::individual},
    {"asher_additive", 3, test::weighting::implied},
    {"asher_wide_cells", 0, test::weighting::individual},
    {"asher_wide_cells", 5, test::weighting::implied},
    {"zilla_nonadditive", 0, test::weighting::equal},
    {"zilla_nonadditive", 6.5, test::weighting::implied},
    {"oleary_sankoff", 0, test::weighting::classes},
    {"oleary_sankoff", 4, test::weighting::implied},
    {"dikow_asymmetric", 0, test::weighting::equal},
    {"dikow_cstree", 0, test::weighting::individual},
    {"continuous", 0, test::weighting::classes},
    {"mixed_continuous", 0, test::weighting::equal},
    {"mixed_continuous", 3, test::weighting::implied},
};

TEST_F(Fuse, ReplacementScoreIsTheScoreOfTheExchangedTree) {
    for (const weighting_case& c : replacement_cases) {
        SCOPED_TRACE(std::string(c.matrix) + " k " + std::to_string(c.k));
        prepare(c.matrix, c.k, c.w);
        std::mt19937 rng(29);
        EXPECT_GT(check_replacements(rng, 6, true), 20);
        release_packing();
        wipe_data();
    }
}

TEST_F(Fuse, ExchangeableGroupsAndPairFusing) {
    prepare("zilla_nonadditive", 0, test::weighting::equal);
    std::mt19937 rng(5);
    for (int pair = 0; pair < 8; ++pair) {
        SCOPED_TRACE(pair);
        auto [target, source] = tree_pair(rng, 3 + pair);
        // Identical trees: every shared group has two consensus children, so with a least
        // fork of 3 nothing can be exchanged; two trees differing by a few moves can.
        fuseminfork = 3;
        EXPECT_EQ(count_exchangeable_groups(target.data(), target.data()), 0);
        fuseminfork = 2;
        const int counted = count_exchangeable_groups(target.data(), source.data());
        EXPECT_GT(counted, 0);
        EXPECT_LE(counted, ntax / 2);
        fuseminfork = 2;
        const double before = tree_score(target.data(), 1);
        test::tree_vec fused = target;
        const int applied = fuse_tree_pair(fused.data(), source.data());
        const double after = tree_score(fused.data(), 1);
        if (applied == 0) {
            EXPECT_EQ(fused, target);
        } else {
            EXPECT_LT(after, before);
            EXPECT_TRUE(tree_is_valid(fused.data()));
        }
        // With only the best exchange, at most one clade moves and the tree gets no worse.
        choose_bestonly = 1;
        test::tree_vec best_only = target;
        EXPECT_LE(fuse_tree_pair(best_only.data(), source.data()), 1);
        EXPECT_LE(tree_score(best_only.data(), 1), before);
        choose_bestonly = 0;
        // The source never changes, and a tree fused with itself stays as it was.
        test::tree_vec same = target;
        EXPECT_EQ(fuse_tree_pair(same.data(), target.data()), 0);
        EXPECT_EQ(same, target);
    }
}

TEST_F(Fuse, RoundsKeepTheSetAndAddTreesOfTheScoreReturned) {
    prepare("zilla_nonadditive", 0, test::weighting::equal);
    std::mt19937 rng(11);
    const int n = 4, rounds = 6;
    std::vector<test::tree_vec> storage;
    auto [t0, t1] = tree_pair(rng, 6);
    storage.push_back(t0);
    storage.push_back(t1);
    storage.push_back(tree_pair(rng, 1).second);
    storage.push_back(tree_pair(rng, 1).second);
    for (int i = 0; i < rounds; ++i)
        storage.push_back(test::tree_vec(static_cast<size_t>(hinod), 0));
    std::vector<int32_t*> set;
    for (test::tree_vec& t : storage) set.push_back(t.data());
    std::vector<test::tree_vec> originals(storage.begin(), storage.begin() + n);
    double best_before = 1e10;
    for (int i = 0; i < n; ++i) best_before = std::min(best_before, tree_score(set[i], 1));

    int count = n;
    fuseminfork = 2;
    ranseed = 7;
    EXPECT_EQ(fuse_trees(count, set.data(), 0, 0.0), best_before);
    EXPECT_EQ(count, n);

    fuseswapit = 0;
    const double best = fuse_trees(count, set.data(), rounds, 0.0);
    EXPECT_LE(best, best_before);
    EXPECT_GE(count, n);
    EXPECT_LE(count, n + rounds);
    EXPECT_EQ(fusesdone, rounds);
    double lowest = 1e10;
    for (int i = 0; i < count; ++i) {
        if (i < n) {
            EXPECT_EQ(storage[static_cast<size_t>(i)], originals[static_cast<size_t>(i)]);
        }
        EXPECT_TRUE(tree_is_valid(set[i]));
        lowest = std::min(lowest, tree_score(set[i], 1));
    }
    EXPECT_EQ(lowest, best);

    // A bound the set already meets ends fusing in the first round.
    count = n;
    fuse_trees(count, set.data(), rounds, best_before + 1);
    EXPECT_EQ(fusesdone, 0);
}

// Random data of two complexes (member 0 decides whether 1 and 2 apply, member 3 whether 4
// applies) and a few unlinked characters beside them.
std::string complex_matrix(std::mt19937& gen, int ntax) {
    std::string text = "xlinks=3; xread 8 " + std::to_string(ntax) + " ";
    for (int t = 0; t < ntax; ++t) {
        const char a = "01"[gen() % 2], b = "01"[gen() % 2];
        std::string row(1, a);
        for (int m = 1; m < 3; ++m) row += a == '0' ? '-' : "012?"[gen() % 4];
        row += b;
        row += b == '0' ? '-' : "01"[gen() % 2];
        for (int c = 0; c < 3; ++c) row += "0121"[gen() % 4];
        text += "t" + std::to_string(t) + " " + row + " ";
    }
    return text + "; xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - >; ";
}

TEST_F(Fuse, ReplacementScoresCountComplexesOfLinkedCharacters) {
    std::mt19937 gen(63);
    int checked = 0;
    for (int round = 0; round < 6; ++round) {
        const bool implied = round % 2 == 1;
        dovodu = implied;
        konk = 3;
        data_type = 1;  // plain numbers: "-" is an inapplicable cell
        const std::string data = complex_matrix(gen, 12 + round);
        SCOPED_TRACE(data);
        bool ok;
        const std::string printed = test::run_commands(data, &ok);
        ASSERT_TRUE(ok) << printed;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(inappnucs, 2);
        std::mt19937 rng(29 + round);
        checked += check_replacements(rng, 4, false);
        release_packing();
        wipe_data();
        xlinks_allowed = 0;
    }
    EXPECT_GT(checked, 30);
}

}  // namespace
