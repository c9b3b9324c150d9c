// The reconstruction iterator's working globals and passes: the minimum cost and the sets of
// every node under the level's restrictions, the recursive enumeration, random resolutions,
// and the delivery of each reconstruction to a body, a script function or a sample. Every
// routine works on the level curse_recs_level.
#pragma once
#include <cstdint>

namespace zem {

// Working globals of the running level, saved by each level and restored when it ends.
extern int gscorlim;       // least cost under the restrictions (thousandths: continuous)
extern double dgscorlim;   // the same in steps: "recsteps"
extern int gatscore;       // cost of the partial reconstruction
extern int32_t* gamblist;  // order in which nodes receive states
extern int gnumambs, gatamb;
extern int32_t** gcosts;
extern int gcharnum, giscontin, gvarstart, greconsnum, gatsample, gatsofar, gdo_randop;
extern int gincrease;   // step of continuous values, thousandths (100000: the bounds only)
extern int gdoincdecs;  // write the change along each branch instead of the value
extern double* recs_script_values;  // the script's array, or none for the command
extern const char* recs_script_function;
// The script library's call of a script function with a reconstruction's score; 0 stops.
extern int (*recs_script_callback)(const char* function, double score);
extern int iterating_nuc_recs;  // the complex whose reconstructions run, -1 when none

constexpr uint32_t CONT_UNFORCED = 65535;  // a continuous node's restriction: none
constexpr int FORBIDDEN_STATE_COST = 32700;
constexpr int ABSENT_STATE_COST = 32767;

// Continuous intervals: the low bound in the low 16 bits, the high bound above it.
inline int cont_lo(uint32_t v) { return static_cast<int>(v & 0xFFFFu); }
inline int cont_hi(uint32_t v) { return static_cast<int>(v >> 16); }
inline uint32_t cont_interval(int lo, int hi) {
    return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}

// The passes (the working form of the tree is rebuilt from the level's copy): fill the final
// and down-pass sets and the node order, and return the least cost.
int reconstruction_passes(const int32_t* tree, int continuous, int nstates);
// The same passes under the current restrictions, keeping the node order, without the cost.
void recompute_forced_sets(const int32_t* tree, int continuous, int nstates);
void enumerate_discrete_reconstructions(const int32_t* tree);
void enumerate_continuous_reconstructions(const int32_t* tree);
void random_resolutions_discrete(const int32_t* tree, int nstates);
void random_resolutions_continuous(const int32_t* tree);

// One complete reconstruction: written out and handed to the body or the script function,
// or offered to the sample.
void deliver_reconstruction(int nodes);
void store_sampled_reconstruction(int nodes, int slot);
void replay_sampled_reconstruction(int nodes, int slot);
void replay_all_samples();

// Sets up level curse_recs_level for tree t and character c and runs it.
void reconstruct_level(int t, int c);
// The macro command (values and function none: the rest is read from the command) or a
// script's call (options: 1 force, 2 sample, 4 random resolutions, 8 step, 16 differences).
void iterate_reconstructions(double* values, const char* function, int t, int c, int options,
                             int value, int increment);

}  // namespace zem
