// Shared by the tests of full optimization: small matrices read at a chosen cell width, trees
// read as parenthetical text, the set-up redone after every change of settings, and the
// decoding of the field block's sets.
#pragma once
#include "data/data.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "test_support.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include "weights/binary_matrix.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <bit>
#include <string>
#include <vector>

namespace zem::test {

using tree_vec = std::vector<int32_t>;

class FullOptBase : public ::testing::Test {
protected:
    void SetUp() override {
        init();
        warning = 0;
        report_status = 0;
        reset_weighting();
    }
    void TearDown() override {
        reset_weighting();
        calcmaxincrdecr = 0;
        maxblenincr = maxblendecr = nullptr;
        if (datonlytag) wipe_data();
        // A continuous matrix leaves "nstates cont" in force: the next matrix is plain numbers.
        if (data_type != 1 || celldim != 2) run_handler(cmd_nstates, "16;");
    }
    static void reset_weighting() {
        dovodu = 0;
        doautowt = 0;
        xdovodu_stat = 0;
        userdef_weighting_func = 0;
        multik_is_on = 0;
        multik_missfactor = 0.5;
        konk = 3.0;
    }
    // A discrete matrix (the text after "xread") at the cell width.
    static void discrete(const std::string& text, int width = 2) {
        read_matrix(text.c_str(), width);
        changed();
    }
    // A continuous matrix (values in units, ranges as "a-b").
    static void continuous(const std::string& text) {
        init();
        if (datonlytag) wipe_data();
        run_handler(cmd_nstates, "cont;");
        xread(text);
        changed();
    }
    // Settings changed: the counts are recomputed and the set-up is redone.
    static void changed() {
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
        ccodetag = 0;
        ram_unlock(&opttag);
    }
    static void prepare() {
        capture out;
        prepare_optimization();
    }
    // The tree as a vector of nodz entries.
    static tree_vec tree(const char* text) {
        bool done = false;
        std::string out = run_handler(cmd_tread, text, &done);
        EXPECT_TRUE(done) << out;
        int32_t* t = mem_tree[trees_in_mem - 1];
        return tree_vec(t, t + nodz);
    }
    static double score(tree_vec& t) {
        prepare();
        return full_tree_score(t.data());
    }
    // Runs fn in a recovery frame: the message it ended with ("" when it completed).
    template <class F> static std::string failure(F fn) {
        capture out;
        static F* f;
        f = &fn;
        inbground = 0;  // an error unwinds to the frame instead of ending the process
        myecho = 0;
        int done = framed_call([](void*) { (*f)(); }, nullptr);
        inbground = 1;
        if (done) return "";
        std::string text = out.text();
        return text.substr(0, text.find('\n'));
    }
    // The set of field f at a node as states of its character.
    static uint32_t field_set(int node, int f) {
        int c = bin_field_char[f];
        uint32_t present = charcodes[c].states_present;
        uint32_t v;
        if (f < 16 * bin_words2) {
            v = (bin_rows[node][f / 16] >> (2 * (f % 16))) & 3u;
        } else {
            int g = f - 16 * bin_words2;
            v = (bin_rows[node][bin_words2 + g / 8] >> (4 * (g % 8))) & 15u;
        }
        uint32_t set = 0;
        for (int i = 0; present; ++i) {
            uint32_t low = present & (~present + 1);
            present &= ~low;
            if ((v >> i) & 1u) set |= low;
        }
        return set;
    }
    // The first field of character c, or -1.
    static int field_of(int c) {
        for (int f = 0; f < bin_fields_used; ++f)
            if (bin_field_char[f] == c && (f < bin_fields2_used || f >= 16 * bin_words2)) return f;
        return -1;
    }
};

}  // namespace zem::test
