// The state reset before each input: one routine per subsystem puts back at its start value
// what the commands a confined run allows can change. Rows whose effects are not covered here
// are fenced in the command table.
#include "harness.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/lineedit.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "engine/collapse.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "consensus/consensus.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "engine/engine.h"
#include "interp/args.h"
#include "interp/tables.h"
#include "links/links.h"
#include "taxonomy/taxonomy.h"
#include "weights/weights.h"
#include <cstring>
#include <string>
#include <vector>

namespace zem::fuzz {

namespace {

// Plain settings kept by value: their start values are noted at the first reset (right after
// the harness's set-up) and put back at every later one.
struct kept_setting {
    void* where;
    size_t size;
    std::string start;
};
std::vector<kept_setting> kept_settings;
unsigned char kept_defstepmat[sizeof defstepmat];
int start_collapse_rule = 0;

template <class T> void keep(T& setting) { kept_settings.push_back({&setting, sizeof(T), {}}); }

void note_kept_settings() {
    // interp
    keep(Namesize), keep(usetaxnames), keep(printable), keep(printable_floats), keep(ranseed);
    keep(table_precision), keep(decimals_format), keep(tabletitle);
    keep(admit_inner_typos), keep(name_match_limit);
    // data
    keep(celldim), keep(maxstate), keep(data_type), keep(MISSING), keep(INAPPSET);
    keep(user_maxstate), keep(allow_sankoff), keep(read_gaps_as_missing);
    keep(display_in_original_scale), keep(use_charnames), keep(hidden_chars);
    keep(gap_state_warned);
    // links ("xlinks=N" before a read, the recoding options)
    keep(xlinks_allowed), keep(allow_ambaln), keep(disable_existing_links);
    keep(compact_recoding), keep(penalty_handling), keep(keep_uninfos_up);
    keep(auto_correct_unobs_applics), keep(ignore_invariant_chars);
    keep(dependence_model), keep(allow_covariation);
    // macros
    keep(Maxloop), keep(Maxvars), keep(macram), keep(macprotmod), keep(nofloats);
    keep(read_taxcharnames), keep(disallow_double_slash), keep(seed);
    std::memcpy(kept_defstepmat, defstepmat, sizeof defstepmat);
    // trees and display
    keep(maxtrees), keep(outgroup), keep(tsavemode), keep(nakedtree);
    // engine, consensus, weights, searches
    keep(autocollapse_searches), keep(collapse_consensuses), keep(konk), keep(dovodu);
    keep(multik_is_on), keep(suboptimal), keep(relative_suboptimal);
    // taxonomy ("taxonomy =" before a read)
    keep(allow_taxonomy);
    start_collapse_rule = get_collapse_rule();
    for (auto& k : kept_settings) k.start.assign(static_cast<const char*>(k.where), k.size);
}

void restore_kept_settings() {
    if (kept_settings.empty()) note_kept_settings();
    for (auto& k : kept_settings) std::memcpy(k.where, k.start.data(), k.size);
    std::memcpy(defstepmat, kept_defstepmat, sizeof defstepmat);
    set_collapse_rule(start_collapse_rule);
}

void reset_interp_state() {
    close_all_inputs();
    logfile = stderr;
    trulogfile = nullptr;
    silent = 2;
    tmpsilent = 0;
    myecho = 0;
    warning = 0;
    timeit = timemenus = 0;
    report_status = 0;
    linsdone = 0;
    clear_pending_line();  // a line left unfinished by the last input
    cmd_history = {};
}

void reset_data_state() {
    if (datonlytag) wipe_data();
}

void reset_macro_state() {
    if (domacros) set_macros_on_off(0);
    write_tables_to_arrays = 0;
    set_macro_float_digits(-1);
}

void reset_trees_state() { trees_in_mem = 0; }

// Last: the data and their locks are gone, so the arena goes back to its ends.
// The table of edit costs of typo admission lives in the arena, under its own lock.
void reset_arena_state() {
    ram_unlock_all();
    admit_typos = 0;
    cellcost = nullptr;
    cellcost_size = 0;
}

}  // namespace

void reset_state() {
    reset_interp_state();
    reset_macro_state();
    reset_data_state();
    reset_trees_state();
    reset_arena_state();
    restore_kept_settings();
}

}  // namespace zem::fuzz
