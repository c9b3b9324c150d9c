// Node clusters of the working tree: the cluster record, the division of the tree into
// clusters, the per-clip member lists, the restore after a clip and the re-clustering after an
// accepted move. No output except the too-many-clusters error; memory comes from the packer.
// The records themselves are the engine's (engine/node_cluster_state.h).
#pragma once
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include <cstdint>

namespace zem {

// The per-node arrays of the division (isinclu, buf_isinclu, old_isinclu, nodzin, nuclulist,
// cladsz, rootlist, deslist, onlymissmat) are sized by the search buffers (engine/packed.h).
// isinclu: cluster of each node (the root holds numclusters); buf_isinclu: its copy after each
// division (also the division's work stack); old_isinclu: the division before a
// re-clustering; nodzin: nodes per cluster during the division; nuclulist: the nodes that
// changed cluster in the last re-clustering; cladsz: subtree size in nodes.

// Allocates clusmat (maxclustnum records) and every array of the records under the search
// lock, all of them empty; the search buffers call it once the cluster count is fixed.
void alloc_cluster_records();

void alloc_and_ord_list();
using and_ord_hook_fn = void (*)();
and_ord_hook_fn get_and_ord_hook();
void set_and_ord_list(and_ord_bucket* list);

// Division of the working tree (lef/rig/sis and tnodsize of the current tree). Flag 0 resets
// every record to empty for the following final pass to fill; flag 1 marks only the clusters
// beyond the previous count as changed whole.
void build_node_clusters(int flag);
void set_node_clusters();
// After an accepted move: rebuilds the working form of the current tree, divides again and
// brings every changed record up to date.
void recluster_tree();
// The same after additions to a tree being built (lef/rig/sis current; terminals not yet
// added have ancestor entry 0, internal nodes are used in order up to the root's entry).
void recluster_partial_tree();
// Adds node v to its cluster's sets over every block (working and saved copies).
void cluster_add_node(int v);
// Adds one node to its cluster: with flag the 16- and 32-bit words, then the Sankoff rows and
// the continuous hulls (working and saved copies).
void cluster_set_unions(int node, int flag);
void cluster_sets_sankoff(int node);
// Terminal 0 alone at the root after a clip: its branch set becomes its preliminary set.
void update_cluster_sets();
// Every changed cluster back to its saved copies after a clip.
void restore_cluster_sets();

// Per-clip member lists (clipped node, its former sister, end of rootlist, end of deslist).
using reassign_clusters_fn = void (*)(int clipped, int sister, int* rootlist_end, int* deslist_end);
extern reassign_clusters_fn reassign_clusters;
// Without tree constraints: the remaining tree from sis[0] and the clipped subtree, breadth
// first; leaves the destination clusters in deslist and the rerooting clusters in rootlist.
// The destination members of a cluster are listed only when first asked for
// (destination_members): a clip that the cluster's union rules out never pays for them.
void clip_cluster_lists_free(int clipped, int sister, int* rootlist_end, int* deslist_end);
// The clusters' own walks kept between clips: while on, the free lists find the destination
// clusters by the exits of each cluster (its neighbours below, in the order a walk of the
// cluster meets them), remembered from the clips before, instead of a walk of every node.
// Whoever changes children of nodes while it is on says so first: cluster_walk_forget for
// a node whose children change, cluster_walk_forget_all when many may. Turning it on or off
// forgets everything.
void cluster_walk_cache(bool on);
void cluster_walk_forget(int node);
void cluster_walk_forget_all();
// For tests: every walk from the remembered exits is checked against the whole tree's walk;
// the checks and the walks that differed are counted (the whole walk's lists are then used).
extern bool cluster_walk_check;
extern int64_t cluster_walk_checks, cluster_walk_mismatches;
// The destination clusters of the remaining tree from start into deslist, in the order of
// their first nodes breadth first, their members pending; returns their count.
int destination_clusters(int start);
// Lists the destination members of cluster c, breadth first from its dest_top, the order the
// whole tree's walk gives them; the tree must not have changed since the clip's lists were
// made. The cluster is no longer pending.
void list_destination_members(int c);
// The destination clusters whose members are still to be listed, apart from the records so
// that a clip's walk of the clusters writes one dense array: per cluster, the number of the
// member lists that found it (cluster_lists_number while they are under way) and its first
// node in the remaining tree.
struct pending_destination {
    int64_t lists;
    int32_t top;
};
extern pending_destination* pending_destinations;  // maxclustnum + 1 entries
extern int64_t cluster_lists_number;
void list_pending_members(int c);
inline const node_cluster_rec& destination_members(int c) {
    if (pending_destinations[c].lists == cluster_lists_number) list_pending_members(c);
    return clusmat[c];
}
// Lists every member still pending of the clusters in deslist[0..nd-1]: before anything that
// may move branches of the tree while the clip's lists are in use, or reads them all.
void complete_destination_lists(int nd);
// Only the destinations: every node from start down, breadth first, into the member lists of
// their clusters, the clusters in deslist in the order of their first node; returns their
// count.
int cluster_destination_lists(int start);
// Under a tree constraint (nodeisfix): destinations only inside the smallest fixed group that
// held the clipped subtree, never inside a fixed subgroup; no rerooting inside a fixed node.
void clip_cluster_lists_hard(int clipped, int sister, int* rootlist_end, int* deslist_end);
// Under a tree constraint with floating taxa (float_nodsize): as the hard form, widened over
// the nodes that differ from a fixed group only by floating taxa. Sets hardfixpoint to -1
// unless the clipped subtree holds floating taxa only (then every branch is open).
void clip_cluster_lists_float(int clipped, int sister, int* rootlist_end, int* deslist_end);
// Installs the variant for the constraints in force (with a tree constraint and constraints in
// use, first recounts the terminals of each group of the constraint tree into constsz).
void select_cluster_reassign();

// Only-missing rows of internal nodes.
void onlymiss_downpass_node(int node);
void onlymiss_update_path(int node);

}  // namespace zem
