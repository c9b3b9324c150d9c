// "bbreak": the option words of branch swapping, the settings block, and the swapping of the
// stored trees one after another with SPR or TBR. Trees change only through the swappers and
// the tree-keeping routines of the search frame; no scoring of its own.
#include "search/bbreak.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "landmarks/search/lmsearch.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "weights/autowt.h"
#include <cstring>

namespace zem {

int cutswapis = 0;

namespace {

// ---- Options --------------------------------------------------------------------------------

// ORDER bbreak_options: a typed word selects the first option it begins.
enum bbreak_option {
    OPT_SPR,
    OPT_TBR,
    OPT_FILLONLY,
    OPT_NOFILLONLY,
    OPT_MULPARS,
    OPT_NOMULPARS,
    OPT_PREPROC,
    OPT_NOPREPROC,
    OPT_SAFE,
    OPT_NOSAFE,
    OPT_SKIPSPR,
    OPT_XBITS,
    OPT_ZAPSWAP,
    OPT_NOZAPSWAP,
    OPT_NOXBITS,
    OPT_NOSKIPSPR,
    OPT_STRATSWAP,
    OPT_NOSTRATSWAP,
    OPT_NOLIMIT,
    OPT_LIMIT,
    OPT_NORANDCLIP,
    OPT_RANDCLIP,
    OPT_NOINTERS,
    OPT_INTERS,
    OPT_CLUSTERSIZE,
    NUM_BBREAK_OPTIONS
};
const char* const option_names[] = {
    "spr",       "tbr",       "fillonly",  "nofillonly",  "mulpars", "nomulpars", "preproc",
    "nopreproc", "safe",      "nosafe",    "skipspr",     "xbits",   "zapswap",   "nozapswap",
    "noxbits",   "noskipspr", "stratswap", "nostratswap", "nolimit", "limit",     "norandclip",
    "randclip",  "nointers",  "inters",    "clustersize"};
static_assert(sizeof option_names / sizeof option_names[0] == NUM_BBREAK_OPTIONS,
              "ORDER bbreak_options");

int find_option(const char* word) {
    const size_t n = std::strlen(word);
    if (n == 0) return -1;
    for (int i = 0; i < NUM_BBREAK_OPTIONS; ++i) {
        // A single letter is too little to ask for a share of a parallel swap.
        if (i == OPT_ZAPSWAP && n < 2) continue;
        if (n <= std::strlen(option_names[i]) && std::strncmp(word, option_names[i], n) == 0)
            return i;
    }
    return -1;
}

void release_search_packing();

int count_active_taxa() {
    int n = 0;
    for (int t = 0; t < nt; ++t)
        if (taxact && taxact[t]) ++n;
    return n;
}

// What the options of one command changed that decides how the command may go on.
struct option_changes {
    bool clustersize = false;
};

void read_clustersize(option_changes& changes) {
    int n = read_int_arg();
    if (n < 3 || n > 1000) error_printf("Cannot set clustersize to %i (must be 3-1000)\n", n);
    int active = count_active_taxa();
    if (n > active)
        warn_printf("A clustersize larger than number of active taxa (%i) may be unsafe\n", active);
    if (n != clustersize) {
        changes.clustersize = true;
        // The node clusters live in the search packing, which must be made afresh.
        release_search_packing();
    }
    clustersize = n;
    print_formatted("Clustersize: %i nodes\n", n);
}

void apply_option(int option, option_changes& changes) {
    switch (option) {
    case OPT_SPR:
        bbreak_tbr = 0;
        return;
    case OPT_TBR:
        bbreak_tbr = 1;
        return;
    case OPT_FILLONLY:
        bbreak_fillonly = 1;
        return;
    case OPT_NOFILLONLY:
        bbreak_fillonly = 0;
        return;
    case OPT_MULPARS:
        bbreak_mulpars = 1;
        return;
    case OPT_NOMULPARS:
        bbreak_mulpars = 0;
        return;
    case OPT_PREPROC:
        use_prearrangs = 1;
        return;
    case OPT_NOPREPROC:
        use_prearrangs = 0;
        return;
    case OPT_SAFE:
        use_safe_unclip = 1;
        return;
    case OPT_NOSAFE:
        use_safe_unclip = 0;
        return;
    case OPT_SKIPSPR:
        skip_spr_phase = 1;
        return;
    case OPT_XBITS:
        use_alt_bit_searches = 2;
        return;
    case OPT_ZAPSWAP:
        if (!iamslave) error_exit("The \"zapswap\" option is valid only within slaves");
        zapswap = 1;
        return;
    case OPT_NOZAPSWAP:
        zapswap = 0;
        return;
    case OPT_NOXBITS:
        use_alt_bit_searches = 0;
        return;
    case OPT_NOSKIPSPR:
        skip_spr_phase = 0;
        return;
    case OPT_STRATSWAP:
        use_late_plandsch_errmarg = 1;
        return;
    case OPT_NOSTRATSWAP:
        use_late_plandsch_errmarg = 0;
        return;
    case OPT_NOLIMIT:
        tbr_distlim = 0;
        return;
    case OPT_LIMIT: {
        int n = read_int_arg();
        if (n < 0) error_exit("TBR move limit must be 0 (no limit) or greater");
        tbr_distlim = n;
        return;
    }
    case OPT_NORANDCLIP:
        randomize_clipping_sequence = 0;
        return;
    case OPT_RANDCLIP:
        randomize_clipping_sequence = 1;
        return;
    case OPT_NOINTERS:
        user_wants_ands = 0;
        return;
    case OPT_INTERS: {
        user_wants_ands = 1;
        const int digit = peek_nonblank();
        if (digit == '1' || digit == '2') {
            read_nonblank();
            use_ordering = digit == '2' ? 1 : 0;
        }
        return;
    }
    case OPT_CLUSTERSIZE:
        read_clustersize(changes);
        return;
    }
}

// Reads option words up to the end of the command.
void read_options(option_changes& changes) {
    for (;;) {
        if (read_name() == 0) {
            if (peek_nonblank() == ';') return;
            read_word();  // something other than a word of letters
            error_printf("Unidentified string in bbreak options: %s\n", cmdname);
        }
        int option = find_option(cmdname);
        if (option < 0) error_printf("Unidentified string in bbreak options: %s\n", cmdname);
        apply_option(option, changes);
    }
}

// Makes the next search pack afresh. When this command was prepared as a search, its packing
// is in force and the stored trees use the packed numbering: the search is ended first, so
// that the trees go back to their own numbering before the packing goes.
void release_search_packing() {
    if (doing_a_search) end_search();
    ram_unlock(&schtag);
}

// ---- Swapping -------------------------------------------------------------------------------

double swap_one(int32_t* tree, int keep) {
    return bbreak_tbr ? tbr_swap(tree, 0, keep) : spr_swap(tree, 0, keep);
}

double with_margin(double score) { return dovodu ? score + 0.001 : score; }

// Under extended implied weighting fits summed in another order may differ in their last
// digits: while trees are swapped the suboptimal allowance is 1e-8 wider, however the swapping
// ends. The reports show the allowance as given.
struct xiw_swap_margin {
    double added = dovodu && xdovodu_stat ? 1e-8 : 0.0;
    xiw_swap_margin() { suboptimal += added; }
    ~xiw_swap_margin() { restore(); }
    void restore() {
        suboptimal -= added;
        added = 0;
    }
};

void swap_stored_trees() {
    const bool tbr = bbreak_tbr != 0;
    const int entry_ranseed = ranseed;
    const int entry_maxtrees = maxtrees;
    const int keep = bbreak_mulpars ? entry_maxtrees : 0;
    curalg = tbr ? ALG_TBR : ALG_SPR;
    current_replication = -1;
    current_treenum = 0;
    double best = startscore;

    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    if (xreports) {
        print_formatted("Start swapping from %i trees (score %s", trees_in_mem, score_text(best));
        if (suboptimal > 1e-9)
            print_formatted("-%s)...", score_text(best + suboptimal));
        else
            print_strings(")...");
        print_newline();
    }
    search_report(-1.0, 0);
    xiw_swap_margin margin;
    suboptimal_limit = with_margin(best + suboptimal);
    if (randomize_clipping_sequence) seed_random();

    int i = 0;
    int swapped = 0;
    bool row_just_forced = false;
    bool stages_restarted = false;
    for (;;) {
        if (!bbreak_mulpars && use_prearrangs) use_prearrangs = 2;
        if (suboptimal != 0) now_being_swapped = i;
        current_treenum = i;
        // "stratswap": the landmark error-margin stages restart before the first tree only.
        if (use_late_plandsch_errmarg && !stages_restarted) {
            reset_errmarg_stage();
            stages_restarted = true;
        }
        schgettree(mem_tree[i]);
        double score = swap_one(anx, keep);
        ranseed = -1;
        // The swapper may have dropped or moved trees; the tree swapped is where it says.
        if (suboptimal != 0 && now_being_swapped >= 0) i = now_being_swapped;
        if (score < best) {
            if (overall_bestscore < 0 || score < overall_bestscore) overall_bestscore = score;
            suboptimal_limit = with_margin(suboptimal + score);
            best = score;
            // The swapper has dropped the stored trees from the first on; with mulpars it
            // kept the equal trees it met from slot 0, so swapping goes on with tree 1.
            if (suboptimal == 0) i = 0;
        }
        if (!bbreak_mulpars) {
            ref_sl_score = score;
            store_swapped_tree(anx, i);
        }
        row_just_forced = false;
        if (!userstop && xreports && xreport_status_trees) {
            ++swapped;
            if (swapped % xreport_status_trees == 0) {
                search_report(-1.0, 1);
                row_just_forced = true;
            }
        }
        now_being_swapped = -1;
        if (bbreak_fillonly && trees_in_mem >= maxtrees) break;
        if (userstop || i + 1 >= trees_in_mem) break;
        ++i;
    }
    margin.restore();
    if (!row_just_forced) search_report(-1.0, 1);

    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    } else {
        print_formatted("Completed %s branch-swapping.\n", tbr ? "TBR" : "SPR");
        // The auto-weighted swapper has no move limit (it limits the rerootings of a clade).
        if (tbr && tbr_distlim && !doautowt)
            print_formatted("Note: TBR limited to moves within %i nodes of original position.\n",
                            tbr_distlim);
        if (tbr && doautowt) note_clipped_not_rerooted();
    }
    doing_a_search = 0;
    ranseed = entry_ranseed;
    report_rearrangs();
    cutswapis = i;
    // Only a buffer that filled before the last tree leaves trees unswapped.
    if (bbreak_fillonly && trees_in_mem >= maxtrees && i + 1 < trees_in_mem) {
        print_formatted("Maxtrees was reached when swapping tree %i.  Didn't swap tree(s) %i", i,
                        i + 1);
        if (i + 1 < trees_in_mem - 1) print_formatted("-%i", trees_in_mem - 1);
        print_strings(".");
        print_newline();
    }
    note_constraints_enforced();
    lm_errmon_report(1, 0);
    auto_treegroup(0, trees_in_mem, tbr ? "tbr_swapping" : "spr_swapping");
    if (collapse_level > 2 && suboptimal > 0) {
        if (!autocollapse_searches)
            note_collapse_identical();
        else
            purge_trees(best);
    }
    print_strings("Best score ", tbr ? "(TBR):" : "(SPR):");
    print_formatted(" %s", score_text(best));
    if (suboptimal != 0) print_formatted("-%s", score_text(best + suboptimal));
    print_formatted(".  %i trees found", trees_in_mem);
    if (!bbreak_mulpars)
        print_strings(" (mulpars off)");
    else if (trees_in_mem >= maxtrees)
        print_strings(" (overflow)");
    print_strings(".");
    print_newline();
    doing_a_search = 1;
}

}  // namespace

void bbreak_settings_report() {
    print_strings("Branch-swapping settings:\n     * swap trees with ");
    if (!bbreak_tbr)
        print_strings("SPR");
    else if (tbr_distlim)
        print_formatted("TBR (moving/rerooting within %i nodes)", tbr_distlim);
    else
        print_formatted("TBR (global, clustersize %i)", clustersize);
    print_strings("\n     * Mulpars is ", bbreak_mulpars ? "ON" : "OFF");
    print_strings(use_safe_unclip ? "\n     * Using safe unclip" : "\n     * Using quick unclip");
    if (randomize_clipping_sequence) print_strings("\n     * Randomizing clipping sequence");
    if (user_wants_ands) print_strings("\n     * Node clusters use union/intersection");
    if (use_alt_bit_searches) print_strings("\n     * Using 64 bits when possible");
    print_newlines(2);
    if (bbreak_tbr && !tbr_distlim && doautowt) note_clipped_not_rerooted();
}

// bbreak [= options | : options] ;
void cmd_bbreak() {
    int mode = peek_nonblank();
    if (mode == ':' || mode == '=')
        read_nonblank();
    else
        mode = 0;
    const int entry_bits = use_alt_bit_searches;
    const int entry_ands = user_wants_ands;
    option_changes changes;
    if (mode) {
        const int after = peek_nonblank();
        read_options(changes);
        if (mode == ':' && after == ';') bbreak_settings_report();
    }
    const bool bits_changed = use_alt_bit_searches != entry_bits;
    const bool ands_changed = user_wants_ands != entry_ands;
    if (mode == ':') {
        no_time_report();
        if (bits_changed || ands_changed) ram_unlock(&schtag);
        return;
    }
    if (mode == '=') {
        if (changes.clustersize)
            error_exit("Clustersize can be changed only with the \":\" option");
        if (ands_changed) {
            user_wants_ands = entry_ands;
            error_exit("Node cluster usage can be changed only with the \":\" option");
        }
        if (bits_changed) {
            release_search_packing();
            error_exit("Bit usage (32-64) can be changed only with the \":\" option");
        }
        if (trees_in_mem == 0) error_exit("No trees to swap");
    } else {
        require_trees();
    }
    swap_stored_trees();
}

}  // namespace zem
