// Tree buffer settings; the buffer itself comes with the tree commands.
#include "trees/treebuf.h"

namespace zem {

int trees_in_mem = 0;
int maxtrees = 100;
int num_treegroups = 32;
int treegroupcells = 1;
int autotreegroups = 1;
int nextautotreegroup = 0;
int outgroup = 0;
unsigned char send_to_base = 0;
FILE* treefile = nullptr;
int tsavemode = 0;

}  // namespace zem
