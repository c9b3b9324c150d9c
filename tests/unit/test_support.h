// Helpers for unit tests of routines that read commands through gtch and print through the
// output path: the interpreter is set up once, input comes from a text placed in the bottom
// level, and output is captured through a log file.
#pragma once
#include "data/data.h"
#include "data/minmax.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/search_frame.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zem::test {

// The repository's top folder, from where this file lies in it: the tests' data files are
// found from there (tests/oracle/, tests/cmd/, tests/data/).
inline std::string repo_dir() {
    std::string file = __FILE__;
    const std::string tail = "/tests/unit/test_support.h";
    return file.substr(0, file.size() - tail.size());
}

// Sets up the interpreter once and puts it in background mode, so nothing reaches the screen.
inline void init() {
    static bool done = false;
    if (done) return;
    done = true;
    interpreter_init();
    init_base_input();
    inbground = 1;
    mybeep = 0;
}

// The bottom level reads this text next (at most 4,000 bytes).
inline void set_input(const char* text) {
    init();
    close_all_inputs();
    std::snprintf(procnest->text, 4000, "%s", text);
    set_read_pos(procnest->text);
    procnest->eof = 0;
}

// Keeps what the error path writes straight to the screen (the standard error) out of the
// test's output while it lives; nothing there is checked.
class screen_muted {
public:
    screen_muted() {
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 2);
        std::fclose(null);
    }
    ~screen_muted() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    screen_muted(const screen_muted&) = delete;
    screen_muted& operator=(const screen_muted&) = delete;

private:
    int saved_;
};

// Captures what the output path sends to the log while it lives.
class capture {
public:
    capture() {
        init();
        file_ = std::tmpfile();
        saved_ = logfile;
        saved_silent_ = silent;
        logfile = file_;
        silent = 2;
    }
    ~capture() {
        flush_log();
        logfile = saved_;
        silent = saved_silent_;
        std::fclose(file_);
    }
    std::string text() {
        flush_log();
        std::fflush(file_);
        std::string out;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    FILE* file_;
    FILE* saved_;
    unsigned char saved_silent_;
};

// Runs a command handler on the option text that follows its word: what it printed, and
// whether it ended without an error. Errors unwind to a frame here instead of ending the
// process as they would in the background.
inline std::string run_handler(void (*handler)(), const char* text, bool* completed = nullptr) {
    set_input(text);
    capture out;
    inbground = 0;
    myecho = 0;
    int done = framed_call([](void* h) { reinterpret_cast<void (*)()>(h)(); },
                           reinterpret_cast<void*>(handler));
    inbground = 1;
    if (completed) *completed = done != 0;
    return out.text();
}

// The matrix set-up the tests share. A test reads its matrix in steps: clear_data, the
// settings it needs (discrete_cells, or its own), then xread on the text that follows "xread";
// read_matrix does all of them for a small discrete matrix.

// No data set, and no warnings or status reports while the next one is read.
inline void clear_data() {
    init();
    warning = 0;
    report_status = 0;
    if (datonlytag) wipe_data();
}

// Discrete characters in cells of the given width (8 states to a byte).
inline void discrete_cells(int cell_width = 2) {
    celldim = cell_width;
    maxstate = 8 * cell_width;
    data_type = 1;
}

// Reads a matrix (the text that follows "xread") under the settings in force; what it prints
// is kept out of the test's output.
inline void xread(const std::string& text) {
    set_input(text.c_str());
    capture out;
    cmd_xread();
}

// The text of a matrix of `chars` characters whose taxa T0, T1, ... have the given rows.
inline std::string rows_text(int chars, const std::vector<std::string>& rows) {
    std::string text = std::to_string(chars) + " " + std::to_string(rows.size()) + "\n";
    for (size_t t = 0; t < rows.size(); ++t) text += "T" + std::to_string(t) + " " + rows[t] + "\n";
    return text + ";";
}

// The same from the columns of the characters (one state to a taxon in each).
inline std::string columns_text(const std::vector<std::string>& columns) {
    std::vector<std::string> rows(columns[0].size());
    for (const std::string& col : columns)
        for (size_t t = 0; t < rows.size(); ++t) rows[t] += col[t];
    return rows_text(static_cast<int>(columns.size()), rows);
}

// Counts and step bounds of every character redone, as after a change of settings; what
// that printed.
inline std::string recount_minmax() {
    for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
    ccodetag = 0;
    capture out;
    calc_minmax_steps();
    return out.text();
}

// Replaces the data set with a small discrete matrix (the text that follows "xread"), read
// with the given cell width, and marks every character's counts up to date.
inline void read_matrix(const char* text, int cell_width = 2) {
    clear_data();
    allow_sankoff = 1;
    discrete_cells(cell_width);
    xread(text);
    ccodetag = 1;
    for (int c = 0; c < nc; ++c) charcodes[c].stale = 0;
}

// Keys typed in answer to questions: the standard input reads them from a pipe while it lives.
class keys_on_stdin {
public:
    explicit keys_on_stdin(const std::string& keys) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            std::abort();
        close(fds[1]);
        saved_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    ~keys_on_stdin() {
        dup2(saved_, 0);
        close(saved_);
    }
    // What was left unread.
    std::string rest() {
        std::string out;
        char c;
        while (read(0, &c, 1) == 1) out += c;
        return out;
    }

private:
    int saved_;
};

// What is written straight to the standard error stream (questions, not the output path).
class stderr_capture {
public:
    stderr_capture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~stderr_capture() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(stderr);
        std::string out;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    FILE* file_;
    int saved_;
};

// Runs the commands as the command loop would, in the foreground so that an error ends only
// the command. Returns what they printed; *ok is cleared by any command that failed.
inline std::string run_commands(const std::string& text, bool* ok) {
    init();
    warning = 0;
    report_status = 0;
    set_input(text.c_str());
    capture out;
    inbground = 0;
    myecho = 0;
    *ok = true;
    // As the command loop: the search frame is closed after every command.
    while (!bottom_ended()) {
        if (!command_frame()) *ok = false;
        end_search();
    }
    close_all_inputs();
    inbground = 1;
    return out.text();
}

// Runs "proc" on a scratch file holding the text, for data whose commas or lines the command
// line would not keep (landmark blocks). Returns what it printed; *ok as run_commands.
inline std::string run_text_as_file(const std::string& text, bool* ok) {
    char name[] = "/tmp/zem_unit_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        *ok = false;
        return "no scratch file";
    }
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    std::string out = run_commands(std::string("proc ") + name + ";\n", ok);
    unlink(name);
    if (!written) *ok = false;
    return out;
}

// The rows of a tab-separated file, each as its fields; the header row comes first.
inline std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace zem::test
