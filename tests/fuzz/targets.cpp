// The fuzzing targets, one per reader of outside input: each says which commands of the
// harness read the input, and what the reader left beyond the log (files written in memory,
// the history ring).
#include "harness.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "dcomp/dcomp_run.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/lineedit.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "trees/compact_trees.h"
#include "trees/treebuf.h"
#include <cstring>
#include <string>

namespace zem::fuzz {

namespace {

std::string run_native(const uint8_t* d, size_t n) {
    return run_input("procedure fuzz_input;\n", d, n);
}

// The NEXUS reader is always reached: the header comes first.
std::string run_nexus(const uint8_t* d, size_t n) {
    std::string text = "#NEXUS\n";
    text.append(reinterpret_cast<const char*>(d), n);
    return run_input("procedure fuzz_input;\n", reinterpret_cast<const uint8_t*>(text.data()),
                     text.size());
}

// The first byte chooses between "procedure &" and "procedure &=N" (N from 1 to 128).
std::string run_fasta(const uint8_t* d, size_t n) {
    if (n == 0) return {};
    char commands[64] = "procedure & fuzz_input;\n";
    if (d[0] >= 128)
        std::snprintf(commands, sizeof commands, "procedure &=%i fuzz_input;\n", d[0] - 127);
    return run_input(commands, d + 1, n - 1);
}

std::string run_newick(const uint8_t* d, size_t n) {
    return run_input("procedure fuzz_data; procedure [ fuzz_input;\n", d, n, {.small_data = true});
}

// The input is the text that follows the command word.
std::string run_tread(const uint8_t* d, size_t n) {
    std::string text = "tread ";
    text.append(reinterpret_cast<const char*>(d), n);
    text += "\n;\n";
    return run_input("procedure fuzz_data; procedure fuzz_input;\n",
                     reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                     {.small_data = true});
}

// The first byte chooses the record width (16 or 32 bits) or the header check of "tsave +".
std::string run_shortread(const uint8_t* d, size_t n) {
    if (n == 0) return {};
    switch (d[0] % 3) {
    case 0:
        return run_input("procedure fuzz_data; shortread fuzz_input;\n", d + 1, n - 1,
                         {.small_data = true});
    case 1: {
        // The 32-bit records are read for 16,384 taxa and more; the reader is called directly.
        set_command_handler("shortread", read_compact_file32);
        std::string out = run_input("procedure fuzz_data; shortread fuzz_input;\n", d + 1, n - 1,
                                    {.small_data = true});
        set_command_handler("shortread", cmd_shortread);
        return out;
    }
    default:
        return run_input("procedure fuzz_data; tread (t0 (t1 (t2 (t3 (t4 (t5 (t6 t7))))))); tsave "
                         "fuzz_input +; save; "
                         "tsave /;\n",
                         d + 1, n - 1, {.small_data = true});
    }
}

// The output file is written in memory; its text follows the log's.
std::string cnames_output() {
    size_t size = 0;
    const char* text = memory_output("fuzz_output", &size);
    return "\n--- fuzz_output ---\n" + std::string(text, size);
}

std::string run_cnames(const uint8_t* d, size_t n) {
    register_memory_input("fuzz_output", "", 0);
    return run_input("cnames | fuzz_input fuzz_output;\n", d, n, {.after = cnames_output});
}

std::string run_view(const uint8_t* d, size_t n) { return run_input("view fuzz_input;\n", d, n); }

// The ring as read, one entry a line.
std::string history_entries() {
    std::string out = "--- history: " + std::to_string(cmd_history.count) + " ---\n";
    for (int i = 0; i < cmd_history.count; ++i) out += std::string(cmd_history.entry[i]) + "\n";
    return out;
}

void load_history() {
    cmd_history = {};
    history_load();
}

std::string run_history(const uint8_t* d, size_t n) {
    return run_input("", d, n,
                     {.after = history_entries,
                      .direct = load_history,
                      .input_name = "/nonexistent-zem-fuzz-home/.zem_history"});
}

// Commands acting on the small data set with two trees in memory. Macro loops may run, as
// long as a budget of passes lasts.
std::string run_command(const uint8_t* d, size_t n) {
    confined_loops = 1;
    macro_loop_budget = 2000;
    std::string out =
        run_input("procedure fuzz_data; tread (t0 (t1 (t2 (t3 (t4 (t5 (t6 t7))))))) * "
                  "(t7 (t6 (t5 (t4 (t3 (t2 (t1 t0))))))); procedure fuzz_input;\n",
                  d, n, {.small_data = true});
    confined_loops = 0;
    macro_loop_budget = -1;
    return out;
}

// The two data files of "dcomp", read as the command reads them (statements up to "proc/",
// one data set a file; trees in a second pass) with the settings it reads them with, apart
// from the comparison, whose run on the smallest files takes seconds under the sanitizers:
// the input is the first file, the small data set the second.
void read_dcomp_files() {
    dcomp_name1 = INPUT_NAME;
    dcomp_name2 = DATA_NAME;
    if (Namesize < 2048) Namesize = 2048;
    celldim = 4;
    maxstate = 8 * celldim;
    data_type = 1;
    init_state_masks();
    for (unsigned run : {0u, DCOMP_RUN_TREES})
        for (int which = 1; which <= 2; ++which) {
            unsigned seen = dcomp_read_file(which, run, "Checking data...");
            print_formatted("file %i: %u, %i taxa, %i characters, %i trees\n", which, seen, nt, nc,
                            trees_in_mem);
        }
}

std::string run_dcomp(const uint8_t* d, size_t n) {
    return run_input("", d, n, {.small_data = true, .direct = read_dcomp_files});
}

// A C-script run by "runc": what rests on the script's own care (pointers, the system) is
// refused as a script error, printf writes to the log, and a statement budget stops loops.
std::string run_cscript_text(const uint8_t* d, size_t n) {
    cscript_confined = 1;
    cscript_statement_limit = 20000;
    std::string out = run_input("runc fuzz_input;\n", d, n);
    cscript_confined = 0;
    cscript_statement_limit = -1;
    return out;
}

}  // namespace

const fuzz_target_rec fuzz_targets[] = {
    {"native", run_native, "a native data file, run by \"procedure\""},
    {"nexus", run_nexus, "a NEXUS file (after its header), run by \"procedure\""},
    {"fasta", run_fasta, "a FASTA file: \"procedure &\" or \"procedure &=N\""},
    {"newick", run_newick, "a Newick tree file: \"procedure [\" on a small data set"},
    {"tread", run_tread, "the text of \"tread\" on a small data set"},
    {"shortread", run_shortread, "a compact tree file: \"shortread\" (16, 32 bits), \"tsave +\""},
    {"cnames", run_cnames, "a NEXUS file converted by \"cnames |\""},
    {"view", run_view, "a file read into the display buffer by \"view\""},
    {"history", run_history, "the line editor's history file"},
    {"command", run_command, "command text on a small data set with two trees"},
    {"dcomp", run_dcomp, "the first data file of \"dcomp\", read apart from the comparison"},
    {"cscript", run_cscript_text, "a C-script run by \"runc\" (confined, with a statement budget)"},
};
const int fuzz_target_count = static_cast<int>(sizeof fuzz_targets / sizeof fuzz_targets[0]);

const fuzz_target_rec* find_fuzz_target(const char* name) {
    for (const auto& t : fuzz_targets)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

}  // namespace zem::fuzz
