// Master and slave sides of parallel runs, as the rest of the program sees them: the state a
// slave's command loop reads, the hooks of start-up, quitting, interruption and automatic
// saving, and the services other rooms call (host names, the parallel mode for expressions).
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
extern int myhostnum;            // this process's host ("myself" in host lists)
extern int parenthostnum;        // a slave's parent host ("parent" in host lists)
extern int32_t monitoring;  // a slave's progress-report status; arena allocations turn 2 into 0

void just_numprocs();
void mpi_just_numprocs();
void slave_setting_data();
void mpi_slave_setting_data();
void mpi_slave_init(int flag);
void slave_receive_data();
void mpi_slave_receive_data();
// The poll of a slave's master: 1 when the caller must abandon what it does.
int slave_poll_parent();
void slave_receive_trees();
// The return command of a slave's instructions: 0 when it does not apply (not a slave, or
// not reading the master's instructions), 1 when reading goes on; it does not return when
// the slave ends.
int slave_return();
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
int close_parallel_mode();

// Set while this slave analyses a sector for its master.
extern int slave_running_a_sector;
// Once per run the job tables; every call three node arrays of nodz entries.
void alloc_parallel_tables();

// The parallel command "pzem" and the command "tagset".
void cmd_pzem();
void cmd_tagset();
// A slave's run totals: a finished search's counters are added (end of every search), and
// the best score reached in the run is kept (progress reports of searches).
void slave_accumulate_counters();
void update_best_score_in_run(double score);

// The tasks spawned for a job (a transfer from all of them needs room for each).
struct job_rec;
int job_tasks_spawned(const job_rec* job);

// Services for expressions and scripts.
const char* host_name_of(int n);
int expr_numhosts();
int expr_pmode();
int expr_numjobs();
void require_parallel_mode(const char* purpose);

}  // namespace zem
