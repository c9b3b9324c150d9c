// Resampling ("resample" and its "sibyl" option) and consensus estimation ("qnelsen"): the
// weight generators, the saved weights and their restoration after an error, the replicate
// text buffer shared by the three commands, the replicate seeds and the taxon marks.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// Settings of "resample", kept from one run to the next.
extern int resample_method;  // 0 symmetric, 1 jackknifing, 2 Poisson bootstrap, 3 bootstrap
extern void (*resample_weight_generator)(int);
extern int sym_probability;        // per cent, 0..50
extern int jak_probability;        // per cent, 0..99
extern int resample_replications;  // at least 1
extern int resample_summaries;     // bits: 1 frequencies, 2 GC, 4 frequency slopes
extern int freq_cutoff, gc_cutoff;
extern int resample_savetrees;
extern int sym_nozerowt;    // symmetric resampling halves weights instead of deleting
extern int boot_softening;  // tenths of an extra draw per character; picks the Poisson mean
extern int resample_probability;
// Characters left unchanged and changed by the last sym_weights or jak_weights.
extern int last_unchanged_count, last_changed_count;
// The weights of the outermost run, taken before its first replicate (null between runs).
extern int32_t* saved_sample_weights;
// Its landmark weights (landuserwts), when landmarks are resampled one by one (null otherwise).
extern double* saved_landmark_weights;
extern int32_t resample_tag;
// ceil(1000 F(k)) of the Poisson distributions of mean 1 to 6, k = 0..4.
extern const int poisson_lim[6][5];

// The weight generators: each changes the current weights of the characters in place.
void jak_weights(int p);
void sym_weights(int p);
void boot_weights(int p);
void poisson_weights(int p);

// "resample": mode 0 runs the command and returns 0; any other mode returns jaksumtotfreq.
double resample_core(int mode);
void cmd_resample();
// The stability indices: request 0 runs them (after "resample sibyl"), 1..10 give the
// averages of the last run, 0 when none was compared.
double resample_sibyl(int request);
void cmd_qnelsen();

// ---- Shared by the three resampling commands (resample.cpp) -------------------------------

enum resample_text_owner { TEXT_OF_RESAMPLE = 0, TEXT_OF_QNELSEN = 1, TEXT_OF_SIBYL = 2 };
constexpr int REPLICATE_TEXT_MAX = 600;
// The replicate commands, then ";", the end mark of stored texts and a zero.
extern char replicate_search_text[REPLICATE_TEXT_MAX + 4];
extern int replicate_text_default_pending[3];
// Reads the text after "[" up to "]" into the buffer (white-space runs kept as their first
// character) and clears the owner's default-pending flag; a text over the limit is refused.
void read_replicate_text(int owner);
// Writes the owner's default text when its flag is still set.
void write_default_replicate_text(int owner);
// The first of the n option words that the typed word begins; -1 when none.
int resampling_option_index(const char* typed, const char* const* words, int n);
// A symbol of the options, already read: "/" and a list of taxa to leave out of every
// consensus (marks become nt + 1 bytes, 1 listed; fewer than 4 active taxa left is refused),
// "[" and the owner's replicate text; any other symbol is refused.
void read_resampling_symbol(int c, int owner, std::vector<uint8_t>& marks, bool& listed);
// Seeds ranseed from seeds[r], reseeds the generator and draws seeds[r + 1]: the previous
// plus the "rseed" increment when one is set, otherwise a value distinct from seeds[0..r].
void next_replicate_seed(uint32_t* seeds, int r);
// The strict consensus of the stored trees into out, collapsed by the rule in force, leaving
// out the taxa marked in full numbering (may be null); the marks are not changed.
void replicate_consensus(int32_t* out, const uint8_t* marks);

// The "allow" of the run whose replicates started this one ("resample" passes it on to the
// check of "sibyl", which comes after the setting is cleared for the new run).
extern int allow_of_enclosing_run;

// What a run changes that the error path must put back; set up by begin_resampling_run and
// ended by end_resampling_run or restore_sample_weights.
struct resampling_run {
    int outermost;  // the run that owns saved_sample_weights and resample_tag
    int32_t* weights;
    double* land_weights;  // landuserwts, when landmarks are resampled one by one
    double suboptimal, relative_suboptimal;
    int ranseed;
    unsigned char warning, silent;
    int jaking;
    char* macro_pos;
    int collapse_consensuses, breakable;
    int32_t* kept_trees;  // sibyl: the user's trees, put back however the run ends
    int kept_count;
};
// Saves the weights and the user's values, locks resample_tag and switches warnings off.
// Nested runs (a replicate text with "allow") keep their own copy of the weights.
resampling_run begin_resampling_run();
// The user's trees (count vectors of nodz entries) that the error path puts back.
void keep_trees_for_run(resampling_run& run, int32_t* trees, int count);
// Puts the weights back from the run's copy (after every replicate).
void put_back_run_weights(const resampling_run& run);
// The normal end: the user's values back, resample_tag released.
void end_resampling_run(resampling_run& run);

}  // namespace zem
