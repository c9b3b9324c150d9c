// The parallel layer's state. Until the master and slave sides exist no process is ever a
// slave and no job runs: the mode words that need them end the process with a message.
#include "parallel/parallel.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include <cstdio>

namespace zem {

int slave_in_error = 0;
int rewind_instructions = 0;
int just_rewinded = 0;
int calling_from_cmd_loop = 0;
int slave_on_ptbr = 0;
int no_further_ado = 0;
int received_all_data = 0;
int returntxt = 0;
int intrupted_some_wait = 0;
int interrupted_search = 0;
int32_t monitoring = 0;
int myhostnum = 0;
int parenthostnum = 0;

[[noreturn]] static void no_parallel_layer(const char* word) {
    std::fprintf(stderr, "Sorry, \"%s\" is not available in this version\n", word);
    end_process(1);
}

void just_numprocs() { no_parallel_layer("just_numprocs"); }
void mpi_just_numprocs() { no_parallel_layer("mpi_just_numprocs"); }
void slave_setting_data() { no_parallel_layer("slavesettingdata"); }
void mpi_slave_setting_data() { no_parallel_layer("mpi_slavesettingdata"); }
void mpi_slave_init(int) { no_parallel_layer("mpi_slaveproc"); }
void slave_receive_data() { no_parallel_layer("slaveproc"); }
void mpi_slave_receive_data() { no_parallel_layer("mpi_slaveproc"); }
int slave_poll_parent() { return 0; }
void slave_receive_trees() {}
void slave_return() {}
void set_return_text() { returntxt = 1; }
void slave_send_results() {}
void mpi_slave_send_results() {}
void mpi_startup_init() {}
void mpi_slave_close() {}
void pzem_stop(int, int) {}
void mpi_pzem_stop(int, int) {}
void restore_macro_ram() {}
void ptbr_command() {}
void autosave_slave_results(FILE*) {}

void reject_in_slave() {
    if (iamslave) error_exit(current_command, "- action not valid within slave tasks");
}

void close_parallel_mode() {}

int slave_running_a_sector = 0;
// No job tables until the parallel layer exists.
void alloc_parallel_tables() {}
}  // namespace zem
