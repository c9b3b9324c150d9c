// Command files below the command level: "procedure" at the bottom and with an absolute
// path, "recurse", goto with its settings, labels found and not found, the goto-on-error
// jump, and the stack growing under open levels.
#include "interp/cmdfiles.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/progress.h"
#include "macro/macro.h"
#include "parallel/parallel.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// A scratch folder for the files of one test, removed afterwards.
struct scratch {
    std::string dir;
    scratch() {
        char templ[] = "/tmp/zem_cmdfiles_XXXXXX";
        dir = mkdtemp(templ);
    }
    ~scratch() {
        std::string cmd = "rm -rf " + dir;
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
    std::string file(const char* name, const char* text) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
        return path;
    }
};

// Runs a routine in a recovery frame; the result is 1 when it returned, 0 after an error.
int framed(void (*fn)()) {
    inbground = 0; // an error in the background would end the process
    int done = framed_call([](void* f) { reinterpret_cast<void (*)()>(f)(); },
                           reinterpret_cast<void*>(fn));
    inbground = 1;
    return done;
}

void goto_command() { goto_label(1); }
void goto_quietly() { goto_label(0); }

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The current level reads this text next; unlike test::set_input, no level is closed (and
// so no goto-on-error target is touched).
void put_text(const std::string& text) {
    std::snprintf(curproc->text, INPUT_TEXT_SIZE, "%s", text.c_str());
    set_read_pos(curproc->text);
}

std::string next_word() {
    read_word();
    return cmdname;
}

// Every test starts from the bottom level with no goto target.
struct CmdFiles : ::testing::Test {
    scratch tmp;
    void SetUp() override {
        test::set_input("");
        error_goto_level = -1;
        error_goto_pending = 0;
        goto_label_reset();
    }
    void TearDown() override { close_all_inputs(); }
    // Drops the default target with "goto -".
    static void goto_label_reset() {
        test::set_input("-");
        goto_label(1);
        test::set_input("");
    }
};

const char* labelled_text = "quote start;\n"
                            "label first\n"
                            "quote after first;\n"
                            "LABEL Second ;\n"
                            "quote after second;\n";

} // namespace

TEST_F(CmdFiles, ProcedureSlashAtTheBottomClosesNothing) {
    test::set_input("/; next;");
    cmd_procedure();
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "next");
}

TEST_F(CmdFiles, ProcedureWithAnAbsolutePathOpensTheFile) {
    std::string path = tmp.file("abs.run", "quote inside;\n");
    test::capture out;
    test::set_input((path + ";").c_str());
    cmd_procedure();
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(std::string(input_name()), path);
    EXPECT_EQ(next_word(), "quote");
    // a "-" closes it again, whatever follows
    test::set_input("-x");
    cmd_procedure();
    EXPECT_EQ(input_depth(), 0);
}

TEST_F(CmdFiles, NexusHeaderGoesToTheNexusReaderInAnyCase) {
    std::string lower = tmp.file("low.nex", "#nexus\nbegin zem;\nquote x;\n");
    std::string joined = tmp.file("joined.nex", "#NEXUSx\nquote y;\n");
    test::capture out;
    test::set_input((lower + ";").c_str());
    EXPECT_EQ(framed(cmd_procedure), 1);
    EXPECT_TRUE(holds(out.text(), "as NEXUS"));
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(next_word(), "quote");  // "begin zem;" hands the rest to the command loop
    close_all_inputs();
    test::set_input((joined + ";").c_str());
    EXPECT_EQ(framed(cmd_procedure), 1);  // the header must be followed by a blank or line end
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(next_word(), "#NEXUSx");
}

TEST_F(CmdFiles, GotoOpensTheFileAfterTheLabelWithItsArguments) {
    std::string path = tmp.file("g.run", labelled_text);
    test::capture out;
    std::string line = path + " second x y ; rest;";
    test::set_input(line.c_str());
    goto_label(1);
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(curproc->run_file, 1);
    EXPECT_EQ(input_arg_count(), 2);
    EXPECT_STREQ(input_arg(1), "x");
    EXPECT_STREQ(input_arg(2), "y");
    EXPECT_EQ(disallowing, 0);
    EXPECT_EQ(menuing, 0);
    // reading goes on right after the label's name; the ";" after it is for the commands
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "quote");
    EXPECT_TRUE(holds(out.text(), "Reading from " + path));
    EXPECT_TRUE(holds(out.text(), "Goto Label \"second\" in " + path + " (args: x y ) \n \n"));
    close_input_source();
    EXPECT_EQ(next_word(), "rest"); // the caller's ";" was consumed by goto
}

TEST_F(CmdFiles, GotoQuietlyAndToTheStartOfTheFile) {
    std::string path = tmp.file("g.run", labelled_text);
    test::capture out;
    std::string line = path + " first;";
    test::set_input(line.c_str());
    goto_label(0);
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "after");
    EXPECT_EQ(out.text(), "Reading from " + path + " \n \n"); // no message of the push
    close_all_inputs();
    line = path + " - ;";
    test::set_input(line.c_str());
    goto_label(1);
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "start");
    EXPECT_TRUE(holds(out.text(), "(no args.) \n"));
}

TEST_F(CmdFiles, GotoIntoTheFileBeingReadOpensANewLevel) {
    std::string path = tmp.file("g.run", labelled_text);
    test::capture out;
    test::set_input((path + ";").c_str());
    cmd_procedure();
    ASSERT_EQ(input_depth(), 1);
    // the goto command's own text is read from the file: put it there
    put_text(path + " first;");
    goto_label(1);
    EXPECT_EQ(input_depth(), 2);
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "after");
}

TEST_F(CmdFiles, LabelNotFoundLeavesNoLevelOfThatFile) {
    std::string path = tmp.file("g.run", labelled_text);
    std::string outer = tmp.file("outer.run", "");
    test::capture out;
    test::set_input((outer + ";").c_str());
    cmd_procedure();
    ASSERT_EQ(input_depth(), 1);
    put_text(path + " nosuch a;");
    EXPECT_EQ(framed(goto_command), 0);
    EXPECT_TRUE(holds(out.text(), "Label \"nosuch\" not found in " + path + " \n"));
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(disallowing, 0);
    EXPECT_EQ(argpool_top, argpool);
    // "label" as the file's last word, with nothing after it, is no label either
    std::string last = tmp.file("last.run", "quote x;\nlabel");
    std::string line = last + " x;";
    test::set_input(line.c_str());
    EXPECT_EQ(framed(goto_quietly), 0);
    EXPECT_EQ(input_depth(), 0);
    // and a label name that ends the file without a line end is found
    std::string end = tmp.file("end.run", "quote x;\nlabel here");
    line = end + " here;";
    test::set_input(line.c_str());
    EXPECT_EQ(framed(goto_quietly), 1);
    EXPECT_EQ(input_depth(), 1);
}

TEST_F(CmdFiles, GotoSettingsAndTheirRefusals) {
    std::string path = tmp.file("g.run", labelled_text);
    test::capture out;
    std::string line = "= " + path + ";";
    test::set_input(line.c_str());
    goto_label(1);
    EXPECT_TRUE(holds(out.text(), "Default target for goto is " + path + " \n"));
    test::set_input("second;"); // the default target: a label only
    goto_label(1);
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "after");
    close_all_inputs();
    test::set_input("-");
    goto_label(1);
    test::set_input(";");
    EXPECT_EQ(framed(goto_command), 0);
    EXPECT_TRUE(holds(out.text(), "Must give filename"));

    std::string long_label(125, 'l');
    struct refusal {
        std::string text, message;
    } cases[] = {
        {"= ;", "Define default target file"},
        {"[ ;", "Define target file for error/break"},
        {"[ " + path + " ;", "Must give label to go to"},
        {"[ " + path + " " + long_label + ";", "Label is too long"},
        {path + " ;", "Must give label to go to"},
        {"= " + std::string(160, 'f') + ";", "File name too long (max.: 159 characters)"},
    };
    for (const refusal& r : cases) {
        test::set_input(r.text.c_str());
        EXPECT_EQ(framed(goto_command), 0) << r.text;
        EXPECT_TRUE(holds(out.text(), r.message)) << r.text;
        EXPECT_EQ(input_depth(), 0);
    }
    put_text("[ " + path + " " + std::string(124, 'l') + ";");
    goto_label(1);
    EXPECT_EQ(error_goto_level, 0);
    put_text("[ other label;");
    EXPECT_EQ(framed(goto_command), 0);
    EXPECT_TRUE(holds(out.text(), "A target has been defined; undefine first, with 'goto ]'"));
    error_goto_pending = 0;
    put_text("[ " + path + " again;"); // the error closed the levels: the target is gone
    goto_label(1);
    put_text("]");
    goto_label(1);
    EXPECT_EQ(error_goto_level, -1);
    EXPECT_TRUE(holds(out.text(), "Undefined error/break target \n"));
}

TEST_F(CmdFiles, AnErrorBelowTheTargetJumpsToIt) {
    std::string target = tmp.file("onerror.run", "quote a;\nlabel caught\nquote handled;\n");
    std::string outer = tmp.file("outer.run", "quote x;\n");
    test::capture out;
    test::set_input((outer + ";").c_str());
    cmd_procedure();
    put_text("[ " + target + " caught;");
    goto_label(1);
    EXPECT_EQ(error_goto_level, 1);
    EXPECT_TRUE(
        holds(out.text(), "Target for goto on error/break: " + target + " (label: caught) \n"));
    close_all_inputs(); // as an error does
    EXPECT_EQ(error_goto_pending, 1);
    EXPECT_EQ(error_goto_level, -1);
    error_goto_run();
    error_goto_pending = 0;
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "handled");
    EXPECT_TRUE(holds(out.text(), "Reading from " + target + " \n \n"));
}

TEST_F(CmdFiles, RecurseOpensTheCurrentFileAgainWithNewArguments) {
    std::string path = tmp.file("r.run", "one two;\n;\n");
    test::capture out;
    test::set_input((path + ";").c_str());
    cmd_procedure();
    recurse_file();
    EXPECT_EQ(input_depth(), 2);
    EXPECT_EQ(input_arg_count(), 2);
    EXPECT_STREQ(input_arg(2), "two");
    EXPECT_TRUE(
        holds(out.text(), "Recursing " + path + " (instance 1) with arguments: one two \n"));
    recurse_file(); // the new level's text starts with the same words
    EXPECT_TRUE(holds(out.text(), "(instance 2) with arguments: one two"));
    EXPECT_EQ(next_word(), "one");
    EXPECT_EQ(next_word(), "two");
    recurse_file();
    EXPECT_TRUE(holds(out.text(), "Recursing " + path + " (instance 3, with no arguments)"));
    EXPECT_EQ(input_depth(), 4);
}

TEST_F(CmdFiles, GrowingTheStackKeepsEveryOpenLevel) {
    std::string a = tmp.file("a.run", "alpha beta gamma;\n");
    std::string b = tmp.file("b.run", "delta epsilon zeta;\n");
    test::capture out;
    std::string line = a + " x1 x2; tail;";
    test::set_input(line.c_str());
    read_word();
    cmd_run_file();
    EXPECT_EQ(next_word(), "alpha");
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", b.c_str());
    open_and_push_input();
    EXPECT_EQ(next_word(), "delta");
    input_source_rec* old = procnest;
    char* pool = argpool_top;
    grow_input_stack(5); // not above maxnest: nothing changes
    EXPECT_EQ(procnest, old);
    grow_input_stack(30);
    EXPECT_NE(procnest, old);
    EXPECT_EQ(maxnest, 30);
    EXPECT_EQ(input_depth(), 2);
    EXPECT_EQ(argpool_top, pool);
    EXPECT_EQ(next_word(), "epsilon");
    EXPECT_EQ(input_arg(0), curproc->name);
    EXPECT_STREQ(input_name(), b.c_str());
    close_input_source();
    EXPECT_EQ(next_word(), "beta");
    EXPECT_EQ(input_arg(0), curproc->name);
    EXPECT_STREQ(input_arg(2), "x2");
    close_input_source();
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "tail");
    // "mxproc" with a smaller number only reports
    test::set_input("12;");
    cmd_mxproc();
    EXPECT_EQ(maxnest, 30);
    EXPECT_TRUE(holds(out.text(), "Max. number of input files is 30 \n"));
}

TEST_F(CmdFiles, ASlaveGoesToTheTagItsMasterAsksFor) {
    static char instructions[] = "quote a; tagset 3; quote b; tagset  4 ; quote c; return;";
    test::capture out;
    iamslave = 1;
    input_from_master = instructions;
    init_base_input();
    doing_a_search = 1; // inside a search the jump only asks the search to stop
    setting_pzem_tag = 4;
    skiptotag = 0;
    goto_master_tag();
    EXPECT_EQ(attag, 4);
    EXPECT_EQ(setting_pzem_tag, -1);
    EXPECT_EQ(userstop, 1);
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "c");
    // skipping forward only: tag 3 lies behind the read position, so nothing happens
    setting_pzem_tag = 3;
    skiptotag = 1;
    goto_master_tag();
    EXPECT_EQ(setting_pzem_tag, -1);
    EXPECT_EQ(attag, 4);
    EXPECT_EQ(read_nonblank(), ';');
    // a tag that is nowhere: the slave goes on at its "return"
    setting_pzem_tag = 9;
    skiptotag = 0;
    goto_master_tag();
    EXPECT_EQ(next_word(), "return");
    // outside a search the command is unwound, and the master's rewind is taken
    setting_pzem_tag = 3;
    doing_a_search = 0;
    // a slave runs in the background, where the rewind lets the recovery go on
    EXPECT_EQ(framed_call([](void*) { goto_master_tag(); }, nullptr), 0);
    EXPECT_EQ(rewind_instructions, 0);
    EXPECT_EQ(attag, 3);
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "quote");
    EXPECT_EQ(next_word(), "b");
    EXPECT_TRUE(holds(out.text(), "P-ZEM: from parent: going to tag 4 \n"));
    EXPECT_TRUE(holds(out.text(), "P-ZEM: Error going to tag: no tag 9 in instructions \n"));
    userstop = 0;
    iamslave = 0;
    input_from_master = nullptr;
    init_base_input();
}
