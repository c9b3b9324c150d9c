// Groups of taxa, characters and hosts: the tables (per member a 32-bit mask with bit g set
// for group g, the mask of defined groups and 32 names), the one engine that reads every
// "agroup", "xgroup" and host-group statement, and the listings, shared with the tree groups.
// The taxon and character tables come with the data set (data/data.h); the host tables are
// kept here until the parallel layer fills them.
#pragma once
#include "data/data.h"
#include <cstdint>
#include "data/data_state.h"
#include "data/host_groups_state.h"

namespace zem {


// The host that "myself", "master" or "parent" (in a slave) names; -1 for any other word.
int host_of_role_word(const char* word);

// Reads one statement after the command word: definitions ("=N", ">N", "<N" with their
// selections), undefining ("-"), groups from blocks ("/", characters only) or a listing.
// kind is "taxa", "characters" or "hosts" and picks the defined mask; member_names may be
// null, and so may any of its entries.
void define_groups(uint32_t* masks, char** names, int n, const char* kind, char** member_names);

// Listings: reads "!" or "*" (the saved form) or nothing, and prints the defined groups.
// Taxa, characters and hosts (kind "taxa", "characters", "hosts"):
void list_groups(const char* kind, int n, char** names, uint32_t* masks, char** member_names);
// Tree groups ("tgroup"): masks[tree] holds treegroupcells words, the defined groups are
// those of treegroupdef, num_treegroups of them; kind is the word "tgroup" passes.
void list_groups(const char* kind, int n, char** names, uint32_t** masks, char** member_names);

// "xgroup /": one character group per data block, from group 1 on.
void groups_from_blocks();
// With on positive sets the bits of mask in chargroup[c]; otherwise keeps only the bits of
// mask (callers pass the complement of the bits to clear).
void set_char_group_bits(int c, int on, uint32_t mask);
// Ends the name at the first run of four underscores found from its second character on and
// returns the address of the cut; null (name untouched) when there is none.
char* cut_at_four_underscores(char* name);

// agroup [=N (name) selections ... | >N ... | <N ... | - groups | * | ! ] ;
void cmd_agroup();
// xgroup [the forms of agroup | /] ;
void cmd_xgroup();

}  // namespace zem
