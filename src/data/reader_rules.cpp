// What every matrix reader (native, NEXUS, FASTA) does alike: the taxon-name rules ("+", "/"
// and "-" become "_", a name is cut to Namesize - 1 characters, one warning per file for each
// change) and the refusal of a symbol that stands for no state. Prints only those warnings.
#include "data/data.h"
#include "data/readers.h"
#include "interp/args.h"
#include "interp/errors.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

static bool name_symbol_to_underscore(char c) { return c == '+' || c == '/' || c == '-'; }

void taxon_name_rules::note_symbols(const char* name) {
    for (const char* p = name; *p; ++p)
        if (name_symbol_to_underscore(*p) && changed.find(*p) == std::string::npos)
            changed.push_back(*p);
}

void taxon_name_rules::apply(std::string& name) {
    note_symbols(name.c_str());
    for (char& ch : name)
        if (name_symbol_to_underscore(ch)) ch = '_';
    if (static_cast<int>(name.size()) >= Namesize) {
        name.resize(static_cast<size_t>(Namesize - 1));
        cut = true;
    }
}

void taxon_name_rules::apply(char* name) {
    note_symbols(name);
    for (char* p = name; *p; ++p)
        if (name_symbol_to_underscore(*p)) *p = '_';
    if (static_cast<int>(std::strlen(name)) >= Namesize) {
        name[Namesize - 1] = 0;
        cut = true;
    }
}

void taxon_name_rules::warn() const {
    if (!changed.empty()) {
        // "Symbol '-' ...", or "Symbols '+', '/' and '-' ..." naming each one met
        std::string text = changed.size() == 1 ? "Symbol " : "Symbols ";
        for (size_t i = 0; i < changed.size(); ++i) {
            if (i > 0) text += i + 1 == changed.size() ? " and " : ", ";
            text += '\'';
            text += changed[i];
            text += '\'';
        }
        text += " in taxon names will be changed to '_' (=underscore).";
        warn_user(text.c_str());
    }
    if (cut)
        warn_printf("Taxon names with more than %i characters will be truncated", Namesize - 1);
}

// A letter that the data type in force does not read, but nucleotide or protein data would:
// how to read the file as such.
static std::string sequence_type_fix(int symbol, bool nexus) {
    int c = std::tolower(symbol);
    if (!std::isalpha(c)) return "";
    const bool base = std::strchr("acgturykmswbdhvn", c) != nullptr;
    const bool residue = std::strchr("acdefghiklmnpqrstvwyubzx", c) != nullptr;
    const bool sequences = data_type == 2 || data_type == 4;
    if (base && !sequences)
        return nexus ? "; for DNA, give \"datatype=dna\" in the FORMAT statement "
                       "(\"datatype=protein\" for proteins)"
                     : "; for DNA, give \"nstates dna;\" before reading the data "
                       "(\"nstates prot;\" for proteins)";
    if (residue && data_type != 4)
        return nexus ? "; for proteins, give \"datatype=protein\" in the FORMAT statement"
                     : "; for proteins, give \"nstates prot;\" before reading the data";
    return "";
}

void alien_symbol(int taxon, const char* name, int ch, int block, int symbol, bool nexus) {
    char where[64] = "";
    if (block > 0) std::snprintf(where, sizeof where, " (block %i)", block);
    std::string fix = sequence_type_fix(symbol, nexus);
    error_printf("Found alien symbol for taxon %i (%s), char. %i%s: '%c'%s", taxon, name, ch, where,
                 symbol, fix.c_str());
}

std::string cleaned_taxon_name(std::string name) {
    for (char& ch : name)
        if (name_symbol_to_underscore(ch)) ch = '_';
    return name;
}

}  // namespace zem
