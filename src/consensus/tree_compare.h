// Comparisons of stored trees: the "tcomp" command and its measures (Robinson-Foulds,
// triplet, clustering-information and group-to-group distances, observed success of
// resolution, distortion and symmetric coefficients, triplet-based taxon stability), the
// "rfreqs" command, and the value forms that expressions and scripts read.
#pragma once
#include <cstdint>

namespace zem {

// Selectors the command's marks and the value forms set before a comparison.
extern int abstripdis;  // triplets: 0 rescaled by resolved, 1 by compared, 2 and 3 absolute
extern int abscid;      // clustering information: 1 normalised by two pectinate trees
extern int absrel;      // group-to-group: 1 rescaled by two fully resolved trees
extern int outtax;      // the terminal both trees of a triplet comparison are rooted on

// tcomp ...; (the first character chooses the comparison)
void cmd_tcomp();
// rfreqs [ [T] | (T) | =N ] [trees] [/ taxa] ;
void cmd_rfreqs();

// Two lists of trees and a list of taxa, "N/M/L": empty or absent tree lists are every tree;
// a ";" right after the first list ends them when stop_at_semicolon. first and second get
// one flag per stored tree, taxa (may be null) one per taxon (1 ignored, else 0). Refuses
// lists that select no tree.
void read_two_lists_and_taxa(int8_t* first, int8_t* second, int8_t* taxa, bool stop_at_semicolon);
// The row of one reference tree printed through the float table printer with the break key
// off.
void print_comparison_row(double* row);

// Robinson-Foulds distances (rooted: clades; present: rescaled by the groups present).
double rf_distances(int show, int rooted, int present);
double rf_distance_pair(const int32_t* a, const int32_t* b, const int8_t* ignored, int rooted,
                        int present);
int count_groups_missing(const int32_t* a, const int32_t* b);

// Triplet distances in the mode abstripdis.
double tripdist_report(int show);
int triplet_check(int i, int j);
double triplet_pair(const int32_t* a, const int32_t* b);

// Clustering information distance; n taxa present, all of them in mask.
double cid_two_trees(const int32_t* a, const int32_t* b, const uint32_t* mask, int n);
void cid_to_trees();
double cluster_info_distance();

// Observed success of resolution; report prints one table per reference tree.
double osr_values(int report);

// Distortion (symmetric 0) or symmetric coefficients (isteomax, engine/group_scores.h).
double distortion_coefficients(int show, int symmetric);

// Group-to-group distances in the rescaling absrel.
double group_to_group_pair(const int32_t* a, const int32_t* b, const int8_t* excluded);
double group_to_group_distances(int show);

// PCR values or leaf stability indices of taxa ("tcomp !").
void taxon_triplet_report();

// The value form of a named comparison ("rfdist", "clusdist", "osr", ...) on the option text
// (tree lists and taxa, as the matching "tcomp" option reads them): the selector is set, the
// text becomes the input for the call, nothing is printed and the best value is returned.
// *known (may be null) is cleared for a name that is not a comparison.
double tree_comparison_value(const char* name, const char* options, bool* known);
// The same with the options read from the current input (a named expression); 0 for a name
// that is not a comparison.
double tree_comparison_from_input(const char* name);

}  // namespace zem
