// FASTA files: the reader behind "procedure &" and the writer "export" uses.
// Nothing here reads or writes any other format.
#pragma once
#include <cstdio>

namespace zem {

// Reads the FASTA file that is the current input source into a new data set; length is the
// fixed sequence length given in the command (0: none).
void read_fasta_file(int length);
// Writes the active taxa and characters as FASTA; mode 1 writes gap cells (where gaps are a
// state) as "-", any other mode leaves them out. Missing cells are "?", and so are polymorphic
// cells that no symbol names, after one warning with their number.
void write_fasta(FILE* stream, int mode);

}  // namespace zem
