// The help printer: finds a command's entry in the help store and prints its title and its
// lines, each as it is stored, under a four-blank indent.
#include "help/help.h"
#include "interp/run_state.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include <cstring>
#include <string>

namespace zem {

const help_entry_rec* find_help_entry(const char* name) {
    const help_entry_rec* found = nullptr;
    for_each_help_entry([&](const help_entry_rec& e) {
        if (!found && std::strcmp(e.name, name) == 0) found = &e;
    });
    return found;
}

void print_help_line(const char* line) { print_message("   ", line); }

void print_command_help() {
    if (!current_command || !*current_command) error_exit(cmdname, "is not a command");
    const char* name = current_command;
    if (name[0] == '\n') return;
    print_newline();
    unsigned char was = myecho;
    myecho = 1;
    if (std::strcmp(name, "view") == 0) {
        print_strings("VIEW");
        print_newline();
    } else {
        echo_command_name(name, nullptr);
    }
    myecho = was;
    const help_entry_rec* entry = find_help_entry(name);
    if (!entry) error_exit("Oops!!!", name, " is not included in help list !");
    if (std::strcmp(name, "barplot") == 0) {
        barplot_help();
        return;
    }
    const char* p = entry->text;
    if (*p == '\n') ++p;
    std::string line;
    for (;;) {
        const char* end = std::strchr(p, '\n');
        line.assign(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        // A line written ending in "\n" ends with a line end of its own: on screen an empty
        // line follows it.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\\n") == 0)
            line.replace(line.size() - 2, 2, "\n");
        print_help_line(line.c_str());
        if (!end) break;
        p = end + 1;
    }
}

// The help room's entry as the command loop calls it.
const help_hooks_row help_hooks = {
    .print_command_help = print_command_help,
};
}  // namespace zem
