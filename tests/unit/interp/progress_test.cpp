// Progress and interruption, where no command can show it: the bar and the rotating mark on
// the standard error stream, the background status line, the time-out, the clock texts,
// read_hms, the control files (only safe ones are obeyed), the execute file, the keys at the
// terminal (fed through a pipe), how an interruption ends by the state it meets, and automatic
// saving of trees.
#include "interp/progress.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/run_state.h"
#include "macro/macro.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

// A file that cannot be opened gives "<absent>", which keeps it apart from an empty file, whose
// text is "".
std::string file_text(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<absent>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void write_file(const std::string& path, const std::string& text, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    // The mode is set by chmod because the one given at creation is narrowed by the umask, and the
    // control file tests depend on the exact write bits.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Uses lstat, so a symbolic link counts as existing by itself, whatever it points to.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Makes the standard input a terminal (a pseudo-terminal in raw mode) on which the given
// keys have been typed, while it lives; not in the background.
class keys_at_terminal {
public:
    explicit keys_at_terminal(const std::string& keys) {
        test::init();
        int slave = -1;
        EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        termios mode;
        tcgetattr(slave, &mode);
        // In its normal mode a terminal holds typed text back until a line end and may act on
        // control characters. Raw mode hands over each key at once, and it is set before the keys
        // are written.
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        // The real standard input is kept under another number, since the next line replaces
        // descriptor 0.
        saved_ = dup(0);
        dup2(slave, 0);
        close(slave);
        // The blocking mode belongs to the open file behind descriptor 0, so it is set after the
        // exchange, here and again in the destructor.
        set_stdin_nonblocking(0);
        inbground = 0;
        userstop = 0;
    }
    // Also clears the search flag, the pending stop and the break warning, so each block with its
    // own object starts without what the last one set.
    ~keys_at_terminal() {
        end();
        dup2(saved_, 0);
        close(saved_);
        set_stdin_nonblocking(0);
        inbground = 1;
        userstop = 0;
        doing_a_search = 0;
        breakwarn = 0;
        breakwarntxt[0] = 0;
    }
    // Keys typed later.
    void type(const std::string& keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // No more keys will come.
    void end() {
        // Closing the master end hangs up the terminal, so a read waiting for a key returns
        // instead of blocking. Setting master_ to -1 lets the destructor call this again without
        // harm.
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    // What is still unread.
    std::string rest() {
        // Without this the loop would wait for another key once the last one is read. The
        // destructor sets the blocking mode back.
        set_stdin_nonblocking(1);
        std::string out;
        char c;
        while (read(0, &c, 1) == 1) out += c;
        return out;
    }

private:
    int master_ = -1;
    int saved_;
};

// Works in a fresh temporary folder while it lives.
class temp_folder {
public:
    temp_folder() {
        // mkdtemp writes the chosen name over the X characters, so this has to be an array that
        // can be changed, not a pointer to a literal.
        char tmpl[] = "/tmp/zem_progress_XXXXXX";
        path_ = mkdtemp(tmpl);
        char cwd[4096];
        old_ = getcwd(cwd, sizeof cwd);
        // Control files and autosave files are opened by relative names, so moving here keeps them
        // apart from those of other runs.
        EXPECT_EQ(chdir(path_.c_str()), 0);
    }
    ~temp_folder() {
        // Leaves the folder before deleting it, so that the process does not stay in a folder that
        // no longer exists.
        EXPECT_EQ(chdir(old_.c_str()), 0);
        std::string cmd = "rm -rf '" + path_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, old_;
};

// Interactive drawing state for the bar tests (a background run draws nothing on the screen).
struct bar_setup {
    // report_progress draws nothing in the background or while jaking is set, so both are cleared
    // after test::init. Resetting the timer makes the first report due at once.
    bar_setup() {
        test::init();
        inbground = 0;
        report_status = 1;
        breakable = 0;
        jaking = 0;
        reset_progress_timer();
    }
    ~bar_setup() {
        report_status = 0;
        inbground = 1;
    }
};

// Moves the last report 1.5 seconds into the past instead of sleeping, so the next one is no
// longer within the same second.
void let_a_second_pass() { last_report -= 1.5; }

}  // namespace

// 50 of 200 is 25%, and a quarter of 30 cells is 7.5, drawn as 7 filled and 23 empty. A later
// report is drawn only if a second has passed and the whole percentage differs: 51 of 200 is
// 25.5%, still 25.
TEST(ProgressBar, DrawsLabelAndThirtyCellsOnlyWhenThePercentageChanges) {
    bar_setup setup;
    test::stderr_capture err;
    report_progress(50, 200, "Label");
    EXPECT_EQ(err.text(), "\rLabel XXXXXXX=======================\r");

    report_progress(100, 200, "Label");  // within the same second
    EXPECT_EQ(err.text(), "\rLabel XXXXXXX=======================\r");

    let_a_second_pass();
    report_progress(51, 200, "Label");  // still 25%
    EXPECT_EQ(err.text(), "\rLabel XXXXXXX=======================\r");

    let_a_second_pass();
    report_progress(300, 200, nullptr);  // above the total: full, and no label
    EXPECT_EQ(err.text(), "\rLabel XXXXXXX=======================\r" + std::string(30, 'X') + "\r");
}

// With a total of zero the count decides: 5 gives the empty bar, 0 the rotating mark.
TEST(ProgressBar, WithoutATotalShowsAnEmptyBarOrTheRotatingMark) {
    bar_setup setup;
    {
        test::stderr_capture err;
        report_progress(5, 0, nullptr);
        EXPECT_EQ(err.text(), std::string(30, '=') + "\r");
    }
    std::string marks;
    for (int i = 0; i < 5; ++i) {
        test::stderr_capture err;
        // Makes every round due at once; without it the later reports would fall within the same
        // second and draw nothing.
        reset_progress_timer();
        report_progress(0, 0, i == 0 ? "Going" : nullptr);
        std::string t = err.text();
        if (i == 0) {
            ASSERT_EQ(t.substr(0, 7), "\rGoing ");
            // Takes off the seven characters of "\rGoing ", leaving what the other rounds print:
            // mark, blank and carriage return.
            t = t.substr(7);
        }
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t.substr(1), " \r");
        marks += t[0];
    }
    // Slash, dash, backslash, bar, then round again, from wherever the mark stood.
    std::string cycle = "/-\\|/-\\|";
    // The mark keeps its place between reports, so the start is unknown. Four steps in a row, from
    // any start, are found in the cycle written twice, and the fifth must equal the first.
    EXPECT_NE(cycle.find(marks.substr(0, 4)), std::string::npos) << marks;
    EXPECT_EQ(marks[4], marks[0]);
}

TEST(ProgressBar, NothingIsDrawnWhileResamplingExceptByTheNobreakReport) {
    bar_setup setup;
    jaking = 1;
    test::stderr_capture err;
    report_progress(1, 2, nullptr);
    EXPECT_EQ(err.text(), "");
    // This form ignores jaking. Half of the total fills 15 of the 30 cells.
    report_progress_nobreak(1, 2, nullptr);
    jaking = 0;
    EXPECT_EQ(err.text(), std::string(15, 'X') + std::string(15, '=') + "\r");
}

// The lengths add up as 30 cells and a return (31), then a return, 79 blanks and a return (81),
// then the bar again (31).
TEST(ProgressBar, ClearingErasesTheLineAndMakesTheNextReportPrintAtOnce) {
    bar_setup setup;
    test::stderr_capture err;
    report_progress(10, 100, nullptr);
    clear_progress_line();
    EXPECT_EQ(err.text(), "XXX" + std::string(27, '=') + "\r\r" + std::string(79, ' ') + "\r");
    // -1 is no real percentage, so the next report differs from it and the same 10% is drawn again
    // although no second has passed.
    EXPECT_EQ(last_perc, -1);
    report_progress(10, 100, nullptr);
    EXPECT_EQ(err.text().size(), 31u + 81u + 31u);

    doing_user_progress = 1;  // a script's own progress display: leave the terminal alone
    reset_progress_line();
    doing_user_progress = 0;
    EXPECT_EQ(err.text().size(), 31u + 81u + 31u);
}

// The text goes to the log, and the standard error stays empty. 50 of 200 gives 25%, a total of
// zero leaves the percentage out, and a count of -1 prints as 100%.
TEST(ProgressBar, BackgroundStatusLineGoesToTheLogAtItsPeriod) {
    test::init();
    report_status = 0;
    record_progress_bar = 1;
    xreport_status_time = 30;
    const char* was_command = current_command;
    current_command = "mult";
    test::capture out;
    test::stderr_capture err;

    // One second more than the period of 30, so a line is due. Each line that is written starts
    // the period anew, which is why this is repeated.
    last_report = progress_clock() - 31;
    report_progress_nobreak(50, 200, "Swapping");
    report_progress_nobreak(60, 200, "Swapping");  // the period has not passed again
    last_report = progress_clock() - 31;
    report_progress_nobreak(7, 0, "Building");  // no total: no percentage
    last_report = progress_clock() - 31;
    report_progress_nobreak(-1, 10, nullptr);  // a negative share counts as complete

    // With recording off, nothing is written even though the period has passed again.
    record_progress_bar = 0;
    last_report = progress_clock() - 31;
    report_progress_nobreak(50, 200, "Swapping");

    EXPECT_EQ(out.text(), "mult: Swapping (25% completed) \nmult: Building \nmult:  (100% "
                          "completed) \n");
    EXPECT_EQ(err.text(), "");
    current_command = was_command;
    xreport_status_time = 0;
}

// Ten seconds against a limit of five do nothing while no search runs.
TEST(TimeOut, AppliesOnlyToARunningSearchAndOnlyOnce) {
    test::init();
    test::capture out;
    mytimeout = 5;
    userstop = 0;
    startime = now_time(nullptr) - 10;
    doing_a_search = 0;
    EXPECT_EQ(search_timed_out(), 0);
    EXPECT_EQ(userstop, 0);

    doing_a_search = 1;
    startime = now_time(nullptr);
    EXPECT_EQ(search_timed_out(), 0);
    // Exactly the limit already counts as time out. The stop is noted as 3, unlike the 1 that a
    // key or a stop file leaves.
    startime = now_time(nullptr) - 5;
    EXPECT_EQ(search_timed_out(), 1);
    EXPECT_EQ(userstop, 3);
    EXPECT_EQ(out.text(), " \n \nInterrupting search (time is out!)\n \n");
    EXPECT_EQ(search_timed_out(), 0);  // already asked to stop

    doing_a_search = 0;
    userstop = 0;
    mytimeout = 0;
}

// bar_setup turns breakable off; it is turned on here so that the report also checks for an
// interruption. userstop at 3 shows that the time-out was found, and the empty screen that the
// report ended there.
TEST(TimeOut, ReportProgressStopsAtTheTimeOutBeforePolling) {
    bar_setup setup;
    breakable = 1;
    mytimeout = 1;
    doing_a_search = 1;
    startime = now_time(nullptr) - 2;
    last_brk_chk = 0;
    test::capture out;
    test::stderr_capture err;
    report_progress(1, 2, nullptr);
    EXPECT_EQ(userstop, 3);
    EXPECT_EQ(err.text(), "");  // returns before drawing
    doing_a_search = 0;
    userstop = 0;
    mytimeout = 0;
    breakable = 0;
}

TEST(Clock, ElapsedTimeAsHoursMinutesAndSeconds) {
    struct {
        int secs;
        const char* text;
    } cases[] = {{0, "0:00:00"},
                 {59, "0:00:59"},
                 {3600 + 5 * 60 + 7, "1:05:07"},
                 {10 * 3600 + 10 * 60 + 10, "10:10:10"},
                 {100 * 3600, "100:00:00"}};
    for (auto& c : cases) {
        // If the second changes between setting startime and reading it back, the text may be one
        // second too high. Such a round is thrown away and done again.
        for (;;) {  // retry if the clock ticked in between
            time_t t0 = now_time(nullptr);
            startime = t0 - c.secs;
            std::string got = elapsed_hms();
            if (now_time(nullptr) != t0) continue;
            EXPECT_EQ(got, c.text);
            break;
        }
    }
    startime = now_time(nullptr) - 3;
    std::string secs = elapsed_secs_str();
    // The clock counts whole seconds, so one tick between the two readings makes 4 out of 3.
    EXPECT_TRUE(secs == "3.00" || secs == "4.00") << secs;
    restart_clock();
    EXPECT_LE(seconds_since(startime), 1.0);
}

// One number is seconds, two are minutes and seconds, three are hours, minutes and seconds. In
// "1:2:3:4" the fourth takes the place of the third: 3600 + 120 + 4 = 3724. Without a number the
// given 77 comes back, a colon with no digit right after it stays unread, and too large a time
// stops at 2147483647.
TEST(ReadHms, OneTwoOrThreeNumbers) {
    struct {
        const char* text;
        int want;
        int next;  // the character left unread
    } cases[] = {
        {" 90;", 90, ';'},       {"1:0:0;", 3600, ';'},
        {"1:30;", 90, ';'},      {"1:30:00;", 5400, ';'},
        {"1:2:3:4;", 3724, ';'}, {";", 77, ';'},
        {"x;", 77, 'x'},         {"5:;", 5, ':'},
        {"2: 3;", 2, ':'},       {"99999999:0:0;", 2147483647, ';'},
    };
    for (auto& c : cases) {
        test::set_input(c.text);
        EXPECT_EQ(read_hms(77), c.want) << c.text;
        EXPECT_EQ(gtch(), c.next) << c.text;
    }
}

// A write bit for the group or for others is enough to refuse a file, while reading by others is
// allowed. The link is refused although its target "good" is accepted, so the link itself is
// looked at.
TEST(ControlFiles, OnlySafeRegularFilesOfThisUserCount) {
    temp_folder dir;
    write_file("good", "", 0644);
    write_file("private", "", 0600);
    write_file("others_write", "", 0646);
    write_file("group_write", "", 0664);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(symlink("good", "link"), 0);
    EXPECT_EQ(control_file_usable("good"), 1);
    EXPECT_EQ(control_file_usable("private"), 1);
    EXPECT_EQ(control_file_usable("others_write"), 0);
    EXPECT_EQ(control_file_usable("group_write"), 0);
    EXPECT_EQ(control_file_usable("folder"), 0);
    EXPECT_EQ(control_file_usable("link"), 0);
    EXPECT_EQ(control_file_usable("missing"), 0);
}

TEST(ControlFiles, AStopFileStopsTheRunningSearchAndIsRemoved) {
    test::init();
    temp_folder dir;
    // The number is part of the control file's name, which is how a file is meant for one process
    // only.
    my_linux_ID = 4242;
    doing_a_search = 1;
    userstop = 0;

    write_file("stop_zem_4242", "", 0666);  // writable by others: ignored
    check_user_interrupt(100);
    EXPECT_EQ(userstop, 0);
    EXPECT_TRUE(exists("stop_zem_4242"));

    // Now the mode is acceptable, so only the time since the last look keeps the file from being
    // obeyed.
    ASSERT_EQ(chmod("stop_zem_4242", 0644), 0);
    check_user_interrupt(1);  // the last look was just now: not looked at again yet
    EXPECT_EQ(userstop, 0);
    EXPECT_TRUE(exists("stop_zem_4242"));

    inbground = 0;  // mode 100 looks only in the background
    check_user_interrupt(100);
    inbground = 1;
    EXPECT_EQ(userstop, 0);

    // In the background mode 100 does not wait for the interval to pass, so the file is seen
    // although the last look was moments ago. It is removed once obeyed.
    check_user_interrupt(100);
    EXPECT_EQ(userstop, 1);
    EXPECT_FALSE(exists("stop_zem_4242"));

    write_file("stop_zem_4242", "", 0644);
    check_user_interrupt(100);  // a stop is pending: nothing is looked at
    EXPECT_TRUE(exists("stop_zem_4242"));

    userstop = 0;
    doing_a_search = 0;
}

TEST(ControlFiles, AnUnsafePauseFileDoesNotPause) {
    test::init();
    temp_folder dir;
    my_linux_ID = 4243;
    write_file("pause_zem_4243", "", 0662);
    // A pause would hold the call until something ended it, so a return within a second shows that
    // the file was passed over.
    double t0 = progress_clock();
    check_user_interrupt(100);
    EXPECT_LT(progress_clock() - t0, 1.0);
    EXPECT_EQ(userstop, 0);
}

TEST(ExecuteFile, IsCopiedRunAsACommandFileAndRemoved) {
    temp_folder dir;
    test::set_input("");
    my_linux_ID = 5150;
    EXPECT_EQ(execute_file_absent(), 1);
    EXPECT_EQ(run_execute_file(), 0);

    write_file("execute_zem_5150", "quote from the execute file;\n", 0600);
    EXPECT_EQ(execute_file_absent(), 0);
    // Read before the run, because the copy is named with the count as it was and the run then
    // raises it by one.
    int count = execute_count;
    std::string copy = ".zemexec_" + std::to_string(count) + "_zem_5150";
    write_file(copy, "stale", 0644);  // a stale copy of this user is replaced
    test::capture out;
    EXPECT_EQ(run_execute_file(), 1);
    EXPECT_EQ(execute_count, count + 1);
    EXPECT_FALSE(exists("execute_zem_5150"));
    EXPECT_FALSE(exists(copy));  // read through its open stream, the name removed at once
    // run_execute_file only opens the copy as a new input level; its commands are carried out by
    // command_frame below.
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(std::string(input_name()), copy);
    EXPECT_EQ(command_frame(), 1);
    EXPECT_EQ(out.text(), "Reading from " + copy + " \nfrom the execute file\n");
    close_all_inputs();
}

TEST(ExecuteFile, AnUnsafeFileOrACopyThatCannotBeMadeCountsAsAbsent) {
    temp_folder dir;
    test::set_input("");
    my_linux_ID = 5151;
    write_file("execute_zem_5151", "quote x;\n", 0602);
    EXPECT_EQ(execute_file_absent(), 1);
    EXPECT_EQ(run_execute_file(), 0);
    EXPECT_EQ(input_depth(), 0);

    // The mode is put right so that the folder in the way of the copy is the only obstacle left.
    // The execute file then stays and the count does not move.
    ASSERT_EQ(chmod("execute_zem_5151", 0600), 0);
    int count = execute_count;
    std::string copy = ".zemexec_" + std::to_string(count) + "_zem_5151";
    ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);  // the copy's name is taken by a folder
    EXPECT_EQ(run_execute_file(), 0);
    EXPECT_EQ(execute_count, count);
    EXPECT_TRUE(exists("execute_zem_5151"));
    EXPECT_EQ(input_depth(), 0);

    int saved = execute_count;
    execute_count = -1;  // no further execute files
    EXPECT_EQ(execute_file_absent(), 1);
    EXPECT_EQ(try_execute_file(), 0);
    execute_count = saved;
}

// The answer is looked for among the keys that follow: in "Mxn" the "x" is passed over and the "n"
// lets the search go on. Either case of the letters will do.
TEST(Keys, MStopsARunningSearchOnlyWhenConfirmed) {
    test::stderr_capture err;
    {
        keys_at_terminal keys("m");
        check_user_interrupt(1);  // no search: ignored
        EXPECT_EQ(userstop, 0);
    }
    {
        keys_at_terminal keys("Mxn");
        doing_a_search = 1;
        check_user_interrupt(1);
        EXPECT_EQ(userstop, 0);
        EXPECT_EQ(keys.rest(), "");
    }
    {
        keys_at_terminal keys("mYz");
        doing_a_search = 1;
        check_user_interrupt(1);
        EXPECT_EQ(userstop, 1);
        check_user_interrupt(1);  // a stop is pending: nothing is polled
        EXPECT_EQ(keys.rest(), "z");
    }
    EXPECT_NE(err.text().find("Are you sure you want to stop current search and move on? (y/n)"),
              std::string::npos);
}

TEST(Keys, EscInterruptsUnlessTheWarningIsAnsweredNo) {
    test::stderr_capture err;
    {
        keys_at_terminal keys("\033n");
        // The text and its length in breakwarn are set together, as cmd_break does: 7 is the
        // length of "Really?". A nonzero length is what makes the question appear.
        std::snprintf(breakwarntxt, sizeof breakwarntxt, "Really?");
        breakwarn = 7;
        check_user_interrupt(1);
        EXPECT_EQ(userstop, 0);
        EXPECT_NE(err.text().find("\n\n\rReally? (y/n)\n\n\r"), std::string::npos);
    }
    {
        keys_at_terminal keys("\033");
        test::set_input("quote not run;");
        inbground = 0;
        test::capture out;
        // framed_call gives 0 when the function inside was unwound by an interruption and 1 when
        // it returned normally, so the 0 shows that the command was left.
        int returned = framed_call([](void*) { check_user_interrupt(1); }, nullptr);
        EXPECT_EQ(returned, 0);
        EXPECT_EQ(out.text(), " \nUser interrupt... \n");
    }
    {
        keys_at_terminal keys("\033");
        doing_a_search = 1;  // inside a search the search is asked to stop instead
        test::capture out;
        check_user_interrupt(1);
        EXPECT_EQ(userstop, 1);
        EXPECT_EQ(out.text(), "");
    }
}

TEST(Keys, PauseWaitsForAKeyAndOtherKeysAreIgnored) {
    test::stderr_capture err;
    {
        keys_at_terminal keys("q");
        check_user_interrupt(1);
        EXPECT_EQ(userstop, 0);
        EXPECT_EQ(keys.rest(), "");
    }
    {
        // The first line end after "p" is read and dropped and the second ends the pause, so
        // "rest" must still be unread.
        keys_at_terminal keys("p\n\nrest");
        time_t was = startime = now_time(nullptr);
        check_user_interrupt(1);
        EXPECT_EQ(keys.rest(), "rest");
        EXPECT_LE(startime - was, 1);  // the pause took no whole second
        std::string erase;
        // The prompt has 54 characters after its carriage return, and each is wiped by stepping
        // back, writing a blank and stepping back again.
        for (int i = 0; i < 54; ++i) erase += "\b \b";
        EXPECT_EQ(err.text(), "\rProgram is paused... press <enter> to continue...     " + erase);
    }
}

// Mode 0 takes exactly one key and goes on, leaving "b" in place. ESC unwinds the command even
// here, and an ended input does not count as an interruption.
TEST(Keys, PageStopWaitsForAKeyAndEscInterrupts) {
    test::stderr_capture err;
    {
        keys_at_terminal keys("ab");
        check_user_interrupt(0);
        EXPECT_EQ(keys.rest(), "b");
    }
    {
        keys_at_terminal keys("\033");
        test::set_input("");
        inbground = 0;
        test::capture out;
        EXPECT_EQ(framed_call([](void*) { check_user_interrupt(0); }, nullptr), 0);
    }
    {
        keys_at_terminal keys("");
        keys.end();  // the input has ended: go on
        check_user_interrupt(0);
        EXPECT_EQ(userstop, 0);
    }
}

TEST(Keys, APauseCountsTowardNeitherTheTimeOutNorTheElapsedTime) {
    test::stderr_capture err;
    keys_at_terminal keys("p.");  // the character after "p" is read and dropped
    doing_a_search = 1;
    mytimeout = 2;
    // The pause moves this forward by its own length. That is why neither the time-out of 2
    // seconds nor elapsed_hms sees the wait.
    startime = now_time(nullptr);
    // Types the line end that ends the pause from a second thread, since this one is held inside
    // check_user_interrupt.
    std::thread later([&keys] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        keys.type("\n");
    });
    check_user_interrupt(1);
    // The thread uses keys by reference, so it has to finish before keys is destroyed.
    later.join();
    EXPECT_EQ(userstop, 0);
    EXPECT_EQ(search_timed_out(), 0);  // two seconds paused, at most one counted
    std::string elapsed = elapsed_hms();
    EXPECT_TRUE(elapsed == "0:00:00" || elapsed == "0:00:01") << elapsed;
    mytimeout = 0;
}

// What an interruption meets decides how it ends: outside a search it unwinds the command,
// except inside a sectorial search's recursion, where the search is asked to stop; the menu
// mode is marked interrupted (the error recovery of an unwinding ends it, and its message is
// not shown), a tree-swapping macro loop stops resampling, and a slave that rewinds its
// instructions notes that it was interrupted meanwhile.
TEST(Interrupt, EndsByTheStateItMeets) {
    // The five numbers after the text are the state before the call; unwinds, menu_after and
    // printed are what must follow. Unwinding leaves menuing at 0, while a search that is only
    // asked to stop leaves it at 2.
    struct state_case {
        const char* what;
        int search, menu, swapping, sector, rewinding_slave;
        int unwinds, menu_after;
        const char* printed;
    } cases[] = {
        {"a plain command", 0, 0, 0, 0, 0, 1, 0, " \nUser interrupt... \n"},
        {"the menu mode", 0, 1, 0, 0, 0, 1, 0, " \n"},
        {"a search in the menu mode", 1, 1, 0, 0, 0, 0, 2, ""},
        {"a swapping macro loop's search", 1, 0, 1, 0, 0, 0, 0, ""},
        {"a sectorial recursion", 0, 0, 0, 1, 0, 0, 0, " \nUser interrupt... \n"},
        {"a rewinding slave's search", 1, 0, 0, 0, 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::set_input("quote not run;");
        inbground = 0;
        userstop = 0;
        doing_a_search = c.search;
        menuing = static_cast<unsigned char>(c.menu);
        macroswapping = c.swapping;
        // 2 is set in every round, so a jaking of 0 afterwards can only come from the
        // interruption, which does this for the swapping loop alone.
        jaking = 2;
        ss_recurse_level = c.sector;
        iamslave = rewind_instructions = c.rewinding_slave;
        just_rewinded = 0;
        test::capture out;
        // Mode 2 interrupts directly, without a key or a question, so no terminal is needed here.
        int returned = framed_call([](void*) { check_user_interrupt(2); }, nullptr);
        std::string printed = out.text();
        EXPECT_EQ(returned, c.unwinds ? 0 : 1);
        EXPECT_EQ(userstop, c.unwinds ? 0 : 1);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(menuing, c.menu_after);
        EXPECT_EQ(jaking, c.swapping ? 0 : 2);
        EXPECT_EQ(just_rewinded, c.rewinding_slave);
        EXPECT_EQ(input_depth(), 0);
    }
    // All of these are globals that later tests read, so each goes back to its resting value.
    inbground = 1;
    userstop = doing_a_search = jaking = ss_recurse_level = macroswapping = 0;
    menuing = 0;
    iamslave = rewind_instructions = just_rewinded = 0;
}

// A polled key waits in bf with getkey_is_ready set, and wait_key hands it out before reading on.
// A failed poll leaves a blank there that the next wait_key returns, so the result of poll_key has
// to be tested.
TEST(Keys, WaitKeyTakesAPolledKeyFirst) {
    keys_at_terminal keys("ab");
    EXPECT_EQ(poll_key(), 1);
    EXPECT_EQ(bf, 'a');
    EXPECT_EQ(getkey_is_ready, 1);
    EXPECT_EQ(wait_key(), 'a');
    EXPECT_EQ(getkey_is_ready, 0);
    EXPECT_EQ(wait_key(), 'b');
    EXPECT_EQ(poll_key(), 0);
    EXPECT_EQ(bf, ' ');
    EXPECT_EQ(wait_key(), ' ');  // the failed poll left its blank
    keys.end();
    EXPECT_EQ(wait_key(), -1);
}

// On a pipe the input holds commands, so neither mode may take characters from it, though "m"
// during a search and ESC would both act at a terminal.
TEST(Keys, PipedInputIsNotReadForKeys) {
    test::init();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "m\033", 2), 2);
    // With the writing end closed, the read further on cannot block if the two characters have
    // been taken.
    close(fds[1]);
    int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    set_stdin_nonblocking(0);
    inbground = 0;
    doing_a_search = 1;
    check_user_interrupt(1);
    check_user_interrupt(0);
    EXPECT_EQ(userstop, 0);
    char buf[4] = {};
    EXPECT_EQ(read(0, buf, sizeof buf), 2);  // the command text is still there
    dup2(saved, 0);
    close(saved);
    set_stdin_nonblocking(0);
    doing_a_search = 0;
    inbground = 1;
}

namespace {

// Three taxa: tree 0 is (0 (1 2)), tree 1 is (0 1 2), the root being node 3.
struct small_tree_buffer {
    // Entry i is the node above i: in t0 taxa 1 and 2 hang on node 4, and node 4 and taxon 0 on
    // the root 3. The root's own entry is one past the last node in use, 5 in t0 and 4 in t1.
    std::vector<int32_t> t0{3, 4, 4, 5, 3}, t1{3, 3, 3, 4, 0};
    // These point into the vectors above, which must be declared first, and an object that has
    // been copied would still point to the old one's trees.
    int32_t* rows[2] = {t0.data(), t1.data()};
    small_tree_buffer() {
        test::init();
        nt = 3;
        nodz = 5;
        mem_tree = rows;
        trees_in_mem = 2;
        t0[4] |= static_cast<int32_t>(0x80000000u);  // a collapsed branch is still written
    }
    // mem_tree points into this object, so it is cleared before the rows go away.
    ~small_tree_buffer() {
        mem_tree = nullptr;
        trees_in_mem = 0;
        nt = nodz = 0;
        autosave_results = 0;
        did_some_autosave = 0;
    }
};

}  // namespace

// The period counts from the start of the program until something has been saved, and from the
// last save afterwards. Trees are parted by "*" and the last one ends with ";".
TEST(Autosave, WritesTheTreesToTwoFilesInTurn) {
    small_tree_buffer trees;
    temp_folder dir;
    set_autosave_filename("saved");
    autosave_results = 10;
    did_some_autosave = 0;
    progstartime = now_time(nullptr) - 5;
    autosave_trees();  // the period has not passed since the start
    EXPECT_FALSE(exists("saved-1"));

    progstartime = now_time(nullptr) - 12;
    autosave_trees();
    std::string text = file_text("saved-1");
    // The second text allows for the clock moving on by one between setting progstartime and
    // saving.
    EXPECT_TRUE(text == "tread\n'trees saved at 12 secs.'\n(0 (1 2 ))*\n(0 1 2 );\n" ||
                text == "tread\n'trees saved at 13 secs.'\n(0 (1 2 ))*\n(0 1 2 );\n")
        << text;

    autosave_trees();  // just saved
    EXPECT_FALSE(exists("saved-2"));
    // Moves the last save back by the whole period, so the next call is due without waiting.
    last_autosave -= 10;
    trees_in_mem = 1;
    autosave_trees();
    EXPECT_NE(file_text("saved-2").find("\n(0 (1 2 ));\n"), std::string::npos);

    trees_in_mem = 0;  // nothing to save: an empty file
    last_autosave -= 10;
    autosave_trees();
    // The third save returns to the first file and replaces its trees; the expected "" also shows
    // that the file is still there.
    EXPECT_EQ(file_text("saved-1"), "");
}

TEST(Autosave, DuringASearchTerminalsAreNumberedAsInTheDataSet) {
    small_tree_buffer trees;
    temp_folder dir;
    // Entry i is the data set's number for terminal i of the search. The tree (0 (1 2)) is
    // therefore written as (2 (0 1)).
    int back[3] = {2, 0, 1};
    backfrompack = back;
    doing_a_search = 1;
    ntax = realntax = 3;
    set_autosave_filename("s");
    autosave_results = 1;
    did_some_autosave = 0;
    progstartime = now_time(nullptr) - 2;
    trees_in_mem = 1;
    autosave_trees();
    EXPECT_NE(file_text("s-1").find("\n(2 (0 1 ));\n"), std::string::npos) << file_text("s-1");

    // ntax is now below realntax, so of two trees only the first is written, and it still closes
    // with ";".
    ntax = 2;  // a reduced taxon set: the last tree is left out
    trees_in_mem = 2;
    last_autosave -= 10;
    autosave_trees();
    EXPECT_NE(file_text("s-2").find("\n(2 (0 1 ));\n"), std::string::npos) << file_text("s-2");
    doing_a_search = 0;
    backfrompack = nullptr;
    ntax = realntax = 0;
}

TEST(Autosave, WhileResamplingTheReplicatesTreesAreSaved) {
    small_tree_buffer trees;
    temp_folder dir;
    // Only the replicate is put here, while mem_tree holds two trees, so the single tree in the
    // file shows which buffer was used.
    int32_t* replicates[1] = {trees.t1.data()};
    autosave_jak_trees = replicates;
    autosave_num_jak_trees = 1;
    jaking = 1;
    set_autosave_filename("r");
    autosave_results = 1;
    did_some_autosave = 0;
    progstartime = now_time(nullptr) - 2;
    autosave_trees();
    EXPECT_EQ(file_text("r-1"), "tread\n'partial results for resampling (1 reps.)'\n(0 1 2 );\n");
    jaking = 0;
    autosave_jak_trees = nullptr;
    autosave_num_jak_trees = 0;
}

// The failure ends no command: it clears autosave_results, so later calls do not try again, and
// writes the note to the output.
TEST(Autosave, AFileThatCannotBeOpenedTurnsSavingOff) {
    small_tree_buffer trees;
    test::capture out;
    set_autosave_filename("/nonexistent-folder/saved");
    autosave_results = 1;
    did_some_autosave = 0;
    progstartime = now_time(nullptr) - 2;
    autosave_trees();
    EXPECT_EQ(autosave_results, 0);
    std::string dashes(24, '-');
    EXPECT_EQ(out.text(), " \n" + dashes +
                              "\nNOTE: cannot open file /nonexistent-folder/saved-1 for "
                              "auto-saving; \n      auto-saving turned off!\n" +
                              dashes + "\n \n");
}

TEST(Autosave, ANameTooLongIsRefused) {
    test::set_input("");
    inbground = 0;
    // 159 characters are the longest name accepted. One more is refused with an error, and the
    // name in force stays.
    std::string name(159, 'n');
    set_autosave_filename(name.c_str());
    EXPECT_EQ(std::string(autosave_filename), name);
    test::stderr_capture screen;
    test::capture out;
    // Static, because the lambda captures nothing and can still name a variable of static storage.
    static std::string longer(160, 'n');
    EXPECT_EQ(framed_call([](void*) { set_autosave_filename(longer.c_str()); }, nullptr), 0);
    inbground = 1;
    EXPECT_EQ(std::string(autosave_filename), name);
    EXPECT_NE(out.text().find("Auto-save file name too long (max.: 159 characters)"),
              std::string::npos);
}

// breakwarn holds the length of the text after leading blanks are skipped, so "Stop now?" gives 9.
// A text of blanks and line ends alone removes the warning, 254 characters still fit and 255 are
// refused.
TEST(BreakCommand, WarningTextIsSetRemovedAndBounded) {
    test::set_input("/   Stop now?;");
    cmd_break();
    EXPECT_EQ(breakwarn, 9);
    EXPECT_STREQ(breakwarntxt, "Stop now?");

    std::string longest = "/" + std::string(254, 'w') + ";";
    test::set_input(longest.c_str());
    cmd_break();
    EXPECT_EQ(breakwarn, 254);

    test::set_input("/ \n ;");
    cmd_break();
    EXPECT_EQ(breakwarn, 0);
    EXPECT_STREQ(breakwarntxt, "");

    test::set_input("/ kept;");
    cmd_break();
    static std::string too_long = "/" + std::string(255, 'w') + ";";
    test::set_input(too_long.c_str());
    inbground = 0;
    test::stderr_capture err;
    test::capture out;
    EXPECT_EQ(framed_call([](void*) { cmd_break(); }, nullptr), 0);
    inbground = 1;
    EXPECT_NE(out.text().find("Warning message too long (max.= 254 characters)"),
              std::string::npos);
    EXPECT_STREQ(breakwarntxt, "kept");  // a refused text leaves the one in force
    {
        // The warning "kept" is still in force here, so confirm_break has a question to ask and
        // finds the input ended.
        keys_at_terminal keys("");
        keys.end();
        EXPECT_EQ(confirm_break(), 0) << "no keys to answer with counts as no";
    }
    // The destructor of keys has just cleared the warning, and with none set the break is
    // confirmed without a question.
    EXPECT_EQ(confirm_break(), 1);
}
