// Rate matrices of complexes under likelihood: the members' state frequencies and rates, the
// classification of every transition between two combinations (independent changes, sons
// forced into allowed states, superordinates dragged by their sons), the drag products and
// rate sums that make Q, and the symbolic table of "vlinks &" with its legend and the rates.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "likelihood/likelihood.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "macro/macro.h"
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Mode 1 shares one frequency table between characters, and other modes read a table per
// character. A table that was not allocated gives 0.
double freq_of(int m, int s) {
    if (use_empifreq == 1) return empifreq ? empifreq[s] : 0.0;
    return ind_empifreq ? ind_empifreq[m][s] : 0.0;
}

// Rescales the frequency of s by the total over the set, or over the present states when whole is
// true. With 0.5, 0.3 and 0.2 and a set of states 1 and 2, state 1 gets 0.3 / 0.5 = 0.6. The
// caller must pass an s that belongs to the set.
double empirical_in(int m, uint32_t set, int s, bool whole) {
    const int N = std::popcount(charcodes[m].states_present);
    double sum = 0;
    // The loop visits codes 0 to N - 1, which relies on the present states being the lowest bits,
    // as widen_state_space_for_likelihood leaves them.
    for (int t = 0; t < N && t < 32; ++t)
        if (whole || ((set >> t) & 1u)) sum += freq_of(m, t);
    return sum > 0 ? freq_of(m, s) / sum : 0.0;
}

// This and the next test are opposites except when dependence_model is 1; then both are false,
// whatever the character's own bit says.
bool directional_only(int c) { return dependence_model != 1 && (char_dep_model[c] & 2); }
bool independent_by_model(int c) { return dependence_model != 1 && !(char_dep_model[c] & 2); }
// Mode 1 lets members covary regardless of their field; mode 2 does so for those with a nonzero
// covariation field.
bool covaries(int c) { return allow_covariation == 1 || (allow_covariation == 2 && covariation_field(c)); }
// The range test makes an inapplicable state, coded -1, a member of no set and keeps the shift
// defined.
bool has(uint32_t set, int s) { return s >= 0 && s < 32 && ((set >> s) & 1u); }
// The low 26 bits hold the state, so 0x4000003 gives 3; negative codes become -1.
int state_of(int32_t code) { return code < 0 ? -1 : (code & 0x3FFFFFF) % 32; }

// The counts of a transition r -> c.
struct transition {
    // x counts members forced into the allowed set of the new combination, y those that leave the
    // allowed set of the old one, z superordinates dragged by a son, and n separate events. One
    // event can happen at an instant, so n above 1 rules the transition out, and code that wants a
    // veto sets n to 2.
    int x = 0, y = 0, z = 0, n = 0;
    bool possible() const { return n <= 1; }
};

transition classify(int k, int r, int c, bool for_table) {
    const xnuc_rec& X = xnuc[k];
    transition t;
    // Members are visited in list order and the rules below read the counts gathered so far, so
    // the order of member_list can affect the result.
    for (int j = 0; j < X.num_members; ++j) {
        const int m = X.member_list[j];
        const int a = state_of(X.member_states[r][j]), b = state_of(X.member_states[c][j]);
        const xmember_rec& R = xbastab[k][r][j];
        const xmember_rec& K = xbastab[k][c][j];
        const int cov = covariation_field(m);
        if (a == b) continue;
        if (a < 0) {
            // Becoming applicable is a consequence of another change and adds no event, but a
            // state outside the start set vetoes the transition. Becoming inapplicable is free.
            if (startset[m] != charcodes[m].states_present && !has(startset[m], b)) t.n = 2;
            continue;
        }
        if (b < 0) continue;
        // independent: 1 by the model (the table counts it at once), 2 after the superordinate
        // test
        int independent = 0;
        bool sup_test = false;
        if (!covaries(m)) {
            // Without covariation, a change is an event of its own: two such members changing
            // together give n = 2, which is not possible.
            independent = 1;
        } else if (K.partner != -1 &&
                   X.member_states[r][K.partner] != X.member_states[c][K.partner]) {
            // A member cannot change in the same step as the partner recorded for the new
            // combination.
            t.n = 2;
        } else if (!(R.flags & 2)) {
            // The new combination imposes flag 2 and does not allow the old state, so the change
            // is forced. It adds to x instead of n, up to the member's covariation limit.
            if ((K.flags & 2) && !has(K.states, a)) {
                if (++t.x > cov) t.n = 2;
            } else if (independent_by_model(m)) {
                independent = 1;
            } else {
                sup_test = true;
            }
        } else if (independent_by_model(m)) {
            independent = 1;
        } else if ((K.flags & 2) || has(R.states, b)) {
            sup_test = true;
        } else {
            // Flag 2 held before and does not hold now, and the new state was outside the old set:
            // the member leaves its rule. This too is limited by the covariation field.
            if (++t.y > cov) t.n = 2;
            sup_test = for_table || R.partner == -1;
        }
        if (sup_test) {
            // Flag 8 is gained, the old state is not allowed and the new one is, so the
            // superordinate is dragged. Otherwise the change counts as independent.
            if (!(R.flags & 8) && (K.flags & 8) && !has(K.states, a) && has(K.states, b)) {
                if (++t.z > cov) t.n = 2;
            } else {
                independent = 2;
            }
        }
        if (!independent) continue;
        // The table counts model-independent changes plainly here and applies the combined tests
        // after the loop, on final counts. The matrix applies them at each independent change.
        if (for_table && independent == 1)
            t.n += 1;
        else if (t.y == 0 && t.z > 0)
            t.n += 2;
        else if (t.x > 0 && t.y > 0 && t.z == 0)
            t.n = 2;
        else
            t.n += 1;
    }
    if (for_table) {
        if (t.y == 0 && t.z > 0) t.n += 1;
        if (t.x > 0 && t.y > 0 && t.z == 0) t.n = 2;
    }
    return t;
}

// The probability of the conditions dragged along by r -> c (exact condition probabilities).
double drag_conditions(int H, int r, int c, const transition& t) {
    // P stays 1 without exact condition probabilities. Otherwise it is the product over conditions
    // whose truth differs between r and c, so it needs the counts from classify and the tables in
    // condprobs.
    double P = 1;
    if (!exact_cond_probs || H <= 0 || !condprobs) return P;
    std::string a, b;
    const cond_rec& R = condprobs[r];
    const cond_rec& C = condprobs[c];
    for (int h = 0; h < H; ++h) {
        // Conditions that turn from false to true matter when a son was forced (x); the second
        // loop handles those turning from true to false when a superordinate was dragged (z).
        if (t.x > 0 && !R.son_val[h] && C.son_val[h] && C.son_str[h] && R.son_str[h]) {
            // The texts are copied because the probability functions take writable buffers; the
            // tables keep their own strings.
            a = R.son_str[h];
            b = C.son_str[h];
            P *= cond_true_prob(a.data(), b.data());
        }
    }
    for (int h = 0; h < H; ++h) {
        if (t.z > 0 && R.sup_val[h] && !C.sup_val[h] && C.sup_str[h] && R.sup_str[h]) {
            a = R.sup_str[h];
            b = C.sup_str[h];
            P *= cond_false_prob(a.data(), b.data());
        }
    }
    return P;
}

// The drag product P and rate sum W of a possible transition r -> c.
void drag_and_rates(int k, int H, int r, int c, const transition& t, double& P, double& W) {
    const xnuc_rec& X = xnuc[k];
    P = drag_conditions(H, r, c, t);
    // Independent changes add to W, while dragged and newly applicable members multiply P. If no
    // member adds a rate, W stays 0 and so does P * W. A superordinate changing at rate 1 that
    // makes a son with 3 equally likely start states applicable gives 1/3 for each of them.
    W = 0;
    for (int j = 0; j < X.num_members; ++j) {
        const int m = X.member_list[j];
        const int a = state_of(X.member_states[r][j]), b = state_of(X.member_states[c][j]);
        if (b < 0 || a == b) continue;
        const xmember_rec& R = xbastab[k][r][j];
        const xmember_rec& K = xbastab[k][c][j];
        const uint32_t present = charcodes[m].states_present;
        if (a < 0) {
            uint32_t A = startset[m] & present;
            // A full set in the new combination means no restriction, so the start set is narrowed
            // only by a smaller one.
            if (K.states != present) A &= K.states;
            P *= state_freq_in_set(m, A, b);
        } else if (!covaries(m)) {
            W += member_state_rate(m, K.states, b, 1);
        } else if (((K.flags & 2) && !(R.flags & 2)) || ((K.flags & 8) && !(R.flags & 8))) {
            // A dragged member contributes the chance of landing on b among its allowed states.
            // Without exact probabilities, its share among the ways of changing stands in for the
            // product of drag_conditions.
            P *= state_freq_in_set(m, K.states, b);
            if (!exact_cond_probs) P *= K.share;
        } else if (xlimits) {
            W += member_state_rate(m, K.states, b, 1);
        } else if (!directional_only(m) && (R.flags & 2) == (K.flags & 2) && has(R.states, b)) {
            // When flag 2 is the same on both sides and b was already allowed, the rate is taken
            // over the present states and not over the narrower set, as for a change made under no
            // rule.
            W += member_state_rate(m, present, b, 1);
        } else {
            W += member_state_rate(m, K.states, b, 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The printed table

enum legend_bits : uint32_t {
    // change_symbol and penalty_cell set a bit for each symbol they print, and print_legend then
    // explains those that occur.
    L_F = 1, L_FN = 2, L_FAT = 4, L_M = 8, L_MP = 16, L_B = 32, L_BP = 64, L_Q = 128,
    L_QP = 256, L_X = 512, L_QN = 1024, L_PEN_F = 2048, L_PEN_U = 4096, L_PEN_S = 8192
};

struct table_layout {
    // w is the sum of the two widths. A cell is one wider, for the colon of a row label, and is
    // followed by a vertical bar.
    int wchar, wstate, w;
    const char *hor, *vert, *top, *cross, *bottom;
};

void rule_line(const table_layout& L, int S, const char* tee) {
    // Running to S inclusive gives one column for the row labels besides those of the
    // combinations.
    for (int col = 0; col <= S; ++col) {
        for (int i = 0; i < L.w + 1; ++i) print_strings(L.hor);
        print_strings(tee);
    }
    print_newline();
}

void cell(const table_layout& L, const std::string& text) {
    // Text is cut or padded to exactly w + 1 characters, so that a long symbol cannot break the
    // grid.
    std::string t = text.substr(0, static_cast<size_t>(L.w + 1));
    t.resize(static_cast<size_t>(L.w + 1), ' ');
    print_strings(t.c_str());
    print_strings(L.vert);
}

void row_label(const table_layout& L, int c, int32_t code) {
    print_char_column(c, L.wchar);
    print_strings(":");
    print_state_column(c, code, L.wstate);
    print_strings(L.vert);
}

std::string format(const char* fmt, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}
// Callers may pass a format that uses just the first number; printf ignores surplus arguments.
std::string format2(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The symbol of member j's change in r -> c; adds to the legend bits.
std::string change_symbol(int k, int r, int c, int j, double P, uint32_t& used) {
    // Follows the choices of drag_and_rates so that the symbols describe how the rate was made.
    // The caller has already dropped members that do not change or become inapplicable.
    const xnuc_rec& X = xnuc[k];
    const int m = X.member_list[j];
    const int a = state_of(X.member_states[r][j]), b = state_of(X.member_states[c][j]);
    const xmember_rec& R = xbastab[k][r][j];
    const xmember_rec& K = xbastab[k][c][j];
    const uint32_t present = charcodes[m].states_present;
    const bool exact = exact_cond_probs != 0;
    if (a < 0) {
        // An unrestricted start set gives F(i), or F(i/N) when the new combination allows N
        // states; a restricted start set gives Fi@N.
        if (startset[m] == present) {
            if (K.states == startset[m]) {
                used |= L_F;
                return "       *" + format2("F(%i)", b, 0);
            }
            used |= L_FN;
            return "       *" + format2("F(%i/%i)", b, std::popcount(K.states));
        }
        used |= L_FAT;
        return "       *" + format2("F%i@%i ", b, std::popcount(startset[m]));
    }
    const bool cv = covaries(m);
    if (cv && (((K.flags & 2) && !(R.flags & 2)) || ((K.flags & 8) && !(R.flags & 8)))) {
        // If both flags are gained, the change is shown as mandatory (M) and not as a dragged
        // superordinate (B).
        const bool son = (K.flags & 2) && !(R.flags & 2);
        std::string s = "    *" + format2(son ? "M(%i/%i)" : "B(%i/%i)", b, std::popcount(K.states));
        // The share is printed when it alters the rate, so not with exact probabilities or with a
        // share of 1.
        if (!exact && K.share < 1) {
            s += format("*%.3f", K.share);
            used |= son ? L_MP : L_BP;
        } else {
            used |= son ? L_M : L_B;
        }
        return s;
    }
    std::string s;
    bool qx = true;
    const bool flag2_same = (R.flags & 2) == (K.flags & 2);
    const bool d_absent = directional_only(m) && !(R.flags & 2) && !(K.flags & 2);
    // A full set prints as the original rate Q(i,j). A narrower one prints as X when the change
    // could also have happened under the old rule, and otherwise as a rate among N states.
    if (K.states == present) {
        s = format2(" Q(%i,%i)", a, b);
        used |= L_Q;
    } else if (cv && !xlimits && (flag2_same || d_absent) && has(R.states, b)) {
        s = format2(" X(%i,%i)", a, b);
        used |= L_X;
    } else {
        s = format2(" Q(%i/%i)", a, std::popcount(K.states));
        used |= L_QN;
        qx = false;
    }
    // P is attached to the Q(i,j) and X forms; the Q(i/N) form clears qx and is printed without
    // it.
    if (qx && exact && P < 1) {
        s += format("*%.4f", P);
        used |= L_QP;
    }
    return s;
}

void print_legend(uint32_t used) {
    print_strings("\nSymbols: \n");
    if (used & (L_Q | L_QP)) {
        // If a product with P was printed anywhere, its longer explanation replaces the plain one
        // for Q(i,j).
        if (used & L_QP)
            print_strings("        Q(i,j)*P      original rate of i -> j, multiplied by\n"
                          "                      probability P of satisfying associated\n"
                          "                      condition (M), or not (B), via the \n"
                          "                      corresponding character(s)\n");
        else
            print_strings("\n        Q(i,j)        original rate of i -> j\n");
    }
    if (used & L_X)
        print_strings("        X(i,j)        original rate of i -> j, but some of the changes\n"
                      "                      could eXit (cease to obey) rules, thus dragging\n"
                      "                      other characters into changing\n");
    if (used & L_QN)
        print_strings("        Q(i/N)        prior prob. of state i, relative to N\n"
                      "                      possible states\n");
    if (used & (L_F | L_FN)) {
        print_strings("        F(i)          prior prob. of state i");
        if (used & L_FN)
            print_strings(" (i/N indicates prior of i \n                      relative to N "
                          "possible states)");
        print_strings("\n");
    }
    if (used & L_FAT)
        print_strings("        Fi@N          prior prob. of state i, relative to the N\n"
                      "                      states with which character can originate\n");
    if (used & L_M)
        print_strings("        M(i/N)        mandatory change, relative rate of state i\n"
                      "                      among N possible states\n");
    if (used & L_MP)
        print_strings("        M(i/N)*P      mandatory change, relative rate of state i\n"
                      "                      among N possible states, times the share P of\n"
                      "                      this character among the ways of changing\n");
    if (used & L_B)
        print_strings("        B(i/N)        superordinate dragged by its son, relative rate\n"
                      "                      of state i among N possible states\n");
    if (used & L_BP)
        print_strings("        B(i/N)*P      superordinate dragged by its son, relative rate\n"
                      "                      of state i among N possible states, times the\n"
                      "                      share P of this character among the ways of changing\n");
    print_strings("        SUM(~i)       sum of rates of all combinations but i\n");
    if (used & L_PEN_F)
        print_strings("        f(N)          for dynamic links (=penalized transformations, not\n"
                      "                      state sets), add (or subtract) to rate the equivalent\n"
                      "                      of N binary characters (taking into account ratios of\n"
                      "                      penalties and character weights).\n");
    if (used & L_PEN_U)
        print_strings("        U(N)          a rate defined by the user to have cost N\n");
    if (used & L_PEN_S)
        print_strings("        S(N)          a rate that allows two or more serial homologs to\n"
                      "                      change simultaneously (with decreased probability);\n"
                      "                      uses minimum rate among all serial homologs.\n");
}

// One nonzero cost is enough. The answer switches on the adjustment of the rates and the extra row
// of the printed table.
bool complex_has_user_costs(int k) {
    const int S = xnuc[k].num_states;
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < S; ++j)
            if (xusptab[k][i][j].cost) return true;
    return false;
}

// Shows how the cost of r -> c enters build_complex_rate_matrix. No cost, or a value of 0, leaves
// the cell blank; a positive value is printed as S and a cost set by the user as U.
std::string penalty_cell(int k, int r, int c, uint32_t& used) {
    const xuser_rec& u = xusptab[k][r][c];
    const double w1 = charcodes[xnuc[k].member_list[0]].weight;
    if (!u.cost) return "";
    if (u.value == 0) return "      ";
    if (u.value > 0) {
        used |= L_PEN_S;
        return format("+S(%.2f)", u.value);
    }
    if (u.user) {
        used |= L_PEN_U;
        return format("+U(%.2f)", u.cost);
    }
    used |= L_PEN_F;
    // A positive cost lowers the rate, hence the minus sign: cost 4 with weight 2 prints -f(2.00),
    // and cost -4 prints +f(2.00).
    const double f = u.cost / w1;
    return f > 0 ? format("-f(%.2f)", f) : format("+f(%.2f)", -f);
}

}  // namespace

// Without empirical frequencies the states of the set are equally likely, and an empty set gives
// 0. Whether s is in the set is not tested, so callers must pass one that is.
double state_freq_in_set(int m, uint32_t set, int s) {
    const int n = std::popcount(set);
    if (!use_empifreq) return n ? 1.0 / n : 0.0;
    return empirical_in(m, set, s, false);
}

double member_state_prior(int m, uint32_t set, int s) {
    const int n = std::popcount(set);
    const int N = std::popcount(charcodes[m].states_present);
    if (!use_empifreq) {
        // A covariation field above 1 in a member that is not purely directional ignores the
        // restriction: with 4 present states the prior is 1/4 even if the set has 2.
        if (covariation_field(m) > 1 && !directional_only(m)) return N ? 1.0 / N : 0.0;
        return n ? 1.0 / n : 0.0;
    }
    return empirical_in(m, set, s, n == N);
}

double member_state_rate(int m, uint32_t set, int s, int normalize) {
    const double f = member_state_prior(m, set, s);
    if (!normalize) return f;
    const int n = std::popcount(set);
    if (n <= 1) return 1.0;
    // The factor makes the rates out of a state add up to 1 when states are equally likely: with 4
    // states each target gets 0.25 * 4 / 3 = 1/3, and there are three of them. The test above
    // avoids dividing by zero for a single state.
    return f * n / (n - 1);
}

// Fills Q for one complex: normalises the state sets, classifies each transition, turns it into a
// rate and closes the rows with the diagonal. The state sets, flags and user costs must be in
// place before the call.
void build_complex_rate_matrix(int k) {
    const xnuc_rec& X = xnuc[k];
    const int S = X.num_states, M = X.num_members;
    double** Q = xlqmat[k];
    // The condition tables are needed just for this call, so the low arena is returned to this
    // mark at the end.
    char* mark = ram_low_mark();
    int H = 0;
    condprobs = nullptr;
    max_covariation = covariation_field(X.member_list[0]);
    if (exact_cond_probs) H = build_condition_tables(k);
    const bool user = complex_has_user_costs(k);
    for (int s = 0; s < S; ++s)
        for (int j = 0; j < M; ++j) {
            xmember_rec& rec = xbastab[k][s][j];
            const uint32_t T = charcodes[X.member_list[j]].num_states >= 32
                                   ? 0xFFFFFFFFu
                                   : (1u << charcodes[X.member_list[j]].num_states) - 1;
            rec.states &= T;
            // From here on flag 1 means a set narrower than the full range, which fix_priors
            // relies on. An unrestricted member keeps flag 2 at most, so flag 8 is cleared as
            // well. classify reads both sets and flags, so this loop has to come first.
            if (rec.states != T)
                rec.flags |= 1;
            else
                rec.flags &= 2;
        }
    const double w1 = charcodes[X.member_list[0]].weight;
    for (int r = 0; r < S; ++r)
        for (int c = 0; c < S; ++c) {
            if (r == c) continue;
            const xuser_rec& u = xusptab[k][r][c];
            if (u.user && u.cost) {
                // A cost given by the user replaces the calculation: weight 2 and cost 4 give a
                // rate of 0.5.
                Q[r][c] = w1 / u.cost;
                continue;
            }
            transition t = classify(k, r, c, false);
            if (!t.possible()) {
                Q[r][c] = 0;
                // A cost can open a transition that the rules exclude. A value of 0 or more is the
                // rate itself; with a negative value, cost -4 and weight 2 give a rate of 2.
                if (user && u.cost) Q[r][c] = u.value >= 0 ? u.value : -(u.cost / w1);
                continue;
            }
            double P, W;
            drag_and_rates(k, H, r, c, t, P, W);
            Q[r][c] = P * W;
            // For a possible transition the cost is subtracted from the calculated rate, while a
            // value of 0 leaves that rate as it is.
            if (user && u.cost && u.value != 0) Q[r][c] = P * W - u.cost / w1;
        }
    for (int r = 0; r < S; ++r) {
        double sum = 0;
        for (int c = 0; c < S; ++c)
            if (c != r) sum += Q[r][c];
        // The diagonal makes each row sum to 0, as a rate matrix requires.
        Q[r][r] = -sum;
        // A diagonal that is not negative means that the combination has no net outflow. The flag
        // limits the warning to one.
        if (Q[r][r] >= 0 && !warnd_funny_rates_case) {
            warnd_funny_rates_case = 1;
            warn_user("The dependences as defined produce VERY unusual rates.\nThis may produce "
                      "likelihoods that are not representable numbers");
        }
    }
    // Cleared along with the release, so that drag_conditions finds a null pointer and not tables
    // in released memory.
    condprobs = nullptr;
    ram_release_low(mark);
}

void print_char_column(int c, int width) {
    char buf[64];
    if (charnames && charnames[c])
        std::snprintf(buf, sizeof buf, "%.*s", width, charnames[c]);
    else
        std::snprintf(buf, sizeof buf, "%i", c);
    std::string t(buf);
    // Names and numbers alike are cut or padded to the column width.
    t.resize(static_cast<size_t>(width), ' ');
    print_strings(t.c_str());
}

void print_state_column(int c, int s, int width) {
    const char_code_rec& cc = charcodes[c];
    std::string t;
    char buf[64];
    // The order of the cases matters: the inapplicable code is dealt with first, because the tests
    // below use s as a shift count and as an index.
    if (s < 0) {
        t = " - ";
    } else if (auto_correct_unobs_applics && (s & 0x3FFFFFF) >= static_cast<int>(cc.num_states)) {
        // The star marks a state beyond the character's number of states; the mark ! in the next
        // case is for a state in range of the mask but not present.
        std::snprintf(buf, sizeof buf, "*%i", s & 0x3FFFFFF);
        t = buf;
    } else if (!((cc.states_present >> (s % 32)) & 1u)) {
        t = std::string(1, link_state_symbol(c, s)) + "!";
    } else if (charnames && statenames && statenames[c]) {
        // A missing name falls back to the number of the state.
        const char* name = s < static_cast<int>(cc.num_states) ? statenames[c][s] : nullptr;
        if (name)
            std::snprintf(buf, sizeof buf, "%.*s", width, name);
        else
            std::snprintf(buf, sizeof buf, "%i", s);
        t = buf;
    } else if (cc.type == 2 || cc.type == 4 || cc.num_states > 9) {
        t = std::string(1, link_state_symbol(c, s));
    } else {
        std::snprintf(buf, sizeof buf, "%i", s);
        t = buf;
    }
    t = t.substr(0, static_cast<size_t>(width));
    t.resize(static_cast<size_t>(width), ' ');
    print_strings(t.c_str());
}

// Prints the symbolic table of a complex and then its numeric rates. It reads the sets and flags
// as build_complex_rate_matrix left them, so Q must have been built.
void xlik_rate_tables(int k, int wchar, int wstate) {
    const xnuc_rec& X = xnuc[k];
    const int S = X.num_states, M = X.num_members;
    bool turn_char = true;
    // The columns grow in turn, name first, until they total 16: widths 5 and 4 become 9 and 7.
    // Cells then have 17 characters, just enough for a symbol such as M(1/2)*0.500 with its
    // indent.
    while (wchar + wstate <= 15) {
        if (turn_char)
            ++wchar;
        else
            ++wstate;
        turn_char = !turn_char;
    }
    table_layout L{wchar, wstate, wchar + wstate, "-", "|", "-", "-", "-"};
    if (better_rate_tables) {
        // The replacements are single bytes too, so the column widths stay the same.
        L.hor = "\xC4";
        L.vert = "\xB3";
        L.top = "\xC2";
        L.cross = "\xC5";
        L.bottom = "\xC1";
    }
    char* mark = ram_low_mark();
    int H = 0;
    condprobs = nullptr;
    max_covariation = covariation_field(X.member_list[0]);
    if (exact_cond_probs) H = build_condition_tables(k);
    const bool user = complex_has_user_costs(k);
    std::snprintf(aprinbuf, sizeof aprinbuf, "\nComplex %i, table for rate calculations:\n\n", k);
    print_strings(aprinbuf);
    for (int j = 0; j < M; ++j) {
        const int c = X.member_list[j];
        // The blanks cover the row label and its bar; the trailing blank after each head stands
        // where the bars are below.
        out_blanks(L.w + 2);
        for (int col = 0; col < S; ++col) {
            print_char_column(c, L.wchar);
            print_strings(":");
            print_state_column(c, X.member_states[col][j], L.wstate);
            print_strings(" ");
        }
        print_newline();
    }
    rule_line(L, S, L.top);
    uint32_t used = 0;
    for (int r = 0; r < S; ++r) {
        // Transitions are classified for the whole row first, because the row is printed member by
        // member while the counts and P belong to the full combination.
        std::vector<transition> ts(static_cast<size_t>(S));
        std::vector<double> Ps(static_cast<size_t>(S), 1.0);
        for (int c = 0; c < S; ++c) {
            if (c == r) continue;
            ts[static_cast<size_t>(c)] = classify(k, r, c, true);
            if (ts[static_cast<size_t>(c)].possible())
                Ps[static_cast<size_t>(c)] = drag_conditions(H, r, c, ts[static_cast<size_t>(c)]);
        }
        for (int j = 0; j < M; ++j) {
            row_label(L, X.member_list[j], X.member_states[r][j]);
            for (int c = 0; c < S; ++c) {
                const xuser_rec& u = xusptab[k][r][c];
                if (c == r) {
                    cell(L, j == M / 2 ? format2("-SUM(~%i)     ", r, 0) : "");
                } else if (u.user && u.cost) {
                    // The rate comes from the user's cost, so there are no member symbols; the
                    // cost appears in the Penal row below.
                    cell(L, "");
                } else if (!ts[static_cast<size_t>(c)].possible()) {
                    cell(L, j == (M - 1) / 2 ? "  0          " : "");
                } else {
                    const int a = state_of(X.member_states[r][j]);
                    const int b = state_of(X.member_states[c][j]);
                    if (b < 0 || a == b)
                        cell(L, "");
                    else
                        cell(L, change_symbol(k, r, c, j, Ps[static_cast<size_t>(c)], used));
                }
            }
            print_newline();
        }
        if (user) {
            std::string head = " Penal";
            head.resize(static_cast<size_t>(L.w + 1), ' ');
            print_strings(head.c_str());
            print_strings(L.vert);
            // Costs belong to whole transitions and not to members, so they get one row after the
            // member lines.
            for (int c = 0; c < S; ++c) cell(L, c == r ? "" : penalty_cell(k, r, c, used));
            print_newline();
        }
        rule_line(L, S, r == S - 1 ? L.bottom : L.cross);
    }
    // The legend has to follow the table, since the bits in used are gathered while the cells are
    // printed.
    print_legend(used);
    condprobs = nullptr;
    ram_release_low(mark);
    print_producing_rates(k, L.wchar, L.wstate);
}

void print_producing_rates(int k, int wchar, int wstate) {
    const xnuc_rec& X = xnuc[k];
    const int S = X.num_states, M = X.num_members;
    double** Q = xlqmat[k];
    if (write_tables_to_arrays)
        for (int r = 0; r < S; ++r) copy_double_table_to_array(S, Q[r]);
    print_strings("\nProducing rates:\n\n");
    // The label takes the two widths and a colon, each rate is allowed 10 columns and the sum 12:
    // widths 9 and 7 with 4 combinations give 17 + 40 + 12 = 69.
    const int width = wchar + wstate + 1 + 10 * S + 12;
    auto rule = [&]() {
        for (int i = 0; i < width; ++i) print_strings("-");
        print_newline();
    };
    rule();
    for (int r = 0; r < S; ++r) {
        for (int j = 0; j < M; ++j) {
            print_char_column(X.member_list[j], wchar);
            print_strings(":");
            print_state_column(X.member_list[j], X.member_states[r][j], wstate);
            if (j == M / 2) {
                double sum = 0;
                for (int c = 0; c < S; ++c) {
                    std::snprintf(aprinbuf, sizeof aprinbuf, " %.6f", Q[r][c]);
                    print_strings(aprinbuf);
                    // The sum includes the diagonal, so it should print as zero apart from
                    // rounding.
                    sum += Q[r][c];
                }
                std::snprintf(aprinbuf, sizeof aprinbuf, " = %.6f", sum);
                print_strings(aprinbuf);
            }
            print_newline();
        }
        rule();
    }
}

}  // namespace zem
