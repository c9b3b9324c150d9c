// Clip steps and join fit under implied weights, and the Sankoff clip costs. Plan: on random
// rows of every block, clip_steps_iw lowers exactly the counters of the empty packed fields and
// saves their fit; the wide continuation does the same over the other blocks, so that the fit
// left plus the saving is the fit before, and joining back at the same place (ins_fit_iw) gives
// that fit again; ins_fit_iw is the counters' fit plus the gain of the join, in and out of a
// search; the two uncalled 2-bit counter routines; then save_presplit_steps and
// clip_cost_sankoff on a small tree with clusters, under implied and linear weights and for a
// clipped terminal; the complex fit change that is zero for an unchanged count; and on real
// matrices under implied weighting, ins_fit_iw of a subtree joined to every branch of the
// remaining tree equals tree_score of the joined tree.
#include "data/costs.h"
#include "data/data.h"
#include "packed_score_support.h"
#include "unpacked_state.h"
#include <gtest/gtest.h>
#include <climits>
#include <memory>

namespace zem::test {
namespace {

constexpr int NODES = 8;

// The fit of the counters as they stand (asymmetric Sankoff slots from numpist when asked).
double counters_fit(const unpacked_state& st, bool presplit) {
    double fit = 0;
    for (int s = 0; s < num_packed_chars; ++s) fit += indcc[s].weight * st.fitf_[indcc[s].steps];
    for (int i = 0; i < nc16; ++i)
        fit += indcc[st.slot16(i)].weight * st.fitf_[indcc[st.slot16(i)].steps];
    for (int i = 0; i < nc32; ++i)
        fit += indcc[st.slot32(i)].weight * st.fitf_[indcc[st.slot32(i)].steps];
    for (int k = 0; k < num_sankoff_chars; ++k) {
        const indcc_rec& r = indcc[unpacked_state::san_slot(k)];
        const double n = presplit && r.asymmetric ? numpist[k] : r.steps;
        fit += r.weight * unpacked_state::g(n, r.set_code);
    }
    for (int i = 0; i < num_cont; ++i)
        fit += contcodes[i].weight * unpacked_state::g(contcodes[i].steps, 1000);
    return fit;
}

std::vector<int32_t> counters() {
    std::vector<int32_t> v;
    for (int s = 0; s < totnc; ++s) v.push_back(indcc[s].steps);
    for (int i = 0; i < num_cont; ++i) v.push_back(contcodes[i].steps);
    return v;
}

bool packed_empty(const unpacked_state& st, const uint32_t* x, const uint32_t* y, int s) {
    return (st.rows.get(x, s) & st.rows.get(y, s)) == 0;
}

TEST(ClipStepsIw, PackedWordsLowerTheCountersOfEmptyFields) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        unpacked_state st(all_blocks(), NODES, false, seed + 300);
        const uint32_t* x = pem[1].set[0];
        const uint32_t* y = pem[4].set[3];
        auto before = counters();
        clip_set_words = x;
        branch_set_words = y;
        eval_cost = 99;
        clip_steps_iw();
        double saved = 0;
        for (int s = 0; s < num_packed_chars; ++s) {
            const int e = packed_empty(st, x, y, s) ? 1 : 0;
            ASSERT_EQ(indcc[s].steps, before[s] - e) << "slot " << s;
            if (e) saved += indcc[s].weight * (st.fitf_[before[s]] - st.fitf_[before[s] - 1]);
        }
        for (int s = num_packed_chars; s < totnc; ++s) ASSERT_EQ(indcc[s].steps, before[s]);
        EXPECT_NEAR(eval_cost, saved, 1e-12);
    }
    // Sets that meet in every field remove nothing.
    unpacked_state st(all_blocks(), NODES, false, 1);
    auto before = counters();
    clip_set_words = branch_set_words = pem[2].set[0];
    clip_steps_iw();
    EXPECT_EQ(eval_cost, 0);
    EXPECT_EQ(counters(), before);
}

TEST(ClipStepsIw, ClipThenRejoinAtTheSamePlaceGivesTheFitBack) {
    for (int asym = 0; asym < 2; ++asym)
        for (unsigned seed = 1; seed <= 40; ++seed) {
            unpacked_state st(all_blocks(), NODES, asym, seed + 500 + 100 * asym);
            std::vector<int32_t> base(static_cast<size_t>(num_sankoff_chars), -1);
            numpistbas = base.data();
            engine_in_search = 1;  // the asymmetric counts also go to numpistbas
            const int c = 1 + st.gen() % 3, v = 4 + st.gen() % 4;
            const double fit_before = counters_fit(st, false);
            auto before = counters();
            auto cc = st.costs(unpacked_state::node_side(c, 0, 0, 0),
                               unpacked_state::node_side(v, 3, 2, 2));
            clip_set_words = pem[c].set[0];
            branch_set_words = pem[v].set[3];
            clip_steps_iw();
            clip_steps_iw_wide(c, v);
            const double saved = eval_cost;
            for (int i = 0; i < nc16; ++i)
                EXPECT_EQ(indcc[st.slot16(i)].steps, before[st.slot16(i)] - cc.f16[i]);
            for (int i = 0; i < nc32; ++i)
                EXPECT_EQ(indcc[st.slot32(i)].steps, before[st.slot32(i)] - cc.f32[i]);
            for (int k = 0; k < num_sankoff_chars; ++k) {
                const indcc_rec& r = indcc[unpacked_state::san_slot(k)];
                EXPECT_EQ(r.steps, before[unpacked_state::san_slot(k)] - cc.san[k]);
                const int slot = unpacked_state::san_slot(k);
                const bool disjoint =
                    !(st.rows.get(pem[c].set[0], slot) & st.rows.get(pem[v].set[3], slot));
                EXPECT_EQ(base[k], r.asymmetric && disjoint ? r.steps : -1) << k;
            }
            for (int i = 0; i < num_cont; ++i)
                EXPECT_EQ(contcodes[i].steps, before[totnc + i] - cc.cont[i]);
            EXPECT_NEAR(counters_fit(st, false) + saved, fit_before, 1e-9);
            engine_in_search = 0;
            EXPECT_NEAR(ins_fit_iw(c, v), fit_before, 1e-9);
            numpistbas = nullptr;
        }
}

TEST(ClipStepsIw, JoinFitIsTheCountersFitPlusTheGainOfTheJoin) {
    for (int asym = 0; asym < 2; ++asym)
        for (unsigned seed = 1; seed <= 40; ++seed) {
            unpacked_state st(all_blocks(), NODES, asym, seed + 900 + 100 * asym);
            std::vector<int32_t> presplit(static_cast<size_t>(num_sankoff_chars));
            for (auto& p : presplit) p = static_cast<int32_t>(st.gen() % 30);
            numpist = presplit.data();
            const int c = 1 + st.gen() % 3, v = 4 + st.gen() % 4;
            for (int in_search = 0; in_search < 2; ++in_search) {
                engine_in_search = in_search;
                const uint32_t* x = pem[c].set[in_search ? 3 : 0];
                const uint32_t* y = pem[v].set[3];
                double packed_gain = 0;
                for (int s = 0; s < num_packed_chars; ++s)
                    if (packed_empty(st, x, y, s))
                        packed_gain += indcc[s].weight *
                                       (st.fitf_[indcc[s].steps + 1] - st.fitf_[indcc[s].steps]);
                eval_bound = EVAL_NO_BOUND;
                eval_cost = 0;
                unpacked_ins_cost_iw_fixed(c, v, 0);
                ASSERT_EQ(eval_done, 1);
                const double want = counters_fit(st, in_search) + packed_gain + eval_cost;
                EXPECT_NEAR(ins_fit_iw(c, v), want, 1e-9) << "seed " << seed;
            }
            engine_in_search = 0;
        }
}

TEST(ClipStepsIw, TwoBitCounterRoutines) {
    std::mt19937 gen(4);
    for (int trial = 0; trial < 20; ++trial) {
        uint32_t a[3], b[3];
        for (int w = 0; w < 3; ++w) a[w] = gen(), b[w] = gen();
        std::vector<int32_t> n(48, 5);
        lower_counters_2bit(a, b, 3, n.data());
        for (int s = 0; s < 48; ++s) {
            const uint32_t f = ((a[s / 16] & b[s / 16]) >> (2 * (s % 16))) & 3u;
            EXPECT_EQ(n[s], f ? 5 : 4) << s;
        }
        raise_counters_2bit(a, b, 3, n.data());
        EXPECT_EQ(n, std::vector<int32_t>(48, 5));
    }
}

// A tree of four taxa in packed numbering: root 4 over 0 and 5, 5 over 1 and 6, 6 over 2
// and 3; clusters {5, 1}, {6, 2, 3} and {0} (the root holds the cluster count). Three Sankoff
// characters, the first and the third asymmetric.
class SankoffClip : public ::testing::Test {
protected:
    void SetUp() override {
        block_sizes b;
        b.san32 = 3;
        st_ = std::make_unique<unpacked_state>(b, 7, true, 77);
        saved_ntax_ = ntax;
        ntax = 4;
        lef[4] = 0, rig[4] = 5, lef[5] = 1, rig[5] = 6, lef[6] = 2, rig[6] = 3;
        isinclu_ = {2, 0, 1, 1, 3, 0, 1};
        asym_ = {0, 2};
        onclip_.assign(static_cast<size_t>(totnc), 0);
        for (int k = 0; k < 3; ++k) onclip_[unpacked_state::san_slot(k)] = 1 + k;
        steps_ = {7, 3, 12};
        for (int k = 0; k < 3; ++k) indcc[unpacked_state::san_slot(k)].steps = steps_[k];
        lookup_.assign(7, std::vector<int32_t>(3));
        lookdn_.assign(7, std::vector<int32_t>(3));
        for (int u = 0; u < 7; ++u)
            for (int k = 0; k < 3; ++k) {
                lookup_[u][k] = 10 + static_cast<int32_t>(st_->gen() % 20);
                lookdn_[u][k] = static_cast<int32_t>(st_->gen() % 10);
            }
        clust_.assign(3, std::vector<int32_t>(3, -5));
        rcc_.resize(7);
        for (int u = 0; u < 7; ++u) rcc_[u] = 0.5 * u - 1;
        crc_.assign(3, 1e10);
        base_.assign(3, -1);
        presplit_.assign(3, -1);
        list_.assign(7, -1);
        for (int u = 0; u < 7; ++u) up_ptr_.push_back(lookup_[u].data());
        for (int u = 0; u < 7; ++u) dn_ptr_.push_back(lookdn_[u].data());
        for (int q = 0; q < 3; ++q) cl_ptr_.push_back(clust_[q].data());
        saved_ = {isinclu, asymlist32, onclip_lendiff, cliclalist, numpistbas, presplitsteps};
        saved_rows_ = {lookup_indcost, lookdn_indcost, numpistclust};
        saved_rcc_ = {root_change_cost, cluster_root_change_cost};
        saved_n_ = {numasym16, numasym32, maxclustnum, track_asym_indcosts};
        saved_dovodu_ = dovodu;
        isinclu = isinclu_.data();
        asymlist32 = asym_.data();
        numasym16 = 0;
        numasym32 = 2;
        onclip_lendiff = onclip_.data();
        cliclalist = list_.data();
        numpistbas = base_.data();
        presplitsteps = presplit_.data();
        lookup_indcost = up_ptr_.data();
        lookdn_indcost = dn_ptr_.data();
        numpistclust = cl_ptr_.data();
        root_change_cost = rcc_.data();
        cluster_root_change_cost = crc_.data();
        maxclustnum = 3;
        track_asym_indcosts = 0;
    }
    void TearDown() override {
        isinclu = saved_[0], asymlist32 = saved_[1], onclip_lendiff = saved_[2];
        cliclalist = saved_[3], numpistbas = saved_[4], presplitsteps = saved_[5];
        lookup_indcost = saved_rows_[0], lookdn_indcost = saved_rows_[1];
        numpistclust = saved_rows_[2];
        root_change_cost = saved_rcc_[0], cluster_root_change_cost = saved_rcc_[1];
        numasym16 = saved_n_[0], numasym32 = saved_n_[1], maxclustnum = saved_n_[2];
        track_asym_indcosts = saved_n_[3];
        dovodu = saved_dovodu_;
        ntax = saved_ntax_;
        st_.reset();
    }
    double g(int32_t x, int k) const {
        return unpacked_state::g(std::max(0, x), indcc[unpacked_state::san_slot(k)].set_code);
    }

    std::unique_ptr<unpacked_state> st_;
    std::vector<int32_t> isinclu_, asym_, onclip_, steps_, base_, presplit_, list_;
    std::vector<std::vector<int32_t>> lookup_, lookdn_, clust_;
    std::vector<int32_t*> up_ptr_, dn_ptr_, cl_ptr_;
    std::vector<double> rcc_, crc_;
    std::vector<int32_t*> saved_;
    std::vector<int32_t**> saved_rows_;
    std::vector<double*> saved_rcc_;
    std::vector<int> saved_n_;
    unsigned char saved_dovodu_ = 0;
    int saved_ntax_ = 0;
    const std::vector<int> subtree_ = {5, 1, 6, 2, 3};
};

TEST_F(SankoffClip, PresplitStepsCopyTheCounters) {
    for (int track = 0; track < 2; ++track) {
        track_asym_indcosts = track;
        presplit_.assign(3, -1);
        numpist = nullptr;
        save_presplit_steps();
        EXPECT_EQ(base_, steps_);
        EXPECT_EQ(presplit_, track ? steps_ : std::vector<int32_t>(3, -1));
        EXPECT_EQ(numpist, numpistbas);
    }
}

TEST_F(SankoffClip, ImpliedWeightsRerootEveryNodeOfTheSubtree) {
    dovodu = 1;
    auto up = lookup_;
    clip_cost_sankoff(5);
    EXPECT_EQ(base_, steps_);
    std::vector<std::vector<int32_t>> least(3, std::vector<int32_t>(3, INT32_MAX));
    std::vector<double> crc(3, 1e10);
    for (int u : subtree_) {
        const int q = isinclu_[u];
        double change = 0;
        for (int k : {0, 2}) {
            const int32_t s = up[u][k] - lookdn_[5][k] + steps_[k];
            EXPECT_EQ(lookup_[u][k], s) << u << " " << k;
            least[q][k] = std::min(least[q][k], s);
            change += indcc[unpacked_state::san_slot(k)].weight * (g(s, k) - g(steps_[k], k));
        }
        EXPECT_EQ(lookup_[u][1], up[u][1]);  // symmetric: untouched
        EXPECT_NEAR(rcc_[u], change, 1e-12) << u;
        crc[q] = std::min(crc[q], change);
    }
    EXPECT_EQ(clust_, least);  // the cluster outside the subtree keeps INT32_MAX
    EXPECT_EQ(crc_, crc);
    EXPECT_EQ(rcc_[0], -1);  // outside the subtree
}

TEST_F(SankoffClip, LinearWeightsTakeTheClipDifferenceOffFirst) {
    dovodu = 0;
    auto up = lookup_;
    auto rcc = rcc_;
    clip_cost_sankoff(5);
    std::vector<std::vector<int32_t>> least(3, std::vector<int32_t>(3, INT32_MAX));
    std::vector<double> crc(3, 1e10);
    for (int u : subtree_) {
        const int q = isinclu_[u];
        for (int k : {0, 2}) {
            const int32_t s = up[u][k] - (1 + k) - lookdn_[5][k] + steps_[k];
            EXPECT_EQ(lookup_[u][k], s) << u << " " << k;
            least[q][k] = std::min(least[q][k], s);
        }
        crc[q] = std::min(crc[q], rcc[u]);
    }
    EXPECT_EQ(rcc_, rcc);  // written by the re-optimization under linear weights
    EXPECT_EQ(clust_, least);
    EXPECT_EQ(crc_, crc);
    EXPECT_EQ(base_, steps_);
}

TEST_F(SankoffClip, ClippedTerminalOnlyCopiesTheCounters) {
    for (int iw = 0; iw < 2; ++iw) {
        dovodu = static_cast<unsigned char>(iw);
        base_.assign(3, -1);
        auto up = lookup_;
        auto cl = clust_;
        clip_cost_sankoff(1);
        EXPECT_EQ(base_, steps_);
        EXPECT_EQ(lookup_, up);
        EXPECT_EQ(clust_, cl);
        EXPECT_EQ(crc_, std::vector<double>(3, 1e10));
    }
}

TEST(ComplexRerootFit, UnchangedCountGivesNoChange) {
    EXPECT_EQ(complex_reroot_fit_change(7.5, 7.5, 1, 3, 3, 1.2), 0.0);
    EXPECT_EQ(complex_reroot_fit_change(8, 8, 1, 3, 3, 1), 0.0);
    // From 4 to 10 steps, base 1, divisor 3: h goes from 1 to 3.
    EXPECT_NEAR(complex_reroot_fit_change(4, 10, 1, 3, 3, 1), 3 * (3.0 / 6 - 1.0 / 4), 1e-12);
}

// The pieces of a clip scored on real data: the remaining tree (final sets everywhere) and the
// clipped subtree scored as a tree of its own whose root stands for the clipped node; the
// counters then hold the steps of both pieces, as the swappers keep them.
class JoinFitOnRealData : public PackedScoreBase,
                          public ::testing::WithParamInterface<const char*> {
protected:
    // "wide": a small matrix whose nonadditive characters of nine and ten states take 32-bit
    // fields beside a few binary ones; every other name is a matrix of tests/oracle.
    static std::string read_case(const std::string& name) {
        if (name != "wide") return read_oracle(name, 3);
        dovodu = 1;
        konk = 3;
        std::mt19937 r(5);
        const int taxa = 24;
        std::vector<std::string> rows(taxa);
        for (int t = 0; t < taxa; ++t) {
            std::string& row = rows[static_cast<size_t>(t)];
            for (int c = 0; c < 6; ++c) row += static_cast<char>('0' + (r() % 2));
            // Every state in two taxa or more, so that none is taken out as uninformative.
            row += static_cast<char>('0' + t % 10);
            row += static_cast<char>('0' + (t * 7 + 3) % 9);
        }
        discrete(test::rows_text(8, rows));
        return "";
    }
    // Counters as a scoring starts them.
    static std::vector<int32_t> start_counters() {
        std::vector<int32_t> v;
        for (int s = 0; s < totnc; ++s)
            v.push_back(indcc[s].base_steps - indcc[s].min_steps +
                        (s < non_sankoff_chars ? get_steps_offset() : 0));
        for (int j = 0; j < num_cont; ++j)
            v.push_back(contcodes[j].base_steps - contcodes[j].min_steps);
        return v;
    }
    static void set_counters(const std::vector<int32_t>& v) {
        for (int s = 0; s < totnc; ++s) indcc[s].steps = v[static_cast<size_t>(s)];
        for (int j = 0; j < num_cont; ++j) contcodes[j].steps = v[static_cast<size_t>(totnc + j)];
    }

    // Scores the two pieces of tree p without clipped node c (ancestor not the root).
    void score_pieces(const tree_vec& p, int c, const std::vector<char>& in_sub, tree_vec& rest) {
        const int a = p[c];
        std::vector<int32_t> sub_steps;
        if (c >= ntax) {
            tree_vec sub(p.size(), 0);
            sub[ntax] = p[ntax];
            for (int u = 0; u < hinod; ++u)
                if (in_sub[u] && u != c) sub[u] = p[u] == c ? ntax : p[u];
            tree_score(sub.data(), 1);
            sub_steps = counters();
            // The subtree's root values belong to c.
            std::copy_n(pem[ntax].set[0], char_cells, pem[c].set[0]);
            for (int k = 0; k < num_sankoff_chars; ++k)
                std::copy_n(wkcostmat[ntax].row[0][k], indcc[unpacked_state::san_slot(k)].states,
                            wkcostmat[c].row[0][k]);
            if (num_cont) std::copy_n(contmat[ntax].set[0], num_cont, contmat[c].set[0]);
        }
        rest = p;
        for (int u = 0; u < hinod; ++u)
            if (in_sub[u] && u < ntax) rest[u] = 0;
        for (int u = 0; u < hinod; ++u)
            if (u != ntax && u != c && p[u] == a) rest[u] = p[a];
        tree_score(rest.data(), 2);
        for (int t = 0; t < ntax; ++t)
            if (rest[t] && !in_sub[t]) {
                if (nc8) finalpass_node(t);
                if (have_unpacked) finalpass_node_wide(t);
            }
        if (c >= ntax) {
            std::vector<int32_t> v = counters(), base = start_counters();
            for (size_t i = 0; i < v.size(); ++i) v[i] += sub_steps[i] - base[i];
            set_counters(v);
        }
    }
};

TEST_P(JoinFitOnRealData, JoinFitIsTheImpliedFitOfTheJoinedTree) {
    ASSERT_EQ(read_case(GetParam()), "");
    ASSERT_EQ(pack_for_search(), "");
    // The pieces are scored as rooted trees of their own: no root restrictions.
    for (int s = 0; s < totnc; ++s) indcc[s].ancestral = 0;
    engine_in_search = 0;
    std::mt19937 rng(23);
    int checked = 0;
    for (int tree = 0; tree < 2; ++tree) {
        tree_vec p = packed(random_tree(rng));
        for (int c = 1; c < hinod && checked < 400; c += 5) {
            if (c == ntax || p[c] == ntax) continue;
            std::vector<char> in_sub(static_cast<size_t>(hinod), 0);
            for (int u = 0; u < hinod; ++u)
                for (int x = u; x != ntax && x < hinod && u != ntax; x = p[x])
                    if (x == c) in_sub[u] = 1;
            const int a = p[c];
            for (int v = 0; v < hinod; ++v) {
                if (v == ntax || v == a || in_sub[v]) continue;
                tree_vec rest;
                score_pieces(p, c, in_sub, rest);
                if (v < ntax && !rest[v]) continue;
                const double fit = ins_fit_iw(c, v);
                tree_vec joined = rest;
                joined[a] = rest[v];
                joined[v] = a;
                for (int u = 0; u < hinod; ++u)
                    if (in_sub[u]) joined[u] = p[u];
                EXPECT_NEAR(fit, tree_score(joined.data(), 1), 1e-9)
                    << "clip " << c << " onto " << v;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Oracle, JoinFitOnRealData,
                         ::testing::Values("asher_nonadditive", "wide", "oleary_sankoff",
                                           "dikow_asymmetric", "mixed_continuous"));

}  // namespace
}  // namespace zem::test
