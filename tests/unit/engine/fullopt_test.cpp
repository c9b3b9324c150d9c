// Full optimization of whole trees. Plan: random matrices (characters of two to five states,
// non-additive, additive and state-tree, with missing and polymorphic entries, character
// counts that are not a multiple of 16, weights 1 to 5) on random trees with and without
// polytomies at the three cell widths: the field block scores every character exactly as its
// per-character pass does, the final sets of both agree, and the weighted steps add up to the
// score, under equal and under implied weights; an additive character under implied weights
// is the sum of its column fits; the set-up: a second call keeps what the first built, an
// active-taxa mismatch under implied weights is refused (and scored under equal weights), a
// user weighting function with a continuous character is refused before any tree; the
// minimum and maximum steps over the active taxa; a bush leaves the field rows alone.
#include "data/costs.h"
#include "fullopt_support.h"
#include <random>

using namespace zem;

namespace {

class FullOpt : public test::FullOptBase {
protected:
    void SetUp() override {
        FullOptBase::SetUp();
        send_to_base = 0;
    }

    // A random tree of all nt taxa: each taxon joins a random branch, or with polytomies
    // sometimes a random internal node.
    static test::tree_vec random_tree(std::mt19937& rng, bool polytomies) {
        test::tree_vec t(static_cast<size_t>(nodz), 0);
        t[0] = t[1] = nt;
        int next = nt + 1;
        for (int x = 2; x < nt; ++x) {
            int internal = next - nt;
            if (polytomies && rng() % 3 == 0) {
                t[x] = nt + static_cast<int>(rng() % internal);
                continue;
            }
            int pick = static_cast<int>(rng() % (x + internal - 1));
            int y = pick < x ? pick : nt + 1 + (pick - x);
            int n = next++;
            t[n] = t[y];
            t[y] = n;
            t[x] = n;
        }
        t[nt] = next;
        return t;
    }

    // A random matrix: nchars characters over ntaxa taxa; character kinds by c % 6.
    static std::string random_matrix(std::mt19937& rng, int nchars, int ntaxa) {
        std::vector<std::string> rows(static_cast<size_t>(ntaxa));
        for (std::string& row : rows) {
            for (int c = 0; c < nchars; ++c) {
                int states = 2 + c % 4;  // 2, 3, 4, 5 states
                unsigned r = rng() % 20;
                if (r == 0) {
                    row += '?';
                } else if (r == 1) {
                    int a = static_cast<int>(rng() % states), b = static_cast<int>(rng() % states);
                    row += "[" + std::to_string(a) + std::to_string(b) + "]";
                } else {
                    row += static_cast<char>('0' + rng() % states);
                }
            }
        }
        return test::rows_text(nchars, rows);
    }

    // Kinds: every third character additive; characters 5, 11, ... a star-shaped state tree
    // (0 in the middle, cost 1 to each other state, 2 between the others).
    static void set_kinds(std::mt19937& rng) {
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            cc.weight = 1 + rng() % 5;
            if (c % 3 == 1) cc.additive = 1;
            if (c % 6 == 5) {
                cc.additive = 0;
                cc.sankoff = 1;
                for (int i = 0; i < maxstate; ++i)
                    for (int j = 0; j < maxstate; ++j)
                        cost_of(c, i, j) = i == j ? 0 : (i == 0 || j == 0) ? 1 : 2;
                set_cell_at(0, c, 1);  // state 0, the state tree's root, is present
                cc.state_tree = static_cast<uint8_t>(check_state_tree_costs(c));
            }
        }
        changed();
    }

    struct results {
        std::vector<uint32_t> steps;
        std::vector<double> scores;
        double total;
    };
    static results per_character() {
        results r;
        for (int c = 0; c < nc; ++c) {
            r.steps.push_back(charcodes[c].scored_steps);
            r.scores.push_back(charcodes[c].score);
        }
        return r;
    }
};

TEST_F(FullOpt, FieldBlockScoresAsThePerCharacterPasses) {
    std::mt19937 rng(20261212);
    int coded_seen = 0, additive_seen = 0, tree_seen = 0;
    for (int round = 0; round < 12; ++round) {
        int width = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
        int nchars = 17 + static_cast<int>(rng() % 30), ntaxa = 6 + static_cast<int>(rng() % 10);
        bool iw = round >= 6;
        SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(width));
        discrete(random_matrix(rng, nchars, ntaxa), width);
        set_kinds(rng);
        dovodu = iw;
        prepare();
        for (int c = 0; c < nc; ++c) {
            if (!charcodes[c].fit_flags[fit_flag_coded]) continue;
            ++coded_seen;
            additive_seen += charcodes[c].additive;
            tree_seen += charcodes[c].state_tree;
        }
        for (int k = 0; k < 6; ++k) {
            test::tree_vec t = random_tree(rng, k % 2 == 1);
            double total = full_tree_score(t.data());
            results fields = per_character();
            // The final sets of the non-additive characters of the block.
            uppass_final_states(t.data());
            std::vector<std::vector<uint32_t>> finals(static_cast<size_t>(nc));
            for (int c = 0; c < nc; ++c) {
                int f = field_of(c);
                const char_code_rec& cc = charcodes[c];
                if (f < 0 || cc.additive || cc.sankoff) continue;
                for (int n = nt; n < t[nt]; ++n) finals[c].push_back(field_set(n, f));
            }
            downpass_all_chars(t.data());
            results passes = per_character();
            double sum = 0;
            for (int c = 0; c < nc; ++c) {
                const char_code_rec& cc = charcodes[c];
                SCOPED_TRACE("tree " + std::to_string(k) + " character " + std::to_string(c));
                if (iw) {
                    EXPECT_NEAR(fields.scores[c], passes.scores[c], 1e-12);
                } else {
                    EXPECT_EQ(fields.steps[c], passes.steps[c]);
                    EXPECT_EQ(fields.scores[c], fields.steps[c]);
                }
                sum += cc.weight * (iw ? fields.scores[c] : fields.steps[c]);
            }
            EXPECT_NEAR(total, sum, 1e-9);
            uppass_all_chars(t.data());
            for (int c = 0; c < nc; ++c) {
                if (finals[c].empty()) continue;
                for (int n = nt; n < t[nt]; ++n)
                    EXPECT_EQ(finals[c][n - nt], cell_at(n, c) & charcodes[c].states_present)
                        << "character " << c << " node " << n;
            }
        }
        ram_unlock(&opttag);
    }
    // The rounds did exercise the block with every kind of field.
    EXPECT_GT(coded_seen, 100);
    EXPECT_GT(additive_seen, 20);
    EXPECT_GT(tree_seen, 5);
}

TEST_F(FullOpt, AdditiveUnderImpliedWeightsIsTheSumOfItsColumnFits) {
    // Three columns of two steps each: 3 x fit(1) = 0.75 at k = 3, where the character's
    // three extra steps taken together would give fit(3) = 0.5.
    discrete("1 5\nA 0\nB 3\nC 0\nD 3\nE 1\n;");
    charcodes[0].additive = 1;
    changed();
    dovodu = 1;
    test::tree_vec t = tree("((A B) (C (D E)));");
    EXPECT_DOUBLE_EQ(score(t), 0.75);
    EXPECT_DOUBLE_EQ(charcodes[0].score, 0.75);
    ASSERT_TRUE(charcodes[0].fit_flags[fit_flag_coded]);
    downpass_all_chars(t.data());
    EXPECT_DOUBLE_EQ(charcodes[0].score, 0.75);
    EXPECT_EQ(charcodes[0].scored_steps, 6u);
    // Weight 2 doubles it; a non-additive reading is the fit of its single homoplasy.
    charcodes[0].weight = 2;
    changed();
    EXPECT_DOUBLE_EQ(score(t), 1.5);
    charcodes[0].weight = 1;
    charcodes[0].additive = 0;
    changed();
    EXPECT_DOUBLE_EQ(score(t), 0.25);
    // Two states two apart: two columns of two steps, 2 x fit(1) = 0.5 (not fit(2) = 0.4),
    // through the field block and through the per-character pass alike.
    discrete("1 5\nA 0\nB 2\nC 0\nD 2\nE 2\n;");
    charcodes[0].additive = 1;
    changed();
    t = tree("((A B) (C (D E)));");
    EXPECT_DOUBLE_EQ(score(t), 0.5);
    downpass_all_chars(t.data());
    EXPECT_DOUBLE_EQ(charcodes[0].score, 0.5);
}

TEST_F(FullOpt, TreesMustMatchTheActiveTaxaUnderImpliedWeights) {
    discrete("2 5\nA 00\nB 01\nC 11\nD 11\nE 10\n;");
    test::tree_vec partial = tree("((A B) (C D));");
    test::tree_vec whole = tree("((A B) (C (D E)));");
    const std::string refusal =
        "To optimize trees under implied weighting, trees must match active taxa ";
    // Under equal weights the absent taxon simply takes no part.
    EXPECT_EQ(failure([&] { score(partial); }), "");
    EXPECT_DOUBLE_EQ(score(partial), 2.0);
    dovodu = 1;
    changed();
    EXPECT_EQ(failure([&] { score(partial); }), refusal);
    EXPECT_EQ(failure([&] { score(whole); }), "");
    // An inactive taxon that is in the tree.
    taxact[4] = 0;
    changed();
    EXPECT_EQ(failure([&] { score(whole); }), refusal);
    EXPECT_EQ(failure([&] { score(partial); }), "");
    EXPECT_EQ(failure([&] { check_tree_matches_taxa(whole.data()); }), refusal);
    dovodu = 0;
    EXPECT_EQ(failure([&] { check_tree_matches_taxa(whole.data()); }),
              "To optimize trees for landmark data, trees must match active taxa ");
    taxact[4] = 1;
}

TEST_F(FullOpt, SecondPreparationKeepsTheFirstSetUp) {
    discrete("3 5\nA 000\nB 011\nC 112\nD 113\nE 100\n;");
    test::tree_vec t = tree("((A B) (C (D E)));");
    prepare();
    int32_t tag = opttag;
    char* low = ram_low_mark();
    double first = full_tree_score(t.data());
    prepare();
    EXPECT_EQ(opttag, tag);
    EXPECT_EQ(ram_low_mark(), low);
    EXPECT_EQ(full_tree_score(t.data()), first);
    EXPECT_EQ(first, 6.0);
    // A change of settings releases the lock and the next set-up sees it.
    charcodes[2].weight = 3;
    changed();
    EXPECT_EQ(opttag, 0);
    EXPECT_EQ(score(t), 12.0);
}

TEST_F(FullOpt, UserWeightingFunctionsRefuseContinuousCharacters) {
    continuous("1 4\nA 1\nB 2\nC 3\nD 4\n;");
    dovodu = 1;
    userdef_weighting_func = 1;
    changed();
    EXPECT_EQ(failure([] { prepare_optimization(); }),
              "Sorry: user weighting functions are invalid");
    EXPECT_EQ(opttag, 0);
    charcodes[0].active = 0;
    changed();
    EXPECT_EQ(failure([] { check_userdef_weighting_valid(); }), "");
}

TEST_F(FullOpt, ContinuousLengthIsWeightedInUnits) {
    continuous("2 4\nA 1.5 0\nB 2 0\nC 4.25 1\nD 4 1\n;");
    test::tree_vec t = tree("((A B) (C D));");
    // 0.5 + 0.25 + 2 (between the pairs) in the first character, 1 in the second.
    EXPECT_DOUBLE_EQ(score(t), 3.75);
    charcodes[0].weight = 2;
    changed();
    EXPECT_DOUBLE_EQ(score(t), 6.5);
    EXPECT_DOUBLE_EQ(charcodes[0].score, 2.75);
    EXPECT_EQ(charcodes[0].scored_steps, 0u);
}

TEST_F(FullOpt, RefreshCountsTheActiveTaxaOnly) {
    // Character 0 varies only through E: with E inactive it has one state.
    discrete("2 5\nA 00\nB 01\nC 01\nD 00\nE 11\n;");
    prepare();
    EXPECT_EQ(charcodes[0].max_steps, 1);
    ram_unlock(&opttag);
    taxact[4] = 0;
    {
        test::capture out;
        refresh_charcodes_active_taxa();
    }
    EXPECT_EQ(charcodes[0].states_present, 1u);
    EXPECT_EQ(charcodes[0].max_steps, 0);
    EXPECT_EQ(charcodes[1].max_steps, 2);
    EXPECT_EQ(check_only_active_taxa, 0);
    EXPECT_EQ(charcodes[0].stale, 1);
    EXPECT_EQ(ccodetag, 0);
    taxact[4] = 1;
}

TEST_F(FullOpt, BushLeavesTheFieldRowsAsTheDownPassLeftThem) {
    discrete("2 5\nA 01\nB 01\nC 12\nD 13\nE 13\n;");
    test::tree_vec t = tree("(A B C D E);");
    prepare();
    EXPECT_EQ(full_tree_score(t.data()), 5.0);
    std::vector<uint32_t> row(bin_rows[nt], bin_rows[nt] + bin_words2 + bin_words4);
    uppass_final_states(t.data());
    EXPECT_EQ(std::vector<uint32_t>(bin_rows[nt], bin_rows[nt] + bin_words2 + bin_words4), row);
    EXPECT_EQ(field_set(nt, field_of(0)), 2u);
    EXPECT_EQ(field_set(nt, field_of(1)), 10u);
}

}  // namespace
