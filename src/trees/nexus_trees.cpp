// The TREES block of a NEXUS file: TRANSLATE tables and TREE statements read into the tree
// buffer of the data in memory, through the tree parser shared with Newick files. Reads only
// through the NEXUS reader's lexer (data/nexus_reader.h).
#include "trees/nexus_trees.h"
#include "data/data.h"
#include "data/nexus_reader.h"
#include "data/readers.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "trees/newick.h"
#include "trees/newick_write.h"
#include "trees/tree_groups.h"
#include "trees/treebuf.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

using namespace nexus;

void unread_char(int c) { unread(c); }

const tree_reader nexus_source{raw, unread_char, true};

// translate: "K name" entries separated by ",", up to ";".
void read_nexus_translate(std::vector<int>& transtable) {
    for (;;) {
        int c = peek();
        if (c == ';' || c == 0) {
            raw();
            return;
        }
        if (c == ',') {
            raw();
            continue;
        }
        long long k = -1;
        if (c >= '0' && c <= '9') {
            k = 0;
            for (c = raw(); c >= '0' && c <= '9'; c = raw())
                if (k < 1000000000) k = 10 * k + (c - '0');
            unread(c);
        }
        if (k < 1 || k > nt) {
            char text[80];
            std::snprintf(text, sizeof text, "no taxon number %lli", k);
            nexus::error(text);
        }
        std::string name = read_token();
        if (name.empty()) nexus::error("expected taxon name in translation table");
        if (static_cast<int>(name.size()) >= Namesize)
            name.resize(static_cast<size_t>(Namesize - 1));
        int taxon = -1;
        for (int t = 0; t < nt && taxon < 0; ++t)
            if (name == taxname[t]) taxon = t;
        // the matrix of the same file may have stored the name with "_" for "+", "/" and "-"
        std::string cleaned = cleaned_taxon_name(name);
        for (int t = 0; t < nt && taxon < 0; ++t)
            if (cleaned == taxname[t]) taxon = t;
        // "export" writes taxon t as number t + 1, its name cut to the output length when
        // "taxname [N" asks (which can leave several taxa one name): the taxon of that number
        // is meant when its name begins with the one given
        if (taxon < 0 && std::strncmp(taxname[k - 1], name.c_str(), name.size()) == 0)
            taxon = static_cast<int>(k - 1);
        if (taxon < 0) {
            std::string text = "unrecognized name in translation table (" + name + ")";
            nexus::error(text.c_str());
        }
        transtable[static_cast<size_t>(k)] = taxon;
    }
}

// tree NAME = (...); the name and any rooting comment are dropped.
void read_nexus_tree(const std::vector<int>& transtable, int first) {
    if (trees_in_mem >= maxtrees) tree_file_full(trees_in_mem - first);
    expect_equals("after tree name");
    peek();
    read_tree(nexus_source, transtable.data());
}

}  // namespace

void read_nexus_trees_block() {
    require_data("reading trees");
    std::vector<int> transtable(static_cast<size_t>(nt) + 1);
    for (int k = 1; k <= nt; ++k) transtable[static_cast<size_t>(k)] = k - 1;
    ignore_quotes = 1;
    int first = trees_in_mem;
    std::string w;
    bool quoted;
    while (next_block_word(&w, &quoted)) {
        std::string word = quoted ? std::string() : lower(w);
        if (word == "translate")
            read_nexus_translate(transtable);
        else if (word == "tree")
            read_nexus_tree(transtable, first);
        else
            skip_statement();
    }
    ignore_quotes = 0;
    int count = trees_in_mem - first;
    char text[120];
    std::snprintf(text, sizeof text, "Read %i trees (%i-%i) from NEXUS file", count, first,
                  trees_in_mem - 1);
    print_strings(text);
    print_newline();
    if (count) {
        auto_tree_group(path_basename(input_name()), first, trees_in_mem);
    }
}

}  // namespace zem
