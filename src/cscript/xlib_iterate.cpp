// The script library's iterators: travtree walks the nodes of a stored tree, combine makes
// every combination or permutation of a number of elements, swaptree shows every SPR or TBR
// rearrangement of a stored tree; each calls back a script function at every step, whose
// return value steers it. Their lists come from the macro heap and go back on every way out.
#include "cscript/xlib_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/swap_iter.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace zem {

int plen = 0;
int32_t* perm = nullptr;
int32_t* poly = nullptr;

namespace {

// The macro heap as an iterator found it, back on every way out (an error in a callback too).
struct xlib_heap_guard {
    char *mark, *base, *end;
    xlib_heap_guard() {
        if (!domacros) set_macros_on_off(1);
        end = mark = macro_heap_top;
        base = macro_heap_base;
    }
    ~xlib_heap_guard() { release_heap_above(mark); }
    int32_t* ints(int n) {
        auto* p = reinterpret_cast<int32_t*>(
            macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(n))));
        end = macro_heap_top;
        return p;
    }
    // After a callback: a callback that switched the macro language off (or gave its memory
    // back below the iterator's lists) took the lists away; the iterator cannot go on.
    void check(const cs_node* call, const char* what) const {
        if (!domacros || macro_heap_base != base || macro_heap_top < end)
            cs_fail_node(call, "macro memory was switched off or released while %s() was running", what);
    }
};

const char* xlib_text(const cs_value& v) { return reinterpret_cast<const char*>(v.i); }

enum xlib_travel_kind { TravelUp, TravelUpPlus, TravelUpMinus, TravelDown, TravelDownPlus,
                        TravelBelow, TravelPath, TravelDes };

}  // namespace

// ---- travtree ----

CS_XLIB(travtree) {
    xlib_hook_keeper hook;
    int nodes[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 3, nodes);
    xlib_record_call(call);
    const char* travel = xlib_text(a[0]);
    const char* name = xlib_text(a[1]);
    const int t = static_cast<int>(a[2].i);
    xlib_heap_guard heap;
    if (!travel) cs_fail_node(call, "Type of travel can't be NULL");
    xlib_callback_rec cb;
    xlib_callback_start(cb, name, 1, call);
    xlib_check_tree(t, call);
    static const char* words[] = {"up", "up+", "up-", "down", "down+", "below", "path", "des"};
    int kind = -1;
    for (int i = 0; i < 8 && kind < 0; ++i)
        if (std::strcmp(travel, words[i]) == 0) kind = i;
    if (kind < 0) cs_fail_node(call, "Unrecognized travel type: %s", travel);
    int pivot = nt, other = nt;
    if (kind == TravelPath) {
        if (k == 0) cs_fail_node(call, "must indicate tree node for travel");
        if (k == 1) cs_fail_node(call, "for traveling \"path\", must indicate two nodes");
        pivot = nodes[0];
        other = nodes[1];
        xlib_check_node(t, pivot, call);
        xlib_check_node(t, other, call);
    } else {
        if (k == 0 && (kind == TravelDes || kind == TravelDownPlus || kind == TravelBelow))
            cs_fail_node(call, "must indicate tree node for travel");
        if (k > 1) cs_fail_node(call, "too many nodes indicated for travelling \"%s\"", travel);
        if (k == 1) {
            pivot = nodes[0];
            xlib_check_node(t, pivot, call);
        }
    }
    const int32_t* tree = mem_tree[t];
    xlib_record_call(call);
    xlib_child_lists(tree);
    int32_t* list = heap.ints(nodz);
    return_val_hook = 1;
    int count = 0;
    if (kind <= TravelUpMinus) {
        int32_t* first = heap.ints(nodz);
        int32_t* next = heap.ints(nodz);
        std::memcpy(first, lef, sizeof(int32_t) * static_cast<size_t>(nodz));
        std::memcpy(next, sis, sizeof(int32_t) * static_cast<size_t>(nodz));
        int head = 0, tail = 0;
        list[tail++] = pivot;
        while (head < tail) {
            int x = list[head++];
            ++count;
            int ret = 1;
            if (kind != TravelUpMinus || head != 1) {
                ret = xlib_callback_run(cb, x);
                heap.check(call, "travtree");
            }
            if (ret == 0) break;
            if (ret != 1 || x < nt) continue;
            for (int c = first[x]; c >= 0; c = next[c])
                if (kind == TravelUpPlus || c >= nt) list[tail++] = c;
        }
    } else {
        int n = 0;
        switch (kind) {
        case TravelDown:
        case TravelDownPlus: {
            int len = travel_list_below(list, tree, kind == TravelDown ? nt : 0, pivot);
            for (int i = 0, j = len - 1; i < j; ++i, --j) std::swap(list[i], list[j]);
            n = len;
            break;
        }
        case TravelBelow:
            for (int x = pivot;; x = tree[x]) {
                list[n++] = x;
                if (x == nt) break;
            }
            break;
        case TravelPath: n = travel_path(list, tree, pivot, other); break;
        default:  // des
            if (pivot >= nt)
                for (int c = lef[pivot]; c >= 0; c = sis[c]) list[n++] = c;
            break;
        }
        for (int i = 0; i < n; ++i) {
            ++count;
            int ret = xlib_callback_run(cb, list[i]);
            heap.check(call, "travtree");
            if (ret == 0) break;
        }
    }
    r->i = count;
}

// ---- combine ----

namespace {

// Every permutation of num elements, from a mixed-radix counter of num - 1 digits (digit i
// from 0 to num - 1 - i): each state exchanges, for i from 0 up, the entries i and i + digit i
// of the list 1..num. The states come first the identity, then the last two exchanged.
double xlib_permutations(int32_t* list, xlib_callback_rec* cb, int num, xlib_heap_guard& heap,
                         const cs_node* call) {
    plen = num;
    perm = heap.ints(plen + 1);
    poly = heap.ints(plen + 1);
    int32_t* base = heap.ints(num);
    for (int i = 0; i <= plen; ++i) perm[i] = poly[i] = 0;
    for (int i = 0; i < num; ++i) base[i] = i + 1;
    double count = 0;
    int32_t* const own_perm = perm;
    int32_t* const own_poly = poly;
    for (;;) {
        std::memcpy(perm, base, sizeof(int32_t) * static_cast<size_t>(num));
        for (int i = 0; i <= num - 2; ++i)
            if (poly[i] > 0) std::swap(perm[i], perm[i + poly[i]]);
        int ret = 1;
        if (list) {
            for (int j = 0; j < num; ++j) list[j] = perm[j] - 1;
            ret = xlib_callback_run(*cb, num);
            heap.check(call, "combine");
            // a combine of permutations run by the callback had the state for its own
            plen = num;
            perm = own_perm;
            poly = own_poly;
        } else {
            xlib_iteration_step(call);
        }
        count += 1;
        if (ret == 0 || num == 1) break;
        int i = num - 2;
        ++poly[i];
        while (poly[i] >= num - i) {
            poly[i] = 0;
            if (--i < 0) break;
            ++poly[i];
        }
        if (i < 0) break;
    }
    return count;
}

// Every k-subset of 0..num-1 for k from least to most, each size in lexicographic order. The
// state is the list itself: each position holds its current element.
double xlib_combinations(int32_t* list, xlib_callback_rec* cb, int num, int least, int most,
                         const cs_node* call) {
    double count = 0;
    for (int k = least; k <= most && k <= num; ++k) {
        for (int i = 0; i < k; ++i) list[i] = i;
        for (;;) {
            count += 1;
            if (!cb) xlib_iteration_step(call);
            else if (xlib_callback_run(*cb, k) == 0) return count;
            int i = k - 1;
            while (i >= 0 && list[i] >= num - k + i) --i;
            if (i < 0) break;
            ++list[i];
            for (int j = i + 1; j < k; ++j) list[j] = list[j - 1] + 1;
        }
    }
    return count;
}

}  // namespace

CS_XLIB(combine) {
    xlib_hook_keeper hook;
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 4, extra);
    auto* list = reinterpret_cast<int32_t*>(a[0].i);
    const int num = static_cast<int>(a[2].i), least = static_cast<int>(a[3].i);
    const int most = k ? extra[0] : least;
    xlib_callback_rec cb;
    if (list) xlib_callback_start(cb, xlib_text(a[1]), 1, call);
    if (num < 1) cs_fail_node(call, "Number of elements must be 1 or more");
    // the longest set written: every element for permutations, else the largest size asked
    if (list && (least < 0 || (most >= least && least <= num)))
        xlib_check_room(call, 0, "combine", least < 0 ? num : std::min(most, num), "elements to write");
    xlib_record_call(call);
    return_val_hook = 1;
    // Without a list the sets are only counted, in scratch given back when the call returns.
    ram_low_scope keep;
    int32_t* work = list ? list : ram_low_array<int32_t>(static_cast<uint64_t>(num));
    if (least < 0) {
        xlib_heap_guard heap;
        r->d = xlib_permutations(list, list ? &cb : nullptr, num, heap, call);
        perm = poly = nullptr;
        return;
    }
    r->d = most < least ? 0 : xlib_combinations(work, list ? &cb : nullptr, num, least, most, call);
}

// ---- swaptree ----

namespace {

// The state of the running swaptree: the working tree and its lists, the base copy of the
// current tree, the reroot and destination lists, and the move being shown.
int32_t *c_swap_tree, *c_swap_fork, *c_swap_lef, *c_swap_sis, *c_swap_clips, *c_swap_dests,
    *c_swap_base;
int c_swap_clip, c_swap_root, c_swap_dest, c_swap_cycle, c_swap_maxcycle;

swap_work_rec c_swap_work() { return {c_swap_tree, c_swap_lef, c_swap_sis, c_swap_fork}; }

void c_swap_apply_move(int32_t* target) {
    apply_swap_move_on(c_swap_work(), c_swap_clip, c_swap_root, c_swap_dest, target,
                       target != c_swap_tree);
}

// Every way out of swaptree: tree T holds the working tree again, numbered canonically; the
// locks of scoring done by callbacks go; the macro heap goes back (the heap guard).
// The working tree is kept apart as well (given, then at each adopted move): a callback that
// switches the macro language off takes the heap copy with it.
// A callback that reads another data set leaves nothing to restore: the kept tree is of the
// taxa that went.
struct c_swap_end_guard {
    int tree;
    std::vector<int32_t> kept;
    int taxa = nt, nodes = nodz;
    bool same_data() const { return nt == taxa && nodz == nodes; }
    void keep() { kept.assign(c_swap_tree, c_swap_tree + nodz); }
    void finish() {
        if (tree >= 0 && tree < trees_in_mem && !kept.empty() && same_data()) {
            int32_t* slot = mem_tree[tree];
            std::memcpy(slot, kept.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
            canonical_renumber(slot);
        }
        ram_unlock(&opttag);
        ram_unlock(&schtag);
    }
    ~c_swap_end_guard() {
        if (std::uncaught_exceptions() == 0) {
            finish();
        } else {
            // on the way out of an error the program's recovery has run: a second error
            // here (no room left for the renumbering) only ends the restoring
            try {
                finish();
            } catch (...) {
            }
        }
        c_swap_tree = nullptr;
        doing_c_swap = 0;
    }
};

}  // namespace

CS_XLIB(swaptree) {
    xlib_hook_keeper hook;
    int extra[15];
    int k = xlib_gather_ints(call, a, cls, nargs, 2, extra);
    const int t = static_cast<int>(a[1].i);
    xlib_callback_rec cb;
    xlib_callback_start(cb, xlib_text(a[0]), 3, call);
    xlib_check_tree(t, call);
    const int type = k ? extra[0] : 0;
    if (static_cast<unsigned>(type) > 2)
        cs_fail_node(call,
                     "wrong argument\n\n   Swap type (=%i) must be 0-2:\n\n         0 (spr)\n"
                     "         1 (spr swapping outgroup)\n         2 (tbr)\n",
                     type);
    xlib_record_call(call);
    xlib_heap_guard heap;
    if (doing_c_swap) cs_fail_node(call, "Sorry, cannot recurse swapping function");
    int32_t** arrays[] = {&c_swap_tree, &c_swap_base, &c_swap_fork, &c_swap_lef,
                          &c_swap_sis,  &c_swap_clips, &c_swap_dests};
    int32_t* got[7];
    for (int i = 0; i < 7; ++i) got[i] = heap.ints(nodz);
    for (int i = 0; i < 7; ++i) *arrays[i] = got[i];
    const bool tbr = type == 2, keep_outgroup = type == 0;
    const int trees_at_start = trees_in_mem;
    c_swap_end_guard end{t, {}};
    doing_c_swap = 1;
    const int32_t* given = mem_tree[t];
    const int count_given = xlib_node_count(given);
    for (int v = 0; v < nodz; ++v) c_swap_tree[v] = v < count_given ? given[v] & 0x7FFFFFFF : 0;
    c_swap_tree[nt] = count_given;
    std::memcpy(c_swap_base, c_swap_tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    end.keep();
    for (int v = 0; v < nodz; ++v) c_swap_fork[v] = 0;
    children_count(c_swap_tree, c_swap_fork);
    anc_to_lefsis(c_swap_tree);
    for (int v = 0; v < nodz; ++v) {
        c_swap_lef[v] = v < nt ? -1 : lef[v];
        c_swap_sis[v] = sis[v];
    }
    return_val_hook = 1;
    c_swap_cycle = -1;
    c_swap_clip = -1;
    c_swap_maxcycle = 0;
    dP_percswap = 0;
    int32_t* slot = mem_tree[t];
    long long shown = 0;
    bool stop = false;
    while (!stop) {
        const int n = c_swap_tree[nt];
        if (++c_swap_cycle >= n) break;
        c_swap_maxcycle = std::max(c_swap_maxcycle, c_swap_cycle);
        int clip = c_swap_clip + 1;
        if (clip >= n) clip = 0;
        c_swap_clip = clip;
        if (clip == nt || c_swap_tree[clip] == 0 || (keep_outgroup && clip == outgroup)) continue;
        bool kept = false;
        int kept_root = 0, kept_dest = 0;
        int reroots = 0;
        c_swap_clips[reroots++] = clip;
        if (tbr)
            for (int i = 0; i < reroots; ++i)
                if (c_swap_clips[i] >= nt)
                    for (int ch = c_swap_lef[c_swap_clips[i]]; ch >= 0; ch = c_swap_sis[ch])
                        c_swap_clips[reroots++] = ch;
        for (int i = 0; i < reroots && !stop; ++i) {
            const int root = c_swap_clips[i];
            if (root != clip && c_swap_tree[root] == clip && c_swap_fork[clip] < 3) continue;
            int dests = 0;
            c_swap_dests[dests++] = nt;
            for (int j = 0; j < dests; ++j) {
                const int d = c_swap_dests[j];
                if (d == clip || (keep_outgroup && d == outgroup)) continue;
                if (d >= nt)
                    for (int ch = c_swap_lef[d]; ch >= 0; ch = c_swap_sis[ch]) c_swap_dests[dests++] = ch;
                if (d == nt || d == c_swap_tree[clip]) continue;
                c_swap_clip = clip;
                c_swap_root = root;
                c_swap_dest = d;
                c_swap_apply_move(slot);
                if (trees_equal(slot, c_swap_base)) continue;
                ++shown;
                int ret = xlib_callback_run(cb, clip, root, d);
                heap.check(call, "swaptree");
                if (trees_in_mem != trees_at_start)
                    cs_fail_node(call, "Number of trees changed while swapping tree %i", t);
                if (!end.same_data())
                    cs_fail_node(call, "Data set changed while swapping tree %i", t);
                slot = mem_tree[t];  // the buffer may have been laid out anew
                xlib_record_call(call);
                if (ret == 0) {
                    stop = true;
                    break;
                }
                if (ret == 2) {
                    kept = true;
                    kept_root = root;
                    kept_dest = d;
                    c_swap_cycle = -1;
                }
            }
        }
        dP_percswap = static_cast<double>(c_swap_maxcycle * 100) / n;
        if (kept) {
            c_swap_clip = clip;
            c_swap_root = kept_root;
            c_swap_dest = kept_dest;
            c_swap_apply_move(c_swap_tree);
            std::memcpy(c_swap_base, c_swap_tree, sizeof(int32_t) * static_cast<size_t>(nodz));
            renumber_tree_with_values(c_swap_base, nullptr);
            build_swap_child_lists(c_swap_work());
            end.keep();
        }
        c_swap_clip = clip;
    }
    r->i = static_cast<int>(shown);
}

}  // namespace zem
