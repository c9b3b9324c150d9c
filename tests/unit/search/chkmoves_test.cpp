// Checking taxon moves against brute force. Plan: on oracle matrices, trees left by "mult" (TBR
// optima) are swapped with the floater marking on, no suboptimal allowance; a terminal has a
// move count above 0 exactly when re-inserting it on another branch gives a different tree of
// full score no worse than the tree's (every such tree built apart from the swapper and scored
// by full optimization). The records of fields 2 and 3 lead back to the node of the stored tree.
#include "engine/collapse.h"
#include "interp/arena.h"
#include "mult_support.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "search/chkmoves.h"
#include "trees/renumber.h"

using namespace zem;
using test::tree_vec;

namespace {

class CheckMoves : public test::MultBase {
protected:
    void TearDown() override {
        suboptimal = 0;
        flolis = nullptr;
        MultBase::TearDown();
    }
    // The terminals (data-set numbers) that some move of no greater length takes elsewhere.
    static std::set<int> floaters_by_brute_force(const tree_vec& t) {
        prepare();
        const double len = full_tree_score(const_cast<int32_t*>(t.data()));
        std::set<int> out;
        for (int x = 0; x < nt; ++x) {
            if (x == outgroup) continue;
            for (tree_vec m : test::spr_neighbours(t, nt, false, x)) {
                canonical_renumber(m.data());
                if (m == t) continue;
                if (full_tree_score(m.data()) <= len + 1e-9) {
                    out.insert(x);
                    break;
                }
            }
        }
        return out;
    }
    // The terminals the floater records of stored tree slot give a move count.
    static std::set<int> floaters_marked(int slot) {
        init_search_state();
        char* mark = ram_low_mark();
        flolis = ram_low_array<int32_t>(5 * static_cast<uint64_t>(hinod));
        std::vector<int32_t> marks(static_cast<size_t>(nodz) + 1);
        mark_floaters_of_tree(slot, marks.data());
        std::set<int> out;
        for (int p = 0; p < ntax; ++p)
            if (flolis[5 * p + 3] > 0) out.insert(backfrompack[p]);
        // Fields 2 and 3 lead from a packed node back to the stored node of the same group.
        const int32_t* tree = mem_tree[slot];
        for (int p = ntax; p < hinod; ++p) {
            const int32_t* r = flolis + 5 * p;
            EXPECT_GE(r[1], 0);
            int node = backfrompack[r[1]];
            for (int k = 0; k < r[2]; ++k) node = tree[node];
            EXPECT_EQ(node, backfrompack[p]);
        }
        ram_release_low(mark);
        flolis = nullptr;
        end_search();
        release_packing();
        return out;
    }
};

TEST_F(CheckMoves, TerminalsWithMovesAreThoseWithAnotherPlaceNoWorse) {
    int floating = 0;
    for (const char* m : {"asher_nonadditive", "oleary_sankoff", "dikow_cstree"}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(read_oracle(m), "");
        test::run_searches("rseed 5; mult;");
        ASSERT_GT(trees_in_mem, 0);
        for (int slot = 0; slot < std::min(trees_in_mem, 3); ++slot) {
            SCOPED_TRACE(slot);
            const tree_vec t(mem_tree[slot], mem_tree[slot] + nodz);
            const std::set<int> expected = floaters_by_brute_force(t);
            EXPECT_EQ(floaters_marked(slot), expected);
            // The tree, a TBR optimum, is left as it was.
            EXPECT_EQ(tree_vec(mem_tree[slot], mem_tree[slot] + nodz), t);
            floating += static_cast<int>(expected.size());
        }
        release_packing();
        trees_in_mem = 0;
        wipe_data();
    }
    EXPECT_GT(floating, 0);
}

TEST_F(CheckMoves, APolytomousTreeIsResolvedBeforeItsRecordsAreFilled) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    test::run_searches("rseed 5; mult;");
    // Tree 0 made a bush: every taxon below the root.
    int32_t* bush = mem_tree[0];
    for (int v = 0; v < nodz; ++v) bush[v] = 0;
    for (int t = 0; t < nt; ++t) bush[t] = nt;
    bush[nt] = nt + 1;
    trees_in_mem = 1;
    floaters_marked(0);
    // The stored tree is binary now, every internal node in use.
    const int32_t* tree = mem_tree[0];
    EXPECT_EQ(tree[nt], nodz);
    for (int v = nt + 1; v < nodz; ++v) EXPECT_NE(tree[v], 0);
    trees_in_mem = 0;
}

}  // namespace
