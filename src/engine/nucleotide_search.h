// Complexes of linked characters inside tree searches: the per-node tables of sets and costs
// that the engine's kernels fill (nucleotide_kernels.cpp), their re-optimization after a move
// (nucleotide_reopt.cpp), the evaluators of candidate moves (nucleotide_moves.cpp) and the fits
// of complexes under extended implied weighting (nucleotide_xiw.cpp).
#pragma once
#include <cstdint>
#include "engine/complex_state.h"

namespace zem {

// Per node and slot an array of one pointer per complex: in the set table each leads to the
// complex's words of recoded states, in the cost table to its S costs. Slots: 0 preliminary,
// 1 final (not on terminals), 2 branch, 3 second branch (only with directional complexes).
struct nuc_node_rec {
    uint32_t** set[4];
};
struct nuc_cost_rec {
    uint32_t** cost[4];
};
// Per node cluster: the union of its nodes' branch sets (and a copy), the least of their
// branch costs (and a copy), and the flag of a change since the engine's set-up.
struct nuc_cluster_rec {
    uint32_t** set[2];
    uint32_t** cost[2];
    int32_t changed;
};

// The impossible cost of a recoded state on a terminal; every minimum starts from NUC_CAP.
constexpr uint32_t NUC_TERMINAL_IMPOSSIBLE = 1000000000;
constexpr uint32_t NUC_CAP = 100000000;

inline bool nuc_has(const uint32_t* set, int s) { return (set[s >> 5] >> (s & 31)) & 1u; }
inline void nuc_add(uint32_t* set, int s) { set[s >> 5] |= 1u << (s & 31); }

// min(NUC_CAP, min over t of K[s][t] + D[t]) for the row K[s].
inline uint32_t nuc_row_min(const int32_t* krow, const uint32_t* d, int S) {
    uint32_t best = NUC_CAP;
    for (int t = 0; t < S; ++t) {
        const uint32_t v = static_cast<uint32_t>(krow[t]) + d[t];
        if (v < best) best = v;
    }
    return best;
}

extern nuc_node_rec *nucpembas, *nucpem, *nucpemsect;
extern nuc_cost_rec *nuccostmat, *nucwkcostmat, *nuccostmatsect;
extern nuc_cluster_rec* nucclusmat;
// Scratch rows of the largest state count, shared by every kernel, re-optimization and
// evaluator of complexes.
extern uint32_t *nuctmpup, *nuctmpun, *nucbufup, *nucbufun, *tmpoldn, *alldess, *allinps;
// Directional complexes (root_flag nonzero): per node the sum of their down-pass minima in
// the node's subtree, and the same for a clipped subtree re-rooted above the node; per node
// and complex the parts of both (under implied weighting or when tracking indirect costs).
extern int32_t *x_lookdn_cost, *x_lookup_cost;
extern int32_t **nuclookdn_indcost, **nuclookup_indcost;
extern int32_t* nucasymlist;
extern int nucnumasym;
// Per complex: its length on the tree without the clipped subtree (written by the clip's
// evaluator), the length the engine keeps for the prepared evaluators, and TBR's saved steps.
extern int32_t *nucnumpistbas, *nucnumpist, *nuctbrbufsteps;
// Directional complexes under implied weighting: per node cluster and complex the greatest
// length of the tree with the clipped subtree re-rooted at one of the cluster's nodes (the
// prepared fit change of a join shrinks as the length grows, so the cluster's value stays a
// lower bound); nuclookup_indcost holds the same per node once the clip is re-rooted.
extern int32_t** nucnumpistclust;
// Sum of the complexes' steps forced by new states, taken off every search score.
extern int32_t total_xtomin;

// Search tables (taken from the low end of the arena): records for nodz nodes, clusters for
// maxclust clusters. Terminal j's preliminary row holds 0 for every recoded state that
// taxon backfrom[j] fits and 1000000000 for the others.
void nuc_alloc_search_tables(int nodes, int taxa, int maxclust, const int32_t* backfrom);
// Forgets the last search's tables (a search that packs no complexes).
void nuc_drop_search_tables();
// Per complex its running cost on the whole tree, rounded, kept as a sector is set up
// (links/nuc_sectors.cpp).
extern int32_t* nucstore_steps_for_sectsch;

// Tree fusing. While a tree is prepared (prepare_fusing) the down-pass leaves the branch rows
// alone and, under implied weighting, records each complex's subtree steps in
// nucfuse_indsteps. nuc_fuse_keep_rows keeps a source tree's preliminary rows in the branch
// rows; nuc_fuse_take_clade puts source node b's kept rows into the scratch (final) rows of
// target node a; nuc_fuse_junction joins x's scratch rows (a terminal's preliminary ones) with
// its sister's preliminary rows into the scratch rows of its parent p and returns the steps
// taken; with sister_steps (implied weighting) each complex's length grows by its sister's
// subtree steps and the steps taken.
void nuc_fuse_keep_rows();
void nuc_fuse_take_clade(int a, int b);
int32_t nuc_fuse_junction(int x, int p, const int32_t* sister_steps);

// Kernels. The down-pass of internal node (or root) n; returns the steps taken at n.
void reset_nuc_fits();
// The root of a complex whose root takes only the outgroup's states: other states become
// impossible and the row is normalized again; returns the amount taken.
uint32_t nuc_root_restrict(int k, uint32_t* set, uint32_t* cost);
int32_t nuc_lookdn_costs(int n, int track);
// Before a final pass the root's final row is its preliminary row.
void nuc_root_final_setup();
// A node whose preliminary rows a path down-pass recomputes loses its final sets, which marks
// it as changed for the descent that follows.
void nuc_clear_final_sets(int n);
// The preliminary sets of node n emptied, so that the next walk finds them changed.
void nuc_clear_prelim_sets(int n);
// The complexes' lengths kept aside while a re-rooted subtree is scored again, and put back.
void nuc_save_lengths();
// Terminals a and b exchange their preliminary rows (a random first taxon of a Wagner tree).
void nuc_swap_terminal_rows(int a, int b);
void nuc_restore_lengths();
// The final pass of node n (not the root) under its parent anc[n], whose final row is done.
void nuc_finalpass_costs(int n, int cluster_flag, const int32_t* anc);
// 1 when some complex supports the branch of node a below b (mode 1, 2 or 3 as for the
// collapsing rules: final set not within preliminary, unequal final sets, disjoint final sets).
int nuc_branch_supported(int mode, int a, int b);
// The down-pass join of complex k at a node: its rows (sn, dn) from its children's, the
// children's branch costs (bl, br) unless null, the root's restriction when root is set.
// Returns the amount taken.
uint32_t nuc_join(int k, uint32_t* sn, uint32_t* dn, const uint32_t* sl, const uint32_t* dl,
                  const uint32_t* sr, const uint32_t* dr, uint32_t* bl, uint32_t* br, bool root);
void nuc_copy_complex_arrays(int k, const uint32_t* src_set, uint32_t* dst_set,
                             const uint32_t* src_cost, uint32_t* dst_cost);
// A node's cluster record gains a branch set and takes the smaller costs (changed flag set).
void nuc_cluster_update(int node, int k, const uint32_t* set, const uint32_t* cost);
// The engine's cluster set-up: a record emptied (no state, every cost impossible), a node's
// branch rows merged into its record and the record's kept copy, and a record that changed
// during a clip put back from its kept copy.
void nuc_cluster_reset(int cl);
void nuc_cluster_add_node(int node);
void nuc_cluster_restore(int cl);
// Node 0 standing alone beside the root: its branch rows become its preliminary rows, and its
// record holds them alone until the clip is undone.
void nuc_cluster_own_node0();

// Re-optimization after a clip or paste (clipped -1 for a plain path).
void nuc_reopt_after_move(int start, int clipped, int cluster_flag, const int32_t* anc,
                          int saved_move);

// Move evaluators: the running value plus the complexes' share.
double nuc_insert_cost_prepared(int a, int b, int mode, int reroot, double value, double bound);
double nuc_insert_cost(int a, int b, int c, double value, double bound);
double nuc_clip_steps(int a, int b, int flag, double value);
double nuc_insert_cost_prepared_iw(int a, int b, int mode, int reroot, double value,
                                   double bound);
double nuc_swap_fit_kernel(int a, int b, int reroot);
void nuc_node_cost(int a, int b, int reroot);
double nuc_insert_cost_iw(int a, int b, int c, double value, double bound);
// The implied-weighting fit (times the complex's weight) of complex k at length len.
double nuc_search_fit(int k, double len);
// The steps of complex k for a join as the prepared members see it (0 when the sides share a
// state), for a clipped node and two branch ends, and the length a prepared join's fit is
// measured from (the re-rooted length of a directional complex).
uint32_t nuc_prepared_join_steps(int a, int b, int mode, int reroot, int k);
uint32_t nuc_three_join_steps(int a, int b, int c, int k);
double nuc_prepared_fit_base(int k, int reroot);

// Extended implied weighting. The weighting set of complex k (-1: none, or its homoplasy is
// not counted by a set); its fit at length len, times its weight (own concavity or constant
// weight; 0 for a set's complex); the homoplasy it gives its set at length len.
int nuc_xiw_set(int k);
// The same whatever the weighting flags say (the move evaluators take the scheme from their
// caller, and the hooks that re-apply saved moves clear the flag meanwhile).
int nuc_xiw_member_set(int k);
double nuc_xiw_fit(int k, double len);
double nuc_xiw_set_h(int k, double len);
// Every complex's share of a score from its length: homoplasy added to its set's current
// value, or the fit returned.
double nuc_xiw_fits();
// A complex whose length on a tree of every active taxon falls below its minimum steps (the
// minima of complexes with strong penalties are approximate, and may be too high) adds
// nothing to the fit: whether any complex is below it now, and the mark of the score as
// approximate, for the warning the command loop gives once per run.
bool complexes_below_minimum();
void flag_complexes_below_minimum();
// The clip of subtree a from the branch above b: each complex's length falls by its join's
// steps, a set's homoplasy with it; returns the fit lost outside the sets. With flag (the
// engine's in-search flag) directional complexes keep the new length in nucnumpistbas.
double nuc_clip_steps_xiw(int a, int b, int flag);
// The fit of a complex of length L (cur_length), as the down-pass computes it; under extended
// implied weighting a complex of a weighting set gives 0 and sets *set_case (its homoplasy
// goes to the set).
double complex_fit_of_length(const xnuc_rec& x, double length, bool* set_case);

// Relative fit differences of moves (links/nuc_onclip.cpp; the tables are taken with the
// search tables). Per complex: the cost of joining the
// clipped subtree at its former place and, under implied weighting, its fit change (which is
// also the complex's base share of its weighting set's fit); its share after a move; its length
// on the whole tree before the clip and the first rooting's differences (directional complexes
// while indirect costs are tracked).
extern int32_t *nuconclip_lendiff, *nucpresplitsteps, *nuctrue_diffp;
extern double *nuconclip_fitdiff, *nuctrue_fitdiffp, *nucxdovodu_nufit;
inline double*& nucxdovodu_basfit = nuconclip_fitdiff;
void nuc_alloc_clip_tables();

// Complexes that hold a set of ambiguous homology (one mark per complex, links_rebuild), and
// the preliminary sets (least down-pass cost) of their nodes on the tables of full
// optimization, kept by collapsing rule 1 before the final pass.
extern uint8_t* nucis_ambaln;
extern uint32_t*** tmpbuf_xmat;
void ambaln_keep_preliminary_sets();
// The collapsing rules' test of the branch from node to its ancestor on the sets of full
// optimization: mode 1 rule 1, 2 "amb", 3 rule 3; 1 when some such complex supports it.
int ambaln_branch_supported(int mode, int node, int anc);
// The same question as the collapsing rules ask it (code 1, 2 or 3).
int nuc_xmatrix_setup(int code, int node, int ancestor);
// The least cost of the branch from node to its ancestor over those complexes' final sets.
int ambaln_branch_cost(int node, int anc);

}  // namespace zem
