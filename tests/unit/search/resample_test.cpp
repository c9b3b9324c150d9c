// Resampling, consensus estimation and stability indices.
// Plan:
//  - the four weight generators over Zilla's 1,398 characters with fixed seeds: the deletion
//    share of jackknifing, the unchanged share (101 - 2p)/100 of symmetric resampling with
//    doubling as often as deletion, the Poisson multiples against the rows of the table, the
//    bootstrap's draw total exactly; inactive characters and the multiples of saved weights;
//    under implied weighting, the characters that a set of ambiguous homology keeps in place
//    never lose all weight, except under jackknifing;
//  - landmark data (the 12 ape skulls, one configuration of 8 landmarks): each landmark's
//    weight drawn by itself under the four generators, the configuration's character left
//    alone; with whole configurations sampled, the character drawn and the landmarks left
//    alone; the landmark weights back after every replicate, a run and an error;
//  - the replicate seeds, with and without an increment;
//  - an error inside a replicate of "resample", "qnelsen" and "sibyl" puts back the weights,
//    the user's settings and (for "sibyl") the trees; the next run works;
//  - the replicate text: 600 characters taken, 601 refused without touching the buffer; the
//    buffer shared by the three commands and their default-pending flags;
//  - "sibyl" with a tree without groups and a reference without groups; its indices in range;
//  - against phangorn (tests/oracle/make_resample_oracle.R): "qnelsen [ienum;]" gives exactly
//    the strict consensus of all shortest trees, and the groups of 90 % or more in phangorn's
//    bootstrap have 75 % or more in "resample boot".
#include "clade_support.h"
#include "consensus/resampling_summaries.h"
#include "engine/complex_state.h"
#include "engine/weighting_state.h"
#include "landmarks/landmarks.h"
#include "mult_support.h"
#include "search/ratchet.h"
#include "search/schsup/resample.h"
#include "search/schsup/search_cmds.h"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace zem::test {
namespace {

std::string repo_file(const std::string& rel) { return search_oracle_dir() + "../../" + rel; }

void reset_resample_settings() {
    resample_method = 0;
    resample_weight_generator = sym_weights;
    sym_probability = 33;
    jak_probability = 36;
    resample_replications = 100;
    resample_summaries = 2;
    freq_cutoff = 50;
    gc_cutoff = 0;
    resample_savetrees = 0;
    sym_nozerowt = 0;
    boot_softening = 0;
    for (int& f : replicate_text_default_pending) f = 1;
    allow_all_commands = 0;
}

class ResampleBase : public MultBase {
protected:
    void SetUp() override {
        MultBase::SetUp();
        reset_resample_settings();
    }
    void TearDown() override {
        reset_resample_settings();
        MultBase::TearDown();
    }
    // Runs the text as the command loop does (replicate texts hold semicolons of their own);
    // without ok, a failure fails the test.
    static std::string run(const std::string& text, bool* ok = nullptr) {
        bool fine;
        std::string out = run_commands(text, &fine);
        if (ok)
            *ok = fine;
        else
            EXPECT_TRUE(fine) << text << "\n" << out;
        return out;
    }
    static std::vector<uint32_t> weights() {
        std::vector<uint32_t> w;
        for (int c = 0; c < nc; ++c) w.push_back(charcodes[c].weight);
        return w;
    }
    static void set_weights(const std::vector<uint32_t>& w) {
        for (int c = 0; c < nc; ++c) charcodes[c].weight = w[static_cast<size_t>(c)];
    }
};

// |observed - expected| of a share of n draws, in standard errors.
double standard_errors(double observed, double expected, double n) {
    return std::fabs(observed - expected) / std::sqrt(expected * (1 - expected) / n);
}

class ResampleWeights : public ResampleBase {
protected:
    void SetUp() override {
        ResampleBase::SetUp();
        run_searches("proc " + repo_file("examples/zilla.dat") + ";");
        ASSERT_EQ(nc, 1398);
        // Weights 1 and 3, so that multiples show; the first ten characters inactive.
        for (int c = 0; c < nc; ++c) {
            charcodes[c].weight = c % 7 == 0 ? 3 : 1;
            charcodes[c].active = c >= 10;
        }
        saved = weights();
    }
    void TearDown() override {
        for (int c = 0; c < nc; ++c) {
            charcodes[c].weight = 1;
            charcodes[c].active = 1;
        }
        ResampleBase::TearDown();
    }
    // Runs the generator once per seed 1..20 from the saved weights; calls look(c, factor)
    // for every character, factor being the new weight over the saved one (-1 when the new
    // weight is no multiple of it).
    template <class Look> void draw(void (*generator)(int), int p, Look look) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            set_weights(saved);
            std::srand(seed);
            generator(p);
            for (int c = 0; c < nc; ++c) {
                uint32_t was = saved[static_cast<size_t>(c)], now = charcodes[c].weight;
                look(c, now % was ? -1 : static_cast<int>(now / was));
            }
        }
        set_weights(saved);
    }
    std::vector<uint32_t> saved;
    static constexpr int active = 1388;
};

TEST_F(ResampleWeights, JackknifeDeletesItsShareOfTheActiveCharacters) {
    for (int p : {36, 10}) {
        SCOPED_TRACE(p);
        int deleted = 0, kept = 0;
        draw(jak_weights, p, [&](int c, int factor) {
            if (c < 10) {
                EXPECT_EQ(factor, 1) << "inactive character " << c;
                return;
            }
            ASSERT_TRUE(factor == 0 || factor == 1) << factor;
            (factor ? kept : deleted)++;
        });
        EXPECT_LT(standard_errors(deleted / (20.0 * active), p / 100.0, 20.0 * active), 4);
        std::srand(5);
        jak_weights(p);
        EXPECT_EQ(last_changed_count + last_unchanged_count, active);
        set_weights(saved);
    }
}

TEST_F(ResampleWeights, SymmetricResamplingDoublesAsOftenAsItDeletes) {
    for (int p : {33, 50, 0, 17}) {
        SCOPED_TRACE(p);
        int count[3] = {0, 0, 0};
        draw(sym_weights, p, [&](int c, int factor) {
            if (c < 10) {
                EXPECT_EQ(factor, 1);
                return;
            }
            ASSERT_TRUE(factor >= 0 && factor <= 2) << factor;
            ++count[factor];
        });
        const double n = 20.0 * active, same = (101 - 2 * p) / 100.0;
        if (p == 0) {
            EXPECT_EQ(count[1], n);
            continue;
        }
        EXPECT_LT(standard_errors(count[1] / n, same, n), 4);
        EXPECT_LT(standard_errors(count[0] / n, (1 - same) / 2, n), 4);
        EXPECT_LT(standard_errors(count[2] / n, (1 - same) / 2, n), 4);
    }
    // Halving instead of deleting: 1, 2 and 4 times the saved weight, never 0.
    sym_nozerowt = 1;
    int count[5] = {};
    draw(sym_weights, 33, [&](int c, int factor) {
        if (c < 10) return;
        ASSERT_TRUE(factor == 1 || factor == 2 || factor == 4) << factor;
        ++count[factor];
    });
    EXPECT_LT(standard_errors(count[2] / (20.0 * active), 0.35, 20.0 * active), 4);
}

TEST_F(ResampleWeights, PoissonMultiplesFollowTheRowsOfTheTable) {
    // Softening 0 uses the mean 1; 50 to 69 the mean 4.
    for (int softening : {0, 50, 69}) {
        SCOPED_TRACE(softening);
        boot_softening = softening;
        const int* lim = poisson_lim[softening ? 3 : 0];
        int count[6] = {};
        draw(poisson_weights, 0, [&](int, int factor) {
            ASSERT_TRUE(factor >= 0 && factor <= 5) << factor;
            ++count[factor];
        });
        const double n = 20.0 * nc;  // every character, active or not
        for (int k = 0; k <= 5; ++k) {
            double expected = ((k < 5 ? lim[k] : 1000) - (k ? lim[k - 1] : 0)) / 1000.0;
            EXPECT_LT(standard_errors(count[k] / n, expected, n), 4) << "x" << k;
        }
    }
}

TEST_F(ResampleWeights, BootstrapDrawsExactlyItsTotal) {
    for (int softening : {0, 5, 100}) {
        SCOPED_TRACE(softening);
        boot_softening = softening;
        const long long total = active + static_cast<long long>(softening * 10 / 100.0 * active);
        long long drawn = 0;
        int seeds = 0;
        draw(boot_weights, 36, [&](int c, int factor) {
            ASSERT_GE(factor, 0) << "no multiple of the saved weight";
            if (c < 10) {
                EXPECT_EQ(factor, 1);
                return;
            }
            drawn += factor;
            seeds += c == nc - 1;
        });
        EXPECT_EQ(drawn, total * seeds);
    }
}

TEST_F(ResampleWeights, AmbiguousHomologyKeepsItsCharactersWeighted) {
    // Even characters are kept in place by their set (first field 0 or more, second 0); the
    // odd ones are not (a second field of 1, or no set).
    std::vector<int32_t> sets(3 * static_cast<size_t>(nc), 0);
    for (int c = 1; c < nc; c += 2) {
        const size_t at = 3 * static_cast<size_t>(c);
        if (c % 4 == 1)
            sets[at + 1] = 1;
        else
            sets[at] = -1;
    }
    struct restore {
        unsigned char vodu = dovodu;
        int have = have_ambaln;
        int32_t* anti = antiambaln;
        ~restore() {
            dovodu = vodu;
            have_ambaln = have;
            antiambaln = anti;
        }
    } back;
    dovodu = 1;
    have_ambaln = 1;
    antiambaln = sets.data();
    struct generator {
        const char* name;
        void (*run)(int);
        int p;
        bool keeps;
    };
    for (const generator& g : {generator{"sym", sym_weights, 50, true},
                               generator{"boot", boot_weights, 0, true},
                               generator{"poisson", poisson_weights, 0, true},
                               generator{"jak", jak_weights, 50, false}}) {
        SCOPED_TRACE(g.name);
        int zero_kept = 0, zero_other = 0;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            set_weights(saved);
            std::srand(seed);
            g.run(g.p);
            for (int c = 10; c < nc; ++c)
                if (charcodes[c].weight == 0) ++(c % 2 ? zero_other : zero_kept);
        }
        set_weights(saved);
        EXPECT_GT(zero_other, 0);
        if (g.keeps)
            EXPECT_EQ(zero_kept, 0);
        else
            EXPECT_GT(zero_kept, 0);
    }
}

TEST(ResampleSeeds, DistinctOrSpacedByTheIncrement) {
    std::vector<uint32_t> seeds(40);
    seeds[0] = 12345;
    seed_increment = 0;
    for (int r = 0; r < 39; ++r) next_replicate_seed(seeds.data(), r);
    EXPECT_EQ(std::set<uint32_t>(seeds.begin(), seeds.end()).size(), seeds.size());
    std::vector<uint32_t> again(40);
    again[0] = 12345;
    for (int r = 0; r < 39; ++r) next_replicate_seed(again.data(), r);
    EXPECT_EQ(again, seeds) << "a seed repeats the sequence";
    seed_increment = 7;
    for (int r = 0; r < 39; ++r) next_replicate_seed(seeds.data(), r);
    seed_increment = 0;
    for (int r = 0; r < 39; ++r) EXPECT_EQ(seeds[r + 1], 12345u + 7u * (r + 1));
}

class ResampleRuns : public ResampleBase {
protected:
    void SetUp() override {
        ResampleBase::SetUp();
        run("proc " + search_oracle_dir() + "search_mites.dat; rseed 1; hold 100;");
    }
};

// The weights, the settings a run changes and, for "sibyl", the stored trees, after an error
// inside a replicate; then the same run without the error works.
TEST_F(ResampleRuns, AnErrorInsideAReplicatePutsBackWeightsSettingsAndTrees) {
    struct error_case {
        const char* run;
        bool trees_back;
    };
    const error_case cases[] = {
        {"resample jak replications 3 [mult1=ho1; ccode /5 0;]", false},
        {"resample allow replications 3 [mult1=ho1; nosuchcommand;]", false},
        {"resample boot savetrees replications 2 [mult1=ho1 tb; ccode /5 0;]", false},
        {"resample replications 2 [mult=ho1 nosuch;]", false},
        {"qnelsen replications 3 [mult1=ho1; ccode /5 0;]", false},
        {"resample sibyl replications 3 [mult1=ho1; ccode /5 0;]", true},
        {"resample sibyl errcount 0 replications 2 allow [mult1=ho1; nosuchcommand;]", true},
    };
    screen_muted quiet;
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.run);
        run("ccode /3 0 1 2; mult1=ho3; subopt 2;");
        const std::vector<uint32_t> before = weights();
        const std::vector<clade_set> trees = stored_clade_sets();
        ASSERT_FALSE(trees.empty());
        ranseed = 17;
        // An error inside a handler ends only its command: the message tells it.
        const std::string out = run(std::string(c.run) + ";");
        const std::string text = c.run;
        EXPECT_NE(out.find(text.find("nosuchcommand") != std::string::npos ? "Unknown command:"
                           : text.find("nosuch") != std::string::npos
                               ? "Unidentified string in mult options: nosuch"
                               : "Cannot run command \"ccode\" when resampling"),
                  std::string::npos)
            << out;
        EXPECT_EQ(weights(), before);
        EXPECT_EQ(jaking, 0);
        EXPECT_EQ(saved_sample_weights, nullptr);
        EXPECT_EQ(resample_tag, 0);
        EXPECT_EQ(suboptimal, 2.0);
        EXPECT_EQ(ranseed, 17);
        if (c.trees_back) {
            EXPECT_EQ(stored_clade_sets(), trees);
        }
        run("subopt 0; resample replications 2 [mult1=ho1;];");
    }
    run("ccode /1 0 1 2;");
}

// The ratchet inside the replicates reweights characters with a copy of its own: after the run,
// or an error inside a replicate's ratchet, the user's weights are back and resampling's copy
// is gone.
TEST_F(ResampleRuns, ARatchetInsideTheReplicatesLeavesTheUsersWeights) {
    screen_muted quiet;
    // The ratchet settings the replicates make last after the run: put back for later tests.
    struct ratchet_settings_back {
        int iters = ratiters, fusefreq = ratfusefreq;
        ~ratchet_settings_back() {
            ratiters = iters;
            ratfusefreq = fusefreq;
        }
    } back;
    run("ccode /3 0 1 2;");
    const std::vector<uint32_t> before = weights();
    const char* runs[][2] = {
        {"resample jak replications 3 [mult=replications 1 ratchet;];", "GC values"},
        {"resample replications 2 [mult1=ho1; ratchet=iter 2; ratchet=iter 2 fusefreq 3;];",
         "GC values"},
        {"resample replications 2 [mult1=ho1; ratchet=iter 2; ratchet=numsubs;];",
         "Give number of ratchet substitutions"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r[0]);
        const std::string out = run(r[0]);
        EXPECT_NE(out.find(r[1]), std::string::npos) << out;
        EXPECT_EQ(weights(), before);
        EXPECT_EQ(saved_sample_weights, nullptr);
        EXPECT_EQ(jaking, 0);
    }
    run("ccode /1 0 1 2;");
}

TEST_F(ResampleRuns, ReplicateTextsOverSixHundredCharactersAreRefused) {
    screen_muted quiet;
    const std::string head = "mult1=ho1 tb";
    for (size_t length : {600u, 601u}) {
        SCOPED_TRACE(length);
        run("resample replications 1 [mult1=ho1;];");
        const std::string text = head + std::string(length - head.size(), ';');
        bool ok;
        const std::string out = run("resample replications 2 [" + text + "];", &ok);
        if (length == 600) {
            EXPECT_EQ(out.find("too long"), std::string::npos) << out;
            EXPECT_EQ(std::string(replicate_search_text), text + ";\001");
        } else {
            EXPECT_NE(out.find("Commands for replicates are too long (max. is 600 characters)"),
                      std::string::npos)
                << out;
            EXPECT_EQ(std::string(replicate_search_text), "mult1=ho1;;\001");
        }
    }
    // Runs of white space keep their first character.
    run("resample replications 1 [mult1=ho1   tb\n\n  norat ;];");
    EXPECT_EQ(std::string(replicate_search_text), "mult1=ho1 tb\nnorat ;;\001");
}

TEST_F(ResampleRuns, OneBufferServesTheThreeCommands) {
    run("resample replications 2;");
    EXPECT_EQ(std::string(replicate_search_text), "mult5=ho5 tb nok norat;;\001");
    run("resample replications 2 [mult2=ho2 tb;];");
    EXPECT_EQ(std::string(replicate_search_text), "mult2=ho2 tb;;\001");
    // The first "qnelsen" writes its default; "resample" then runs what the buffer holds.
    run("qnelsen replications 2;");
    EXPECT_EQ(std::string(replicate_search_text), "mult1=ho1 tb norat;;\001");
    run("resample replications 2;");
    EXPECT_EQ(std::string(replicate_search_text), "mult1=ho1 tb norat;;\001");
    run("mult1=ho2; resample sibyl replications 2;");
    EXPECT_EQ(std::string(replicate_search_text), "mult5=ho5 tb nok norat;;\001")
        << "the first sibyl writes its default";
    run("qnelsen replications 2; resample replications 2;");
    EXPECT_EQ(std::string(replicate_search_text), "mult5=ho5 tb nok norat;;\001");
}

TEST_F(ResampleRuns, SibylIndicesStayInRangeAndGrouplessTreesAddNothing) {
    run("mult=ho10; resample sibyl errcount 0 replications 5;");
    for (int k = 1; k <= 10; ++k) {
        double v = resample_sibyl(k);
        EXPECT_GE(v, 0) << k;
        EXPECT_LE(v, 1) << k;
    }
    EXPECT_GE(resample_sibyl(2), resample_sibyl(1)) << "compatible below supported";
    // A bush as the only kept tree and as the reference: no group of the replicates is in it,
    // every one is compatible with it, and it has no group to miss.
    std::string bush = "tread (";
    for (int t = 0; t < nt; ++t) bush += std::to_string(t) + " ";
    run(bush + ");");
    run("tchoose " + std::to_string(trees_in_mem - 1) +
        "; resample sibyl errcount 0 replications 4;");
    EXPECT_EQ(resample_sibyl(1), 0);
    EXPECT_EQ(resample_sibyl(2), 1);
    for (int k = 5; k <= 10; ++k) EXPECT_EQ(resample_sibyl(k), k == 7 ? 1 : 0) << k;
    EXPECT_EQ(trees_in_mem, 1);
    EXPECT_EQ(mem_tree[0][nt], nt + 1) << "the bush is back";
}

TEST_F(ResampleRuns, LastsuppIsThePrintedAverageSupport) {
    const std::string out = run("resample jak replications 10 frequency;");
    // Frequencies first, then GC: the last average is kept.
    size_t at = out.rfind("Average group support: ");
    ASSERT_NE(at, std::string::npos) << out;
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", resample_core(1));
    EXPECT_EQ(out.substr(at + 23, std::strlen(printed)), printed);
    EXPECT_EQ(resample_core(1), jaksumtotfreq);
}

// One configuration of 8 landmarks, resampled landmark by landmark (the default).
class ResampleLandmarks : public ResampleBase {
protected:
    void SetUp() override {
        ResampleBase::SetUp();
        run("proc " + repo_file("tests/data/lm_apes12.dat") + "; lmark threads 0; rseed 1;");
        ASSERT_EQ(nc, 1);
        ASSERT_EQ(totlands, 8);
        ASSERT_GT(actlandnc, 0);
        sample_configs = 0;
        landuserwts[2] = 0;  // a landmark left out by the user stays out
        landuserwts[5] = 3;
        saved = landmark_weights();
    }
    void TearDown() override {
        sample_configs = 0;
        ResampleBase::TearDown();
    }
    static std::vector<double> landmark_weights() {
        return std::vector<double>(landuserwts, landuserwts + totlands);
    }
    // Runs the generator once per seed 1..200 from the saved weights; calls look(g, factor)
    // for every landmark of some weight, factor being the new weight over the saved one.
    template <class Look> void draw(void (*generator)(int), int p, Look look) {
        for (unsigned seed = 1; seed <= 200; ++seed) {
            std::copy(saved.begin(), saved.end(), landuserwts);
            charcodes[0].weight = 2;
            std::srand(seed);
            generator(p);
            EXPECT_EQ(charcodes[0].weight, 2u) << "the configuration's character is drawn";
            EXPECT_EQ(landuserwts[2], 0) << "a landmark of weight 0";
            for (int g = 0; g < totlands; ++g)
                if (g != 2) look(g, landuserwts[g] / saved[static_cast<size_t>(g)]);
        }
        std::copy(saved.begin(), saved.end(), landuserwts);
        charcodes[0].weight = 1;
    }
    std::vector<double> saved;
};

TEST_F(ResampleLandmarks, EachLandmarkIsDrawnByItself) {
    const double n = 200 * 7;
    int deleted = 0;
    draw(jak_weights, 36, [&](int, double f) {
        ASSERT_TRUE(f == 0 || f == 1) << f;
        deleted += f == 0;
    });
    EXPECT_LT(standard_errors(deleted / n, 0.36, n), 4);
    int sym[3] = {};
    draw(sym_weights, 33, [&](int, double f) {
        ASSERT_TRUE(f == 0 || f == 1 || f == 2) << f;
        ++sym[static_cast<int>(f)];
    });
    EXPECT_LT(standard_errors(sym[1] / n, 0.35, n), 4);
    EXPECT_LT(standard_errors(sym[0] / n, 0.325, n), 4);
    int poisson[6] = {};
    draw(poisson_weights, 0, [&](int, double f) {
        ASSERT_TRUE(f >= 0 && f <= 5 && f == static_cast<int>(f)) << f;
        ++poisson[static_cast<int>(f)];
    });
    EXPECT_LT(standard_errors(poisson[0] / n, 0.368, n), 4);
    // The bootstrap draws 7 times among the 7 landmarks of some weight.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        double drawn = 0;
        std::copy(saved.begin(), saved.end(), landuserwts);
        std::srand(seed);
        boot_weights(0);
        EXPECT_EQ(charcodes[0].weight, 1u);
        for (int g = 0; g < totlands; ++g) drawn += landuserwts[g] / (g == 5 ? 3 : 1);
        EXPECT_EQ(drawn, 7);
    }
    std::copy(saved.begin(), saved.end(), landuserwts);
}

TEST_F(ResampleLandmarks, WholeConfigurationsDrawTheCharacter) {
    sample_configs = 1;
    int deleted = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        charcodes[0].weight = 1;
        std::srand(seed);
        jak_weights(36);
        deleted += charcodes[0].weight == 0;
        EXPECT_EQ(landmark_weights(), saved);
    }
    charcodes[0].weight = 1;
    EXPECT_LT(standard_errors(deleted / 200.0, 0.36, 200), 4);
}

TEST_F(ResampleLandmarks, LandmarkWeightsComeBackAfterRunsAndErrors) {
    screen_muted quiet;
    const char* runs[][2] = {
        {"resample jak replications 4 [mult1=ho1;];", "GC values"},
        {"resample boot replications 2 [mult1=ho1;];", "GC values"},
        {"resample replications 3 [mult1=ho1; ccode /5 0;];",
         "Cannot run command \"ccode\" when resampling"},
        {"resample poisson replications 2 [mult1=ho1; nosuchcommand;];", "Unknown command:"},
        {"qnelsen replications 3 [mult1=ho1; ccode /5 0;];", "Cannot run command"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r[0]);
        const std::string out = run(r[0]);
        EXPECT_NE(out.find(r[1]), std::string::npos) << out;
        EXPECT_EQ(landmark_weights(), saved);
        EXPECT_EQ(saved_landmark_weights, nullptr);
        EXPECT_EQ(jaking, 0);
    }
}

class ResampleOracle : public ResampleBase {};

std::multimap<std::string, std::vector<std::string>> read_resample_oracle() {
    std::multimap<std::string, std::vector<std::string>> rows;
    for (const auto& row : read_tsv(search_oracle_dir() + "resample_oracle.tsv"))
        if (row.size() >= 3) rows.emplace(row[0], row);
    return rows;
}

TEST_F(ResampleOracle, QnelsenOfExactSearchesIsTheStrictConsensusOfAllShortestTrees) {
    const auto oracle = read_resample_oracle();
    auto [from, to] = oracle.equal_range("consensus");
    ASSERT_EQ(std::distance(from, to), 6);
    for (auto it = from; it != to; ++it) {
        const std::string& name = it->second[1];
        SCOPED_TRACE(name);
        run("proc " + search_oracle_dir() + "search_" + name +
                     ".dat; collapse none; hold 1000; qnelsen replications 3 [ienum;];");
        ASSERT_EQ(trees_in_mem, 1);
        EXPECT_EQ(clades_of(mem_tree[0]), split_keys(it->second[2]));
    }
}

TEST_F(ResampleOracle, BootstrapSupportsWhatPhangornsBootstrapSupports) {
    const auto oracle = read_resample_oracle();
    auto [from, to] = oracle.equal_range("boot");
    ASSERT_GE(std::distance(from, to), 2);
    std::string loaded;
    for (auto it = from; it != to; ++it) {
        const std::string& name = it->second[1];
        const std::string& clade = it->second[3];
        SCOPED_TRACE(name + " " + clade);
        if (name != loaded) {
            run("proc " + search_oracle_dir() + "search_" + name +
                         ".dat; hold 300; rseed 1; resample boot replications 200 savetrees "
                         "nogc frequency;");
            loaded = name;
            ASSERT_EQ(trees_in_mem, 201);
        }
        int holding = 0;
        for (int t = 1; t < trees_in_mem; ++t) holding += clades_of(mem_tree[t]).count(clade);
        EXPECT_GE(holding, 150) << "phangorn: " << it->second[2] << " of 200";
    }
}

}  // namespace
}  // namespace zem::test
