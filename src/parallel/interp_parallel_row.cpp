// The row through which the interpreter calls the parallel room: a slave's start-up, reception
// of data and trees, polls of its master and ending, and the master's stop of every job.
// Defines the row only.
#include "interp/interp_rows.h"
#include "parallel/parallel.h"

namespace zem {

extern const interp_parallel_row interp_parallel_calls = {
    just_numprocs,       mpi_just_numprocs,  slave_setting_data,     mpi_slave_setting_data,
    mpi_slave_init,      mpi_startup_init,   slave_receive_data,     mpi_slave_receive_data,
    slave_receive_trees, slave_poll_parent,  ptbr_command,           slave_return_after_reception,
    set_return_text,     slave_send_results, mpi_slave_send_results, mpi_slave_close,
    pzem_stop,           mpi_pzem_stop,      restore_macro_ram,      autosave_slave_results,
};

}  // namespace zem
