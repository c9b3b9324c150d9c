// Character settings: the "ccode" statement and its listing, the kept copy of the settings
// ("ckeep", "ccode !"), and the per-character setters. Nothing here computes steps: a change
// only marks characters stale and leaves the recomputation to calc_minmax_steps.
#include "data/ccode.h"
#include "cscript/cscript_state.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/saved_settings.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "likelihood/likelihood_state.h"
#include "links/links_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zem {

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr int MAX_WEIGHT = 1000;
constexpr int MAX_INTERNAL_STEPS = 100;
constexpr int NUM_CHAR_GROUPS = 32;

const char* const SANKOFF_DISABLED =
    "Sankoff characters have been disabled (use \"cost >;\" to enable)";

enum class additivity { none, additive, nonadditive };
enum class sankoff_status { none, sankoff, non_sankoff };
enum class activity { none, activate, deactivate };

// The modifiers in force while one statement is read, and what the statement has done so far.
struct ccode_slots {
    additivity add = additivity::none;
    sankoff_status sank = sankoff_status::none;
    bool semi_additive = false;
    activity act = activity::none;
    int weight = -1;    // -1: not set
    int internal = -1;  // -1: not set
    // Numbers refer to the characters first .. last of a block; first -1 for the whole matrix.
    int block_first = -1;
    int block_last = -1;
    // 0 nothing changed; 1 something received the modifiers; 2 it did with additivity or
    // Sankoff status set (never falls back to 1).
    int changed = 0;

    bool flags_set() const { return add != additivity::none || sank != sankoff_status::none; }
};

// The modifiers applied to one character. A character handed over by a script is treated a
// little differently: only continuous characters keep their additivity and Sankoff status,
// and a character it activates is recomputed.
void apply_slots(ccode_slots& s, int c, bool from_script) {
    char_code_rec& cc = charcodes[c];
    if (s.flags_set())
        s.changed = 2;
    else if (s.changed == 0)
        s.changed = 1;
    if (s.act == activity::activate) {
        if (!cc.active) {
            if (from_script)
                cc.stale = 1;
            else
                lik_approx_needs_check = 1;
        }
        cc.active = 1;
    } else if (s.act == activity::deactivate) {
        if (cc.active && !from_script) lik_approx_needs_check = 1;
        cc.active = 0;
    }
    if (s.semi_additive) make_semi_additive(cc);
    if (s.internal >= 0) cc.internal_steps = static_cast<uint32_t>(s.internal);
    if (s.weight >= 0) cc.weight = static_cast<uint32_t>(s.weight);
    if (cc.continuous || (!from_script && cc.type == LANDMARK_TYPE)) return;
    if (s.add != additivity::none) set_char_additive(c, s.add == additivity::additive);
    if (s.sank != sankoff_status::none) set_char_sankoff(c, s.sank == sankoff_status::sankoff);
}

void apply_to_marked(ccode_slots& s, const uint8_t* marks) {
    for (int c = 0; c < nc; ++c)
        if (marks[c]) apply_slots(s, c, false);
}

// "/N" and "=N": only a digit right after the sign starts the number.
int number_after_sign() {
    int c = gtch();
    ungtch();
    if (!std::isdigit(c)) return -1;
    return read_int_arg();
}

void read_weight(ccode_slots& s) {
    int w = number_after_sign();
    if (w < 0) {
        s.weight = 1;
        return;
    }
    if (w < 1 || w > MAX_WEIGHT) error_exit("Error in ccode: can't give weight", int_to_str(w));
    s.weight = w;
}

void read_internal_steps(ccode_slots& s) {
    int n = number_after_sign();
    if (n > MAX_INTERNAL_STEPS) error_exit("Internal steps can be set to a maximum of 100");
    s.internal = n < 0 ? 0 : n;
}

// The block named by the word in cmdname: the first whose name starts with it, else one the
// user accepts as meant; ends the command when there is none.
int block_by_name() {
    std::string word = cmdname;
    for (int b = 0; b <= nblocks; ++b)
        if (blockname[b] && !cmdname_prefix_mismatch(blockname[b])) return b;
    if (admit_typos && input_is_terminal())
        for (int b = 0; b <= nblocks; ++b)
            if (blockname[b] && typo_match(word.c_str(), blockname[b], "block")) return b;
    error_exit("No block named", word);
}

// "@B" or "@name": later numbers count within block B (0: the whole matrix).
void read_block(ccode_slots& s) {
    int b = read_int_arg();
    if (b < 0) {
        if (!blockname || read_word() == 0)
            error_exit("Must give a block number ( 0 -", int_to_str(nblocks), "after @");
        b = block_by_name();
    }
    if (b > nblocks) error_exit("Only valid blocks are 0 -", int_to_str(nblocks));
    if (b == 0) {
        s.block_first = s.block_last = -1;
        return;
    }
    int first = 0;
    while (first < nc && charcodes[first].block != static_cast<uint32_t>(b)) ++first;
    int last = first;
    while (last + 1 < nc && charcodes[last + 1].block == static_cast<uint32_t>(b)) ++last;
    // A block without characters leaves no number in bounds.
    if (first == nc) last = first - 1;
    s.block_first = first;
    s.block_last = last;
}

void read_character_range(ccode_slots& s) {
    int first = s.block_first < 0 ? 0 : s.block_first;
    int highest = s.block_first < 0 ? nc - 1 : s.block_last - s.block_first;
    read_scope_range(0, highest, "character");
    for (int i = scopis[0]; i <= scopis[1]; ++i) apply_slots(s, first + i, false);
}

void mark_group_members(uint8_t* marks, int lo, int hi) {
    if (!chargroup) return;
    for (int c = 0; c < nc; ++c)
        for (int g = lo; g <= hi; ++g)
            if (chargroup[c] & (1u << g)) marks[c] = 1;
}

// A word inside braces: every group whose name starts with it (one word may name several).
void mark_groups_named(uint8_t* marks) {
    std::string word = cmdname;
    bool any = false;
    for (int g = NUM_CHAR_GROUPS - 1; g >= 0; --g)
        if (chargroupname && chargroupname[g][0] && !cmdname_prefix_mismatch(chargroupname[g])) {
            mark_group_members(marks, g, g);
            any = true;
        }
    if (!any && admit_typos && input_is_terminal())
        for (int g = 0; g < NUM_CHAR_GROUPS; ++g)
            if (chargroupname && chargroupname[g][0] &&
                typo_match(word.c_str(), chargroupname[g], "char-group")) {
                mark_group_members(marks, g, g);
                any = true;
            }
    if (!any) error_exit("No character group named", word);
}

// "{" numbers, ranges and names of character groups "}".
void read_group_selection(ccode_slots& s, uint8_t* marks) {
    std::memset(marks, 0, static_cast<size_t>(nc));
    for (;;) {
        int c = peek_nonblank();
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, NUM_CHAR_GROUPS - 1, "group");
            mark_group_members(marks, scopis[0], scopis[1]);
        } else {
            if (read_command_word() == 0) error_exit("Found allien character within brackets");
            mark_groups_named(marks);
        }
        c = read_nonblank();
        if (c == ';') error_exit("Unexpected semicolon within brackets");
        if (c == '}') break;
        ungtch();
    }
    apply_to_marked(s, marks);
}

// "^" and one range of character complexes.
void read_complex_selection(ccode_slots& s, uint8_t* marks) {
    if (!inappnucs) links_hooks.links_rebuild();
    if (!inappnucs) error_exit("No character complexes defined");
    std::memset(marks, 0, static_cast<size_t>(nc));
    int c = peek_nonblank();
    if (!std::isdigit(c) && c != '.') error_exit("Expected a complex number after \"^\" symbol");
    read_scope_range(0, inappnucs - 1, "character complex");
    for (int ch = 0; ch < nc; ++ch)
        if (isinnuc && isinnuc[ch] >= scopis[0] && isinnuc[ch] <= scopis[1]) marks[ch] = 1;
    apply_to_marked(s, marks);
}

// One item of the statement, its first character c already read.
void read_item(ccode_slots& s, int c, uint8_t* marks) {
    switch (c) {
    case '+':
        s.add = additivity::additive;
        s.sank = sankoff_status::none;
        s.semi_additive = false;
        break;
    case '-':
        s.add = additivity::nonadditive;
        s.sank = sankoff_status::none;
        s.semi_additive = false;
        break;
    case '(':
        if (!allow_sankoff) error_exit(SANKOFF_DISABLED);
        s.sank = sankoff_status::sankoff;
        s.add = additivity::none;
        break;
    case ')':
        s.sank = sankoff_status::non_sankoff;
        s.add = additivity::none;
        s.semi_additive = false;
        break;
    case '~':
        s.semi_additive = true;
        s.add = additivity::none;
        break;
    case '[':
        s.act = activity::activate;
        break;
    case ']':
        s.act = activity::deactivate;
        break;
    case '/':
        read_weight(s);
        break;
    case '=':
        read_internal_steps(s);
        break;
    case '*':
        s.add = additivity::none;
        s.sank = sankoff_status::none;
        s.semi_additive = false;
        s.act = activity::none;
        s.weight = -1;
        break;
    case '@':
        read_block(s);
        break;
    case '{':
        read_group_selection(s, marks);
        break;
    case '^':
        read_complex_selection(s, marks);
        break;
    default:
        if (!std::isdigit(c) && c != '.') error_exit("Error in ccode: illegal character found");
        ungtch();
        read_character_range(s);
    }
}

void print_char_table(const char* title, std::vector<int32_t>& values) {
    std::snprintf(tabletitle, sizeof tabletitle, "%s", title);
    ischartable = 1;
    printable(0, nc, values.data());
}

// A statement that changed nothing asks about the characters that meet its modifiers.
void print_query(const ccode_slots& s) {
    bool flags =
        s.add != additivity::none || s.act != activity::none || s.sank != sankoff_status::none;
    if (flags) {
        std::string text = "Characters: ";
        const char* sep = "";
        auto word = [&](const char* w) {
            text += sep;
            text += w;
            sep = ", ";
        };
        if (s.add != additivity::none)
            word(s.add == additivity::additive ? "additive" : "nonadditive");
        if (s.act != activity::none) word(s.act == activity::activate ? "active" : "inactive");
        if (s.sank != sankoff_status::none)
            word(s.sank == sankoff_status::sankoff ? "Sankoff" : "non-Sankoff");
        print_strings(text);
        std::vector<int32_t> values(static_cast<size_t>(nc) + 1);
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            bool meets = true;
            if (s.add != additivity::none)
                meets &= (cc.additive != 0) == (s.add == additivity::additive);
            if (s.act != activity::none) meets &= (cc.active != 0) == (s.act == activity::activate);
            if (s.sank != sankoff_status::none)
                meets &= (cc.sankoff != 0) == (s.sank == sankoff_status::sankoff);
            values[c] = meets ? TABLE_X : TABLE_EMPTY;
        }
        print_char_table(" ", values);
    }
    if (s.weight >= 0) {
        std::vector<int32_t> values(static_cast<size_t>(nc) + 1);
        for (int c = 0; c < nc; ++c) values[c] = static_cast<int32_t>(charcodes[c].weight);
        print_char_table("Character weights", values);
    }
    if (s.internal >= 0) {
        std::vector<int32_t> values(static_cast<size_t>(nc) + 1);
        for (int c = 0; c < nc; ++c)
            values[c] = charcodes[c].type == LANDMARK_TYPE
                            ? TABLE_EMPTY
                            : static_cast<int32_t>(charcodes[c].internal_steps);
        print_char_table("Internal (=extra) steps", values);
    }
    if (!flags && s.weight < 0 && s.internal < 0) print_ccode();
}

void end_of_statement(ccode_slots& s, char* marks_start) {
    if (use_charlist_from_cscript && charlist_from_cscript)
        for (int c = 0; c < nc; ++c)
            if (charlist_from_cscript[c]) apply_slots(s, c, true);
    ram_release_low(marks_start);
    if (!s.changed) {
        print_query(s);
        return;
    }
    character_settings_changed();
    calc_minmax_steps();
    links_hooks.scan_link_types();
    if (s.changed == 2) defined_ref = 0;
    // A statement of the data file itself becomes part of the kept settings.
    if (input_is_data_file()) cmd_ckeep();
}

// The warning of "ckeep" and "ccode !" while user state priors replace the costs.
void warn_user_priors(const char* verb) {
    std::string text = "With \"lset sprior user\", storing character setting will\nnot ";
    text += verb;
    text += " character-state transformation costs (if some costs\nare different from 1, "
            "these will have to be defined separately).\nIf you wish to ";
    text += verb;
    text += " current set of costs, deactivate \n\"lset sprior user\" (e.g. with \"lset "
            "sprior equal\")";
    warn_user(text);
}

// The fields "ckeep" keeps, copied from one record to another; the costs only of a discrete
// character, while cost rows exist and no user state priors take their place.
void copy_kept_fields(const char_code_rec& from, char_code_rec& to, bool continuous) {
    to.additive = from.additive;
    to.active = from.active;
    to.weight = from.weight;
    to.sankoff = from.sankoff;
    to.ancestral = from.ancestral;
    to.internal_steps = from.internal_steps;
    to.state_tree = from.state_tree;
    if (!continuous && allow_sankoff && use_empifreq != 3 && from.costs && to.costs)
        std::memcpy(to.costs, from.costs,
                    sizeof(int32_t) * static_cast<size_t>(maxstate) * maxstate);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Setters

void set_char_additive(int c, int additive) {
    char_code_rec& cc = charcodes[c];
    if (additive) {
        if (!cc.additive || cc.sankoff) cc.stale = 1;
        cc.additive = 1;
    } else {
        if (cc.additive || cc.sankoff) cc.stale = 1;
        cc.additive = 0;
    }
    cc.sankoff = 0;
}

void set_char_sankoff(int c, int sankoff) {
    char_code_rec& cc = charcodes[c];
    uint8_t want = sankoff ? 1 : 0;
    if (cc.sankoff != want) {
        if (slave_running_a_sector)
            error_exit("P-ZEM: when running sectors, the sankoff status of the characters "
                       "cannot change");
        cc.stale = 1;
    }
    cc.sankoff = want;
}

void set_char_active(int c, int active) {
    char_code_rec& cc = charcodes[c];
    uint8_t want = active ? 1 : 0;
    if (cc.active != want) lik_approx_needs_check = 1;
    cc.active = want;
}

void character_settings_changed() {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    ccodetag = 0;
}

void make_semi_additive(char_code_rec& cc) {
    if (!allow_sankoff) error_exit(SANKOFF_DISABLED);
    cc.sankoff = 1;
    int n = static_cast<int>(cc.num_states);
    if (n > maxstate) n = maxstate;  // the cost rows hold no more states than that
    if (cc.costs)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                int d = i > j ? i - j : j - i;
                cc.costs[i * maxstate + j] = d > 2 ? 2 : d;
            }
    cc.stale = 1;
}

// ---------------------------------------------------------------------------------------
// The statement

// ccode ;   ccode ! ;   ccode [+ - ( ) ~ [ ] /N =N * @B] ranges {groups} ^complexes ... ;
void cmd_ccode() {
    no_time_report();
    check_not_resampling();
    require_data("changing character settings");
    int c = read_nonblank();
    if (c == '!') {
        restore_ccode();
        return;
    }
    if (c == ';') {
        print_ccode();
        return;
    }
    ungtch();
    char* marks_start = ram_low_mark();
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    ccode_slots s;
    while ((c = read_nonblank()) != ';') read_item(s, c, marks);
    end_of_statement(s, marks_start);
}

void print_ccode() {
    print_message("\nCcode ");
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        char entry[32];
        char kind = cc.sankoff ? '(' : cc.additive ? '+' : '-';
        int n =
            std::snprintf(entry, sizeof entry, "%c%c/%-2u", kind, cc.active ? '[' : ']', cc.weight);
        if (dovodu)
            std::snprintf(entry + n, sizeof entry - static_cast<size_t>(n), "=%-2u",
                          cc.internal_steps);
        print_strings("   ", entry, " ", int_to_str_width(-6, c));
        if (c % 5 == 4) print_newline();
    }
    print_message(";");
}

// ---------------------------------------------------------------------------------------
// The kept copy

// ckeep ;   keeps the settings in force, to be put back by "ccode !"
void cmd_ckeep() {
    require_data("storing ccode");
    if (use_empifreq == 3 && allow_sankoff) warn_user_priors("store");
    for (int c = nc - 1; c >= 0; --c)
        copy_kept_fields(charcodes[c], oldccodes[c], charcodes[c].continuous);
}

void restore_ccode() {
    require_data("resetting ccode");
    check_not_resampling();
    character_settings_changed();
    if (use_empifreq == 3 && allow_sankoff) warn_user_priors("retrieve");
    for (int c = nc - 1; c >= 0; --c) {
        charcodes[c].stale = 1;
        copy_kept_fields(oldccodes[c], charcodes[c], charcodes[c].continuous);
    }
    calc_minmax_steps();
}

// ---------------------------------------------------------------------------------------
// Small shared operations

void order_pair(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

void print_repeated(int n, int c) {
    end_output_line();
    for (int i = 1; i < n; ++i) out_char(c);
    end_output_line();
}

void require_tree_space() {
    if (trees_in_mem >= maxtrees) error_exit("Tree buffer is full");
}

}  // namespace zem
