// "mult": replications of Wagner trees from random addition sequences, each with its own seed,
// swapped with SPR or TBR, the trees kept under the duplicate checks of the search, the hits of
// the best score and the settings of the command. Trees come only from wagner_tree and the
// swappers.
#pragma once
#include <cstdint>

namespace zem {

// Settings, kept between commands.
extern int mult_replications;   // replications when the command gives no number
extern int mult_hold;           // trees kept per replication
extern int mult_ratchet_iters;  // ratchet iterations after swapping (0: none)
extern int mult_drift;          // tree drifting after swapping
extern int mult_keepall;        // keep the trees of every replication, not only the best
enum class mult_swap : int { none, spr, tbr };
extern mult_swap mult_swapper;  // none: Wagner trees only
// Report interval of the TBR swapper ("outfreq"; defined with the swapper state).
extern int user_cuts_for_report;
// The hits of the best score in the last run, for the expression language.
extern double macro_last_numhits;

// mult [N] [= options | : options] ;
void cmd_mult();
// Reads the option words after ":" or "="; returns how many were read. With none it prints
// the settings.
int parse_mult_options();
void mult_settings_report();
// Nonzero saves, 0 restores the swapper, ratchet, drift, hold, selected sequences and
// replications (one saved copy).
void save_restore_addseq_settings(int save);
// The seed of replication r for other drivers: with seed_increment (search_cmds.h) set and r
// above 0, seeds[r - 1] plus the increment; otherwise the value passed in seed, redrawn while
// it equals one of seeds[0 .. r - 1]. The result goes to seeds[r] and to seed.
void next_replication_seed(uint32_t* seeds, int r, uint32_t& seed);

}  // namespace zem
