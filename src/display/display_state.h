// The display state other layers read and set: drawing switches, node labels, shrink groups,
// tree tags and the reference tree. Declarations only; display/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern unsigned char nakedtree;
extern int narrow_tree;
extern unsigned char linux_trees;  // plain characters instead of line-drawing ones
// Per node a label of 2 x Namesize bytes; commands that print temporary labels swap it.
extern char** nodmsg;
// The ancestor vector of the tree "tplot" is drawing, for print_group_members.
extern int32_t* plotted_tree;
// Read with every new data set (alloc_data_arrays).
struct shrink_group_rec {
    uint32_t* taxa;  // (nt + 31) / 32 words
    char* name;      // Namesize bytes
    int32_t size;
    int32_t on;
    int32_t defined;
};
extern int32_t allow_shrinkings;  // 0 no; 1 records exist; 2 made at the next data set
extern shrink_group_rec* tshrink;
extern int have_some_shrinks;
extern int nexshrink;
extern int txtdatin;       // tree tags exist
extern int recalctree;     // the stored trees changed since the tag tree was shown
extern int maxtxtsz;       // bytes of one tag text
extern int defined_ref;    // "xcomp" defined a reference tree
extern double* ref_steps;  // nc doubles each
extern double* ref_fit;
// Per node (nodz entries) the shrink record the node shows in drawings, or -1.
extern int32_t* shrinkthenod;
// Placement of multi-line tags in SVG drawings (0 to 3).
extern int32_t multitag_position;
// The title of the next tree drawing (display/text_tree.h).
extern char treetitle[256];
}  // namespace zem
