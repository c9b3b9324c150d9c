// What the files of the tree side of "dcomp" share among themselves: the work tables of the
// critical-cell searches and of the Bremer differences, and the routines one file calls in
// another.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// The kept active flags of the characters (one byte each).
std::vector<uint8_t> dcomp_active_flags();
void dcomp_restore_active(const std::vector<uint8_t>& active);
// The taxa of the name file (one byte per taxon, 1 left out of the comparisons), or empty.
extern std::vector<int8_t> user_taxelim_list;
// Per taxon 1 when absent from some tree in memory.
extern std::vector<int8_t> unshataxlis;
// Masked copy of tree n of the buffer.
std::vector<int32_t> dcomp_tree_copy(int n);
// Group correspondence of every node of tree to the consensus cons, into nodincons.
void dcomp_match_to_consensus(const int32_t* cons, const int32_t* tree);
// Runs a command text silently through the nested runner.
void dcomp_run_silently(const char* text);

// Critical cells (dcomp_critical.cpp).
void dcomp_critical_cells(int c1, int c2, int32_t* tree, int node, std::vector<uint32_t>& cellstat);
void dcomp_length_critical_search();
void dcomp_prepare_critical_tables();
// The searches try combinations one at a time, without lanes (dcomp_lanes.h): for tests that
// compare both ways.
extern bool dcomp_lanes_off;
// Batches of combinations tried in lanes since the program started (for tests).
extern long dcomp_lane_batches;

// Bremer differences (dcomp_bremer.cpp): the tables, made with the others.
void dcomp_prepare_bremer_tables();
// Empties the Bremer step's tables (a new run starts without them).
void dcomp_clear_bremer_tables();
// The steps of character c by the last down pass (a landmark configuration's score).
double dcomp_char_steps(int c);
// Marks in unshataxlis every taxon absent from some tree of first .. end - 1.
void dcomp_mark_absent(int first, int end);
extern std::vector<int> addtaxlis;
extern std::vector<int8_t> isuniquetax;

// The tag-safe name of a character: at most the larger of 32 and dcomp_trunamesize bytes of
// its name (and never more than 256), less the quotes, with "<", ">" and "&" written "-", "+"
// and "n" (dcomp_fit.cpp).
const char* dcomp_tag_char_name(int c);
// The same made from at most the first 32 bytes of the name (the Bremer table's rows).
const char* dcomp_short_char_name(int c);

}  // namespace zem
