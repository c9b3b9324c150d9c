// Weighting sets and constant-weight characters of extended implied weighting: the user's
// definitions, their matching to the packed sets that scoring uses, the concavities of
// characters and sets (the missing-entry model), and the set fit. No command parsing here.
#pragma once
#include <cstdint>

namespace zem {

// Compacts the user's set numbers (sets without members disappear) in the order of their old
// numbers; with landmark characters, mixed sets are split and discrete sets come first.
void renumber_weighting_sets();
// The same, only when the data were read with implied weighting on and outside sectors.
void renumber_sets_when_allowed();
// Gives the landmark members of every set that also holds discrete characters a set of their
// own (a warning the first time in the run).
void split_mixed_sets();
// xdovodu_matchsets and xdovodu_numpacksets: every set with an active member of non-zero
// weight gets the next packed number, in set order.
void match_weighting_sets();
// Prints the constant-weight characters and the sets as "xvodu" commands.
void write_weighting_sets();

// The missing-entry model: characters and sets with many missing entries get a lower
// concavity (their observed homoplasy is extrapolated to the missing entries). Does nothing
// when multik_missfactor is 0.
void set_extended_iw_concavities();
// The concavity whose relative step costs match those of k with the step axis scaled by s.
double concavity_for_weight_ratio(double k, double s);
// The mean per cent mismatch of those relative costs for a trial concavity.
double weight_ratio_mismatch(double k_try, double k, double s);
// Without the missing-entry model: all active members of a packed set must share one
// concavity, which becomes the set's.
void check_set_concavity();
// Under a user weighting function: each packed set's own fit table by summed homoplasy.
void extrapolate_sets();
// Warnings before scoring when no active character has a variable weight.
void check_constant_weight();
// The set preparation of a full optimization (called while the binary-coded matrix is built,
// after its fields are counted) or, with for_search, of the packing for a search: packed
// sets, their sizes and largest homoplasy, xdovodu_isinset_true, and the concavities; for a
// search also each set's base value from its constant characters.
void prepare_weighting_sets(int for_search);
// The per-field entries (constant-weight flags, fit tables) once the fields are laid out,
// and the per-character tables and factors of several concavities.
void prepare_weighting_fields();

// The fit of h extra steps of character c from its own table (several concavities), which
// holds the number of entries prepare_weighting_fields found; past them, the formula.
double own_table_fit(int c, const double* table, int64_t h);

// Before a tree is scored: every packed set's homoplasy starts from its base value (the whole
// data set's, or the reduced data's inside sectors).
void xvodu_select_set_values();
// Adds a character's (weighted) homoplasy to a packed set, remembering the character's part.
void add_set_homoplasy(int character, int set, double amount);
// The summed fit of the packed sets from their summed homoplasy; stores each set's fit.
double packed_sets_fit();
// The same, also giving each member its share of its set's fit and gives each member its share of
// it (in its score), in proportion to its part of the set's homoplasy.
double xvodu_sets_fit();
// The fit of a set of summed weight n and summed homoplasy h (several concavities: k and the
// factor are the set's).
double set_fit_value(double n, double h, double k, double kfactor, bool own_concavity);

}  // namespace zem
