// The parallel-job names that need a state no command-level run outside a parallel job has:
// "isinhgroup" over host groups in parallel mode, its refusal of host numbers out of range
// (negative ones included), and "bground" at the prompt.
#include "data/groups.h"
#include "macro/macro_state.h"
#include "macro_support.h"
#include "parallel/parallel.h"
#include "parallel/pzem.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

using test::run_commands;

class NamedParallel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::macros_off_with_default_settings());
        ASSERT_TRUE(run_commands("macro=; var: x;"));
        if (!hostgroup) alloc_parallel_tables();
        saved_hosts_ = numhosts;
        numhosts = 3;
        for (int h = 0; h < 3; ++h) saved_groups_[h] = hostgroup[h];
        hostgroup[0] = 0;
        hostgroup[1] = 1u;       // group 0
        hostgroup[2] = 1u << 1;  // group 1
    }
    void TearDown() override {
        numhosts = saved_hosts_;
        for (int h = 0; h < 3; ++h) hostgroup[h] = saved_groups_[h];
        run_commands("macro-;");
    }
    int saved_hosts_ = 0;
    uint32_t saved_groups_[3] = {};
};

TEST_F(NamedParallel, IsinhgroupReadsTheHostGroupsAndRefusesHostsOutOfRange) {
    struct {
        const char* args;
        const char* printed;  // the value, or the refusal
    } table[] = {
        {"[0 1]", "<1>"},
        {"[0 2]", "<0>"},
        {"[1 2]", "<1>"},
        {"[1 0]", "<0>"},
        {"[0 -1]", "No host number -1"},
        {"[0 3]", "No host number 3"},
        {"[0 (0-5)]", "No host number -5"},
    };
    for (auto& c : table) {
        std::string out;
        bool ok = run_commands(std::string("set x isinhgroup") + c.args + "; quote <'x'>;", &out);
        EXPECT_EQ(ok, c.printed[0] == '<') << c.args << out;
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.args << ": " << out;
    }
}

TEST_F(NamedParallel, BgroundIsZeroAtThePrompt) {
    std::string out;
    ASSERT_TRUE(run_commands("set x bground; quote <'x'>;", &out));
    EXPECT_NE(out.find("<0>"), std::string::npos) << out;
}

}  // namespace
