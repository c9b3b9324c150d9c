// The version banner: to the log when one is open, and to the screen.
#include "interp/version.h"
#include "interp/dispatch.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include <cstdio>

namespace zem {

// Writes the program's name, version and start hints to the log first, when one is open on
// something other than stderr, and then to the screen. Both outputs share these lines and differ
// in their line ends. A background process still goes through cmd_cls but returns before the
// screen part.
static const char* const banner_lines[] = {
    "      Phylogenetic analysis under parsimony",
    "      Type \"help\" for the list of commands, \"quit\" to leave",
};

void print_version_banner() {
    if (logfile && logfile != stderr) {
        flush_log();
        std::fputs("\n\n", logfile);
        for (int i = 0; i < 66; ++i) std::fputc('-', logfile);
        std::fprintf(logfile, "\n\n    Z. E. M.  Version %s (%s) - ", ZEM_VERSION, ZEM_RELEASE);
        std::fputs("64 bits", logfile);
        std::fputs(" (for LINUX)\n", logfile);
        for (const char* line : banner_lines) std::fprintf(logfile, "%s\n", line);
        std::fputs("------------------------------------------------------------------\n", logfile);
        check_log_written();
    }
    cmd_cls();
    if (inbground) return;
    std::fprintf(stderr, "\n\n\r      Z. E. M.  Version %s - 64 bits - (%s)\n\r", ZEM_VERSION,
                 ZEM_RELEASE);
    // The carriage return brings the cursor back to the first column even on a terminal that does
    // not add it to a bare newline.
    for (const char* line : banner_lines) std::fprintf(stderr, "%s\n\r", line);
    std::fputs("\n\r", stderr);
    std::fflush(stderr);
}

void cmd_vversion() {
    no_time_report();
    print_version_banner();
}

}  // namespace zem
