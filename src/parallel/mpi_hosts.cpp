// The MPI side's hosts: the hostfile ("hfile", "hosts", "hgroup"), the job status listing with
// each task's processor, and "reset" of the MPI job numbers.
#include "parallel/pzem.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zem {

// Keeps the MPI side's host information: it parses the hostfile, lists its hosts, turns them into
// host groups, prints the active jobs with the host of each task, and clears the job count. One
// parser, mpi_read_hostfile, serves both the listing, which wants whole lines, and the groups,
// which want first words. The path in mpi_hostfile_path is shared state that mpi_pzem_hfile may
// replace, so later reads follow the new path. The status listing does not read the hostfile; it
// joins mpi_joblist with mpi_job_hosts by job index.
int hostfile_exists() { return access(mpi_hostfile_path, F_OK) == 0; }

// Returns the number of hosts found, which may exceed names->size(): at most MAXHOSTS names are
// stored, each cut to 127 characters. A file that can't be opened gives 0, as an empty one does,
// and names may be null. The line "node1 slots=4 # fast" yields "node1" without whole_line, and
// "node1 slots=4 " with it, the trailing blank kept.
int mpi_read_hostfile(std::vector<std::string>* names, int whole_line) {
    if (names) names->clear();
    FILE* f = std::fopen(mpi_hostfile_path, "r");
    if (!f) return 0;
    int count = 0;
    std::string name;
    bool in_name = false, comment = false, done_with_line = false;
    auto take = [&]() {
        if (!in_name) return;
        if (names && count < MAXHOSTS) names->push_back(name.substr(0, 127));
        ++count;
        name.clear();
        in_name = false;
    };
    for (int c = getc_lf(f);; c = getc_lf(f)) {
        if (c == EOF || c == '\n') {
            // End of file closes a name just as a newline does, so a last line without a newline
            // still counts.
            take();
            comment = done_with_line = false;
            if (c == EOF) break;
            continue;
        }
        if (comment || done_with_line) continue;
        if (c == '#') {
            take();
            comment = true;
            continue;
        }
        bool blank = c == ' ' || c == '\t' || c == '\r';
        if (!in_name && blank) continue;
        if (blank && !whole_line) {
            take();
            done_with_line = true;
            continue;
        }
        // Reached by a carriage return only with whole_line set; otherwise it has already ended
        // the name as a blank.
        if (c == '\r') continue;
        name += static_cast<char>(c);
        in_name = true;
    }
    std::fclose(f);
    return count;
}

int mpi_list_slave_hosts(int show) {
    std::vector<std::string> names;
    int n = mpi_read_hostfile(&names, 1);
    if (!show) return n;
    print_newline();
    print_formatted("List of slave hosts (total=%i):\n\n", n);
    for (size_t i = 0; i < names.size(); ++i)
        print_formatted("   Host %3i: %s \n", static_cast<int>(i), names[i].c_str());
    if (n == 0) {
        print_message("P-ZEM: No slave hosts found. Check hostfile settings.");
        print_newline();
    }
    return n;
}

void mpi_pzem_hfile() {
    bool show = peek_nonblank() == ';';
    if (show) {
        print_formatted("Hostfile is %s", mpi_hostfile_path);
    } else {
        int c = read_nonblank();
        int n = 0;
        while (c > ' ' && c != ';' && n < static_cast<int>(sizeof mpi_hostfile_path) - 1) {
            mpi_hostfile_path[n++] = static_cast<char>(c);
            c = gtch();
        }
        mpi_hostfile_path[n] = 0;
        // The semicolon goes back to the input, so that the code reading next still sees the
        // command's end.
        if (c == ';') ungtch();
    }
    if (!hostfile_exists()) error_exit("P-ZEM: Can't open MPI hostfile: ", mpi_hostfile_path);
    print_formatted("%i hosts read from %s\n", mpi_list_slave_hosts(0), mpi_hostfile_path);
}

void mpi_pzem_hgroup() {
    std::vector<std::string> names;
    int n = mpi_read_hostfile(&names, 0);
    if (!hostgroup) alloc_parallel_tables();
    // The extra entry leaves a null after the last name. The pointers lead into the strings of
    // names, which must stay unchanged until define_groups returns.
    std::vector<char*> list(names.size() + 1, nullptr);
    for (size_t i = 0; i < names.size(); ++i) list[i] = names[i].data();
    if (n > MAXHOSTS) {
        warn_printf("Groups can be defined for up to 1000 hosts;\n    only the first 1000 of %i "
                    "will be considered",
                    n);
        // Only MAXHOSTS names were stored, so a larger n would lead past the end of list.
        n = MAXHOSTS;
    }
    define_groups(hostgroup, hostgroupname, n, "hosts", list.data());
}

int mpi_pzem_status() {
    int active = 0;
    for (int e = 0; mpi_joblist && e < MAXJOBS; ++e) {
        job_rec& job = mpi_joblist[e];
        if (!job.active) continue;
        if (active++) print_newline();
        print_formatted("Job %i (%s). %i processes spawned, %i ok", job.number, job.name, job.tasks,
                        job.tasks);
        if (job.paused) print_strings(" (job is paused)");
        print_strings("\nHosts:\n");
        for (int t = 0; t < job.tasks; ++t) {
            if (t % 4 == 0) print_newline();
            const char* host = "";
            // A task's host is the record whose ranks contain its number; with none, the name
            // stays empty.
            for (const mpi_job_host_rec& h : mpi_job_hosts[e])
                for (uint32_t r : h.ranks)
                    if (r == static_cast<uint32_t>(t)) host = h.name;
            char cell[160];
            std::snprintf(cell, sizeof cell, "  %i %s", t, host);
            print_formatted("%-17s", cell);
        }
        print_newline();
    }
    if (!active) print_message("No jobs running");
    return active;
}

void mpi_pzem_reset() {
    if (iamslave) error_exit("P-ZEM: cannot reset job numbering in slaves");
    // A null job table counts as no active jobs.
    for (int e = 0; mpi_joblist && e < MAXJOBS; ++e)
        if (mpi_joblist[e].active) error_exit("P-ZEM: reset: some jobs are active; can't restart!");
    mpi_jobsdone = 0;
}

}  // namespace zem
