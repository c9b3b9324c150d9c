// Parallel mode over PVM: the virtual machine's host table, renumbered so that the master's
// host comes first, host groups carried over when the machine changes, leaving the mode, and
// the listings and small subcommands that read the table ("status", "hosts", "reset",
// "hgroup").
#include "parallel/pzem.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cstring>
#include <utility>
#include <vector>

namespace zem {

// Keeps the virtual machine's host table and the globals that index it. enter_parallel_mode fills
// the table through pvmx_config, swaps records so that the master's host gets index 0, and then
// has update_host_groups move the group masks to the new indices by host name. The listings,
// task_status and the group command read the table by index, so an index held across another entry
// may mean another host. A numhosts of -1 says that the mode is not in force: a failed entry and
// close_parallel_mode leave it so.
pvm_host_rec* hostsinfo = nullptr;
static std::vector<pvm_host_rec> pvm_host_table;
static int previous_host_count = -1;

static void save_host_names() {
    for (int i = 0; i < numhosts && i < MAXHOSTS; ++i)
        std::snprintf(cluhosnams[i], static_cast<size_t>(Namesize), "%s", hostsinfo[i].name);
}

// Called twice around a rereading of the table: phase 0 notes the old host count, phase 1 compares
// the old names in cluhosnams with the new records. Phase 1 must run after the renumbering,
// because the masks are stored by final index.
static void update_host_groups(int phase) {
    if (!cluhosnams) alloc_parallel_tables();
    if (phase == 0) {
        previous_host_count = numhosts;
        return;
    }
    // With no groups defined, or no earlier table to compare with, the names are only saved for
    // the next comparison and hostgroup stays as it is.
    if (!hostgroupdef || previous_host_count < 0) {
        save_host_names();
        return;
    }
    int now = numhosts < MAXHOSTS ? numhosts : MAXHOSTS;
    // The masks are gathered apart because old and new indices overlap: if host b moves from 1 to
    // 0, writing hostgroup[0] at once would destroy the mask of old host 0 before it was read.
    std::vector<uint32_t> masks(static_cast<size_t>(now > 0 ? now : 1), 0);
    bool changed = previous_host_count != numhosts;
    for (int i = 0; i < previous_host_count && i < MAXHOSTS; ++i) {
        int found = -1;
        for (int j = 0; j < now && found < 0; ++j)
            if (std::strcmp(cluhosnams[i], hostsinfo[j].name) == 0) found = j;
        // A host that left takes its mask with it; a host that joined matches no old name and
        // keeps mask 0, that is, no group.
        if (found < 0)
            changed = true;
        else
            masks[static_cast<size_t>(found)] = hostgroup[i];
    }
    if (changed) {
        print_newline();
        print_strings("NOTE: cluster has changed; host-groups will be updated");
        print_newline();
    }
    for (int j = 0; j < now; ++j) hostgroup[j] = masks[static_cast<size_t>(j)];
    save_host_names();
}

static void swap_hosts(int a, int b) { std::swap(hostsinfo[a], hostsinfo[b]); }

// A room of 0 makes pvmx_config copy no records, so the null table is never written and only the
// sign of the answer counts.
bool pvm_daemon_lost() {
    int arch = 0;
    return pvmx_config(&arch, nullptr, 0) < 0;
}

// Enters the mode, or refreshes the table when already in it; returns 1, or 0 with numhosts and
// narchs at -1 when PVM does not answer.
int enter_parallel_mode(const char* label) {
    static int quiet = 0;
    if (!quiet) {
        pvmx_quiet();
        quiet = 1;
    }
    int old = numhosts;
    update_host_groups(0);
    int arch = 0;
    pvm_host_table.resize(MAXHOSTS);
    int n = pvmx_config(&arch, pvm_host_table.data(), MAXHOSTS);
    if (n < 0) {
        numhosts = narchs = -1;
        print_newline();
        print_strings("Can't enter parallel interface (make sure PVM is running)");
        print_newline();
        return 0;
    }
    // pvmx_config reports the full host count even when it copied fewer records, so the count is
    // cut to what the table holds.
    if (n > MAXHOSTS) n = MAXHOSTS;
    pvm_host_table.resize(static_cast<size_t>(n));
    hostsinfo = pvm_host_table.data();
    numhosts = n;
    narchs = arch;
    // Only an entry from outside the mode is announced; a refresh, where the old count was not
    // negative, stays silent.
    if (old < 0 && label) {
        print_formatted("P-ZEM: %s parallel mode (%i hosts). Mode: PVM", label, numhosts);
        print_newline();
    }
    int own = pvmx_tidtohost(pvmx_mytid());
    int dad = iamslave ? pvmx_tidtohost(mydadid) : 0;
    myhostnum = -1;
    masterhostnum = 0;
    for (int i = 0; i < numhosts; ++i) {
        if (hostsinfo[i].tid == own) myhostnum = i;
        if (iamslave && hostsinfo[i].tid == dad) parenthostnum = i;
        if (iamslave && std::strcmp(hostsinfo[i].name, mastername) == 0) masterhostnum = i;
    }
    if (!iamslave && myhostnum >= 0)
        std::snprintf(mastername, sizeof mastername, "%s", hostsinfo[myhostnum].name);
    // Each swap below must also correct the indices that pointed at either record. With a single
    // host, or when this process's own host was not found, the order is left alone.
    if (numhosts >= 2 && myhostnum >= 0) {
        if (!iamslave) {
            if (myhostnum != 0) swap_hosts(0, myhostnum);
            myhostnum = 0;
        } else if (myhostnum != masterhostnum) {
            // Example for a slave with its own host at 0 and master and parent at 2: the first
            // swap gives master 0, own 2, parent 0; the second swaps 1 and 2, so the slave's host
            // ends at 1 and the parent stays 0.
            if (masterhostnum != 0) {
                swap_hosts(0, masterhostnum);
                if (myhostnum == 0) myhostnum = masterhostnum;
                if (parenthostnum == 0)
                    parenthostnum = masterhostnum;
                else if (parenthostnum == masterhostnum)
                    parenthostnum = 0;
            }
            masterhostnum = 0;
            if (myhostnum != 1) {
                swap_hosts(1, myhostnum);
                if (parenthostnum == 1)
                    parenthostnum = myhostnum;
                else if (parenthostnum == myhostnum)
                    parenthostnum = 1;
            }
            myhostnum = 1;
        } else {
            // A slave on the master's own host: that host goes first and is the slave's.
            if (masterhostnum != 0) swap_hosts(0, masterhostnum);
            masterhostnum = myhostnum = 0;
        }
    }
    update_host_groups(1);
    // A uniform machine can use raw data (1), mixed architectures need PVM's portable encoding
    // (0). ForceEncode 1 leaves this choice standing; another value replaces it.
    EncodType = narchs > 1 ? 0 : 1;
    if (ForceEncode != 1) EncodType = ForceEncode;
    return 1;
}

// Asks about the host before the task, so a failed host's code is returned without asking for the
// task. 0 means both are well; a host absent from the table gives PVMX_SYSERR.
int task_status(int tid) {
    int host = pvmx_tidtohost(tid);
    int found = -1;
    for (int i = 0; i < numhosts && found < 0; ++i)
        if (hostsinfo[i].name[0] && hostsinfo[i].tid == host) found = i;
    if (found < 0) return PVMX_SYSERR;
    int rc = pvmx_mstat(hostsinfo[found].name);
    if (rc) return rc;
    return pvmx_pstat(tid);
}

static int host_index_of_task(int tid) {
    int host = pvmx_tidtohost(tid);
    for (int i = 0; i < numhosts; ++i)
        if (hostsinfo[i].tid == host) return i;
    return -1;
}

int pzem_status() {
    int active = 0;
    for (int e = 0; joblist && e < MAXJOBS; ++e) {
        job_rec& job = joblist[e];
        if (!job.active) continue;
        // The post-increment puts an empty line between jobs but not before the first.
        if (active++) print_newline();
        std::vector<int> ok(static_cast<size_t>(job.tasks), 0);
        int nok = 0;
        for (int t = 0; t < job.tasks; ++t)
            if (task_status(job.tids[t]) == 0) {
                ok[static_cast<size_t>(t)] = 1;
                ++nok;
            }
        print_formatted("Job %i (%s). %i processes spawned, %i ok", job.number, job.name, job.tasks,
                        nok);
        if (job.paused) print_strings(" (job is paused)");
        print_strings("\nHosts:\n");
        for (int t = 0; t < job.tasks; ++t) {
            if (t % 4 == 0) print_newline();
            int h = host_index_of_task(job.tids[t]);
            char cell[300];
            if (h < 0)
                std::snprintf(cell, sizeof cell, "  %3i ????", t);
            else
                std::snprintf(cell, sizeof cell, "  %3i %s%c", t, hostsinfo[h].name,
                              ok[static_cast<size_t>(t)] ? ' ' : '*');
            print_formatted("%-17s", cell);
        }
        print_newline();
    }
    if (!active)
        print_message("No jobs running");
    else
        print_newline();
    return active;
}

void pzem_hosts() {
    print_newline();
    print_formatted("List of hosts (total=%i):\n\n", numhosts);
    for (int i = 0; i < numhosts; ++i)
        print_formatted("   Host %3i: %12s (arch=%s, tid=%x, speed=%i)\n", i, hostsinfo[i].name,
                        hostsinfo[i].arch, static_cast<unsigned>(hostsinfo[i].tid),
                        hostsinfo[i].speed);
    print_newline();
}

void pzem_reset() {
    for (int e = 0; joblist && e < MAXJOBS; ++e)
        if (joblist[e].active) error_exit("P-ZEM: reset: some jobs are active; can't restart!");
    // Makes the entry count as a fresh one, so it is announced and the old host names are not
    // compared.
    numhosts = -1;
    enter_parallel_mode("Re-setting");
    jobsdone = 0;
}

void pzem_hgroup() {
    int n = numhosts;
    if (n > MAXHOSTS) {
        warn_printf("Groups can be defined for up to 1000 hosts;\n    only the first 1000 of %i "
                    "will be considered",
                    n);
        n = MAXHOSTS;
    }
    std::vector<char*> names(static_cast<size_t>(n > 0 ? n : 1), nullptr);
    for (int i = 0; i < n; ++i) names[static_cast<size_t>(i)] = hostsinfo[i].name;
    define_groups(hostgroup, hostgroupname, n, "hosts", names.data());
}

int close_parallel_mode() {
    if (numhosts < 1) return 0;
    bool any = false;
    for (int e = 0; joblist && e < MAXJOBS; ++e)
        if (joblist[e].active) any = true;
    if (any) warn_user("closing parallel mode will kill all active jobs");
    // The jobs of joblist are PVM's, so mpi is cleared while their kill codes are sent and then
    // put back. The codes must go out before pvmx_exit, after which this process can send nothing
    // through PVM.
    int16_t was = mpi;
    mpi = 0;
    for (int e = 0; joblist && e < MAXJOBS; ++e) {
        job_rec& job = joblist[e];
        if (!job.active) continue;
        send_code_to_tasks(job, CODE_KILL);
        job.active = 0;
    }
    mpi = was;
    pvmx_exit();
    print_strings("P-ZEM: exitting parallel mode...");
    print_newline();
    narchs = numhosts = -1;
    no_time_report();
    return 1;
}

}  // namespace zem
