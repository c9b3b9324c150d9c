// Readers of foreign files that "procedure" hands over to: NEXUS (data/nexus_reader.cpp),
// FASTA (data/fasta.cpp) and Newick tree files (trees/newick.cpp).
#pragma once
#include <string>

namespace zem {

// A taxon name of a NEXUS or FASTA matrix as it is stored: each "+", "/" and "-" becomes "_",
// with one warning per file (warned keeps whether it was given).
void clean_taxon_name(std::string& name, bool& warned);
// The same change, silent: the form under which a name of a tree or a translation table
// finds the taxon read from the same file.
std::string cleaned_taxon_name(std::string name);

void read_fasta_file(int mode);
void read_newick_treefile();
void read_nexus_file();

}  // namespace zem
