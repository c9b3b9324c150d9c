// The "help" command: lists the command table (all of it, the macro commands, or by help topic),
// prints the help texts of commands through the help printer, and switches the typo-tolerant
// matching of names on and off.
#include "interp/help_cmd.h"
#include "interp/interp_rows.h"
#include "interp/run_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// The topic words in the order a typed word is tried against them.
struct help_topic_word {
    const char* word;
    uint32_t bit;
};
constexpr help_topic_word help_topic_words[] = {
    {"input", TOPIC_INPUT},         {"output", TOPIC_OUTPUT},       {"save", TOPIC_SAVE},
    {"mapping", TOPIC_MAPPING},     {"searching", TOPIC_SEARCHING}, {"diagnosis", TOPIC_DIAGNOSIS},
    {"compare", TOPIC_COMPARE},     {"consensus", TOPIC_CONSENSUS}, {"settings", TOPIC_SETTINGS},
    {"various", TOPIC_VARIOUS},     {"scripts", TOPIC_SCRIPTS},     {"memory", TOPIC_MEMORY},
    {"supports", TOPIC_SUPPORTS},   {"trees", TOPIC_TREES},         {"characters", TOPIC_CHARACTERS},
    {"weights", TOPIC_WEIGHTS},     {"topics", 0},
};

constexpr const char* help_topic_list =
    "\n   input      output     save       mapping    searching\n   diagnosis  compare    "
    "consensus  settings   various\n   scripts    memory     supports   trees      characters\n"
    "   weights\n";

constexpr int HELP_NAME_FIELD = 11;
constexpr int HELP_NAMES_PER_LINE = 7;
// The row before the separator: "help" alone lists rows 0 to this one.
constexpr int HELP_LAST_COMMAND_ROW = 158;

// Prints command names seven to a line, each right-aligned in its field; `printed` counts the
// names of this listing so far.
void help_list_name(const char* name, int& printed) {
    char field[64];
    std::snprintf(field, sizeof field, "%s", name);
    pad_left(HELP_NAME_FIELD, field);
    print_strings(field);
    if (++printed % HELP_NAMES_PER_LINE == 0) print_newline();
}

void help_end_listing(int printed) {
    if (printed % HELP_NAMES_PER_LINE) print_newline();
}

void help_print_topic_list() {
    print_strings("Possible help topics are:");
    print_newline();
    print_strings(help_topic_list);
    print_newline();
    print_strings("Specifying multiple topics shows commands that share all topics.\n");
}

// Keeps typo admission off when switching it on fails half-way (no room for its tables).
struct help_typos_switch {
    int committed = 0;
    ~help_typos_switch() {
        if (!committed) admit_typos = 0;
    }
};

void help_typos_on(int inner) {
    gtch();
    if (!admit_typos) {
        help_typos_switch guard;
        admit_typos = 1;
        if (datatag) {
            interp_trees_calls.set_tree_space(maxtrees, 2);
        } else {
            admit_typos = 0;
            alloc_edit_costs(26, 26);
            ram_lock(&admit_typos);
        }
        guard.committed = 1;
    }
    admit_inner_typos = inner;
    double limit = read_float_arg();
    if (limit >= 0) name_match_limit = limit;
    print_formatted("Searching closest string in lists of names (threshold=%.2f)...",
                    name_match_limit);
    print_newline();
}

void help_typos_off() {
    gtch();
    admit_inner_typos = 0;
    if (admit_typos) {
        if (datatag) {
            admit_typos = 0;
            interp_trees_calls.set_tree_space(maxtrees, 2);
        } else {
            ram_unlock(&admit_typos);
            admit_typos = 0;
        }
        // Either way the table's memory is given back.
        cellcost = nullptr;
        cellcost_size = 0;
    }
    print_strings("String match must be exact...");
    print_newline();
}

void help_all_texts() {
    gtch();
    int was = breakable;
    breakable = 0;
    struct restore_breakable {
        int value;
        ~restore_breakable() { breakable = value; }
    } restore{was};
    for (int i = 0; command_table[i].name; ++i) {
        current_command = command_table[i].name;
        help_hooks.print_command_help();
    }
}

void help_macro_commands() {
    gtch();
    if (peek_nonblank() != ';') {
        interp_macro_calls.list_macro_expressions();
        return;
    }
    int first = 0;
    while (command_table[first].name && command_table[first].name[0] != '\n') ++first;
    int printed = 0;
    for (int i = first; command_table[i].name; ++i) help_list_name(command_table[i].name, printed);
    help_end_listing(printed);
    interp_macro_calls.list_macro_expressions();
}

// The list of commands is longer than a small screen: at the terminal it stops when the screen
// is full (as "pause=" stops any output; a key goes on, ESC stops), so that its first lines,
// which say how to ask for more help, are not scrolled away unread.
struct help_list_pager {
    unsigned char was = pausing;
    help_list_pager() {
        if (!inbground) pausing = 1;
    }
    ~help_list_pager() { pausing = was; }
};

void help_command_list() {
    help_list_pager pager;
    print_strings("For help on command \"xxxx\" enter \"help xxxx\"");
    print_newline();
    print_message("For help on ALL commands, enter \"help*\"");
    print_message("For help with scripting language, enter \"help+\"");
    print_message("Enter \"help [ topic ]\" for possible help topics.\n");
    print_message("COMMANDS:");
    int printed = 0;
    for (int i = 0; i <= HELP_LAST_COMMAND_ROW && command_table[i].name; ++i)
        help_list_name(command_table[i].name, printed);
    help_end_listing(printed);
    print_newline();
}

void help_on_commands() {
    current_command = "help";
    set_prompt("help");
    if (!skip_to_command_word()) return;
    if (read_name() == 0) error_exit("\"Help\" requires a command as argument");
    int any = 0;
    for (int i = 0; command_table[i].name; ++i) {
        if (cmdname_matches_option(command_table[i].name)) continue;
        any = 1;
        current_command = command_table[i].name;
        help_hooks.print_command_help();
    }
    if (!any) error_printf("%s: command not recognized", cmdname);
}

}  // namespace

void pad_left(int width, char* text) {
    int len = static_cast<int>(std::strlen(text));
    if (len >= width) return;
    int shift = width - len;
    std::memmove(text + shift, text, static_cast<size_t>(len) + 1);
    std::memset(text, ' ', static_cast<size_t>(shift));
}

void print_topics_label(int flag) {
    if (flag) print_strings("\nTopic(s): ");
}

void help_by_topic() {
    gtch();
    uint32_t wanted = 0;
    int list_topics = 0, labelled = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ']' || c == ';') break;
        if (!read_name()) break;
        const help_topic_word* hit = nullptr;
        for (const help_topic_word& t : help_topic_words)
            if (!cmdname_matches_option(t.word)) {
                hit = &t;
                break;
            }
        if (!hit) {
            print_message("Unrecognized help topic:", cmdname);
            print_newline();
            help_print_topic_list();
            print_newline();
            error_exit();
        }
        if (!hit->bit) {
            list_topics = 1;
            continue;
        }
        print_topics_label(!labelled);
        labelled = 1;
        wanted |= hit->bit;
        print_strings(hit->word, ", ");
    }
    int closing = peek_nonblank();
    if (closing == ']' || closing == ';') gtch();
    if (!wanted || list_topics) {
        print_newline();
        help_print_topic_list();
        return;
    }
    print_newline();
    print_message("Commands on specified topic(s):");
    print_newline();
    int printed = 0;
    for (int i = 0; command_table[i].name; ++i) {
        const command_row& row = command_table[i];
        if (row.name[0] == '\n' || (row.topics & wanted) != wanted) continue;
        help_list_name(row.name, printed);
    }
    if (!printed) {
        print_strings("    none found!");
        print_newline();
    }
    help_end_listing(printed);
    print_newline();
}

// help;  help xxx;  help*;  help+;  help [topic ...];  help! N;  help> N;  help<
void cmd_help() {
    no_time_report();
    switch (peek_nonblank()) {
    case '!': help_typos_on(0); break;
    case '>': help_typos_on(1); break;
    case '<': help_typos_off(); break;
    case '*': help_all_texts(); break;
    case '+': help_macro_commands(); break;
    case '[': help_by_topic(); break;
    case ';': help_command_list(); break;
    default: help_on_commands(); break;
    }
}

}  // namespace zem
