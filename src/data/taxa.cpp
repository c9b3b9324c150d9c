// Taxon activities ("taxcode"), taxon look-ups ("taxlabels"), uninformative characters and
// states ("xinact") and the saved character activities of activate_one_character. Changes
// here only release locks and mark characters stale; the steps are recomputed elsewhere.
#include "data/taxa.h"
#include "data/data_upcalls_state.h"
#include "cscript/cscript_state.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include "landmarks/landmarks_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <bit>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr int MIN_ACTIVE_TAXA = 4;
constexpr int TAXA_PER_LINE = 8;

// The active flags saved by activate_one_character, in character order; null when none.
uint8_t* saved_activity = nullptr;

int count_active_taxa() {
    int n = 0;
    for (int t = 0; t < nt; ++t)
        if (taxact[t]) ++n;
    return n;
}

// A refused activity leaves no taxon out.
[[noreturn]] void activate_all_and_refuse(const char* a, const char* b = nullptr,
                                          const char* c = nullptr) {
    for (int t = 0; t < nt; ++t) taxact[t] = 1;
    if (b)
        error_exit(a, b, c);
    else
        error_exit(a);
}

// The characters that may not follow the command word: they belong to other commands' forms.
bool forbidden_taxcode_char(int c) {
    return c > 0 && std::strchr(".|!&()*/@<=>[]{}", c) != nullptr;
}

void list_taxa_as_statement() {
    print_message("taxcode ");
    int shown = 0;
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        print_strings("+", int_to_str_width(-7, t));
        if (++shown % TAXA_PER_LINE == 0) print_newline();
    }
    if (shown % TAXA_PER_LINE) print_newline();
    print_message(";");
}

void list_taxa_named(bool active) {
    for (int t = 0; t < nt; ++t) {
        if ((taxact[t] != 0) != active) continue;
        print_strings("    ", int_to_str(t), " ");
        print_name_truncated(taxname[t]);
        print_strings(" \n");
    }
}

}  // namespace

void cmd_taxcode() {
    int c = peek_nonblank();
    require_data("setting taxon activities");
    bool script = use_taxlist_from_cscript && (c == '+' || c == '-');
    if (script) gtch();
    check_not_resampling();
    if (forbidden_taxcode_char(c)) bad_option_char(c);
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt) + 1);
    bool changed = false;
    if (parse_scope_list(marks, 0, nt, "taxon", taxname)) {
        for (int t = nt - 1; t >= 0; --t) {
            if (!marks[t]) continue;
            changed = true;
            uint8_t act = marks[t] == SCOPE_REMOVED ? 0 : 1;
            // A script's list names the taxa; the sign before it says what becomes of them.
            if (script) act = c == '+';
            if (did_searched_minima && act != taxact[t]) data_landmark_calls.invalidate_minima(0);
            taxact[t] = act;
        }
    }
    ram_release_low(mark);
    int active = count_active_taxa();
    if (active < MIN_ACTIVE_TAXA) activate_all_and_refuse("Cannot have less than 4 active taxa");
    if (!taxact[outgroup])
        activate_all_and_refuse("Cannot deactivate", taxname[outgroup], "(it is current outgroup)");
    if (changed) {
        print_message(int_to_str(active), "active,", int_to_str(nt - active), "inactive taxa");
        // The search lock lies above the optimization lock: it goes first, so that popping
        // the lower one never leaves it with a stale tag. Implied weights and landmark minima
        // depend on which taxa are active.
        ram_unlock(&schtag);
        if (opttag && (dovodu || actlandnc)) ram_unlock_checked(&opttag);
        return;
    }
    if (c == '+') {
        print_newline();
        print_message(int_to_str(active), "terminal taxa are active: ");
        list_taxa_named(true);
    } else if (c == '-') {
        if (active < nt) {
            print_newline();
            print_message(int_to_str(nt - active), "terminal taxa are inactive:");
            list_taxa_named(false);
        }
    } else {
        list_taxa_as_statement();
    }
    print_newline();
}

void cmd_taxlabels() {
    require_data("giving taxon names");
    no_time_report();
    for (;;) {
        int c = peek_nonblank();
        if (c == ';' || c < 0) break;
        if (std::isdigit(c)) {
            int n = read_int_arg();
            if (n >= nt) error_exit("Taxon", "number", int_to_str(n), "?");
            print_message(taxname[n]);
            continue;
        }
        read_word();
        bool found = false;
        for (int t = 0; t < nt; ++t) {
            if (cmdname_prefix_mismatch(taxname[t])) continue;
            found = true;
            print_message(taxname[t], "is taxon nr.", int_to_str(t));
        }
        if (!found) error_exit("No taxon names matches", cmdname);
    }
}

namespace {

// Characters whose minimum steps reach their maximum (every type) become inactive.
void deactivate_uninformative_characters() {
    int count = 0;
    for (int c = nc - 1; c >= 0; --c) {
        char_code_rec& cc = charcodes[c];
        if (static_cast<uint32_t>(cc.min_steps) < static_cast<uint32_t>(cc.max_steps)) continue;
        ++count;
        if (cc.active) {
            ram_unlock(&schtag);
            ram_unlock(&opttag);
            cc.active = 0;
        }
    }
    print_message(int_to_str(count), "uninformative characters are inactive");
}

// States present in a character but informative in none of its cells are taken out of every
// observed cell; a cell left empty becomes missing. Additive, Sankoff, continuous and landmark
// characters are left alone.
void remove_uninformative_states() {
    int chars = 0, states = 0;
    for (int c = nc - 1; c >= 0; --c) {
        char_code_rec& cc = charcodes[c];
        if (cc.additive || cc.sankoff || cc.continuous || cc.type == LANDMARK_TYPE) continue;
        uint32_t uninf = cc.states_present & ~cc.informative_states;
        if (!uninf) continue;
        if (cc.active) {
            ram_unlock(&schtag);
            ram_unlock(&opttag);
        }
        for (int t = 0; t < nt; ++t) {
            uint32_t v = cell_at(t, c);
            if ((v & INAPPSET) == INAPPSET) continue;
            v &= ~uninf;
            set_cell_at(t, c, v ? v : MISSING);
        }
        // The census and the steps of the changed column are recomputed below.
        cc.stale = 1;
        ccodetag = 0;
        ++chars;
        states += std::popcount(uninf);
    }
    std::snprintf(aprinbuf, sizeof aprinbuf, "Removed %i uninformative states (from %i chars.)\n",
                  states, chars);
    print_strings(aprinbuf);
}

}  // namespace

void cmd_xinact() {
    require_data("deactivating uninformative characters/states");
    check_not_resampling();
    // Both forms read the census and the steps, which must be up to date first.
    calc_minmax_steps();
    if (peek_nonblank() == '*') {
        gtch();
        remove_uninformative_states();
    } else {
        deactivate_uninformative_characters();
    }
    calc_minmax_steps();
}

void activate_one_character(int c) {
    saved_activity = ram_low_array<uint8_t>(static_cast<uint64_t>(nc) + 1);
    for (int i = 0; i < nc; ++i) {
        saved_activity[i] = charcodes[i].active;
        charcodes[i].active = i == c;
    }
}

one_character_active::one_character_active(int c) : saved_hidden(hidden_chars) {
    assert(!hidden_chars && "one_character_active does not nest: the saved activity is one");
    hidden_chars = 1;
    activate_one_character(c);
}

one_character_active::~one_character_active() {
    restore_characters();
    hidden_chars = saved_hidden;
}

active_taxa_check_guard::active_taxa_check_guard() : saved(check_only_active_taxa) {}
active_taxa_check_guard::~active_taxa_check_guard() { check_only_active_taxa = saved; }

void restore_characters() {
    if (!hidden_chars) return;
    if (saved_activity && charcodes) {
        for (int i = 0; i < nc; ++i) charcodes[i].active = saved_activity[i];
        ram_release_low(saved_activity);
    }
    saved_activity = nullptr;
    hidden_chars = 0;
}

const char* taxon_name_out(int t) {
    static char buffer[1001];
    const char* name = taxname && t >= 0 && t < nt && taxname[t] ? taxname[t] : "";
    size_t len = std::strlen(name);
    if (max_namesize_on_output < 0) {
        const char* under = std::strstr(name, "____");
        const char* at = std::strchr(name, '@');
        if (under) len = static_cast<size_t>(under - name);
        if (at && static_cast<size_t>(at - name) < len) len = static_cast<size_t>(at - name);
    } else if (max_namesize_on_output > 0 && max_namesize_on_output < Namesize &&
               len > static_cast<size_t>(max_namesize_on_output)) {
        len = static_cast<size_t>(max_namesize_on_output);
    }
    if (len > 1000) len = 1000;
    std::memcpy(buffer, name, len);
    buffer[len] = 0;
    return buffer;
}
}  // namespace zem
