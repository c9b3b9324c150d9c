// The parallel layer's program-wide state: settings of the parallel command, the job being
// begun, a slave's run and the last collection; the small shared helpers (waiting between
// probes, the program's own path); and the entry of a task's parallel TBR.
#include "parallel/pzem.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "search/ptbr.h"
#include <climits>
#include <cstdio>
#include <unistd.h>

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
double master_stop_clock = -1;
int32_t monitoring = 0;
int myhostnum = 0;
int parenthostnum = 0;
int slave_running_a_sector = 0;

int numhosts = -1, narchs = -1, masterhostnum = 0;
char mastername[160] = "";
int communication_interval = 0;
int giveuptime = 0;
int64_t user_ramis = 0;
int ForceEncode = 1;
char user_defined_cmdname[100] = "";
int have_user_defined_cmdname = 0;
char* macrambackto = nullptr;
int must_reset_from_background = 0;
char mpi_hostfile_path[250] = "./hostfile";

char tmpjobname[JOBNAME_SIZE] = "";
int numjobs = -1, original_numjobs = -1;
char* parallel_insts = nullptr;
uint64_t ramneeded = 0;
int user_ram = 0;
int slaves_get_treegroups = 0, use_disk_data = 0, do_pswap = 0, tree_to_pswap = 0,
    wipeslavetrees = 0;
int select_sectors = 0;
int numtreesels = 0;
std::vector<int> numtreesintask;
std::vector<std::vector<int>> treesintask;
int againing = 0;

int mydadid = 0;
int mpi_parentcomm = -1, mpi_sisters = -1;
int mpi_rank = 0, mpi_size = 1;
char mpi_hostName[256] = "";
int mpi_hostName_len = 0;
int plevel = 0;
int list_of_slavenums[10] = {0};
int slave_initial_nt = 0;
int run_is_finished = 0, report_to_dad = 0, already_reported_end = 0, skip_queries = 0;
int interrupted_wait = 0, interrupted_calc = 0;
int my_coordinator = -1;
int returntrees = 1, returnaval = 0, returntgroups = 0, send_polytomized_tree_back = -1;
double valreturnval = 0;
unsigned numreps_in_all_run = 0;
uint64_t global_bigrearrangs = 0, global_numrearrangs = 0;
double best_score_in_all_run = -1.0;
int slave_paused = 0;
int diskdata_is_ok = 1;

int8_t received[MAXTASKS];
int numtasks_received = 0;
double pexit[MAXTASKS];

void poll_nap(int* turns) {
    int t = (*turns)++;
    usleep(t < 20 ? 1000 : t < 80 ? 3000 : 10000);
}

const char* own_program_path() {
    static char path[PATH_MAX] = "";
    if (!path[0]) {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) {
            std::snprintf(path, sizeof path, "%s", dabinname);
        } else {
            path[n] = 0;
        }
    }
    return path;
}

void set_return_text() { returntxt = 1; }

// The parallel TBR of a task, before it reads its next command; an error ends the run and the
// task goes on with its instructions.
void ptbr_command() {
    if (!framed_call([](void*) { ptbr_run(); }, nullptr)) slave_on_ptbr = 0;
}

// The parallel room's entries as the lower rooms call them.
const parallel_hooks_row parallel_hooks = {
    .close_parallel_mode = close_parallel_mode,
};

}  // namespace zem
