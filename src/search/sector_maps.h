// The machinery of one sector: its settings, how it is represented while it is analysed (the
// node maps between the whole tree and the sector tree), its extraction from the working tree,
// and the border sets and reduced data it is searched on. No output but print_sector_tree.
#pragma once
#include <cstdint>

namespace zem {

// ---- Settings (start values; the sizes and TBR intervals are set with the search level) ----
extern int ss_type;  // 1 random, 2 constrained, 3 exclusive, 4 diameter
extern int numusersels[30], maxnumusersels;
extern int ssmaxfailure, ssnumstarts, num_fuses_all_starts, ssgotodrift, ssgotocomb;
extern int sscombstarts, ssdriftcycles, sstakequals, ssnumrounds, ssminfork, ssmaxfork;
extern double ssstopscore;
extern int serial_xss_chunkbeg, serial_xss_chunkend, serial_xss_numrounds, serial_xss_tbr_freq;
extern int serial_xss_use_even_sizes, xss_addroot, dss_center, dss_diameter, ss_dosingle_tree;
extern int ss_keepall, is_tracked_sectsch;

// Prints the clade of node in an ancestor vector of ntax terminals (node count at index ntax),
// children in index order: "(", "%i " per terminal, each internal child likewise, " ) ".
void print_sector_tree(const int32_t* vector, int node);

// ---- The sector while it is analysed ----------------------------------------------------
// Whole-tree node of the top node, its ancestor, the terminals counted by the selection, and
// the nodes in use of the whole tree in the tracking chart's numbering.
extern int32_t below_was, zert_to, expected_ntax, sectsch_tracking_limit;
// Set when the tracking chart must be written for a sector sent to a slave.
extern int set_tracking_buffers_for_slaves;
// Length of nodlist after sector_outside_lists (nodes outside the sector, top-down) and of
// rootlist (the top node up to the root).
extern int sector_outside_count, sector_path_count;

// Cuts the sector tree out of the working tree once the reduced data of n terminals are in
// force (sectonod[0..n-1] the border nodes, top node first; deslist the selection's marks):
// sets zert_to, wholetree (whole_nodes entries), nodtosect/sectonod, sectree, the tracking
// chart and, under a tree constraint, the sector's own constraint.
void extract_sector(int top, int n, int whole_nodes);
// Removes the internal nodes flagged in remove from an ancestor vector of hinod nodes.
void renumber_tree_nodes(int32_t* tree, int32_t* remove);
// The tracking chart for the sector nodes of list (count entries below the top node).
void sector_tracking_chart(int whole_nodes, const int32_t* list, int count);

// ---- Border sets and reduced data ---------------------------------------------------------
// Slot 0 of x from slot 0 of a and b (one down-pass step, counting steps).
void sector_htu_states(int x, int a, int b);
// Slot 1 of x from slot 1 of a and slot 0 of b.
void sector_htu_states_b(int x, int a, int b);
void copy_node_sets(int src, int dst);
void copy_sets_down_to_final(int src, int dst);
void copy_sets_final_to_down(int src, int dst);
// Recomputes slot 0 of x from its children, adds delta to the counter of every character
// with disjoint children; 1 when no word changed.
int sector_node_step_counts(int x, int delta);
// Recomputes the Sankoff cost rows and continuous intervals of x (slot 0) from its children;
// with delta nonzero their steps go to the counters.
void sector_node_unpacked(int x, int delta);
// Every internal node's Sankoff rows and continuous intervals afresh, in postorder, and under
// implied weights their counters (after an accepted sector; lef/rig built).
void sector_unpacked_recount();
// Takes the steps of the sector's internal nodes and of the top node's path out of the
// counters.
void sector_node_walk(int top);
// rootlist (path), nodlist (outside nodes) and sectonod (border nodes) from the selection of
// count waglist entries; returns the sector's terminal count.
int sector_outside_lists(int top, int count);
// Builds the reduced data with the private buffer; 1 when they are in force and the sector
// tree is extracted, 0 when the sector is not analysed.
int sector_reduced_data(int top, int count);
// Builds the reduced data in place (the path's down-pass sets and the counters then describe
// the sector's outside, not the whole tree); 1 when they are in force and the sector tree is
// extracted. Sets sector_in_place as soon as the whole tree's sets are touched: the whole tree
// must then be scored afresh before its sets are used again.
int sector_in_place_data(int top, int count);
extern int sector_in_place;
// Reduced data whose border sets the caller chooses (the fixed pinion): the path and outside
// lists built, the counters (implied weights) zeroed and only the group matrices' steps
// outside counted, then border_sets(top, n) gives the n nodes of sectonod (top node first)
// their sets; packed and extracted as in place, without a tracking chart. 1 when in force.
int sector_chosen_border_data(int top, int count, void (*border_sets)(int top, int n));
// The whole working tree's constraint sets, counts, group sizes and fixed nodes afresh (after
// a sector, whose set-up re-rooted them and whose search used the same arrays); lef/rig rebuilt.
void sector_constraints_again();
// Gives the counters back their values from before sector_reduced_data (implied weighting).
void restore_sector_counters();

// ---- Sectors searched on the whole tree (auto-weighted optimization, landmarks) ----------
// Set-up without reduced data: the whole tree stays in force (sectree a copy of it) under a
// hard constraint that fixes every node outside the sector (the user's groups kept); the
// packed state is held aside. Always 1.
int sector_hard_constraints(int top, int count);
// Whether a tree of the whole data keeps every group of the sector's constraint (a check of
// debug builds and tests; allocates).
bool sector_hard_constraint_kept(const int32_t* tree);
// The searched whole tree (sectree) back into the working tree, the packed state and the
// constraint restored.
void sector_hard_reinsert();
// Set while such a sector is in force; the sector's terminal count (top node included).
extern int sector_on_whole_tree, ntax_for_sl_n_lands;

// ---- Set-up, selection and re-insertion ---------------------------------------------------
// One byte per node: the clade was taken whole by a random selection of this size.
extern uint8_t* nodwaselected;
// The arena's low mark before sector work; re-insertion gives memory back to it.
extern char* ramwasat;
// The driver's user-routines flag for the next set-up (cleared by it).
extern int sector_user_flag;
// Full rescores after every sector (debug and sanitizer builds, and tests): the kept score
// must equal them, and under implied weights a rejected sector must leave every counter as
// it was.
extern int sector_debug_checks;
// The selection (count waglist entries from top) as reduced data: 1 to analyse, 0 not.
int setup_sector(int top, int count);
// The whole tree's homoplasy of packed weighting set s when the last sector was set up.
double sector_whole_set_homoplasy(int s);
// The clade of top into waglist breadth first, the children of each internal node in random
// order (one draw per internal node, in list order); every listed node marked 0. Returns the
// length.
int sector_clade_list(int top);
// Marks x and every node below it (tmptbuf as the queue).
void sector_mark_clade(int x, int mark);
// A random sector of size terminals (outer HTU included) on the working tree, set up.
int select_random_sector(int size);
// The sector tree back into the whole tree (the whole data in force again).
void reinsert_sector(int from_recursion);
// The whole tree's node sets and counters after an accepted sector of n terminals.
void reinsert_sector_counts(int n);
// The node that now stands where below_was stood: below_was while it hangs from zert_to, else
// the first node other than terminal 0 hanging from zert_to (terminal 0 when none).
int below_was_replacement();
// Exchanges the entries of values at below_was and at the node now hanging from zert_to in
// its place; returns the node whose entry was exchanged.
int swap_below_was_entry(int32_t* values);

}  // namespace zem
