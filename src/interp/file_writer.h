// Named output files written whole or not at all. The text goes to a new private file in the
// same folder, which takes the file's name only once every write, the flush to the disk and
// the close succeeded; until then, and after any failure (a full disk, a file-size limit, a
// kill), the file of that name stays as it was. Prints nothing.
//
// An append writes its text to the private file as well; at the commit, under a lock of the
// old file (one append at a time, whatever process makes it), the old text and the new one
// go to one more private file that takes the name. Appends that end together all keep their
// text. A TERM or HUP removes the private files of the process before it ends; one left by a
// process that died otherwise (kill -9) goes the next time a file of that name is written.
#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace zem {

class file_writer {
public:
    file_writer() = default;
    // A writer still open when it goes (an error ended its command) is discarded.
    ~file_writer();
    file_writer(const file_writer&) = delete;
    file_writer& operator=(const file_writer&) = delete;

    // Starts the new text of the file `name`; with `append` it follows the old file's text
    // (as the old file stands when the text is committed). False (errno set) when the file
    // cannot be made. Names registered as memory files, devices and pipes are written in
    // place, as they have no old text to keep. A `lasting` file stays open between commands
    // (the tree file, drawings): when the process ends it is kept as written so far, where a
    // file of one command that an error cut short is dropped.
    bool open(const char* name, bool append = false, bool lasting = false);
    FILE* fp() const { return fp_; }
    bool is_open() const { return fp_ != nullptr; }
    explicit operator bool() const { return fp_ != nullptr; }
    const std::string& name() const { return name_; }
    bool lasting() const { return lasting_; }
    // Flushes the stream and tells whether some write to it failed so far.
    bool write_failed();
    // Flushes the text to the disk, closes the new file and puts it in the place of the old
    // one. False when any step failed: the new file is then removed and the old one kept.
    // Nothing to do (true) when the writer is not open.
    bool commit();
    // Closes and removes the new file; the file of that name is left as it was.
    void discard();

private:
    void forget();
    bool commit_append();
    FILE* fp_ = nullptr;
    std::string name_;    // as the user gave it, for messages
    std::string target_;  // the file that the new one replaces (a link followed)
    std::string temp_;    // the new file; empty while writing in place
    int temp_slot_ = -1;  // its place among the files a TERM or HUP removes
    bool append_ = false;  // temp_ holds only the text that follows the old file's
    pid_t owner_ = 0;     // a forked child never ends the parent's files
    bool lasting_ = false;
    file_writer* next_ = nullptr;
    file_writer* prev_ = nullptr;
};

// The process is ending: every lasting file still open is committed as written so far, every
// other one (its command never ended) discarded. Returns the name of a file whose commit
// failed, or an empty text.
std::string end_open_writers();

}  // namespace zem
