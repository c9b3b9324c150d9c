// The settings of the combined search "xmult": its options, its settings report, the search
// levels that set the replications, fusing rounds, drift cycles and sector sizes together, and
// the defaults set when a data set is read. The settings forms of "xmult" run here; the
// search itself is the driver of xmult.cpp.
#pragma once
#include <cstdint>

namespace zem {

extern int xmul_hits, xmul_replications, xmul_hold, xmul_fuserounds, xmul_drift, xmul_ratchet;
extern int xmul_autoconst, xmul_rss, xmul_css, xmul_xss, xmul_xmix, xmul_prvmix, xmul_keepall;
extern int xmul_multiply, xmul_update, xmul_dumpfuse, xmul_verbose, xmul_retouch, xmul_filter;
extern int xmul_gfuse, xmul_hfuse, xmul_chklevel, xmul_chklevel_up, xmul_consense;
extern int xmul_conbase, xmul_conmax, xmul_confactor;
extern double xmul_target, xmul_giveup;
extern int dotreehyb;
extern double hybrid_extra_repls_factor;
extern int driver_autoselect_ga;
extern double driver_autoselect_limit;
extern int num_rebuilds;
extern double curlevel, level_change_val;
extern int is_coord_xmult, builder_ratio, xmul_wagstart, prest_builders_on_xmult;
// Taxa left out of the consensus of consensus stabilization: one byte per packed taxon (null
// until a list is given).
extern uint8_t* contaxex;

// Sector settings the level sets (their searches are built elsewhere): least and largest
// sector size, global TBR frequency (and for large sectors), growth and sub-sector factors.
extern int ssminsize, ssmaxsize, ssglobaltbr, ss_large_globaltbr, ssgrowfactor, ssmaxsubfactor;
// The changes per perturbation cycle of drift and of the ratchet; shared with the
// perturbation searches, which define them with the rest of their settings.
extern int dftshift, ratshift;

// Option words up to the first character that is not a letter, then an optional "/" and a
// taxon list; the number of options read (the list counts as one).
int parse_xmult_options();
void report_xmult_settings();
void set_search_level(double level, double taxa);
void read_search_level();
void adjust_search_level(int changes, int checks, int scale_replications);
// "Unidentified string in %s options: %s".
[[noreturn]] void unidentified_option_error(const char* command, const char* word);

// xmult [; | : options | = options | / options] ;
void cmd_xmult();
// The search of "xmult" with the settings in force (the frame has prepared it).
void run_xmult_search();
// Hits counted since the last improvement, the best score of the command, and the first slot
// the kept trees of the current hit go to.
extern int hitsdone;
extern double bescore;
extern int startsaveas;

}  // namespace zem
