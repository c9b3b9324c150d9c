// Newick tree files: the reader behind "procedure [" (trees into the buffer, node labels into
// the tag store). It reads no other format and writes nothing.
#pragma once

namespace zem {

// Reads every tree of the file named in cmdname into the tree buffer.
void read_newick_treefile();
// The number of node labels stored while the last Newick file was read.
extern int newick_read_tags;

}  // namespace zem
