// A task's start: its MPI start-up (spawned by its master, served by a pool member, or a pool
// member itself), the wait for the job data and set-up messages of either back end, the
// processor-count children, and MPI's start and end in a master.
#include "landmarks/search/nprocs.h"
#include "parallel/mpi_relay.h"
#include "parallel/pzem.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace zem {

void mpi_slave_init(int flag) {
    if (relay_connect()) {
        mpi_parentcomm = relay_parent_slot();
        mpi_sisters = relay_sisters_slot();
    } else {
        if (mpx_initialized()) return;
        mpx_init();
        int parent = mpx_get_parent();
        if (parent == MPX_NONE) {
            // Under a launcher, a process given "mpi_slaveproc" beside the master is a member
            // of the pool.
            if (flag && mpx_under_launcher() && mpx_size(MPX_WORLD) > 1 && mpx_rank(MPX_WORLD) != 0)
                pool_member_main();
            std::fputs("No parent communicator! \n", stderr);
            std::fflush(stderr);
            mpx_finalize(1);
            std::exit(1);
        }
        mpi_parentcomm = parent;
        mpi_sisters = MPX_WORLD;
    }
    mpi_hostName_len = mpx_processor_name(mpi_hostName, sizeof mpi_hostName);
    mpi_rank = mpx_rank(mpi_sisters);
    mpi_size = mpx_size(mpi_sisters);
    if (flag) mpx_send(mpi_parentcomm, 0, TAG_NAME_OR_RAM, mpi_hostName, mpi_hostName_len);
}

// (Called at the process's end with its exit status: MPI's end, when it cannot finish, ends
// the process with that status.)
static void mpi_finalize_at_exit(int status, void*) {
    if (mpx_relayed || !mpx_initialized()) return;
    if (mpx_finalized()) {
        std::fputs("\nMPI already finalized\n", stderr);
    } else {
        pool_end();
        std::fflush(stdout);
        std::fflush(stderr);
        mpx_finalize(status);
    }
    std::fflush(stderr);
}

static void mpi_start() {
    static int registered = 0;
    mpx_init();
    if (!registered) {
        on_exit(mpi_finalize_at_exit, nullptr);
        registered = 1;
    }
}

void mpi_startup_init() {
    // The job tables are made when a command first needs them (jobs_in_force).
    // Without a launcher MPI waits until a subcommand needs it (its start costs time).
    if (!mpx_under_launcher()) return;
    mpi_start();
    pool_start();
}

// The MPI library is started when a subcommand first needs it.
void mpi_ensure_started() {
    if (!mpx_initialized()) mpi_start();
}

void mpi_slave_close() {
    if (!iamslave) return;
    for (int e = 0; mpi_joblist && e < MAXJOBS; ++e) release_job(mpi_joblist[e]);
    if (mpx_relayed) return;
    mpx_comm_disconnect(mpi_parentcomm);
    mpx_finalize();
}

// ---- Waiting for the data
// --------------------------------------------------------------------------

[[noreturn]] static void pvm_slave_gives_up() {
    pvmx_exit();
    end_process(255);
}

void slave_receive_data() {
    bigrearrangs = numrearrangs = 0;
    mydadid = pvmx_parent();
    if (mydadid < 0) pvm_slave_gives_up();  // no PVM parent: nothing will come
    time_t t0 = now_time(nullptr);
    msg_peer dad{MSG_PVM, mydadid};
    int turns = 0;
    for (;;) {
        int r = msg_probe(dad, TAG_JOB_DATA);
        if (r > 0) break;
        if (r == PVMX_SYSERR) {
            if (seconds_since(t0) > 600) pvm_slave_gives_up();
            sleep(1);
            continue;
        }
        if (seconds_since(t0) > 180) {
            t0 = now_time(nullptr);
            int s = pvmx_pstat(mydadid);
            if (s != 0 && s != PVMX_SYSERR) pvm_slave_gives_up();
            if (s == PVMX_SYSERR) continue;
        }
        poll_nap(&turns);
    }
    if (msg_recv(dad, TAG_JOB_DATA) != 0) pvm_slave_gives_up();
    unpack_job_data();
    if (pvmx_recv(mydadid, TAG_SETUP) < 0) pvm_slave_gives_up();
    unpack_task_setup();
}

// A task whose data cannot be received has nothing to work on.
[[noreturn]] static void mpi_transmission_failed() {
    std::fputs("\rSorry, some error occured during data transmission\n", stderr);
    std::fflush(stderr);
    end_process(1);
}

// Waits for a message of the master (the task's start: no time limit, but the wait sleeps).
static int mpi_wait_for_parent(int tag) {
    int turns = 0;
    mpx_status st{0, 0, 0};
    while (mpx_iprobe(mpi_parentcomm, 0, tag, &st) != 1) poll_nap(&turns);
    return st.bytes;
}

// Receives the master's waiting message of a tag (of the bytes given) and unpacks it. The
// message stays outside the arena while the data set is built from it, so that the locks the
// data take hold none of it.
static void mpi_take_parent_message(int tag, int bytes, void (*unpack)()) {
    std::vector<char> body(static_cast<size_t>(bytes > 0 ? bytes : 1));
    if (mpx_recv(mpi_parentcomm, 0, tag, body.data(), bytes) != 0) mpi_transmission_failed();
    msg_read_from(body.data(), static_cast<uint64_t>(bytes));
    unpack();
    msg_done();
}

// How far the MPI reception of the task's data has come: 0 none under way (not begun, or the
// data acknowledged), 1 reading the job data, 2 reading the set-up message.
static int mpi_reception = 0;

static void mpi_slave_ack_data() {
    msg_begin(4);
    msg_put_int(54321);
    msg_send(parent_peer(), TAG_DATA_ACK);
    msg_end();
}

void mpi_slave_receive_data() {
    bigrearrangs = numrearrangs = 0;
    uint64_t ram = 0;
    mpi_wait_for_parent(TAG_NAME_OR_RAM);
    if (mpx_recv(mpi_parentcomm, 0, TAG_NAME_OR_RAM, &ram, sizeof ram) != 0)
        mpi_transmission_failed();
    Minram = ram <= 749999 ? 750000 : ram;
    int bytes = mpi_wait_for_parent(TAG_JOB_DATA);
    if (bytes > 0 && Minram / static_cast<uint64_t>(bytes) <= 1)
        Minram += static_cast<uint64_t>(bytes);
    ram_arena_alloc();
    mpi_reception = 1;
    mpi_take_parent_message(TAG_JOB_DATA, bytes, unpack_job_data);
    mpi_reception = 2;
    mpi_take_parent_message(TAG_SETUP, mpi_wait_for_parent(TAG_SETUP), unpack_task_setup);
    mpi_reception = 0;
    mpi_slave_ack_data();
}

// A task whose arena ran out while it read its data goes to its return command. Under MPI its
// master is still in the exchange of the data, waiting for the task's disk-data status or its
// acknowledgement, and would never hear the return: the exchange is finished first (a task
// that has not said whether it read the disk file says it did not, and the master gives the
// job up; otherwise the set-up message still on its way is taken unread and the data are
// acknowledged), so that the master learns of the failure from the returned text.
int slave_return_after_reception() {
    if (mpi && mpi_reception) {
        const int stage = mpi_reception;
        mpi_reception = 0;
        if (use_disk_data && !disk_status_answered) {
            mpi_send_disk_data_status("");
            mpi_transmission_failed();
        }
        if (stage == 1) {
            const int bytes = mpi_wait_for_parent(TAG_SETUP);
            std::vector<char> body(static_cast<size_t>(bytes > 0 ? bytes : 1));
            if (mpx_recv(mpi_parentcomm, 0, TAG_SETUP, body.data(), bytes) != 0)
                mpi_transmission_failed();
        }
        mpi_slave_ack_data();
    }
    return slave_return();
}

// ---- Processor counts
// ----------------------------------------------------------------------------------

void just_numprocs() {
    mydadid = pvmx_parent();
    pvmx_initsend(0);
    int32_t n = lm_get_nprocs();
    pvmx_pack(msg_field::int32, &n, 1);
    pvmx_send(mydadid, TAG_NUMPROCS);
    pvmx_exit();
    end_process(0);
}

void mpi_just_numprocs() {
    mpi_slave_init(0);
    mpi = 1;
    msg_begin(4);
    msg_put_int(lm_get_nprocs());
    msg_send(parent_peer(), TAG_NUMPROCS);
    msg_end();
    if (!mpx_relayed) {
        mpx_comm_disconnect(mpi_parentcomm);
        mpx_finalize();
    }
    end_process(0);
}

// The counter of the speed test's empty loop: volatile, so that the loop is not optimised away;
// unsigned, as its count wraps on a fast machine.
static volatile unsigned speed_counter = 0;

// The speed figure of query 9: passes of an empty loop that fit in 15 seconds. ZEM_SPEED_SECONDS
// in the environment (the tests) shortens the loop to that many seconds (1 to 15), and the
// count is scaled to the figure of 15 seconds.
int cpu_speed_benchmark() {
    double length = 15.0;
    if (const char* v = std::getenv("ZEM_SPEED_SECONDS")) {
        const double asked = std::atof(v);
        if (asked >= 1.0 && asked < length) length = asked;
    }
    const double began = progress_clock();
    double passes = 1;
    while (passes <= 39999999) {
        const double spent = progress_clock() - began;
        if (spent > length) return static_cast<int>(std::min(passes * 15.0 / length, 40000000.0));
        for (int i = 0; i < 2000; ++i)
            for (int j = 0; j < 3800; ++j) speed_counter = speed_counter + 1;
        ++passes;
    }
    return 40000000;
}

}  // namespace zem
