// The packed form of the data a search works on: packed numbering, the packing classes, the
// layout of a node's row, the slot records, the node set records, Sankoff cost rows and
// continuous intervals, and the entries that build them. No output here but errors and warnings.
#pragma once
#include <cstdint>

namespace zem {

// ---- Packed numbering -------------------------------------------------------------------
// Packed taxon 0 is the outgroup, then the other active taxa in increasing order; the root is
// node ntax (data/data.h), hinod = 2 ntax - 1 nodes in all. gotopack maps data-set node
// numbers (nodz + 1 entries) to packed ones, -1 for taxa left out; backfrompack (engine.h)
// maps back.
extern int hinod;
extern int* gotopack;
extern int trees_are_packed;

// ---- Packing classes ----------------------------------------------------------------------
// 0-2 the packed blocks (many fields per word, bit-parallel Fitch), 3-6 the unpacked blocks.
enum pack_class : int {
    PC_2BIT = 0,
    PC_4BIT = 1,
    PC_8BIT = 2,
    PC_16BIT = 3,
    PC_32BIT = 4,
    PC_SAN16 = 5,
    PC_SAN32 = 6,
    PC_NUM = 7
};
inline constexpr int arfldsz[PC_NUM] = {2, 4, 8, 16, 32, 16, 32};
inline constexpr int arnumflds[PC_NUM] = {16, 8, 4, 2, 1, 2, 1};
inline constexpr uint32_t armiss[PC_NUM] = {0x3u,        0xfu,    0xffu,      0xffffu,
                                            0xffffffffu, 0xffffu, 0xffffffffu};

// The class counters. While characters are classified nc2, nc4 and nc8 count fields; once the
// rows are written they hold the cumulative word ends of the three packed blocks. The other
// four stay field counts.
extern int nc2, nc4, nc8, nc16, nc32, ncsan16, ncsan32;
extern int* const arpacnc[PC_NUM];  // the counter of each class
extern int nc2cells, nc4cells, nc8cells;
extern int nc2_64, nc4_64, nc8_64;  // word ends in 64-bit words (64-bit searches only)
extern int type32shift, san16shift, san32shift;
// Words of one row; alloc_cells keeps the size before (or after, during a search) the slack
// for sectors was added.
extern int char_cells, alloc_cells;
// Non-zero when some block besides the packed words must be visited.
extern int have_unpacked;

// Row stride in 32-bit words: char_cells rounded up to even, so that every row starts on a
// 64-bit boundary and the packed blocks can be read as 64-bit words; to whole 16-word groups
// while a wide kernel level is in use (engine/kernels.h).
int packed_row_words();
inline int row_stride(int cells) {
    const int group = packed_row_words();
    return (cells + group - 1) / group * group;
}

// ---- Slots ------------------------------------------------------------------------------
extern int totnc, alloc_slots;
extern int num_packed_chars;   // slots of the packed blocks
extern int non_sankoff_chars;  // slots before the Sankoff blocks
extern int belowsan;           // the first Sankoff slot

struct indcc_rec {
    const int32_t* costs;  // Sankoff: the character's costs, from i to j at i * cost_stride + j
    int32_t cost_stride;
    int32_t weight;
    uint8_t asymmetric;
    uint8_t ancestral;
    uint8_t states;  // Sankoff: states (length of each cost row)
    uint8_t spare;
    int32_t min_steps;
    int32_t set_code;  // extended implied weighting; Sankoff without a set: the least cost
    int32_t steps;     // step counter of the passes
    int32_t base_steps;
    int32_t max_steps;
    const double* fit_table;
    const double* fitdiff_table;
    double concavity;
    double concavity_ratio;
    int32_t character;  // the data-set character of the slot, -1 for pad slots
};
extern indcc_rec* indcc;
extern uint32_t* globwts;  // per word of the packed blocks: the weight of its fields

// The weighting code of a slot (and of a continuous character) under extended implied
// weighting: 0 weighted by its own concavity (a Sankoff slot holds its least cost instead, up
// to XIW_CODE_FIXED_LOW), XIW_CODE_FIXED for a constant-weight character, XIW_CODE_MEMBER OR
// the packed set for a member of a weighting set.
constexpr int32_t XIW_CODE_FIXED = 0x10000001;
constexpr int32_t XIW_CODE_MEMBER = 0x30000000;
constexpr int32_t XIW_CODE_FIXED_LOW = 0x10000000;
constexpr int32_t XIW_CODE_MEMBER_LOW = 0x20000000;
inline bool xiw_member(int32_t code) { return code >= XIW_CODE_MEMBER_LOW; }
inline int xiw_set_of(int32_t code) { return code & 0x0fffffff; }
// Constant weight: for a field any code below the members' counts; for a Sankoff slot only
// those above the largest least cost.
inline bool xiw_fixed_field(int32_t code) { return code > 0 && code < XIW_CODE_MEMBER_LOW; }
inline bool xiw_fixed_sankoff(int32_t code) {
    return code > XIW_CODE_FIXED_LOW && code < XIW_CODE_MEMBER_LOW;
}

// ---- Node sets ---------------------------------------------------------------------------
// [0] preliminary (terminals: observed), [1] final, [2] union of the children, [3] branch set,
// [4] second branch set (asymmetric Sankoff costs only).
struct node_sets_rec {
    uint32_t* set[5];
};
extern node_sets_rec* pembas;  // nodz records
extern node_sets_rec* pem;     // hinod records: what searches read
extern node_sets_rec *spem16, *xpem32, *spemsan16, *xpemsan32;
void set_block_pem_pointers();

// ---- Sankoff cost rows -----------------------------------------------------------------
// Per node four pointers, each to num_sankoff_chars rows of costs (one per state).
struct cost_rows_rec {
    int32_t** row[4];
};
extern cost_rows_rec* costmat;    // nodz records
extern cost_rows_rec* wkcostmat;  // hinod records
extern cost_rows_rec* costmatsect;
// The row index (among the Sankoff characters) of a Sankoff slot.
int sankoff_index_of_slot(int slot);
// The slot of Sankoff character k of a layout whose Sankoff slots start at first with n16
// characters in the 16-bit block (a pad slot after an odd count).
inline int sankoff_slot_at(int k, int first, int n16) {
    return k < n16 ? first + k : first + n16 + n16 % 2 + (k - n16);
}

// ---- Continuous characters ---------------------------------------------------------------
// Intervals in thousandths: lower end in the low 16 bits, upper end in the high 16 bits.
struct cont_sets_rec {
    uint32_t* set[3];
};
struct contcode_rec {
    int32_t min_steps;
    int32_t weight;
    int32_t steps;
    int32_t base_steps;
    int32_t set_code;
    int32_t character;
    double concavity;
    double concavity_ratio;
};
extern cont_sets_rec* contmat;   // 2 ntax records
extern contcode_rec* contcodes;  // num_cont records

// ---- Scores and weights -----------------------------------------------------------------
extern int32_t step_lag;
extern double continuous_step_lag;
extern int num_sankoff_chars, have_asymmetric;
extern int uniform_weights, store_individual_weights;
extern int num_cont, true_num_cont;
extern int32_t* tbrbufsteps;
extern int32_t* conttbrbufsteps;
// Set while the packer lets the complexes be packed again: the character settings stand as
// the packing counted them (uninformative states removed), and are not derived afresh.
extern int skip_set_all_charcodes;
struct keep_charcodes_scope {
    int was = skip_set_all_charcodes;
    keep_charcodes_scope() { skip_set_all_charcodes = 1; }
    ~keep_charcodes_scope() { skip_set_all_charcodes = was; }
    keep_charcodes_scope(const keep_charcodes_scope&) = delete;
    keep_charcodes_scope& operator=(const keep_charcodes_scope&) = delete;
};

// ---- Settings of the packer and of searches --------------------------------------------
extern int user_wants_ands;        // intersection option of branch swapping
extern int mem_slack_for_sectors;  // per cent of slack for sector re-packing
extern int use_sectsch_priv_buf;   // sectors may use a private buffer
extern int saferedsan;             // sectors leave out a Sankoff character by the exact test only

// A slave is running a sector for its master.
bool slave_in_sector();

// ---- Entries -------------------------------------------------------------------------------
void pack_data(int keep_settings, int no_tree_renumbering);
void pack_data_and_trees();
void mark_uninformative_states();
int sankoff_uniform_cost(int character);
// Writes the rows and slot records once the classes and word counts are settled.
void pack_matrix(int show_progress);
// The binary codes of a character into con_cha; returns the number of binary fields.
int cstree_codes_all(uint32_t present, int character, int fields);
void alloc_search_buffers();
void alloc_sector_buffers();
// Re-packs the constraints over the packed taxa and sets the flags (engine/packed_constraints.h
// has the rest); nothing unless constraints are enforced (do_constraints) and defined
// (consttag). Ends the command on the errors of the checks.
void setup_search_constraints_pack();
// Bytes the private sector buffer of n records takes, and the size it may have given the free
// and used bytes of the arena (0: none).
uint64_t sector_buffer_bytes(uint64_t n, uint64_t cells);
int sector_buffer_records(uint64_t free_bytes, uint64_t used_bytes, int taxa, uint64_t cells);
// Node-cluster count for the cluster size and taxa (lowers clustersize as the search does).
int cluster_count(int& cluster_size, int taxa, int nodes, int in_recursion);

// The field of a slot in a row, read back (for checks and the unpacked passes).
uint32_t packed_field(const uint32_t* row, int slot);
// The class of a slot.
int slot_class(int slot);

// ---- Search work arrays (sizes fixed here, contents owned by the swappers) -------------
extern int32_t *sectree, *wholetree, *cladsz, *rootlist, *deslist, *reoplist, *tnodsize,
    *bufnodsize, *distoroot, *tmptbuf, *sectonod, *nodtosect, *tbuf_ratss, *buf_pinfij,
    *nodzx32bits, *nodsuprt, *tmpsuprt, *xrandseq, *isinclu, *buf_isinclu, *nodzin, *old_isinclu,
    *nuclulist, *onclip_lendiff, *contclip_lendiff, *fuse_steps_a, *fuse_steps_b;
extern uint64_t* nodzx64bits;
extern node_sets_rec* pemsect;
extern double *onclip_fitdiff, *contclip_fitdiff, *contfuse_steps_a, *contfuse_steps_b;
// Under implied weights the clip fit differences are also the base fits of weighting sets.
inline double*& xdovodu_basfit = onclip_fitdiff;
inline double*& xdovodu_contbasfit = contclip_fitdiff;
extern double *xdovodu_nufit, *xdovodu_contnufit;
// Asymmetric Sankoff costs: per-node look-down and look-up costs, the clipped clade list,
// and with implied weights or tracked individual costs the per-character rows.
extern int32_t *cliclalist, *lookdn_cost, *lookup_cost;
extern double *root_change_cost, *cluster_root_change_cost;
extern int32_t *presplitsteps, *true_diffp, *numpistbas;
extern double* true_fitdiffp;
extern int32_t **numpistclust, **lookdn_indcost, **lookup_indcost;
// The per-Sankoff-character counts the evaluators read for asymmetric slots (numpistbas, or
// a cluster's row of numpistclust while the swappers reroot a clip).
extern int32_t* numpist;
extern int32_t **fuse_indsteps_a, **fuse_indsteps_b;
// The same per node and complex of linked characters (implied weighting).
extern int32_t **nucfuse_indsteps_a, **nucfuse_indsteps_b;
extern int maxclustnum;
extern int disable_tfusing;
// Intersection option: per node a bit per word that is entirely missing, and per word the
// division skip marks (64-bit elements, indexed by word number).
extern int onlymissmat_size;
extern uint32_t** onlymissmat;
extern uint64_t* onlymiss_skip_division;
extern uint64_t onlymiss_skip_division_size;
extern int numasym16, numasym32;
inline int& asym_numasym16 = numasym16;
inline int& asym_numasym32 = numasym32;
extern int32_t *asymlist16, *asymlist32;
extern int32_t **contfuse_indsteps_a, **contfuse_indsteps_b;
// Private sector buffer; under implied weights also two rows of alloc_slots counters.
extern int sectsch_priv_bufsize;
extern node_sets_rec* sectsch_priv_buf;
extern int32_t **secsch_bupiste_out, **secsch_bupiste_all;
// Constraints in force for the search.
extern int use_constraints, use_matconstraints, use_treeconstraints;
extern int is_float_constree, cncpos, cncneg, numcpos, numcneg;
// The positive-constraint matrix (2-bit fields, cncpos words per row, sets [0] and [2] of
// internal nodes) and its step counters, 16 per word.
extern node_sets_rec* cpempos;
extern int32_t* cpossteps;

}  // namespace zem
