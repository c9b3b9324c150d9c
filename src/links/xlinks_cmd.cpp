// The "xlinks" command: enabling links before reading data, definitions after it, disabling,
// removing, the recoding options and the conversion of unobserved applicables into new
// states.
#include "data/data.h"
#include "data/minmax.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "likelihood/likelihood.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "macro/iterators/recs_state.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

// Warning flags shared by the link code. rearm_link_warnings clears both of them, warnd_trianineq
// and warn_some_vodu_error after definitions are read; the narrower options of cmd_xlinks clear
// only some of the four.
int warnd_hard_rules = 0, warnd_funny_rates_case = 0;
int warnd_trianineq = 0;

namespace {

// Drops the complexes in force by unlocking both packing tags. Code that needs complexes
// afterwards must pack them again, as convert_unobserved_applicables does when neither tag holds a
// lock.
void release_link_packing() {
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    defined_ref = 0;
}

// Without data there are no character rows to mark: `nc` and `charcodes` may still hold what an
// earlier data set, or a read that failed before making its rows, left behind.
void mark_chars_stale() {
    if (datatag)
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
    // Cleared outside the test, so this happens even when there are no rows to mark.
    ccodetag = 0;
}

void rearm_link_warnings() {
    warn_some_vodu_error = warnd_hard_rules = warnd_funny_rates_case = warnd_trianineq = 0;
}

void print_link_status() {
    print_strings("Links ");
    if (!xlinks_allowed) {
        print_strings("disabled\n");
        return;
    }
    print_formatted("enabled (up to %i superordinate character%s per dependent character)\n",
                    xlinks_allowed, xlinks_allowed > 1 ? "s" : "");
}

// penalty_handling indexes the array directly, so it must stay within 0 to 2; cmd_xlinks maps "<"
// to 0, "+" to 1 and ">" to 2.
void print_penalty_mode() {
    static const char* const modes[] = {"be skipped", "be summed for all characters",
                                        "use the largest penalty in the set"};
    print_formatted("Penalized state-combinations will %s\n", modes[penalty_handling]);
}

void print_allowed_count() {
    print_formatted("A character can have dependencies from up to %i superordinate characters",
                    xlinks_allowed);
}

// Entered with "=" only peeked at, hence the gtch first. With "xlinks=5+" the limit becomes 5 and
// ambiguous homologies are allowed; with no sign after the number, allow_ambaln keeps its value.
void enable_before_data() {
    gtch();
    int n = read_int_arg();
    if (n > 32) error_exit("No character can depend on more than 32 superordinate characters");
    // A negative result means that no number was given, so the current limit stays. Zero is a real
    // value and turns links off.
    if (n >= 0) xlinks_allowed = n;
    // Ambiguous homologies depend on links, so a limit of zero switches them off too, and the sign
    // is then not looked for.
    if (!xlinks_allowed) allow_ambaln = 0;
    print_allowed_count();
    if (xlinks_allowed) {
        int c = peek_nonblank();
        if (c == '+' || c == '-') {
            gtch();
            allow_ambaln = c == '+';
            print_strings(c == '+' ? "\nAlso" : "\nNot",
                          " allowing ambiguous (=dynamic) homologies in groups of characters");
            print_newline();
        }
    }
    print_newline();
}

// The old packing is released and the characters marked stale before read_links changes the rules;
// the link types are scanned only once the new rules are in place. The argument is 1 for the
// "xlinks=" form and 0 for plain definitions.
void read_definitions(int single) {
    rdsinglevel = single;
    release_link_packing();
    mark_chars_stale();
    read_links();
    rearm_link_warnings();
    scan_link_types();
    lik_approx_needs_check = 1;
}

// Consumes the "=" and chooses by the next character: ";" reports, "*" marks the parts of
// ambiguous homologies inapplicable, a second "=" reads sets of them, and anything else is left
// unread for read_definitions.
void single_level_options() {
    gtch();
    int c = peek_nonblank();
    if (c == ';') {
        print_allowed_count();
        if (allow_ambaln)
            print_strings(";\nalso allowing definition of ambiguous (=dynamic) homologies "
                          "between characters");
        print_newline();
        return;
    }
    if (c == '*') {
        gtch();
        release_link_packing();
        mark_ambaln_parts_inapplicable();
        return;
    }
    if (c == '=') {
        // Tested before the packing is released and the characters are marked stale, so a refused
        // command leaves both as they were.
        if (!allow_ambaln)
            error_exit("To define ambiguous homologies between characters,\nyou need to enable "
                       "this prior to reading the dataset\n(using \"xlinks=N+\", where N=maximum "
                       "links per character)");
        gtch();
        release_link_packing();
        mark_chars_stale();
        read_ambaln_sets();
        rearm_link_warnings();
        scan_link_types();
        lik_approx_needs_check = 1;
        return;
    }
    read_definitions(1);
}

void set_disabled(int off) {
    // Compared before the assignment below, since repeating the setting in force must not throw
    // away a usable packing.
    int changed = disable_existing_links != off;
    disable_existing_links = off;
    if (changed && xlinks_allowed && add_state_to_unobsapp) {
        // With no complexes counted, loops up to inappnucs do nothing while links are off.
        if (off) inappnucs = 0;
        ram_unlock(&opttag);
        ram_unlock(&schtag);
    }
    if (off) {
        print_strings("Any existing links are inactive");
        scan_link_types();
    } else {
        print_strings("Activating existing links");
        // A zero from scan_link_types is reported as no links to activate.
        if (!scan_link_types()) print_strings(" (=none)");
    }
    print_newline();
}

// A number option: the new value when a digit follows, else the current one.
int read_option_value(int current) {
    int v = read_int_arg();
    return v < 0 ? current : v;
}

void release_if_changed(int changed) {
    if (changed && xlinks_allowed) release_link_packing();
}

// The signs and the number set two separate options. The sign tells whether the cost of invariant
// characters counts: "@+" sets ignore_invariant_chars to 0 and "@-" sets it to 1. Both settings
// are printed whichever one was changed.
void uninformative_options() {
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        gtch();
        // The invariant marks are made when complexes are packed: a change repacks them.
        release_if_changed(ignore_invariant_chars != (c == '-'));
        ignore_invariant_chars = c == '-';
    } else {
        int v = read_option_value(keep_uninfos_up);
        release_if_changed(v != keep_uninfos_up);
        keep_uninfos_up = v;
    }
    print_strings(ignore_invariant_chars ? "I" : "Not i",
                  "gnoring cost of invariant dependent characters\n");
    print_strings(keep_uninfos_up ? "Not u" : "U", "sing unique nonadditive states at HTUs");
    if (keep_uninfos_up == 2)
        print_strings(", and combining with\nstates in taxa with other uninformative states (if "
                      "any)");
    print_newline();
    if (keep_uninfos_up == 1)
        print_strings("   N.B. with 3 or fewer characters depending on the same primary,\n   this "
                      "does not affect tree scores, but may prevent ZEM from\n   finding some MP "
                      "reconstructions. With 4 or more dependent\n   applicable characters, it "
                      "may also overestimate scores.\n");
    else if (keep_uninfos_up == 2)
        print_strings("   N.B. this should not affect tree scores, but may prevent\n   ZEM from "
                      "finding some MP reconstructions.\n");
}

// "xlinks|2": every unobserved applicable that fits its complex gets a state of its own in
// the matrix. The top state of a cell stays free: it is the inapplicable bit of complexes.
void convert_unobserved_applicables(const std::vector<uint8_t>& sel) {
    // The caller has already set auto_correct_unobs_applics to 0, so releasing here makes the
    // packing below run under that setting rather than reuse complexes recoded with new states.
    release_link_packing();
    if (!ram_tag_holds_lock(&opttag) && !ram_tag_holds_lock(&schtag)) pack_complexes_unlocked();
    if (!inappnucs) {
        print_strings("No rules for character dependences established!\n");
        return;
    }
    struct new_state {
        int t, c;
        uint32_t bit;
    };
    // New states are gathered here and written after the loops, so each fit is tested against the
    // original cells and not against states assigned along the way.
    std::vector<new_state> news;
    // With celldim 1 the limit is 7: bits 0 to 6 can be given out and bit 7 stays free.
    const int limit = 8 * celldim - 1;
    int left_missing = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        for (int m = 0; m < x.num_members; ++m) {
            int c = x.member_list[m];
            const char_code_rec& cc = charcodes[c];
            if (cc.additive || cc.sankoff || !sel[static_cast<size_t>(c)]) continue;
            bool makes_inapp = false;
            // Only a character with at least one rule whose allowed field is zero goes on.
            for (int d = 0; d < LinkList[c].count; ++d)
                if (!LinkList[c].defs[d].allowed) makes_inapp = true;
            // An empty states_present must be skipped: countr_zero would give 32, and shifting a
            // 32-bit value by 32 is undefined.
            if (!makes_inapp || !cc.states_present) continue;
            // The lowest state present serves as a probe for an applicable entry; states_present
            // 0b0110 gives 0b0010.
            uint32_t s0 = 1u << std::countr_zero(cc.states_present);
            // Each fitting taxon takes the next free bit. With 3 states, the first gets bit 3
            // (value 8) and the second bit 4 (value 16), so no two share a new state.
            int next = static_cast<int>(cc.num_states);
            for (int t = 0; t < nt; ++t) {
                uint32_t cell = cell_at(t, c);
                // Only cells holding all the bits of INAPPSET are candidates; anything narrower is
                // an observation and stays.
                if ((cell & INAPPSET) != INAPPSET) continue;
                set_cell_at(t, c, s0);
                if (taxon_fits_complex(k, t, c)) {
                    // With celldim 1 and 6 states, the first fitting taxon gets bit 6; next is
                    // then 7, so later ones are counted as left missing.
                    if (next < limit)
                        news.push_back({t, c, 1u << next++});
                    else
                        ++left_missing;
                }
                // Restored whether or not the probe fitted, because later tests read this cell.
                set_cell_at(t, c, cell);
            }
        }
    }
    for (const new_state& n : news) set_cell_at(n.t, n.c, n.bit);
    if (left_missing)
        print_formatted("%i unobserved applicable entr%s left missing (no room for more states "
                        "in the matrix cells)\n",
                        left_missing, left_missing == 1 ? "y" : "ies");
    // The matrix has changed, so the complexes packed from the old cells are released before the
    // step limits are recalculated.
    release_link_packing();
    ccodetag = 0;
    calc_minmax_steps();
}

void unobserved_options() {
    // Without a number the current mode is kept. Values other than 0 and 2 take the path of mode
    // 1.
    int v = read_option_value(auto_correct_unobs_applics);
    if (v == 0) {
        // The complexes in force were recoded with new states for the unobserved applicables.
        release_if_changed(auto_correct_unobs_applics != 0);
        auto_correct_unobs_applics = 0;
        print_strings("Assuming unobserved applicables have an existing state (=homoplasy)\n");
        return;
    }
    if (v == 2) {
        print_strings("Changing unobserved applicable entries to new states\n");
        auto_correct_unobs_applics = 0;
        // All characters are selected by default; a list after "=" narrows the selection to those
        // listed.
        std::vector<uint8_t> sel(static_cast<size_t>(nc) + 1, 1);
        if (peek_nonblank() == '=') {
            gtch();
            std::vector<uint8_t> listed(static_cast<size_t>(nc) + 1, 0);
            if (parse_scope_list(listed.data(), 0, nc, "character", charnames))
                for (int c = 0; c < nc; ++c)
                    sel[static_cast<size_t>(c)] = listed[static_cast<size_t>(c)] == SCOPE_LISTED;
        }
        convert_unobserved_applicables(sel);
        return;
    }
    // Remembered before the assignment, for the test at the end of the function.
    bool changed = auto_correct_unobs_applics != 1;
    auto_correct_unobs_applics = 1;
    print_strings("Assuming unobserved applicables have a new state (=no homoplasy)\n");
    if (peek_nonblank() == '=') {
        gtch();
        // The marks live in the link tables, made only when a data set is read with links on.
        if (!add_state_to_unobsapp)
            error_exit("Characters can be listed only for data read with links enabled\n(use "
                       "\"xlinks=\" before reading the dataset)");
        if (peek_nonblank() == ';') {
            std::vector<int32_t> marks(static_cast<size_t>(nc) + 1);
            for (int c = 0; c < nc; ++c)
                marks[static_cast<size_t>(c)] =
                    (add_state_to_unobsapp[c] & 1) ? TABLE_X : TABLE_EMPTY;
            std::snprintf(tabletitle, sizeof tabletitle,
                          "Character(s) with unobserved applicables interpretable as new state");
            printable(0, nc, marks.data());
            return;
        }
        release_link_packing();
        std::vector<uint8_t> listed(static_cast<size_t>(nc) + 1, 0);
        parse_scope_list(listed.data(), 0, nc, "character", charnames);
        for (int c = 0; c < nc; ++c) {
            // The mark is bit 0 alone; the other bits are preserved, and characters not named in
            // the list keep their present mark.
            if (listed[static_cast<size_t>(c)] == SCOPE_LISTED) add_state_to_unobsapp[c] |= 1;
            if (listed[static_cast<size_t>(c)] == SCOPE_REMOVED) add_state_to_unobsapp[c] &= 0xFE;
        }
        return;
    }
    // All characters are marked only on entering this mode, so repeating "xlinks|1" does not undo
    // marks edited one by one.
    if (changed && xlinks_allowed && add_state_to_unobsapp) {
        release_link_packing();
        for (int c = 0; c < nc; ++c) add_state_to_unobsapp[c] |= 1;
    }
}

}  // namespace

// A value equal to MAX_LINK_COST passes; only the upper bound is tested.
void check_link_cost(int value) {
    if (value > MAX_LINK_COST)
        error_printf("Costs, penalties and limits of links cannot be above %i", MAX_LINK_COST);
}

// xlinks [=N[+|-]] ;   xlinks [= | ] | [ | - list | * | : | < | > | + | &N | @N | |N] ... ;
void cmd_xlinks() {
    if (iterating_nuc_recs >= 0)
        error_exit("Cannot run \"xlinks\" command when iterating reconstructions!");
    int c = peek_nonblank();
    // Before data are read "=" sets the limit of links; afterwards the same sign reaches
    // single_level_options through the switch.
    if (!datatag && c == '=') {
        enable_before_data();
        return;
    }
    switch (c) {
    case ';':
        print_link_status();
        if (xlinks_allowed) print_penalty_mode();
        return;
    case '=':
        single_level_options();
        return;
    case ']':
        gtch();
        set_disabled(1);
        return;
    case '[':
        gtch();
        set_disabled(0);
        return;
    case '-':
        gtch();
        release_link_packing();
        links_unlink(1);
        scan_link_types();
        return;
    case '*':
        gtch();
        read_serial_homologs();
        warn_some_vodu_error = warnd_trianineq = 0;
        return;
    case ':':
        gtch();
        mark_chars_stale();
        read_complex_user_costs();
        warn_some_vodu_error = warnd_trianineq = 0;
        return;
    case '<':
    case '>':
    case '+':
        gtch();
        release_link_packing();
        penalty_handling = c == '<' ? 0 : c == '>' ? 2 : 1;
        print_penalty_mode();
        warnd_trianineq = 0;
        return;
    case '&': {
        gtch();
        int v = read_option_value(compact_recoding);
        // Reduces any nonzero number to 1 before the comparison, so "&5" with the option already
        // on keeps the packing.
        v = v != 0;
        release_if_changed(v != compact_recoding);
        compact_recoding = v;
        print_strings(v ? "When recoding, trying to compact number of states\n"
                        : "When recoding, enumerating all state combinations\n");
        return;
    }
    case '@':
        gtch();
        uninformative_options();
        return;
    case '|':
        gtch();
        if (!datatag) require_data("converting unobserved applicables");
        unobserved_options();
        return;
    default:
        // The character was only peeked at, so read_links still receives the definition from its
        // start.
        read_definitions(0);
        return;
    }
}

}  // namespace zem
