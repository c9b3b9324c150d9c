// Sector jobs: the master's sector data message (one sector of a tree as a reduced data set,
// with the maps that put it back) and what a task keeps of it to graft its trees into the
// whole tree when it returns them.
#pragma once
#include "search/sector_recursion.h"
#include <cstdint>
#include <vector>

namespace zem {

// The job being begun: the sector size, count or node ("sectors"), the diameter sector's
// centre and distance, how many exclusive sectors a list flagged, and the progress counters.
extern int sector_value, pzem_dss_center, pzem_dss_diameter, num_partial_sectors;
extern int num_sects_to_send, num_sects_sent;

// A task's sector (set once by its data message, kept for its life).
extern double psect_initial_score;
extern int psect_realntax, psect_realnt, psect_realhinod, psect_realnodz;
extern int psect_zert_to, psect_backtrack_limit;
extern std::vector<int32_t> psect_wholetree, psect_sectonod, psect_backfrompack,
    psect_backtrack_chart, psect_original_tree;

// Sends every task of the job being begun its sector (through the choosers).
void send_sectors_to_job();
// The sector in force to a task, with the score outside it and its own score: the sender the
// choosers reach through send_sector_to_task (search/slave_sectors.h), handing over to its
// MPI form under MPI.
void send_one_sector_to_task(int32_t task, double outside, double initial);
void mpi_send_sector_to_task(int32_t task, double outside, double initial);

// The task's side of the sector form, called by the job data reader at the places where the
// sector form differs: the maps after the taxon names, the weighting sets' values, the
// character records; and after the set-up message the sets' outside values.
void unpack_sector_maps();
void unpack_sector_set_values(int sets);
void unpack_sector_char_records();
void sector_slave_after_setup();

// The job data message (job_data.cpp); with args, the sector form for one task, whose
// sections the functions below write.
struct sector_message_args {
    int32_t task;
    double outside, initial;
};
void pack_data_message(const sector_message_args* sec);
uint64_t sector_ram_figure();
// The counts, the reduced matrix, the taxon names and the maps to the whole tree.
void pack_sector_matrix();
// Each packed weighting set's whole-tree homoplasy, summed weight and weighted step range.
void pack_sector_set_values();
// The state count, one settings record per reduced character, and the constraints.
void pack_sector_settings();

// What puts a sector's tree back into the whole tree it was cut from: the whole tree (packed
// numbering, whole_nodes entries, its root packed_taxa), the sector's node map into it, the
// node the sector's root hangs from, and the back-mapping (back_entries entries) to the data
// numbering of data_taxa taxa.
using sector_graft_maps = recursion_level_maps;
// A tree of the sector's data (taxa terminals, its root's entry the nodes in use) grafted into
// the whole tree, as a tree of 2 x data_taxa - 1 entries in the data numbering; the collapsed
// form keeps only the sector's groups.
std::vector<int32_t> graft_sector_tree(const int32_t* tree, int taxa, const sector_graft_maps& m,
                                       int collapse);
// Inside a recursion of a sectorial search: a tree of the innermost level (in its numbering)
// grafted level by level into the whole tree of the task's own data. False when it cannot be.
bool recursion_spy_tree(const int32_t* tree, std::vector<int32_t>& out);
// A stored tree of a sector task as a tree of the master's whole data (the collapsed form
// keeps only the sector's groups), written into the message in hand.
void pack_sector_result_tree(int tree, int collapse);
// The trees of the results at quit (n of them; 0 when the sector was the whole tree), and of
// a spy.
void pack_sector_trees(int n);
void pack_sector_spy_trees();
// Trees the master must make room for, as a sector task announces them under MPI.
int sector_trees_announced(int n);
// The program's tree work arrays (anx, lef, rig, nodfork, ladd, htulist and nodlist, and the
// sibling links sis, which the rerooting of the stored trees writes too) exchanged with a
// private set of the same sizes: 0 puts the private set in place (made at its first use, or
// when the data grew), 1 puts the program's own back. The trees of a task that is not
// searching are rerooted in the private set, so that whatever its own work left in the arrays
// stays.
void swap_tree_arrays(int back);

}  // namespace zem
