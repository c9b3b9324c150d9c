// FASTA files: the reader behind "procedure &" and the writer "export" uses.
// Nothing here reads or writes any other format.
#pragma once
#include <cstdio>

namespace zem {

// Reads the FASTA file that is the current input source into a new data set; length is the
// fixed sequence length given in the command (0: none).
void read_fasta_file(int length);
// Writes the active taxa and characters as FASTA; mode 1 writes gap cells as "-", any other
// mode leaves them out.
void write_fasta(FILE* stream, int mode);

}  // namespace zem
