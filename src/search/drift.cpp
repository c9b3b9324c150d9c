// Tree drifting: perturbation phases that accept worse trees at random within absolute and
// relative fit-difference limits, each followed by TBR; "flat" first cycles, autoconstrained
// cycles and automatic fusing as in the ratchet; the options, settings report and the command
// "drift". The limits hold suboptimal and relative_suboptimal only during a perturbed phase.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/perturb.h"
#include "search/ratchet.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>

namespace zem {

// Runs cycles that first perturb a tree under loosened fit limits and then search from it under
// the normal ones, keeping the best score. The options write the settings below, drift_core reads
// them, and the command wraps a run with its reports. Because a run changes global limits, the
// seed and the number of substitutions, they are saved in dft_run first and put back both at a
// normal end and by the recovery hook. With a buffer position in first, trees are stored and may
// be fused; with a negative one, the best tree is returned in place of the starting tree.
int dftiters = 30;
int dftshift = 60;
double dftmaxabs = 1.0;
double dftmaxrel = 0.2;
int dftnumflat = 0;
double dftrflat = 0;
int dftflatshift = 60;
int dfttakequals = 1;
int dft_skippert = 0;
int dftgiveupperc = 99;
int dfthard = 0;
double dftstop = 0;
int dftfusefreq = 0, dftfuserounds = 3, dftfusedump = 1;
int display_island_message = 0;

// Sets the ratchet's target along with the drift's; in drift_core a value of 0 means that no
// target is set.
void set_findscores(double score) { dftstop = ratstop = score; }

namespace {

// What a drift run changes for its duration; put back at its end and, through error recovery,
// when an error ends it.
struct drift_run_state {
    double suboptimal, relative_suboptimal;
    int seed, shift;
    bool active = false;
    bool own_constraint = false;  // the run took constraint arrays of its own (dfthard)
};
// Kept at file scope because the recovery hook takes no arguments. There is a single copy, so a
// drift_core started inside another would overwrite the outer run's saved values.
drift_run_state dft_run;

void drift_put_back() {
    suboptimal = dft_run.suboptimal;
    relative_suboptimal = dft_run.relative_suboptimal;
    ranseed = dft_run.seed;
    dftshift = dft_run.shift;
}

// Does nothing unless a run is active, and clears the flag first so that a repeated call has no
// effect. perturbating is reset here because an error can end the perturbed phase before the loop
// does it.
void drift_recover() {
    if (!dft_run.active) return;
    dft_run.active = false;
    drift_put_back();
    if (dft_run.own_constraint) release_consensus_constraint();
    perturbating = 0;
}

}  // namespace

double drift_core(int32_t* tree, int, int first, int* iterations_done, int report) {
    double best = tree_score(tree, 1);
    // The values must be saved before the hook is installed and before dftshift is changed below,
    // since recovery copies them straight back.
    dft_run = drift_run_state{suboptimal, relative_suboptimal, ranseed, dftshift, true};
    search_recover_hook = drift_recover;
    char* const mark = ram_low_mark();
    // A negative number of iterations is taken as 0 for the size; the loop then does not run and
    // the starting tree and score are returned.
    uint32_t* seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(std::max(dftiters, 0)) + 2);
    int32_t* best_tree = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    int32_t* before = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    const bool full_data = ntax == realntax;
    autofuse_run fusing{first, dftfusefreq, dftfuserounds, dftfusedump, ALG_DRIFT, full_data};
    autofuse_prepare(fusing, dftiters);
    const bool fuse = fusing.list != nullptr;

    seed_random();
    seeds[0] = static_cast<uint32_t>(std::rand());
    // Only arrays of its own are put back or forgotten: a caller's consensus constraint (xmult's
    // autoconstraint around a sector's drift) stays as it was.
    dft_run.own_constraint = dfthard != 0;
    if (dfthard) alloc_consensus_constraint();
    // On a reduced data set the substitutions are limited to half the taxa but never go below 25:
    // a setting of 60 becomes 40 with 80 taxa and 25 with 30. drift_put_back restores the setting.
    if (!full_data)
        dftshift = std::max(std::min(dftshift, ntax / 2), 25);
    else
        curalg = ALG_DRIFT;
    if (report) {
        current_replication = 0;
        search_report(-1.0, 0);
    }
    copy_tree_vector(tree, best_tree);

    int done = 0;
    bool forced_last = false;
    for (int k = 0; k < dftiters; ++k) {
        if (report) current_replication = k;
        iteration_seed(seeds, k, dft_run.seed);
        // Every dfthard-th cycle and the last one are unconstrained. With dfthard 3 and 8
        // iterations, cycles 1, 2, 4 and 5 are constrained and 0, 3, 6 and 7 are not. With dfthard
        // 1 none is.
        const bool constrained = dfthard && k % dfthard != 0 && k != dftiters - 1;
        if (constrained)
            copy_tree_vector(tree, before);
        else if (dfthard)
            restore_tree_constraints();
        const bool flat = k < dftnumflat && full_data;
        const int moves = flat ? dftflatshift : dftshift;

        perturbating = 1;
        // By default even cycles perturb without loosening the limits, and odd ones set the
        // absolute and relative limits first. dftrflat therefore acts only in flat cycles that
        // take the second way: with two flat cycles, 0 differs from the normal ones just in its
        // number of moves, and 1 uses the flat limit as well.
        if (dft_skippert || (k % 2 == 0 && dfttakequals && !actlandnc)) {
            swap_perturb(tree, 0, moves, dftgiveupperc);
        } else {
            suboptimal = dftmaxabs;
            relative_suboptimal = flat ? dftrflat : dftmaxrel;
            swap_perturb(tree, 1, moves, dftgiveupperc);
        }
        perturbating = 0;
        // The limits go back before the user's stop is tested and before the search phase, so that
        // neither an early exit nor the search runs with the loosened values.
        suboptimal = dft_run.suboptimal;
        relative_suboptimal = dft_run.relative_suboptimal;
        if (userstop) break;

        double score = perturb_search_phase(tree, before, constrained, dfthard, best);
        // Counted only after the search phase, so a cycle interrupted during its perturbation is
        // left out of the reported number.
        ++done;
        if (single_tree_island && dft_skippert && k != 0) {
            display_island_message = 1;
            break;
        }

        // Ties count too, so without a buffer the latest of equally good trees is the one
        // returned. With a buffer and no fusing, keep_suboptimal_trees is called only on a strict
        // improvement, before the tree of this cycle is stored.
        if (score <= best) {
            note_iteration_score(score, full_data);
            if (first < 0) {
                copy_tree_vector(tree, best_tree);
            } else if (score < best && !fuse) {
                keep_suboptimal_trees(first, score);
            }
            best = score;
        }
        if (first >= 0) store_iteration_tree(tree, score, best, fuse, first);
        if (fuse) {
            if (flat) --fusing.counter;
            best = autofuse_step(fusing, best, k == dftiters - 1);
            // As in the ratchet: only a cycle that fused ends with the fusing's score.
            if (fusing.fused) score = std::min(score, best);
        }
        forced_last = perturb_status_row(report, k, score);
        // The target is compared with the score of this cycle, which is the fused one if the cycle
        // fused, and not with the best so far.
        if ((dftstop != 0 && score <= dftstop) || userstop) break;
    }

    if (iterations_done) *iterations_done = done;
    // best_tree lies in the arena memory that is released below, so it has to be copied out first.
    if (first < 0) copy_tree_vector(best_tree, tree);
    if (dfthard) release_consensus_constraint();
    drift_put_back();
    dft_run.active = false;
    search_recover_hook = nullptr;
    ram_release_low(mark);
    perturb_last_row_forced = report && forced_last;
    return best;
}

// ---- Options ---------------------------------------------------------------------------------

namespace {

// ORDER drift_options: a word selects the first option it begins ("fi" is "fitdiff", "f" is
// "fusefreq").
enum drift_option {
    DFT_GIVEUP,
    DFT_XFACTOR,
    DFT_NOFUSEFREQ,
    DFT_FUSEFREQ,
    DFT_NODUMPFUSE,
    DFT_DUMPFUSE,
    DFT_PERT,
    DFT_NOPERT,
    DFT_FITDIFF,
    DFT_RFITDIFF,
    DFT_FLAT,
    DFT_FLATNUMSUBS,
    DFT_RFLAT,
    DFT_NOGIVEUP,
    DFT_EQUALS,
    DFT_NOEQUALS,
    DFT_ITERATIONS,
    DFT_FINDSCORE,
    DFT_NOFINDSCORE,
    DFT_NUMSUBS,
    DFT_NOAUTOCONST,
    DFT_AUTOCONST,
    NUM_DRIFT_OPTIONS
};
const char* const drift_option_names[] = {
    "giveup",  "xfactor",  "nofusefreq", "fusefreq",  "nodumpfuse",  "dumpfuse",
    "pert",    "nopert",   "fitdiff",    "rfitdiff",  "flat",        "flatnumsubs",
    "rflat",   "nogiveup", "equals",     "noequals",  "iterations",  "findscore",
    "nofindscore", "numsubs", "noautoconst", "autoconst"};
// Only the number of names is checked. Two names swapped against the enum would still compile and
// select each other's option.
static_assert(sizeof drift_option_names / sizeof drift_option_names[0] == NUM_DRIFT_OPTIONS,
              "ORDER drift_options");

int read_drift_substitutions() {
    return read_count_option("Give number of drift substitutions", 1000000,
                             "Can't do %i drift substitutions (max=1000000)");
}

double drift_positive(const char* message) {
    const double f = read_float_arg();
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(f > 0)) error_exit(message);
    return f;
}

void apply_drift_option(int option) {
    switch (option) {
    case DFT_GIVEUP:
        dftgiveupperc = read_giveup_option();
        return;
    case DFT_XFACTOR:
        dftxfactor = drift_positive("Give maximum factor");
        return;
    case DFT_NOFUSEFREQ:
        dftfusefreq = 0;
        return;
    case DFT_FUSEFREQ:
        read_fusefreq_option(dftfusefreq, dftfuserounds);
        return;
    case DFT_NODUMPFUSE:
        dftfusedump = 0;
        return;
    case DFT_DUMPFUSE:
        dftfusedump = 1;
        return;
    case DFT_PERT:
        dft_skippert = 0;
        return;
    case DFT_NOPERT:
        dft_skippert = 1;
        return;
    case DFT_FITDIFF:
        dftmaxabs = drift_positive("Give maximum fit difference");
        return;
    case DFT_RFITDIFF:
        dftmaxrel = drift_positive("Give maximum relative fit difference");
        return;
    case DFT_FLAT:
        dftnumflat = read_count_option("Give number of \"flat\" iterations", 0, nullptr);
        return;
    case DFT_FLATNUMSUBS:
        dftflatshift = read_drift_substitutions();
        return;
    case DFT_RFLAT: {
        const double f = read_float_arg();
        // Zero is accepted here, unlike for the other fit limits: it is the default of dftrflat.
        if (f < 0) error_exit("Give relative fit difference for \"flat\" iterations");
        dftrflat = f;
        return;
    }
    case DFT_NOGIVEUP:
        dftgiveupperc = 0;
        return;
    case DFT_EQUALS:
        dfttakequals = 1;
        return;
    case DFT_NOEQUALS:
        dfttakequals = 0;
        return;
    case DFT_ITERATIONS:
        dftiters = read_count_option("Give number of drift iterations", 100000,
                                     "Can't do %i drift cycles (max=100000)");
        return;
    case DFT_FINDSCORE:
        dftstop = read_findscore_option();
        return;
    case DFT_NOFINDSCORE:
        dftstop = 0;
        return;
    case DFT_NUMSUBS:
        dftshift = read_drift_substitutions();
        return;
    case DFT_NOAUTOCONST:
        dfthard = 0;
        return;
    case DFT_AUTOCONST:
        dfthard = read_count_option("Give number of constrained drift cycles", 0, nullptr);
        return;
    }
}

}  // namespace

int drift_options() {
    const int read = read_search_options(drift_option_names, NUM_DRIFT_OPTIONS,
                                         apply_drift_option,
                                         "Unidentified string in drift options: %s");
    // When no option was read the current settings are shown instead.
    if (!read) drift_settings_report();
    return read;
}

void drift_settings_report() {
    print_newline();
    print_strings("Settings for tree-drifting:\n     * ");
    print_formatted("%i iterations\n     * ", dftiters);
    print_formatted("%i substitutions (no more than %i tree-rearrangements\n       accepted in "
                    "perturbation phase)\n     * ",
                    dftshift, dftshift);
    // The fit limits and the flat cycles are left out of the report in this mode, because each
    // perturbation then takes the way that does not set the limits.
    if (dft_skippert) {
        print_strings("Accepting only optimal trees in perturbation phase (=wander around)");
    } else {
        print_formatted("Max. absolute fit diff.: %s\n     * ", score_text(dftmaxabs));
        print_formatted("Max. relative fit diff.: %.2f\n     * ", dftmaxrel);
        if (dftnumflat > 0) {
            print_formatted("First %i iterations only accept trees within RFD %.2f\n       ",
                            dftnumflat, dftrflat);
            print_formatted("and realize %i substitutions (instead of %i)\n     * ", dftflatshift,
                            dftshift);
        }
        print_formatted("Rejection factor for suboptimal trees: %.2f\n     * ", dftxfactor);
    }
    print_formatted("Autoconstrained cycles: %i", dfthard);
    if (dftstop != 0) print_formatted("\n     * Stopping when score %s found", score_text(dftstop));
    if (dftgiveupperc)
        print_formatted("\n     * Stopping when %i%% of perturbation phase completed\n",
                        dftgiveupperc);
    if (dftfusefreq)
        print_formatted("     * Doing %i dounds of fusing, every %i iterations\n", dftfuserounds,
                        dftfusefreq);
    print_newline();
    no_time_report();
}

// drift [N] [= options | : options] ;
void cmd_drift() {
    // Cleared before each command, since drift_core only ever sets it and an earlier run's note
    // would otherwise be printed again.
    display_island_message = 0;
    if (!perturbation_command_form("drift", dftiters, drift_options)) return;
    double best = 0;
    const int iterations = run_perturbation_command(drift_core, ALG_DRIFT, best);
    // drift_core leaves the flag set when its last status row was already forced out; only
    // otherwise is a closing row printed here. The flag is then set again for whatever runs next.
    if (!perturb_last_row_forced) search_report(-1.0, 1);
    perturb_last_row_forced = 1;
    if (display_island_message) {
        print_newline();
        print_strings(
            "NOTE: Island has a single tree (no need to continue unperturbated drift)\n");
        print_newline();
    }
    finish_perturbation_command("drifting");
    print_perturbation_summary("drift cycles", iterations, dfthard, best);
}

}  // namespace zem
