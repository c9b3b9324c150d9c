// The link tables and link state: their allocation with a data set, the kinds of links in
// force, the complexes formed from the definitions, un-linking, and the small services other
// subsystems call (the guard of options, the resampling fix-up, the name check).
#include "links/links.h"
#include "links/ambaln.h"
#include "data/data.h"
#include "display/display.h"
#include "engine/engine.h"
#include "engine/pack_internal.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "weights/weights.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

// One entry per character, indexed by character number. It is null when no tables were made, so
// code here tests it before reading a count. A character with no definitions has count 0, and defs
// stays null for continuous characters and those of type 16.
link_entry_rec* LinkList = nullptr;
// Both a switch and a capacity. Zero means no link tables at all. Otherwise it is the number of
// definitions a character can hold, of terms and sons in each definition, and of user cost rows
// per character.
int32_t xlinks_allowed = 0;
int allow_ambaln = 0;
int disable_existing_links = 0;
int have_xlinks = 0, have_logical_rules = 0, have_serial_homologs = 0;
int have_some_inapplicables = 0;
int have_ambaln = 0, have_some_ambaln = 0, have_asym_nuclei = 0;
int can_read_links_as_names = 0;
int compact_recoding = 1;
int penalty_handling = 1;
int keep_uninfos_up = 0;
int auto_correct_unobs_applics = 0;
int ignore_invariant_chars = 0;
int max_nucusercosts = 24;
int dependence_model = 1, allow_covariation = 1;
int n_comp_defd = 0;
int32_t iternucrecstag = 0;
// Three consecutive slots per character, so the slots of character c begin at 3 * c. A negative
// first slot means that the character has no alignment to report.
int32_t* antiambaln = nullptr;
uint32_t*** xmatrix = nullptr;
int32_t*** xcost_matrix = nullptr;
int32_t* ismembnum = nullptr;

// The number of complexes. Their numbers run from 0 to inappnucs - 1 and index xnuc.
int32_t inappnucs = 0;
// For each character, the number of its complex, or -1 when it belongs to none. During
// links_rebuild it also serves as the mark of characters already claimed.
int32_t* isinnuc = nullptr;
xnuc_rec* xnuc = nullptr;
int32_t* membstates = nullptr;
uint8_t* add_state_to_unobsapp = nullptr;
// A reference to the pointer itself, not a copy, so both names follow when the table is allocated
// anew or set to null.
uint8_t*& char_dep_model = add_state_to_unobsapp;
user_cost_rec** nucusercosts = nullptr;
int8_t* numuscosdefs = nullptr;

namespace {

// Indexes charcodes without a range check, so c must lie in 0 to nc - 1. active_char does check
// the range and can take the raw numbers found in definitions.
bool is_discrete(int c) {
    const char_code_rec& cc = charcodes[c];
    return !cc.continuous && cc.type != 16;
}

bool has_defs(int c) { return LinkList && LinkList[c].count > 0; }

bool active_char(int c) { return c >= 0 && c < nc && charcodes[c].active; }

// The name-check warning is given once in the life of the program.
bool link_name_warning_given = false;

}  // namespace

// Copies celldim bytes into a zeroed word, so the bytes beyond the set read as 0. celldim must not
// exceed the four bytes of the word.
uint32_t link_set_get(const uint8_t* set) {
    uint32_t v = 0;
    std::memcpy(&v, set, static_cast<size_t>(celldim));
    return v;
}

// Writes just celldim bytes. Bits of the word that lie outside those bytes are dropped without
// notice.
void link_set_put(uint8_t* set, uint32_t bits) {
    std::memcpy(set, &bits, static_cast<size_t>(celldim));
}

// The text is built in the shared buffer cmdname, so a second call overwrites the result of the
// first. Two names in one message need a copy in between.
const char* link_char_name(int c) {
    if (c < 0 || c >= nc) error_printf("No character %i", c);
    if (charnames && charnames[c])
        std::snprintf(cmdname, CMDNAME_SIZE, "%i (%s)", c, charnames[c]);
    else
        std::snprintf(cmdname, CMDNAME_SIZE, "%i", c);
    return cmdname;
}

// Makes the tables for n characters and returns the list without storing it in LinkList, which is
// left to the caller. Whatever is not filled explicitly comes zeroed, which is what lets counts
// start at 0.
link_entry_rec* alloc_link_tables(int n) {
    if (!xlinks_allowed || !n) {
        // No tables for this data set: none of an earlier one's rows may be written through.
        add_state_to_unobsapp = nullptr;
        isinnuc = nullptr;
        preserve_uninfos = nullptr;
        membstates = nullptr;
        nucusercosts = nullptr;
        numuscosdefs = nullptr;
        alloc_ambaln_tables(0);
        return nullptr;
    }
    const uint64_t un = static_cast<uint64_t>(n);
    add_state_to_unobsapp = ram_low_array<uint8_t>(un);
    std::memset(add_state_to_unobsapp, 125, un);
    // Both settings go back to 1 with a new set of tables. The notice is printed before the reset,
    // because afterwards the old values can no longer be told.
    if (dependence_model != 1 || allow_covariation != 1)
        print_strings("N.B. For the Mk model with dependences, model will be reset\n     to "
                      "\"mutual covary 2\" for all characters.\n");
    dependence_model = allow_covariation = 1;
    isinnuc = ram_low_array<int32_t>(un);
    for (int c = 0; c < n; ++c) isinnuc[c] = -1;
    preserve_uninfos = ram_low_array_zero<uint32_t>(un + 1);
    membstates = ram_low_array_zero<int32_t>(un);
    link_entry_rec* list = ram_low_array_zero<link_entry_rec>(un);
    nucusercosts = ram_low_array_zero<user_cost_rec*>(un);
    numuscosdefs = ram_low_array_zero<int8_t>(un);
    const uint64_t xa = static_cast<uint64_t>(xlinks_allowed);
    for (int c = 0; c < n; ++c) {
        // These characters keep null defs and null user cost rows. Code that reaches for a
        // definition directly must test for that, as reset_link_condition does; loops bounded by
        // count are stopped by the zero.
        if (charcodes[c].continuous || charcodes[c].type == 16) continue;
        user_cost_rec* uc = ram_low_array_zero<user_cost_rec>(xa);
        for (uint64_t r = 0; r < xa; ++r)
            uc[r].entries =
                ram_low_array_zero<user_cost_entry>(static_cast<uint64_t>(max_nucusercosts));
        nucusercosts[c] = uc;
        link_def_rec* defs = ram_low_array_zero<link_def_rec>(xa);
        for (uint64_t d = 0; d < xa; ++d) {
            link_def_rec& ld = defs[d];
            ld.sup = ram_low_array_zero<int32_t>(xa);
            ld.sons = ram_low_array_zero<int32_t>(xa);
            // Four characters of condition text per possible term, the terminating zero included.
            // The text "0|1" written by reset_link_condition takes exactly four bytes.
            ld.cond = ram_low_array_zero<char>(4 * xa);
            ld.son_cond = ram_low_array_zero<char>(4 * xa);
            ld.sup_sets = ram_low_array<uint8_t*>(xa);
            ld.sup_from_sets = ram_low_array<uint8_t*>(xa);
            ld.son_sets = ram_low_array<uint8_t*>(xa);
            // Each state set has its own block of celldim bytes, the width that link_set_get and
            // link_set_put copy. The sets are therefore tied to the celldim in force at this
            // moment.
            for (uint64_t k = 0; k < xa; ++k) {
                ld.sup_sets[k] = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(celldim));
                ld.sup_from_sets[k] = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(celldim));
                ld.son_sets[k] = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(celldim));
            }
        }
        list[c].defs = defs;
    }
    // The complexes of an earlier data set are dropped together. With the count at 0, no loop over
    // complexes reaches the null xnuc before links_rebuild makes new ones.
    inappnucs = 0;
    xnuc = nullptr;
    antiambaln = nullptr;
    ismembnum = nullptr;
    alloc_ambaln_tables(n);
    return list;
}

// Derives the flags anew from the definitions and returns have_xlinks. It clears have_ambaln and
// does not set it again, so a caller that needs that flag must restore it afterwards, as
// links_rebuild does.
int scan_link_types() {
    have_ambaln = have_serial_homologs = have_logical_rules = have_xlinks = 0;
    if (!datatag || !xlinks_allowed || !LinkList) return 0;
    // Membership in a set of ambiguous homology counts as a link even when no character has a
    // definition.
    if (allow_ambaln && ambalnlist)
        for (int c = 0; c < nc && !have_xlinks; ++c)
            if (ambalnlist[c]) have_xlinks = 1;
    for (int c = 0; c < nc; ++c) {
        if (!is_discrete(c) || !has_defs(c)) continue;
        have_xlinks = 1;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            // A definition with penalty 0 is a logical rule. A serial one counts as serial
            // homology only with a nonzero penalty and at least two terms.
            if (!ld.penalty) have_logical_rules = 1;
            if (ld.penalty && (ld.kind & LINK_SERIAL) && ld.n_sup >= 2) have_serial_homologs = 1;
        }
        // Nothing is left to find here: have_xlinks was set before the inner loop and the other
        // two flags are now set as well.
        if (have_logical_rules && have_serial_homologs) break;
    }
    return have_xlinks;
}

namespace {

// Setting inappnucs to 0 also puts the complexes out of use. have_some_ambaln and
// have_serial_homologs are not touched; links_rebuild and scan_link_types deal with them.
void clear_link_flags() {
    have_ambaln = have_logical_rules = have_xlinks = have_some_inapplicables = 0;
    have_asym_nuclei = 0;
    inappnucs = 0;
}

// Tells whether the definitions of i can start a complex: some active character other than i must
// be a term, and some dependent must be active, either i or a son from index 1 on. The two may
// come from different definitions. If 5 depends only on 3 and 3 is inactive, the answer is false.
bool names_active_sup_and_dep(int i) {
    bool sup = false, dep = false;
    for (int d = 0; d < LinkList[i].count; ++d) {
        const link_def_rec& ld = LinkList[i].defs[d];
        for (int k = 0; k < ld.n_sup; ++k)
            if (active_char(ld.sup[k]) && ld.sup[k] != i) sup = true;
        if (charcodes[i].active) dep = true;
        for (int k = 1; k < ld.n_sons; ++k)
            if (active_char(ld.sons[k])) dep = true;
    }
    return sup && dep;
}

// For each character, the first character whose definitions name it as a son of a group
// (-1: none); made once per rebuild, so that the rebuild stays linear in the characters.
void find_group_son_owners(std::vector<int>& owner) {
    owner.assign(static_cast<size_t>(nc), -1);
    for (int c = 0; c < nc; ++c) {
        if (!has_defs(c)) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            for (int k = 1; k < ld.n_sons; ++k) {
                int s = ld.sons[k];
                // Owners are visited in ascending order and the first one stays. If characters 2
                // and 7 both name 9 as a son, owner[9] is 2.
                if (s >= 0 && s < nc && owner[static_cast<size_t>(s)] < 0)
                    owner[static_cast<size_t>(s)] = c;
            }
        }
    }
}

// Looks at the links from the other side: whether c depends on something already in complex k.
// close_complex uses it to find dependents, since a definition is stored only with its owner.
bool defs_name_sup_in(int c, int k) {
    for (int d = 0; d < LinkList[c].count; ++d) {
        const link_def_rec& ld = LinkList[c].defs[d];
        for (int s = 0; s < ld.n_sup; ++s)
            if (ld.sup[s] >= 0 && ld.sup[s] < nc && isinnuc[ld.sup[s]] == k) return true;
    }
    return false;
}

// Joins the characters tied to i by user costs; 1 when any joined.
bool join_by_user_costs(int i, int k, std::vector<int>& list) {
    bool added = false;
    // The scan starts over after each row that joins, because the new members may tie in rows
    // passed over before. With i = 2, a row of 4 naming 2 and 6 brings in 4 and 6; the next scan
    // can then take 7 through a row naming 6. Each restart has marked one more row owner, so the
    // loop ends.
    for (bool again = true; again;) {
        again = false;
        for (int j = i; j < nc && !again; ++j) {
            if (isinnuc[j] >= 0 && isinnuc[j] != k) continue;
            if (isinnuc[j] == k || !numuscosdefs || !numuscosdefs[j]) continue;
            for (int r = 0; r < numuscosdefs[j] && !again; ++r) {
                const user_cost_rec& uc = nucusercosts[j][r];
                bool names = false;
                for (int e = 0; e < uc.n_entries; ++e) {
                    int ch = uc.entries[e].ch;
                    if (ch == i || (active_char(ch) && isinnuc[ch] == k)) names = true;
                }
                if (!names) continue;
                isinnuc[j] = k;
                if (charcodes[j].active) list.push_back(j);
                for (int e = 0; e < uc.n_entries; ++e) {
                    int ch = uc.entries[e].ch;
                    if (!active_char(ch) || isinnuc[ch] == k) continue;
                    isinnuc[ch] = k;
                    list.push_back(ch);
                }
                added = again = true;
            }
        }
    }
    return added;
}

void close_complex(int k, std::vector<int>& list) {
    // The list is a queue that grows while it is read, hence the index: push_back may move the
    // storage and would invalidate an iterator.
    for (size_t p = 0; p < list.size(); ++p) {
        int c = list[p];
        // Characters without definitions (such as those of a set of ambiguous homology)
        // still draw in the characters whose definitions name them.
        if (has_defs(c)) isinnuc[c] = k;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            for (int s = 0; s < ld.n_sup; ++s) {
                int x = ld.sup[s];
                // Only active characters that belong to no complex are drawn in. The mark is set
                // before the push, so a character named by several definitions is queued here
                // once.
                if (active_char(x) && isinnuc[x] < 0) {
                    isinnuc[x] = k;
                    list.push_back(x);
                }
            }
            for (int s = 0; s < ld.n_sons; ++s) {
                int x = ld.sons[s];
                if (active_char(x) && isinnuc[x] < 0) {
                    isinnuc[x] = k;
                    list.push_back(x);
                }
            }
        }
        // The search in the other direction, for characters that depend on a member. If 5 and 8
        // both depend on 3, starting from 5 brings in 3 as its term, and this scan then brings in
        // 8, which 5 does not mention.
        for (int j = 0; j < nc; ++j) {
            if (isinnuc[j] == k || !active_char(j) || !has_defs(j) || isinnuc[j] >= 0) continue;
            if (defs_name_sup_in(j, k)) {
                isinnuc[j] = k;
                list.push_back(j);
            }
        }
    }
}

// The characters of a set, level by level and group by group.
template <class F> void for_set_members(ambaln_set_rec& s, F f) {
    // A level holds groups[l] * group_size members in one flat array. With 3 groups of 4, indices
    // 0 to 11 are visited.
    for (int l = 0; l < s.levels; ++l)
        for (int i = 0; i < s.groups[l] * s.group_size; ++i) f(s.members[l][i]);
}

// Returns true only if some member was not yet in complex k; the loop in links_rebuild stops on a
// false. Activity is not tested here, since inactive characters are taken out once the grouping is
// done.
bool join_set_members(ambaln_set_rec& s, int k, std::vector<int>& list) {
    bool added = false;
    for_set_members(s, [&](int c) {
        if (isinnuc[c] == k) return;
        isinnuc[c] = k;
        list.push_back(c);
        added = true;
    });
    return added;
}

// Every character of a set of which a character is in complex k joins k.
bool join_sets_of_complex(int k, std::vector<int>& list) {
    bool added = false;
    // The list may grow during the loop, so sets reached through newly joined characters are
    // followed too. The call stands before the "||" so that it runs even when added is already
    // true.
    for (size_t p = 0; p < list.size(); ++p)
        if (ambaln_set_rec* s = ambaln_set_of(list[p]))
            added = join_set_members(*s, k, list) || added;
    return added;
}

// The characters of the sets of complex k first, each set once, in the order of its members.
void set_members_first(int k, std::vector<int32_t>& order) {
    ambaln_clear_written_marks();
    for (int c = 0; c < nc; ++c) {
        ambaln_set_rec* s = ambaln_set_of(c);
        if (isinnuc[c] != k || !s || s->state != 1) continue;
        s->state = 2;
        for_set_members(*s, [&](int m) { order.push_back(m); });
    }
    ambaln_clear_written_marks();
}

// Brings the activity of the sets up to date before looking for any in effect. If there are some,
// options that cannot work with them are switched off with a warning, and stay off after the
// rebuild.
void note_sets_in_effect() {
    check_ambaln_activity();
    ambaln_clear_written_marks();
    bool some = false;
    for (int c = 0; c < nc && !some; ++c) some = ambalnlist[c] != nullptr;
    if (!some) return;
    if (auto_correct_unobs_applics) {
        warn_user("The option to ignore unobserved applicables (\"xlinks|1\")\nis not compatible "
                  "with ambiguous homologies.\nThe option will be disconnected.");
        auto_correct_unobs_applics = 0;
    }
    if (keep_uninfos_up) {
        warn_user("The \"xlinks@1\" and \"xlinks@2\" options\nare not compatible with ambiguous "
                  "homologies.\nThe setting will be changed to \"xlinks@0\"");
        keep_uninfos_up = 0;
    }
    if (pack_for_xlik)
        error_exit("Sorry, characters of ambiguous homology cannot be handled\nunder maximum "
                   "likelihood (at least, not in this version)");
    have_some_ambaln = have_ambaln = 1;
}

// Picks for each complex the member at the top of the longest chain of dependence. If 5 depends on
// 4 and 4 on 3, the definition of 5 starts at 4 and climbs to 3 with length 2, so 3 is chosen.
// Without any chain, the first member stands.
void find_primary_chars() {
    std::vector<int> length(static_cast<size_t>(nc), 0);
    std::vector<uint8_t> seen(static_cast<size_t>(nc), 0);
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        for (int m = 0; m < x.num_members; ++m) {
            int c = x.member_list[m];
            for (int d = 0; d < LinkList[c].count; ++d) {
                const link_def_rec& ld = LinkList[c].defs[d];
                if (ld.n_sup <= 0) continue;
                std::fill(seen.begin(), seen.end(), 0);
                int cur = ld.sup[0], len = 1;
                if (cur < 0 || cur >= nc) continue;
                seen[static_cast<size_t>(cur)] = 1;
                // The climb follows only the first term of the first definition. The seen marks
                // stop it on circular definitions: with 3 depending on 4 and 4 on 3, it ends when
                // it would return to a character already passed.
                while (has_defs(cur) && LinkList[cur].defs[0].n_sup > 0) {
                    int next = LinkList[cur].defs[0].sup[0];
                    if (next < 0 || next >= nc || seen[static_cast<size_t>(next)]) break;
                    seen[static_cast<size_t>(next)] = 1;
                    cur = next;
                    ++len;
                }
                if (len > length[static_cast<size_t>(cur)]) length[static_cast<size_t>(cur)] = len;
            }
        }
        int best = x.num_members ? x.member_list[0] : 0, top = 0;
        for (int m = 0; m < x.num_members; ++m) {
            int c = x.member_list[m];
            // The strict comparison leaves a tie with the earlier character in member_list. Chains
            // ending outside the complex have no effect, as only members are compared.
            if (length[static_cast<size_t>(c)] > top) {
                top = length[static_cast<size_t>(c)];
                best = c;
            }
        }
        x.primary_char = best;
    }
}

}  // namespace

// Forms the complexes afresh from sets, user costs and definitions: characters are first grouped
// in isinnuc, then the member lists are written, then the primary characters and flags are derived
// from them.
void links_rebuild() {
    if (!xlinks_allowed || !LinkList || !datatag) {
        clear_link_flags();
        return;
    }
    if (disable_existing_links) {
        // With links disabled no complex is formed and inappnucs is 0, but the scan still reports
        // which kinds of links are defined.
        clear_link_flags();
        scan_link_types();
        return;
    }
    // While either tag holds a lock, the present complexes and flags are kept as they are. This
    // test must therefore come before anything is cleared.
    if (ram_tag_holds_lock(&opttag) || ram_tag_holds_lock(&schtag)) return;
    have_ambaln = have_some_ambaln = 0;
    clear_link_flags();
    // Must follow clear_link_flags, which would otherwise wipe the have_ambaln set here.
    if (allow_ambaln && ambalnlist) note_sets_in_effect();
    for (int c = 0; c < nc; ++c)
        for (int d = 0; d < LinkList[c].count; ++d)
            if (!LinkList[c].defs[d].allowed) have_some_inapplicables = 1;
    for (int c = 0; c < nc; ++c) isinnuc[c] = -1;
    std::vector<int> list, son_owner;
    find_group_son_owners(son_owner);
    for (int i = 0; i < nc; ++i) {
        if (!is_discrete(i) || isinnuc[i] >= 0) continue;
        // The number is provisional. inappnucs advances only when the complex is kept, so a
        // starting character that forms none leaves k free for the next.
        const int k = inappnucs;
        list.clear();
        list.push_back(i);
        bool added = false;
        if (ambaln_set_rec* s = ambaln_set_of(i)) added = join_set_members(*s, k, list);
        // The join is called first and combined afterwards, so that user costs are examined even
        // if a set has already added characters.
        added = join_by_user_costs(i, k, list) || added;
        if (!added) {
            const int owner = son_owner[static_cast<size_t>(i)];
            // Nothing joined through a set or a user cost, so the definitions decide: either those
            // of i itself, or those of a character that names i as a son. A character with neither
            // stays outside.
            if (has_defs(i) && names_active_sup_and_dep(i)) {
                isinnuc[i] = k;
            } else if (owner >= 0 && charcodes[i].active) {
                isinnuc[i] = k;
                if (isinnuc[owner] < 0) {
                    isinnuc[owner] = k;
                    list.push_back(owner);
                }
            } else {
                continue;
            }
        } else if (isinnuc[i] < 0) {
            // Others may have joined because of i without i being marked itself, as when a cost
            // row names i while it is inactive.
            isinnuc[i] = k;
        }
        // Definitions and sets can each open the way to the other: a term may belong to a set
        // whose further members have dependents. The two steps alternate until the sets add
        // nothing more.
        close_complex(k, list);
        while (have_some_ambaln && join_sets_of_complex(k, list)) close_complex(k, list);
        if (isinnuc[i] == k) ++inappnucs;
    }
    // Done after the grouping, so an inactive member of a set can still tie others together. A
    // complex may be left with fewer members than were joined, even none.
    for (int c = 0; c < nc; ++c)
        if (!charcodes[c].active) isinnuc[c] = -1;
    xnuc = inappnucs ? ram_low_array_zero<xnuc_rec>(static_cast<uint64_t>(inappnucs)) : nullptr;
    nucis_ambaln = have_some_ambaln && inappnucs
                       ? ram_low_array_zero<uint8_t>(static_cast<uint64_t>(inappnucs))
                       : nullptr;
    if (allow_ambaln) {
        ismembnum = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
        antiambaln = ram_low_array<int32_t>(3 * static_cast<uint64_t>(nc));
        // Only the first of the three slots is set. ambaln_aligned_to returns on a negative first
        // slot before it reads the second.
        for (int c = 0; c < nc; ++c) ismembnum[c] = antiambaln[3 * c] = -1;
    }
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        int n = 0;
        for (int c = 0; c < nc; ++c)
            if (isinnuc[c] == k) ++n;
        // One entry more than needed, so that a complex left without members still gets an array.
        x.member_list = ram_low_array<int32_t>(static_cast<uint64_t>(n) + 1);
        x.num_members = 0;
        std::vector<int32_t> order;
        if (have_some_ambaln) set_members_first(k, order);
        if (!order.empty()) nucis_ambaln[k] = 1;
        // Characters outside the sets follow in ascending order. With members 2, 5, 6 and 9, and 5
        // and 9 forming a set in that order, the list is 5, 9, 2, 6.
        for (int c = 0; c < nc; ++c)
            if (isinnuc[c] == k && !ambaln_set_of(c)) order.push_back(c);
        for (int c : order) {
            if (allow_ambaln) ismembnum[c] = x.num_members;
            x.member_list[x.num_members++] = c;
            // A weighted sum over the members: 2 internal steps at weight 3 and 1 at weight 1 give
            // 7. The product is cut to a whole number for each character before it is added.
            x.internal_steps +=
                static_cast<int32_t>(charcodes[c].internal_steps * charcodes[c].weight);
        }
        // -1 stands for no set. Otherwise the set of the first member is taken for the whole
        // complex; the test of n keeps an empty list from being read.
        x.iw_set = -1;
        if (dovodu && xdovodu_stat && xdovodu_numpacksets && xdovodu_isinset_user && n)
            x.iw_set = xdovodu_isinset_user[x.member_list[0]];
    }
    find_primary_chars();
    // Definitions may exist without forming an active complex, and then they do not count as links
    // in force.
    if (!inappnucs) {
        have_logical_rules = have_xlinks = 0;
    } else {
        scan_link_types();
    }
    // scan_link_types has just cleared have_ambaln, so it is restored from have_some_ambaln, which
    // the scan leaves alone.
    have_ambaln = have_some_ambaln;
    refresh_ambaln_marks();
}

// Removes the definitions, user costs and sets of the chosen complexes, or of all when no list
// follows. The complexes themselves, xnuc and inappnucs, stay as built until the next
// links_rebuild.
void links_unlink(int list_follows) {
    // Without a list every complex goes, and every set with them: a set that fails its
    // activity check must not keep the data from being wiped.
    if (!list_follows) ambaln_free_all();
    // The numbers in the user's list refer to complexes, so these are brought up to date before
    // the list is read.
    links_rebuild();
    if (!list_follows && !(xlinks_allowed && LinkList)) return;
    // Without link tables (links not enabled, or no data) there is no complex to un-link.
    if (!LinkList) inappnucs = 0;
    if (!inappnucs) {
        if (list_follows) {
            print_strings("No complex of linked characters is active");
            if (disable_existing_links) print_strings(" (only active links can be removed)");
            print_newline();
            skip_to_char(';');
        }
        return;
    }
    std::vector<uint8_t> sel(static_cast<size_t>(inappnucs) + 1, 1);
    if (list_follows) {
        std::fill(sel.begin(), sel.end(), 0);
        if (!parse_scope_list(sel.data(), 0, inappnucs, "complex", nullptr)) {
            print_strings("No complex specified for un-linking\n");
            return;
        }
    }
    // Both flags are worked out again from the complexes that remain.
    have_logical_rules = have_xlinks = 0;
    for (int k = 0; k < inappnucs; ++k) {
        bool drop = sel[static_cast<size_t>(k)] == SCOPE_LISTED;
        for (int m = 0; m < xnuc[k].num_members; ++m) {
            int c = xnuc[k].member_list[m];
            if (drop) {
                numuscosdefs[c] = 0;
                if (ambaln_set_rec* s = ambaln_set_of(c)) {
                    s->state = 0;
                    // Every character pointing to the set is released, not just c. The remaining
                    // members then find no set when their turn comes.
                    for (int j = 0; j < nc; ++j)
                        if (ambalnlist[j] == s) ambalnlist[j] = nullptr;
                }
                for (int d = 0; d < LinkList[c].count; ++d)
                    LinkList[c].defs[d].n_sup = LinkList[c].defs[d].n_sons = 0;
                LinkList[c].count = 0;
                // The saved count must go as well, or restore_link_codes would bring the removed
                // definitions back.
                LinkList[c].saved_count = 0;
                continue;
            }
            have_xlinks = 1;
            for (int d = 0; d < LinkList[c].count; ++d)
                if (!LinkList[c].defs[d].penalty) have_logical_rules = 1;
        }
    }
    // links_rebuild returns early while these tags are locked, so the locks are released to let
    // the next rebuild take account of the removal.
    ram_unlock(&opttag);
    ram_unlock(&schtag);
}

void restore_link_codes() {
    if (!datatag || !xlinks_allowed || !LinkList || !compact_recoding || pack_for_xlik) return;
    // Only the number of definitions is put back. This relies on their contents in defs having
    // stayed in place while count was changed.
    for (int c = 0; c < nc; ++c) LinkList[c].count = static_cast<int8_t>(LinkList[c].saved_count);
}

// Gives all terms of a serial definition one weight, that of a term drawn at random. With weights
// 0, 2 and 1 and the second drawn, all three become 2. The drawn term keeps its own value, so it
// can be read throughout the loop.
void serial_link_fixup() {
    if (!LinkList) return;
    for (int c = 0; c < nc; ++c) {
        if (!is_discrete(c)) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (!(ld.kind & LINK_SERIAL) || ld.n_sup <= 0) continue;
            int pick = ld.sup[std::rand() % ld.n_sup];
            for (int h = 0; h < ld.n_sup; ++h) charcodes[ld.sup[h]].weight = charcodes[pick].weight;
        }
    }
}

void warn_links_min_homoplasy() {
    if (!xlinks_allowed || !inappnucs || disable_existing_links) return;
    warn_user("When character links are defined, the minimum homoplasy for a complex\nmay be "
              "achievable with different combinations of steps in the characters\nin the "
              "complex (i.e. character steps for the members of the complex are\nNOT unique for "
              "a given tree). Thus, step-by-step comparisons (e.g. RFD's)\nare only approximate "
              "when character links are in effect.");
}

// Overwrites the first definition of c with a single rule: c is inapplicable when sup has state 0
// or is itself inapplicable. Both terms name sup; the first set has only bit 0 and the second is
// empty, which stands for inapplicable.
void reset_link_condition(int sup, int c) {
    if (!LinkList || !LinkList[c].defs) return;
    link_entry_rec& e = LinkList[c];
    link_def_rec& ld = e.defs[0];
    // Any further definitions are hidden by the count, not erased.
    e.count = 1;
    ld.kind = ld.mode = ld.start_exclusion = ld.from_set = ld.to_set = ld.change_mask = 0;
    ld.n_sup = 2;
    ld.sup[0] = ld.sup[1] = sup;
    ld.penalty = 0;
    ld.allowed = 0;
    ld.n_sons = 0;
    std::strcpy(ld.cond, "0|1");
    link_set_put(ld.sup_sets[0], 1);
    link_set_put(ld.sup_sets[1], 0);
}

void links_option_guard(const char* what) {
    if (!xlinks_allowed || !LinkList || disable_existing_links) return;
    // Characters of a set of ambiguous homology whose alignment is open are refused as linked
    // ones are. The sets are looked at themselves: `have_ambaln` holds only from the last
    // rebuild of the complexes, and every "xlinks" command clears it.
    bool refuse = false;
    if (allow_ambaln) {
        // The marks are refreshed first because realized is read from them just below.
        refresh_ambaln_marks();
        for (int r = 0; r < ambalnbassiz && !refuse; ++r)
            refuse = ambalnbase[r].state && !ambalnbase[r].realized;
    }
    // A single definition on an active character is enough to refuse. Definitions of inactive
    // characters do not block the option.
    for (int c = 0; c < nc && !refuse; ++c)
        if (charcodes[c].active && LinkList[c].count > 0) refuse = true;
    if (!refuse) return;
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "\nWhen character links or inapplicable characters are in effect,\n%s not "
                  "available",
                  what);
    error_exit(aprinbuf);
}

// Names can be used in link definitions only if none begins with a symbol of their syntax. The
// first offender clears can_read_links_as_names on each call, while the warning is given once.
// State names are examined only on request.
void check_link_name_chars(int check_states) {
    static const char symbols[] = "!&()/:;<=>[]{|}";
    can_read_links_as_names = charnames != nullptr;
    if (!charnames) return;
    for (int c = 0; c < nc; ++c) {
        if (!charnames[c] || !is_discrete(c)) continue;
        int bad_state = -1;
        char bad = 0;
        // The test for an empty name is needed: strchr also finds the terminating zero, so an
        // empty name would otherwise match.
        if (charnames[c][0] && std::strchr(symbols, charnames[c][0])) bad = charnames[c][0];
        if (!bad && check_states && statenames && statenames[c]) {
            for (uint32_t s = 0; s < charcodes[c].num_states && !bad; ++s) {
                const char* sn = statenames[c][s];
                if (sn && sn[0] && std::strchr(symbols, sn[0])) {
                    bad = sn[0];
                    bad_state = static_cast<int>(s);
                }
            }
        }
        if (!bad) continue;
        can_read_links_as_names = 0;
        if (link_name_warning_given) return;
        link_name_warning_given = true;
        if (bad_state >= 0)
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "To define links using names, no character or state name\ncan start "
                          "with \"%c\" (e.g. character %i, state %i)\nYou must use only numbers "
                          "to identify characters/states,\nor re-define character names.",
                          bad, c, bad_state);
        else
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "To define links using names, no character or state name\ncan start "
                          "with \"%c\" (e.g. character %i)\nYou must use only numbers to "
                          "identify characters/states,\nor re-define character names.",
                          bad, c);
        warn_user(aprinbuf);
        return;
    }
}

// Returns the character that c is aligned to in state s of its complex, or -1 when there is none.
// The first test covers c outside any complex, so xnuc is indexed only with a valid number.
int ambaln_aligned_to(int c, int s) {
    if (inappnucs < 1 || !isinnuc || isinnuc[c] < 0 || !have_ambaln || !antiambaln ||
        antiambaln[3 * c] < 0)
        return -1;
    const xnuc_rec& x = xnuc[isinnuc[c]];
    if (s < 0 || s >= x.num_states) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "No state %i in nucleus (=complex) of char. %i", s,
                      c);
        error_exit(aprinbuf);
    }
    // With a zero in the second slot there is nothing to look up, and c stands for itself.
    if (!antiambaln[3 * c + 1] || !ismembnum) return c;
    // An unaligned member (-2) gives -1, none.
    return -3 - x.member_states[s][ismembnum[c]];
}

// The links room's entries as the lower rooms call them.
const links_hooks_row links_hooks = {
    .alloc_link_tables = alloc_link_tables,
    .scan_link_types = scan_link_types,
    .links_rebuild = links_rebuild,
    .links_unlink = links_unlink,
    .restore_link_codes = restore_link_codes,
    .reset_link_condition = reset_link_condition,
    .links_option_guard = links_option_guard,
    .pack_complexes = pack_complexes,
};
}  // namespace zem
