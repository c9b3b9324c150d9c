// The parenthetical writers. Plan: each taxon is written by name only when that name reads
// back as the same taxon (characters outside names, a leading digit, a shared prefix, names
// cut to the output length), and whatever is written reads back through "tread" as the same
// tree; reduced numbering refuses inactive taxa; titles lose quotes and control characters.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "test_support.h"
#include "tree_shapes.h"
#include "trees/tread.h"
#include "trees/tree_write.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Taxon 1's name is the start of taxon 0's and taxon 5's differs from it only in case; taxon
// 3's holds a quote (the reader makes the dash of taxon 2 an underscore).
const char* const matrix = "1 7\nAlphaX 0\nAlpha 1\nbeta-1 0\nga'm 1\nDelta 0\nalphax 1\nEps 0\n;";

class TreeWrite : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        autotreegroups = 0;
        if (datonlytag) wipe_data();
        test::xread(matrix);
    }
    void TearDown() override {
        usetaxnames = 0;
        max_namesize_on_output = 0;
        if (datonlytag) wipe_data();
        autotreegroups = 1;
    }
    static std::vector<int32_t> read_back(const std::string& text) {
        std::string cmd = text + ";";
        test::set_input(cmd.c_str());
        test::capture out;
        int before = trees_in_mem;
        framed_call([](void*) { cmd_tread(); }, nullptr);
        EXPECT_EQ(trees_in_mem, before + 1) << text << "\n" << out.text();
        const int32_t* t = mem_tree[trees_in_mem - 1];
        return std::vector<int32_t>(t, t + nodz);
    }
};

TEST_F(TreeWrite, NamesOnlyWhereTheyReadBackAsTheSameTaxon) {
    usetaxnames = 1;
    struct {
        int cut;
        std::vector<std::string> want;
    } cases[] = {
        {0, {"AlphaX", "1", "beta_1", "3", "Delta", "5", "Eps"}},
        // Cut to three letters, "Alp" and "alp" are the first taxon's; "Eps" stays whole.
        {3, {"Alp", "1", "bet", "3", "Del", "5", "Eps"}},
    };
    for (auto& c : cases) {
        max_namesize_on_output = c.cut;
        EXPECT_EQ(written_taxon_labels(), c.want) << "cut " << c.cut;
    }
}

TEST_F(TreeWrite, WrittenTreesReadBackTheSame) {
    test::tree_maker maker(11);
    for (int cut : {0, 3}) {
        usetaxnames = 1;
        max_namesize_on_output = cut;
        for (int k = 0; k < 20; ++k) {
            std::vector<int32_t> tree = maker.make(15, 30);
            std::vector<int32_t> want = test::numbered_by_clusters(test::used(tree), true);
            std::string text = parenthetical_tree_text(tree.data(), written_taxon_labels());
            usetaxnames = 0;
            EXPECT_EQ(test::used(read_back(text)), want) << text;
            usetaxnames = 1;
        }
    }
}

TEST_F(TreeWrite, ReducedNumbersCountActiveTaxaOnly) {
    std::vector<int32_t> tree = test::parse_tree("((0 2)(4 5) 6)");
    std::vector<int32_t> ranks = {0, -1, 1, -1, 2, 3, 4};
    EXPECT_EQ(parenthetical_tree_text(tree.data(), {}, ranks.data()), "(4 (0 1 )(2 3 ))");
    taxact[1] = 0;
    FILE* f = std::tmpfile();
    std::vector<int32_t> with_inactive = test::parse_tree("((0 1) 2 3)");
    std::string error = test::error_of([&] { write_reduced_tree(with_inactive.data(), f); });
    EXPECT_EQ(error.rfind("Cannot save tree as reduced: it contains some inactive taxa", 0), 0u)
        << error;
    EXPECT_EQ(std::ftell(f), 0L);
    std::fclose(f);
    taxact[1] = 1;
}

TEST(TreeFileTitle, QuotesAndControlCharactersAreDropped) {
    EXPECT_EQ(tree_file_title("plain.dat"), "plain.dat");
    EXPECT_EQ(tree_file_title("it's';proc x;'.dat"), "its;proc x;.dat");
    EXPECT_EQ(tree_file_title("a\nb\tc\x7f"), "abc");
}

}  // namespace
