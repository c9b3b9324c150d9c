// The groups of builders and fusers of a coordinated "xmult": for each job size and group size
// the tasks of each group (its fuser first), as the division is documented for users, including
// the sizes changed to fit the job and the last tasks that join earlier groups.
#include "search/xmult_coord.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The groups as text, "{0,1,2} {3,4,5}", in the order of their fusers.
std::string groups_text(int n, int g) {
    std::vector<int> fuser(static_cast<size_t>(n), -1);
    assign_fuser_groups(fuser.data(), n, g);
    std::map<int, std::vector<int>> groups;
    for (int t = 0; t < n; ++t) groups[fuser[static_cast<size_t>(t)]].push_back(t);
    std::string out;
    for (const auto& [f, members] : groups) {
        if (!out.empty()) out += ' ';
        out += '{';
        for (size_t i = 0; i < members.size(); ++i)
            out += (i ? "," : "") + std::to_string(members[i]);
        out += '}';
        // A fuser leads its own group.
        EXPECT_EQ(members.front(), f) << n << " tasks, groups of " << g;
    }
    return out;
}

TEST(AssignFuserGroups, DocumentedDivisions) {
    struct row {
        int n, g;
        const char* groups;
    };
    const row rows[] = {
        {6, 3, "{0,1,2} {3,4,5}"},
        {10, 3, "{0,1,2} {3,4,5,9} {6,7,8}"},
        {11, 3, "{0,1,2,10} {3,4,5,9} {6,7,8}"},
        {5, 3, "{0,1,4} {2,3}"},
        {7, 4, "{0,1} {2,3,6} {4,5}"},
        {9, 4, "{0,1,2,3,8} {4,5,6,7}"},
        {11, 4, "{0,1,2,3,4,10} {5,6,7,8,9}"},
        {15, 4, "{0,1,2,3,4} {5,6,7,8,9,14} {10,11,12,13}"},
        {8, 5, "{0,1,2,3} {4,5,6,7}"},
        {13, 5, "{0,1,2,3,4,5,12} {6,7,8,9,10,11}"},
        {14, 5, "{0,1,2,3,13} {4,5,6,7,12} {8,9,10,11}"},
    };
    for (const row& r : rows) EXPECT_EQ(groups_text(r.n, r.g), r.groups) << r.n << ", " << r.g;
}

// A job no larger than one group is one group led by task 0.
TEST(AssignFuserGroups, OneGroup) {
    EXPECT_EQ(groups_text(3, 3), "{0,1,2}");
    EXPECT_EQ(groups_text(4, 4), "{0,1,2,3}");
}

}  // namespace
