// Named expressions of the macro language: characters, taxa, blocks, states and costs, minimum
// and maximum possible steps, continuous values, cells of the matrix and groups of the data.
#include "data/blocks.h"
#include "data/complex_work.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "data/seqcosts.h"
#include "data/taxa.h"
#include "display/transformation_counts.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "landmarks/landmarks.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/named_rows.h"
#include "macro/named/numeric_helpers.h"
#include "taxonomy/taxonomy.h"
#include "trees/treebuf.h"
#include <bit>
#include <cctype>

namespace zem {

// Answers questions about the data set by reading arguments from the macro input, checking them,
// bringing the records in charcodes up to date where needed, and returning one double. Values at
// internal nodes need more: a stored tree is optimized first, and the node's cells are then read
// from the same matrix that holds the taxa. The list forms of "states" also write into the macro
// variables that start at shifted_liststart and set listsize. Continuous values are kept in
// thousandths and divided on the way out. Switches changed for one calculation are put back by
// guards at the end of a scope.
constexpr int DATANAME_LANDMARK_TYPE = 16;
// Low half 0 and high half 0xffff: a continuous cell spanning the whole 16-bit range, which is how
// a missing value looks when a cell has 4 bytes.
constexpr uint32_t DATANAME_MISSING_CONT = 0xffff0000u;

static void dataname_check_char(int c) {
    if (c < 0 || c >= nc) raise_bad_character_number();
}
static void dataname_check_taxon(int t) {
    if (t < 0 || t >= nt) raise_bad_taxon_number();
}

// "[ C ]" for a character that must exist.
static int dataname_bracketed_char() {
    require_data("referring to characters");
    return read_char_index_arg();
}

// "[ T ]" for a taxon that must exist.
static int dataname_bracketed_taxon() {
    require_data("referring to taxa");
    int t = expect_opening_bracket();
    expect_closing_bracket();
    dataname_check_taxon(t);
    return t;
}

// ---- characters and blocks ----

static double expr_nchar() { return nc - 1; }
static double expr_nblocks() { return nblocks; }

// A block by number or name; a data set of one block (nblocks 0) still has block 1.
static int dataname_read_block() {
    // Only a digit is handled here, so a name still goes to read_block_arg. With nblocks at 0,
    // numbers 0 and 1 are accepted and 2 is an error.
    if (nblocks == 0 && std::isdigit(peek_nonblank())) {
        int b = read_macro_integer();
        if (b > 1) error_exit("Only 1 block (1-1) defined");
        return b;
    }
    return read_block_arg();
}

static int dataname_block_in_brackets() {
    require_data("referring to blocks");
    // The bracket is read by itself because a block may be given by name, whereas
    // expect_opening_bracket would go on to read a number.
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    int b = dataname_read_block();
    expect_closing_bracket();
    return b;
}

// Blocks 0 and 1 both begin at character 0, so the block table is consulted only from block 2 on.
static int dataname_block_start(int b) { return b < 2 ? 0 : first_character_of_block(b); }

static int dataname_block_end(int b) {
    // The last block runs to the end of the data: with 3 blocks, block 3 ends at nc - 1 and block
    // 2 is looked up.
    return b == nblocks ? nc - 1 : last_character_of_block(b);
}

static double expr_blockstart() { return dataname_block_start(dataname_block_in_brackets()); }
static double expr_blockend() { return dataname_block_end(dataname_block_in_brackets()); }

static double expr_taxinblock() {
    require_data("referring to blocks");
    int t = expect_opening_bracket();
    check_taxon_number(t);
    int b = dataname_read_block();
    expect_closing_bracket();
    int last = dataname_block_end(b);
    // Both ends are included, and the scan stops at the first character with data. The second
    // condition holds the index inside the matrix whatever end the block reports.
    for (int c = dataname_block_start(b); c <= last && c < nc; ++c) {
        if (taxon_has_data(t, c)) return 1;
    }
    return 0;
}

// The census of character c made afresh. A landmark configuration has no cells to count: its
// record keeps its points as its states (and its own minimum and maximum steps).
static void dataname_recount(int c) {
    if (charcodes[c].type == LANDMARK_KIND) return;
    // The mark makes calc_minmax_one count the character again instead of relying on a record made
    // before the data or settings changed.
    charcodes[c].stale = 1;
    calc_minmax_one(c);
}

static double expr_nstates() {
    int c = dataname_bracketed_char();
    dataname_recount(c);
    // Counts the bits, one for each state: with states 0, 1 and 3 present the answer is 3, though
    // the largest state is also 3. Gaps in the numbering are therefore not counted.
    return std::popcount(charcodes[c].states_present);
}

static double expr_maxstate() {
    int c = dataname_bracketed_char();
    dataname_recount(c);
    // The conversion comes before the subtraction, so a record with 0 states gives -1 and cannot
    // wrap round.
    if (charcodes[c].type == LANDMARK_KIND) return static_cast<double>(charcodes[c].num_states) - 1;
    if (charcodes[c].continuous) {
        // Starts below any stored value, so a character without a scored taxon ends as -1. The
        // type is wide enough for a full 32-bit cell.
        long long most = -1;
        for (int t = 0; t < nt; ++t) {
            uint32_t v = cell_at(t, c);
            if (celldim == 4 && v == DATANAME_MISSING_CONT) continue;
            // A 4-byte cell holds a range, and its upper end is the high half: 0x07D003E8 runs
            // from 1000 to 2000, so it counts as 2000 and is reported as 2. Cells of other widths
            // are taken whole.
            long long hi = celldim == 4 ? (v >> 16) : v;
            if (hi > most) most = hi;
        }
        return most < 0 ? -1 : most / 1000.0;
    }
    uint32_t present = charcodes[c].states_present;
    // An empty set is answered with -1 before highest_bit is asked, since it has no highest bit.
    return present ? highest_bit(present) : -1;
}

static double expr_missing() { return MISSING; }
static double expr_isact() { return charcodes[dataname_bracketed_char()].active != 0; }
static double expr_iscont() { return charcodes[dataname_bracketed_char()].continuous != 0; }

static double expr_isadd() {
    const char_code_rec& cc = charcodes[dataname_bracketed_char()];
    // The Sankoff flag takes precedence: a character with both flags set is not reported as
    // additive.
    return !cc.sankoff && cc.additive;
}

// The tests are nested in this order because the ancestral flag counts only for an asymmetric
// character; a symmetric one gives 1 whether or not that flag is set.
static double expr_issank() {
    const char_code_rec& cc = charcodes[dataname_bracketed_char()];
    if (!cc.sankoff) return 0;
    if (!cc.asymmetric) return 1;
    return cc.ancestral ? 3 : 2;
}

static double expr_isinfo() {
    require_data("referring to characters");
    int c = expect_opening_bracket();
    int only_active = 0;
    if (peek_nonblank() == '-') {
        // Takes the "-" that was only looked at, so that the closing bracket is the next thing to
        // read.
        gtch();
        only_active = 1;
    }
    expect_closing_bracket();
    dataname_check_char(c);
    // The guard must exist before the switch is changed: it brings the old value back when the
    // function returns, so that later counts are not limited to active taxa by this one.
    active_taxa_check_guard keep;
    if (only_active) check_only_active_taxa = 1;
    calc_minmax_one(c);
    return charcodes[c].variable != 0;
}

static double expr_weight() { return charcodes[dataname_bracketed_char()].weight; }

static double expr_cost() {
    require_data("referring to characters");
    int c = expect_opening_bracket();
    int a = read_macro_integer();
    int b = read_macro_integer();
    expect_closing_bracket();
    dataname_check_char(c);
    const char_code_rec& cc = charcodes[c];
    int states = static_cast<int>(cc.num_states);
    if (a < 0 || b < 0) error_exit("Give number");
    // States run from 0 to num_states - 1: with 4 states, 3 is accepted and 4 gives the error that
    // names 3 as the largest.
    if (a >= states || b >= states)
        error_exit("Max. state for character", int_to_str(c), "is", int_to_str(states - 1));
    if (a == b) return 0;
    // The order of A and B matters here, since a cost table may be asymmetric. Without one, going
    // from state 2 to state 5 costs 3 when the character is additive and 1 otherwise.
    if (cc.sankoff && cc.costs) return cost_of(c, a, b);
    return cc.additive ? (a > b ? a - b : b - a) : 1;
}

// A and B are state sets written as bit patterns, not state numbers: 1 is state 0 alone, 8 is
// state 3 alone and 6 is states 1 and 2 together. This is why 0, the empty set, is refused.
static double expr_statediff() {
    int a = expect_opening_bracket();
    int b = read_macro_integer();
    if (a < 0 || b < 0) error_exit("Usage: statediff[S1 S2 0/1]");
    if (a == 0 || b == 0) error_exit("Both numbers must be greater than 0");
    int d = read_macro_integer();
    if (d < 0) error_exit("Usage: statediff[S1 S2 0/1]");
    expect_closing_bracket();
    return state_set_distance(static_cast<uint32_t>(a), static_cast<uint32_t>(b), d != 0);
}

// ---- minimum and maximum possible steps ----

static double dataname_total_steps(bool maximum, bool active_taxa) {
    // The records of all characters are refreshed before the sums below read them, counting either
    // the active taxa or all of them.
    if (active_taxa)
        refresh_charcodes_active_taxa();
    else
        calc_minmax_steps();
    // Complexes matter to the minimum only; for the maximum this stays false and each active
    // character is counted by itself.
    bool complexes = false;
    if (!maximum) {
        if (xlinks_allowed) links_rebuild();
        if (inappnucs) {
            ram_unlock_search();
            // The switch is needed only while the complexes are packed; the guard restores it at
            // the end of this block, before the summing starts.
            active_taxa_check_guard keep;
            if (active_taxa) check_only_active_taxa = 1;
            pack_complexes();
            complexes = have_ambaln != 0;
        }
    }
    // Discrete steps are summed as integers, so large totals stay exact; continuous and landmark
    // amounts go to the separate real sum. The two meet only in the return.
    long long whole = 0;
    double real = 0;
    bool any_real = false;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        if (cc.type == DATANAME_LANDMARK_TYPE) {
            // Landmark minima and maxima are lengths free of weights.
            any_real = true;
            real += maximum ? lm_char_max_score(c, -1) : lm_char_min_score(c, -1);
            continue;
        }
        if (cc.continuous) {
            any_real = true;
            real += cc.weight * (maximum ? cc.cont_max : cc.cont_min);
            continue;
        }
        // A character inside a complex is passed over because the complex adds its own minimum
        // after the loop. If characters 10 to 14 form a complex with minimum 7, they add 7
        // together; without this line their separate minima would be added on top.
        if (complexes && isinnuc && isinnuc[c] >= 0) continue;
        whole += static_cast<long long>(cc.weight) * (maximum ? cc.max_steps : cc.min_steps);
    }
    if (complexes)
        for (int k = 0; k < inappnucs; ++k) whole += xnuc[k].min_steps;
    return any_real ? static_cast<double>(whole) + real : static_cast<double>(whole);
}

static double dataname_steps(bool maximum, bool active_taxa) {
    require_data("referring to characters");
    // Without a bracket the total is wanted. The bracket is only looked at, so whatever follows
    // the name is left for the expression reader.
    if (peek_nonblank() != '[') return dataname_total_steps(maximum, active_taxa);
    int c = expect_opening_bracket();
    dataname_check_char(c);
    if (charcodes[c].type == DATANAME_LANDMARK_TYPE) {
        // A landmark L of the character's configuration may follow.
        int landmark = -1;
        if (peek_nonblank() != ']') {
            landmark = read_int_arg();
            // goestoland leads from the character to its configuration, whose landmark count is
            // the limit: with 10 landmarks, 0 to 9 are accepted. The -1 kept when no landmark is
            // given asks for the whole configuration.
            if (landmark < 0 || !goestoland || landmark >= gnumrecs[goestoland[c]])
                error_exit("No landmark", int_to_str(landmark), "in char.", int_to_str(c));
        }
        expect_closing_bracket();
        return maximum ? lm_char_max_score(c, landmark) : lm_char_min_score(c, landmark);
    }
    expect_closing_bracket();
    {
        // The inner block ends the guard's life as soon as the character is recounted, so the
        // active-taxa switch is already back when the values are returned.
        active_taxa_check_guard keep;
        if (active_taxa) check_only_active_taxa = 1;
        calc_minmax_one(c);
    }
    // Values for a single character are free of its weight, unlike its share in the total: with
    // weight 3 and a minimum of 2 steps, minsteps[C] gives 2, while the total grows by 6.
    const char_code_rec& cc = charcodes[c];
    if (cc.continuous) return maximum ? cc.cont_max : cc.cont_min;
    return maximum ? cc.max_steps : cc.min_steps;
}

static double expr_minsteps() { return dataname_steps(false, false); }
static double expr_minstepsact() { return dataname_steps(false, true); }
static double expr_maxsteps() { return dataname_steps(true, false); }
static double expr_maxstepsact() { return dataname_steps(true, true); }
static double expr_maxtrans() { return change_counts('+'); }
static double expr_mintrans() { return change_counts('-'); }

// ---- continuous values ----

static bool dataname_rescaled(int c) {
    // Each character has 4 consecutive entries, and a first entry other than 0 marks it as
    // rescaled; character 3 starts at entry 12. The pointer and the character limit are tested
    // first, which keeps the index within the table.
    return cont_scale_back && c < cont_scale_back_chars && cont_scale_back[4 * c] != 0;
}

static double expr_contscale() {
    require_data("referring to characters");
    int c = expect_opening_bracket();
    double x = read_macro_value();
    expect_closing_bracket();
    dataname_check_char(c);
    if (!charcodes[c].continuous) return -1;
    // cont_scale_back_value works in the stored thousandths, so 1.5 is passed as 1500. A character
    // that was not rescaled gets its value back unchanged.
    return dataname_rescaled(c) ? cont_scale_back_value(c, x * 1000) : x;
}

// A tree number that must follow: T, checked against the buffer, and N below its node count.
static int32_t* dataname_tree_for_node(int n) {
    int t = read_macro_integer();
    if (t < 0 || t >= trees_in_mem) raise_too_few_trees();
    int32_t* tree = mem_tree[t];
    // Entry nt is the tree's node count: with a count of 39, node 38 is the last accepted. Only
    // the upper limit is tested, so callers must have refused negative nodes before.
    if (n >= tree[nt]) raise_no_such_node();
    return tree;
}

// Optimizes tree on character c alone (every character when c is nc), down-pass only when
// asked; the activity comes back and the optimization lock is released.
static void dataname_optimize_on(int32_t* tree, int c, bool downpass) {
    prepare_optimization();
    {
        // A local object releases the lock when the scope is left, whichever branch ran. The
        // destructor asks whether the lock is held because releasing is right only then.
        struct dataname_optlock_release {
            ~dataname_optlock_release() {
                if (ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
            }
        } release;
        if (c < nc) {
            // Switches off the other characters for this one pass, which spares optimizing the
            // whole matrix for a single column. The object's life ends with this branch, and the
            // earlier activity returns before the lock is released.
            one_character_active only(c);
            if (downpass)
                downpass_all_chars(tree);
            else
                optimize_tree(tree);
        } else if (downpass) {
            downpass_all_chars(tree);
        } else {
            optimize_tree(tree);
        }
    }
}

// "contmin[s]" and "contmax[s]": [ C N ] or [ C N T ].
static double dataname_cont_value(bool maximum, bool read_scale) {
    require_data("referring to characters");
    int c = expect_opening_bracket();
    if (c < 0 || c >= nc) raise_bad_character_number();
    if (!charcodes[c].continuous) {
        // The rest of the arguments is passed over, so the expression goes on after "]".
        for (int depth = 0, ch = gtch(); ch != ']' || depth; ch = gtch()) {
            // The end of the text or of the command before the matching bracket is an error, which
            // also keeps this loop from running on into the next command.
            if (ch == 0 || ch == ';') raise_need_closing_bracket();
            // Inner brackets are counted so that only the outer one ends the loop: in "[2 x[3] 0]"
            // the "]" after 3 brings the depth from 1 back to 0, and the last one, met at depth 0,
            // stops the scan.
            depth += ch == '[' ? 1 : ch == ']' ? -1 : 0;
        }
        return -1;
    }
    int n = read_macro_integer();
    if (n < 0 || n >= nodz) raise_no_such_node();
    if (n < nt) {
        // The cell of a terminal is read directly from the data, so a tree number is allowed but
        // not used; it is still consumed so that the closing bracket comes next.
        if (std::isdigit(peek_nonblank())) read_macro_integer();
    } else {
        // The cell of an internal node depends on the tree, so the optimization has to run before
        // cell_at is read below. Here the tree number is required.
        dataname_optimize_on(dataname_tree_for_node(n), c, false);
    }
    expect_closing_bracket();
    uint32_t cell = cell_at(n, c);
    // One cell packs both ends of the range, the largest value in the high half and the smallest
    // in the low half: 0x0BB801F4 gives 3 for the maximum and 0.5 for the minimum.
    uint32_t half = maximum ? cell >> 16 : cell & 0xffffu;
    double v = half / 1000.0;
    if (!read_scale) return v;
    // Ignoring bit 16 lets one comparison catch both 0xfffe0000 and 0xffff0000, the full range
    // that stands for no value. The unscaled form has returned by now and gives 65.534 or 65.535
    // for them.
    if (maximum && (cell & ~0x10000u) == 0xfffe0000u) return MISSING;
    return dataname_rescaled(c) ? cont_scale_back_value(c, v * 1000) : v;
}

static double expr_contmins() { return dataname_cont_value(false, false); }
static double expr_contmin() { return dataname_cont_value(false, true); }
static double expr_contmaxs() { return dataname_cont_value(true, false); }
static double expr_contmax() { return dataname_cont_value(true, true); }

// ---- states ----

static bool dataname_take_dot() {
    if (peek_nonblank() != '.') return false;
    gtch();
    return true;
}

static double expr_states() {
    require_data("referring to characters");
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    bool all_chars = dataname_take_dot();
    // A value of nc stands for all characters; dataname_optimize_on reads it the same way and then
    // leaves every character's activity as it is.
    int c = nc;
    if (!all_chars) {
        c = read_macro_integer();
        if (c < 0 || c >= nc) raise_bad_character_number();
    }
    bool downpass = false;
    // The colon is accepted only between the character and the node, as in states[5 : 30 2].
    if (peek_nonblank() == ':') {
        gtch();
        downpass = true;
        links_option_guard("mapping/saving downpass states is");
    }
    bool all_nodes = dataname_take_dot();
    int n = 0;
    if (!all_nodes) {
        n = read_macro_integer();
        if (n < 0 || n >= nodz) raise_no_such_node();
    }
    int32_t* tree = nullptr;
    bool digit = std::isdigit(peek_nonblank()) != 0;
    // Internal nodes have states only on a given tree, so the number is required. For a terminal
    // or for "." it is optional, and "." without a tree covers the taxa alone.
    if (!all_nodes && n >= nt) {
        if (!digit) error_exit("Expected tree number");
        tree = dataname_tree_for_node(n);
    } else if (digit) {
        // With "." there is no single node to check against the tree, so node 0 is passed, which
        // leaves the tree number as the only thing tested.
        tree = dataname_tree_for_node(all_nodes ? 0 : n);
    }
    expect_closing_bracket();
    // Must come before any cell is read, since the optimization is what writes the states of the
    // internal nodes.
    if (tree) dataname_optimize_on(tree, c, downpass);
    // The number of nodes to list: all those of the tree when one was given, otherwise only the
    // taxa.
    int columns = tree ? tree[nt] : nt;
    if (!all_chars && !all_nodes) return cell_at(n, c);
    // List forms give the first cell of the list.
    double first = all_chars ? cell_at(all_nodes ? 0 : n, 0) : cell_at(0, c);
    if (!all_chars) {
        // The target array is prepared before the loop, which then writes one cell for each node
        // from shifted_liststart on; listsize tells the assignment how many were filled.
        prepare_value_array(columns, "States (all taxa)");
        for (int v = 0; v < columns; ++v) store_cell_value(shifted_liststart + v, cell_at(v, c));
        listsize = columns;
    } else if (!all_nodes) {
        prepare_value_array(nc, "States (all chars.)");
        for (int k = 0; k < nc; ++k) store_cell_value(shifted_liststart + k, cell_at(n, k));
        listsize = nc;
    } else {
        // Characters are the rows and nodes the columns of the target, so it must offer nc rows of
        // at least this many columns.
        check_two_dim_array(nc, columns, "States (all chars. and taxa)");
        for (int k = 0; k < nc; ++k) {
            // The first level of the array holds the position of each row. If the cell for
            // character 2 holds 500 and there are 39 columns, its states go to cells 500 to 538;
            // the test below keeps the entire row within the variables before anything is written
            // to it.
            long long row = cell_as_number(shifted_liststart + k);
            if (row < 0 || row + columns > Maxvars) error_exit("Variable does not exist");
            for (int v = 0; v < columns; ++v)
                store_cell_value(static_cast<int>(row) + v, cell_at(v, k));
        }
        listsize = nc;
    }
    return first;
}

// ---- taxa ----

static double expr_seqbound(bool last) {
    // One loop serves both directions: with 100 characters, step 0 looks at character 0 for the
    // start and at 99 for the end.
    int t = dataname_bracketed_taxon();
    for (int k = 0; k < nc; ++k) {
        int c = last ? nc - 1 - k : k;
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || cc.continuous || cc.type == DATANAME_LANDMARK_TYPE) continue;
        if (cell_at(t, c) != MISSING) return c;
    }
    // A taxon with nothing scored gives start nc and end -1, so a macro loop from start to end has
    // no pass.
    return last ? -1 : nc;
}

static double expr_seqstart() { return expr_seqbound(false); }
static double expr_seqend() { return expr_seqbound(true); }

static double expr_nummissing() {
    require_data("referring to taxa");
    int t = expect_opening_bracket();
    expect_closing_bracket();
    check_taxon_number(t);
    int n = 0;
    for (int c = 0; c < nc; ++c) {
        // Only active characters enter the count, so switching characters off can lower the result
        // without a change in the data.
        if (charcodes[c].active) n += !taxon_has_data(t, c);
    }
    return n;
}

static double expr_editcost() {
    require_data("referring to taxa");
    int a = expect_opening_bracket();
    int b = read_macro_integer();
    // The -1 marks an extension cost that was not given. It cannot come from the input, because
    // the loop refuses negative numbers.
    int args[4] = {1, 1, -1, 0};  // substitution, opening, extension, gaps only
    for (int i = 0; i < 4 && peek_nonblank() != ']'; ++i) {
        args[i] = read_macro_integer();
        if (args[i] < 0) error_exit("Give number");
    }
    expect_closing_bracket();
    check_taxon_number(a);
    check_taxon_number(b);
    // Without an extension cost, each further gap position costs as much as the opening:
    // editcost[3 5 2 4] uses 2 for substitutions and 4 for both gap costs.
    if (args[2] < 0) args[2] = args[1];
    // The arguments are not passed in the order typed: the gaps-only switch, typed last, goes
    // ahead of the three costs.
    return static_cast<double>(sequence_edit_cost(a, b, args[3], args[0], args[1], args[2]));
}

static double expr_ntax() { return nt - 1; }
static double expr_isactax() { return taxact[dataname_bracketed_taxon()] != 0; }
static double expr_outgroup() { return outgroup; }

// ---- groups of characters and taxa ----

static double dataname_group_count(int kind) {
    require_data(kind == 'x' ? "referring to char. groups" : "referring to taxon groups");
    int g = read_group_arg(kind);
    expect_closing_bracket();
    // Groups are the 32 bits of a word, so a number outside 0 to 31 has no members and gives 0.
    // The test also prevents a shift by 32 or more, which the language leaves undefined.
    if (g < 0 || g >= 32) return 0;
    const uint32_t* words = kind == 'x' ? chargroup : taxgroup;
    int items = kind == 'x' ? nc : nt;
    int n = 0;
    // Each item has one word with a bit for each group, so the shift brings the bit of group g
    // down and adds 0 or 1. A word of 0x22 places its item in groups 1 and 5.
    for (int i = 0; i < items; ++i) n += (words[i] >> g) & 1u;
    return n;
}

// "isinxgroup" and "isinagroup": [ G item ].
static double dataname_in_group(int kind) {
    require_data(kind == 'x' ? "referring to char. groups" : "referring to taxon groups");
    int g = read_group_arg(kind);
    int item = read_macro_integer();
    int limit = kind == 'x' ? nc : nt;
    // The item must exist in the data, or the expression stops with an error; a group number out
    // of range, by contrast, is answered with 0 further down.
    if (item < 0 || item >= limit)
        error_exit("No", kind == 'x' ? "character" : "taxon", "number", int_to_str(item));
    expect_closing_bracket();
    if (g < 0 || g >= 32) return 0;
    const uint32_t* words = kind == 'x' ? chargroup : taxgroup;
    return (words[item] >> g) & 1u;
}

static double expr_charsingp() { return dataname_group_count('x'); }
static double expr_taxingp() { return dataname_group_count('a'); }
static double expr_isinxgroup() { return dataname_in_group('x'); }
static double expr_isinagroup() { return dataname_in_group('a'); }

// ---- the taxonomy ----

static double expr_iscateg() {
    int n = expect_opening_bracket();
    expect_closing_bracket();
    return taxonomy_is_category(n);
}
static double expr_numcategs() { return taxonomy_category_count(); }

// A handler is entered with the name already read and must consume its own arguments up to the
// closing bracket, since nothing in the row describes them. The row of nulls marks the end and has
// to stay last.
const named_expression_row named_rows_data[] = {
    {"nchar", "number of the last character (characters minus 1)", expr_nchar},
    {"nblocks", "number of blocks (0 for a single block)", expr_nblocks},
    {"blockstart", "blockstart[B]: first character of block B (number or name)",
     expr_blockstart},
    {"blockend", "blockend[B]: last character of block B (number or name)", expr_blockend},
    {"taxinblock", "taxinblock[T B]: 1 when taxon T has data in some character of block B",
     expr_taxinblock},
    {"nstates", "nstates[C]: number of states present in character C", expr_nstates},
    {"maxstate", "maxstate[C]: largest state of character C (continuous: largest value)",
     expr_maxstate},
    {"missing", "the value of a missing cell (all states)", expr_missing},
    {"isact", "isact[C]: 1 when character C is active", expr_isact},
    {"iscont", "iscont[C]: 1 when character C is continuous", expr_iscont},
    {"isadd", "isadd[C]: 1 when character C is additive", expr_isadd},
    {"issank",
     "issank[C]: 0 not Sankoff, 1 symmetric, 2 asymmetric, 3 asymmetric with ancestral state",
     expr_issank},
    {"isinfo", "isinfo[C]: 1 when character C is informative; isinfo[C -]: active taxa only",
     expr_isinfo},
    {"weight", "weight[C]: weight of character C", expr_weight},
    {"cost", "cost[C A B]: cost of changing from state A to state B in character C", expr_cost},
    {"statediff",
     "statediff[A B D]: difference between state sets A and B (D 0 non-additive, 1 additive)",
     expr_statediff},
    {"minsteps", "minimum possible steps; minsteps[C]: those of character C", expr_minsteps},
    {"minstepsact", "as minsteps, counting active taxa only", expr_minstepsact},
    {"maxsteps", "maximum possible steps; maxsteps[C]: those of character C", expr_maxsteps},
    {"maxstepsact", "as maxsteps, counting active taxa only", expr_maxstepsact},
    {"maxtrans", "maxtrans trees/chars/from to: most transformations (options of \"change\")",
     expr_maxtrans},
    {"mintrans", "mintrans trees/chars/from to: fewest transformations (options of \"change\")",
     expr_mintrans},
    {"contscale", "contscale[C X]: value X of continuous character C in the scale it was read",
     expr_contscale},
    {"contmins", "contmins[C N (T)]: smallest value of continuous character C at node N",
     expr_contmins},
    {"contmin", "contmin[C N (T)]: as contmins, in the scale the character was read",
     expr_contmin},
    {"contmaxs", "contmaxs[C N (T)]: largest value of continuous character C at node N",
     expr_contmaxs},
    {"contmax", "contmax[C N (T)]: as contmaxs, in the scale the character was read",
     expr_contmax},
    {"states",
     "states[C N (T)]: state set of character C at node N (\".\" all, \":\" down-pass states)",
     expr_states},
    {"seqstart", "seqstart[T]: first scored discrete character of taxon T", expr_seqstart},
    {"seqend", "seqend[T]: last scored discrete character of taxon T (-1 if none)", expr_seqend},
    {"nummissing", "nummissing[T]: number of active characters missing in taxon T",
     expr_nummissing},
    {"editcost",
     "editcost[A B (S O X G)]: edit cost between the sequences of taxa A and B (substitution, "
     "gap opening and extension costs; G 1: count gaps only)",
     expr_editcost},
    {"charsingp", "charsingp[G]: number of characters in character group G", expr_charsingp},
    {"isinxgroup", "isinxgroup[G C]: 1 when character C is in character group G",
     expr_isinxgroup},
    {"ntax", "number of the last taxon (taxa minus 1)", expr_ntax},
    {"isactax", "isactax[T]: 1 when taxon T is active", expr_isactax},
    {"outgroup", "the outgroup taxon", expr_outgroup},
    {"taxingp", "taxingp[G]: number of taxa in taxon group G", expr_taxingp},
    {"isinagroup", "isinagroup[G T]: 1 when taxon T is in taxon group G", expr_isinagroup},
    {"iscateg", "iscateg[N]: 1 when node N of the taxonomy is a named category", expr_iscateg},
    {"numcategs", "number of nodes of the taxonomy minus 1", expr_numcategs},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
