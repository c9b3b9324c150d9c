// What the display oracles share: the repository's folder, a node named by the taxa below it,
// and a corpus matrix read as phangorn reads it with the oracle's trees after it.
#pragma once
#include "data/data.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <string>
#include <vector>

namespace zem::test {

inline std::string oracle_repo_dir() { return test::repo_dir(); }

// The taxa below a node of a stored tree, as "a,b,c" in increasing order.
inline std::string taxa_below_key(const int32_t* tree, int node) {
    std::string key;
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        int v = t;
        while (v != node && v != nt) v = tree[v];
        if (v == node) key += (key.empty() ? "" : ",") + std::to_string(t);
    }
    return key;
}

// Reads tests/data/corpus/<file> with gaps as missing (a FASTA file with its data type, "dna"
// or "prot"), makes every character non-additive, active and of weight 1, then the commands
// `settings` and the trees (Newick, taxa numbered from 0). The printed text when it failed,
// else empty.
inline std::string read_corpus_with_trees(const std::string& file, const char* fasta_type,
                                          const std::vector<std::string>& trees,
                                          const std::string& settings = "") {
    std::string commands = "nstates nogaps; ";
    const std::string path = oracle_repo_dir() + "/tests/data/corpus/" + file;
    if (fasta_type)
        commands = std::string("nstates ") + fasta_type + "; " + commands + "proc & " + path + ";";
    else
        commands += "proc " + path + ";";
    // A command block after the matrix (MP_analysis.nex) may fail: the matrix stands.
    bool ok;
    std::string printed = run_commands(commands, &ok);
    if (!datonlytag || printed.find("Matrix (") == std::string::npos) return printed + "\n";
    commands = "ccode - ) [ /1 .; " + settings + " tread";
    for (std::string t : trees) {
        std::replace(t.begin(), t.end(), ',', ' ');
        t.erase(std::remove(t.begin(), t.end(), ';'), t.end());
        commands += " " + t + " *";
    }
    commands.back() = ';';
    printed = run_commands(commands, &ok);
    if (!ok || trees_in_mem != static_cast<int>(trees.size())) return printed + "\n";
    return "";
}

}  // namespace zem::test
