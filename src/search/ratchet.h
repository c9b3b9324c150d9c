// The ratchet ("ratchet") and tree drifting ("drift"): their settings, the cores that mult and
// the other drivers call, and the pieces the two share (the per-iteration seeds, the storing of
// each iteration's tree and the automatic fusing of the trees found).
#pragma once
#include <cstdint>

namespace zem {

// ---- Ratchet settings ----------------------------------------------------------------------
extern int ratiters;       // iterations
extern int ratshift;       // moves of a perturbation phase ("numsubs")
extern int ratupfact;      // per cent chance that a weight is doubled in an up-weighting cycle
extern int ratdnfact;      // per cent chance that a weight becomes 0 in a down-weighting cycle
extern int ratequals;      // equally weighted cycles
extern int ratgiveupperc;  // the perturbation stops after this per cent of a pass of clips
extern int rathard;        // iterations that are not a multiple of it are autoconstrained
extern double ratstop;     // stop at a score not above it (0: no stop)
extern int ratfusefreq, ratfuserounds, ratfusedump;  // automatic fusing
extern int dotradrat;      // the perturbation is an ordinary TBR swap

// ---- Drift settings ------------------------------------------------------------------------
extern int dftiters, dftshift, dftnumflat, dftflatshift, dfttakequals, dft_skippert;
extern int dftgiveupperc, dfthard, dftfusefreq, dftfuserounds, dftfusedump;
extern double dftmaxabs, dftmaxrel, dftrflat, dftstop;
extern int display_island_message;

// Runs the iterations on tree (swapped in place). first >= 0: trees are stored from that slot
// of the tree buffer and worse ones dropped; first < 0: nothing is stored and the best tree is
// copied back into tree. report: progress rows with the iteration as the replication. Returns
// the best score; iterations_done (when given) gets the iterations run. spare is ignored.
double ratchet_core(int32_t* tree, int spare, int first, int* iterations_done, int report);
double drift_core(int32_t* tree, int spare, int first, int* iterations_done, int report);
// Perturbs the weights of one iteration (kind 0, 1 or 2).
void ratchet_reweight(int kind);
int ratchet_options();
void ratchet_settings_report();
int drift_options();
void drift_settings_report();
// Sets the stopping score of both the ratchet and drifting.
void set_findscores(double score);

void cmd_ratchet();
void cmd_drift();

// ---- Shared by the two cores (ratchet.cpp) ---------------------------------------------------
// The per-iteration seeds: seeds[k] seeds iteration k, which draws seeds[k + 1].
void iteration_seed(uint32_t* seeds, int k, int user_seed);
// The automatic fusing of one run: the trees stored since first, every freq iterations.
struct autofuse_run {
    int first;       // the first slot of the run's trees
    int freq;        // fuse every this many iterations (0: never)
    int rounds;      // rounds of each fusing
    int dump;        // after a fusing that does not improve, keep only the best trees
    int alg;         // the progress table's label of the search
    bool full_data;  // the whole data set (not a sector): the search's best score may drop
    int counter = 0;
    int mark = 0;    // trees stored when the last fusing happened
    bool fused = false;  // the last step fused (the iteration ends with the fusing's score)
    int32_t** list = nullptr;
    int list_size = 0;  // entries of the list: the trees fused, then the rounds' new ones
    int32_t* scratch = nullptr;
    int32_t* spare = nullptr;  // rounds trees for fused ones that find no free slot
};
// Allocates the list of a run (first >= 0 and freq nonzero) for the given iterations.
void autofuse_prepare(autofuse_run& run, int iterations);
// The fusing of iteration k (last: the run's last iteration); returns the best score.
double autofuse_step(autofuse_run& run, double best, bool last);
// Stores the iteration's tree as the two cores do (first >= 0); with the buffer full it
// replaces the worst tree stored from first on when it is better.
void store_iteration_tree(const int32_t* tree, double score, double best, bool fusing,
                          int first);
// The search's best score lowered to score (not inside a sector recursion or the combined
// driver), and a progress row.
void note_iteration_score(double score, bool full_data);
// The search phase of an iteration: TBR to a local optimum (under auto-weighting with quick
// ratchets, a tree that still scores best is kept as it is), within the consensus of the tree
// and the one before the perturbation when constrained; the user's constraint back after it
// when hard is set. Returns the score.
double perturb_search_phase(int32_t* tree, const int32_t* before, bool constrained, int hard,
                            double best);
// A progress row every xreport_status_reps iterations (report set): true when printed.
bool perturb_status_row(bool report, int k, double score);
// The last iteration of the run printed a forced progress row.
extern int perturb_last_row_forced;
// The commands' shared steps: the form "[N] [= options | : options] ;" (true when the command
// runs), the run of the core on the first stored tree (returns the iterations run), the final
// row, stop note, check of the stored trees and tree group, and the summary.
bool perturbation_command_form(const char* name, int& iterations, int (*options)());
int run_perturbation_command(double (*core)(int32_t*, int, int, int*, int), int alg,
                             double& best);
void finish_perturbation_command(const char* group);
void print_perturbation_summary(const char* what, int iterations, int hard, double best);
// Reads option words up to ";" against names (a word selects the first name it begins) and
// applies each; unknown words end the command with the format and the word. Returns the
// number read.
int read_search_options(const char* const* names, int count, void (*apply)(int),
                        const char* unknown);
// Option numbers: a count (missing: the first message; above max, when too_many is given, the
// second with the number), the "giveup" percentage and the "findscore" score.
int read_count_option(const char* missing, int max, const char* too_many);
int read_giveup_option();
double read_findscore_option();
// Reads "fusefreq N" or "fusefreq N x R" into freq and rounds.
void read_fusefreq_option(int& freq, int& rounds);

}  // namespace zem
