// The settings of the parenthetical writers of exported files (trees/newick_write.h) as the
// writers of the data room set them: the stream, the tree and the tag form. Declarations only.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zem {

extern FILE* nexusfile;        // the stream the writers write to
extern const int32_t* ttosav;  // the tree write_tree writes; its root entry holds the node count
extern char nex_tag_char;      // ' ', or ':' when tags are written as branch lengths

}  // namespace zem
