// Master and slave sides of parallel runs, as the rest of the program sees them: the state a
// slave's command loop reads, the hooks of start-up, quitting, interruption and automatic
// saving, and the services other rooms call (host names, the parallel mode for expressions).
#pragma once
#include <cstdio>
#include <cstdint>
#include <vector>
#include "interp/run_state.h"
#include "parallel/parallel_state.h"

namespace zem {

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
// The return command entered by the interpreter (at the end of the instructions, or when the
// arena runs out while the data are read): an MPI exchange of the data still under way is
// finished first.
int slave_return_after_reception();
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
// Ends every job and leaves parallel mode; nothing outside it.
int close_parallel_mode();

// Once per run the job tables; every call three node arrays of nodz entries.
void alloc_parallel_tables();

// "slaveget" and "slaveset", the master's reception of slaveget values (both back ends), and
// a task's answers to them.
void cmd_slaveget();
void cmd_slaveset();
struct job_rec;
void slaveget_receive(int var, int given, const int32_t dims[5], job_rec* job, int task);
void mpi_slaveget_receive(int var, int given, const int32_t dims[5], job_rec* job, int task);
void slave_receive_condition();
void slave_send_variable();
// The slaveset text up to its ";" into condstring: its bytes with the NUL, 0 when ";" follows.
int read_condition_string();

// The parallel command "pzem" and the command "tagset".
void cmd_pzem();
void cmd_tagset();
// A slave's run totals: a finished search's counters are added (end of every search), and
// the best score reached in the run is kept (progress reports of searches).
void slave_accumulate_counters();
void update_best_score_in_run(double score);
// A better best score (the job's, in task 0 of a search whose tasks share their scores) goes
// to a monitoring master at once rather than with the next poll's report; looked at no more
// than ten times a second, or at the next call after slave_best_news. When the master's
// reports are off and an order of the master is waiting, the result is 1 and the next poll
// (slave_poll_parent) takes the order at once: a master waiting for the score sends the order
// that switches reports on when its wait begins. The poll calls it; so may searches and waits
// between their polls, polling when it returns 1.
int slave_news_for_master();
// The slave's best has just improved: the next slave_news_for_master looks at once.
void slave_best_news();
// A new run of the instructions: its best score is news again from the first.
void slave_forget_reported_best();

// The tasks spawned for a job (a transfer from all of them needs room for each).
struct job_rec;
int job_tasks_spawned(const job_rec* job);

// Services for expressions and scripts.
const char* host_name_of(int n);
int expr_numhosts();
int expr_pmode();
int expr_numjobs();
void require_parallel_mode(const char* purpose);
// Job queries: each reads its own bracketed arguments (hostload's N is read by its caller).
double expr_numtrees();
double expr_numreps();
double expr_numrearrangs();
double expr_bestscore();
double expr_ntasksbelow();
double expr_schalg();
double expr_tasksatsch();
double expr_tagsum();
double expr_attag();
double expr_numerrors();
double expr_percdone();
double expr_tasksleft();
double expr_acttasks();
double expr_numtasks();
double expr_runtime();
double expr_pexstatus();
double expr_tasktoh();
double expr_tasksin();
double expr_hostload(int n);
double expr_tasksrecvd();
double expr_slavenum();
double expr_totcpus();
// The speed of each task of a job, then their sum, into values; the number of tasks.
int expr_speed(std::vector<double>& values);

}  // namespace zem
