// The pieces of the conversion of one character complex that follow from its subordinates: the
// minimum of the default option, the "Combining:" report, the names of the combined states,
// and the recoding of the superordinate's cells and transformation costs. The list of
// subordinates in hand is linkpt (complex_work.h); nothing here reads commands.
#include "data/complex_work.h"
#include "data/complexes.h"
#include "data/costs.h"
#include "data/data.h"
#include "interp/output.h"
#include "trees/treebuf_state.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zem {

namespace {

// The cost of subordinate s from state a to state b as the combined costs count it.
int subordinate_cost(int s, int a, int b) {
    const char_code_rec& sc = charcodes[s];
    // The Sankoff flag is tested first, so a cost matrix takes precedence over additivity. An
    // additive change from state 1 to 4 costs 3.
    if (sc.sankoff) return cost_of(s, a, b);
    if (sc.additive) return std::abs(a - b);
    // Holds only for a different from b; recode_complex skips equal states before calling.
    return 1;
}

// The weight that divides the gains: never 0, so that a superordinate of weight 0 (whose
// subordinates all weigh 0 too) divides nothing by it.
int gain_divisor(int x) {
    int w = static_cast<int>(charcodes[x].weight);
    return w ? w : 1;
}

void append_combined_name(int x, std::string& text) {
    text += ' ';
    // A nested complex puts its own base name in front, so base "tail" with states red and 1 gives
    // " tail_red/1". A state without a name is written as its number.
    if (depends_on[x] >= 0) {
        text += complex_base(x);
        text += '_';
    }
    for (size_t p = 0; p < linkpt.size(); ++p) {
        if (p) text += '/';
        int s = linkpt[p], u = chostatp[p];
        const char* name = statenames && statenames[s] ? statenames[s][u] : nullptr;
        text += name ? name : std::to_string(u);
    }
}

}  // namespace

int complex_minimum(int x) {
    int top = x;
    while (depends_on[top] >= 0) top = depends_on[top];
    // Cell value 1 has only the bit of state 0, so this asks whether the outgroup lacks the
    // outermost structure that x belongs to.
    const bool lacks = cell_at(outgroup, top) == 1;
    const char_code_rec& xc = charcodes[x];
    long long m = static_cast<long long>(xc.min_steps) * xc.weight;
    // Only direct subordinates count. With x of minimum 1 and weight 1, no costs, and two
    // unordered subordinates of minimum 1 and weight 2, the sum is 1 + 2 + 2 = 5; when the
    // outgroup lacks the structure each adds its weight again, giving 9.
    for (int j = 0; j < nc; ++j) {
        if (depends_on[j] != x) continue;
        const char_code_rec& jc = charcodes[j];
        m += static_cast<long long>(jc.min_steps) * jc.weight;
        if (!lacks) continue;
        if (!jc.additive && !jc.sankoff) {
            m += jc.weight;
        } else if (converted_complex(j)) {
            int w = former_weight(j);
            // A former weight of 0 counts as 1, so the gain is still added.
            m += static_cast<long long>(former_gain(j)) * (w ? w : 1);
        } else if (jc.sankoff && depends_on[x] < 0) {
            m += static_cast<long long>(jc.weight) * cost_of(j, 0, 1);
        } else {
            m += jc.weight;
        }
    }
    if (depends_on[x] < 0 && xc.costs && lacks) {
        int gain = cost_of(x, 0, 1), loss = cost_of(x, 1, 0);
        // Only an outermost complex with unequal costs is adjusted: gain 3 and loss 1 add 2, while
        // a loss above the gain lowers the minimum.
        if (gain != loss) m += gain - loss;
    }
    return static_cast<int>(m);
}

void print_combining_report(int c, int level) {
    const char* name = charnames[c];
    if (level == 0) {
        print_strings("Combining:\n");
        print_indent(1);
        print_formatted("%s (char. %i)\n", name + 4, c);
    } else {
        const char* part = name + 4;
        if (is_primary[c] != 0) {
            const char* inner = nullptr;
            // The search ignores case and starts at the fourth character: "abc_SUP_tail" prints
            // "tail". Without the marker the first five characters are dropped.
            for (const char* p = name + 3; *p && !inner; ++p)
                if (strncasecmp(p, "_sup_", 5) == 0) inner = p + 5;
            part = inner ? inner : name + 5;
        }
        print_indent(level + 1);
        print_formatted("%s (char. %i)\n", part, c);
    }
    if (is_primary[c] == 0) {
        for (int s = 0; s < maxstate; ++s) {
            const char* state = statenames && statenames[c] ? statenames[c][s] : nullptr;
            if (!state) break;
            print_indent(level + 2);
            print_formatted("%s\n", state);
        }
    } else {
        print_indent(level + 2);
        print_strings("absent\n");
        print_indent(level + 2);
        print_strings("present\n");
        if (report_status) {
            // Two passes put the simple subordinates before the nested complexes. The recursion
            // goes down two levels at a time, so the heading and the closing count are printed for
            // the outermost call only.
            for (int d = 0; d < nc; ++d)
                if (depends_on[d] == c && is_primary[d] == 0) print_combining_report(d, level + 2);
            for (int d = 0; d < nc; ++d)
                if (depends_on[d] == c && is_primary[d] != 0) print_combining_report(d, level + 2);
        }
    }
    if (level == 0) {
        print_indent(1);
        print_formatted("Combined character has %i states\n", combined_nstates);
    }
}

void list_combined_state_names(int x, int level, std::string& text) {
    // One entry per subordinate, sized by the outermost call; the deeper calls write their level
    // into it.
    if (level == 0) chostatp.assign(linkpt.size(), 0);
    if (level == static_cast<int>(linkpt.size())) {
        append_combined_name(x, text);
        return;
    }
    int m = static_cast<int>(charcodes[linkpt[level]].num_states);
    // The last subordinate varies fastest: with 2 and 3 states the six names run 0/0, 0/1, 0/2,
    // 1/0, 1/1, 1/2.
    for (int u = 0; u < m; ++u) {
        chostatp[level] = u;
        list_combined_state_names(x, level + 1, text);
    }
}

void recode_complex(int x, int n, int32_t** rows) {
    const int k = static_cast<int>(linkpt.size());

    // Cells: absent and "?" stay; a taxon with the structure takes every combination its
    // subordinates' cells allow, and state 0 too when it was scored absent or present.
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, x);
        if (cell == MISSING || cell == 1) continue;
        uint32_t v = cell == 3 ? 1u : 0u;
        for (int d = 1; d < n; ++d) {
            bool all = true;
            // Every subordinate's cell must contain the state that row d gives it. With rows[3] =
            // {1, 0} and cells 2 and 3 both bits are present, so bit 3 of v is set.
            for (int p = 0; p < k && all; ++p) all = (cell_at(t, linkpt[p]) >> rows[d][p]) & 1u;
            if (all) v |= 1u << d;
        }
        set_cell_at(t, x, v);
    }

    // Costs.
    char_code_rec& cc = charcodes[x];
    // Kept before the flag is set below, since later steps still depend on what the character was.
    const int was_sankoff = cc.sankoff;
    if (!was_sankoff) cost_of(x, 0, 1) = 1;
    cc.ancestral = 1;
    cc.real_steps = was_sankoff;
    const int gain = cost_of(x, 0, 1), loss = cost_of(x, 1, 0);
    // Gain and loss share one number: gain 3 with loss 2 gives 2051, and with loss 1 just 3. A
    // value of 0 or more is also what marks a converted subordinate in the nested_sub test below.
    cc.cont_min = loss == 1 ? gain : gain + 1024.0 * loss;
    const int w = static_cast<int>(cc.weight);
    bool move = false;
    for (int s : linkpt) {
        int ws = static_cast<int>(charcodes[s].weight);
        // The weight can stay on the character only if it divides each subordinate's weight. With
        // weight 2 and a subordinate of weight 3, it moves into the costs: gain 1 becomes 2 and
        // the weight becomes 1.
        move |= w ? ws % w != 0 : ws != 0;
    }
    int g2 = 1, l2 = 1;
    if (move) {
        g2 = cost_of(x, 0, 1) = gain * w;
        l2 = cost_of(x, 1, 0) = loss * w;
        // Former weight and Sankoff flag are packed together: weight 3 on a Sankoff character
        // gives 7.
        cc.real_steps = 2.0 * w + was_sankoff;
        cc.weight = 1;
    } else if (was_sankoff) {
        g2 = gain;
        l2 = loss;
    }
    cc.sankoff = 1;
    // Must follow the move, which leaves a divisor of 1. Otherwise the weight divides each
    // subordinate's weight, so ws / wx below loses no remainder.
    const int wx = gain_divisor(x);

    int largest_single = 0, largest_pair = 1;
    for (int i = 1; i < n; ++i) {
        cost_of(x, i, i) = 0;
        for (int j = i + 1; j < n; ++j) {
            int ij = 0, ji = 0;
            for (int p = 0; p < k; ++p) {
                int a = rows[i][p], b = rows[j][p];
                // Only subordinates that differ add to the cost. Two unordered ones of weights 1
                // and 2 that both differ give 3. Each direction is summed separately because
                // Sankoff costs need not be symmetric.
                if (a == b) continue;
                int s = linkpt[p], ws = static_cast<int>(charcodes[s].weight);
                int ab = subordinate_cost(s, a, b), ba = subordinate_cost(s, b, a);
                largest_single = std::max({largest_single, ab, ba});
                ij += ws * ab;
                ji += ws * ba;
            }
            cost_of(x, i, j) = ij;
            cost_of(x, j, i) = ji;
            largest_pair = std::max({largest_pair, ij, ji});
        }
    }
    // Losing the structure costs the same from each combined state, whatever its subordinates
    // show.
    for (int c = 1; c < n; ++c) cost_of(x, c, 0) = l2;

    bool nested_sub = false, all_plain = true;
    for (int s : linkpt) {
        const char_code_rec& sc = charcodes[s];
        nested_sub |= sc.sankoff && sc.cont_min >= 0;
        all_plain &= !sc.additive && !sc.sankoff;
    }
    for (int c = 1; c < n; ++c) {
        int g = g2;
        if (nested_sub) {
            for (int p = 0; p < k; ++p) {
                int s = linkpt[p], ws = static_cast<int>(charcodes[s].weight), u = rows[c][p];
                if (u > 0)
                    g += ws * cost_of(s, 0, u) / wx;
                else if (converted_complex(s))
                    g += ws * cost_of(s, 1, 0) / wx;
                else
                    g += ws / wx;
            }
        } else if (all_plain) {
            // With plain subordinates each gain adds their relative weights: g2 = 1, wx = 1 and
            // weights 1 and 2 give 4 for every combined state.
            for (int s : linkpt) g += static_cast<int>(charcodes[s].weight) / wx;
        } else {
            // One gain for all combined states, taken from the dearest change between two of them.
            // With g2 = 1 and d = 3 it is 3 if some single change costs 2 or more and addasbin is
            // off, otherwise 4.
            int d = largest_pair / wx;
            g = largest_single >= 2 && !addasbin ? d - g2 + 1 : g2 + d;
        }
        cost_of(x, 0, c) = g;
    }
}

}  // namespace zem
