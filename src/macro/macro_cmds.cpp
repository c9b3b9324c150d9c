// The settings commands of the macro language: "macro" (on and off, limits, protection,
// names as numbers, comments), "macfloat", "macseed", "macreport", "resettime", "chkbreak"
// and "progress".
#include "macro/macro_cmds.h"
#include "data/matrix_writer.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "search/schsup/search_frame.h"
#include "search/sectors.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zem {

// Reads the options of the settings commands character by character, stores them in the shared
// switches of the macro language and reports the value then in force. Switching the language on or
// off goes through switch_macros_on and switch_macros_off, which also look after the target of
// stored tables. Loop and variable limits, memory and the choice between integers and floats
// cannot change while macros are on, so they have to be set before "macro =". The progress bar
// leaves doing_user_progress set between commands, and cmd_chkbreak consults it before wiping the
// terminal line.
void cmd_macro_separator() { error_exit("Unknown command:", cmdname); }

// The largest number of decimals whose text still fits the splice buffer (a double can have
// 309 digits before the point).
constexpr int MAX_FLOAT_DECIMALS = STR_SPACE_SIZE - 1 - 312;

// Switching on; a failure leaves macros off and the next table printed, not stored.
static void switch_macros_on() {
    // If macros_on_if_off leaves by an exception, unwinding runs this destructor while it is still
    // armed and clears the table target. Disarming comes right after success, so a target chosen
    // earlier survives a normal switch-on.
    struct clear_table_target {
        bool armed = true;
        ~clear_table_target() {
            if (armed) write_tables_to_arrays = 0;
        }
    } guard;
    macros_on_if_off();
    guard.armed = false;
    build_dna_symbol_table();
}

static void switch_macros_off() {
    set_macros_on_off(0);
    write_tables_to_arrays = 0;
}

// macro prot [N]
static void macro_protection() {
    read_word();
    // The length test goes with the comparison so that only the four letters "prot", in either
    // case, are accepted.
    if (!equal_nocase(cmdname, "prot") || std::strlen(cmdname) != 4)
        error_exit("Found unexpected", cmdname);
    if (peek_nonblank() != ';') {
        int n = read_int_arg();
        if (n < 0 || n > 2) error_exit("Protection level is 0-2");
        // With macros on, the level may move between 1 and 2 but not to or from 0: 1 to 2 passes,
        // 0 to 1 stops here.
        if (domacros && (n == 0) != (macprotmod == 0))
            error_exit("Protection must be set with macros turned off");
        macprotmod = n;
    }
    print_message("Protection mode for macros is", int_to_str(macprotmod));
}

// macro * L V
static void macro_limits() {
    if (peek_nonblank() != ';') {
        if (domacros)
            warn_user("Numbers of loops/variables must be changed under \"macro-\"\nRequest to "
                      "change numbers of loops/variables will be ignored");
        // Both numbers are read even when macros are on and the request is ignored, so that they
        // do not stay behind in the command text. A missing second number becomes -1, and a value
        // of 0 or less leaves its limit as it was.
        int loops = read_macro_integer();
        int vars = peek_nonblank() == ';' ? -1 : read_macro_integer();
        if (!domacros) {
            if (loops > 0) Maxloop = loops;
            if (vars > 0) Maxvars = vars;
        }
    }
    print_message(int_to_str(Maxloop), "loops and", int_to_str(Maxvars), "user variables");
}

// macro [= | - | / | ; | & N | prot [N] | ! | + | [ N | * L V]
void cmd_macro() {
    macro_command_entry("macro");
    if ((jaking || ss_recurse_level) && !domacros)
        error_exit("Command \"macro\" cannot be run recursively");
    int c = peek_nonblank();
    switch (c) {
    case '=':
        gtch();
        switch_macros_on();
        return;
    case '-':
        gtch();
        switch_macros_off();
        return;
    case '/':
        gtch();
        if (domacros)
            switch_macros_off();
        else
            switch_macros_on();
        return;
    case ';': {
        // read_switch works on a copy, so nothing it stores there reaches domacros; real switching
        // needs the table target handled too.
        unsigned char on = domacros;
        read_switch(&on, "Macro language");
        if (domacros) report_macro_use();
        gtch();
        return;
    }
    case '&': {
        gtch();
        int n = read_int_arg();
        // A negative number changes nothing and just reports the current setting.
        if (n >= 0) disallow_double_slash = static_cast<unsigned char>(n != 0);
        print_strings("Comments with double slash (\"// comment...\") are ",
                      disallow_double_slash ? "not allowed" : "allowed", "\n");
        return;
    }
    case '!':
        gtch();
        read_taxcharnames = 0;
        print_message("Not reading taxon/character names in macros");
        return;
    case '+':
        gtch();
        read_taxcharnames = 1;
        print_message("Reading taxon/character names as numbers in macros");
        return;
    case '[':
        gtch();
        set_macro_ram();
        return;
    case '*':
        gtch();
        macro_limits();
        return;
    default:
        // A letter can only begin "prot". Any other character is left unread for the caller.
        if (std::isalpha(c)) macro_protection();
        return;
    }
}

void set_macro_ram() {
    int n = read_macro_integer();
    if (n < 0) {
        report_macro_ram();
        return;
    }
    if (domacros) {
        warn_user("RAM can be reset only with macros OFF (request will be ignored)");
        return;
    }
    // The argument counts thousands of bytes, plus 16. The sum is made in 64 bits because macram
    // is an int: 2147483 gives 2147483016 and fits, 2147484 gives 2147484016 and is refused.
    long long bytes = static_cast<long long>(n) * 1000 + 16;
    if (bytes > 2147483647LL) error_exit("Allocation failure: not enough RAM available");
    macram = static_cast<int>(bytes);
}

// macfloat [= | - | * | e | N]
void cmd_macfloat() {
    // The full word is checked here and not through macro_command_entry, which demands macros on,
    // while the choice between integers and floats needs them off.
    if (std::strcmp(cmdname, "macfloat") != 0) error_exit("Unknown command:", cmdname);
    int c = peek_nonblank();
    if (c == '=' || c == '-' || !domacros) {
        if (domacros) error_exit("Cannot change setting of integer only with macros ON");
        // With macros off any other option character stands for "-": it is taken as such, and
        // only it (the ";" that ends the command stays for the command loop).
        if (c != ';') gtch();
        // Only "=" selects floats; a bare "macfloat;" with macros off therefore selects integers.
        // The cells of user variables are read as one type or the other by this flag, hence the
        // ban on changing it while macros are on.
        nofloats = c == '=' ? 0 : 1;
        print_message(nofloats ? "Macros will use integer-only"
                               : "Macros will use floating point operations");
        return;
    }
    if (c == '*') {
        gtch();
        std::strcpy(float_format, "%f");
        macfloat_precision = 10;
    } else if (c == 'e') {
        gtch();
        std::strcpy(float_format, "%g");
        macfloat_precision = 6;
    } else {
        int n = read_macro_integer();
        if (n > MAX_FLOAT_DECIMALS)
            error_exit("Number format too long (its text could exceed 8500 characters)");
        if (n >= 0) set_macro_float_digits(n);
    }
    // The character after "%" tells the three forms apart. For a format such as "%.4f" the digits
    // start at offset 2 and run up to the "f", so "4" is printed.
    if (float_format[1] == '.') {
        if (report_status) {
            const char* digits = float_format + 2;
            char count[16];
            size_t n = std::strcspn(digits, "f");
            std::snprintf(count, sizeof count, "%.*s", static_cast<int>(n), digits);
            print_message("Floating point printing uses", count, "digits");
        }
    } else if (float_format[1] == 'g') {
        print_message("Floating point printing uses exponential notation");
    } else {
        print_message("Floating point printing uses defaults");
    }
}

// macseed N
void cmd_macseed() {
    macro_command_entry("macseed");
    int n = read_macro_integer();
    if (n >= 0) {
        if (iamslave && n == 0)
            error_exit("Random seed for macros can't be set to 0 (=time) in slaves");
        // With 0 the clock seeds the C generator, and its first number replaces the 0, so the
        // message below shows the seed really in use. A negative argument skips all this and only
        // reports.
        seed = n;
        if (n == 0) {
            std::srand(static_cast<unsigned>(std::time(nullptr)));
            seed = std::rand();
        }
    }
    print_message("Current seed for Macros is", int_to_str(seed));
}

// macreport [= | - | /]
void cmd_macreport() {
    unsigned char on = macroreport ? 1 : 0;
    read_switch(&on, "Macro reports");
    macroreport = on;
}

void cmd_resettime() {
    macro_command_entry("resettime");
    progstartime = now_time(nullptr);
    print_message("Time reset");
}

// chkbreak N
void cmd_chkbreak() {
    macro_command_entry("chkbreak");
    int n = read_macro_integer();
    if (n == 0) {
        std::fputs("\rPress key to continue ", stderr);
        std::fflush(stderr);
        check_user_interrupt(0);
    } else {
        check_user_interrupt(1);
    }
    // The blanks between the two carriage returns wipe the prompt. This is skipped while a user
    // progress bar is up, since the bar would be wiped as well.
    if (!doing_user_progress && !inbground) {
        std::fputs("\r                          \r", stderr);
        std::fflush(stderr);
    }
}

// The number of a value of the progress bar (done or to do).
static int progress_bar_count(double v) {
    // Written as a negated range test so that a NaN, which fails every comparison, also gives 0
    // and never reaches the cast. In range, 12.9 becomes 12 and -3.7 becomes -3.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(std::trunc(v));
}

// Must stay below the 150 bytes allocated for the text, because the closing zero is written at
// index 145 at the latest.
constexpr int PROGRESS_TEXT_MAX = 145;

void user_progress_bar() {
    int done = progress_bar_count(read_macro_value());
    int total = progress_bar_count(read_macro_value());
    char* mark = ram_low_mark();
    char* text = static_cast<char*>(ram_alloc_low(150));
    int n = 0;
    int c = peek_nonblank();
    while (c != ';') {
        c = gtch();
        // The ";" is put back because it ends the command and belongs to the command loop.
        if (c == ';') {
            ungtch();
            break;
        }
        if (n == PROGRESS_TEXT_MAX) error_exit("Text for progress bar too long");
        text[n++] = static_cast<char>(c);
    }
    text[n] = 0;
    unsigned char was_silent = silent;
    int was_jaking = jaking;
    // The drawing is forced through for one call: reporting on, jaking off and bit 2 of silent
    // cleared (3 becomes 1). Afterwards jaking and silent get their saved values, while
    // report_status goes to 0, the value cmd_progress insists on at entry.
    report_status = 1;
    doing_user_progress = 1;
    jaking = 0;
    silent &= static_cast<unsigned char>(~2u);
    if (!inbground) report_progress(done, total, text);
    report_status = 0;
    jaking = was_jaking;
    silent = was_silent;
    // Releasing to a mark above the present low mark would not free the text but claim memory, so
    // that state is an error.
    if (mark > ram_low_mark()) error_exit("Heap deallocation error");
    ram_release_low(mark);
}

// progress [/ | = | done todo text]
void cmd_progress() {
    macro_command_entry("progress");
    if (report_status) {
        clear_progress_line();
        error_exit("Cannot run progress with report ON");
    }
    int c = peek_nonblank();
    if (c == '/') {
        gtch();
        doing_user_progress = 0;
        if (!inbground) {
            // Reporting is raised just for the wipe, then returned to the 0 that the test at the
            // top guarantees.
            report_status = 1;
            clear_progress_line();
            report_status = 0;
        }
        return;
    }
    if (c == '=') {
        gtch();
        reset_progress_timer();
        return;
    }
    user_progress_bar();
}

}  // namespace zem
