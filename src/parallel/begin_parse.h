// The readers of "pzem begin" (and of "again", which accepts a subset of the options): host
// lists, job options, tree selections and the instruction block.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

constexpr int MAX_TREE_SELECTIONS = 8;

// Tree selections of the job being begun: trees per task of each selection (-1: the set is
// shared among the tasks), per stored tree bit s for selection s, the size of the first set,
// the lowest tree of the last set, and "trees *" (task i gets tree group i).
extern int numtreesinsel[MAX_TREE_SELECTIONS];
extern std::vector<uint8_t> srctrees;
extern int treepoolzero, first_tree_read, distribute_tree_groups;
// Tasks to start on each host when counts were given in parentheses.
extern std::vector<int> userload;
extern int use_userload;

// Reads a host list into one flag per host first..end-1 (1 listed, -1 removed, 0 not);
// nonzero when something was listed. Names may be null (numbers only).
int parse_host_list(int8_t* flags, int first, int end, const char* kind, char* const* names);
// Reads options after "/" up to and including "="; again is nonzero for "again".
void parse_job_options(int again);
// Reads the instructions up to their closing "return" and ";" into macro memory.
char* read_instruction_block();

}  // namespace zem
