// The "vodu" command and user weighting functions: switches and concavity, the concavity from
// a weight ratio, the reports of step costs, and the definition of a user function. Reports
// build their tables in scratch; only a stored change of a setting touches the locked tables,
// and it releases them.
#include "weights/vodu_cmd.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "parallel/parallel.h"
#include "search/schsup/search_frame.h"
#include "weights/fit_tables.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

// Reads the forms of the vodu command, told apart by their first character in cmd_vodu, and either
// changes the weighting or reports on it. The handlers share dovodu, doautowt, xdovodu_stat, konk
// and the user function. Stored fit tables do not survive a change of these settings: the handler
// calls release_weighting_locks, which unlocks both tags and clears the pointers into the tables.
// Input is checked before a new value is stored, so a refused concavity or weight list leaves the
// old one in place.
void release_weighting_locks() {
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    // The tables lived under those locks.
    fitf = search_fitf = fitdiff_table = xfitf = xfitdif = nullptr;
}

// Has two separate modes. With need_data it demands the table that exists when data were read
// under implied weighting, refuses auto-weighting, and ignores the other two arguments. Without
// it, with_autowt refuses extended weighting and auto-weighting when both are on, while
// xiw_refuses objects to extended weighting alone, as auto_weighting needs before it switches
// itself on.
void xvodu_check(int need_data, int with_autowt, int xiw_refuses) {
    const char* both = "Sorry, can't use both extended implied weighting and auto-weighted "
                       "optimization";
    if (need_data) {
        if (!userdef_fitf)
            error_exit("To use extended implied weighting, must read the data with implied "
                       "weighting ON");
        if (dovodu && doautowt) error_exit(both);
        return;
    }
    if (with_autowt && xdovodu_stat && doautowt) error_exit(both);
    if (xiw_refuses && xdovodu_stat) error_exit(both);
}

namespace {

bool slave_sector() { return iamslave && slave_running_a_sector; }
// Peeks without consuming. A number written with a leading point, such as .5, does not pass, which
// is why auto_weighting looks for the point itself.
bool next_is_digit() { return std::isdigit(peek_nonblank()) != 0; }
// The flag alone is not enough: the values live in userdef_fitf, which must exist as well.
bool user_function_in_force() { return userdef_weighting_func && userdef_fitf; }

// A concavity from the command input; a change of it releases the locks.
void read_concavity() {
    double k = read_float_arg();
    if (k > 1000) error_exit("Weighting strength must be less than 1000");
    if (k <= 0) error_exit("Weighting strength must be more than 0");
    if (k != konk) release_weighting_locks();
    konk = k;
}

void print_strength() {
    print_formatted("Weighting strength is %.5f%s\n", konk, multik_is_on ? " (reference K)" : "");
}

// "=", "-" or "/": the switch itself, with its status report.
void switch_implied_weighting() {
    unsigned char was = dovodu;
    read_switch(&dovodu, "Implied Weighting");
    if (dovodu != was) release_weighting_locks();
    // Fits are fractions while plain lengths need no decimals, so the number format follows the
    // switch.
    make_precision_format(dovodu ? table_precision : 0);
}

// Implied weighting off takes extended implied weighting and auto-weighting with it.
void clear_dependent_schemes() {
    // Tested before the flags are cleared, since afterwards nothing would show that the tables had
    // depended on them.
    if (xdovodu_stat || doautowt) release_weighting_locks();
    xdovodu_stat = 0;
    doautowt = 0;
}

void report_settings() {
    if (doautowt)
        print_message("Auto-weighted optimization is ON");
    else
        print_message(dovodu ? "Implied weighting is ON" : "Implied weighting is OFF");
    // Shown as disabled when userdef_fitf is missing, the same condition under which xvodu_check
    // refuses extended weighting.
    print_strings("Extended implied weighting is ",
                  !userdef_fitf ? "disabled" : (xdovodu_stat ? "ON" : "OFF"), "\n");
    if (!dovodu) return;
    if (user_function_in_force())
        print_strings("Weighting with user-defined weighting function", "\n");
    else
        print_strength();
}

// "+ [k]": auto-weighted optimization on, with implied weighting under it.
void auto_weighting() {
    // Comes first so that a refusal leaves all the settings as they were.
    xvodu_check(0, 0, 1);
    if (!doautowt) release_weighting_locks();
    print_message("Auto-weighted optimization is ON");
    make_precision_format(table_precision);
    dovodu = 1;
    doautowt = 1;
    read_nonblank();
    int c = peek_nonblank();
    // The concavity is optional; without one the current konk stays in force.
    if (std::isdigit(c) || c == '.') {
        read_concavity();
        print_formatted("Weighting strength is %.5f\n", konk);
    }
}

// "< R [h]": the concavity under which the step after h extra steps costs 1/R of the first.
void concavity_from_ratio() {
    read_nonblank();
    if (!next_is_digit()) error_exit("Expected maximum weight range (larger than 1).");
    double ratio = read_float_arg();
    if (ratio == 1) error_exit("Expected maximum weight range (larger than 1).\n");
    if (ratio < 1)
        error_exit("Expected maximum weight range (larger than 1).\nIf you _really_ want weights "
                   "increasing with homoplasy,\nYou can define a user-weighting function");
    double h;
    if (next_is_digit()) {
        h = read_float_arg();
    } else {
        require_data("setting range of weights from data");
        // Without h the ratio applies to the last step the data allow. A table size of 10 means up
        // to 9 extra steps, so h is 8 and the step from 8 to 9 costs 1/R. The floor of 1 matters
        // because h = 0 would compare the first step with itself and give a root of 0.
        h = std::max(1, scratch_weight_table(0).h - 2);
    }
    // (k + h)(k + h + 1) = R k (k + 1), its positive root.
    double r = 1 / ratio, a = r - 1, b = 2 * h * r + r - 1, c = r * h * h + r * h;
    // Since R is above 1, a is negative, and c is positive for h above 0, so there is exactly one
    // positive root, and subtracting the square root picks it. For R = 2 and h = 1: a = -0.5, b =
    // 0.5, c = 1, the square root is 1.5 and k = 2. Check: 3 x 4 = 2 x 2 x 3.
    double k = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    if (k > 1000) {
        print_strings("Note: Concavity for requested range is too high;\n      will set "
                      "concavity to 1000 (maximum)\n");
        warn_user("requested weight ratios only approximated");
        k = 1000;
    } else if (k < 1e-5) {
        print_strings("Concavity for requested range is too small;\nwill set concavity to "
                      "10e-6 (minimum)\n");
        warn_user("requested weight ratios only approximated");
        k = 1e-5;
    } else if (k < 1000 && k > 1e-5) {
        print_formatted("Concavity set to %.6f (%g steps of homoplasy downweighted %.3f times)", k,
                        h, ratio);
    }
    print_newline();
    // Unlike read_concavity, this releases the locks even if k has not changed. It leaves dovodu
    // alone, so a ratio can be set while implied weighting is off.
    konk = k;
    release_weighting_locks();
}

// "| [n]": the absolute cost of the n-th extra step.
void absolute_step_cost() {
    read_nonblank();
    if (!datatag) error_exit("Cannot report value of first step of homoplasy without data");
    int n = next_is_digit() ? read_int_arg() : 1;
    weight_table_rec t = scratch_weight_table(1);
    // The table ends at index t.h - 1, so n must stay below t.h. Zero is handled apart because
    // there is no entry before fit[0].
    if (n >= t.h) error_exit("Maximum expected homoplasy is", int_to_str(t.h));
    double value = n == 0 ? 0.0 : t.fit[n] - t.fit[n - 1];
    const char* text = float_to_str(1, table_precision, value);
    if (n == 1)
        print_formatted("Absolute cost of first step of homoplasy: %s\n", text);
    else
        print_formatted("Absolute cost of %i steps of homoplasy: %s\n", n, text);
}

std::string row_title(const char* head, int c) {
    std::string title = head;
    if (charnames && charnames[c] && *charnames[c]) title += std::string(" - ") + charnames[c];
    return title;
}

void print_row(const std::string& title, double* values, int count) {
    // The title is passed as an argument, not as the format, because it may hold a character name
    // with a per cent sign in it.
    std::snprintf(tabletitle, sizeof tabletitle, "%s", title.c_str());
    printable_floats(0, count, values);
}

// The steps a character's row of "&" covers.
int steps_in_row(const char_code_rec& cc) {
    long long n = static_cast<long long>(cc.max_steps) - cc.min_steps;
    // An additive character is weighted threshold by threshold, and a binary threshold cannot take
    // more steps than half the terminals: with 20 terminals a span of 40 is cut to 10. Characters
    // with a step matrix but no state tree are scored whole and keep the full span.
    if (cc.additive && !(cc.sankoff && !cc.state_tree)) n = std::min<long long>(n, nt / 2);
    // Replaces the limits worked out above, also for a continuous character marked as additive.
    if (cc.continuous) n = static_cast<long long>(cc.cont_max) + 1;
    return static_cast<int>(std::clamp<long long>(n, 1, 1 << 24));
}

void character_row(int c, double xfactor) {
    const char_code_rec& cc = charcodes[c];
    char head[96];
    if (!cc.active) {
        std::snprintf(head, sizeof head, "For char. %i (inactive)", c);
        double zero[1] = {0.0};
        print_row(row_title(head, c), zero, 1);
        return;
    }
    bool user = user_function_in_force();
    bool fixed = xdovodu_fixwt_user && xdovodu_fixwt_user[c];
    if (user && cc.continuous) {
        print_formatted("(Skipping continuous char. %i)\n", c);
        return;
    }
    if (user && cc.sankoff && !cc.state_tree) {
        print_formatted("(Skipping Sankoff char. %i)\n", c);
        return;
    }
    int n = steps_in_row(cc);
    double* v = ram_low_array_zero<double>(static_cast<uint64_t>(n) + 10);
    // A negative value stands for a character without a concavity of its own, which then uses
    // konk, or a shift of 1 under a user function.
    double kc = multik_userk ? multik_userk[c] : -1.0;
    if (fixed) {
        std::snprintf(head, sizeof head, "For char. %i (fixed cost)", c);
        for (int j = 0; j < n; ++j) v[j] = user ? xfactor : xfactor * (konk + 1);
    } else if (!user) {
        double k = kc < 0 ? konk : kc;
        std::snprintf(head, sizeof head, "For char. %i (k=%.5f)", c, k);
        // The increase in fit from step j to j + 1, scaled so that the first step costs 1. With k
        // = 3 the row runs 1, 0.6, 0.4.
        for (int j = 0; j < n; ++j) v[j] = (k + 1) * ((j + 1) / (k + j + 1) - j / (k + j));
    } else {
        std::snprintf(head, sizeof head, "For char. %i (shift=%.5f)", c, kc < 0 ? 1.0 : konk / kc);
        double* t = nullptr;
        int len = char_fit_tables(&t, c, nullptr);
        v[0] = 1;
        // Steps beyond the end of the character's table, or a table whose first step costs
        // nothing, are reported as 0 rather than read or divided.
        for (int j = 1; j < n; ++j)
            v[j] = t && j + 1 < len && t[1] != 0 ? (t[j + 1] - t[j]) / t[1] : 0.0;
    }
    int count = n;
    if (count > 2 && (fixed || user)) --count;
    print_row(row_title(head, c), v, count);
}

// "& [list]": the cost of each step, character by character, under several concavities.
void character_step_costs() {
    read_nonblank();
    // Stays null when no list is given, which later selects the one-table summary instead of a row
    // for each listed character.
    uint8_t* marks = nullptr;
    if (peek_nonblank() != ';') {
        require_data("reporting character concavities");
        marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
        if (!parse_scope_list(marks, 0, nc, "character", charnames))
            error_exit("Must provide list of characters to apply a k value...");
    }
    if (!multik_is_on || !xdovodu_stat) {
        print_strings("Using a single weighting function for all characters", "\n");
        return;
    }
    // Needed again because the path without a list has not checked for data yet.
    require_data("reporting character concavities");
    // Must run before multik_userk is read, so that the report shows the concavities as they stand
    // now.
    if (multik_missfactor != 0) set_extended_iw_concavities();
    bool user = user_function_in_force();
    if (!marks) {
        double* v = ram_low_array<double>(static_cast<uint64_t>(nc) + 10);
        for (int c = 0; c < nc; ++c) {
            double kc = multik_userk[c];
            // An inactive character shows as -1. Under a user function the table holds shifts,
            // konk divided by the character's own concavity, so a smaller concavity gives a larger
            // shift.
            v[c] = !charcodes[c].active ? -1.0 : user ? (kc < 0 ? 1.0 : konk / kc) : kc;
        }
        char title[96];
        if (user)
            std::snprintf(title, sizeof title,
                          "Character shifts (shift in user-defined weighting-function)");
        else
            std::snprintf(title, sizeof title, "Character concavities (base: %.5f)", konk);
        print_row(title, v, nc);
        return;
    }
    weight_table_rec t = scratch_weight_table(1);
    print_newline();
    print_strings("Relative cost of adding a step for different numbers of extra-steps");
    print_newline();
    for (int c = 0; c < nc; ++c)
        if (marks[c] == SCOPE_LISTED) character_row(c, t.xfactor);
}

}  // namespace

void define_user_weights() {
    require_data("defining user-weights");
    if (slave_sector())
        error_exit("When running sectors, weighting function can't be redefined...");
    if (!userdef_fitf)
        error_exit("To define a user weighting function, data must be read with implied "
                   "weighting ON");
    int n = scratch_weight_table(1).h;
    // Refuses before anything is written if the table would need more than three quarters as many
    // entries as there are terminals: with 20 terminals the largest n accepted is 15.
    if (3LL * nt / 4 < n) error_exit("Sorry, cannot define user-function for the present settings");
    // Indexed from 1, so w[j] is the cost of the j-th extra step. It starts at zero, so an empty
    // list is caught by the test on w[1].
    double* w = ram_low_array_zero<double>(static_cast<uint64_t>(n) + 1);
    int given = 0;
    while (peek_nonblank() != ';') {
        double v = read_float_arg();
        if (v < 0) error_exit("Value of weight must be >= 0 (weighting function unchanged)");
        // Values beyond n are read and checked but dropped, so the input is still consumed up to
        // the semicolon.
        if (given < n) w[++given] = v;
    }
    // The normalisation divides by the cost of the first step.
    if (!(w[1] > 0))
        error_exit("Value of weight for the first step must be > 0 (weighting function "
                   "unchanged)");
    if (given < n) {
        warn_printf("Data can have up to %i extra-steps; only %i values defined\nValues for "
                    "%i-%i extra steps will be set as for %i extra steps",
                    n - 1, given, given + 1, n - 1, given);
        for (int j = given + 1; j <= n; ++j) w[j] = w[given];
    }
    userdef_fitf[0] = 0;
    double sum = 0;
    // Stores running totals, then scales them so that the first step costs 1. With n = 5 and the
    // values 2 1 0.5, the last value is repeated, the totals are 2, 3, 3.5, 4 and the table
    // becomes 1, 1.5, 1.75, 2.
    for (int j = 1; j < n; ++j) userdef_fitf[j] = sum += w[j];
    // Divides by w[1] and not by userdef_fitf[1], which turns into 1 in the first round.
    for (int j = 1; j < n; ++j) userdef_fitf[j] /= w[1];
    userdef_fit_size = n;
    userdef_weighting_func = 1;
    release_weighting_locks();
}

void show_implied_weights() {
    require_data("displaying implied weights");
    release_weighting_locks();
    weight_table_rec w = scratch_weight_table(1);
    int n = w.h;
    double* t = ram_low_array<double>(static_cast<uint64_t>(n) + 10);
    // Each step's cost relative to the first: fits of 0, 0.25 and 0.4 give 1 and 0.6. The loop
    // stops one short of n because it reads the next entry.
    for (int j = 0; j + 1 < n; ++j) t[j] = (w.fit[j + 1] - w.fit[j]) / (w.fit[1] - w.fit[0]);
    std::snprintf(tabletitle, sizeof tabletitle, "Relative implied weights%s",
                  user_function_in_force() ? " (user defined)" : "");
    printable_floats(0, n - 1, t);
}

// vodu [; | = [k] | - | / k | : k | k | + [k] | < R [h] | [ w1 w2 ... | [ ; | ] | & [list] | | [n]]
// ;
void cmd_vodu() {
    check_not_resampling();
    // Only peeked at: the switch forms leave the character for read_switch, while the other marked
    // forms consume it here or in their handler.
    int c = peek_nonblank();
    if (landnc && c != ':' && c != ';') defined_ref = 1;
    switch (c) {
    case ';':
        report_settings();
        return;
    case '=':
        // Auto-weighting ends here even if the switch itself does not change, so its tables are
        // released separately.
        if (doautowt) release_weighting_locks();
        doautowt = 0;
        switch_implied_weighting();
        if (peek_nonblank() != ';') read_concavity();
        return;
    case '-':
        switch_implied_weighting();
        clear_dependent_schemes();
        return;
    case '/':
        switch_implied_weighting();
        // Unlike after "=", the concavity is not optional once weighting is on.
        if (dovodu)
            read_concavity();
        else
            clear_dependent_schemes();
        return;
    case ':':
        read_nonblank();
        read_concavity();
        print_strength();
        return;
    case '+':
        auto_weighting();
        return;
    case '<':
        concavity_from_ratio();
        return;
    case '[':
        read_nonblank();
        if (peek_nonblank() == ';')
            show_implied_weights();
        else
            define_user_weights();
        return;
    case ']':
        read_nonblank();
        if (userdef_weighting_func) release_weighting_locks();
        // Only the flag is dropped; the values remain in userdef_fitf, and define_user_weights
        // must run again to bring a user function back into force.
        userdef_weighting_func = 0;
        return;
    case '&':
        character_step_costs();
        return;
    case '|':
        absolute_step_cost();
        return;
    default:
        // A bare number counts as a concavity only while implied weighting is on; the ":" form
        // takes one in either state.
        if (dovodu) read_concavity();
        return;
    }
}

}  // namespace zem
