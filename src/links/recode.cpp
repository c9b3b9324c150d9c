// What changes the recoded states of a complex beyond the user's rules: compaction (rules
// added between members the data show to vary together), new states for unobserved
// applicables, and the combinations that terminals add for them and for uninformative states.
#include "data/data.h"
#include "engine/pack_internal.h"
#include "interp/arena.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "links/pack_work.h"
#include <bit>
#include <cstring>
#include <set>
#include <vector>

namespace zem {

// Raised in try_terminal_combination when a finished combination is dropped, either because the
// main enumeration makes it or because it was tried before. The listing of recoded states sets it
// to zero before packing and warns when it ends above zero.
int n_skipped_combs = 0;

namespace {

bool asymmetric_sankoff(int c) { return charcodes[c].sankoff && charcodes[c].asymmetric; }

// A mask with one bit per state: 3 states give binary 111. The case of 32 states is set apart
// because shifting a 32-bit value by 32 is undefined in C++.
uint32_t all_states_of(int c) {
    uint32_t n = charcodes[c].num_states;
    return n >= 32 ? ~0u : (1u << n) - 1;
}

// When packing for a search, a terminal that is not active gives no evidence for a compaction and
// brings no combinations of its own.
bool taxon_counts(int t) { return !pack_for_a_search || taxact[t]; }

// Superiors are compared position by position and conditions as text, so the same superiors listed
// in another order count as different.
bool same_inapplicability(const link_def_rec& a, const link_def_rec& b) {
    if (a.n_sup != b.n_sup || std::strcmp(a.cond, b.cond)) return false;
    for (int k = 0; k < a.n_sup; ++k)
        if (a.sup[k] != b.sup[k]) return false;
    return true;
}

// Tells whether c may take part in compaction, alone when p is negative or else as partner of p. A
// 0 means that a definition already restricts c or depends on it in a way that an added rule could
// clash with. The loops stop at saved_count, which append_rule does not raise, so rules added
// earlier in the same compaction do not disqualify a member.
int compaction_candidate(int c, int p) {
    if (have_ambaln && (ambaln_set_of(c) || (p >= 0 && ambaln_set_of(p)))) return 0;
    const link_entry_rec& e = LinkList[c];
    for (int d = 0; d < e.saved_count; ++d)
        if (e.defs[d].kind) return 0;
    for (int m : thisnuclis) {
        const link_entry_rec& me = LinkList[m];
        for (int d = 0; d < me.saved_count; ++d) {
            const link_def_rec& ld = me.defs[d];
            if (m == c) {
                // Among the definitions of c itself, one that leaves a nonempty but partial set of
                // its states rules c out. An empty set means inapplicable and is accepted here; it
                // is compared with the partner's further down.
                if (ld.n_sons) continue;
                if (ld.allowed && (ld.allowed & all_states_of(c)) != all_states_of(c)) return 0;
                continue;
            }
            // Here c is a superior of another member. An empty allowed set also fails the test, so
            // a character that decides whether another one applies is not compacted.
            bool governs = false;
            for (int k = 0; k < ld.n_sup; ++k)
                if (ld.sup[k] == c) governs = true;
            if (governs && (ld.allowed & all_states_of(m)) != all_states_of(m)) return 0;
        }
    }
    if (p < 0) return 1;
    const link_entry_rec& pe = LinkList[p];
    // Both members must become inapplicable under the same conditions; otherwise a rule between
    // them could demand a state where one of them has none. If either lacks such a definition,
    // nothing is compared and the pair passes.
    for (int d = 0; d < e.saved_count; ++d) {
        const link_def_rec& a = e.defs[d];
        if (a.allowed || a.n_sons) continue;
        for (int q = 0; q < pe.saved_count; ++q) {
            const link_def_rec& b = pe.defs[q];
            if (b.allowed || b.n_sons) continue;
            if (!same_inapplicability(a, b)) return 0;
        }
    }
    return 1;
}

// "When x is in state s, owner is in state u", while the owner's table has room.
bool append_rule(int owner, int x, int s, int u) {
    link_entry_rec& e = LinkList[owner];
    // A full table is not an error: the rule is left out and the caller learns it from the return
    // value. Compaction only adds rules that the data already obey, so the packing can go on
    // without it.
    if (e.count >= xlinks_allowed) return false;
    link_def_rec& ld = e.defs[e.count];
    // The slot is reused storage, so the fields are written one by one before count makes the
    // definition visible to the loops over it.
    ld.kind = ld.mode = ld.start_exclusion = ld.from_set = ld.to_set = ld.change_mask = 0;
    ld.penalty = 0;
    ld.n_sons = 0;
    ld.n_sup = 1;
    ld.sup[0] = x;
    link_set_put(ld.sup_sets[0], 1u << s);
    ld.allowed = 1u << u;
    std::strcpy(ld.cond, "0");
    ld.son_cond[0] = 0;
    ld.check_memo = 0;
    ++e.count;
    return true;
}

// One bit per combination of a low or high state of the first character with a low or high state
// of the second: LH is first low, second high. All four together make 15.
enum : int { LL = 1, LH = 2, HL = 4, HH = 8 };

// Collects which of the four combinations of two two-state characters occur in the terminals, and
// turns the ones that do not into rules. Example: with states 0 and 1, the cells (0,0), (1,1) and
// (1,0) give LL, HH and HL, that is 13. LH is missing, so the rules become "a in 0 requires b in
// 0" and "b in 1 requires a in 1".
void compact_two_state_pair(int a, int b) {
    uint32_t pa = member_present_states(a), pb = member_present_states(b);
    int al = std::countr_zero(pa), ah = 31 - std::countl_zero(pa);
    int bl = std::countr_zero(pb), bh = 31 - std::countl_zero(pb);
    uint32_t abits = pa, bbits = pb;
    int marks = 0;
    // Once the four combinations have been seen no rule is possible, so the rest of the terminals
    // need not be read.
    for (int t = 0; t < nt && marks != 15; ++t) {
        if (!taxon_counts(t)) continue;
        uint32_t x = cell_at(t, a) & abits, y = cell_at(t, b) & bbits;
        // A cell holding both states fits either one. If both cells do, the terminal says nothing;
        // if one does, the known state of the other is counted with both, which can only prevent
        // rules, not create them.
        bool xb = x == abits, yb = y == bbits;
        if (xb && yb) continue;
        if (xb)
            marks |= y == (1u << bl) ? (LL | HL) : (LH | HH);
        else if (yb)
            marks |= x == (1u << al) ? (LL | LH) : (HL | HH);
        else if (x == (1u << al))
            marks |= y == (1u << bl) ? LL : LH;
        else
            marks |= y == (1u << bh) ? HH : HL;
    }
    if (marks == 15) return;
    // Two complementary combinations: each state of a fixes the state of b. The second rule goes
    // in only if the first found room in the same table.
    if (marks == (LL | HH)) {
        if (append_rule(b, a, al, bl)) append_rule(b, a, ah, bh);
    } else if (marks == (LH | HL)) {
        // With a single combination missing, the exclusion is written from both sides, as a rule
        // of b on a and as its converse of a on b. These go to different tables, so one may be
        // added when the other is full. Other sets of marks add nothing.
        if (append_rule(b, a, al, bh)) append_rule(b, a, ah, bl);
    } else if (std::popcount(static_cast<unsigned>(marks)) == 3) {
        int missing = 15 & ~marks;
        if (missing == LL) {
            append_rule(b, a, al, bh);
            append_rule(a, b, bl, ah);
        } else if (missing == LH) {
            append_rule(b, a, al, bl);
            append_rule(a, b, bh, ah);
        } else if (missing == HL) {
            append_rule(b, a, ah, bh);
            append_rule(a, b, bl, al);
        } else {
            append_rule(b, a, ah, bl);
            append_rule(a, b, bh, al);
        }
    }
}

// Looks for states of the two-state character that fix the state of the other one. With cells
// (0,2), (0,2), (1,1) and (1,3), state 0 goes with 2 alone and gives a rule, while state 1 goes
// with both 1 and 3 and gives none. Rules are written on the multistate member, whichever of x and
// y that is.
void compact_with_multistate(int x, int y) {
    int bchar = std::popcount(member_present_states(x)) == 2 ? x : y;
    int mchar = bchar == x ? y : x;
    uint32_t pb = member_present_states(bchar), pm = member_present_states(mchar);
    for (int s = 0; s < 32; ++s) {
        if (!((pb >> s) & 1u)) continue;
        for (int t = 0; t < 32; ++t) {
            if (!((pm >> t) & 1u)) continue;
            bool ok = true;
            for (int tx = 0; tx < nt && ok; ++tx) {
                if (!taxon_counts(tx)) continue;
                uint32_t cb = cell_at(tx, bchar), cm = cell_at(tx, mchar);
                // A terminal with the full INAPPSET in both characters is no evidence against the
                // rule and is passed over.
                if ((cb & INAPPSET) == INAPPSET && (cm & INAPPSET) == INAPPSET) continue;
                // The test is strict: a terminal that may have state s, even through an ambiguous
                // cell, must have exactly t and nothing else.
                if ((cb >> s) & 1u) ok = cm == (1u << t);
            }
            if (ok) append_rule(mchar, bchar, s, t);
        }
    }
}

// Only bit 0 of the flags is compared, and only while new states for unobserved applicables are in
// use. Members that differ in it are not tied together.
bool unobsapp_bits_differ(int a, int b) {
    return auto_correct_unobs_applics &&
           ((add_state_to_unobsapp[a] ^ add_state_to_unobsapp[b]) & 1u);
}

}  // namespace

// Works on the complex held in thisnuclis, in two passes: first pairs of two-state members, then
// pairs of a two-state and a multistate member. The first pass leaves its verdict in mark, which
// the second reads, so their order matters.
void compact_complex_links(int k) {
    (void)k;
    const int n = inthisnuc;
    for (int m : thisnuclis) {
        const link_entry_rec& e = LinkList[m];
        if (!e.count) continue;
        // If a member has definitions and none of them has kind 0, the whole complex is left as
        // the user defined it.
        bool any_static = false;
        for (int d = 0; d < e.count; ++d)
            if (!e.defs[d].kind) any_static = true;
        if (!any_static) return;
    }
    // Flags by position, not by character number, the members that appear in a user-defined cost
    // of any member. The pairing of two-state members leaves them out.
    std::vector<uint8_t> named(static_cast<size_t>(n), 0);
    for (int m : thisnuclis)
        for (int r = 0; r < numuscosdefs[m]; ++r)
            for (int e = 0; e < nucusercosts[m][r].n_entries; ++e)
                for (int p = 0; p < n; ++p)
                    if (thisnuclis[static_cast<size_t>(p)] == nucusercosts[m][r].entries[e].ch)
                        named[static_cast<size_t>(p)] = 1;
    // By position: -1 for a two-state member that failed compaction_candidate on its own, 1 for
    // one that passed, 0 for one not tested.
    std::vector<int8_t> mark(static_cast<size_t>(n), 0);
    auto two_state = [](int c) { return std::popcount(member_present_states(c)) == 2; };
    for (int i = 0; i + 1 < n; ++i) {
        int a = thisnuclis[static_cast<size_t>(i)];
        if (asymmetric_sankoff(a) || named[static_cast<size_t>(i)] || !two_state(a)) continue;
        if (!compaction_candidate(a, -1)) {
            mark[static_cast<size_t>(i)] = -1;
            continue;
        }
        mark[static_cast<size_t>(i)] = 1;
        for (int j = i + 1; j < n; ++j) {
            int b = thisnuclis[static_cast<size_t>(j)];
            if (unobsapp_bits_differ(a, b) || asymmetric_sankoff(b) ||
                named[static_cast<size_t>(j)] || !two_state(b) || !compaction_candidate(b, a))
                continue;
            compact_two_state_pair(a, b);
        }
    }
    // Each later member is paired with x itself.
    for (int i = 0; i + 1 < n; ++i) {
        // Members refused on their own in the first pass stay out of the second as well.
        if (mark[static_cast<size_t>(i)] == -1) continue;
        int x = thisnuclis[static_cast<size_t>(i)];
        int nx = std::popcount(member_present_states(x));
        if (asymmetric_sankoff(x) || nx < 2) continue;
        for (int j = i + 1; j < n; ++j) {
            if (mark[static_cast<size_t>(j)] == -1) continue;
            int y = thisnuclis[static_cast<size_t>(j)];
            int ny = std::popcount(member_present_states(y));
            if (unobsapp_bits_differ(x, y) || asymmetric_sankoff(y) || ny < 2) continue;
            // Exactly one of the two must have two states: pairs of two-state members were dealt
            // with above, and compact_with_multistate needs a two-state side.
            if ((nx == 2) == (ny == 2)) continue;
            if (!compaction_candidate(y, x)) continue;
            compact_with_multistate(x, y);
        }
    }
}

// Gives a state number of its own to a terminal whose cell is full although the rules let the
// character apply there. Numbers start after the regular states: with 2 states and three such
// terminals they are 2, 3 and 4, and sumunobsapps ends as 4, the last one given. An entry of 0 in
// unobsapps means no new state.
void add_unobserved_applicable_states() {
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        for (int m = 0; m < x.num_members; ++m) {
            int c = x.member_list[m];
            if (!(add_state_to_unobsapp[c] & 1u)) continue;
            bool inapp_rule = false;
            for (int d = 0; d < LinkList[c].count; ++d)
                if (!LinkList[c].defs[d].allowed) inapp_rule = true;
            uint32_t present = charcodes[c].states_present;
            // Without a definition that can make the character inapplicable there is nothing to
            // tell apart, and with no state present there is none to try in the cell.
            if (!inapp_rule || !present) continue;
            uint32_t lo = 1u << std::countr_zero(present);
            int next = static_cast<int>(charcodes[c].num_states);
            // A new state needs a bit within the cell, so numbering stops at 8 * celldim.
            if (!nt || next >= 8 * celldim) continue;
            for (int t = 0; t < nt && next < 8 * celldim; ++t) {
                uint32_t cell = cell_at(t, c);
                if ((cell & INAPPSET) != INAPPSET) continue;
                // The lowest present state stands in the cell just for the length of the test, so
                // that taxon_fits_complex judges the terminal as having the character.
                set_cell_at(t, c, lo);
                if (taxon_fits_complex(k, t, c)) {
                    unobsapps[t][c] = static_cast<uint16_t>(next);
                    sumunobsapps[c] = static_cast<uint16_t>(next);
                    ++next;
                }
                // Put back whether or not the terminal fits; otherwise the trial state would stay
                // in the matrix as an observation.
                set_cell_at(t, c, MISSING);
            }
        }
    }
}

namespace {

// The states of a member a terminal brings: its new state, or the states to try.
struct terminal_choice {
    std::vector<int32_t> values;
};

// The states present that are not informative. A search's packing sets them aside from the
// states present, but the character settings are refreshed for the complexes while they are
// packed, so that the states present may hold them again: the informative states tell them
// apart either way, as the main enumeration tells them.
uint32_t uninformative_states(int c) {
    return member_present_states(c) & ~charcodes[c].informative_states;
}

// False for an empty or full cell and for additive and sankoff characters, whose uninformative
// states are not treated apart.
bool uninformative_only(int c, uint32_t cell) {
    const char_code_rec& cc = charcodes[c];
    if (cc.additive || cc.sankoff || !cell || (cell & INAPPSET) == INAPPSET) return false;
    return (cell & ~uninformative_states(c)) == 0;
}

// A definition with an empty allowed set is the one that says "inapplicable".
bool has_inapp_def(int c) {
    for (int d = 0; d < LinkList[c].count; ++d)
        if (!LinkList[c].defs[d].allowed) return true;
    return false;
}

// 1 when the main enumeration tries the value for the member.
bool main_enumeration_tries(int c, int32_t v) {
    // Value 0 counts as tried when a definition can make the member inapplicable or isagoodinapp
    // is set; the lists of choices below use the same test before offering 0.
    if (v == 0) return has_inapp_def(c) || isagoodinapp[static_cast<size_t>(c)];
    if (value_is_new(v)) return false;
    const char_code_rec& cc = charcodes[c];
    int s = value_state(v);
    if (s < static_cast<int>(cc.cont_min) || s >= static_cast<int>(cc.num_states)) return false;
    if (keep_uninfos_up && !cc.additive && !cc.sankoff && !((cc.informative_states >> s) & 1u))
        return false;
    return true;
}

// Combinations already passed on, as member values in the order of thisnuclis. The set lasts
// through one call of add_terminal_combinations, so two terminals that bring the same combination
// add it once.
std::set<std::vector<int32_t>> terminal_combinations_seen;

using combination_filter = bool (*)();
// Checks a complete combination in membstates, or null to accept whatever the choices give. Set
// only around the pooled enumeration.
combination_filter terminal_filter = nullptr;

// Walks the product of the members' value lists depth first, writing into membstates. Lists of 2,
// 1 and 3 values give 6 combinations, and an empty list gives none. A value need not be taken back
// afterwards, as each position is written anew before a combination is complete.
void try_terminal_combination(const std::vector<terminal_choice>& choice, int pos) {
    if (pos == inthisnuc) {
        if (terminal_filter && !terminal_filter()) return;
        std::vector<int32_t> key(static_cast<size_t>(inthisnuc));
        bool all_main = true;
        for (int p = 0; p < inthisnuc; ++p) {
            int c = thisnuclis[static_cast<size_t>(p)];
            key[static_cast<size_t>(p)] = membstates[c];
            if (!main_enumeration_tries(c, membstates[c])) all_main = false;
        }
        // all_main is tested first, so a combination of the main enumeration is not entered in the
        // set. The skipped ones are not tallied on a pass that just counts.
        if (all_main || !terminal_combinations_seen.insert(key).second) {
            if (!count_valid_combs_only) ++n_skipped_combs;
            return;
        }
        // The enumeration is entered beyond the last member with the values already in place;
        // curslev then returns to 0 for the next combination.
        curslev = inthisnuc;
        enumerate_complex_combinations();
        curslev = 0;
        return;
    }
    int c = thisnuclis[static_cast<size_t>(pos)];
    for (int32_t v : choice[static_cast<size_t>(pos)].values) {
        membstates[c] = v;
        try_terminal_combination(choice, pos + 1);
    }
}

// The pooled terminals of "xlinks@2": per member, the terminals listed for it, the owner of
// each of its states, and the states recorded with each listed terminal for every member.
struct pooled_member {
    std::vector<int> listed;
    // When several listed terminals have the same state, the last one read is its owner.
    std::vector<int> owner;                       // per state, the owning terminal or -1
    std::vector<std::vector<uint32_t>> recorded;  // per listed terminal, per member: states
};
// Indexed by position in thisnuclis and rebuilt for each complex by pooled_terminal_combinations.
std::vector<pooled_member> pooled;

// A terminal's states in a member: its new state, else its cell.
uint32_t terminal_states(int t, int c) {
    // A new state is returned as a bit, like the cell of an ordinary terminal. The mask below
    // drops the highest bit of the cell: with celldim 1 it keeps bits 0 to 6.
    if (handle_unobs_applics && unobsapps && unobsapps[t][c]) return 1u << (unobsapps[t][c] % 32);
    uint32_t cell = cell_at(t, c);
    return cell & ((1u << (8 * celldim - 1)) - 1);
}

int owned_terminal(int p) {
    int32_t v = membstates[thisnuclis[static_cast<size_t>(p)]];
    if (!v) return -1;
    int s = value_state(v);
    return s < 32 ? pooled[static_cast<size_t>(p)].owner[static_cast<size_t>(s)] : -1;
}

// Accepts a combination if at least one value belongs to a listed terminal and each applicable
// value is backed by an owner elsewhere. If a terminal owns state 2 of the first member and has
// state 1 in the second, then 2 with 1 passes this check for the second member and 2 with 0 fails
// it, unless another owner records 0. A member whose value is the only owned one needs no backing.
bool pooled_combination_passes() {
    bool any_owned = false;
    for (int p = 0; p < inthisnuc; ++p)
        if (owned_terminal(p) >= 0) any_owned = true;
    if (!any_owned) return false;
    for (int q = 0; q < inthisnuc; ++q) {
        int32_t v = membstates[thisnuclis[static_cast<size_t>(q)]];
        if (!v) continue;
        int s = value_state(v);
        bool others_owned = false, matched = false;
        for (int p = 0; p < inthisnuc; ++p) {
            if (p == q) continue;
            int t = owned_terminal(p);
            if (t < 0) continue;
            others_owned = true;
            const pooled_member& pm = pooled[static_cast<size_t>(p)];
            for (size_t l = 0; l < pm.listed.size(); ++l)
                if (pm.listed[l] == t && s < 32 &&
                    ((pm.recorded[l][static_cast<size_t>(q)] >> s) & 1u))
                    matched = true;
        }
        if (others_owned && !matched) return false;
    }
    return true;
}

// Lists terminals and owners per member, then records what goes with them, then builds one list of
// values per member and enumerates it under the filter. The recording waits for the complete
// lists, because it may have to merge the states of all listed terminals.
void pooled_terminal_combinations() {
    pooled.assign(static_cast<size_t>(inthisnuc), pooled_member{});
    for (int p = 0; p < inthisnuc; ++p) {
        int c = thisnuclis[static_cast<size_t>(p)];
        pooled_member& pm = pooled[static_cast<size_t>(p)];
        pm.owner.assign(32, -1);
        for (int t = 0; t < nt; ++t) {
            if (!taxon_counts(t)) continue;
            bool fresh = handle_unobs_applics && unobsapps && unobsapps[t][c];
            if (!fresh && !uninformative_only(c, cell_at(t, c))) continue;
            pm.listed.push_back(t);
            uint32_t st = terminal_states(t, c);
            for (int s = 0; s < 32; ++s)
                if ((st >> s) & 1u) pm.owner[static_cast<size_t>(s)] = t;
        }
    }
    for (int p = 0; p < inthisnuc; ++p) {
        int c = thisnuclis[static_cast<size_t>(p)];
        pooled_member& pm = pooled[static_cast<size_t>(p)];
        // With at most two listed terminals, and fewer minimum steps than states, each terminal
        // keeps its own states. Otherwise every one gets the union over the list, which lets
        // through mixtures that no single terminal shows.
        const bool own = pm.listed.size() < 3 &&
                         charcodes[c].min_steps < static_cast<int32_t>(charcodes[c].num_states);
        for (int t : pm.listed) {
            std::vector<uint32_t> rec(static_cast<size_t>(inthisnuc), 0);
            for (int q = 0; q < inthisnuc; ++q) {
                int d = thisnuclis[static_cast<size_t>(q)];
                if (own)
                    rec[static_cast<size_t>(q)] = terminal_states(t, d);
                else
                    for (int u : pm.listed) rec[static_cast<size_t>(q)] |= terminal_states(u, d);
            }
            pm.recorded.push_back(rec);
        }
    }
    std::vector<terminal_choice> choice(static_cast<size_t>(inthisnuc));
    for (int q = 0; q < inthisnuc; ++q) {
        int c = thisnuclis[static_cast<size_t>(q)];
        const char_code_rec& cc = charcodes[c];
        uint32_t cand = uninformative_states(c);
        uint32_t fresh = 0;
        for (int t = 0; t < nt; ++t)
            if (handle_unobs_applics && unobsapps && unobsapps[t][c])
                fresh |= 1u << (unobsapps[t][c] % 32);
        cand |= fresh;
        for (int p = 0; p < inthisnuc; ++p)
            if (p != q)
                for (const std::vector<uint32_t>& rec : pooled[static_cast<size_t>(p)].recorded)
                    cand |= rec[static_cast<size_t>(q)];
        std::vector<int32_t>& v = choice[static_cast<size_t>(q)].values;
        if (has_inapp_def(c) || isagoodinapp[static_cast<size_t>(c)]) v.push_back(0);
        for (int s = 0; s < 32; ++s) {
            if (!((cand >> s) & 1u)) continue;
            int owner = pooled[static_cast<size_t>(q)].owner[static_cast<size_t>(s)];
            // New states carry the tag that value_is_new looks for: state 4 becomes 4 * 4 + 3 =
            // 19. A number at or above num_states that is not its owner's new state is dropped.
            if (handle_unobs_applics && unobsapps && owner >= 0 && unobsapps[owner][c] == s)
                v.push_back((s << 2) | 3);
            else if (s < static_cast<int>(cc.num_states))
                v.push_back(static_cast<int32_t>(1u << s));
        }
    }
    // Taken away again right after, since the terminal-by-terminal route uses the same recursion
    // without a filter.
    terminal_filter = pooled_combination_passes;
    try_terminal_combination(choice, 0);
    terminal_filter = nullptr;
}

}  // namespace

// Adds the combinations that the main enumeration leaves out: those with new states and those with
// uninformative states. With keep_uninfos_up at 2 the terminals are pooled, otherwise each is
// taken in turn.
void add_terminal_combinations() {
    std::vector<int> listed;
    for (int t = 0; t < nt; ++t) {
        if (!taxon_counts(t)) continue;
        bool take = false;
        for (int c : thisnuclis) {
            if (handle_unobs_applics && unobsapps && unobsapps[t][c]) take = true;
            if (keep_uninfos_up && uninformative_only(c, cell_at(t, c))) take = true;
        }
        if (take) listed.push_back(t);
    }
    if (listed.empty()) return;
    for (int c : thisnuclis) {
        // The values are set here directly rather than level by level, so a memo of a satisfied
        // rule from earlier values must not survive. Members are marked as assigned for the same
        // reason, and both ways out clear those marks.
        for (int d = 0; d < LinkList[c].count; ++d) LinkList[c].defs[d].check_memo = 0;
        nuc_assigned[static_cast<size_t>(c)] = 1;
    }
    curslev = 0;
    terminal_combinations_seen.clear();
    if (keep_uninfos_up == 2) {
        pooled_terminal_combinations();
        for (int c : thisnuclis) nuc_assigned[static_cast<size_t>(c)] = 0;
        curslev = 0;
        return;
    }
    std::vector<terminal_choice> choice(static_cast<size_t>(inthisnuc));
    for (int t : listed) {
        for (int p = 0; p < inthisnuc; ++p) {
            int c = thisnuclis[static_cast<size_t>(p)];
            std::vector<int32_t>& v = choice[static_cast<size_t>(p)].values;
            v.clear();
            // A new state belongs to this terminal alone, so it is the single value tried for the
            // member.
            if (handle_unobs_applics && unobsapps && unobsapps[t][c]) {
                v.push_back((unobsapps[t][c] << 2) | 3);
                continue;
            }
            if (has_inapp_def(c) || isagoodinapp[static_cast<size_t>(c)]) v.push_back(0);
            uint32_t cell = cell_at(t, c);
            // When uninformative states are kept, only the terminal's own states are tried: a cell
            // of binary 101 gives the values 1 and 4. Otherwise each state is offered, and the
            // rules sort out which ones go with the new state.
            for (int s = 0; s < static_cast<int>(charcodes[c].num_states) && s < 32; ++s)
                if (!keep_uninfos_up || ((cell >> s) & 1u))
                    v.push_back(static_cast<int32_t>(1u << s));
        }
        try_terminal_combination(choice, 0);
    }
    for (int c : thisnuclis) nuc_assigned[static_cast<size_t>(c)] = 0;
    curslev = 0;
}

}  // namespace zem
