// "cnames |": turns the CHARSTATELABELS list of a NEXUS file into a command file holding a
// cnames statement. Touches neither the data nor the names in memory; both files are closed on
// every way out.
#include "data/cnames.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/output.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace zem {

void sanitize_nexus_name(char* text) {
    static const char ends_words[] = "!&()*+-./;<=>@[]{|}";
    for (char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 32 || std::strchr(ends_words, *p)) *p = '_';
}

namespace {

constexpr size_t LABEL_SIZE = 256;  // a label is cut to 255 characters

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

[[noreturn]] void unexpected_end() {
    error_exit("Unexpected end-of-file in Nexus input file\nAre you sure it contains proper "
               "names?");
}

bool is_space(int c) { return c != EOF && std::isspace(c); }

std::string labels_source;  // the NEXUS file being converted

// The next byte; a NUL byte ends the conversion with the line it stands on.
int label_getc(FILE* in) {
    int c = std::getc(in);
    if (c != 0) return c;
    long at = std::ftell(in) - 1;
    std::rewind(in);
    int line = 1;
    for (long k = 0; k < at; ++k) line += getc_lf(in) == '\n';
    nul_byte_error(labels_source.c_str(), line);
}

int next_nonspace(FILE* in) {
    int c;
    do c = label_getc(in);
    while (is_space(c));
    return c;
}

// Scans for the word CHARSTATELABELS (case matters).
void find_labels(FILE* in) {
    for (;;) {
        int c = label_getc(in);
        if (c == EOF) unexpected_end();
        if (c != 'C') continue;
        char word[16];
        size_t n = 0;
        word[n++] = 'C';
        while (n < 15) {
            c = label_getc(in);
            if (c == EOF || is_space(c)) break;
            word[n++] = static_cast<char>(c);
        }
        word[n] = 0;
        if (std::strcmp(word, "CHARSTATELABELS") == 0) return;
        if (c == EOF) unexpected_end();
    }
}

// One label starting at c: quoted (sanitized) or up to white space or one of `stops`, which
// is left unread. A label that begins with a digit gets a leading "_".
std::string read_label(FILE* in, int c, const char* stops) {
    std::string label;
    if (c == '\'') {
        while ((c = label_getc(in)) != '\'') {
            if (c == EOF) unexpected_end();
            if (label.size() < LABEL_SIZE - 1) label += static_cast<char>(c);
        }
        sanitize_nexus_name(label.data());
    } else {
        while (c != EOF && !is_space(c) && !std::strchr(stops, c)) {
            if (label.size() < LABEL_SIZE - 1) label += static_cast<char>(c);
            c = label_getc(in);
        }
        if (c == EOF) unexpected_end();
        if (!is_space(c)) std::ungetc(c, in);
    }
    if (!label.empty() && std::isdigit(static_cast<unsigned char>(label[0]))) label.insert(0, "_");
    return label;
}

}  // namespace

void convert_nexus_names() {
    gtch();
    int minus = next_is_char('-');
    if (!read_word()) error_exit("Name of Nexus input file expected");
    labels_source = cmdname;
    file_ptr in(open_read_stream(cmdname));
    if (!in) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "Can't open Nexus file \"%s\" for input", cmdname);
        error_exit(aprinbuf);
    }
    if (!read_word())
        error_exit("Name of output file expected (file will contain character/state names)");
    std::string out_name = cmdname;
    // The names file replaces an old one only once it is whole.
    file_writer names_file;
    if (!names_file.open(cmdname)) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "Can't open file \"%s\" for output", cmdname);
        error_exit(aprinbuf);
    }
    find_labels(in.get());
    std::fputs("cnames \n", names_file.fp());
    int expected = 0;
    for (int last = 0; last != ';';) {
        ++expected;
        int number;
        std::ungetc(next_nonspace(in.get()), in.get());  // a NUL byte is met here, not skipped
        int got = std::fscanf(in.get(), "%i", &number);
        if (got == EOF) error_printf("Character number %i expected in Nexus file", expected);
        if (got != 1 || number != expected) error_exit("Expected character numbers to be ordered");
        int c = next_nonspace(in.get());
        if (c == EOF) unexpected_end();
        std::string name = read_label(in.get(), c, ",");
        c = next_nonspace(in.get());
        if (c == EOF) unexpected_end();
        if (c != '/') error_printf("Char. %i: Expected a slash (/) after character name", expected);
        std::fprintf(names_file.fp(), "  {%i %s ", minus ? expected - 1 : expected, name.c_str());
        for (;;) {
            c = next_nonspace(in.get());
            if (c == EOF) unexpected_end();
            if (c == ',' || c == ';') break;
            std::fprintf(names_file.fp(), " %s", read_label(in.get(), c, ",;").c_str());
        }
        std::fputs(";\n", names_file.fp());
        last = c;
    }
    std::fputs("\n;\nproc/;\n", names_file.fp());
    in.reset();
    if (!names_file.commit()) file_write_error(out_name.c_str());
    print_strings("Converted Nexus character names into ZEM format\n");
}

}  // namespace zem
