// Sending a new job its data: under PVM one multicast of the job data and a set-up message per
// task; under MPI the arena size first, the job data to each task in turn, the set-up
// messages (after the status of a task that read the matrix from disk), and each task's
// acknowledgement. The MPI exchange gives a task up after the
// parallel time-out or when the user interrupts, instead of waiting for a dead task for ever.
#include "parallel/pzem.h"
#include "interp/progress.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro_state.h"
#include "parallel/mpi_ops.h"
#include "parallel/sector_data.h"

namespace zem {

static int data_keep_going() { return !check_master_interrupts(); }

static void note_task_given_up(const job_rec& job, int task) {
    print_formatted("P-ZEM: task %i of job %s does not take its data (given up)", task, job.name);
    print_newline();
}

void distribute_job_data() {
    job_rec& job = *curjob;
    if (select_sectors) {
        send_sectors_to_job();
        return;
    }
    msg_begin();
    pack_job_data();
    std::vector<msg_peer> peers;
    for (int t = 0; t < job.tasks; ++t) peers.push_back(task_peer(job, t));
    msg_mcast(peers.data(), job.tasks, TAG_JOB_DATA);
    msg_end();
    seed_random();
    for (int t = 0; t < job.tasks; ++t) {
        msg_begin();
        pack_task_setup(t);
        msg_send(task_peer(job, t), TAG_SETUP);
        msg_end();
    }
}

static void mpi_collect_data_acks(job_rec& job) {
    double began = progress_clock();
    for (int t = 0; t < job.tasks; ++t) {
        int turns = 0;
        msg_peer task = task_peer(job, t);
        while (msg_probe(task, TAG_DATA_ACK) <= 0) {
            if ((giveuptime && progress_clock() - began > giveuptime) || task_gone(job, t) ||
                check_master_interrupts()) {
                note_task_given_up(job, t);
                break;
            }
            poll_nap(&turns);
        }
        if (msg_probe(task, TAG_DATA_ACK) > 0) {
            // Any value acknowledges; a receive that failed does not.
            if (msg_recv(task, TAG_DATA_ACK) != 0) note_task_given_up(job, t);
            msg_done();
        }
    }
}

// The status (tag 15) of a task that read the matrix from disk: true when it holds the data.
// A task that does not answer within the time-out counts as failed.
static bool mpi_task_read_disk_data(const job_rec& job, int t) {
    msg_peer task = task_peer(job, t);
    double began = progress_clock();
    int turns = 0;
    while (msg_probe(task, TAG_DISK_STATUS) <= 0) {
        if ((giveuptime && progress_clock() - began > giveuptime) || task_gone(job, t) ||
            check_master_interrupts())
            return false;
        poll_nap(&turns);
    }
    int ok = 0;
    if (msg_recv(task, TAG_DISK_STATUS) == 0 && msg_bytes_left() >= 4) ok = msg_get_int();
    msg_done();
    return ok == 1;
}

void mpi_distribute_job_data() {
    job_rec& job = *mpi_curjob;
    if (select_sectors) {
        send_sectors_to_job();
        mpi_collect_data_acks(job);
        return;
    }
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    std::vector<bool> lost(static_cast<size_t>(job.tasks), false);
    for (int t = 0; t < job.tasks; ++t) {
        msg_begin(8);
        msg_put_ulong(ramneeded);
        if (msg_send(task_peer(job, t), TAG_NAME_OR_RAM, giveuptime, data_keep_going)) {
            lost[static_cast<size_t>(t)] = true;
            note_task_given_up(job, t);
        }
        msg_end();
    }
    // One packed buffer goes to all the tasks at once: each receives it while the others do.
    msg_begin(ram_lock_offset(datatag));
    pack_job_data();
    std::vector<int> ranks, gone(static_cast<size_t>(job.tasks), 0);
    for (int t = 0; t < job.tasks; ++t)
        if (!lost[static_cast<size_t>(t)]) ranks.push_back(t);
    mpx_send_each(job.comm, ranks.data(), static_cast<int>(ranks.size()), TAG_JOB_DATA, mpi_buffer,
                  msg_packed_bytes(), giveuptime, data_keep_going, gone.data());
    for (size_t i = 0; i < ranks.size(); ++i)
        if (gone[i]) {
            lost[static_cast<size_t>(ranks[i])] = true;
            note_task_given_up(job, ranks[i]);
        }
    msg_end();
    seed_random();
    last_exstatus = 1.0;
    for (int t = 0; t < job.tasks; ++t) {
        // A task reading the data from disk says first whether it could.
        if (use_disk_data && !lost[static_cast<size_t>(t)] && !mpi_task_read_disk_data(job, t)) {
            last_exstatus = 0.0;
            break;
        }
        msg_begin();
        pack_task_setup(t);
        if (!lost[static_cast<size_t>(t)] &&
            msg_send(task_peer(job, t), TAG_SETUP, giveuptime, data_keep_going)) {
            lost[static_cast<size_t>(t)] = true;
            note_task_given_up(job, t);
        }
        msg_end();
    }
    if (use_disk_data && last_exstatus == 0.0) {
        // The job is given up: its tasks are stopped, its entry is free again.
        job.active = 0;
        release_job(job);
        job.tasks = 0;
        error_exit("P-ZEM: can't load disk data in some slave(s), bailing out");
    }
    mpi_collect_data_acks(job);
}

}  // namespace zem
