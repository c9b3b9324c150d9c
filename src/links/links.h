// Character links as the interpreter sees them.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace zem {

extern int32_t iternucrecstag;
// Complexes of linked characters: how many are in force (0 none) and, per character, its
// complex or -1. A member of a complex uses the top bit of its cells for "inapplicable".
extern int32_t inappnucs;
extern int32_t* isinnuc;
// Some complex has asymmetric costs; none can, while complexes cannot be defined.
inline constexpr int have_asym_nuclei = 0;
// Brings links and complexes up to date (inappnucs, isinnuc).
void links_rebuild();
// Brings the kinds of the links in force up to date after character settings change.
void scan_link_types();
void restore_link_codes();

// Ends the command when links or inapplicable characters are in effect for an option; none
// can be defined yet, so it always returns.
void links_option_guard(const char* option);

// Sets of ambiguous homology: whether any are defined and, per character, its set (negative
// when none). None can be defined yet.
extern int have_ambaln;
extern int32_t* antiambaln;
// 1 when some complex of ambiguous homology supports the branch from the ancestor to the
// node under collapse rule code 1, 2 or 3.
int nuc_xmatrix_setup(int code, int node, int ancestor);
// Brings the complexes' per-node values up to date before rule code 1 compares them.
void reset_all_nuc_values(const int32_t* tree);


// Links with a new data set: the tables are made by every matrix reader (when nc is not 0),
// and wipe_data un-links every complex.
struct link_list_rec;
extern link_list_rec* LinkList;
extern int32_t xlinks_allowed;  // superordinates a character may have; 0 links off
extern int have_xlinks;
extern int n_comp_defd;         // sets of ambiguous homology defined
link_list_rec* alloc_link_tables(int chars);
void links_unlink(int list_flag);
// Makes the subordinate linked, its first link definition depending on the superordinate
// alone (condition "0|1"); the conversion of named complexes into links calls it.
void reset_link_condition(int superordinate, int subordinate);
// Packs the complexes of linked characters for scoring, unless opttag is locked.
void pack_complexes();

// Until the links code exists its entries keep count of the calls made to them, and
// reset_link_condition the dependences asked for (each un-linking clears them), so that what
// the data subsystem asks of the links can be checked.
struct links_call_record {
    int unlinks = 0, scans = 0, rebuilds = 0, packs = 0;
    std::vector<std::pair<int, int>> conditions;  // (superordinate, subordinate)
};
extern links_call_record links_calls;
}  // namespace zem
