// Sectors of parallel jobs as the master chooses them: random, exclusive, single and diameter
// sectors set up on the master's working tree, each handed to a task through
// send_sector_to_task with its score pair, and the master's tree and data put back after each.
#pragma once
#include <cstdint>

namespace zem {

// The sender of the sector in force (reduced data, sectonod, sectree, wholetree, zert_to, the
// tracking chart) to a task, with the difference (the whole tree's score outside the sector)
// and the sector's score. The parallel layer installs it; null until then.
extern void (*send_sector_to_task)(int32_t task, double difference, double score);
// 1 while the sector last set up has its reduced data in force (the sender packs them); 0 when
// its set-up refused it: the whole data are then in force and the pair is the whole tree's
// score and a difference of 0 (under extended implied weighting that score).
extern int slave_sector_set_up;
// A descendant of the single sector's node with addtopsectmin to addtopsectmax immediate
// descendants is dissolved into them.
extern int addtopsectmin, addtopsectmax;
// The score of the tree a single sector is taken from.
extern double parcss_nitscore;
// When not null, one byte per exclusive sector (MAX_CHUNKS + 1): only those above 0 are sent.
extern int8_t* sectorlist;

// count random sectors of size terminals from tree (a slot of the tree buffer), the k-th to
// task k when task is -1, else all to task.
void select_rss_sector_for_slave(int32_t* tree, int count, int task, int size);
// The chunks of an exclusive division of tree into nchunks below half the taxa, to tasks 0, 1,
// ... in order.
void select_xss_sector_for_slave(int32_t* tree, int nchunks);
// The single sector of node (packed numbering) of tree listed into nodlist (the node first,
// then its immediate descendants, those with addtopsectmin to addtopsectmax of their own
// dissolved); the working tree is the tree (parcss_nitscore its score with score_it). Returns
// the number listed; half the taxa or more is refused.
int build_slave_sector_data(int32_t* tree, int node, int score_it);
// That single sector set up and sent to task 0.
void select_css_sector_for_slave(int32_t* tree, int node);
// The sector around center within diameter nodes, sent to task 0 (an uninformative one too).
void select_dss_sector_for_slave(int32_t* tree, int center, int diameter);
// The whole tree and data back after a sector was sent (or re-solved by the fixed pinion).
void restore_after_slave_sector();

}  // namespace zem
