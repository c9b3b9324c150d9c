// Files opened for parsing: "hifile" opens, selects, rewinds and closes them and moves the
// read position on (bytes, lines, strings, up to a character or a string); the choice of a
// file by "[name]" and the word reader behind "$hifstring". Their text is never executed.
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

// The newline is charged to the row in curhifile, which select_input_file sets, so a file must be
// selected before its text is read. With no row chosen or no table, nothing is counted.
void count_input_file_line() {
    if (curhifile >= 0 && hifiles) ++hifiles[curhifile].lines;
}

// The row is used unchecked, so the caller must pass a valid row of an allocated table.
int input_file_line_count(int row) { return hifiles[row].lines; }

// One character of the current file; newlines count as lines.
static int hif_getc(FILE* f) {
    int c = getc_lf(f);
    if (c == '\n') count_input_file_line();
    return c;
}

// Works in two ways. With setting_active on, a bare file name must follow; otherwise the name is
// optional, stands in brackets, and its absence means the active file. Either way curhifile ends
// at the chosen row, which the line counting relies on. A name read here overwrites cmdname, and
// row_out may be null.
FILE* select_input_file(int* row_out) {
    if (!domacros || !hifiles) error_exit("hifile legal only when macros are enabled");
    if (!setting_active) {
        int c = peek_nonblank();
        if (c != '[') {
            if (acthifile < 0) error_exit("No input file is active");
            curhifile = acthifile;
            if (row_out) *row_out = acthifile;
            return hifiles[acthifile].stream;
        }
        gtch();
    }
    // The name: up to a blank or ";" (and, in brackets, up to the closing bracket).
    int c = read_nonblank();
    size_t len = 0;
    // The length test leaves room for the closing zero. A "]" ends the name only in the bracketed
    // form; in the bare form it is taken as part of the name.
    while (c > 32 && c != ';' && !(c == ']' && !setting_active) && len < CMDNAME_SIZE - 1) {
        cmdname[len++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[len] = 0;
    // The character that ended the name goes back, so that the bracket test below can read it, or
    // so that cmd_hifile still finds the ";" that ends the command.
    ungtch();
    if (!setting_active && read_nonblank() != ']') error_exit("Need closing brackets");
    for (int i = 0; i < maxhifiles; ++i)
        if (hifiles[i].stream && !std::strcmp(hifiles[i].name, cmdname)) {
            curhifile = i;
            if (row_out) *row_out = i;
            return hifiles[i].stream;
        }
    error_printf("No open file named %s", cmdname);
}

// N of skip, skipline, skips and seek: given when the next non-blank character is a digit.
static int hifile_count() {
    // A missing count means 1, while a written 0 makes the callers' loops do nothing. A count that
    // starts with anything but a digit, such as a variable name, is not taken as a count.
    int c = peek_nonblank();
    if (c >= '0' && c <= '9') return read_macro_integer();
    return 1;
}

static void hifile_list() {
    bool any = false;
    for (int i = 0; i < maxhifiles; ++i) any = any || hifiles[i].stream;
    if (!any) error_exit("No input files are open");
    print_strings("\nList of open input files (* = active):\n");
    // Goes through the opening numbers rather than the rows, since a row freed by a close is used
    // again. Numbers left without a file by a close simply print nothing.
    for (int order = 0; order < numhifiles; ++order)
        for (int i = 0; i < maxhifiles; ++i)
            if (hifiles[i].stream && hifiles[i].order == order)
                print_strings("    ", hifiles[i].name, i == acthifile ? " *" : "", "\n");
    print_strings("\n");
}

static void hifile_open() {
    read_word();
    // A name the row cannot hold is refused rather than cut (two names could meet).
    if (std::strlen(cmdname) >= HIFILE_NAME_SIZE)
        error_printf("File name too long (max. %i characters)", HIFILE_NAME_SIZE - 1);
    int row = -1;
    for (int i = 0; i < maxhifiles && row < 0; ++i)
        if (!hifiles[i].stream) row = i;
    if (row < 0 || maxhifiles < 1)
        error_exit("Can't have more than", int_to_str(maxhifiles), "files open simultaneously");
    // Names must be unique among open files, because select_input_file takes the first row whose
    // name matches.
    for (int i = 0; i < maxhifiles; ++i)
        if (hifiles[i].stream && !std::strcmp(hifiles[i].name, cmdname))
            error_printf("File \"%s\" is already open", cmdname);
    // The row is filled in only after the file has opened, so a failure leaves it free.
    FILE* f = std::fopen(cmdname, "rb");
    if (!f) error_printf("Can't open file %s", cmdname);
    std::strcpy(hifiles[row].name, cmdname);
    hifiles[row].stream = f;
    // numhifiles is the next opening number, not the count of open files. It stays above the
    // number of each open file, so no two open files share one.
    hifiles[row].order = numhifiles++;
    hifiles[row].lines = 0;
    acthifile = curhifile = row;
    print_message("Opened file", hifiles[row].name, "for input");
}

static void hifile_close() {
    int row;
    FILE* f = select_input_file(&row);
    std::fclose(f);
    hifiles[row].stream = nullptr;
    int order = hifiles[row].order;
    // The number is given back only when it is the highest. With files numbered 0, 1 and 2,
    // closing 1 leaves numhifiles at 3 and a gap; closing 2 instead lowers it to 2.
    if (order == numhifiles - 1) --numhifiles;
    if (row == acthifile) {
        acthifile = -1;
        int best = -1;
        // The new active file is the one opened most recently before the closed one. If the active
        // file 1 of 0, 1 and 2 is closed, 0 becomes active; if the active file is 0, none does,
        // even with later files open.
        for (int i = 0; i < maxhifiles; ++i)
            if (hifiles[i].stream && hifiles[i].order < order && hifiles[i].order > best) {
                best = hifiles[i].order;
                acthifile = i;
            }
    }
    print_strings("Closed file ", hifiles[row].name);
    if (acthifile >= 0)
        print_strings(" (active file is now ", hifiles[acthifile].name, ")\n");
    else
        print_strings(" (no file is active now)\n");
}

// The string of "seeks": up to white space or ";", "&" and a value giving any character.
static std::string read_seek_string() {
    std::string s;
    // Called to pass the blanks before the string; otherwise the first one would end it at once.
    // The value itself is not used.
    int c = peek_nonblank();
    for (;;) {
        c = gtch();
        if (c == ';' || c == 0) {
            ungtch();
            break;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
        if (c == '&') c = read_macro_integer() & 0xff;
        if (s.size() >= 200) error_exit("String to seek is too long (max. 200 chars.)");
        s += static_cast<char>(c);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    // An empty string would count as found without reading a character, so it is refused here.
    if (s.empty()) error_exit("No string specified");
    return s;
}

// Leaves the file just past the last character of the occurrence numbered `times`, or at its end
// when there are too few. Matching starts afresh after each find, so occurrences do not overlap:
// "aa" is found twice in "aaaa".
static void hifile_seeks(FILE* f, const std::string& s, int times) {
    for (int k = 0; k < times; ++k) {
        size_t matched = 0;
        int c;
        while (matched < s.size() && (c = hif_getc(f)) != EOF) {
            // The cast brings the byte read to the type stored in the string, so codes above 127
            // compare equal too.
            if (static_cast<char>(c) == s[matched]) {
                ++matched;
            } else if (matched) {
                // restart from the next occurrence of the first character among those read
                std::string seen = s.substr(0, matched) + static_cast<char>(c);
                matched = 0;
                // Looks for the longest tail of the characters read that is also a beginning of
                // the string, as the file is not read backwards. Seeking "aab" in "aaab", the
                // third "a" fails with two matched; the tail "aa" of "aaa" keeps matched at 2, and
                // the "b" completes it.
                for (size_t from = 1; from < seen.size(); ++from) {
                    if (seen[from] != s[0]) continue;
                    size_t m = 0;
                    while (from + m < seen.size() && m < s.size() && seen[from + m] == s[m]) ++m;
                    if (from + m == seen.size()) {
                        matched = m;
                        break;
                    }
                }
            }
        }
        if (matched < s.size()) return;
    }
}

void cmd_hifile() {
    int c = peek_nonblank();
    if (c == '[' || c == ']') {
        gtch();
        eat_terminating_char = c == '[' ? 1 : 0;
        return;
    }
    // The number of rows can change only while macros are off. A value of zero or less is read and
    // ignored.
    if (c == '=') {
        gtch();
        if (domacros) error_exit("Max. number of input files can't be set with macros ON");
        int n = read_int_arg();
        if (n > 0) maxhifiles = n;
        return;
    }
    if (!domacros || !hifiles) error_exit("hifile legal only when macros are enabled");
    // One command can hold several options, each reading its own arguments, until ";" or until no
    // name can be read.
    for (;;) {
        if (peek_nonblank() == ';') return;
        if (!read_name()) return;
        std::string opt = cmdname;
        if (opt == "list") {
            hifile_list();
        } else if (opt == "open") {
            hifile_open();
        } else if (opt == "active") {
            // Makes select_input_file read a bare name instead of one in brackets; it is cleared
            // right after, since the other options expect brackets.
            setting_active = 1;
            int row;
            select_input_file(&row);
            setting_active = 0;
            acthifile = row;
            print_strings("Setting file \"", hifiles[row].name, "\" as active (=default) input file\n");
        } else if (opt == "close") {
            hifile_close();
        } else if (opt == "rewind") {
            int row;
            FILE* f = select_input_file(&row);
            std::rewind(f);
            print_strings("Rewinded file \"", hifiles[row].name, "\"\n");
        } else if (opt == "skip") {
            FILE* f = select_input_file(nullptr);
            // The count is tested before the read, so no character beyond the n-th is consumed.
            for (int n = hifile_count(); n > 0 && hif_getc(f) != EOF; --n) {}
        } else if (opt == "skipline") {
            FILE* f = select_input_file(nullptr);
            for (int n = hifile_count(); n > 0; --n) {
                int ch;
                // Starting in the middle of a line, the rest of that line counts as the first one
                // skipped.
                while ((ch = hif_getc(f)) != EOF && ch != '\n') {}
                if (ch == EOF) break;
            }
        } else if (opt == "skips") {
            FILE* f = select_input_file(nullptr);
            for (int n = hifile_count(); n > 0; --n) {
                int ch;
                // Passes leading white space, then the word, and also consumes the single white
                // character after it. From the start of "ab cd", a count of 1 leaves the file at
                // "c".
                while ((ch = hif_getc(f)) != EOF && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {}
                while (ch != EOF && !(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) ch = hif_getc(f);
                if (ch == EOF) break;
            }
        } else if (opt == "seek") {
            FILE* f = select_input_file(nullptr);
            int target = read_nonblank();
            // The mask keeps the code within the range of a byte read from the file; 321 becomes
            // 65, for instance.
            if (target == '&') target = read_macro_integer() & 0xff;
            int n = hifile_count();
            hif_getc(f);
            for (int ch; n > 0 && (ch = hif_getc(f)) != EOF;)
                if (ch == target) --n;
        } else if (opt == "seeks") {
            FILE* f = select_input_file(nullptr);
            // Read in a statement of its own because the count follows the string in the command,
            // and C++ does not fix the order in which call arguments are evaluated.
            std::string s = read_seek_string();
            hifile_seeks(f, s, hifile_count());
        } else {
            error_exit("Unidentified option in hifile command");
        }
    }
}

// The next word of the chosen file for "$hifstring": white space skipped (newlines counted).
std::string read_input_file_word() {
    // At the end of the file the result is an empty string, not an error.
    FILE* f = select_input_file(nullptr);
    int c;
    while ((c = hif_getc(f)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {}
    std::string w;
    while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        if (w.size() >= 9999) error_exit("String too long, can't convert it");
        w += static_cast<char>(c);
        c = hif_getc(f);
    }
    // The white character that ended the word goes back for the next reader. If it is a newline,
    // hif_getc has already counted it and will count it again, so the count is taken down by one.
    if (c != EOF) std::ungetc(c, f);
    if (c == '\n') --hifiles[curhifile].lines;
    return w;
}

}  // namespace zem
