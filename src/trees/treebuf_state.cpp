// Tree buffer settings; the buffer itself comes with the tree commands.
#include "trees/treebuf.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cstdlib>

namespace zem {

// Holds the tree buffer's shared counts, settings and table pointers at their starting values, and
// hands out stored trees by checked number.
int trees_in_mem = 0;
// Excludes vault slots: "hold 50/10" builds 60 slots and leaves 50 here, and releasing the vault
// adds the 10 back.
int maxtrees = 100;
int num_treegroups = 32;
// One 32-bit word covers the 32 groups: group 31 is bit 31 of word 0.
int treegroupcells = 1;
int autotreegroups = 1;
int nextautotreegroup = 0;
int outgroup = 0;
unsigned char send_to_base = 0;
file_writer treefile;
int tsavemode = 0;
// With a vault of V trees, this points V rows into the slot table.
int32_t** mem_tree = nullptr;
int nodz = 0;
int have_vault = 0;
int max_vault_trees = 0;
int realmaxtrees = 100;
tree_check_rec* treechk = nullptr;
tree_check_rec* treechklist = nullptr;
uint32_t** treegroup = nullptr;
char** treegroupname = nullptr;
uint32_t* treegroupdef = nullptr;
int32_t* treescopelist = nullptr;
int saved_trees = 0;
int taxonomic_outgroup = -1;
int automate_taxonomic_rooting = 0;
int32_t *lef = nullptr, *rig = nullptr, *anx = nullptr, *sis = nullptr, *issupp = nullptr;
int32_t *nodfork = nullptr, *waglist = nullptr, *nodlist = nullptr, *ladd = nullptr;
int32_t *htulist = nullptr, *bufprvtree = nullptr, *taxnum = nullptr, *lineof = nullptr;
int32_t *doat = nullptr, *drawat = nullptr, *branchlen = nullptr, *tmpspace = nullptr;
uint32_t** vault_treegroup = nullptr;
int tread_placed_taxa = 0;

int32_t* get_tree(int n) {
    // With no trees stored, even 0 is refused.
    if (n < 0 || n >= trees_in_mem)
        error_exit("Tree-buffer has", int_to_str(trees_in_mem), "trees");
    return mem_tree[n];
}

char treefilename[160] = "";
}  // namespace zem
