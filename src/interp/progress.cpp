// Progress bars and status lines, the interruption poll (keys at the terminal, control files
// in the background, the master in a slave), the time-out, the clock texts, the execute file
// and automatic saving. Nothing here installs signal handlers or threads; no shell is run.
#include "interp/progress.h"
#include "interp/interp_rows.h"
#include "data/data_state.h"
#include "engine/engine_interp_state.h"
#include "interp/args.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

int userstop = 0;
int breakwarn = 0;
char breakwarntxt[BREAKWARN_SIZE] = "";

int record_progress_bar = 0;
int xreport_status_time = 0, xreport_status_reps = 0, xreport_status_trees = 0;
double last_report = -100000;
int last_perc = -1;
time_t last_brk_chk = 0;

int mytimeout = 0;
time_t loop_clock = 0;
long execute_file_takeovers = 0;

int getkey_is_ready = 0;
int bf = ' ';
int fhandle = 0;

int execute_count = 1;

int autosave_results = 0;
char autosave_filename[AUTOSAVE_NAME_SIZE] = "";
int did_some_autosave = 0;
time_t last_autosave = 0;
FILE* autosave_fp = nullptr;
int32_t* autost = nullptr;

static constexpr int ESC = 27;

// A key read by a poll that no wait has taken yet (bf holds it).
static int polled_key_pending = 0;

// Whether the standard input is a keyboard: -1 not known since the input was last made
// blocking. Keys are only looked for at a terminal, so that piped command text is not read.
static int keyboard_state = -1;

// Time of the last look at the control files; none before the first call.
static double last_control_look = 0;
static int control_looked = 0;

double progress_clock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------
// Keys

// The standard input was made blocking by the last call and nothing has changed it since:
// the command loop asks for blocking reads before every command, and two system calls per
// command would cost more than a loop pass of the macro language.
static int stdin_known_blocking = 0;

void forget_stdin_mode() { stdin_known_blocking = 0; }

void set_stdin_nonblocking(int flag) {
    if (flag != 1 && stdin_known_blocking) {
        getkey_is_ready = 0;
        keyboard_state = -1;
        return;
    }
    int fd = fileno(stdin);
    int fl = fcntl(fd, F_GETFL);
    if (flag == 1) {
        if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        getkey_is_ready = 1;
        stdin_known_blocking = 0;
    } else {
        if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        getkey_is_ready = 0;
        keyboard_state = -1;
        stdin_known_blocking = fl >= 0;
    }
}

static int stdin_is_keyboard() {
    if (keyboard_state < 0) keyboard_state = isatty(fileno(stdin)) ? 1 : 0;
    return keyboard_state;
}

void set_key_wait_mode(int flag) {
    if (!recall_commands) return;
    set_stdin_nonblocking(flag ? 0 : 1);
}

// One non-blocking read: 1 a key, 0 none yet, -1 the input has ended.
static int poll_one_byte() {
    if (!getkey_is_ready) set_stdin_nonblocking(1);
    unsigned char c;
    ssize_t n = read(fileno(stdin), &c, 1);
    if (n == 1) {
        bf = c;
        polled_key_pending = 1;
        return 1;
    }
    bf = ' ';
    polled_key_pending = 0;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

int poll_key() { return poll_one_byte() == 1 ? 1 : 0; }

static int read_key_blocking() {
    set_stdin_nonblocking(0);
    unsigned char c;
    ssize_t n;
    do n = read(fileno(stdin), &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}

int wait_key() {
    if (getkey_is_ready) {
        getkey_is_ready = 0;
        polled_key_pending = 0;
        return bf;
    }
    return read_key_blocking();
}

int next_key_char() {
    if (getkey_is_ready) {
        getkey_is_ready = 0;
        polled_key_pending = 0;
        return bf;
    }
    set_stdin_nonblocking(0);
    return std::fgetc(stdin);
}

// ---------------------------------------------------------------------------------------
// Progress display

void reset_progress_timer() {
    last_perc = -1;
    last_report = -100000;
}

void clear_progress_line() {
    // the line is on the screen: a background run has none
    if (iamslave || inbground || !report_status || jaking) return;
    reset_progress_timer();
    std::fputc('\r', stderr);
    for (int i = 0; i < 79; ++i) std::fputc(' ', stderr);
    std::fputc('\r', stderr);
    std::fflush(stderr);
}

void reset_progress_line() {
    if (doing_user_progress) return;
    if (!report_status && !domacros) return;
    unsigned char was_report = report_status;
    int was_jaking = jaking;
    report_status = 1;
    jaking = 0;
    clear_progress_line();
    report_status = was_report;
    jaking = was_jaking;
}

static void draw_bar(long long p, const char* label) {
    if (p == last_perc) return;
    last_perc = static_cast<int>(p);
    if (label) std::fprintf(stderr, "\r%s ", label);
    int x = static_cast<int>(p * 30 / 100);
    for (int i = 0; i < x; ++i) std::fputc('X', stderr);
    for (int i = x; i < 30; ++i) std::fputc('=', stderr);
    std::fputc('\r', stderr);
    std::fflush(stderr);
}

// The background status line, written to the log only.
static void background_status_line(int done, int total, const char* label, double now) {
    last_report = now;
    const char* name = label ? label : "";
    char line[OUTLINE_SIZE];  // the label may lie in one of the shared scratch buffers
    unsigned char was = silent;
    silent = 6;
    if (total == 0) {
        std::snprintf(line, sizeof line, "%s: %s", current_command, name);
        print_strings(line);
    } else {
        long long p = static_cast<long long>(done) * 100 / total;
        if (p < 0) p = 100;
        std::snprintf(line, sizeof line, "%s: %s (%lli", current_command, name, p);
        print_strings(line, "% completed)");
    }
    print_newline();
    silent = was;
    flush_log();
}

// Steps shared by both reports: the background status line, the once-a-second limit and the
// bar or the rotating mark.
static void draw_progress(int done, int total, const char* label, bool note_time) {
    double now = progress_clock();
    if (!report_status) {
        if (record_progress_bar && xreport_status_time && inbground &&
            now - last_report >= xreport_status_time)
            background_status_line(done, total, label, now);
        return;
    }
    if (inbground) return;  // bars and marks are drawn on the screen
    if (now - last_report < 1.0) return;
    if (note_time) last_report = now;
    if (total) {
        long long p = static_cast<long long>(done) * 100 / total;
        if (p > 100 || p < 0) p = 100;
        draw_bar(p, label);
    } else if (done) {
        draw_bar(0, label);
    } else {
        static const char marks[] = "/-\\|";
        static int mark = 0;
        if (label) std::fprintf(stderr, "\r%s ", label);
        std::fprintf(stderr, "%c \r", marks[mark]);
        mark = (mark + 1) % 4;
        std::fflush(stderr);
    }
}

void report_progress(int done, int total, const char* label) {
    if ((breakable == 1 || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        if (autosave_results) autosave_trees();
        if (mytimeout && search_timed_out()) return;
        check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
    }
    if (jaking) return;
    draw_progress(done, total, label, true);
}

void report_progress_nobreak(int done, int total, const char* label) {
    draw_progress(done, total, label, false);
}

// ---------------------------------------------------------------------------------------
// Time-out and questions

int search_timed_out() {
    if (!doing_a_search || !mytimeout) return 0;
    if (iamslave && interrupted_search) {
        userstop = 1;
        print_newline();
        print_strings("Parent process mandated not to do more searches!");
        print_newline();
        return 1;
    }
    long long secs = static_cast<long long>(seconds_since(startime));
    if (secs >= mytimeout && !userstop) {
        userstop = 3;
        print_newline();
        print_newline();
        print_strings("Interrupting search (time is out!)\n");
        print_newline();
        return 1;
    }
    return 0;
}

void restart_loop_clock() { loop_clock = now_time(nullptr); }

int poll_long_loop(const char* what) {
    // as the search drivers poll: keys as "break" allows, control files in the background
    if ((breakable || inbground || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
    }
    // inside a search the search's own time-out governs
    if (!mytimeout || doing_a_search) return 0;
    if (static_cast<long long>(seconds_since(loop_clock)) < static_cast<long long>(mytimeout))
        return 0;
    print_newline();
    print_newline();
    print_strings("Interrupting ", what, " (time is out!)\n");
    print_newline();
    return 1;
}

static int repeat_passes_to_poll = LOOP_POLL_PASSES;
static bool repeats_timed_out = false;

repeat_poll poll_repeat_pass(int passes) {
    if (repeats_timed_out) return repeat_poll::time_out;
    repeat_passes_to_poll -= passes;
    if (repeat_passes_to_poll > 0) return repeat_poll::go_on;
    repeat_passes_to_poll = LOOP_POLL_PASSES;
    long takeovers = execute_file_takeovers;
    if (poll_long_loop("loop")) repeats_timed_out = true;
    if (execute_file_takeovers != takeovers) return repeat_poll::taken_over;
    return repeats_timed_out ? repeat_poll::time_out : repeat_poll::go_on;
}

void outermost_repeat_begins() {
    repeats_timed_out = false;
    restart_loop_clock();
}

void repeats_over() { repeats_timed_out = false; }

// Waits for "y" or "n" after a question; an input that has ended answers no.
static int ask_yes_no(const char* question) {
    std::fputs(question, stderr);
    std::fflush(stderr);
    for (;;) {
        int c = wait_key();
        if (c < 0) return 0;
        c = std::tolower(c);
        if (c == 'y') return 1;
        if (c == 'n') return 0;
    }
}

int ask_break_confirm() {
    std::snprintf(junkstr, sizeof junkstr, "\n\n\r%s (y/n)\n\n\r", breakwarntxt);
    return ask_yes_no(junkstr);
}

int ask_stop_search() {
    return ask_yes_no(
        "\n\n\rAre you sure you want to stop current search and move on? (y/n)\n\n\r");
}

int confirm_break() { return breakwarn ? ask_break_confirm() : 1; }

// ---------------------------------------------------------------------------------------
// Clock texts

static char clock_text[15];

const char* elapsed_hms() {
    long long secs = static_cast<long long>(seconds_since(startime));
    if (secs < 0) secs = 0;
    int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs / 60 % 60),
        s = static_cast<int>(secs % 60);
    std::snprintf(clock_text, sizeof clock_text, "%i:%2i:%2i", h, m, s);
    for (char* p = clock_text; *p; ++p)
        if (*p == ' ') *p = '0';
    return clock_text;
}

const char* elapsed_secs_str() {
    std::snprintf(clock_text, sizeof clock_text, "%.2f", seconds_since(startime));
    return clock_text;
}

void restart_clock() { startime = now_time(nullptr); }

// ---------------------------------------------------------------------------------------
// Interruption

static void interrupt_command();

// The pause key: waits for another key, and the time paused does not count.
static void pause_by_key() {
    unsigned char dropped;
    if (read(fileno(stdin), &dropped, 1) < 0) dropped = 0;
    std::fputs("\rProgram is paused... press <enter> to continue...     ", stderr);
    std::fflush(stderr);
    time_t began = now_time(nullptr);
    while (poll_one_byte() == 0) sleep(1);  // an input that has ended ends the pause too
    startime += now_time(nullptr) - began;
    set_stdin_nonblocking(0);
    polled_key_pending = 0;
    for (int i = 0; i < 54; ++i) std::fputs("\b \b", stderr);
    std::fflush(stderr);
}

int control_file_usable(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return 0;
    if (!S_ISREG(st.st_mode)) return 0;
    if (st.st_uid != geteuid()) return 0;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return 0;
    return 1;
}

static void control_file_name(char* buf, size_t size, const char* kind) {
    std::snprintf(buf, size, "%s_zem_%i", kind, my_linux_ID);
}

static void ask_jobs(int code) {
    if (mpi)
        interp_parallel_calls.mpi_pzem_stop(1, code);
    else
        interp_parallel_calls.pzem_stop(1, code);
}

static void look_at_control_files() {
    last_control_look = progress_clock();
    control_looked = 1;
    char name[64];
    control_file_name(name, sizeof name, "stop");
    if (control_file_usable(name)) {
        unlink(name);
        interrupt_command();
        return;
    }
    control_file_name(name, sizeof name, "pause");
    if (!control_file_usable(name)) return;
    ask_jobs(2);
    while (control_file_usable(name)) sleep(3);
    ask_jobs(3);
}

static void poll_keys_at_terminal() {
    if (!stdin_is_keyboard() || !poll_key()) return;
    switch (bf) {
    case ESC:
        if (!breakwarn || ask_break_confirm()) interrupt_command();
        break;
    case 'm':
    case 'M':
        if (doing_a_search && ask_stop_search()) userstop = 1;
        break;
    case 'p':
    case 'P':
        pause_by_key();
        break;
    default:
        break;
    }
}

static void wait_at_page_stop() {
    if (!stdin_is_keyboard()) return;
    int c;
    if (getkey_is_ready && polled_key_pending) {
        getkey_is_ready = 0;
        polled_key_pending = 0;
        c = bf;
    } else {
        c = read_key_blocking();
    }
    if (c == ESC) interrupt_command();
}

void check_user_interrupt(int mode) {
    if (userstop) return;
    if (mode == 100) {
        if (inbground && !iamslave) look_at_control_files();
        return;
    }
    if (mode == 2) {
        interrupt_command();
        return;
    }
    if (iamslave) {
        if (mode != 1) return;
        if (interp_parallel_calls.slave_poll_parent() || intrupted_some_wait) {
            intrupted_some_wait = 0;
            set_read_pos(interp_macro_calls.get_macro_read_pointer());
            interrupt_command();
        }
        return;
    }
    if (inbground) {
        // the first call looks at once, so that a stop file made before a long command
        // ends it at its first check; later looks come at most every 10 seconds
        if (!control_looked || progress_clock() - last_control_look > 10.0) look_at_control_files();
        return;
    }
    if (mode == 1)
        poll_keys_at_terminal();
    else if (mode == 0)
        wait_at_page_stop();
}

static void interrupt_command() {
    if (rewind_instructions) just_rewinded = 1;
    if (menuing) menuing = 2;
    ignore_quotes = 0;
    use_menuscopes = 0;
    tmpsilent = 0;
    clear_pending_line();
    doing_user_progress = 0;
    if (macroswapping) jaking = 0;
    reset_progress_line();
    bool tag_pending = setting_pzem_tag >= 0;
    if (!doing_a_search && !tag_pending) {
        print_newline();
        print_message("User interrupt...");
    }
    interp_macro_calls.abort_macro_loops();
    data_hooks.restore_characters();
    if (!tag_pending) close_all_inputs();
    restore_name_arrays();
    if (tag_pending) {
        goto_master_tag();
        return;
    }
    if (!doing_a_search && !ss_recurse_level) {
        if (inbground && !iamslave) {
            if (execute_count >= 0 && run_execute_file()) {
                ++execute_file_takeovers;
                return;
            }
            // A stop ends the run as it ends a stopped search, whatever command it met (a
            // script's loop, a macro loop): its commands dropped, status 1, not an error.
            ask_jobs(1);
            quit_background_run();
        }
        error_recover();
    }
    userstop = 1;
}

// ---------------------------------------------------------------------------------------
// The execute file

int execute_file_absent() {
    if (iamslave || execute_count < 0) return 1;
    char name[64];
    control_file_name(name, sizeof name, "execute");
    return control_file_usable(name) ? 0 : 1;
}

int try_execute_file() { return (iamslave || execute_count < 0) ? 0 : run_execute_file(); }

// Closes a descriptor however the copy ends.
struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0) close(fd);
    }
};

// Opens the execute file only when it may be obeyed; the checks are made on the open file.
static int open_execute_file(const char* name) {
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Creates the copy afresh; a stale copy of this user is removed first.
static int create_copy(const char* name) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(name, flags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    if (lstat(name, &st) != 0 || st.st_uid != geteuid() || unlink(name) != 0) return -1;
    return open(name, flags, 0600);
}

static int copy_bytes(int from, int to) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n == 0) return 1;
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return 0;
            }
            done += w;
        }
    }
}

// The copy made for the execute file being opened, until it is removed.
static char execute_copy[64] = "";

void remove_execute_copy() {
    if (!execute_copy[0]) return;
    unlink(execute_copy);
    execute_copy[0] = 0;
}

int run_execute_file() {
    char name[64];
    control_file_name(name, sizeof name, "execute");
    fd_closer source{open_execute_file(name)};
    if (source.fd < 0) return 0;
    char copy[64];
    std::snprintf(copy, sizeof copy, ".zemexec_%i_zem_%i", execute_count, my_linux_ID);
    {
        fd_closer target{create_copy(copy)};
        if (target.fd < 0) return 0;
        if (!copy_bytes(source.fd, target.fd)) {
            unlink(copy);
            return 0;
        }
    }
    ++execute_count;
    // The name is read from the current level's own text, so that the reader can step back
    // in it; what that text still held is given up for the execute file.
    char* text = input_text();
    std::snprintf(text, INPUT_TEXT_SIZE, "%s;", copy);
    set_read_pos(text);
    interp_macro_calls.set_macro_read_pointer(text);
    // Once opened, the copy is read through its open stream: its name can go at once, so
    // that nothing is left behind however its commands end.
    std::snprintf(execute_copy, sizeof execute_copy, "%s", copy);
    cmd_procedure();
    remove_execute_copy();
    if (unlink(name) != 0) {
        execute_count = -1;
        print_formatted(
            "\n------------  N O T E  -----------------\nFile \"execute_zem_%i\" cannot be "
            "removed!\nWill run it and exit (no further resetting\nwill be allowed "
            "after execution of file).\n------------------------------------------\n",
            my_linux_ID);
        flush_log();
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading times

// The character after the one just read, without reading it.
static int char_after_read_pos() {
    const char* p = domacros ? interp_macro_calls.get_macro_read_pointer() : get_read_pos();
    return p ? static_cast<unsigned char>(*p) : 0;
}

int read_hms(int default_seconds) {
    if (!std::isdigit(peek_nonblank())) return default_seconds;
    long long part[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        int v = read_int_arg();
        if (count < 3)
            part[count++] = v;
        else
            part[2] = v;
        int c = gtch();
        if (c == ':' && std::isdigit(char_after_read_pos())) continue;
        ungtch();
        break;
    }
    long long secs;
    if (count == 1)
        secs = part[0];
    else if (count == 2)
        secs = part[0] * 60 + part[1];
    else
        secs = part[0] * 3600 + part[1] * 60 + part[2];
    return secs > INT_MAX ? INT_MAX : static_cast<int>(secs);
}

// ---------------------------------------------------------------------------------------
// Automatic saving

void set_autosave_filename(const char* name) {
    if (std::strlen(name) >= sizeof autosave_filename)
        error_printf("Auto-save file name too long (max.: %i characters)",
                     static_cast<int>(sizeof autosave_filename) - 1);
    std::strcpy(autosave_filename, name);
}

static void print_dash_line() {
    end_output_line();
    for (int i = 1; i < 25; ++i) out_char('-');
    end_output_line();
}

void autosave_tree(int node) {
    static int depth = 0;
    std::fputc('(', autosave_fp);
    int used = autost[nt] & 0x7FFFFFFF;
    if (used > nodz) used = nodz;
    if (++depth <= nodz) {
        for (int i = 0; i < used; ++i) {
            if (i == nt || i == node || (autost[i] & 0x7FFFFFFF) != node) continue;
            if (i < nt)
                std::fprintf(autosave_fp, "%i ",
                             doing_a_search && backfrompack ? backfrompack[i] : i);
            else
                autosave_tree(i);
        }
    }
    --depth;
    std::fputc(')', autosave_fp);
}

static void write_tree_list(int32_t** trees, int count, int32_t* extra) {
    bool first = true;
    auto one = [&](int32_t* tree) {
        if (!tree) return;
        if (!first) std::fputs("*\n", autosave_fp);
        first = false;
        autost = tree;
        autosave_tree(nt);
    };
    for (int t = 0; t < count; ++t) one(trees[t]);
    one(extra);
    std::fputs(";\n", autosave_fp);
}

static void save_resampling_trees() {
    int32_t** trees = autosave_jak_trees;
    int count = autosave_num_jak_trees;
    int saved_nt = nt;
    if (ss_recurse_level) {
        int outer_nt = nt;
        trees = search_hooks.outer_level_trees(&outer_nt, &count);
        nt = outer_nt;
    }
    int was_searching = doing_a_search;
    doing_a_search = 0;
    std::fprintf(autosave_fp, "tread\n'partial results for resampling (%i reps.)'\n", count);
    write_tree_list(trees, trees ? count : 0, nullptr);
    doing_a_search = was_searching;
    nt = saved_nt;
}

static void save_buffer_trees() {
    int count = trees_in_mem;
    int32_t* current = doing_a_search ? interp_engine_calls.get_current_tree() : nullptr;
    if (doing_a_search && ntax != realntax) {
        if (count > 0) --count;
        current = nullptr;
    }
    if (!mem_tree) count = 0;
    if (count == 0 && !current) return;
    int saved_nt = nt;
    if (doing_a_search) nt = realntax;
    std::fprintf(autosave_fp, "tread\n'trees saved at %.0f secs.'\n", seconds_since(progstartime));
    write_tree_list(mem_tree, count, current);
    nt = saved_nt;
}

void autosave_trees() {
    if (!autosave_results) return;
    if (seconds_since(did_some_autosave ? last_autosave : progstartime) < autosave_results) return;
    ++did_some_autosave;
    last_autosave = now_time(nullptr);
    char path[AUTOSAVE_NAME_SIZE + 4];
    std::snprintf(path, sizeof path, "%s-%i", autosave_filename, did_some_autosave % 2 ? 1 : 2);
    // The file replaces the one saved two turns ago only once it is whole.
    struct autosave_file {
        file_writer out;
        ~autosave_file() { autosave_fp = nullptr; }
    } file;
    if (file.out.open(path)) autosave_fp = file.out.fp();
    if (!autosave_fp) {
        print_newline();
        print_dash_line();
        print_formatted(
            "NOTE: cannot open file %s for auto-saving; \n      auto-saving turned off!\n", path);
        print_dash_line();
        print_newline();
        autosave_results = 0;
        return;
    }
    if (jaking)
        save_resampling_trees();
    else
        save_buffer_trees();
    interp_parallel_calls.autosave_slave_results(autosave_fp);
    autosave_fp = nullptr;
    bool failed = !file.out.commit();
    // As when the file cannot be opened: the search goes on, its trees still in memory, and
    // the note says that the file on disk is not to be trusted.
    if (failed) {
        print_newline();
        print_dash_line();
        print_formatted("NOTE: Error writing file %s; \n      auto-saving turned off!\n", path);
        print_dash_line();
        print_newline();
        autosave_results = 0;
    }
}

}  // namespace zem
