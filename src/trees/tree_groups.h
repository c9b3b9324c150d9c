// Tree groups: automatic groups for the results of reads, searches and consensuses, the
// removal of groups, and the command "tgroup". The group data live with the tree buffer
// (trees/treebuf.h).
#pragma once
#include <cstdint>

namespace zem {

// Names group g after the text, cut to Namesize - 1 characters ("Group_%i" when empty).
void set_tree_group_name(int g, const char* name);
// When automatic groups are on: names group nextautotreegroup after the name, makes trees
// first .. end - 1 members of it and of no other group, defines it and moves on to the next
// automatic group. Refused while resampling.
void auto_tree_group(const char* name, int first, int end);
// Takes every stored tree out of each defined group named exactly "Model_tree".
void clear_model_tree_group();
// Reads the list of groups after "tgroup -" and undefines them: defs and names are the group
// definitions and names, sets the n items' group sets.
void undefine_tree_groups(uint32_t* defs, char** names, int n, uint32_t** sets);

// tgroup [; | * | / | auto | noauto | +N | -L | =N (name) selectors ...] ;
void cmd_tgroup();

}  // namespace zem
