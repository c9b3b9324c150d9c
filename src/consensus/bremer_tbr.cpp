// Bremer supports by TBR swapping: the drivers (the "!" option of "bsupport" and "bremlist",
// and the dataset comparison's combined supports), the mapping of each swapped tree's values
// onto the groups of the reference tree, the pruning of excluded taxa, the collapsing of the
// support tree below the cut, and the equivalent nodes of two trees. Stored trees are swapped
// as copies; no output but the notes on asymmetric characters and progress.
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "trees/node_sizes.h"
#include "data/costs.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/bremer_bound.h"
#include "search/collapse_swap.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

double brescorediff = 0, besbrescore = 1e10;

namespace {

// The reference tree's node data, computed once per driver call: terminals below each node, a
// representative terminal, the internal nodes and the child lists.
struct bremer_reference_view {
    int32_t *siz, *last, *list, *first_child, *next_sister;
    int count;
};

void make_bremer_reference_view(const int32_t* reference, bremer_reference_view& v) {
    const uint64_t z = static_cast<uint64_t>(nodz);
    v.siz = ram_low_array<int32_t>(z);
    v.last = ram_low_array<int32_t>(z);
    v.list = ram_low_array<int32_t>(z);
    v.first_child = ram_low_array<int32_t>(z);
    v.next_sister = ram_low_array<int32_t>(z);
    v.count = node_sizes_and_first_taxa(reference, v.siz, v.last, v.list);
    std::memcpy(v.first_child, lef, sizeof(int32_t) * z);
    std::memcpy(v.next_sister, sis, sizeof(int32_t) * z);
}

void lower_supports_by_view(const bremer_reference_view& ref, const int32_t* swapped,
                            const double* values, double* minima) {
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* sizes = ram_low_array<int32_t>(z);
    int32_t* first = ram_low_array<int32_t>(z);
    int32_t* list = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    node_sizes_and_first_taxa(swapped, sizes, first, list);
    // The node of the swapped tree a terminal climbs to before its size reaches want; -1 for a
    // terminal the swapped tree lacks.
    auto climb = [&](int t, int want) {
        if (swapped[t] == 0) return -1;
        int x = t;
        while (sizes[x] < want && x != nt) x = swapped[x];
        return x;
    };
    for (int i = ref.count - 1; i >= 0; --i) {
        const int g = ref.list[i], want = ref.siz[g];
        const int x = climb(ref.last[g], want);
        double cost = brescorediff;
        if (x >= 0 && sizes[x] == want) {
            bool same = true;
            int depth = 0;
            stack[depth++] = g;
            while (depth > 0 && same) {
                const int v = stack[--depth];
                if (v < nt) {
                    same = climb(v, want) == x;
                    continue;
                }
                for (int c = ref.first_child[v]; c >= 0; c = ref.next_sister[c]) stack[depth++] = c;
            }
            if (same) cost = brescorediff + values[x];
        }
        if (cost < minima[g]) minima[g] = cost;
    }
    ram_release_low(mark);
}

// The tree of the kept nodes (terminals and internal nodes flagged in kept; the root always)
// into out: each kept terminal, from the last, climbs to its nearest kept ancestor, internal
// nodes numbered from nt + 1 as first reached; values move with their nodes (vals_out may be
// vals_in only through the copy made here).
void rebuild_kept_nodes(const int32_t* tree, const uint8_t* kept, int32_t* out,
                        const double* vals_in, double* vals_out) {
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* number = ram_low_array_ff<int32_t>(z);
    double* moved = ram_low_array_zero<double>(z);
    int32_t* result = ram_low_array_zero<int32_t>(z);
    number[nt] = nt;
    int next = nt + 1;
    if (vals_in) moved[nt] = vals_in[nt];
    for (int t = nt - 1; t >= 0; --t) {
        if (!kept[t] || tree[t] == 0) continue;
        int child = t;
        number[t] = t;
        for (;;) {
            int a = tree[child];
            while (a != nt && !kept[a]) a = tree[a];
            const bool fresh = number[a] < 0;
            if (fresh) {
                number[a] = next++;
                if (vals_in) moved[number[a]] = vals_in[a];
            }
            result[number[child]] = number[a];
            if (!fresh || a == nt) break;
            child = a;
        }
    }
    result[nt] = next;
    std::memcpy(out, result, sizeof(int32_t) * z);
    if (vals_out)
        for (int v = nt; v < nodz; ++v) vals_out[v] = moved[v];
    ram_release_low(mark);
}

struct tbr_bremer_job {
    double* values;
    double* minima;
    const int32_t* reference;
    int plus;
    const uint8_t* trees;
    const int8_t* excluded;
    int mode;
    bool dcomp;
};

// A listed tree as the swapper takes it: resolved, rooted on the outgroup, packed.
void packed_copy_of(const int32_t* tree, int32_t* copy) {
    std::memcpy(copy, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    if (!skip_pack_one && reroot_dichotomize_trees(copy, static_cast<unsigned>(std::rand()), 1, 1))
        canonical_renumber(copy);
    pack_one_tree(copy);
}

// "+": every listed tree's own cost, its score difference from the best (absolute supports)
// or its largest relative difference from a tree at the best score.
void own_costs(const tbr_bremer_job& job, double* own) {
    const uint64_t z = static_cast<uint64_t>(nodz);
    const int n = trees_in_mem;
    int32_t** copies = ram_low_array_zero<int32_t*>(static_cast<uint64_t>(n) + 1);
    double* score = ram_low_array<double>(static_cast<uint64_t>(n) + 1);
    for (int t = 0; t < n; ++t) {
        if (!job.trees[t]) continue;
        copies[t] = ram_low_array<int32_t>(z);
        packed_copy_of(mem_tree[t], copies[t]);
        score[t] = tree_score(copies[t], 1);
        if (score[t] < besbrescore) besbrescore = score[t];
    }
    for (int t = 0; t < n; ++t) {
        if (!job.trees[t]) continue;
        if (job.mode == 0) {
            own[t] = score[t] - besbrescore;
            continue;
        }
        own[t] = 0;
        if (score[t] == besbrescore) continue;
        for (int b = 0; b < n; ++b) {
            if (!job.trees[b] || score[b] != besbrescore) continue;
            const double d = char_steps_diff(copies[t], copies[b]);
            if (d > own[t]) own[t] = d;
        }
    }
}

// The keys of the reference groups (bremer_read_groups), the excluded taxa left out, and the
// running least values.
void read_groups_of(const int32_t* reference, const bremer_reference_view& ref,
                    const int8_t* excluded, const double* minima) {
    std::vector<uint64_t> key(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t)
        if (reference[t] != 0 && !(excluded && excluded[t] > 0))
            key[static_cast<size_t>(t)] = bremer_taxon_key(t);
    std::vector<bremer_read_group>& groups = bremer_read_groups;
    groups.clear();
    for (int i = ref.count - 1; i >= 0; --i) {
        const int g = ref.list[i];
        for (int c = ref.first_child[g]; c >= 0; c = ref.next_sister[c])
            key[static_cast<size_t>(g)] += key[static_cast<size_t>(c)];
        groups.push_back({key[static_cast<size_t>(g)], g});
    }
    std::sort(groups.begin(), groups.end());
    bremer_read_minima = minima;
}

void run_tbr_bremer(const tbr_bremer_job& job) {
    // The collapse rule and the support arrays come back however the computation ends.
    struct bremer_swap_scope {
        int rule = get_collapse_rule();
        double* bremer = global_bremer_value;
        double* rfd = global_RFD_value;
        ~bremer_swap_scope() {
            set_collapse_rule(rule);
            global_bremer_value = bremer;
            global_RFD_value = rfd;
            store_swaps_for_bremer = 0;
        }
    } scope;
    const bool relative = job.mode != 0 || job.dcomp;
    if (active_asymmetric_sankoff() && !track_asym_indcosts && relative) {
        print_strings("\nNote: with asymmetric Sankoff characters, relative fit differences\nwith "
                      "rearranged tree calculated only approximately during TBR",
                      "\nUse \"cost &;\" command to calculate exactly (more memory/time)\n");
        print_newline();
    }
    set_collapse_rule(6);
    init_search_state();
    clear_progress_line();
    if (relative && relative_suboptimal <= 0)
        error_exit("To calculate relative bremer supports with TBR, you must specify a relative "
                   "suboptimal value");
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    global_bremer_value = ram_low_array<double>(z + 1);
    global_RFD_value = ram_low_array<double>(z + 1);
    const int8_t* excluded = nullptr;
    if (job.excluded)
        for (int t = 0; t < nt && !excluded; ++t)
            if (job.excluded[t] > 0) excluded = job.excluded;
    int32_t* pruned = nullptr;
    if (excluded) {
        if (excluded[outgroup] > 0)
            error_printf("Cannot exclude outgroup taxon (%i = %s) for TBR bremer calculations",
                         outgroup, taxname[outgroup]);
        pruned = ram_low_array<int32_t>(z);
    }
    for (int v = nt; v < nodz; ++v) job.values[v] = job.minima[v] = 1e10;
    brescorediff = 0;
    besbrescore = 1e10;
    const int n = trees_in_mem;
    int listed = 0;
    for (int t = 0; t < n; ++t) listed += job.trees[t] != 0;
    double* own = ram_low_array_zero<double>(static_cast<uint64_t>(n) + 1);
    if (job.plus) own_costs(job, own);
    bremer_reference_view ref;
    make_bremer_reference_view(job.reference, ref);
    // The dataset comparison reads only the reference groups: the swaps need not make the
    // values of other groups exact.
    struct read_groups_scope {
        ~read_groups_scope() {
            bremer_read_groups.clear();
            bremer_read_minima = nullptr;
        }
    } read_scope;
    if (job.dcomp && !job.plus) read_groups_of(job.reference, ref, excluded, job.minima);
    int32_t* swapped = ram_low_array<int32_t>(z);
    const double* source = relative ? global_RFD_value : global_bremer_value;
    for (int t = 0, k = 0; t < n; ++t) {
        if (!job.trees[t]) continue;
        bremer_seeds.tree = k;
        report_progress(k++, listed, "TBR-swapping");
        store_swaps_for_bremer = 1;
        for (uint64_t v = 0; v <= z; ++v) global_bremer_value[v] = global_RFD_value[v] = 1e10;
        std::memcpy(swapped, mem_tree[t], sizeof(int32_t) * z);
        swap_collapse_bremer(swapped, reinterpret_cast<const uint8_t*>(excluded),
                             job.dcomp ? 2 : job.mode);
        for (int v = nt; v < swapped[nt]; ++v) job.values[v] = source[v];
        const int32_t* used = swapped;
        if (excluded) {
            prune_swapped_tree(swapped, pruned, excluded, job.values);
            used = pruned;
        }
        if (job.plus) brescorediff = own[t];
        lower_supports_by_view(ref, used, job.values, job.minima);
        if (bremer_probe_wanted()) {
            // The probe of the clips later swaps of this tree may pass over; its values are
            // not read.
            struct probe_scope {
                probe_scope() { bremer_probe_begin(); }
                ~probe_scope() { bremer_probe_end(); }
            } probing;
            std::memcpy(swapped, mem_tree[t], sizeof(int32_t) * z);
            store_swaps_for_bremer = 1;
            swap_collapse_bremer(swapped, reinterpret_cast<const uint8_t*>(excluded),
                                 job.dcomp ? 2 : job.mode);
        }
    }
    clear_progress_line();
    for (int v = nt; v < nodz; ++v) {
        job.values[v] = job.minima[v];
        if (relative && job.values[v] != 1e10) job.values[v] *= 100;
    }
    ram_release_low(mark);
}

}  // namespace

void lower_supports_from_tree(const int32_t* swapped, const double* values, double* minima,
                              const int32_t* reference) {
    char* mark = ram_low_mark();
    bremer_reference_view ref;
    make_bremer_reference_view(reference, ref);
    lower_supports_by_view(ref, swapped, values, minima);
    ram_release_low(mark);
}

void prune_swapped_tree(const int32_t* swapped, int32_t* pruned, const int8_t* excluded,
                        double* values) {
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* list = ram_low_array<int32_t>(z);
    const int inner = postorder_nodes(list, swapped);
    uint8_t* holds = ram_low_array_zero<uint8_t>(z);
    uint8_t* kept = ram_low_array_zero<uint8_t>(z);
    for (int t = 0; t < nt; ++t) holds[t] = kept[t] = swapped[t] != 0 && excluded[t] <= 0;
    for (int i = inner - 1; i >= 0; --i) {
        const int v = list[i];
        int children = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) children += holds[c];
        holds[v] = children > 0;
        kept[v] = children >= 2;
    }
    kept[nt] = 1;
    // A node merged away is the same group as the kept node below it: the larger value stays.
    double* chained = ram_low_array<double>(z);
    for (int v = nt; v < nodz; ++v) chained[v] = values[v];
    for (int i = 1; i < inner; ++i) {
        const int x = list[i];
        if (!kept[x]) continue;
        for (int a = swapped[x]; !kept[a]; a = swapped[a])
            if (values[a] > chained[x]) chained[x] = values[a];
    }
    rebuild_kept_nodes(swapped, kept, pruned, chained, values);
    for (int t = 0; t < nt; ++t)
        if (!kept[t]) pruned[t] = 0;
    ram_release_low(mark);
}

void drop_marked_nodes(int32_t* tree, const int32_t* marks, double* values, int renumber) {
    char* mark = ram_low_mark();
    uint8_t* kept = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nodz));
    for (int v = 0; v < nodz; ++v) kept[v] = v <= nt || !marks[v];
    rebuild_kept_nodes(tree, kept, tree, values, values);
    if (renumber) renumber_tree_with_doubles(tree, values);
    ram_release_low(mark);
}

int equivalent_node(const int32_t* a, int n, const int32_t* b) {
    if (n < nt) return n;
    if (a[nt] <= n || b[nt] <= n) return -1;
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t *bsize = ram_low_array<int32_t>(z), *bfirst = ram_low_array<int32_t>(z);
    int32_t *asize = ram_low_array<int32_t>(z), *afirst = ram_low_array<int32_t>(z);
    int32_t* list = ram_low_array<int32_t>(z);
    uint8_t* visited = ram_low_array_zero<uint8_t>(z);
    node_sizes_and_first_taxa(b, bsize, bfirst, list);
    node_sizes_and_first_taxa(a, asize, afirst, list);  // leaves a's child lists in lef, sis
    const int want = asize[n];
    int found = -1, result = 0, head = 0, tail = 0;
    list[tail++] = n;
    bool any = false;
    while (head < tail && result == 0) {
        const int v = list[head++];
        for (int c = lef[v]; c >= 0; c = sis[c]) {
            if (c > nt) {
                list[tail++] = c;
                continue;
            }
            any = true;
            if (b[c] == 0) {
                result = -1;
                break;
            }
            int x = c;
            bool done_before = false;
            while (bsize[x] < want && x != nt) {
                if (visited[x]) {
                    done_before = true;
                    break;
                }
                visited[x] = 1;
                x = b[x];
            }
            if (done_before) continue;
            if (bsize[x] != want || (found >= 0 && x != found)) {
                result = -1;
                break;
            }
            found = x;
        }
    }
    ram_release_low(mark);
    if (result < 0) return -1;
    return any ? found : 0;
}

void tbr_bremer_run(double* values, double* minima, const int32_t* reference, int plus,
                    const uint8_t* trees, const int8_t* excluded, int mode) {
    run_tbr_bremer({values, minima, reference, plus, trees, excluded, mode, false});
}

void tbr_bremer_supports(double* values, double* minima, const uint8_t* trees, int8_t* excluded,
                         const int32_t* reference) {
    // The dataset comparison's runs are quiet; reports come back however this one ends.
    struct report_scope {
        unsigned char was = report_status;
        ~report_scope() { report_status = was; }
    } quiet;
    report_status = 0;
    bremer_combine_prob = 0.36;
    bremer_combine_ultrafactor = dovodu ? 0.25 : 1.0;
    ignorelong = 2;
    if (suboptimal == 0) error_exit("Need to set suboptimal");
    if (excluded)
        prepare_taxon_exclusion(reinterpret_cast<const int8_t*>(trees), excluded, mem_tree,
                                trees_in_mem);
    // Nothing reads the count of accepted moves here: the swaps may pass over the moves that
    // lower no value.
    struct uncounted_scope {
        ~uncounted_scope() { bremer_moves_uncounted = false; }
    } uncounted;
    bremer_moves_uncounted = true;
    run_tbr_bremer({values, minima, reference, 0, trees, excluded, 2, true});
    ram_unlock(&schtag);
}

}  // namespace zem
