// Character names: the "cnames" command with its listing, naming, renaming, saving and
// NEXUS-label forms, and the writers the matrix writer calls. The store itself (its layout and
// its moves with the tree buffer) is in name_store.h.
#pragma once

namespace zem {

extern int brace_warning_given;  // the braces-in-state-names warning was given this run

// cnames [= | - | / | | [-] nexusfile outfile | * | ! | + N names ; | & | < | elements ; |
//         items ; | ;]
void cmd_cnames();
// The statement line of character i under the number `shown`; nothing when i has no name.
void print_cnames_line(int i, int shown);
// Lists character i's name and the names of its states (or landmarks).
void list_char_names(int i);
// "cnames + N name states ;": renames one character, keeping every other name.
void rename_one_char();
// The same read from the current input without the "+" ("N name states ;", up to 4,998
// characters), leaving constraints alone; the conversion of character complexes uses it.
void rename_from_input();
// "cnames | [-] in out": turns the CHARSTATELABELS of a NEXUS file into a command file.
void convert_nexus_names();
// Replaces by "_", in place, white space and the characters that end words in commands.
void sanitize_nexus_name(char* text);

}  // namespace zem
