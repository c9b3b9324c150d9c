// The NEXUS reader: words, comments and quoted names of one file; TAXA, DATA and CHARACTERS
// blocks collected and turned into a data set at once; the file driver that hands statements,
// ASSUMPTIONS and TREES blocks to their readers and skips every other block up to its END or
// ENDBLOCK. It must not read past the file it was given.
#include "data/nexus_reader.h"
#include "data/data_upcalls_state.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/readers.h"
#include "data/symbols.h"
#include "consensus/consensus_state.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "links/links_state.h"
#include "macro/macro_switches_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

struct nexus_file {
    input_source_rec* level = nullptr;
    int pushed = -1;  // a character given back, or -1
    // Collected from TAXA, DATA and CHARACTERS.
    std::vector<std::string> labels;  // TAXLABELS
    int ntax = 0, nchar = 0;
    int type = 1;  // 1 standard, 2 dna, 4 protein
    bool interleave = false;
    int missing = '?', gap = 0, matchchar = 0;
    std::string symbols;
    int matrices = 0;
    bool pending = false;         // a matrix read but not yet made the data set
    bool built = false;           // this file's matrix is the data set
    std::vector<int> char_block;  // interleaved: the block of each character
    int blocks = 0;
    std::vector<std::string> names;               // rows in order of first appearance
    std::vector<std::vector<std::string>> cells;  // per row, one text per cell
    // Where the rows of a sequential matrix stand in the file, so that a row that ended short
    // or ran long is named by its own name rather than by the row its cells ran into.
    struct row_place {
        int name_line = 0;            // the line the name is on
        bool name_first = false;      // the name is the first word of its line
        int first_line = -1;          // the line of the row's first cell (-1: none)
        int last_line = 0;            // the line of the row's last cell
        size_t before_last_line = 0;  // the row's cells on lines before that one
    };
    std::vector<row_place> places;
    int line = 0;  // line ends read so far
};

nexus_file* nx = nullptr;

}  // namespace

namespace nexus {

[[noreturn]] void error(const char* text) {
    // the error report shows the place the macro reader stands on
    if (domacros) data_macro_calls.set_read_pointer(get_read_pos());
    error_exit("Error reading NEXUS file:", text);
}

// The next character of this file, or 0 at its end.
int raw() {
    int c;
    if (nx->pushed >= 0) {
        c = nx->pushed;
        nx->pushed = -1;
    } else {
        if (curproc != nx->level) return 0;
        // A file used up holds only the end mark the input puts after every file: its ";"
        // is none of this file's (it is passed, so that an error shows the file's end).
        if (curproc->eof) {
            while (*get_read_pos()) gtch();
            return 0;
        }
        if (!*get_read_pos()) {
            if (curproc->eof) return 0;
            refill_input();
            if (curproc != nx->level || (!*get_read_pos() && curproc->eof)) return 0;
        }
        c = gtch();
    }
    if (c == '\n') ++nx->line;
    return c;
}

[[noreturn]] void cut_short(const char* where) {
    std::string text = std::string(nx->level->name) + " ends inside " + where;
    nexus::error(text.c_str());
}

void unread(int c) {
    if (!c) return;
    nx->pushed = c;
    if (c == '\n') --nx->line;
}

// Skips a comment whose "[" was read; a comment starting with "!" is printed.
void skip_comment() {
    int c = raw();
    while (c == ' ' || c == '\t') c = raw();
    bool show = c == '!';
    if (show) c = raw();
    int depth = 1;
    for (;; c = raw()) {
        if (!c) nexus::error("comment not closed");
        if (c == '[') ++depth;
        if (c == ']' && --depth == 0) break;
        if (show) out_char(c == '\r' ? ' ' : c);
    }
    if (show) end_output_line();
}

// The next character that is not a blank or inside a comment (0 at the end of the file).
int next_token_char() {
    for (;;) {
        int c = raw();
        if (c == '[') {
            skip_comment();
            continue;
        }
        if (c && std::isspace(c)) continue;
        return c;
    }
}

int peek() {
    int c = next_token_char();
    unread(c);
    return c;
}

bool ends_word(int c) { return !c || std::isspace(c) || std::strchr("[];=,(){}", c); }

// A token: a quoted text (quotes removed, a doubled quote kept as one, blanks made "_"), or
// a run of characters up to a blank or punctuation. Empty at punctuation or the end.
std::string read_token(bool* quoted) {
    std::string word;
    int c = next_token_char();
    if (quoted) *quoted = false;
    if (c == '\'' || c == '"') {
        int q = c;
        if (quoted) *quoted = true;
        for (;;) {
            c = raw();
            if (!c) nexus::error("quoted text not closed");
            if (c == q) {
                int d = raw();
                if (d != q) {
                    unread(d);
                    break;
                }
            }
            word += std::isspace(c) ? '_' : static_cast<char>(c);
        }
        return word;
    }
    while (!ends_word(c)) {
        word += static_cast<char>(c);
        c = raw();
    }
    unread(c);
    return word;
}

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool is_end_word(const std::string& w) {
    std::string l = lower(w);
    return l == "end" || l == "endblock";
}

// Skips to the ";" that ends the statement (words in comments and quotes do not count).
void skip_statement() {
    for (;;) {
        int c = peek();
        if (!c) return;
        if (c == ';') {
            raw();
            return;
        }
        if (read_token().empty()) raw();
    }
}

bool at_block_end(const std::string& w, bool quoted) {
    if (quoted || !is_end_word(w)) return false;
    int c = peek();
    if (c == ';') {
        raw();
        return true;
    }
    // the last word of the file: only the ";" after it is missing
    return c == 0;
}

bool next_block_word(std::string* w, bool* quoted) {
    for (;;) {
        if (!peek()) cut_short("a block (no END)");
        *w = read_token(quoted);
        if (w->empty() && !*quoted) {
            raw();
            continue;
        }
        return !at_block_end(*w, *quoted);
    }
}

// The rest of a block: statements up to END or ENDBLOCK followed by ";".
void skip_block() {
    std::string w;
    bool quoted;
    while (next_block_word(&w, &quoted)) {
        skip_statement();
    }
}

int next_char() {
    int c = next_token_char();
    return c;
}

void expect_equals(const char* what) {
    for (;;) {
        int c = peek();
        if (!c) {
            char text[160];
            std::snprintf(text, sizeof text, "expected '=' after %s", what);
            nexus::error(text);
        }
        if (c == '=') {
            raw();
            return;
        }
        if (read_token().empty()) raw();
    }
}

}  // namespace nexus

namespace {

using namespace nexus;

int read_count(const char* what) {
    if (peek() != '=') nexus::error(what);
    raw();
    std::string v = read_token();
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno == ERANGE || n < 1 || n > INT32_MAX) nexus::error(what);
    return static_cast<int>(n);
}

void read_dimensions() {
    while (peek() && peek() != ';') {
        std::string w = lower(read_token());
        if (w.empty()) {
            raw();
            continue;
        }
        if (w == "ntax") {
            nx->ntax = read_count("expected number of taxa (4 or more)");
            if (nx->ntax < 4) nexus::error("expected number of taxa (4 or more)");
        } else if (w == "nchar") {
            nx->nchar = read_count("expected number of characters");
            if (nx->nchar < 1) nexus::error("expected number of characters");
        } else if (peek() == '=') {
            raw();
            read_token();
        }
    }
    raw();
}

// FORMAT: key=value pairs; a key without "=" means yes.
void read_format() {
    nx->interleave = false;
    while (peek() && peek() != ';') {
        std::string key = lower(read_token());
        if (key.empty()) {
            raw();
            continue;
        }
        std::string value = "yes";
        bool has_value = peek() == '=';
        if (has_value) {
            raw();
            value = read_token();
        }
        std::string lv = lower(value);
        if (key == "datatype") {
            if (lv == "dna" || lv == "nucleotide" || lv == "nucleotides")
                nx->type = 2;
            else if (lv == "protein" || lv == "proteins")
                nx->type = 4;
            else if (lv == "standard")
                nx->type = 1;
            else if (lv == "rna")
                nexus::error("RNA data cannot be read (use datatype=dna)");
            else
                nexus::error("expected strings \"dna,\" \"proteins,\" or \"standard\" after "
                             "\"datatype\"");
        } else if (key == "interleave" || key == "interleaved") {
            nx->interleave = lv == "yes" || lv == "true";
        } else if (key == "missing" && has_value && value.size() == 1) {
            nx->missing = value[0];
        } else if (key == "gap" && has_value && value.size() == 1) {
            nx->gap = value[0];
        } else if (key == "matchchar" && has_value && value.size() == 1) {
            nx->matchchar = value[0];
        } else if (key == "symbols" && has_value) {
            nx->symbols.clear();
            for (char ch : value)
                if (!std::isspace(static_cast<unsigned char>(ch)) && ch != '_') nx->symbols += ch;
        }
    }
    raw();
}

int row_of(const std::string& name, bool may_add) {
    for (size_t i = 0; i < nx->names.size(); ++i)
        if (nx->names[i] == name) return static_cast<int>(i);
    if (!may_add) return -1;
    nx->names.push_back(name);
    nx->cells.emplace_back();
    return static_cast<int>(nx->names.size()) - 1;
}

// One cell: a symbol or a polymorphism "{...}" / "(...)", as text.
std::string read_cell(int c) {
    std::string cell(1, static_cast<char>(c));
    if (c != '{' && c != '(') return cell;
    int close = c == '{' ? '}' : ')';
    for (;;) {
        int d = next_token_char();
        if (!d) cut_short("a polymorphism");
        if (d == ',') continue;
        cell += static_cast<char>(d);
        if (d == close) return cell;
    }
}

// Where an interleaved matrix stands: the block being read, its first character, the number
// of cells its first row had, and the taxa already given a row in it.
struct interleave_block {
    int number = 1;
    int start = 0;
    int width = -1;
    int rows = 0;
    std::vector<char> seen;
};

// A row of an interleaved block is checked against the block's first row; when every taxon
// has its row, the block's characters take its number.
void check_block_row(interleave_block& b, int r, const std::string& name) {
    const std::vector<std::string>& row = nx->cells[static_cast<size_t>(r)];
    int w = static_cast<int>(row.size()) - b.start;
    if (b.width < 0)
        b.width = w;
    else if (w != b.width)
        error_printf("Error reading block %i: too %s chars. for %s", b.number,
                     w > b.width ? "many" : "few", name.c_str());
    if (b.seen.size() <= static_cast<size_t>(r)) b.seen.resize(static_cast<size_t>(r) + 1, 0);
    b.seen[static_cast<size_t>(r)] = 1;
    if (++b.rows < nx->ntax) return;
    for (int c = b.start; c < b.start + b.width; ++c) nx->char_block.push_back(b.number);
    nx->blocks = b.number++;
    b.start += b.width;
    b.width = -1;
    b.rows = 0;
    std::fill(b.seen.begin(), b.seen.end(), 0);
}

// The end of an interleaved matrix: a first block cut short keeps the taxa it named; blocks
// that stop before the last character shorten the matrix.
void end_interleaved(interleave_block& b) {
    if (b.rows > 0 && b.number == 1) {
        for (int c = 0; c < b.width; ++c) nx->char_block.push_back(1);
        nx->blocks = 1;
        b.start = b.width;
    }
    int n = b.start;
    if (n <= 0 || n >= nx->nchar) return;
    char text[80];
    if (n == nx->nchar - 1)
        std::snprintf(text, sizeof text, "%i, but character %i", nx->nchar, n);
    else
        std::snprintf(text, sizeof text, "%i, but characters %i-%i", nx->nchar, n, nx->nchar - 1);
    warn_user("Number of characters set to", text, "undefined\nNumber of chars. re-set to",
              int_to_str(n));
    nx->nchar = n;
    for (auto& row : nx->cells)
        if (static_cast<int>(row.size()) > n) row.resize(static_cast<size_t>(n));
}

// A sequential matrix whose row counts do not add up: when the rows begin lines, the first
// row whose successor's name stands inside a line is the one at fault. Its cells ended short
// (they ran into the next line, whose first word was taken as its cells and the following
// word as a name), or ran past the number of characters on its own line (the rest of the
// line taken as a name, whose cells then begin on the next line). Sets the row and the cells
// it really has; false, with both left alone, when the file gives no such sign (rows that
// share lines, as in a matrix written on one line).
bool misplaced_row(int& row, int& count) {
    const auto& at = nx->places;
    for (size_t r = 0; r + 1 < at.size() && r + 1 < nx->names.size(); ++r) {
        if (!at[r].name_first || at[r + 1].name_first) continue;
        const std::vector<std::string>& cells = nx->cells[r];
        if (at[r].last_line > at[r].name_line) {
            count = static_cast<int>(at[r].before_last_line);
        } else if (at[r + 1].first_line != at[r + 1].name_line) {
            count = static_cast<int>(cells.size() + nx->names[r + 1].size());
        } else {
            continue;
        }
        row = static_cast<int>(r);
        return true;
    }
    return false;
}

void read_matrix() {
    if (++nx->matrices > 1) nexus::error("a file may hold only one DATA or CHARACTERS matrix");
    if (!nx->nchar) nexus::error("must set \"ntax\" and \"nchar\"");
    if (!nx->ntax) nx->ntax = static_cast<int>(nx->labels.size());
    if (nx->ntax < 4) nexus::error("must set \"ntax\" and \"nchar\"");
    interleave_block b;
    nx->char_block.clear();
    nx->blocks = 0;
    int last_line = nx->line;  // the line of the last cell read (at first, of MATRIX)
    for (;;) {
        int c = peek();
        if (!c) cut_short("its MATRIX");
        if (c == ';') {
            raw();
            break;
        }
        std::string name = read_token();
        if (name.empty()) nexus::error("expected a taxon name in the matrix");
        size_t known = nx->names.size();
        int r = row_of(name, static_cast<int>(nx->names.size()) < nx->ntax);
        if (!nx->interleave && r >= 0 && nx->names.size() > known) {
            nx->places.emplace_back();
            nx->places.back().name_line = nx->places.back().last_line = nx->line;
            nx->places.back().name_first = nx->line > last_line;
        } else if (!nx->interleave) {
            // Each row of a sequential matrix has its own name: a second row of the same name,
            // or one more row than taxa, means that some row ran long or ended short.
            int own = -1, count = 0;
            if (misplaced_row(own, count))
                error_printf("Error reading NEXUS file: taxon %s has %i characters, not %i",
                             nx->names[static_cast<size_t>(own)].c_str(), count, nx->nchar);
            if (r >= 0)
                error_printf("Error reading NEXUS file: taxon %s appears twice in the matrix",
                             name.c_str());
        }
        if (r < 0) {
            if (nx->interleave) {
                char head[48];
                std::snprintf(head, sizeof head, "Error reading block %i:", b.number);
                print_message(head, name.c_str(), "?");
                error_exit("All taxon names already defined");
            }
            print_message("Error reading matrix:", name.c_str(), "?");
            nexus::error("All taxon names already defined");
        }
        size_t row_index = static_cast<size_t>(r);
        if (nx->interleave && row_index < b.seen.size() && b.seen[row_index])
            error_printf("Error reading block %i: each taxon can appear only once - %s appears "
                         "twice",
                         b.number, name.c_str());
        std::vector<std::string>& row = nx->cells[static_cast<size_t>(r)];
        // Cells up to the end of the line (interleaved) or up to nchar.
        for (;;) {
            if (!nx->interleave && static_cast<int>(row.size()) >= nx->nchar) break;
            int d = raw();
            if (!d) break;
            if (d == '\n' || d == '\r') {
                if (nx->interleave) break;
                continue;
            }
            if (d == ' ' || d == '\t') continue;
            if (d == '[') {
                skip_comment();
                continue;
            }
            if (d == ';') {
                unread(d);
                break;
            }
            if (static_cast<int>(row.size()) >= nx->nchar)
                error_printf("Error reading block %i, taxon %s:\n   ch. %i (last ch.) should be "
                             "followed by newline",
                             b.number, name.c_str(), nx->nchar - 1);
            if (!nx->interleave && static_cast<size_t>(r) < nx->places.size()) {
                nexus_file::row_place& at = nx->places[static_cast<size_t>(r)];
                if (at.first_line < 0) at.first_line = nx->line;
                if (nx->line != at.last_line) {
                    at.before_last_line = row.size();
                    at.last_line = nx->line;
                }
            }
            last_line = nx->line;
            row.push_back(read_cell(d));
        }
        if (nx->interleave) check_block_row(b, r, name);
    }
    if (nx->interleave) end_interleaved(b);
}

// DATA and CHARACTERS share their statements; TAXA gives the labels.
void read_data_block() {
    int matrices = nx->matrices;
    for (;;) {
        int c = peek();
        bool quoted = false;
        std::string w = c ? read_token(&quoted) : std::string();
        if (!c) cut_short("a DATA or CHARACTERS block (no END)");
        if (at_block_end(w, quoted)) {
            if (nx->matrices == matrices)
                nexus::error("the DATA or CHARACTERS block holds no MATRIX");
            nx->pending = true;
            return;
        }
        w = lower(w);
        if (w.empty() && !quoted) {
            raw();
            continue;
        }
        if (w == "dimensions")
            read_dimensions();
        else if (w == "format")
            read_format();
        else if (w == "matrix")
            read_matrix();
        else
            skip_statement();
    }
}

void read_taxa_block() {
    std::string w;
    bool quoted;
    while (next_block_word(&w, &quoted)) {
        w = lower(w);
        if (w == "dimensions") {
            int keep = nx->ntax;
            read_dimensions();
            if (keep && !nx->ntax) nx->ntax = keep;
        } else if (w == "taxlabels") {
            nx->labels.clear();
            while (peek() && peek() != ';') {
                std::string name = read_token();
                if (name.empty())
                    raw();
                else
                    nx->labels.push_back(name);
            }
            raw();
        } else {
            skip_statement();
        }
    }
}

// The data set in memory is about to be replaced.
void forget_old_data() {
    reject_in_slave();
    parallel_hooks.close_parallel_mode();
    if (!datatag) {
        data_landmark_calls.free_data();
        return;
    }
    warn_user("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n      ",
              input_name(), "\n");
    if (datonlytag) wipe_data();
}

uint32_t cell_value(int t, int c, const std::string& text) {
    auto one = [&](int s) -> uint32_t {
        if (s == nx->missing || s == '?') return MISSING;
        if (nx->gap && s == nx->gap) s = '-';
        if (s == '-' && (read_gaps_as_missing || !tmpmask['-'])) return MISSING;
        if (nx->type != 1) check_symbol_kind(s, t, c);
        return tmpmask[static_cast<unsigned char>(s)];
    };
    int first = static_cast<unsigned char>(text[0]);
    uint32_t v = 0;
    if (first == '{' || first == '(') {
        for (size_t i = 1; i + 1 < text.size(); ++i) v |= one(static_cast<unsigned char>(text[i]));
    } else if (nx->type != 1 && (first == '.' || (nx->matchchar && first == nx->matchchar))) {
        if (t == 0) error_exit("Can't use \".\" for the first taxon");
        return cell_at(0, c);
    } else {
        v = one(first);
    }
    if (!v) alien_symbol(t, taxname[t], c, 0, first, true);
    return v;
}

void build_data_set() {
    int rows = static_cast<int>(nx->names.size());
    if (rows < nx->ntax) {
        if (rows < 4) nexus::error("expected number of taxa (4 or more)");
        warn_user("Number of taxa set to", int_to_str(nx->ntax), "but only", int_to_str(rows),
                  "taxon names defined.\nNumber of taxa re-set to", int_to_str(rows));
        nx->ntax = rows;
    }
    if (!nx->labels.empty())
        for (const std::string& name : nx->names) {
            bool found = false;
            for (const std::string& label : nx->labels) found |= label == name;
            if (!found)
                error_exit("Error reading NEXUS file: taxon", name.c_str(),
                           "of the matrix is not in TAXLABELS");
        }
    for (int t = 0; t < rows; ++t) {
        int got = static_cast<int>(nx->cells[static_cast<size_t>(t)].size());
        if (got == nx->nchar) continue;
        int own = t;
        misplaced_row(own, got);
        error_printf("Error reading NEXUS file: taxon %s has %i characters, not %i",
                     nx->names[static_cast<size_t>(own)].c_str(), got, nx->nchar);
    }
    check_not_resampling();
    // the names as they will be stored, warned of before the loaded data set goes
    taxon_name_rules rules;
    std::vector<std::string> stored = nx->names;
    for (std::string& name : stored) rules.apply(name);
    rules.warn();
    forget_old_data();
    nexshrink = 0;
    do_constraints = 0;
    have_some_shrinks = 0;
    user_maxstate = 0;
    landnc = 0;
    num_continuous_chars = 0;
    data_type = nx->type;
    int states = nx->type == 1 ? static_cast<int>(nx->symbols.size()) : 0;
    celldim = nx->type == 2 ? 1 : nx->type == 4 || states > 16 ? 4 : 2;
    maxstate = 8 * celldim;
    init_state_masks();
    data_engine_calls.set_char_passes();
    nt = nx->ntax;
    nc = nx->nchar;
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
    size_arena_for_new_data();
    new_data_set_guard labels_guard;
    alloc_new_data_set(0);
    for (int t = 0; t < nt; ++t) std::strcpy(taxname[t], stored[static_cast<size_t>(t)].c_str());
    for (int c = 0; c < nc; ++c)
        if (nx->type == 1) charcodes[c].type = 1;
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < nc; ++c)
            set_cell_at(t, c, cell_value(t, c, nx->cells[static_cast<size_t>(t)][c]));
    for (int c = 0; c < nc; ++c)
        if (!charcodes[c].type) charcodes[c].type = nx->type;
    types_read = nx->type;
    for (int c = 0; c < nc && c < static_cast<int>(nx->char_block.size()); ++c)
        charcodes[c].block = static_cast<uint32_t>(nx->char_block[static_cast<size_t>(c)]);
    nblocks = nx->blocks;
    LinkList = links_hooks.alloc_link_tables(nc);
    for (int t = 0; t < nodz; ++t) nodlist[t] = 0;
    init_state_symbols();
    std::snprintf(dataname, sizeof dataname, "%s", input_name());
    taxonomy_hooks.taxonomy_from_names(0);
    lock_new_data_set();
}

void clear_state() {
    doing_quotes = 0;
    reading_nexus_file = 0;
    ignore_eof_msg = 0;
}

}  // namespace

// The file past its header, read with no macro expansion.
static void read_nexus_file_plain() {
    struct prompt_back {
        bool on = domacros != 0;
        ~prompt_back() {
            if (on) set_prompt("zem*");
        }
    } prompt;
    nexus_file file;
    file.level = curproc;
    nx = &file;
    doing_quotes = 1;
    reading_nexus_file = 1;
    ignore_eof_msg = 1;
    struct reset_on_exit {
        ~reset_on_exit() {
            nx = nullptr;
            ignore_quotes = 0;
            clear_state();
        }
    } guard;
    bool leave = false, in_paup = false;
    for (;;) {
        int c = peek();
        if (!c && in_paup) cut_short("a PAUP block (no END)");
        if (!c) break;
        bool quoted;
        std::string w = read_token(&quoted);
        if (w.empty() && !quoted) {
            raw();
            continue;
        }
        if (quoted) continue;  // quoted text is never a statement word
        if (in_paup && at_block_end(w, false)) {
            in_paup = false;
            continue;
        }
        w = lower(w);
        if (run_nexus_statement(w, false)) continue;
        if (in_paup) {
            skip_statement();
            continue;
        }
        if (w != "begin") continue;
        std::string block = lower(read_token());
        if (peek() == ';') raw();
        if (block == "data" || block == "characters") {
            read_data_block();
        } else if (block == "taxa") {
            read_taxa_block();
        } else if (block == "trees") {
            make_nexus_data();
            data_trees_calls.read_nexus_trees_block();
        } else if (block == "assumptions") {
            make_nexus_data();
            read_nexus_assumptions();
        } else if (block == "paup") {
            in_paup = true;
        } else if (block == "zem") {
            leave = true;
            break;
        } else if (!block.empty()) {
            print_message("  ... Skipping", block.c_str(), "block ...");
            skip_block();
        }
    }
    make_nexus_data();
    // The settings the file's statements gave are the ones kept.
    if (file.built) cmd_ckeep();
    if (leave) {
        if (file.pushed >= 0) ungtch();
        print_strings("Leaving NEXUS mode, parsing ZEM commands...\n");
        if (curproc == file.level) mark_input_nexus_commands(1);
        return;
    }
    print_strings("Closing NEXUS file\n");
    if (curproc == file.level) close_input_source();
}

void read_nexus_file() {
    print_message("Reading file", input_name(), "as NEXUS");
    // With macros on, the file is read as it stands, from past its header: quoted labels,
    // "$", "%" and "#" are data, not references.
    data_macro_calls.skip_macro_chars();
    data_macro_calls.read_unexpanded(read_nexus_file_plain);
}

void resume_nexus_file() { data_macro_calls.read_unexpanded(read_nexus_file_plain); }

void make_nexus_data() {
    if (!nx || !nx->pending) return;
    nx->pending = false;
    build_data_set();
    nx->built = true;
    nexus_usertype_count = 0;
}

}  // namespace zem
