// "change" and change_counts: the fewest and the most transformations between two sets of
// states over the most parsimonious reconstructions. One reconstruction per character and tree
// is chosen by a Sankoff optimization whose costs are scaled above the number of branches and
// biased by one unit per counted change, so that the bias decides only among reconstructions
// of equal length. Costs are 64-bit, with an infinity no sum reaches.
#include "display/transformation_counts.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/symbols.h"
#include "display/reconstructions.h"
#include "display/report_switches.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "links/links.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zem {

// Counts, for one character on one tree, the branches that lead from a state of one set to a state
// of another, and turns these counts into tables or a single total. A request is parsed first into
// arena arrays, with xfrom and xto holding the two sets per character, and count_transformations
// then runs for the chosen pairs of tree and character. That function fills the shared cost
// tables, biases them, runs a downpass to collect subtree costs and an uppass to fix one state per
// node, and finally compares the nodes with their ancestors. The steps depend on each other in
// that order, and the tables are valid only until the arena mark is released.
uint32_t *xfrom = nullptr, *xto = nullptr;
int64_t* trancost = nullptr;
int64_t* trancostmat = nullptr;
uint32_t* tranmat = nullptr;

namespace {

// A quarter of the range leaves room to add two values close to this bound without wrapping, so
// the passes may add first and compare afterwards.
constexpr int64_t TRANS_INFINITY = INT64_MAX / 4;
constexpr int LANDMARK_CHAR_TYPE = 16;

// The set 0b1010 gives 3. An empty set gives -1, which is below the state count of a character and
// therefore passes trans_state_fits.
int trans_highest_state(uint32_t set) { return std::bit_width(set) - 1; }

// A 32-bit value cannot be shifted by 32, so a full set needs its own case; n = 3 gives 0b111.
uint32_t trans_states_below(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// The states a count looks at: those below the character's state count, as far as a cell (and,
// for step matrices, a cost row) holds them.
int trans_state_count(const char_code_rec& cc) {
    int n = static_cast<int>(cc.num_states);
    // A cell has celldim bytes with one bit per state, so one byte holds at most 8 states.
    if (n > 8 * celldim) n = 8 * celldim;
    // Rows of cc.costs are maxstate entries long. A larger n would make costs[i * maxstate + j]
    // run on into the row of the next state.
    if (cc.sankoff && n > maxstate) n = maxstate;
    return n < 0 ? 0 : n;
}

// The switches a count sets around its passes, put back however it ends.
struct trans_pass_switches {
    int c;
    uint8_t active;
    int xstat = xdovodu_stat;
    // The initializers copy the old values before the body overwrites them. The object must
    // therefore live just as long as the two passes it surrounds, since its destructor writes the
    // copies back.
    explicit trans_pass_switches(int ch) : c(ch), active(charcodes[ch].active) {
        charcodes[c].active = 1;
        xdovodu_stat = 0;
    }
    ~trans_pass_switches() {
        charcodes[c].active = active;
        xdovodu_stat = xstat;
    }
};

// Allocates the three tables from the low arena, so the caller must take its mark before this call
// and release it after the last use. Only the rows of terminals are filled here; those of internal
// nodes hold nothing usable until transformation_downpass has reached them.
void init_transformation_tables(int c, int n, int64_t scale) {
    const char_code_rec& cc = charcodes[c];
    const size_t ns = static_cast<size_t>(n);
    trancost = ram_low_array<int64_t>(ns * ns);
    trancostmat = ram_low_array<int64_t>(static_cast<uint64_t>(nodz) * ns);
    tranmat = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nodz));
    const uint32_t in_use = trans_states_below(n);
    for (int t = 0; t < nt; ++t) {
        // A cell without any state counted (missing, or only states beyond the count) allows all.
        uint32_t cell = cell_at(t, c) & in_use;
        if (!cell) cell = in_use;
        tranmat[t] = cell;
        int64_t* row = trancostmat + static_cast<size_t>(t) * ns;
        // A terminal may take its observed states for free and no others: with n = 3 the cell
        // 0b101 gives the row 0, infinity, 0.
        for (int s = 0; s < n; ++s) row[s] = (cell >> s) & 1u ? 0 : TRANS_INFINITY;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The row i is the ancestor's state and the column j the descendant's, which matters
            // for step matrices that are not symmetric. With a scale of 10, a change from 1 to 3
            // costs 20 in an additive character and 10 in an unordered one.
            int64_t steps;
            if (i == j)
                steps = 0;
            else if (cc.sankoff)
                steps = cc.costs[i * maxstate + j];
            else if (cc.additive)
                steps = i > j ? i - j : j - i;
            else
                steps = 1;
            trancost[static_cast<size_t>(i) * ns + static_cast<size_t>(j)] = steps * scale;
        }
}

// Each internal node's cost of every state for the subtree below it, least entry 0, and its set
// of states of cost 0; the root keeps one state (the lowest of least cost).
void transformation_downpass(int nint, int n, uint32_t allowed_root) {
    const size_t ns = static_cast<size_t>(n);
    // The list starts at the root and puts ancestors before descendants, so walking it backwards
    // finishes the rows of a node's children before the node reads them.
    for (int i = nint - 1; i >= 0; --i) {
        const int node = nodlist[i];
        int64_t* row = trancostmat + static_cast<size_t>(node) * ns;
        for (int s = 0; s < n; ++s) {
            const int64_t* crow = trancost + static_cast<size_t>(s) * ns;
            int64_t sum = 0;
            // Once one child cannot be reached from state s the sum stays infinite, so the
            // remaining children are not examined.
            for (int ch = lef[node]; ch >= 0 && sum < TRANS_INFINITY; ch = sis[ch]) {
                const int64_t* child = trancostmat + static_cast<size_t>(ch) * ns;
                // Each child adds its cheapest option: the change from s to t plus the child's own
                // cost for t. With unordered states, a scale of 10 and a child row of infinity, 0,
                // state 0 pays 10 for that child and state 1 pays 0.
                int64_t least = TRANS_INFINITY;
                for (int t = 0; t < n; ++t)
                    if (child[t] < TRANS_INFINITY && crow[t] + child[t] < least)
                        least = crow[t] + child[t];
                sum = least >= TRANS_INFINITY ? TRANS_INFINITY : sum + least;
            }
            row[s] = sum;
        }
        // The restriction applies to the root alone, and an empty allowed_root means that the root
        // may take any counted state.
        uint32_t keep = node == nt && allowed_root ? allowed_root : trans_states_below(n);
        int64_t least = TRANS_INFINITY;
        for (int s = 0; s < n; ++s)
            if ((keep >> s) & 1u && row[s] < least) least = row[s];
        uint32_t set = 0;
        for (int s = 0; s < n; ++s) {
            // Excluded root states become infinite, so they can enter neither the set of best
            // states nor a later comparison.
            if (!((keep >> s) & 1u)) row[s] = TRANS_INFINITY;
            if (row[s] >= TRANS_INFINITY) continue;
            // Taking the same amount from the whole row leaves the differences between states as
            // they were, so the choice is unaffected while the numbers stay small up the tree. A
            // row of 7, 5, 12 becomes 2, 0, 7 and yields the set 0b010.
            row[s] -= least;
            if (!row[s]) set |= 1u << s;
        }
        tranmat[node] = set;
    }
    // A set combined with its two's complement negative keeps its lowest bit, so 0b0110 becomes
    // 0b0010. The uppass needs this single state to start from.
    tranmat[nt] &= ~tranmat[nt] + 1;
}

// Every node below the root takes one state given its ancestor's: the ancestor's own when that
// is among the node's best, else the highest-numbered state of least cost. The list holds the
// internal nodes (root first, each after its ancestor), then the terminals present.
int transformation_uppass(const int32_t* tree, int32_t* list, int nint, int n) {
    // The caller fills the first nint entries of the list and must leave room for the terminals
    // appended here. The returned length covers both groups, so the final count can walk the
    // branches to terminals as well.
    const size_t ns = static_cast<size_t>(n);
    int len = nint;
    // A zero ancestor marks a taxon that is absent from the tree, and such a taxon has no branch
    // to count.
    for (int t = 0; t < nt; ++t)
        if (tree[t]) list[len++] = t;
    // Entry 0 is the root, which has no ancestor and was already reduced to one state by the
    // downpass.
    for (int i = 1; i < len; ++i) {
        const int node = list[i];
        // The position of the lowest bit is the ancestor's state because its set has already been
        // cut to one bit; visiting a node before its ancestor would break this.
        const int s = std::countr_zero(tranmat[tree[node]]);
        const int64_t* crow = trancost + static_cast<size_t>(s) * ns;
        const int64_t* own = trancostmat + static_cast<size_t>(node) * ns;
        int64_t best = TRANS_INFINITY;
        int pick = -1;
        for (int t = 0; t < n; ++t) {
            if (own[t] >= TRANS_INFINITY) continue;
            int64_t v = crow[t] + own[t];
            // Accepting equality lets a later, higher state replace an earlier one of the same
            // cost.
            if (v <= best) {
                best = v;
                pick = t;
            }
        }
        // Keeping the ancestor's state overrules the higher-numbered pick, but only where it costs
        // exactly as much as the best option, so the length and the bias are not altered.
        if ((tranmat[node] >> s) & 1u && own[s] < TRANS_INFINITY && own[s] + crow[s] == best)
            pick = s;
        // If no state was reachable the set becomes empty, which for an internal node makes the
        // check in count_transformations stop with an error.
        tranmat[node] = pick < 0 ? 0 : 1u << pick;
    }
    return len;
}

// Inside brackets a word may touch the closing bracket, so "red]" must end before it. The
// character that stops the word is put back, which lets the caller's loop see the bracket or the
// semicolon itself.
int read_trans_state_word(bool in_brackets) {
    if (!in_brackets) return read_word();
    int c = read_nonblank(), n = 0;
    while (c > 32 && c != ';' && c != ']' && n < CMDNAME_SIZE - 1) {
        cmdname[n++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[n] = 0;
    ungtch();
    return n;
}

// A state name: every chosen character with states whose names begin with the word takes them;
// the other chosen characters are deselected.
void read_trans_state_name(int8_t* choice, uint32_t* sets, bool in_brackets, bool echo) {
    // The word lands in the shared buffer cmdname, which the matching, the error text and the echo
    // below all read, so nothing in between may read another word.
    read_trans_state_word(in_brackets);
    bool matched = false;
    for (int c = 0; c < nc; ++c) {
        if (choice[c] <= 0) continue;
        uint32_t found = 0;
        char** names = statenames ? statenames[c] : nullptr;
        // The names end at the first null pointer, and states past 31 have no bit in the set. The
        // word "re" against "red", "blue" and "reddish" selects states 0 and 2, that is 0b101.
        for (int s = 0; names && s < maxstate && s < 32 && names[s]; ++s)
            if (*names[s] && !nocase_prefix_mismatch(cmdname, names[s])) found |= 1u << s;
        if (!found) {
            // A deselected character is skipped by later words too, so a bracketed list with two
            // names keeps the characters that match both, and a character dropped while reading
            // "from" stays dropped for "to".
            choice[c] = -1;
            continue;
        }
        sets[c] |= found;
        matched = true;
    }
    if (!matched) error_exit(cmdname, "doesn't match any state name");
    if (echo) print_strings(cmdname, " ");
}

// Reads symbols and names up to the closing bracket, collecting their union. The caller has only
// peeked at the opening bracket, so it is consumed here first. A result of 1 stands for "any", and
// read_change_request then replaces whatever the sets had gathered.
int read_trans_bracketed_states(int8_t* choice, uint32_t* sets, bool echo) {
    gtch();
    if (echo) print_strings("[ ");
    for (;;) {
        int ch = peek_nonblank();
        if (ch == ']') break;
        if (ch == ';' || ch <= 0) error_exit("Must give from/to");
        if (ch == '?') {
            gtch();
            if (echo) print_strings("any ] ");
            // The rest of the list is skipped after the question mark, but a semicolon or the end
            // of input is put back so that the command still finds its end.
            int d;
            do d = gtch();
            while (d != ']' && d != ';' && d > 0);
            if (d != ']') ungtch();
            return 1;
        }
        if (std::isdigit(ch)) {
            gtch();
            // Digits go to the sets of all characters, chosen or not, whereas names touch only
            // those still chosen.
            for (int c = 0; c < nc; ++c) sets[c] |= tmpmask[ch];
            if (echo) {
                char digit[2] = {static_cast<char>(ch), 0};
                print_strings(digit, " ");
            }
            continue;
        }
        if (!cnamestag || !statenames) error_exit("Character states undefined");
        read_trans_state_name(choice, sets, true, echo);
    }
    gtch();
    if (echo) print_strings("] ");
    return 0;
}

// The marks and the sets xfrom and xto share one stretch of the low arena, starting at mark, and
// are freed together by releasing it. After parsing, a nonzero entry in trees and a positive one
// in chars mean chosen.
struct change_request {
    uint8_t* trees;
    int8_t* chars;
    int chosen_trees;
    char* mark;
};

// Both sets must lie below the state count: with 3 states, a set that contains state 3 fails
// because 3 < 3 is false.
inline bool trans_state_fits(int c) {
    int n = static_cast<int>(charcodes[c].num_states);
    return trans_highest_state(xfrom[c]) < n && trans_highest_state(xto[c]) < n;
}

// All the states of a character but those of the other set: the "any" of "?".
void trans_any_states(uint32_t* target, const uint32_t* other) {
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        uint32_t all = cc.states_present;
        if (cc.sankoff) {
            // With step matrices the gaps between observed states are filled, since a
            // reconstruction may use a state that no taxon shows. States 0b1001 become 0b1111, and
            // with 0b0001 as the other set the result is 0b1110.
            all = trans_states_below(trans_highest_state(cc.states_present) + 1);
            if (user_maxstate && cc.cont_max > 0)
                all = trans_states_below(static_cast<int>(cc.cont_max));
        }
        // Removing the other set keeps the two disjoint, as count_transformations demands.
        target[c] = all & ~other[c];
    }
}

// The trees, characters and states of a request, read after the form (steps shared by the
// command and change_counts).
change_request read_change_request(bool echo) {
    require_trees();
    prepare_optimization();
    change_request rq{};
    // The mark is taken before the first allocation so that releasing it frees the arrays below
    // and also the tables that the callers allocate later.
    rq.mark = ram_low_mark();
    rq.trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    rq.chars = reinterpret_cast<int8_t*>(ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc)));
    xfrom = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc));
    xto = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc));
    if (!parse_scope_list(rq.trees, 0, trees_in_mem, "tree", treegroupname))
        std::memset(rq.trees, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    if (peek_nonblank() != '/') error_exit("Use change trees / chars. / from to");
    gtch();
    uint8_t* marks = reinterpret_cast<uint8_t*>(rq.chars);
    if (!parse_scope_list(marks, 0, nc, "character", charnames))
        for (int c = 0; c < nc; ++c) marks[c] = charcodes[c].continuous ? 0 : SCOPE_LISTED;
    // Marks are bytes that can hold negative values when read as signed, so they are cast before
    // the test. Everything not positive is then cleared, which lets later loops simply test for
    // nonzero.
    for (int t = 0; t < trees_in_mem; ++t)
        if (static_cast<int8_t>(rq.trees[t]) > 0)
            ++rq.chosen_trees;
        else
            rq.trees[t] = 0;
    int chosen_chars = 0;
    bool kinds_left_out = false;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        // This flag only chooses the wording of the error below, so that a user learns when the
        // matrix holds characters of a kind that cannot be counted.
        if (cc.continuous || cc.type == LANDMARK_CHAR_TYPE) kinds_left_out = true;
        if (rq.chars[c] > 0 && !cc.continuous && cc.type != LANDMARK_CHAR_TYPE)
            ++chosen_chars;
        else
            rq.chars[c] = 0;
    }
    if (!rq.chosen_trees) error_exit("No trees specified");
    if (!chosen_chars)
        error_exit(kinds_left_out ? "No (discrete) character specified" : "No character specified");
    if (peek_nonblank() != '/') error_exit("Use change trees / chars. / from to");
    gtch();
    int from_any = read_change_states(rq.chars, xfrom, true, echo);
    int to_any = read_change_states(rq.chars, xto, false, echo);
    if (echo) print_newline();
    // "Any" is defined as everything outside the other set, so one side has to be given
    // explicitly, and it can be worked out only after both sides have been read.
    if (from_any && to_any) error_exit("Can't define both from and to as anything");
    if (from_any) trans_any_states(xfrom, xto);
    if (to_any) trans_any_states(xto, xfrom);
    return rq;
}

int count_for_request(int direction, int c, int t) {
    return count_transformations(direction, c, xfrom[c], xto[c], get_tree(t));
}

// "[": one table per tree, one "min-max" entry per character.
void change_per_tree(const change_request& rq) {
    int32_t* vals = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!rq.trees[t]) continue;
        check_user_interrupt(1);
        for (int c = 0; c < nc; ++c) vals[c] = TABLE_DASH;
        int sums[2] = {0, 0};
        // The minima go first because the second round keeps the low 16 bits and puts the maximum
        // above them: a minimum of 2 and a maximum of 5 are stored as 2 + 5 * 65536 = 327682.
        for (int d = 0; d < 2; ++d)
            for (int c = nc - 1; c >= 0; --c) {
                // Characters that are left out or cannot show the requested states keep their dash
                // and add nothing to the totals in the title.
                if (rq.chars[c] <= 0 || !trans_state_fits(c)) continue;
                int n = count_for_request(d ? '+' : '-', c, t);
                sums[d] += n;
                vals[c] = d ? (vals[c] & 0xFFFF) | (n << 16) : n;
            }
        std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, total min/max changes (%i-%i)", t,
                      sums[0], sums[1]);
        print_double_table = 1;
        ischartable = 1;
        int r = printable(0, nc, vals);
        ischartable = 0;
        if (!r) break;
    }
    clear_progress_line();
}

// "]": one table per character, one "min-max" entry per tree.
void change_per_char(const change_request& rq) {
    int32_t* vals = ram_low_array<int32_t>(static_cast<uint64_t>(trees_in_mem));
    print_newline();
    for (int c = 0; c < nc; ++c) {
        if (rq.chars[c] <= 0) continue;
        if (!trans_state_fits(c)) {
            print_formatted("Char. %i, no such change possible\n", c);
            continue;
        }
        check_user_interrupt(1);
        for (int t = 0; t < trees_in_mem; ++t) vals[t] = TABLE_DASH;
        // The starting values give way to the first counts, and a request without chosen trees has
        // already been refused, so the title gets real extremes.
        int least = 1000000, most = 0;
        for (int t = trees_in_mem - 1; t >= 0; --t) {
            if (!rq.trees[t]) continue;
            int n = count_for_request('-', c, t);
            if (n < least) least = n;
            vals[t] = n;
        }
        for (int t = trees_in_mem - 1; t >= 0; --t) {
            if (!rq.trees[t]) continue;
            int n = count_for_request('+', c, t);
            if (n > most) most = n;
            // Adds the maximum above the minimum stored by the loop before, in the same packing
            // that change_per_tree uses.
            vals[t] = (vals[t] & 0xFFFF) | (n << 16);
        }
        const char* name = cnamestag && charnames ? charnames[c] : nullptr;
        if (name && *name)
            std::snprintf(tabletitle, sizeof tabletitle, "Char %i (%.25s), min/max changes (%i-%i)",
                          c, name, least, most);
        else
            std::snprintf(tabletitle, sizeof tabletitle, "Char %i, min/max changes (%i-%i)", c,
                          least, most);
        print_double_table = 1;
        int r = printable(0, trees_in_mem, vals);
        if (!r) break;
        print_newline();
    }
    clear_progress_line();
}

// No bracket: the per-tree totals of the minima, then of the maxima.
void change_totals(const change_request& rq) {
    int32_t* vals = ram_low_array<int32_t>(static_cast<uint64_t>(trees_in_mem));
    for (int d = 0; d < 2; ++d) {
        int done = 0;
        for (int t = trees_in_mem - 1; t >= 0; --t) {
            // The dash is written before the test, so trees that were not chosen still have a
            // defined entry in the table.
            vals[t] = TABLE_DASH;
            if (!rq.trees[t]) continue;
            report_progress(done++, rq.chosen_trees, "Counting");
            int sum = 0;
            for (int c = nc - 1; c >= 0; --c)
                if (rq.chars[c] > 0) sum += count_for_request(d ? '+' : '-', c, t);
            vals[t] = sum;
        }
        clear_progress_line();
        print_newline();
        std::snprintf(tabletitle, sizeof tabletitle, "%s",
                      d ? "Character change, max." : "Character change, min.");
        printable(0, trees_in_mem, vals);
        print_newline();
    }
}

}  // namespace

int read_change_states(int8_t* choice, uint32_t* sets, bool is_from, bool echo) {
    int ch = peek_nonblank();
    if (echo) {
        if (is_from) {
            print_newline();
            print_strings("From ");
        } else {
            print_strings("to ");
        }
    }
    if (ch == '?') {
        gtch();
        if (echo) print_strings("any ");
        return 1;
    }
    if (ch == ';' || ch <= 0) {
        if (echo) print_newline();
        error_exit("Must give from/to");
    }
    // A digit is read as a state symbol even when names are in use. Other characters start a name
    // only if character names are on or a bracket opens the list; otherwise they are looked up as
    // symbols below.
    if (!std::isdigit(ch) && (cnamestag || ch == '[')) {
        for (int c = 0; c < nc; ++c) sets[c] = 0;
        if (ch == '[') return read_trans_bracketed_states(choice, sets, echo);
        if (!statenames) error_exit("Character states undefined");
        read_trans_state_name(choice, sets, false, echo);
        return 0;
    }
    uint32_t states = 0;
    for (;;) {
        int d = gtch();
        // The range test keeps the end of input and values above 255 from indexing the table. The
        // first character without a mask ends the list and is consumed, so the next list starts
        // right after it.
        uint32_t m = d > 0 && d < 256 ? tmpmask[d] : 0;
        if (!m) {
            // The ";" that ends the command stays for the command loop.
            if (d == ';') ungtch();
            break;
        }
        states |= m;
        if (echo) {
            char symbol[2] = {static_cast<char>(d), 0};
            print_strings(symbol, " ");
        }
    }
    for (int c = 0; c < nc; ++c) sets[c] = states;
    return 0;
}

int count_transformations(int direction, int c, uint32_t from, uint32_t to, int32_t* tree) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active) return 0;
    // A member of a complex is optimized with the whole complex, whose reconstructions a count
    // of the member alone cannot follow ("change" refuses links earlier; the expressions and
    // scripts reach this point).
    if (is_complex_member(c))
        error_exit("\nWhen character links or inapplicable characters are in effect,\ncalculation "
                   "of min/max transformations is not available");
    // Overlapping sets are refused except for one identical single state on both sides, in which
    // case the loop at the end counts the branches that have this state at both ends.
    if ((from & to) && !(from == to && std::has_single_bit(from)))
        error_exit("from/to cannot share states");
    prepare_optimization();
    if (dovodu && doautowt) return autowt_count_changes(direction, c, from, to, tree);
    {
        // The ordinary passes fill the cells that the check further down compares with. The inner
        // block ends before the count starts, so the altered switches are back in place by then.
        postorder_nodes(nodlist, tree);
        trans_pass_switches sw(c);
        chardownpass(tree, c);
        charuppass(tree, c);
    }
    // The node list is a shared buffer, so it is built again after the passes, and its length is
    // taken for the loops that follow.
    const int nint = postorder_nodes(nodlist, tree);
    const int n = trans_state_count(cc);
    if (n <= 0) return 0;
    char* mark = ram_low_mark();
    // One step outweighs the bias of every branch together.
    const int64_t scale = static_cast<int64_t>(tree[nt]) + 1;
    init_transformation_tables(c, n, scale);
    // For the maximum a wanted change gets cheaper by one, for the minimum dearer: with a scale of
    // 10 one unordered change costs 9 or 11 instead of 10.
    const int64_t e = direction == '+' ? -1 : 1;
    const size_t ns = static_cast<size_t>(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            bool biased = from == to ? ((from >> i) & 1u) || ((from >> j) & 1u)
                                     : ((from >> i) & 1u) && ((to >> j) & 1u);
            if (biased) trancost[static_cast<size_t>(i) * ns + static_cast<size_t>(j)] += e;
        }
    uint32_t allowed = 0;
    if (cc.sankoff && cc.ancestral) {
        // The ancestral states are kept in a separate array for each cell width. Should no counted
        // state be left after masking, allowed is 0 and the root is unrestricted.
        uint32_t anc = celldim == 1 ? ancstates1[c] : celldim == 2 ? ancstates[c] : ancstates4[c];
        allowed = anc & trans_states_below(n);
    }
    transformation_downpass(nint, n, allowed);
    int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    // The order is copied to a list with room for nodz entries because the uppass appends the
    // terminals behind the internal nodes.
    for (int i = 0; i < nint; ++i) list[i] = nodlist[i];
    const int len = transformation_uppass(tree, list, nint, n);
    for (int i = 0; i < nint; ++i) {
        const int node = list[i];
        // The state chosen here must also be among those the ordinary optimization allows for the
        // node. A mismatch means that the two methods disagree about the reconstructions, so no
        // count is given.
        if (!(tranmat[node] & recons_widened_set(c, cell_at(node, c)))) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Internal error counting transformations, node %i char. %i", node, c);
            error_exit(aprinbuf);
        }
    }
    int count = 0;
    // Every remaining entry stands for the branch from its ancestor, and both ends hold one state,
    // so a branch adds at most one.
    for (int i = 1; i < len; ++i) {
        const int node = list[i];
        if ((tranmat[tree[node]] & from) && (tranmat[node] & to)) ++count;
    }
    ram_release_low(mark);
    // The released memory may be reused by the next allocation, so the pointers are cleared along
    // with it.
    trancost = trancostmat = nullptr;
    tranmat = nullptr;
    return count;
}

void cmd_change() {
    report_switches sw;
    // The form is peeked at first and consumed only after the guard for character links has been
    // passed; without a bracket it becomes 0 and selects the totals.
    int form = peek_nonblank();
    links_option_guard("calculation of min/max transformations is");
    if (form == '[' || form == ']')
        gtch();
    else
        form = 0;
    change_request rq = read_change_request(true);
    if (form == '[')
        change_per_tree(rq);
    else if (form == ']')
        change_per_char(rq);
    else
        change_totals(rq);
    ram_release_low(rq.mark);
    xfrom = xto = nullptr;
}

// Shares the parser with the command but accepts no bracket form. Its total is the sum of separate
// optimizations, one for each chosen pair of tree and character, and the arena is released before
// it returns.
int change_counts(int direction) {
    report_switches sw;
    change_request rq = read_change_request(false);
    int total = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!rq.trees[t]) continue;
        for (int c = 0; c < nc; ++c)
            if (rq.chars[c] > 0) total += count_for_request(direction, c, t);
    }
    ram_release_low(rq.mark);
    xfrom = xto = nullptr;
    return total;
}

}  // namespace zem
