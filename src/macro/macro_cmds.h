// Commands of the macro language.
#pragma once

namespace zem {

// The entry step of every macro command: the word typed in full, macros on (except for
// "macro" itself), no timing line.
void macro_command_entry(const char* name);

void cmd_macro_separator();

// Settings (macro_cmds.cpp).
void cmd_macro();
void cmd_macfloat();
void cmd_macseed();
void cmd_macreport();
void cmd_resettime();
void cmd_chkbreak();
void cmd_progress();
void set_macro_ram();
void user_progress_bar();

// Loops and flow control (flow_cmds.cpp).
void cmd_loop();
void cmd_endloop();
void cmd_continue();
void cmd_setloop();
void cmd_if();
void cmd_else();
void cmd_end();
void cmd_return();
void cmd_errmsg();
void cmd_recurse();
void cmd_goto();
void cmd_label();

// Variables (var_cmds.cpp, var_listings.cpp, set_cmd.cpp).
void cmd_safe();
void cmd_private();
void cmd_var();
void cmd_setarray();
void cmd_set();

}  // namespace zem
