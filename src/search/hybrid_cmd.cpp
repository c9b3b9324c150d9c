// The command "hybrid": the two hybrids of a pair of stored trees, stored as new trees and
// completed and swapped, or the completion of one stored tree (with or without TBR).
#include "data/data.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "search/complete.h"
#include "search/fuse.h"
#include "search/hybrid.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zem {

namespace {

// Clears the top bit, which holds the collapse mark, and leaves the ancestor number: 0x80000005
// becomes 5.
constexpr int32_t ENTRY_MASK = 0x7fffffff;

// Works in place on stored tree n. Mode '+' only completes it, '*' completes it and then swaps the
// whole tree by TBR, and '!' gives TBR the list of taxa that were missing. The tree is packed for
// the search and unpacked again before the final report.
void complete_tree_command(int n, char mode) {
    if (doautowt || (xdovodu_stat && dovodu))
        error_exit("Sorry, this option is not available for current weighting method");
    if (actlandnc) error_exit("Sorry, this option is not available for landmark data");
    int32_t* tree = mem_tree[n];
    // An entry of 0 means the terminal is absent, so the marks must go before the tests for zero
    // below.
    for (int v = 0; v < nodz; ++v) tree[v] &= ENTRY_MASK;
    bool incomplete = false;
    // An active taxon without an entry makes the tree incomplete, while an inactive taxon that is
    // present ends the command. Inactive taxa that are absent are ignored.
    for (int t = 0; t < nt; ++t) {
        const bool present = tree[t] != 0;
        if (present && !taxact[t]) error_exit("Tree to complete cannot have any inactive taxa");
        if (!present && taxact[t]) incomplete = true;
    }
    seed_random();
    if (reroot_dichotomize_trees(tree, static_cast<unsigned>(std::rand()), 1, 1))
        canonical_renumber(tree);
    // The data are packed as for a search that keeps no trees; only this tree is packed.
    const int kept_count = trees_in_mem;
    trees_in_mem = 0;
    prepare_search_command(cmd_tfuse, ';');
    trees_in_mem = kept_count;
    if (use_constraints && (cncneg || use_treeconstraints))
        error_exit("Cannot complete trees under negative or tree constraints");
    no_reports_yet = 1;
    curalg = ALG_WAG;
    current_replication = 0;
    current_treenum = n;
    print_strings("Completing ");
    if (mode == '*') print_strings("and swapping ");
    print_formatted("tree %i", n);
    if (mode == '!') print_strings(" and swapping newly added taxa");
    print_newline();
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    search_report(-1.0, 0);
    pack_one_tree(tree);
    if (mode == '!') {
        // Made between packing and completion: the indices must be those of the packed tree, and
        // once completion has run the missing taxa no longer show as 0. If packed taxa 3 and 7
        // have no ancestor, only entries 3 and 7 become 1; the internal nodes keep the 0 of the
        // fresh array.
        skipcliplist = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(hinod));
        for (int t = 0; t < ntax; ++t) skipcliplist[t] = tree[t] == 0 ? 1 : 0;
    }
    if (incomplete) complete_trees(tree);
    const double score = tree_score(tree, 1);
    // Stays equal to the completion score when no swap runs, either in mode '+' or after a stop
    // request.
    double swapped = score;
    if (mode != '+' && !userstop) {
        curalg = ALG_TBR;
        if (mode == '!') skipclips = 1;
        swapped = tbr_swap(tree, 0, 0);
    }
    // Both are globals that outlive this call, so they are reset before another swap can read
    // them.
    skipclips = 0;
    skipcliplist = nullptr;
    search_report(mode == '+' ? score : swapped, 1);
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    }
    unpack_one_tree(tree, nullptr);
    canonical_renumber(tree);
    trees_are_packed = 0;
    doing_a_search = 0;
    if (mode == '*') report_rearrangs();
    if (incomplete)
        print_formatted("Completed tree (score %s)", score_text(score));
    else
        print_formatted("Tree %i already complete (score %s)", n, score_text(score));
    if (mode != '+') print_formatted(", TBR score %s", score_text(swapped));
    print_newline();
}

}  // namespace

void cmd_hybrid() {
    int c = peek_nonblank();
    if (c == '*' || c == '+' || c == '!') {
        read_nonblank();
        const int n = read_int_arg();
        check_tree_number(n);
        if (mem_tree[n][outgroup] == 0)
            error_printf("Tree %i can't be processed --it doesn't include current outgroup (%s)", n,
                         taxname[outgroup]);
        complete_tree_command(n, static_cast<char>(c));
        return;
    }
    bool complete = true;
    if (c == '-') {
        read_nonblank();
        complete = false;
    }
    // The extra byte keeps the size above 0 when no trees are stored; the parsing is then skipped
    // and the count of 0 leads to the error for two trees.
    uint8_t* flags = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem + 1));
    int selected = 0, a = -1, b = -1;
    if (trees_in_mem) {
        parse_scope_list(flags, 0, trees_in_mem, "tree", nullptr);
        // The scan runs upwards, so a is always the lower tree number. A third tree is only
        // counted, for the error below.
        for (int i = 0; i < trees_in_mem; ++i) {
            if (flags[i] != SCOPE_LISTED) continue;
            ++selected;
            if (a < 0)
                a = i;
            else if (b < 0)
                b = i;
        }
    }
    if (selected < 2) error_exit("You must specify TWO trees for hybridization");
    if (selected > 2) error_exit("You can specify only TWO trees");
    // Only a starting value, since the selection raises it when no pair fits.
    int allowance = 5;
    if (peek_nonblank() == '/') {
        read_nonblank();
        allowance = read_int_arg();
    }
    // Both hybrids are stored before anything is completed: two free slots are needed.
    if (maxtrees - trees_in_mem < 2) error_exit("Tree buffer is full");
    const int32_t* ta = mem_tree[a];
    const int32_t* tb = mem_tree[b];
    if (!tree_has_inner_node(ta) || !tree_has_inner_node(tb))
        error_exit("Trees to hybridize must have groups besides the root");
    // The whole data set's numbering: the search's packing is not used here.
    const int kept_ntax = ntax, kept_hinod = hinod;
    // Restores both sizes however the block is left.
    struct numbering_guard {
        int ntax_, hinod_;
        ~numbering_guard() {
            ntax = ntax_;
            hinod = hinod_;
        }
    } guard{kept_ntax, kept_hinod};
    // Set before the buffers are allocated, because their size follows hinod.
    ntax = nt;
    hinod = nodz;
    alloc_hybrid_buffers(0);
    int32_t* copy_a = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* copy_b = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int v = 0; v < nodz; ++v) {
        copy_a[v] = ta[v] & ENTRY_MASK;
        copy_b[v] = tb[v] & ENTRY_MASK;
    }
    hybrid_tree_sets(copy_a, copy_b);
    seed_random();
    const hybrid_piece p = select_hybrid_piece(copy_a, copy_b, allowance, true);
    if (p.x < 0) error_printf("Trees %i and %i share no piece of taxa to exchange", a, b);
    const int first = add_tree_slot(nullptr, 0);
    build_hybrid(copy_a, copy_b, p, mem_tree[first]);
    // The same pair seen from the other tree; the shared counts are symmetric and stay. With x=40,
    // y=52, only_x=2, only_y=1 it becomes x=52, y=40, only_x=1, only_y=2.
    hybrid_piece back = p;
    std::swap(back.x, back.y);
    std::swap(back.only_x, back.only_y);
    // The set buffers follow argument order, so they are refilled to match the swapped pair.
    hybrid_tree_sets(copy_b, copy_a);
    const int second = add_tree_slot(nullptr, 0);
    build_hybrid(copy_b, copy_a, back, mem_tree[second]);
    print_formatted("Exchanged piece of %i shared taxa (%i-%i unshared), trees %i-%i", p.shared,
                    p.only_x, p.only_y, a, b);
    print_newline();
    // The guard acts only on return, too late for the completions below.
    ntax = kept_ntax;
    hinod = kept_hinod;
    if (!complete) return;
    complete_tree_command(first, '*');
    // After a stop request the second hybrid stays stored as it was built, without completion.
    if (!userstop) complete_tree_command(second, '*');
}

}  // namespace zem
