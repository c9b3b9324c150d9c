// The merging of data files ("dmerge OUT IN1 IN2 ..."): every input file is read again for
// each section of the merged file, which is written through the log channel into OUT and then
// read as the next input. OUT is closed and the log given back on every way out.
#include "data/ancstates.h"
#include "data/blocks.h"
#include "data/ccode.h"
#include "data/cnames.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/matrix_writer.h"
#include "data/name_store.h"
#include "data/nstates.h"
#include "dcomp/dcomp.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

namespace {

// Statements of an input file: run in this reading (RUN_) and seen in it (SEEN_).
constexpr unsigned RUN_BLOCKS = 1, RUN_CCODE = 2, RUN_COSTS = 4, RUN_ANC = 8;
constexpr unsigned SEEN_XREAD = 16, SEEN_CCODE = 32, SEEN_COSTS = 64, SEEN_ANC = 128,
                   SEEN_CNAMES = 256;

// The reading settings in force when the merge began: every file is read from them, so that
// one file's "nstates" does not carry over into the next.
struct reading_settings {
    int type = data_type, width = celldim, states = maxstate, gaps = read_gaps_as_missing;
    void restore() const {
        data_type = type;
        celldim = width;
        maxstate = states;
        read_gaps_as_missing = gaps;
        init_state_masks();
    }
};
reading_settings merge_start;

// Puts the reading settings of the start back on every way out of the merge.
struct reading_settings_back {
    ~reading_settings_back() { merge_start.restore(); }
};

// Reads one input file as a source of its own, up to "proc/", running the statements asked
// for; the output stays out of OUT meanwhile. The file's own "nstates" statements before its
// data set run, as they do when the file is read alone: they say how the matrix is to be read
// (continuous values, DNA, proteins, a wider cell).
unsigned read_input_file(const std::string& path, unsigned run) {
    tmpsilent = 1;
    wipe_data_if_loaded();
    merge_start.restore();
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", path.c_str());
    open_and_push_input();
    unsigned seen = 0;
    // An empty file must not let the reading run on into the text after the command.
    while (peek_nonblank() == ';') {
        gtch();
        if (ended_by_end_of_input()) error_exit("Input file", path.c_str(), "is empty");
    }
    for (;;) {
        if (read_name() > 0) {
            if (!match_option(cmdname, "xread")) {
                if (seen & SEEN_XREAD) error_exit("Only one data set per file allowed");
                seen |= SEEN_XREAD;
                cmd_xread();
            } else if (!match_option(cmdname, "nstates") && !(seen & SEEN_XREAD)) {
                cmd_nstates();
            } else if (!match_option(cmdname, "tread")) {
                skip_unread_statement();
            } else if (!match_option(cmdname, "blocks")) {
                if (run & RUN_BLOCKS)
                    cmd_blocks();
                else
                    skip_unread_statement();
            } else if (!match_option(cmdname, "ccode")) {
                seen |= SEEN_CCODE;
                if (run & RUN_CCODE)
                    cmd_ccode();
                else
                    skip_unread_statement();
            } else if (!match_option(cmdname, "costs")) {
                seen |= SEEN_COSTS;
                if (run & RUN_COSTS)
                    cmd_costs();
                else
                    skip_unread_statement();
            } else if (!match_option(cmdname, "ancstates")) {
                seen |= SEEN_ANC;
                if (run & RUN_ANC)
                    cmd_ancstates();
                else
                    skip_unread_statement();
            } else if (!match_option(cmdname, "cnames")) {
                seen |= SEEN_CNAMES;
                cmd_cnames();
            } else if (!match_option(cmdname, "procedure")) {
                if (gtch() == '/') {
                    close_input_source();
                    tmpsilent = 0;
                    return seen;
                }
                ungtch();
                skip_unread_statement();
            } else {
                skip_unread_statement();
            }
        }
        // On to the next statement; a file must end with "proc/;".
        for (;;) {
            if (input_at_eof()) error_exit("File", path.c_str(), "ends without \"proc/;\"");
            int c = gtch();
            if (std::isalpha(c)) {
                ungtch();
                break;
            }
        }
    }
}

struct merge_file {
    std::string name;
    int first = 0;  // merged number of its first character
    int chars = 0;
    bool named = false;  // it names characters
    bool blocks = false;
    std::vector<std::string> block_names;  // [0] unused
};

void put(const char* text) { print_strings(text); }

// The label of the pass or section now begun, on the screen (never in OUT), or with none the
// line cleared at the end: progress reports are on for it whatever the setting, and each
// label shows as its section begins.
void show_section(const char* label) {
    unsigned char was = report_status;
    report_status = 1;
    if (label) {
        reset_progress_timer();
        report_progress(0, 0, label);
    } else {
        clear_progress_line();
    }
    report_status = was;
}

void putf(const char* format, int a, int b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    put(buf);
}

// Writes the merged text into OUT (the log channel in force): every file is read anew for
// each section.
void write_merged(std::vector<merge_file>& files, unsigned seen, int states, int chars, int taxa,
                  bool gaps_as_state) {
    // A file that read its gaps as a fifth state has them written as "-", and the others their
    // gaps read as missing as ambiguities: the merged file reads gaps as a state too.
    if (gaps_as_state) put("nstates gaps;\n");
    putf("nstates %i;\nxread\n'Data from ", states);
    for (size_t i = 0; i < files.size(); ++i) {
        if (i) put(", ");
        if (i % 10 == 0) put("\n   ");
        put(files[i].name.c_str());
    }
    putf("\nmerged together'\n%i %i\n", chars, taxa);
    bool named = (seen & SEEN_CNAMES) != 0;
    show_section("Saving data...");
    for (merge_file& f : files) {
        read_input_file(f.name, 0);
        tmpsilent = 2;
        write_matrix('$', named ? nullptr : f.name.c_str());
    }
    put(";\n");
    if (seen & SEEN_CCODE) {
        show_section("Saving ccodes...");
        put("ccode\n");
        for (merge_file& f : files) {
            read_input_file(f.name, RUN_CCODE);
            tmpsilent = 2;
            for (int c = 0; c < nc; ++c) {
                const char_code_rec& cc = charcodes[c];
                put(cc.sankoff ? "(" : cc.additive ? "+" : "-");
                put(cc.active ? "[" : "]");
                putf("/%-2i %-4i ", static_cast<int>(cc.weight), f.first + c);
                if ((f.first + c + 1) % 5 == 0) put("\n");
            }
        }
        put(";\n");
    }
    bool blocks = false;
    for (const merge_file& f : files) blocks |= f.blocks;
    if (blocks && named) {
        show_section("Saving blocks...");
        put("blocks \n");
        for (merge_file& f : files) {
            read_input_file(f.name, RUN_BLOCKS);
            tmpsilent = 2;
            if (!f.blocks) {
                putf("%i ", f.first);
                continue;
            }
            uint32_t running = 0;
            for (int c = 0; c < nc; ++c)
                if (charcodes[c].block != running) {
                    putf("%i ", f.first + c);
                    ++running;
                }
        }
        put(";\ncnames\n");
        int b = 1;
        for (const merge_file& f : files) {
            if (!f.blocks) {
                putf("[%i ", b++);
                put(f.name.c_str());
                put(";\n");
                continue;
            }
            for (size_t k = 1; k < f.block_names.size(); ++k) {
                if (f.block_names[k].empty()) {
                    putf("[%i block_%i_(", b++, static_cast<int>(k));
                } else {
                    putf("[%i ", b++);
                    put(f.block_names[k].c_str());
                    put("_(");
                }
                put(f.name.c_str());
                put(");\n");
            }
        }
    } else if (named) {
        put("cnames\n");
        for (size_t i = 0; i < files.size(); ++i) {
            putf("[%i ", static_cast<int>(i) + 1);
            put(files[i].name.c_str());
            put(" ;\n");
        }
    }
    if (named) {
        show_section("Saving char. names...");
        for (merge_file& f : files) {
            read_input_file(f.name, 0);
            tmpsilent = 2;
            if (!names_defined()) continue;
            for (int c = 0; c < nc; ++c) print_cnames_line(c, f.first + c);
        }
        put(";\n");
    }
    if (seen & SEEN_COSTS) {
        show_section("Saving costs...");
        for (merge_file& f : files) {
            // Only the ccode statement makes a character a step-matrix one.
            read_input_file(f.name, RUN_COSTS | RUN_CCODE);
            tmpsilent = 2;
            for (int c = 0; c < nc; ++c) write_cost_statement(c, f.first + c);
        }
        put(";\n");
    }
    if (seen & SEEN_ANC) {
        show_section("Saving ancstates...");
        put(" ancstates\n");
        for (merge_file& f : files) {
            read_input_file(f.name, RUN_ANC);
            tmpsilent = 2;
            for (int c = 0; c < nc; ++c) {
                put(charcodes[c].ancestral ? "+" : "-");
                putf("%-4i ", f.first + c);
                if ((f.first + c + 1) % 10 == 0) put("\n");
            }
        }
        put(";\n");
    }
    put("\nproc/;\n");
}

// OUT as the log channel while the merge runs; every way out closes it and gives the log back.
// The merged file takes its name only when complete: a merge cut short leaves the old file.
struct merged_log {
    file_writer file;
    std::FILE* out = nullptr;
    std::string name;
    bool done = false;
    ~merged_log() {
        tmpsilent = 0;
        if (!out) return;
        file.discard();
        logfile = trulogfile ? trulogfile : logfile;
        trulogfile = nullptr;
        if (!done) print_strings("Merged file ", name.c_str(), " not written\n");
    }
};

}  // namespace

void merge_data_files(const std::string& outname, const std::vector<std::string>& inputs) {
    if (std::FILE* probe = std::fopen(outname.c_str(), "r")) {
        std::fclose(probe);
        warn_user("File", outname.c_str(), "will be overwritten");
    }
    flush_log();
    merged_log log;
    log.name = outname;
    if (!log.file.open(outname.c_str())) error_exit("Sorry, error creating file", outname.c_str());
    log.out = log.file.fp();
    trulogfile = logfile;
    logfile = log.out;
    if (inputs.empty()) error_exit("No input files specified");

    merge_start = reading_settings();
    reading_settings_back settings_back;
    std::vector<merge_file> files(inputs.size());
    unsigned seen = 0;
    int states = 8, chars = 0, taxa = 0;
    bool gaps_as_state = false;  // a file's own "nstates gaps" read its gaps as a state
    int continuous = 0;          // continuous characters of the files read so far
    show_section("Checking data...");
    for (size_t i = 0; i < inputs.size(); ++i) {
        merge_file& f = files[i];
        f.name = inputs[i];
        unsigned s = read_input_file(f.name, RUN_BLOCKS);
        seen |= s;
        if (!(s & SEEN_XREAD) || !datatag) error_exit(f.name.c_str(), "contains no data!");
        gaps_as_state |= merge_start.gaps && !read_gaps_as_missing;
        // Characters go into the merged matrix in file order, and a matrix holds its
        // continuous characters before all others: the merged file could not be read back.
        if (num_continuous_chars > 0 && chars > continuous)
            error_exit("File", f.name.c_str(),
                       "has continuous characters, which must precede all other ones:\n"
                       "give the files with continuous characters first");
        continuous += num_continuous_chars;
        f.first = chars;
        f.chars = nc;
        chars += nc;
        taxa += nt;
        f.named = names_defined();
        f.blocks = nblocks != 0;
        if (f.blocks) {
            f.block_names.assign(static_cast<size_t>(nblocks) + 1, std::string());
            for (int b = 1; b <= nblocks && blockname; ++b)
                if (blockname[b]) f.block_names[static_cast<size_t>(b)] = blockname[b];
        }
        for (int c = 0; c < nc; ++c) {
            uint32_t n = charcodes[c].num_states;
            // Continuous values and amino acids are read only into cells of 32 states.
            if (charcodes[c].continuous || c < num_continuous_chars || charcodes[c].type == 4 ||
                n > 15)
                states = 32;
            else if (n >= 8 && states < 16)
                states = 16;
        }
    }
    if (taxa == 0) error_exit("No file contains any data");
    std::vector<std::string> names;
    show_section("Checking data...");
    for (merge_file& f : files) {
        read_input_file(f.name, 0);
        for (int t = 0; t < nt; ++t) {
            bool known = false;
            for (const std::string& n : names) known |= n == taxname[t];
            if (!known) names.emplace_back(taxname[t]);
        }
    }
    tmpsilent = 2;
    write_merged(files, seen, states, chars, static_cast<int>(names.size()), gaps_as_state);
    tmpsilent = 0;
    flush_log();
    show_section(nullptr);
    log.done = true;
    log.out = nullptr;
    logfile = trulogfile;
    trulogfile = nullptr;
    if (!log.file.commit()) file_write_error(outname.c_str());
    wipe_data_if_loaded();
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", outname.c_str());
    open_and_push_input();
}

}  // namespace zem
