// Conflicts between stored groups: the pass that lowers every group's count by the largest
// count of a contradicting group, the frequency-difference drivers built on it, and the
// combinable groups of two trees. No drawing; scratch goes back before returning.
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <cmath>

namespace zem {

// Measures how strongly stored groups are contradicted and builds trees from the outcome. A driver
// loads its trees one by one into the shared group table, records in tree_group_ends where each
// batch of new groups stops, allocates max_conflict and only then calls
// subtract_conflicting_counts. The lowered counts and gs_threshold then decide what reaches the
// output tree. freqdif_core serves both the list and the array form, and freqdif_array turns its
// counts into a score. Both arrays are arena scratch, valid only during one driver call.
int32_t* tree_group_ends = nullptr;
int32_t* max_conflict = nullptr;
int use_single_tree = 0;
int conflict_quiet = 0;
int freq_reftree = -1;
double freq_cut = 0;
int orig_numtaxa = 0, cur_numtaxa = 0;
double taxremwt = 0.5;

void set_freq_reference(int reference, double cut) {
    freq_reftree = reference;
    freq_cut = cut;
}

// One tree's new groups never contradict each other, so each group is compared only with the
// groups of later batches.
void subtract_conflicting_counts(int T) {
    for (int k = 0; k < gs_count; ++k) max_conflict[k] = 0;
    if (!conflict_quiet) clear_progress_line();
    int batch = 0;
    for (int i = 0; i + 1 < gs_count; ++i) {
        if (!conflict_quiet) report_progress(i, gs_count, "Comparing groups");
        while (tree_group_ends[batch] <= i) ++batch;
        int ci = gsstored[i].count;
        // Starting at the end of i's own batch also passes over trees that added nothing: with
        // ends 4, 4, 6, 9 and i = 4, batch moves to 2 and j starts at 6.
        for (int j = tree_group_ends[batch]; j < gs_count; ++j) {
            if (j == i) continue;
            int cj = gsstored[j].count;
            // Groups whose counts add up to more than T must share a tree, so they cannot
            // contradict each other: with T = 5, counts 3 and 3 overlap in at least one tree.
            if (!use_single_tree && ci + cj > T) continue;
            // Neither maximum could rise, so the pair need not be tested.
            if (cj <= max_conflict[i] && ci <= max_conflict[j]) continue;
            if (!groups_contradict(i, j)) continue;
            if (cj > max_conflict[i]) max_conflict[i] = cj;
            if (ci > max_conflict[j]) max_conflict[j] = ci;
        }
    }
    // Lowered only after all pairs are done, because the comparisons need the original counts.
    // Results may be negative: 2 against 3 leaves -1.
    for (int k = 0; k < gs_count; ++k) gsstored[k].count -= max_conflict[k];
    if (!conflict_quiet) clear_progress_line();
}

static bool takes_part(const int8_t* tree_flags, int i) {
    return !tree_flags || tree_flags[i] >= 1;
}

// The shared body of the two drivers; every array tree takes part when tree_flags is null.
static void freqdif_core(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                         int8_t* taxon_flags, int32_t* counts, bool refuse_alone) {
    if (taxon_flags)
        prepare_taxon_exclusion(tree_flags, taxon_flags, trees, n);
    else
        gs_alltaxa = nt;
    int L = 0;
    for (int i = 0; i < n; ++i) L += takes_part(tree_flags, i);
    if (L == 0) error_exit("No trees specified");
    int ref = freq_reftree;
    // A reference past the end of the array counts as none for this run; freq_reftree itself is
    // unchanged.
    if (ref >= n) ref = -1;
    if (ref >= 0 && refuse_alone) {
        // Listed trees that hold only the reference would compare it with itself.
        int others = 0;
        for (int i = 0; i < n; ++i) others += i != ref && takes_part(tree_flags, i);
        if (others == 0) error_exit("Can't compare tree with itself");
    }
    char* mark = ram_low_mark();
    setup_group_table(taxon_flags, nodz, 0);
    use_single_tree = 0;
    tree_group_ends = ram_low_array_zero<int32_t>(static_cast<uint64_t>(L) + 1);
    int T, read = 0, r = 0;
    if (ref < 0) {
        T = L;
        for (int i = 0; i < n; ++i) {
            if (!takes_part(tree_flags, i)) continue;
            report_progress(read, T, "Counting groups");
            cur_tree = trees[i];
            count_tree_groups(taxon_flags);
            tree_group_ends[read++] = gs_count;
        }
        // The smallest whole count above the cut: 50 percent of 7 trees is 3.5, which gives 4.
        gs_threshold = static_cast<int>(std::floor(freq_cut * T / 100.0)) + 1;
    } else {
        T = L - 1;
        use_single_tree = 1;
        cur_tree = trees[ref];
        // Read first, so that the reference's groups fill entries 0 to r - 1 and the table can
        // later be cut back to them.
        count_tree_groups(taxon_flags);
        r = gs_count;
        tree_group_ends[read++] = r;
        for (int i = 0; i < n; ++i) {
            if (i == ref || !takes_part(tree_flags, i)) continue;
            report_progress(read, T, "Counting groups");
            cur_tree = trees[i];
            count_tree_groups(taxon_flags);
            tree_group_ends[read++] = gs_count;
        }
        gs_threshold = 0;
        if (!tree_flags || tree_flags[ref] < 1)
            for (int k = 0; k < r; ++k) --gsstored[k].count;
    }
    clear_progress_line();
    max_conflict = ram_low_array<int32_t>(static_cast<uint64_t>(gs_count) + 1);
    subtract_conflicting_counts(T);
    if (ref >= 0) {
        // No group is counted in more than n trees, so no lowered count falls below -n and every
        // reference group passes. The table is cut only now because the conflict pass needed the
        // other trees' groups.
        gs_threshold = -n;
        gs_count = r;
    }
    tree_from_groups(out, counts, taxon_flags);
    ram_release_low(mark);
    tree_group_ends = max_conflict = nullptr;
}

void freqdif_list_core(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                       int8_t* taxon_flags, int32_t* counts) {
    freqdif_core(trees, out, n, tree_flags, taxon_flags, counts, true);
}

void freqdif_array_core(int32_t** trees, int32_t* out, int n, int8_t* taxon_flags,
                        int32_t* counts) {
    freqdif_core(trees, out, n, nullptr, taxon_flags, counts, false);
}

double freqdif_array(int32_t* counts, int reference, int32_t** trees, int n, int32_t* out,
                     int8_t* taxon_flags) {
    prune_score_settings keep(n);
    freq_reftree = reference;
    freqdif_array_core(trees, out, n, taxon_flags, counts);
    return prune_score_of_counts(out, counts, reference, n);
}

double prune_score_of_counts(const int32_t* out, int32_t* counts, int reference, int n) {
    int d = reference >= 0 ? n - 1 : n;
    if (d < 1) d = 1;
    double sum = 0;
    for (int v = nt + 1; v < out[nt]; ++v) {
        double f = counts[v] * 100.0 / d;
        // The cut is tested on the truncated percent but the full value is summed: 2 of 3 trees
        // stores 66 and adds 66.67. Since counts is overwritten, a second call would take percents
        // for counts.
        counts[v] = static_cast<int32_t>(f);
        if (counts[v] >= freq_cut) sum += f;
    }
    // Going from 50 taxa to 48 with taxremwt 0.5 gives 2 x 100 x 0.75 = 150.
    int bonus = static_cast<int>((orig_numtaxa - cur_numtaxa) * 100 * (1 - taxremwt * taxremwt));
    return (bonus + sum) / (orig_numtaxa - 2);
}

void combinable_of_two_trees(int32_t** trees, int32_t* out) {
    gs_alltaxa = nt;
    excluding_taxa = 0;
    char* mark = ram_low_mark();
    setup_group_table(nullptr, nodz, 0);
    use_single_tree = 0;
    tree_group_ends = ram_low_array_zero<int32_t>(3);
    for (int i = 0; i < 2; ++i) {
        report_progress(i, 2, "Checking groups");
        cur_tree = trees[i];
        count_tree_groups(nullptr);
        tree_group_ends[i] = gs_count;
    }
    max_conflict = ram_low_array<int32_t>(static_cast<uint64_t>(gs_count) + 1);
    // With T = 2, a group in both trees is never tested, while two groups found in one tree each
    // are.
    subtract_conflicting_counts(2);
    gs_threshold = 1;
    for (int k = 0; k < gs_count; ++k)
        if (max_conflict[k]) gsstored[k].count = 0;
    tree_from_groups_plain(out, nullptr);
    ram_release_low(mark);
    tree_group_ends = max_conflict = nullptr;
    clear_progress_line();
}

}  // namespace zem
