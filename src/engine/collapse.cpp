// The set-based collapse rules (codes 0 to 3), the choice of the rule in force by code, its
// codes. The rules compare the state sets full optimization leaves at each node; they print
// nothing but the auto-weighting warning.
#include "engine/collapse.h"
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/nucleotide_search.h"
#include "engine/weight_fields_state.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "engine/landmark_pass_state.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

collapse_rule_fn mark_supported = collapse_rule3;
int dacollrule = 3;
int warned_collapse_for_sl = 0;

namespace {

// ORDER collapse_codes: the routines by code.
constexpr collapse_rule_fn rule_by_code[collapse_rule_count] = {collapse_rule_none, collapse_rule1, collapse_rule_amb,
                                              collapse_rule3,     collapse_rule4, collapse_rule_spr,
                                              collapse_rule_tbr};
// Rule 1 ("rule 3") compares against the node's preliminary sets, so those are saved before
// the final pass overwrites them: the cell rows and field-block rows of internal nodes.
struct saved_preliminary {
    uint8_t** cells = nullptr;    // by node: nc x celldim bytes
    uint32_t** fields = nullptr;  // by node: the field block's words
};

uint32_t cell_of_row(const uint8_t* row, int c) {
    if (celldim == 1) return row[c];
    if (celldim == 2) {
        uint16_t v;
        std::memcpy(&v, row + 2 * c, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, row + 4 * c, 4);
    return v;
}

const uint8_t* matrix_row_bytes(int node) {
    if (celldim == 1) return matrix1[node];
    if (celldim == 2) return reinterpret_cast<const uint8_t*>(matrix[node]);
    return reinterpret_cast<const uint8_t*>(matrix4[node]);
}

int field_words() { return bin_rows ? bin_words2 + bin_words4 : 0; }

saved_preliminary save_preliminary_sets(const int32_t* tree) {
    saved_preliminary s;
    int n = tree[nt];
    size_t bytes = static_cast<size_t>(nc) * static_cast<size_t>(celldim);
    int w = field_words();
    s.cells = ram_low_array<uint8_t*>(static_cast<uint64_t>(nodz));
    s.fields = ram_low_array<uint32_t*>(static_cast<uint64_t>(nodz));
    for (int v = nt; v < n; ++v) {
        s.cells[v] = ram_low_array<uint8_t>(bytes ? bytes : 1);
        std::memcpy(s.cells[v], matrix_row_bytes(v), bytes);
        s.fields[v] = nullptr;
        if (w) {
            s.fields[v] = ram_low_array<uint32_t>(static_cast<uint64_t>(w));
            std::memcpy(s.fields[v], bin_rows[v], sizeof(uint32_t) * static_cast<size_t>(w));
        }
    }
    return s;
}

// The empty-field tests of the field block: a marker bit for every field whose two (four)
// bits are all clear.
inline uint32_t empty_2bit_fields(uint32_t x) { return ~((x >> 1) | x) & 0x55555555u; }
inline uint32_t empty_4bit_fields(uint32_t x) {
    return ~(((x & 0x77777777u) + 0x77777777u) | x) & 0x88888888u;
}

// One rule comparison of node n with its ancestor a: 1 when the branch between them is
// supported under code (1, 2 or 3).
int branch_supported(int code, int n, int a, const saved_preliminary& pre) {
    // The field block first, a whole word at a time.
    int w2 = bin_rows ? bin_words2 : 0, w = field_words();
    if (w) {
        const uint32_t* fn = bin_rows[n];
        const uint32_t* fa = bin_rows[a];
        for (int i = 0; i < w; ++i) {
            if (code == 3) {
                uint32_t x = fn[i] & fa[i];
                if (i < w2 ? empty_2bit_fields(x) : empty_4bit_fields(x)) return 1;
            } else if (code == 1) {
                if (fa[i] & ~pre.fields[n][i]) return 1;
            } else if (fn[i] != fa[i]) {
                return 1;
            }
        }
    }
    uint32_t top_bit = celldim == 1 ? 0x80u : celldim == 2 ? 0x8000u : 0x80000000u;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || static_cast<int32_t>(cc.weight) <= 0 || cc.type == 16 || cc.fit_flags[0])
            continue;
        if (have_ambaln && antiambaln && antiambaln[3 * c] >= 0) continue;
        uint32_t vn = cell_at(n, c), va = cell_at(a, c);
        if (code == 3 && inappnucs && isinnuc && isinnuc[c] >= 0 && (vn & top_bit)) continue;
        if (cc.continuous) {
            uint32_t lo_n = vn & 0xffffu, hi_n = vn >> 16;
            uint32_t lo_a = va & 0xffffu, hi_a = va >> 16;
            if (code == 3) {
                if (lo_n > hi_a || lo_a > hi_n) return 1;
            } else if (code == 1) {
                uint32_t p = cell_of_row(pre.cells[n], c);
                if (lo_a < (p & 0xffffu) || hi_a > (p >> 16)) return 1;
            } else if (vn != va) {
                return 1;
            }
        } else if (code == 3) {
            if (!(vn & va)) return 1;
        } else if (code == 1) {
            if (va & ~cell_of_row(pre.cells[n], c)) return 1;
        } else if (vn != va) {
            return 1;
        }
    }
    if (have_ambaln && nuc_xmatrix_setup(code, n, a)) return 1;
    if (actlandnc && landmark_pass_calls.branch_has_change(n, a)) return 1;
    return 0;
}

}  // namespace

void warn_collapse_under_autoweighting(int code) {
    if (warned_collapse_for_sl) return;
    warned_collapse_for_sl = 1;
    if (code == 1)
        warn_user("Under auto-weighted optimization, \ncollapsing under \"rule 3\" defaults to "
                  "\"amb\"\nand collapsing under \"rule 4\" defaults to \"rule 1\"");
    else
        warn_user("Under auto-weighted optimization,\ncollapsing under\"rule 3\" defaults to "
                  "\"amb\"\nand collapsing under \"rule 4\" defaults to \"rule 1\"");
}

namespace {

// The frame of the set-based rules (codes 3, 1 and 2).
void mark_by_sets(int code, int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    char* mark = ram_low_mark();
    // Rule 1's preliminary sets of complexes of ambiguous homology live below the mark.
    struct forget_preliminary_sets {
        ~forget_preliminary_sets() { tmpbuf_xmat = nullptr; }
    } forget;
    full_tree_score(tree);
    saved_preliminary pre;
    if (code == 1) {
        if (inappnucs) complex_calls.reset_all_nuc_values(tree);
        pre = save_preliminary_sets(tree);
        if (have_ambaln && inappnucs) ambaln_keep_preliminary_sets();
    }
    uppass_final_states(tree);
    int n = tree[nt];
    marks[nt] = 1;
    // With excluded taxa, count for each node its children that hold some included taxon;
    // the working form's lists give the children-first order.
    int32_t* count = nullptr;
    int32_t* list = nullptr;
    int listed = 0;
    if (excluded) {
        count = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
        list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        listed = postorder_nodes(list, tree);
        for (int t = 0; t < nt; ++t) count[t] = excluded[t] > 0 ? 0 : 1;
        for (int i = listed - 1; i >= 0; --i) {
            int v = list[i];
            count[v] = 0;
            for (int c = lef[v]; c >= 0; c = sis[c])
                if (count[c] > 0) ++count[v];
        }
    }
    for (int v = n - 1; v > nt; --v) {
        marks[v] = 0;
        int a = tree[v];
        if (a == nt) {
            marks[v] = 1;
            continue;
        }
        if (excluded && count[v] < 2) continue;
        for (;;) {
            if (branch_supported(code, v, a, pre)) {
                marks[v] = 1;
                break;
            }
            // A parent with a single included child is the same group as the node once the
            // excluded taxa are set aside: compare past it with the ancestor above.
            if (!excluded || a == nt || count[a] > 1) break;
            a = tree[a];
        }
    }
    if (excluded) {
        for (int i = listed - 1; i > 0; --i) {
            int v = list[i];
            if (marks[v] || count[v] > 1) continue;
            for (int c = lef[v]; c >= 0; c = sis[c])
                if (c >= nt && marks[c]) {
                    marks[v] = 1;
                    break;
                }
        }
    }
    ram_release_low(mark);
}

}  // namespace

void collapse_rule_none(int32_t* tree, int32_t* marks, const uint8_t*) {
    for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
}

void collapse_rule3(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    mark_by_sets(3, tree, marks, excluded);
}

void collapse_rule1(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    if (doautowt) {
        warn_collapse_under_autoweighting(1);
        mark_by_sets(2, tree, marks, excluded);
        return;
    }
    mark_by_sets(1, tree, marks, excluded);
}

void collapse_rule_amb(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    mark_by_sets(2, tree, marks, excluded);
}

// Rules 5 and 6 swap the tree: the search room does it.
void collapse_rule_spr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    collapse_swap_calls.rule_spr(tree, marks, excluded);
}

void collapse_rule_tbr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    collapse_swap_calls.rule_tbr(tree, marks, excluded);
}

void set_collapse_rule(int code) {
    if (code >= 0 && code <= 6) mark_supported = rule_by_code[code];
}

int get_collapse_rule() {
    for (int code = 0; code < 6; ++code)
        if (mark_supported == rule_by_code[code]) return code;
    return 6;
}

int get_collapse_rule_plus() {
    for (int code = 0; code <= 6; ++code)
        if (mark_supported == rule_by_code[code]) return code + 100;
    return 0;
}

void mark_unsupported_nodes_arg(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    int n = tree[nt];
    mark_supported(tree, marks, excluded);
    for (int v = n - 1; v >= nt; --v) marks[v] = 1 - marks[v];
}

void mark_unsupported_nodes(int32_t* tree, int32_t* marks) {
    mark_unsupported_nodes_arg(tree, marks, nullptr);
}

}  // namespace zem
