// Summaries of resampling replicates on one tree (group frequencies, GC values, frequency
// slopes), the frequency of one stored group among the trees in memory, and the average group
// support that "lastsupp" reads.
#pragma once
#include <cstdint>

namespace zem {

// Resampling methods as the resampling driver codes them.
enum resampling_method : int {
    RESAMPLE_SYMMETRIC = 0,
    RESAMPLE_JACKKNIFE = 1,
    RESAMPLE_POISSON = 2,
    RESAMPLE_BOOTSTRAP = 3,
    RESAMPLE_SILENT = 4,
};

// The average group support of the last summary, read as "lastsupp".
extern double jaksumtotfreq;

// Sets jaksumtotfreq to the sum of counts[j] x 100 / ntrees over the internal nodes j = nt + 1
// .. node_end - 1, divided by the included taxa (flag <= 0; all when excl is null) less 2;
// returns that divisor. Nothing is divided by 0: the average is 0 then.
int mean_group_frequency(const int32_t* counts, const int8_t* excl, int node_end, int ntrees);

// The majority-rule tree of n replicates (or, with reference >= 0, the tree trees[reference]
// among n - 1 replicates) into out, labelled with the percentage of replicates holding each
// group and drawn under its title (nothing drawn for method 4). A cut of 100 or more gives the
// strict consensus. excl (may be null) comes back with 0/1 marks. Returns the sum of the
// percentages (as doubles) over the internal nodes.
double resampling_group_freqs(int method, int reference, int32_t** trees, int n, int32_t* out,
                              int cut, int title_tree, int P, int8_t* excl);
// The same with GC values: each group's frequency less that of its most frequent contradicting
// group (negative values drawn in brackets).
double resampling_gc_report(int method, int reference, int32_t** trees, int n, int32_t* out,
                            int cut, int title_tree, int P, int8_t* excl);
// Frequency slopes of the groups of tree 0 over the replicates in trees 1 to n - 1 of the
// buffer, from the characters each replicate changed and left unchanged; P is kept between 1
// and 48. Draws tree 0 with the slopes and the rising groups below 50% collapsed, and stores
// that tree over tree 0.
void resampling_slopes(int method, int n, const int32_t* changed, const int32_t* unchanged, int P);

// The percentage of the trees in memory (those of a script's tree list while one is set)
// holding the group of internal node N of tree T; 0 when no tree is counted.
int group_frequency(int T, int N);

}  // namespace zem
