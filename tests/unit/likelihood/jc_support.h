// What the likelihood tests share: the buffers and the working form of stored tree 0 with every
// character, ready for lengths to be written into blen; and lengths read from a Newick tree,
// keyed by the taxa each branch separates.
#pragma once
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace zem::test {

// Returns the low mark to give the buffers back to (after the packing, which stays).
inline char* jc_buffers_for_tree_0() {
    prepare_optimization();
    char* mark = ram_low_mark();
    lcharlist = nullptr;
    jc_alloc_buffers();
    jc_init_terminals();
    jc_prepare_tree(mem_tree[0], 0);
    return mark;
}

using split_key = std::set<int>;

// A Newick tree with lengths (tips are taxon numbers): the length of each split, keyed by
// the side without taxon 0 (ntax taxa in all).
struct newick_lengths {
    const std::string& text;
    size_t pos = 0;
    std::map<split_key, double> lengths;
    int ntax;

    newick_lengths(const std::string& s, int n) : text(s), ntax(n) { subtree(); }

    split_key canonical(const split_key& below) const {
        if (!below.count(0)) return below;
        split_key other;
        for (int t = 0; t < ntax; ++t)
            if (!below.count(t)) other.insert(t);
        return other;
    }

    split_key subtree() {
        split_key below;
        if (text[pos] == '(') {
            ++pos;
            for (;;) {
                split_key child = subtree();
                below.insert(child.begin(), child.end());
                if (text[pos] == ',') {
                    ++pos;
                    continue;
                }
                ++pos;  // ')'
                break;
            }
        } else {
            size_t end = text.find_first_of(":,);", pos);
            below.insert(std::stoi(text.substr(pos, end - pos)));
            pos = end;
        }
        if (text[pos] == ':') {
            size_t end = text.find_first_of(",);", pos);
            lengths[canonical(below)] = std::strtod(text.c_str() + pos + 1, nullptr);
            pos = end;
        }
        return below;
    }
};

inline split_key node_taxa(const int32_t* tree, int node) {
    split_key s;
    for (int t = 0; t < nt; ++t) {
        int v = t;
        while (v != node && v != nt) v = tree[v];
        if (v == node) s.insert(t);
    }
    return s;
}

}  // namespace zem::test
