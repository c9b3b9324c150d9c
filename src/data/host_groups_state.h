// The tables of host groups, which the selections of hosts read. Declarations only;
// data/groups.cpp defines them.
#pragma once
#include <cstdint>

namespace zem {

// One mask per host slot, NUM_GROUPS names of Namesize bytes and the defined mask; null
// until the parallel layer makes them.
extern uint32_t* hostgroup;
extern char** hostgroupname;
extern uint32_t hostgroupdef;
}  // namespace zem
