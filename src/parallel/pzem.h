// The parallel subsystem's own door: the job tables, the settings of the parallel command, the
// state of a slave's run, and the routines the files of parallel/ call of each other. Other
// rooms include parallel/parallel.h instead.
#pragma once
#include "parallel/msg.h"
#include "parallel/parallel.h"
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zem {

constexpr int MAXJOBS = 32;
constexpr int MAXTASKS = 1000;
constexpr int MAXHOSTS = 1000;
constexpr int JOBNAME_SIZE = 32;

// Message tags (the direction tells the meanings of a shared tag apart).
enum : int {
    TAG_NAME_OR_RAM = 0,  // MPI start-up: processor name up, arena size down; query 0
    TAG_JOB_DATA = 1,     // job data; under MPI also the trees message of new instructions
    TAG_CONTROL = 5,
    TAG_RESULTS = 6,
    TAG_SETUP = 7,  // per-task set-up; under PVM also the trees message
    TAG_STATUS = 10,
    TAG_SPY = 12,
    TAG_TEXT = 16,
    TAG_TREE_COUNT = 17,   // MPI: trees the next results or spy message carries
    TAG_DISK_DATA = 14,    // disk data: header and blocks to a writer
    TAG_DISK_STATUS = 15,  // disk data: a writer's answer, or a task's after reading the file
    TAG_QUERY_TAG = 18,    // the answer to query 6 (the tag), apart from the results on 6
    TAG_DISK_END = 19,     // disk data: an abandoned transfer, its writers end without a file
    TAG_NUMPROCS = 12345,
    TAG_GOAHEAD = 54321,
    TAG_DATA_ACK = 876543,
    // MPI, from the pool member whose task died: to the job's master (on the job's
    // communicator) and to the task's sisters (on theirs); the job's tag and the wait status.
    TAG_TASK_LOST = 31010,
};

// Control codes (tag 5) and their flags.
enum : int {
    CODE_STOP = 0,
    CODE_KILL = 1,
    CODE_PAUSE = 2,
    CODE_RESUME = 3,
    CODE_QUERY = 4,
    CODE_NO_QUERIES = 5,
    CODE_ABANDON = 6,
    CODE_REPORTS_ON = 7,
    CODE_REPORTS_OFF = 8,
    CODE_SPY = 9,
    CODE_CONDITION = 10,
    CODE_VARIABLE = 11,
    FLAG_WAIT = 0x10,
    FLAG_LOOPS = 0x20,
    FLAG_CALC = 0x40,
    FLAG_SEARCH = 0x80,
    FLAG_GOTO = 0x100,
    FLAG_INSTRUCTIONS = 0x200,
};

// One job of a job table (PVM and MPI tables alike).
struct job_rec {
    uint32_t active;
    uint32_t taxa;
    char name[JOBNAME_SIZE];
    int32_t tasks;
    uint32_t hosts;
    uint32_t paused;
    uint32_t number;
    int32_t tids[MAXTASKS];
    time_t start;
    uint32_t sector_mode;
    uint8_t has_sector_list;
    int32_t comm;       // MPI: the intercommunicator's slot, MPX_NONE before
    int32_t from_pool;  // MPI: the tasks are members of the launcher's pool
};
// A host of an MPI job: the processor name its tasks reported, and their ranks.
struct mpi_job_host_rec {
    uint32_t order;
    std::vector<uint32_t> ranks;
    char name[100];
};

extern job_rec* joblist;
extern job_rec* mpi_joblist;
extern int jobsdone, mpi_jobsdone;
extern job_rec* curjob;
extern job_rec* mpi_curjob;
extern std::vector<mpi_job_host_rec> mpi_job_hosts[MAXJOBS];

// The table of the back end in force, its job count, and the peer of one task.
job_rec* jobs_in_force();
int* jobs_done_in_force();
msg_peer task_peer(const job_rec& job, int task);
msg_peer parent_peer();
// Builds the selection lists (name and table index by job number) and reads a job list; the
// number of jobs listed. marks gets one byte per job number.
int read_job_list(std::vector<uint8_t>& marks, std::vector<int>& index);
// Sends a control code (and the operands packed by `more`, if any) on tag 5 to every task of
// the job, or to those whose mark is set.
void send_code_to_tasks(const job_rec& job, int code, const uint8_t* marks = nullptr,
                        int operand = -1);
void send_code_to_task(const job_rec& job, int task, int code);
// Whether a task of the job is known to be gone: PVM says it no longer runs, or under MPI its
// pool member said it died or is lost itself. (MPI tasks spawned without a pool are never
// known to be gone.)
int task_gone(const job_rec& job, int task);
// The job is over for its master: pool members are told so, the communicator is given back.
void release_job(job_rec& job);
void mpi_alloc_joblist();
// n bytes (zeroed) from the system allocator for the parallel tables; when none are available
// the command ends with "Not enough memory available".
char* parallel_malloc_bytes(uint64_t n);

// Settings of the parallel command.
extern int numhosts, narchs;
extern int masterhostnum;
extern char mastername[160];
extern int communication_interval;
extern int giveuptime;
extern int64_t user_ramis;
extern int ForceEncode;
extern char user_defined_cmdname[100];
extern int have_user_defined_cmdname;
extern char* macrambackto;
extern int must_reset_from_background;
extern char mpi_hostfile_path[250];
extern pvm_host_rec* hostsinfo;
extern char** cluhosnams;

// The job being begun.
extern char tmpjobname[JOBNAME_SIZE];
extern int numjobs, original_numjobs;
extern char* parallel_insts;
extern uint64_t ramneeded;
extern int user_ram;
extern int slaves_get_treegroups, use_disk_data, do_pswap, tree_to_pswap, wipeslavetrees;
extern int select_sectors;
extern int numtreesels;
extern std::vector<int> numtreesintask;
extern std::vector<std::vector<int>> treesintask;
extern int againing;

// A slave's run.
extern int mydadid;
extern int mpi_parentcomm, mpi_sisters;
extern int mpi_rank, mpi_size;
extern char mpi_hostName[256];
extern int mpi_hostName_len;
extern int plevel;
extern int list_of_slavenums[10];
extern int slave_initial_nt;
extern int run_is_finished, report_to_dad, already_reported_end, skip_queries;
extern int interrupted_wait, interrupted_calc;
extern int my_coordinator;
extern int returntrees, returnaval, returntgroups, send_polytomized_tree_back;
extern double valreturnval;
extern unsigned numreps_in_all_run;
extern uint64_t global_bigrearrangs, global_numrearrangs;
extern double best_score_in_all_run;
extern int slave_paused;
// The time (seconds with a fraction) of the last poll that did its work; 0 before the first.
extern double slave_last_poll;
// The poll of a slave that waits for its master (at its return command, or for the go-ahead
// after its results): an order already waiting is taken at once, not after the second
// between polls, so that a collection does not wait a second for each order it sends.
int slave_poll_parent_waiting();
extern int diskdata_is_ok;

// Collections.
extern int8_t received[MAXTASKS];
extern int numtasks_received;
extern double pexit[MAXTASKS];

// The monitor records a wait keeps (one per task, then the job's totals), per job-table
// index; an empty slot is a job not monitored. They outlive the wait until the next wait,
// "mnemonic -" or a gwait, and are read by the job queries while `monitoring` is not 0.
struct task_monitor_rec {
    int32_t reps = 0;
    int32_t trees = 0;
    int32_t finished = 0;
    uint64_t big = 0;    // rearrangements in units of 10^9
    uint64_t units = 0;  // rearrangements below 10^9
    int32_t host = -1;
    uint32_t paused = 0;
    int32_t alg = 0;
    int32_t silent = 0;  // polls without a report from a live, unfinished task
    int32_t tag = 0;
    uint8_t alive = 1;
    char command[16] = "(none)";
    double best = -1.0;
};
extern std::vector<std::vector<task_monitor_rec>> moni_tata;
extern std::vector<int> moni_tasksleft;
extern int mnemonic, waitsuccess;
constexpr int CONDSTRING_SIZE = 8001;
extern char condstring[CONDSTRING_SIZE];
extern int reps_from_slaves, trees_from_slaves;
// The records of a job while the queries may read them (null otherwise).
const std::vector<task_monitor_rec>* monitor_records(int entry);

// Routines of the files of parallel/.
int enter_parallel_mode(const char* label);
// Whether this process has lost its PVM daemon (the virtual machine no longer answers).
bool pvm_daemon_lost();
int keyword_is(const char* word);
const char* parallel_mode_name();
int pzem_status();
void pzem_hosts();
void pzem_reset();
void pzem_hgroup();
void pzem_cmdname();
int task_status(int tid);
int mpi_pzem_status();
void mpi_pzem_reset();
void mpi_pzem_hgroup();
void mpi_pzem_hfile();
int mpi_read_hostfile(std::vector<std::string>* names, int whole_line);
int mpi_list_slave_hosts(int show);
int hostfile_exists();
void switch_parallel_mode(int m);
void pzem_begin();
void mpi_pzem_begin();
void distribute_job_data();
void mpi_distribute_job_data();
void pack_job_data();
void pack_task_setup(int task);
// The matrix rows first .. first+count-1, as the job data and the disk-data blocks carry them.
void pack_matrix_rows(int first, int count);
void unpack_job_data();
void unpack_task_setup();
void pzem_get();
void pzem_spy();
void pzem_getbufs();
void answer_query();
void slave_send_status();
void slave_send_spy_trees();
void slave_send_text_buffer();
void slave_receive_instructions();
// The keywords of the return command, up to its ";".
void parse_return_keywords();
// The text buffer's lines first to end - 1 in a message (their count, then each line), and the
// bytes they take there; the first of the last lines that take at most room bytes.
void pack_text_buffer(int first, int end);
uint64_t text_buffer_bytes(int first, int end);
int text_lines_fitting(uint64_t room, int end);
void slave_wait_goahead();
// Waits (1, 3, then 10 ms) between fruitless probes; turns counts the waits so far.
void poll_nap(int* turns);
// 1 when a waiting loop of the master must stop: the user, a stop file or this process's own
// master interrupted it. Pool members asked for meanwhile are handed out.
int check_master_interrupts();
// The results of a job taken out of the table: force sends the stop code first; single lets
// the tree buffer grow for this job's trees.
void get_job_results(job_rec& job, int force, int single);
// The index of the active job a job argument names (a number or a prefix of a name).
int find_job_arg();
void pzem_wait(int get);
// Copies command text into condstring: a wait condition up to its balanced ")", or a slaveset
// text up to its ";"; blank runs shrink to one, a single-quoted reference is replaced by the
// digits of its value. The characters stored.
int read_condition_text(int parenthesized);
int show_job_monitor(const std::vector<int>& jobs, int key);
const char* format_run_time(int entry);
void monitor_keys_on();
int read_monitor_key();
void pzem_cleansig();
void pzem_mnemonic();
void pzem_goto(int skip);
// "[" option words "]" of stop and halt: the codes of wait, loops, searches and all, ORed.
int read_stop_options();
void pzem_host_pause(int pause);
void pzem_again();
void pzem_load();
// Data on disk: the directory of "setdata", the command of each back end, and a task's
// reading of the file its job's data message points to (under MPI it answers on tag 15).
extern char dirfilename[250];
void pzem_setdata();
void mpi_pzem_setdata();
void read_disk_data_file();
[[noreturn]] void disk_file_error(const char* why);
// The MPI failure answer of a writer or a task (0 on tag 15), sent at most once.
void mpi_send_disk_data_status(const char* why);
// 1 once this process has answered its master on tag 15 (a disk-data status).
extern int disk_status_answered;
// Chooses each task's trees for n tasks from the selections read (treesintask).
void assign_trees_to_tasks(int n);
int count_tasks_on_host(int h);
// The spawn report of a PVM spawn that started fewer tasks than wanted (host null: PVM chose).
void report_spawn_shortfall(int started, int wanted, const char* host, const int* tids);
// The absolute path of this program, for starting tasks.
const char* own_program_path();

// MPI's start in a master: under a launcher at start-up, otherwise when first needed.
void mpi_ensure_started();
int cpu_speed_benchmark();

// The MPI pool of the launcher (mpi_pool.cpp).
int pool_available();
void pool_start();
// The roles a member is handed out in: a job's task, a disk-data writer, or a counter of the
// processors of its host ("totcpus").
enum : int { POOL_ROLE_TASK = 0, POOL_ROLE_WRITER = 1, POOL_ROLE_COUNTER = 2 };
// Members for a job: in the task role n of them (all or none): n, 0 when too few were free
// (*free says how many); in the other roles one on each host of the pool (n unused), or on
// those hosts that have one free when waiting brings no more (*free says how many hosts). -1
// when there is no pool.
int pool_begin(int n, int role, int* slot, int* free);
void pool_serve();
// Whether the task of a job begun from the pool (its communicator slot) is known to have died:
// its member said so, or (rank 0) the member itself is lost.
int pool_task_lost(int slot, int task);
// Rank 0: whether members are being asked if they are still there (the launcher said that a
// process of the run died); a task's silence is then explained by their answers first.
int pool_pings_pending();
void pool_end();
[[noreturn]] void pool_member_main();
void pool_release(int slot, int tasks);

}  // namespace zem
