// Characters of the loaded data evolved along a tree: the forms "<", ">" and "&" of "xread",
// the generator under a stasis probability or a branch length per branch (also used by
// "xread +"), the generator with one branch length per character, changes drawn from an
// exponential distribution, and the "Model_tree" group. The rows of the internal nodes are taken
// from the arena for one generation and taken out of the matrix views again however it ends.
#include "data/simulate.h"
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include "trees/tree_tags_state.h"
#include "trees/treebuf_state.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

double* stored_blens = nullptr;

namespace {

constexpr double SIM_E = 2.71828182845904;

// The rows of nodes nt to nodz - 1 in the three matrix views while characters evolve; the
// views get their former entries back when the generation ends, normally or not.
class evolution_rows {
public:
    evolution_rows() : mark_(ram_low_mark()) {
        nodz = 2 * nt - 1;
        for (int n = nt; n < nodz; ++n) saved_.push_back({matrix1[n], matrix[n], matrix4[n]});
        const uint64_t bytes = static_cast<uint64_t>(nc) * static_cast<uint64_t>(celldim);
        for (int n = nt; n < nodz; ++n) {
            void* row = ram_alloc_low(bytes);
            matrix1[n] = static_cast<uint8_t*>(row);
            matrix[n] = static_cast<uint16_t*>(row);
            matrix4[n] = static_cast<uint32_t*>(row);
        }
    }
    ~evolution_rows() { put_back(); }
    // The rows given back to the arena.
    void release() {
        put_back();
        ram_release_low(mark_);
    }

private:
    struct views {
        uint8_t* m1;
        uint16_t* m2;
        uint32_t* m4;
    };
    void put_back() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            int n = nt + static_cast<int>(i);
            matrix1[n] = saved_[i].m1;
            matrix[n] = saved_[i].m2;
            matrix4[n] = saved_[i].m4;
        }
        saved_.clear();
    }
    char* mark_;
    std::vector<views> saved_;
};

bool selected_char(const uint8_t* selected, int c) { return !selected || selected[c]; }

// Once a second the interruption poll; the progress line unless resampling runs. A time-out
// skips the report of that step only.
void generation_progress(int step, int total) {
    if (!data_trees_calls.poll_tree_loop()) return;
    if (!jaking) report_progress_nobreak(step, total, "Generating");
}

// A state other than the ancestor's: one of the S - 1 others, each as likely. With one state
// there is no other: the node keeps it.
inline uint32_t changed_state(uint32_t ancestor, int states) {
    if (states < 2) return ancestor;
    int s = std::countr_zero(ancestor);
    int d = std::rand() % (states - 1);
    return 1u << (d < s ? d : d + 1);
}

// Every selected character of a node: its ancestor's cell when the draw falls below the
// stasis probability p (in units of 1/10,000), else another state. The draws come in character
// order, one or two per character.
template <class Cell>
void evolve_branch(Cell* row, const Cell* up, int p, int states, const uint8_t* selected) {
    const int n = nc;
    for (int c = 0; c < n; ++c) {
        if (selected && !selected[c]) continue;
        int r = std::rand() % 10000;
        row[c] = r < p ? up[c] : static_cast<Cell>(changed_state(up[c], states));
    }
}

// The top-down order of the tree's nodes from the root, the root first; every taxon named
// TAX%i.
std::vector<int32_t> start_generation(const int32_t* anc) {
    std::vector<int32_t> order(static_cast<size_t>(2 * nt));
    int k = data_trees_calls.descendant_list(order.data(), anc, 0, nt);
    order.resize(static_cast<size_t>(k));
    for (int t = 0; t < nt; ++t)
        std::snprintf(taxname[t], static_cast<size_t>(Namesize), "TAX%i", t);
    return order;
}

// Taxa absent from the tree get "?" in every selected character.
void absent_taxa_missing(const int32_t* anc, const uint8_t* selected) {
    for (int t = 0; t < nt; ++t) {
        if (anc[t] != 0) continue;
        for (int c = 0; c < nc; ++c)
            if (selected_char(selected, c)) set_cell_at(t, c, MISSING);
    }
}

// Every selected character takes the type of the next matrix and is marked stale; their
// number. Continuous characters and landmark configurations hold no states: they are left
// out of the selection and keep their data.
int mark_generated(uint8_t* selected) {
    int count = 0;
    for (int c = 0; c < nc; ++c) {
        if (selected && (charcodes[c].continuous || charcodes[c].type == 16)) selected[c] = 0;
        if (!selected_char(selected, c)) continue;
        charcodes[c].type = static_cast<uint8_t>(data_type);
        charcodes[c].stale = 1;
        ++count;
    }
    return count;
}

// The arguments both forms share after the tree: the number of states, then the characters
// (an empty list takes every character).
int read_generated_states() {
    int states = read_int_arg();
    if (states > 8 * celldim)
        error_exit("Cannot generate data for", int_to_str(states), "states (reset nstates)");
    if (states < 1) error_exit("Must specify number of states (1 or more)");
    return states;
}

uint8_t* read_generated_chars() {
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    if (!parse_scope_list(marks, 0, nc, "character", charnames))
        std::memset(marks, 1, static_cast<size_t>(nc));
    return marks;
}

int read_generated_tree() {
    int tree = read_int_arg();
    check_tree_number(tree);
    return tree;
}

// The tree of a stored slot without its collapse marks.
std::vector<int32_t> stored_model_tree(int n) {
    std::vector<int32_t> tree(static_cast<size_t>(nodz));
    for (int i = 0; i < nodz; ++i) tree[static_cast<size_t>(i)] = mem_tree[n][i] & 0x7FFFFFFF;
    return tree;
}

// Tree n becomes the only member of the groups named "Model_tree": it loses its other groups
// and, with automatic groups on, becomes the next automatic group, so named.
void mark_model_tree(int n) {
    data_trees_calls.clear_model_tree_group();
    int kept = trees_in_mem;
    trees_in_mem = n;
    data_trees_calls.add_tree_slot("Model_tree", 1);
    trees_in_mem = kept;
}

// Puts ranseed back however the command ends.
class ranseed_keeper {
public:
    ranseed_keeper() : was_(ranseed) {}
    ~ranseed_keeper() { ranseed = was_; }

private:
    int was_;
};

// The states of one character under k changes placed on the first k nodes of a random order,
// renumbered by the states the taxa show.
void evolve_exp_character(int c, const int32_t* anc, const std::vector<int32_t>& preorder,
                          const std::vector<double>& cumprobs, int states, int nodes,
                          const uint8_t* included) {
    std::vector<int> order(static_cast<size_t>(nodes) + 1);
    data_trees_calls.random_order_masked(nodes, order.data(), -1, included);
    int placeable = 0;
    for (int i = 0; i < nodes; ++i) placeable += included[i] != 0;
    int r = std::rand() % 30000;
    int k = nt / 2;
    for (size_t i = 0; i < cumprobs.size(); ++i)
        if (cumprobs[i] >= r) {
            k = static_cast<int>(i) + 1;
            break;
        }
    if (k > nt / 2) k = nt / 2;
    if (k > placeable) k = placeable;
    std::vector<uint8_t> changing(static_cast<size_t>(nodz) + 1, 0);
    for (int i = 0; i < k; ++i) changing[static_cast<size_t>(order[static_cast<size_t>(i)])] = 1;
    std::vector<int> state(static_cast<size_t>(nodz) + 1, 0);
    for (int32_t v : preorder) {
        if (v == nt) continue;
        int a = state[static_cast<size_t>(anc[v])];
        int s = a;
        if (changing[static_cast<size_t>(v)]) {
            s = std::rand() % states;
            if (s == a) s = a == states - 1 ? 0 : a + 1;
        }
        state[static_cast<size_t>(v)] = s;
    }
    uint32_t seen = 0;
    for (int t = 0; t < nt; ++t)
        if (anc[t] != 0) seen |= 1u << state[static_cast<size_t>(t)];
    for (int t = 0; t < nt; ++t) {
        if (anc[t] == 0) {
            set_cell_at(t, c, MISSING);
            continue;
        }
        int s = state[static_cast<size_t>(t)];
        set_cell_at(t, c, 1u << bit_count(seen & ((1u << s) - 1)));
    }
}

// The nodes of the tree from the root, each before its descendants, children in the order of
// the tree's working form.
std::vector<int32_t> preorder_nodes(const int32_t* anc) {
    std::vector<int32_t> first(static_cast<size_t>(nodz)), next(static_cast<size_t>(nodz)),
        last(static_cast<size_t>(nodz));
    data_trees_calls.build_child_lists(anc, first.data(), next.data(), last.data(), nullptr);
    std::vector<int32_t> out, stack{static_cast<int32_t>(nt)};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        out.push_back(v);
        if (v < nt) continue;
        std::vector<int32_t> kids;
        for (int c = first[static_cast<size_t>(v)]; c >= 0; c = next[static_cast<size_t>(c)])
            kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// The exponential parameter of "xread &", kept between calls.
double exp_lambda = 0.05;

}  // namespace

void exp_state_cumprobs(double* out, int n, double lambda) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = lambda / std::pow(2.718281828459045, i * lambda);
        sum += out[i];
    }
    double running = 0;
    for (int i = 0; i < n; ++i) {
        running += out[i] / sum;
        out[i] = running * 30000;
    }
}

// xread & [(lambda)] tree S [characters] ;
void generate_exp_changes() {
    if (peek_nonblank() == '(') {
        gtch();
        double v = read_float_arg();
        if (v < 0 || peek_nonblank() != ')') error_exit("Give value of lambda in parentheses");
        gtch();
        exp_lambda = v;
    }
    if (data_type == 8) error_exit("Can't generate continuous characters with exponential probs.");
    if (!datatag) error_exit("Must read data before", "generating data from a tree");
    int tree = read_generated_tree();
    int states = read_int_arg();
    if (states > 8 * celldim)
        error_exit("Cannot generate data for", int_to_str(states), "states (reset nstates)");
    std::vector<int32_t> anc = stored_model_tree(tree);
    int present = data_trees_calls.count_tree_terminals(anc.data());
    int m = std::min(present / 2, 500);
    if (m < 1) m = 1;
    std::vector<double> cumprobs(static_cast<size_t>(m));
    exp_state_cumprobs(cumprobs.data(), m, exp_lambda);
    uint8_t* selected;
    if (states < 1) {
        states = 2;
        selected = ram_low_array<uint8_t>(static_cast<uint64_t>(nc) + 1);
        std::memset(selected, 1, static_cast<size_t>(nc) + 1);
    } else {
        selected = read_generated_chars();
    }
    seed_random();
    int count = mark_generated(selected);
    std::vector<int32_t> preorder = preorder_nodes(anc.data());
    ranseed_keeper keeper;
    ranseed = -1;
    const int nodes = anc[nt];
    std::vector<uint8_t> included(static_cast<size_t>(nodes) + 1, 0);
    for (int v = 0; v < nodes; ++v) included[static_cast<size_t>(v)] = v != nt && anc[v] != 0;
    int done = 0;
    for (int c = 0; c < nc; ++c) {
        if (!selected[c]) continue;
        generation_progress(done++, count);
        evolve_exp_character(c, anc.data(), preorder, cumprobs, states, nodes, included.data());
    }
    clear_progress_line();
    print_formatted("Generated data for %i chars. (exp, Lambda=%.6f)", count, exp_lambda);
    print_newline();
}

void check_generated_names() {
    if (nt <= 0) return;
    char name[32];
    int len = std::snprintf(name, sizeof name, "TAX%i", nt - 1);
    if (len >= Namesize)
        error_printf("Taxon name %s would not fit (names hold at most %i characters)", name,
                     Namesize - 1);
}

void evolve_on_tree(const int32_t* anc, int states, int stasis, const uint8_t* selected) {
    check_generated_names();
    evolution_rows rows;
    std::vector<int32_t> order = start_generation(anc);
    const int k = static_cast<int>(order.size());
    std::vector<double> lengths(static_cast<size_t>(nodz) + 1, 0.0);
    absent_taxa_missing(anc, selected);
    for (int c = 0; c < nc; ++c)
        if (selected_char(selected, c)) set_cell_at(nt, c, 1u << (std::rand() % states));
    for (int i = 1; i < k; ++i) {
        generation_progress(i, k);
        const int n = order[static_cast<size_t>(i)], a = anc[n];
        int p = stasis;
        if (stasis <= 0) {
            double t;
            if (stasis < 0) {
                t = stored_blens[n];
                if (t < 0) error_exit("Branch lengths must be >= 0!");
                t *= states;
                if (states > 1) t /= states - 1;
            } else {
                double u = (std::rand() % 1000) / 1000.0 * states;
                if (states > 1) u /= states - 1;
                t = 1.5 * std::pow(u, 5);
            }
            p = static_cast<int>((1.0 / states + std::pow(SIM_E, -t) * (1 - 1.0 / states)) * 10000);
            lengths[static_cast<size_t>(n)] = t;
        }
        if (celldim == 1)
            evolve_branch(matrix1[n], matrix1[a], p, states, selected);
        else if (celldim == 2)
            evolve_branch(matrix[n], matrix[a], p, states, selected);
        else
            evolve_branch(matrix4[n], matrix4[a], p, states, selected);
    }
    clear_progress_line();
    if (stasis == 0) data_display_calls.draw_model_tree(anc, order, lengths);
    rows.release();
}

void evolve_range_lengths(const int32_t* anc, int states, const uint8_t* selected, double a,
                          double b) {
    check_generated_names();
    evolution_rows rows;
    std::vector<int32_t> order = start_generation(anc);
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    const uint64_t low = static_cast<uint64_t>(10000 * lo),
                   high = static_cast<uint64_t>(10000 * hi);
    absent_taxa_missing(anc, selected);
    for (int c = 0; c < nc; ++c) {
        if (!selected_char(selected, c)) continue;
        charcodes[c].type = static_cast<uint8_t>(data_type);
        charcodes[c].stale = 1;
        generation_progress(0, 0);
        uint64_t length =
            high == low ? low : low + static_cast<uint64_t>(std::rand()) % (high - low);
        double t = static_cast<double>(length) / 10000;
        double q = (1 - 1.0 / states) * std::pow(SIM_E, -t) + 1.0 / states;
        if (nt < 4) print_formatted("FLOATS pst %f - bas %f , blen %f\n", q, 1 - 1.0 / states, t);
        int p = static_cast<int>(q * 10000);
        set_cell_at(nt, c, 1);
        for (size_t i = 1; i < order.size(); ++i) {
            int n = order[i];
            uint32_t up = cell_at(anc[n], c);
            int r = std::rand() % 10000;
            set_cell_at(n, c, r <= p ? up : changed_state(up, states));
        }
    }
    clear_progress_line();
    rows.release();
}

// xread < tree a [- b] S [characters] ;
void generate_by_lengths() {
    if (!datatag) error_exit("Must read data before", "generating data from a tree");
    int tree = read_generated_tree();
    double a = read_float_arg();
    if (a < 0) error_exit("Branch length must be >= 0");
    double b = a;
    if (peek_nonblank() == '-') {
        gtch();
        b = read_float_arg();
        if (b < 0) error_exit("Branch length must be >= 0");
    }
    int states = read_generated_states();
    uint8_t* selected = read_generated_chars();
    check_generated_names();
    seed_random();
    int count = mark_generated(selected);
    std::vector<int32_t> anc = stored_model_tree(tree);
    evolve_range_lengths(anc.data(), states, selected, a, b);
    if (b > a)
        print_formatted("Generated %i-state data (tree %i, branch lengths %.4f-%.4f), for %i "
                        "characters",
                        states, tree, a, b, count);
    else
        print_formatted("Generated %i-state data (tree %i, branch lengths %.4f), for %i characters",
                        states, tree, a, count);
    mark_model_tree(tree);
    print_newline();
}

// xread > tree P S [characters] ;   xread > ! S [characters] ;
void generate_by_stasis() {
    if (!datatag) error_exit("Must read data before", "generating data from a tree");
    const bool tags = peek_nonblank() == '!';
    int tree = -1, stasis = -1;
    std::vector<int32_t> anc;
    if (tags) {
        gtch();
        if (!txtdatin) error_exit("No messages written to tree branches");
        anc.assign(txtr, txtr + nodz);
        stored_blens = ram_high_array_zero<double>(static_cast<uint64_t>(nodz));
        for (int n = nodz - 1; n >= 0; --n) stored_blens[n] = std::atof(txtrmsg[n]);
    } else {
        tree = read_generated_tree();
        double percent = read_float_arg();
        stasis = static_cast<int>((percent + 0.00000001) * 100);
        if (stasis < 0 || stasis > 10000) error_exit("Probability of stasis must be 0-100");
        anc = stored_model_tree(tree);
    }
    int states = read_generated_states();
    uint8_t* selected = read_generated_chars();
    check_generated_names();
    seed_random();
    int count = mark_generated(selected);
    evolve_on_tree(anc.data(), states, stasis, selected);
    if (tags) {
        print_formatted("Generated %i-state data (branch lengths in tag tree), for %i characters\n",
                        states, count);
        return;
    }
    if (stasis > 0)
        print_formatted("Generated %i-state data (tree %i, P(stasis)=%.2f), for %i characters",
                        states, tree, stasis / 100.0, count);
    else
        print_formatted("Generated %i-state data (tree %i, random branch lengths), for %i "
                        "characters",
                        states, tree, count);
    mark_model_tree(tree);
    print_newline();
}

}  // namespace zem
