// Node labels made of character states, for maps and reconstructions: each label is a string
// of exactly its size at the arena's low end, hung in nodmsg for the rest of the command.
// Reads the matrix rows the caller's reconstruction wrote; prints nothing.
#include "display/state_labels.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/symbols.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/names.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Labels made here live in the arena: the first one of a command points nodmsg at a copy of
// the data set's pointer array, so that the data set's own rows are never replaced
// (restore_name_arrays puts them back).
void set_state_label(int node, const std::string& text) {
    // Only the first label of a command passes this test. Afterwards nodmsg no longer equals
    // data_nodmsg, so later labels write into the same copy, and nodes without a new label keep
    // the text of the data set.
    if (nodmsg == data_nodmsg && data_nodmsg) {
        char** copy = ram_low_array<char*>(static_cast<uint64_t>(nodz));
        for (int i = 0; i < nodz; ++i) copy[i] = data_nodmsg[i];
        nodmsg = copy;
    }
    // The extra byte holds the terminating null, which the copy below takes from c_str().
    char* label = ram_low_array<char>(text.size() + 1);
    std::memcpy(label, text.c_str(), text.size() + 1);
    nodmsg[node] = label;
}

namespace {

bool has_state_names(int c) { return statenames && statenames[c]; }
// Bits outside INAPPSET do not matter here; a cell counts as fully ambiguous once it holds every
// bit of that set.
bool fully_ambiguous(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }
// The top bit is the gap of members of complexes.
uint32_t gap_bit() { return 1u << (8 * celldim - 1); }
bool gap_is_special(int c) { return inappnucs != 0 && isinnuc && isinnuc[c] >= 0; }

// The set {2, 3}, cell 12, gives 2. An empty cell gives 0, the same answer as a cell that holds
// state 0.
int lowest_state(uint32_t cell) {
    for (int s = 0; s < 32; ++s)
        if ((cell >> s) & 1u) return s;
    return 0;
}

// The text of a character without state names: empty for a fully ambiguous terminal.
std::string unnamed_label(int node, int c, uint32_t cell) {
    // An internal node that is fully ambiguous still gets its text; just terminals are left blank.
    if (node < nt && fully_ambiguous(cell)) return std::string();
    char text[32];
    state_text(c, cell, text, sizeof text);
    return text;
}

// The least-cost change from state p to state s, under the character's costs.
long long change_cost(int c, int p, int s) {
    const char_code_rec& r = charcodes[c];
    if (r.sankoff && r.costs) {
        // States from maxstate up are never looked up in the cost table.
        if (p >= maxstate || s >= maxstate) return NO_COST_FOUND;
        return cost_of(c, p, s);
    }
    if (r.additive) return std::llabs(static_cast<long long>(p) - s);
    return p == s ? 0 : 1;
}

// The random choice of a resolution: r lowest states dropped, the lowest remaining taken.
int random_state_of(uint32_t set) {
    // Cell 22 holds states 1, 2 and 4, so n is 3; with r = 1 the loop passes over 1 and returns 2.
    // The test on n avoids a remainder by zero for an empty set, which gives 0.
    int n = __builtin_popcount(set);
    int r = n > 0 ? std::rand() % n : 0;
    for (int s = 0; s < 32; ++s) {
        if (!((set >> s) & 1u)) continue;
        if (r-- == 0) return s;
    }
    return 0;
}

}  // namespace

// With names "a" and "c" for states 0 and 2 the label is "[a or c]", or "a\c" when
// new_line_for_tags is set. Characters without state names take the plain text of unnamed_label.
void node_states_label(int node, int c) {
    uint32_t cell = cell_at(node, c);
    if (!has_state_names(c)) {
        set_state_label(node, unnamed_label(node, c, cell));
        return;
    }
    bool lines = new_line_for_tags != 0;
    if (fully_ambiguous(cell)) {
        set_state_label(node, lines ? "?" : "[?]");
        return;
    }
    std::string text = lines ? "" : "[";
    // The gap is written first and its bit cleared, so that the loop below does not list it again
    // as a state. A joiner follows only when other states remain.
    if (gap_is_special(c) && (cell & gap_bit())) {
        text += lines ? "***" : "[-]";
        cell &= ~gap_bit();
        if (cell) text += lines ? "\\" : " or ";
    }
    bool first = true;
    // With new_line_for_tags set, the joiner depends on the state written before it: a backslash
    // after a name, " or " after a number. An unnamed 1 followed by the names "red" and "blue"
    // gives "1 or red\blue".
    const char* separator = " or ";
    for (int s = 0; s < 32; ++s) {
        if (!((cell >> s) & 1u)) continue;
        if (!first) text += separator;
        first = false;
        const char* name = state_name_or_null(c, s);
        if (name) {
            text += name;
            separator = lines ? "\\" : " or ";
        } else {
            text += static_cast<char>('0' + s);
            separator = " or ";
        }
    }
    if (!lines) text += "]";
    set_state_label(node, text);
}

// The star is written only for a character with state names whose cell is not fully ambiguous; the
// other two paths ignore it.
void cell_state_label(int node, int c, int starred) {
    uint32_t cell = cell_at(node, c);
    if (!has_state_names(c)) {
        set_state_label(node, unnamed_label(node, c, cell));
        return;
    }
    if (fully_ambiguous(cell)) {
        set_state_label(node, "[?]");
        return;
    }
    int s = lowest_state(cell);
    std::string text = starred ? "*" : "";
    if (const char* name = state_name_or_null(c, s)) {
        // A slash inside a state name becomes a backslash in the label.
        for (const char* p = name; *p; ++p) text += *p == '/' ? '\\' : *p;
    } else {
        text += static_cast<char>('0' + s);
    }
    set_state_label(node, text);
}

int label_tree_with_states(int c, const int32_t* tree) {
    // The entry at nt, the root's slot, holds the number of node slots in use, so used - nt is the
    // number of internal nodes.
    int used = tree[nt];
    // Without state names nothing is resolved: the slots are labelled from the cells as they are,
    // and the result is 0.
    if (!has_state_names(c)) {
        for (int v = 0; v < used; ++v) cell_state_label(v, c, 0);
        return 0;
    }
    int changed = 0;
    auto resolve = [&](int v) {
        uint32_t x = cell_at(v, c);
        // Clearing the lowest bit leaves zero only for a single state: 4 & 3 is 0, but 6 & 5 is 4.
        bool single = x != 0 && (x & (x - 1)) == 0;
        if (single || (v < nt && fully_ambiguous(x))) {
            cell_state_label(v, c, 0);
            return;
        }
        int s;
        if (v == nt) {
            s = random_state_of(x);
        } else {
            // The parent was resolved earlier, so its lowest state is its only one. For an
            // additive character with parent state 2 and the set {1, 3, 5} the costs are 1, 1 and
            // 3; kept becomes {1, 3} and the choice between them is random.
            int p = lowest_state(cell_at(tree[v], c));
            long long least = -1;
            uint32_t kept = 0;
            for (int k = 0; k < 32; ++k) {
                if (!((x >> k) & 1u)) continue;
                long long cost = change_cost(c, p, k);
                if (least < 0 || cost < least) {
                    least = cost;
                    kept = 0;
                }
                if (cost == least) kept |= 1u << k;
            }
            s = (kept & (kept - 1)) == 0 ? lowest_state(kept) : random_state_of(kept);
        }
        // The choice is written into the matrix because the node's descendants read it as their
        // parent's state.
        set_cell_at(v, c, 1u << s);
        changed = 1;
        cell_state_label(v, c, 1);
    };
    // Terminals come after all internal nodes, since each reads its parent's resolved cell. A zero
    // in tree marks a terminal that is absent.
    for (int i = 0; i < used - nt; ++i) resolve(waglist[i]);
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0) resolve(t);
    return changed;
}

// ---------------------------------------------------------------------------------------
// Characters of ambiguous homology

namespace {

// The three fields of a character's entry: its set, its marker, its place within the set.
bool in_unrealized_set(int c) { return have_ambaln && antiambaln && antiambaln[3 * c] >= 0; }
// Call this only after in_unrealized_set has succeeded, as it does not test the table itself.
bool ambaln_marked(int c) { return antiambaln[3 * c + 1] != 0; }
bool bit_in(const uint32_t* set, int a) { return (set[a / 32] >> (a % 32)) & 1u; }

// The node's recoded states of complex k; a terminal's narrowed by the parent when several
// are compatible and not all are.
std::string allowed_recoded_states(int k, int node, int parent) {
    // The string serves as an array of flags, one byte of 0 or 1 for each recoded state.
    const xnuc_rec& x = xnuc[k];
    std::string allowed(static_cast<size_t>(x.num_states), 0);
    for (int a = 0; a < x.num_states; ++a)
        allowed[static_cast<size_t>(a)] = bit_in(xmatrix[k][node], a);
    if (node >= nt || !xcost_matrix) return allowed;
    const int32_t* cost = xcost_matrix[k][node];
    int z = 0;
    for (int a = 0; a < x.num_states; ++a) z += cost[a] == 0;
    // Narrowing needs a real choice: with fewer than two zero-cost states, or with all of them at
    // zero, the node's own set is returned.
    if (z < 2 || z >= x.num_states) return allowed;
    // best[a] is the cheapest change into a from any state of the parent, -1 while none is known.
    // If the zero-cost states have bests 4, 2 and 2, the last two are kept.
    std::vector<long long> best(static_cast<size_t>(x.num_states), -1);
    long long least = -1;
    for (int a = 0; a < x.num_states; ++a) {
        if (cost[a] != 0) continue;
        for (int b = 0; b < x.num_states; ++b)
            if (bit_in(xmatrix[k][parent], b) && (best[static_cast<size_t>(a)] < 0 ||
                                                  x.cost_rows[b][a] < best[static_cast<size_t>(a)]))
                best[static_cast<size_t>(a)] = x.cost_rows[b][a];
        if (best[static_cast<size_t>(a)] >= 0 &&
            (least < 0 || best[static_cast<size_t>(a)] < least))
            least = best[static_cast<size_t>(a)];
    }
    for (int a = 0; a < x.num_states; ++a)
        allowed[static_cast<size_t>(a)] = cost[a] == 0 && best[static_cast<size_t>(a)] == least;
    return allowed;
}

bool ambaln_tables_ready(int c) {
    return in_unrealized_set(c) && isinnuc && isinnuc[c] >= 0 && xnuc && xmatrix && ismembnum;
}

}  // namespace

std::string ambaln_name_in_set(int c) {
    if (!antiambaln || antiambaln[3 * c] < 0 || !ambalnbase) return std::to_string(c);
    ambaln_set_rec& s = ambalnbase[antiambaln[3 * c]];
    // The marker selects the row of members. In groups of two, group 3 takes places 6 and 7 of
    // that row.
    const int level = antiambaln[3 * c + 1], group = antiambaln[3 * c + 2];
    std::string name = ambaln_group_name(s, level, group);
    // The names are given to groups: a character of a larger group adds its place in it.
    if (s.group_size > 1)
        for (int p = 0; p < s.group_size; ++p)
            if (s.members[level][group * s.group_size + p] == c) name += "." + std::to_string(p);
    return name;
}

int64_t ambaln_state_set(int c, int node, int parent) {
    if (!in_unrealized_set(c)) return -1;
    // This comes before the test for internal nodes, so a marked character is MISSING at any node.
    if (ambaln_marked(c)) return MISSING;
    if (node >= nt || !ambaln_tables_ready(c)) return -1;
    int k = isinnuc[c];
    std::string allowed = allowed_recoded_states(k, node, parent);
    int64_t set = 0;
    for (int a = 0; a < xnuc[k].num_states; ++a) {
        if (!allowed[static_cast<size_t>(a)]) continue;
        int32_t s = xnuc[k].member_states[a][ismembnum[c]];
        // One allowed recoded state that gives the character no state of its own makes the whole
        // cell MISSING.
        if (s < 0) return MISSING;
        // The 64-bit shift keeps state 31 positive, so that a set cannot be mistaken for the -1
        // that means no answer.
        set |= int64_t{1} << (s & 31);
    }
    return set;
}

std::string ambaln_homology_text(int c, int node, int parent, int32_t* scratch, int* count) {
    *count = 0;
    if (!ambaln_tables_ready(c)) return std::string();
    const bool given = scratch != nullptr;
    if (!given) scratch = ram_low_array<int32_t>(33);
    int k = isinnuc[c], n = 0;
    const xnuc_rec& x = xnuc[k];
    // Entries are kept once, in the order they are found, up to the 33 that scratch can hold.
    auto add = [&](int32_t v) {
        for (int i = 0; i < n; ++i)
            if (scratch[i] == v) return;
        if (n < 33) scratch[n++] = v;
    };
    std::string allowed = allowed_recoded_states(k, node, parent);
    int own = ismembnum[c];
    for (int a = 0; a < x.num_states; ++a) {
        if (!allowed[static_cast<size_t>(a)]) continue;
        const int32_t* row = x.member_states[a];
        if (!ambaln_marked(c)) {
            bool named = false;
            for (int j = 0; j < x.num_members; ++j)
                if (row[j] <= -3 && -3 - row[j] == c) {
                    add(x.member_list[j]);
                    named = true;
                }
            // nc, which is no character's number, stands for c in its own position and is printed
            // as "=".
            if (!named && row[own] >= 0) add(nc);
        } else if (row[own] <= -3) {
            // A marked character refers to d itself; -2 replaces d when d has no state in this
            // row.
            int d = -3 - row[own];
            add(row[ismembnum[d]] < 0 ? -2 : d);
        }
    }
    // A lone "=" is written only for a caller that passed its own scratch.
    if (n == 0 || (n == 1 && scratch[0] == nc && !given)) return std::string();
    std::string out = "/(";
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        if (scratch[i] == nc) {
            out += "=";
            continue;
        }
        out += std::to_string(scratch[i]);
        if (use_charnames && scratch[i] >= 0) out += ":" + ambaln_name_in_set(scratch[i]);
    }
    out += ")";
    *count = n;
    return out;
}

int ambaln_state_text(int c, int node, int parent, char* text, int32_t* scratch) {
    if (!ambaln_tables_ready(c)) return 0;
    // With scratch the text starts afresh; without it the result is appended, so text must already
    // hold a terminated string.
    if (scratch) text[0] = 0;
    int n = 0;
    const std::string out = ambaln_homology_text(c, node, parent, scratch, &n);
    std::strcat(text, out.c_str());
    return n;
}

}  // namespace zem
