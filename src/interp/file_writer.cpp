// Named output files replaced whole: the new text is written to a private file beside the old
// one and renamed over it once it is complete and on the disk. Prints nothing; the writers
// report a failure themselves ("Error writing file NAME").
#include "interp/file_writer.h"
#include "interp/input.h"
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

file_writer* open_writers = nullptr;

// Writers still open when the process ends some other way than end_process (an exit of a
// child's start-up, the end of main) are settled the same way.
void end_writers_at_exit() { end_open_writers(); }

void settle_at_exit_once() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(end_writers_at_exit);
}

// ---- the private files a TERM or HUP removes ----

// The handler reads only these slots: a name is written before its slot is marked in use,
// and a slot is freed before its name is changed.
constexpr int TEMP_SLOTS = 64;
struct temp_slot {
    volatile std::sig_atomic_t used = 0;
    pid_t owner = 0;  // a forked child that gets the signal leaves its parent's files
    char path[PATH_MAX] = "";
};
temp_slot temp_slots[TEMP_SLOTS];

extern "C" void remove_temps_and_end(int sig) {
    const int saved_errno = errno;
    for (auto& t : temp_slots)
        if (t.used && t.owner == ::getpid()) ::unlink(t.path);
    // ends as the signal would have ended it, with no handler of its own
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    ::raise(sig);
    errno = saved_errno;
}

// Only where the signal would end the process: one ignored (a run under nohup) or caught by
// other code stays so.
void catch_ending_signals() {
    for (int sig : {SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temps_and_end;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

int keep_temp_name(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        temp_slot& t = temp_slots[i];
        if (t.used) continue;
        std::memcpy(t.path, path.c_str(), path.size() + 1);
        t.owner = ::getpid();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t.used = 1;
        return i;
    }
    return -1;
}

void drop_temp_name(int& slot) {
    if (slot >= 0) temp_slots[slot].used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot = -1;
}

// ---- names of the private files ----

// "." NAME "." HOST "." PID ".XXXXXX": the host (a short hash of its name) and the process
// tell whether a private file left beside NAME belongs to a process that is gone.
std::string host_tag() {
    char host[256] = "";
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    unsigned h = 2166136261u;
    for (const char* p = host; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", h);
    return tag;
}

std::string temp_prefix(const std::string& base) {
    static const std::string host = host_tag();
    return "." + base + "." + host + ".";
}

// Private files beside the target left by processes of this host that are gone (killed so
// that they could not remove them) are removed.
void clear_stale_temps(const std::string& dir, const std::string& base) {
    const std::string prefix = temp_prefix(base);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char* p = name + prefix.size();
        char* end = nullptr;
        long pid = std::strtol(p, &end, 10);
        if (end == p || pid <= 0 || *end != '.' || std::strlen(end + 1) != 6) continue;
        if (pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink((dir + name).c_str());
    }
    ::closedir(d);
}

// A new private file beside the target; -1 (errno set) when the folder takes none.
int make_temp(const std::string& target, std::string& temp, int& slot) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    temp = dir + temp_prefix(base) + std::to_string(::getpid()) + ".XXXXXX";
    // the slot holds the name before the file exists: a signal between the two finds no file
    slot = -1;
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        temp.clear();
        return -1;
    }
    slot = keep_temp_name(temp);
    return fd;
}

// The mode (and owner, where allowed) of the old file, or of a new one.
void give_mode(int fd, bool exists, const struct stat& old) {
    if (exists) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
}

// All of the file open as `from`, from its start, written to `to`.
bool copy_fd(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// The old file open for reading and locked against other appends: the file that has the
// name once the lock is held (an append that ended meanwhile put a new file there). -1 when
// there is no file of that name.
int lock_current_file(const std::string& target) {
    for (;;) {
        int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(target.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
}

}  // namespace

file_writer::~file_writer() { discard(); }

bool file_writer::open(const char* name, bool append, bool lasting) {
    discard();
    name_ = name;
    target_ = name;
    temp_.clear();
    lasting_ = lasting;
    const char* mode = append ? "ab" : "wb";
    struct stat old {};
    bool exists = ::stat(name, &old) == 0;
    bool in_place = confined_run || is_memory_file(name) || (exists && !S_ISREG(old.st_mode));
    if (!in_place) {
        // A link is followed, as writing through it did: the file it names is replaced.
        struct stat link {};
        if (::lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* real = ::realpath(name, nullptr)) {
                target_ = real;
                std::free(real);
            }
        }
        size_t slash = target_.rfind('/');
        clear_stale_temps(slash == std::string::npos ? "" : target_.substr(0, slash + 1),
                          slash == std::string::npos ? target_ : target_.substr(slash + 1));
        catch_ending_signals();
        // The old text cannot be read (a file open to writing only): it is added to in place.
        if (append && exists && ::access(target_.c_str(), R_OK) != 0) in_place = true;
        int fd = in_place ? -1 : make_temp(target_, temp_, temp_slot_);
        if (!in_place && fd < 0) {
            // A folder that takes no new file (while the file itself may be written): the
            // file is written in place, as it always was.
            in_place = true;
        } else if (fd >= 0) {
            give_mode(fd, exists, old);
            fp_ = ::fdopen(fd, append && exists ? "w+b" : "wb");
            if (!fp_) {
                int e = errno;
                ::close(fd);
                ::unlink(temp_.c_str());
                drop_temp_name(temp_slot_);
                temp_.clear();
                errno = e;
                return false;
            }
            append_ = append && exists;
        }
    }
    if (in_place) {
        fp_ = is_memory_file(name) || confined_run ? open_write_stream(name, mode)
                                                   : std::fopen(name, mode);
        if (!fp_) return false;
    }
    owner_ = ::getpid();
    next_ = open_writers;
    prev_ = nullptr;
    if (open_writers) open_writers->prev_ = this;
    open_writers = this;
    settle_at_exit_once();
    return true;
}

// The old text and the new one go to one more private file, which takes the name; under the
// lock of the old file, so that no other append comes between the copy and the rename.
bool file_writer::commit_append() {
    int old_fd = lock_current_file(target_);
    if (old_fd < 0) {
        // the old file went meanwhile: the new text is the file
        bool ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
        if (!ok) ::unlink(temp_.c_str());
        drop_temp_name(temp_slot_);
        return ok;
    }
    struct stat old {};
    bool exists = ::fstat(old_fd, &old) == 0;
    std::string joined;
    int joined_slot = -1;
    int fd = make_temp(target_, joined, joined_slot);
    bool ok = fd >= 0;
    if (ok) {
        give_mode(fd, exists, old);
        ok = copy_fd(old_fd, fd) && copy_fd(fileno(fp_), fd);
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(joined.c_str(), target_.c_str()) == 0;
        if (!ok) ::unlink(joined.c_str());
        drop_temp_name(joined_slot);
    }
    ::close(old_fd);
    ::unlink(temp_.c_str());
    drop_temp_name(temp_slot_);
    return ok;
}

void file_writer::forget() {
    if (prev_)
        prev_->next_ = next_;
    else if (open_writers == this)
        open_writers = next_;
    if (next_) next_->prev_ = prev_;
    next_ = prev_ = nullptr;
    fp_ = nullptr;
    temp_.clear();
    temp_slot_ = -1;
    append_ = false;
}

bool file_writer::write_failed() { return fp_ && (std::fflush(fp_) != 0 || std::ferror(fp_)); }

bool file_writer::commit() {
    if (!fp_) return true;
    // A forked child leaves the parent's file alone, its buffer included.
    if (::getpid() != owner_) {
        forget();
        return true;
    }
    bool ok = std::fflush(fp_) == 0 && !std::ferror(fp_);
    if (append_) {
        ok = ok && commit_append();
        if (!ok) {
            ::unlink(temp_.c_str());
            drop_temp_name(temp_slot_);
        }
        ok = std::fclose(fp_) == 0 && ok;
        forget();
        return ok;
    }
    if (!temp_.empty()) ok = ::fsync(fileno(fp_)) == 0 && ok;
    ok = std::fclose(fp_) == 0 && ok;
    if (!temp_.empty()) {
        ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
        if (!ok) ::unlink(temp_.c_str());
        drop_temp_name(temp_slot_);
    }
    forget();
    return ok;
}

void file_writer::discard() {
    if (!fp_) return;
    if (::getpid() == owner_) {
        std::fclose(fp_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
        drop_temp_name(temp_slot_);
    }
    forget();
}

std::string end_open_writers() {
    std::string failed;
    while (file_writer* w = open_writers) {
        if (!w->lasting()) {
            w->discard();
            continue;
        }
        std::string name = w->name();
        if (!w->commit() && failed.empty()) failed = name;
    }
    return failed;
}

}  // namespace zem
