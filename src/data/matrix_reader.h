// The native matrix reader ("xread") and the reading symbol table that every statement reading
// states through symbols uses.
#pragma once
#include <cstdint>

namespace zem {

// Input character to state set for the current cell width and data type (0: no symbol).
extern uint32_t tmpmask[257];
// For each state, the character whose entry is exactly that state.
extern unsigned char anti_mask[32];
extern int gap_state_warned;  // the warning that gaps are a state is given once a run
extern int read_gaps_as_missing;  // "-" in sequences is any residue (1) or a state (0)
extern int loose_name_matching;   // similar taxon names may be taken as one (per block)
// While a block-format matrix is read: per taxon, the length of its name that matching uses.
extern uint16_t* cut_name_to;

// Sets MISSING and INAPPSET for celldim and builds tmpmask and anti_mask for data_type.
void init_state_masks();

void cmd_xread();
void read_matrix();
// The end of every reader of a new data set, once cells, records and the kept settings are in
// place: minimum and maximum steps, the settings kept for "ckeep", the taxa counts, the data's
// lock, a tree buffer of 100 trees, the lock of both, and the settings of other subsystems
// that depend on the new data.
void lock_new_data_set();
// Gives every character record of a new data set its start values: weight 1, active,
// nonadditive, not Sankoff, stale, block 0, unit costs, and the type given (0 while unknown).
void reset_char_records(uint8_t type);
// Allocates the arrays of a new data set (nt, nc, nodz, celldim set), points the ancestral
// states at taxon 0, drops the names and scale factors of the last data set, and gives the
// records their start values with the type given.
void alloc_new_data_set(uint8_t type);
// The tree buffer of a new data set (100 trees of nodz entries), its groups and scope marks.
void alloc_tree_buffer();
// 0 when the name just read is to be taken as taxon t's, 1 when it is another taxon.
int ask_same_taxon(const char* name, int t);
// For nucleotide and protein data: ties character ch's type to the first symbol read for it.
void check_symbol_kind(int c, int taxon, int ch);
// Turns the real values kept for the first count continuous characters (thousandths, per
// character a row of nt values or null) into stored cells and scale factors.
void rescale_continuous_chars(int count, double* const* lo, double* const* hi);
// Makes the scale table of continuous characters cover the first count characters.
void cover_continuous_scales(int count);

}  // namespace zem
