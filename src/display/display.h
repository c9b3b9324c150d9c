// Tree display settings and the SVG file closed at exit.
#pragma once
#include <cstdint>
#include <string>

namespace zem {

extern unsigned char nakedtree;
extern int narrow_tree;
extern unsigned char linux_trees;  // plain characters instead of line-drawing ones
// Ends every open SVG document; the name of one not all written, or an empty text.
std::string close_svg_file_at_exit();
// Per node a label of 2 x Namesize bytes; commands that print temporary labels swap it.
extern char** nodmsg;
// The ancestor vector of the tree "tplot" is drawing, for print_group_members.
extern int32_t* plotted_tree;

// The taxon's name as written in outputs (a buffer valid until the next call).
const char* taxon_name_out(int t);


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
extern int txtdatin;               // tree tags exist
extern int recalctree;             // the stored trees changed since the tag tree was shown
extern int maxtxtsz;               // bytes of one tag text
extern int defined_ref;            // "xcomp" defined a reference tree
extern double* ref_steps;          // nc doubles each
extern double* ref_fit;
void alloc_shrink_nodes();
void alloc_tree_tags();
// Per node (nodz entries) the shrink record the node shows in drawings, or -1.
extern int32_t* shrinkthenod;
// While tags are connected, drawings hand their tree and labels to the tag store instead: the
// first tree becomes the tag tree, later ones add their labels group by group.
int copy_labels_to_tags(const int32_t* tree);
// Placement of multi-line tags in SVG drawings (0 to 3).
extern int32_t multitag_position;
// No tags defined, every text empty.
void clear_tree_tags();
// Appends text to the node's tag after the separator in force (ends the command when full).
void append_tag_text(int node, const char* text);
// The subtree of a node of the tag tree in parenthetical form, children by number.
void print_tag_tree(int node);
// Whether the present nodes of tree carry labels (nodmsg), or tags (multi-line only), of
// different numbers of lines.
int labels_differ_in_line_count(const int32_t* tree);
int tags_differ_in_line_count(const int32_t* tree);
// ttags [options] ;
void cmd_ttags();
// lmbox FILE TREE CHAR [options] [= nodes] ;
void cmd_lmbox();
// The help text of "barplot", printed under its title by the help printer.
void barplot_help();
// barplot open|close|plot|usmax|usmin|font|title|reset|legend|divide|graph|heatmap ... ;
void cmd_barplot();
}  // namespace zem
