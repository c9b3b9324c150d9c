// The settings of auto-weighted optimization: the "slfwt" command, the 13-double array that
// carries them to slaves, and the note of the "bbreak" report on clipped clades that TBR does
// not reroot. No optimization here.
#include "data/data.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

int slfwt_exops = 5;
int slfwt_setlim = 4;
// Limits on the distance between states, upwards and downwards. When "maxdist" gets only the first
// number, the second becomes half of it, as in these defaults.
int slfwt_maxdist_above = 6;
int slfwt_maxdist_below = 3;
int slfwt_maxrepeat = 8;
double slfwt_tolerance = 1e-10;
int slfwt_timeout = 3600;
int slfwt_verbose = 0;
int slfwt_nopolymorphisms = 0;
int slfwt_useminset = 0;
// 0 means that a clipped clade is not rerooted at all; a value of nt or more makes
// note_clipped_not_rerooted print nothing.
int slfwt_maxtbr = 5;
int numbackbuf = 0;
// Reported as the initial margin while auto-tuning is on and as the fixed margin while it is off.
double SLERRMARGIN = 0.5;
// 0 is off; 1 and 2 are the levels that can be chosen.
int slfwt_autotune = 1;
int slquickrat = 1;

namespace {

// The values index slfwt_option_names, so a new option goes into the same place in both lists,
// before SLO_COUNT.
enum slfwt_option {
    SLO_EXOPS,
    SLO_SETLIM,
    SLO_VERBOSE,
    SLO_NOVERBOSE,
    SLO_QUICKRAT,
    SLO_NOQUICKRAT,
    SLO_MAXDIST,
    SLO_MAXREPEAT,
    SLO_MAXTBR,
    SLO_BACKBUF,
    SLO_TIMEOUT,
    SLO_ERRMARGIN,
    SLO_TOLERANCE,
    SLO_USEMINSET,
    SLO_NOUSEMINSET,
    SLO_POLYMORPHISMS,
    SLO_NOPOLYMORPHISMS,
    SLO_AUTOTUNE,
    SLO_NOAUTOTUNE,
    SLO_COUNT
};

// ORDER slfwt_option: the first option the typed word is a prefix of wins.
constexpr const char* slfwt_option_names[] = {
    "exops",     "setlim",    "verbose",     "noverbose",     "quickrat",
    "noquickrat", "maxdist",  "maxrepeat",   "maxtbr",        "backbuf",
    "timeout",   "errmargin", "tolerance",   "useminset",     "nouseminset",
    "polymorphisms", "nopolymorphisms", "autotune", "noautotune"};
// This catches a name missing from the table or one too many, but not two names in the wrong
// order.
static_assert(sizeof slfwt_option_names / sizeof slfwt_option_names[0] == SLO_COUNT);

// Returns the index of the first name that begins with the word, or -1. "max" gives maxdist,
// because it stands before maxrepeat and maxtbr, and "no" gives noverbose. Moving a name can
// therefore change what a short form means.
int slfwt_find_option(const char* word) {
    size_t n = std::strlen(word);
    for (int i = 0; i < SLO_COUNT; ++i)
        if (std::strncmp(slfwt_option_names[i], word, n) == 0) return i;
    return -1;
}

// Each setting message: formatted into aprinbuf, printed, a line end.
template <class... T> void slfwt_say(const char* fmt, T... values) {
    std::snprintf(aprinbuf, sizeof aprinbuf, fmt, values...);
    print_strings(aprinbuf, "\n");
}

void slfwt_say_autotune() {
    slfwt_say("Auto-tuning (level %i) during searches (initial error margin %.5f)", slfwt_autotune,
              SLERRMARGIN);
}

void slfwt_say_no_autotune() {
    slfwt_say("Not auto-tuning during searches (error margin set to %.5f", SLERRMARGIN);
}

// A negative number leaves the setting alone, so the message the caller prints next shows the
// value in force either way.
void slfwt_int_option(int* setting) {
    int v = read_int_arg();
    if (v >= 0) *setting = v;
}

void slfwt_run_option(int option, const char* typed) {
    switch (option) {
    case SLO_EXOPS:
        slfwt_int_option(&slfwt_exops);
        slfwt_say("Allowing all transformations for characters below %i states", slfwt_exops);
        return;
    case SLO_SETLIM:
        slfwt_int_option(&slfwt_setlim);
        slfwt_say("Pre-delimiting possible state-sets for characters with %i states or more",
                  slfwt_setlim);
        return;
    case SLO_VERBOSE: slfwt_verbose = 1; return;
    case SLO_NOVERBOSE: slfwt_verbose = 0; return;
    case SLO_QUICKRAT: slquickrat = 1; return;
    case SLO_NOQUICKRAT: slquickrat = 0; return;
    case SLO_MAXDIST: {
        // The second number is read only after the first was accepted. Without a usable one the
        // limit below is half of the limit above, rounded down: 7 gives 3.
        int above = read_int_arg();
        if (above >= 0) {
            slfwt_maxdist_above = above;
            int below = read_int_arg();
            slfwt_maxdist_below = below >= 0 ? below : above / 2;
        }
        slfwt_say("Distance limit between states is %i above, %i below", slfwt_maxdist_above,
                  slfwt_maxdist_below);
        return;
    }
    case SLO_MAXREPEAT:
        slfwt_int_option(&slfwt_maxrepeat);
        slfwt_say("Maximum repeat is %i ", slfwt_maxrepeat);
        return;
    case SLO_MAXTBR:
        slfwt_int_option(&slfwt_maxtbr);
        slfwt_say("Maximum reroot distance under TBR is %i ", slfwt_maxtbr);
        return;
    case SLO_BACKBUF: {
        int n = read_int_arg();
        // A negative number only reports the present size, and repeating the present size leaves
        // schtag locked.
        if (n >= 0) {
            // The cycle buffer is sized with the search's packing.
            if (n != numbackbuf) ram_unlock(&schtag);
            numbackbuf = n;
        }
        slfwt_say("Maximum tree-buffering when swapping is %i", numbackbuf);
        return;
    }
    case SLO_TIMEOUT:
        slfwt_timeout = read_hms(slfwt_timeout);
        slfwt_say("Using no more than %i secs. to optimize each character", slfwt_timeout);
        return;
    case SLO_ERRMARGIN: {
        double x = read_float_arg();
        if (x >= 0) SLERRMARGIN = x;
        slfwt_say("Error margin during searches is %.5f", SLERRMARGIN);
        return;
    }
    case SLO_TOLERANCE: {
        double x = read_float_arg();
        if (x >= 0) slfwt_tolerance = x;
        slfwt_say("Tolerance for auto-weighted optimization is %.5f", slfwt_tolerance);
        return;
    }
    case SLO_USEMINSET:
        slfwt_say("Selecting optimization based on lineal optimization");
        slfwt_useminset = 1;
        return;
    case SLO_NOUSEMINSET:
        slfwt_say("Selecting optimization based on score improvement");
        slfwt_useminset = 0;
        return;
    case SLO_POLYMORPHISMS:
    case SLO_NOPOLYMORPHISMS: {
        // Both spellings share this branch, and only a real change of the setting unlocks the two
        // tags.
        int want = option == SLO_NOPOLYMORPHISMS;
        // The terminal rows are classified when the data are prepared.
        if (slfwt_nopolymorphisms != want) {
            ram_unlock(&opttag);
            ram_unlock(&schtag);
        }
        slfwt_nopolymorphisms = want;
        slfwt_say(want ? "Polymorphic taxa considered as missing entries in auto-weighted "
                         "optimization"
                       : "Polymorphic taxa considered as such in auto-weighted optimization");
        return;
    }
    case SLO_AUTOTUNE:
    case SLO_NOAUTOTUNE: {
        // The first letter is enough to tell the pair apart: the typed word is a prefix of the
        // matched name, and these two begin with different letters.
        if (typed[0] != 'a') {
            slfwt_autotune = 0;
            slfwt_say_no_autotune();
            return;
        }
        int level = read_int_arg();
        // With a negative level auto-tuning is switched on, but a level already chosen is kept: 0
        // becomes 1, while 2 stays 2. An explicit 0 does the same as "noautotune".
        if (level < 0) {
            if (slfwt_autotune == 0) slfwt_autotune = 1;
        } else if (level > 2) {
            error_exit("Possible autotune elevels are 1 and 1");
        } else if (level == 0) {
            slfwt_autotune = 0;
            slfwt_say_no_autotune();
            return;
        } else {
            slfwt_autotune = level;
        }
        slfwt_say_autotune();
        return;
    }
    default: return;
    }
}

// A whole-number setting from the array: finite, non-negative, integral, within int range.
bool slfwt_int_entry(double v, int lo, int hi) {
    // The bounds are ints, which a double holds exactly, so a value that passes can be cast to int
    // without overflow or rounding: 4.0 passes, 4.5 does not. The finite test turns away NaN and
    // infinities.
    return std::isfinite(v) && v >= lo && v <= hi && v == std::floor(v);
}

}  // namespace

// Each option is applied as soon as it is read, so those before an unrecognized word have already
// taken effect when the error is raised. The word is copied because cmdname is shared with the
// reading of names.
void cmd_slfwt() {
    while (read_name()) {
        char typed[CMDNAME_SIZE];
        std::snprintf(typed, sizeof typed, "%s", cmdname);
        int option = slfwt_find_option(typed);
        if (option < 0) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "Unrecognized string in slfwt options: %s",
                          typed);
            error_exit(aprinbuf);
        }
        slfwt_run_option(option, typed);
    }
}

// The positions are a contract with slfwt_settings_from_array: a setting that is added or moved
// must change in both, together with the index lists of the checks there. The verbose and
// polymorphism settings are not carried. The int settings survive the trip through double exactly.
void slfwt_settings_to_array(double* a) {
    a[0] = slquickrat;
    a[1] = slfwt_maxdist_above;
    a[2] = slfwt_maxdist_below;
    a[3] = slfwt_maxrepeat;
    a[4] = slfwt_useminset;
    a[5] = slfwt_setlim;
    a[6] = slfwt_exops;
    a[7] = slfwt_tolerance;
    a[8] = slfwt_maxtbr;
    a[9] = slfwt_autotune;
    a[10] = slfwt_timeout;
    a[11] = SLERRMARGIN;
    a[12] = numbackbuf;
}

int slfwt_settings_from_array(const double* a) {
    // Every entry is checked before the first assignment, so a refused array returns 0 and leaves
    // all the settings as they were. The groups are the whole numbers from 0 up, the on/off flags,
    // the auto-tuning level of 0 to 2, and the two real values, which may be fractional but not
    // negative.
    for (int i : {1, 2, 3, 5, 6, 8, 10, 12})
        if (!slfwt_int_entry(a[i], 0, INT_MAX)) return 0;
    for (int i : {0, 4})
        if (!slfwt_int_entry(a[i], 0, 1)) return 0;
    if (!slfwt_int_entry(a[9], 0, 2)) return 0;
    for (int i : {7, 11})
        if (!std::isfinite(a[i]) || a[i] < 0) return 0;
    slquickrat = static_cast<int>(a[0]);
    slfwt_maxdist_above = static_cast<int>(a[1]);
    slfwt_maxdist_below = static_cast<int>(a[2]);
    slfwt_maxrepeat = static_cast<int>(a[3]);
    slfwt_useminset = static_cast<int>(a[4]);
    slfwt_setlim = static_cast<int>(a[5]);
    slfwt_exops = static_cast<int>(a[6]);
    slfwt_tolerance = a[7];
    slfwt_maxtbr = static_cast<int>(a[8]);
    slfwt_autotune = static_cast<int>(a[9]);
    slfwt_timeout = static_cast<int>(a[10]);
    SLERRMARGIN = a[11];
    numbackbuf = static_cast<int>(a[12]);
    return 1;
}

// Prints nothing when the limit can't matter: with maxtbr = 5 the note appears for nt = 20 but not
// for nt = 5.
void note_clipped_not_rerooted() {
    if (slfwt_maxtbr == 0)
        print_formatted("Note: clipped clade not rerooted (maxtbr = %i).\n", slfwt_maxtbr);
    else if (slfwt_maxtbr > 0 && slfwt_maxtbr < nt)
        print_formatted("Note: clipped clade not rerooted beyond %i nodes.\n", slfwt_maxtbr);
}

}  // namespace zem
