// Progress and interruption. Keys are read one at a time from the standard input; the
// control files of background runs and automatic saving come with the rest of this file.
#include "interp/progress.h"
#include "interp/startup.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zem {

int mytimeout = 0;
int execute_count = 0;
int autosave_results = 0;
int bf = ' ';
int userstop = 0;
int getkey_is_ready = 0;
int fhandle = 0;

void check_user_interrupt(int) {}
void reset_progress_line() {}
void clear_progress_line() {}
int run_execute_file() { return 0; }
int try_execute_file() { return (iamslave || execute_count < 0) ? 0 : run_execute_file(); }
void autosave_trees() {}

void set_stdin_nonblocking(int flag) {
    int fd = fileno(stdin);
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) return;
    if (flag == 1) {
        fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        getkey_is_ready = 1;
    } else {
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        getkey_is_ready = 0;
    }
}

int poll_key() {
    if (!getkey_is_ready) set_stdin_nonblocking(1);
    unsigned char c;
    if (read(fileno(stdin), &c, 1) == 1) {
        bf = c;
        return 1;
    }
    bf = ' ';
    return 0;
}

int wait_key() {
    if (getkey_is_ready) {
        getkey_is_ready = 0;
        return bf;
    }
    set_stdin_nonblocking(0);
    unsigned char c;
    if (read(fileno(stdin), &c, 1) == 1) return c;
    return -1;
}

}  // namespace zem
