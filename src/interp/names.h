// Name matching and name output: prefix and substring tests that ignore case, the string
// similarity over the edit-cost table, the "Did you mean" dialogue, the reader of one taxon or
// tree node, and taxon names shortened for output.
#pragma once
#include <cstdint>

namespace zem {

// The switch of typo-tolerant matching; while no data are loaded also the lock tag of the
// edit-cost table, holding that lock's depth.
extern int32_t admit_typos;
extern double name_match_limit; // least similarity offered to the user (0.75)
extern unsigned char usetaxnames;
extern int32_t max_namesize_on_output; // 0 whole; n > 0 first n characters; < 0 species only

// One cell of the edit-cost table: costs ending with a gap in the first text, with a match
// or substitution, with a gap in the second text, and the least of the three.
struct edit_cost_cell {
    int32_t cost[4];
};
extern edit_cost_cell** cellcost;
extern int32_t cellcost_size; // rows (and cells per row) of the table cellcost points at
extern int32_t suscost, gapcost, gapextcost;
// Makes cellcost for texts of up to a and b characters, from the arena's low end.
void alloc_edit_costs(int32_t a, int32_t b);
// Gives the low end of the arena back to the start of cellcost.
void free_edit_costs();

constexpr int TYPO_SPACE = 26;
extern char apspace[TYPO_SPACE];  // the typed name, cut for a comparison
extern char srcspace[TYPO_SPACE]; // the known name, cut to the typed name's length

// 1 for texts equal ignoring case, down to 0; the ends may be null (the text length is used).
// With a positive limit the computation gives up (returning 0) once the limit is out of reach.
double string_similarity(double limit, const char* a, const char* b, const char* enda = nullptr,
                         const char* endb = nullptr);
// 1 when the known name is taken as what the user meant (asking when it is only similar),
// 0 otherwise; a cancelled question ends the command.
int ask_did_you_mean(const char* typed, const char* known, const char* context);
// As ask_did_you_mean, but never asks (answering 0) in background mode.
int typo_match(const char* typed, const char* known, const char* context);

// The taxa marked by the last read_taxon_or_node that read several, and how many (0 when one
// taxon was read, 2 after a group).
extern int32_t read_multitaxa;
// Reads one taxon (number or name) or several (a group in braces, "@" tree node, ":" partial
// name, "..." abbreviation). The caller has read the item's first character.
int read_taxon_or_node();
// 1 when the taxon is in the tree and node lies on its line of ancestors (itself included).
int taxon_in_clade(const int32_t* tree, int taxon, int node);

int cmdname_prefix_mismatch(const char* word);
int nocase_prefix_mismatch(const char* a, const char* b);
int nocase_prefix_test_b(const char* a, const char* b);
int contains_nocase(const char* s, const char* t);

// Name output.
extern int32_t istripledot, last_cut_value_is;
void print_name_truncated(const char* name);
char* short_name_copy(const char* name);
void print_taxon_name(int taxon);
void print_clade_taxa(const int32_t* tree, int node);
void print_group_members(int node);
int find_name_cut(const char* name);

// The data set's own name arrays, kept by the data allocation so that restore_name_arrays can
// put taxname and nodmsg back after a command swapped them.
extern char** data_taxname;
extern char** data_nodmsg;
void restore_name_arrays();

} // namespace zem
