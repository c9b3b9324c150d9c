// The nested instruction runners: a stored text is placed as a new input level and its
// commands are dispatched one by one, like the command loop but without its bookkeeping and
// without a recovery frame of their own. Also the push-only variants.
#include "interp/runners.h"
#include "interp/interp_rows.h"
#include "cscript/cscript_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro_switches_state.h"
#include "interp/run_state.h"
#include <cstring>

namespace zem {

namespace {

// The runners that dispatch; each differs from the search runner in small ways.
enum class member { search, user, sector, resample, dcomp, script };

// Texts handed over by scripts and tasks get this after them.
constexpr const char* PUSHED_TEXT_END = " ;; ";
constexpr int PUSHED_TEXT_MAX = 4112;

constexpr const char* SCRIPT_LEVEL_NAME = "ZEM commands from C-script";
constexpr const char* SCRIPT_REFUSAL =
    "Can't run C-style script with %i open files\nIncrease \"mxproc\" and try again";

// A stored text's commands are found by prefix in table order only: no typo-tolerant pass
// and no command file.
const command_row* find_stored_command(const char* word) {
    int row = command_row_by_prefix(word);
    return row < 0 ? nullptr : &command_table[row];
}

void check_free_level(const char* refusal) {
    if (input_depth() >= maxnest) error_printf(refusal, input_depth());
}

void check_length(size_t len, int max) {
    if (len >= static_cast<size_t>(max))
        error_printf("Sorry, instructions are too long (%i bytes; max. is %i)",
                     static_cast<int>(len), max);
}

// Prepares the record above the current one for a stored text: no stream, the caller's
// arguments (so that argument references in the text see them), the text copied in and
// followed by `suffix`. The caller has checked that it fits.
input_source_rec* prepare_stored_level(const char* name, const char* text, size_t len,
                                       const char* suffix = "") {
    input_source_rec* next = curproc + 1;
    next->stream = nullptr;
    next->is_terminal = 0;
    next->eof = 0;
    next->run_file = 0;
    next->text_base = nullptr;
    next->nexus_commands = 0;
    std::snprintf(next->name, sizeof next->name, "%s", name);
    std::memcpy(next->text, text, len);
    std::strcpy(next->text + len, suffix);
    next->resume_pos = next->text;
    for (int i = 0; i <= MAX_RUN_ARGS; ++i) next->args[i] = curproc->args[i];
    // The level reads the caller's arguments, so it counts them too.
    next->arg_count = curproc->arg_count;
    if (macroswapping) ++macroswapping;
    return next;
}

// Makes the prepared record current without the messages and variable-scope steps of a
// pushed file: the texts of scripts and tasks share the scope of the level below.
void make_current_directly() {
    input_source_rec* next = curproc + 1;
    curproc->resume_pos = domacros ? interp_macro_calls.get_macro_read_pointer() : get_read_pos();
    set_read_pos(next->text);
    interp_macro_calls.set_macro_read_pointer(next->text);
    next->loop_level = interp_macro_calls.get_loop_level();
    next->private_shift = 0;
    next->saved_addatvar = addatvar;
    next->var_top = curproc->var_top;
    next->line_count = 1;
    curproc->heap_mark = interp_macro_calls.get_macro_heap_top();
    curproc = next;
}

struct saved_values {
    unsigned char silent;
    int mytimeout;
    int jaking;
    time_t startime;
};

// What one run needs to know about itself.
struct run_rec {
    member who;
    int body_kind;         // the user runner: 1 travelling, 2 reconstructions, 3 combinations
    int level;             // depth of the runner's level
    char* pool_top;        // the argument pool's top when the level was pushed
    int hold_for_forfiles; // the search runner's saved allow_hold_for_forfiles
};

// Closes the runner's level (and any level still open above it). A goto-on-error target of
// the levels below is kept, one set in the closed levels goes with them; the argument pool
// goes back to where it stood: the level shared its caller's arguments, which must stay.
void close_run_level(const run_rec& run) {
    long long goto_level = error_goto_level;
    unsigned char was_tmpsilent = tmpsilent;
    if (run.who == member::dcomp) tmpsilent = 1;
    while (input_depth() >= run.level) close_input_source();
    tmpsilent = was_tmpsilent;
    if (goto_level < run.level) error_goto_level = goto_level;
    argpool_top = run.pool_top;
}

// The words that end the body of an iterator without being commands.
bool ends_user_body(const run_rec& run, const char* word) {
    switch (run.body_kind) {
    case 1:
        if (std::strcmp(word, "skipdes") == 0) {
            interp_macro_calls.travtree_skip_descendants();
            return true;
        }
        return std::strcmp(word, "killtrav") == 0;
    case 3:
        return std::strcmp(word, "killcomb") == 0;
    default:
        return std::strcmp(word, "killrecs") == 0;
    }
}

// One command of the stored text; false when the run ends.
bool run_one_stored_command(run_rec& run, const saved_values& saved) {
    getting_cmd = 1;
    int c;
    do c = gtch();
    while (c != END_OF_STORED_TEXT && (c == ';' || c <= 32));
    if (c == END_OF_STORED_TEXT) {
        close_run_level(run);
        return false;
    }
    ungtch();
    if (read_name() == 0) {
        int bad = gtch();
        error_printf("Found '%c' when expecting a command", bad);
    }
    getting_cmd = 0;
    if (run.who == member::search && std::strcmp(cmdname, "continue") == 0 &&
        interp_macro_calls.get_macroswaploop() == interp_macro_calls.get_loop_level()) {
        close_run_level(run);
        return false;
    }
    const command_row* row = find_stored_command(cmdname);
    if (!row) {
        if (run.who == member::user && ends_user_body(run, cmdname)) {
            unsigned char was = silent;
            silent = 7;
            close_run_level(run);
            silent = was;
            gkeep_reconstructing = 0;
            return false;
        }
        silent = saved.silent;
        if (run.who == member::user) print_newline();
        unknown_command(false);
    }
    check_fenced(row);
    current_command = row->name;
    if (run.who == member::search) allow_hold_changes = run.hold_for_forfiles;
    search_hooks.prepare_search_command(row->handler, ';');
    startime = now_time(nullptr);
    if (row->timed) loop_clock = startime;
    row->handler();
    if (row->timed) restart_loop_clock();
    search_hooks.end_search();
    ram_reset_both();
    interp_parallel_calls.restore_macro_ram();
    if (run.who == member::search) check_user_interrupt(1);
    if (run.who == member::user && opttag == 0 && now_doing_iternucrecs) {
        now_doing_iternucrecs = 0;
        userstop = 1;
        silent = 0;
        warning = 1;
        warn_user("When iterating complex reconstructions, you cannot run commands\nthat change "
                  "character or taxon status\n\nNow must exit ZEM!!");
        cmd_exit();
    }
    if (userstop == 3) {
        userstop = 0; // the time-out: the text goes on
    } else if (userstop) {
        if (run.who == member::search) interp_macro_calls.cmd_endswap();
        return false; // a stop leaves the level for whatever reads next
    }
    return true;
}

// The shared steps of the dispatching runners. `text` has been checked to fit, or is read
// in place (scripts only).
void run_stored(member who, int body_kind, const char* name, const char* refusal, const char* text,
                bool in_place) {
    saved_values saved{silent, mytimeout, jaking, startime};
    check_free_level(refusal);
    size_t len = std::strlen(text);
    if (!in_place) check_length(len, INPUT_TEXT_SIZE);
    if (in_place)
        prepare_stored_level(name, ";", 1);
    else
        prepare_stored_level(name, text, len);
    run_rec run{who, body_kind, input_depth() + 1, argpool_top, 0};
    unsigned char saved_report = report_status;
    switch (who) {
    case member::search:
        run.hold_for_forfiles = allow_hold_for_forfiles;
        allow_hold_for_forfiles = 0;
        break;
    case member::user:
        ++curse_recs_level;
        break;
    case member::sector:
        ++ss_recurse_level;
        break;
    case member::resample:
        report_status = 0;
        break;
    default:
        break;
    }
    silent = 7;
    push_input_source();
    if (in_place) {
        char* start = const_cast<char*>(text);
        curproc->text_base = start;
        set_read_pos(start);
        interp_macro_calls.set_macro_read_pointer(start);
    }
    if (who == member::user || who == member::script) silent = saved.silent;
    userstop = 0;
    if (who == member::search || who == member::user || who == member::sector ||
        (who == member::resample && saved.jaking == 0))
        jaking = 2;

    while (input_depth() >= run.level) {
        if (who == member::search && interp_macro_calls.get_endswap_flag()) {
            close_run_level(run);
            break;
        }
        if (!run_one_stored_command(run, saved)) break;
    }
    // A level used up by the reader gave the pool back down to its caller's arguments.
    if (input_depth() == run.level - 1) argpool_top = run.pool_top;

    silent = saved.silent;
    mytimeout = saved.mytimeout;
    jaking = who == member::user ? 0 : saved.jaking;
    switch (who) {
    case member::search:
        allow_hold_for_forfiles = run.hold_for_forfiles;
        startime = saved.startime;
        break;
    case member::user:
        if (--curse_recs_level == 0) startime = saved.startime;
        if (timeit) timeit = 1;
        break;
    case member::sector:
        if (--ss_recurse_level == 0) startime = saved.startime;
        break;
    case member::resample:
        report_status = saved_report;
        startime = saved.startime;
        break;
    case member::dcomp:
        startime = saved.startime;
        break;
    case member::script:
        interp_cscript_calls.cscript_export_state();
        startime = saved.startime;
        return; // no time-out check
    }
    // The bodies of iterators end past the time-out as loops do (poll_after_body).
    if (saved.mytimeout && who != member::user && who != member::search) {
        int was = doing_a_search;
        doing_a_search = 1;
        if (search_timed_out()) userstop = 1;
        doing_a_search = was;
    }
}

// An iterator's bodies repeat as a loop's passes do, under the same poll, made after every
// run: past the time-out, or when an execute file took over, the iterator ends after this run
// as a loop ends after its pass. The iterators of reconstructions, combinations and travelling
// take no further item; those of rearrangements, generated trees and files end as "endswap"
// ends them.
void poll_after_body(member who) {
    if (poll_repeat_pass(LOOP_POLL_PASSES) == repeat_poll::go_on) return;
    if (who == member::user)
        gkeep_reconstructing = 0;
    else
        interp_macro_calls.cmd_endswap();
}

// The push-only variants: the text with " ;; " after it becomes the current level.
void push_pushed_text(const char* text, const char* name, const char* refusal) {
    check_free_level(refusal);
    size_t len = std::strlen(text);
    check_length(len, PUSHED_TEXT_MAX);
    prepare_stored_level(name, text, len, PUSHED_TEXT_END);
    recursion_permitted = 0;
    make_current_directly();
}

} // namespace

void run_search_commands(const char* text) {
    run_stored(member::search, 0, "search commands",
               "Can't run this command with %i open files\nYou may increase \"mxproc\" and try "
               "again",
               text, false);
    poll_after_body(member::search);
}

void run_user_commands(int kind) {
    const char* body = cursinsts[curse_recs_level];
    int body_kind = 2;
    if (body[0] == 2 || body[0] == 3) {
        body_kind = body[0] == 2 ? 1 : 3;
        ++body;
    }
    switch (kind) {
    case 1:
        run_stored(member::user, body_kind, "commands for travelling tree",
                   "Can't run tree travelling with %i open files\nYou may increase \"mxproc\" "
                   "and try again",
                   body, false);
        break;
    case 3:
        run_stored(member::user, body_kind, "commands for combinations",
                   "Can't run combinations with %i open files\nYou may increase \"mxproc\" and "
                   "try again",
                   body, false);
        break;
    default:
        run_stored(member::user, body_kind, "commands for reconstructions",
                   "Can't run user reconstructions with %i open files\nYou may increase "
                   "\"mxproc\" and try again",
                   body, false);
    }
    poll_after_body(member::user);
}

void run_sector_commands(const char* text) {
    run_stored(member::sector, 0, "sectorial search commands",
               "Can't run user searches for sectors with %i open files\nYou may increase "
               "\"mxproc\" and try again",
               text, false);
}

void run_resample_commands(const char* text) {
    run_stored(member::resample, 0, "search commands",
               "Can't run \"resample\" or \"qnelsen\" with %i open files\nYou may increase "
               "\"mxproc\" and try again",
               text, false);
}

void run_dcomp_commands(const char* text) {
    run_stored(member::dcomp, 0, "search commands",
               "Can't run \"dcomp\" with %i open files\nYou may increase \"mxproc\" and try "
               "again",
               text, false);
}

void run_script_commands(char* text, const cscript_parse_state_rec* parse_state) {
    ParseStateWas = parse_state;
    size_t len = std::strlen(text);
    text[len] = END_OF_STORED_TEXT;
    text[len + 1] = 0;
    run_stored(member::script, 0, SCRIPT_LEVEL_NAME, SCRIPT_REFUSAL, text,
               len + 1 >= static_cast<size_t>(INPUT_TEXT_SIZE));
}

void push_script_commands(const char* text, const cscript_parse_state_rec* parse_state) {
    ParseStateWas = parse_state;
    push_pushed_text(text, SCRIPT_LEVEL_NAME, SCRIPT_REFUSAL);
    silent = 7;
}

void run_task_commands(const char* text) {
    unsigned char was = silent;
    // A name left from an earlier level could look like an open file to "procedure".
    push_pushed_text(text, "",
                     "Can't complete task with %i open files\nIncrease \"mxproc\" and "
                     "try again");
    silent = was;
}

void pop_script_input() {
    if (curproc == procnest) return;
    // The popped level shared its caller's arguments, so the argument pool stays as it is.
    input_source_rec* popped = curproc;
    --curproc;
    set_read_pos(curproc->resume_pos);
    interp_macro_calls.set_macro_read_pointer(curproc->resume_pos);
    interp_macro_calls.set_file_loop_base(curproc->loop_level, popped->saved_addatvar);
    curproc->var_top = popped->var_top;
    interp_macro_calls.set_highest_variable(popped->var_top);
}

} // namespace zem
