// The native matrix writer: turns the data set back into "xread" text through the output path.
// Reached from "xread" with "*", "!", "-", ":" or "[" and from the dataset comparison.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zem {

// Settings the writer gives its block writer for one call.
extern int save_column_width;      // 0 none; else every cell is blank-filled to this width
extern uint8_t* save_a_taxon_list; // 1 per row to write; null for all
extern uint8_t* save_a_char_list;  // 1 per character to write; null for all
extern uint8_t* save_a_point_list; // 1 per landmark point to write; null for all
extern int referencetreeis;        // tree whose internal nodes may be listed, -1 none
extern const char* outblocknam;    // name written into every block header, or null
// Per nucleotide base set 0 to 15 (bit 0 A, 1 G, 2 C, 3 T), the letter written for it.
extern char antidnamask[16];

// The cell text buffer of the writer holds any cell, continuous ranges in the original scale
// included.
constexpr size_t WRITER_CELL_SIZE = 1040;

// Writes the data set in mode "*", "-", "[", "!", ":" or "$"; blockname (may be null) goes into
// every block header. Reads the writer's own options from the command input.
void write_matrix(int mode, const char* blockname);
// One block of the characters first to end - 1 (type 1, 2, 4 or 8); order is the random order
// of the characters when mangling, else null. Characters written are appended to `written`
// (when not null) and counted in *nwritten.
void write_block(int type, int first, int end, int mode, const int* order, int mangle, int rows,
                 int* written, int* nwritten);
// The text of one continuous cell as written in a matrix, into out of size bytes.
void cont_cell_text(int c, uint32_t cell, char* out, size_t size);
// Rebuilds antidnamask and fills all three state-symbol tables.
void build_dna_symbol_table();

} // namespace zem
