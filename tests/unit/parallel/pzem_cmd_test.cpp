// The parallel command in the MPI mode a master starts in, without a launcher or a daemon:
// what the dispatcher selects for each word (abbreviations included), the settings words and
// their messages, the refusals of the subcommands of later versions and of "begin"'s readers,
// and the refusals that depend on jobs being active (job table entries made by hand).
#include "parallel/pzem.h"
#include "interp/cmdfiles.h"
#include "trees/treebuf.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

// Four taxa, a to d, scored for six characters. The expected texts in the begin cases depend on
// this size: with so few taxa the message for a random sector gives the range 5 < S <= 2, which no
// number meets, so size 6 is refused.
const char* const small_matrix = "'four' 6 4 a 000000 b 011000 c 011110 d 111111 ;";

// Reads the matrix afresh before the command, so the refusal for missing data cannot hide the
// message a test looks for. Globals set by earlier commands are relied on to outlast that reading.
// When ok is given it receives whether the handler ended without an error.
std::string pzem(const std::string& text, bool* ok = nullptr) {
    test::read_matrix(small_matrix, 1);
    return test::run_handler(cmd_pzem, text.c_str(), ok);
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

TEST(Pzem, AloneShowsTheModeAndNeedsData) {
    mpi = 1;
    EXPECT_TRUE(contains(pzem(";"), "P-ZEM: mode is MPI"));
    // The second half must not go through pzem(), which would read a matrix first. Data left by
    // the first half, or by another test, are wiped so that the handler meets an empty program.
    test::init();
    if (datonlytag) wipe_data();
    bool ok = true;
    std::string out = test::run_handler(cmd_pzem, ";", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(out, "Must read data before running in parallel")) << out;
}

TEST(Pzem, SettingsWordsAndTheirMessages) {
    mpi = 1;
    numhosts = -1;
    // The order of the cases matters, since each setting stays for the next one. "commtime -1"
    // still shows 3 because a negative time is passed over, while "comm 0" shows that zero is a
    // valid time. For timeout, zero is passed over as well, so 4 stays. "c" must select catchout
    // although other words begin with c, and "st" must reach the job report and not the stop that
    // "sto" selects.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"commtime 3;", "Communication time: 3 secs."},
        {"commtime -1;", "Communication time: 3 secs."},
        {"comm 0;", "Communication time: 0 secs."},
        {"setram 12;", "P-ZEM: slaves will use 12 MB of RAM"},
        {"setram -;", "P-ZEM: master will determine RAM needs for slaves"},
        {"timeout 4;", "P-ZEM: timeout is 4 secs."},
        {"timeout 0;", "P-ZEM: timeout is 4 secs."},
        {"tagset -5;", "P-ZEM: setting tag = -5"},
        {"catchout;", "P-ZEM: Ignoring \"catchout\" option (PVM only)"},
        {"c;", "P-ZEM: Ignoring \"catchout\" option (PVM only)"},
        {"nocatchout;", "P-ZEM: Ignoring \"catchout\" option (PVM only)"},
        {"st;", "No jobs running"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::string out = pzem(c.text, &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_TRUE(contains(out, c.shown)) << c.text << " gave " << out;
    }
    // The values left by the last effective case of each word: the tag may be negative, "timeout
    // 0" did not replace 4, and "setram -" put the earlier 12 back to 0.
    EXPECT_EQ(attag, -5);
    EXPECT_EQ(giveuptime, 4);
    EXPECT_EQ(user_ramis, 0);
    // These globals outlive the test, so they are put back to 0 for the tests that run after it.
    giveuptime = 0;
    attag = 0;
}

TEST(Pzem, CmdnameKeepsNinetyNineCharactersAndDashForgetsIt) {
    mpi = 1;
    // 120 characters go in and the first 99 are kept: a name that is too long is cut, not refused.
    // The dash then clears the flag, and the test makes no claim about the text left in the
    // buffer.
    std::string long_name(120, 'n');
    pzem("cmdname " + long_name + ";");
    EXPECT_EQ(have_user_defined_cmdname, 1);
    EXPECT_EQ(std::string(user_defined_cmdname), long_name.substr(0, 99));
    pzem("cmdname -;");
    EXPECT_EQ(have_user_defined_cmdname, 0);
}

// The tag has two ways in, this command and the tagset word of pzem, and both write attag and
// print the same message.
TEST(Pzem, TheCommandTagsetSetsTheTag) {
    std::string out = test::run_handler(cmd_tagset, "12;");
    EXPECT_TRUE(contains(out, "P-ZEM: setting tag = 12"));
    EXPECT_EQ(attag, 12);
    attag = 0;
}

TEST(Pzem, SteeringWordsWithoutJobsAndUnknownWordsAreRefused) {
    mpi = 1;
    // Each case must fail with its own message. The search is case-sensitive and the messages
    // differ between "No parallel job" and "no parallel job", so the capitals in the table matter.
    // "g 2 j9" shows that the job name is read after the number, and "resu" and "sto" must be
    // resolved as abbreviations before the check for running jobs.
    struct Case {
        const char* word;
        const char* message;
    } cases[] = {
        {"skipto -1", "Tag cannot be a negative number"},
        {"g 2 j9", "P-ZEM: no active job named j9"},
        {"setdata [ /tmp ] 1", "P-ZEM: Sorry, this option is not available in MPI mode"},
        {"cleansig", "P-ZEM: no parallel job is running"},
        {"again j1 = return", "P-ZEM: no active job named j1"},
        {"resu", "P-ZEM: No parallel job is running"},
        {"pause", "P-ZEM: No parallel job is running"},
        {"gw", "P-ZEM: no parallel job is running"},
        {"wait [0]", "P-ZEM: no parallel job is running"},
        {"sto [w]", "P-ZEM: No parallel job is running"},
        {"halt", "P-ZEM: No parallel job is running"},
        {"kill", "P-ZEM: No parallel job is running"},
        {"close", "Unrecognized P-ZEM option: close"},
        {"load", "Unrecognized P-ZEM option: load"},
        {"encode", "Unrecognized P-ZEM option: encode"},
        {"frobnicate", "Unrecognized P-ZEM option: frobnicate"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        std::string out = pzem(std::string(c.word) + ";", &ok);
        EXPECT_FALSE(ok) << c.word;
        EXPECT_TRUE(contains(out, c.message)) << c.word << " gave " << out;
    }
}

TEST(Pzem, MnemonicSwitchesRememberingAndMinusForgetsTheRecords) {
    mpi = 1;
    // Without a sign the word only reports the state. This first report expects remembering to be
    // off when the test starts.
    EXPECT_TRUE(contains(pzem("mnemonic;"), "P-ZEM: not remembering values from last \"pzem wait\""));
    pzem("mnemonic +;");
    EXPECT_EQ(mnemonic, 1);
    EXPECT_TRUE(contains(pzem("mnemonic;"), "P-ZEM: remembering values from last \"pzem wait\""));
    // Records are made by hand for job 0, as if a wait had stored them. The check that
    // monitor_records(0) is not null comes before the minus, so the null seen afterwards proves
    // that the minus dropped them.
    monitoring = 2;
    moni_tata.assign(MAXJOBS, {});
    moni_tata[0].resize(2);
    EXPECT_NE(monitor_records(0), nullptr);
    pzem("mnemonic -;");
    EXPECT_EQ(mnemonic, 0);
    EXPECT_EQ(monitoring, 0);
    EXPECT_EQ(monitor_records(0), nullptr);
}

TEST(PzemBegin, ReadersRefuseBadNamesSizesHostWordsOptionsAndInstructions) {
    mpi = 1;
    // Number limits are tried one step outside: 1001 tasks against 1000, 1 and 65 sectors against
    // 2-64, and nine tree selections against 8. Options that exclude each other appear in both
    // orders, because the reader meets them one at a time and the message depends on which came
    // first.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"begin 9x = return;", "P-ZEM: cannot name parallel jobs starting with a digit"},
        {"begin = return;", "P-ZEM: Expected a job name (found symbol \"=\" instead)"},
        {"begin j 1001 = return;", "P-ZEM: sorry, cannot spawn more than 1000 together"},
        {"begin j 2 here = return;",
         "P-ZEM: must write \"myself\" before \"=\"  to run just in localhost"},
        {"begin j 2 myself ;", "P-ZEM: expected '=' or '/' after list of hosts for job j"},
        {"begin j 2 / frob = return;",
         "P-ZEM: unrecognized keyword for spawn options of job j frob"},
        {"begin j 2 / sectors 6 0 = return;",
         "P-ZEM: must specify size of random sector (5 < S <= 2)"},
        {"begin j 2 / sectors * 1 0 = return;",
         "P-ZEM: must specify number of sectors to create (2-64)"},
        {"begin j 2 / sectors - 65 0 = return;",
         "P-ZEM: must specify number of sectors to create (2-64)"},
        {"begin j / sectors * 4 [0 1 0 = return;",
         "P-ZEM: missing closing bracket after sector list"},
        {"begin j / sectors * 4 [] 0 = return;",
         "P-ZEM: no sectors in the list of sectors to launch"},
        {"begin j 2 / trees 1 0 / sectors * 2 0 = return;",
         "P-ZEM: can't do \"sectors\" (\"trees\" selected already)"},
        {"begin j 2 / sectors * 2 0 / trees 1 0 = return;",
         "P-ZEM: can't select \"trees\" (already selected \"sector\")"},
        {"begin j 2 / swap + 7 = return;", "P-ZEM: cannot swap tree 7 (only"},
        {"begin j 2 / swap - 9 = return;", "P-ZEM: cannot swap tree 9 (only"},
        {"begin j 2 / swap 0 / sectors * 2 0 = return;",
         "P-ZEM: can't use \"swap\" and \"sector\" together"},
        {"begin j 2 / sectors * 2 0 / swap 0 = return;",
         "P-ZEM: can't use \"swap\" and \"sector\" together"},
        {"begin j 2 / ram x 0 = return;", "Must give proportion of default RAM to use in slaves"},
        {"begin j 2 / trees 0 0 = return;",
         "P-ZEM: the number of trees to send to slaves must be greater than 0"},
        {"begin j 2 / trees * / trees 1 0 = return;",
         "P-ZEM: the option \"trees *\" must be used alone"},
        {"begin j 2 / trees 1 0 / trees * = return;",
         "P-ZEM: the option \"trees *\" must be used alone"},
        {"begin j 2 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0 / trees 1 0 "
         "/ trees 1 0 / trees 1 0 / trees 1 0 = return;",
         "P-ZEM: cannot define more than 8 different tree selections"},
        {"begin j 2 / trees . 9 = return;", "No tree 9"},
        {"begin j 2 = ... return;", "P-ZEM: cannot repeat instructions for master!"},
    };
    // The matrix is read once, outside the loop, and the cases call the handler directly, since
    // pzem() would read it again each time. The swap and tree cases need trees in memory, but few
    // enough that numbers 7 and 9 do not exist.
    test::read_matrix(small_matrix, 1);
    bool ok = true;
    test::run_commands("mult=rep 1 hold 2;", &ok);
    ASSERT_GT(trees_in_mem, 0);
    for (const Case& c : cases) {
        ok = true;
        std::string out = test::run_handler(cmd_pzem, c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(contains(out, c.message)) << c.text << " gave " << out;
        restore_macro_ram();
    }
}

TEST(PzemBegin, AnInstructionBlockCutShortByItsFileIsRefused) {
    mpi = 1;
    const char* name = "unit_parallel_cut_block.run";
    FILE* f = std::fopen(name, "w");
    ASSERT_TRUE(f);
    // The file ends after "mult;" with no "return", so the reader of the instructions runs out of
    // input inside the block. It has to be run as a file through proc, because the refusal is
    // about the end of the file.
    std::fputs("pzem begin j 2 = mult;\n", f);
    std::fclose(f);
    bool ok = true;
    test::read_matrix(small_matrix, 1);
    std::string out = test::run_commands(std::string("macro=; proc ") + name + ";", &ok);
    std::remove(name);
    EXPECT_TRUE(contains(out, "Found end-of-file: instructions for a parallel job must end with "
                              "\"return\""))
        << out;
}

TEST(PzemJobs, RefusalsThatDependOnActiveJobs) {
    mpi = 1;
    mpi_alloc_joblist();
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"pvm;", "Can't change parallel mode with pending jobs"},
        {"reset;", "P-ZEM: reset: some jobs are active; can't restart!"},
        {"get;", "P-ZEM: must specify job to retrieve!"},
        {"getbufs;", "P-ZEM: must specify job to retrieve!"},
    };
    for (const Case& c : cases) {
        // The entry is set again for each case, so a command that changes the table cannot affect
        // the next one. A job with no tasks is enough to count as active, and no worker process
        // has to exist.
        mpi_joblist[0].active = 1;
        mpi_joblist[0].number = 0;
        mpi_joblist[0].tasks = 0;
        mpi_jobsdone = 1;
        bool ok = true;
        std::string out = pzem(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(contains(out, c.message)) << c.text << " gave " << out;
    }
    // With the entry inactive and the count at 0, the same reset that was refused above goes
    // through and prints nothing.
    mpi_joblist[0].active = 0;
    mpi_jobsdone = 0;
    EXPECT_TRUE(pzem("reset;").empty());
    EXPECT_EQ(mpi_jobsdone, 0);
}

TEST(PzemJobs, CollectingWithoutAnyJobIsRefusedAndSpyDoesNothing) {
    mpi = 1;
    mpi_alloc_joblist();
    // With no job counted, get and getb are refused even though a job name is given, whereas spy
    // ends quietly and without an error.
    mpi_jobsdone = 0;
    bool ok = true;
    EXPECT_TRUE(contains(pzem("get j1;", &ok), "P-ZEM: No parallel jobs to retrieve"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(pzem("getb j1;", &ok), "P-ZEM: No parallel jobs to retrieve"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(pzem("spy;", &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(PzemHostfile, ReadsHostsAndRefusesAMissingFile) {
    mpi = 1;
    const char* name = "unit_parallel_hostfile.txt";
    FILE* f = std::fopen(name, "w");
    ASSERT_TRUE(f);
    // Three hosts come out of these lines: the comment line, the empty line and the line of blanks
    // are skipped. Leading blanks are dropped, and so is the text from "#" on.
    std::fputs("alpha slots=2\n# a comment\n   beta\n\n  \ngamma # trailing comment\n", f);
    std::fclose(f);
    bool ok = false;
    std::string out = pzem(std::string("hfile ") + name + ";", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(contains(out, std::string("3 hosts read from ") + name)) << out;
    out = pzem("hosts;");
    EXPECT_TRUE(contains(out, "List of slave hosts (total=3):")) << out;
    EXPECT_TRUE(contains(out, "   Host   0: alpha slots=2 \n")) << out;
    EXPECT_TRUE(contains(out, "   Host   1: beta \n")) << out;
    // Two spaces follow gamma: the one that stood before "#" in the file is kept, and the listing
    // adds its own.
    EXPECT_TRUE(contains(out, "   Host   2: gamma  \n")) << out;
    std::vector<std::string> words;
    // The listing shows the whole line, "alpha slots=2", but the words returned here hold only the
    // host name.
    EXPECT_EQ(mpi_read_hostfile(&words, 0), 3);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "alpha");
    std::remove(name);
    // Without a name the word goes back to the path remembered from before. The file is now gone,
    // so the path is shown and the opening fails, with both texts on one line.
    out = pzem("hfile;", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(out, std::string("Hostfile is ") + name +
                                  "P-ZEM: Can't open MPI hostfile:  " + name))
        << out;
    // The path is a global, and later tests would otherwise look for the removed file.
    std::snprintf(mpi_hostfile_path, sizeof mpi_hostfile_path, "./hostfile");
}

TEST(PzemHostfile, AJobOfOneTaskPerHostIsRefusedBeyondAThousandHosts) {
    mpi = 1;
    const char* name = "unit_parallel_big_hostfile.txt";
    FILE* f = std::fopen(name, "w");
    ASSERT_TRUE(f);
    // The bound is inclusive, so host0 to host1000 are written: 1001 hosts, one more than a job
    // may have tasks.
    for (int i = 0; i <= 1000; ++i) std::fprintf(f, "host%i\n", i);
    std::fclose(f);
    bool ok = false;
    std::string out = pzem(std::string("hfile ") + name + ";", &ok);
    EXPECT_TRUE(contains(out, "1001 hosts read from")) << out;
    // No task count is given, so the job takes one task per host and 1001 is refused by the same
    // limit as a count written out.
    out = pzem("begin j = return;", &ok);
    std::remove(name);
    std::snprintf(mpi_hostfile_path, sizeof mpi_hostfile_path, "./hostfile");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(out, "P-ZEM: sorry, cannot spawn more than 1000 together")) << out;
}

// A parallel table the system allocator cannot give ends the command with the system's message
// (the sanitizers' allocators stop the process on such a request instead).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(Pzem, ATableTheAllocatorCannotGiveEndsTheCommand) {
    test::read_matrix(small_matrix, 1);
    test::capture out;
    inbground = 0;
    // Half of the 64-bit range is more than an allocator can give. framed_call returns 0 when the
    // function was ended by an error, and a nonzero value when it ran to its end.
    int done = framed_call([](void*) { parallel_malloc_bytes(UINT64_MAX / 2); }, nullptr);
    inbground = 1;
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(contains(out.text(), "Not enough memory available")) << out.text();
    // An ordinary request still works after the failure. Reading the last of the 16 bytes checks
    // that the block comes back zeroed up to its end.
    int small = framed_call([](void*) { EXPECT_EQ(parallel_malloc_bytes(16)[15], 0); }, nullptr);
    EXPECT_NE(small, 0);
}
#endif
