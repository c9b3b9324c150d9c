// The work state of one conversion of character complexes and the routines that recode a
// complex, shared by complexes.cpp and complex_recode.cpp only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zem {

// Work arrays of nc ints each, in the memory of the reference steps and fits (ref_steps holds
// is_primary and then inapplist, ref_fit depends_on and then leads_to_primaries).
// is_primary: 0 ordinary, 1 superordinate not yet converted, -1 converted at the top level,
// -(1 + its subordinates) converted as a nested complex. depends_on: the superordinate of a
// subordinate, -1 none. leads_to_primaries: per superordinate, its subordinates that are
// superordinates not yet converted. inapplist: the superordinates found, in character order.
extern int32_t* is_primary;
extern int32_t* inapplist;
extern int32_t* depends_on;
extern int32_t* leads_to_primaries;
// The subordinates of the complex in hand (at most five; numsubords is its size) and, while
// combined state names are built, one chosen state per list entry.
extern std::vector<int> linkpt;
extern std::vector<int> chostatp;
extern int combined_nstates;

constexpr int MAX_SUBORDINATES = 5;
constexpr int LANDMARK_KIND = 16;

// What a name makes of a character: nothing, a superordinate ("sup_B"), a plain subordinate
// ("sub_A") or both ("sub_A_sup_B"). offset: where "sup_B" starts in the name.
enum class complex_role { none, sup, sub, sub_sup };
struct complex_name {
    complex_role role;
    int offset;
};
// The role of character i by its name; invalid names end the command.
complex_name complex_name_of(int i);
// The base of superordinate x: its name from four characters after its offset.
const char* complex_base(int x);
// The character was made from a complex (its continuous minimum holds a cost code).
bool converted_complex(int c);
// The cost code kept in the continuous minimum, and the values packed into it and into the
// real steps of a converted character.
int former_gain(int c);
int former_weight(int c);
int former_sankoff(int c);

// complex_recode.cpp: the minimum of the default option (before recoding), the "Combining:"
// report, the names of the combined states appended to a renaming text, and the recoding of
// cells and costs from the decoding table (rows 1 to N - 1 of numsubords entries).
int complex_minimum(int x);
void print_combining_report(int c, int level);
void list_combined_state_names(int x, int level, std::string& text);
void recode_complex(int x, int n, int32_t** rows);

}  // namespace zem
