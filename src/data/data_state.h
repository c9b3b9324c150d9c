// The data set as every layer reads it: its dimensions, matrix, names, character records,
// groups and scope marks. Declarations only; data/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern int celldim;
extern uint32_t MISSING;
extern int maxstate;
extern int nblocks;
extern unsigned char defstepmat[128];
extern int hidden_chars;
extern int check_only_active_taxa;
extern char dataname[160];
extern int nt, nc;          // taxa and characters of the data set
extern int32_t ccodetag;    // minimum and maximum steps are up to date
extern char** blockname;    // names of the blocks, entry 0 "all"; null when none
extern char** charnames;    // names of the characters; null when none
extern char* hicname;       // the end of the character-name store, under cnamestag
extern char*** statenames;  // names of the states of each character; null when none
extern char** taxname;      // names of the taxa; null until data are read
extern int nodz;            // nodes of a tree: 2 nt - 1
extern int root;            // 2 nt - 2
extern int ntax, realnt, realntax;
extern uint32_t INAPPSET;  // every state but the highest: not observed
// Three views of the same rows, one per cell width (celldim 1, 2 or 4).
extern uint8_t** matrix1;
extern uint16_t** matrix;
extern uint32_t** matrix4;
extern uint8_t* ancstates1;
extern uint16_t* ancstates;
extern uint32_t* ancstates4;
extern uint8_t* taxact;  // 1 active, 0 inactive
extern uint8_t* taxisperm;
extern int datisperm;
extern int data_type;   // of the next matrix: 1 num, 2 dna, 4 prot, 8 cont, 16 landmark
extern int types_read;  // kinds of characters in the data set (same bits)
extern double*
    cont_scale_back;  // per leading continuous character: factor, shift, log factor, log offset
extern int cont_scale_back_chars;  // characters cont_scale_back has entries for
extern int allow_sankoff;
extern unsigned char use_charnames;  // character lists show names instead of numbers
extern int num_continuous_chars;     // the continuous characters that precede all others

// The settings and statistics of one character (working memory only, never written as bytes).
struct char_code_rec {
    uint32_t states_present;
    uint32_t informative_states;
    uint32_t least_cost;
    int32_t max_steps;
    uint32_t polymorphic;
    int32_t min_steps;
    uint32_t weight;
    uint32_t saved_weight;  // the weight before packing scaled it
    uint32_t user_min;
    uint32_t scored_steps;
    double score;
    double real_steps;
    double cont_min;
    double cont_max;
    uint32_t num_states;
    uint32_t state_span;
    uint8_t type;  // 1 discrete, 2 nucleotide, 4 protein, 8 continuous, 16 landmark
    uint8_t continuous;
    uint8_t active;
    uint8_t additive;
    uint8_t sankoff;
    uint8_t state_tree;
    uint8_t asymmetric;
    uint8_t variable;
    uint8_t ancestral;
    uint8_t two_state;
    uint8_t stale;
    uint8_t permuted;
    uint32_t internal_steps;
    // [0] coded: optimized in the binary-coded field block; [1] uninformative: fewer than two
    // states present. Both written by prepare_binary_matrix.
    uint8_t fit_flags[2];
    uint32_t block;
    int32_t* costs;  // maxstate rows of maxstate costs, when Sankoff characters are allowed
};
extern char_code_rec* charcodes;  // one record per character; null until data are read
extern char_code_rec* oldccodes;  // the copy kept by "ckeep"

// The reader's write cursors into the row being read, one per cell width.
extern uint8_t* cell1;
extern uint16_t* cell2;
extern uint32_t* cell4;

// Groups of taxa and characters: one word per item, bit g set when the item is in group g;
// NUM_GROUPS names each (rows of Namesize bytes) and the masks of the defined groups.
constexpr int NUM_GROUPS = 32;
extern uint32_t* taxgroup;
extern uint32_t* chargroup;
extern char** taxgroupname;
extern char** chargroupname;
extern uint32_t taxgroupdef, chargroupdef;
// Scope-list marks kept with the data set: nodz entries for taxa, nc for characters.
extern int32_t* taxscopelist;
extern int32_t* charscopelist;

extern int32_t* uninf_states;          // nc words
extern int reading_a_new_data_set;     // set while alloc_data_arrays builds a new data set
extern int display_in_original_scale;  // continuous values listed in the scale typed
extern int user_maxstate;              // user maximum states of Sankoff characters in force
extern int32_t sanktag;                // lock tag of the step-matrix data
extern int have_block_names;           // the blocks of the data set are named
}  // namespace zem
