// Tree fusing: rounds of clade exchanges over a set of trees, the exchanges of one pair of
// trees, the score of one replacement without rescoring the whole tree, the measure of how
// much two trees can exchange, and the "tfuse" command with the fusing and hybridization
// settings. Trees here are in packed numbering (hinod entries, root ntax).
#pragma once
#include "trees/tree_repr.h"
#include <cstdint>

namespace zem {

// ---- Fusing settings ("tfuse" options) ------------------------------------------------------
extern int fuserounds;         // rounds done by "tfuse"
extern int fusebeststart;      // the first round starts from the best tree (0: a random one)
extern int fusekeepall;        // "tfuse" keeps all trees and groups the source trees
extern int fuseminfork;        // least branches of a shared group in the pair's consensus
extern int fuseswapit;         // TBR after each round that changed the working tree
extern int fusereroots;        // random rootings each pair is fused under (0: as rooted)
extern int choose_bestonly;    // only the best exchange of a pair
extern int fusetakequals;      // exchanges of equal score are accepted
extern int fuse_repeat;        // a pair is fused again while exchanges are made
extern int mark_source_trees;  // 1 mark trees that gave clades; 2 once one was marked

// Run state: rounds completed by the last fuse_trees; the engine's step offset of implied
// weights for the replacement scores; the buffer count shown while fusing (-1 unset); set by
// callers that have reseeded already; the duplicate-check slot of the set's first tree (-1:
// the set is not tied to check records); the consensus of the pair being fused.
extern int fusesdone;
extern int fuse_step_offset;
extern int change_trees_in_mem;
extern int skip_seed_nit;
extern int treechkshift;
extern int32_t* fuse_guide;

// Runs rounds of fusing over the first count trees (every tree complete and dichotomous); the
// entries after them are slots for the new trees (one per round). Returns the best score of
// the set; count then includes the new trees. A bound above 0 stops as soon as a tree reaches
// it.
double fuse_trees(int& count, anc_vector_rec* trees, int rounds, double bound);
// Exchanges into target the clades of source that improve it (the rules in force); returns
// how many were applied. The source is not changed.
int fuse_tree_pair(int32_t* target, int32_t* source);
// Replaces in target the clade that holds terminal rep and as many taxa as node b of source
// (source_sizes: terminals below each node of source) by that clade of source.
void exchange_clade(int b, const int32_t* source, int32_t* target, const int32_t* source_sizes,
                    int rep);
// The group lists of a consensus (its root entry holds its node count): lef/sis children,
// ladd child counts, tnodsize group sizes, list the internal nodes breadth-first from the root,
// reps one terminal of each node. Returns the length of the list.
int list_consensus_groups(const int32_t* consensus, int32_t* list, int32_t* reps);
// The number of clades a fusing of a and b could exchange at most.
int count_exchangeable_groups(int32_t* a, int32_t* b);
// The mean over random pairs of the trees of 100 * count_exchangeable_groups / ntax (n >= 2).
double mean_exchange_proportion(anc_vector_rec* trees, int n);
// The fusing step records of the terminals set to zero (once before pairs are prepared).
void clear_fuse_terminal_records();

// ---- Replacement scores --------------------------------------------------------------------
// The score target would have with the clade of its node a replaced by the clade of node b of
// source (same taxa), both trees prepared for the pair (fuse_tree_pair) and the working form
// of target built.
double clade_replacement_score(int a, const int32_t* target, int b, const int32_t* source);
// The source's saved sets of node b into the scratch sets of node a.
void copy_source_clade_sets(int a, int b);
// Implied weighting: the step counters set to the source's clade at b.
void init_clade_counters_iw(int b);
// The junction of the scratch sets of x with the own sets of its sister into the scratch sets
// of their parent; the cost added there (the implied-weight forms raise the counters).
double fuse_junction_eqw(int x, const int32_t* tree);
double fuse_junction_wts(int x, const int32_t* tree);
double fuse_junction_indwts(int x, const int32_t* tree);
double fuse_junction_iw(int x, const int32_t* tree);
double fuse_junction_unpacked(int x, const int32_t* tree);
double fuse_junction_unpacked_iw(int x, const int32_t* tree);

// ---- Hybridization settings (read and reported by "tfuse" and "xmult") ---------------------
extern int hyb_outrounds;        // rounds
extern int hyb_numinrounds;      // hybridizations per round
extern int hyb_samplesize;       // trees each later round starts from
extern int hyb_autostop;         // rounds without improvement before stopping (0 never)
extern int hyb_replacetrees;     // a better hybrid replaces its parent
extern int hybrid_prevent_clog;  // growth factor of the set that cuts it back
extern int fuse_hybridize;       // "tfuse" hybridizes instead of fusing
extern int fuse_autopick;        // "tfuse" chooses between the two
extern double autoselect_limit;  // hybridization below it, fusing at or above it

// ---- The command ---------------------------------------------------------------------------
// tfuse [trees] [; | = options | : options] | tfuse / T1 N T2 ;
void cmd_tfuse();
// The options after ":" or "="; ";" at once prints the settings and gives 0.
int read_fuse_options();
void fuse_settings_report();
void user_fuse();
void check_fusable_tree(int tree);

}  // namespace zem
