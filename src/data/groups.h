// The group tables of taxa, characters and hosts: per member a 32-bit mask with bit g set
// for group g, the mask of defined groups and 32 names. The taxon and character tables come
// with the data set (data/data.h); the host tables are kept here until the parallel layer
// fills them. The commands that define and list groups are elsewhere.
#pragma once
#include "data/data.h"
#include <cstdint>

namespace zem {

constexpr int NUM_GROUPS = 32;

// One mask per host slot, NUM_GROUPS names of Namesize bytes and the defined mask; null
// until the parallel layer makes them.
extern uint32_t* hostgroup;
extern char** hostgroupname;
extern uint32_t hostgroupdef;

} // namespace zem
