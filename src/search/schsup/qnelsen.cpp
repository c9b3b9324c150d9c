// "qnelsen": estimates the strict consensus of the most parsimonious trees from quick
// searches on the unchanged data: the strict consensus of the best-scoring runs combined with
// the groups found in most runs. Leaves the estimate alone in the tree buffer and draws it.
#include "consensus/consensus.h"
#include "consensus/resampling_summaries.h"
#include "consensus/search_consensus.h"
#include "data/data.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/resample.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int qnelsen_replications = 15;
int qnelsen_select = 100;
int qnelsen_strictperc = 25;
int qnelsen_majorcut = 85;

namespace {

// ORDER qnelsen_options: "majorcut" is tried only when none of the others matches.
constexpr const char* qnelsen_option_words[] = {"replications", "allow", "select", "strictperc",
                                                "majorcut"};

struct qnelsen_request {
    bool list = false;
    std::vector<uint8_t> marks;
};

int read_percentage(int low, const char* message) {
    int n = read_int_arg();
    if (n < low || n > 100) error_exit(message);
    return n;
}

void read_qnelsen_options(qnelsen_request& rq) {
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        if (std::isalpha(c)) {
            read_name();
            switch (resampling_option_index(cmdname, qnelsen_option_words, 5)) {
            case 0: {
                int n = read_int_arg();
                if (n < 1) error_exit("Must specify a number of repls. greater than zero");
                qnelsen_replications = n;
                break;
            }
            case 1: allow_all_commands = 1; break;
            case 2: qnelsen_select = read_percentage(0, "Must specify a percentage 0-100"); break;
            case 3:
                qnelsen_strictperc = read_percentage(0, "Must specify a percentage 0-100");
                break;
            case 4:
                qnelsen_majorcut = read_percentage(50, "Must specify a cutoff percentage 0-100");
                break;
            default: break;  // a word that names no option is passed over
            }
            continue;
        }
        gtch();
        read_resampling_symbol(c, TEXT_OF_QNELSEN, rq.marks, rq.list);
    }
}

// The lowest score of the trees a run stored, scored on the packed data.
double best_stored_score() {
    pack_data_and_trees();
    double best = 1e10;
    for (int t = 0; t < trees_in_mem; ++t)
        best = std::min(best, tree_score(schgettree(mem_tree[t]), 1));
    unpack_trees();
    return best;
}

// For each run, how many other runs score at least as well as it (better true) or at most
// as well (better false).
int runs_compared(const double* best, int n, int i, bool better) {
    int c = 0;
    for (int j = 0; j < n; ++j)
        if (j != i && (better ? best[j] <= best[i] : best[j] >= best[i])) ++c;
    return c;
}

// The strict consensus of the stored trees without collapsing, into slot `into`.
void uncollapsed_strict_into(int into) {
    std::vector<int32_t> out(static_cast<size_t>(nodz));
    search_consensus(out.data(), nullptr, 0);
    std::memcpy(mem_tree[into], out.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
}

void estimate_from_runs(int32_t** list, double* best, int n, int excluded) {
    uint64_t z = static_cast<uint64_t>(nodz);
    for (int i = 0; i < n; ++i) std::memcpy(mem_tree[i], list[i], sizeof(int32_t) * z);
    trees_in_mem = n;
    std::vector<int8_t> flags(static_cast<size_t>(n) + 1);
    if (qnelsen_select < 100) {
        bool any = false;
        for (int i = 0; i < n; ++i) {
            flags[static_cast<size_t>(i)] =
                runs_compared(best, n, i, false) * 100 / n >= qnelsen_select;
            any |= flags[static_cast<size_t>(i)] != 0;
        }
        // The runs of the lowest score always pass: a selection above what the runs can reach
        // (a single run, or every run tied) would otherwise leave none to estimate from.
        if (!any && n > 0) {
            const double low = *std::min_element(best, best + n);
            for (int i = 0; i < n; ++i) flags[static_cast<size_t>(i)] = best[i] == low;
        }
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (flags[static_cast<size_t>(i)]) best[kept++] = best[i];
        keep_flagged_trees(flags.data());
        for (int i = 0; i < kept; ++i) std::memcpy(list[i], mem_tree[i], sizeof(int32_t) * z);
        n = kept;
    }
    if (n == 0) error_exit("The search commands must include options for tree-calculation");
    for (int i = 0; i < n; ++i)
        flags[static_cast<size_t>(i)] = runs_compared(best, n, i, true) * 100 / n < qnelsen_strictperc;
    keep_flagged_trees(flags.data());
    const int user_collapse = collapse_consensuses;
    breakable = 0;
    if (trees_in_mem)
        uncollapsed_strict_into(0);
    else
        std::memcpy(mem_tree[0], list[0], sizeof(int32_t) * z);
    trees_in_mem = 1;
    collapse_consensuses = user_collapse;
    resampling_group_freqs(RESAMPLE_SILENT, -1, list, n, mem_tree[1], qnelsen_majorcut, 1, 0,
                           nullptr);
    trees_in_mem = 2;
    uncollapsed_strict_into(2);
    std::memcpy(mem_tree[0], mem_tree[2], sizeof(int32_t) * z);
    trees_in_mem = 1;
    collapse_consensuses = user_collapse;
    int nodes = static_cast<int>(static_cast<uint32_t>(mem_tree[0][nt]) & 0x7fffffffu) - nt - 1;
    size_t len = std::snprintf(treetitle, sizeof treetitle, "Estimated consensus, %i nodes",
                               nodes > 0 ? nodes : 0);
    if (excluded)
        len += std::snprintf(treetitle + len, sizeof treetitle - len, " (%i taxa excluded)",
                             excluded);
    if (use_constraints)
        len += std::snprintf(treetitle + len, sizeof treetitle - len, ", constrained");
    std::snprintf(treetitle + len, sizeof treetitle - len, ", saved as tree 0");
}

}  // namespace

// qnelsen [options] [/ taxa] [[ commands ]] ;
void cmd_qnelsen() {
    time_t started = now_time(nullptr);
    const int outer_allow = allow_all_commands;
    if (jaking == 1 && !outer_allow) check_not_resampling();
    require_data("Estimating consensus");
    allow_all_commands = 0;
    if (autocollapse_searches) {
        warn_user("Auto-collapse searches will be turned off to estimate consensus");
        autocollapse_searches = 0;
    }
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    qnelsen_request rq;
    read_qnelsen_options(rq);
    const int R = qnelsen_replications;
    if (maxtrees < std::max(R, 3))
        error_printf("To estimate a consensus from %i runs, set maxtrees to %i or more", R,
                     std::max(R, 3));
    write_default_replicate_text(TEXT_OF_QNELSEN);
    seed_random();
    uint64_t z = static_cast<uint64_t>(nodz);
    uint32_t* seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(R) + 1);
    seeds[0] = static_cast<uint32_t>(std::rand());
    int32_t** list = ram_low_array<int32_t*>(static_cast<uint64_t>(R) + 1);
    for (int i = 0; i < R; ++i) list[i] = ram_low_array_zero<int32_t>(z);
    double* best = ram_low_array<double>(static_cast<uint64_t>(R) + 1);
    uint8_t* marks = nullptr;
    int excluded = 0;
    if (rq.list) {
        marks = ram_low_array_zero<uint8_t>(z);
        for (int t = 0; t < nt; ++t) {
            marks[t] = rq.marks[static_cast<size_t>(t)];
            excluded += marks[t];
        }
    }
    // The run keeps its own copy: a run started by its replicates may write the buffer.
    const std::string text = replicate_search_text;
    resampling_run run = begin_resampling_run();
    trees_in_mem = 0;
    int n = 0;
    // One pool of landmark workers serves every replicate.
    lmthreads_start();
    for (int r = 0; r < R; ++r) {
        if (iamslave) current_replication = r;
        report_progress(r, R, "Estimating");
        next_replicate_seed(seeds, r);
        trees_in_mem = 0;
        suboptimal = relative_suboptimal = 0;
        jaking = 1;
        run_resample_commands(text.c_str());
        best[r] = trees_in_mem ? best_stored_score() : 1e10;
        suboptimal = run.suboptimal;
        relative_suboptimal = run.relative_suboptimal;
        replicate_consensus(list[r], marks);
        jaking = run.jaking;
        ranseed = run.ranseed;
        if (userstop) break;
        ++n;
    }
    trees_in_mem = 0;
    clear_progress_line();
    lmthreads_stop();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    if (domacros && run.macro_pos && userstop != 1) set_macro_read_pointer(run.macro_pos);
    estimate_from_runs(list, best, n, excluded);
    end_resampling_run(run);
    breakable = run.breakable;
    silent = run.silent;
    clear_node_labels();
    draw_tree(mem_tree[0], nt);
    print_newline();
    if (use_constraints) {
        print_strings("Note: consensus estimated with currently defined constraints.");
        print_newline();
    }
    if (timeit) print_formatted("%.2f secs. to complete estimation\n", seconds_since(started));
    allow_all_commands = jaking == 1 ? outer_allow : 0;
}

}  // namespace zem
