// The rows of a native matrix: taxon names, the cells of discrete, nucleotide and protein
// characters, continuous values and their ranges, and the finding of a block row's taxon.
// Reads only through gtch/ungtch; allocates nothing per cell.
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/matrix_read_state.h"
#include "data/matrix_reader.h"
#include "data/readers.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "macro/macro_switches_state.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zem {

// --- Taxon names ---------------------------------------------------------------------------

// The next word, with "+", "/" and "-" made underscores and cut to Namesize - 1 letters (the
// warnings come once the matrix is read, naming every change).
static void read_taxon_name(matrix_read& m, char* name) {
    int was_getting = getting_cmd;
    if (domacros) getting_cmd = 1;
    size_t length = static_cast<size_t>(read_word());
    getting_cmd = was_getting;
    // A word that fills the buffer was cut there: its rest would be read as cells.
    if (length == CMDNAME_SIZE - 1) {
        int next = gtch();
        ungtch();
        if (next > 32 && next != ';') error_exit("Name too long");
    }
    std::strcpy(name, cmdname);
    m.names.apply(name);
}

// --- Cells of discrete, nucleotide and protein characters -----------------------------------

void check_symbol_kind(int c, int taxon, int ch) {
    if (c == '?' || c == '*' || c == '[' || c == ']') return;
    if (c == '-' && data_type != 2 && data_type != 4) return;
    bool digit = c >= '0' && c <= '9';
    char_code_rec& cc = charcodes[ch];
    if (cc.type) {
        if (cc.type == 1 && !digit)
            error_exit("Taxon", taxname[taxon], "- ch.", int_to_str(ch),
                       "was alphanumeric for previous taxa!");
        if (cc.type != 1 && digit)
            error_exit("Taxon", taxname[taxon], "- ch.", int_to_str(ch),
                       "was non-alphanumeric for previous taxa!");
        return;
    }
    cc.type = static_cast<uint8_t>(digit ? 1 : data_type);
    types_read |= cc.type;
}

static bool is_sequence() { return data_type == 2 || data_type == 4; }

// Skips blanks (and a stray "]" between cells of symbols); in a block row a line end (or the
// block separator) ends the row: 0 then.
static int next_symbol(bool to_line_end) {
    for (;;) {
        int c = gtch();
        if (to_line_end && (c == '\n' || c == 4)) {
            if (c == 4) ungtch();
            return 0;
        }
        if (c > 32 && !(c == ']' && data_type != 8)) return c;
    }
}

static void mark_discrete(int ch) {
    charcodes[ch].type = 1;
    types_read |= 1;
}


// "[" symbols "]": the union of their states. "[-]" alone is how the writer shows an
// inapplicable cell (all states but the top one): it reads back as that cell.
static uint32_t read_polymorphism(const matrix_read& m, int t, int ch) {
    uint32_t cell = 0;
    int symbols = 0;
    bool only_dash = true;
    bool check = is_sequence() && celldim != 2;
    for (;;) {
        int c = gtch();
        if (c <= 32 && c != 0) continue;
        if (c == ']') return symbols == 1 && only_dash ? m.matrix_inappset : cell;
        ++symbols;
        only_dash = only_dash && c == '-';
        uint32_t states = tmpmask[c & 0xFF];
        if (!states)
            error_printf("Unexpected state reading char. %i for taxon %s: %c\n", ch, taxname[t], c);
        if (check) check_symbol_kind(c, t, ch);
        cell |= states;
    }
}

int gap_state_warned = 0;

static void warn_gap_state() {
    if (gap_state_warned) return;
    gap_state_warned = 1;
    warn_user("Gaps will be read as an additional state\nTo read gaps as missing entries, "
              "change data format");
}

static void read_symbol_cell(const matrix_read& m, int c, int t, int ch) {
    uint32_t cell;
    if (c == '[') {
        cell = read_polymorphism(m, t, ch);
        if (!is_sequence()) mark_discrete(ch);
    } else if (c == '.' && is_sequence()) {
        if (!m.blocks && t == 0) error_exit("The match symbol ('.') cannot be used for taxon 0");
        cell = cell_at(0, ch);
    } else if (c == '-' && is_sequence()) {
        if (read_gaps_as_missing) {
            cell = tmpmask[data_type == 2 ? static_cast<int>('N') : static_cast<int>('*')];
        } else {
            cell = tmpmask['-'];
            warn_gap_state();
        }
        check_symbol_kind(c, t, ch);
    } else {
        cell = tmpmask[c & 0xFF];
        if (!cell) alien_symbol(t, taxname[t], ch, m.block, c, false);
        if (is_sequence())
            check_symbol_kind(c, t, ch);
        else
            mark_discrete(ch);
    }
    set_cell_at(t, ch, cell);
}

// --- Continuous cells ----------------------------------------------------------------------

[[noreturn]] static void expected_number(const matrix_read& m, int t, int ch, int c) {
    error_printf("Taxon %i (%s), char. %i (block %i): expecting real number; found '%c'", t,
                 taxname[t], ch, m.block, c);
}

// A non-negative decimal number whose first character c was read already.
static double read_number(const matrix_read& m, int c, int t, int ch) {
    if (!std::isdigit(c) && c != '.') expected_number(m, t, ch, c);
    char text[32];
    int n = 0, points = 0;
    while (std::isdigit(c) || (c == '.' && points == 0)) {
        if (c == '.') ++points;
        if (n < 31) text[n++] = static_cast<char>(c);
        c = gtch();
    }
    text[n] = 0;
    ungtch();
    return std::strtod(text, nullptr);
}

// The next character on the line after blanks (a line end stays unread: 0).
static int next_on_line() {
    for (;;) {
        int c = gtch();
        if (c == '\n' || c == 4 || c == 0) {
            ungtch();
            return 0;
        }
        if (c > 32) return c;
    }
}

static bool plus_minus(int c) {
    if (c == 177 || c == 241) return true;
    if (c != 0xC2) return false;  // the sign in UTF-8
    if (gtch() == 0xB1) return true;
    ungtch();
    return false;
}

static uint32_t thousandths(double v) { return static_cast<uint32_t>(v * 1000 + 1e-6); }

// Starts holding character ch's values as real numbers: the cells read so far move over.
static void hold_character(matrix_read& m, int ch) {
    if (m.real_lo.empty()) {
        m.real_lo.resize(static_cast<size_t>(nc));
        m.real_hi.resize(static_cast<size_t>(nc));
    }
    std::vector<double>& lo = m.real_lo[ch];
    std::vector<double>& hi = m.real_hi[ch];
    lo.resize(static_cast<size_t>(nt));
    hi.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = matrix4[t][ch], low = cell & 0xFFFF, high = cell >> 16;
        if (high == 65535)
            lo[t] = hi[t] = MISSING_REAL;
        else if (high == 65534 && low == 0)
            lo[t] = hi[t] = STAR_REAL;
        else {
            lo[t] = low;
            hi[t] = high;
        }
    }
    m.holding = true;
}

static bool is_held(const matrix_read& m, int ch) {
    return !m.real_lo.empty() && !m.real_lo[ch].empty();
}

static void store_continuous(matrix_read& m, int t, int ch, double low, double high) {
    if (high > 65 || low > 65) {
        if (!m.warned_rescale) {
            m.warned_rescale = true;
            warn_printf("Taxon %i (%s), char. %i (block %i): continuous characters with\n"
                        "maximum beyond 65.000 will be rescaled to fit the 0-65 range",
                        t, taxname[t], ch, m.block);
        }
        if (!is_held(m, ch)) hold_character(m, ch);
    }
    if (is_held(m, ch)) {
        m.real_lo[ch][t] = low * 1000;
        m.real_hi[ch][t] = high * 1000;
        return;
    }
    matrix4[t][ch] = thousandths(low) | (thousandths(high) << 16);
}

static void store_special(matrix_read& m, int t, int ch, uint32_t cell, double real) {
    matrix4[t][ch] = cell;
    if (is_held(m, ch)) m.real_lo[ch][t] = m.real_hi[ch][t] = real;
}

static void read_continuous_cell(matrix_read& m, int c, int t, int ch) {
    char_code_rec& cc = charcodes[ch];
    cc.continuous = 1;
    cc.additive = 1;
    cc.type = 8;
    types_read |= 8;
    if (c == '?') return store_special(m, t, ch, CONT_CELL_MISSING, MISSING_REAL);
    if (c == '*') return store_special(m, t, ch, CONT_CELL_STAR, STAR_REAL);
    double v = read_number(m, c, t, ch), low = v, high = v;
    int next = next_on_line();
    if (next == '-') {
        double w = read_number(m, next_symbol(false), t, ch);
        low = v < w ? v : w;
        high = v < w ? w : v;
    } else if (next == '/' || plus_minus(next)) {
        double d = read_number(m, next_symbol(false), t, ch);
        low = v - d < 0 ? 0 : v - d;
        high = v + d;
    } else if (next) {
        ungtch();
    }
    store_continuous(m, t, ch, low, high);
}

static void read_cell(matrix_read& m, int c, int t, int ch) {
    if (data_type == 8)
        read_continuous_cell(m, c, t, ch);
    else
        read_symbol_cell(m, c, t, ch);
}

// --- Rows ----------------------------------------------------------------------------------

void read_plain_row(matrix_read& m, int t) {
    char name[CMDNAME_SIZE];
    read_taxon_name(m, name);
    std::strcpy(taxname[t], name);
    for (int ch = 0; ch < nc; ++ch) read_cell(m, next_symbol(false), t, ch);
}

[[noreturn]] static void appears_twice(const matrix_read& m, const char* name) {
    char head[64];
    std::snprintf(head, sizeof head, "Error reading block %i:", m.block);
    error_exit(head, "each taxon can appear only once -", name, "appears twice");
}

// Marks a taxon as listed in this block; each may be listed once.
static void list_taxon(matrix_read& m, int t, const char* name) {
    if (nodlist[t] == m.block) appears_twice(m, name);
    nodlist[t] = m.block;
    ++m.listed;
}

// Taxa whose matched part begins with the text before "...": flagged in lef; the lowest.
static int flag_abbreviated(const matrix_read& m, const char* name, int length) {
    int lowest = -1;
    for (int t = 0; t < m.defined; ++t) {
        if (cut_name_to[t] < length || std::strncmp(taxname[t], name, length) != 0) continue;
        lef[t] = 1;
        if (lowest < 0) lowest = t;
    }
    return lowest;
}

static int find_named_row(matrix_read& m, const char* name, int length) {
    if (loose_name_matching) {
        for (int t = m.defined - 1; t >= 0; --t)
            if (ask_same_taxon(name, t) == 0) return t;
        return -1;
    }
    auto found = m.rows_by_name.find(std::string_view(name, static_cast<size_t>(length)));
    return found == m.rows_by_name.end() ? -1 : found->second;
}

static int define_taxon(matrix_read& m, const char* name, int length) {
    if (m.defined >= nt) {
        char head[64];
        std::snprintf(head, sizeof head, "Error reading block %i:", m.block);
        std::string asked = std::string(name) + "?";
        error_exit(head, asked, "All taxon names already defined");
    }
    int t = m.defined++;
    std::strcpy(taxname[t], name);
    cut_name_to[t] = static_cast<uint16_t>(length);
    m.rows_by_name.emplace(std::string_view(taxname[t], static_cast<size_t>(length)), t);
    return t;
}

// Copies the cells of this block's row from one taxon to another (held values too).
static void copy_block_cells(matrix_read& m, int from, int to, int count) {
    for (int ch = m.first; ch < m.first + count; ++ch) {
        set_cell_at(to, ch, cell_at(from, ch));
        if (is_held(m, ch)) {
            m.real_lo[ch][to] = m.real_lo[ch][from];
            m.real_hi[ch][to] = m.real_hi[ch][from];
        }
    }
}

[[noreturn]] static void wrong_width(const matrix_read& m, const char* word, int t) {
    char head[64];
    std::snprintf(head, sizeof head, "Error reading block %i: too %s", m.block, word);
    error_exit(head, "chars. for", taxname[t]);
}

// Reads the cells of one block row into taxon t up to the line end; returns how many.
static int read_block_cells(matrix_read& m, int t) {
    int ch = m.first;
    for (;;) {
        int c = next_symbol(true);
        if (!c) break;
        if (c == ';' || c == '&') {  // the row's line end is missing before the block's end
            ungtch();
            break;
        }
        if (ch >= nc) {
            char head[96];
            std::snprintf(head, sizeof head,
                          "Error reading block %i, taxon %s: too many characters", m.block,
                          taxname[t]);
            error_exit(head, "\n   char.", int_to_str(nc - 1),
                       "(last char.) should be followed by newline");
        }
        if (m.width >= 0 && ch >= m.first + m.width) wrong_width(m, "many", t);
        read_cell(m, c, t, ch);
        ++ch;
    }
    return ch - m.first;
}

void read_block_row(matrix_read& m) {
    if (m.listed >= nt)
        error_exit("Error reading block", int_to_str(m.block), ": can't have more than",
                   int_to_str(nt), "taxa in a block");
    char name[CMDNAME_SIZE];
    read_taxon_name(m, name);
    find_name_cut(name);
    int length = last_cut_value_is;
    int t = -1;
    bool several = false;
    if (istripledot) {
        t = flag_abbreviated(m, name, length);
        several = t >= 0;
    }
    if (!several) {
        t = find_named_row(m, name, length);
        if (t < 0) t = define_taxon(m, name, length);
    }
    if (several) {
        for (int u = 0; u < m.defined; ++u)
            if (lef[u]) list_taxon(m, u, taxname[u]);
    } else {
        list_taxon(m, t, name);
    }
    int count;
    if (data_type == 16) {
        // A landmark line: a later line may leave out trailing configurations.
        count = data_landmark_calls.read_block(m.first, m.lm_dims, t, m.listed) - m.first;
        if (m.width < 0) m.width = count;
    } else {
        count = read_block_cells(m, t);
        if (m.width < 0)
            m.width = count;
        else if (count < m.width)
            wrong_width(m, "few", t);
    }
    if (several) {
        for (int u = 0; u < m.defined; ++u) {
            if (!lef[u]) continue;
            lef[u] = 0;
            if (u == t) continue;
            if (data_type == 16)
                data_landmark_calls.copy_taxon_confs(t, u);
            else
                copy_block_cells(m, t, u, count);
        }
    }
}

// --- Values beyond 65 ----------------------------------------------------------------------

// The scale table covers the first count characters: entries already made (by the rescaling
// at the end of an earlier continuous block) stay, new ones are factor 1, shift 0, log 0.
void cover_continuous_scales(int count) {
    if (cont_scale_back && cont_scale_back_chars >= count) return;
    int kept = cont_scale_back ? cont_scale_back_chars : 0;
    double* table = ram_low_array_zero<double>(4 * static_cast<uint64_t>(count));
    if (kept) std::memcpy(table, cont_scale_back, sizeof(double) * 4 * static_cast<size_t>(kept));
    for (int c = kept; c < count; ++c) table[4 * c] = 1.0;
    cont_scale_back = table;
    cont_scale_back_chars = count;
}

void rescale_continuous_chars(int count, double* const* lo, double* const* hi) {
    cover_continuous_scales(count);
    for (int c = 0; c < count && c < cont_scale_back_chars; ++c) {
        if (!lo[c] || !charcodes[c].continuous) continue;
        double least = 0, most = 0;
        bool any = false;
        for (int t = 0; t < nt; ++t) {
            if (lo[c][t] < 0) continue;
            if (!any || lo[c][t] < least) least = lo[c][t];
            if (!any || hi[c][t] > most) most = hi[c][t];
            any = true;
        }
        // All values equal: the factor 1 keeps them exact through the shift.
        double factor = any && most > least ? 65000 / (most - least) : 1.0;
        cont_scale_back[4 * c] = factor;
        cont_scale_back[4 * c + 1] = least / 1000;
        cont_scale_back[4 * c + 2] = 0;
        for (int t = 0; t < nt; ++t) {
            double l = lo[c][t], h = hi[c][t];
            uint32_t cell;
            if (l == MISSING_REAL)
                cell = CONT_CELL_MISSING;
            else if (l == STAR_REAL)
                cell = CONT_CELL_STAR;
            else
                cell = static_cast<uint32_t>((l - least) * factor + 0.5) |
                       (static_cast<uint32_t>((h - least) * factor + 0.5) << 16);
            matrix4[t][c] = cell;
        }
    }
}

// Ends the holding: the values of the first count characters become stored cells.
void release_held_values(matrix_read& m, int count) {
    if (!m.holding) return;
    std::vector<double*> lo(static_cast<size_t>(count), nullptr), hi(lo);
    for (int c = 0; c < count && c < static_cast<int>(m.real_lo.size()); ++c) {
        if (m.real_lo[c].empty()) continue;
        lo[c] = m.real_lo[c].data();
        hi[c] = m.real_hi[c].data();
    }
    rescale_continuous_chars(count, lo.data(), hi.data());
    m.real_lo.clear();
    m.real_hi.clear();
    m.holding = false;
}

}  // namespace zem
