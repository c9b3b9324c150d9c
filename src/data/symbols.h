// State symbols and cell text: the symbol of each state of discrete, nucleotide and protein
// characters, and the text of a cell for listings and for the matrix writer. Only writes;
// reading symbols into state sets is the matrix reader's business.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zem {

extern char state_mask[32]; // discrete: "0123456789ABCDEFGHIJKLMNOPQRSTUV"
extern char dna_mask[32];   // nucleotides: "AGCT-", the rest unused
extern char prot_mask[32];  // proteins: "ACDEFGHIKLMNPQRSTVWY", then "U" and "-"
// Set by the matrix writer around the cell text of a cell it writes; changes only the
// continuous forms of state_text.
extern int outing_data;

// The least buffer state_text needs for discrete cells: "[-]", 32 symbols and the NUL.
constexpr size_t STATE_TEXT_MIN = 36;
// Enough for any continuous range in the original scale (two numbers of up to 511 bytes).
constexpr size_t CONT_TEXT_MAX = 1040;

// Fills the symbol tables of the kinds of data set in types_read (1, 2 and 4).
void init_state_symbols();
// "Char. N", or the character's name and "(N)" when names are in use.
void print_char_name_or_number(int c);
// Prints the text of the cell of character c in row t; no line end.
void writestates(int c, int t);
// Writes the short text of the cell value into out (size bytes, NUL-terminated, never more);
// prints nothing.
void state_text(int c, uint32_t cell, char* out, size_t size);
// The symbols of the states in a discrete cell ("[-]" first for an inapplicable member of a
// complex), into out of size bytes.
void state_symbols(int c, uint32_t cell, char* out, size_t size);
// The cell of character c in row t, read through the view of the cell width.
uint32_t cell_of(int c, int t);
// Character c belongs to a complex, so the top bit of its cells means "inapplicable".
int is_complex_member(int c);
// The name of state s of character c, or null (no names, or none given for s).
const char* state_name_or_null(int c, int s);

} // namespace zem
