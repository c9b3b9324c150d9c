// Data on disk: "pzem setdata" starts one short-lived writer per host (PVM tasks, or MPI pool
// members given that role) and sends it the matrix in blocks; each writer stores it as
// ".zem_tmpfile" in the chosen directory, through a private temporary renamed into place once
// every row is written; tasks of "dskdata" jobs read that file, checking its owner, its size
// and its header against their data.
#include "parallel/pzem.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/macro_state.h"
#include "parallel/mpi_ops.h"
#include "parallel/mpi_relay.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

char dirfilename[250] = "";

constexpr char DISK_FILE_NAME[] = ".zem_tmpfile";

// ---- The command ------------------------------------------------------------------------------------

// The directory up to a blank or ";" ("=" form), or up to "]" with blanks dropped.
static void read_disk_directory(bool bracketed) {
    int n = 0, c;
    for (c = gtch(); c && c != ';' && (bracketed ? c != ']' : c > ' '); c = gtch()) {
        if (bracketed && c <= ' ') continue;
        if (n < static_cast<int>(sizeof dirfilename) - 1) dirfilename[n++] = static_cast<char>(c);
    }
    if (c == ';' || c == 0) ungtch();
    dirfilename[n] = 0;
}

// The "=" form sets the directory only (true); otherwise the directory in brackets, or none,
// is read for the writers (false).
static bool read_setdata_directory() {
    if (peek_nonblank() == '=') {
        gtch();
        while (peek_nonblank() == ' ') gtch();
        read_disk_directory(false);
        print_strings("P-ZEM: setting disk data directory as ",
                      dirfilename[0] ? dirfilename : "default");
        print_newline();
        return true;
    }
    select_sectors = 0;
    return false;
}

static void read_setdata_brackets() {
    dirfilename[0] = 0;
    if (peek_nonblank() == '[') {
        gtch();
        read_disk_directory(true);
    }
}

static void send_disk_data(job_rec& job);

// The writers' entry of the job table: never active, free again after the transfer.
static void fill_writers_entry(job_rec& job, int started) {
    job.tasks = started;
    job.hosts = static_cast<uint32_t>(numhosts > 0 ? numhosts : 0);
    job.active = 0;
    job.paused = 0;
    job.sector_mode = 0;
}

void pzem_setdata() {
    if (read_setdata_directory()) return;
    job_rec* jobs = jobs_in_force();
    int e = 0;
    while (e < MAXJOBS && jobs[e].active) ++e;
    if (e == MAXJOBS) error_printf("P-ZEM: cannot run more than %i jobs at the same time!", MAXJOBS);
    job_rec& job = jobs[e];
    read_setdata_brackets();
    char* argv[] = {const_cast<char*>("slavesettingdata"), nullptr};
    int started = 0, wanted = 0;
    if (peek_nonblank() == ';') {
        if (numhosts < 2) {
            wanted = 1;
            int got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST, ".", 1, job.tids);
            report_spawn_shortfall(got, 1, numhosts > 0 ? hostsinfo[0].name : ".", job.tids);
            if (got > 0) started = got;
        } else {
            wanted = numhosts - 1;
            int got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST | PVMX_HOSTCOMPL,
                                 iamslave ? mastername : ".", wanted, job.tids);
            report_spawn_shortfall(got, wanted, nullptr, job.tids);
            if (got > 0) started = got;
        }
    } else {
        std::vector<uint8_t> marks(static_cast<size_t>(numhosts > 0 ? numhosts : 1) + 1, 0);
        std::vector<char*> names(static_cast<size_t>(numhosts > 0 ? numhosts : 1), nullptr);
        for (int h = 0; h < numhosts; ++h) names[static_cast<size_t>(h)] = hostsinfo[h].name;
        parse_scope_list(marks.data(), 0, numhosts, "host", names.data());
        for (int h = 0; h < numhosts; ++h) {
            if (marks[static_cast<size_t>(h)] != SCOPE_LISTED) continue;
            ++wanted;
            int got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST, hostsinfo[h].name, 1,
                                 job.tids + started);
            report_spawn_shortfall(got, 1, hostsinfo[h].name, job.tids + started);
            if (got > 0) started += got;
        }
        if (!wanted) error_exit("P-ZEM: no hosts in list for disk data setting");
    }
    if (!started) error_exit("P-ZEM: couldn't spawn any jobs!");
    last_exstatus = started == wanted ? 1.0 : 0.0;
    fill_writers_entry(job, started);
    job.comm = MPX_NONE;
    curjob = &job;
    send_disk_data(job);
    job.tasks = 0;
    clear_progress_line();
    print_strings(last_exstatus == 0.0 ? "P-ZEM: can't set disk data in some slave(s)"
                                       : "P-ZEM: disk data in hosts set");
    print_newline();
}

// Under MPI the writers are members of the launcher's pool, one on each of its hosts; without
// a pool MPI is asked to start them: one on each host of the hostfile, or a single one.
void mpi_pzem_setdata() {
    if (read_setdata_directory()) return;
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    mpi_alloc_joblist();
    int e = 0;
    while (e < MAXJOBS && (mpi_joblist[e].active || (iamslave && mpi_joblist[e].tasks)))
        ++e;
    if (e == MAXJOBS) error_printf("P-ZEM: cannot run more than %i jobs at the same time!", MAXJOBS);
    job_rec& job = mpi_joblist[e];
    read_setdata_brackets();
    if (peek_nonblank() != ';') error_exit("P-ZEM: Sorry, this option is not available in MPI mode");
    int slot = MPX_NONE, wanted = 0;
    int started = pool_begin(0, POOL_ROLE_WRITER, &slot, &wanted);
    job.from_pool = started >= 0;
    if (started < 0) {
        mpi_ensure_started();
        bool hostfile = hostfile_exists() != 0;
        wanted = hostfile ? mpi_read_hostfile(nullptr, 0) : 1;
        if (wanted < 1) wanted = 1;
        std::vector<int> codes(static_cast<size_t>(wanted), 0);
        char* argv[] = {const_cast<char*>("mpi_slavesettingdata"), nullptr};
        started = mpx_spawn(own_program_path(), argv, wanted, hostfile ? mpi_hostfile_path : nullptr,
                            codes.data(), &slot) == 0 && slot != MPX_NONE
                      ? wanted
                      : 0;
    }
    if (started <= 0 || slot == MPX_NONE) error_exit("P-ZEM: couldn't spawn any jobs!");
    last_exstatus = started == wanted ? 1.0 : 0.0;
    fill_writers_entry(job, started);
    job.comm = slot;
    mpi_curjob = &job;
    try {
        send_disk_data(job);
    } catch (const unwind&) {
        release_job(job);
        job.tasks = 0;
        throw;
    }
    clear_progress_line();
    if (last_exstatus == 0.0)
        print_strings("P-ZEM: can't set disk data in some slave(s)");
    else
        print_formatted("P-ZEM: setting disk data in %i hosts", started);
    print_newline();
    release_job(job);
    job.tasks = 0;
}

// ---- The master's transfer ----------------------------------------------------------------------

// Rows per block: under PVM as many as keep a message within 128 MB; under MPI as many as fit
// the master's free arena with the block's pack buffer.
static int disk_rows_per_block(int64_t row) {
    int64_t per_block;
    if (!mpi) {
        per_block = 1 + 134217727 / (row > 0 ? row : 1);
    } else {
        int64_t room = static_cast<int64_t>(ram_free_bytes()) - 5000;
        if (room < 0) error_exit("P-ZEM: sorry, not enough free RAM to set disk data");
        per_block = (room - 100) / (row > 0 ? row : 1);
        if (per_block < 1) per_block = 1;
    }
    return static_cast<int>(std::min<int64_t>(per_block, nt));
}

// Waits for one answer (tag 15) from each writer not yet answered; false when one answered 0,
// a writer is gone (a PVM task, or an MPI pool member its guard saw die), the give-up time
// passed or the user interrupted.
static bool collect_disk_answers(const job_rec& job, const std::vector<msg_peer>& writers) {
    std::vector<char> answered(writers.size(), 0);
    size_t left = writers.size();
    double began = progress_clock();
    int turns = 0;
    while (left > 0) {
        for (size_t t = 0; t < writers.size(); ++t) {
            if (answered[t]) continue;
            if (msg_probe(writers[t], TAG_DISK_STATUS) <= 0) {
                if (task_gone(job, static_cast<int>(t))) return false;
                continue;
            }
            int ok = 0;
            if (msg_recv(writers[t], TAG_DISK_STATUS) == 0 && msg_bytes_left() >= 4)
                ok = msg_get_int();
            msg_done();
            answered[t] = 1;
            --left;
            if (ok != 1) return false;
        }
        if (left == 0) break;
        if ((giveuptime && progress_clock() - began > giveuptime) || check_master_interrupts())
            return false;
        poll_nap(&turns);
    }
    return true;
}

// The writers still waiting for a message end without a file.
static void end_disk_writers(const std::vector<msg_peer>& writers) {
    msg_begin(4);
    msg_put_int(0);
    msg_mcast(writers.data(), static_cast<int>(writers.size()), TAG_DISK_END);
    msg_end();
}

static void send_disk_data(job_rec& job) {
    std::vector<msg_peer> writers;
    for (int t = 0; t < job.tasks; ++t) writers.push_back(task_peer(job, t));
    int saved_encoding = EncodType;
    EncodType = 0;
    bool abandoned = false;
    try {
        int64_t row = static_cast<int64_t>(nc) * celldim;
        int per_block = disk_rows_per_block(row);
        int len = static_cast<int>(std::strlen(dirfilename));
        msg_begin(static_cast<uint64_t>(len) + 32);
        msg_put_int(len);
        if (len) msg_put_bytes(dirfilename, len + 1);
        msg_put_int(nc);
        msg_put_int(nt);
        msg_put_int(celldim);
        msg_put_int(per_block);
        msg_mcast(writers.data(), job.tasks, TAG_DISK_DATA);
        msg_end();
        int blocks = (nt + per_block - 1) / per_block;
        // An MPI writer answers first whether it could create the file.
        abandoned = mpi && !collect_disk_answers(job, writers);
        for (int b = 0; b < blocks && !abandoned; ++b) {
            report_progress(b, blocks, "Setting disk data");
            int first = b * per_block, count = std::min(per_block, nt - first);
            msg_begin(static_cast<uint64_t>(count * row) + 100);
            pack_matrix_rows(first, count);
            msg_mcast(writers.data(), job.tasks, TAG_DISK_DATA);
            msg_end();
            abandoned = !collect_disk_answers(job, writers);
        }
    } catch (const unwind&) {
        last_exstatus = 0.0;
        end_disk_writers(writers);
        EncodType = saved_encoding;
        throw;
    }
    if (abandoned) {
        last_exstatus = 0.0;
        end_disk_writers(writers);
    }
    EncodType = saved_encoding;
}

// ---- The writer ---------------------------------------------------------------------------------

int disk_status_answered = 0;

// The answer on tag 15: PVM's default encoding, or under MPI one plain int.
static void disk_answer(int value) {
    int32_t v = value;
    disk_status_answered = 1;
    if (mpi) {
        mpx_send(mpi_parentcomm, 0, TAG_DISK_STATUS, &v, sizeof v);
        return;
    }
    pvmx_initsend(0);
    pvmx_pack(msg_field::int32, &v, 1);
    pvmx_send(mydadid, TAG_DISK_STATUS);
}

[[noreturn]] static void disk_writer_leave() {
    if (mpi)
        mpi_slave_close();
    else
        pvmx_exit();
    end_process(0);
}

void mpi_send_disk_data_status(const char* why) {
    (void)why;
    if (!diskdata_is_ok) return;
    diskdata_is_ok = 0;
    disk_answer(0);
}

[[noreturn]] void disk_file_error(const char* why) {
    std::fprintf(stderr, "Problems creating disk file...%s, %s\n", why, cmdname);
    std::fflush(stderr);
    if (mpi)
        mpi_send_disk_data_status(why);
    else
        disk_answer(0);
    disk_writer_leave();
}

// Waits for the next message on tag 14; an end message or a parent that is gone ends the
// writer (without a file).
static void writer_wait_block(int check_seconds, const char* temp) {
    msg_peer dad = parent_peer();
    time_t since = now_time(nullptr);
    int turns = 0;
    for (;;) {
        int r = msg_probe(dad, TAG_DISK_DATA);
        if (r > 0) return;
        bool end = msg_probe(dad, TAG_DISK_END) > 0 || (mpi && r < 0);
        if (!end && !mpi && seconds_since(since) >= check_seconds) {
            since = now_time(nullptr);
            end = pvmx_pstat(mydadid) != 0;
        }
        if (end) {
            if (temp && temp[0]) unlink(temp);
            disk_writer_leave();
        }
        poll_nap(&turns);
    }
}

// The rows of one block into the file; false when the block is short or a write fails.
static bool writer_store_rows(int fd, std::vector<char>& row, int count, int cols, int width) {
    msg_field f = width == 4 ? msg_field::int32 : width == 2 ? msg_field::int16 : msg_field::byte;
    for (int r = 0; r < count; ++r) {
        if (msg_bytes_left() < static_cast<int64_t>(row.size())) return false;
        try {
            msg_get(f, row.data(), cols);
        } catch (const unwind&) {
            return false;
        }
        if (!relay_write_all(fd, row.data(), row.size())) return false;
    }
    return true;
}

// The writer's private temporary while it is being written (removed when the writer fails).
static std::string disk_writer_temp;

// The writer's whole life under either back end: the header, the file created (an MPI writer
// answers that it is ready), each block stored and answered; the last answer comes only when
// the file is complete and in place.
static void disk_writer_main() {
    writer_wait_block(120, nullptr);
    msg_peer dad = parent_peer();
    if (msg_recv(dad, TAG_DISK_DATA) != 0) disk_writer_leave();
    int32_t len = msg_bytes_left() >= 4 ? msg_get_int() : -1;
    if (len < 0 || len >= static_cast<int32_t>(sizeof dirfilename) || msg_bytes_left() < len + 17)
        disk_writer_leave();
    if (len > 0) {
        msg_get_bytes(dirfilename, len + 1);
        dirfilename[len] = 0;
    }
    int32_t sizes[4] = {0, 0, 0, 0};
    msg_get_ints(sizes, 4);
    msg_done();
    if (len > 0) {
        std::snprintf(cmdname, CMDNAME_SIZE, "%s", dirfilename);
        if (chdir(dirfilename) != 0) disk_file_error("changing dir");
    }
    int cols = sizes[0], rows = sizes[1], width = sizes[2], per_block = sizes[3];
    char cwd[2034];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::string path = std::string(cwd) + "/" + DISK_FILE_NAME;
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", path.c_str());
    // A private temporary of this writer, renamed over the file once it is complete: a link
    // planted under the file's name is replaced, never written through.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_NOFOLLOW);
    if (fd < 0 || cols < 0 || rows < 1 || (width != 1 && width != 2 && width != 4) ||
        per_block < 1) {
        if (fd >= 0) unlink(temp.c_str());
        disk_file_error("opening file");
    }
    fchmod(fd, 0600);
    disk_writer_temp = temp;
    std::vector<char> row(static_cast<size_t>(cols) * static_cast<size_t>(width));
    if (mpi) {
        disk_answer(1);
        // The arena holds one block's receive buffer at a time.
        Minram = static_cast<uint64_t>(std::min(per_block, rows)) * row.size() + 65536;
        ram_arena_alloc();
    }
    char head[64];
    int hn = std::snprintf(head, sizeof head, "%i %i %i\n", cols, rows, width);
    bool ok = relay_write_all(fd, head, static_cast<size_t>(hn));
    int done = 0;
    while (done < rows) {
        writer_wait_block(60, temp.c_str());
        int count = std::min(per_block, rows - done);
        ok = msg_recv(dad, TAG_DISK_DATA) == 0 && ok;
        ok = ok && writer_store_rows(fd, row, count, cols, width);
        msg_done();
        done += count;
        if (done == rows) {
            ok = fsync(fd) == 0 && ok;
            ok = close(fd) == 0 && ok;
            fd = -1;
            ok = ok && rename(temp.c_str(), path.c_str()) == 0;
            if (!ok) unlink(temp.c_str());
            disk_writer_temp.clear();
        }
        disk_answer(ok ? 1 : 0);
        if (!ok) break;
    }
    if (fd >= 0) {
        close(fd);
        unlink(temp.c_str());
    }
    disk_writer_leave();
}

// A message the writer cannot read or keep fails the transfer: the master hears it.
static void disk_writer_guarded() {
    try {
        disk_writer_main();
    } catch (const unwind&) {
        if (!disk_writer_temp.empty()) unlink(disk_writer_temp.c_str());
        disk_answer(0);
        disk_writer_leave();
    }
}

void slave_setting_data() {
    mpi = 0;
    mydadid = pvmx_parent();
    disk_writer_guarded();
}

void mpi_slave_setting_data() { disk_writer_guarded(); }

// ---- The tasks' reading --------------------------------------------------------------------------

// A task that cannot use the file: under PVM the disk-file error ends it; under MPI it answers
// 0 (once) and its reception ends, so that its master stops handing out the job.
[[noreturn]] static void disk_read_failed(const char* why) {
    if (!mpi) disk_file_error(why);
    mpi_send_disk_data_status(why);
    std::fputs("\rSorry, some error occured during data transmission\n", stderr);
    std::fflush(stderr);
    end_process(1);
}

// A header number that differs from the task's own data.
[[noreturn]] static void disk_header_differs(const char* what, int found, int own) {
    if (mpi) {
        if (!std::strcmp(what, "cell size"))
            std::fprintf(stderr, "\rDisk data is for %i-state data (not %i-state), slave %i\n",
                         found * 8, own * 8, mpi_rank);
        else
            std::fprintf(stderr, "\rDisk data is for %i %s (not %i), slave %i\n", found,
                         !std::strcmp(what, "char. number") ? "characters" : "taxa", own, mpi_rank);
    } else if (!std::strcmp(what, "char. number")) {
        std::fprintf(stderr, "NC is read as %i\n", found);
    }
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", what);
    disk_read_failed("wrong file");
}

void read_disk_data_file() {
    int32_t len = msg_get_length(static_cast<int32_t>(sizeof dirfilename) - 1);
    if (len > 0) {
        msg_get_bytes(dirfilename, len + 1);
        dirfilename[len] = 0;
        std::snprintf(cmdname, CMDNAME_SIZE, "%s", dirfilename);
        if (chdir(dirfilename) != 0) disk_read_failed("changing dir");
    }
    char cwd[2034];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::snprintf(cmdname, CMDNAME_SIZE, "%s/%s", cwd, DISK_FILE_NAME);
    int fd = open(cmdname, O_RDONLY | O_NOFOLLOW);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        if (fd >= 0) close(fd);
        disk_read_failed("opening file");
    }
    FILE* fp = fdopen(fd, "r");
    if (!fp) {
        close(fd);
        disk_read_failed("opening file");
    }
    int cols = -1, rows = -1, width = -1;
    if (std::fscanf(fp, " %i", &cols) != 1 || cols != nc)
        disk_header_differs("char. number", cols, nc);
    if (std::fscanf(fp, " %i", &rows) != 1 || rows != nt) disk_header_differs("tax. number", rows, nt);
    if (std::fscanf(fp, " %i", &width) != 1 || width != celldim)
        disk_header_differs("cell size", width, celldim);
    std::fgetc(fp);
    long head = std::ftell(fp);
    long long want = static_cast<long long>(nt) * nc * celldim;
    if (head < 0 || static_cast<long long>(st.st_size) != head + want) {
        std::snprintf(cmdname, CMDNAME_SIZE, "file size");
        disk_read_failed("wrong file");
    }
    for (int t = 0; t < nt; ++t) {
        void* row = celldim == 4 ? static_cast<void*>(matrix4[t])
                                 : celldim == 2 ? static_cast<void*>(matrix[t])
                                                : static_cast<void*>(matrix1[t]);
        if (std::fread(row, static_cast<size_t>(celldim), static_cast<size_t>(nc), fp) !=
            static_cast<size_t>(nc)) {
            std::snprintf(cmdname, CMDNAME_SIZE, "rows");
            disk_read_failed("wrong file");
        }
    }
    std::fclose(fp);
    // Under MPI the master hears that the data are in before it sends the task its set-up.
    if (mpi && diskdata_is_ok) disk_answer(1);
}

}  // namespace zem
