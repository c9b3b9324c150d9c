// What the benchmark drivers share: running commands as the command loop would, starting the
// interpreter with one matrix read, and the two clocks every figure is read on. Header only,
// for the bench_* targets; never part of the program or of the tests.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zem::bench {

// Runs commands as the command loop would, in the background; false when one failed.
inline bool run(const std::string& text) {
    close_all_inputs();
    std::snprintf(procnest->text, 4000, "%s", text.c_str());
    set_read_pos(procnest->text);
    procnest->eof = 0;
    bool ok = true;
    inbground = 0;
    while (!bottom_ended())
        if (!command_frame()) ok = false;
    close_all_inputs();
    inbground = 1;
    return ok;
}

// A measured time: elapsed (wall) and processor time (user plus system, from getrusage).
struct timing {
    double wall, cpu;
};

// Starts the interpreter, silent and in the background, and reads `matrix` with an arena of
// `mxram` MB, after the commands `before` (settings the data must be read under, such as
// implied weighting); false (and a message on stderr naming `program`) when it cannot be read.
inline bool start_with_matrix(const char* program, const char* matrix, int mxram,
                              const std::string& before = "") {
    interpreter_init();
    init_base_input();
    inbground = 1;
    silent = 2;
    if (!run("mxram " + std::to_string(mxram) + "; " + before + " proc " + matrix + ";") ||
        !datonlytag) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, matrix);
        return false;
    }
    return true;
}

// Wall seconds since an arbitrary start. On a shared machine wall time counts the neighbours
// too (it can be ten times the CPU time), so every figure comes with the CPU time beside it.
inline double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU seconds (user + system) the process has used so far, from getrusage.
inline double cpu_seconds() {
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A stored-form tree (ancestor of every node, the root's entry holding the node count) in
// parenthetical notation with the taxon names, ";" at the end.
inline std::string newick_of(const int32_t* t) {
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodz));
    for (int v = 0; v < t[nt]; ++v)
        if (v != nt && (v >= nt || t[v] != 0)) kids[static_cast<size_t>(t[v])].push_back(v);
    std::string out;
    auto write = [&](auto&& self, int v) -> void {
        if (v < nt) {
            out += taxname[v];
            return;
        }
        out += '(';
        for (size_t i = 0; i < kids[static_cast<size_t>(v)].size(); ++i) {
            if (i) out += ',';
            self(self, kids[static_cast<size_t>(v)][i]);
        }
        out += ')';
    };
    write(write, nt);
    return out + ";";
}

// The best stored tree, scored afresh by full optimization (collapse marks taken off).
inline double best_stored_full_score() {
    prepare_optimization();
    double best = 1e300;
    for (int i = 0; i < trees_in_mem; ++i) {
        std::vector<int32_t> t(mem_tree[i], mem_tree[i] + nodz);
        for (int v = 0; v < nodz; ++v)
            if (v != nt) t[static_cast<size_t>(v)] &= 0x7fffffff;
        best = std::min(best, full_tree_score(t.data()));
    }
    return best;
}

}  // namespace zem::bench
