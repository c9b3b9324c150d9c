// The group table: the distinct groups (taxon sets below internal nodes) met in the trees read
// so far, with their counts; the per-node taxon sets of the tree being read; the builders of a
// tree from the groups; and the small option readers and helpers every consensus shares.
#pragma once
#include <cstdint>

namespace zem {

// One stored group; its taxon set is row k of gs_sets when the record is gsstored[k].
struct group_rec {
    int32_t size;     // included taxa in the group
    int32_t count;    // trees holding it, or the sum of their node weights
    uint8_t pending;  // may still be counted for the tree being read
    int32_t first;    // first non-zero word of the set (set_words when empty)
    int32_t last;     // last non-zero word (0 when empty)
};

// A taxon set is set_words words (taxon t is bit t % 32 of word t / 32) followed by one check
// word, the XOR of the others; rows of gs_sets and node_sets are set_row_words long.
extern int set_words;
extern int set_row_words;
extern group_rec* gsstored;
extern uint32_t* gs_sets;
extern int gs_count;
extern int gs_capacity;
extern int gs_threshold;
extern int storenomore;
extern int32_t* cur_tree;
extern uint32_t* node_sets;
extern int32_t* node_sizes;
extern int nodcnt;
extern double gs_min_value;
// The table-output switch "(J)" sets for the frequency commands.
extern int usetables;
// Cuts of the frequency commands (percent).
extern int majorcut, freqdifcut, relativecut;

inline uint32_t* gs_set(int k) { return gs_sets + static_cast<int64_t>(k) * set_row_words; }
inline uint32_t* node_set(int v) { return node_sets + static_cast<int64_t>(v) * set_row_words; }

// Sets the table up afresh at the arena's low end (the caller gives the memory back with its
// mark): terminal sets from the exclusion flags (above 0: excluded; may be null), no stored
// group, the given capacity and threshold.
void setup_group_table(const int8_t* excl, int capacity, int threshold);
// Taxon sets, check words and included-taxa counts of every internal node of cur_tree.
void compute_node_sets();
// Reads the groups of cur_tree into the table (flags go to the collapse rule). Under collapsing
// by swapping cur_tree is left pointing at the collapsed copy whose groups were read.
void count_tree_groups(const int8_t* excl);
// The supported internal nodes of a tree marked 1 in marks (all of them when temporary
// collapsing is off), by the rule in force with the taxa flagged in excl left out. Collapsing
// by swapping reroots, resolves and renumbers the tree it judges, so it judges a copy (nodz
// entries in copy): the tree returned is the one the marks are numbered for.
int32_t* mark_temp_support(const int32_t* tree, int32_t* copy, int32_t* marks, const int8_t* excl);
// Taxon sets, check words and included-taxa counts of the internal nodes of cur_tree at and
// below start only; list (nodcnt ints) receives those nodes, children before parents, and
// their number is returned.
int compute_node_sets_below(int start, int32_t* list);
// Reads the groups of the listed nodes of cur_tree (sets ready in node_sets), each of weight
// 1, passing over nodes with fewer than two included taxa.
void count_listed_groups(const int32_t* list, int count);
// Writes group k of the table (k < gs_capacity) from a taxon set of set_words words: its
// size, count, word range and check word. The caller sets gs_count.
void put_stored_group(int k, const uint32_t* set, int size, int count);
// The tree of the stored groups with count >= gs_threshold, size >= 2 and size !=
// gs_alltaxa; counts (one per node, may be null) receives each node's group count; taxa
// flagged above 0 in excl are left absent. Canonically numbered.
void tree_from_groups(int32_t* out, int32_t* counts, const int8_t* excl);
void tree_from_groups_plain(int32_t* out, int32_t* counts);
// The same selection by size, keeping a group when values[k] >= gs_min_value; kept (one per
// node, may be null) receives the values.
void tree_from_groups_by_value(int32_t* out, double* kept, const double* values,
                               const int8_t* excl);
// Canonical renumbering that moves one double per node alike.
void renumber_tree_with_doubles(int32_t* tree, double* values);
// count_included_terminals (consensus/group_matches.h) with every taxon included.
int count_all_terminals(const int32_t* tree, int32_t* counts, int32_t* reps);

// 1 when groups i and j of the table contradict: they share a taxon and each holds a taxon the
// other lacks (words outside the overlap of their ranges count as taxa the other lacks).
int groups_contradict(int i, int j);

// "[N]" or "(N)" (a tree number; "(" also sets usetables) or "=N" (a cut stored in target)
// after a command word: the tree number, or -1.
int read_tree_or_cut_option(int* target);
// Room for one more tree in the buffer ("No space to store new trees").
void ensure_tree_space();
// The "*" or "&" of a consensus command that keeps its tree: the character read, or 0.
int read_keep_mark();
// Where a consensus command writes its tree: when kept (the mark read) the next free slot of
// the tree buffer, made sure of; otherwise a scratch array of nodz nodes in the arena. Taken
// after the checks of temporary collapsing, which may discard stored trees.
int32_t* kept_consensus_slot(int kept);
// The tree list of a consensus command (all stored trees when none is given) into tree_flags
// (trees_in_mem bytes) and, after an optional "/", the taxa to leave out into taxon_flags (nt
// bytes, zeroed by the caller); under temporary collapsing by swapping the inactive taxa are
// left out too. With refuse_empty, a list that selects no tree ends the command ("No trees
// specified") before the taxa are read.
void read_consensus_lists(int8_t* tree_flags, int8_t* taxon_flags, bool refuse_empty);
// The groups of x and those of y that contradict none of x's, as a tree; taxa absent from
// both trees stay absent.
void insert_tree_groups(const int32_t* x, const int32_t* y, int32_t* out);
// Every group's count becomes 2, then 0 for a later group that contradicts one of the first n.
void drop_conflicting_groups(int n);

void fill_int_array(int32_t* a, int n, int32_t value);
int count_bytes_equal_one(const int8_t* bytes, int n);

}  // namespace zem
