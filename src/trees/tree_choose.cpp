// Choosing and sorting stored trees: "tchoose" keeps listed trees, "unique" drops duplicates,
// "best" keeps the trees near the best score, "sort" orders the buffer by a value. Scores come
// from full optimization; the buffer is changed in place, never through another copy of it.
#include "trees/tree_choose.h"
#include "trees/trees_rows.h"
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/condense.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

// Thins out or reorders the stored trees for four commands. Three of them build one byte per tree
// and hand it to keep_flagged_trees; the sort rewrites the buffer rows in a new order instead. For
// duplicates and best scores, trees are first marked for removal, and drop_marked_trees turns the
// marks into keep flags. The order of steps matters: constraints are tested before trees are
// condensed, and duplicates are sought afterwards, since condensing can make two trees equal. All
// paths share mem_tree, treegroup and trees_in_mem.
size_t vector_bytes() { return sizeof(int32_t) * static_cast<size_t>(nodz); }
size_t group_bytes() { return sizeof(uint32_t) * static_cast<size_t>(treegroupcells); }

// Marks (1: remove) for every tree that fails the constraints ("[", mode 1) or keeps them
// ("]", mode -1); trees taken from the last.
void mark_by_constraints(int8_t* marks, int mode, int total) {
    // Marks use the same index as mem_tree, so they hold only while the trees keep their numbers.
    // Marks already set are left alone, and total feeds nothing but the progress display.
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        report_progress(trees_in_mem - 1 - t, total, "Checking monophyly");
        int meets = constraint_hooks.tree_meets_constraints(mem_tree[t]);
        if (mode > 0 ? !meets : meets) marks[t] = 1;
    }
    clear_progress_line();
}

// Marks every unmarked tree that repeats an earlier unmarked one; the earlier tree joins the
// groups of its duplicates. With shrinking, the progress total drops with each duplicate.
void mark_duplicate_trees(int8_t* marks, bool shrinking) {
    int n = trees_in_mem, total = n;
    if (n < 2) return;
    for (int i = 0; i < n; ++i) {
        // A marked tree is passed over on both sides: it absorbs no duplicates, and its groups go
        // to no other tree.
        if (marks[i]) continue;
        report_progress(i, total, "Comparing");
        for (int j = i + 1; j < n; ++j) {
            if (marks[j] || !trees_equal(mem_tree[i], mem_tree[j])) continue;
            // The membership must be saved here, since the duplicate's own set is dropped with it.
            // If trees 2, 5 and 7 are equal and belong to groups 1, 3 and 4, tree 2 ends up in all
            // three groups.
            for (int w = 0; w < treegroupcells; ++w) treegroup[i][w] |= treegroup[j][w];
            marks[j] = 1;
            // Only the displayed total shrinks; both loops run to the fixed n, so no tree is
            // skipped.
            if (shrinking) --total;
        }
    }
}

// Moves the unmarked trees down in order; returns their number.
int drop_marked_trees(int8_t* marks) {
    int n = trees_in_mem;
    // keep_flagged_trees wants nonzero for a tree to keep, so the marks are inverted in the
    // caller's own array. After this call they no longer mean "remove" and must not be reused as
    // such.
    for (int t = 0; t < n; ++t) marks[t] = marks[t] ? 0 : 1;
    keep_flagged_trees(marks);
    clear_progress_line();
    recalctree = 1;
    return trees_in_mem;
}

const char* constraint_note(int mode) {
    if (mode > 0) return " (all fulfill constraints)";
    if (mode < 0) return " (none fulfills constraints)";
    return "";
}

// The number formats of "best" for the scoring in force: best score, range end, inverted.
struct score_formats {
    // Each string is a printf format for exactly one double. The over format brings its own
    // closing parenthesis; after the other two, cmd_best prints it.
    const char* best;
    const char* end;
    const char* over;
};
// The first test that holds decides. With dovodu set, a score of 12.5 prints as 12.500000 even if
// there are continuous characters; with none of the three set, scores print without decimals.
score_formats best_formats() {
    if (dovodu) return {"%f", "-%f", "over %f)"};
    if (actlandnc) return {"%.5f", "-%.5f", "over %.5f)"};
    if (num_continuous_chars) return {"%.3f", "-%.3f", "over %.3f)"};
    return {"%.0f", "-%.0f", "over %.0f)"};
}

}  // namespace

void cmd_tchoose() {
    if (!trees_in_mem) error_exit("No trees to choose from");
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    if (peek_nonblank() == '/') {
        gtch();
        // The check for an empty buffer above makes this index valid; only the last stored tree is
        // kept.
        marks[trees_in_mem - 1] = 1;
    } else if (!parse_scope_list(marks, 0, trees_in_mem, "tree", treegroupname)) {
        return;
    }
    int8_t* flags = reinterpret_cast<int8_t*>(marks);
    // Printed before the removal because these are the numbers the trees have now. If trees 1 and
    // 4 are kept, they become trees 0 and 1 afterwards.
    print_strings("Selecting tree(s) ");
    for (int t = 0; t < trees_in_mem; ++t)
        if (flags[t] > 0) print_strings(int_to_str(t), ", ");
    print_newline();
    keep_flagged_trees(flags);
    print_message(int_to_str(trees_in_mem), "trees selected");
}

// Takes option characters in any order until another character appears, which stays unread for the
// steps that follow. If several brackets are given, the last one sets the mode.
void cmd_unique() {
    ram_unlock(&schtag);
    bool collapse = false;
    int mode = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '*')
            collapse = true;
        else if (c == '[')
            mode = 1;
        else if (c == ']')
            mode = -1;
        else
            break;
        gtch();
    }
    if (mode && !consttag) error_exit("No constraints defined");
    // Rule 4 may append trees: they start unmarked.
    int slots = maxtrees > trees_in_mem ? maxtrees : trees_in_mem;
    int8_t* marks = ram_low_array_zero<int8_t>(static_cast<uint64_t>(slots) + 1);
    if (mode) mark_by_constraints(marks, mode, trees_in_mem);
    if (collapse) condense_trees(mode);
    mark_duplicate_trees(marks, false);
    int kept = drop_marked_trees(marks);
    print_strings(int_to_str(kept), " trees retained", constraint_note(mode));
    print_newline();
}

// Scores every tree and cuts the buffer down to the score range first. Only the survivors then go
// through the same constraint, condensing and duplicate steps as in cmd_unique, which also leaves
// fewer pairs to compare.
void cmd_best() {
    require_trees();
    trees_engine_calls.prepare_optimization();
    bool collapse = false, inverted = false;
    int mode = 0;
    double range = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';' || c == EOF) break;
        // A number is read whole by read_float_arg, so its first digit must still be unread here.
        // The other options are single characters, consumed below.
        if (std::isdigit(c)) {
            range = read_float_arg();
            continue;
        }
        gtch();
        if (c == '*') {
            collapse = true;
        } else if (c == '-') {
            // The number given is now the lowest score to keep, not a distance from the best
            // score.
            inverted = true;
            if (peek_nonblank() == ';') break;
        } else if (c == '[') {
            mode = 1;
        } else if (c == ']') {
            mode = -1;
        } else {
            bad_option_char(c);
        }
    }
    if (mode && !consttag) error_exit("No constraints defined");
    if (range < 0) error_exit("Value of suboptimal must be >= 0");
    // All that is taken from the high end after this mark is released in one go by
    // ram_release_high.
    char* mark = ram_high_mark();
    int n = trees_in_mem;
    double* score = ram_high_array<double>(static_cast<uint64_t>(n));
    double best = 10000000000.0, worst = 0;
    for (int t = n - 1; t >= 0; --t) {
        report_progress(n - 1 - t, n, "Optimizing");
        score[t] = trees_engine_calls.full_tree_score(mem_tree[t]);
        if (score[t] < best) best = score[t];
        if (score[t] > worst) worst = score[t];
    }
    clear_progress_line();
    int8_t* keep = ram_high_array<int8_t>(static_cast<uint64_t>(n) + 1);
    // With best 100 and range 3, a score of 103 stays and 104 goes; with range 0 only the best
    // trees stay. Inverted, a range of 103 keeps scores of 103 and above, whatever the best is.
    for (int t = 0; t < n; ++t) keep[t] = inverted ? range <= score[t] : score[t] - range <= best;
    keep_flagged_trees(keep);
    int slots = maxtrees > trees_in_mem ? maxtrees : trees_in_mem;
    // A fresh array is needed: keep follows the tree numbers from before the cut, and its flags
    // have the opposite meaning. It has room for maxtrees entries because condense_trees may
    // append trees.
    int8_t* marks = ram_high_array_zero<int8_t>(static_cast<uint64_t>(slots) + 1);
    if (mode) mark_by_constraints(marks, mode, trees_in_mem);
    if (collapse) {
        condense_trees(mode);
        if (trees_engine_calls.get_collapse_rule() > 4) ram_unlock(&schtag);
    }
    mark_duplicate_trees(marks, true);
    int kept = drop_marked_trees(marks);
    // This ends the use of score, keep and marks; the report below needs only plain local values.
    ram_release_high(mark);
    score_formats f = best_formats();
    print_strings(int_to_str(kept), " trees retained (score ");
    if (inverted) {
        std::snprintf(aprinbuf, sizeof aprinbuf, f.over, range);
        print_strings(aprinbuf);
    } else {
        std::snprintf(aprinbuf, sizeof aprinbuf, f.best, best);
        print_strings(aprinbuf);
        if (range != 0) {
            // The upper end is not shown beyond the worst score found: best 100, range 5 and worst
            // 103 print as 100-103. worst covers all trees scored, including those removed since.
            double end = best + range < worst ? best + range : worst;
            std::snprintf(aprinbuf, sizeof aprinbuf, f.end, end);
            print_strings(aprinbuf);
        }
        print_strings(")");
    }
    print_strings(constraint_note(mode));
    print_newline();
}

namespace {

// The order must match the three tables below, because the enum value is used as their index.
enum class sort_key { score, nodes, size, mono };

// ORDER sort_keys: the keywords, what the summary calls them, and the "All" lines.
constexpr const char* sort_words[4] = {"score", "nodes", "size", "mono"};
constexpr const char* sort_names[4] = {"score", "number of nodes", "number of taxa",
                                       "number of violated constraints"};
constexpr const char* sort_same[4] = {
    "trees have the same score", "trees have the same number of nodes",
    "trees have the same number of taxa", "trees violate the same number of constraints"};

sort_key read_sort_key() {
    int c = peek_nonblank();
    if (c == ';' || c == EOF) return sort_key::score;
    if (c != '=') bad_option_char(read_nonblank());
    gtch();
    if (read_word() == 0) error_exit("Please, specify \"score\", \"nodes\", \"size\", or \"mono\"");
    // The lower-case copy is for matching; cmdname keeps the spelling as typed for the error
    // message.
    std::string word = cmdname;
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Keywords are tried in table order and the first match wins; match_option returns 0 for a
    // match.
    for (int k = 0; k < 4; ++k)
        if (!match_option(word.c_str(), sort_words[k])) return static_cast<sort_key>(k);
    error_exit("Wrong argument for \"sort = \":", cmdname);
}

double sort_value(sort_key key, int32_t* tree) {
    switch (key) {
    case sort_key::score:
        return trees_engine_calls.full_tree_score(tree);
    case sort_key::nodes:
        // Entry nt is not the node count itself but exceeds it by the same amount in every tree,
        // so neither the order nor the test for equal values is affected.
        return tree[nt];
    case sort_key::size:
        return count_tree_terminals(tree);
    default:
        return constraint_hooks.check_constraints_for_sort(tree);
    }
}

}  // namespace

// Works in three stages: one value per tree, then a list of tree numbers in ascending order of
// value, then a rewrite of the buffer rows and group sets in that order.
void cmd_sort() {
    require_trees();
    sort_key key = read_sort_key();
    // Only scores need the optimization set-up.
    if (key == sort_key::score) trees_engine_calls.prepare_optimization();
    int k = static_cast<int>(key);
    int n = trees_in_mem;
    double* value = ram_low_array<double>(static_cast<uint64_t>(n));
    double lowest = 10000000000.0, highest = 0;
    const char* label = key == sort_key::score ? "Optimizing" : "Counting";
    for (int t = n - 1; t >= 0; --t) {
        report_progress(n - 1 - t, n, label);
        value[t] = sort_value(key, mem_tree[t]);
        if (value[t] < lowest) lowest = value[t];
        if (value[t] > highest) highest = value[t];
    }
    clear_progress_line();
    // This return also keeps width above zero. With equal bounds the band ends would never pass
    // highest, and the band loop would not finish.
    if (lowest == highest) {
        print_message("All", int_to_str(n), sort_same[k]);
        return;
    }
    // The value range is cut into bands, and each band selection-sorted: no full comparison
    // sort of a large buffer.
    int bands = n / 10000;
    // One band per 10000 trees, held between 2 and 100: 5000 trees give 2 bands, 250000 give 25
    // and 2000000 give 100.
    if (bands < 2) bands = 2;
    if (bands > 100) bands = 100;
    double width = (highest - lowest) / bands;
    int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    int32_t* band = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    uint8_t* retired = ram_low_array<uint8_t>(static_cast<uint64_t>(n));
    int placed = 0;
    // The loop has no limit on b because the highest value lies on the open end of the last
    // regular band and needs one more. Values from 0 to 10 in 2 bands use 0-5, 5-10 and 10-15,
    // each without its upper end.
    for (int b = 0;; ++b) {
        // The end of one band and the start of the next come from the same expression, so rounding
        // leaves no gap or overlap between them.
        double from = lowest + b * width, to = lowest + (b + 1) * width;
        report_progress(placed, n, "Sorting");
        int m = 0;
        for (int t = 0; t < n; ++t)
            if (value[t] >= from && value[t] < to) band[m++] = t;
        if (m) {
            double least = value[band[0]];
            for (int i = 1; i < m; ++i)
                if (value[band[i]] < least) least = value[band[i]];
            std::memset(retired, 0, static_cast<size_t>(m));
            // Each pass places all trees equal to least and finds the next higher value, so a band
            // takes one pass per distinct value. For trees 2, 4 and 9 with values 7, 5 and 5, the
            // first pass places 9 and 4 and sets next to 7; the second places 2.
            for (int left = m; left > 0;) {
                double next = 10000000000.0;
                // Going from the end puts trees of equal value in the reverse of their buffer
                // order.
                for (int i = m - 1; i >= 0; --i) {
                    if (retired[i]) continue;
                    double v = value[band[i]];
                    if (v == least) {
                        order[placed++] = band[i];
                        retired[i] = 1;
                        --left;
                        if (placed % 5577 == 0) reset_progress_timer();
                    } else if (v < next) {
                        next = v;
                    }
                }
                least = next;
            }
        }
        if (to > highest) break;
    }
    // Rows and group sets are first copied out in full, since writing straight into the buffer
    // would overwrite trees that a later place still needs.
    int32_t* rows = ram_low_array<int32_t>(static_cast<uint64_t>(n) * static_cast<uint64_t>(nodz));
    uint32_t* groups = ram_low_array<uint32_t>(static_cast<uint64_t>(n) * treegroupcells + 1);
    for (int i = 0; i < placed; ++i) {
        report_progress(i, 2 * n, "Copying");
        // order[i] is the old number of the tree that goes to place i. Row and group set must be
        // taken with the same index, or the groups would pass to other trees.
        std::memcpy(rows + static_cast<size_t>(i) * nodz, mem_tree[order[i]], vector_bytes());
        std::memcpy(groups + static_cast<size_t>(i) * treegroupcells, treegroup[order[i]],
                    group_bytes());
    }
    for (int i = 0; i < placed; ++i) {
        report_progress(n + i, 2 * n, "Copying");
        // Only the contents are replaced; the pointers in mem_tree and treegroup stay where they
        // are.
        std::memcpy(mem_tree[i], rows + static_cast<size_t>(i) * nodz, vector_bytes());
        std::memcpy(treegroup[i], groups + static_cast<size_t>(i) * treegroupcells, group_bytes());
    }
    clear_progress_line();
    recalctree = 1;
    print_strings("Sorted ", int_to_str(n), " trees, based on ", sort_names[k]);
    print_newline();
}

}  // namespace zem
