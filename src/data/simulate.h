// Data simulated on a tree: characters of the loaded data overwritten with states evolved along
// a stored tree or the tag tree ("xread <", "xread >", "xread &"), the generator that also
// builds the matrices of "xread +", and the random matrices of "xread /". Every draw comes from
// rand() after seed_random, in a fixed order, so a seed reproduces the data.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// One branch length per node of the tag tree, read from its tag texts ("!" forms).
extern double* stored_blens;

// xread < tree a [- b] S [characters] ;   one branch length per character, drawn from a..b
void generate_by_lengths();
// xread > tree P S [characters] ;  xread > ! S [characters] ;   a stasis probability per branch
// (P in per cent; 0 draws random branch lengths) or the tag tree's branch lengths
void generate_by_stasis();
// xread & [(lambda)] tree S [characters] ;   a number of changes per character drawn from an
// exponential distribution
void generate_exp_changes();

// Evolves the selected characters (all when selected is null: one byte per character) on the
// tree (an ancestor vector without collapse marks) with S states. stasis: above 0 the
// probability of stasis in units of 1/10,000; 0 random branch lengths; negative the branch
// lengths of stored_blens. Names the taxa TAX0, TAX1, ...
void evolve_on_tree(const int32_t* anc, int states, int stasis, const uint8_t* selected);
// The same with one branch length per character, drawn between a and b (either order).
void evolve_range_lengths(const int32_t* anc, int states, const uint8_t* selected, double a,
                          double b);
// out[i] = 30,000 times the probability of at most i + 1 changes, change count i + 1 weighing
// lambda / e^(i lambda); out[n - 1] is 30,000.
void exp_state_cumprobs(double* out, int n, double lambda);

// Ends the command when "TAX%i" of every taxon would not fit a name of Namesize bytes.
void check_generated_names();
// "xread /": the checks of a random matrix of S states (made before the loaded data set
// goes), and its cells and names (the data set allocated).
void check_random_matrix(int states);
void fill_random_matrix(int states);

// "xread + tree [P] nc S [title]" around the matrix reader: read_tree_matrix_request reads
// everything up to the title and keeps a copy of the tree, refusing before the old data are
// touched; the reader then builds a data set of `chars` characters in cells of `cell_width`
// bytes, fill_tree_matrix fills it, and finish_tree_matrix stores the model tree once the new
// tree buffer exists.
struct tree_matrix_request {
    std::vector<int32_t> tree;  // the model tree, nodz entries without collapse marks
    std::vector<double> blens;  // with "!": the branch lengths of the tag tree's nodes
    bool tags = false;          // "!": the tag tree and its branch lengths
    int stasis = 0;             // 100 P truncated (0 random branch lengths), or -1 with "!"
    double percent = 0;         // P
    int chars = 0, states = 2, cell_width = 1;
};
void read_tree_matrix_request(tree_matrix_request& r);
void fill_tree_matrix(tree_matrix_request& r);
// "Data (jukes-cantor)" or "Data, p(stasis)=%.2f" into the buffer.
void tree_matrix_dataname(const tree_matrix_request& r, char* out, int size);
void finish_tree_matrix(const tree_matrix_request& r);

}  // namespace zem
