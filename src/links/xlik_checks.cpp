// The checks made when complexes are packed for likelihood (weights, state space, dependence
// types, loops through covarying characters, characters repeated in the logic), the condition
// tables of a complex, and the probabilities that a condition becomes true or false through
// one set of atom changes among all the minimal ways. Prints only warnings and refusals.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "likelihood/likelihood.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "links/xlik_tables.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Holds one entry per state combination of the complex last tabled. build_condition_tables
// allocates it and exact_condition_probs fills in the truth values and digit strings, the form
// that the probability functions further down work on. Table and strings both come from the low
// arena and are not released here.
cond_rec* condprobs = nullptr;

namespace {

// The pair under test travels in these globals: check_covariation_loops sets both before it calls
// check_dependence_loops, which takes no arguments.
int charorigin = 0, charend = 0;
// Condition counts left by the last exact_condition_probs call. build_condition_tables reads them
// after each combination, so they must be read before the next call resets them.
int ndadconds = 0, nsonconds = 0;

// The range test comes first, so a character number outside 0 to nc - 1 yields false before
// charcodes is indexed.
bool counts(int c) { return c >= 0 && c < nc && charcodes[c].active && charcodes[c].weight; }

bool is_son_of(const link_def_rec& ld, int c) {
    for (int k = 0; k < ld.n_sons; ++k)
        if (ld.sons[k] == c) return true;
    return false;
}

bool is_sup_of(const link_def_rec& ld, int c) {
    for (int k = 0; k < ld.n_sup; ++k)
        if (ld.sup[k] == c) return true;
    return false;
}

// Moves p past the digits it reads. With no digit at p it returns 0 and leaves p where it was.
int read_num(const char*& p) {
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
    return n;
}

bool eval(const char* s) {
    const char* p = s;
    return evaluate_condition(p) != 0;
}

// The member values of the combination being tabled: per character 1 << state, 0 inapplicable.
std::vector<uint32_t> comb_values;

uint32_t value_of(int c) { return c >= 0 && c < nc ? comb_values[static_cast<size_t>(c)] : 0; }

// The truth-digit string of a superordinate (son false) or son (son true) condition.
std::string truth_string(const link_def_rec& ld, bool son) {
    const char* p = son ? ld.son_cond : ld.cond;
    const int32_t* chars = son ? ld.sons : ld.sup;
    uint8_t** sets = son ? ld.son_sets : ld.sup_sets;
    std::string out = "(";
    // Atom numbers must run 0, 1, 2 and so on in reading order, because the number is also the
    // index into chars and sets. A chain uses one number per character: "0&1=2" is atom 0 and a
    // chain over 1 and 2, which leaves expected at 3.
    int expected = 0;
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            if (*p != ' ') out.push_back(*p);
            ++p;
            continue;
        }
        int n = read_num(p);
        if (n != expected) error_exit("Sorry, condition for links seems to be in error");
        if (*p == '=' || *p == '!' || *p == '@') {
            bool holds = true;
            // A chain is tested between neighbours: 0!1!2 compares 0 with 1 and 1 with 2, but not
            // 0 with 2.
            int last = n;
            while (*p == '=' || *p == '!' || *p == '@') {
                char op = *p++;
                if (op == '@' && *p == '!') ++p;
                int m = read_num(p);
                if (m != last + 1) error_exit("Sorry, subordinate condition seems to be in error");
                int a = chars[last], b = chars[m];
                // '@' makes the chain false whatever the values are. Otherwise '=' fails on
                // different values and '!' on equal ones, while a pair with a character that does
                // not count cannot break the chain. Two inapplicable characters both have value 0
                // and so compare as equal.
                if (op == '@')
                    holds = false;
                else if (counts(a) && counts(b) && (op == '=') != (value_of(a) == value_of(b)))
                    holds = false;
                last = m;
            }
            // Both outcomes have the same length, so strings of one condition line up position by
            // position across combinations. For a superordinate text the first digit carries the
            // result and the second stays 1; for a son text the first stays 0 and the second
            // carries it. A failing "(0&1)" is thus one switch from true, and a holding "(0|1)"
            // one switch from false.
            out += son ? (holds ? "(0|1)" : "(0|0)") : (holds ? "(1&1)" : "(0&1)");
            expected = last + 1;
            continue;
        }
        int c = chars[n];
        uint32_t set = link_set_get(sets[n]);
        uint32_t v = value_of(c);
        char digit;
        // A character that does not count reads as true even when inapplicable, so this test must
        // precede the one for value 0. Otherwise the digit tells whether the state is in the set:
        // set 6 and value 4 share a bit and give '1'.
        if (!counts(c))
            digit = '1';
        else if (!v)
            digit = '0';
        else
            digit = (set & v) ? '1' : '0';
        out.push_back(digit);
        expected = n + 1;
    }
    out.push_back(')');
    return out;
}

char* copy_low(const std::string& s) {
    // The extra byte takes the closing zero, which strlen, strchr and the evaluator's scan rely
    // on.
    char* p = static_cast<char*>(ram_alloc_low(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Over the non-empty subsets of the positions pos of s (at most maxn positions when maxn > 0),
// in lexicographic order, switching their digits to `to`: those that make the condition
// evaluate to goal and are minimal (switching back any one of them undoes it) weigh 1/size.
// Returns the total; *wanted gets the weight of the subset listed in want (sorted indices).
struct minimal_sets {
    char* s;
    const std::vector<int>& pos;
    char to;
    bool goal;
    int maxn;
    const std::vector<int>& want;
    double total = 0, wanted = 0;
    std::vector<int> chosen;

    // Puts one chosen digit back at a time while the others stay switched. If the goal is still
    // reached, that digit was not needed. The switched digit is restored before either return, so
    // run sees s unchanged.
    bool minimal() {
        for (int i : chosen) {
            char* d = s + pos[static_cast<size_t>(i)];
            char was = *d;
            *d = to == '1' ? '0' : '1';
            bool still = eval(s) == goal;
            *d = was;
            if (still) return false;
        }
        return true;
    }
    // Goes depth first with rising indices, which keeps chosen sorted and lets it be compared
    // directly with want. For "((0&0)|0)" switched to '1' with goal true, {0,1} weighs 1/2 and {2}
    // weighs 1. {0,2} and {1,2} also reach the goal but are dropped, since digit 2 suffices, so
    // total is 1.5.
    void run(size_t start) {
        for (size_t i = start; i < pos.size(); ++i) {
            char* d = s + pos[i];
            char was = *d;
            *d = to;
            chosen.push_back(static_cast<int>(i));
            if (eval(s) == goal) {
                // supersets of a set that already works are never minimal: conditions hold no
                // negation
                if (minimal()) {
                    double w = 1.0 / static_cast<double>(chosen.size());
                    total += w;
                    if (chosen == want) wanted = w;
                }
            } else if (maxn <= 0 || static_cast<int>(chosen.size()) < maxn) {
                // A set is extended just when it failed and is still below maxn digits. The cap
                // also limits a search that can otherwise grow as 2 to the number of positions.
                run(i + 1);
            }
            chosen.pop_back();
            *d = was;
        }
    }
};

// The shared scan of cond_true_prob (become = '1') and cond_false_prob (become = '0').
double cond_change_prob(char* from, char* to, char become, double none) {
    // Both strings must be writable: digits are switched in place during the tests and put back
    // before the function returns.
    const char stay = become == '1' ? '0' : '1';
    const bool goal = become == '1';
    std::vector<int> cand;
    int differing = 0;
    const size_t len = std::strlen(from);
    // Two strings of one condition have equal length, so a difference here means there is no valid
    // change between them.
    if (std::strlen(to) != len) return 0.0;
    for (size_t i = 0; i < len; ++i) {
        if (from[i] != to[i]) {
            if (!std::isdigit(static_cast<unsigned char>(from[i])) ||
                !std::isdigit(static_cast<unsigned char>(to[i])))
                return 0.0;
            ++differing;
            if (max_covariation && differing > max_covariation) return 0.0;
            // A digit moving against the wanted direction ends the scan with 1.0 and no sets are
            // weighed. Digits are checked left to right, so an earlier one may already have
            // returned 0.
            if (to[i] == stay && from[i] == become) return 1.0;
            if (to[i] == become && from[i] == stay) {
                // Undoes this one change in the target string. If the goal is reached without it,
                // the whole change is not a minimal set and gets probability 0.
                to[i] = stay;
                bool unneeded = eval(to) == goal;
                to[i] = become;
                if (unneeded) return 0.0;
            }
        }
        if (from[i] == stay) cand.push_back(static_cast<int>(i));
    }
    // With no digit left to switch, the caller's own value for "no way" is returned instead of a
    // quotient.
    if (cand.empty()) return none;
    std::vector<int> want;
    // want holds indices into cand, not string positions, because minimal_sets records its choices
    // in that form.
    for (size_t i = 0; i < cand.size(); ++i)
        if (to[cand[i]] == become) want.push_back(static_cast<int>(i));
    minimal_sets m{from, cand, become, goal, max_covariation, want, 0, 0, {}};
    m.run(0);
    if (m.total <= 0) return none;
    // From "((0&0)|0)" to "((1&1)|0)" gives 0.5 / 1.5 = 1/3, provided max_covariation is 0 or at
    // least 2; to "((0&0)|1)" gives 1 / 1.5 = 2/3. A target that does not reach the goal matches
    // no recorded set, so wanted and the result stay 0.
    return m.wanted / m.total;
}

// The share of the marked atom ("*") among the minimal sets of atoms whose switch undoes the
// condition: true atoms switched off (parent) or false atoms switched on (son).
double marked_share(char* s, char marked_as, char become, bool goal) {
    // The star stands for an atom whose digit is marked_as. It is filled in for the search and
    // restored afterwards, so the caller gets its string back as it was.
    char* star = std::strchr(s, '*');
    if (!star) return 0.0;
    *star = marked_as;
    std::vector<int> pos;
    int mark = -1;
    for (int i = 0; s[i]; ++i)
        if (s[i] == marked_as) {
            if (s + i == star) mark = static_cast<int>(pos.size());
            pos.push_back(i);
        }
    // Asks for the set holding the marked atom alone, so wanted is 1 if that single switch is
    // enough and 0 if not. For the parent case "(*&1)", either digit switched off makes the
    // condition false: the total is 2 and the share 1/2.
    std::vector<int> want{mark};
    minimal_sets m{s, pos, become, goal, max_covariation, want, 0, 0, {}};
    m.run(0);
    *star = '*';
    return m.total > 0 ? m.wanted / m.total : 0.0;
}

void warn_repeated(int k, const std::vector<int>& repeated) {
    if (repeated.size() == 1) {
        std::snprintf(junkstr, 10000, "In complex %i, character %i is repeated in logical expressions",
                      k, repeated[0]);
    } else {
        std::snprintf(junkstr, 10000,
                      "In complex %i, some characters are repeated in logical expressions: \n    %i",
                      k, repeated[0]);
        for (size_t i = 1; i < repeated.size(); ++i) {
            // snprintf ends even a cut text with a zero inside the limit, so used stays below
            // 10000 and the remaining size cannot wrap around.
            size_t used = std::strlen(junkstr);
            std::snprintf(junkstr + used, 10000 - used, ", %i", repeated[i]);
        }
    }
    size_t used = std::strlen(junkstr);
    std::snprintf(junkstr + used, 10000 - used,
                  "\nThis can cause likelihood calculations to be only approximate");
    warn_user(junkstr);
}

// Reads the first member as speaking for the complex. check_likelihood_dependences refuses
// complexes whose members differ in this bit.
bool first_member_directional(const xnuc_rec& x) {
    return (char_dep_model[x.member_list[0]] & 2) != 0;
}

}  // namespace

// Takes the five bits above the lowest two, so the result is 0 to 31: a model value of 14 gives 3.
// The checks here treat 0 as no covariation.
int covariation_field(int c) { return (char_dep_model[c] >> 2) & 31; }

void check_complex_weights() {
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        const int first = x.member_list[0];
        // Comparing with the first member is enough to prove all weights equal, and it lets the
        // zero test below look at that member alone.
        for (int m = 1; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            if (charcodes[c].weight == charcodes[first].weight) continue;
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Sorry, for ML calculations all the characters in a complex\nmust have "
                          "the same weight. In complex %i, characters %i \nand %i have different "
                          "weights. Please fix and try again.",
                          k, first, c);
            error_exit(aprinbuf);
        }
        // the rates of user costs and penalties are divided by the first member's weight
        if (!charcodes[first].weight) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Sorry, for ML calculations the characters in a complex\nmust have a "
                          "weight above 0. In complex %i, character %i \nhas weight 0. Please "
                          "fix and try again.",
                          k, first);
            error_exit(aprinbuf);
        }
    }
}

void check_dependences_nogstate(int k) {
    if (global_morphospace)
        error_exit("Sorry, calculations with character dependences cannot\nbe done with \"lset "
                   "gstate;\" --use of \"lset nogstate\"\nis mandatory. Please change \"lset\" "
                   "and try again.");
    // Besides refusing gstate, this allocates: a negative k asks for the pointer tables, any other
    // k for the tables of that complex.
    if (k < 0)
        xlik_alloc_pointer_tables();
    else
        xlik_alloc_complex_tables(k);
}

void check_dependence_loops() {
    // The caller already knows that charorigin depends on charend. This looks for a rule that
    // governs charend, as owner or as son, and also names charorigin. If 3 depends on 1, a rule of
    // character 1 with 3 among its superordinates is refused. Rules with a nonzero kind are passed
    // over.
    for (int x = 0; x < nc; ++x)
        for (int d = 0; d < LinkList[x].count; ++d) {
            const link_def_rec& ld = LinkList[x].defs[d];
            if (ld.kind) continue;
            if (x != charend && !is_son_of(ld, charend)) continue;
            if (!is_sup_of(ld, charorigin) && !is_son_of(ld, charorigin)) continue;
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "\nTo calculate likelihoods with character dependences and\ncovariation, "
                          "you cannot have loops in the dependences; \nthe dependences must be "
                          "all unidirectional.\nChar. %i now depends on %i, and %i on %i.",
                          charend, charorigin, charorigin, charend);
            error_exit(aprinbuf);
        }
}

void check_covariation_loops() {
    if (!allow_covariation) return;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (isinnuc[c] < 0 || !covariation_field(c) || cc.continuous || cc.type == 16) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            // Set again for each definition, because the loop over sons below overwrites it.
            charorigin = c;
            for (int s = 0; s < ld.n_sup; ++s) {
                charend = ld.sup[s];
                check_dependence_loops();
            }
            // Sons are governed by the same superordinates as the owner, so each son and
            // superordinate pair is tested as well.
            for (int e = 0; e < ld.n_sons; ++e)
                for (int s = 0; s < ld.n_sup; ++s) {
                    charend = ld.sup[s];
                    charorigin = ld.sons[e];
                    check_dependence_loops();
                }
        }
    }
}

void check_likelihood_dependences() {
    if (complex_compares_chars(-1))
        for (int k = 0; k < inappnucs; ++k)
            if (first_member_directional(xnuc[k]))
                warn_user("Some complexes are defined on the basis of\ncharacter "
                          "equalities/inequalities, and are to be\nconsidered as \"directional\" "
                          "dependences. The\nrates for those complexes may be only "
                          "approximate\n(use the \"mutual\" model for exact calculations)");
    check_covariation_loops();
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        const int first = x.member_list[0];
        for (int m = 1; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            // Bit 2 and the covariation field must match the first member's; the lowest bit of the
            // model is not compared and may differ.
            if ((char_dep_model[c] & 2) != (char_dep_model[first] & 2)) {
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "All the characters in a complex must use the same type\nof "
                              "dependence (\"directional\" or \"mutual\").\nComplex %i mixes "
                              "characters of two types; please fix and try again.",
                              k);
                error_exit(aprinbuf);
            }
            if (covariation_field(c) != covariation_field(first)) {
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "All the characters in a complex must use the same type of "
                              "dependence \n(\"covary no\", or \"yes\" with same number of "
                              "covarying characters).\nComplex %i mixes characters of two types; "
                              "please fix and try again.",
                              k);
                error_exit(aprinbuf);
            }
        }
    }
}

void check_repeated_in_logic() {
    // These early returns leave the flag as it is. It is cleared once the scan has run, even when
    // covariation is off and nothing was counted, so the warnings are not repeated until the flag
    // is set again.
    if (!lik_approx_needs_check || !xlinks_allowed || !LinkList) return;
    char* mark = ram_low_mark();
    int32_t* as_sup = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nc) + 1);
    int32_t* as_son = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nc) + 1);
    for (int k = 0; k < inappnucs && allow_covariation; ++k) {
        const xnuc_rec& x = xnuc[k];
        for (int m = 0; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            if (!covariation_field(c)) continue;
            for (int d = 0; d < LinkList[c].count; ++d) {
                const link_def_rec& ld = LinkList[c].defs[d];
                for (int s = 0; s < ld.n_sup; ++s)
                    if (ld.sup[s] >= 0 && ld.sup[s] < nc) ++as_sup[ld.sup[s]];
                for (int s = 0; s < ld.n_sons; ++s)
                    if (ld.sons[s] >= 0 && ld.sons[s] < nc) ++as_son[ld.sons[s]];
            }
        }
        std::vector<int> repeated;
        for (int m = 0; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            // The two roles are counted apart: once as superordinate and once as son is no repeat,
            // while twice in one role is, even within a single definition.
            if (as_sup[c] >= 2 || as_son[c] >= 2) repeated.push_back(c);
        }
        if (!repeated.empty()) warn_repeated(k, repeated);
    }
    lik_approx_needs_check = 0;
    ram_release_low(mark);
}

int build_condition_tables(int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    // At least one entry is requested even for a complex without states. Zero filling matters,
    // since a combination that yields no conditions leaves its entry untouched.
    condprobs = ram_low_array_zero<cond_rec>(static_cast<uint64_t>(S > 0 ? S : 1));
    comb_values.assign(static_cast<size_t>(nc), 0);
    int most = 0;
    for (int c = 0; c < S; ++c) {
        exact_condition_probs(k, c, x.member_states[c]);
        if (ndadconds > most) most = ndadconds;
        if (ndadconds != nsonconds) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Sorry, unexpected error handling conditions for complex %i (badly "
                          "formed?)",
                          k);
            error_exit(aprinbuf);
        }
    }
    return most;
}

void exact_condition_probs(int k, int comb, const int32_t* codes) {
    const xnuc_rec& x = xnuc[k];
    cond_rec& cr = condprobs[comb];
    ndadconds = nsonconds = 0;
    if (comb_values.size() != static_cast<size_t>(nc)) comb_values.assign(static_cast<size_t>(nc), 0);
    for (int m = 0; m < x.num_members; ++m) {
        int32_t code = codes[m];
        // A negative code means inapplicable and becomes 0. Otherwise the low 26 bits give the
        // state, and the remainder keeps the shift below 32: state 5 becomes 32. Entries of
        // characters outside the complex are not touched.
        comb_values[static_cast<size_t>(x.member_list[m])] =
            code < 0 ? 0u : 1u << ((code & 0x3FFFFFF) % 32);
    }
    // Conditions are tabled just when some rule of kind 0 has a counting superordinate with a
    // non-empty state set. Otherwise both counts stay 0.
    bool gate = false;
    for (int m = 0; m < x.num_members && !gate; ++m) {
        const int c = x.member_list[m];
        for (int d = 0; d < LinkList[c].count && !gate; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.kind) continue;
            for (int s = 0; s < ld.n_sup && !gate; ++s)
                if (counts(ld.sup[s]) && link_set_get(ld.sup_sets[s])) gate = true;
        }
    }
    if (!gate) return;
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            // These skips, like the gate above, depend on the definitions and not on the codes.
            // Row h therefore means the same condition in every combination of the complex, which
            // makes strings from two combinations comparable.
            if (ld.kind || !ld.allowed || ld.penalty) continue;
            std::string sup = truth_string(ld, false);
            // Tested before h is taken, so h stays within 0 to 31.
            if (ndadconds >= 32) {
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Sorry, complex %i has more than 32 logical conditions\nCan't "
                              "handle the exact probabilities of conditions",
                              k);
                error_exit(aprinbuf);
            }
            const int h = ndadconds++;
            cr.sup_val[h] = eval(sup.c_str()) ? 1 : 0;
            // With a single superordinate sup_val already says everything, so the string is null
            // and readers must allow for that.
            cr.sup_str[h] = ld.n_sup == 1 ? nullptr : copy_low(sup);
            if (ld.n_sons) {
                std::string son = truth_string(ld, true);
                cr.son_val[h] = eval(son.c_str()) ? 1 : 0;
                cr.son_str[h] = copy_low(son);
            } else {
                // Without sons, the son side repeats the superordinate result and has no string.
                cr.son_val[h] = cr.sup_val[h];
                cr.son_str[h] = nullptr;
            }
            ++nsonconds;
        }
    }
}

// Returns -1 when no switch can make the condition true, which keeps that case apart from a real
// probability of 0.
double cond_true_prob(char* from, char* to) { return cond_change_prob(from, to, '1', -1.0); }

// Here "no way" and "not this way" both give 0, unlike in cond_true_prob.
double cond_false_prob(char* from, char* to) { return cond_change_prob(from, to, '0', 0.0); }

double parent_condition_share(char* s) { return marked_share(s, '1', '0', false); }

double son_condition_share(char* s) { return marked_share(s, '0', '1', true); }

namespace {

// The atom groups of a condition text, in order: the characters of each plain atom or chain.
std::vector<std::vector<int>> atom_groups(const link_def_rec& ld, bool son) {
    const char* p = son ? ld.son_cond : ld.cond;
    const int32_t* chars = son ? ld.sons : ld.sup;
    std::vector<std::vector<int>> groups;
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        // Does not check the numbering, as truth_string does. With chars {4, 7, 9}, the text
        // "0=1&2" gives the groups {4, 7} and {9}.
        std::vector<int> g{chars[read_num(p)]};
        while (*p == '=' || *p == '!' || *p == '@') {
            if (*p++ == '@' && *p == '!') ++p;
            g.push_back(chars[read_num(p)]);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

int member_position(int c) {
    for (int p = 0; p < inthisnuc; ++p)
        if (thisnuclis[static_cast<size_t>(p)] == c) return p;
    return -1;
}

xmember_rec* record_of(int c) {
    int p = member_position(c);
    // Points into the row of the combination now being recorded (validcombs). It is null for a
    // character outside the current complex, so callers must test it.
    return p < 0 ? nullptr : &xbastab[now_handling_nuc][validcombs][p];
}

void digit_positions(const std::string& s, std::vector<size_t>& at) {
    at.clear();
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '0' || s[i] == '1') at.push_back(i);
}

void note_partners(const std::vector<std::vector<int>>& groups) {
    for (const auto& g : groups) {
        // Partners are noted for chains of exactly two characters, and just when both have a
        // record; plain atoms and longer chains leave partner as it was.
        if (g.size() != 2) continue;
        xmember_rec* a = record_of(g[0]);
        xmember_rec* b = record_of(g[1]);
        if (!a || !b) continue;
        a->partner = member_position(g[1]);
        b->partner = member_position(g[0]);
    }
}

// Each atom whose switch from `from` to the other digit turns the condition to goal marks its
// members with flag and their share.
void note_switches(std::string s, const std::vector<std::vector<int>>& groups, char from,
                   bool goal, uint8_t flag, double (*share)(char*)) {
    std::vector<size_t> at;
    digit_positions(s, at);
    const char to = from == '0' ? '1' : '0';
    for (size_t g = 0; g < groups.size() && g < at.size(); ++g) {
        if (s[at[g]] != from) continue;
        s[at[g]] = to;
        const bool turned = eval(s.c_str()) == goal;
        double v = 0;
        if (turned) {
            // The star marks the atom in its switched state. The share function fills in that
            // digit itself and weighs the atom against the others that could undo the change.
            s[at[g]] = '*';
            v = share(s.data());
        }
        s[at[g]] = from;
        for (int c : groups[g]) {
            xmember_rec* rec = record_of(c);
            if (!rec) continue;
            if (!turned) {
                // With flag 8, an atom that cannot turn the condition alone resets the share to 0,
                // while with flag 2 the share is left alone.
                if (flag == 8) rec->share = 0.0;
                continue;
            }
            rec->flags |= flag;
            // A character can occur in several atoms or rules; the largest share is kept and the
            // flags add up.
            if (v > rec->share) rec->share = v;
        }
    }
}

}  // namespace

bool xlik_recording() {
    // The operands are ordered so that xbastab is known to be non-null before it is indexed by the
    // current complex.
    return record_possible_states && pack_for_xlik == 1 && store_info_as_you_go &&
           !count_valid_combs_only && xbastab && xbastab[now_handling_nuc];
}

void xlik_reset_records() {
    for (int p = 0; p < inthisnuc; ++p) {
        // Must run for a combination before xlik_note_rule does, since that function adds flags
        // and, in most paths, raises the share from what is already there.
        xmember_rec& r = xbastab[now_handling_nuc][validcombs][p];
        r.states = member_present_states(thisnuclis[static_cast<size_t>(p)]);
        r.flags = 0;
        r.share = 0.0;
        r.partner = -1;
    }
}

void xlik_note_rule(const link_def_rec& ld, int owner, const std::string& sup, bool holds,
                    const std::string* son, bool met) {
    if (ld.penalty) return;
    const auto sup_groups = atom_groups(ld, false);
    note_partners(sup_groups);
    if (!holds) {
        if (!allow_covariation || dependence_model == 0) return;
        // A lone plain atom needs no search: switching it is the one way to make the condition
        // true, so its share is 1.
        if (sup_groups.size() == 1 && sup_groups[0].size() == 1) {
            if (xmember_rec* rec = record_of(sup_groups[0][0])) {
                rec->flags |= 8;
                rec->share = 1.0;
            }
            return;
        }
        note_switches(sup, sup_groups, '0', true, 8, parent_condition_share);
        return;
    }
    if (son) {
        const auto son_groups = atom_groups(ld, true);
        note_partners(son_groups);
        // A met son condition is probed for the true atoms that would break it if switched off; an
        // unmet one has its partners noted but gets no flags.
        if (met) note_switches(*son, son_groups, '1', false, 2, son_condition_share);
        return;
    }
    // A rule that allows exactly the states present does not restrict the owner, so the owner is
    // flagged just when the two sets differ.
    if (met && ld.allowed != charcodes[owner].states_present) {
        if (xmember_rec* rec = record_of(owner)) {
            rec->flags |= 2;
            rec->share = 1.0;
        }
    }
}

}  // namespace zem
