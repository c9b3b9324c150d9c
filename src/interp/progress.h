// Progress reports, interruption by keys, control files and the master, the time-out of
// searches, the execute file of background runs and automatic saving of trees. Nothing here
// is asynchronous: every interruption is polled.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zem {

// Stop requests and the break switch's warning text.
extern int userstop;   // 0 none; 1 stop the running search; 3 the time-out has passed
extern int breakwarn;  // length of the warning text, 0 when none is set
constexpr int BREAKWARN_SIZE = 255;
extern char breakwarntxt[BREAKWARN_SIZE];

// Progress display. last_report is in the seconds of progress_clock(); -100000 makes the
// next report print at once. last_brk_chk is the time of the last periodic interruption
// check, shared with every loop that polls on its own (seconds_since/now_time).
extern int record_progress_bar;
extern int xreport_status_time, xreport_status_reps, xreport_status_trees;
extern double last_report;
extern int last_perc;
extern time_t last_brk_chk;

extern int mytimeout;  // time limit of searches in seconds, 0 none

// Loops that are no search (the passes of macro loops and the bodies of macro iterators, the
// loops of C-scripts) poll as searches do, every LOOP_POLL_PASSES passes. Their time-out counts
// from loop_clock: the start of a C-script run, of an outermost macro loop or iterator, and the
// start and end of every timed command.
constexpr int LOOP_POLL_PASSES = 4096;
extern time_t loop_clock;
void restart_loop_clock();
// Keys (when "break" allows them), control files or the master (an interruption unwinds as in
// any command), then the time-out: past it, prints "Interrupting <what> (time is out!)" and
// returns 1, and the loop ends.
int poll_long_loop(const char* what);
// Interruptions of a command that an execute file took over: the command is not unwound, and
// a loop that polls sees the count change and ends.
extern long execute_file_takeovers;

// Macro loops and the bodies of the macro iterators repeat under one poll and one time-out. A
// pass of a loop counts one pass, a run of an iterator's body (whole commands) counts
// `passes`; every LOOP_POLL_PASSES passes poll_long_loop("loop") polls. Past the time-out
// every loop and iterator running ends at the end of its pass, the inner ones first: the mark
// stays, so that each of them ends in turn, until repeats_over(). An execute file that took
// over leaves the loops gone (reading goes on in it) and ends the iterators.
enum class repeat_poll { go_on, time_out, taken_over };
repeat_poll poll_repeat_pass(int passes);
// The time-out counts from here: an outermost loop or iterator begins.
void outermost_repeat_begins();
// None is left running: the next ones run on.
void repeats_over();

// Keys: getkey_is_ready is 1 while the standard input is non-blocking after a poll, with the
// byte read in bf (a blank when no key came).
extern int getkey_is_ready;
extern int bf;
extern int fhandle;

extern int execute_count;  // names the copies of execute files; negative: none are taken

// Automatic saving of trees.
constexpr int AUTOSAVE_NAME_SIZE = 160;
extern int autosave_results;  // period in seconds, 0 off
extern char autosave_filename[AUTOSAVE_NAME_SIZE];
extern int did_some_autosave;
extern time_t last_autosave;
extern FILE* autosave_fp;
extern int32_t* autost;  // the tree autosave_tree is writing

// Wall-clock seconds with a fraction, the clock of the progress display.
double progress_clock();

void report_progress(int done, int total, const char* label);
void report_progress_nobreak(int done, int total, const char* label);
void clear_progress_line();
void reset_progress_line();
void reset_progress_timer();

// Modes: 0 wait for a key at a page stop; 1 poll; 2 interrupt now; 100 in the background
// look at the control files now.
void check_user_interrupt(int mode);
int search_timed_out();
int confirm_break();
int ask_break_confirm();
int ask_stop_search();

void set_key_wait_mode(int flag);
void set_stdin_nonblocking(int flag);
// Another program may have changed the standard input's mode: the next call looks again.
void forget_stdin_mode();
int poll_key();
int wait_key();  // the key, or -1 when the standard input has ended
int next_key_char();

const char* elapsed_hms();
const char* elapsed_secs_str();
void restart_clock();

// A control file is obeyed only when it is a regular file owned by this user and not
// writable by group or others.
int control_file_usable(const char* name);
int execute_file_absent();
int run_execute_file();
int try_execute_file();
// Removes the private copy of an execute file that has not been removed yet (the process is
// ending before its commands could be opened).
void remove_execute_copy();

// Reads [[hours:]minutes:]seconds; the default when no number follows.
int read_hms(int default_seconds);

// Copies a name into autosave_filename; a name that does not fit ends the command.
void set_autosave_filename(const char* name);
void autosave_trees();
void autosave_tree(int node);

// Commands of progress_cmds.cpp.
void cmd_break();
void cmd_report();
void cmd_pause();
void cmd_timeout();

}  // namespace zem
