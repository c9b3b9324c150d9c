// Data on disk (PVM): "pzem setdata" starts one short-lived writer per host and sends it the
// matrix in blocks; each writer stores it as ".zem_tmpfile" in the chosen directory, through
// a private temporary renamed into place once every row is written; tasks of "dskdata" jobs
// read that file, checking its owner, its size and its header against their data.
#include "parallel/pzem.h"
#include "data/data.h"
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

constexpr int TAG_DISK_DATA = 14;
constexpr int TAG_DISK_STATUS = 15;
constexpr int TAG_DISK_END = 19;  // an abandoned transfer: the writers end without a file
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

static void send_disk_data(job_rec& job);

void pzem_setdata() {
    if (peek_nonblank() == '=') {
        gtch();
        while (peek_nonblank() == ' ') gtch();
        read_disk_directory(false);
        print_strings("P-ZEM: setting disk data directory as ",
                      dirfilename[0] ? dirfilename : "default");
        print_newline();
        return;
    }
    select_sectors = 0;
    job_rec* jobs = jobs_in_force();
    int e = 0;
    while (e < MAXJOBS && jobs[e].active) ++e;
    if (e == MAXJOBS) error_printf("P-ZEM: cannot run more than %i jobs at the same time!", MAXJOBS);
    job_rec& job = jobs[e];
    dirfilename[0] = 0;
    if (peek_nonblank() == '[') {
        gtch();
        read_disk_directory(true);
    }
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
    job.tasks = started;
    job.hosts = static_cast<uint32_t>(numhosts);
    job.active = 0;
    job.paused = 0;
    job.sector_mode = 0;
    job.comm = MPX_NONE;
    curjob = &job;
    send_disk_data(job);
    job.tasks = 0;
    clear_progress_line();
    print_strings(last_exstatus == 0.0 ? "P-ZEM: can't set disk data in some slave(s)"
                                       : "P-ZEM: disk data in hosts set");
    print_newline();
}

// ---- The master's transfer ----------------------------------------------------------------------

static void send_disk_data(job_rec& job) {
    std::vector<msg_peer> writers;
    for (int t = 0; t < job.tasks; ++t) writers.push_back(msg_peer{MSG_PVM, job.tids[t]});
    int64_t row = static_cast<int64_t>(nc) * celldim;
    int per_block = 1 + static_cast<int>(134217727 / (row > 0 ? row : 1));
    if (per_block > nt) per_block = nt;
    int saved_encoding = EncodType;
    EncodType = 0;
    msg_begin();
    int len = static_cast<int>(std::strlen(dirfilename));
    msg_put_int(len);
    if (len) msg_put_bytes(dirfilename, len + 1);
    msg_put_int(nc);
    msg_put_int(nt);
    msg_put_int(celldim);
    msg_put_int(per_block);
    msg_mcast(writers.data(), job.tasks, TAG_DISK_DATA);
    msg_end();
    int blocks = (nt + per_block - 1) / per_block;
    bool abandoned = false;
    for (int b = 0; b < blocks && !abandoned; ++b) {
        report_progress(b, blocks, "Setting disk data");
        int first = b * per_block, count = std::min(per_block, nt - first);
        msg_begin();
        pack_matrix_rows(first, count);
        msg_mcast(writers.data(), job.tasks, TAG_DISK_DATA);
        msg_end();
        std::vector<char> answered(static_cast<size_t>(job.tasks), 0);
        int left = job.tasks;
        double began = progress_clock();
        int turns = 0;
        while (left > 0 && !abandoned) {
            for (int t = 0; t < job.tasks && !abandoned; ++t) {
                if (answered[static_cast<size_t>(t)]) continue;
                if (msg_probe(writers[static_cast<size_t>(t)], TAG_DISK_STATUS) <= 0) {
                    if (pvmx_pstat(job.tids[t]) != 0) abandoned = true;
                    continue;
                }
                int ok = 0;
                if (msg_recv(writers[static_cast<size_t>(t)], TAG_DISK_STATUS) == 0)
                    ok = msg_get_int();
                msg_done();
                answered[static_cast<size_t>(t)] = 1;
                --left;
                if (ok != 1) abandoned = true;
            }
            if (giveuptime && progress_clock() - began > giveuptime) abandoned = true;
            if (left > 0 && !abandoned) poll_nap(&turns);
        }
    }
    if (abandoned) {
        last_exstatus = 0.0;
        // The writers still waiting for blocks end without a file.
        msg_begin(4);
        msg_put_int(0);
        msg_mcast(writers.data(), job.tasks, TAG_DISK_END);
        msg_end();
    }
    EncodType = saved_encoding;
}

// ---- The writer ---------------------------------------------------------------------------------

[[noreturn]] void disk_file_error(const char* why) {
    std::fprintf(stderr, "Problems creating disk file...%s, %s\n", why, cmdname);
    std::fflush(stderr);
    pvmx_initsend(0);
    int32_t zero = 0;
    pvmx_pack(msg_field::int32, &zero, 1);
    pvmx_send(mydadid, TAG_DISK_STATUS);
    pvmx_exit();
    end_process(0);
}

static void writer_answer(int value) {
    pvmx_initsend(0);
    int32_t v = value;
    pvmx_pack(msg_field::int32, &v, 1);
    pvmx_send(mydadid, TAG_DISK_STATUS);
}

// Waits for the next message on tag 14; an end message or a parent that is gone ends the
// writer (without a file).
static void writer_wait_block(int check_seconds, const char* temp) {
    time_t since = now_time(nullptr);
    for (;;) {
        if (pvmx_probe(mydadid, TAG_DISK_DATA) > 0) return;
        bool end = pvmx_probe(mydadid, TAG_DISK_END) > 0;
        if (!end && seconds_since(since) >= check_seconds) {
            since = now_time(nullptr);
            end = pvmx_pstat(mydadid) != 0;
        }
        if (end) {
            if (temp && temp[0]) unlink(temp);
            pvmx_exit();
            end_process(0);
        }
        usleep(1000);
    }
}

void slave_setting_data() {
    mydadid = pvmx_parent();
    writer_wait_block(120, nullptr);
    pvmx_recv(mydadid, TAG_DISK_DATA);
    int32_t len = 0;
    pvmx_unpack(msg_field::int32, &len, 1);
    if (len < 0 || len >= static_cast<int32_t>(sizeof dirfilename)) len = 0;
    if (len > 0) {
        pvmx_unpack(msg_field::byte, dirfilename, len + 1);
        dirfilename[len] = 0;
        std::snprintf(cmdname, CMDNAME_SIZE, "%s", dirfilename);
        if (chdir(dirfilename) != 0) disk_file_error("changing dir");
    }
    int32_t sizes[4] = {0, 0, 0, 0};
    pvmx_unpack(msg_field::int32, sizes, 4);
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
    char head[64];
    int hn = std::snprintf(head, sizeof head, "%i %i %i\n", cols, rows, width);
    bool ok = relay_write_all(fd, head, static_cast<size_t>(hn));
    std::vector<char> row(static_cast<size_t>(cols) * static_cast<size_t>(width));
    int done = 0;
    while (done < rows) {
        writer_wait_block(60, temp.c_str());
        pvmx_recv(mydadid, TAG_DISK_DATA);
        int count = std::min(per_block, rows - done);
        for (int r = 0; r < count; ++r) {
            msg_field f = width == 4 ? msg_field::int32 : width == 2 ? msg_field::int16
                                                                     : msg_field::byte;
            if (pvmx_unpack(f, row.data(), cols) < 0) ok = false;
            ok = ok && relay_write_all(fd, row.data(), row.size());
        }
        done += count;
        if (done == rows) {
            ok = fsync(fd) == 0 && ok;
            ok = close(fd) == 0 && ok;
            fd = -1;
            ok = ok && rename(temp.c_str(), path.c_str()) == 0;
            if (!ok) unlink(temp.c_str());
        }
        writer_answer(ok ? 1 : 0);
        if (!ok) break;
    }
    if (fd >= 0) {
        close(fd);
        unlink(temp.c_str());
    }
    pvmx_exit();
    end_process(0);
}

// ---- The tasks' reading --------------------------------------------------------------------------

void read_disk_data_file() {
    int32_t len = msg_get_length(static_cast<int32_t>(sizeof dirfilename) - 1);
    if (len > 0) {
        msg_get_bytes(dirfilename, len + 1);
        dirfilename[len] = 0;
        std::snprintf(cmdname, CMDNAME_SIZE, "%s", dirfilename);
        if (chdir(dirfilename) != 0) disk_file_error("changing dir");
    }
    char cwd[2034];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::snprintf(cmdname, CMDNAME_SIZE, "%s/%s", cwd, DISK_FILE_NAME);
    int fd = open(cmdname, O_RDONLY | O_NOFOLLOW);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        if (fd >= 0) close(fd);
        disk_file_error("opening file");
    }
    FILE* fp = fdopen(fd, "r");
    int cols = -1, rows = -1, width = -1;
    if (!fp || std::fscanf(fp, " %i", &cols) != 1 || cols != nc) {
        std::fprintf(stderr, "NC is read as %i\n", cols);
        std::snprintf(cmdname, CMDNAME_SIZE, "char. number");
        disk_file_error("wrong file");
    }
    if (std::fscanf(fp, " %i", &rows) != 1 || rows != nt) {
        std::snprintf(cmdname, CMDNAME_SIZE, "tax. number");
        disk_file_error("wrong file");
    }
    if (std::fscanf(fp, " %i", &width) != 1 || width != celldim) {
        std::snprintf(cmdname, CMDNAME_SIZE, "cell size");
        disk_file_error("wrong file");
    }
    std::fgetc(fp);
    long head = std::ftell(fp);
    long long want = static_cast<long long>(nt) * nc * celldim;
    if (head < 0 || static_cast<long long>(st.st_size) != head + want) {
        std::snprintf(cmdname, CMDNAME_SIZE, "file size");
        disk_file_error("wrong file");
    }
    for (int t = 0; t < nt; ++t) {
        void* row = celldim == 4 ? static_cast<void*>(matrix4[t])
                                 : celldim == 2 ? static_cast<void*>(matrix[t])
                                                : static_cast<void*>(matrix1[t]);
        if (std::fread(row, static_cast<size_t>(celldim), static_cast<size_t>(nc), fp) !=
            static_cast<size_t>(nc)) {
            std::snprintf(cmdname, CMDNAME_SIZE, "rows");
            disk_file_error("wrong file");
        }
    }
    std::fclose(fp);
}

}  // namespace zem
