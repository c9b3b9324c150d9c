// Listings and helpers of groups. Plan: the cut at four underscores; the bits set and kept
// in character groups; the listing of tree groups (numbers only, ten to a line, groups past
// the thirty-second) and its saved form; members without names among named ones; groups
// made from more blocks than there are groups.
#include "data/blocks.h"
#include "data/group_data.h"
#include "data/groups.h"
#include "interp/args.h"
#include "trees/treebuf.h"
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Checks the group helpers and listings, partly by direct calls and partly by running the group
// and block commands on small matrices, then compares masks and the exact captured text.
// Membership is one bit per group in the mask words of each character or tree, and a separate mask
// tells which groups are defined; a listing needs both. Input has to be set before the listing is
// called, because the option read from it picks the form. Tests that point global tables at local
// arrays put the old values back at the end.
class GroupTables : public test::group_data {};

// The listing of the groups of the kind, with the option that follows.
std::string listing(const char* option, const char* kind, int n, char** names, uint32_t* masks,
                    char** member_names) {
    test::set_input(option);
    test::capture out;
    list_groups(kind, n, names, masks, member_names);
    return out.text();
}

}  // namespace

TEST(GroupHelpers, CutAtFourUnderscores) {
    struct Case {
        const char* name;
        const char* kept;
        int cut_at;  // -1: no cut
    } cases[] = {
        {"Homo_sapiens____Linnaeus", "Homo_sapiens", 12},
        {"Pan_____troglodytes", "Pan", 3},
        {"____leading", "____leading", -1},  // looked for from the second character on
        {"_____x", "_", 1},
        {"Gorilla___gorilla", "Gorilla___gorilla", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        // The cut shortens the name in place, so each case works on a writable copy. In
        // "Pan_____troglodytes" the first run of four starts at 3, which leaves "Pan" and returns
        // name + 3.
        char name[64];
        std::strcpy(name, c.name);
        char* cut = cut_at_four_underscores(name);
        EXPECT_STREQ(name, c.kept) << c.name;
        if (c.cut_at < 0)
            EXPECT_EQ(cut, nullptr) << c.name;
        else
            EXPECT_EQ(cut, name + c.cut_at) << c.name;
    }
}

TEST(GroupHelpers, SetCharGroupBits) {
    uint32_t masks[2] = {0x5u, 0xF0u};
    uint32_t* kept = chargroup;
    chargroup = masks;
    // A second argument of 1 adds bits, 0x5 | 0x8 = 0xD. With 0 or -1 the third argument holds the
    // bits to keep, so 0xF0 loses 0x10, then 0x80, and ends as 0x60.
    set_char_group_bits(0, 1, 0x8u);
    set_char_group_bits(1, 0, ~0x10u);
    set_char_group_bits(1, -1, ~0x80u);
    EXPECT_EQ(masks[0], 0xDu);
    EXPECT_EQ(masks[1], 0x60u);
    chargroup = kept;
}

TEST_F(GroupTables, TreeGroupsListNumbersTenToALine) {
    read("2 4\nA 00\nB 01\nC 11\nD 10\n;");
    std::vector<uint32_t> cells(12 * 2, 0);
    std::vector<uint32_t*> rows;
    // Each tree has two mask words, so the row of tree t starts at cell 2 * t.
    for (int t = 0; t < 12; ++t) rows.push_back(&cells[2 * t]);
    std::vector<std::string> names;
    std::vector<char*> name_rows;
    for (int g = 0; g < 40; ++g) names.push_back("Group_" + std::to_string(g));
    names[33] = "late";
    // Pointers are taken only after the last name is in place: a growing vector moves its strings,
    // and that would leave earlier pointers dangling.
    for (auto& n : names) name_rows.push_back(n.data());
    // Group g is bit g % 32 of word g / 32, so group 33 is bit 1 of the second word.
    uint32_t defs[2] = {1u << 2 | 1u << 5, 1u << 1};
    uint32_t* kept_defs = treegroupdef;
    int kept_groups = num_treegroups, kept_cells = treegroupcells;
    treegroupdef = defs;
    num_treegroups = 40;
    treegroupcells = 2;
    // Eleven members are one more than a line holds, which forces the wrapped line with 10 alone.
    for (int t = 0; t < 11; ++t) rows[t][0] |= 1u << 2;
    rows[3][1] |= 1u << 1;
    rows[11][1] |= 1u << 1;
    test::set_input(";");
    std::string plain;
    {
        test::capture out;
        list_groups("trees", 12, name_rows.data(), rows.data(), nullptr);
        plain = out.text();
    }
    EXPECT_EQ(plain, " \nGroups of trees: \n \n"
                     "    Group_2 (group 2, 11 trees): \n"
                     "          0,    1,    2,    3,    4,    5,    6,    7,    8,    9, \n"
                     "         10 \n \n"
                     "    Group_5 (group 5, 0 trees): \n       (empty) \n \n"
                     "    late (group 33, 2 trees): \n"
                     "          3,   11 \n \n");
    // With "!" the saved form is written: its numbers run on past ten, and the empty group 5 still
    // gets an entry.
    test::set_input("!;");
    {
        test::capture out;
        list_groups("trees", 12, name_rows.data(), rows.data(), nullptr);
        EXPECT_EQ(out.text(), "tgroup \n \n \n=2 (Group_2)        0 1 2 3 4 5 6 7 8 9 10  \n"
                              "=5 (Group_5)         \n=33 (late)        3 11  \n \n; \n");
    }
    treegroupdef = kept_defs;
    num_treegroups = kept_groups;
    treegroupcells = kept_cells;
}

TEST_F(GroupTables, MembersWithoutNamesAmongNamedOnes) {
    read("7 4\nA 0011001\nB 0101001\nC 1100001\nD 1010001\n;");
    char a[] = "first", b[] = "second_character_name";
    char* names[] = {a, nullptr, b, nullptr, nullptr, nullptr, nullptr};
    for (int c = 0; c < 7; ++c) chargroup[c] = 1;
    chargroupdef = 1;
    std::string text = listing(";", "characters", 7, chargroupname, chargroup, names);
    EXPECT_EQ(text, " \nGroups of characters: \n \n"
                    "    Group_0 (group 0, 7 chars.): \n"
                    "       first (0), 1, second_character_name (2), 3, 4, \n"
                    "       5, 6 \n \n");
    // The characters keep their bits here; the mask of defined groups alone decides that nothing
    // is listed.
    chargroupdef = 0;
    EXPECT_EQ(listing(";", "characters", 7, chargroupname, chargroup, names),
              " \nGroups of characters: \n \n   none defined! \n");
}

TEST_F(GroupTables, GroupsFromMoreBlocksThanGroups) {
    std::string matrix = "35 4\n";
    for (const char* taxon : {"A ", "B ", "C ", "D "})
        matrix += taxon + std::string(35, '1') + "\n";
    matrix += ";";
    read(matrix.c_str());
    // These earlier groups show what the blocks replace: character 3 must end with bit 4 alone,
    // without the bit of group 7.
    run(cmd_xgroup, "=0 0. =7 3 ;");
    std::string starts;
    // Blocks start at characters 0 to 33, so the last one holds both 33 and 34.
    for (int c = 0; c < 34; ++c) starts += std::to_string(c) + " ";
    run(cmd_blocks, (starts + ";").c_str());
    ASSERT_EQ(nblocks, 34);
    std::string said = run(cmd_xgroup, "/ ;");
    EXPECT_NE(said.find("Cannot create so many char. groups ( 34 blocks present)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("31 char. groups defined \n"), std::string::npos) << said;
    // Block b becomes group b + 1, so bits 1 to 31 are set and group 0 is no longer defined.
    EXPECT_EQ(chargroupdef, ~1u);
    for (int c = 0; c < 31; ++c) EXPECT_EQ(chargroup[c], 1u << (c + 1)) << c;
    // the walk stops at the 32nd group: later characters keep their groups
    for (int c = 31; c < 35; ++c) EXPECT_EQ(chargroup[c], 1u) << c;
    EXPECT_STREQ(chargroupname[1], "Block_1");
    EXPECT_STREQ(chargroupname[31], "Block_31");
}
