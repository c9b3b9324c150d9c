// Conditions and legal state combinations of a complex: conditions turned into strings of
// truth digits and evaluated, the rule check of full and partial combinations, and the
// depth-first enumeration that numbers the legal combinations as recoded states.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "links/xlik_tables.h"
#include "search/schsup/search_frame.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

int use_rule_shortcuts = 1;

namespace {

enum class atom_truth { no, yes, skip, pass };

int rule_check_calls = 0;

bool member_assigned(int c) { return nuc_assigned[static_cast<size_t>(c)] != 0; }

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
        bool equal = membstates[a] == membstates[b];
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
    int32_t v = membstates[c];
    if (!set) return v == 0 ? atom_truth::yes : atom_truth::no;
    if (!ld.allowed) return v != 0 && value_in_set(v, set) ? atom_truth::yes : atom_truth::no;
    if (v == 0 || membstates[owner] == 0) return atom_truth::skip;
    return value_in_set(v, set) ? atom_truth::yes : atom_truth::no;
}

// The plain atom of a subordinate condition. An inapplicable son never meets its set.
atom_truth son_atom(const link_def_rec& ld, int k, bool partial) {
    int c = ld.sons[k];
    if (!char_counts_in_rules(c)) return atom_truth::yes;
    if (partial && !member_assigned(c)) return atom_truth::pass;
    int32_t v = membstates[c];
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
            if (*p == '!') ++p;
            if (read_number(p) != n + 1)
                error_exit("Sorry, subordinate condition seems to be in error");
            // Characters are never aligned without sets of ambiguous homology.
            if (partial && !member_assigned(chars[n]))
                t = son ? atom_truth::pass : atom_truth::skip;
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
                if (value_in_set(membstates[c], link_set_get(ld.sup_sets[k]))) return true;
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
        if (!char_counts_in_rules(c) || membstates[c] == 0) continue;
        int s = value_state(membstates[c]);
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

bool inapplicable_badly(int m) {
    return membstates[m] == 0 && !isagoodinapp[static_cast<size_t>(m)];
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
                met = membstates[m] != 0 && !value_is_new(membstates[m]) &&
                      value_in_set(membstates[m], ld.allowed);
            } else {
                met = membstates[m] == 0;
            }
            if (recording && !ld.n_sons) xlik_note_rule(ld, m, sup_text, true, nullptr, met);
            if (met) {
                passed = true;
                if (partial) ld.check_memo = static_cast<uint16_t>(curslev);
                continue;
            }
            if (!ld.penalty || !ld.allowed || membstates[m] == 0 || !penalty_handling) return 0;
            if (!partial) set_penalty_bit(pen);
        }
        if (!partial && inapplicable_badly(m) && !passed) return 0;
    }
    return 1;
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
        if (!check_combination_rules()) return;
        if (!skip_the_storing && validcombs > 32767)
            error_printf("Too many combinations in complex %i (can't do more than 32767!)",
                         now_handling_nuc);
        if (store_info_as_you_go && permanent_storage && !count_valid_combs_only) {
            int32_t* row = xnuc[now_handling_nuc].member_states[validcombs];
            for (int p = 0; p < inthisnuc; ++p) {
                int32_t v = membstates[thisnuclis[static_cast<size_t>(p)]];
                row[p] = v == 0            ? -1
                         : value_is_new(v) ? (value_state(v) | NEW_STATE_BIT)
                                           : value_state(v);
            }
        }
        ++validcombs;
        return;
    }
    if (d > 0 && !check_combination_rules()) return;
    const int c = thisnuclis[static_cast<size_t>(d)];
    const char_code_rec& cc = charcodes[c];
    nuc_assigned[static_cast<size_t>(c)] = 1;
    ++curslev;
    bool inapp = isagoodinapp[static_cast<size_t>(c)] != 0;
    for (int k = 0; k < LinkList[c].count && !inapp; ++k)
        if (!LinkList[c].defs[k].allowed) inapp = true;
    if (inapp) {
        membstates[c] = 0;
        enumerate_complex_combinations();
    }
    const int lowest = pack_for_xlik ? 0 : static_cast<int>(cc.cont_min);
    for (int s = 0; s < static_cast<int>(cc.num_states) && s < 32; ++s) {
        if (s < lowest) continue;
        if (keep_uninfos_up && !cc.additive && !cc.sankoff && !((cc.informative_states >> s) & 1u))
            continue;
        membstates[c] = static_cast<int32_t>(1u << s);
        enumerate_complex_combinations();
    }
    nuc_assigned[static_cast<size_t>(c)] = 0;
    --curslev;
}

}  // namespace zem
