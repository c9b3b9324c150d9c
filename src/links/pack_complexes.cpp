// The packing of complexes: the driver and its checks, the packing of each complex (counting
// and storing passes of the enumeration, then its costs), and the small helpers the packing
// and the checks of terminals share. Prints only its warnings and refusals.
#include "data/costs.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/pack_internal.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "links/xlik_tables.h"
#include "search/schsup/search_frame.h"
#include "likelihood/likelihood.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace zem {

// Members of the complex being packed, in the order order_members gives them. That order must
// equal the complex's member_list, because positions in it serve as column numbers in
// member_states.
std::vector<int32_t> thisnuclis;
int inthisnuc = 0, now_handling_nuc = 0, curslev = 0, validcombs = 0;
// pack_one_complex sets these two as a pair: count_valid_combs_only is 1 for the counting pass,
// then 0 for the storing pass, and store_info_as_you_go goes from 0 to 1 between the two.
// validcombs starts from 0 in both passes.
int count_valid_combs_only = 0, store_info_as_you_go = 0, nuc_has_equal_chars = 0;
int first_alloc_pass = 0, num_penalized_cases = 0;
std::vector<int32_t> case_penalty;
// The rows lie in temporary high-end storage which pack_one_complex releases as it ends, so they
// may be read only while that complex is being packed.
uint8_t** penalties_in_comb = nullptr;
// Both are indexed by character number and sized nc, not by position in thisnuclis.
std::vector<uint8_t> isagoodinapp, nuc_assigned;
// Number of leading entries of thisnuclis that come from sets of ambiguous homology; 0 when the
// complex has none.
int ambaln_level_ends_at = 0;

int pack_for_a_search = 0, permanent_storage = 0, must_chk_triang = 0;
int handle_unobs_applics = 0, record_possible_states = 0;
uint16_t** unobsapps = nullptr;
uint16_t* sumunobsapps = nullptr;
uint32_t inapstate_is = 0x80;

namespace {

// Set when a rule with a start_exclusion is met, and read at the end of the driver to decide
// whether add_birth_steps has to run.
bool birth_states_noted = false;
// Never cleared again, so the warning on unequal settings is given at most once in a run of the
// program.
bool warned_homolog_settings = false;

// A definition compares characters when its condition contains one of the signs !, = or @. The
// condition on the sons is read only when there are sons.
bool definition_compares(const link_def_rec& ld) {
    return std::strpbrk(ld.cond, "!=@") || (ld.n_sons && std::strpbrk(ld.son_cond, "!=@"));
}

// A rule makes its character inapplicable when it allows no states, names no sons and has kind 0.
// One such rule among the definitions is enough.
bool has_inapp_rule(int c) {
    for (int d = 0; d < LinkList[c].count; ++d) {
        const link_def_rec& ld = LinkList[c].defs[d];
        if (!ld.kind && !ld.allowed && !ld.n_sons) return true;
    }
    return false;
}

// A superior character is worth a rule only if its condition splits the taxa with at least two on
// either side. With 10 taxa counted, 2 to 8 matches pass silently, while 0, 1, 9 or 10 bring the
// warning. The array warned keeps a character named by several rules from being reported twice.
void warn_superfluous_inapplicables() {
    std::vector<uint8_t> warned(static_cast<size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) {
        if (isinnuc[c] < 0) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.allowed || ld.n_sons || ld.kind) continue;
            for (int k = 0; k < ld.n_sup; ++k) {
                int s = ld.sup[k];
                uint32_t set = link_set_get(ld.sup_sets[k]);
                if (s < 0 || s >= nc || warned[static_cast<size_t>(s)] || !set) continue;
                int n = 0, m = 0;
                for (int t = 0; t < nt; ++t) {
                    if (pack_for_a_search && !taxact[t]) continue;
                    ++n;
                    uint32_t cell = cell_at(t, s);
                    // A cell with the whole of INAPPSET on would meet whatever set the rule names,
                    // so it must not count as a match.
                    if ((cell & INAPPSET) != INAPPSET && (cell & set)) ++m;
                }
                if (m > 1 && n - m > 1) continue;
                warned[static_cast<size_t>(s)] = 1;
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Nucleus %i, char. %i is in %i taxa...\ndefining dependent "
                              "characters as inapplicable is superfluous;\nslows down program, "
                              "but should not change the results",
                              isinnuc[c], s, n);
                warn_user(aprinbuf);
            }
        }
    }
}

// Characters of a later level of a set follow their base character: no rule may make them
// inapplicable.
void refuse_inapplicable_later_levels() {
    refresh_ambaln_marks();
    for (int c = 0; c < nc; ++c) {
        if (!ambaln_later_level(c) || !has_inapp_rule(c)) continue;
        char text[CMDNAME_SIZE + 300];
        std::snprintf(text, sizeof text,
                      "Characters that can be aligned to other characters (e.g. %s)\ncannot be "
                      "defined as inapplicable; in sets of ambiguous homology\nonly first level "
                      "characters can be inapplicable.\nSecond-level characters just follow "
                      "suit!",
                      link_char_name(c));
        error_exit(text);
    }
}

// The top bit of a cell is kept for inapstate_is, so a linked character may use one state less
// than the cell has bits: with a celldim of 1, 7 states pass and 8 are refused. Numbers outside 0
// to nc-1 are passed over.
void refuse_wide_character(int c) {
    if (c < 0 || c >= nc || static_cast<int>(charcodes[c].num_states) != 8 * celldim) return;
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "\nWith a matrix cell size of %i bytes (i.e. \"nstates %i\"),\ncharacters with "
                  "links can't have more than %i states\nCharacter %i has too many states for "
                  "links. Change \nscoring for char. %i, or use a larger \"nstates\" (if "
                  "possible).\n",
                  celldim, 8 * celldim, 8 * celldim - 1, c, c);
    error_exit(aprinbuf);
}

// Only characters that take part in a rule, as owner, superior or son, have their width checked;
// others may fill the cell. The birth flag is cleared first, so that it reflects the present rules
// and not those of an earlier packing.
void check_cell_width_and_births() {
    birth_states_noted = false;
    for (int c = 0; c < nc; ++c) {
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.start_exclusion) birth_states_noted = true;
            refuse_wide_character(c);
            for (int k = 0; k < ld.n_sup; ++k) refuse_wide_character(ld.sup[k]);
            for (int k = 0; k < ld.n_sons; ++k) refuse_wide_character(ld.sons[k]);
        }
    }
}

// A complex is scored as one unit, and value_at in nuc_onclip.cpp looks only at its first member
// to tell whether the weight is constant. Comparing the other members with the first is what makes
// that shortcut valid.
void check_weighting_sets() {
    if (!dovodu || !xdovodu_stat || !xdovodu_fixwt_user || !xdovodu_isinset_user) return;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        int first = x.member_list[0];
        for (int m = 1; m < x.num_members; ++m)
            if (xdovodu_fixwt_user[x.member_list[m]] != xdovodu_fixwt_user[first])
                error_exit("\nIf you use inapplicables and implied weighting with some characters "
                           "of\nconstant weights, a complex must comprise only characters with "
                           "fixed\nweights, or only with implied weights (i.e. can't mix "
                           "weighting methods).\n");
        for (int m = 1; m < x.num_members; ++m)
            if (xdovodu_isinset_user[x.member_list[m]] != xdovodu_isinset_user[first])
                error_exit(
                    "\nIf you use inapplicables and sets of uniform weights, all the\nlinked "
                    "characters in a complex must go to the same weighting set\n(i.e. can't "
                    "put some characters in a set, others in another set).\n");
    }
}

// Takes the lowest and highest state present as the range of the member. If states 1, 2 and 4 are
// present the mask is 10110 in binary: 1 trailing zero gives a minimum of 1, and 27 leading zeros
// give a maximum of 31 - 27 = 4. An empty mask is skipped, since it would give 32 and -1.
void record_member_state_ranges() {
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (isinnuc[c] < 0 || !cc.active || cc.continuous || cc.type == 16) continue;
        uint32_t present = member_present_states(c);
        if (!present) continue;
        cc.cont_min = std::countr_zero(present);
        cc.cont_max = 31 - std::countl_zero(present);
    }
}

// Lists the penalties member by member in the order of thisnuclis, so order_members must have run
// for this complex. Only rules of kind 0 which allow states and carry a penalty count.
int collect_penalized_cases() {
    case_penalty.clear();
    for (int c : thisnuclis)
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (!ld.kind && ld.penalty && ld.allowed) {
                if (pack_for_xlik)
                    error_exit("Sorry, penalties defined with \"<+P ... >\" cannot\nbe handled "
                               "with likelihood. Define alternative\npenalties with other options "
                               "and retry...");
                case_penalty.push_back(ld.penalty);
            }
        }
    return static_cast<int>(case_penalty.size());
}

// Tells whether a user-defined cost ties two members of this complex together. It compares isinnuc
// with now_handling_nuc, which must therefore be set to the complex in hand before the call.
bool user_costs_span_members() {
    for (int c : thisnuclis)
        for (int r = 0; r < numuscosdefs[c]; ++r) {
            const user_cost_rec& uc = nucusercosts[c][r];
            int in = 0;
            for (int e = 0; e < uc.n_entries; ++e)
                if (uc.entries[e].ch >= 0 && uc.entries[e].ch < nc &&
                    isinnuc[uc.entries[e].ch] == now_handling_nuc)
                    ++in;
            if (in >= 2) return true;
        }
    return false;
}

bool has_dynamic_links() {
    for (int c : thisnuclis)
        for (int d = 0; d < LinkList[c].count; ++d)
            if (LinkList[c].defs[d].kind & 7) return true;
    return false;
}

// Members that can be aligned with the first character of a base group must have its settings:
// weight, additivity, Sankoff type and costs.
bool same_settings(int a, int b) {
    const char_code_rec &x = charcodes[a], &y = charcodes[b];
    if (x.weight != y.weight || x.additive != y.additive || x.sankoff != y.sankoff) return false;
    // Costs are compared only for Sankoff characters; for others, equal weight and additivity
    // settle it. Both directions, i to j and j to i, are looked at, so asymmetric costs are told
    // apart too.
    if (!x.sankoff) return true;
    if (x.num_states != y.num_states) return false;
    for (int i = 0; i < static_cast<int>(x.num_states); ++i)
        for (int j = 0; j < static_cast<int>(x.num_states); ++j)
            if (cost_of(a, i, j) != cost_of(b, i, j)) return false;
    return true;
}

void check_homolog_settings(int k) {
    (void)k;
    // Compares the candidates of the later levels with the first character of every base group,
    // found at b * group_size: with groups of 3, members 0, 3, 6 and so on. The first mismatch
    // warns and ends the check.
    if (warned_homolog_settings || jaking) return;
    for (int p = 0; p < ambaln_level_ends_at; ++p) {
        const int c = thisnuclis[static_cast<size_t>(p)];
        const char_aln_status_rec& st = charalnstat[c];
        if (!st.first_mark) continue;
        const ambaln_set_rec& s = *ambalnlist[c];
        for (int l = 1; l < s.levels; ++l)
            for (int g = 0; g < s.groups[l]; ++g) {
                const int cand = st.candidates[l][g];
                for (int b = 0; b < s.groups[0]; ++b) {
                    const int base = s.members[0][b * s.group_size];
                    if (same_settings(cand, base)) continue;
                    warned_homolog_settings = true;
                    char first[CMDNAME_SIZE];
                    // Copied before link_char_name is called again for the base character, so that
                    // the message does not depend on the first result outliving the second call.
                    std::snprintf(first, sizeof first, "%s", link_char_name(cand));
                    std::snprintf(aprinbuf, sizeof aprinbuf,
                                  "Some characters, e.g. char. %s, that can\nbe homologized "
                                  "(=aligned) with others, e.g. char. %s,\ndo not have the exact "
                                  "same settings (weights, additivities,\nor costs) as the "
                                  "character that they can be homologized with.\nWhen a character "
                                  "is aligned with another, the settings for\nthe base character "
                                  "will be used. If possible, use the same\nsettings all across, "
                                  "for potentially homologous characters.\n",
                                  first, link_char_name(base));
                    warn_user(aprinbuf);
                    return;
                }
            }
    }
}

// Member order: the characters of the sets of ambiguous homology first (set by set, level
// by level, group by group), then the other members in ascending order.
void order_members(int k) {
    thisnuclis.clear();
    inthisnuc = 0;
    ambaln_level_ends_at = 0;
    nuc_has_ambaln = 0;
    have_ambaln = 0;
    for (int c = 0; c < nc && allow_ambaln && ambalnlist; ++c)
        if (isinnuc[c] == k && ambalnlist[c]) have_ambaln = 1;
    if (have_ambaln) {
        check_ambaln_groups(k);
        ambaln_level_ends_at = inthisnuc;
        check_homolog_settings(k);
    }
    // The members of homology sets are already in the list when have_ambaln is set, so they are
    // left out here; otherwise they would appear twice.
    for (int c = 0; c < nc; ++c)
        if (isinnuc[c] == k && !(have_ambaln && ambalnlist[c])) thisnuclis.push_back(c);
    inthisnuc = static_cast<int>(thisnuclis.size());
}

// Packs complex k: orders its members, counts the valid combinations, takes storage of that size,
// enumerates again to fill it, then builds the costs. skip_trian_check and the high-end mark are
// put back on both ways out, so a new early return must do the same.
void pack_one_complex(int k) {
    const int saved_skip = skip_trian_check;
    char* high = ram_high_mark();
    xnuc_rec& x = xnuc[k];
    isagoodinapp.assign(static_cast<size_t>(nc), 0);
    order_members(k);
    if (thisnuclis.empty()) error_exit("Unexpected error: A composite of a single character?");
    // Other tables are laid out by member_list, so an order that differs from it would attach the
    // states to the wrong characters; packing stops instead.
    if (inthisnuc != x.num_members ||
        !std::equal(thisnuclis.begin(), thisnuclis.end(), x.member_list))
        error_exit("Unexpected error: members of a complex out of order");
    now_handling_nuc = k;
    nuc_assigned.assign(static_cast<size_t>(nc), 0);
    for (int c : thisnuclis)
        if (!member_present_states(c) && !charcodes[c].num_states)
            isagoodinapp[static_cast<size_t>(c)] = 1;
    if (compact_recoding && !pack_for_xlik) compact_complex_links(k);
    curslev = 0;
    for (int c : thisnuclis)
        for (int d = 0; d < LinkList[c].count; ++d) LinkList[c].defs[d].check_memo = 0;
    num_penalized_cases = collect_penalized_cases();
    // Only penalties, user costs spanning several members, or rules with one of the three low bits
    // of kind set call for the triangle check; without them it is skipped for this complex.
    if (!num_penalized_cases && !user_costs_span_members() && !has_dynamic_links())
        skip_trian_check = 1;
    store_info_as_you_go = 0;
    penalties_in_comb = nullptr;
    nuc_has_equal_chars = complex_compares_chars(k);
    if (num_penalized_cases || permanent_storage) {
        validcombs = 0;
        count_valid_combs_only = 1;
        // Recording is switched off while combinations are only counted and put back for the
        // storing pass.
        int saved_record = record_possible_states;
        record_possible_states = 0;
        enumerate_complex_combinations();
        if (handle_unobs_applics || keep_uninfos_up) add_terminal_combinations();
        store_info_as_you_go = 1;
        record_possible_states = saved_record;
        if (pack_for_xlik && global_morphospace) check_dependences_nogstate(k);
        if (pack_for_xlik == 1 && !skip_the_storing) {
            now_handling_nuc = k;
            x.num_states = validcombs;
            check_dependences_nogstate(k);
            max_covariation = covariation_field(x.member_list[0]);
        }
        // When only the number of combinations is wanted, the work ends here with num_states set
        // and neither member_states nor costs built.
        if (skip_the_storing) {
            x.num_states = validcombs;
            skip_trian_check = saved_skip;
            ram_release_high(high);
            return;
        }
        // One row per combination the counting pass found, and one more for the candidates
        // the storing pass checks after the last of them.
        const int bytes = penalty_row_bytes();
        penalties_in_comb = ram_rows_high_of<uint8_t>(validcombs + 1, bytes);
        for (int r = 0; r <= validcombs; ++r) std::memset(penalties_in_comb[r], 0, bytes);
        // At least one row is taken even when no combination was found; the refusal for that case
        // comes only after the second pass.
        if (permanent_storage)
            x.member_states = ram_rows_of<int32_t>(validcombs ? validcombs : 1, inthisnuc);
    }
    // The storing pass must walk the same combinations as the counting pass, since the rows were
    // sized by the first count. Anything that changes which combinations are valid has to act on
    // both passes.
    count_valid_combs_only = 0;
    validcombs = 0;
    now_handling_nuc = k;
    enumerate_complex_combinations();
    if (handle_unobs_applics || keep_uninfos_up) add_terminal_combinations();
    x.num_states = validcombs;
    first_alloc_pass = 1;
    // Words of 32 bits needed for one bit per combination, rounded up: 32 combinations take 1
    // word, 33 take 2.
    x.num_words = (validcombs + 31) / 32;
    if (pack_for_xlik == 1 && validcombs && xbastab && xbastab[k]) init_member_state_sets(k);
    if (!validcombs)
        error_exit(
            "\nThe set of characters cannot possibly satisfy the rules given.\nPlease change "
            "your rules...");
    // Under automatic correction the first round only finds combinations, and its results are
    // discarded by the driver; costs are built in the second round, when handle_unobs_applics is
    // on.
    if (!(auto_correct_unobs_applics && !handle_unobs_applics) && permanent_storage) {
        // Costs are built at least once and again for as long as must_chk_triang stays set, which
        // is why pack_each_complex gives the flag its entry value before every complex.
        do build_complex_costs(k);
        while (must_chk_triang);
    }
    skip_trian_check = saved_skip;
    clear_progress_line();
    if (validcombs == 1)
        warn_user("\nWith a single valid combination, the set of characters\ndoes not influence "
                  "tree-choice. Are you sure of your rules?\n");
    ram_release_high(high);
}

// Packs the complexes in turn. Compaction works on the rule lists themselves, so the number of
// rules of each character is noted before and put back after the last complex.
void pack_each_complex() {
    const bool compaction = compact_recoding && !pack_for_xlik;
    if (compaction)
        for (int c = 0; c < nc; ++c)
            LinkList[c].saved_count = static_cast<uint8_t>(LinkList[c].count);
    const int entry_check = must_chk_triang;
    // The marks of the complex being packed describe the whole data again however the packing
    // ends (an error in one complex leaves no set marks of that complex behind).
    struct marks_back {
        int check;
        ~marks_back() {
            have_ambaln = have_some_ambaln ? 1 : 0;
            ambaln_level_ends_at = 0;
            must_chk_triang = check;
        }
    };
    const marks_back back{entry_check};
    for (int k = 0; k < inappnucs; ++k) {
        now_handling_nuc = k;
        if (skip_the_storing) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "Packing complex %i ", k);
            report_progress(k, inappnucs, aprinbuf);
        }
        must_chk_triang = entry_check;
        pack_one_complex(k);
    }
    if (compaction && datatag && xlinks_allowed)
        for (int c = 0; c < nc; ++c)
            LinkList[c].count = static_cast<int8_t>(LinkList[c].saved_count);
}

}  // namespace

bool char_counts_in_rules(int c) {
    return c >= 0 && c < nc && charcodes[c].active && charcodes[c].weight;
}

uint32_t member_present_states(int c) {
    // The check of terminals before a search packs ahead of the marking of uninformative
    // states: the states present then still hold them.
    if (pack_for_a_search && preserve_uninfos)
        return preserve_uninfos[c] | charcodes[c].states_present;
    return charcodes[c].states_present;
}

// A negative k looks through the rules of every character; otherwise only those of members of
// complex k count.
int complex_compares_chars(int k) {
    for (int c = 0; c < nc; ++c) {
        if (k >= 0 && isinnuc[c] != k) continue;
        for (int d = 0; d < LinkList[c].count; ++d)
            if (definition_compares(LinkList[c].defs[d])) return 1;
    }
    return 0;
}

// Returns 1 when the cells of taxon t agree with at least one stored combination of complex k.
// Without an inapplicability rule for c the answer is 1 at once; without stored combinations it is
// 0.
int taxon_fits_complex(int k, int t, int c) {
    const xnuc_rec& x = xnuc[k];
    if (!x.num_states || !x.member_states) return 0;
    if (!has_inapp_rule(c)) return 1;
    for (int r = 0; r < x.num_states; ++r) {
        bool fits = true;
        for (int m = 0; m < x.num_members && fits; ++m) {
            int32_t code = x.member_states[r][m];
            uint32_t cell = cell_at(t, x.member_list[m]);
            if (cell == INAPPSET) continue;
            // A code of 0 or more holds a state in its low 26 bits, taken modulo 32, and the cell
            // must include it: a cell of 0110 in binary fits state 2 but not state 3. A negative
            // code stands for no state and is met only by a missing entry.
            if (code >= 0)
                fits = (cell >> ((code & 0x3FFFFFF) % 32)) & 1u;
            else
                fits = cell == MISSING;
        }
        if (fits) return 1;
    }
    return 0;
}

// Raises the cost of going from a combination where the character has no state to one where it has
// a state of the rule's start_exclusion. With a weight of 2 and state 2 excluded, such a change to
// state 2 costs 2 more, while one to state 1 stays as it was.
void add_birth_steps() {
    for (int c = 0; c < nc; ++c) {
        int k = isinnuc[c];
        if (k < 0) continue;
        const xnuc_rec& x = xnuc[k];
        int pos = 0;
        while (pos < x.num_members && x.member_list[pos] != c) ++pos;
        for (int d = 0; d < LinkList[c].count; ++d) {
            uint32_t births = LinkList[c].defs[d].start_exclusion;
            if (!births) continue;
            for (int r = 0; r < x.num_states; ++r) {
                if (x.member_states[r][pos] >= 0) continue;
                for (int q = 0; q < x.num_states; ++q) {
                    int32_t code = x.member_states[q][pos];
                    // The weight is added to what the row holds, so running this twice on the same
                    // costs would charge the step twice.
                    if (code >= 0 && ((births >> ((code & 0x3FFFFFF) % 32)) & 1u))
                        x.cost_rows[r][q] += static_cast<int32_t>(charcodes[c].weight);
                }
            }
        }
    }
}

// Does nothing while the lock on opttag is held, leaving the complexes as they were packed before.
void pack_complexes() {
    if (ram_tag_holds_lock(&opttag)) return;
    pack_complexes_unlocked();
}

void pack_complexes_unlocked() {
    pack_for_a_search = 0;
    // Cleared before the return below, so that with links disallowed or absent no complex of an
    // earlier packing remains in the count.
    inappnucs = 0;
    // The highest bit of a cell: 0x80 for cells of 1 byte, 0x8000 for 2 bytes.
    inapstate_is = 1u << (8 * celldim - 1);
    if (!xlinks_allowed || !LinkList) return;
    must_chk_triang = 1;
    pack_complexes_driver();
    if (inappnucs && !skip_the_storing) check_before_optimization();
}

// Rebuilds the complexes from the links, checks the rules, then packs once, or twice under
// automatic correction: the first round serves to find unobserved applicable states, the second
// packs with them included. The checks come first because they can refuse the rules before storage
// is taken.
void pack_complexes_driver() {
    const unsigned char saved_report = report_status;
    const int saved_check = must_chk_triang;
    char* high = ram_high_mark();
    if (!pack_for_xlik) xlik_forget_tables();
    links_rebuild();
    if (!inappnucs) return;
    if (have_some_ambaln) refuse_inapplicable_later_levels();
    warn_superfluous_inapplicables();
    if (pack_for_xlik) check_likelihood_dependences();
    record_possible_states = 0;
    check_cell_width_and_births();
    check_weighting_sets();
    report_status = 0;
    permanent_storage = 1;
    must_chk_triang = saved_check;
    if (!skip_set_all_charcodes) refresh_charcodes_active_taxa();
    if (pack_for_xlik) widen_state_space_for_likelihood();
    // Must follow the refresh of the character codes and the widening for likelihood, since the
    // ranges are read from the states present.
    record_member_state_ranges();
    report_status = saved_report;
    if (pack_for_xlik) {
        check_complex_weights();
        check_dependences_nogstate(-1);
    }
    char* low = nullptr;
    unobsapps = nullptr;
    sumunobsapps = nullptr;
    if (auto_correct_unobs_applics) {
        unobsapps = ram_rows_of<uint16_t>(nt, nc, true);
        sumunobsapps = ram_low_array_zero<uint16_t>(static_cast<uint64_t>(nc));
        // Marked after the two tables above are taken, so releasing back to this point drops the
        // low-end storage of the first round but keeps them for the second.
        low = ram_low_mark();
    }
    const int saved_keep = keep_uninfos_up;
    handle_unobs_applics = 0;
    if (keep_uninfos_up == 2 && auto_correct_unobs_applics) keep_uninfos_up = 1;
    if (pack_for_xlik) {
        // The value 2 keeps the first round out of the steps that test for exactly 1, such as
        // init_member_state_sets; the value goes back to 1, and recording is turned on, for the
        // second round.
        if (auto_correct_unobs_applics)
            pack_for_xlik = 2;
        else
            record_possible_states = 1;
    }
    pack_each_complex();
    keep_uninfos_up = saved_keep;
    if (pack_for_xlik) {
        pack_for_xlik = 1;
        if (auto_correct_unobs_applics) record_possible_states = 1;
    }
    if (auto_correct_unobs_applics) {
        add_unobserved_applicable_states();
        ram_release_low(low);
        handle_unobs_applics = 1;
        pack_each_complex();
        handle_unobs_applics = 0;
    }
    // Comes after the last round, because costs built anew would lose the added steps.
    if (birth_states_noted) add_birth_steps();
    record_possible_states = 0;
    if (pack_for_xlik && !skip_the_storing) xlik_complete_packing();
    clear_progress_line();
    ram_release_high(high);
    report_status = saved_report;
    must_chk_triang = saved_check;
}

int nuc_num_states(int n) { return xnuc[n].num_states; }

}  // namespace zem
