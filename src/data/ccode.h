// Character settings: the "ccode" statement (additivity, Sankoff status, activity, weight and
// internal steps of each character), its listing, the kept copy ("ckeep", "ccode !"), and
// the setters other settings commands share. cmd_ckeep is declared with the data set.
#pragma once
#include <cstdint>

namespace zem {

struct char_code_rec;

// ccode [!] ;   ccode modifiers and selections ... ;
void cmd_ccode();
// "ccode !": puts back the settings kept by the last "ckeep" (or data read).
void restore_ccode();
// Makes the character Sankoff with costs 0 on the diagonal, 1 between adjacent states and 2
// otherwise, over its state count; refuses while Sankoff characters are disabled.
void make_semi_additive(char_code_rec& cc);

// Setters of one character's flags, each marking the character stale when the flag changes.
// They do not release the locks: call character_settings_changed once after a batch.
void set_char_additive(int c, int additive);
// Refuses, inside a sector analysed by a slave, any change of the Sankoff flag.
void set_char_sankoff(int c, int sankoff);
// The likelihood approximation is checked again when activity changes.
void set_char_active(int c, int active);
// A change of character settings: the search and optimization locks are released and the
// minimum and maximum steps must be brought up to date again (ccodetag 0).
void character_settings_changed();

// Small shared operations.
// Puts the two numbers in increasing order.
void order_pair(int& a, int& b);
// Ends any pending line, then prints c n - 1 times and ends the line.
void print_repeated(int n, int c);
// Ends the command with "Tree buffer is full" when no tree can be added.
void require_tree_space();

}  // namespace zem
