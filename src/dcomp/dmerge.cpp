// "dmerge": the command word of the merging of data files, of the fusing of characters with
// identical names ("dmerge*") and of the conversion of TPS landmark files ("dmerge |OUT").
// Here are its preparation and the reading of the output and input names.
#include "data/data.h"
#include "dcomp/dcomp.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/output.h"
#include "parallel/parallel.h"
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

namespace {

constexpr size_t max_dir_chars = 158;    // before the "/" added to a directory prefix
constexpr size_t max_entry_chars = 159;  // directory prefix and file name
constexpr size_t max_out_chars = 167;

// The input names up to ";", each after the directory prefix in force ("=DIR" sets it for
// the names that follow).
std::vector<std::string> read_input_names() {
    std::vector<std::string> inputs;
    std::string dir;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';' || c <= 0) break;
        if (c == '=') {
            gtch();
            read_word();
            std::string d = cmdname;
            if (d.size() > max_dir_chars)
                error_exit("Directory name too long (max.:", int_to_str(max_dir_chars),
                           "characters)");
            dir = d + "/";
            continue;
        }
        if (read_word() == 0) break;
        std::string entry = dir + cmdname;
        if (entry.size() > max_entry_chars)
            error_exit("File name too long (max.:", int_to_str(max_entry_chars), "characters)");
        inputs.push_back(entry);
    }
    return inputs;
}

}  // namespace

// dmerge OUT [=DIR] IN1 IN2 ... ;   dmerge * ;   dmerge |OUT [=DIR] IN1 IN2 ... ;
void cmd_dmerge() {
    int c = peek_nonblank();
    if (c == ';') return;
    if (c == '*') {
        gtch();
        fuse_same_named_chars();
        return;
    }
    bool tps = c == '|';
    if (tps) gtch();
    if (silent & 1) error_exit("Must turn silent off before merging data files");
    if (datatag) {
        warn_user("Data from", dataname, "will be replaced");
        wipe_data_if_loaded();
    }
    reject_in_slave();
    close_parallel_mode();
    if (read_word() == 0) return;
    std::string out = cmdname;
    if (out.size() > max_out_chars)
        error_exit("File name too long (max.:", int_to_str(max_out_chars), "characters)");
    if (!tps) {
        merge_data_files(out, read_input_names());
        return;
    }
    // A refusal on the way drops the new file: an old file of that name stays.
    file_writer f;
    if (!f.open(out.c_str())) error_exit("Sorry, error creating file", out.c_str());
    std::vector<std::string> inputs = read_input_names();
    if (inputs.empty()) error_exit("No input files specified");
    import_tps(out.c_str(), f, inputs);
}

}  // namespace zem
