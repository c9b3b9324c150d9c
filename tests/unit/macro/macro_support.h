// What the macro tests share: running commands as the command loop would, with background
// mode off so that an error unwinds to a frame here, and the screen muted meanwhile.
#pragma once
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_text.h"
#include "test_support.h"
#include <cstdio>
#include <string>
#include <unistd.h>

namespace zem::test {

// Whether the text under the read pointer still holds a command.
inline bool macro_text_left() {
    if (input_depth() > 0 || atloop >= 0) return true;
    const char* p = domacros ? get_macro_read_pointer() : get_read_pos();
    if (in_splice_buffer(p)) return true;
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    return *p != 0;
}

// Runs commands as the command loop would, up to the end of the text or the first error;
// false after an error. What they print is left in `printed`.
inline bool run_commands(const std::string& text, std::string* printed = nullptr) {
    screen_muted muted;
    set_input(text.c_str());
    capture out;
    inbground = 0;
    myecho = 0;
    bool ok = true;
    // an error sets the echo to 3 for the rest of the command loop's pass
    while (ok && macro_text_left()) ok = command_frame() != 0 && myecho != 3;
    inbground = 1;
    if (printed) *printed = out.text();
    return ok;
}

// Macros off, and their settings back to the defaults for the next "macro=".
inline bool macros_off_with_default_settings() {
    init();
    if (domacros && !run_commands("macro-;")) return false;
    Maxloop = 15;
    Maxvars = 1000;
    macram = 102400;
    macprotmod = 2;
    nofloats = 0;
    return true;
}

// The same for commands read from a run file, where "," does not end a command; the names
// given in it stay.
inline bool run_file_commands(const std::string& text, std::string* printed = nullptr) {
    char name[] = "/tmp/zem_macro_testXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    std::string body = text + "\nreturn =;\n";
    bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    close(fd);
    bool ok = written && run_commands(std::string("proc ") + name + ";", printed);
    unlink(name);
    return ok;
}

}  // namespace zem::test
