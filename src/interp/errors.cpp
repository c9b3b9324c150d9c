// The error exit and the recovery that every error passes through, warnings, and the framed
// call that catches the unwinding. framed_call is the only catcher of zem::unwind.
#include "interp/errors.h"
#include "interp/interp_rows.h"
#include "cscript/cscript_state.h"
#include "data/data_state.h"
#include "engine/engine_interp_state.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "links/links_state.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zem {

// Reports errors and warnings and brings the program back to a known state. An error prints its
// message and place, drops macro loops and open inputs, and goes to error_recover, which resets
// the shared flags, undoes search changes and throws to the innermost framed_call; that call then
// returns 0 to its caller. A refused warning takes the same road. The frames form a list through
// innermost_frame, each living on the stack of its framed_call; with the list empty, an error ends
// the process.
recovery_frame_rec* innermost_frame = nullptr;
unsigned char myecho = 0;
unsigned char warning = 0;
int timeit = 0, timemenus = 0;
int ignore_quotes = 0;

// Does not return: it exits, or in a confined run with a frame open it throws to that frame. A
// status of 0 becomes 255 when an output file could not be completed, so the caller of the program
// sees the failure.
void end_process(int status) {
    // A confined run (the fuzzing harness) ends its input instead of the process.
    if (confined_run && innermost_frame) {
        confined_run_ended = 1;
        loop_running = 0;
        throw unwind{};
    }
    remove_execute_copy();
    // The tree file and drawings open between commands keep what was written to them; a
    // file that an error cut short is dropped, the file of that name left as it was.
    std::string unwritten = close_files_at_exit();
    // The files are settled before the log is flushed, so that this message still reaches the log.
    // Silence is lifted for it because the run is ending and nothing later would tell of the loss.
    if (!unwritten.empty()) {
        silent = 0;
        tmpsilent = 0;
        if (inbground && logfile == stderr)
            std::fprintf(stderr, "Error writing file %s\n", unwritten.c_str());
        print_message("Error writing file", unwritten.c_str());
        if (status == 0) status = 255;
    }
    flush_log();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

// Shows the current text around the read position, with a caret under the last character
// read.
static void show_error_place() {
    // Shows at most 75 characters, with the read position near the middle. For a text of 200 and
    // an offset of 100, start is 63 and end 138; 36 blanks put the caret under index 99, the last
    // character read. At offset 195 the window is pulled back to 125..200 and the caret gets 69
    // blanks.
    input_source_rec* r = curproc;
    const char* text = input_read_text();
    const char* pos = get_read_pos();
    int textlen = static_cast<int>(std::strlen(text));
    if (textlen == 0) return;
    long off = pos - text;
    if (off < 0 || off > textlen) off = textlen;
    int start = off < 37 ? 0 : static_cast<int>(off) - 37;
    if (start + 75 > textlen) start = textlen < 75 ? 0 : textlen - 75;
    int end = start + 75 < textlen ? start + 75 : textlen;
    out_newline();
    if (r->stream != stdin && !menuing) print_message("Error reading", r->name);
    for (int i = start; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Each character outside 32..127 prints as one blank, which keeps the columns in step with
        // the caret line.
        out_char(c < 32 || c > 127 ? ' ' : c);
    }
    out_char(' ');
    out_newline();
    out_blanks(static_cast<int>(off) - start - 1);
    out_str("^\n");
}

// Null pieces are skipped. The silence in force is saved, lifted while the message and place are
// printed, and put back before recovery; if jaking was set, it comes back as 0 instead.
void error_exit_list(std::initializer_list<const char*> pieces) {
    doing_quotes = 0;
    unsigned char saved_silent = silent;
    doing_user_progress = 0;
    check_only_active_taxa = 0;
    if (trulogfile) logfile = trulogfile;
    if (jaking) {
        jaking = 0;
        saved_silent = 0;
    }
    interp_engine_calls.restore_char_weights();
    reset_progress_line();
    interp_parallel_calls.set_return_text();
    if (mybeep) std::fputc(7, stderr);
    if (menuing && !domacros) clear_pending_line();
    for (const char* s : pieces)
        if (s) out_word(s);
    if (timeit) timeit = 2;
    if (timemenus) timemenus = 2;
    ignore_quotes = 0;
    tmpsilent = 0;
    silent = 0;
    if (myecho == 0) myecho = 3;
    // The place is reported while curproc and the macro loops still stand; abort_macro_loops and
    // close_all_inputs must come after it.
    if (domacros)
        interp_macro_calls.report_loop_error_line(curproc != procnest ? 1 : 0);
    else if (!(menuing && (curproc->stream == stdin || !curproc->stream)))
        show_error_place();
    interp_macro_calls.abort_macro_loops();
    if (mybeep) std::fputc(7, stderr);
    end_output_line();
    print_newline();
    clear_pending_line();
    print_double_table = 0;
    use_user_ss_insts = 0;
    silent = saved_silent;
    if (menuing) menuing = 2;
    close_all_inputs();
    restore_name_arrays();
    error_recover();
}

// The text is cut to the size of junkstr. That buffer is shared, so no argument may point into it.
void error_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(junkstr, sizeof junkstr, fmt, ap);
    va_end(ap);
    error_exit(junkstr);
}

void (*search_recover_hook)() = nullptr;

void error_recover() {
    skip_the_storing = 0;
    skip_trian_check = 0;
    pack_for_xlik = 0;
    links_hooks.restore_link_codes();
    // A release that fails raises "Unlock error", which comes back here: the second time
    // the tag is only taken out of the way.
    static int releasing_iternucrecs = 0;
    if (releasing_iternucrecs) {
        iternucrecstag = 0;
        releasing_iternucrecs = 0;
    } else if (iternucrecstag) {
        releasing_iternucrecs = 1;
        ram_unlock(&iternucrecstag);
        releasing_iternucrecs = 0;
    }
    interp_landmarks_calls.lm_reset_reading();
    ignore_eof_msg = 0;
    reading_nexus_file = 0;
    menuing = 0;
    recursion_permitted = 0;
    reading_literal_file = 0;
    interp_cscript_calls.cscript_reset_flags();
    if (running_cscript) {
        interp_cscript_calls.safe_mem_free_all(1);
        interp_cscript_calls.clear_c_swap();
        use_treelist_from_cscript = use_charlist_from_cscript = use_taxlist_from_cscript = 0;
        save_tablevals_to_cscript = 0;
        save_restore_input_scope(1);
        if (!doing_cscript_progress) interp_cscript_calls.cscript_fail(ParseStateWas, "");
        running_cscript = 0;
    }
    doing_cscript_progress = 0;
    skip_pack_one = 0;
    disallowing = 0;
    // The pointer is cleared before the call, so an error raised inside the hook, which comes back
    // here, does not run it a second time.
    if (search_recover_hook) {
        void (*hook)() = search_recover_hook;
        search_recover_hook = nullptr;
        hook();
    }
    // The search memory goes with the error: the landmark workers quit first.
    interp_landmarks_calls.lmthreads_stop();
    search_hooks.restore_sample_weights();
    flush_log();
    if (admit_inner_typos) admit_inner_typos = 1;
    interp_macro_calls.reset_reconstruction_level(0);
    if (ss_recurse_level) {
        ss_recurse_level = 0;
        search_hooks.leave_sector_recursion();
    }
    search_hooks.end_search();
    silent &= static_cast<unsigned char>(~2u);
    if (inbground) {
        // In a background run a pending rewind is used up and the error unwinds as usual; without
        // one the run stops here.
        if (rewind_instructions) {
            rewind_instructions = 0;
        } else {
            print_strings("... SOME ERROR OCCURED, QUITTING...");
            print_newline();
            slave_in_error = 1;
            interp_parallel_calls.pzem_stop(1, 1);
            // The run ends here; end_process finishes the drawings still open, as "exit" does.
            if (!iamslave) end_process(255);
        }
    }
    // With no frame to catch the throw, the process ends instead, so this function returns in
    // neither case.
    if (innermost_frame) throw unwind{};
    print_message("No jump buffer");
    end_process(255);
}

static void erase_question_line() {
    if (inbground) return;
    std::fputc('\r', stderr);
    for (int i = 0; i < 80; ++i) std::fputc(' ', stderr);
    std::fputc('\r', stderr);
}

// With warning at 0 the text is printed and the call returns at once. Otherwise the user is asked,
// and the call returns only on "y"; on "n" it unwinds like an error. Callers can therefore warn
// just before a step that destroys something, with no result to test.
void warn_user_list(std::initializer_list<const char*> pieces) {
    if (!warning) {
        unsigned char was = silent;
        silent |= 2;
        print_newline();
        if (!inbground) std::fputc('\r', stderr);
        print_message("WARNING:");
        for (const char* s : pieces)
            if (s) out_word(s);
        end_output_line();
        print_newline();
        silent = was;
        return;
    }
    int saved_progress = doing_user_progress;
    doing_user_progress = 0;
    reset_progress_line();
    if (mybeep) std::fputc(7, stderr);
    for (const char* s : pieces)
        if (s) out_word(s);
    char text[OUTLINE_SIZE + 8];
    // The pieces were joined in the pending output line; they are copied out, ending zero
    // included, before that line is cleared for the "WARNING - " form.
    std::memcpy(text, pending_line(), static_cast<size_t>(pending_length()) + 1);
    clear_pending_line();
    unsigned char was_silent = silent, was_tmp = tmpsilent;
    silent = tmpsilent = 0;
    std::snprintf(aprinbuf, sizeof aprinbuf, "WARNING - %s", text);
    print_strings(aprinbuf);
    print_newline();
    silent = was_silent;
    tmpsilent = was_tmp;
    std::fputs("Continue? ", stderr);
    std::fflush(stderr);
    ++linsdone;
    int answer;
    // Keys other than y and n, in either case, are ignored and the wait goes on.
    for (;;) {
        int c = wait_key();
        if (c < 0) {  // no more input to answer with: take it as a no
            answer = 'n';
            break;
        }
        c = std::tolower(c);
        if (c == 'y' || c == 'n') {
            answer = c;
            break;
        }
    }
    erase_question_line();
    if (answer == 'y') {
        if (!inbground) print_newline();
        // Progress display comes back only on a yes; a refusal leaves it off, as an error does.
        doing_user_progress = saved_progress;
        return;
    }
    reset_progress_line();
    if (menuing) menuing = 2;
    check_only_active_taxa = 0;
    ignore_quotes = 0;
    data_hooks.restore_characters();
    linsdone = 0;
    // The command is abandoned as by an error: the loops of the macro language go with it.
    interp_macro_calls.abort_macro_loops();
    close_all_inputs();
    restore_name_arrays();
    print_message("User interrupt...");
    error_recover();
}

void warn_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(junkstr, sizeof junkstr, fmt, ap);
    va_end(ap);
    warn_user(junkstr);
}

// Frames nest: an error inside an inner call ends that call alone, and the outer fn carries on
// after receiving 0. Only unwind is caught.
int framed_call(void (*fn)(void*), void* ctx) {
    recovery_frame_rec frame{innermost_frame};
    innermost_frame = &frame;
    try {
        fn(ctx);
    } catch (const unwind&) {
        // The frame is about to go out of scope, so it is unlinked on this path as well as on the
        // normal one; otherwise a later error would take it for a live frame.
        innermost_frame = frame.prev;
        return 0;
    }
    innermost_frame = frame.prev;
    return 1;
}

int run_handler_framed(void (*handler)()) {
    // framed_call passes on a single void pointer, so the handler's address travels as the context
    // and is cast back to its own type before the call.
    return framed_call([](void* h) { reinterpret_cast<void (*)()>(h)(); },
                       reinterpret_cast<void*>(handler));
}

}  // namespace zem
