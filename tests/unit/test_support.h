// Helpers for unit tests of routines that read commands through gtch and print through the
// output path: the interpreter is set up once, input comes from a text placed in the bottom
// level, and output is captured through a log file.
#pragma once
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem::test {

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

}  // namespace zem::test
