// The job tables of both back ends, the host-group tables, the lists through which commands
// name jobs, and the sending of control codes to a job's tasks. No command reads here.
#include "parallel/pzem.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "parallel/mpi_ops.h"
#include "trees/treebuf.h"
#include <cstdint>
#include <cstring>
#include <new>

namespace zem {

job_rec* joblist = nullptr;
job_rec* mpi_joblist = nullptr;
int jobsdone = 0, mpi_jobsdone = 0;
job_rec* curjob = nullptr;
job_rec* mpi_curjob = nullptr;

int job_tasks_spawned(const job_rec* job) { return job ? job->tasks : 0; }
std::vector<mpi_job_host_rec> mpi_job_hosts[MAXJOBS];
char** cluhosnams = nullptr;
int32_t* thebasetree = nullptr;
int32_t* thenutree = nullptr;
int32_t* thecombtree = nullptr;

// A table of n elements from the system allocator (not the arena: the tables outlive every
// data set), value-initialized; when none is available the command ends.
template <class T>
static T* parallel_malloc(uint64_t n) {
    T* p = n <= SIZE_MAX / sizeof(T) ? new (std::nothrow) T[static_cast<size_t>(n)]() : nullptr;
    if (!p) error_exit("Not enough memory available");
    return p;
}

char* parallel_malloc_bytes(uint64_t n) { return parallel_malloc<char>(n); }

static job_rec* new_job_table() {
    job_rec* t = parallel_malloc<job_rec>(MAXJOBS);
    for (int i = 0; i < MAXJOBS; ++i) {
        std::memset(&t[i], 0, sizeof t[i]);
        t[i].comm = MPX_NONE;
    }
    return t;
}

void mpi_alloc_joblist() {
    if (!mpi_joblist) mpi_joblist = new_job_table();
}

// The host-group tables and the trees of a job's data; the job table itself is made when a
// command first needs it (jobs_in_force), not by every run that reads a data set.
void alloc_parallel_tables() {
    if (!hostgroup) {
        hostgroupdef = 0;
        hostgroup = parallel_malloc<uint32_t>(MAXHOSTS);
        hostgroupname = parallel_malloc<char*>(NUM_GROUPS);
        cluhosnams = parallel_malloc<char*>(MAXHOSTS);
        for (int g = 0; g < NUM_GROUPS; ++g) hostgroupname[g] = parallel_malloc<char>(Namesize + 1);
        for (int h = 0; h < MAXHOSTS; ++h) cluhosnams[h] = parallel_malloc<char>(Namesize + 1);
    }
    uint64_t z = nodz > 0 ? static_cast<uint64_t>(nodz) : 1;
    thebasetree = ram_low_array_zero<int32_t>(z);
    thenutree = ram_low_array_zero<int32_t>(z);
    thecombtree = ram_low_array_zero<int32_t>(z);
}

job_rec* jobs_in_force() {
    if (mpi) {
        mpi_alloc_joblist();
        return mpi_joblist;
    }
    if (!hostgroup) alloc_parallel_tables();
    if (!joblist) joblist = new_job_table();
    return joblist;
}

int* jobs_done_in_force() { return mpi ? &mpi_jobsdone : &jobsdone; }

msg_peer task_peer(const job_rec& job, int task) {
    if (mpi) return msg_peer{job.comm, task};
    return msg_peer{MSG_PVM, job.tids[task]};
}

msg_peer parent_peer() {
    if (mpi) return msg_peer{mpi_parentcomm, 0};
    return msg_peer{MSG_PVM, mydadid};
}

int read_job_list(std::vector<uint8_t>& marks, std::vector<int>& index) {
    job_rec* jobs = jobs_in_force();
    int done = *jobs_done_in_force();
    marks.assign(static_cast<size_t>(done) + 1, 0);
    index.assign(static_cast<size_t>(done) + 1, -1);
    std::vector<char*> names(static_cast<size_t>(done) + 1, nullptr);
    for (int j = 0; j < done; ++j)
        for (int e = 0; e < MAXJOBS; ++e)
            if (jobs[e].active && jobs[e].number == static_cast<uint32_t>(j)) {
                names[static_cast<size_t>(j)] = jobs[e].name;
                index[static_cast<size_t>(j)] = e;
                break;
            }
    return parse_scope_list(marks.data(), 0, done, "active job", names.data());
}

void send_code_to_tasks(const job_rec& job, int code, const uint8_t* marks, int operand) {
    msg_begin(8);
    msg_put_int(code);
    if (operand >= 0) msg_put_int(operand);
    for (int t = 0; t < job.tasks; ++t)
        if (!marks || marks[t]) msg_send(task_peer(job, t), TAG_CONTROL, 5.0);
    msg_end();
}

void send_code_to_task(const job_rec& job, int task, int code) {
    msg_begin(4);
    msg_put_int(code);
    msg_send(task_peer(job, task), TAG_CONTROL, 5.0);
    msg_end();
}

int task_gone(const job_rec& job, int task) {
    if (!mpi) return pvmx_pstat(job.tids[task]) != 0;
    return job.from_pool && job.comm != MPX_NONE ? pool_task_lost(job.comm, task) : 0;
}

// The intercommunicator of tasks that MPI spawned is disconnected, in a slave (a sub-job) as
// in a master: one forgotten instead would be left connected at MPI's end.
void release_job(job_rec& job) {
    if (mpi && job.comm != MPX_NONE) {
        if (job.from_pool)
            pool_release(job.comm, job.tasks);
        else
            mpx_comm_disconnect(job.comm);
        job.comm = MPX_NONE;
    }
}

}  // namespace zem
