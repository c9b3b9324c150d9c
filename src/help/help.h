// Help texts: the store of every command's text and the printer behind "?" and "help".
#pragma once
#include <initializer_list>

namespace zem {

// One command's help: its row's full name and its lines, one text whose lines are split at the
// line ends (a line end right after the opening quote is not a line). A line written ending
// in a backslash and an "n" is printed ending with a line end of its own.
struct help_entry_rec {
    const char* name;
    const char* text;
};

// The store, in parts ending with a row whose name is null.
extern const help_entry_rec help_store_commands_a[];
extern const help_entry_rec help_store_commands_m[];
extern const help_entry_rec help_store_commands_s[];
extern const help_entry_rec help_store_commands_v[];
extern const help_entry_rec help_store_xlinks[];
extern const help_entry_rec help_store_macros[];

// The entry named exactly so, or null.
const help_entry_rec* find_help_entry(const char* name);
// Calls fn for every entry of the store.
template <class F> void for_each_help_entry(F fn) {
    for (const help_entry_rec* part :
         {help_store_commands_a, help_store_commands_m, help_store_commands_s,
          help_store_commands_v, help_store_xlinks, help_store_macros})
        for (const help_entry_rec* e = part; e->name; ++e) fn(*e);
}

void print_help_line(const char* line);
// Prints the title and the text of the command named by current_command.
void print_command_help();
// Acknowledgements; "/" for the citation notice.
void cmd_thanks();
extern const char* ifYouPublish;

}  // namespace zem
