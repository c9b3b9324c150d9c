// Progress reports, interruption by keys and control files, the time-out and automatic
// saving.
#pragma once

namespace zem {

extern int mytimeout;
extern int execute_count;      // negative: execute files are not looked for
extern int autosave_results;   // period in seconds, 0 off
extern int bf;                 // the last key polled
extern int userstop;
extern int getkey_is_ready;  // stdin is non-blocking and bf holds a polled key
extern int fhandle;

void check_user_interrupt(int mode);
void reset_progress_line();
void clear_progress_line();
int run_execute_file();
int try_execute_file();
void autosave_trees();
void set_stdin_nonblocking(int flag);
int poll_key();
int wait_key();

}  // namespace zem
