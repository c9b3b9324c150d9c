// Terminals against the rules of complexes: the test of a terminal against a recoded state,
// the listing of terminals that fit no legal combination, their random repair, and the check
// that prepares the per-node tables before complexes are scored on whole trees.
#include "data/data.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "links/xlik_tables.h"
#include "engine/packed.h"
#include "engine/engine.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

// A request for repair: list_rule_violations then marks violators without printing them, and
// stop_on_violations repairs instead of stopping. check_before_optimization clears it, so a
// request lasts for one check. That function prepares scoring on whole trees, while
// check_rules_before_search prepares a search, which does not repair.
int autofix_rule_violations = 0;
// Tells whether the heading of the current listing is already printed; stop_on_violations resets
// it, so that several complexes share one heading.
int reporviols = 0;

namespace {

// Bits outside INAPPSET make no difference to the answer.
bool holds_every_applicable(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The member holding character h in complex k, or -1.
int member_holding(const xnuc_rec& x, int h) {
    for (int m = 0; m < x.num_members; ++m)
        if (x.member_list[m] == h) return m;
    return -1;
}

// The listing's (and the repair's) test of member m of terminal t against recoded state s.
bool member_fits_for_listing(const xnuc_rec& x, int t, int s, int m) {
    // The code decides the test: a plain state must be among those in the cell, an inapplicable
    // one needs a cell open to every applicable state, and a reference is checked through the
    // character it points to.
    const int32_t code = x.member_states[s][m];
    uint32_t cell = cell_at(t, x.member_list[m]);
    // A cell with just the applicable states is treated as missing, so it fits any plain state.
    if (cell == INAPPSET) cell = MISSING;
    if (code <= -3) {
        // Code -9 points to character 6. That character must itself be open to every applicable
        // state, because the state it has in s is looked for in the cell of member m instead.
        const int h = -3 - code;
        const int hm = member_holding(x, h);
        if (hm < 0 || !holds_every_applicable(cell_at(t, h))) return false;
        const int32_t y = x.member_states[s][hm];
        // When the character pointed to has no state in s, nothing is asked of this cell.
        return y < 0 || ((cell >> (y & 31)) & 1u);
    }
    if (code < 0) return holds_every_applicable(cell);
    return (cell >> ((code & 0x3FFFFFF) % 32)) & 1u;
}

// Zero means that the terminal fits. Above zero it is the distance by which the listing and the
// repair choose the nearest recoded states.
int failing_members(const xnuc_rec& x, int t, int s) {
    int n = 0;
    for (int m = 0; m < x.num_members; ++m)
        if (!member_fits_for_listing(x, t, s, m)) ++n;
    return n;
}

bool complex_has_ambiguous_member(const xnuc_rec& x) {
    if (!have_ambaln || !antiambaln) return false;
    // antiambaln holds three entries per character; a first entry of 0 or more marks a member of a
    // set.
    for (int m = 0; m < x.num_members; ++m)
        if (antiambaln[3 * x.member_list[m]] >= 0) return true;
    return false;
}

// The changes one recoded state needs in terminal t, as "c:s;c:-".
void print_changes_needed(const xnuc_rec& x, int t, int s) {
    bool first = true;
    for (int m = 0; m < x.num_members; ++m) {
        if (member_fits_for_listing(x, t, s, m)) continue;
        const int32_t code = x.member_states[s][m];
        char item[48];
        // References are negative too, so they are also printed as "-".
        if (code < 0)
            std::snprintf(item, sizeof item, "%s%i:-", first ? "" : ";", x.member_list[m]);
        else
            std::snprintf(item, sizeof item, "%s%i:%i", first ? "" : ";", x.member_list[m],
                          code & 0x3FFFFFF);
        print_strings(item);
        first = false;
    }
}

// The failing members of state s with their states, to tell repeated lists apart.
std::vector<int32_t> change_signature(const xnuc_rec& x, int t, int s) {
    // Pairs of member and state, with all negative codes made -1 because they print alike. Member
    // 1 failing on state 2 and member 3 on an inapplicable give 1, 2, 3, -1. Recoded states that
    // differ only in members that already fit give equal lists.
    std::vector<int32_t> sig;
    for (int m = 0; m < x.num_members; ++m)
        if (!member_fits_for_listing(x, t, s, m)) {
            sig.push_back(m);
            sig.push_back(x.member_states[s][m] < 0 ? -1 : x.member_states[s][m]);
        }
    return sig;
}

void print_violation_row(int k, int t) {
    const xnuc_rec& x = xnuc[k];
    const char* name = taxname && taxname[t] ? taxname[t] : "";
    // Without status reports the row names just the complex and the terminal, and the search for
    // the smallest changes is skipped.
    if (!report_status) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "  %4i    %4i %s", k, t, name);
        print_strings(aprinbuf);
        print_newline();
        return;
    }
    std::snprintf(aprinbuf, sizeof aprinbuf, "  %4i    %4i %-20.20s", k, t, name);
    print_strings(aprinbuf);
    std::vector<int> kept;
    std::vector<std::vector<int32_t>> sigs;
    int best = 10000;
    for (int s = 0; s < x.num_states; ++s) {
        int n = failing_members(x, t, s);
        // States needing more changes than the best so far are dropped before their signature is
        // built.
        if (n > best) continue;
        std::vector<int32_t> sig = change_signature(x, t, s);
        // A new minimum discards what was kept. Failing counts of 3, 2, 2 leave the second and
        // third states, or only the second if both need the same changes.
        if (n < best) {
            best = n;
            kept.clear();
            sigs.clear();
        } else {
            bool seen = false;
            for (const auto& g : sigs) seen = seen || g == sig;
            if (seen) continue;
        }
        kept.push_back(s);
        sigs.push_back(std::move(sig));
    }
    // With sets of ambiguous homology one of the kept states is drawn as an example instead of
    // listing them all.
    if (complex_has_ambiguous_member(x) && !kept.empty()) {
        print_strings("e.g. ");
        print_changes_needed(x, t, kept[static_cast<size_t>(std::rand()) % kept.size()]);
    } else {
        for (size_t i = 0; i < kept.size(); ++i) {
            if (i) print_strings("; or ");
            print_changes_needed(x, t, kept[i]);
        }
    }
    print_newline();
}

// Headings are printed when the first change turns up, so complexes and terminals that need none
// leave no trace. The complex flag lives across terminals in fix_rule_violations, while the taxon
// flag starts anew for each terminal.
void print_rule_fix_head(int k, bool* complex_started, bool* taxon_started, int t) {
    if (!*complex_started) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "\nComplex %i:\n   ", k);
        print_strings(aprinbuf);
        *complex_started = true;
    }
    if (!*taxon_started) {
        const char* name = taxname && taxname[t] ? taxname[t] : "";
        int width = static_cast<int>(std::strlen(name));
        if (max_namesize_on_output > 0 && max_namesize_on_output < width)
            width = max_namesize_on_output;
        // Pads the name to 20 columns and cuts it at width, so a limit above 20 still lets a
        // longer name through.
        std::snprintf(aprinbuf, sizeof aprinbuf, "  %20.*s ", width, name);
        print_strings(aprinbuf);
        *taxon_started = true;
    } else {
        print_strings(", ");
    }
}

void print_rule_fix_entry(int k, bool* complex_started, bool* taxon_started, int t, int c,
                          int state) {
    // The flags are left alone here too, since no heading has been printed.
    if (!report_status) return;
    print_rule_fix_head(k, complex_started, taxon_started, t);
    if (state < 0)
        std::snprintf(aprinbuf, sizeof aprinbuf, "%i:?", c);
    else
        std::snprintf(aprinbuf, sizeof aprinbuf, "%i:%i", c, state);
    print_strings(aprinbuf);
}

void print_rule_fix_missing(int k, bool* complex_started, bool* taxon_started, int t, int c) {
    print_rule_fix_entry(k, complex_started, taxon_started, t, c, -1);
}

// Makes the cells of terminal t fit recoded state s; true when something changed.
bool repair_terminal(int k, int t, int s, bool* complex_started) {
    // Writes into the matrix itself, member by member, following the code each has in s. Printing
    // goes through the entry helpers, so the result does not depend on report_status.
    const xnuc_rec& x = xnuc[k];
    bool taxon_started = false, changed = false;
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        const int32_t code = x.member_states[s][m];
        const uint32_t cell = cell_at(t, c);
        // A member coded -2 takes no state of its own, so its cell must be left open; one that
        // already is stays as it was.
        if (code == -2) {
            if (!holds_every_applicable(cell)) {
                set_cell_at(t, c, MISSING);
                print_rule_fix_missing(k, complex_started, &taxon_started, t, c);
                changed = true;
            }
            continue;
        }
        if (code <= -3) {
            // A reference moves the state from character h to c. For code -8 with character 5 in
            // state 2, the cell of 5 becomes missing and that of c becomes 1 << 2 = 4, unless it
            // already allows state 2. If h stands earlier in the member list, this replaces what
            // its own turn wrote.
            const int h = -3 - code;
            if (!holds_every_applicable(cell_at(t, h))) {
                set_cell_at(t, h, MISSING);
                print_rule_fix_missing(k, complex_started, &taxon_started, t, h);
                changed = true;
            }
            const int hm = member_holding(x, h);
            const int32_t y = hm >= 0 ? x.member_states[s][hm] : -1;
            if (y < 0) {
                if (!holds_every_applicable(cell)) {
                    set_cell_at(t, c, MISSING);
                    print_rule_fix_missing(k, complex_started, &taxon_started, t, c);
                    changed = true;
                }
            } else if (!((cell >> (y & 31)) & 1u)) {
                set_cell_at(t, c, 1u << (y & 31));
                print_rule_fix_entry(k, complex_started, &taxon_started, t, c, y & 31);
                changed = true;
            }
            continue;
        }
        // The cell is set to exactly this state, even if it allowed the state among others: a cell
        // of 6, states 1 and 2, becomes 2 for code 1. An inapplicable member becomes missing.
        const uint32_t target = code < 0 ? MISSING : 1u << ((code & 0x3FFFFFF) % 32);
        if (cell != target) {
            set_cell_at(t, c, target);
            print_rule_fix_entry(k, complex_started, &taxon_started, t, c,
                                 code < 0 ? -1 : (code & 0x3FFFFFF) % 32);
            changed = true;
        }
    }
    // Ends the terminal's line, which exists only if some change was printed.
    if (changed && report_status) print_strings("\n   ");
    return changed;
}

// Needs the complexes already packed, since the sizes come from their numbers of states. The
// tables lie at the low end of the arena.
void allocate_whole_tree_tables() {
    int smax = 1;
    // The scratch lists are shared by all complexes, so they are sized for the one with most
    // states.
    for (int k = 0; k < inappnucs; ++k) smax = std::max(smax, xnuc[k].num_states);
    nucisdone = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(inappnucs));
    xcost_matrix = ram_low_array<int32_t**>(static_cast<uint64_t>(inappnucs));
    xmatrix = ram_low_array<uint32_t**>(static_cast<uint64_t>(inappnucs));
    for (int k = 0; k < inappnucs; ++k) {
        const int S = std::max(xnuc[k].num_states, 1);
        xcost_matrix[k] = ram_rows_of<int32_t>(nodz, S);
        // One bit per state, rounded up to whole words: 40 states take (40 + 31) / 32 = 2. The
        // bits are ORed in later, so the rows have to start at zero.
        xmatrix[k] = ram_rows_of<uint32_t>(nodz, (S + 31) / 32, true);
    }
    list_optstates = ram_low_array<int32_t>(static_cast<uint64_t>(smax));
    bufrootcosts = ram_low_array<int32_t>(static_cast<uint64_t>(smax));
    tmpupcosts = ram_low_array<int32_t>(static_cast<uint64_t>(smax));
    nuc_nod_values = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    char_nod_values = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    homo_count_per_state = ram_low_array<int32_t>(8 * static_cast<uint64_t>(celldim));
}

void refuse_iw_settings() {
    // Nothing here is refused unless implied weighting is on.
    if (!dovodu) return;
    if (userdef_weighting_func)
        error_exit("\nCannot do implied weights for linked characters\nwith a user-defined "
                   "weighting function.\nUnlink characters, or use standard weighting "
                   "function\n");
    if (doautowt && xlinks_allowed && !disable_existing_links)
        links_option_guard("auto-weighted optimization is");
}

// Lists the violators of every complex; stops with the violation message unless a repair is
// requested (then repairs).
void stop_on_violations(bool repair_allowed) {
    reporviols = 0;
    // Counts complexes with at least one violator, not terminals.
    int failing = 0;
    for (int k = 0; k < inappnucs; ++k)
        if (!list_rule_violations(k, 0)) ++failing;
    if (!failing) return;
    // Both are needed: the caller must permit changes to the matrix and the user must have asked
    // for them. After the repair control returns as if no violation had been found.
    if (repair_allowed && autofix_rule_violations) {
        fix_rule_violations();
        return;
    }
    if (report_status) {
        print_strings("  -----------------------------------------", "----------------");
        print_newline();
    }
    std::snprintf(junkstr, 10000,
                  "\nCannot optimize trees if some terminals violate rules; the\ncurrent rules "
                  "are violated for %i complex(es). To fix this,\nyou can (a) change the entries "
                  "for the offending terminals\nso that they obey the rules you created; (b) "
                  "change the rules\nso that all terminals fulfill them; or (c) deactivate the\n"
                  "characters with the offending combinations.\n\nAlternatively, you can fix the "
                  "matrix using \"vlinks|;\" --but\nthis will randomly select some character "
                  "combination that \nfulfills the current rules, for each offending terminal.\n",
                  failing);
    error_exit(junkstr);
}

// Gives each complex one concavity for all its members. The two arguments are for complexes that
// have no members or whose first member has an entry of 0 or more in xdovodu_isinset_user. Their
// values differ between whole-tree scoring and searches.
void set_complex_concavities(double none_k, double none_ratio) {
    const bool several = dovodu && xdovodu_stat && multik_is_on && multik_userk;
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        // Without concavities per character all complexes take the common one, and the ratio of 1
        // leaves their weight as it is.
        if (!several) {
            x.nuc_concavity = konk;
            x.nuc_concavity_ratio = 1.0;
            continue;
        }
        const int first = x.num_members ? x.member_list[0] : -1;
        if (first < 0 || (xdovodu_isinset_user && xdovodu_isinset_user[first] >= 0)) {
            x.nuc_concavity = none_k;
            x.nuc_concavity_ratio = none_ratio;
            continue;
        }
        // A member without a concavity of its own (unset, inactive, or of weight 0 as the
        // ratchet leaves some) is weighted by the common one, as everywhere else.
        auto own_k = [](int c) { return multik_userk[c] > 0 ? multik_userk[c] : konk; };
        const double kk = own_k(first);
        // The members are scored as one recoded character, so there is no place for different
        // concavities; a mismatch stops the program.
        for (int m = 1; m < x.num_members; ++m)
            if (own_k(x.member_list[m]) != kk)
                error_exit("\nWith user-specified concavities, all the characters\nin a complex "
                           "must have the same concavity.\n");
        x.nuc_concavity = kk;
        // Scales by the cost of a first extra step under each concavity: with konk 3 and kk 7 it
        // is (1/4) / (1/8) = 2.
        x.nuc_concavity_ratio = (1 / (konk + 1)) / (1 / (kk + 1));
    }
}

}  // namespace

// This test decides which recoded states a terminal may take when trees are scored. Unlike the
// listing's test, it handles sets of ambiguous homology and unobserved applicables only when those
// are in use.
bool terminal_fits_nuc_state(int k, int t, int s) {
    const xnuc_rec& x = xnuc[k];
    for (int m = 0; m < x.num_members; ++m) {
        const int32_t code = x.member_states[s][m];
        const int c = x.member_list[m];
        const uint32_t cell = cell_at(t, c);
        if (have_ambaln && code >= -1) {
            bool taken = false;
            // Looks among the later members for one that points to c. If there is one, it carries
            // c's state, so c's own cell must be open to every applicable state and its code is
            // not tested.
            for (int q = m + 1; q < x.num_members && !taken; ++q)
                taken = x.member_states[s][q] == -3 - c;
            if (taken) {
                if (!holds_every_applicable(cell)) return false;
                continue;
            }
        }
        if (have_ambaln && code <= -2) {
            if (code == -2) {
                if (!holds_every_applicable(cell)) return false;
                continue;
            }
            const int hm = member_holding(x, -3 - code);
            const int32_t y = hm >= 0 ? x.member_states[s][hm] : -1;
            // The cell must allow the state of the character pointed to, or be fully open when
            // that character has no state. Code -12 with character 9 in state 3 asks for bit 3.
            if (y >= 0 ? !((cell >> (y & 31)) & 1u) : !holds_every_applicable(cell)) return false;
            continue;
        }
        // A cell with a recorded unobserved applicable fits only that very state, so the bits of
        // the cell are not consulted.
        if (auto_correct_unobs_applics && unobsapps && unobsapps[t][c]) {
            if (code < 0 || (code & 0x3FFFFFF) != unobsapps[t][c]) return false;
            continue;
        }
        if (code < 0) {
            if (!holds_every_applicable(cell)) return false;
        } else if (!((cell >> ((code & 0x3FFFFFF) % 32)) & 1u)) {
            return false;
        }
    }
    return true;
}

int taxon_has_nuc_state(int k, int t, int s) {
    if (s < 0 || s >= xnuc[k].num_states) return 0;
    // Uses the packed bits once the tables exist, so they must have been filled by then; before
    // that the cells are tested directly.
    if (xmatrix && xmatrix[k]) return (xmatrix[k][t][s >> 5] >> (s & 31)) & 1u;
    return terminal_fits_nuc_state(k, t, s);
}

// Returns 1 when every active terminal fits at least one recoded state, otherwise 0. Complexes
// without states therefore fail for any active terminal.
int list_rule_violations(int k, uint32_t group_bits) {
    const xnuc_rec& x = xnuc[k];
    int ok = 1;
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        bool fits = false;
        for (int s = 0; s < x.num_states && !fits; ++s) fits = failing_members(x, t, s) == 0;
        if (fits) continue;
        ok = 0;
        // Violators are added to the groups in group_bits, keeping the groups they already had.
        // The value 0 adds none.
        if (taxgroup) taxgroup[t] |= group_bits;
        if (autofix_rule_violations) continue;
        // Output is switched back on, so that the listing is seen even if the run was silent.
        silent = 0;
        if (!reporviols) {
            reporviols = 1;
            print_strings("\nIllegal state combinations found in some terminals:\n\n");
            print_strings(report_status
                              ? "   Complex     Taxon               Changes needed (minimal)\n"
                                "  ---------------------------------------------------------\n"
                              : "   Complex     Taxon \n"
                                "  -----------------------------------------\n");
        }
        print_violation_row(k, t);
    }
    return ok;
}

// Moves each offending terminal to one of its nearest recoded states, drawn at random among ties.
// Unlike the listing, it also goes through inactive terminals. The result is the number of
// complexes changed, not of terminals.
int fix_rule_violations() {
    int repaired = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        std::vector<int> best_states;
        bool complex_started = false, changed = false;
        for (int t = 0; t < nt; ++t) {
            int best = 1000000;
            best_states.clear();
            for (int s = 0; s < x.num_states; ++s) {
                int n = failing_members(x, t, s);
                if (n < best) {
                    best = n;
                    best_states.clear();
                }
                // Also runs right after a new minimum, so the state that set it is included.
                // Failing counts of 2, 1, 1 leave states 1 and 2 to draw from.
                if (n == best) best_states.push_back(s);
            }
            // A count of 0 means that the terminal already fits. The list is empty when the
            // complex has no states.
            if (!best || best_states.empty()) continue;
            int s = best_states[static_cast<size_t>(std::rand()) % best_states.size()];
            if (repair_terminal(k, t, s, &complex_started)) changed = true;
        }
        if (changed) ++repaired;
    }
    // The summary is for runs without status reports, since otherwise each change has been printed
    // already.
    if (repaired && !report_status) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Fixed %i of %i complexes (arbitrarily chose legitimate combinations)\n",
                      repaired, inappnucs);
        print_strings(aprinbuf);
    } else if (!repaired) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "All %i complexes are fine (i.e. legitimate combinations only)\n",
                      inappnucs);
        print_strings(aprinbuf);
    }
    return repaired;
}

// The order matters: the tables must exist before they are filled, and any repair must come before
// the terminals are tested, or their rows would describe the cells as they were.
void check_before_optimization() {
    refuse_iw_settings();
    allocate_whole_tree_tables();
    // A requested repair overrides skip_trian_check, since the violators must be found to be
    // repaired.
    if (!skip_trian_check || autofix_rule_violations) stop_on_violations(true);
    autofix_rule_violations = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        for (int t = 0; t < nt; ++t)
            for (int s = 0; s < x.num_states; ++s) {
                const bool fits = terminal_fits_nuc_state(k, t, s);
                // A terminal costs nothing in a state that it fits and is barred from the others.
                // The bits in xmatrix record the same answer for taxon_has_nuc_state and
                // terminal_nuc_options.
                xcost_matrix[k][t][s] = fits ? 0 : NUC_IMPOSSIBLE;
                if (fits) xmatrix[k][t][s >> 5] |= 1u << (s & 31);
            }
    }
    if (pack_for_xlik) xlik_fill_terminals();
    set_complex_concavities(konk, 1.0);
}

int check_search_complex_rules() {
    // Cleared before any early return, so that complexes of an earlier call cannot be taken for
    // current ones.
    inappnucs = 0;
    nuc_drop_search_tables();
    if (!xlinks_allowed || disable_existing_links || !LinkList) return 0;
    must_chk_triang = 1;
    pack_for_a_search = 1;
    // The top bit of a cell of celldim bytes stands for the inapplicable: bit 15 for 2 bytes, bit
    // 31 for 4.
    inapstate_is = 1u << (8 * celldim - 1);
    pack_complexes_driver();
    if (!inappnucs) return 0;
    refuse_iw_settings();
    // Passing false means that the matrix is not changed on the way to a search; a violation stops
    // it even when a repair was requested.
    stop_on_violations(false);
    total_xtomin = 0;
    have_asym_nuclei = 0;
    // Sums the steps of new states over all complexes, and notes whether at least one is
    // directional and needs the root bookkeeping set up by check_rules_before_search.
    for (int k = 0; k < inappnucs; ++k) {
        total_xtomin += xnuc[k].new_state_steps;
        if (xnuc[k].root_flag) have_asym_nuclei = 1;
    }
    return inappnucs;
}

void check_rules_before_search() {
    // The result is 0 when links are off or no complex was formed, and then none of the tables
    // below are needed.
    if (!check_search_complex_rules()) return;
    nuc_alloc_search_tables(nodz, ntax, maxclustnum, backfrompack);
    // Here complexes without a concavity of their own get -1 and a ratio of 0, not the common
    // values used on whole trees.
    set_complex_concavities(-1.0, 0.0);
    // The re-rooting bookkeeping that the engine keeps only for its own directional Sankoff
    // characters serves the directional complexes too.
    if (have_asym_nuclei && !have_asymmetric) {
        const uint64_t h = static_cast<uint64_t>(hinod);
        cliclalist = ram_low_array_zero<int32_t>(h);
        root_change_cost = ram_low_array_zero<double>(h);
        cluster_root_change_cost =
            ram_low_array_zero<double>(static_cast<uint64_t>(std::max(maxclustnum, 1)));
        if (dovodu) {
            const int nsc = num_sankoff_chars + 1;
            numpistbas = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nsc));
            numpistclust = ram_rows_of<int32_t>(std::max(maxclustnum, 1), nsc, true);
            lookdn_indcost = ram_rows_of<int32_t>(hinod, nsc, true);
            lookup_indcost = ram_rows_of<int32_t>(hinod, nsc, true);
        }
    }
    // Fusing under implied weighting keeps each subtree's steps per complex for two trees.
    if (dovodu && !disable_tfusing) {
        // Two tables of 4-byte counts make 8 bytes per complex and node, with two further columns
        // and 16 bytes as reserve. For 3 complexes and a hinod of 200 that is 5 * 200 * 8 + 16 =
        // 8016 bytes.
        const uint64_t need = (static_cast<uint64_t>(inappnucs) + 2) * static_cast<uint64_t>(hinod) * 8 + 16;
        if (ram_free_bytes() <= need) {
            // Lack of memory costs only the fusing: the user is warned and the search goes on.
            disable_tfusing = 1;
            warn_user("Tree-fusing under implied weights uses a lot of RAM\nNot enough RAM is "
                      "available: tree-fusing will be disabled!");
        } else {
            nucfuse_indsteps_a = ram_rows_of<int32_t>(hinod, inappnucs, true);
            nucfuse_indsteps_b = ram_rows_of<int32_t>(hinod, inappnucs, true);
        }
    }
    have_unpacked = 1;
}

// Tests the internal nodes of a tree against the rules, from the highest number down to the root.
// It returns 0 if some node fits no recoded state, and adds the complex's number to that node's
// label when labels are in use.
int check_htu_rules(int k, const int32_t* tree) {
    const xnuc_rec& x = xnuc[k];
    int ok = 1;
    for (int n = tree[nt] - 1; n >= nt; --n) {
        // An internal node without an ancestor is not in the tree; the root is the exception,
        // since its entry holds the end of the node numbers.
        if (n != nt && !tree[n]) continue;
        bool fits = false;
        for (int s = 0; s < x.num_states && !fits; ++s) {
            fits = true;
            for (int m = 0; m < x.num_members && fits; ++m) {
                const int32_t code = x.member_states[s][m];
                uint32_t cell = cell_at(n, x.member_list[m]);
                // An inapplicable member needs a cell equal to one of these two values, a new
                // state needs all the applicable bits, and a plain state only its own bit.
                if (code < 0)
                    fits = cell == INAPPSET || cell == MISSING;
                else if (code & NEW_STATE_BIT)
                    fits = (cell & INAPPSET) == INAPPSET;
                else
                    fits = ((cell == INAPPSET ? MISSING : cell) >> (code & 31)) & 1u;
            }
        }
        if (fits) continue;
        ok = 0;
        if (!nodmsg || !nodmsg[n]) continue;
        // The comma depends on whether the label already has text, so failures in complexes 3 and
        // 5 read "3,5".
        char item[24];
        std::snprintf(item, sizeof item, "%s%i", *nodmsg[n] ? "," : "", k);
        const size_t room = 2 * static_cast<size_t>(Namesize);
        const size_t used = std::strlen(nodmsg[n]);
        // The strict comparison leaves a byte for the terminator. A number that does not fit is
        // left out whole, but the result still reports the failure.
        if (used + std::strlen(item) < room) std::strcat(nodmsg[n], item);
    }
    return ok;
}

}  // namespace zem
