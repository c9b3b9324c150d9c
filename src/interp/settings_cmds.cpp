// The general settings commands: switches of program-wide settings, the random seed, the
// working directory and the number of trees kept, plus a few small shared routines. They only
// set variables and report; none of them touches the data set.
#include "interp/settings_cmds.h"
#include "interp/interp_rows.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "search/wagner_seed_state.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zem {

// The switch for settings held in a full int: "=" on, "-" off, "/" toggles (0 becomes 1,
// anything else 0); any other character stays unread.
static void read_int_switch(int* flag, const char* label) {
    int c = read_nonblank();
    if (c == '=')
        *flag = 1;
    else if (c == '-')
        *flag = 0;
    else if (c == '/')
        *flag = *flag == 0 ? 1 : 0;
    else
        ungtch();
    if (report_status) print_message(label, *flag ? "is ON" : "is OFF");
    no_time_report();
}

// absincl [=|-|/] ;
void cmd_absincl() {
    int c = read_nonblank();
    if (c == '=')
        send_to_base = 1;
    else if (c == '-')
        send_to_base = 0;
    else if (c == '/')
        send_to_base = send_to_base == 0 ? 1 : 0;
    else
        ungtch();
    no_time_report();
    print_message(send_to_base ? "Taxa ommitted from 'tread' placed at tree base"
                               : "Taxa ommitted from 'tread' excluded from tree");
}

// beep [=|-|/] ;
void cmd_beep() { read_switch(&mybeep, "Beep"); }

// warn [=|-|/] ;
void cmd_warn() { read_switch(&warning, "Warning"); }

// echo [=|-|/|[|]] ;   "[" and "]" copy the prompt and typed lines into the log, or stop
void cmd_echo() {
    int c = peek_nonblank();
    if (c == '[' || c == ']') {
        read_nonblank();
        superecho = c == '[';
        return;
    }
    read_switch(&myecho, "Echo");
}

// watch [=|-|/|*|[ [!]|] [!]] ;
void cmd_watch() {
    int c = peek_nonblank();
    if (c == '[' || c == ']') {
        read_nonblank();
        measure_RAM = c == '[';
        print_strings(measure_RAM ? "M" : "Not m", "easuring RAM used for each command", " \n");
        if (next_is_char('!')) {
            ram_restart_peak();
            print_strings("Resetting max. RAM counter to 0", " \n");
        }
        return;
    }
    if (c == '/') {
        read_nonblank();
        char secs[64];
        std::snprintf(secs, sizeof secs, "%.2f", seconds_since(lasttime));
        print_message("Ellapsed time:", secs, "secs.");
        no_time_report();
        return;
    }
    if (c == '*') {
        read_nonblank();
        now_time(&lasttime);
        no_time_report();
        return;
    }
    read_int_switch(&timeit, "Watch");
    timemenus = timeit;
}

// keep [N] ;   keeps the first N trees
void cmd_keep() {
    int n = read_int_arg();
    if (n >= 0 && n < trees_in_mem) trees_in_mem = n;
    print_message(int_to_str(trees_in_mem), "trees in memory");
}

// A name length must leave room for at least one letter and the terminator, and names are
// read through cmdname.
static constexpr int MIN_NAMESIZE = 2;
static constexpr int MAX_NAMESIZE = CMDNAME_SIZE - 1;

// taxname [=|-|/] | + N | ] | [ N | [ ! | : ... | / ... ;
void cmd_taxname() {
    int c = peek_nonblank();
    switch (c) {
    case ':':
        read_nonblank();
        interp_taxonomy_calls.taxonomy_relocate_taxon();
        return;
    case '/':
        interp_dcomp_calls.rename_taxa();
        return;
    case '+': {
        read_nonblank();
        if (datatag) error_exit("Cannot change maximum name length after reading data");
        int n = read_int_arg();
        if (n < 0) error_exit("Must give maximum name lenght");
        if (n < MIN_NAMESIZE || n > MAX_NAMESIZE)
            error_printf("Maximum name length must be from %i to %i", MIN_NAMESIZE, MAX_NAMESIZE);
        Namesize = n;
        return;
    }
    case ']':
        read_nonblank();
        max_namesize_on_output = 0;
        print_message("Not truncating taxon names on output");
        return;
    case '[': {
        read_nonblank();
        int n = read_int_arg();
        if (n < 0) {
            if (!next_is_char('!'))
                error_exit("Must give maximum length of taxon names (output), or \"!\" for "
                           "species only");
            max_namesize_on_output = -1;
            print_message("Truncating taxon names on output to species only (excluding "
                          "quadruple-underscore)");
            return;
        }
        max_namesize_on_output = n;
        if (n == 0)
            print_message("Not truncating taxon names on output");
        else
            print_message("Truncating taxon names on output to", int_to_str(n), "letters");
        return;
    }
    default:
        read_switch(&usetaxnames, "Taxon names");
    }
}

static void report_seed() { print_message("Random seed is", int_to_str(ranseed)); }

// Wraps instead of overflowing when a seed is pushed past the largest int.
static int add_to_seed(int seed, int n) {
    return static_cast<int>(static_cast<unsigned>(seed) + static_cast<unsigned>(n));
}

static void rseed_options() {
    int c = peek_nonblank();
    switch (c) {
    case '+': {
        read_nonblank();
        int n = read_int_arg();
        ranseed = add_to_seed(ranseed, n < 0 ? 1 : n);
        report_seed();
        return;
    }
    case '[':
    case ']':
        read_nonblank();
        xrandom_addseq = c == '[';
        print_message(xrandom_addseq ? "Randomizing insertion sequence in Wagner trees"
                                     : "Using up/down insertion sequence in Wagner trees");
        return;
    case '*':
        read_nonblank();
        seed_random();
        ranseed = std::rand();
        report_seed();
        return;
    case ':':
        read_nonblank();
        interp_search_calls.read_seed_increment();
        report_seed();
        return;
    case '<':
    case '>':
        read_nonblank();
        randomize_outgroup = c == '>';
        print_message(randomize_outgroup ? "Outgroup taxon is also randomized in Wagner trees"
                                         : "Outgroup taxon is always first in Wagner trees");
        report_seed();
        return;
    // A permutation of states is undone by drawing its orders again: before the method of
    // drawing changes, it is undone; one drawn by the method kept stays.
    case '!':
        read_nonblank();
        if (!quick_randomizations) interp_dcomp_calls.xperm_undo();
        quick_randomizations = 1;
        print_message("Using quick approximation for randomizations");
        return;
    case '-':
        read_nonblank();
        if (quick_randomizations) interp_dcomp_calls.xperm_undo();
        quick_randomizations = 0;
        print_message("Using proper (=slower) randomizations");
        return;
    default: {
        int n = read_int_arg();
        if (n >= 0) ranseed = n;
        report_seed();
    }
    }
}

// rseed [N] | + [N] | [ | ] | * | < | > | ! | - ;
void cmd_rseed() {
    no_time_report();
    rseed_options();
    base_landrandseed = ranseed;
}

// cdir [directory] ;
void cmd_cdir() {
    no_time_report();
    // A directory that cannot be entered leaves the working one as it was; the report shows it.
    int failed = read_word() > 0 ? chdir(cmdname) : 0;
    (void)failed;
    char dir[2048];
    if (!getcwd(dir, sizeof dir)) dir[0] = 0;
    print_formatted("Current directory is %s", dir);
    print_newline();
}

void warn_slow_algorithm() {
    warn_user("A slow algorithm will be used (no memory for faster one)");
}

double binomial_coefficient(int k, int n) {
    double product = 1.0, scale = 1.0;
    for (int i = 0; i < k; ++i) {
        product *= static_cast<double>(n - i);
        if (product > 1e10) {
            product /= 1e10;
            scale *= 1e10;
        }
    }
    double factorial = 1.0;
    for (int i = 2; i <= k; ++i) factorial *= static_cast<double>(i);
    double quotient = product / factorial;
    return scale > 1.0 ? quotient * scale : quotient;
}

void note_start_time() { now_time(&lasttime); }

int compare_by_operator(int op, double a, double b, double x) {
    switch (op) {
    case '=':
        return x == a;
    case '<':
        return x < a;
    case '>':
        return x > a;
    case '[':
        return x <= a;
    case ']':
        return x >= a;
    case '(':
        return x >= a && x <= b;
    default:
        return 0;
    }
}

}  // namespace zem
