// Value transfers with slaves, without slaves: the master's reading of a "slaveget" request
// driven directly with a recording receiver in place of the parallel layer's (operator codes,
// request texts, refusals, the checks of the target against the tasks), and the slave's
// reading of each request text back into a variable and its subscripts.
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include "macro/slave_transfer.h"
#include "macro_support.h"
#include "parallel/pzem.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

using test::run_commands;

// What the receiver was handed.
struct transfer_seen_rec {
    // The defaults are values that no expected result in these tests uses for a receiver call. The
    // task starts at -2 because -1 already means all tasks of the job, so a record that was never
    // filled cannot pass for a real request.
    bool called = false;
    bool mpi_form = false;
    int var = -1, given = -1, task = -2, op = 0;
    int dims[5] = {};
    job_rec* job = nullptr;
    std::string text;
};
// Kept at namespace scope because the receivers have no context argument through which a test
// could hand them a place to write.
transfer_seen_rec transfer_seen;

// The operator and the request text do not come as arguments: the parser leaves them in daopis and
// junkstr, so they are read here, during the call. The text and the five dimensions are copied,
// which keeps the record valid when later parsing reuses those buffers.
void transfer_record(int var, int given, const int32_t dims[5], job_rec* job, int task) {
    transfer_seen.called = true;
    transfer_seen.var = var;
    transfer_seen.given = given;
    std::memcpy(transfer_seen.dims, dims, sizeof transfer_seen.dims);
    transfer_seen.job = job;
    transfer_seen.task = task;
    transfer_seen.op = daopis;
    transfer_seen.text = junkstr;
}
void transfer_record_pvm(int var, int given, const int32_t dims[5], job_rec* job, int task) {
    transfer_record(var, given, dims, job, task);
}
// Differs from the other receiver by the flag alone, so a test can tell which of the two hooks was
// taken. The flag is set after the shared recording and is cleared again by the reset in
// slaveget_request.
void transfer_record_mpi(int var, int given, const int32_t dims[5], job_rec* job, int task) {
    transfer_record(var, given, dims, job, task);
    transfer_seen.mpi_form = true;
}

job_rec transfer_job_of_four{};
// The handler lambda captures nothing, so the task number reaches it through this variable, as the
// job does through the one above.
int transfer_task = -1;

// Parses the text that follows "slaveget [J T]" for task `task` (-1: all four tasks).
std::string slaveget_request(const std::string& text, int task, bool* completed) {
    // Starts from a blank record, so that after a refusal "called" is false and nothing from the
    // previous request can be mistaken for this one's result.
    transfer_seen = transfer_seen_rec{};
    transfer_task = task;
    test::screen_muted muted;
    // The text is what the handler finds as the rest of its command. The returned string is what
    // was printed, and completed becomes false when the parser refuses the request instead of
    // returning.
    return test::run_handler([] { parse_slaveget(&transfer_job_of_four, transfer_task); },
                             text.c_str(), completed);
}

int transfer_var(const char* name) { return lookup_variable_name(name); }

class SlaveTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::macros_off_with_default_settings());
        // The shapes matter to the cases: with four tasks, x[3] is one cell too short to take a
        // value from each, x4[4] just fits, and m[4 3] has room for three values from each task. n
        // holds 3, so a quoted 'n' used as a subscript gives 3.
        ASSERT_TRUE(run_commands("macro=; var: x[3] x4[4] m[4 3] s y[6] n which;"
                                 "set n 3;"));
        // Needs a command of its own, since the index of y is known only once the variables have
        // been declared. With that index stored in it, a quoted reference to which leads to y.
        ASSERT_TRUE(run_commands(("set which " + std::to_string(transfer_var("y")) + ";").c_str()));
        transfer_job_of_four = job_rec{};
        transfer_job_of_four.tasks = 4;
        // Both hooks are replaced, so whichever one the mode selects, the request ends in the
        // recorder and no slave is needed.
        slaveget_receive_hook = transfer_record_pvm;
        mpi_slaveget_receive_hook = transfer_record_mpi;
        mpi = 0;
        addatvar = 0;
    }
    void TearDown() override {
        // The hooks are global and outlive the fixture, so the real receivers go back in for
        // whatever runs next in the same process.
        slaveget_receive_hook = slaveget_receive;
        mpi_slaveget_receive_hook = mpi_slaveget_receive;
        mpi = 0;
        addatvar = 0;
        run_commands("macro-;");
    }
};

}  // namespace

TEST_F(SlaveTransfer, OperatorCodesRequestTextsAndRefusals) {
    struct transfer_case {
        const char* text;
        int task;             // -1: every task of the job
        const char* refusal;  // none: the receiver is called
        // -1 stands for a plain copy. Writing "=" directly after an arithmetic or bitwise operator
        // adds 0x10000 to its code: "+" gives 0x4 and "+=" gives 0x10004. With a space between
        // them, as in "+ =", the code stays 0x4.
        int op;
        // The source as it is to be sent, closed by " ; ". Single-quoted subscripts are already
        // replaced by their value, so y['n'] becomes y[3], while double-quoted ones travel
        // unchanged; a source quoted as a whole is sent in double quotes.
        const char* request;
    } cases[] = {
        // a plain copy and the operators, with and without the "=" form
        {"s y;", 0, nullptr, -1, "y ; "},
        {"=s y;", 0, nullptr, -1, "y ; "},
        {"s +=y;", 0, nullptr, 0x10004, "y ; "},
        {"s +y;", 0, nullptr, 0x4, "y ; "},
        {"s + =y;", 0, nullptr, 0x4, "y ; "},
        {"s -y;", 0, nullptr, 0x8, "y ; "},
        {"s *=y;", 0, nullptr, 0x10001, "y ; "},
        {"s /y;", 0, nullptr, 0x2, "y ; "},
        {"s &=y;", 0, nullptr, 0x10010, "y ; "},
        {"s |y;", 0, nullptr, 0x20, "y ; "},
        {"s ^=y;", 0, nullptr, 0x10100, "y ; "},
        {"s >y;", 0, nullptr, 0x40, "y ; "},
        {"s <y;", 0, nullptr, 0x80, "y ; "},
        {"s ==y;", 0, nullptr, 0x400, "y ; "},
        {"s !=y;", 0, nullptr, 0x800, "y ; "},
        {"s ?>y;", 0, nullptr, 0x1000, "y ; "},
        {"s ?<y;", 0, nullptr, 0x2000, "y ; "},
        {"s ?>=y;", 0, nullptr, 0x4000, "y ; "},
        {"s ?<=y;", 0, nullptr, 0x8000, "y ; "},
        {"m :y;", -1, nullptr, 0x20004, "y ; "},
        {"s :y;", 0, "When retrieving from a single task, cannot use \":\" operator", 0, nullptr},
        {"m :=y;", -1, "Invalid operator (:=)", 0, nullptr},
        {"s >=y;", 0, "Invalid operator (>=)", 0, nullptr},
        {"s <=y;", 0, "Invalid operator (<=)", 0, nullptr},
        {"s = y;", 0, "Invalid operator: = ", 0, nullptr},
        {"s !y;", 0, "Invalid operator: =y", 0, nullptr},
        {"s ?=y;", 0, "Invalid operator (?=)", 0, nullptr},
        {"s;", 0, "Slaveget requires the variable to get", 0, nullptr},
        {"s + = ;", 0, "Slaveget requires the variable to get", 0, nullptr},
        {"s (y);", 0, "Slaveget requires the variable to get", 0, nullptr},
        // request texts: subscripts, quote references, quoted sources, numbers
        {"s y['n'];", 0, nullptr, -1, "y[3] ; "},
        {"s y[ 'n' ];", 0, nullptr, -1, "y[ 3 ] ; "},
        {"s y[\"n\"];", 0, nullptr, -1, "y[\"n\"] ; "},
        {"s y [2];", 0, nullptr, -1, "y[2] ; "},
        {"s y[m[1 2]];", 0, nullptr, -1, "y[m[1 2]] ; "},
        {"s 'y';", 0, nullptr, -1, "\"y\" ; "},
        {"s \"y[2]\";", 0, nullptr, -1, "\"y[2]\" ; "},
        {"s 'y\";", 0, "Unbalanced quotes in expression", 0, nullptr},
        {"s 7;", 0, nullptr, -1, "7 ; "},
        {"s 7[2];", 0, nullptr, -1, "7[2] ; "},
        {"s 999;", 0, nullptr, -1, "999 ; "},
        {"s 1000;", 0, "Only 1000 variables available", 0, nullptr},
        {"s 2.5;", 0, "Expected integral number", 0, nullptr},
        {"s y[2;", 0, "Need closing brackets", 0, nullptr},
        // what the target can hold
        {"x y;", -1, "Var. x can't hold arrays from 4 slaves", 0, nullptr},
        {"s y;", -1, "Var. s can't hold arrays from 4 slaves", 0, nullptr},
        {"x 'y';", -1, "Var. x can't hold values from 4 slaves", 0, nullptr},
        {"m[1] y;", -1, "Var. m[ 1] can't hold arrays from 4 slaves", 0, nullptr},
        {"x4 y;", -1, nullptr, -1, "y ; "},
        {"x4 'y';", -1, nullptr, -1, "\"y\" ; "},
        {"m y[1];", -1, nullptr, -1, "y[1] ; "},
        {"x 'y';", 0, "Var. x can't be set to an individual value", 0, nullptr},
        {"x4 +'y';", -1, "Var. x4 can't be set to an individual value", 0, nullptr},
        {"x[2] 'y';", 0, nullptr, -1, "\"y\" ; "},
        {"x y;", 0, nullptr, -1, "y ; "},
    };
    for (const transfer_case& c : cases) {
        bool completed = false;
        std::string printed = slaveget_request(c.text, c.task, &completed);
        // Completion and the receiver call must agree: a refused request stops before the
        // receiver, so no transfer is begun with a bad operator or an unfit target.
        EXPECT_EQ(completed, c.refusal == nullptr) << c.text << "\n" << printed;
        EXPECT_EQ(transfer_seen.called, c.refusal == nullptr) << c.text;
        if (c.refusal) {
            EXPECT_NE(printed.find(c.refusal), std::string::npos) << c.text << "\n" << printed;
            continue;
        }
        EXPECT_EQ(transfer_seen.op, c.op) << c.text;
        EXPECT_EQ(transfer_seen.text, c.request) << c.text;
        EXPECT_EQ(transfer_seen.task, c.task) << c.text;
        EXPECT_EQ(transfer_seen.job, &transfer_job_of_four) << c.text;
        EXPECT_FALSE(transfer_seen.mpi_form) << c.text;
    }
}

// An empty request, even with a lone "=", is neither an error nor a transfer: the parser returns
// normally, prints nothing and leaves the receiver alone.
TEST_F(SlaveTransfer, NothingAfterTheBracketsTransfersNothing) {
    for (const char* text : {";", "= ;", " =;"}) {
        bool completed = false;
        std::string printed = slaveget_request(text, -1, &completed);
        EXPECT_TRUE(completed) << text << printed;
        EXPECT_FALSE(transfer_seen.called) << text;
        EXPECT_EQ(printed, "") << text;
    }
}

TEST_F(SlaveTransfer, TheReceiverGetsTheTargetAndItsDimensionList) {
    bool completed = false;
    slaveget_request("m[1] +y;", 0, &completed);
    ASSERT_TRUE(completed);
    EXPECT_EQ(transfer_seen.var, transfer_var("m"));
    EXPECT_EQ(liststart, transfer_var("m"));
    EXPECT_EQ(transfer_seen.given, 1);
    // A given subscript stands in its own place and the dimensions left open show their declared
    // size. For m[4 3] with subscript 1 that is 1, then 3, with zeros for the unused places.
    const int one_given[5] = {1, 3, 0, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(transfer_seen.dims[k], one_given[k]) << k;

    // the subscripts of a quote reference in the source do not disturb the target's
    slaveget_request("m y['n'];", -1, &completed);
    ASSERT_TRUE(completed);
    EXPECT_EQ(transfer_seen.given, 0);
    // With no subscript given, the list is simply the declared shape of m, 4 by 3.
    const int none_given[5] = {4, 3, 0, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(transfer_seen.dims[k], none_given[k]) << k;

    // a typed target is shifted by the master's private shift, a typed source is not
    addatvar = 2;
    // Typed as a number two below the real index of s, so that adding the shift of 2 lands on s
    // again. The source 7 must still be sent as 7.
    int target = transfer_var("s") - 2;
    slaveget_request(std::to_string(target) + " 7;", 0, &completed);
    ASSERT_TRUE(completed);
    EXPECT_EQ(transfer_seen.var, transfer_var("s"));
    EXPECT_EQ(transfer_seen.text, "7 ; ");
}

TEST_F(SlaveTransfer, TheModeChoosesTheReceiver) {
    bool completed = false;
    mpi = 1;
    slaveget_request("s y;", 0, &completed);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(transfer_seen.mpi_form);
    mpi = 0;
    // The same request with only the mode changed; the hooks stay as they were, so the choice is
    // made when the request is parsed.
    slaveget_request("s y;", 0, &completed);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(transfer_seen.mpi_form);
}

// The limit counts brackets but not the closing quote: "a[" with 487 digits and "]" is 490
// characters and passes, and 489 letters between quotes pass although the source is 491 long. The
// names are not declared variables, so the master does not look the source up.
TEST_F(SlaveTransfer, ASourceOfMoreThan490CharactersIsRefused) {
    struct length_case {
        std::string source;
        bool taken;
    } cases[] = {
        {std::string(490, 'a'), true},
        {std::string(491, 'a'), false},
        {"'" + std::string(489, 'a') + "'", true},
        {"'" + std::string(490, 'a') + "'", false},
        {"a[" + std::string(487, '1') + "]", true},
        {"a[" + std::string(488, '1') + "]", false},
    };
    for (const length_case& c : cases) {
        bool completed = false;
        std::string printed = slaveget_request("s " + c.source + ";", 0, &completed);
        EXPECT_EQ(completed, c.taken) << c.source.size() << printed;
        if (c.taken) {
            // The terminator " ; " adds three characters, giving 493 for a source of 490. A quoted
            // source has one more, its closing quote, hence 494.
            EXPECT_EQ(transfer_seen.text.size(), 490u + (c.source[0] == '\'' ? 4 : 3));
        } else {
            EXPECT_NE(printed.find("Source of slaveget too long (max. 490 characters)"),
                      std::string::npos)
                << printed;
        }
    }
}

TEST_F(SlaveTransfer, TheSlaveReadsEachRequestTextBackIntoAReference) {
    struct read_case {
        const char* text;
        const char* var;  // none: the number below
        int number;
        int subs;
        int sub0, sub1;
    } cases[] = {
        {"y ; ", "y", 0, 0, 0, 0},         {"y[3] ; ", "y", 0, 1, 3, 0},
        {"  y[ 3 ] ; ", "y", 0, 1, 3, 0},  {"y[\"n\"] ; ", "y", 0, 1, 3, 0},
        {"\"which\" ; ", "y", 0, 0, 0, 0}, {"m[1 2] ; ", "m", 0, 2, 1, 2},
        {"7 ; ", nullptr, 7, 0, 0, 0},
    };
    for (const read_case& c : cases) {
        // Static, like the two results below, so that the lambda can use it without capturing.
        static char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        static int got;
        static bool pointer_back;
        // Cleared for each row, because the static would otherwise carry the previous row's answer
        // into a read that never assigned it.
        got = -1;
        bool completed = false;
        test::run_handler(
            [] {
                // The request is read from its own text, so the pointer into the command being run
                // must come back to the same place, or the slave would resume its input elsewhere.
                char* before = macro_read_ptr;
                got = read_variable_for_transfer(text);
                pointer_back = macro_read_ptr == before;
            },
            ";", &completed);
        ASSERT_TRUE(completed) << c.text;
        EXPECT_TRUE(pointer_back) << c.text;
        EXPECT_EQ(got, c.var ? transfer_var(c.var) : c.number) << c.text;
        EXPECT_EQ(numdims, c.subs) << c.text;
        // Subscripts are compared only as far as the row gives them; entries of dimis beyond
        // numdims are not part of the result.
        if (c.subs > 0) {
            EXPECT_EQ(dimis[0], c.sub0) << c.text;
        }
        if (c.subs > 1) {
            EXPECT_EQ(dimis[1], c.sub1) << c.text;
        }
    }
}

TEST_F(SlaveTransfer, ReadingARequestLeavesTheExpansionBeingReadIntact) {
    // a slave may be asked while it reads the text of an expansion; the request's own quote
    // reference must not overwrite it
    static char text[] = "\"which\" ; ";
    static int got;
    static std::string rest;
    bool completed = false;
    test::run_handler(
        [] {
            splice_text("s 12;", 5, false);
            // Steps past the "s", so the expansion is half read when the request arrives and "
            // 12;" is what must survive it.
            ++macro_read_ptr;
            got = read_variable_for_transfer(text);
            // Copied before the pointer is moved to the end of the splice.
            rest = macro_read_ptr;
            macro_read_ptr = splice_end - 1;  // the rest is not run
        },
        ";", &completed);
    ASSERT_TRUE(completed);
    EXPECT_EQ(got, transfer_var("y"));
    EXPECT_EQ(rest, " 12;");
}

// The counterpart of the master sending a typed source unshifted: the number 7 travels as it is
// and the slave adds its own shift, 7 + 10 = 17.
TEST_F(SlaveTransfer, ATypedNumberIsShiftedByTheSlavesOwnPrivateShift) {
    static char text[] = "7 ; ";
    static int got;
    addatvar = 10;
    bool completed = false;
    test::run_handler([] { got = read_variable_for_transfer(text); }, ";", &completed);
    ASSERT_TRUE(completed);
    EXPECT_EQ(got, 17);
}

// Master and slave share one process and one set of variables here. 'n' is resolved before sending
// and arrives as 3, whereas 'which' is sent as a quoted reference and is resolved to y on reading.
TEST_F(SlaveTransfer, RequestsBuiltOnTheMasterReadBackOnTheSlave) {
    struct round_case {
        const char* request;
        int task;
        const char* var;
        int subs;
        int sub0, sub1;
    } cases[] = {
        {"s y['n'];", 0, "y", 1, 3, 0},
        {"s 'which';", 0, "y", 0, 0, 0},
        {"x4 m['n' 2];", -1, "m", 2, 3, 2},
    };
    for (const round_case& c : cases) {
        bool completed = false;
        slaveget_request(c.request, c.task, &completed);
        ASSERT_TRUE(completed) << c.request;
        // Holds the longest request the master accepts, 494 characters, with its terminating null.
        static char text[600];
        std::snprintf(text, sizeof text, "%s", transfer_seen.text.c_str());
        static int got;
        test::run_handler([] { got = read_variable_for_transfer(text); }, ";", &completed);
        ASSERT_TRUE(completed) << c.request << " sent as " << text;
        EXPECT_EQ(got, transfer_var(c.var)) << c.request;
        EXPECT_EQ(numdims, c.subs) << c.request;
        if (c.subs > 0) {
            EXPECT_EQ(dimis[0], c.sub0) << c.request;
        }
        if (c.subs > 1) {
            EXPECT_EQ(dimis[1], c.sub1) << c.request;
        }
    }
}
