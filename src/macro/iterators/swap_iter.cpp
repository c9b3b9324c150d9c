// "sprit" and "tbrit": a body run once for every SPR or TBR rearrangement of a stored tree,
// with the moves themselves (apply_swap_move, reroot_clipped_subtree), the copy of bodies that
// end in "stop" (shared with "bandb" and "forfiles"), and "resetswap" and "endswap".
// Nothing is allocated per move: the lists live in the macro heap above the body.
#include "macro/iterators/swap_iter.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/startup.h"
#include "macro/expr_args.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_text.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

// The code runs a stored body once for each distinct rearrangement of one tree. cmd_sprit copies
// the body onto the macro heap, puts the working tree and its child lists above it, and walks
// clip, reroot and destination nodes in three nested loops. Every move is built from sap into the
// stored tree, so the body sees the rearrangement there while sap keeps the starting point. Words
// used in the body set flags and counters that are read when it returns. A kept move changes sap
// after the current clip is finished, and the child lists must be rebuilt before the next move.
int32_t* sap = nullptr;
int32_t* swap_reference = nullptr;
int32_t* swap_child_count = nullptr;
int32_t* swap_first_child = nullptr;
int32_t* swap_next_sister = nullptr;
int32_t* swap_reroot_list = nullptr;
int32_t* swap_dest_list = nullptr;
// Clip nodes passed since the start or the last "resetswap". It begins at -1 because the loop adds
// one before testing it against the node count.
int swap_cycle_count = -1;
unsigned char swap_reset_flag = 0, endswap_flag = 0;
char* iterator_body_start = nullptr;
int atcli = 0, thisisalltrees = 0;
char* swap_iterator_mark = nullptr;
int swap_iterators_running = 0;

namespace {

// The readings a "stop" body copy suspends, back as they were when it ends.
struct search_body_literal {
    int was_disallowing = disallowing, was_quotes = ignore_quotes, was_dollars = ignore_dollars;
    explicit search_body_literal(bool file_loop) {
        disallowing = ignore_quotes = 1;
        if (file_loop) ignore_dollars = 1;
    }
    ~search_body_literal() {
        disallowing = was_disallowing;
        ignore_quotes = was_quotes;
        ignore_dollars = was_dollars;
        reading_tbr_insts = 0;
    }
};

}  // namespace

// Finds the closing word by counting: the count starts at 1, an opening word adds one and "stop"
// takes one off. A body holding one inner loop goes 1, 2, 1, 0, so the inner "stop" is copied and
// the second one ends the copy. The heap top moves when the copy is complete, so the text under
// construction lies above it.
char* capture_search_body(bool file_loop) {
    int depth = input_depth();
    char* start = macro_heap_top;
    char* p = start;
    int count = 1;
    {
        search_body_literal literal(file_loop);
        for (;;) {
            if (!file_loop) reading_tbr_insts = 1;
            int c = gtch();
            reading_tbr_insts = 0;
            // A shallower input level means that the input in which the body began has run out, so
            // a "stop" found further on would belong to the caller's text.
            if (input_depth() < depth) error_exit("Found end-of-file:", "expecting \"stop\"");
            // Leaves room for the end mark and the zero that follow the text.
            if (p + 2 >= macro_heap_end) macro_ram_exhausted();
            *p++ = static_cast<char>(c);
            *p = 0;
            if (!std::isalpha(c)) continue;
            if (copied_text_ends_with(start, p, "stop")) {
                if (--count == 0) {
                    p -= 4;
                    break;
                }
            } else if (copied_text_ends_with(start, p, "loop")) {
                // The letter before the word is checked so that a longer word ending in "loop"
                // does not count as an opening; at the very start of the body there is no such
                // letter to look at.
                if (p - 4 == start || !std::isalpha(static_cast<unsigned char>(p[-5]))) ++count;
            } else if (copied_text_ends_with(start, p, "forfiles")) {
                ++count;
            } else if (copied_text_ends_with(start, p, "sprit") ||
                       copied_text_ends_with(start, p, "bandb") ||
                       copied_text_ends_with(start, p, "tbrit")) {
                if (!file_loop)
                    error_exit("Can't nest \"sprit\", \"tbrit\", or \"bandb\" commands");
                ++count;
            }
        }
    }
    // The end mark overwrites the "s" of the closing "stop", which is not part of the body.
    p[0] = END_OF_STORED_TEXT;
    p[1] = 0;
    macro_heap_set_top_after(p + 2);
    return start;
}

void build_swap_child_lists(const swap_work_rec& w) {
    int count = w.tree[nt];
    for (int v = 0; v < count; ++v) {
        w.first_child[v] = w.next_sister[v] = -1;
        w.child_count[v] = 0;
    }
    // Taken from the highest number down, each child goes in front: increasing order.
    for (int v = count - 1; v >= 0; --v) {
        // The entry of nt holds the node count instead of an ancestor, and a zero entry marks a
        // number the tree does not use.
        if (v == nt || w.tree[v] == 0) continue;
        int a = w.tree[v];
        w.next_sister[v] = w.first_child[a];
        w.first_child[a] = v;
        ++w.child_count[a];
    }
}

void build_child_lists() {
    build_swap_child_lists({sap, swap_first_child, swap_next_sister, swap_child_count});
}

// The clip node keeps its number and its own ancestor, so links from outside the subtree stay
// good. With clip above x, x above p and p above reroot, the result has p and reroot as the
// children of clip, x below p, and the former sisters of x below x.
void reroot_clipped_subtree(int32_t* tree, int reroot, int clip) {
    const int count = tree[nt];
    const int p = tree[reroot];
    if (p == clip) {
        int children = 0;
        for (int v = 0; v < count; ++v)
            if (v != nt && tree[v] == clip) ++children;
        // With two children, clip is already the root on this branch. With three or more, the
        // others need a new node: children a, b and c rerooted at a become a and m, with b and c
        // below m.
        if (children < 3) return;
        int m = count;
        tree[nt] = count + 1;
        for (int v = 0; v < count; ++v)
            if (v != nt && tree[v] == clip) tree[v] = m;
        tree[m] = clip;
        tree[reroot] = clip;
        return;
    }
    // x: the child of clip on the path up from p.
    int x = p, steps = 0;
    // The root is tested before climbing because its entry is the node count. The step limit stops
    // the walk if the links form a circle.
    while (tree[x] != clip) {
        if (x == nt || tree[x] == 0 || tree[x] == nt || ++steps > count)
            error_exit("Unexpected error rearranging tree");
        x = tree[x];
    }
    if (x == nt || tree[x] == 0) error_exit("Unexpected error rearranging tree");
    // This comes before the links are turned, while x is still the node directly below clip.
    for (int v = 0; v < count; ++v)
        if (v != nt && v != x && tree[v] == clip) tree[v] = x;
    int below = p, at = tree[p];
    // Turns each link from p up to x, saving the old ancestor before overwriting it. When p is x
    // itself, nothing needs turning.
    while (below != x) {
        int up = tree[at];
        tree[at] = below;
        below = at;
        at = up;
    }
    tree[p] = clip;
    tree[reroot] = clip;
}

// Dest must lie outside the clipped subtree, and must be neither nt nor the ancestor of clip. The
// lists in w must describe w.tree as it is on entry. The node count can grow by one in the
// rerooting and by one more at the insertion, so target needs room past its count.
void apply_swap_move_on(const swap_work_rec& w, int c, int r, int d, int32_t* target,
                        bool renumber) {
    const int32_t* work = w.tree;
    // These are read before anything is written, since target may be the working tree itself.
    const int a = work[c];
    const int s = w.first_child[a] != c ? w.first_child[a] : w.next_sister[c];
    const bool two_children = w.child_count[a] == 2;
    if (target != work) std::memcpy(target, work, sizeof(int32_t) * static_cast<size_t>(work[nt]));
    if (c >= nt && r != c) reroot_clipped_subtree(target, r, c);
    // An ancestor with two children would be left with one, so its number is reused as the new
    // node on the destination branch. When the sister is the destination, the clip is already in
    // place and just the rerooting counts.
    if (two_children) {
        if (s != d) {
            // The root has to stay nt, so the sister's number is freed instead: its children move
            // up to the root, and s becomes the node joining the clip and d. If d was a child of
            // s, its ancestor is by now nt, hence the adjustment of former.
            if (a == nt) {
                int former = target[d] == s ? nt : target[d];
                int count = target[nt];
                for (int v = 0; v < count; ++v)
                    if (v != nt && target[v] == s) target[v] = nt;
                target[c] = s;
                target[d] = s;
                target[s] = former;
            } else {
                target[s] = target[a];
                int former = target[d];
                target[d] = a;
                target[a] = former;
            }
        }
    } else {
        // The ancestor still has two or more children and stays where it is, so the joining node
        // takes a new number. With a count of 12 it is node 12, and the count becomes 13.
        int m = target[nt];
        target[nt] = m + 1;
        int former = target[d];
        target[d] = m;
        target[c] = m;
        target[m] = former;
    }
    if (renumber) canonical_renumber(target);
}

// When target is sap, the child lists still describe the tree before the move; build_child_lists
// has to run before the next call.
void apply_swap_move(int32_t* target) {
    apply_swap_move_on({sap, swap_first_child, swap_next_sister, swap_child_count}, swap_clip_node,
                       swap_reroot_node, swap_dest_node, target, true);
}

// ---- sprit and tbrit ----

namespace {

// The rearrangement "resetswap" asked to keep for the current clip node.
struct kept_move_rec {
    bool kept = false;
    int clip = 0, reroot = 0, dest = 0;
};

// The silence settings are lifted for this one message and then put back, so the report appears
// even when the body runs silently.
void report_swap_move(bool tbr, int clip, int reroot, int dest) {
    unsigned char was = silent, was_tmp = tmpsilent;
    silent = 0;
    tmpsilent = 0;
    std::string c = int_to_str(clip), r = int_to_str(reroot), d = int_to_str(dest);
    if (tbr && clip >= nt)
        print_message("Move", c, "(", r, ") to", d);
    else
        print_message("Move", c, "to", d);
    silent = was;
    tmpsilent = was_tmp;
}

// The working tree and its lists from tree n, in the macro heap above the body.
void load_working_tree(int n) {
    int32_t** arrays[] = {&sap,
                          &swap_reference,
                          &swap_child_count,
                          &swap_first_child,
                          &swap_next_sister,
                          &swap_reroot_list,
                          &swap_dest_list};
    for (int32_t** a : arrays)
        *a = reinterpret_cast<int32_t*>(
            macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(nodz))));
    const int32_t* tree = mem_tree[n];
    int count = tree[nt] & 0x7FFFFFFF;
    // Clears the top bit of every entry and zeroes the entries past the count, so links can be
    // compared and followed as plain node numbers.
    for (int v = 0; v < nodz; ++v) sap[v] = v < count ? tree[v] & 0x7FFFFFFF : 0;
    sap[nt] = count;
    std::memcpy(swap_reference, sap, sizeof(int32_t) * static_cast<size_t>(nodz));
    for (int v = 0; v < nodz; ++v) swap_child_count[v] = 0;
    children_count(sap, swap_child_count);
    anc_to_lefsis(sap);
    for (int v = 0; v < nodz; ++v) {
        swap_first_child[v] = v < nt ? -1 : lef[v];
        swap_next_sister[v] = sis[v];
    }
}

}  // namespace

void begin_swap_iterator() {
    repeat_begins();
    // Must run before the body is copied, so that the mark lies below the body and the lists. A
    // swapping inside a file loop raises the count from 1 to 2 and leaves the outer mark alone.
    if (swap_iterators_running++ == 0) swap_iterator_mark = macro_heap_top;
}

void end_swap_iterator() {
    if (swap_iterators_running > 0 && --swap_iterators_running == 0) swap_iterator_mark = nullptr;
    repeat_ended();
}

// sprit [+] N ... stop   tbrit [+] N ... stop
void cmd_sprit() {
    // Clip nodes are taken in a circle, and swapping ends when a full circle passes without a kept
    // move. If the body stops the macro, the heap is given back further down and the remaining
    // moves are dropped.
    const char* name = current_command;
    macro_command_entry(name);
    const bool tbr = std::strcmp(name, "tbrit") == 0;
    require_trees();
    bool plus = false;
    if (peek_nonblank() == '+') {
        gtch();
        plus = true;
    }
    if (peek_nonblank() == ';') error_exit("Must give tree number");
    int n = integral_value(read_macro_value());
    if (n >= trees_in_mem) error_exit("No tree number", int_to_str(n));
    if (n < 0) error_exit("Must give tree number");
    if (macro_heap_free_bytes() < 100) error_exit("Not enough RAM allocated for macros");
    begin_swap_iterator();
    char* body = capture_search_body(false);
    iterator_body_start = body;
    load_working_tree(n);
    swap_cycle_count = -1;
    swap_clip_node = -1;
    endswap_flag = 0;
    bandbnum = 0;
    // Inside a loop an interruption ends the loops as well, so the heap goes back to the start of
    // the outermost one.
    char* interrupted_mark = atloop >= 0 ? loopstart[0] : body;
    unsigned char menuing_at_start = menuing;
    print_message("Start to swap");
    const int swaploop_was = macroswaploop;
    macroswaploop = atloop;
    time_t started = now_time(nullptr);
    atcli = 0;
    long long done = 0;
    bool interrupted = false;
    while (!interrupted) {
        // The count is read from sap on each turn because a kept move can add nodes. If a move is
        // kept at clip 5 of 12 nodes and the count stays the same, clips 6 to 11 and then 0 to 5
        // are tried before the end.
        if (++swap_cycle_count >= sap[nt]) break;
        atcli = std::max(atcli, swap_cycle_count);
        int clip = swap_clip_node + 1;
        if (clip >= sap[nt]) clip = 0;
        swap_clip_node = clip;
        if (clip == nt || sap[clip] == 0 || (!plus && clip == outgroup)) continue;
        swap_reset_flag = 0;
        kept_move_rec kept;
        int reroots = 0;
        swap_reroot_list[reroots++] = clip;
        // The list grows while it is walked, so it ends up holding the whole clipped subtree. Its
        // first entry is the clip itself, which means no rerooting.
        if (tbr)
            for (int i = 0; i < reroots; ++i)
                for (int ch = swap_reroot_list[i] < nt ? -1 : swap_first_child[swap_reroot_list[i]];
                     ch >= 0; ch = swap_next_sister[ch])
                    swap_reroot_list[reroots++] = ch;
        bool abandoned = false;
        for (int i = 0; i < reroots && !abandoned; ++i) {
            int r = swap_reroot_list[i];
            swap_reroot_node = r;
            // A child of a clip node with two children lies on the branch that already holds the
            // root, so the move would repeat the one without rerooting.
            if (r != clip && sap[r] == clip && swap_child_count[clip] < 3) continue;
            int dests = 0;
            swap_dest_list[dests++] = nt;
            for (int j = 0; j < dests; ++j) {
                int d = swap_dest_list[j];
                swap_dest_node = d;
                // Leaving before the children are listed keeps the inside of the clipped subtree
                // out of the destinations.
                if (d == clip || (!plus && d == outgroup)) continue;
                if (d >= nt)
                    for (int ch = swap_first_child[d]; ch >= 0; ch = swap_next_sister[ch])
                        swap_dest_list[dests++] = ch;
                // Tested after the children are listed, since the branches further up are still
                // wanted. Joining the clip to its own two-child ancestor would leave that node
                // with a single child.
                if (d == nt || d == sap[clip]) continue;
                apply_swap_move(mem_tree[n]);
                // Moves that give the starting tree back, such as joining the clip to its only
                // sister, do not run the body.
                if (trees_equal(mem_tree[n], swap_reference)) continue;
                if (macroreport) report_swap_move(tbr, clip, r, d);
                // Set to 1 before each body so that another value afterwards shows an
                // interruption.
                menuing = 1;
                macroswapping = 1;
                thisisalltrees = 0;
                ++done;
                run_search_commands(body);
                reset_base_input();
                // Raising the counter to the node count makes the test at the top of the outer
                // loop end the swapping.
                if (endswap_flag) {
                    swap_cycle_count = sap[nt];
                    abandoned = true;
                    menuing = 0;
                    break;
                }
                if (menuing != 1) {
                    interrupted = abandoned = true;
                    break;
                }
                // Several moves of one clip may ask to be kept; the last one wins. The loops go on
                // from the unchanged sap, because their lists hold its node numbers.
                if (swap_reset_flag) {
                    swap_reset_flag = 0;
                    kept = {true, clip, r, d};
                }
                menuing = 0;
            }
        }
        if (interrupted) break;
        if (kept.kept) {
            swap_clip_node = kept.clip;
            swap_reroot_node = kept.reroot;
            swap_dest_node = kept.dest;
            apply_swap_move(sap);
            std::memcpy(swap_reference, sap, sizeof(int32_t) * static_cast<size_t>(nodz));
            canonical_renumber(swap_reference);
            build_child_lists();
        }
    }
    // The stored tree still holds the last rearrangement tried. It gets back the starting tree or
    // the last one kept, and this must happen before the heap that holds sap is released.
    std::memcpy(mem_tree[n], sap, sizeof(int32_t) * static_cast<size_t>(sap[nt]));
    macroswapping = 0;
    macroswaploop = file_loops_running ? swaploop_was : -2;
    // An "endswap" ends this swapping only, not the body of a file loop around it.
    endswap_flag = 0;
    if (interrupted) {
        menuing = 0;
        release_heap_above(interrupted_mark);
        end_swap_iterator();
        print_message("Interrupted swapping");
        return;
    }
    canonical_renumber(mem_tree[n]);
    swap_clip_node = 0;
    release_heap_above(body);
    end_swap_iterator();
    menuing = menuing_at_start;
    reset_progress_line();
    print_strings("Finished swapping (", int_to_str(done), " swappings done)");
    print_newline();
    if (timeit) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.2f", seconds_since(started));
        print_message(tbr ? "TBR swapping," : "SPR swapping,", secs, "secs.");
    }
}

// resetswap ;
void cmd_resetswap() {
    // Does not stop the body or the current clip; it restarts the circle of clips and marks the
    // present move for keeping.
    macro_command_entry("resetswap");
    if (!macroswapping) error_exit("resetswap", "valid only within sprit or tbrit");
    swap_cycle_count = -1;
    swap_reset_flag = 1;
}

// endswap ;
void cmd_endswap_word() {
    macro_command_entry("endswap");
    if (!macroswapping) error_exit("endswap", "valid only within sprit or tbrit");
    cmd_endswap();
}

void cmd_endswap() { endswap_flag = 1; }
int get_endswap_flag() { return endswap_flag; }

// The range test makes the call harmless when the heap has already been taken back below the mark.
void release_heap_above(char* mark) {
    if (mark && mark >= macro_heap_base && mark <= macro_heap_top) macro_heap_release(mark);
}

// The mark of the outermost iterator frees the bodies and lists of all nested ones together, so it
// is used before it is cleared. The count is cleared in any case, and end_swap_iterator then
// leaves it at zero.
void end_swap_iterators_after_error() {
    if (swap_iterators_running && domacros) {
        macroswapping = 0;
        macroswaploop = -2;
        swap_clip_node = 0;
        release_heap_above(swap_iterator_mark);
    }
    swap_iterators_running = 0;
    swap_iterator_mark = nullptr;
}

}  // namespace zem
