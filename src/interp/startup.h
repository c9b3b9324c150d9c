// The entry, the command loop and the process-wide settings it starts; "exit", "bground",
// "system" and the small time and seed helpers.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace zem {

extern int saved_argc;
extern char** saved_argv;
extern char dabinname[160];
extern int my_linux_ID;
extern time_t progstartime;
extern int inbground;
extern int iamslave;
extern int16_t mpi;
extern int loop_running;
extern int typolimit;
extern int breakable;
extern int ranseed;
extern int hidden_chars;
extern time_t lasttime;
extern int measure_RAM;
extern long long maxramused, maxram_so_far;
extern int warn_some_vodu_error;
extern int ischartable;

int program_main(int argc, char** argv);
void command_loop();
// Gives every program-wide setting its start value (once); the command loop calls it first.
void interpreter_init();
int command_frame();
void set_program_name();
void cmd_exit();
void cmd_bground();
void cmd_system();
// The process is ending: the tree file and the drawings still open are put in place as
// written so far, files that an error cut short are dropped (interp/file_writer.h). Returns
// the name of a file that could not be written, or an empty text.
std::string close_files_at_exit();
double seconds_since(time_t t);
time_t now_time(time_t* t);
void seed_random();
void save_restore_input_scope(int direction);

}  // namespace zem
