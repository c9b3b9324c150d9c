// The group engine on what commands cannot show yet. Plan: character names (prefix, a name
// equal to the word before longer ones, contains, block windows and their refusal); taxon
// names written by the saved form read back to the same groups, "Taxon1" beside "Taxon10"
// included; host groups (role words, "@" refused, the report and the saved form); the lists
// a script hands over; random draws that take every candidate; long group names cut.
#include "cscript/cscript.h"
#include "data/blocks.h"
#include "data/group_data.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/names.h"
#include "parallel/parallel.h"
#include <cstring>
#include <vector>

using namespace zem;

namespace {

// Characters 0 to 3 form the first block and 4 and 5 the second, so a number or name read inside
// block 2 can differ from its meaning in the whole matrix. "Taxon1" begins two longer names and
// "Pan" begins another, which tells an exact match from a prefix match.
const char* const apes = "6 6\n"
                         "&[num /morph]\n"
                         "Taxon1       0 1 0 1\n"
                         "Taxon10      0 1 1 1\n"
                         "Taxon11      1 0 1 0\n"
                         "Other        1 0 0 0\n"
                         "Pan          1 1 1 0\n"
                         "Pan_paniscus 1 1 1 1\n"
                         "&[num /mol]\n"
                         "Taxon1       0 1\n"
                         "Taxon10      0 1\n"
                         "Taxon11      1 1\n"
                         "Other        1 0\n"
                         "Pan          1 0\n"
                         "Pan_paniscus 0 0\n"
                         ";";

// "wing" begins "wing_length", and "leg" begins both "Legacy" and "leg_mol"; the capital in
// "Legacy" brings letter case into the match.
char wing[] = "wing", wing_length[] = "wing_length", leg[] = "leg", legacy[] = "Legacy",
     leg_mol[] = "leg_mol";
// Indexed by character number. Character 4 has no name, so the searches by name must step over a
// null entry.
char* char_names[] = {wing, wing_length, leg, legacy, nullptr, leg_mol};

// Bit g of masks[m] stands for member m in group g. The result is in ascending order, so it
// compares directly with a written list.
std::vector<int> members(const uint32_t* masks, int n, int g) {
    std::vector<int> in;
    for (int m = 0; m < n; ++m)
        if (masks[m] & (1u << g)) in.push_back(m);
    return in;
}

using V = std::vector<int>;

class Groups : public test::group_data {
protected:
    void SetUp() override {
        group_data::SetUp();
        // The read comes after the base SetUp, which wipes any loaded data set.
        read(apes);
        charnames = char_names;
    }
    void TearDown() override {
        // These switches are globals and would change how later suites read and print groups.
        usetaxnames = 0;
        use_taxlist_from_cscript = use_charlist_from_cscript = 0;
        group_data::TearDown();
    }
};

}  // namespace

TEST_F(Groups, CharacterNamesByPrefixExactNameAndContents) {
    std::string said = run(cmd_xgroup, "=0 wing =1 win =2 :LEG =3 @2 leg =4 @mol 0 ;");
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    EXPECT_EQ(members(chargroup, nc, 0), V({0}));  // "wing" itself, not "wing_length"
    // No name equals "win", so every name it begins is taken.
    EXPECT_EQ(members(chargroup, nc, 1), V({0, 1}));
    EXPECT_EQ(members(chargroup, nc, 2), V({2, 3, 5}));
    EXPECT_EQ(members(chargroup, nc, 3), V({5}));  // the window holds characters 4 and 5
    // Inside a window numbers count from the block's start: 0 is character 4, which has no name to
    // be found by.
    EXPECT_EQ(members(chargroup, nc, 4), V({4}));
    // the window stays for the rest of the statement
    run(cmd_xgroup, "=5 @mol Leg =6 Leg ;");
    EXPECT_EQ(members(chargroup, nc, 5), V({5}));
    // Without the window "Leg" would pick character 2, as the next statement shows.
    EXPECT_EQ(members(chargroup, nc, 6), V({5}));
    run(cmd_xgroup, "=5 Leg ;");
    EXPECT_EQ(members(chargroup, nc, 5), V({2}));  // equal ignoring case
    EXPECT_EQ(run(cmd_xgroup, "=6 @2 wing ;"),
              "ERROR: wing doesn't match any name for characters in block 2 ");
    EXPECT_EQ(run(cmd_xgroup, "=6 nothing ;"),
              "ERROR: nothing doesn't match any name for characters ");
}

TEST_F(Groups, StateConditionNamesItsCharacter) {
    // "wing_l" names character 1, whose cells are 1 1 0 0 1 1
    run(cmd_agroup, "=0 char wing_l =1 ;");
    EXPECT_EQ(members(taxgroup, nt, 0), V({0, 1, 4, 5}));
    EXPECT_EQ(run(cmd_agroup, "=0 char zzz =1 ;"), "ERROR: No character named \"zzz\" ");
}

TEST_F(Groups, SavedTaxonNamesReadBackToTheSameGroups) {
    usetaxnames = 1;
    run(cmd_agroup, "=0 (ones) Taxon1 Pan =1 Taxon10 :paniscus =4 Taxon ;");
    // "Taxon1" equals a whole name and takes taxon 0 alone; "Taxon" equals none and takes the
    // three names it begins.
    EXPECT_EQ(members(taxgroup, nt, 0), V({0, 4}));
    EXPECT_EQ(members(taxgroup, nt, 4), V({0, 1, 2}));
    std::vector<uint32_t> before(taxgroup, taxgroup + nt);
    uint32_t defs = taxgroupdef;
    std::string saved = run(cmd_agroup, "*;");
    ASSERT_EQ(saved.rfind("agroup \n", 0), 0u) << saved;
    EXPECT_NE(saved.find("=0 (ones)        Taxon1  Pan   \n"), std::string::npos) << saved;
    // Masks and definition bits are both cleared, so the comparisons below can hold only if the
    // saved text rebuilds them.
    std::memset(taxgroup, 0, sizeof(uint32_t) * nt);
    taxgroupdef = 0;
    // The handler expects what follows the command word, so "agroup" is cut off the saved text.
    run(cmd_agroup, saved.substr(std::strlen("agroup")).c_str());
    EXPECT_EQ(std::vector<uint32_t>(taxgroup, taxgroup + nt), before);
    EXPECT_EQ(taxgroupdef, defs);
}

TEST_F(Groups, ActiveMembersOnlyWithTheirNamesOrPlaces) {
    run(cmd_agroup, "=0 0 2 5 ;");
    run(cmd_xgroup, "=0 1 3 5 ;");
    taxact[1] = 0;
    charcodes[0].active = charcodes[3].active = 0;
    // Numbers are places among the active taxa: with taxon 1 off, taxa 0, 2 and 5 become 0, 1 and
    // 4.
    EXPECT_NE(run(cmd_agroup, "!;").find("=0 (Group_0)        0  1  4   \n"), std::string::npos);
    // Character 3 is inactive and drops out; the active ones are 1, 2, 4 and 5, so 1 and 5 are
    // written as places 0 and 3.
    EXPECT_NE(run(cmd_xgroup, "!;").find("=0 (Group_0)        0 3  \n"), std::string::npos);
    usetaxnames = 1;
    EXPECT_NE(run(cmd_agroup, "!;").find("=0 (Group_0)        Taxon1  Taxon11  Pan_paniscus   \n"),
              std::string::npos);
}

TEST_F(Groups, HostGroupsUseTheSameEngine) {
    std::vector<uint32_t> masks(4, 0);
    std::vector<std::string> names;
    for (int g = 0; g < NUM_GROUPS; ++g) {
        names.push_back("Group_" + std::to_string(g));
        // Each name becomes a zero-padded row of Namesize bytes, room for the engine to write a
        // group name in place.
        names.back().resize(static_cast<size_t>(Namesize));
    }
    // The row pointers are taken once the vector is full, because growing it can move the strings
    // and leave earlier pointers dangling.
    std::vector<char*> name_rows;
    for (auto& n : names) name_rows.push_back(n.data());
    char alpha[] = "alpha", gamma[] = "gamma", delta[] = "delta";
    char* hosts[] = {alpha, nullptr, gamma, delta};
    hostgroupdef = 0;
    myhostnum = 2;
    auto define = [&](const char* text) {
        struct call {
            uint32_t* masks;
            char** names;
            char** hosts;
        };
        // run() takes a plain function pointer, so the lambda given to it cannot capture; a static
        // is reachable without capture. It is assigned on each call because an initializer would
        // run just once.
        static call c;
        c = {masks.data(), name_rows.data(), hosts};
        return run([] { define_groups(c.masks, c.names, 4, "hosts", c.hosts); }, text);
    };
    EXPECT_EQ(define("=0 (mine) myself master 1 ;"), "Host group 0: 3 hosts added \n");
    // "myself" is host 2 from myhostnum, "master" is host 0, and 1 is given by number.
    EXPECT_EQ(members(masks.data(), 4, 0), V({0, 1, 2}));
    // While iamslave is 0 "parent" is no role word and is looked up as a host name.
    EXPECT_EQ(define("=1 parent ;"), "ERROR: parent doesn't match any name for hosts ");
    iamslave = 1;
    parenthostnum = 3;
    define("=1 parent ;");
    iamslave = 0;
    EXPECT_EQ(members(masks.data(), 4, 1), V({3}));
    EXPECT_EQ(define("=2 @0 ;"), "ERROR: @ can't be used in reference to hosts ");
    // Bits 0 and 1 are set; the refused definition of group 2 left no bit.
    EXPECT_EQ(hostgroupdef, 3u);
    std::string saved =
        "pzem hgroup \n \n \n=0 (mine)        0 1 2  \n=1 (Group_1)        3  \n \n; \n";
    EXPECT_EQ(define("*;"), saved);
    EXPECT_EQ(define("!;"), saved);  // every host, whatever is active
    std::string plain = define(";");
    // Host 1 has a null name and is shown by its number alone.
    EXPECT_NE(plain.find("    mine (group 0, 3 hosts): \n       alpha (0), 1, gamma (2) \n"),
              std::string::npos)
        << plain;
    hostgroupdef = 0;
    myhostnum = 0;
}

TEST_F(Groups, ListsHandedOverByAScript) {
    std::vector<unsigned char> taxa = {1, 0, 1, 0, 0, 0}, chars = {0, 1, 0, 0, 0, 1};
    taxlist_from_cscript = taxa.data();
    charlist_from_cscript = chars.data();
    // The lists hold taxa 0 and 2 and characters 1 and 5. They die with this test, so TearDown
    // must clear the switches.
    use_taxlist_from_cscript = use_charlist_from_cscript = 1;
    // every operation starts from the script's list
    run(cmd_agroup, "=0 3 >1 5 ;");
    EXPECT_EQ(members(taxgroup, nt, 0), V({0, 2, 3}));
    EXPECT_EQ(members(taxgroup, nt, 1), V({0, 2, 5}));
    run(cmd_xgroup, "=0 ;");
    // With no members typed, the group is the script's list itself.
    EXPECT_EQ(members(chargroup, nc, 0), V({1, 5}));
}

TEST_F(Groups, RandomDrawsTakeOnlyTheCandidates) {
    run(cmd_agroup, "=0 0 1 2 >0 *3 ;");
    // Three taxa are outside the group and three are drawn, so the result is certain whatever the
    // seed.
    EXPECT_EQ(members(taxgroup, nt, 0), V({0, 1, 2, 3, 4, 5}));
    run(cmd_agroup, "<0 *6 ;");
    // Removal draws from the members: six from six empties the group.
    EXPECT_TRUE(members(taxgroup, nt, 0).empty());
    EXPECT_EQ(run(cmd_agroup, "=1 *0 ;"), "Taxon group 1: 0 taxa added \n");
    // the same seed draws the same members
    run(cmd_agroup, "=2 *3 ;");
    V first = members(taxgroup, nt, 2);
    run(cmd_agroup, "=2 *3 ;");
    EXPECT_EQ(members(taxgroup, nt, 2), first);
}

TEST_F(Groups, GroupNamesAreCutAndMayNotHoldListSymbols) {
    run(cmd_agroup, "=3 (  a_very_long_group_name_that_goes_on_and_on rest) 0 ;");
    // The blanks after the parenthesis are skipped and do not count toward the length.
    EXPECT_STREQ(taxgroupname[3], "a_very_long_group_name_that_goe");  // Namesize - 1
    EXPECT_EQ(run(cmd_agroup, "=3 (a{b}) 0 ;"),
              "ERROR: Found illegal character when reading group name ");
    EXPECT_EQ(run(cmd_agroup, "=3 (x) 0 ;"), "Taxon group 3: 1 taxa added \n");
    // The shorter name replaces the long one with no tail left behind.
    EXPECT_STREQ(taxgroupname[3], "x");
}
