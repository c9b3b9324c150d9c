// The trees a search keeps: the search collapse rules on the packed state sets, the canonical
// collapsed form of a stored tree with its 7-bit check value, the duplicate-check records
// chained in 128 buckets, and the routines that store, re-check and filter the tree buffer.
// Trees here are in packed numbering; scores come from the packed engine (tree_score).
#pragma once
#include "trees/treebuf.h"
#include <cstdint>

namespace zem {

// A search collapse rule: for the internal nodes of a packed tree whose state sets were just
// computed (preliminary [0] and final [1]), marks[n] = 1 when the branch below n is supported
// and 0 when it collapses; the root is always supported.
using search_collapser_fn = void (*)(int32_t* tree, int32_t* marks);
void search_collapse_none(int32_t* tree, int32_t* marks);
void search_collapse_rule1(int32_t* tree, int32_t* marks);  // ancestor's final not in node's
void search_collapse_rule2(int32_t* tree, int32_t* marks);  // final sets differ
void search_collapse_rule3(int32_t* tree, int32_t* marks);  // final sets disjoint

// The rule code in force when the search started (0-6) and the rule chosen from it.
extern int collapse_level;
extern search_collapser_fn schcollapser;
// collapse_level from the rule in force and schcollapser from it: 0 none, 1 rule 1, 2 rule 2,
// 3 and above rule 3.
void set_collapser();
// Marks the nodes that the constraints in force keep.
void mark_supported_nodes(int32_t* tree, int32_t* marks);

// Rewrites the tree in its canonical collapsed form (supported nodes numbered first from
// ntax + 1, collapsed ones from 2 ntax - 2 down with the top bit on their entries) and returns
// its check value (0-127). Uses nodlist and tmptbuf as scratch.
int collapsed_tree_form(int32_t* tree, const int32_t* marks);
// 1 when two trees in collapsed form are the same tree (under collapse_level 0: the same
// entries).
int same_collapsed_trees(const int32_t* a, const int32_t* b);

// Settings and state of the kept trees.
extern double suboptimal_limit;  // the worst score currently allowed
extern int quick_collapse;
extern double ref_sl_score;    // a score already known for the next stored tree; -1.0 none
extern int now_being_swapped;  // the stored tree being swapped; -1 none

// The bucket chains. A record is in a chain only when it was linked after the heads were last
// cleared or rebuilt; the head's prev names its bucket.
void clear_check_buckets();
void rebuild_check_buckets();
void link_check_record(int slot);
void unlink_check_record(int slot);

// The stored tree chained from bucket check that is the same collapsed tree as tree, among
// those accept(slot, score) takes; -1 when none. Records beyond the count are left in their
// chains by a buffer cut short and hold no stored tree any more.
template <class Accept> int find_stored_duplicate(const int32_t* tree, int check, Accept&& accept) {
    for (const tree_check_rec* r = treechklist[check].next; r; r = r->next) {
        const int slot = static_cast<int>(r - treechk);
        if (slot >= trees_in_mem || !accept(slot, r->score)) continue;
        if (same_collapsed_trees(tree, r->tree)) return slot;
    }
    return -1;
}

// Copies the tree into the slot, scores it into the slot's check record and rewrites it in its
// collapsed form; returns the check value. The slot is not linked into a chain.
int collapse_into_slot(const int32_t* tree, int slot);
// Copies the tree into the slot, scores and collapses it, and keeps it unless it duplicates a
// tree of its bucket: 1 stored (the buffer then holds slot + 1 trees), 0 a duplicate.
int store_swapped_tree(const int32_t* tree, int slot);
// With the buffer full: the tree takes the slot of the worst stored tree from first on (not the
// tree being swapped) when it is better and not already stored; 1 replaced, 0 not.
int replace_worst_tree(const int32_t* tree, int first);
// The stored tree of highest score from first on (not the tree being swapped); -1 none.
int worst_stored_tree(int first);
// Puts a tree already collapsed (its check value and score known) in the slot worst when it is
// better and not stored yet: 1 when it did.
int replace_worst_collapsed(const int32_t* copy, int check, double score, int worst);
// Re-scores, collapses and filters the stored trees (label: "existing" or "resulting") and
// rebuilds the buckets; returns the best score (1e10 for an empty buffer).
double check_trees(const char* label);
// The best score of the stored trees, each scored afresh (their collapse marks left alone);
// 1e10 for an empty buffer. Changes no stored tree.
double held_trees_best();
// Drops the trees beyond best + suboptimal by their stored scores (and, when searches collapse
// under rule 3, the trees identical to a better one).
void purge_trees(double best);
// Drops stored trees from first on that fall beyond the limit of a new best score (all of
// them when suboptimal is 0) and rebuilds the buckets.
void keep_suboptimal_trees(int first, double score);
// Drops stored trees from first on (all but the one being swapped) scored above limit, and
// rebuilds the buckets.
void keep_trees_within(int first, double limit);
// Puts trees first .. last - 1 alone into the next automatic tree group, named name.
void auto_treegroup(int first, int last, const char* name);
void set_suboptimal_limit(double best);
// "No space to store more trees! Increase max.trees and retry." between blank lines, shown
// even when output is silenced, and the stop request of a full buffer (userstop 2); while
// resampling the command ends as well, with no further text.
void report_tree_buffer_full();

}  // namespace zem
