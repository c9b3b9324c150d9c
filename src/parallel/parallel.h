// Master and slave sides of parallel runs, as the interpreter sees them.
#pragma once
#include <cstdio>
#include <cstdint>

namespace zem {

extern int slave_in_error;
extern int rewind_instructions;
extern int just_rewinded;
extern int calling_from_cmd_loop;
extern int slave_on_ptbr;
extern int no_further_ado;
extern int received_all_data;
extern int returntxt;
extern int intrupted_some_wait;  // the next poll of a slave interrupts
extern int interrupted_search;   // the master stopped the searches of this slave
extern int myhostnum;      // this process's host ("myself" in host lists)
extern int parenthostnum;  // a slave's parent host ("parent" in host lists)
extern int32_t monitoring;  // a slave's progress-report status; arena allocations turn 2 into 0

void just_numprocs();
void mpi_just_numprocs();
void slave_setting_data();
void mpi_slave_setting_data();
void mpi_slave_init(int flag);
void slave_receive_data();
void mpi_slave_receive_data();
int slave_poll_parent();
void slave_receive_trees();
void slave_return();
void set_return_text();
void slave_send_results();
void mpi_slave_send_results();
void mpi_startup_init();
void mpi_slave_close();
void pzem_stop(int which, int code);
void mpi_pzem_stop(int which, int code);
void restore_macro_ram();
void ptbr_command();
// Appends the trees of every running parallel job to an automatic-save file.
void autosave_slave_results(FILE* fp);
// In a slave ends the command: "<command> - action not valid within slave tasks".
void reject_in_slave();
// Ends every job and leaves parallel mode; nothing outside it.
void close_parallel_mode();

// Set while this slave analyses a sector for its master.
extern int slave_running_a_sector;
// Once per run the job tables; every call three node arrays of nodz entries.
void alloc_parallel_tables();
}  // namespace zem
