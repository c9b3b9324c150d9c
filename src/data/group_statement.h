// The state of one group-definition statement, shared by the statement reader
// (group_define.cpp) and the conditions on states and character values
// (group_conditions.cpp). Not for use outside the group engine.
#pragma once
#include <cstdint>

namespace zem {

enum class group_kind { taxa, characters, hosts };

struct group_statement {
    uint32_t* masks;
    char** names;
    int n;
    const char* kind;
    char** member_names;
    uint32_t* defs;
    group_kind which;
    uint8_t* sel;  // one selection byte per member
    int sign = 0;  // '=', '>' or '<' of the pending operation, 0 when none
    int group = 0;
    uint32_t bit = 0;
    // The block window of characters ("@"): names and ranges count from win_first, up to
    // win_end; block 0 is the whole data set.
    int win_first = 0, win_end = 0, win_block = 0;
    bool optimization_prepared = false;
    int last_type = -1;  // the type word of the statement's last "type" condition
};

// "char" J op S (taxa).
void state_condition(group_statement& s);
// "len", "homo", "score", "max", "min", "type", "links", "complex", "alnset", "alngrp"; 1
// when the word was one of them (and its condition marked the members), else 0.
int character_condition(group_statement& s, const char* word);

}  // namespace zem
