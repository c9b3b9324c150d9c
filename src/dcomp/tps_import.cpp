// Conversion of TPS landmark files into one data file of landmark configurations ("dmerge |"):
// one configuration per file, one taxon per distinct specimen identifier. The file written is
// meant to be read back, so identifiers that would end its matrix or open a comment there are
// refused, and a specimen starts only at an "LM" key at the start of a line.
#include "dcomp/dcomp.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/output.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zem {

namespace {

struct tps_specimen {
    std::string id;
    std::vector<double> coords;  // dims values per point
};

struct tps_file {
    int dims = 0;
    int points = -1;
    std::vector<tps_specimen> specimens;
};

// The part of a path after its last "/".
const char* path_base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

bool blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads a whole file, or returns false when it cannot be opened.
bool slurp(const std::string& name, std::string& text) {
    std::FILE* f = open_read_stream(name.c_str());
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    lone_cr_as_lf(text.data(), text.size(), EOF);
    return true;
}

// Reads the lines of one TPS file; every refusal names the file. The output file is closed
// by the caller's guard.
class tps_parser {
public:
    tps_parser(const std::string& text, const std::string& name) : s(text), file(name) {}

    void parse(tps_file& out) {
        while (next_line_start()) {
            if (!key_is("lm")) {
                skip_line();
                continue;
            }
            read_specimen(out);
        }
    }

private:
    const std::string& s;
    const std::string& file;
    size_t at = 0;

    [[noreturn]] void fail(const char* why = nullptr) {
        if (why) error_exit("Sorry, cannot parse file:", why, file.c_str());
        error_exit("Sorry, cannot parse file", file.c_str());
    }
    int peek() const { return at < s.size() ? static_cast<unsigned char>(s[at]) : EOF; }
    void skip_blanks_in_line() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\r') ++at;
    }
    void skip_line() {
        while (at < s.size() && s[at] != '\n') ++at;
        if (at < s.size()) ++at;
    }
    // Moves to the first non-blank character of the next non-empty line; false at the end.
    bool next_line_start() {
        while (at < s.size() && blank(static_cast<unsigned char>(s[at]))) ++at;
        return at < s.size();
    }
    // The line starts with the two-letter key (either case).
    bool key_is(const char* key) const {
        return at + 1 < s.size() && std::tolower(static_cast<unsigned char>(s[at])) == key[0] &&
               std::tolower(static_cast<unsigned char>(s[at + 1])) == key[1];
    }
    double number() {
        while (at < s.size() && blank(static_cast<unsigned char>(s[at]))) ++at;
        if (at >= s.size()) fail();
        const char* from = s.c_str() + at;
        char* end = nullptr;
        double v = static_cast<double>(std::strtof(from, &end));
        if (end == from) fail();
        at += static_cast<size_t>(end - from);
        return v;
    }

    void read_specimen(tps_file& out) {
        at += 2;
        int dims = 2;
        if (std::isdigit(peek())) {
            dims = peek() - '0';
            ++at;
            if (dims != 2 && dims != 3) fail("dimensions must be either 2-3");
            skip_blanks_in_line();
        }
        if (peek() != '=') fail();
        ++at;
        skip_blanks_in_line();
        const char* from = s.c_str() + at;
        char* end = nullptr;
        long count = std::strtol(from, &end, 10);
        if (end == from || count < 0) fail();
        at += static_cast<size_t>(end - from);
        if (out.points < 0) {
            out.points = static_cast<int>(count);
            out.dims = dims;
        } else if (out.points != count) {
            fail("different numbers of points!");
        } else if (out.dims != dims) {
            fail("different numbers of dimensions!");
        }
        tps_specimen sp;
        sp.coords.resize(static_cast<size_t>(count) * static_cast<size_t>(dims));
        for (double& v : sp.coords) v = number();
        skip_line();
        sp.id = read_identifier();
        out.specimens.push_back(std::move(sp));
    }

    // The lines after the points, up to the "ID" key and its value.
    std::string read_identifier() {
        while (next_line_start()) {
            if (key_is("lm")) fail();
            if (!key_is("id")) {
                skip_line();
                continue;
            }
            at += 2;
            skip_blanks_in_line();
            if (peek() != '=') fail();
            ++at;
            skip_blanks_in_line();
            size_t stop = at;
            while (stop < s.size() && s[stop] != '\n') ++stop;
            // a file cut inside the line would give a shorter name: the line end closes it
            if (stop == s.size()) fail("the file ends inside an identifier (no line end) in");
            std::string raw = s.substr(at, stop - at);
            at = stop;
            while (!raw.empty() && blank(static_cast<unsigned char>(raw.back()))) raw.pop_back();
            for (char& ch : raw)
                if (blank(static_cast<unsigned char>(ch))) ch = '_';
            if (raw.size() > static_cast<size_t>(Namesize - 1))
                raw.resize(static_cast<size_t>(Namesize - 1));
            if (raw.empty()) fail("empty identifier in");
            if (raw.find_first_of(";'\"[]") != std::string::npos)
                fail("identifier holds \";\", a quote or a bracket in");
            return raw;
        }
        fail();
    }
};

}  // namespace

void import_tps(const char* outname, file_writer& file, const std::vector<std::string>& inputs) {
    std::FILE* out = file.fp();
    std::vector<tps_file> files(inputs.size());
    std::vector<std::string> ids;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string text;
        if (!slurp(inputs[i], text)) error_exit("Sorry, can't open file", inputs[i].c_str());
        tps_parser(text, inputs[i]).parse(files[i]);
        for (const tps_specimen& sp : files[i].specimens) {
            bool known = false;
            for (const std::string& id : ids) known |= id == sp.id;
            if (!known) ids.push_back(sp.id);
        }
    }
    if (ids.empty()) error_exit("Sorry, input files don't seem to be in TPS format");
    // Among TPS files, one without specimens would announce a configuration that no block
    // fills.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (files[i].specimens.empty())
            error_exit("Sorry, cannot parse file: no specimens in", inputs[i].c_str());
    std::fprintf(out, "xread\n'Landmark data, imported from TPS to ZEM'\n%i %i\n",
                 static_cast<int>(inputs.size()), static_cast<int>(ids.size()));
    for (const tps_file& f : files) {
        std::fprintf(out, "\n&[ landmark %id ]\n", f.dims);
        for (const tps_specimen& sp : f.specimens) {
            std::fprintf(out, "%s ", sp.id.c_str());
            for (int p = 0; p < f.points; ++p) {
                const double* v =
                    sp.coords.data() + static_cast<size_t>(p) * static_cast<size_t>(f.dims);
                if (v[0] == 9999.0 && v[1] == 9999.0) {
                    std::fputs("? ", out);
                    continue;
                }
                for (int d = 0; d < f.dims; ++d) std::fprintf(out, d ? ",%f" : "%f", v[d]);
                std::fputc(' ', out);
            }
            std::fputc('\n', out);
        }
    }
    std::fputs("\n;\ncnames \n", out);
    for (size_t i = 0; i < inputs.size(); ++i)
        std::fprintf(out, "{%i %s;\n", static_cast<int>(i), path_base_name(inputs[i]));
    std::fputs("\n;\nproc/;\n", out);
    if (!file.commit()) error_exit("Sorry, error writing file", outname);
    std::snprintf(aprinbuf, sizeof aprinbuf, "Saved to %s data set with %i configs. and %i taxa...",
                  outname, static_cast<int>(inputs.size()), static_cast<int>(ids.size()));
    print_strings(aprinbuf, "\n");
}

}  // namespace zem
