// "mult": replications of Wagner trees from random addition sequences swapped by SPR or TBR,
// the seeds of the replications, the keeping of the distinct trees and the summary of hits.
// Trees are built only by wagner_tree, improved only by the swappers and stored only through
// the tree-keeping routines; no output but the messages.
#include "search/mult.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "landmarks/search/lmsearch.h"
#include "links/links_state.h"
#include "search/swappers.h"
#include "search/ratchet.h"
#include "search/tree_slots.h"
#include "search/wagner.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int mult_replications = 10;
int mult_hold = 10;
int mult_ratchet_iters = 0;
int mult_drift = 0;
int mult_keepall = 0;
mult_swap mult_swapper = mult_swap::tbr;
double macro_last_numhits = 0;

namespace {

constexpr int all_taxa_lookahead = 1000000000;
constexpr int max_replications = 100000;

// The one saved copy of save_restore_addseq_settings.
struct addseq_settings {
    mult_swap swapper;
    int ratchet_iters, drift, hold, selected, replications;
};
addseq_settings saved_settings{mult_swap::tbr, 0, 0, 10, 0, 10};

// ---- Options --------------------------------------------------------------------------------

// ORDER mult_options: a word selects the first option it begins.
enum mult_option {
    OPT_REPLICATIONS,
    OPT_SPR,
    OPT_TBR,
    OPT_WAGNER,
    OPT_NORATCHET,
    OPT_RATCHET,
    OPT_NODRIFT,
    OPT_IAS,
    OPT_SAS,
    OPT_RAS,
    OPT_CAS,
    OPT_FAS,
    OPT_OUTFREQ,
    OPT_NOWCLUSTER,
    OPT_WCLUSTER,
    OPT_DRIFT,
    OPT_HOLD,
    OPT_KEEPALL,
    OPT_NOKEEPALL,
    NUM_MULT_OPTIONS
};
const char* const option_names[] = {"replications", "spr",     "tbr",     "wagner",     "noratchet",
                                    "ratchet",      "nodrift", "ias",     "sas",        "ras",
                                    "cas",          "fas",     "outfreq", "nowcluster", "wcluster",
                                    "drift",        "hold",    "keepall", "nokeepall"};
static_assert(sizeof option_names / sizeof option_names[0] == NUM_MULT_OPTIONS,
              "ORDER mult_options");

int find_option(const char* word) {
    size_t n = std::strlen(word);
    if (n == 0) return -1;
    for (int i = 0; i < NUM_MULT_OPTIONS; ++i)
        if (std::strncmp(word, option_names[i], n) == 0 && n <= std::strlen(option_names[i]))
            return i;
    return -1;
}

// The look-ahead of selected and informative sequences: the number given, or all taxa.
int lookahead_arg() {
    const int n = read_int_arg();
    return n < 0 ? all_taxa_lookahead : n;
}

void apply_option(int option) {
    switch (option) {
    case OPT_REPLICATIONS: {
        int n = read_int_arg();
        if (n < 0) error_exit("Give number of mult replications");
        if (n > max_replications)
            error_printf("Can't do %i random addition sequences (max=%i)", n, max_replications);
        mult_replications = n;
        return;
    }
    case OPT_SPR:
        mult_swapper = mult_swap::spr;
        return;
    case OPT_TBR:
        mult_swapper = mult_swap::tbr;
        return;
    case OPT_WAGNER:
        mult_swapper = mult_swap::none;
        return;
    case OPT_NORATCHET:
        mult_ratchet_iters = 0;
        return;
    case OPT_RATCHET:
        mult_ratchet_iters = ratiters;
        return;
    case OPT_NODRIFT:
        mult_drift = 0;
        return;
    case OPT_IAS:
        informative_addseqs = lookahead_arg();
        selected_addseqs = use_minimum_addseq = 0;
        return;
    case OPT_SAS:
        selected_addseqs = lookahead_arg();
        informative_addseqs = use_minimum_addseq = 0;
        return;
    case OPT_RAS:
        informative_addseqs = selected_addseqs = use_minimum_addseq = 0;
        return;
    case OPT_CAS:
    case OPT_FAS:
        selected_addseqs = lookahead_arg();
        use_minimum_addseq = option == OPT_CAS ? 1 : 2;
        informative_addseqs = 0;
        return;
    case OPT_OUTFREQ: {
        int n = read_int_arg();
        if (n >= 0) user_cuts_for_report = n;
        return;
    }
    case OPT_NOWCLUSTER:
        cluster_wagner = 0;
        return;
    case OPT_WCLUSTER: {
        int n = read_int_arg();
        if (n < 0) error_exit("Expected number of taxa above which wagner trees use node-clusters");
        cluster_wagner = n;
        return;
    }
    case OPT_DRIFT:
        mult_drift = 1;
        return;
    case OPT_HOLD: {
        int n = read_int_arg();
        if (n < 0) error_exit("Give number of trees per replication");
        mult_hold = n;
        return;
    }
    case OPT_KEEPALL:
        mult_keepall = 1;
        return;
    case OPT_NOKEEPALL:
        mult_keepall = 0;
        return;
    }
}

// ---- Seeds ----------------------------------------------------------------------------------

// The value, redrawn while it equals one of seeds[from .. to - 1]: each redraw multiplies it
// by one draw and divides by a further nonzero draw, in 32 bits.
uint32_t distinct_seed(const uint32_t* seeds, int from, int to, uint32_t value) {
    for (int i = from; i < to;) {
        if (seeds[i] != value) {
            ++i;
            continue;
        }
        uint32_t factor = static_cast<uint32_t>(std::rand());
        uint32_t divisor;
        do divisor = static_cast<uint32_t>(std::rand());
        while (divisor == 0);
        value = factor * value / divisor;
        if (value == 0) value = 1;
        i = from;
    }
    return value;
}

// The seed of replication r + 1, drawn from the generator as the Wagner tree of replication r
// left it. Replication 0's seed takes no part in the comparison.
void draw_next_seed(uint32_t* seeds, int r) {
    uint32_t value = static_cast<uint32_t>(std::rand());
    if (seed_increment && r > 0)
        seeds[r + 1] = seeds[r] + seed_increment;
    else
        seeds[r + 1] = distinct_seed(seeds, 1, r + 1, value);
}

// ---- The run --------------------------------------------------------------------------------

// What a run changes for its duration: put back also when an error ends it.
class run_guard {
public:
    explicit run_guard(double tolerance)
        : ranseed_(ranseed), tolerance_(tolerance), mark_(ram_high_mark()) {
        suboptimal += tolerance_;
    }
    ~run_guard() { restore(); }
    void restore() {
        if (done_) return;
        done_ = true;
        ranseed = ranseed_;
        ram_release_high(mark_);
        if (real_maxtrees > 0) maxtrees = real_maxtrees;
        suboptimal -= tolerance_;
    }

private:
    int ranseed_;
    double tolerance_;
    char* mark_;
    bool done_ = false;
};

bool same_best(double score, double best) {
    if (dovodu || actlandnc) return score - best < 1e-8 && best - score < 1e-8;
    return score == best;
}

void buffer_full_note(int last_done) {
    search_report(-1.0, 1);
    print_formatted("\nNOTE: Search terminated after replication %i (tree buffer full)\n",
                    last_done);
}

// Every replication keeps its trees in slots of its own until the filtering at the end, worse
// ones included, so the warning also says which "hold" gives room for all of them.
void warn_treespace(int n) {
    int free_slots = maxtrees - trees_in_mem;
    long long per_rep = mult_swapper != mult_swap::none ? mult_hold : 1;
    long long needed = static_cast<long long>(n) * per_rep + trees_in_mem;
    if (needed <= maxtrees) return;
    std::string hold = std::to_string(needed);
    if (mult_swapper != mult_swap::none)
        warn_printf("%i reps. with %i trees each exceeds available treespace (%i)\nSearch "
                    "may have to be interrupted if tree-buffer is filled\n(\"hold %s\" gives "
                    "room for all replications)",
                    n, mult_hold, free_slots, hold.c_str());
    else
        warn_printf("Doing %i wagner trees may fill memory (available treespace is %i)\n"
                    "(\"hold %s\" gives room for all replications)",
                    n, free_slots, hold.c_str());
}

// The Wagner tree of slot s, scored and kept when it is new; its score.
double keep_wagner_tree(int s) {
    const int32_t* built = mem_tree[s];
    for (int v = 0; v < hinod; ++v) anx[v] = built[v] & 0x7fffffff;
    double score = tree_score(anx, 1);
    ref_sl_score = score;
    search_report(score, 0);
    store_swapped_tree(anx, s);
    return score;
}

double swap_with(mult_swap swapper, int32_t* tree, int first, int mode) {
    return swapper == mult_swap::spr ? spr_swap(tree, first, mode) : tbr_swap(tree, first, mode);
}

void force_row_every(int count, int every, double score) {
    if (xreports && every && count % every == 0) search_report(score, 1);
}

// Swaps the stored trees from slot s on with the swapper collecting up to maxtrees equal
// trees; after an improvement the swapper has dropped the trees from s on and kept the equal
// trees from s, so swapping goes on with the tree after s. Returns the best score.
double swap_held_trees(int s, double score) {
    int swapped = 0;
    for (int i = s; i < trees_in_mem && !userstop; ++i) {
        current_treenum = i;
        if (dovodu && suboptimal != 0) suboptimal_limit = 1e10;
        const int kept_seed = ranseed;
        ranseed = -1;
        // The landmark error-margin stages restart before the tree at s.
        if (i == s) reset_errmarg_stage();
        schgettree(mem_tree[i]);
        double result = swap_with(mult_swapper, anx, s, maxtrees);
        ranseed = kept_seed;
        if (result < score) {
            suboptimal_limit = suboptimal + result;
            if (dovodu) suboptimal_limit += 0.001;
            score = result;
            current_treenum = s;
            i = s;
        }
        force_row_every(++swapped, xreport_status_trees, score);
    }
    return score;
}

// The swapping of replication r's Wagner tree in slot s (hold is at least 1); the
// replication's score.
double swap_replication(int s, int hold, int r) {
    const bool spr = mult_swapper == mult_swap::spr;
    double score = 1e10;
    // The SPR phase. Landmark data skip it, unless it is the swap itself (SPR, hold 1): their
    // stages of the error margin then restart before it.
    const bool spr_phase = actlandnc ? spr && hold == 1
                                     : hold > 1 || !skip_spr_phase || (spr && hold == 1);
    schgettree(mem_tree[s]);
    if (spr_phase) {
        curalg = ALG_SPR;
        reset_errmarg_stage();
        score = spr_swap(anx, 0, 0);
    }
    if (mult_ratchet_iters || mult_drift) {
        // TBR, then the ratchet and drifting from the swapped tree, storing from slot s.
        curalg = ALG_TBR;
        reset_errmarg_stage();
        score = tbr_swap(anx, 0, 0);
        ref_sl_score = score;
        store_swapped_tree(anx, s);
        if (userstop) return score;
        if (mult_ratchet_iters) score = ratchet_core(anx, 0, s, nullptr, 0);
        if (mult_drift && !userstop) score = drift_core(anx, 0, s, nullptr, 0);
        force_row_every(r + 1, xreport_status_trees, score);
        return score;
    }
    bool is_new;
    if (hold > 1 || spr)
        is_new = store_swapped_tree(anx, s) != 0;
    else
        is_new = store_tree_in_slot(anx, s) != 0;
    // A tree already stored is not swapped again.
    if (!is_new) {
        score = tree_score(anx, 1);
    } else {
        curalg = spr ? ALG_SPR : ALG_TBR;
        if (hold > 1) return swap_held_trees(s, score);
    }
    if (is_new && !spr) {
        reset_errmarg_stage();
        if (spr_phase) {
            // After the SPR phase small clips rarely move: TBR skips them until it improves.
            score = tbr_swap(anx, 0, -1);
        } else {
            if (use_prearrangs) use_prearrangs = 2;
            score = tbr_swap(anx, 0, 0);
        }
        ref_sl_score = score;
        store_swapped_tree(anx, s);
    }
    force_row_every(r + 1, xreport_status_trees, score);
    return score;
}

void print_summary(int hits, int counted, bool overflowed, double best) {
    macro_last_numhits = hits;
    print_formatted("Best score hit %i times out of %i", hits, counted);
    if (overflowed) print_strings(" (some replications overflowed)");
    print_strings(".\nBest score");
    switch (mult_swapper) {
    case mult_swap::none:
        print_strings(":");
        break;
    case mult_swap::spr:
        print_strings(" (SPR):");
        break;
    case mult_swap::tbr:
        print_strings(" (TBR):");
        break;
    }
    print_formatted(" %s.  %i trees retained.", score_text(best), trees_in_mem);
    print_newline();
}

void run_replications(int n) {
    const int first_slot = trees_in_mem;
    // Extended implied weighting compares scores with a small allowance.
    run_guard guard(xdovodu_stat && dovodu ? 1e-8 : 0.0);
    // The swaps of the replications only lower the limit of suboptimal trees (from their best
    // scores): it starts open, not where an earlier command left it.
    if (suboptimal != 0) suboptimal_limit = 1e10;
    // The seeds live outside the arena: the ratchet steps aside from the search lock to pack
    // the data again, and its packings use the arena's high end.
    std::vector<uint32_t> seed_list(static_cast<size_t>(n > 0 ? n : 0) + 1);
    uint32_t* seeds = seed_list.data();
    seed_random();
    seeds[0] = static_cast<uint32_t>(std::rand());
    current_treenum = 0;
    current_replication = 0;
    curalg = ALG_WAG;
    overall_bestscore = -1.0;
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    search_report(-1.0, 0);

    double best = 1e10;
    const bool can_overflow =
        (mult_swapper != mult_swap::none && mult_hold > 1) || mult_ratchet_iters || mult_drift;
    int hits = 0, counted = 0;
    bool overflowed = false, terminated = false;
    if (n > 0 && trees_in_mem == real_maxtrees) {
        buffer_full_note(-1);
        terminated = true;
    }
    for (int r = 0; n > 0 && !terminated;) {
        const int s = trees_in_mem;
        current_replication = r;
        ranseed = static_cast<int>(seeds[r]);
        seed_random();
        curalg = ALG_WAG;
        current_treenum = s;
        wagner_tree(mem_tree[s], seeds[r]);
        draw_next_seed(seeds, r);
        ranseed = -1;
        if (userstop) break;
        // A replication keeps at least the tree it built.
        const int hold = mult_hold > 1 ? mult_hold : 1;
        maxtrees = static_cast<int>(
            std::min<long long>(static_cast<long long>(trees_in_mem) + hold, real_maxtrees));
        double score = mult_swapper == mult_swap::none && !mult_ratchet_iters
                           ? keep_wagner_tree(s)
                           : swap_replication(s, hold, r);
        ++counted;
        // A full share of the buffer means lost trees only when a replication could have
        // found more than one: one kept tree per replication never overflows.
        const bool full = can_overflow && trees_in_mem == maxtrees;
        if (same_best(score, best)) {
            ++hits;
            if (full) overflowed = true;
        }
        if (score < best) {
            best = overall_bestscore = score;
            hits = 1;
            overflowed = full;
        }
        if (userstop) break;
        if (xreport_status_reps && (r + 1) % xreport_status_reps == 0) {
            search_report(score, 1);
            if (userstop) break;
        }
        if (++r >= n) break;
        if (trees_in_mem == real_maxtrees) {
            buffer_full_note(r - 1);
            terminated = true;
        }
    }

    guard.restore();
    search_report(-1.0, 1);
    doing_a_search = 0;

    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    } else if (!terminated) {
        print_formatted("Completed %i random addition sequences.\n", counted);
    }
    if (mult_swapper != mult_swap::none) report_rearrangs();
    note_constraints_enforced();
    if (mult_swapper != mult_swap::none) {
        lm_errmon_report(1, 0);
        // The auto-weighted swapper has no move limit.
        if (mult_swapper == mult_swap::tbr && tbr_distlim && !doautowt)
            print_formatted("Note: TBR limited to moves within %i nodes of original position.\n",
                            tbr_distlim);
    }

    if (mult_keepall) {
        auto_treegroup(first_slot, trees_in_mem, "random_addseqs");
    } else {
        if (mult_ratchet_iters || doautowt)
            check_trees("resulting");
        else
            purge_trees(best);
        auto_treegroup(0, trees_in_mem, "random_addseqs");
    }
    note_collapse_identical();
    // A run that could store no tree of its own (the buffer full from the start) reports the
    // best of the trees it holds.
    if (terminated && best >= 1e10 && trees_in_mem > 0) best = held_trees_best();
    print_summary(hits, counted, overflowed, best);
    doing_a_search = 1;
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------

int parse_mult_options() {
    int read = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        // An option word ends at its last letter, so that a number may follow it at once
        // ("ho1"); anything else is read as a word for the message.
        if ((std::isalpha(c) ? read_name() : read_word()) == 0) break;
        for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
        int option = find_option(cmdname);
        if (option < 0) error_printf("Unidentified string in mult options: %s", cmdname);
        apply_option(option);
        ++read;
    }
    if (!read) mult_settings_report();
    return read;
}

void mult_settings_report() {
    print_strings("Settings for multiple random addition sequences:\n     * ");
    auto lookahead = [](int n) {
        if (n == all_taxa_lookahead)
            print_strings("all active taxa)");
        else
            print_formatted("%i active taxa)", n);
    };
    if (!selected_addseqs && !informative_addseqs) {
        print_formatted("%i random sequences", mult_replications);
    } else if (informative_addseqs) {
        print_formatted("%i taxon sequences chosen for informativeness\n       (look ahead ",
                        mult_replications);
        lookahead(informative_addseqs);
    } else {
        static const char* const kinds[] = {
            "%i taxon sequences chosen for max. difference best/worst locations\n       (look "
            "ahead ",
            "%i taxon sequences - closest taxa added first\n       (look ahead ",
            "%i taxon sequences - furthest taxa added first\n       (look ahead "};
        int kind = use_minimum_addseq >= 0 && use_minimum_addseq <= 2 ? use_minimum_addseq : 0;
        print_formatted(kinds[kind], mult_replications);
        lookahead(selected_addseqs);
    }
    print_strings("\n     * ");
    if (cluster_wagner)
        print_formatted("Using node-clusters for wagner trees of %i taxa or more\n     * ",
                        cluster_wagner);
    print_formatted("saving up to %i trees per replication\n     * ", mult_hold);
    if (mult_swapper == mult_swap::none) print_strings("not ");
    print_strings("swapping trees ", mult_swapper == mult_swap::spr ? "with SPR" : "with TBR",
                  "\n     * ");
    if (mult_ratchet_iters && mult_swapper != mult_swap::none)
        print_formatted("doing %i ratchet iterations per replication\n     * ", mult_ratchet_iters);
    print_strings(mult_keepall ? "keeping the trees from all replications"
                               : "keeping only the best trees found");
    print_newlines(2);
}

void save_restore_addseq_settings(int save) {
    if (save) {
        saved_settings = {mult_swapper, mult_ratchet_iters, mult_drift,
                          mult_hold,    selected_addseqs,   mult_replications};
        return;
    }
    mult_swapper = saved_settings.swapper;
    mult_ratchet_iters = saved_settings.ratchet_iters;
    mult_drift = saved_settings.drift;
    mult_hold = saved_settings.hold;
    selected_addseqs = saved_settings.selected;
    mult_replications = saved_settings.replications;
}

void next_replication_seed(uint32_t* seeds, int r, uint32_t& seed) {
    if (seed_increment && r > 0)
        seed = seeds[r - 1] + seed_increment;
    else
        seed = distinct_seed(seeds, 0, r, seed);
    seeds[r] = seed;
}

// ---- The command ----------------------------------------------------------------------------

// mult [N] [= options | : options] ;
void cmd_mult() {
    int n = -1;
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        n = read_int_arg();
        mult_replications = n;
        c = peek_nonblank();
    }
    if (c != ':' && c != ';' && c != '=') error_printf("Wrong argument for mult: %c", c);
    if (c == ':' || c == '=') {
        read_nonblank();
        int options = parse_mult_options();
        if (c == ':' || options == 0) {
            no_time_report();
            return;
        }
    }
    if (n < 0) n = mult_replications;
    require_data("doing searches");
    warn_treespace(n);
    // The node-cluster Wagner builds know nothing of complexes or inapplicables.
    if (cluster_wagner) links_hooks.links_option_guard("Wagner trees with clusters are");
    run_replications(n);
}

}  // namespace zem
