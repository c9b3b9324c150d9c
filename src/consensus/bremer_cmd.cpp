// The command "bsupport" and the worker "bremlist": the option grammar, the swapping route
// around its driver, the node labels, titles, formula lines and storing of the support tree,
// and the values handed to expressions and scripts. Stored trees are never changed; the
// support tree enters the buffer only as a new tree.
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "links/links.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/search_tree_checks.h"
#include "search/swappers.h"
#include "trees/prune.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// Turns the typed options into a bremer_request, computes a support tree with a value for each
// group, and hands the result on as node labels or as an array. Both entry points go through
// compute_bremer, which swaps when "!" was given and otherwise reads the suboptimal trees in
// memory; either route fills a bremer_outcome. A value of 1e10 means that no tree set a bound for
// the group. Tree numbers are remapped after the options are read and before the output slot is
// used. The option loop resets ignorelong but leaves bremercut as it stood unless "=" is given.
float bremercut = 0;

namespace {

// Reads X of "&X" or "|X" and the factor after its "*".
void read_combination_settings(bool for_list) {
    int c = peek_nonblank();
    // With no number here the settings in force stay. A "*" that directly follows "&" or "|" is
    // left unread, so the option loop takes it as the request to store the tree.
    if (!std::isdigit(c) && c != '.') {
        if (bremer_combine_prob >= 1) error_exit("Deletion probability must be less than 1");
        return;
    }
    const double x = read_float_arg();
    // A 0 keeps the current probability but still lets a factor follow, so "&0*2" changes the
    // factor alone.
    if (x > 0) bremer_combine_prob = x;
    if (bremer_combine_prob >= 1) error_exit("Deletion probability must be less than 1");
    // After a number, "*" belongs to the factor; a request to store the tree has to come before
    // "&X".
    if (peek_nonblank() != '*') return;
    read_nonblank();
    if (!std::isdigit(peek_nonblank()))
        error_exit("Symbol '*' must be followed by factor for absolute bremer supports");
    const double f = read_float_arg();
    if (f <= 0)
        error_exit(for_list ? "Factor for absoloute bremer supports must be greater than 0"
                            : "Factor for absolute bremer supports must be greater than 0");
    bremer_combine_ultrafactor = f;
}

// "!" [ "!" ] [ "+" ] N [trees] [ / taxa ]. Returns false when option reading ends here.
bool read_swapping_options(bremer_request& rq) {
    // rq.mode holds only what the options before "!" have set, so these mode checks depend on the
    // order in which the options are typed.
    if (rq.for_list && rq.mode) {
        if (xlinks_allowed) links_rebuild();
        warn_links_min_homoplasy();
    }
    if (doautowt)
        error_exit("TBR-checking for Bremer supports cannot be done with auto-weighted "
                   "optimization.\nBremer values can be calculated only by searching suboptimal "
                   "trees. Sorry.");
    if (!rq.for_list && rq.mode && xlinks_allowed) {
        links_rebuild();
        if (inappnucs)
            warn_user("Calculation of relative Bremer supports via TBR can produce\nincorrect "
                      "values for complexes of linked characters (with relative\nsupports "
                      "*overestimated* for complexes).\nIf you have numerous complexes, or "
                      "complexes with many characters,\nplease consider calculating supports by "
                      "searching suboptimal trees.");
    }
    read_nonblank();
    if (rq.tbr) error_exit("TBR-checking for bremer supports cannot be specified twice");
    rq.tbr = true;
    if (peek_nonblank() == '!') {
        read_nonblank();
        rq.no_collapse = true;
    }
    if (peek_nonblank() == '+') {
        read_nonblank();
        rq.plus = true;
    }
    rq.reference = read_int_arg();
    check_tree_number(rq.reference);
    const int n = trees_in_mem;
    rq.swap_trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(n) + 1);
    // An empty tree list means that all the trees are swapped.
    if (!parse_scope_list(rq.swap_trees, 0, n, "tree", treegroupname))
        std::memset(rq.swap_trees, SCOPE_LISTED, static_cast<size_t>(n));
    // Reduced to 0 or 1 because the swapping loop takes any nonzero byte as a listed tree.
    for (int t = 0; t < n; ++t) rq.swap_trees[t] = rq.swap_trees[t] == SCOPE_LISTED;
    // Without a taxon list the command goes on to further options, while the list worker stops
    // reading here.
    if (peek_nonblank() != '/') return !rq.for_list;
    read_nonblank();
    uint8_t* taxa = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt) + 1);
    parse_scope_list(taxa, 0, nt, "taxon", taxname);
    // Both pointers share the same bytes, so the loop below converts the marks in place, reading
    // each one before it is overwritten.
    rq.excluded = reinterpret_cast<int8_t*>(taxa);
    for (int t = 0; t < nt; ++t) rq.excluded[t] = taxa[t] == SCOPE_LISTED;
    return true;
}

// Reads options one character at a time and stops, without consuming it, at the first character
// that is no option. What remains is left for the route: bremer_from_suboptimal_trees parses its
// own tree and taxon lists from there.
void read_bremer_options(bremer_request& rq) {
    // With 0 every worse tree that lacks a group counts for its relative support. With 1 or 2,
    // trees further from the best than the group's absolute support are passed over: for a group
    // with support 3, a tree 5 worse is ignored. The value 2 also combines both supports.
    ignorelong = 0;
    for (;;) {
        const int c = peek_nonblank();
        switch (c) {
        case '=': {
            read_nonblank();
            bool negative = false;
            // A negative cut such as "=-2" is accepted only by the swapping route;
            // bremer_from_suboptimal_trees stops with an error on it.
            if (peek_nonblank() == '-') {
                read_nonblank();
                negative = true;
            }
            const double v = read_float_arg();
            bremercut = static_cast<float>(negative ? -v : v);
            rq.cut_given = true;
            break;
        }
        case '[':
            read_nonblank();
            rq.mode = 1;
            break;
        case ']':
            read_nonblank();
            rq.mode = 1;
            ignorelong = 1;
            break;
        case '&':
        case '|':
            read_nonblank();
            use_alt_combrem = c == '|';
            ignorelong = 2;
            rq.mode = 2;
            read_combination_settings(rq.for_list);
            break;
        case '*':
            read_nonblank();
            ensure_tree_space();
            // The slot just past the stored trees: with 5 trees in memory it is slot 5.
            // trees_in_mem is not raised here, so loops over the stored trees do not reach it.
            rq.store_slot = trees_in_mem;
            break;
        case ':':
            read_nonblank();
            suboptimal_from_tree_groups();
            break;
        case '!':
            if (!read_swapping_options(rq)) return;
            break;
        default:
            return;
        }
    }
}

// Swapping first removes the stored trees it cannot take (those that miss the active taxa or
// the constraints), with its listing and warning: the tree numbers and the slot read from the
// options follow the trees that stay.
void keep_trees_for_swapping(bremer_request& rq) {
    const int n = trees_in_mem;
    // Maps old tree numbers to new ones, with -1 for a tree that goes. If tree 1 of 0 to 3 fails
    // the checks, the map is 0, -1, 1, 2, and a reference of 3 becomes 2.
    std::vector<int> to(static_cast<size_t>(n), -1);
    int kept = 0;
    for (int t = 0; t < n; ++t)
        if (tree_passes_search_checks(mem_tree[t])) to[static_cast<size_t>(t)] = kept++;
    if (kept == n) return;
    const int reference = rq.reference;
    // Tested before init_search_state, so this error leaves the stored trees as they were.
    if (to[static_cast<size_t>(reference)] < 0)
        error_printf("Tree %i does not match the active taxa or the constraints: it cannot be "
                     "swapped",
                     reference);
    init_search_state();
    // The flags are copied first because they are rewritten in the same array under the new
    // numbers.
    std::vector<uint8_t> listed(rq.swap_trees, rq.swap_trees + n);
    std::memset(rq.swap_trees, 0, static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
        if (to[static_cast<size_t>(t)] >= 0) rq.swap_trees[to[static_cast<size_t>(t)]] = listed[t];
    rq.reference = to[static_cast<size_t>(reference)];
    // The old slot number counted the removed trees too, so it is taken again from the reduced
    // count.
    if (rq.store_slot >= 0) rq.store_slot = trees_in_mem;
}

// Decimals of absolute supports: those of tables under implied weighting, three with
// continuous characters, none otherwise.
void bremer_number_format(char* fmt) {
    // Active landmarks use the table precision as well. A precision of 3 gives "%.3f"; the buffer
    // has room for 8 bytes including the final zero.
    const int n = dovodu || actlandnc ? table_precision : num_continuous_chars ? 3 : 0;
    std::snprintf(fmt, 8, "%%.%if", n);
}

// Copies the reference tree into out.tree, has tbr_bremer_run find the least cost of losing each
// of its groups, and then collapses the groups at or below the cut in that copy.
void tbr_route(const bremer_request& rq, bremer_outcome& out) {
    if (rq.mode == 1) {
        // A user who gave "]" has already asked for this limit, so only the plain relative option
        // gets the warning.
        if (ignorelong)
            ignorelong = 0;
        else if (!rq.for_list)
            warn_user("Relative Bremer supports will consider only\ntrees within absolute Bremer "
                      "supports");
    }
    if (suboptimal == 0)
        warn_user("Bremer calculation with TBR uses swaps within specified\nvalue of suboptimal, "
                  "but no suboptimal value was specified.\nCurrent settings will only identify "
                  "unsupported groups");
    const uint64_t z = static_cast<uint64_t>(nodz);
    const size_t bytes = sizeof(int32_t) * z;
    int32_t* tree = out.tree;
    std::memcpy(tree, mem_tree[rq.reference], bytes);
    // Tree N comes back as it was, however the computation ends.
    struct tree_keeper {
        int32_t* slot;
        int32_t* copy;
        size_t bytes;
        ~tree_keeper() { std::memcpy(slot, copy, bytes); }
    } keep{mem_tree[rq.reference], ram_low_array<int32_t>(z), bytes};
    // Filled right after the keeper is made, with no call between them that could end the command;
    // otherwise the destructor would write an unfilled copy over tree N.
    std::memcpy(keep.copy, keep.slot, bytes);
    bool any = false;
    // A taxon list may name no taxon; the costlier path with pruning is taken only when at least
    // one is left out.
    if (rq.excluded)
        for (int t = 0; t < nt; ++t) any = any || rq.excluded[t] > 0;
    if (any) {
        prepare_taxon_exclusion(reinterpret_cast<const int8_t*>(rq.swap_trees), rq.excluded,
                                mem_tree, trees_in_mem);
        // Groups are matched by size against swapped trees that are pruned too. A group of 4 with
        // one excluded taxon must count 3 here, or no swapped node would match it.
        prune_tree_to_taxa(tree, rq.excluded);
    } else {
        gs_alltaxa = nt;
    }
    out.values = ram_low_array<double>(z);
    double* minima = ram_low_array<double>(z);
    // For relative and combined supports the run returns percentages, so 0.25 arrives as 25; the
    // 1e10 marker is left unscaled.
    tbr_bremer_run(out.values, minima, tree, rq.plus, rq.swap_trees, any ? rq.excluded : nullptr,
                   rq.mode);
    std::memcpy(keep.slot, keep.copy, bytes);
    // The command collapses by default, the list worker only when "=" was given, and "!!" prevents
    // it in both.
    const bool drop = rq.for_list ? rq.cut_given && !rq.no_collapse : !rq.no_collapse;
    if (drop) {
        int32_t* marks = ram_low_array_zero<int32_t>(z);
        // A support equal to the cut is dropped: with cut 0 a group of support 0 goes and one of 1
        // stays. Groups marked 1e10 stay under any ordinary cut, and the root is not tested.
        for (int v = nt + 1; v < tree[nt]; ++v) marks[v] = out.values[v] <= bremercut;
        drop_marked_nodes(tree, marks, out.values, rq.for_list || rq.store_slot >= 0);
    }
    out.accepted = static_cast<double>(acceprearrangs);
    // Swapping looks no further than this limit, so it stands as the bound for groups that no swap
    // broke.
    out.largest = suboptimal;
}

// Options, route and values; the support tree lands in the new slot with "*".
void compute_bremer(bremer_request& rq, bremer_outcome& out, char* fmt) {
    require_trees();
    // Packing and optimization set up again above this command's scratch, never below it.
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    read_bremer_options(rq);
    // Must come before out.tree is chosen, since it can change the slot number.
    if (rq.tbr) keep_trees_for_swapping(rq);
    bremer_number_format(fmt);
    // With a slot the tree is built directly in the tree buffer; otherwise it lives in scratch
    // memory.
    out.tree = rq.store_slot >= 0 ? mem_tree[rq.store_slot]
                                  : ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    if (rq.tbr)
        tbr_route(rq, out);
    else
        bremer_from_suboptimal_trees(rq, out);
}

// Labels the internal nodes except the root. Unknown absolute supports show the largest difference
// examined, as in "10?", and unknown relative ones show "100?". Negative values go in brackets
// without their sign: -2 becomes "[2]".
void label_bremer_nodes(const bremer_request& rq, const bremer_outcome& out, const char* fmt) {
    clear_node_labels();
    const size_t room = static_cast<size_t>(2 * Namesize);
    char number[64];
    for (int v = out.tree[nt] - 1; v > nt; --v) {
        const double x = out.values[v];
        if (rq.mode == 0) {
            if (x == 1e10) {
                std::snprintf(number, sizeof number, fmt, out.largest);
                std::snprintf(nodmsg[v], room, "%s?", number);
            } else {
                std::snprintf(number, sizeof number, fmt, std::fabs(x));
                std::snprintf(nodmsg[v], room, x < 0 ? "[%s]" : "%s", number);
            }
        } else if (x == 1e10) {
            std::snprintf(nodmsg[v], room, "100?");
        } else {
            // Relative and combined supports are whole percentages whatever fmt says, so -12.6 is
            // shown as "[13]".
            std::snprintf(nodmsg[v], room, x < 0 ? "[%.0f]" : "%.0f", std::fabs(x));
        }
    }
}

// Prints the combining formula with the settings in force. With probability 0.36 and factor 1, R =
// 0.5 and A = 2 give (0.64 x 0.5)^(1/2), about 0.57, which the tree shows as 57.
void print_formula_line() {
    const double x = bremer_combine_prob, f = bremer_combine_ultrafactor;
    const double wo = dovodu ? one_extra_step_fit() : 0;
    if (!use_alt_combrem) {
        if (dovodu)
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Supports calculated as S =(%.5fxR)^(%.5fx%.5f/A)\n", 1 - x, f, wo);
        else
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Supports calculated as S =(%.5fxR)^(%.5f/A)\n", 1 - x, f);
    } else if (dovodu) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Supports calculated as S = 1 - ( 1 - Rx%.5f )^(A/%.5fx%.5f)\n", x, f, wo);
    } else {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Supports calculated as S = 1 - ( 1 - Rx%.5f )^(A/%.5f)\n", x, f);
    }
    print_strings(aprinbuf);
}

}  // namespace

// Computes the supports and labels the nodes, then either draws the tree under its title or keeps
// it as a new tree. The labels are written before both, so the drawing can show them.
void cmd_bsupport() {
    bremer_request rq;
    bremer_outcome out;
    char fmt[8];
    compute_bremer(rq, out, fmt);
    label_bremer_nodes(rq, out, fmt);
    char cut[64];
    std::snprintf(cut, sizeof cut, fmt, static_cast<double>(bremercut));
    // Trees no worse than the best bound no group: every support would be a bare "?".
    if (!rq.tbr && out.largest == 0)
        print_strings("Note: no suboptimal trees among the ", int_to_str(out.listed),
                      " trees listed, so no group's support is known (marked \"?\"); keep "
                      "suboptimal trees first (\"subopt N;\" then \"bbreak;\", with room in "
                      "\"hold\")\n");
    if (rq.mode == 0) {
        if (rq.tbr)
            std::snprintf(treetitle, sizeof treetitle, "Bremer supports (from %.0f trees, cut %s)",
                          out.accepted, cut);
        else
            std::snprintf(treetitle, sizeof treetitle, "Bremer supports (from %i trees, cut %s)",
                          out.listed, cut);
    } else {
        print_strings("Note: ");
        if (rq.tbr) {
            print_strings("TBR-swapping used to approximate supports\n");
        } else {
            print_strings(out.algorithm, " algorithm used to calculate supports ");
            if (ignorelong) print_strings("(only trees within absolute support)");
            print_strings("\n");
        }
        const char* kind = ignorelong == 2 ? "Combined" : "Relative";
        if (rq.tbr)
            std::snprintf(treetitle, sizeof treetitle,
                          "%s bremer supports (from %.0f trees, cut %.0f)", kind, out.accepted,
                          static_cast<double>(bremercut));
        else
            std::snprintf(treetitle, sizeof treetitle,
                          "%s bremer supports (from %i trees, cut %.0f)", kind, out.listed,
                          static_cast<double>(bremercut));
    }
    // Without a slot the tree exists only in scratch memory, so drawing it is the whole result.
    if (rq.store_slot < 0) {
        if (ignorelong == 2) print_formula_line();
        draw_tree(out.tree, nt);
        return;
    }
    // The descriptive title is printed before the next line overwrites treetitle with the short
    // name given to the stored tree.
    print_strings(treetitle, ", stored as tree ", int_to_str(rq.store_slot));
    std::snprintf(treetitle, sizeof treetitle, "BSupports_cut_%s", cut);
    add_tree_slot(treetitle, 1);
    print_strings("\n");
}

// Gives scripts the supports as an array indexed by node number and returns the tree's node limit,
// one past its last node. The caller states its room in cells; whole asks for room for all nodz
// entries rather than just those up to the limit.
int bremlist_run(double** result, int cells, int whole) {
    bremer_request rq;
    rq.for_list = true;
    bremer_outcome out;
    char fmt[8];
    compute_bremer(rq, out, fmt);
    const int count = out.tree[nt];
    const int need = whole ? nodz : count;
    if (cells < need)
        error_printf("Array too small for bremer supports (%i cells, %i needed)", cells, need);
    // Zeroed, so the entries of terminals, the root and unused node numbers read as 0.
    double* list = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    for (int v = count - 1; v > nt; --v) {
        const double x = out.values[v];
        // The array has no "?" mark: an unknown support becomes 100 in relative modes, or the
        // largest difference examined. Negative values keep their sign here.
        list[v] = x != 1e10 ? x : rq.mode ? 100 : out.largest;
    }
    *result = list;
    // Done after the size check, so a call that fails for lack of room adds no tree.
    if (rq.store_slot >= 0) add_tree_slot("Bremer_support_tree", 0);
    return count;
}

}  // namespace zem
