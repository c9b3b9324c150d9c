// The tree buffer's settings and counts as the interpreter sees them.
#pragma once
#include <cstdio>

namespace zem {

extern int trees_in_mem;
extern int maxtrees;
extern int num_treegroups;
extern int treegroupcells;
extern int autotreegroups;
extern int nextautotreegroup;
extern int outgroup;
extern unsigned char send_to_base;
extern FILE* treefile;
extern int tsavemode;

}  // namespace zem
