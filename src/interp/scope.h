// Scope lists (the one parser of lists of trees, taxa, characters, blocks, hosts and other
// numbered items) and the checks that end a command when a number it was given is out of
// range.
#pragma once
#include <cstdint>

namespace zem {

// Marks parse_scope_list leaves: listed, listed after "-" (read as -1), not mentioned.
constexpr uint8_t SCOPE_LISTED = 1;
constexpr uint8_t SCOPE_REMOVED = 0xFF;
constexpr uint8_t SCOPE_UNLISTED = 0;

// The lower and upper end of the last range read by read_scope_range.
extern int32_t scopis[2];

// Reads the list that follows in the command text into marks[0 .. end - first - 1], one per
// item first .. end - 1; names (indexed like the marks, entries may be null) may be absent.
// Returns 0 only when no item was listed, which most callers take as all items.
int32_t parse_scope_list(uint8_t* marks, int first, int end, const char* kind, char* const* names);
// Reads one range of numbers (for "taxon" also taxa by name) into scopis, bounds inclusive.
void read_scope_range(int lowest, int highest, const char* kind);

void check_tree_number(int n);
void check_node_number(int n, int tree);
void check_taxon_number(int n);
void check_character_number(int n);
void check_given_number(int n, const char* what);
void check_number_below(int n, int limit, const char* what);

// The size of the text number_list_text writes for the marked items among the first n.
int number_list_length(const uint8_t* marks, int n);
// The numbers of the marked items, increasing, joined by "," without blanks.
void number_list_text(const uint8_t* marks, int n, char* buffer);

} // namespace zem
