// Character complexes named by their characters: a superordinate ("sup_B", or "sub_A_sup_B")
// records whether a structure is absent or present and its subordinates ("sub_B...") describe
// it. "smatrix &" recodes every complex into one Sankoff character (or, with links allowed,
// into links) and "smatrix |" sets converted characters back.
#pragma once

namespace zem {

// The gain rule for additive and Sankoff subordinates: 1 by default, 0 after the option "<".
extern int addasbin;

// "smatrix &" [+ | - | <] ;   the form's options are read here.
void convert_complexes();
// "smatrix |" ;   the argument is not used.
void restore_complexes(int unused);
// The links form of "&" (links allowed for more than one superordinate).
void complexes_to_links();

// 1 when character x qualifies as a superordinate (states named absent and present); ends the
// command on costs it cannot convert and on three or more states.
int check_superordinate(int x);
// 1 when s is a subordinate of x, whose base starts four characters after `offset` in its
// name; first every state of s below its state count must be named.
int sub_name_matches_sup(int x, int s, int offset);
// Ends the command when s or its states have a "/" in their names, or s is scored in a taxon
// where x is not scored as present.
void check_concordance(int x, int s);
// For every character with state names (only inactive ones when inactive_only is set): the
// state count becomes the highest state present plus one, and the name of the state after it
// is dropped.
void refresh_state_counts(int inactive_only);

}  // namespace zem
