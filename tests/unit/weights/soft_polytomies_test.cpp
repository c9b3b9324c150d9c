// Soft polytomies on whole trees. Plan: on random matrices (non-additive with polymorphic and
// missing entries, additive with ranges, continuous intervals) and random trees with
// polytomies, every character's soft steps are the least steps of that character over all
// binary resolutions of the tree, as full optimization scores them; the node sets and
// intervals of the additive and continuous passes by hand; under implied weighting the
// threshold fit of an additive character, an additive character whose minimum equals its
// maximum, and soft_fit as one character's share of soft_length; the refusals in their order
// (and soft_fit refusing only its own Sankoff character), with the work space given back after
// a refusal; the branch fit costs of an additive character on a binary tree.
#include "engine/fullopt_support.h"
#include "data/minmax.h"
#include "interp/output.h"
#include "links/links.h"
#include "weights/fit_totals.h"
#include "weights/soft_minmax.h"
#include "weights/soft_polytomies.h"
#include <functional>
#include <random>

using namespace zem;

namespace {

// A tree as nested children; a leaf holds its taxon.
struct shape {
    int taxon = -1;
    std::vector<shape> kids;
};

shape leaf(int t) { return shape{t, {}}; }
shape join(std::vector<shape> kids) { return shape{-1, std::move(kids)}; }

// The ancestor vector of a shape whose root is node nt (internal nodes numbered in preorder).
test::tree_vec to_vector(const shape& root) {
    test::tree_vec t(static_cast<size_t>(nodz), 0);
    int next = nt + 1;
    std::function<void(const shape&, int)> place = [&](const shape& s, int self) {
        for (const shape& k : s.kids) {
            int id = k.taxon >= 0 ? k.taxon : next++;
            t[static_cast<size_t>(id)] = self;
            if (k.taxon < 0) place(k, id);
        }
    };
    place(root, nt);
    t[static_cast<size_t>(nt)] = next;
    return t;
}

// Every binary tree on the leaves 0 .. k - 1, each one once: leaf k - 1 goes onto every branch
// of every tree of the others, the root's included.
std::vector<shape> binary_skeletons(int k) {
    if (k == 1) return {leaf(0)};
    std::vector<shape> out;
    std::function<void(const shape&, std::vector<shape>&)> insertions =
        [&](const shape& s, std::vector<shape>& acc) {
            acc.push_back(join({s, leaf(k - 1)}));
            for (size_t i = 0; i < s.kids.size(); ++i) {
                std::vector<shape> sub;
                insertions(s.kids[i], sub);
                for (shape& x : sub) {
                    shape copy = s;
                    copy.kids[i] = std::move(x);
                    acc.push_back(std::move(copy));
                }
            }
        };
    for (const shape& base : binary_skeletons(k - 1)) insertions(base, out);
    return out;
}

// A skeleton with its leaves replaced by the items.
shape fill_skeleton(const shape& s, const std::vector<shape>& items) {
    if (s.taxon >= 0) return items[static_cast<size_t>(s.taxon)];
    std::vector<shape> kids;
    for (const shape& k : s.kids) kids.push_back(fill_skeleton(k, items));
    return join(std::move(kids));
}

// Every binary resolution of a shape.
std::vector<shape> resolutions(const shape& s) {
    if (s.taxon >= 0) return {s};
    std::vector<std::vector<shape>> options;
    for (const shape& k : s.kids) options.push_back(resolutions(k));
    std::vector<shape> out;
    std::vector<shape> pick(options.size());
    std::function<void(size_t)> choose = [&](size_t i) {
        if (i == options.size()) {
            for (const shape& r : binary_skeletons(static_cast<int>(pick.size())))
                out.push_back(fill_skeleton(r, pick));
            return;
        }
        for (const shape& o : options[i]) {
            pick[i] = o;
            choose(i + 1);
        }
    };
    choose(0);
    return out;
}

// A random tree of all nt taxa with polytomies of at most four children.
shape random_shape(std::mt19937& rng) {
    std::vector<shape> pool;
    for (int t = 0; t < nt; ++t) pool.push_back(leaf(t));
    while (pool.size() > 1) {
        size_t k = std::min<size_t>(pool.size(), 2 + rng() % 3);
        std::shuffle(pool.begin(), pool.end(), rng);
        std::vector<shape> kids(pool.end() - static_cast<long>(k), pool.end());
        pool.resize(pool.size() - k);
        pool.push_back(join(std::move(kids)));
    }
    return pool[0];
}

class SoftPolytomies : public test::FullOptBase {
protected:
    void TearDown() override {
        have_sankoff = 0;
        inappnucs = 0;
        FullOptBase::TearDown();
    }
    static std::vector<double> char_steps() {
        std::vector<double> v;
        for (int c = 0; c < nc; ++c)
            v.push_back(charcodes[c].continuous ? charcodes[c].real_steps
                                                : charcodes[c].scored_steps);
        return v;
    }
    // Each character's least steps over the binary resolutions of the shape.
    static std::vector<double> least_over_resolutions(const shape& s) {
        std::vector<double> best(static_cast<size_t>(nc), 1e9);
        for (const shape& r : resolutions(s)) {
            test::tree_vec t = to_vector(r);
            full_tree_score(t.data());
            std::vector<double> steps = char_steps();
            for (int c = 0; c < nc; ++c) best[c] = std::min(best[c], steps[c]);
        }
        return best;
    }
};

std::string random_rows(std::mt19937& rng, int nchars, int ntaxa, int additive_from) {
    std::vector<std::string> rows(static_cast<size_t>(ntaxa));
    for (std::string& row : rows) {
        for (int c = 0; c < nchars; ++c) {
            int states = 2 + c % 5;
            unsigned r = rng() % 10;
            int a = static_cast<int>(rng() % states), b = static_cast<int>(rng() % states);
            if (r == 0) {
                row += '?';
            } else if (r <= 2 && a != b) {
                // Additive characters get ranges, the others any two states.
                if (a > b) std::swap(a, b);
                row += "[";
                for (int s = a; s <= b; s += c >= additive_from ? 1 : b - a)
                    row += static_cast<char>('0' + s);
                row += "]";
            } else {
                row += static_cast<char>('0' + a);
            }
        }
    }
    return test::rows_text(nchars, rows);
}

TEST_F(SoftPolytomies, StepsAreTheLeastOverAllResolutions) {
    std::mt19937 rng(7121);
    int polytomies = 0;
    for (int round = 0; round < 8; ++round) {
        int width = round % 2 ? 1 : 2;
        int ntaxa = 6 + static_cast<int>(rng() % 3), nchars = 20;
        discrete(random_rows(rng, nchars, ntaxa, 12), width);
        for (int c = 12; c < nc; ++c) charcodes[c].additive = 1;
        changed();
        prepare();
        for (int k = 0; k < 4; ++k) {
            shape s = random_shape(rng);
            test::tree_vec t = to_vector(s);
            SCOPED_TRACE("round " + std::to_string(round) + " tree " + std::to_string(k));
            std::vector<double> best = least_over_resolutions(s);
            double total = soft_length(t.data());
            std::vector<double> soft = char_steps();
            double sum = 0;
            for (int c = 0; c < nc; ++c) {
                EXPECT_EQ(soft[c], best[c]) << "character " << c;
                sum += best[c] * charcodes[c].weight;
            }
            EXPECT_EQ(total, sum);
            for (int n = nt; n < t[nt]; ++n) polytomies += nodfork[n] > 2;
        }
    }
    EXPECT_GT(polytomies, 20);
}

TEST_F(SoftPolytomies, ContinuousStepsAreTheLeastOverAllResolutions) {
    std::mt19937 rng(99);
    std::string text = "3 7\n";
    for (int t = 0; t < 7; ++t) {
        text += "T" + std::to_string(t);
        for (int c = 0; c < 3; ++c) {
            int lo = static_cast<int>(rng() % 40), span = static_cast<int>(rng() % 3);
            if (rng() % 8 == 0)
                text += " ?";
            else if (span)
                text += " " + std::to_string(lo / 4.0) + "-" + std::to_string((lo + span) / 4.0);
            else
                text += " " + std::to_string(lo / 4.0);
        }
        text += "\n";
    }
    continuous(text + ";");
    prepare();
    for (int k = 0; k < 6; ++k) {
        shape s = random_shape(rng);
        test::tree_vec t = to_vector(s);
        std::vector<double> best = least_over_resolutions(s);
        soft_length(t.data());
        std::vector<double> soft = char_steps();
        for (int c = 0; c < nc; ++c) EXPECT_NEAR(soft[c], best[c], 1e-9) << "character " << c;
    }
}

TEST_F(SoftPolytomies, AdditiveAndContinuousNodeSetsByHand) {
    // (A B C) D: A [0 1], B [3 4], C 2 meet in no state; the node spans 1 to 3 at 2 steps.
    discrete("1 4\nA [01]\nB [34]\nC 2\nD 2\n;");
    charcodes[0].additive = 1;
    changed();
    prepare();
    test::tree_vec t = to_vector(join({join({leaf(0), leaf(1), leaf(2)}), leaf(3)}));
    EXPECT_EQ(soft_length(t.data()), 2.0);
    EXPECT_EQ(cell_at(nt + 1, 0), 0xEu);
    EXPECT_EQ(cell_at(nt, 0), 0x4u);

    // [1.000 2.000] and [3.500 4.000]: 1.5 steps, the root's interval [2.000 3.500]; the node
    // of two missing entries gets the missing interval and no step.
    continuous("1 4\nA 1-2\nB 3.5-4\nC ?\nD ?\n;");
    prepare();
    t = to_vector(join({leaf(0), leaf(1), join({leaf(2), leaf(3)})}));
    EXPECT_EQ(soft_length(t.data()), 1.5);
    EXPECT_EQ(charcodes[0].real_steps, 1.5);
    EXPECT_EQ(matrix4[nt][0], (3500u << 16) | 2000u);
    EXPECT_EQ(matrix4[nt + 1][0], 0xFFFF0000u);
}

TEST_F(SoftPolytomies, AdditiveThresholdFitUnderImpliedWeights) {
    // States 0 to 3 at A..F; the bush ((A B C) (D E F)) puts 0 1 2 against 1 2 3: thresholds
    // 0|1+ and 2-|3 change once each (no extra step), 1-|2+ twice (one extra step, 1/4 at
    // k = 3). Character 1 is a constant-range additive character: fit 0 and no step.
    discrete("2 6\nA 00\nB 10\nC 20\nD 10\nE 20\nF 30\n;");
    charcodes[0].additive = charcodes[1].additive = 1;
    charcodes[0].weight = 3;
    changed();
    dovodu = 1;
    prepare();
    test::tree_vec t =
        to_vector(join({join({leaf(0), leaf(1), leaf(2)}), join({leaf(3), leaf(4), leaf(5)})}));
    EXPECT_DOUBLE_EQ(soft_length(t.data()), 3 * 0.25);
    EXPECT_EQ(charcodes[0].scored_steps, 4u);
    EXPECT_DOUBLE_EQ(charcodes[0].score, 0.25);
    EXPECT_EQ(charcodes[1].scored_steps, 0u);
    EXPECT_EQ(charcodes[1].score, 0.0);
    EXPECT_DOUBLE_EQ(soft_fit(t.data(), 0), 0.75);
    EXPECT_EQ(soft_fit(t.data(), 1), 0.0);
    EXPECT_EQ(soft_can_be_one, nullptr);
    EXPECT_EQ(dapost, nullptr);
    // Without implied weighting the same tree counts the steps.
    dovodu = 0;
    ram_unlock(&opttag);
    prepare();
    EXPECT_EQ(soft_fit(t.data(), 0), 12.0);
}

TEST_F(SoftPolytomies, OneCharacterIsItsShareOfTheWholeTree) {
    std::mt19937 rng(5);
    discrete(random_rows(rng, 10, 7, 6));
    for (int c = 6; c < nc; ++c) charcodes[c].additive = 1;
    for (int c = 0; c < nc; ++c) charcodes[c].weight = 1 + c % 3;
    changed();
    for (int iw = 0; iw < 2; ++iw) {
        dovodu = static_cast<unsigned char>(iw);
        ram_unlock(&opttag);
        prepare();
        test::tree_vec t = to_vector(random_shape(rng));
        double whole = soft_length(t.data()), sum = 0;
        for (int c = 0; c < nc; ++c) sum += soft_fit(t.data(), c);
        EXPECT_NEAR(whole, sum, 1e-12) << "implied weighting " << iw;
    }
}

TEST_F(SoftPolytomies, RefusalsInTheirOrder) {
    discrete("3 4\nA 000\nB 011\nC 101\nD 111\n;");
    prepare();
    test::tree_vec t = to_vector(join({leaf(0), leaf(1), leaf(2), leaf(3)}));
    struct refusal {
        std::function<void()> set;
        std::function<void()> call;
        const char* message;
    };
    auto whole = [&] { soft_length(t.data()); };
    const refusal cases[] = {
        {[] { have_sankoff = inappnucs = doautowt = 1; }, whole,
         "Cannot optimize polytomies as \"soft\" for Sankoff characters"},
        {[] { inappnucs = doautowt = 1; }, whole,
         "Cannot optimize polytomies as \"soft\" for inapplicable/linked characters"},
        {[] { doautowt = 1; }, whole,
         "Cannot optimize \"soft\" polytomies under auto-weighted optimization"},
        {[] { charcodes[1].type = 16; }, whole,
         "Polytomies for landmark characters (e.g. char. 1) cannot be optimized as \"soft\""},
        {[] { charcodes[2].sankoff = 1; }, [&] { soft_fit(t.data(), 2); },
         "Cannot optimize polytomies as \"soft\" for Sankoff characters"},
        {[] { doautowt = 1; }, [&] { soft_fit(t.data(), 0); },
         "Cannot optimize \"soft\" polytomies under auto-weighted optimization"},
        {[] { charcodes[0].type = 16; }, [&] { soft_fit(t.data(), 0); },
         "Polytomies for landmark characters (e.g. char. 0) cannot be optimized as \"soft\""},
    };
    for (const refusal& r : cases) {
        charcodes[0].scored_steps = charcodes[1].scored_steps = 77;
        r.set();
        char* mark = ram_low_mark();
        EXPECT_EQ(failure(r.call), std::string(r.message) + " ");  // messages end in a blank
        EXPECT_EQ(ram_low_mark(), mark);
        EXPECT_EQ(dapost, nullptr);
        // The landmark refusal comes at its character: those before it are scored already.
        EXPECT_EQ(charcodes[1].scored_steps, 77u) << r.message;
        have_sankoff = inappnucs = doautowt = 0;
        for (int c = 0; c < nc; ++c) charcodes[c].type = 1, charcodes[c].sankoff = 0;
    }
    // A Sankoff character elsewhere does not stop the score of another one.
    have_sankoff = 1;
    charcodes[2].sankoff = 1;
    EXPECT_EQ(failure([&] { EXPECT_EQ(soft_fit(t.data(), 0), 1.0); }), "");
}

TEST_F(SoftPolytomies, LinkedCharacterRefusedByItself) {
    discrete("2 4\nA 00\nB 01\nC 11\nD 11\n;");
    prepare();
    test::tree_vec t = to_vector(join({leaf(0), leaf(1), leaf(2), leaf(3)}));
    int32_t members[2] = {0, -1};
    int32_t* saved = isinnuc;
    isinnuc = members;
    inappnucs = 1;
    EXPECT_EQ(failure([&] { soft_fit(t.data(), 0); }),
              "Cannot optimize polytomies as \"soft\" for linked characters ");
    EXPECT_EQ(failure([&] { EXPECT_EQ(soft_fit(t.data(), 1), 1.0); }), "");
    isinnuc = saved;
}

TEST_F(SoftPolytomies, BranchFitCostsOfAnAdditiveCharacter) {
    // (A (B (C D))) with A 0, B 0, C 2, D 2: thresholds 0|1+ and 1-|2+ both change on the
    // branch below (C D) and nowhere else; each has one step, and one more would cost
    // fitf[1] = 1/4 at k = 3, times the weight 2. With one internal step a further step
    // costs fitf[2] - fitf[1] = 2/5 - 1/4.
    discrete("1 4\nA 0\nB 0\nC 2\nD 2\n;");
    charcodes[0].additive = 1;
    charcodes[0].weight = 2;
    changed();
    dovodu = 1;
    prepare();
    test::tree_vec t = to_vector(join({leaf(0), join({leaf(1), join({leaf(2), leaf(3)})})}));
    for (int internal = 0; internal < 2; ++internal) {
        charcodes[0].internal_steps = static_cast<uint32_t>(internal);
        std::vector<double> costs(static_cast<size_t>(nodz), 0.0);
        costs[nt + 1] = 5.0;  // costs are added to what the array holds
        char* mark = ram_low_mark();
        additive_branch_fitcosts(0, t.data(), costs.data());
        EXPECT_EQ(ram_low_mark(), mark);
        EXPECT_EQ(soft_can_be_one, nullptr);
        double step = internal ? 0.4 - 0.25 : 0.25;
        EXPECT_DOUBLE_EQ(costs[nt + 2], 2 * 2 * step);
        EXPECT_EQ(costs[nt + 1], 5.0);
        EXPECT_EQ(costs[nt], 0.0);
    }
    charcodes[0].internal_steps = 0;
}

}  // namespace
