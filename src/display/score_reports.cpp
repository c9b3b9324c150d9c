// The tree score reports: "scores" scores the chosen trees by full optimization under the
// weighting in force, "length" and "fit" run it with implied weighting switched off or on for
// the command, "tsize" counts the taxa of each tree. Values leave only through the table
// printers; the stored trees are never changed.
#include "display/score_reports.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "links/links.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/fit_totals.h"
#include "weights/soft_polytomies.h"
#include "weights/weights.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

constexpr int LANDMARK_TYPE = 16;

struct score_options {
    bool fits = false;    // "*": total fit under implied weighting
    bool soft = false;    // "!": polytomies optimized as soft
    bool mk = false;      // "&": Mk-model likelihood
    bool implik = false;  // "|": likelihood with one length per character
};

// The trees listed next in the command (all when none is given); returns the value the list
// reader gave, which also enters the progress total.
int32_t read_tree_choice(uint8_t** marks, int* chosen) {
    *marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    int32_t given = parse_scope_list(*marks, 0, trees_in_mem, "tree", treegroupname);
    *chosen = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (!given) (*marks)[i] = SCOPE_LISTED;
        // A tree listed after "-" is marked 0xFF: a negative byte, not chosen.
        if (static_cast<int8_t>((*marks)[i]) > 0) ++*chosen;
    }
    return given;
}

inline bool is_chosen(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The periodic poll of the report loops: automatic saving, the time-out, keys.
void poll_report_loop() {
    if ((breakable == 1 || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        if (autosave_results) autosave_trees();
        if (mytimeout && search_timed_out()) return;
        check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
    }
}

// Reads the options and refuses the combinations that cannot be scored; the fits flag acts
// only under implied weighting.
score_options read_score_options() {
    score_options o;
    for (;;) {
        int c = peek_nonblank();
        if (c != '*' && c != '!' && c != '&' && c != '|') break;
        gtch();
        switch (c) {
        case '*':
            if (userdef_weighting_func) error_exit("With user weighting functions, cannot do fits");
            o.fits = true;
            if (doautowt)
                error_exit("\"Fits\" cannot be calculated with auto-weighted optimization");
            break;
        case '!':
            o.soft = true;
            break;
        case '&':
            o.mk = true;
            break;
        default:
            o.implik = true;
            break;
        }
    }
    if (o.mk && o.implik) error_exit("You have to choose either \"&\" or \"|\"");
    if (o.soft && (o.mk || o.implik))
        error_exit("Cannot do \"soft\" polytomies with \"&\" or \"|\"");
    if (o.soft && o.fits) error_exit("Cannot do \"soft\" polytomies with \"*\"");
    if (o.soft && actlandnc) {
        int c = 0;
        while (c < nc && charcodes[c].type != LANDMARK_TYPE) ++c;
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Polytomies for landmark characters (e.g. char. %i) cannot be optimized "
                      "as \"soft\"",
                      c);
        error_exit(aprinbuf);
    }
    return o;
}

// breakable and table_precision come back to their values on entry after a table of lengths
// printed with decimals, also when the printer ends the command.
struct length_table_settings {
    int saved_breakable = breakable;
    int saved_precision = table_precision;
    bool restore = false;
    ~length_table_settings() {
        if (!restore) return;
        breakable = saved_breakable;
        table_precision = saved_precision;
    }
};

void run_scores() {
    length_table_settings settings;
    require_trees();
    score_options o = read_score_options();
    bool likelihood = o.mk || o.implik;
    if (!likelihood)
        prepare_optimization();
    else if (!use_empifreq)
        prepare_lik_packing(1);
    else {
        ram_unlock(&opttag);
        ram_unlock(&schtag);
    }
    uint8_t* listed;
    int chosen;
    int32_t given = read_tree_choice(&listed, &chosen);
    // The choice and the scores live outside the arena: under empirical priors each likelihood
    // packs the data again, which gives back all the arena taken since the last packing.
    const std::vector<uint8_t> marks(listed, listed + trees_in_mem);
    bool as_doubles = dovodu || num_continuous_chars || actlandnc || likelihood;
    std::vector<int32_t> ints(as_doubles ? 0 : static_cast<size_t>(trees_in_mem));
    std::vector<double> doubles(as_doubles ? static_cast<size_t>(trees_in_mem) : 0);
    int total = chosen + given;
    int done = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (!is_chosen(marks.data(), i)) {
            if (as_doubles)
                doubles[i] = -1.0;
            else
                ints[i] = TABLE_DASH;
            continue;
        }
        double score;
        if (likelihood) {
            unsigned char saved_report = report_status;
            report_status = 0;
            no_lik_repacking = 1;
            struct restore_report {
                unsigned char v;
                ~restore_report() { report_status = v; }
            } guard{saved_report};
            score = o.mk ? calc_mklik(i) : calc_implik(i);
        } else {
            score = o.soft ? soft_length(get_tree(i)) : full_tree_score(get_tree(i));
            if (dovodu && o.fits) score = chars_fit_sum();
        }
        if (as_doubles)
            doubles[i] = score;
        else
            ints[i] = static_cast<int32_t>(score);
        poll_report_loop();
        ++done;
        if (!jaking) report_progress_nobreak(done, total, "Optimizing");
    }
    clear_progress_line();
    const char* soft = o.soft ? " (soft polytomies)" : "";
    if (likelihood) {
        no_lik_repacking = 0;
        // The likelihoods of complexes come from each complex's own rate matrix (its
        // exponential), never from products of the members' transition probabilities, so the
        // title never calls them approximated.
        std::snprintf(tabletitle, sizeof tabletitle, "Likelihoods (negLogs, %s model%s%s)",
                      o.mk ? "Mk" : "Implik", inappnucs ? " with dependences" : "",
                      o.mk && without_invariants
                          ? ", ascertainment\n             bias corrected in independent characters"
                          : "");
        printable_floats(0, trees_in_mem, doubles.data());
        return;
    }
    if (dovodu) {
        if (o.fits)
            std::snprintf(tabletitle, sizeof tabletitle, "Total fit");
        else
            std::snprintf(tabletitle, sizeof tabletitle, "%s%s",
                          doautowt ? "Auto-weighted scores" : "Adjusted homoplasy", soft);
        printable_floats(0, trees_in_mem, doubles.data());
        return;
    }
    std::snprintf(tabletitle, sizeof tabletitle, "Tree lengths%s", soft);
    if (!as_doubles) {
        printable(0, trees_in_mem, ints.data());
        return;
    }
    settings.restore = true;
    if (!actlandnc) table_precision = 3;
    printable_floats(0, trees_in_mem, doubles.data());
}

// Implied weighting off for one run of "scores"; the weighting settings come back however the
// run ends.
struct equal_weights_run {
    int32_t saved_opttag = opttag;
    int saved_packsets = xdovodu_numpacksets;
    int saved_xstat = xdovodu_stat;
    equal_weights_run() {
        dovodu = 0;
        xdovodu_numpacksets = 0;
        xdovodu_stat = 0;
    }
    ~equal_weights_run() {
        // The set-up made without weighting sets must not outlive the command.
        if (saved_xstat && !saved_opttag && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
        xdovodu_stat = saved_xstat;
        xdovodu_numpacksets = saved_packsets;
        dovodu = 1;
    }
};

// Implied weighting on for one run of "scores"; the optimization is prepared again under it.
struct implied_weights_run {
    implied_weights_run() {
        ram_unlock(&opttag);
        dovodu = 1;
    }
    ~implied_weights_run() { dovodu = 0; }
};

}  // namespace

void cmd_scores() { run_scores(); }

void cmd_length() {
    if (!dovodu) {
        run_scores();
        return;
    }
    require_trees();
    equal_weights_run scope;
    run_scores();
}

void cmd_fit() {
    if (dovodu) {
        run_scores();
        return;
    }
    require_trees();
    implied_weights_run scope;
    run_scores();
}

void cmd_tsize() {
    require_trees();
    uint8_t* marks;
    int chosen;
    int32_t given = read_tree_choice(&marks, &chosen);
    int32_t* sizes = ram_low_array<int32_t>(static_cast<uint64_t>(trees_in_mem));
    int total = chosen + given;
    int done = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        sizes[i] = TABLE_DASH;
        if (!is_chosen(marks, i)) continue;
        poll_report_loop();
        if (!jaking) report_progress_nobreak(++done, total, "Counting taxa");
        // Absent taxa (ancestor entry 0) are counted at their own entry only, never at the root.
        terminals_below(get_tree(i), nodlist);
        sizes[i] = nodlist[nt];
    }
    clear_progress_line();
    std::snprintf(tabletitle, sizeof tabletitle, "Number of taxa included in tree(s)");
    printable(0, trees_in_mem, sizes);
}

}  // namespace zem
