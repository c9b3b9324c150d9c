// The entry and the command loop: the mode chosen by the first argument, the program-wide
// start values, one command per pass with the bookkeeping every command shares, and the
// commands that end the process or switch it to the background.
#include "interp/startup.h"
#include "interp/interp_rows.h"
#include "consensus/consensus_state.h"
#include "data/data_state.h"
#include "display/display_state.h"
#include "engine/engine_interp_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/lineedit.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/settings_cmds.h"
#include "interp/tables.h"
#include "interp/terminal.h"
#include "interp/version.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "interp/file_writer.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zem {

int saved_argc = 0;
char** saved_argv = nullptr;
char dabinname[160] = "zem";
int my_linux_ID = 0;
time_t progstartime = 0;
int inbground = 0;
int iamslave = 0;
// Starts as 1, so an ordinary run takes the MPI branch wherever the two kinds of call are chosen
// between, as in cmd_exit; in program_main only "slaveproc" sets it to 0.
int16_t mpi = 1;
int loop_running = 0;
int typolimit = 0;
// While nonzero it is put back to 1 after each command; at 0, as switch_to_background leaves it,
// the loop does not raise it again.
int breakable = 1;
int ranseed = 1;
time_t lasttime = 0;
int measure_RAM = 0;
long long maxramused = 0, maxram_so_far = 0;
// Two bits: 1 asks for the warning about approximate scores, 2 records that it was given. The loop
// drops bit 1 before each command and keeps bit 2, so the warning comes once.
int warn_some_vodu_error = 0;
int ischartable = 0;

static int loop_initialised = 0;

// Both ends are whole-second clock readings, so the two decimals printed by callers are zeros.
double seconds_since(time_t t) { return std::difftime(std::time(nullptr), t); }

time_t now_time(time_t* t) {
    time_t now = std::time(nullptr);
    if (t) *t = now;
    return now;
}

// A nonzero ranseed gives a repeatable sequence; 0 takes the seed from the clock, cut to its low
// 32 bits.
void seed_random() {
    std::srand(ranseed ? static_cast<unsigned>(ranseed)
                       : static_cast<unsigned>(std::time(nullptr) & 0xFFFFFFFFu));
}

// Keeps what follows the last slash, so "/opt/bin/zem" gives "zem"; a path without a slash is
// taken whole, and the result is cut to 159 characters. saved_argc and saved_argv must be set
// before.
void set_program_name() {
    const char* path = saved_argc > 0 && saved_argv[0] ? saved_argv[0] : "zem";
    const char* slash = std::strrchr(path, '/');
    std::snprintf(dabinname, sizeof dabinname, "%s", slash ? slash + 1 : path);
}

// The five macro-scope words of the current input level, kept while a C-script runs.
static struct {
    int loop_level, private_shift, saved_addatvar, var_top;
    char* heap_mark;
} script_scope_save;

// Direction 0 saves, any other value restores. There is a single slot, so a second save before the
// restore replaces the first, and curproc must be at the same input level in both calls.
void save_restore_input_scope(int direction) {
    if (direction == 0) {
        script_scope_save = {curproc->loop_level, curproc->private_shift, curproc->saved_addatvar,
                             curproc->var_top, curproc->heap_mark};
    } else {
        curproc->loop_level = script_scope_save.loop_level;
        curproc->private_shift = script_scope_save.private_shift;
        curproc->saved_addatvar = script_scope_save.saved_addatvar;
        curproc->var_top = script_scope_save.var_top;
        curproc->heap_mark = script_scope_save.heap_mark;
    }
}

// Runs once, through interpreter_init. It leaves inbground, iamslave and mpi alone, because
// program_main has already settled them from the first argument.
static void set_start_values() {
    typolimit = find_command_row("zzz");
    trulogfile = nullptr;
    interp_macro_calls.set_macro_float_digits(-1);
    make_precision_format(0);
    maxnest = 10;
    Namesize = 32;
    // maxnest has to be set first, as it sizes the stack: 10 asks for 11 levels.
    if (!alloc_input_stack(maxnest + 1)) {
        // Written straight to stderr because logfile gets its value only further down.
        std::fputs("Sorry, cannot allocate initial memory\n", stderr);
        end_process(255);
    }
    autotreegroups = 1;
    nextautotreegroup = 0;
    std::memset(defstepmat, 0, sizeof defstepmat);
    userdef_weighting_func = 0;
    celldim = 2;
    MISSING = 65535;
    maxstate = 16;
    num_treegroups = 32;
    treegroupcells = 1;
    use_menuscopes = 0;
    menuing = 0;
    nblocks = 0;
    suboptimal = 0.0;
    relative_suboptimal = 0.0;
    build_bit_tables();
    Minram = 16777216;
    // A slave skips this start-up; under MPI it has already made its own call, mpi_slave_init, in
    // program_main.
    if (!iamslave) {
        interp_parallel_calls.mpi_startup_init();
        ram_arena_alloc();
    }
    usetaxnames = 0;
    outgroup = 0;
    dovodu = 0;
    myecho = 0;
    logfile = stderr;
    pausing = 0;
    send_to_base = 0;
    schtag = consttag = datonlytag = cnamestag = packtag = datatag = opttag = 0;
    multik_missfactor = 0.5;
    multik_maxprop = 5.0;
    tmpsilent = silent = 0;
    nakedtree = 1;
    breakable = 1;
    ranseed = 1;
    timemenus = timeit = 0;
    linsdone = 0;
    trees_in_mem = 0;
    maxtrees = 100;
    multik_is_on = 0;
    konk = 3.0;
    domacros = 0;
    hidden_chars = 0;
    tsavemode = 0;
    gtch = getc_default;
    mybeep = 1;
    warning = 0;
    collapse_consensuses = 1;
    ungtch = ungetc_default;
    autocollapse_searches = 0;
    printable = print_int_table;
    printable_floats = print_float_table;
    interp_engine_calls.set_collapse_rule(3);
    // Sets lasttime, so "watch /" counts from here until "watch *" restarts it.
    note_start_time();
    mytimeout = 0;
}

// Must come after set_start_values, which would turn breakable and mybeep on again and set silent
// back to 0.
static void switch_to_background() {
    screen_end();
    report_status = 0;
    breakable = 0;
    inbground = 1;
    mybeep = 0;
    silent = 2;
}

int command_frame() {
    return framed_call([](void*) { run_one_command(); }, nullptr);
}

// The flag makes repeated calls harmless: an early call followed by command_loop does not reset
// settings changed in between.
void interpreter_init() {
    if (loop_initialised) return;
    set_start_values();
    loop_initialised = 1;
}

void command_loop() {
    interpreter_init();
    if (iamslave) {
        // The start values are in place by now, and the data arrive before the base input is set
        // up and any command is read.
        switch_to_background();
        if (mpi)
            interp_parallel_calls.mpi_slave_receive_data();
        else
            interp_parallel_calls.slave_receive_data();
    }
    init_base_input();
    if (iamslave) interp_macro_calls.enable_macros_quietly();
    loop_running = 1;
    while (loop_running) {
        warn_some_vodu_error &= 2;
        ischartable = 0;
        userstop = 0;
        // The mode is set on every pass, so a command that left stdin nonblocking does not affect
        // how the next one is read.
        set_stdin_nonblocking(0);
        fhandle = fileno(stdin);
        if (slave_on_ptbr) interp_parallel_calls.ptbr_command();
        getting_cmd = 1;
        // A jump left pending by an error is carried out before the next command is run; the flag
        // stays up until error_goto_run returns.
        if (error_goto_pending) {
            error_goto_run();
            error_goto_pending = 0;
        }
        // The peak restarts from the present use, so the figure printed below belongs to this
        // command and not to an earlier one.
        if (timeit == 1 && !menuing) maxramused = ram_in_use();
        command_frame();
        if (maxramused > maxram_so_far) maxram_so_far = maxramused;
        search_hooks.end_search();
        // Only the value 1 reports. Any other nonzero value silences the report for this command
        // alone, since timeit is put back to 1 below.
        if (timeit == 1 && !menuing) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "%s %.2f secs.", current_command,
                          seconds_since(startime));
            print_strings(aprinbuf);
            if (measure_RAM) {
                print_strings(" (");
                print_mbytes(maxramused);
                print_strings(")");
            }
            print_newline();
            buffer_view_to_end();
        }
        flush_log();
        if (timeit) timeit = 1;
        if (breakable) breakable = 1;
        // The value 3 is an echo that lasts for one command.
        if (myecho == 3) myecho = 0;
        if (iamslave) {
            calling_from_cmd_loop = 1;
            // The parent is polled only if the input was not already rewound during the command; a
            // nonzero answer closes the inputs, and the new trees are received before the next
            // pass parses anything.
            if (!just_rewinded && interp_parallel_calls.slave_poll_parent()) close_all_inputs();
            if (rewind_instructions || just_rewinded) {
                print_newline();
                print_strings("Starting to parse new set of instructions...\n");
                interp_parallel_calls.slave_receive_trees();
            }
            just_rewinded = rewind_instructions = calling_from_cmd_loop = 0;
        }
        // A value of 1 prints the warning and becomes 2; a value of 3 means it was raised again
        // after being shown, and prints nothing.
        if ((warn_some_vodu_error & 1) && !(warn_some_vodu_error & 2)) {
            warn_user("Some of the score calculations for implied weights\nare only approximate "
                      "(calculation of minima for\ndependent characters with strong penalties is "
                      "approximate!)");
            warn_some_vodu_error = 2;
        }
    }
    close_all_inputs();
}

int program_main(int argc, char** argv) {
    // A write past a file-size limit ("ulimit -f") fails as on a full disk, and is reported
    // so, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    saved_argc = argc;
    saved_argv = argv;
    set_program_name();
    use_alt_bit_searches = 2;
    my_linux_ID = static_cast<int>(getpid());
    iamslave = 0;
    // The mode words must match exactly and be the first argument; anything else there is treated
    // as commands to run from the command line.
    if (argc > 1) {
        const char* w = argv[1];
        if (!std::strcmp(w, "mpi_just_numprocs")) {
            interp_parallel_calls.mpi_just_numprocs();
            end_process(0);
        } else if (!std::strcmp(w, "just_numprocs")) {
            interp_parallel_calls.just_numprocs();
            end_process(0);
        } else if (!std::strcmp(w, "bground") || !std::strcmp(w, "slaveproc") ||
                   !std::strcmp(w, "mpi_slaveproc") || !std::strcmp(w, "slavesettingdata") ||
                   !std::strcmp(w, "mpi_slavesettingdata")) {
            // These modes skip screen_init, and cmd_exit and cmd_system test inbground to leave
            // the screen alone.
            inbground = 1;
            if (!std::strcmp(w, "slaveproc")) {
                iamslave = 1;
                mpi = 0;
            } else if (!std::strcmp(w, "mpi_slaveproc")) {
                interp_parallel_calls.mpi_slave_init(1);
                iamslave = 1;
                mpi = 1;
            } else if (!std::strcmp(w, "slavesettingdata")) {
                interp_parallel_calls.slave_setting_data();
            } else if (!std::strcmp(w, "mpi_slavesettingdata")) {
                mpi = 1;
                iamslave = 1;
                interp_parallel_calls.mpi_slave_init(0);
                interp_parallel_calls.mpi_slave_setting_data();
            }
        } else {
            screen_init();
            std::fputs("\nZ.E.M. in DORV (shell) mode: running the command line\n\n\r", stderr);
        }
    } else {
        screen_init();
        print_version_banner();
    }
    progstartime = now_time(nullptr);
    text_buffer_alloc(200);
    command_loop();
    interp_parallel_calls.slave_return();
    // The input has ended: the files still open are finished as "exit" finishes them.
    end_process(0);
}

void cmd_exit() {
    // In a background run that is not a slave, a nonzero result from run_execute_file cancels the
    // exit and the process goes on.
    if (inbground && !iamslave && execute_count >= 0 && run_execute_file()) return;
    if (std::strcmp(cmdname, "exi") == 0)
        error_exit("Did you mean \"exit\"? The \"exit\" command can't be truncated...");
    // A drawing that did not reach its file whole fails the command instead of the run
    // ending as if it had been saved.
    std::string unwritten = interp_display_calls.close_svg_file_at_exit();
    if (!unwritten.empty()) file_write_error(unwritten.c_str());
    loop_running = 0;
    timeit = 0;
    if (autosave_results) {
        autosave_results = 1;
        autosave_trees();
    }
    // The stop call precedes the sending of results, and the MPI connection is closed only after
    // both. With no_further_ado set, no results are sent.
    if (mpi)
        interp_parallel_calls.mpi_pzem_stop(1, no_further_ado);
    else
        interp_parallel_calls.pzem_stop(1, no_further_ado);
    if (!no_further_ado) {
        if (mpi)
            interp_parallel_calls.mpi_slave_send_results();
        else
            interp_parallel_calls.slave_send_results();
    }
    if (mpi) interp_parallel_calls.mpi_slave_close();
    if (!iamslave && !inbground) {
        if (recall_commands) history_save();
        screen_reset();
        screen_clear();
    }
    end_process(0);
}

// Returns the name of the first file that could not be finished, or an empty string. A failure
// does not stop the later steps: if the tree file and a drawing both fail, the tree file is named
// but the drawing has still been closed.
std::string close_files_at_exit() {
    std::string failed;
    // An open parenthetical tree file is ended as "tsave /" ends it, and open drawings get
    // their closing tags, so that they read back whole however the run ends.
    if (treefile && tsavemode) {
        std::fputs(";\nproc/;\n", treefile.fp());
        if (!treefile.commit()) failed = treefilename;
    }
    std::string drawing = interp_display_calls.close_svg_file_at_exit();
    if (failed.empty()) failed = drawing;
    std::string other = end_open_writers();
    return failed.empty() ? other : failed;
}

// A slave switches without further checks. Otherwise the name must equal current_command in full,
// and the command is accepted only while the command line is being parsed.
void cmd_bground() {
    if (iamslave) {
        switch_to_background();
        return;
    }
    if (std::strcmp(cmdname, current_command) != 0) {
        if (parsing_args) error_exit("Unrecognized command:", cmdname, " --did you mean \"bground\"?");
        error_exit("Unrecognized command:", cmdname);
    }
    if (!parsing_args) error_exit("Command \"bground\" is command-line only!");
    switch_to_background();
}

// Takes raw characters up to "^" or the end of the line, so a ";" is passed on to the shell. From
// "  ls -l^" the shell gets "ls -l"; the "^" is dropped, while a newline is kept.
void cmd_system() {
    int c;
    do c = gtch();
    while (c == ' ' || c == '\t');
    int n = 0;
    while (c != '^' && n < 3000) {
        junkstr[n++] = static_cast<char>(c);
        if (c == '\n') break;
        c = gtch();
    }
    junkstr[n] = 0;
    if (!inbground) {
        screen_reset();
        screen_clear();
    }
    // Text still buffered here would otherwise appear after the output of the shell command.
    std::fflush(stderr);
    std::fflush(stdout);
    int status = std::system(junkstr);
    (void)status;
    // The shell command shares the terminal and may have changed its mode, so what was remembered
    // about stdin no longer holds.
    forget_stdin_mode();
    // The pause lets the user read the output before screen_init takes the screen back; it is made
    // only at the base input level on a terminal, so command files do not stop for a key.
    if (!inbground && curproc == procnest && input_is_terminal()) {
        if (!poll_key()) {
            set_stdin_nonblocking(0);
            wait_key();
        }
        set_stdin_nonblocking(0);
        screen_init();
    }
}

}  // namespace zem
