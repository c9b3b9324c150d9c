// The command "sectsch": its options, the settings report with the schedule of random sectors,
// the checks before a run, the loop that applies the per-tree sector routine to the stored
// trees, and the closing report.
#include "search/sector_search.h"

#include "consensus/consensus.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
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
#include "links/links.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sector_maps.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "search/xmult_settings.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace zem {

namespace {

// ORDER sectsch_options: a word selects the first option it begins ("track" only whole).
enum sectsch_option {
    // Position matters for abbreviations, since the search takes the first name that the typed
    // word begins: "x" gives xss rather than xeven, and "d" gives dss rather than drift. A new
    // option placed earlier can take over short forms now in use.
    SS_RSS, SS_DSS, SS_RECURSE, SS_TRACK, SS_CSS, SS_XSS, SS_XEVEN, SS_CHKROOT, SS_NOCHKROOT,
    SS_NOXEVEN, SS_KEEPALL, SS_NOKEEPALL, SS_XBUFFER, SS_NOXBUFFER, SS_NOFUSE, SS_FUSE,
    SS_SELFACTOR, SS_SLACK, SS_MINSIZE, SS_MAXSIZE, SS_MINFORK, SS_MAXFORK, SS_MOVEON,
    SS_GODRIFT, SS_GOCOMB, SS_NOGOCOMB, SS_COMBSTARTS, SS_TREE, SS_STARTS, SS_INCREASE,
    SS_ROUNDS, SS_DRIFT, SS_NOSAFESANK, SS_SAFESANK, SS_NOGLOBAL, SS_GLOBAL, SS_DGLOBAL,
    SS_FINDSCORE, SS_NOFINDSCORE, SS_EQUALS, SS_NOEQUALS, NUM_SECTSCH_OPTIONS
};
// Indexed by the enum values above, so an entry moved in one list has to move in the other.
const char* const sectsch_option_names[] = {
    "rss",      "dss",       "recurse",    "track",       "css",       "xss",
    "xeven",    "chkroot",   "nochkroot",  "noxeven",     "keepall",   "nokeepall",
    "xbuffer",  "noxbuffer", "nofuse",     "fuse",        "selfactor", "slack",
    "minsize",  "maxsize",   "minfork",    "maxfork",     "moveon",    "godrift",
    "gocomb",   "nogocomb",  "combstarts", "tree",        "starts",    "increase",
    "rounds",   "drift",     "nosafesank", "safesank",    "noglobal",  "global",
    "dglobal",  "findscore", "nofindscore", "equals",     "noequals"};
// Compares the counts alone: two names swapped still compile, and each word would then run the
// other's case.
static_assert(sizeof sectsch_option_names / sizeof sectsch_option_names[0] ==
                  NUM_SECTSCH_OPTIONS,
              "ORDER sectsch_options");

// Bounds the writes into numusersels.
constexpr int SECTSCH_MAX_USER_SELS = 30;
constexpr int SECTSCH_MAX_CHUNKS = 64;

// A number of at least low (a missing one reads -1), else the refusal.
int sectsch_int_at_least(int low, const char* refusal) {
    const int v = read_int_arg();
    if (v < low) error_exit(refusal);
    return v;
}

// Every caller passes a low of 0 or more, so the -1 of a missing number is refused here too.
int sectsch_int_within(int low, int high, const char* refusal) {
    const int v = read_int_arg();
    if (v < low || v > high) error_exit(refusal);
    return v;
}

// Reads first[-last][+rounds[-frequency]]. For example, "xss 4-8+3-2" asks for 4 to 8 chunks, 3
// rounds and a global TBR frequency of 2. A bare "xss" only selects the kind and keeps the numbers
// of earlier commands.
void read_sectsch_xss() {
    ss_type = 3;
    if (!std::isdigit(peek_nonblank())) return;
    char range[64];
    std::snprintf(range, sizeof range, "Number of divisions must be 2-%i", SECTSCH_MAX_CHUNKS);
    const int first = sectsch_int_within(2, SECTSCH_MAX_CHUNKS, range);
    // A single number stands for both ends of the range, so "xss 6" gives 6-6.
    int last = first;
    if (next_is_char('-')) last = sectsch_int_within(2, SECTSCH_MAX_CHUNKS, range);
    serial_xss_chunkbeg = first;
    serial_xss_chunkend = last;
    if (!next_is_char('+')) return;
    serial_xss_numrounds =
        sectsch_int_within(1, 10000, "Number of rounds for xss must be 1-10000");
    // Reached only after a number of rounds, so a frequency cannot be given without one.
    if (!next_is_char('-')) return;
    serial_xss_tbr_freq = sectsch_int_at_least(1, "Global TBR frequency must be 1 or more");
}

// Holds the warning to one per option list, however many surplus numbers it has;
// read_sectsch_options clears it.
bool sectsch_warned_sels = false;

// Two forms exclude each other: "selfactor N" sets a factor and empties the user's list, while
// "selfactor = a b c" fills the list. A non-empty list takes precedence over the factor in the
// schedule.
void read_sectsch_selfactor() {
    if (!next_is_char('=')) {
        const int f =
            sectsch_int_within(0, 99, "Factor for number of selections must be 0 - 99");
        // The complement is stored because the schedule divides by it: inputs of 0 to 99 become
        // 100 to 1, so the divisor is never zero through this option. The settings report
        // subtracts again to show the number typed.
        ssmaxsubfactor = 100 - f;
        maxnumusersels = 0;
        return;
    }
    // Emptied first, so a new list replaces the old one; "=" with no numbers after it returns the
    // schedule to the factor.
    maxnumusersels = 0;
    while (std::isdigit(peek_nonblank())) {
        const int v = std::max(read_int_arg(), 0);
        // Numbers past the limit are still read, so that they do not stay in the input, and then
        // dropped. The schedule repeats the last stored number for the sizes that follow.
        if (maxnumusersels < SECTSCH_MAX_USER_SELS) {
            numusersels[maxnumusersels++] = v;
        } else if (!sectsch_warned_sels) {
            sectsch_warned_sels = true;
            warn_printf("Can't define more than %i numbers of selections\n(values above %i will "
                        "be identical to last one)",
                        SECTSCH_MAX_USER_SELS, SECTSCH_MAX_USER_SELS);
        }
    }
}

// Carries out one option, reading its arguments from the command's input. The values go to global
// settings that outlast the command, except where cmd_sectsch resets them or puts them back.
void apply_sectsch_option(int option) {
    // Sector sizes and forks above half the taxa are lowered without a message: with 100 taxa,
    // "maxsize 80" stores 50.
    const int half = ntax / 2;
    switch (option) {
    case SS_RSS: ss_type = 1; return;
    case SS_DSS: {
        // The center is in the numbering of the tree as shown. Only its range can be checked here;
        // whether the tree has that node is found out in select_dss_sector. Both numbers are read
        // before either is stored, so a bad diameter leaves the earlier request whole.
        const int c = read_int_arg();
        if (c < 0 || c >= nodz) error_exit("Must specify center for DSS");
        const int d = read_int_arg();
        if (d < 0) error_exit("Must specify diameter to use for DSS");
        dss_center = c;
        dss_diameter = d;
        ss_type = 4;
        return;
    }
    case SS_RECURSE: {
        const int v = read_int_arg();
        if (v < 0) error_exit("Give number of levels of recursion (0 or more)");
        // The save slots are allocated with the data set, so once data are read the depth may be
        // lowered but not raised.
        if (nt > 0 && v > ss_maxrecurse)
            error_exit("The level of recursion for sectorial searches\ncannot be increased "
                       "after reading data...");
        ss_maxrecurse = v;
        return;
    }
    // cmd_sectsch clears this flag at the outermost level only, so nested commands run under the
    // choice made there.
    case SS_TRACK:
        if (ss_recurse_level > 0)
            error_exit("The \"tracking\" option can only be set at the first level of recursion");
        is_tracked_sectsch = 1;
        return;
    case SS_CSS: ss_type = 2; return;
    case SS_XSS: read_sectsch_xss(); return;
    case SS_XEVEN: serial_xss_use_even_sizes = 1; return;
    case SS_CHKROOT: xss_addroot = 1; return;
    case SS_NOCHKROOT: xss_addroot = 0; return;
    case SS_NOXEVEN: serial_xss_use_even_sizes = 0; return;
    case SS_KEEPALL: ss_keepall = 1; return;
    case SS_NOKEEPALL: ss_keepall = 0; return;
    case SS_XBUFFER: use_sectsch_priv_buf = 1; return;
    case SS_NOXBUFFER: use_sectsch_priv_buf = 0; return;
    case SS_NOFUSE: num_fuses_all_starts = 0; return;
    case SS_FUSE:
        // A value of 0 has the same effect as "nofuse".
        num_fuses_all_starts =
            sectsch_int_within(0, 99, "Number of fuses for starts must be 0 - 99");
        return;
    case SS_SELFACTOR: read_sectsch_selfactor(); return;
    case SS_SLACK:
        // Only recorded here. Memory follows the new value only through the ":" form; cmd_sectsch
        // takes the change back and refuses it under "=".
        mem_slack_for_sectors =
            sectsch_int_within(0, 1000, "Extra memory must be a number between 0 and 1000");
        return;
    case SS_MINSIZE:
        ssminsize = std::min(
            sectsch_int_at_least(5, "Give min. size of random sectors (5 or more)"), half);
        return;
    case SS_MAXSIZE:
        ssmaxsize = std::min(sectsch_int_at_least(1, "Give max. size of random sectors"), half);
        return;
    case SS_MINFORK:
        ssminfork = std::min(
            sectsch_int_at_least(2, "Give min. fork of constraint sectors (min.=2)"), half);
        return;
    case SS_MAXFORK:
        ssmaxfork = std::min(
            sectsch_int_at_least(5, "Give max. size of constraint sectors (min.=5)"), half);
        return;
    case SS_MOVEON:
        ssmaxfailure = sectsch_int_at_least(0, "Give max. number of failures to move on");
        return;
    case SS_GODRIFT:
        ssgotodrift =
            sectsch_int_at_least(0, "Give size of sectors to analyze with tree-drifting");
        return;
    case SS_GOCOMB:
        ssgotocomb =
            sectsch_int_at_least(0, "Give size of sectors to analyze with combined algorithms");
        return;
    // Zero means that no size is given to the combined algorithms, so "gocomb 0" does the same.
    case SS_NOGOCOMB: ssgotocomb = 0; return;
    case SS_COMBSTARTS:
        sscombstarts = sectsch_int_at_least(0, "Give num. of starts for large sectors");
        return;
    case SS_TREE: {
        // Holds for this command alone, as cmd_sectsch resets it to -1 before it reads options.
        const int v = read_int_arg();
        check_tree_number(v);
        ss_dosingle_tree = v;
        return;
    }
    case SS_STARTS:
        ssnumstarts = sectsch_int_at_least(1, "Give num. of starts for small sectors");
        return;
    case SS_INCREASE:
        // With 0 the sizes do not grow, and the schedule consists of the minimum size only.
        ssgrowfactor =
            sectsch_int_within(0, 100, "Give factor to increase random sector size (0-100)");
        return;
    case SS_ROUNDS:
        ssnumrounds = sectsch_int_at_least(
            1, "Give number of rounds to do (for constraint based selections)");
        return;
    case SS_DRIFT:
        ssdriftcycles =
            sectsch_int_at_least(1, "Give number of cycles to do for drifted selections)");
        return;
    case SS_NOSAFESANK: saferedsan = 0; return;
    case SS_SAFESANK: saferedsan = 1; return;
    // Clears both counts, whereas "global" and "dglobal" each set their own: replacements in small
    // sectors and replacements under drift.
    case SS_NOGLOBAL: ssglobaltbr = ss_large_globaltbr = 0; return;
    case SS_GLOBAL:
        ssglobaltbr =
            sectsch_int_at_least(1, "Give number of replacements to do global swapping");
        return;
    case SS_DGLOBAL:
        ss_large_globaltbr = sectsch_int_at_least(
            1, "Give number of replacements (under drift) to do global swapping ");
        return;
    case SS_FINDSCORE: {
        const double x = read_float_arg();
        if (x < 0) error_exit("Give stopping score (0 = no stop)");
        ssstopscore = x;
        return;
    }
    case SS_NOFINDSCORE: ssstopscore = 0; return;
    case SS_EQUALS: sstakequals = 1; return;
    case SS_NOEQUALS: sstakequals = 0; return;
    }
}

// Option words up to the first item that is neither a word nor "[".
void read_sectsch_options() {
    sectsch_warned_sels = false;
    for (;;) {
        // Only looks at the character, so whatever ends the options, such as the closing ";", is
        // left for the caller.
        const int c = peek_nonblank();
        if (c == '[') {
            // For auto-weighted optimization and landmarks setup_sector makes no reduced data and
            // has the whole tree searched, so both are refused before any instruction is read.
            if (doautowt)
                error_exit("Sorry, user instructions for sectors can't\nbe used under "
                           "auto-weighted optimization");
            if (actlandnc)
                error_exit("Sorry, user instructions for sectors can't be used for landmark "
                           "data");
            links_option_guard("user-instructions for sectorial searches are");
            // A block of instructions needs one level below the current one: with a maximum of 1
            // it is accepted at level 0 and refused at level 1.
            if (ss_recurse_level >= ss_maxrecurse)
                error_printf("Can't recurse sectorial searches more than %i levels\nMaximum "
                             "level of recursion must be set BEFORE reading data",
                             ss_maxrecurse);
            read_sector_instructions();
            // More option words may follow a block of instructions.
            continue;
        }
        if (!std::isalpha(c)) return;
        read_name();
        int option = -1;
        for (int i = 0; i < NUM_SECTSCH_OPTIONS && option < 0; ++i) {
            // Without this "tr" would select "track", which stands before "tree" in the list.
            if (i == SS_TRACK && std::strcmp(cmdname, "track") != 0) continue;
            if (match_option(cmdname, sectsch_option_names[i]) == 0) option = i;
        }
        if (option < 0)
            error_printf("Unidentified string in sectorial search options: %s", cmdname);
        apply_sectsch_option(option);
    }
}

// The sizes of random sectors and their selections, as the random-sector routine runs them.
void sectsch_schedule_report() {
    print_strings("\n          That is, run ");
    int items = 0, list_index = 0;
    // The report steps through the global size and selection count themselves, so it leaves both
    // changed.
    sscursize = ssminsize;
    while (sscursize <= ssmaxsize && !userstop) {
        if (!maxnumusersels) {
            // Selections fall as the size grows: with 200 taxa, a stored factor of 50 and size 40,
            // 20000 / 2000 gives 10. The test guards the division when the size is 0.
            const int div = ssmaxsubfactor * sscursize;
            ssmaxsels = div > 0 ? (ntax * 100) / div : 0;
        } else {
            // Sizes beyond the end of the user's list reuse its last number.
            ssmaxsels = numusersels[std::min(list_index++, maxnumusersels - 1)];
        }
        if (items == 0) {
            print_formatted("%i sectors of %i nodes", ssmaxsels, sscursize);
        } else {
            print_strings(", ");
            // The first line holds three items and later lines seven, so breaks come before the
            // 4th, 11th and 18th.
            if (items == 3 || (items > 3 && (items - 3) % 7 == 0)) print_strings("\n          ");
            print_formatted("%i of %i", ssmaxsels, sscursize);
        }
        ++items;
        const int s = sscursize;
        // A step that overshoots is pulled back to the maximum if three quarters of it still fit.
        // With a maximum of 50, size 40 growing by 50% gives 60, and 45 fits, so 50 is run;
        // growing by 100% gives 80, 60 does not fit, and the schedule ends at 40.
        int next = s + (s * ssgrowfactor) / 100;
        if (next > ssmaxsize && (next * 75) / 100 <= ssmaxsize) next = ssmaxsize;
        sscursize = next;
        // Needed to end the loop when the size stands still: with no growth, with growth rounded
        // down to nothing, or at the maximum, where 50 plus 20% gives 60 and is pulled back to 50.
        if (next == s) break;
    }
}

// Indexed by ss_type - 1: random, constrained, exclusive, diameter.
const char* const sector_kind_letters = "RCXD";

}  // namespace

// Reads the stored settings and can run before any data are in memory; the buffer's size and the
// schedule, which depend on the data, are then left out.
void sectsch_settings_report() {
    print_newline();
    print_strings("Sectorial search settings: \n     * ");
    if (use_sectsch_priv_buf) {
        if (schtag)
            print_formatted("Using separate matrix-buffer for sectors with up to %i terms",
                            sectsch_priv_bufsize);
        else
            print_strings("Using separate matrix-buffer for sectors");
    } else {
        print_strings("Not using separate matrix-buffer for sectors");
    }
    print_strings("\n     * ");
    if (ss_maxrecurse > 0)
        print_formatted("Allowing recursion with up to %i levels (user-defined searches)\n     * ",
                        ss_maxrecurse);
    else
        print_strings("Recursion (user-defined searches) disabled\n     * ");
    if (ss_type == 1) {
        print_strings("Random sector selections\n        - ");
        print_formatted("Min. size %i, max. size %i\n        - ", ssminsize, ssmaxsize);
        if (maxnumusersels)
            print_strings("Max. selections for each size determined by user\n        - ");
        else
            print_formatted("Max. selections for size S is M = ( T/S * 100 ) / ( 100 - %i )\n"
                            "        - ",
                            100 - ssmaxsubfactor);
        print_formatted("Increasing size in %i%% when M selections made", ssgrowfactor);
        if (ssmaxfailure > 0)
            print_formatted("\n          or %i selections fail to find a better score",
                            ssmaxfailure);
        // The numbers of selections are computed from the number of taxa, so the schedule needs
        // data.
        if (nt > 0) sectsch_schedule_report();
        print_strings("\n     * ");
    } else if (ss_type == 2) {
        print_strings("Constrained sector selections\n       - ");
        print_formatted("Cycling %i times through all groups\n     * ", ssnumrounds);
    } else {
        print_strings("Exclusive sector selections\n       - ");
        print_formatted("Dividing tree in chunks of %i-%i", serial_xss_chunkbeg,
                        serial_xss_chunkend);
        print_strings(serial_xss_use_even_sizes ? " (even sizes)" : " (approximm.)");
        print_formatted("\n       - Cycling through entire tree %i times\n     * ",
                        serial_xss_numrounds);
    }
    const int m = ssminsize, x = ssmaxsize, d = ssgotodrift, c = ssgotocomb;
    // Printed only if the smallest random sector lies below every threshold in use; c of 0 means
    // no combined analysis. With d 75 and c 60 the text says "below 60", the lower of the two.
    if (m < d && (c == 0 || m < c)) {
        print_formatted("Sectors of size below %i analyzed with %i RAS+TBR\n       ",
                        c > 0 ? std::min(d, c) : d, ssnumstarts);
        print_formatted("(and extra %i starts if the first %i produce score differences).\n"
                        "       ",
                        ssnumstarts, ssnumstarts);
        if (num_fuses_all_starts)
            print_formatted("Fusing starting trees for small sectors (%i rounds).\n       ",
                            num_fuses_all_starts);
        else
            print_strings("Not fusing starting trees for small sectors.\n     * ");
    }
    if (x > d || (c > 0 && x > c)) {
        // When the combined threshold is at or below the drift one, no size is left for drifting
        // alone; setup_sector likewise lowers the drift threshold to the combined one.
        if (!(c > 0 && d >= c)) {
            print_formatted("Sectors of size %i ", d);
            if (c > 0)
                print_formatted("to %i ", c);
            else
                print_strings("or more ");
            print_formatted("analyzed with tree-drifting (%i cycles)\n     * ", ssdriftcycles);
        }
        // With starting-tree fusing off, the combined analysis is reported with 3 rounds.
        if (c > 0)
            print_formatted("Sectors of size above %i analyzed with %i RAS,\n       drift (%i "
                            "cycles), and fusing (%i rounds)\n     * ",
                            c, sscombstarts, ssdriftcycles,
                            num_fuses_all_starts ? num_fuses_all_starts : 3);
    }
    if (ssglobaltbr == 0) {
        print_strings("Not doing global TBR!\n     * ");
    } else if (ss_type == 1 || ss_type == 2) {
        print_formatted("Doing global TBR every %i substitutions in small sectors,\n       ",
                        ssglobaltbr);
        print_formatted("and every %i substitutions in large sectors.\n     * ",
                        ss_large_globaltbr);
    } else {
        print_formatted("Doing global TBR every %i cycles\n     * ", serial_xss_tbr_freq);
    }
    print_strings(sstakequals ? "A" : "Not a", "ccepting equally good subtrees");
    if (ssstopscore != 0)
        print_formatted("\n     * Stopping when score %s or better found", score_text(ssstopscore));
    if (ss_keepall == 0) print_strings("\n     * Keeping only the best trees found");
    print_newlines(2);
}

// With ":" the command stores settings and returns; with "=" it stores them and goes on to search;
// with neither it searches under the settings in force. An empty list prints the report first, so
// "sectsch=;" reports and then searches.
void cmd_sectsch() {
    // Kept to notice which settings the options change, and to put back those that the chosen form
    // may not change.
    const int was_type = ss_type, was_slack = mem_slack_for_sectors;
    const int was_recurse = ss_maxrecurse, was_privbuf = use_sectsch_priv_buf;
    const int was_bufsize = sectsch_priv_bufsize;
    if (ss_recurse_level == 0) is_tracked_sectsch = 0;
    if (!sector_routine_fn) sector_routine_fn = sector_search_rss;

    const int c = peek_nonblank();
    if (c != ';' && c != '=' && c != ':' && !std::isdigit(c))
        error_printf("Wrong argument for sectorial search: %c", c);
    const int h = ntax / 2;
    // Settings outlive a data set, so they are fitted to the present one: with 30 taxa, sizes 20
    // to 50 both become 15.
    ssminsize = std::min(ssminsize, h);
    ssmaxsize = std::min(ssmaxsize, h);
    ssmaxsize = std::max(ssmaxsize, ssminsize);
    // Cleared before the options are read, so neither user instructions nor a single-tree choice
    // carries over from an earlier command.
    use_user_ss_insts = 0;
    ss_dosingle_tree = -1;
    if (c == '=' || c == ':') {
        read_nonblank();
        if (peek_nonblank() == ';')
            sectsch_settings_report();
        else
            read_sectsch_options();
        if (c == ':') {
            // These three settings shape the search memory, so a change unlocks schtag rather than
            // leaving memory laid out for the old value.
            if (mem_slack_for_sectors != was_slack) ram_unlock(&schtag);
            if (ss_maxrecurse != was_recurse) ram_unlock(&schtag);
            if (use_sectsch_priv_buf != was_privbuf) ram_unlock(&schtag);
            no_time_report();
            return;
        }
        // The old value goes back before the error, so that the setting still agrees with the
        // memory in place.
        if (mem_slack_for_sectors != was_slack) {
            mem_slack_for_sectors = was_slack;
            error_exit("Memory slack for sectors can't be changed with '=' --use ':' instead");
        }
        if (ss_maxrecurse != was_recurse) {
            ss_maxrecurse = was_recurse;
            error_exit("Maximum recursion level can't be changed with '=' --use ':' instead");
        }
        if (use_sectsch_priv_buf != was_privbuf) {
            use_sectsch_priv_buf = was_privbuf;
            error_exit("Usage of private buffer for sectors can't be changed with '=' --use ':' "
                       "instead");
        }
    }

    // A diameter request lasts one run, however the run ends.
    struct sectsch_dss_once {
        int was;
        // Acts only while the type is still diameter; a random, constrained or exclusive choice
        // stays for later commands.
        ~sectsch_dss_once() {
            if (ss_type == 4) ss_type = was;
        }
    } dss_once{was_type};
    require_trees();
    if (dovodu && disable_tfusing && num_fuses_all_starts > 0)
        error_exit("Sorry, not enough RAM allocated for tree-fusing under implied weights");
    if (ss_recurse_level == 0 && is_tracked_sectsch && !use_user_ss_insts)
        error_exit("The \"track\" option requires user-instructions for each sector...");
    double (*chosen)(int32_t*) = sector_search_rss;
    switch (ss_type) {
    case 4:
        // The center is a node number of one particular tree and means nothing across several.
        if (ss_dosingle_tree < 0) error_exit("DSS requires a single tree to be specified");
        chosen = sector_search_dss;
        break;
    case 3: chosen = sector_search_xss; break;
    case 2:
        if (!do_constraints) error_exit("Constraint-based sectorial searches require constraints ON");
        chosen = sector_search_css;
        break;
    default: break;
    }
    // Set again for each run, and once more after each tree in the loop below.
    sector_routine_fn = chosen;
    if (inappnucs > 0) {
        if (use_user_ss_insts)
            error_exit("With character links defined, can't run user-defined routines");
        if (ss_type == 4) error_exit("With character links defined, can't run the DSS option ");
        if (ss_type == 3 && have_asym_nuclei)
            error_exit("Can't run the XSS option with character links that imply asymmetric "
                       "costs");
    }
    // The other kinds cope with asymmetric costs by keeping the whole tree's root: the random
    // selection starts from the root's clade, and the constrained and diameter selections climb to
    // it.
    if (ss_type == 3 && have_asymmetric)
        error_exit("Some characters are Sankoff and asymmetric: can't run exclusive sectors");
    curalg = ALG_SECT;
    // The sizes were ordered before the options were read, so this catches a pair made
    // inconsistent by this command, such as "minsize 40 maxsize 20".
    if (ss_type == 1 && ssminsize > ssmaxsize)
        error_printf("Min. size of random sectors (%i) is above max. size (%i)", ssminsize,
                     ssmaxsize);

    if (use_user_ss_insts && datisperm)
        error_exit("Data are permuted: can't run user-defined routines");
    current_replication = -1;
    current_treenum = 0;
    xreports = xreport_status_reps | xreport_status_time | xreport_status_trees | report_status;
    search_report(-1.0, 0);
    seed_random();
    // The trees searched are first up to, but not including, last.
    int first = 0, last = trees_in_mem;
    if (ss_dosingle_tree >= 0) {
        first = ss_dosingle_tree;
        last = first + 1;
    }
    // A tracked search follows one tree through its sectors.
    if (last - first > 1 && ss_recurse_level == 0 && is_tracked_sectsch)
        error_exit("The \"track\" option works only for a single tree: \"sectsch = track tree "
                   "N\".");
    // A size of 0 makes setup_sector build every sector in place, as no sector fits the private
    // buffer; the outermost level restores the size at the end.
    if (inappnucs > 0) sectsch_priv_bufsize = 0;
    nodwaselected = nullptr;

    double best = 1e10;
    bool reached = false;
    // Each tree is copied to anx, improved there and written back over its own slot. After an
    // interruption the tree in hand is still stored, and the remaining ones stay as they were.
    for (int i = first; i < last && !userstop && !reached; ++i) {
        current_treenum = i;
        schgettree(mem_tree[i]);
        const double s = sector_routine_fn(anx);
        std::memcpy(mem_tree[i], anx, sizeof(int32_t) * static_cast<size_t>(hinod));
        // A sectsch command nested in the user's instructions sets this pointer to its own choice,
        // so it is put back before the next tree.
        sector_routine_fn = chosen;
        // A negative overall score means that none has been recorded yet.
        if (overall_bestscore < 0 || s < overall_bestscore) overall_bestscore = s;
        best = std::min(best, s);
        // A stopping score of 0 means no target.
        if (ssstopscore > 0 && best <= ssstopscore) reached = true;
        if (report_status && xreport_status_trees && (i + 1) % xreport_status_trees == 0) {
            search_report(-1.0, 1);
            if (userstop) break;
        }
    }

    search_report(-1.0, 1);
    const int by_user = use_user_ss_insts;
    if (by_user) print_newline();
    // Off while the resulting trees are checked and the closing text is printed, and on again at
    // the end.
    doing_a_search = 0;
    if (ss_dosingle_tree >= 0) {
        // With a single tree only that tree enters the group, and the buffer is not passed through
        // check_trees; "keepall" skips both steps for a run over all trees.
        auto_treegroup(ss_dosingle_tree, ss_dosingle_tree + 1, "sect_sch");
    } else if (!ss_keepall) {
        check_trees("resulting");
        auto_treegroup(0, trees_in_mem, "sect_sch");
    }
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    }
    report_rearrangs();
    note_constraints_enforced();
    print_formatted("Sectorial search (%cSS), best score: %s.",
                    sector_kind_letters[std::clamp(ss_type, 1, 4) - 1], score_text(best));
    print_newline();
    if (ss_type == 4) {
        // This size includes the one terminal that stands for the rest of the tree outside the
        // sector.
        print_formatted("Analyzed a user-selected chunk of %i nodes", dss_sizewas);
        print_newline();
    }
    if (by_user) {
        print_strings("Note: sectors analyzed with user-specified routine(s)");
        if (ss_recurse_level == 0 && is_tracked_sectsch)
            print_strings(",\n      making no substitutions to the tree (tracking)");
        print_newline();
    }
    doing_a_search = 1;
    // Nested commands leave the size alone, so that only the end of the outermost run brings back
    // its value.
    if (ss_recurse_level == 0) sectsch_priv_bufsize = was_bufsize;
}

}  // namespace zem
