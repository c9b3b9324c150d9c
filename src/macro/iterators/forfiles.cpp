// "forfiles": a body run once for every file of a directory whose name matches a pattern, the
// name available as "$curfile"; "killfiles" ends the walk. Names holding characters the macro
// language reads specially (quotes, "#", "$", ";") or control characters are skipped.
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "macro/expr_args.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/swap_iter.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_state.h"
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zem {

int killfiles = 0;
int file_loops_running = 0;

namespace {

// What the outermost walk found before it started, for the error path.
std::string name_before_file_loops;
int isdir_before_file_loops = 0;

bool file_name_is_skipped(const std::string& name) {
    for (unsigned char c : name)
        if (c == '\'' || c == '"' || c == '#' || c == '$' || c == ';' || c < 32 || c == 127)
            return true;
    return false;
}

std::string working_directory() {
    std::vector<char> buf(256);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool entry_is_directory(const std::string& dir, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory stays open only while the walk runs, also when a body ends it with an error.
struct file_loop_dir {
    DIR* dir;
    explicit file_loop_dir(const std::string& name) : dir(opendir(name.c_str())) {}
    ~file_loop_dir() {
        if (dir) closedir(dir);
    }
    file_loop_dir(const file_loop_dir&) = delete;
    file_loop_dir& operator=(const file_loop_dir&) = delete;
};

}  // namespace

// forfiles pattern ... stop
void cmd_forfiles() {
    macro_command_entry("forfiles");
    read_word();
    std::string pattern = cmdname;
    if (macro_heap_free_bytes() < 100) error_exit("Not enough RAM allocated for macros");
    begin_swap_iterator();
    char* body = capture_search_body(true);
    const int progress_was = doing_user_progress;
    const unsigned char menuing_was = menuing;
    endswap_flag = 0;
    ignore_quotes = ignore_dollars = disallowing = 0;
    if (macroreport) print_message("Start checking files...");
    const int swaploop_was = macroswaploop;
    // Inside a "sprit" or "tbrit" body the swapping goes on after the walk: "resetswap" and
    // "endswap" must still find it running.
    const int swapping_was = macroswapping;
    macroswaploop = atloop;
    std::string dir, file_pattern;
    size_t slash = pattern.rfind('/');
    const bool has_dir = slash != std::string::npos;
    if (has_dir) {
        dir = pattern.substr(0, slash);
        file_pattern = pattern.substr(slash + 1);
    } else {
        dir = working_directory();
        file_pattern = pattern;
    }
    killfiles = 0;
    const std::string name_was = curfileis;
    const int isdir_was = curfileisdir;
    if (file_loops_running++ == 0) {
        name_before_file_loops = name_was;
        isdir_before_file_loops = isdir_was;
    }
    int found = 0;
    {
        file_loop_dir walk(dir.empty() && has_dir ? std::string("/") : dir);
        bool warned = false;
        while (walk.dir) {
            const dirent* e = readdir(walk.dir);
            if (!e) break;
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (fnmatch(file_pattern.c_str(), name.c_str(), 0) != 0) continue;
            if (file_name_is_skipped(name)) {
                if (!warned)
                    warn_user("File names with # ' \" or $ will be skipped (they're reserved "
                              "sigils)");
                warned = true;
                continue;
            }
            ++found;
            curfileisdir = entry_is_directory(dir.empty() ? std::string("/") : dir, e) ? 1 : 0;
            curfileis = has_dir ? dir + "/" + name : name;
            for (char& c : curfileis)
                if (c == ' ') c = '^';
            allow_hold_for_forfiles = 1;
            run_search_commands(body);
            // the end of swapping around the walk, or the time-out, ends the walk too
            if (killfiles || endswap_flag) break;
        }
    }
    curfileis = name_was;
    killfiles = 0;
    macroswapping = swapping_was;
    macroswaploop = swaploop_was;
    if (swap_iterators_running == 1) swap_clip_node = 0;
    release_heap_above(body);
    end_swap_iterator();
    --file_loops_running;
    allow_hold_changes = 0;
    doing_user_progress = progress_was;
    menuing = menuing_was;
    reset_progress_line();
    if (macroreport) print_formatted("Finished checking files (%i found).", found);
    print_newline();
    curfileisdir = isdir_was;
}

// killfiles ;
void cmd_killfiles() {
    macro_command_entry("killfiles");
    killfiles = 1;
}

void end_file_loops_after_error() {
    if (file_loops_running) {
        curfileis = name_before_file_loops;
        curfileisdir = isdir_before_file_loops;
    }
    file_loops_running = 0;
    killfiles = 0;
    allow_hold_for_forfiles = 0;
    allow_hold_changes = 0;
}

}  // namespace zem
