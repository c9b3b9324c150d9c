// Landmark blocks of the native data file: the reader of one taxon line, the checks after the
// matrix, the writer of a block and the coordinate table of internal nodes.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "trees/arena_tables.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace zem {

// Reads landmark blocks line by line into land_matrix, finishes the matrix, and writes
// configurations and internal-node coordinates back as text. lm_read_block gathers the points of a
// configuration in tmpunkts and copies them to the high end of the arena. Once the lines are in,
// lm_check_read_data moves them to the low end, compares the counts and builds the per-point
// tables that the block writer needs. goestoland turns a character number into a configuration
// index, and landstartpoint or cumrecs turns that index into a global point number.
int show_htus = 0;
int nodito = -1;

// The points of the configuration being read; outside the arena, kept across data sets.
static double (*tmpunkts)[3] = nullptr;
// Points that tmpunkts can hold: 0 before the first allocation, -1 after one that failed.
static int allocdtmpunkts = 0;
static char* put_hiseg_at = nullptr;
// The first configuration of the block being read and how many its first line defined.
static int lm_block_start = 0;
static int lm_block_confs = 0;

static void lm_alloc_reading_buffer() {
    if (allocdtmpunkts == MAXTMPUNKTS) return;
    if (allocdtmpunkts > 0) delete[] tmpunkts;
    tmpunkts = new (std::nothrow) double[static_cast<size_t>(MAXTMPUNKTS)][3];
    if (!tmpunkts) {
        // With -1 recorded, the next call skips the delete and tries to allocate again. It must be
        // set before error_printf, which does not come back here.
        allocdtmpunkts = -1;
        error_printf("Cannot allocate memory to read %i landmarks per configuration\nChange "
                     "maximum (with \"lmark maxpoints\") and try again",
                     MAXTMPUNKTS);
    }
    allocdtmpunkts = MAXTMPUNKTS;
}

// Runs while land_matrix is still null. The high mark is taken before any points are stored at
// that end, because lm_check_read_data releases the high end back to it.
static void lm_create_tables() {
    put_hiseg_at = ram_high_mark();
    usambchoice = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 1);
    gnumrecs = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 1);
    cumrecs = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 2);
    // Entries start at -1, so a character is no landmark configuration until lm_read_block maps
    // it.
    goestoland = ram_low_array_ff<int>(static_cast<uint64_t>(nc) + 1);
    landims = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    // Room for 3000 pairs, the same number as LM_MAX_CONNECTIONS in lm_connect; the two must
    // change together.
    connectlist = reinterpret_cast<int32_t(*)[2]>(ram_low_array_zero<int32_t>(2 * 3000));
    numuserconnexs = 0;
    curmax_landchars = 10;
    land_matrix = reinterpret_cast<land_conf_rec**>(
        ram_rows_low_zero(nt, curmax_landchars, static_cast<int32_t>(sizeof(land_conf_rec))));
}

// Ten more records in every row: in place when the table is the last block of the low end.
static void lm_widen_matrix() {
    int old = curmax_landchars, wider = old + 10;
    // One past the last record of the last row. If the low mark still stands there, nothing
    // follows the table and it can grow in place.
    char* end = reinterpret_cast<char*>(land_matrix[nt - 1] + old);
    if (end == ram_low_mark()) {
        grow_row_table(reinterpret_cast<void**>(land_matrix), nt, old, wider,
                       static_cast<int32_t>(sizeof(land_conf_rec)));
        for (int t = 0; t < nt; ++t)
            std::memset(land_matrix[t] + old, 0, 10 * sizeof(land_conf_rec));
    } else {
        auto** rows = reinterpret_cast<land_conf_rec**>(
            ram_rows_low_zero(nt, wider, static_cast<int32_t>(sizeof(land_conf_rec))));
        for (int t = 0; t < nt; ++t)
            std::memcpy(rows[t], land_matrix[t], static_cast<size_t>(old) * sizeof(land_conf_rec));
        land_matrix = rows;
    }
    curmax_landchars = wider;
}

// Skips blanks and returns the next character that matters. Digits, "-", "." and "/" are put back,
// so a second call meets them again; newline, "+", ",", "?" and "|" are consumed. The loop of
// lm_read_block depends on this difference.
int lm_read_token() {
    for (;;) {
        int c = gtch();
        if (c == '\n') return c;
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (std::isdigit(c) || c == '-' || c == '.' || c == '/') {
            ungtch();
            return c;
        }
        if (c == '+' || c == ',' || c == '?' || c == '|') return c;
        error_printf("Found \"%c\" when expecting number or separator in block of landmarks", c);
    }
}

// The minus sign is taken off first and applied at the end, so that a negative result of
// read_float_arg can stand for a missing number. For "-3.5", 3.5 is read and -3.5 returned.
double lm_read_number() {
    int c = lm_read_token();
    double sign = 1.0;
    if (c == '-') {
        gtch();
        sign = -1.0;
    }
    double v = read_float_arg();
    if (v < 0) return -2e6;  // no number: the caller refuses it as out of range
    return sign * v;
}

static void lm_format_error(int dims) {
    if (dims == 3)
        error_exit("Format for 3-dim landmark data:  X1,Y1,Z1  X2,Y2,Z2 ... Xn,Yn,Zn | (new "
                   "character)");
    error_exit("Format for 2-dim landmark data:  X1,Y1  X2,Y2 ... Xn,Yn | (new character)");
}

static double lm_read_coordinate(int dims) {
    int c = lm_read_token();
    if (c != '-' && c != '.' && c != '+' && !std::isdigit(c)) lm_format_error(dims);
    double v = lm_read_number();
    // A value below -1e6 would be taken for a missing point.
    if (v < -LM_COORD_LIMIT || v > LM_COORD_LIMIT)
        error_exit("Landmark coordinates must lie between -1000000 and 1000000");
    return v;
}

// Reads one taxon's line and returns the character number after the last configuration read. The
// line with pos 1 defines the block; later lines start again at lm_block_start and may fill fewer
// configurations, but not more. The closing newline is put back for the caller.
int lm_read_block(int first, int dims, int taxon, int pos) {
    now_reading_landata = 1;
    lm_alloc_reading_buffer();
    if (!land_matrix) lm_create_tables();
    if (pos == 1) {
        lm_block_start = landnc;
        lm_block_confs = 0;
    }
    int conf = lm_block_start, ch = first, count = 0;
    int tok = lm_read_token();
    if (tok == '\n') {
        ungtch();
        return first;
    }
    for (;;) {
        if (tok == '/') {
            gtch();
            tok = lm_read_token();
            continue;
        }
        if (tok == '?' || tok == '-' || tok == '.' || tok == '+' || std::isdigit(tok)) {
            if (count >= MAXTMPUNKTS)
                error_printf("Too many points for configuration %i (maximum=%i)\nChange the "
                             "maximum with \"lmark maxpoints\" and try again",
                             conf, MAXTMPUNKTS);
            if (pos == 1) {
                if (ch >= nc)
                    error_exit("Too many landmark configurations (number of characters set too "
                               "low?)");
                if (conf >= curmax_landchars) lm_widen_matrix();
            } else if (conf >= lm_block_start + lm_block_confs) {
                error_printf("Taxon %s has more landmark configurations than the first line of "
                             "its block",
                             taxname[taxon]);
            }
            double* p = tmpunkts[count];
            if (tok == '?') {
                p[0] = p[1] = p[2] = LM_MISSING;
            } else {
                if (tok == '+') tok = lm_read_token();
                p[0] = lm_read_coordinate(dims);
                if (lm_read_token() != ',') lm_format_error(dims);
                p[1] = lm_read_coordinate(dims);
                // Two-dimensional points keep z at 0, so a point takes three doubles whatever dims
                // is.
                p[2] = 0.0;
                if (dims == 3) {
                    if (lm_read_token() != ',') lm_format_error(dims);
                    p[2] = lm_read_coordinate(dims);
                }
            }
            ++count;
            tok = lm_read_token();
        }
        if (tok == '|' || tok == '\n') {
            // An empty stretch between separators does not use up a configuration, so an absent
            // one needs a "?" for each of its points to keep its place. "1,2 3,4 | ? ?" gives two
            // configurations of 2 points.
            if (count > 0) {
                land_conf_rec& r = land_matrix[taxon][conf];
                r.count = count;
                // Points go to the high end during reading, so that the matrix can remain the last
                // block of the low end and lm_widen_matrix can extend it in place.
                r.points = reinterpret_cast<double(*)[3]>(
                    ram_high_array<double>(3 * static_cast<uint64_t>(count)));
                std::memcpy(r.points, tmpunkts, sizeof(double[3]) * static_cast<size_t>(count));
                landims[conf] = static_cast<uint8_t>(dims);
                if (pos == 1) {
                    goestoland[ch] = conf;
                    charcodes[ch].type = 16;
                    charcodes[ch].additive = 1;
                    charcodes[ch].sankoff = 0;
                    gnumrecs[conf] = count;
                    ++landnc;
                    ++lm_block_confs;
                }
                ++conf;
                ++ch;
                count = 0;
            }
            if (tok == '\n') break;
            tok = lm_read_token();
            continue;
        }
        // A "?" was consumed when read, so it must be kept for the next round. Digits, "-", "."
        // and "/" were put back and come again, and a consumed "+" or "," can be dropped here.
        if (tok != '?') tok = lm_read_token();
    }
    ungtch();
    return ch;
}

// Copies the records with their pointers, so both taxa share the same points until
// lm_check_read_data gives each its own array, which lm_swap_axes needs to swap each point once.
void lm_copy_taxon_confs(int from, int to) {
    for (int c = lm_block_start; c < lm_block_start + lm_block_confs; ++c)
        land_matrix[to][c] = land_matrix[from][c];
}

// Finishes the data after the blocks are read. The order matters: points must be copied to the low
// end before the high end is released, and the counts summed before the per-point tables are
// sized.
void lm_check_read_data() {
    if (!landnc) return;
    lm_init_rotation_mats();
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < landnc; ++c) {
            land_conf_rec& r = land_matrix[t][c];
            if (r.count <= 0) continue;
            auto* low = reinterpret_cast<double(*)[3]>(
                ram_low_array<double>(3 * static_cast<uint64_t>(r.count)));
            std::memcpy(low, r.points, sizeof(double[3]) * static_cast<size_t>(r.count));
            r.points = low;
        }
    ram_release_high(put_hiseg_at);
    for (int c = 0; c < landnc; ++c) {
        int expected = -1;
        for (int t = 0; t < nt; ++t) {
            int n = land_matrix[t][c].count;
            if (n <= 0) continue;
            if (expected < 0)
                expected = n;
            else if (n != expected)
                error_printf("\nLandmark data must contain the same number of points for each "
                             "taxon,\nbut taxon %i (%s) has %i points for char. %i (previous "
                             "taxa have %i points)\n",
                             t, taxname[t], n, c, expected);
        }
        // Running total of points: with configurations of 5 and 3 points, cumrecs becomes 0, 5, 8,
        // and entry landnc is the grand total.
        cumrecs[c + 1] = cumrecs[c] + gnumrecs[c];
    }
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < landnc; ++c) {
            land_conf_rec& r = land_matrix[t][c];
            if (r.count > 0) continue;
            // Absent configurations get an array of missing markers, because lm_write_block reads
            // points for taxa without data too. The count stays 0 and still tells them apart.
            r.points = reinterpret_cast<double(*)[3]>(
                ram_low_array<double>(3 * static_cast<uint64_t>(gnumrecs[c]) + 3));
            for (int p = 0; p < gnumrecs[c]; ++p)
                r.points[p][0] = r.points[p][1] = r.points[p][2] = LM_MISSING;
        }
    int points = cumrecs[landnc];
    landuserwts = ram_low_array<double>(static_cast<uint64_t>(points) + 1);
    landusermins = ram_low_array<double>(static_cast<uint64_t>(points) + 1);
    landuserfactors = ram_low_array<double>(static_cast<uint64_t>(points) + 1);
    for (int p = 0; p < points; ++p) {
        landuserwts[p] = 1.0;
        landusermins[p] = landuserfactors[p] = -1.0;
    }
    landstartpoint = ram_low_array_zero<int>(static_cast<uint64_t>(landnc) + 1);
    int sum = 0;
    for (int c = 0; c < landnc; ++c) {
        landstartpoint[c] = sum;
        sum += gnumrecs[c];
    }
    totlands = sum;
    now_reading_landata = 0;
}

// --- Writing ----------------------------------------------------------------------------

// The row text grows piece by piece and is sent whole at its end.
struct lm_row_text {
    std::string text;
    void add(const char* s) { text += s; }
};

// Builds the number format: a precision of 3 gives "%+.3f", which writes 1.5 as "+1.500".
// lm_read_token accepts that leading "+" on reading back.
static void lm_coord_format(char* fmt, size_t size) {
    std::snprintf(fmt, size, "%%+.%if", table_precision);
}

static void lm_add_point(lm_row_text& row, const char* fmt, const double* p, int dims) {
    if (p[0] < LM_MISSING_BELOW) {
        row.add("   ?   ");
        return;
    }
    char buf[256];
    row.add("  ");
    for (int i = 0; i < dims; ++i) {
        if (i) row.add(",");
        std::snprintf(buf, sizeof buf, fmt, p[i]);
        row.add(buf);
    }
}

static bool lm_user_weight_nonzero(int gp) { return landuserwts[gp] != 0; }

// Whether point p of configuration k goes into the block in this mode.
static bool lm_point_written(int k, int p, int mode, const uint8_t* points) {
    // The marks in points are indexed by the global point number, not by the number within the
    // configuration.
    int gp = landstartpoint[k] + p;
    if (mode == '!' && points) return lm_marked(points[gp]);
    if (mode == '-') return lm_user_weight_nonzero(gp);
    return true;
}

static bool lm_char_written(int c, int mode, const uint8_t* chars) {
    if (goestoland[c] < 0) return false;
    if (mode == '-' && !charcodes[c].active) return false;
    if (mode == '!' && chars && !lm_marked(chars[c])) return false;
    return true;
}

static void lm_send_row(lm_row_text& row) {
    print_strings(row.text.c_str());
    print_newline();
}

// Writes characters first to end - 1 as one block. Mode "!" keeps to the marked characters, nodes
// and points; mode "-" keeps to active characters, active taxa and points of nonzero weight. The
// heading takes its dimensions from first, which must therefore be a landmark character.
void lm_write_block(int first, int end, int mode, const uint8_t* chars, const uint8_t* nodes,
                    const uint8_t* points) {
    if (first >= end || !landnc) return;
    if (chars) {
        bool any = false;
        for (int c = first; c < end && !any; ++c) any = lm_marked(chars[c]);
        if (!any) return;
    }
    if (mode == '!' || mode == '-') {
        bool any = false;
        for (int c = first; c < end && !any; ++c) {
            if (mode == '-' && !charcodes[c].active) continue;
            if (chars && !lm_marked(chars[c])) continue;
            int k = goestoland[c];
            if (k < 0 || gnumrecs[k] < 1) continue;
            for (int p = 0; p < gnumrecs[k] && !any; ++p) {
                int gp = landstartpoint[k] + p;
                if (points && !lm_marked(points[gp])) continue;
                any = lm_user_weight_nonzero(gp);
            }
        }
        if (!any) return;
    }
    char head[64];
    std::snprintf(head, sizeof head, "&[ landmark %iD ] ", landims[goestoland[first]]);
    print_strings(head);
    print_newline();
    char fmt[32];
    lm_coord_format(fmt, sizeof fmt);
    int rows = mode == '!' && nodes ? nodz : nt;
    // Last landmark character of the range, after which no separator is wanted. If the mode leaves
    // it out, a trailing " | " can remain, which lm_read_block passes over because no points
    // follow.
    int last = end - 1;
    while (last > first && goestoland[last] < 0) --last;
    for (int t = 0; t < rows; ++t) {
        if (mode == '-' && !taxact[t]) continue;
        if (mode == '!' && nodes && !lm_marked(nodes[t])) continue;
        lm_row_text row;
        char name[128];
        if (t < nt) {
            std::snprintf(name, sizeof name, "%-16s ", taxname[t]);
            row.add(name);
            for (int c = first; c < end; ++c) {
                if (!lm_char_written(c, mode, chars)) continue;
                int k = goestoland[c];
                bool any = false;
                for (int p = 0; p < gnumrecs[k]; ++p) {
                    if (!lm_point_written(k, p, mode, points)) continue;
                    lm_add_point(row, fmt, land_matrix[t][k].points[p], landims[k]);
                    any = true;
                }
                if (any && c != last) row.add(" | ");
            }
        } else {
            std::snprintf(name, sizeof name, "HTU_%-12i ", t);
            row.add(name);
            for (int c = first; c < end; ++c) {
                if (!lm_char_written(c, mode, chars)) continue;
                int k = goestoland[c];
                for (int p = 0; p < gnumrecs[k]; ++p) {
                    if (!lm_point_written(k, p, mode, points)) continue;
                    static const double missing[3] = {LM_MISSING, LM_MISSING, LM_MISSING};
                    const land_point_rec* r = landlist ? &landlist[landstartpoint[k] + p] : nullptr;
                    lm_add_point(row, fmt, r && r->pos ? r->pos[t] : missing, landims[k]);
                }
            }
        }
        lm_send_row(row);
    }
}

// Returns point names only when exactly one landmark character is marked. With two or more, the
// same landmark number could carry different names, so the result is null.
char** lm_state_names(const uint8_t* chars) {
    if (!statenames || !chars || !landnc) return nullptr;
    int found = -1;
    for (int c = 0; c < nc; ++c) {
        if (!lm_marked(chars[c]) || goestoland[c] < 0) continue;
        if (found >= 0) return nullptr;
        found = c;
    }
    return found < 0 ? nullptr : statenames[found];
}

// Prints one row per internal node, from nt to tree[nt] - 1, or just nodito when that is set. It
// reads the global landlist from first on, which lets lm_multimap show its copies by redirecting
// landlist.
void lm_print_coord_table(const int32_t* tree, int first, int count) {
    char fmt[32];
    lm_coord_format(fmt, sizeof fmt);
    for (int n = nt; n < tree[nt]; ++n) {
        if (nodito >= 0 && n != nodito) continue;
        lm_row_text row;
        char name[48];
        std::snprintf(name, sizeof name, "HTU_%-8i ", n);
        row.add(name);
        for (int i = 0; i < count; ++i) {
            const land_point_rec& r = landlist[first + i];
            if (i && r.conf != landlist[first + i - 1].conf) row.add(" | ");
            lm_add_point(row, fmt, r.pos[n], r.dims);
        }
        lm_send_row(row);
    }
}

void lm_show_htu_table(const int32_t* tree, int first, int count) {
    if (show_htus) lm_print_coord_table(tree, first, count);
}

}  // namespace zem
