// "bandb": every tree of the active taxa grown by adding taxa one at a time, as a
// branch-and-bound search does, with a body run for each tree, the incomplete ones included;
// "cutbranch" and "endbranch" steer it. Shares the state of the rearrangement iterators.
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "macro/expr_args.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/swap_iter.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_state.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

int bandbtree = 0, bandbnum = 0, bandbmax = 0, bandb_cut_flag = 0;
int32_t** bandbdests = nullptr;

namespace {

// The body for the tree now in sap, which goes into slot bandbtree. A request to end
// swapping ("endswap") or an interruption ends the generation as "endbranch" does.
void run_bandb_body() {
    int32_t* slot = mem_tree[bandbtree];
    std::memcpy(slot, sap, sizeof(int32_t) * static_cast<size_t>(nodz));
    canonical_renumber(slot);
    bandb_cut_flag = 0;
    menuing = 1;
    macroswapping = 1;
    run_search_commands(iterator_body_start);
    reset_base_input();
    if (endswap_flag || menuing != 1) bandb_cut_flag = 2;
}

}  // namespace

// Places taxon k of the order (bandbnum = k taxa placed) on every branch below the root's
// second child, running the body and recursing for each.
void bandb_add_taxon() {
    const int k = bandbnum;
    const int t = swap_dest_list[k];
    const int m = sap[nt];
    int32_t* dests = bandbdests[k];
    int n = 0;
    dests[n++] = swap_next_sister[nt];
    for (int i = 0; i < n; ++i) {
        int v = dests[i];
        if (v < nt) continue;
        dests[n++] = swap_first_child[v];
        dests[n++] = swap_next_sister[v];
    }
    bandbnum = k + 1;
    sap[nt] = m + 1;
    for (int i = 0; i < n; ++i) {
        const int d = dests[i];
        if (bandbnum == 5) ++atcli;
        const int a = sap[d];
        const int s = swap_first_child[a] == d ? swap_next_sister[a] : swap_first_child[a];
        sap[d] = m;
        sap[m] = a;
        sap[t] = m;
        swap_first_child[m] = d;
        swap_next_sister[m] = t;
        swap_first_child[a] = s;
        swap_next_sister[a] = m;
        run_bandb_body();
        if (bandbnum < bandbmax) {
            if (bandb_cut_flag == 0)
                bandb_add_taxon();
            else if (bandbnum == 4)
                atcli += 5;
        }
        sap[d] = a;
        sap[s] = a;
        swap_first_child[a] = s;
        swap_next_sister[a] = d;
        sap[t] = 0;
        if (bandb_cut_flag == 2) break;
    }
    bandbnum = k;
    sap[nt] = m;
}

// bandb ... stop
void cmd_bandb() {
    macro_command_entry("bandb");
    require_data("running bandb");
    bandbtree = trees_in_mem;
    if (maxtrees <= trees_in_mem)
        error_exit("Increase maxtrees to branch-and-bound on tree", int_to_str(bandbtree));
    if (macro_heap_free_bytes() < 100) error_exit("Not enough RAM allocated for macros");
    begin_swap_iterator();
    char* body = capture_search_body(false);
    iterator_body_start = body;
    int32_t** arrays[] = {&swap_child_count, &sap, &swap_next_sister, &swap_first_child,
                          &swap_dest_list};
    for (int32_t** a : arrays)
        *a = reinterpret_cast<int32_t*>(
            macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(nodz))));
    bandbmax = 0;
    swap_dest_list[bandbmax++] = outgroup;
    for (int t = 0; t < nt; ++t)
        if (t != outgroup && taxact[t] > 0) swap_dest_list[bandbmax++] = t;
    if (bandbmax < 3) error_exit("bandb needs at least 3 active taxa");
    bandbdests = reinterpret_cast<int32_t**>(
        macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t*) * static_cast<size_t>(bandbmax))));
    for (int k = 0; k < bandbmax; ++k) bandbdests[k] = nullptr;
    for (int k = 3; k < bandbmax; ++k)
        bandbdests[k] = reinterpret_cast<int32_t*>(macro_heap_alloc(
            static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(2 * k - 2))));
    for (int v = 0; v < nodz; ++v) sap[v] = 0;
    swap_clip_node = swap_cycle_count = -1;
    endswap_flag = 0;
    const int o = swap_dest_list[0], a = swap_dest_list[1], b = swap_dest_list[2];
    sap[o] = nt;
    sap[nt + 1] = nt;
    sap[a] = sap[b] = nt + 1;
    sap[nt] = nt + 2;
    swap_first_child[nt] = o;
    swap_next_sister[nt] = nt + 1;
    swap_first_child[nt + 1] = a;
    swap_next_sister[nt + 1] = b;
    unsigned char menuing_at_start = menuing;
    print_message("Start generating trees...");
    const int swaploop_was = macroswaploop;
    macroswaploop = atloop;
    atcli = 0;
    thisisalltrees = 1;
    bandbnum = 3;
    add_tree_slot(nullptr, 0);
    if (bandbmax > 3) bandb_add_taxon();
    int32_t* bush = mem_tree[bandbtree];
    for (int t = 0; t < nt; ++t) bush[t] = taxact[t] > 0 ? nt : 0;
    bush[nt] = nt + 1;
    swap_clip_node = 0;
    macroswapping = 0;
    macroswaploop = file_loops_running ? swaploop_was : -2;
    endswap_flag = 0;
    release_heap_above(body);
    end_swap_iterator();
    menuing = menuing_at_start;
    int progress_was = doing_user_progress;
    doing_user_progress = 0;
    reset_progress_line();
    doing_user_progress = progress_was;
    print_strings("Finished generating trees");
    print_newline();
}

// cutbranch ;   endbranch ;   (no entry checks: outside "bandb" the flag has no effect)
void cmd_cutbranch() { bandb_cut_flag = 1; }
void cmd_endbranch() { bandb_cut_flag = 2; }

}  // namespace zem
