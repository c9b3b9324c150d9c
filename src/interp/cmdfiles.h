// Command files: "procedure" and the run-file row that runs a file named after a command
// word, with its arguments.
#pragma once

namespace zem {

extern char rundir[160];

void cmd_procedure();
void cmd_run_file();
// Reads run arguments up to ";" into the prepared record above the current one.
void read_run_arguments(const char* filename);
// The goto-on-error jump, run by the command loop when an error closed the level that set it.
void error_goto_run();

}  // namespace zem
