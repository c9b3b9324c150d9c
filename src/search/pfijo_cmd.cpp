// The command "pfijo": its options and settings report, the checks before a run, the loop that
// runs the fixed-pinion search on each stored tree, and the closing report.
#include "search/pfijo.h"

#include "data/data.h"
#include "engine/packed.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/schsup/search_cmds.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace zem {

// Parses the "pfijo" command, keeps the settings the search reads, and runs pfijo_search over one
// stored tree or all those present at the start. Option words change the program-wide settings as
// they are read, so they last into later runs; ':' stops after setting them, while '=' goes on to
// search. Each tree is worked on in buf_pinfij and copied back to its slot, while the trees the
// search finds are added to the buffer behind them. The run ends early once userstop is set, by
// the user or by a search short of buffer space.
int ratss_chunksize = 500;
// With H = 50 the constant K shown to the user is (1000 - 50) / 10 = 95; a smaller H draws border
// states nearer the start of a clade's node list.
double ratssconcav = 50.0;
int ratssminsels = 30;
int ratss_driftcycles = 4;
double ratss_fitd = 3.0, ratss_rfitd = 0.1;
int ratss_autofuse = 0;
int ratss_autofuse_fuses = 3;
int ratssgoback = 0;
int ratss_keepall = 1;

namespace {

// ORDER pfijo_options: a word selects the first option it begins.
enum pfijo_option {
    PF_GOBACK,
    PF_NOGOBACK,
    PF_KEEPALL,
    PF_AUTOFUSE,
    PF_DRIFT,
    PF_NOKEEPALL,
    PF_CHUNKSIZE,
    PF_NUMSELS,
    PF_SLACK,
    PF_PHTUS,
    NUM_PFIJO_OPTIONS
};
// Where one word begins several names the lower index wins: "no" gives nogoback, so nokeepall
// needs at least "nok".
const char* const pfijo_option_names[] = {"goback",    "nogoback",  "keepall", "autofuse", "drift",
                                          "nokeepall", "chunksize", "numsels", "slack",    "phtus"};
// This checks the number of names only; two names out of step with the enum would still compile
// and set the wrong option.
static_assert(sizeof pfijo_option_names / sizeof pfijo_option_names[0] == NUM_PFIJO_OPTIONS,
              "ORDER pfijo_options");

void apply_pfijo_option(int option) {
    switch (option) {
    case PF_GOBACK:
        ratssgoback = 1;
        break;
    case PF_NOGOBACK:
        ratssgoback = 0;
        break;
    case PF_KEEPALL:
        ratss_keepall = 1;
        break;
    case PF_NOKEEPALL:
        ratss_keepall = 0;
        break;
    case PF_AUTOFUSE: {
        const int n = read_int_arg();
        if (n < 0) error_exit("Must give number of cycles between autofuses (0=none)");
        ratss_autofuse = n;
        // The second number is optional in effect: 0 or less leaves the fusing rounds as they
        // were.
        const int r = read_int_arg();
        if (r > 0) ratss_autofuse_fuses = r;
        break;
    }
    case PF_DRIFT: {
        const int n = read_int_arg();
        if (n < 0) error_exit("Expected number of drift cycles");
        ratss_driftcycles = n;
        const double f = read_float_arg();
        // Zero is accepted as a fit difference here, and a negative value keeps the present one.
        if (f >= 0) ratss_fitd = f;
        const double r = read_float_arg();
        if (r >= 0) ratss_rfitd = r;
        break;
    }
    case PF_CHUNKSIZE: {
        const int n = read_int_arg();
        // With fewer than 20 taxa ntax / 2 is below 10, so no size passes.
        if (n < 10 || n > ntax / 2) error_printf("Expected chunk size (10-%i)", ntax / 2);
        ratss_chunksize = n;
        break;
    }
    case PF_NUMSELS: {
        const int n = read_int_arg();
        if (n < 1 || n > 99999) error_exit("Set number of selections to 1 - 99999");
        ratssminsels = n;
        break;
    }
    case PF_SLACK: {
        const int n = read_int_arg();
        if (n < 0 || n > 100) error_exit("Extra memory must be a number between 0 and 100");
        mem_slack_for_sectors = n;
        break;
    }
    case PF_PHTUS: {
        const double k = read_float_arg();
        if (k <= 0 || k > 100) error_exit("Give constant for prob. of basal htu's ( 0 < K <= 100)");
        // K = 5 gives H = 950 and K = 100 gives H = 0; the bounds on K keep H from 0 up to just
        // under 1000, so the draw's divisor r + 1 + H stays positive.
        ratssconcav = 1000 - 10 * k;
        break;
    }
    default:
        break;
    }
}

// Reads option words up to the first character that is not a letter; with none, prints the
// settings report. Returns the number of words read.
int pfijo_options() {
    int words = 0;
    // The numbers after a word are consumed by apply_pfijo_option, so the next thing seen here is
    // another word or the end of the options.
    while (std::isalpha(peek_nonblank())) {
        read_name();
        ++words;
        int option = -1;
        for (int i = 0; i < NUM_PFIJO_OPTIONS && option < 0; ++i)
            if (match_option(cmdname, pfijo_option_names[i]) == 0) option = i;
        if (option < 0)
            error_printf("Unidentified string in sectorial search options: %s", cmdname);
        apply_pfijo_option(option);
    }
    if (!words) pfijo_settings_report();
    return words;
}

}  // namespace

// The value v is the percentage of the way down a clade's node list at which pfijo_border_sets
// would draw for r. Values above 15 go uncounted, so the counts need not add up to 100: H = 5
// gives v = 500 / (r + 6), hence 34 draws in 3-6 (r from 66), 40 in 7-15 (r 26 to 65) and 26 in
// none.
void pfijo_htu_counts(double h, int counts[4]) {
    for (int i = 0; i < 4; ++i) counts[i] = 0;
    for (int r = 0; r < 100; ++r) {
        const int v = static_cast<int>(100 * h / (r + h + 1));
        if (v <= 0)
            ++counts[0];
        else if (v <= 2)
            ++counts[1];
        else if (v <= 6)
            ++counts[2];
        else if (v <= 15)
            ++counts[3];
    }
}

void pfijo_settings_report() {
    int counts[4];
    pfijo_htu_counts(ratssconcav, counts);
    print_newline();
    print_strings("Pinon fijo settings: \n     * ");
    print_formatted("Dividing tree in chunks of %i taxa approx.\n     * ", ratss_chunksize);
    print_formatted("Constant for HTU probability is %.2f (approximmate\n       ",
                    (1000 - ratssconcav) / 10);
    print_strings("probabilities for 1st to 4th level descendants,\n       in 50-taxon subtree: ");
    print_formatted("%i, %i, %i, %i", counts[0], counts[1], counts[2], counts[3]);
    print_formatted("%%)\n     * Search phase uses %i rounds of drifting\n       ",
                    ratss_driftcycles);
    print_formatted("(with fit diff. %.3f and relative diff. %.3f)\n     * ", ratss_fitd,
                    ratss_rfitd);
    if (ratss_autofuse)
        print_formatted("Auto-fusing results every %i cycles", ratss_autofuse);
    else
        print_strings("Not auto-fusing results");
    if (ratssgoback) print_strings("\n     * If new tree is worse, go back to previous tree");
    print_newline();
    print_newline();
}

void cmd_pfijo() {
    const int was_slack = mem_slack_for_sectors;
    int tree = -1;
    if (std::isdigit(peek_nonblank())) tree = read_int_arg();
    const int c = peek_nonblank();
    if (c != ';' && c != '=' && c != ':') error_printf("Wrong argument for pinon fijo: %c", c);
    if (c == '=' || c == ':') {
        read_nonblank();
        // No option word means that the settings were just printed, and the command ends there
        // even after '='.
        if (!pfijo_options()) {
            no_time_report();
            return;
        }
        if (mem_slack_for_sectors != was_slack) {
            if (c == ':') {
                ram_unlock(&schtag);
                no_time_report();
                return;
            }
            // The old slack goes back before the error is raised, since error_exit does not come
            // back here.
            mem_slack_for_sectors = was_slack;
            error_exit("Memory slack for sectors can't be changed with '=' --use ':' instead");
        }
        if (c == ':') {
            no_time_report();
            return;
        }
    }
    require_trees();
    // A number that is no stored tree is refused as the tree commands refuse it.
    if (tree >= 0) check_tree_number(tree);
    links_option_guard("the \"pfijo\" command is");
    if (doautowt) error_exit("Cannot run pinon fijo under auto-weighted optimization");
    if (actlandnc) error_exit("Cannot run pinon fijo for landmark data");

    curalg = ALG_PINON;
    current_replication = -1;
    current_treenum = 0;
    xreports = xreport_status_reps | xreport_status_time | xreport_status_trees | report_status;
    search_report(-1.0, 0);
    seed_random();
    // The end is fixed before the loop because pfijo_search raises trees_in_mem; the trees it adds
    // are not searched in their turn.
    int first = 0, last = trees_in_mem;
    if (tree >= 0) {
        first = tree;
        last = tree + 1;
    }
    // A search with no finished cycle returns 1e13, which leaves this start value in place.
    double best = 1e10;
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(hinod);
    for (int t = first; t < last && !userstop; ++t) {
        current_treenum = t;
        schgettree(mem_tree[t]);
        // The search needs its own copy, as its cycles overwrite anx.
        std::memcpy(buf_pinfij, anx, bytes);
        const double s = pfijo_search(buf_pinfij, mem_tree[t]);
        // Without goback the search has put the starting tree back in the buffer, so the slot ends
        // unchanged and the results are the trees added; with goback it holds the tree the search
        // went back to.
        std::memcpy(mem_tree[t], buf_pinfij, bytes);
        if (overall_bestscore < 0 || s < overall_bestscore) overall_bestscore = s;
        best = std::min(best, s);
        if (userstop) break;
        // The middle test also keeps the remainder from dividing by zero; an interval of 10
        // reports after trees 9, 19 and so on.
        if (report_status && xreport_status_trees && (t + 1) % xreport_status_trees == 0) {
            search_report(-1.0, 1);
            if (userstop) break;
        }
    }

    search_report(-1.0, 1);
    doing_a_search = 0;
    if (!ratss_keepall) check_trees("resulting");
    // The count is read after check_trees, so that the group matches the trees held by then.
    auto_treegroup(0, trees_in_mem, "pinon_fijo");
    // A stop for lack of buffer space sets userstop too and gets this message; the closing report
    // follows either way.
    if (userstop) {
        print_newline();
        print_message("Search was interrupted...");
    }
    report_rearrangs();
    note_constraints_enforced();
    print_formatted("Pinon Fijo, best score: %s.", score_text(best));
    print_newline();
    doing_a_search = 1;
}

}  // namespace zem
