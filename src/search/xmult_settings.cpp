// The settings of the combined search: the options of "xmult", the settings report, the search
// levels (one number from which replications, fusing rounds, drift cycles and sector sizes are
// derived with the number of taxa), the level checks, and the defaults of a new data set. No
// search runs here.
#include "search/xmult_settings.h"
#include "data/data.h"
#include "engine/packed.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/run_state.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "search/fuse.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/wagner.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace zem {

// Turns the words that follow "xmult" into file-wide settings, which stay in force from one
// command to the next until a new option, a level or a new data set overwrites them. cmd_xmult
// clears the few that belong to a single command, lets parse_xmult_options store the rest, then
// reports or starts the search. A search level is a shortcut: set_search_level derives a whole
// group of these values from one number and the number of taxa. adjust_search_level moves the same
// group up or down later, so single options and levels write to shared state and the last one
// wins.
int xmul_hits = 1, xmul_replications = 4, xmul_hold = 1, xmul_fuserounds = 1, xmul_drift = 5;
int xmul_ratchet = 0, xmul_autoconst = 1, xmul_rss = 1, xmul_css = 1, xmul_xss = 0;
int xmul_xmix = 0, xmul_prvmix = 0, xmul_keepall = 0, xmul_multiply = 1, xmul_update = 1;
int xmul_dumpfuse = 0, xmul_verbose = 0, xmul_retouch = 0, xmul_filter = 0, xmul_gfuse = 0;
int xmul_hfuse = 0, xmul_chklevel = 0, xmul_chklevel_up = 0, xmul_consense = 0;
int xmul_conbase = 10, xmul_conmax = 12, xmul_confactor = 75;
// A value of -1 means that no score is set. Both can also change during a coordinated search:
// xmult_coord_end gives the give-up score back, but the target keeps the better score found.
double xmul_target = -1.0, xmul_giveup = -1.0;
int dotreehyb = 0;
double hybrid_extra_repls_factor = 5.0;
int driver_autoselect_ga = 0;
double driver_autoselect_limit = 1.5;
int num_rebuilds = 0;
// The level last passed to set_search_level. Setting a single option such as "drift" does not
// change it, so it may no longer describe the values in force.
double curlevel = 0, level_change_val = 0.25;
// is_coord_xmult is a set of bits: 1 shares scores, 2 divides the tasks into builders and fusers,
// 4 centralizes the consensus. A builder_ratio of 0 makes the whole job one group.
int is_coord_xmult = 0, builder_ratio = 0, xmul_wagstart = 0, prest_builders_on_xmult = 0;
// Either null or a pointer into contaxex_store, with one byte per taxon and 1 for a taxon left
// out. It is not owned here and must not be freed.
uint8_t* contaxex = nullptr;

// The sector settings are derived together in set_search_level. Both that function and
// adjust_search_level keep ssminsize no larger than ssmaxsize.
int ssminsize = 45, ssmaxsize = 45, ssglobaltbr = 10, ss_large_globaltbr = 10, ssgrowfactor = 100;
int ssmaxsubfactor = 50;

namespace {

inline int rounded(double x) { return static_cast<int>(x + 0.5); }


// ORDER xmult_options: a word selects the first option it begins.
enum xmult_option {
    XO_PCOORD,
    XO_RSS,
    XO_CSS,
    XO_XSS,
    XO_XMIX,
    XO_PRVMIX,
    XO_KEEPALL,
    XO_LEVEL,
    XO_CHKLEVEL,
    XO_AUTOCONST,
    XO_DUMPFUSE,
    XO_MULTIPLY,
    XO_FUSE,
    XO_FILTER,
    XO_GFUSE,
    XO_HFUSE,
    XO_HYBRID,
    XO_VERBOSE,
    XO_CONSENSE,
    XO_CONMAX,
    XO_CONFACTOR,
    XO_CONBASE,
    XO_HITS,
    XO_HOLD,
    XO_TARGETSCORE,
    XO_GIVEUPSCORE,
    XO_PICKTYPE,
    XO_UPDATE,
    XO_REBUILD,
    XO_RATCHET,
    XO_DRIFT,
    XO_REPLICATIONS,
    XO_RETOUCH,
    NUM_XMULT_OPTIONS
};
// The order decides what an abbreviation means: "con" selects "consense" because it stands before
// "conmax", "confactor" and "conbase", and "re" selects "rebuild" before "replications" and
// "retouch". Moving a name changes the meaning of short forms in existing scripts.
const char* const xmult_option_names[] = {
    "pcoord",  "rss",      "css",       "xss",          "xmix",        "prvmix",   "keepall",
    "level",   "chklevel", "autoconst", "dumpfuse",     "multiply",    "fuse",     "filter",
    "gfuse",   "hfuse",    "hybrid",    "verbose",      "consense",    "conmax",   "confactor",
    "conbase", "hits",     "hold",      "targetscore",  "giveupscore", "picktype", "update",
    "rebuild", "ratchet",  "drift",     "replications", "retouch"};
// This compares only the number of names with the number of enumerators. Two swapped names still
// compile and would set the wrong option, so a new option needs the same position in both lists.
static_assert(sizeof xmult_option_names / sizeof xmult_option_names[0] == NUM_XMULT_OPTIONS,
              "ORDER xmult_options");

int find_xmult_option(const char* word) {
    return find_option_in_table(word, xmult_option_names, NUM_XMULT_OPTIONS);
}

// A number within lo..hi (hi < 0: no upper end), else the option's message.
int ranged_int(int lo, int hi, const char* message) {
    const int n = read_int_arg();
    if (n < lo || (hi >= 0 && n > hi)) error_exit(message);
    return n;
}

// The addition-sequence words, matched with the whole word: 1 when the word was one of them.
bool apply_addseq_word(const char* word) {
    // A negative number becomes 1000000000, which in practice means no limit.
    auto lookahead = [] {
        const int n = read_int_arg();
        return n < 0 ? 1000000000 : n;
    };
    // Each branch clears the settings of the other sequences, so one kind is in force at a time,
    // and "ras" is the state with all three at 0. "sas", "cas" and "fas" share selected_addseqs
    // and differ in use_minimum_addseq: 0, 1 and 2.
    if (std::strcmp(word, "ias") == 0) {
        informative_addseqs = lookahead();
        selected_addseqs = use_minimum_addseq = 0;
    } else if (std::strcmp(word, "sas") == 0) {
        selected_addseqs = lookahead();
        informative_addseqs = use_minimum_addseq = 0;
    } else if (std::strcmp(word, "ras") == 0) {
        informative_addseqs = selected_addseqs = use_minimum_addseq = 0;
    } else if (std::strcmp(word, "cas") == 0 || std::strcmp(word, "fas") == 0) {
        selected_addseqs = lookahead();
        use_minimum_addseq = word[0] == 'c' ? 1 : 2;
        informative_addseqs = 0;
    } else {
        return false;
    }
    return true;
}

const char pcoord_values_text[] =
    "Value for pccord must be either: \n      0     none\n      1     share scores among "
    "slaves; they all\n            will wait for each other to finish\n      2:N   one "
    "independent fuser (optional, :N\n            indicates a fuser every N-1 builders,\n     "
    "       and an asterisk that a RAS Wagner tree\n            is built before first "
    "replication (to\n            allow for autoconstraints from start)\n      4     "
    "centralize consensus stabilization\nNote 4 uses 1 as well; use 3 to indicate both\n1 "
    "and 2 (and then, a subsequent \"&\" indicates\nbuilders sleep once their work done)\n";

// "pcoord": its arguments are read everywhere; outside a slave task the option is ignored.
void read_pcoord() {
    // The value maps to the bits of is_coord_xmult: 3 is already 1 and 2 together, 4 is stored as
    // 5 so that scores are shared too, and a negative value counts as 0. With "pcoord 2:5*&" the
    // group size is 5 and both flags are set; the suffixes are looked for only after 2 or 3.
    const int n = read_int_arg();
    if (n > 4) error_exit(pcoord_values_text);
    int ratio = 0, wagstart = 0, rest = 0;
    if (n == 2 || n == 3) {
        if (peek_nonblank() == ':') {
            read_nonblank();
            ratio = read_int_arg();
        }
        for (int c = peek_nonblank(); c == '*' || c == '&'; c = peek_nonblank()) {
            read_nonblank();
            (c == '*' ? wagstart : rest) = 1;
        }
    }
    // The return comes after the arguments have been read, so the parser goes on at the next
    // option. is_coord_xmult keeps the 0 that cmd_xmult gave it, and the search runs
    // uncoordinated.
    if (!iamslave) {
        print_strings(
            "\nN.B.: option \"pcoord\" is invalid in this context; it will be ignored\n\n");
        return;
    }
    // The coordinated modes themselves run with the combined driver.
    is_coord_xmult = n == 4 ? 5 : n < 0 ? 0 : n;
    // Without a group size the job is one group.
    builder_ratio = ratio > 0 ? ratio : 0;
    xmul_wagstart = wagstart;
    prest_builders_on_xmult = rest;
}

void read_chklevel(bool on) {
    if (!on) {
        xmul_chklevel = 0;
        return;
    }
    // The sign chooses how adjust_search_level works: "+" and a step move the level itself, "-"
    // scales the single parameters. Without a sign the earlier choice stays. "chklevel +0.5 10"
    // thus checks every 10 hits and moves the level by 0.5, while "chklevel -10" checks as often
    // but scales; the "-" is consumed here and does not make the number negative.
    const int c = peek_nonblank();
    if (c == '+') {
        read_nonblank();
        const double change = read_float_arg();
        if (change <= 0 || change >= 2) error_exit("Change of level (C) must 0 < C < 2 ");
        level_change_val = change;
        xmul_chklevel_up = 1;
    } else if (c == '-') {
        read_nonblank();
        xmul_chklevel_up = 0;
    }
    xmul_chklevel = ranged_int(0, 10, "Give number of hits to re-check search level");
}

// "on" is false for a word given with "no". For most numeric options that stores 0 without reading
// a number, so the text that follows is left for the next option.
void apply_xmult_option(int option, bool on, const char* word) {
    switch (option) {
    case XO_PCOORD:
        read_pcoord();
        return;
    case XO_RSS:
        xmul_rss = on;
        return;
    case XO_CSS:
        xmul_css = on;
        return;
    case XO_XSS:
        xmul_xss = on;
        return;
    case XO_XMIX:
        xmul_xmix = on;
        return;
    case XO_PRVMIX:
        xmul_prvmix = on;
        return;
    case XO_KEEPALL:
        xmul_keepall = on;
        return;
    case XO_LEVEL:
        // A level overwrites drift, ratchet, fusing, replications and the sector sizes, so the
        // order of the words matters: "level 5 drift 3" ends with 3 drift iterations, "drift 3
        // level 5" with 4.
        read_search_level();
        return;
    case XO_CHKLEVEL:
        read_chklevel(on);
        return;
    case XO_AUTOCONST:
        xmul_autoconst = on ? ranged_int(0, 4, "Give mix level (1=after wagner, 2=spr, 3=tbr)") : 0;
        return;
    case XO_DUMPFUSE:
        xmul_dumpfuse = on;
        return;
    case XO_MULTIPLY:
        xmul_multiply = on;
        return;
    case XO_FUSE:
        xmul_fuserounds = on ? ranged_int(0, 100, "Give number of fuses to do (1-100)") : 0;
        return;
    case XO_FILTER:
        xmul_filter = on ? ranged_int(0, -1, "Give number of unsuccessful fuses to do filters") : 0;
        return;
    case XO_GFUSE:
        // The lower limit of 2 keeps 0 free as the mark for "off", which is reached through
        // "nogfuse"; "hfuse" works the same way with a limit of 5.
        xmul_gfuse = on ? ranged_int(2, 100, "Give number of hits to do global fusing (2-100)") : 0;
        return;
    case XO_HFUSE:
        xmul_hfuse =
            on ? ranged_int(5, 100, "Give number of hits to do global hybridization (5-100)") : 0;
        return;
    case XO_HYBRID:
        dotreehyb = on;
        if (on && peek_nonblank() == 'x') {
            read_nonblank();
            const double f = read_float_arg();
            if (f < 1)
                error_exit("Factor for extra initial builds under hybridization must be 1 or more");
            hybrid_extra_repls_factor = f;
        }
        return;
    case XO_VERBOSE:
        xmul_verbose = on;
        return;
    case XO_CONSENSE:
        xmul_consense = on ? ranged_int(1, -1, "Give number of times to stabilize consensus") : 0;
        return;
    case XO_CONMAX:
        // Here 0 means that steps between consensus checks have no maximum, as the report shows; a
        // given maximum must be at least 5.
        xmul_conmax = on ? ranged_int(5, 100, "Give max. consensus hits (5-100)") : 0;
        return;
    case XO_CONFACTOR:
        xmul_confactor = ranged_int(10, 100, "Give consensus factor (10-100)");
        return;
    case XO_CONBASE:
        xmul_conbase = ranged_int(1, 100, "Give base for consensus calculations (1-100)");
        return;
    case XO_HITS:
        // A search needs at least one hit, so there is no "off" value to store. The message gets
        // the whole word, with its "no"; "hold" is treated alike.
        if (!on) unidentified_option_error("search", word);
        xmul_hits = ranged_int(1, -1, "Give number of hits to do");
        return;
    case XO_HOLD:
        if (!on) unidentified_option_error("search", word);
        xmul_hold = ranged_int(1, -1, "Give number of trees to save per replication");
        return;
    case XO_TARGETSCORE:
    case XO_GIVEUPSCORE: {
        const bool target = option == XO_TARGETSCORE;
        double& score = target ? xmul_target : xmul_giveup;
        if (!on) {
            score = -1.0;
            return;
        }
        // Negative input is refused, which keeps -1 reserved for "no score set".
        const double s = read_float_arg();
        if (s < 0)
            error_exit(target ? "Give target score (0 = no initial target)"
                              : "Give score to give up (0 = no give up score)");
        score = s;
        return;
    }
    case XO_PICKTYPE:
        driver_autoselect_ga = on;
        // The proportion is optional, so a number is read only when a digit or a point comes next.
        // Otherwise the former limit stays and the next word is parsed as an option.
        if (on && (std::isdigit(peek_nonblank()) || peek_nonblank() == '.')) {
            const double p = read_float_arg();
            if (p < 0 || p > 100) error_exit("Give proportion of exchanges (0-100)");
            driver_autoselect_limit = p;
        }
        return;
    case XO_UPDATE:
        xmul_update = on;
        return;
    case XO_REBUILD:
        num_rebuilds = on ? ranged_int(0, -1, "Give number of rebuild cycles to do") : 0;
        return;
    case XO_RATCHET:
        xmul_ratchet = on ? ranged_int(0, -1, "Give number of ratchet iterations to do") : 0;
        return;
    case XO_DRIFT:
        xmul_drift = on ? ranged_int(0, -1, "Give number of drift iterations to do") : 0;
        return;
    case XO_REPLICATIONS:
        xmul_replications = ranged_int(0, -1, "Give initial number of replications");
        return;
    case XO_RETOUCH:
        xmul_retouch =
            on ? ranged_int(0, -1, "Give number of times to retouch trees before new search") : 0;
        return;
    }
}

// The taxa after "/": left out of the consensus of consensus stabilization.
std::vector<uint8_t> contaxex_store;

void read_consensus_exclusions() {
    require_data("listing taxa to exclude from consensus");
    // The list names taxa of the data set; the consensus works on the packed taxa (outgroup
    // first, inactive taxa left out).
    std::vector<uint8_t> listed(static_cast<size_t>(nt) + 1, 0);
    parse_scope_list(listed.data(), 0, nt, "taxon", nullptr);
    // With packed data the marks must be moved from data set numbers to packed numbers: if
    // gotopack[7] is 3, listing taxon 7 marks entry 3. Taxa whose packed number falls outside 0 to
    // ntax - 1 are skipped, since they have no place in the packed matrix.
    if (trees_are_packed && gotopack) {
        contaxex_store.assign(static_cast<size_t>(ntax) + 1, 0);
        for (int t = 0; t < nt; ++t)
            if (listed[static_cast<size_t>(t)] && gotopack[t] >= 0 && gotopack[t] < ntax)
                contaxex_store[static_cast<size_t>(gotopack[t])] = 1;
    } else {
        contaxex_store.swap(listed);
    }
    // The vector lives at file scope, so the pointer stays valid after this function returns. It
    // has to be set again after each list, because assign and swap can both change the buffer.
    contaxex = contaxex_store.data();
}

void sector_phrase() {
    // The kinds in use are collected first, so that the count alone decides the punctuation: with
    // css and xss on, the text is "constraint and exclusive sectorial searches".
    const char* kinds[3];
    int n = 0;
    if (xmul_css) kinds[n++] = "constraint";
    if (xmul_rss) kinds[n++] = "random";
    if (xmul_xss) kinds[n++] = "exclusive";
    if (n == 0) {
        print_strings("no sectorial searches");
        return;
    }
    if (n == 1) print_strings(kinds[0]);
    if (n == 2) print_strings(kinds[0], " and ", kinds[1]);
    if (n == 3) print_strings(kinds[0], ", ", kinds[1], " and ", kinds[2]);
    print_strings(" sectorial searches");
}

}  // namespace

void unidentified_option_error(const char* command, const char* word) {
    error_printf("Unidentified string in %s options: %s", command, word);
}

// Returns how many options were read, a taxon list after "/" counting as one; cmd_xmult starts no
// search when this is 0. The loop ends at the first character that is not a letter, so the list
// can only come after the option words.
int parse_xmult_options() {
    int read = 0;
    for (;;) {
        const int c = peek_nonblank();
        if (!std::isalpha(c)) break;
        read_name();
        for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
        char word[CMDNAME_SIZE];
        // cmdname is a shared buffer. The copy keeps the word intact for the lookups and the error
        // text while the arguments are read.
        std::snprintf(word, sizeof word, "%s", cmdname);
        ++read;
        // The addition sequences are tried first, as whole words, and so are neither abbreviated
        // nor negated.
        if (apply_addseq_word(word)) continue;
        // "noconsen" becomes "consen" with the option off. A bare "no" is not stripped, which
        // would leave an empty name to look up.
        const bool negative = std::strncmp(word, "no", 2) == 0 && word[2] != '\0';
        const char* name = negative ? word + 2 : word;
        const int option = find_xmult_option(name);
        if (option < 0) unidentified_option_error("search", word);
        apply_xmult_option(option, !negative, word);
    }
    if (peek_nonblank() == '/') {
        read_nonblank();
        read_consensus_exclusions();
        ++read;
    }
    return read;
}

void report_xmult_settings() {
    print_newline();
    print_strings("Extra search settings: \n     * ");
    print_formatted("Using %i replications as starting point for each hit\n     * ",
                    xmul_replications);
    // Values 3 and 4 are both reported as TBR.
    if (xmul_autoconst) {
        print_strings("Each replication initially autoconstrained (previous and ",
                      xmul_autoconst == 1   ? "wagner)"
                      : xmul_autoconst == 2 ? "SPR)"
                                            : "TBR)",
                      "\n     * ");
    }
    print_strings("Each replication with ");
    sector_phrase();
    print_strings(",\n       with ");
    if (!xmul_ratchet) print_strings("no ");
    print_strings("ratchet");
    if (xmul_ratchet) print_formatted(" (%i iters.)", xmul_ratchet);
    print_strings(", with ");
    if (!xmul_drift) print_strings("no ");
    print_strings("drifting");
    if (xmul_drift) print_formatted(" (%i iters.)", xmul_drift);
    if (num_rebuilds) print_formatted(", %i cycles of rebuilding", num_rebuilds);
    if (dotreehyb)
        print_formatted(", %i rounds of %i hybridizations\n       and ", hyb_outrounds,
                        hyb_numinrounds);
    else
        print_strings(", no hybridization, and\n       ");
    if (!xmul_fuserounds) print_strings("no ");
    print_strings("fusing");
    if (xmul_fuserounds) {
        print_formatted(" (%i rounds", xmul_fuserounds);
        if (xmul_dumpfuse)
            print_strings(";\n       dumping fused suboptimal trees to prevent clogging");
        print_strings(")");
    }
    print_newline();
    if (driver_autoselect_ga)
        print_formatted(
            "     * Selecting either tree fusing or hybridization automatically (%.3f)\n",
            driver_autoselect_limit);
    if (xmul_consense) {
        print_formatted("     * Consensing trees (until stabilized %i times", xmul_consense);
        print_formatted(", safety factor %i, base %i,", xmul_confactor, xmul_conbase);
        if (xmul_conmax)
            print_formatted("\n       max. %i; check at hits %i", xmul_conmax, xmul_conbase);
        else
            print_formatted("\n       no max.; check at hits %i", xmul_conbase);
        // Lists the next five hit counts at which the consensus is checked. Each step is a
        // percentage of the hits so far, at least the base and at most the maximum. With base 10,
        // factor 75 and maximum 12 the steps are 10, 12, 12, 12, 12, and the line reads 10, 20,
        // 32, 44, 56, 68.
        int p = xmul_conbase;
        for (int k = 0; k < 5; ++k) {
            int step = std::max(xmul_conbase, xmul_confactor * p / 100);
            if (xmul_conmax) step = std::min(step, xmul_conmax);
            p += step;
            print_formatted(", %i", p);
        }
        print_strings(", etc.)", "\n     * ");
    } else {
        print_strings("     * Finding best score");
        if (xmul_target > 0) print_formatted(" (%s)", bound_text(xmul_target));
        print_formatted(" %i times (=hits)\n     * ", xmul_hits);
        print_strings("Not consensing trees during search\n     * ");
    }
    if (xmul_giveup >= 0)
        print_formatted("Giving up a hit as soon as score %s is found\n     * ",
                        bound_text(xmul_giveup));
    if (!xmul_update) print_strings("Not updating score if better trees found\n     * ");
    // The shared ending "ultiplying" completes either "M" or "Not m".
    print_strings(xmul_multiply ? "M" : "Not m",
                  "ultiplying trees by fusing after hitting best score\n     * ");
    print_formatted("Saving no more than %i trees per replication", xmul_hold);
    if (xmul_chklevel) {
        print_formatted("\n     * Checking search parameters every %i hits (increasing/decreasing",
                        xmul_chklevel);
        if (xmul_chklevel_up)
            print_formatted("\n       search level in %.2f; current level is %.2f)",
                            level_change_val, curlevel);
        else
            print_strings("\n       parameters set by user)");
    }
    print_newlines(2);
}

// Derives the search effort from a level of 0 to 10. For level 5 and 200 taxa, h is 100 and x is
// 66.7, raised to 83.3, which gives sectors of 45 to 83 taxa, ssglobaltbr 3, 5 fusing rounds, 4
// drift iterations, ssmaxsubfactor 28 and 9 replications. The kinds of sectors, the hits and the
// scores are left alone.
void set_search_level(double level, double taxa) {
    const double h = taxa / 2;
    curlevel = level;
    double x = h - (2 / (level + 1)) * h;
    if (level >= 3) x *= 1.25;
    double divisor;
    // Low levels end here, as x is 0 at level 1 and negative below it. Sectors then have one fixed
    // size, 45 or half the taxa if that is less.
    if (x < 45) {
        if (h < 45) {
            ssminsize = ssmaxsize = rounded(h);
            divisor = h;
        } else {
            ssminsize = ssmaxsize = 45;
            divisor = 45;
        }
    } else {
        // The factor 1.25 can push x above half the taxa at levels over 9, hence the cap.
        const double m = std::min(x, h);
        ssmaxsize = rounded(m);
        if (m >= 45) {
            ssminsize = 45;
            divisor = 45;
        } else {
            // Reached only when the cap brings the size back under 45: with 89 taxa at level 10, x
            // is 45.5 but h is 44.5.
            ssminsize = rounded(m);
            divisor = m;
        }
    }
    // Two percent of 500 taxa is 10, so the value does not jump where the rule changes.
    ss_large_globaltbr = taxa >= 500 ? rounded(2 * taxa / 100) : 10;
    xmul_fuserounds = level > 3 ? static_cast<int>(level) : 3;
    xmul_drift = 0;
    if (level > 2) xmul_drift = 4;
    // Drifting rises steeply from here: 4 iterations at level 5.5, 12 at level 6 and 36 at level
    // 10.
    if (level > 5.5) xmul_drift = rounded((level - 4) * 6);
    ssgrowfactor = 75;
    xmul_xmix = 1;
    xmul_autoconst = 1;
    xmul_ratchet = 0;
    // The divisor is 0 when there are no taxa; the test avoids dividing by it.
    ssglobaltbr = divisor > 0 ? rounded(0.75 * taxa / divisor) : 0;
    ssmaxsubfactor = static_cast<int>(100 - 100 * level / (level + 2));
    xmul_replications = static_cast<int>(level + 4);
}

void read_search_level() {
    // Asking for a digit first also rules out a negative level, so only the upper end needs a
    // check below.
    if (!std::isdigit(peek_nonblank())) error_exit("Give search level");
    const double level = read_float_arg();
    if (level > 10) error_printf("Can't set search level to %.2f (level must be 0-10)", level);
    int taxa;
    // A second number stands for the number of taxa and allows a level to be set before data are
    // read. Without it the count comes from the data: the packed taxa during a search, otherwise
    // nt.
    if (std::isdigit(peek_nonblank())) {
        taxa = read_int_arg();
    } else {
        require_data("setting level without specifying taxon number");
        taxa = doing_a_search && trees_are_packed ? ntax : nt;
    }
    set_search_level(level, taxa);
}

void adjust_search_level(int changes, int checks, int scale_replications) {
    // Nothing moves while changes is above half of checks and not above checks. With 10 checks, 6
    // to 10 changes leave the settings alone, 5 or fewer lower them and 11 or more raise them.
    if (checks / 2 < changes && changes <= checks) return;
    double r = checks ? static_cast<double>(changes) / checks : 1.0;
    const bool lower = r < 1;
    // Lowering starts at a ratio of one half or less, so it always ends up as 0.75. Raising is
    // gradual: 11 changes in 10 checks give 1.1, and 13 or more give 1.25.
    r = std::clamp(r, 0.75, 1.25);
    int smallest = ssminsize, largest = ssmaxsize;
    if (xmul_chklevel_up) {
        if (lower)
            curlevel -= level_change_val;
        else if (r > 1)
            curlevel += level_change_val;
        curlevel = std::clamp(curlevel, 0.0, 10.0);
        // All derived settings are computed afresh from the new level, which discards values the
        // user had set one by one. The sizes are then copied for the report below.
        set_search_level(curlevel, ntax);
        smallest = ssminsize;
        largest = ssmaxsize;
    } else {
        // The inverse ratio moves ssmaxsubfactor against the sector size: at r = 0.75 a largest
        // size of 80 drops to 60 while a factor of 28 rises to 37.
        const double a = 1 / r;
        const double h = ntax / 2.0;
        largest = static_cast<int>(std::min(h, std::max<double>(ssminsize, ssmaxsize * r)));
        // Half the taxa may be less than the present minimum, so the minimum follows the maximum
        // down.
        smallest = std::min(ssminsize, largest);
        ssminsize = smallest;
        ssmaxsize = largest;
        ssmaxsubfactor = std::clamp(static_cast<int>(ssmaxsubfactor * a), 5, 95);
        ssglobaltbr = smallest > 0 ? rounded(0.75 * ntax / smallest) : 0;
        ss_large_globaltbr = ntax >= 500 ? rounded(2.0 * ntax / 100) : 10;
        if (scale_replications)
            xmul_replications =
                xmul_replications <= 3 ? 4 : std::min(12, static_cast<int>(xmul_replications * r));
        xmul_fuserounds = std::clamp(static_cast<int>(xmul_fuserounds * r), 4, 10);
        // One is added before raising, since 0 times any ratio would stay 0: drift goes from 0 to
        // 1 at r = 1.25. Lowering takes 4 to 3.
        xmul_drift =
            r > 1 ? static_cast<int>((xmul_drift + 1) * r) : static_cast<int>(xmul_drift * r);
        ssgrowfactor = 75;
        xmul_autoconst = xmul_css = xmul_xmix = 1;
        if (!xmul_rss && !xmul_xss) xmul_rss = 1;
    }
    if (!xmul_verbose) return;
    print_strings(lower ? "\n\n   De" : "\n\n   In");
    print_formatted("creasing search level (%s) ", elapsed_hms());
    if (xmul_chklevel_up) print_formatted("to %.2f", curlevel);
    print_newline();
    print_formatted("   Using %i initial replications\n   ", xmul_replications);
    print_formatted("Random sectors of sizes %i-%i (with factor %i)\n   ", smallest, largest,
                    100 - ssmaxsubfactor);
    if (xmul_drift)
        print_formatted("Doing %i rounds of drifting\n   ", xmul_drift);
    else
        print_strings("No tree-drifting\n   ");
    print_formatted("%i rounds of fusing\n", xmul_fuserounds);
    print_newline();
}

void set_search_defaults_for_ntax() {
    const int shift = nt / 8;
    // One eighth of the taxa, with 20 used when that is under 10 and 200 as the upper limit: 40
    // taxa give 20, 800 give 100 and 2000 give 200.
    dftshift = ratshift = shift < 10 ? 20 : std::min(shift, 200);
    set_search_level(1.5, nt);
    xmul_target = xmul_giveup = -1.0;
}

// xmult [; | : options | = options | / options] ;
void cmd_xmult() {
    // The taxa left out of the consensus, the coordination of tasks and the user's sector
    // instructions hold for the command that gives them.
    contaxex = nullptr;
    // These resets must come before the options are parsed, because "pcoord" and the taxon list
    // set their values again for this command.
    use_user_ss_insts = 0;
    is_coord_xmult = 0;
    const int c = peek_nonblank();
    if (c == ';') {
        run_xmult_search();
        return;
    }
    if (c != ':' && c != '=' && c != '/') error_printf("Wrong search argument: %c", c);
    read_nonblank();
    // An introducing character followed directly by ";" asks for the settings report and changes
    // nothing.
    if (peek_nonblank() == ';') {
        report_xmult_settings();
        no_time_report();
        return;
    }
    const int options = parse_xmult_options();
    // With ":" the options are stored for a later "xmult;" and no search starts.
    if (c == ':' || options == 0) {
        no_time_report();
        return;
    }
    run_xmult_search();
}

}  // namespace zem
