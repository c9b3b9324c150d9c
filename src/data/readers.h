// Readers of foreign files that "procedure" hands over to.
#pragma once

namespace zem {

void read_fasta_file(int mode);
void read_newick_treefile();
void read_nexus_file();

}  // namespace zem
