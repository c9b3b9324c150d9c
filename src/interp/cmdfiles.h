// Command files: "procedure", "run" and the run-file row, "recurse", goto and labels (also
// the goto-on-error jump and a slave's jump to a master's tag), "rdir" and "mxproc".
#pragma once

namespace zem {

constexpr int FILE_NAME_FIELD = 160; // file names, rundir and goto targets, terminator included
constexpr int MAX_LABEL = 124;       // the goto-on-error label

extern char rundir[FILE_NAME_FIELD];

// Slave tags: the tag the master asked for (-1 none), whether to skip forward only, and the
// tag reached.
extern int setting_pzem_tag;
extern int skiptotag;
extern int attag;

void cmd_procedure();
// When the first command of a file opened by "procedure" fails to be one and the file has
// "#NEXUS" after other text, says that the file is neither kind; nothing otherwise. Called by
// the dispatcher before its error. command_file_started drops the mark once a command runs.
void explain_not_command_file();
// When the file being read looks like a PHYLIP matrix and no command of it ran yet: what it
// is and how to read it, said once; nullptr otherwise.
const char* phylip_file_hint();
void command_file_started();
void cmd_run();
void cmd_run_file();
void cmd_rdir();
void cmd_mxproc();

// Reads run arguments up to ";" (left unread) into the prepared record above the current one.
void read_run_arguments(const char* filename);
// Re-opens the current command file as a new level with the arguments that follow.
void recurse_file();
// goto: mode 1 for the command (its settings included), 0 to open a file at a label quietly.
void goto_label(int mode);
// The jump to the goto-on-error target.
void goto_jump();
// The goto-on-error jump in its own recovery frame, run by the command loop.
void error_goto_run();
// A slave told by its master to go to tag setting_pzem_tag.
void goto_master_tag();
// Grows the input stack to n + 1 records, keeping every open level; nothing when n is not
// above maxnest.
void grow_input_stack(int n);

} // namespace zem
