// Conflicts between stored groups: for every group of the table the largest count among the
// groups that contradict it, subtracted from its own (frequency differences); the drivers that
// read trees for it, and the tree of the groups of two trees that nothing contradicts.
#pragma once
#include <cstdint>
#include "consensus/consensus.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "trees/treebuf.h"

namespace zem {

// Entry k: groups stored after the (k+1)-th tree read; one more entry than trees read.
extern int32_t* tree_group_ends;
// Per stored group: the largest count of a group contradicting it (0 when none does).
extern int32_t* max_conflict;
extern int use_single_tree;  // a reference tree is in use (no count-based shortcut)
extern int conflict_quiet;   // no progress report from the conflict pass
extern int freq_reftree;     // the reference tree, -1 for none
extern double freq_cut;      // the cut in percent
// Read by the "prupdn" score; set by the prune-and-restore search.
extern int orig_numtaxa, cur_numtaxa;
extern double taxremwt;

// Fills max_conflict (allocated by the caller for gs_count groups) over the batches of
// tree_group_ends, and lowers every group's count by it; T is the number of trees counted.
void subtract_conflicting_counts(int T);
// Frequency differences of the trees whose flag is >= 1 (all when tree_flags is null),
// against freq_reftree when it is set: out gets the groups kept, counts (one per node, may be
// null) their lowered counts.
void freqdif_list_core(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                       int8_t* taxon_flags, int32_t* counts);
void freqdif_array_core(int32_t** trees, int32_t* out, int n, int8_t* taxon_flags, int32_t* counts);
// The "prupdn" score of the frequency differences of the array against the reference tree.
double freqdif_array(int32_t* counts, int reference, int32_t** trees, int n, int32_t* out,
                     int8_t* taxon_flags);
// The groups of trees[0] and trees[1] that no group of the other tree contradicts.
// The "prupdn" score of the groups of out with their counts (turned into the integer percent
// of the trees counted: n, less the reference tree when one is used): the percents reaching
// freq_cut summed, plus the whole part of (orig_numtaxa - cur_numtaxa) x 100 x (1 - taxremwt
// squared), over orig_numtaxa - 2.
double prune_score_of_counts(const int32_t* out, int32_t* counts, int reference, int n);
// The settings a pruning score changes for the consensus of its array (no temporary
// collapsing, no interruption, no reports, the array's size as the trees in memory), put back
// on every exit.
struct prune_score_settings {
    int collapse = collapse_consensuses, trees = trees_in_mem, brk = breakable;
    unsigned char report = report_status;
    explicit prune_score_settings(int n) {
        collapse_consensuses = 0;
        breakable = 0;
        report_status = 0;
        trees_in_mem = n;
    }
    ~prune_score_settings() {
        collapse_consensuses = collapse;
        trees_in_mem = trees;
        breakable = brk;
        report_status = report;
    }
};
void combinable_of_two_trees(int32_t** trees, int32_t* out);
void set_freq_reference(int reference, double cut);

}  // namespace zem
