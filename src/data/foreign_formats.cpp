// NEXUS, FASTA and Newick files. Until their readers exist, "procedure" refuses them.
#include "data/readers.h"
#include "interp/errors.h"

namespace zem {

void read_fasta_file(int) { error_exit("Sorry, reading FASTA files is not available in this version"); }
void read_newick_treefile() {
    error_exit("Sorry, reading Newick tree files is not available in this version");
}
void read_nexus_file() { error_exit("Sorry, reading NEXUS files is not available in this version"); }

}  // namespace zem
