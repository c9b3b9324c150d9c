// Master and slave sides of parallel runs, as the interpreter sees them.
#pragma once

namespace zem {

extern int slave_in_error;
extern int rewind_instructions;
extern int just_rewinded;
extern int calling_from_cmd_loop;
extern int slave_on_ptbr;
extern int no_further_ado;
extern int received_all_data;
extern int returntxt;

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

}  // namespace zem
