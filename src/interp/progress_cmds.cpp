// The commands "break", "report", "pause" and "timeout": the switches and settings of the
// interruption poll and of the progress display. The poll itself lives in progress.cpp.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include <cstring>
#include <unistd.h>

namespace zem {

// The text after "/" up to ";" becomes the warning asked before an ESC interrupts; an empty
// text removes it. A refused text leaves the one in force.
static void read_break_warning() {
    int c;
    do c = gtch();
    while (c <= 32 && c != 0);
    char text[BREAKWARN_SIZE];
    int n = 0;
    while (c != ';' && c != 0) {
        if (n == BREAKWARN_SIZE - 1) error_exit("Warning message too long (max.= 254 characters)");
        text[n++] = static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    text[n] = 0;
    std::memcpy(breakwarntxt, text, static_cast<size_t>(n) + 1);
    breakwarn = n;
}

// break [ = | - | / text ; ]
void cmd_break() {
    no_time_report();
    int c = read_nonblank();
    if (c == '/') {
        read_break_warning();
        return;
    }
    if (c == '=')
        breakable = 1;
    else if (c == '-')
        breakable = 0;
    else
        ungtch();
    if (report_status) print_message("Break", breakable ? "is ON" : "is OFF");
}

// Reads up to three numbers after "+", separated by "/": seconds, replications, trees.
static void read_status_periods() {
    int* fields[3] = {&xreport_status_time, &xreport_status_reps, &xreport_status_trees};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !next_is_char('/')) break;
        int v = read_int_arg();
        if (v >= 0) *fields[i] = v;
    }
    char line[200];
    int len = std::snprintf(line, sizeof line, "Record search status: ");
    bool printed = false;
    if (xreport_status_time) {
        len += std::snprintf(line + len, sizeof line - len, "every %i secs.", xreport_status_time);
        printed = true;
    }
    if (xreport_status_trees) {
        len += std::snprintf(line + len, sizeof line - len, "%severy %i tree(s)",
                             printed ? ", " : "", xreport_status_trees);
        printed = true;
    }
    if (xreport_status_reps)
        len += std::snprintf(line + len, sizeof line - len, "%severy %i rep(s).",
                             printed ? ", and " : "", xreport_status_reps);
    if (!xreport_status_time && !xreport_status_trees && !xreport_status_reps)
        std::snprintf(line + len, sizeof line - len, "none");
    print_strings(line);
    print_newline();
}

// report [ = | - | / | [ | ] | + secs/reps/trees ]
void cmd_report() {
    check_not_resampling();
    no_time_report();
    last_report = progress_clock();
    int c = read_nonblank();
    if (c == '[') {
        record_progress_bar = 1;
    } else if (c == ']') {
        record_progress_bar = 0;
    } else if (c == '+') {
        read_status_periods();
    } else {
        ungtch();
        read_switch(&report_status, "Report");
    }
}

// pause [ N | = | - | / ]
void cmd_pause() {
    check_not_resampling();
    no_time_report();
    if (peek_nonblank() == ';') {
        set_key_wait_mode(1);
        wait_key();
        set_key_wait_mode(0);
        if (breakable || iamslave) check_user_interrupt(1);
        return;
    }
    int secs = read_int_arg();
    if (secs >= 0) {
        sleep(static_cast<unsigned>(secs));
        return;
    }
    read_switch(&pausing, "Pause");
}

// timeout [ [[h:]m:]s ]
void cmd_timeout() {
    mytimeout = read_hms(mytimeout);
    int h = mytimeout / 3600, m = mytimeout / 60 % 60, s = mytimeout % 60;
    print_formatted("Time-out for searches is %i:%s%i:%s%i%s", h, m < 10 ? "0" : "", m,
                    s < 10 ? "0" : "", s, mytimeout ? "" : " (i.e. no time-out!)");
    print_newline();
}

}  // namespace zem
