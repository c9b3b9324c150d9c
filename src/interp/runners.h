// The nested instruction runners: a stored command text becomes a new input level and its
// commands are dispatched one by one until the end marker; the push-only variants for
// callers that read the text themselves ("runc" is cscript/runc_cmd.cpp).
#pragma once

namespace zem {
struct cscript_parse_state_rec;

// Ends every stored text handed to a runner.
constexpr char END_OF_STORED_TEXT = 1;

// Texts end with END_OF_STORED_TEXT. No runner sets a recovery frame: an error in a stored
// command closes every input level above the bottom and unwinds to the caller's frame.
void run_search_commands(const char* text);
// The body of the current iterator level; kind 1 travelling, 2 reconstructions,
// 3 combinations.
void run_user_commands(int kind);
void run_sector_commands(const char* text);
void run_resample_commands(const char* text);
void run_dcomp_commands(const char* text);
// The marker is appended to the text itself, so its buffer must hold four bytes past the
// terminator; a text too long for a level is read in place.
void run_script_commands(char* text, const cscript_parse_state_rec* parse_state);

// Make the text (followed by " ;; ") the current level without running it; output stays
// off (push_script_commands) until the caller puts `silent` back. pop_script_input ends it.
void push_script_commands(const char* text, const cscript_parse_state_rec* parse_state);
void pop_script_input();
void run_task_commands(const char* text);

} // namespace zem
