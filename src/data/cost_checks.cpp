// Tests and repairs of cost rows: the state-tree test, the triangle repair before minimum and
// maximum steps, the completion of polymorphic Sankoff cells and the "fillsank" switch.
// Reads no command text except the switch.
#include "data/costs.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/output.h"
#include "interp/run_state.h"
#include <algorithm>
#include <cstdint>
#include <string>

namespace zem {

namespace {

// The costs of one character as they stand; wide sums so that forbidden and large costs
// never overflow when added.
struct cost_view {
    int c;
    int64_t operator()(int x, int y) const { return cost_of(c, x, y); }
};

// Three states on a line (one cost the sum of the other two): every state s lying between the
// two ends must also lie on that line.
bool line_holds(const cost_view& d, int n, int x, int y, int m) {
    int64_t L = d(x, y);
    for (int s = 0; s < n; ++s) {
        if (s == x || s == y || s == m) continue;
        if (d(x, s) + d(s, y) != L) continue;
        if (L != d(x, s) + d(s, m) + d(m, y) && L != d(x, m) + d(m, s) + d(s, y)) return false;
    }
    return true;
}

bool triple_fits_tree(const cost_view& d, int n, int a, int b, int k) {
    int64_t ab = d(a, b), ak = d(a, k), bk = d(b, k);
    if (ab == 1 && ak == 1 && bk == 1) return false;
    if (ab == ak + bk || ak == ab + bk || bk == ab + ak) {
        // The ends are the pair of largest cost, the middle state the third one.
        if (ab >= ak && ab >= bk) return line_holds(d, n, a, b, k);
        if (ak >= bk) return line_holds(d, n, a, k, b);
        return line_holds(d, n, b, k, a);
    }
    for (int s = 0; s < n; ++s) {
        if (s == a || s == b) continue;
        if (d(a, s) + d(s, b) == ab && d(a, s) + d(s, k) == ak && d(b, s) + d(s, k) == bk)
            return true;
    }
    return false;
}

// Every cost above 1 is a path of unit steps through some neighbour of one end.
bool longer_costs_are_paths(const cost_view& d, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (d(i, j) == 1) continue;
            bool found = false;
            for (int s = 0; s < n && !found; ++s) {
                if (s == i || s == j) continue;
                found = (d(i, s) <= 1 || d(j, s) <= 1) && d(i, s) + d(j, s) == d(i, j);
            }
            if (!found) return false;
        }
    return true;
}

}  // namespace

int check_state_tree_costs(int c) {
    if (!replace_cstrees) return 0;
    char_code_rec& cc = charcodes[c];
    cc.asymmetric = 0;
    if (cc.continuous) {
        cc.sankoff = 0;
        return 0;
    }
    if (!cc.costs) return 0;
    int n = std::min(static_cast<int>(cc.state_span), maxstate);
    int32_t least = NO_COST_FOUND;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            int32_t a = cost_of(c, i, j), b = cost_of(c, j, i);
            if (a != b) cc.asymmetric = 1;
            least = std::min(least, std::min(a, b));
        }
    // Nothing found (fewer than two states): the neutral 1 of a fresh record.
    if (least == NO_COST_FOUND || least == 0) least = 1;
    cc.least_cost = static_cast<uint32_t>(least);
    if (cc.asymmetric || bit_count(cc.states_present) < 3) return 0;
    cost_view d{c};
    if (n > 2)
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int k = b + 1; k < n; ++k)
                    if (!triple_fits_tree(d, n, a, b, k)) return 0;
    return longer_costs_are_paths(d, n) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Triangle inequality

namespace {

// Lowers c(x, y) to c(x, z) + c(z, y) when that is smaller; 1 when it did.
bool relax(int c, int x, int y, int z) {
    int64_t via = static_cast<int64_t>(cost_of(c, x, z)) + cost_of(c, z, y);
    if (via >= cost_of(c, x, y)) return false;
    cost_of(c, x, y) = static_cast<int32_t>(via);
    return true;
}

bool relax_triple(int c, int a, int b, int k) {
    bool changed = relax(c, a, b, k);
    changed |= relax(c, a, k, b);
    changed |= relax(c, b, k, a);
    changed |= relax(c, b, a, k);
    changed |= relax(c, k, b, a);
    changed |= relax(c, k, a, b);
    return changed;
}

}  // namespace

void fix_triangle_inequality() {
    bool warned = false;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.stale || !cc.sankoff || !cc.active || !cc.costs) continue;
        int n = std::min(static_cast<int>(cc.state_span), maxstate);
        if (n <= 2) continue;
        bool again = true;
        while (again) {
            again = false;
            for (int a = 0; a < n && !again; ++a)
                for (int b = a + 1; b < n && !again; ++b) {
                    int first_k = -1;
                    for (int k = b + 1; k < n; ++k)
                        if (relax_triple(c, a, b, k) && first_k < 0) first_k = k;
                    if (first_k < 0) continue;
                    if (!warned) {
                        print_message("WARNING - triangle inequality violated in some characters");
                        print_formatted("e.g. character %i, states %i, %i and %i. Fixed.\n", c, a,
                                        b, first_k);
                        warned = true;
                    }
                    again = true;
                }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Polymorphic Sankoff cells

uint32_t complete_sankoff_polycell(int t, int c) {
    const char_code_rec& cc = charcodes[c];
    uint32_t cell = cell_at(t, c);
    if (!complete_san_polycells && !cc.state_tree) return cell;
    // Missing and inapplicable cells are not observations to complete.
    if ((cell & INAPPSET) == INAPPSET || cc.state_span == 0 || !cc.costs) return cell;
    int n = std::min(static_cast<int>(cc.state_span), maxstate);
    cost_view d{c};
    uint32_t added = 0;
    bool scan = true;
    while (scan) {
        scan = false;
        for (int i = n - 1; i >= 1 && !scan; --i) {
            if (!(cell & (1u << i))) continue;
            for (int j = i - 1; j >= 0 && !scan; --j) {
                if (!(cell & (1u << j))) continue;
                int64_t B = std::min(d(i, j), d(j, i));
                uint32_t before = cell;
                for (int k = n - 1; k >= 0; --k) {
                    if (cell & (1u << k)) continue;
                    if (d(i, k) + d(k, j) <= B) {
                        cell |= 1u << k;
                        B = d(i, k) + d(k, j);
                    }
                    if (d(j, k) + d(k, i) <= B) {
                        cell |= 1u << k;
                        B = d(j, k) + d(k, i);
                    }
                }
                if (cell != before) {
                    added |= cell & ~before;
                    scan = true;
                }
            }
        }
    }
    if (!added) return cell;
    std::string states;
    for (int s = 0; s < n; ++s) {
        if (!(added & (1u << s))) continue;
        if (!states.empty()) states += ", ";
        states += std::to_string(s);
    }
    out_str("Char. ");
    out_str(int_to_str(c));
    out_str(", taxon ");
    out_str(int_to_str(t));
    out_str(": added state(s) ");
    out_str(states.c_str());
    set_cell_at(t, c, cell);
    print_newline();
    return cell;
}

void cmd_fillsank() {
    check_not_resampling();
    read_switch(&complete_san_polycells, "Fill Sankoff");
}

}  // namespace zem
