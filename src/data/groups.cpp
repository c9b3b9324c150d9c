// The host group tables. Nothing here reads or prints: the parallel layer fills the tables,
// and lists read them.
#include "data/groups.h"

namespace zem {

uint32_t* hostgroup = nullptr;
char** hostgroupname = nullptr;
uint32_t hostgroupdef = 0;

} // namespace zem
