// "iterrecs": the most parsimonious reconstructions of one character on one stored tree, all
// of them, a random sample, or random resolutions, with a body run (or a script function
// called) for each; the set-up of a level, the forced states, and the delivery and sampling of
// reconstructions. The passes are in recs_passes.cpp.
#include "data/data.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zem {

// Takes one iterrecs level from its arguments to the end of its loop, for a command body or a
// script callback. iterate_reconstructions saves the option globals, reads the options and
// allocates the level's blocks; reconstruct_level then copies the tree, loads terminals and
// restrictions, and lets the passes set gscorlim. The search calls back deliver_reconstruction,
// which either writes the node values and runs the body at once or keeps them in a sample replayed
// at the end. Clearing gkeep_reconstructing stops the loops. Each level has its own slot in the
// curse_recs arrays, but the plain globals are shared and must be put back after a nested run.
int gscorlim = 0;
double dgscorlim = 0;
// Cost of the choices made so far; the enumerators add to it before going deeper, subtract on
// return, and cut a choice that takes it over gscorlim.
int gatscore = 0;
int32_t* gamblist = nullptr;
int gnumambs = 0, gatamb = 0;
int32_t** gcosts = nullptr;
int gcharnum = 0, giscontin = 0, gvarstart = 0, greconsnum = 0, gatsample = 0, gatsofar = 0;
int gdo_randop = 0;
// In thousandths, so the default is 100 units; an interval narrower than that is visited at its
// two bounds only.
int gincrease = 100000;
int gdoincdecs = 0;
double* recs_script_values = nullptr;
const char* recs_script_function = nullptr;
int (*recs_script_callback)(const char* function, double score) = nullptr;
int iterating_nuc_recs = -1;

namespace {

constexpr const char* RECS_ARRAY_TEXT =
    "Command \"iterrecs\" (iterate reconstructions) can't\nuse specified variable; iterrecs";

// Options of one call, read from the command or taken from a script's bits.
struct recs_call_rec {
    bool forcing = false;
    int sample = 0;
};

// The states of a discrete character: those its cells use, at least its state count, never
// more than a cell holds.
int character_state_count(int c) {
    int cap = std::min({8 * celldim, maxstate, 32});
    int k =
        static_cast<int>(std::min<uint32_t>(charcodes[c].num_states, static_cast<uint32_t>(cap)));
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c);
        if (cell == MISSING || cell == 0) continue;
        // The highest state in use decides: a cell with only bit 3 set has 28 leading zeros, so k
        // becomes at least 4.
        k = std::max(k, 32 - std::countl_zero(cell));
    }
    return std::clamp(k, 1, cap);
}

// Shifting a 32-bit value by 32 is undefined, hence the separate full mask; k = 3 gives binary
// 111.
inline uint32_t states_below(int k) { return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1; }

// A callback that returns 0 ends the run by clearing gkeep_reconstructing. The array and function
// name are put back after the callback, so the next reconstruction uses the same ones whatever ran
// inside it.
void run_reconstruction_body_or_script(double score) {
    if (!recs_script_values) {
        run_user_commands(2);
        return;
    }
    double* values = recs_script_values;
    const char* function = recs_script_function;
    if (recs_script_callback(function, score) == 0) gkeep_reconstructing = 0;
    recs_script_values = values;
    recs_script_function = function;
}

void report_reconstruction(int number) {
    if (!macroreport || recs_script_values) return;
    print_formatted("Reconstruction %i (char. %i, %i steps)", number, gcharnum, gatscore);
    print_newline();
}

// The value a node's cell gets: its state or value, or with "+" the change along its branch.
double node_output_value(const int32_t* tree, int node) {
    const uint32_t* chosen = curse_recs_sbuf[curse_recs_level];
    double v = static_cast<double>(chosen[node]);
    // The root has no ancestor, so its change is 0. A state 3 below an ancestor with 5 gives -2;
    // continuous values are still in thousandths here.
    if (gdoincdecs) v = node == nt ? 0 : v - static_cast<double>(chosen[tree[node]]);
    return v;
}

void write_node_value(int node, double v) {
    if (recs_script_values)
        recs_script_values[node] = v;
    else
        store_cell_value(gvarstart + node, v);
}

// The forced states of the internal nodes from the array (or the script's values).
void read_forced_states(int nodes, int k, bool continuous) {
    const int level = curse_recs_level;
    uint32_t* restriction = curse_recs_refst[level];
    const uint32_t unrestricted = continuous ? CONT_UNFORCED : 0xFFFFFFFFu;
    for (int v = 0; v < nodes; ++v) restriction[v] = unrestricted;
    for (int v = nt; v < nodes; ++v) {
        double value = recs_script_values ? recs_script_values[v] : cell_value(gvarstart + v);
        if (value == static_cast<double>(MISSING)) continue;
        if (continuous) {
            if (value > 65)
                error_printf("Cannot force node %i to have state %.3f (maximum is 65)", v, value);
            if (value < 0)
                error_printf("Cannot force absences (as in node %i) for continuous characters", v);
            restriction[v] = static_cast<uint32_t>(value * 1000);
            continue;
        }
        double s = std::trunc(value);
        if (s >= k)
            error_printf("Cannot force node %i to have state %i (maximum is %i)", v,
                         static_cast<int>(std::min(s, 2147483647.0)), k - 1);
        // A negative entry excludes one state: -2 leaves every bit but bit 2, and -0.5 truncates
        // to 0 and so excludes state 0. Numbers from 32 up have no bit and leave the node free.
        if (value < 0) {
            double forbidden = std::trunc(-value);
            if (forbidden < 32) restriction[v] = ~(1u << static_cast<int>(forbidden));
        } else {
            restriction[v] = 1u << static_cast<int>(s);
        }
    }
}

// The working globals one level changes, kept for the level around it.
struct saved_recs_globals {
    int gatamb_, gscorlim_, gnumambs_, greconsnum_, giscontin_, gatscore_, gatsample_, gatsofar_,
        gdo_randop_, gcharnum_;
    int32_t* gamblist_;
    int32_t** gcosts_;
    const char* command_;
    double dgscorlim_;
    // Must be built before the level changes any of these, and restore has to be called by hand.
    // gvarstart and gkeep_reconstructing are not held; reconstruct_level resets them itself.
    saved_recs_globals()
        : gatamb_(gatamb), gscorlim_(gscorlim), gnumambs_(gnumambs), greconsnum_(greconsnum),
          giscontin_(giscontin), gatscore_(gatscore), gatsample_(gatsample), gatsofar_(gatsofar),
          gdo_randop_(gdo_randop), gcharnum_(gcharnum), gamblist_(gamblist), gcosts_(gcosts),
          command_(current_command), dgscorlim_(dgscorlim) {}
    void restore() const {
        gatamb = gatamb_;
        gscorlim = gscorlim_;
        gnumambs = gnumambs_;
        greconsnum = greconsnum_;
        giscontin = giscontin_;
        gatscore = gatscore_;
        gatsample = gatsample_;
        gatsofar = gatsofar_;
        gdo_randop = gdo_randop_;
        gcharnum = gcharnum_;
        gamblist = gamblist_;
        gcosts = gcosts_;
        current_command = command_;
        dgscorlim = dgscorlim_;
    }
};

}  // namespace

// Takes the choices in curse_recs_sbuf as one complete reconstruction. Without a sample the body
// runs before the search goes on, so nothing piles up in memory. With one, this is reservoir
// sampling: the first reconstructions fill the slots, and a later one replaces a random slot with
// a chance of about sample size over number seen.
void deliver_reconstruction(int nodes) {
    const int level = curse_recs_level;
    const int32_t* tree = curse_recs_tree[level];
    const int samples = curse_recs_samplesize[level];
    if (samples == 0) {
        for (int v = nodes - 1; v >= 0; --v) {
            // An ancestor of 0 marks a node that is not in this tree, and its variable is left as
            // it was.
            if (v != nt && tree[v] == 0) continue;
            double value = node_output_value(tree, v);
            write_node_value(v, giscontin ? value / 1000.0 : value);
        }
        report_reconstruction(greconsnum++);
        run_reconstruction_body_or_script(dgscorlim);
        return;
    }
    int seen = ++gatsofar;
    if (gatsample < samples) {
        store_sampled_reconstruction(nodes, gatsample++);
        return;
    }
    bool keep;
    // With 10 slots and 40 seen the share is 0.25, so draws 0 to 250 out of 1000 keep the
    // reconstruction.
    double share = static_cast<double>(samples) / seen;
    // rand() is only guaranteed to reach 32767, so past 999 seen two draws are joined for the
    // finer shares: 12 and 3456 give 123456.
    if (seen > 999) {
        long long first = std::rand() % 10000;
        long long second = std::rand() % 10000;
        long long r = (first * 10000 + second) % 1000000;
        keep = share * 1000000 >= static_cast<double>(r);
    } else {
        keep = share * 1000 >= static_cast<double>(std::rand() % 1000);
    }
    if (keep) store_sampled_reconstruction(nodes, std::rand() % gatsample);
}

// Copies output values, not choices, because curse_recs_sbuf is overwritten by the next
// reconstruction. Changes for "+" are thus worked out here, while the division by 1000 waits for
// the replay.
void store_sampled_reconstruction(int nodes, int slot) {
    const int level = curse_recs_level;
    const int32_t* tree = curse_recs_tree[level];
    double* row = curse_recs_sample[level][slot];
    for (int v = 0; v < nodes; ++v)
        if (v == nt || tree[v] != 0) row[v] = node_output_value(tree, v);
}

void replay_sampled_reconstruction(int nodes, int slot) {
    const int level = curse_recs_level;
    const int32_t* tree = curse_recs_tree[level];
    const double* row = curse_recs_sample[level][slot];
    for (int v = nodes - 1; v >= 0; --v) {
        if (v != nt && tree[v] == 0) continue;
        write_node_value(v, giscontin ? row[v] / 1000.0 : row[v]);
    }
    gatscore = gscorlim;
    report_reconstruction(slot);
    run_reconstruction_body_or_script(dgscorlim);
}

// gatsample, not the size asked for, bounds the loop: with 5 reconstructions and 20 slots only 5
// rows are filled.
void replay_all_samples() {
    const int nodes = curse_recs_tree[curse_recs_level][nt];
    for (int j = 0; j < gatsample && gkeep_reconstructing == 1; ++j)
        replay_sampled_reconstruction(nodes, j);
}

// The level's blocks, array start, sample size and force flag must be set before the call.
// Terminal sets, restrictions, gamblist and giscontin have to be in place before the passes, and
// the passes must come before the search, since they give it both its node order and its cost
// limit.
void reconstruct_level(int t, int c) {
    const int level = curse_recs_level;
    saved_recs_globals saved;
    const int32_t* stored = mem_tree[t];
    const int nodes = stored[nt] & 0x7FFFFFFF;
    int32_t* tree = curse_recs_tree[level];
    // The top bit of a stored link is masked off, and entries past the tree's nodes become 0, the
    // mark for a node not in the tree. The root's slot, tree[nt], carries the node count.
    for (int v = 0; v < nodz; ++v) tree[v] = v < nodes ? stored[v] & 0x7FFFFFFF : 0;
    tree[nt] = nodes;
    const char_code_rec& cc = charcodes[c];
    const bool continuous = cc.continuous != 0;
    const int k = continuous ? 0 : character_state_count(c);
    gvarstart = curse_recs_varstart[level];
    gamblist = curse_recs_amblist[level];
    giscontin = continuous ? 1 : 0;
    gcharnum = c;
    uint32_t* restriction = curse_recs_refst[level];
    // With no forcing asked for, the ancestral state restricts the root alone, and the force flag
    // is raised because the passes read restrictions only under it. When forcing was asked for,
    // the user's array is used and the ancestral state is not applied.
    if (!curse_recs_force_states[level] && !continuous && cc.sankoff && cc.ancestral &&
        restriction) {
        for (int v = 0; v < nodes; ++v) restriction[v] = 0xFFFFFFFFu;
        curse_recs_force_states[level] = 1;
        uint32_t root_set = celldim == 1   ? ancstates1[c]
                            : celldim == 2 ? ancstates[c]
                                           : ancstates4[c];
        if (root_set != MISSING && (root_set & states_below(k))) restriction[nt] = root_set;
    } else if (curse_recs_force_states[level]) {
        // The same array later receives the reconstructions, so it must be read before the first
        // delivery overwrites it.
        read_forced_states(nodes, k, continuous);
    } else if (restriction) {
        for (int v = 0; v < nodes; ++v) restriction[v] = continuous ? CONT_UNFORCED : 0xFFFFFFFFu;
    }
    uint32_t* states = curse_recs_states[level];
    uint32_t* down = curse_recs_sbufdn[level];
    for (int x = 0; x < nt; ++x) {
        if (tree[x] == 0) continue;
        uint32_t cell = cell_at(x, c);
        if (!continuous) {
            cell &= states_below(k);
            // A cell with no state below k counts as able to have any of them.
            if (cell == 0) cell = states_below(k);
            int32_t* row = curse_recs_cost_matrix[level][x];
            for (int s = 0; s < k; ++s) row[s] = (cell >> s) & 1u ? 0 : ABSENT_STATE_COST;
        }
        states[x] = down[x] = cell;
    }
    gscorlim = reconstruction_passes(tree, giscontin, k);
    dgscorlim = continuous ? gscorlim / 1000.0 : gscorlim;
    greconsnum = gatscore = gatamb = 0;
    gcosts = curse_recs_costs[level];
    gkeep_reconstructing = 1;
    const int samples = curse_recs_samplesize[level];
    char* sample_mark = macro_heap_top;
    if (samples > 0) {
        curse_recs_sample[level] = reinterpret_cast<double**>(
            macro_heap_alloc_table(samples, static_cast<unsigned>(nodes), sizeof(double)));
        gatsofar = gatsample = 0;
    }
    // Only the outermost level seeds; a nested run goes on with the same random sequence.
    if (level == 0) seed_random();
    if (gdo_randop) {
        if (continuous)
            random_resolutions_continuous(tree);
        else
            random_resolutions_discrete(tree, k);
    } else if (continuous) {
        enumerate_continuous_reconstructions(tree);
    } else {
        enumerate_discrete_reconstructions(tree);
    }
    if (samples > 0) {
        replay_all_samples();
        release_level_mark(sample_mark);
    }
    // The body of the outer level goes on writing to its own variables, so the start of its array
    // comes back.
    if (level > 0) gvarstart = curse_recs_varstart[level - 1];
    // A stop asked for by a body or script ends this level only, while userstop carries through to
    // the level around it.
    gkeep_reconstructing = userstop ? 0 : 1;
    saved.restore();
}

namespace {

void check_recs_nesting(int count) {
    check_body_nesting(count, "Cannot nest iterrecs (change mxproc)");
}

void refuse_nested_complexes(int) {
    if (iterating_nuc_recs >= 0) error_exit("Cannot nest iternurecs");
}

// Reads the options of the command, between the character and the array.
void read_recs_options(int c, recs_call_rec* call) {
    // Options may come in any order, and the first other character ends them. Step, random count
    // and change flag go straight into globals, so the caller must have saved and reset those.
    for (;;) {
        int ch = peek_nonblank();
        if (ch == '*') {
            gtch();
            if (!charcodes[c].continuous) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Increase can be defined only for continuous characters\nCharacter "
                              "%i is discrete (increase will be ignored)",
                              c);
                warn_user(text);
            }
            double d = read_macro_value();
            if (d <= 0)
                error_exit("Increase for reconstructions of continuous characters must be greater "
                           "than 0");
            // 0.25 becomes 250. The cap keeps the conversion within int, and a value under 0.001
            // becomes 0, for which the passes use a step of their own.
            gincrease = static_cast<int>(std::min(d * 1000, 2147483647.0));
        } else if (ch == '/' || ch == '\\') {
            gtch();
            int n = read_int_arg();
            if (n <= 0) error_exit("Must specify sample size...");
            if (ch == '/')
                call->sample = n;
            else
                gdo_randop = n;
        } else if (ch == '+') {
            gtch();
            gdoincdecs = 1;
        } else if (ch == '&') {
            gtch();
            call->forcing = true;
        } else {
            return;
        }
    }
}

// The level's blocks for n nodes and k states.
void allocate_level_blocks(int level, int n, int k, bool continuous, bool restricted, bool random) {
    auto u32 = [](int count) {
        return reinterpret_cast<uint32_t*>(
            macro_heap_alloc(static_cast<unsigned>(sizeof(uint32_t) * static_cast<size_t>(count))));
    };
    curse_recs_states[level] = u32(n);
    curse_recs_sbuf[level] = u32(n);
    curse_recs_sbufdn[level] = u32(n);
    if (!continuous) {
        curse_recs_costs[level] = reinterpret_cast<int32_t**>(
            macro_heap_alloc_table(k, static_cast<unsigned>(k), sizeof(int32_t)));
        curse_recs_cost_matrix[level] = reinterpret_cast<int32_t**>(
            macro_heap_alloc_table(n, static_cast<unsigned>(k), sizeof(int32_t)));
    }
    curse_recs_tree[level] = reinterpret_cast<int32_t*>(u32(nodz));
    curse_recs_iszerolength[level] =
        reinterpret_cast<uint8_t*>(macro_heap_alloc(static_cast<unsigned>(n)));
    // The passes set this flag for internal nodes, yet the continuous search reads it for
    // terminals too, so it must start at 0.
    std::memset(curse_recs_iszerolength[level], 0, static_cast<size_t>(n));
    curse_recs_amblist[level] = reinterpret_cast<int32_t*>(u32(nodz));
    // Null tells reconstruct_level that there is nothing to fill. Random resolutions need the
    // block even without forcing, as they work by adding restrictions.
    curse_recs_refst[level] = restricted ? u32(n) : nullptr;
    if (random) {
        curse_recs_randop_list[level] = reinterpret_cast<int32_t*>(u32(n));
        curse_recs_randop_xlist[level] = reinterpret_cast<int32_t*>(u32(n));
        curse_recs_randop_backforce[level] = u32(n);
        curse_recs_randop_base[level] = u32(n);
        curse_recs_randop_basedn[level] = u32(n);
    }
}

void fill_cost_rows(int level, int c, int k) {
    const char_code_rec& cc = charcodes[c];
    int32_t** rows = curse_recs_costs[level];
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            // The row is the ancestor's state and the column the node's, so an asymmetric table
            // keeps its direction. The source is maxstate wide, not k: with a maxstate of 32, the
            // cost from 2 to 1 is entry 65.
            if (cc.sankoff && cc.costs)
                rows[i][j] = cc.costs[i * maxstate + j];
            else if (cc.additive)
                rows[i][j] = std::abs(i - j);
            else
                rows[i][j] = i == j ? 0 : 1;
        }
}

}  // namespace

// Common entry of command and script. A null values means command mode: tree and character are
// read from the input, and options, value and increment go unused. In script mode the node values
// start at index 0 of values and no heading is printed.
void iterate_reconstructions(double* values, const char* function, int t, int c, int options,
                             int value, int increment) {
    // An iterator in a body of another leaves the outer one's settings as they were.
    const int incdecs_was = gdoincdecs, increase_was = gincrease, randop_was = gdo_randop;
    double* values_was = recs_script_values;
    const char* function_was = recs_script_function;
    gincrease = 100000;
    gdo_randop = 0;
    gdoincdecs = 0;
    recs_script_values = nullptr;
    recs_call_rec call;
    const bool script = values != nullptr;
    if (!script) {
        t = integral_value(read_macro_value());
        check_tree_number(t);
        c = integral_value(read_macro_value());
        check_character_number(c);
        links_rebuild();
        if (isinnuc && isinnuc[c] >= 0)
            error_exit("For handling or accessing multiple reconstructions for linked\ncharacters, "
                       "use \"iternucrecs\" instead of \"iterrecs\"");
        if (charcodes[c].type == 16)
            error_printf("Sorry, reconstructions for a landmark character (i.e. %i) cannot be "
                         "iterated",
                         c);
        read_recs_options(c, &call);
    } else {
        links_rebuild();
        if (isinnuc && isinnuc[c] >= 0)
            links_option_guard("handling or accessing multiple reconstructions\nfor linked "
                               "characters in scripts is");
        call.forcing = options & 1;
        if (options & 2) call.sample = value;
        if (options & 4) gdo_randop = value;
        // options 10 with value 50 and increment 250 samples 50 and steps by 0.25; options 8 alone
        // takes the step from value.
        if (options & 8) gincrease = (options & 6) ? increment : value;
        if (options & 16) gdoincdecs = 1;
        recs_script_values = values;
        recs_script_function = function;
    }
    const int level = curse_recs_level;
    char* mark = begin_iterator_level();
    curse_recs_force_states[level] = call.forcing ? 1 : 0;
    const int nodes = mem_tree[t][nt] & 0x7FFFFFFF;
    if (!script) {
        read_iterator_target();
        prepare_value_array(nodes, RECS_ARRAY_TEXT);
    }
    const char_code_rec& cc = charcodes[c];
    const bool continuous = cc.continuous != 0;
    // reconstruct_level works out k again in the same way, and the blocks sized here must match
    // it.
    const int k = continuous ? 0 : character_state_count(c);
    const bool random = gdo_randop > 0;
    // Must cover each case in which reconstruct_level or the random resolutions write
    // restrictions, or they would write through a null block.
    const bool restricted = call.forcing || random || (cc.sankoff && cc.ancestral);
    allocate_level_blocks(level, nodes, k, continuous, restricted, random);
    curse_recs_iscontin[level] = continuous ? 1 : 0;
    curse_recs_samplesize[level] = call.sample;
    if (!continuous) fill_cost_rows(level, c, k);
    if (!script) {
        static const body_opening_rec openings[] = {{"iternucrecs", refuse_nested_complexes},
                                                    {"iterrecs", check_recs_nesting}};
        cursinsts[level] = capture_level_body(0, "endrecs", openings, 2);
        char head[64];
        std::snprintf(head, sizeof head, "Doing tree %i, char. %i,", t, c);
        print_doing_line(head, liststart, shifted_liststart);
        if (call.sample) print_formatted(" (sampling up to %i reconsts.)", call.sample);
        print_newline();
    }
    curse_recs_varstart[level] = script ? 0 : shifted_liststart;
    reconstruct_level(t, c);
    gincrease = increase_was;
    gdoincdecs = incdecs_was;
    gdo_randop = randop_was;
    recs_script_values = values_was;
    recs_script_function = function_was;
    end_iterator_level(level, mark);
}

// iterrecs = [N] ;   iterrecs T C [options] array ... endrecs
void cmd_iterrecs() {
    macro_command_entry("iterrecs");
    // The "=" form only sets the nesting limit, so it returns before auto-weighting is tested.
    if (peek_nonblank() == '=') {
        gtch();
        set_iterator_level_limit("reconstructions");
        return;
    }
    if (doautowt)
        error_exit("Sorry, can't iterate reconstructions under auto-weighted optimization");
    iterate_reconstructions(nullptr, nullptr, 0, 0, 0, 0, 0);
}

}  // namespace zem
