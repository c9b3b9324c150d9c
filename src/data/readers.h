// Readers of foreign files that "procedure" hands over to: NEXUS (data/nexus_reader.cpp),
// FASTA (data/fasta.cpp) and Newick tree files (trees/newick.cpp).
#pragma once

namespace zem {

void read_fasta_file(int mode);
void read_newick_treefile();
void read_nexus_file();

}  // namespace zem
