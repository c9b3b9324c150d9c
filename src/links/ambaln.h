// Sets of ambiguous homology: the set records, their reader and checks, the alignment status
// tables of a complex, costs between parts, realized alignments and the writer of links as
// commands.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

struct ambaln_set_rec {
    uint8_t invert;  // 1 invertible, 0 non-invertible, 2 non-invertible and adjacent
    char* name;      // 64 bytes
    uint8_t parts_inapp;
    uint8_t realized;
    int32_t** realized_match;  // levels 1..: per base group the group aligned with it, -1 none
    int32_t state;             // 0 free, 1 defined, 2 marked
    int32_t* group_costs;      // (level, group) rows of 32 entries
    int32_t* part_costs;       // (level, group) x (level, group), or null
    int32_t levels;
    int32_t* groups;
    int32_t group_size;
    uint32_t* allowed;   // per (level, group), bit b: may be homologized with base group b
    char* group_names;   // per (level, group), 32 bytes
    int32_t** members;   // per level, group after group
    int32_t max_groups;  // groups per level the tables were made for
};

constexpr int AMBALN_NAME_SIZE = 64;
constexpr int AMBALN_GROUP_NAME_SIZE = 32;

extern ambaln_set_rec* ambalnbase;
extern int32_t ambalnbassiz;
extern ambaln_set_rec** ambalnlist;
extern int32_t ambaln_max_levels;

// Field access of a set record.
int32_t& ambaln_group_cost(ambaln_set_rec& s, int level, int group, int b);
uint32_t& ambaln_allowed(ambaln_set_rec& s, int level, int group);
char* ambaln_group_name(ambaln_set_rec& s, int level, int group);
int32_t* ambaln_part_cost(ambaln_set_rec& s, int l1, int g1, int l2, int g2);
// The cost of a part of level l and group g aligned with base group b (1 when not given).
int32_t ambaln_part_change_cost(ambaln_set_rec& s, int level, int group, int b);

// Alignment status of one character in the complex being packed.
struct ambaln_status_rec {
    int32_t a, b, c;
};
struct char_aln_status_rec {
    ambaln_status_rec* set_status;
    uint8_t level, first_mark, group, position;
    uint8_t* candidate_counts;
    int32_t** candidates;
    int32_t alignment;
    uint8_t invariant;
};
extern ambaln_status_rec* ambalnstat;
extern char_aln_status_rec* charalnstat;
extern int nuc_has_ambaln;

void alloc_ambaln_tables(int n);
// Record r (0 <= r < ambalnbassiz) with its tables made and cleared, not yet in use: for a set
// that arrives whole, as in a task's job data.
ambaln_set_rec& ambaln_take_record(int r);
void read_ambaln_sets();
void mark_ambaln_parts_inapplicable();
void check_ambaln_activity();
ambaln_set_rec& check_ambaln_set(int n);
void ambaln_clear_written_marks();
// Frees every set (all links are being removed), undoing realized alignments first.
void ambaln_free_all();
// Forgets what realizations saved (a new data set is read).
void ambaln_forget_realizations();
// Puts back what the realization of s changed, without bringing the characters up to date.
void ambaln_undo_realization(ambaln_set_rec& s);
void check_ambaln_groups(int complex);
ambaln_set_rec* read_ambaln_set_ref(const char* after);
// The index of a set record among the sets in use, -1 when it is not in use.
int ambaln_set_index(const ambaln_set_rec* s);
// Rebuilds `antiambaln` (set, level, group of each character of an unrealized set).
void refresh_ambaln_marks();
// The set of character c when it is in a set in effect, else null.
ambaln_set_rec* ambaln_set_of(int c);
// Whether character c is at a later level (not the base) of a set whose alignment is open
// (read from `antiambaln`).
bool ambaln_later_level(int c);
// Checks the homology term "c @ h": h must be a base character that c may be homologized with.
void check_homolog_ref(int h, int c);
// Checks a name given to a set or a group: it must be written back as one word.
void check_ambaln_name(const char* name, const char* what);

// Costs between parts ("cost >>").
void read_ambaln_costs();
void write_ambaln_costs();

// Minimum steps of sets: of one set over all its frames (complex -1: no recoded states), and
// of the sets of complex k, given the recoded states that fit the outgroup.
int ambaln_set_min_cost(ambaln_set_rec& s, const std::vector<int>& states, int complex,
                        const int32_t* member_costs);
int complex_ambaln_min_cost(int k, const int32_t* member_costs, const std::vector<int>& states);
// The recoded states of complex k that fit the outgroup, when sets are in effect; also marks
// `charinappinOG` and `some_IG_is_all_inap`.
void ambaln_fitting_states(int k, std::vector<int>& fitting);
extern std::vector<uint8_t> charinappinOG;
extern int OG_is_all_inap, some_IG_is_all_inap;
// Frames evaluated since the program started (for tests and benchmarks).
extern int64_t ambaln_frames_evaluated;

// Steps of the members of the sets of complex k along a branch from recoded state ra to rb, as
// the cost table charges them: member changes to each base character (unweighted), a part
// arising or vanishing to the first character of its base group, a part homologized to the
// first character of its later group. Prepare once per complex, then add branch by branch.
void ambaln_member_steps_prepare(int k);
void ambaln_branch_member_steps(int k, int ra, int rb, int64_t* steps);

// "hambaln".
void cmd_hambaln();
void realize_ambaln_set(ambaln_set_rec& s);
void unrealize_ambaln_set(ambaln_set_rec& s);

// "vlinks *": the writer, and its character and state (the state followed by a blank).
void write_links_as_commands();
void write_link_char(int c);
void write_link_state(int c, int s);

}  // namespace zem
