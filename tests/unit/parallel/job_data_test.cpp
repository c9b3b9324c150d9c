// The job data and set-up messages in their MPI form, written and read back in one process:
// the data set a task builds from them equals its master's (cells of each width, names,
// activity, groups, character settings and names, trees with their groups), the set-up gives
// the task its number, level and trees, and a message cut short is refused at its end.
#include "parallel/pzem.h"
#include "data/data.h"
#include "engine/engine.h"
#include "parallel/parallel_state.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct data_view {
    int nt = 0, nc = 0, celldim = 0;
    std::vector<uint32_t> cells;
    std::vector<std::string> names, charnames;
    std::vector<uint8_t> active;
    std::vector<uint32_t> weights, additive, taxgroups, chargroups;
    std::vector<std::vector<int32_t>> trees;
    std::vector<uint32_t> tree_groups;
    uint32_t taxgroupdef = 0, chargroupdef = 0;
};

data_view look_at_data() {
    data_view v;
    v.nt = zem::nt;
    v.nc = zem::nc;
    v.celldim = zem::celldim;
    for (int t = 0; t < zem::nt; ++t) {
        for (int c = 0; c < zem::nc; ++c) v.cells.push_back(cell_at(t, c));
        v.names.push_back(taxname[t]);
        v.active.push_back(taxact[t]);
        v.taxgroups.push_back(taxgroup[t]);
    }
    for (int c = 0; c < zem::nc; ++c) {
        v.weights.push_back(charcodes[c].weight);
        v.additive.push_back(charcodes[c].additive);
        v.chargroups.push_back(chargroup[c]);
        v.charnames.push_back(charnames && charnames[c] ? charnames[c] : "");
    }
    for (int t = 0; t < trees_in_mem; ++t) {
        v.trees.emplace_back(mem_tree[t], mem_tree[t] + nodz);
        v.tree_groups.push_back(treegroup[t][0]);
    }
    v.taxgroupdef = zem::taxgroupdef;
    v.chargroupdef = zem::chargroupdef;
    return v;
}

void expect_same(const data_view& a, const data_view& b) {
    EXPECT_EQ(a.nt, b.nt);
    EXPECT_EQ(a.nc, b.nc);
    EXPECT_EQ(a.celldim, b.celldim);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.weights, b.weights);
    EXPECT_EQ(a.additive, b.additive);
    EXPECT_EQ(a.charnames, b.charnames);
    EXPECT_EQ(a.taxgroups, b.taxgroups);
    EXPECT_EQ(a.chargroups, b.chargroups);
    EXPECT_EQ(a.taxgroupdef, b.taxgroupdef);
    EXPECT_EQ(a.chargroupdef, b.chargroupdef);
}

job_rec one_task_job;

// The master's two messages for task 0 of a one-task job that gets all stored trees (with
// their groups when groups is set).
void write_messages(std::vector<char>& body, std::vector<char>& setup, bool groups) {
    mpi = 1;
    plevel = 0;
    static char insts[] = "quote hello; return;;;";
    parallel_insts = insts;
    std::memset(&one_task_job, 0, sizeof one_task_job);
    one_task_job.tasks = 1;
    mpi_curjob = &one_task_job;
    numtreesels = 1;
    slaves_get_treegroups = groups ? 1 : 0;
    numtreesintask.assign(1, trees_in_mem);
    treesintask.assign(1, {});
    for (int t = 0; t < trees_in_mem; ++t) treesintask[0].push_back(t);
    msg_begin(ram_lock_offset(datatag));
    pack_job_data();
    body.assign(mpi_buffer, mpi_buffer + msg_packed_bytes());
    msg_end();
    msg_begin(0);
    pack_task_setup(0);
    setup.assign(mpi_buffer, mpi_buffer + msg_packed_bytes());
    msg_end();
}

std::string read_messages(std::vector<char>& body, std::vector<char>& setup, bool* ok) {
    test::capture out;
    wipe_data();
    inbground = 0;
    struct parts {
        std::vector<char>* body;
        std::vector<char>* setup;
    } p{&body, &setup};
    *ok = framed_call(
              [](void* v) {
                  parts* q = static_cast<parts*>(v);
                  msg_read_from(q->body->data(), q->body->size());
                  unpack_job_data();
                  msg_done();
                  msg_read_from(q->setup->data(), q->setup->size());
                  unpack_task_setup();
                  msg_done();
              },
              &p) != 0;
    inbground = 1;
    return out.text();
}

const char* const names_and_groups =
    "cnames {0 first zero one; {2 third; ; agroup =0 (pair) a b; xgroup =1 (odd) 1 3;"
    " ccode + 2 3 / 3 0; mult=rep 1 hold 3; tgroup =2 (found) 0;";

}  // namespace

TEST(JobData, ATaskBuildsItsMastersDataSetForEachCellWidth) {
    for (int width : {1, 2, 4}) {
        test::read_matrix("'five' 6 5 alpha 012301 beta 112300 gamma 2[01]?301 delta 333333 "
                          "eps 000000 ;",
                          width);
        bool ok = true;
        test::run_commands(names_and_groups, &ok);
        ASSERT_GT(trees_in_mem, 0) << width;
        data_view master = look_at_data();
        std::vector<char> body, setup;
        write_messages(body, setup, true);
        std::string out = read_messages(body, setup, &ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_NE(out.find("Received data (6 chars x 5 taxa) from parent"), std::string::npos);
        data_view task = look_at_data();
        expect_same(master, task);
        EXPECT_EQ(task.trees, master.trees);
        EXPECT_EQ(task.tree_groups, master.tree_groups);
        EXPECT_STREQ(input_from_master, "quote hello; return;;;");
        EXPECT_EQ(plevel, 1);
        EXPECT_EQ(list_of_slavenums[1], 0);
        EXPECT_EQ(received_all_data, 1);
        EXPECT_STREQ(dataname, "Data from Parent");
    }
}

TEST(JobData, ADataSetWithoutCharactersAndNoTreesTravels) {
    test::read_matrix("'none' 0 4 a b c d ;", 1);
    data_view master = look_at_data();
    numtreesels = -1;
    std::vector<char> body, setup;
    write_messages(body, setup, false);
    numtreesels = -1;
    msg_begin(0);
    pack_task_setup(0);
    setup.assign(mpi_buffer, mpi_buffer + msg_packed_bytes());
    msg_end();
    EXPECT_EQ(setup.size(), 6u * 4u);  // seeds, level, number and two zeros
    bool ok = true;
    std::string out = read_messages(body, setup, &ok);
    ASSERT_TRUE(ok) << out;
    expect_same(master, look_at_data());
    EXPECT_EQ(trees_in_mem, 0);
}

TEST(JobData, AMessageCutShortIsRefused) {
    test::read_matrix("'four' 6 4 a 000000 b 011000 c 011110 d 111111 ;", 1);
    std::vector<char> body, setup;
    write_messages(body, setup, false);
    for (size_t cut : {body.size() - 4, body.size() / 2, size_t{20}}) {
        std::vector<char> shorter(body.begin(), body.begin() + static_cast<long>(cut));
        bool ok = true;
        read_messages(shorter, setup, &ok);
        EXPECT_FALSE(ok) << cut;
        test::read_matrix("'four' 6 4 a 000000 b 011000 c 011110 d 111111 ;", 1);
    }
}

// What the task must search with besides the data: a user weighting function (read after the
// data are locked, which would set the default function again), the settings of auto-weighted
// optimization, and the cluster size of parallel TBR (which a new data set sets from its taxa).
// The process's own settings are changed between writing and reading, so that only the
// message can give them back.
TEST(JobData, TheMastersWeightingAndSwappingSettingsTravel) {
    bool ok = true;
    test::run_commands("vodu = ; vodu + 3; slfwt exops 4 setlim 3 maxtbr 7;", &ok);
    ASSERT_TRUE(ok);
    test::read_matrix("'six' 4 6 a 0000 b 0110 c 0111 d 1111 e 1011 f 1000 ;", 1);
    test::run_commands("vodu [ 2 1 1 1 ;", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(userdef_weighting_func, 1);
    const std::vector<double> table(userdef_fitf, userdef_fitf + userdef_fit_size);
    do_pswap = 1;
    clustersize = 4;
    std::vector<char> body, setup;
    write_messages(body, setup, false);
    do_pswap = 0;
    slfwt_exops = slfwt_setlim = 0;
    slfwt_maxtbr = 0;
    userdef_weighting_func = 0;
    clustersize = 20;
    std::string out = read_messages(body, setup, &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out.find("weighting function re-set"), std::string::npos) << out;
    EXPECT_EQ(userdef_weighting_func, 1);
    ASSERT_EQ(static_cast<size_t>(userdef_fit_size), table.size());
    EXPECT_EQ(std::vector<double>(userdef_fitf, userdef_fitf + userdef_fit_size), table);
    EXPECT_EQ(slfwt_exops, 4);
    EXPECT_EQ(slfwt_setlim, 3);
    EXPECT_EQ(slfwt_maxtbr, 7);
    EXPECT_EQ(slave_on_ptbr, 1);
    EXPECT_EQ(clustersize, 4);
    slave_on_ptbr = 0;
    test::run_commands("vodu - ; vodu = ; slfwt exops 5 setlim 4 maxtbr 5;", &ok);
}
