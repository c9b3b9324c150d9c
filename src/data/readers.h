// Readers of foreign files that "procedure" hands over to: NEXUS (data/nexus_reader.cpp),
// FASTA (data/fasta.cpp) and Newick tree files (trees/newick.cpp).
#pragma once
#include <string>

namespace zem {

// The names of one matrix file as every reader stores them: each "+", "/" and "-" becomes
// "_" and a name of Namesize characters or more is cut to Namesize - 1. apply changes one name
// silently and notes what it changed; warn then gives one warning per kind of change for the
// whole file, naming every symbol changed.
struct taxon_name_rules {
    std::string changed;  // the symbols changed, in the order first met
    bool cut = false;
    void apply(std::string& name);
    void apply(char* name);
    void note_symbols(const char* name);
    void warn() const;
};
// Refuses a symbol that stands for no state: "Found alien symbol for taxon T (NAME), char. C:
// 'S'", taxa and characters counted from 0, with " (block B)" after the character when block
// is above 0. When the symbol is a letter of nucleotide or protein data that the data type in
// force does not read, the message ends with how to read the data so: "nstates" before a
// native or FASTA matrix, the FORMAT statement's DATATYPE in a NEXUS file (nexus).
[[noreturn]] void alien_symbol(int taxon, const char* name, int ch, int block, int symbol,
                               bool nexus);
// The symbol change alone, silent: the form under which a name of a tree or a translation
// table finds the taxon read from the same file.
std::string cleaned_taxon_name(std::string name);

void read_fasta_file(int mode);
void read_newick_treefile();
void read_nexus_file();

}  // namespace zem
