// The state of parallel runs that other layers read: a slave's flags and host numbers, and
// whether it analyses a sector. Declarations only; parallel/ defines them.
#pragma once
#include <cstdint>
#include "engine/parallel_sector_state.h"

namespace zem {

extern int slave_in_error;
extern int rewind_instructions;
extern int just_rewinded;
extern int calling_from_cmd_loop;
extern int slave_on_ptbr;
extern int no_further_ado;
extern int received_all_data;
extern int returntxt;
extern int intrupted_some_wait;   // the next poll of a slave interrupts
extern int interrupted_search;    // the master stopped the searches of this slave
extern double master_stop_clock;  // progress_clock() of the master's last stop order, -1: none
extern int myhostnum;             // this process's host ("myself" in host lists)
extern int parenthostnum;         // a slave's parent host ("parent" in host lists)
extern int32_t monitoring;  // a slave's progress-report status; arena allocations turn 2 into 0
extern int waitsuccess;
extern double redscore_diff;
}  // namespace zem
