// Conditions and legal state combinations of a complex: conditions turned into strings of
// truth digits and evaluated, the rule check of full and partial combinations, and the
// depth-first enumeration that numbers the legal combinations as recoded states.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "links/xlik_tables.h"
#include "search/schsup/search_frame.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

int use_rule_shortcuts = 1;

namespace {

enum class atom_truth { no, yes, skip, pass };

int rule_check_calls = 0;

bool member_assigned(int c) { return nuc_assigned[static_cast<size_t>(c)] != 0; }

int32_t value_of(int c) { return resolved_value(membstates, c); }

int read_number(const char*& p) {
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
    return n;
}

// A chain of comparisons between the characters of consecutive terms.
atom_truth chain_truth(const int32_t* chars, const std::string& ops, bool son, bool partial) {
    bool ok = true;
    for (size_t k = 0; k < ops.size(); ++k) {
        int a = chars[k], b = chars[k + 1];
        if (partial && (!member_assigned(a) || !member_assigned(b)))
            return son ? atom_truth::pass : atom_truth::skip;
        if (!char_counts_in_rules(a) || !char_counts_in_rules(b)) continue;
        bool equal = value_of(a) == value_of(b);
        if ((ops[k] == '=') != equal) ok = false;
    }
    return ok ? atom_truth::yes : atom_truth::no;
}

// The plain atom of a superordinate condition.
atom_truth sup_atom(const link_def_rec& ld, int k, int owner, bool partial) {
    int c = ld.sup[k];
    uint32_t set = link_set_get(ld.sup_sets[k]);
    if (!char_counts_in_rules(c)) return ld.allowed ? atom_truth::skip : atom_truth::no;
    if (partial && !member_assigned(c)) return atom_truth::skip;
    int32_t v = value_of(c);
    if (!set) return v == 0 ? atom_truth::yes : atom_truth::no;
    if (!ld.allowed) return v != 0 && value_in_set(v, set) ? atom_truth::yes : atom_truth::no;
    if (v == 0 || value_of(owner) == 0) return atom_truth::skip;
    return value_in_set(v, set) ? atom_truth::yes : atom_truth::no;
}

// The plain atom of a subordinate condition. An inapplicable son never meets its set.
atom_truth son_atom(const link_def_rec& ld, int k, bool partial) {
    int c = ld.sons[k];
    if (!char_counts_in_rules(c)) return atom_truth::yes;
    if (partial && !member_assigned(c)) return atom_truth::pass;
    int32_t v = value_of(c);
    if (v == 0) return atom_truth::no;
    uint32_t set = link_set_get(ld.son_sets[k]);
    return value_in_set(v, set) ? atom_truth::yes : atom_truth::no;
}

// Writes the truth string of a condition; skip or pass when it cannot be decided.
atom_truth condition_string(const link_def_rec& ld, int owner, bool son, bool partial,
                            std::string& out) {
    const char* p = son ? ld.son_cond : ld.cond;
    const int32_t* chars = son ? ld.sons : ld.sup;
    out.clear();
    out.push_back('(');
    int expected = 0;
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            if (*p != ' ') out.push_back(*p);
            ++p;
            continue;
        }
        int n = read_number(p);
        if (n != expected) error_exit("Sorry, condition for links seems to be in error");
        atom_truth t;
        if (*p == '@') {
            ++p;
            const bool negated = *p == '!';
            if (negated) ++p;
            if (read_number(p) != n + 1)
                error_exit("Sorry, subordinate condition seems to be in error");
            // Aligned with base character b: -3 - b; -2 not aligned; a state or inapplicable
            // (also every character outside sets) is no homology.
            const int32_t v = membstates[chars[n]];
            if (partial && !member_assigned(chars[n]))
                t = son ? atom_truth::pass : atom_truth::skip;
            else if (v <= -3)
                t = ((-3 - v == chars[n + 1]) != negated) ? atom_truth::yes : atom_truth::no;
            else if (v == -2)
                t = negated ? atom_truth::yes : atom_truth::no;
            else
                t = atom_truth::no;
            expected = n + 2;
        } else if (*p == '=' || *p == '!') {
            std::string ops;
            int last = n;
            while (*p == '=' || *p == '!') {
                if (pack_for_xlik && !ops.empty())
                    error_exit("Sorry, equalities/inequalities of more than one\ncharacter are "
                               "not allowed for maximum likelihood");
                ops.push_back(*p++);
                int m = read_number(p);
                if (m != last + 1) error_exit("Sorry, subordinate condition seems to be in error");
                last = m;
            }
            t = chain_truth(chars + n, ops, son, partial);
            expected = last + 1;
        } else {
            t = son ? son_atom(ld, n, partial) : sup_atom(ld, n, owner, partial);
            expected = n + 1;
        }
        if (t == atom_truth::skip || t == atom_truth::pass) return t;
        out.push_back(t == atom_truth::yes ? '1' : '0');
    }
    out.push_back(')');
    return atom_truth::yes;
}

// 1 when some plain atom of a static rule of the assigned members is true.
bool some_atom_true(bool partial, bool& serial_streaks) {
    const bool complete = !partial;
    for (int pos = 0; pos < curslev; ++pos) {
        int m = thisnuclis[static_cast<size_t>(pos)];
        for (int d = 0; d < LinkList[m].count; ++d) {
            const link_def_rec& ld = LinkList[m].defs[d];
            if ((ld.kind & LINK_SERIAL) && ld.mode && complete) serial_streaks = true;
            if (ld.kind) continue;
            for (int k = 0; k < ld.n_sup; ++k) {
                int c = ld.sup[k];
                if (!char_counts_in_rules(c) || (partial && !member_assigned(c))) continue;
                if (value_in_set(value_of(c), link_set_get(ld.sup_sets[k]))) return true;
            }
        }
    }
    return false;
}

bool streaks_broken(const link_def_rec& ld) {
    uint32_t seen = 0;
    int prev = -1;
    for (int h = 0; h < ld.n_sup; ++h) {
        int c = ld.sup[h];
        if (!char_counts_in_rules(c) || value_of(c) == 0) continue;
        int s = value_state(value_of(c));
        if (s < 32 && ((ld.mode >> s) & 1u)) {
            if (((seen >> s) & 1u) && s != prev) return true;
            seen |= 1u << s;
        }
        prev = s;
    }
    return false;
}

void set_penalty_bit(int pen) {
    if (penalties_in_comb && store_info_as_you_go && !count_valid_combs_only)
        penalties_in_comb[validcombs][pen / 8] |= static_cast<uint8_t>(1u << (pen % 8));
}

void clear_penalty_row() {
    if (penalties_in_comb && store_info_as_you_go && !count_valid_combs_only)
        std::memset(penalties_in_comb[validcombs], 0, static_cast<size_t>(penalty_row_bytes()));
}

// A character of a later level of a set is never inapplicable itself: unaligned it is a good
// inapplicable, aligned its base character's slot answers for it.
bool inapplicable_badly(int m) {
    return membstates[m] == 0 && !isagoodinapp[static_cast<size_t>(m)];
}

// Sets of ambiguous homology of the complex being packed: each set's first base character
// (the enumeration's working fields hang from it).
template <class F> void for_each_packed_set(F f) {
    for (int p = 0; p < ambaln_level_ends_at; ++p) {
        const int c = thisnuclis[static_cast<size_t>(p)];
        if (charalnstat[c].first_mark == 2) f(*ambalnlist[c], charalnstat[c]);
    }
}

int set_group_base(const ambaln_set_rec& s, int level, int g) {
    const int32_t v = membstates[s.members[level][g * s.group_size]];
    return v <= -3 ? -3 - v : -1;
}

// The set rule of a complete combination: every group of the level being aligned has found a
// base group, in an adjacent set at consecutive increasing base groups.
bool sets_aligned_legally() {
    bool ok = true;
    for_each_packed_set([&](const ambaln_set_rec& s, const char_aln_status_rec& st) {
        const int L = st.set_status->a;
        if (!ok || L <= 0) return;
        int prev = -1;
        for (int g = 0; g < s.groups[L] && ok; ++g) {
            const int base = set_group_base(s, L, g);
            if (base < 0) {
                ok = false;
                break;
            }
            const int b = charalnstat[base].group;
            if (s.invert == 2 && g > 0 && b != prev + 1) ok = false;
            prev = b;
        }
    });
    return ok;
}

// A set whose parts become inapplicable together does not number a combination in which
// every base character is inapplicable while a later group is aligned.
bool sets_absent_while_aligned() {
    bool skip = false;
    for_each_packed_set([&](const ambaln_set_rec& s, const char_aln_status_rec& st) {
        if (!s.parts_inapp || st.set_status->a <= 0) return;
        for (int i = 0; i < s.groups[0] * s.group_size; ++i)
            if (membstates[s.members[0][i]] != 0) return;
        skip = true;
    });
    return skip;
}

int full_check(bool partial) {
    std::string text, sup_text;
    const bool recording = !partial && xlik_recording();
    int penalized = 0;
    for (int pos = 0; pos < curslev; ++pos) {
        int m = thisnuclis[static_cast<size_t>(pos)];
        link_entry_rec& e = LinkList[m];
        if (!e.count) continue;
        int inapp_rules = 0;
        for (int d = 0; d < e.count; ++d)
            if (!e.defs[d].kind && !e.defs[d].allowed) ++inapp_rules;
        bool passed = false;
        for (int d = 0; d < e.count; ++d) {
            link_def_rec& ld = e.defs[d];
            if (partial && use_rule_shortcuts && ld.check_memo && ld.allowed && !ld.penalty) {
                if (curslev > ld.check_memo) continue;
                ld.check_memo = 0;
            }
            if (ld.kind & LINK_SERIAL) {
                if (!partial && ld.mode && streaks_broken(ld)) return 0;
                continue;
            }
            if (ld.kind) continue;
            int pen = -1;
            if (ld.penalty && ld.allowed) pen = penalized++;
            atom_truth t = condition_string(ld, m, false, partial, text);
            if (t == atom_truth::skip) continue;
            const char* pt = text.c_str();
            bool holds = evaluate_condition(pt) != 0;
            if (recording) sup_text = text;
            if (!holds) {
                if (recording) xlik_note_rule(ld, m, sup_text, false, nullptr, false);
                if (inapplicable_badly(m) && !ld.allowed && --inapp_rules <= 0) return 0;
                continue;
            }
            bool met;
            if (ld.n_sons) {
                atom_truth s = condition_string(ld, m, true, partial, text);
                if (s == atom_truth::pass) {
                    passed = true;
                    continue;
                }
                pt = text.c_str();
                met = evaluate_condition(pt) != 0;
                if (recording) xlik_note_rule(ld, m, sup_text, true, &text, met);
            } else if (ld.allowed) {
                const int32_t v = value_of(m);
                met = v != 0 && !value_is_new(v) && value_in_set(v, ld.allowed);
            } else {
                met = value_of(m) == 0;
            }
            if (recording && !ld.n_sons) xlik_note_rule(ld, m, sup_text, true, nullptr, met);
            if (met) {
                passed = true;
                if (partial) ld.check_memo = static_cast<uint16_t>(curslev);
                continue;
            }
            if (!ld.penalty || !ld.allowed || value_of(m) == 0 || !penalty_handling) return 0;
            if (!partial) set_penalty_bit(pen);
        }
        if (!partial && inapplicable_badly(m) && !passed) return 0;
    }
    return 1;
}


// The states of character src tried in the slot of character slot (the same character, or a
// base character whose part is replaced by its aligned character src): inapplicable first
// when a rule can make either inapplicable, then src's states from its lowest.
void enumerate_states_in_slot(int slot, int src, bool aligned) {
    const char_code_rec& cc = charcodes[src];
    uint8_t& good = isagoodinapp[static_cast<size_t>(slot)];
    if (aligned && !member_present_states(src)) {
        const uint8_t was = good;
        good = 1;
        membstates[slot] = 0;
        enumerate_complex_combinations();
        good = was;
        return;
    }
    bool inapp = !aligned && good;
    for (int k = 0; k < LinkList[slot].count && !inapp; ++k)
        if (!LinkList[slot].defs[k].allowed) inapp = true;
    for (int k = 0; aligned && k < LinkList[src].count && !inapp; ++k)
        if (!LinkList[src].defs[k].allowed) inapp = true;
    if (inapp) {
        membstates[slot] = 0;
        enumerate_complex_combinations();
    }
    const int lowest = pack_for_xlik ? 0 : static_cast<int>(cc.cont_min);
    const bool plain = keep_uninfos_up && !cc.additive && !cc.sankoff;
    const uint32_t both = member_present_states(src) & member_present_states(slot);
    for (int s = 0; s < static_cast<int>(cc.num_states) && s < 32; ++s) {
        if (s < lowest) continue;
        if (plain && !((cc.informative_states >> s) & 1u) && !(aligned && ((both >> s) & 1u)))
            continue;
        membstates[slot] = static_cast<int32_t>(1u << s);
        enumerate_complex_combinations();
    }
}

// The part of base character c absent (while a later level is aligned): a good inapplicable.
void enumerate_part_absent(int c) {
    uint8_t& good = isagoodinapp[static_cast<size_t>(c)];
    const uint8_t was = good;
    good = 1;
    membstates[c] = 0;
    enumerate_complex_combinations();
    good = was;
}

// A base character with its own part: its states; with no states, only absent.
void enumerate_own_states(int c) {
    if (member_present_states(c))
        enumerate_states_in_slot(c, c, false);
    else
        enumerate_part_absent(c);
}

// Base character c aligned with the character at its position in group g of level L.
void enumerate_aligned(int c, int L, int g) {
    const int partner = charalnstat[c].candidates[L][g];
    membstates[partner] = -3 - c;
    enumerate_states_in_slot(c, partner, true);
    membstates[partner] = -2;
}

// The first character of base group b while level L is aligned: each group of L still free
// and allowed for b (in a non-invertible set, none below a group an earlier base group
// claimed), then the part absent unless the level must fill every base group.
void enumerate_group_claims(ambaln_set_rec& s, int c, int L) {
    const int b = charalnstat[c].group;
    uint32_t claimed = 0;
    int highest = -1;
    for (int e = 0; e < b; ++e) {
        const int g = charalnstat[s.members[0][e * s.group_size]].alignment;
        if (g < 0) continue;
        claimed |= 1u << g;
        highest = std::max(highest, g);
    }
    bool tried = false;
    for (int g = 0; g < s.groups[L]; ++g) {
        if ((claimed >> g) & 1u) continue;
        const uint32_t allowed = ambaln_allowed(s, L, g);
        if (allowed != ~0u && !((allowed >> b) & 1u)) continue;
        if (s.invert != 1 && g < highest) continue;
        tried = true;
        charalnstat[c].alignment = g;
        enumerate_aligned(c, L, g);
        charalnstat[c].alignment = -1;
    }
    if (!(s.groups[L] >= s.groups[0] && tried)) enumerate_part_absent(c);
}

// A member of a set: a later-level character only takes its place (its base character gave
// its value); a base character takes its own states while no later level is aligned, else
// the group its part is replaced by. The set's first base character runs the levels.
void enumerate_set_member(int c) {
    ambaln_set_rec& s = *ambalnlist[c];
    char_aln_status_rec& st = charalnstat[c];
    if (st.level > 0) {
        enumerate_complex_combinations();
        return;
    }
    int32_t& level = st.set_status->a;
    if (st.first_mark == 2) {
        // Later-level characters keep their good-inapplicable mark: it is read only while
        // they are unaligned, and the packing clears the marks for each complex.
        for (int l = 1; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
                membstates[s.members[l][i]] = -2;
                isagoodinapp[static_cast<size_t>(s.members[l][i])] = 1;
            }
        level = 0;
        enumerate_own_states(c);
        for (int L = 1; L < s.levels; ++L) {
            level = L;
            enumerate_group_claims(s, c, L);
        }
        level = 0;
        return;
    }
    if (level == 0) {
        enumerate_own_states(c);
    } else if (st.position == 0) {
        enumerate_group_claims(s, c, level);
    } else {
        const int first = s.members[0][st.group * s.group_size];
        const int g = charalnstat[first].alignment;
        if (g >= 0)
            enumerate_aligned(c, level, g);
        else
            enumerate_part_absent(c);
    }
}

}  // namespace

int evaluate_condition(const char*& pt) {
    int result = 0;
    bool and_op = false, opened = false;
    for (;;) {
        char c = *pt;
        if (!c) return result;
        if (c == ' ') {
            ++pt;
            continue;
        }
        if (c == '(') {
            if (!opened) {
                opened = true;
                ++pt;
                continue;
            }
            int v = evaluate_condition(pt);
            result = and_op ? (result && v) : (result || v);
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            int v = read_number(pt);
            result = and_op ? (result && v != 0) : (result || v != 0);
            continue;
        }
        ++pt;
        if (c == '&' || c == '|') {
            and_op = c == '&';
            if (*pt == ')') {
                ++pt;
                return result;
            }
            continue;
        }
        if (c == ')') return result;
    }
}

int check_combination_rules() {
    const bool partial = curslev < inthisnuc;
    if (rule_check_calls++ % 1000 == 0) {
        if (skip_the_storing)
            std::snprintf(aprinbuf, sizeof aprinbuf, "Packing complex %i: %i", now_handling_nuc,
                          validcombs);
        else
            std::snprintf(aprinbuf, sizeof aprinbuf, "Packing complex %i", now_handling_nuc);
        report_progress(validcombs, validcombs + 1, aprinbuf);
    }
    if (!partial && ambaln_level_ends_at && !sets_aligned_legally()) return 0;
    bool serial_streaks = false;
    if (use_rule_shortcuts && !nuc_has_equal_chars && !(!partial && xlik_recording()) &&
        !some_atom_true(partial, serial_streaks) &&
        !serial_streaks) {
        if (partial) return 1;
        for (int m : thisnuclis) {
            if (!inapplicable_badly(m)) continue;
            bool weightless_condition = false;
            if (jaking)
                for (int d = 0; d < LinkList[m].count; ++d)
                    for (int k = 0; k < LinkList[m].defs[d].n_sup; ++k) {
                        int c = LinkList[m].defs[d].sup[k];
                        if (c >= 0 && c < nc && !charcodes[c].weight) weightless_condition = true;
                    }
            if (!weightless_condition) return 0;
            return full_check(false);
        }
        return 1;
    }
    return full_check(partial);
}

void enumerate_complex_combinations() {
    const int d = curslev;
    if (d == inthisnuc) {
        if (xlik_recording()) xlik_reset_records();
        // The rules mark a candidate's penalties in the row of the next combination while they
        // check it: a candidate they refuse must leave that row clean for the next one.
        if (!check_combination_rules() || (ambaln_level_ends_at && sets_absent_while_aligned())) {
            clear_penalty_row();
            return;
        }
        if (!skip_the_storing && validcombs > 32767)
            error_printf("Too many combinations in complex %i (can't do more than 32767!)",
                         now_handling_nuc);
        if (store_info_as_you_go && permanent_storage && !count_valid_combs_only) {
            int32_t* row = xnuc[now_handling_nuc].member_states[validcombs];
            for (int p = 0; p < inthisnuc; ++p) {
                int32_t v = membstates[thisnuclis[static_cast<size_t>(p)]];
                row[p] = v < 0             ? v
                         : v == 0          ? -1
                         : value_is_new(v) ? (value_state(v) | NEW_STATE_BIT)
                                           : value_state(v);
            }
        }
        ++validcombs;
        return;
    }
    if (d > 0 && !check_combination_rules()) return;
    const int c = thisnuclis[static_cast<size_t>(d)];
    nuc_assigned[static_cast<size_t>(c)] = 1;
    ++curslev;
    if (d < ambaln_level_ends_at)
        enumerate_set_member(c);
    else
        enumerate_states_in_slot(c, c, false);
    nuc_assigned[static_cast<size_t>(c)] = 0;
    --curslev;
}

}  // namespace zem
