// Supertrees by mixing ("mixtrees"): the groups of trees on overlapping taxon sets become
// partial groups (members, undetermined taxa, outsiders) that are compared pairwise until
// nothing changes; the decided groups of one mix form a tree, and the strict consensus of
// several mixes is the supertree.
#pragma once
#include <cstdint>

namespace zem {

// Settings and work state of the command (one partial group per internal non-root node of
// every listed tree, in the order the mix reads them).
extern int random_mixes;     // mixes to run (with stabilisation, the seeds drawn: 200 x S)
extern int stabilize;        // stabilisations asked for, 0 none
extern int cyclesize;        // mixes per stabilisation cycle (kept between commands)
extern int togrus;           // partial groups of a mix
extern int32_t* gruli;       // random order of the nodes of the tree being read
extern uint32_t* tmpmis;     // scratch taxon set
extern int32_t* chgdat;      // per partial group, the pass that last changed it (0 never)
extern int lastouch;         // the current comparison pass, from 1
extern uint8_t* misstax;     // taxa left undetermined in some mix
extern uint8_t* presinsome;  // taxa present in some listed tree
extern int show_incomps;     // a single mix warns about incompatibilities
extern int isconslike;       // all listed trees have the same taxa

// The partial groups: members and undetermined taxa (set_words words each, row g of the two
// blocks), their counts, the source tree and the status (1 active, 0 contradicted, -1
// undetermined at the end, -2 duplicate of a later group).
extern uint32_t* pg_members;
extern uint32_t* pg_undetermined;
extern int32_t* pg_member_counts;
extern int32_t* pg_undetermined_counts;
extern int32_t* pg_source;
extern int32_t* pg_status;

// One comparison pass over all pairs of partial groups; 1 when some group changed.
int refine_partial_groups(uint32_t* undetermined, int32_t* undetermined_counts,
                          const int32_t* sources);
// 1 when a third group vetoes giving groups i and j the same undetermined taxa.
int third_group_conflicts(int i, int j, const uint32_t* undetermined);
// Final statuses: undecided groups -1, overlapping groups 0, duplicates -2.
void settle_partial_groups(const int32_t* undetermined_counts);

// One mix of the listed trees (tree_flags above 0) with the seed; stores the mix tree as the
// next tree of the buffer. 1 when this is the first mix, three or more trees are listed and
// some partial group was contradicted.
int mix_supertree(const int8_t* tree_flags, int8_t* taxon_flags, int seed, int trees_at_start,
                  int mix_index);

// mixtrees [=N | =[S K] | *]... [trees] [/ taxa] ;
void cmd_mixtrees();

}  // namespace zem
