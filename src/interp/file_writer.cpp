// Named output files replaced whole: the new text is written to a private file beside the old
// one and renamed over it once it is complete and on the disk. Prints nothing; the writers
// report a failure themselves ("Error writing file NAME").
#include "interp/file_writer.h"
#include "interp/input.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

// The old file's text at the start of the new one.
bool copy_file_into(const std::string& from, FILE* to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    char buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, to) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok;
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
        std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        temp_ = dir + "." + base + ".XXXXXX";
        int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd < 0) {
            // A folder that takes no new file (while the file itself may be written): the
            // file is written in place, as it always was.
            temp_.clear();
            in_place = true;
        } else {
            if (exists) {
                (void)::fchown(fd, old.st_uid, old.st_gid);
                (void)::fchmod(fd, old.st_mode & 07777);
            } else {
                mode_t mask = ::umask(0);
                ::umask(mask);
                (void)::fchmod(fd, 0666 & ~mask);
            }
            fp_ = ::fdopen(fd, "wb");
            if (!fp_) {
                int e = errno;
                ::close(fd);
                ::unlink(temp_.c_str());
                temp_.clear();
                errno = e;
                return false;
            }
            if (append && exists && !copy_file_into(target_, fp_)) {
                // The old text cannot be read (a file open to writing only): it is added to
                // in place.
                std::fclose(fp_);
                fp_ = nullptr;
                ::unlink(temp_.c_str());
                temp_.clear();
                in_place = true;
            }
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

void file_writer::forget() {
    if (prev_)
        prev_->next_ = next_;
    else if (open_writers == this)
        open_writers = next_;
    if (next_) next_->prev_ = prev_;
    next_ = prev_ = nullptr;
    fp_ = nullptr;
    temp_.clear();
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
    if (!temp_.empty()) ok = ::fsync(fileno(fp_)) == 0 && ok;
    ok = std::fclose(fp_) == 0 && ok;
    if (!temp_.empty()) {
        ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
        if (!ok) ::unlink(temp_.c_str());
    }
    forget();
    return ok;
}

void file_writer::discard() {
    if (!fp_) return;
    if (::getpid() == owner_) {
        std::fclose(fp_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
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
