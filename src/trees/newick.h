// Parenthetical trees read into the tree buffer: Newick tree files ("procedure [") and the
// trees of a NEXUS TREES block share one tree parser and one taxon-name reader. Nothing here
// writes trees.
#pragma once

namespace zem {

// Where the tree parser takes its characters from. get returns 0 at the end of the source;
// unget gives back the character get returned last (one at a time). In NEXUS mode "[...]" is a
// comment wherever blanks may stand; in Newick mode a "[" after a node opens a bracketed
// label.
struct tree_reader {
    int (*get)();
    void (*unget)(int c);
    bool nexus;
};

// Reads every tree of the file named in cmdname into the tree buffer.
void read_newick_treefile();
// The number of node labels stored while the last Newick file was read.
extern int newick_read_tags;

// A taxon name inside a tree, plain or between single quotes (a blank inside becoming "_", a
// doubled quote one quote); returns the taxon whose stored name it equals, with case.
int read_tree_taxon_name(const tree_reader& in);
// Reads one tree into the next free slot; transtable[k] is the taxon the number k stands for
// (k from 1 to nt). Returns the number of node labels stored with it.
int read_tree(const tree_reader& in, const int* transtable);

}  // namespace zem
