// The parallel command "pzem": the choice of back end, the two dispatchers of its subcommands
// (PVM and MPI), the settings words and the small services other rooms call (the mode for
// expressions, host names, the macro memory of an instruction block).
#include "parallel/pzem.h"
#include "parallel/begin_parse.h"
#include "interp/input.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace zem {

// Tests the word last read into cmdname. A handler that reads another word replaces it, so a
// subcommand must be recognized before its arguments are read.
int keyword_is(const char* word) { return match_option(cmdname, word) == 0; }

const char* parallel_mode_name() { return mpi ? "MPI" : "PVM"; }

int expr_pmode() { return mpi ? 2 : 1; }

// Counts the active jobs of the mode in force alone. A table not yet allocated counts as no jobs.
int expr_numjobs() {
    job_rec* jobs = mpi ? mpi_joblist : joblist;
    if (!jobs) return 0;
    int n = 0;
    for (int i = 0; i < MAXJOBS; ++i)
        if (jobs[i].active) ++n;
    return n;
}

// Over PVM a negative numhosts means that parallel mode has not been entered, so the call tries to
// enter it and announces that. If it is still negative afterwards, the answer is 0.
int expr_numhosts() {
    if (mpi) return mpi_list_slave_hosts(0);
    enter_parallel_mode(numhosts < 0 ? "Entering" : nullptr);
    return numhosts < 0 ? 0 : numhosts;
}

void require_parallel_mode(const char* purpose) {
    if (numhosts < 1) error_exit("P-ZEM: must enter parallel mode before", purpose);
}

// Hosts are numbered from 0, and a negative number gives a blank string, not an error. The pointer
// is to the name inside hostsinfo, so it must not be freed, and it is good as long as that table
// stays in place.
const char* host_name_of(int n) {
    if (n < 0) return " ";
    enter_parallel_mode(numhosts < 0 ? "Entering" : nullptr);
    if (n >= numhosts) error_printf("No host number %i", n);
    return hostsinfo[n].name;
}

void restore_macro_ram() {
    // Memory is released down to the mark if macros are on and a mark is set. The mark is cleared
    // in all cases, so a second call releases nothing.
    if (domacros && macrambackto) macro_heap_release(macrambackto);
    macrambackto = nullptr;
}

// A value of 1 selects MPI and any other PVM. A slave keeps its mode without a message. Pending
// jobs are not checked here; cmd_pzem does that before the call.
void switch_parallel_mode(int m) {
    if (iamslave) return;
    if (m == 1) {
        // The table of MPI jobs must exist before the mode changes, since from then on the job
        // functions look there.
        if (!mpi) mpi_alloc_joblist();
        mpi = 1;
        return;
    }
    if (mpi) {
        mpi = 0;
        print_strings("P-ZEM: PVM mode is ON\n");
    }
}

// ---- Settings -------------------------------------------------------------------------------

static void pzem_commtime() {
    int n = read_macro_integer();
    // A negative number or the present value changes nothing and just shows the setting. A new
    // value is refused once there are hosts, so it must be given before parallel mode is entered.
    if (n >= 0 && n != communication_interval) {
        if (numhosts > 0) error_exit("P-ZEM: can't change comm. time once in parallel mode");
        communication_interval = n;
    }
    print_formatted("Communication time: %i secs.", communication_interval);
    print_newline();
}

static void pzem_setram() {
    if (peek_nonblank() == '-') {
        gtch();
        int c = gtch();
        ungtch();
        // "-" alone hands the choice back to the master; a negative amount ("-3") changes nothing
        if (std::isdigit(c)) read_macro_integer();
        else user_ramis = 0;
    } else {
        // The amount is in megabytes and is turned into bytes when a job begins: 512 becomes
        // 536870912. An amount of 0 has the same effect as a lone "-".
        int n = read_macro_integer();
        if (n >= 0) user_ramis = n;
    }
    if (user_ramis)
        print_formatted("P-ZEM: slaves will use %i MB of RAM", static_cast<int>(user_ramis));
    else
        print_strings("P-ZEM: master will determine RAM needs for slaves");
    print_newline();
}

static void pzem_timeout() {
    int n = read_macro_integer();
    // Zero and negative numbers leave the timeout as it is, so this command cannot switch the
    // limit off.
    if (n > 0) giveuptime = n;
    print_message("P-ZEM: timeout is", int_to_str(giveuptime), "secs.");
}

static void pzem_encode() {
    // Without a word the present encoding is shown unchanged. The two variables are set together
    // to keep them in step.
    if (peek_nonblank() != ';') {
        read_name();
        if (keyword_is("default")) {
            EncodType = ForceEncode = 0;
        } else if (keyword_is("raw")) {
            EncodType = ForceEncode = 1;
        } else {
            error_exit("P-ZEM: expected strings default or raw");
        }
    }
    print_strings(EncodType == 0
                      ? "P-ZEM: transmission uses DataDefault (for different architectures)"
                      : "P-ZEM: transmission uses DataRaw (for a single architecture)");
    print_newline();
}

static void pzem_catchout(int on) {
    if (!iamslave) pvmx_catchout(on ? stderr : nullptr);
    print_strings(on ? "Capturing output to stderr from new jobs"
                     : "Not capturing output to stderr from new jobs");
    print_newline();
}

// tagset N ;   sets this process's tag, which its master can ask for
void cmd_tagset() {
    attag = read_macro_integer();
    print_formatted("P-ZEM: setting tag = %i", attag);
    print_newline();
    no_time_report();
}

void pzem_cmdname() {
    int c = peek_nonblank();
    if (c == '-') {
        gtch();
        have_user_defined_cmdname = 0;
        return;
    }
    // The text runs to the ";" and may contain blanks. What does not fit is read and dropped, so
    // that it is not taken for a command, and one byte is kept for the terminator.
    int n = 0;
    for (c = gtch(); c != ';' && c != 0; c = gtch())
        if (n < static_cast<int>(sizeof user_defined_cmdname) - 1)
            user_defined_cmdname[n++] = static_cast<char>(c);
    user_defined_cmdname[n] = 0;
    have_user_defined_cmdname = 1;
}

// ---- The PVM dispatcher -----------------------------------------------------------------------

struct pzem_row {
    // The row's full keyword. The dispatchers try the rows from the top, so moving a row can
    // change the meaning of an abbreviation: "re" is "resume" over PVM and "reset" over MPI.
    const char* word;
    void (*handler)();
};

static void pvm_status_row() { pzem_status(); }
static void pvm_close_row() { close_parallel_mode(); }
static void pvm_begin_row() {
    // The tasks must be running before their data can be sent. If none could be started,
    // pzem_begin ends in an error and the second call is not reached.
    pzem_begin();
    distribute_job_data();
}
static void catchout_row() { pzem_catchout(1); }
static void nocatchout_row() { pzem_catchout(0); }

// ORDER pvm_pzem_rows: an abbreviation selects the first row it begins.
static const pzem_row pvm_pzem_rows[] = {
    {"status", pvm_status_row},
    {"close", pvm_close_row},
    {"get", pzem_get},
    {"getbufs", pzem_getbufs},
    {"hosts", pzem_hosts},
    {"load", pzem_load},
    {"hgroup", pzem_hgroup},
    {"hpause", [] { pzem_host_pause(1); }},
    {"hresume", [] { pzem_host_pause(0); }},
    {"tagset", cmd_tagset},
    {"goto", [] { pzem_goto(0); }},
    {"skipto", [] { pzem_goto(1); }},
    {"commtime", pzem_commtime},
    {"cmdname", pzem_cmdname},
    {"again", pzem_again},
    {"mnemonic", pzem_mnemonic},
    {"begin", pvm_begin_row},
    {"catchout", catchout_row},
    {"nocatchout", nocatchout_row},
    {"kill", [] { pzem_stop(0, CODE_KILL); }},
    {"stop", [] { pzem_stop(0, CODE_STOP); }},
    {"halt", [] { pzem_stop(0, CODE_STOP); }},
    {"setdata", pzem_setdata},
    {"cleansig", pzem_cleansig},
    {"spy", pzem_spy},
    {"pause", [] { pzem_stop(0, CODE_PAUSE); }},
    {"resume", [] { pzem_stop(0, CODE_RESUME); }},
    {"reset", pzem_reset},
    {"setram", pzem_setram},
    {"wait", [] { pzem_wait(0); }},
    {"gwait", [] { pzem_wait(1); }},
    {"encode", pzem_encode},
    {"timeout", pzem_timeout},
};

// ---- The MPI dispatcher ---------------------------------------------------------------------

static void mpi_status_row() { mpi_pzem_status(); }
static void mpi_catchout_row() { print_message("P-ZEM: Ignoring \"catchout\" option (PVM only)"); }
static void mpi_hosts_row() { mpi_list_slave_hosts(1); }
static void mpi_begin_row() {
    // mpi_pzem_begin can return without a job when the pool has too few free members. The counter
    // moves only when an entry was filled, so an unchanged value means that there are no tasks to
    // send data to.
    int done_before = mpi_jobsdone;
    mpi_pzem_begin();
    if (mpi_jobsdone == done_before) return;
    // A task that began a job of its own goes on at once: the acknowledgements say that its
    // tasks hold their data.
    mpi_distribute_job_data();
}

// ORDER mpi_pzem_rows
static const pzem_row mpi_pzem_rows[] = {
    {"hfile", mpi_pzem_hfile},
    {"status", mpi_status_row},
    {"catchout", mpi_catchout_row},
    {"nocatchout", mpi_catchout_row},
    {"skipto", [] { pzem_goto(1); }},
    {"goto", [] { pzem_goto(0); }},
    {"tagset", cmd_tagset},
    {"mnemonic", pzem_mnemonic},
    {"reset", mpi_pzem_reset},
    {"hgroup", mpi_pzem_hgroup},
    {"setdata", mpi_pzem_setdata},
    {"cleansig", pzem_cleansig},
    {"cmdname", pzem_cmdname},
    {"again", pzem_again},
    {"spy", pzem_spy},
    {"resume", [] { pzem_stop(0, CODE_RESUME); }},
    {"pause", [] { pzem_stop(0, CODE_PAUSE); }},
    {"gwait", [] { pzem_wait(1); }},
    {"wait", [] { pzem_wait(0); }},
    {"stop", [] { pzem_stop(0, CODE_STOP); }},
    {"halt", [] { pzem_stop(0, CODE_STOP); }},
    {"kill", [] { pzem_stop(0, CODE_KILL); }},
    {"begin", mpi_begin_row},
    {"hosts", mpi_hosts_row},
    {"get", pzem_get},
    {"getbufs", pzem_getbufs},
    {"timeout", pzem_timeout},
    {"commtime", pzem_commtime},
    {"setram", pzem_setram},
};

static bool is_settings_word() {
    // These words work without entering parallel mode. For "commtime" this is necessary over PVM:
    // entering first would give it hosts, and it refuses a new value once there are any.
    return keyword_is("close") || keyword_is("tagset") || keyword_is("commtime") ||
           keyword_is("setram") || keyword_is("timeout");
}

static void mpi_cmd_pzem() {
    if (!iamslave && !is_settings_word()) enable_macros_quietly();
    for (const pzem_row& row : mpi_pzem_rows)
        if (keyword_is(row.word)) {
            row.handler();
            return;
        }
    error_exit("Unrecognized P-ZEM option:", cmdname);
}

// A subcommand abandoned (no daemon to enter parallel mode): its words are dropped up to its
// ";", and with the instruction block of "begin" or "again" the whole block, so that none of
// them runs as a command.
static void skip_abandoned_subcommand() {
    // Of the subcommands, these two are followed by "=" and instructions. For the others "=" is an
    // ordinary character, and the skipping goes on to the ";" or the end of the input.
    const bool block = keyword_is("begin") || keyword_is("again");
    for (int c = gtch(); c != 0; c = gtch()) {
        if (c == ';') return;
        if (c == '=' && block) {
            // Read as "again" reads it: "..." (the master's last instructions) is no error.
            const int was = againing;
            againing = 1;
            read_instruction_block();
            againing = was;
            // The block was read to find its end, and no job will use it, so the macro memory it
            // took goes back at once.
            restore_macro_ram();
            return;
        }
    }
}

static void pvm_cmd_pzem() {
    if (!is_settings_word()) {
        enable_macros_quietly();
        // Entering can fail, and then the handler must not run, because it would work without
        // hosts. The settings words skip this step and go straight to the table.
        if (!enter_parallel_mode("Entering")) {
            skip_abandoned_subcommand();
            return;
        }
    }
    for (const pzem_row& row : pvm_pzem_rows)
        if (keyword_is(row.word)) {
            row.handler();
            return;
        }
    error_exit("P-ZEM: unknown keyword:", cmdname);
}

// pzem [mpi | pvm | subcommand ...] ;   parallel jobs over MPI or PVM
void cmd_pzem() {
    // The flag is cleared before the subcommand and tested after it, so the interrupt check at the
    // end answers to a request made while this command ran.
    must_reset_from_background = 0;
    require_data("running in parallel");
    if (read_name() == 0) {
        print_formatted("P-ZEM: mode is %s", parallel_mode_name());
        print_newline();
        return;
    }
    // The mode words must be written in full, as the comparison is exact; a lone "m" goes on to
    // the dispatcher and selects "mnemonic".
    if (std::strcmp(cmdname, "mpi") == 0) {
        if (iamslave && !mpi) error_exit("Can't change parallel mode in a slave!");
        // Jobs are counted in the table of the present mode. Changing with some still active would
        // leave them in a table that the subcommands no longer look at.
        if (!mpi && expr_numjobs()) error_exit("Can't change parallel mode with pending jobs");
        switch_parallel_mode(1);
        return;
    }
    if (std::strcmp(cmdname, "pvm") == 0) {
        if (iamslave && mpi) error_exit("Can't change parallel mode in a slave!");
        if (mpi && expr_numjobs()) error_exit("Can't change parallel mode with pending jobs");
        switch_parallel_mode(0);
        // Choosing PVM also enters parallel mode at once, whereas choosing MPI just changes the
        // mode.
        enable_macros_quietly();
        enter_parallel_mode(nullptr);
        return;
    }
    if (mpi)
        mpi_cmd_pzem();
    else
        pvm_cmd_pzem();
    if (must_reset_from_background) check_user_interrupt(100);
}

}  // namespace zem
