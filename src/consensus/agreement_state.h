// The state the agreement-subtree files share: the listed trees, the cut taxa and their masks,
// the group table of the agreement code with its consensus and node mapping, the bounds and
// clippings of every consensus node. Everything lives in the command's scratch memory of the
// arena; nothing survives the command. Included only by the agreement*.cpp files.
#pragma once
#include <cstdint>

namespace zem {

// One group of the agreement code's table; its taxon set is row k of gbits.
struct mast_group_rec {
    uint32_t size;   // taxa of the group in play (after a masked rebuild: within curmismsk)
    uint32_t count;  // listed trees holding it
    uint8_t seen;    // counted for the tree being read
};

// The clippings of one consensus node: count combinations, each a count of clipped children
// followed by their node numbers.
struct clip_combo_rec {
    uint32_t count;
    uint32_t* list;
};

// Listed trees, absent taxa, cut marks (0 in play, 1 absent or cut, 2 eliminated) and the
// masks of removed taxa and of the taxa in play (mast_words words each).
extern int8_t* tree_listed;
extern int8_t* tobewiped;
extern int8_t* node_cut;
extern uint32_t* basmismsk;
extern uint32_t* curmismsk;
extern int mast_words;
extern int mast_reference;  // the first listed tree

// The group table.
extern mast_group_rec* mast_groups;
extern uint32_t* gbits;  // rows of mast_words + 1 words
extern int mast_gcount, mast_gcapacity, nitgs;
extern int32_t* groups_after;  // per listed tree (in order): group count after it
extern int32_t** gpis;         // per stored tree: group of each internal node (index node - nt)
extern int32_t* group_minfork;
extern int all_binary;
extern int taxa_left, listed_count, cut_flag;

// The consensus and its working form.
extern int32_t* mast_tree;
extern int32_t* minfork;       // per consensus node
extern int32_t* mast_nodes;    // internal nodes, root first, parents before children
extern int mast_inner;         // their number
extern int32_t* mast_nodfork;  // children per node
extern int32_t* mast_first;    // first child
extern int32_t* mast_next;     // next sister
extern int32_t* mast_terms;    // terminals below each node
extern int32_t** gotogroup;    // per stored tree: node matching each internal consensus node

// Bounds, clippings and the search.
extern int32_t* mast_size;
extern int32_t* mast_lower;
extern clip_combo_rec* clip_combos;
extern int32_t** oneclipset;
extern int use_quick_guide;
extern int storemoreclips;
extern int mast_slack;
extern int bestmast;
extern int clipstodo, clipsdone, passeshere, groups_to_do, groups_done;
extern int32_t* deli;
extern uint8_t* isin;
extern uint8_t* isfix;
extern char* mast_bounds_mark;  // the arena's low mark where the recomputed arrays begin

inline uint32_t* gbits_row(int g) { return gbits + static_cast<int64_t>(g) * (mast_words + 1); }
inline bool mask_has(const uint32_t* mask, int t) { return (mask[t / 32] >> (t % 32)) & 1u; }
inline void mask_set(uint32_t* mask, int t) { mask[t / 32] |= 1u << (t % 32); }
inline void mask_clear(uint32_t* mask, int t) { mask[t / 32] &= ~(1u << (t % 32)); }

// Group table and consensus (agreement_table.cpp).
void mast_preprocess();
void build_mast_consensus();
void rebuild_mast_consensus(int masking, int skip_recomputation);
inline void rebuild_mast_masked(int skip_recomputation) {
    rebuild_mast_consensus(1, skip_recomputation);
}
void map_consensus_nodes();
// Every cut taxon goes into basmismsk; with masking every taxon there is marked cut (2) and
// curmismsk becomes the taxa in play, without it curmismsk holds all taxa. Recounts the
// taxa left and the cut flag.
void mast_apply_cuts(int masking);
// Sets (on) or clears in mask the bits of the terminals below a node of mast_tree.
void set_subtree_taxa(int node, uint32_t* mask, bool on);
inline void mark_subtree_taxa(int node) { set_subtree_taxa(node, curmismsk, true); }
inline void unmark_subtree_taxa(int node) { set_subtree_taxa(node, curmismsk, false); }
// Every group's size becomes its number of taxa in curmismsk, and the reference groups are
// indexed by their taxa within curmismsk.
void mask_group_sizes();
// The first reference group whose taxa within curmismsk equal those of group g, or -1.
int find_reference_masked(int g);
// 1 when every node with more than two children either is shared by all listed trees or has
// a clipping.
int mast_fully_decided();

// Bounds and the exact computation (agreement_exact.cpp).
void prepare_mast_bounds();
void solve_trichotomy(int node, int a, int b, int c);
void solve_polytomy(int node);
// The memory rule: when combinations are stored and fewer than 12 x nodz bytes would stay
// free (besides pending bytes), storing stops with a note.
void check_clip_memory(uint64_t pending);
// Sets the one combination of a node and its first clipping.
void set_single_clipping(int node, const int32_t* clipped, int n);

// The approximate heuristic (agreement_approx.cpp); its tables are made before the bounds.
void mast_approx_tables();
void mast_postprocess();
void mast_final_touch();
int trees_agree_masked();

}  // namespace zem
