// The "lmark" command: its option words in their fixed order of comparison, the settings they
// change, the tolerance margins of "errmargin", and the listing of all settings. Reports and
// editing operations of other files are reached from here.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/pool.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

// Reads the words after "lmark" one by one, looks each up in an ordered table and runs the
// matching case, which changes a setting, prints a report or hands over to an operation defined
// elsewhere. Settings live in globals that the optimizer and the searches read directly. Where a
// changed value would make prepared data stale, the case unlocks the tags of that data, and it
// does so only when the value really differs. Error margins are parsed by a small group of
// functions that fill two parallel arrays and a stage count. The listing prints the same globals
// and follows the optimizer's own precedence between term points, skipping, shaking and nesting.
int landsanklookahead = 0, sample_configs = 0, land_slower_wagner = 0;
// A zero in either of these turns the incremental recalculation off; both the option and the
// listing test the pair together.
int max_refermat_depth = 5, max_refermat_iters = 2;
// Margins are held as fractions and typed or shown as percentages: 0.15 here is 15%. With no
// stages this single value covers the entire swapping phase.
double plandsch_errmarg = 0.15;
// Runs parallel to late_plandsch_errmarg: margin i applies from swap percentage
// late_plandsch_errmarg[i] up to the next entry, and the last one up to completion. The initial
// values mean no margin up to 15% of swapping, 5% from 15 to 66, and 15% from 66 on.
double stage_plandsch_errmarg[5] = {0.05, 0.15, 0, 0, 0};
int late_plandsch_errmarg[5] = {15, 66, 0, 0, 0};
// Number of entries in use in the two arrays above, 0 to 5. Zero means that no stages apply, so
// readers must test it before they index with n - 1.
int numstages_plandsch_errmarg = 2;
// Hundredths of a standard deviation, with the sign as a mode: positive takes the larger of the
// last margin and the observed error, negative the smaller, 0 uses the margin alone.
int dyno_errmarg = 0;
int report_curlanderrors = 0;

namespace {

// ORDER lmark_options: the order decides what an abbreviation selects.
enum lmark_opt {
    // The values index lmark_words, so a new option needs its word at the same position there, and
    // a place in the order where it does not capture an abbreviation that now selects a later
    // word.
    LO_DIMS,
    LO_OPTIONS,
    LO_CELLS,
    LO_SHAKE,
    LO_SHOWHTUS,
    LO_NOSHOWHTUS,
    LO_VOLUME,
    LO_NOVOLUME,
    LO_INSCALE,
    LO_NOINSCALE,
    LO_WTS,
    LO_FACTORS,
    LO_XTHREADS,
    LO_NOXTHREADS,
    LO_THREADS,
    LO_SHRINK,
    LO_NOSHRINK,
    LO_SKIP,
    LO_NOSKIP,
    LO_LIST,
    LO_RESCALE,
    LO_USMIN,
    LO_TILT,
    LO_ROTATION,
    LO_LINES,
    LO_CONNECT,
    LO_AMBIG,
    LO_NEST,
    LO_ITERATE,
    LO_NOITERATE,
    LO_LOOKAHEAD,
    LO_NOLOOKAHEAD,
    LO_REFINE,
    LO_ERRMARGIN,
    LO_QUICKWAG,
    LO_NOQUICKWAG,
    LO_MAP,
    LO_LSCORES,
    LO_MAXITERS,
    LO_MAXPREC,
    LO_MULTIMAP,
    LO_NUMLANDS,
    LO_LOWMEM,
    LO_NOLOWMEM,
    LO_SWAP,
    LO_PRECISION,
    LO_CONFSAMPLE,
    LO_NOCONFSAMPLE,
    LO_TERMPOINTS,
    LO_NOTERMPOINTS,
    LO_COUNT
};
// Must follow lmark_opt entry by entry. The assertion below compares the counts only, so two
// swapped words would still compile and run each other's case.
const char* const lmark_words[] = {
    "dims",       "options",     "cells",    "shake",     "showhtus",   "noshowhtus",
    "volume",     "novolume",    "inscale",  "noinscale", "wts",        "factors",
    "xthreads",   "noxthreads",  "threads",  "shrink",    "noshrink",   "skip",
    "noskip",     "list",        "rescale",  "usmin",     "tilt",       "rotation",
    "lines",      "connect",     "ambig",    "nest",      "iterate",    "noiterate",
    "lookahead",  "nolookahead", "refine",   "errmargin", "quickwag",   "noquickwag",
    "map",        "lscores",     "maxiters", "maxprec",   "multimap",   "numlands",
    "lowmem",     "nolowmem",    "swap",     "precision", "confsample", "noconfsample",
    "termpoints", "notermpoints"};
static_assert(sizeof lmark_words / sizeof lmark_words[0] == LO_COUNT, "ORDER lmark_options");

// The prepared optimization data and the search packing are rebuilt after a real change.
void lmark_discard(bool changed) {
    // Both tags are released together, because settings that come through here affect the prepared
    // data as well as the search packing. Repeating a setting with its present value costs no
    // rebuild.
    if (!changed) return;
    ram_unlock(&opttag);
    ram_unlock(&schtag);
}

// The comparison has to come before the store; afterwards the old value is gone and the data built
// with it would stay in use.
void lmark_set_flag(int& flag, int value) {
    bool changed = flag != value;
    flag = value;
    lmark_discard(changed);
}

void lmark_line(const char* text) {
    print_strings(text);
    print_newline();
}

// Gives the index of the first word that matches, or -1. match_option returns zero for a match,
// hence the negation. Where an abbreviation fits several words the earliest wins: if "s" is
// accepted as one, it selects "shake" and not "showhtus", "shrink", "skip" or "swap".
int lmark_find_option(const char* word) {
    for (int i = 0; i < LO_COUNT; ++i)
        if (!match_option(word, lmark_words[i])) return i;
    return -1;
}

// The stages of the tolerance margin, as "errmargin" shows them.
void lmark_show_errmargin() {
    int n = numstages_plandsch_errmarg;
    // Without stages there is one margin for the whole phase, and the code below, which reads
    // entry n - 1, must not be reached.
    if (!n) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "Error margin for landmark searches: %.2f",
                      plandsch_errmarg * 100);
        print_strings(aprinbuf, "% ", " (for entire swapping phase)\n");
        return;
    }
    // Margins are required to increase, so the last stage is also the maximum that is announced
    // here.
    std::snprintf(aprinbuf, sizeof aprinbuf, "Error margin for landmark searches: %.2f",
                  stage_plandsch_errmarg[n - 1] * 100);
    print_strings(aprinbuf, "% ");
    // The stretch before the first percentage has no entry in the arrays; its margin is the
    // literal 0.00. The buffer is reused for each piece, so each must be printed before the next
    // is formatted.
    std::snprintf(aprinbuf, sizeof aprinbuf, "maximum.\nError stages:\n      - 0.00 for 0 to %i",
                  late_plandsch_errmarg[0]);
    print_strings(aprinbuf, "% of swapping");
    // Prints the stages that have an end. With the initial values it runs once and gives "5.00
    // from 15 to 66"; the last stage has no upper percentage and is handled after the loop.
    for (int i = 0; i < n - 1; ++i) {
        std::snprintf(aprinbuf, sizeof aprinbuf, ",\n      - %.2f from %i to %i",
                      stage_plandsch_errmarg[i] * 100, late_plandsch_errmarg[i],
                      late_plandsch_errmarg[i + 1]);
        print_strings(aprinbuf, "%");
    }
    double m = stage_plandsch_errmarg[n - 1] * 100;
    int from = late_plandsch_errmarg[n - 1];
    // The observed error concerns the last stage alone. The magnitude of dyno_errmarg divided by
    // 100 gives back the number typed: -250 shows as "smallest" with 2.50 stdd.
    if (!dyno_errmarg)
        std::snprintf(aprinbuf, sizeof aprinbuf, ",\n      - %.2f from %i", m, from);
    else
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      ",\n      - the %s of %.2f or the observed error\n        (mean+%.2f "
                      "stdd), from %i",
                      dyno_errmarg > 0 ? "largest" : "smallest", m, std::abs(dyno_errmarg) / 100.0,
                      from);
    print_strings(aprinbuf, "% to completion");
    print_newline();
}

// Stores one margin, given as a percentage, as the next stage and advances the caller's counter.
// The global count and the overall margin are updated with it, so plandsch_errmarg ends up equal
// to the margin appended last.
void lmark_append_stage(int& n, double a) {
    // The arrays have five entries, so the check must precede the store. The stage count is
    // cleared before the error, which leaves the settings without a half-entered list.
    if (n >= 5) {
        numstages_plandsch_errmarg = 0;
        error_exit("Can't specify more than 5 stages!");
    }
    stage_plandsch_errmarg[n++] = a / 100;
    numstages_plandsch_errmarg = n;
    plandsch_errmarg = a / 100;
}

// Reads the swap percentages that follow the slash, such as "15-66", into late_plandsch_errmarg.
// The argument is the number of margins already stored. The count restarts from zero and is raised
// after each accepted value, so it covers only entries that have been checked.
void lmark_read_percentages(int margins) {
    numstages_plandsch_errmarg = 0;
    int p = read_int_arg();
    if (p < 0 || p > 100) error_exit("Swap percentage must be 0-100");
    int n = 0;
    late_plandsch_errmarg[n++] = p;
    numstages_plandsch_errmarg = n;
    while (peek_nonblank() == '-') {
        read_nonblank();
        int q = read_int_arg();
        if (q < 0) error_exit("The dash must be followed by swap percentage (0-100)");
        // This also bounds the array index: the margins passed in are at most five, so n stays
        // below five at the store.
        if (n >= margins) error_exit("Cannot specify more swap percentages than error margins");
        // Strict increase keeps each stage from being empty. p holds the previous percentage, so
        // "15-15" and "66-15" are both refused.
        if (q <= p) error_exit("Swap percentages must be increasing");
        if (q > 100) error_exit("Swap percentage must be 0-100");
        late_plandsch_errmarg[n++] = q;
        numstages_plandsch_errmarg = n;
        p = q;
    }
}

// Handles three forms: a sign switches the reporting of precision, a number starts a new margin
// definition, and anything else just shows the present state. For "5-15/15-66" the dash stores 5
// and reads 15, the slash stores 15 and passes 2 as the number of margins, and the percentages 15
// and 66 complete the two stages.
void lmark_errmargin() {
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        read_nonblank();
        report_curlanderrors = c == '+';
        print_strings(c == '+' ? "Searches " : "Searches do not ",
                      "report precision of landmark approximations\n");
        return;
    }
    // The character is only peeked at, so a number is still whole for read_float_arg, and a
    // following option word or semicolon is left for the option loop.
    if (!std::isdigit(c) && c != '.') {
        lmark_show_errmargin();
        return;
    }
    double a = read_float_arg();
    if (a > 100) error_exit("Percentage error margin must be 0-100");
    // A new definition starts clean. Stages or a deviation rule left from an earlier command would
    // otherwise be combined with the new margin.
    numstages_plandsch_errmarg = 0;
    dyno_errmarg = 0;
    plandsch_errmarg = a / 100;
    // Counts the stages stored so far. The variable a holds a margin that has been read but not
    // yet stored, since what follows it decides how it is used; a plain "5" stores no stage and
    // stays a single margin.
    int n = 0;
    for (;;) {
        int next = peek_nonblank();
        if (next == '-') {
            read_nonblank();
            lmark_append_stage(n, a);
            int d = peek_nonblank();
            if (!std::isdigit(d) && d != '.')
                error_exit("The dash must be followed by an error margin (0-100)");
            double b = read_float_arg();
            // Compared with the margin just stored, so equal neighbours are refused as well as
            // falling ones.
            if (b <= a) error_exit("Stages of error margin must be increasing");
            if (b > 100) error_exit("Percentage error margin must be 0-100");
            a = b;
            continue;
        }
        if (next == '/') {
            read_nonblank();
            lmark_append_stage(n, a);
            // The stage must be appended before this call, so that n counts it; the percentages
            // may not outnumber the margins.
            lmark_read_percentages(n);
            break;
        }
        if (next == '<' || next == '>') {
            read_nonblank();
            lmark_append_stage(n, a);
            double sd = read_float_arg();
            if (sd < 0) error_exit("Expected number of standard-deviations to add to mean");
            // Rounded to the nearest hundredth: 2.5 becomes 250. The sign is applied after the
            // rounding, because adding 0.5 to a negative number would shift it the wrong way.
            dyno_errmarg = static_cast<int>(sd * 100 + 0.5);
            if (next == '<') dyno_errmarg = -dyno_errmarg;
            int after = read_nonblank();
            // The end of the command stays to end it: the option loop must not read on into
            // the next command.
            if (after == ';') ungtch();
            // An active deviation rule belongs to the last stage, so it needs a percentage at
            // which that stage starts. A value that rounds to 0 leaves the rule off and may end
            // without a slash.
            if (dyno_errmarg && after != '/') {
                numstages_plandsch_errmarg = 0;
                error_exit("Expected slash (\"/\") after number of standard deviations to add "
                           "to mean");
            }
            if (after == '/') lmark_read_percentages(n);
            break;
        }
        break;
    }
    lmark_show_errmargin();
}

// Reads a depth, optionally followed by "x" and an iteration count, as in "5x2". A negative depth
// becomes 0, which disables the recalculation, while a negative iteration count becomes 1. Without
// the "x" the earlier count is kept. Nothing prepared is discarded here.
void lmark_refine() {
    int d = read_int_arg();
    max_refermat_depth = d < 0 ? 0 : d;
    if (peek_nonblank() == 'x') {
        read_nonblank();
        int r = read_int_arg();
        max_refermat_iters = r < 0 ? 1 : r;
    }
    if (!max_refermat_depth || !max_refermat_iters) {
        print_strings("Not doing fermat incremental recalculations\n");
        return;
    }
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "Max. depth for fermat incremental recalculations is %i, up to %i iterations\n",
                  max_refermat_depth, max_refermat_iters);
    print_strings(aprinbuf);
}

// Switches terminal points as candidate positions. After turning them on, a sign may follow: "-"
// uses them without the grid, "+" adds them to the grid, and with no sign the earlier choice
// stays.
void lmark_termpoints(bool on) {
    lmark_set_flag(add_termpoints, on ? 1 : 0);
    if (!on) {
        // The terms-only mode makes sense only while term points are in use, so it is cleared
        // along with them.
        use_terms_only = 0;
        print_strings("Not a", "dding terminal points to initial grid");
        print_newline();
        return;
    }
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        read_nonblank();
        lmark_set_flag(use_terms_only, c == '-' ? 1 : 0);
    }
    lmark_line(use_terms_only ? "Using term points only"
                              : "Using term points in addition to grid points");
}

// Consumes the signed tokens after "lines" without using them. For "+12-3;" it takes two tokens
// and leaves the semicolon, which the option loop needs to see the end of the command.
void lmark_skip_lines_tokens() {
    for (;;) {
        int c = peek_nonblank();
        if (c != '+' && c != '-') return;
        read_nonblank();
        for (c = gtch(); c > 32 && c != ';' && c != '+' && c != '-'; c = gtch()) {
        }
        // The character that stopped the scan may be the sign of the next token or the final
        // semicolon, so it goes back to the input.
        ungtch();
    }
}

// Runs one option whose index came from lmark_find_option. Each case must consume exactly its own
// arguments, since the caller reads whatever comes next as another option word. Numeric cases
// ignore values outside their range and then print the setting in force, so the message also
// serves as a query.
void lmark_option(int opt) {
    char buf[160];
    switch (opt) {
    case LO_OPTIONS:
        lm_show_options();
        break;
    case LO_CELLS: {
        int n = read_int_arg();
        if (n > 2) {
            // Evaluated before landcells is overwritten. The range check comes next, so a refused
            // value leaves both the setting and the prepared data untouched.
            bool changed = n != landcells;
            // Cell indices of the skipping pass are kept in bytes.
            if (n > 256) error_exit("Cells per axis must be 256 or fewer");
            landcells = n;
            lmark_discard(changed);
        }
        // The number of intervals between grid lines, which the optimizer divides the coordinate
        // range by: 6 cells per axis give 5 steps. It must follow each change of landcells.
        divcells = landcells - 1;
        std::snprintf(buf, sizeof buf,
                      "Initially approximmating landmark positions with a %ix%i grid", landcells,
                      landcells);
        lmark_line(buf);
        break;
    }
    case LO_SHAKE: {
        int n = read_int_arg();
        if (n >= 0) shake_grid = n;
        std::snprintf(buf, sizeof buf, "Shaking grid %i times", shake_grid);
        lmark_line(buf);
        break;
    }
    case LO_SHOWHTUS:
    case LO_NOSHOWHTUS: {
        // The number is read for both words and stored only if it is not negative.
        int n = read_int_arg();
        if (n >= 0) nodito = n;
        show_htus = opt == LO_SHOWHTUS;
        break;
    }
    case LO_VOLUME:
    case LO_NOVOLUME:
        // Accepted without effect, so that commands containing these words still run.
        break;
    case LO_INSCALE:
    case LO_NOINSCALE:
        lmark_set_flag(rescale_big, opt == LO_INSCALE);
        print_strings(rescale_big ? "R" : "Not r", "escaling moves within each landmark character");
        print_newline();
        break;
    case LO_XTHREADS:
        lmark_xthreads();
        break;
    case LO_NOXTHREADS:
        lmark_noxthreads();
        break;
    case LO_THREADS:
        lmark_threads();
        break;
    case LO_SHRINK:
    case LO_NOSHRINK:
        lmark_set_flag(shrink_frame, opt == LO_SHRINK);
        print_strings(shrink_frame ? "S" : "Not s",
                      "hrinking frame when approximmating landmark positions");
        print_newline();
        break;
    case LO_SKIP:
    case LO_NOSKIP:
        lmark_set_flag(skip_sankoff_cells, opt == LO_SKIP);
        print_strings(skip_sankoff_cells ? "S" : "Not s",
                      "kipping cells when approximmating landmark positions");
        print_newline();
        break;
    case LO_TILT:
    case LO_ROTATION:
        // The angle is read and dropped; left in the input, it would be taken for the next option
        // word.
        read_int_arg();
        break;
    case LO_LINES:
        lmark_skip_lines_tokens();
        break;
    case LO_NEST: {
        int n = read_int_arg();
        if (n >= 0) {
            numsankiters = n;
            int c = peek_nonblank();
            // The window is optional and is recognized by a leading digit. A value of 0 is not
            // stored, which keeps the window positive.
            if (std::isdigit(c)) {
                double w = read_float_arg();
                if (w > 0) sankiters_window = w;
            }
        }
        std::snprintf(buf, sizeof buf, "Nesting sankoff %i times (window: %.4f cells)",
                      numsankiters, sankiters_window);
        lmark_line(buf);
        break;
    }
    case LO_ITERATE:
    case LO_NOITERATE:
        iterate_landmarks = opt == LO_ITERATE;
        print_strings(iterate_landmarks ? "U" : "Not u",
                      "sing iterative-pass for landmark optimization");
        print_newline();
        break;
    case LO_LOOKAHEAD:
    case LO_NOLOOKAHEAD: {
        int v = opt == LO_LOOKAHEAD;
        // Only the search packing is released here; the prepared optimization data stays valid
        // under this setting.
        if (v != landsanklookahead) ram_unlock(&schtag);
        landsanklookahead = v;
        break;
    }
    case LO_REFINE:
        lmark_refine();
        break;
    case LO_ERRMARGIN:
        lmark_errmargin();
        break;
    case LO_QUICKWAG:
    case LO_NOQUICKWAG:
        land_slower_wagner = opt == LO_NOQUICKWAG;
        print_strings(land_slower_wagner ? "Building slower (=more" : "Building faster (=less",
                      " accurate) wagner trees\n");
        break;
    case LO_MAXITERS: {
        int n = read_int_arg();
        if (n > 0) {
            maxiters = n;
            int c = peek_nonblank();
            // The cut is optional too, and here a leading point is accepted, so ".001" can be
            // typed without a zero.
            if (std::isdigit(c) || c == '.') itercut = read_float_arg();
        }
        std::snprintf(buf, sizeof buf, "Maximum iterations for landmarks is %i (cut %.12f)",
                      maxiters, itercut);
        lmark_line(buf);
        break;
    }
    case LO_MAXPREC: {
        double x = read_float_arg();
        // Zero is a valid value: it disables the test for a small range in lm_optimize_point,
        // which runs only for values above zero.
        if (x >= 0) min_coord_shif = x;
        std::snprintf(buf, sizeof buf, "Maximum precision for individual landmarks is %.8f",
                      min_coord_shif);
        lmark_line(buf);
        break;
    }
    case LO_LOWMEM:
    case LO_NOLOWMEM: {
        int v = opt == LO_LOWMEM;
        bool changed = v != use_low_mem_opt;
        use_low_mem_opt = v;
        print_strings(v ? "U" : "Not u", "sing low-memory algorithms");
        print_newline();
        lmark_discard(changed);
        break;
    }
    case LO_SWAP: {
        // The two reads are separate initializers and therefore run left to right, so a is the
        // first letter typed.
        int a = read_nonblank(), b = read_nonblank();
        auto axis = [](int c) { return c == 'x' || c == 'y' || c == 'z'; };
        if (!axis(a) || !axis(b)) error_exit("Swap must be a pair of X, Y, or Z");
        lm_swap_axes(a, b);
        break;
    }
    case LO_DIMS:
        lm_dims_of();
        break;
    case LO_LIST:
        lm_list_dims();
        break;
    case LO_NUMLANDS:
        lm_numlands();
        break;
    case LO_PRECISION:
        lm_show_precision();
        break;
    case LO_MAP:
        lm_map();
        break;
    case LO_MULTIMAP:
        lm_multimap();
        break;
    case LO_LSCORES:
        lm_lscores();
        break;
    case LO_CONNECT:
        lm_connect();
        break;
    case LO_AMBIG:
        lm_ambig();
        break;
    case LO_WTS:
        lm_wts();
        break;
    case LO_FACTORS:
        lm_factors();
        break;
    case LO_RESCALE:
        lm_rescale();
        break;
    case LO_USMIN:
        lm_usmin();
        break;
    case LO_CONFSAMPLE:
    case LO_NOCONFSAMPLE:
        // Changes how resampling treats the points, not the prepared data, so no tag is released.
        sample_configs = opt == LO_CONFSAMPLE;
        print_strings("Considering ",
                      sample_configs ? "whole configurations" : "individual landmarks",
                      " for resampling and relative supports\n");
        break;
    case LO_TERMPOINTS:
    case LO_NOTERMPOINTS:
        lmark_termpoints(opt == LO_TERMPOINTS);
        break;
    default:
        break;
    }
}

}  // namespace

void lm_show_options() {
    char buf[256];
    print_newline();
    print_strings("   Settings for landmark optimization: ");
    print_newline();
    // Grid, shaking and nesting lines are left out in this mode, in step with lm_optimize_point,
    // which sets both counts to zero when only term points are used.
    bool terms_only = add_termpoints && use_terms_only;
    if (terms_only) {
        print_strings("      Using term points only (no grid) for optimization\n");
    } else {
        std::snprintf(buf, sizeof buf,
                      "      Initially approximmating landmark positions with a %ix%i grid",
                      landcells, landcells);
        lmark_line(buf);
        // The listing changes state here: a terms-only flag without term points is cleared, so
        // later optimizations see the pair as it is shown.
        if (!add_termpoints) use_terms_only = 0;
        print_strings(add_termpoints ? "      A" : "      Not a",
                      "dding terminal points to initial grid");
        print_newline();
        print_strings(shrink_frame ? "      S" : "      Not s",
                      "hrinking frame when approximmating landmark positions");
        print_newline();
        // Skipping is reported only while term points are off, because the optimizer gives term
        // points precedence and does not skip cells with them.
        print_strings(!add_termpoints && skip_sankoff_cells ? "      S" : "      Not s",
                      "kipping cells when approximmating landmark positions");
        print_newline();
        if (shake_grid) {
            std::snprintf(buf, sizeof buf, "      Shaking grid %i times", shake_grid);
            lmark_line(buf);
        } else {
            lmark_line("      Not shaking grid");
        }
        if (numsankiters) {
            std::snprintf(buf, sizeof buf, "      Nesting sankoff %i times (window: %.4f cells)",
                          numsankiters, sankiters_window);
            lmark_line(buf);
        } else {
            lmark_line("      Not nesting sankoff grid");
        }
    }
    if (iterate_landmarks) {
        std::snprintf(buf, sizeof buf, "      Using iterative-pass (max. iters. %i, cut %.8f)",
                      maxiters, itercut);
        lmark_line(buf);
    } else {
        lmark_line("      Not using iterative-pass");
    }
    int n = numstages_plandsch_errmarg;
    std::snprintf(buf, sizeof buf,
                  "\n   Settings for searches:\n      Using a tolerance margin of %.2f",
                  plandsch_errmarg * 100);
    print_strings(buf, "% ");
    if (!n) {
        print_strings(" (for entire swapping phase)\n");
    } else {
        std::snprintf(buf, sizeof buf,
                      " maximum.\n      Error stages:\n           - 0.00 for 0 to %i",
                      late_plandsch_errmarg[0]);
        print_strings(buf, "% of swapping");
        for (int i = 0; i < n - 1; ++i) {
            // The percent signs are doubled here since they pass through the format, unlike in
            // lmark_show_errmargin, which prints them as separate strings.
            std::snprintf(buf, sizeof buf, ",\n           - %.2f from %i%% to %i%%",
                          stage_plandsch_errmarg[i] * 100, late_plandsch_errmarg[i],
                          late_plandsch_errmarg[i + 1]);
            print_strings(buf);
        }
        double m = stage_plandsch_errmarg[n - 1] * 100;
        int from = late_plandsch_errmarg[n - 1];
        if (!dyno_errmarg)
            std::snprintf(buf, sizeof buf, ",\n           - %.2f from %i%% to completion", m, from);
        else
            std::snprintf(buf, sizeof buf,
                          ",\n           - the %s of %.2f or the observed error\n             "
                          "(mean+%.2f stdd), from %i%% to completion",
                          dyno_errmarg > 0 ? "largest" : "smallest", m,
                          std::abs(dyno_errmarg) / 100.0, from);
        print_strings(buf);
        print_newline();
    }
    bool refine = max_refermat_depth > 0 && max_refermat_iters > 0;
    print_strings("      ", refine ? "R" : "Not r",
                  "efining first guess with incremental fermat recalculation");
    if (refine) {
        std::snprintf(buf, sizeof buf,
                      ", %i nodes\n      from point of reinsertion, with up to %i iterations",
                      max_refermat_depth, max_refermat_iters);
        print_strings(buf);
    }
    print_newline();
    if (land_slower_wagner) {
        print_strings("      Recalculating point positions at each iteration in Wagner trees\n");
        print_newline();
    }
    if (min_coord_shif != 0) {
        std::snprintf(buf, sizeof buf, "   Ignoring landmarks for which range is within %.6f\n",
                      min_coord_shif);
        print_strings(buf);
    }
    print_strings("   To calculate total score, ",
                  rescale_big ? "rescaling moves within each landmark character"
                              : "all landmarks within a character equally weighted");
    print_newline();
    print_strings("   For resampling and support, ",
                  sample_configs ? "using entire configurations" : "using individual landmarks");
    print_newline();
    int threads = user_land_threads;
    // A negative threads_to_use overrides the user's number, and the test below then reports a
    // single CPU.
    if (threads_to_use < 0) threads = threads_to_use;
    if (threads > 1) {
        std::snprintf(buf, sizeof buf, "   Using %i CPUs for tree searches", threads);
        print_strings(buf);
        if (use_permanent_threads) {
            print_strings("; threads are always up\n");
            print_newline();
            // This branch has already printed its own line ends; falling through would add two
            // more.
            return;
        }
    } else {
        print_strings("   Using a single CPU for tree searches");
    }
    print_newlines(2);
}

// lmark [option ...] ;   landmark settings and reports
void cmd_lmark() {
    // Without landmark characters the one accepted option is "maxpoints", which sets a limit that
    // does not need data. Everything else ends in the error below.
    if (!landnc) {
        int len = read_name();
        if (len && !match_option(cmdname, "maxpoints")) {
            int n = read_int_arg();
            if (n < 1) error_exit("Give maximum number of points per configuration");
            MAXTMPUNKTS = n;
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Allowing up to %i points per landmark configuration\n", n);
            print_strings(aprinbuf);
            return;
        }
        error_exit("No landmark characters in matrix");
    }
    // Remembers whether an option word was read. A bare "lmark ;" falls through to the map, while
    // a command with options does not add one.
    bool any = false;
    for (;;) {
        if (peek_nonblank() == ';') break;
        if (!read_name()) break;
        any = true;
        char word[64];
        // The word is copied because cmdname is shared by the name reader, and an option that
        // reads names of its own could overwrite it. Longer words are cut to 63 characters.
        std::snprintf(word, sizeof word, "%s", cmdname);
        int opt = lmark_find_option(word);
        if (opt < 0) error_exit("Unrecognized landmark option:", word);
        lmark_option(opt);
    }
    if (!any) lm_map();
}

}  // namespace zem
