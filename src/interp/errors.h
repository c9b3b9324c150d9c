// The error exit, warnings and recovery frames. error_exit and error_recover never return:
// they throw zem::unwind to the innermost framed call. framed_call is the only place that
// catches it.
#pragma once
#include <initializer_list>
#include "interp/output.h"

namespace zem {

// What error_recover throws; deliberately not derived from std::exception.
struct unwind {};

struct recovery_frame_rec {
    recovery_frame_rec* prev;
};
extern recovery_frame_rec* innermost_frame;

extern unsigned char myecho;
extern unsigned char warning;
extern int timeit, timemenus;
extern int ignore_quotes;

[[noreturn]] void error_exit_list(std::initializer_list<const char*> pieces);
// error_exit("a", b, ...): the message, the place, the reset and the jump.
template <class... T> [[noreturn]] void error_exit(const T&... s) {
    error_exit_list({cstr_arg(s)...});
}
[[noreturn]] void error_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void error_recover();
// Set by a search that changes the data's weights or the search settings for a while (the
// ratchet, tree drifting): error_recover runs it first, before resampling puts its own weights
// back and before end_search, so that what the search changed is undone in that order.
extern void (*search_recover_hook)();

void warn_user_list(std::initializer_list<const char*> pieces);
template <class... T> void warn_user(const T&... s) { warn_user_list({cstr_arg(s)...}); }
void warn_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Runs fn(ctx) inside a recovery frame: 1 when it returned, 0 when an error unwound it.
int framed_call(void (*fn)(void*), void* ctx);
// Runs a command handler in its own frame (used by the dispatcher).
int run_handler_framed(void (*handler)());

// Ends the process: the log buffer is written out first.
[[noreturn]] void end_process(int status);

}  // namespace zem
