// run_one_command: reads a command word, finds its row by prefix in table order (then by
// typo tolerance at the terminal, then as a ".run" file) and runs the handler in its own
// recovery frame.
#include "interp/dispatch.h"
#include "interp/interp_rows.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/cmdfiles.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zem {

const char* current_command = "zem*";
int getting_cmd = 0;
time_t startime = 0;

int find_command_row(const char* name) {
    for (int i = 0; command_table[i].name; ++i)
        if (std::strcmp(command_table[i].name, name) == 0) return i;
    return -1;
}

void set_command_handler(const char* name, void (*handler)()) {
    int row = find_command_row(name);
    if (row >= 0) command_table[row].handler = handler;
}

// Puts admit_inner_typos back however the lookup ends.
struct inner_typos_off {
    int saved = admit_inner_typos;
    inner_typos_off() { admit_inner_typos = 0; }
    ~inner_typos_off() { admit_inner_typos = saved; }
};

// Every prefix of every row's name, with the first row in table order that begins with it:
// a lookup costs one hash instead of a walk over the table (loop bodies dispatch the same
// commands again and again).
static const std::unordered_map<std::string_view, int>& command_prefix_index() {
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> m;
        for (int i = 0; command_table[i].name; ++i) {
            std::string_view name(command_table[i].name);
            for (size_t len = 1; len <= name.size(); ++len) m.emplace(name.substr(0, len), i);
        }
        return m;
    }();
    return index;
}

int command_row_by_prefix(const char* word) {
    if (!*word) return command_table[0].name ? 0 : -1;
    const auto& index = command_prefix_index();
    auto it = index.find(std::string_view(word));
    return it == index.end() ? -1 : it->second;
}

static const command_row* look_up_command() {
    inner_typos_off guard;
    int row = command_row_by_prefix(cmdname);
    if (row >= 0) return &command_table[row];
    if (admit_typos && !iamslave && input_is_terminal() && typolimit > 0)
        for (int i = 0; i < typolimit; ++i)
            if (typo_match(cmdname, command_table[i].name, "command")) return &command_table[i];
    return nullptr;
}

// Edits (a letter added, dropped or changed, or two neighbours swapped) that turn a into b.
static int edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            int best = std::min(d[i - 1][j], d[i][j - 1]) + 1;
            best = std::min(best, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]));
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    return d[a.size()][b.size()];
}

const char* nearest_command(const char* word) {
    std::string_view typed(word);
    // one slip in a short word, two in a longer one; an abbreviation counts as the whole name
    const int most = typed.size() >= 6 ? 2 : 1;
    // a whole name wins over a start of one as near ("mlt": "mult", not "matchtax")
    const char* best = nullptr;
    int best_rank = 2 * most + 2;
    for (int i = 0; command_table[i].name; ++i) {
        std::string_view name(command_table[i].name);
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        int rank = 2 * edit_distance(typed, name);
        if (name.size() > typed.size())
            rank = std::min(rank, 2 * edit_distance(typed, name.substr(0, typed.size())) + 1);
        if (rank < best_rank) {
            best_rank = rank;
            best = command_table[i].name;
        }
    }
    return best;
}

void unknown_command(bool at_terminal) {
    const char* near = nearest_command(cmdname);
    char guess[96] = "";
    if (near) std::snprintf(guess, sizeof guess, "; did you mean \"%s\"?", near);
    if (at_terminal) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "DORV: command \"%s\" not recognized%s", cmdname,
                      guess);
        error_exit(aprinbuf);
    }
    std::snprintf(aprinbuf, sizeof aprinbuf, "%s%s", cmdname, guess);
    error_exit("Unknown command:", aprinbuf);
}

// The harness's own commands stand at the bottom level; what it reads from outside is above.
static bool confined_input() { return confined_run && input_depth() > 0; }

int confined_loops = 0;

void check_fenced(const command_row* row) {
    uint32_t refused = confined_loops ? FENCED : FENCED | FENCED_LOOP;
    if ((row->fenced & refused) && confined_input())
        error_exit("Command", row->name, "is not allowed in this run");
}

int skip_to_command_word() {
    for (;;) {
        if (bottom_ended()) {
            loop_running = 0;
            return 0;
        }
        int c;
        do c = gtch();
        while (c <= 32);
        if (c == ';') continue;
        ungtch();
        if (bottom_ended()) {
            loop_running = 0;
            return 0;
        }
        return 1;
    }
}

void run_one_command() {
    current_command = "zem*";
    set_prompt("zem*");
    // The input ended before a command word: nothing ran, so nothing is timed.
    if (!skip_to_command_word()) {
        no_time_report();
        return;
    }
    if (read_name() == 0) {
        explain_not_command_file();
        if (const char* hint = phylip_file_hint()) error_exit("No command!", hint);
        error_exit("No command!");
    }
    const command_row* row = look_up_command();
    if (!row && !confined_input() && (find_run_file() || find_run_file_in_rundir(rundir)))
        row = &run_file_row;
    if (!row) {
        explain_not_command_file();
        unknown_command(!iamslave && input_is_terminal());
    }
    check_fenced(row);
    getting_cmd = 0;
    command_file_started();
    if (!(iamslave && jaking)) {
        current_command = row->name;
        set_prompt(row->name);
    }
    if (timeit && !row->timed) timeit = 2;
    if (myecho && std::strcmp(row->name, "view") != 0) echo_command_name(row->name, "\nCOMMAND: ");
    int next = 0;
    if (row->handler != cmd_quote && row->handler != cmd_exit) {
        ignore_quotes = 1;
        next = peek_nonblank();
        ignore_quotes = 0;
    }
    if (next == '?') {
        gtch();
        help_hooks.print_command_help();
        print_newline();
        if (timeit) timeit = 2;
        if (timemenus) timemenus = 2;
    } else {
        search_hooks.prepare_search_command(row->handler, 0);
        startime = now_time(nullptr);
        // a timed command restarts the time-out of the loops around it, before and after
        if (row->timed) loop_clock = startime;
        run_handler_framed(row->handler);
        if (row->timed) restart_loop_clock();
    }
    ram_reset_marks();
    interp_parallel_calls.restore_macro_ram();
}

static int run_file_exists(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int find_run_file() {
    char path[CMDNAME_SIZE + 8];
    std::snprintf(path, sizeof path, "%s.run", cmdname);
    if (!run_file_exists(path)) return 0;
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", path);
    return 1;
}

int find_run_file_in_rundir(const char* directory) {
    char path[CMDNAME_SIZE + 200];
    std::snprintf(path, sizeof path, "%s%s.run", directory, cmdname);
    if (std::strlen(path) >= CMDNAME_SIZE || !run_file_exists(path)) return 0;
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", path);
    return 1;
}

int cmdname_matches_option(const char* option) { return match_option(cmdname, option); }

void no_time_report() {
    if (timeit) timeit = 2;
    if (timemenus) timemenus = 2;
}

void echo_command_name(const char* name, const char* prefix) {
    if (!myecho || std::strcmp(name, "view") == 0) return;
    if (prefix) out_str(prefix);
    for (const char* p = name; *p; ++p) out_char(std::toupper(static_cast<unsigned char>(*p)));
    end_output_line();
}

}  // namespace zem
