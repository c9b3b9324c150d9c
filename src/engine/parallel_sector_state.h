// The one flag of parallel runs the engine's passes read: whether this slave analyses a sector
// for its master (the sector's own minimum steps then count). Declarations only; parallel/
// defines it.
#pragma once

namespace zem {

// Set while this slave analyses a sector for its master.
extern int slave_running_a_sector;

}  // namespace zem
