// The native matrix writer: header, blocks of rows and closing statements, through the output
// path, in the grammar the matrix reader reads. It changes no data except the data types in
// the "--" form; rows of any length are sent whole, in pieces, never cut at the pending line.
#include "data/matrix_writer.h"
#include "data/data_upcalls_state.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "data/saved_settings.h"
#include "data/symbols.h"
#include "data/taxa.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks_state.h"
#include "links/links_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

int save_column_width = 0;
uint8_t* save_a_taxon_list = nullptr;
uint8_t* save_a_char_list = nullptr;
uint8_t* save_a_point_list = nullptr;
int referencetreeis = -1;
const char* outblocknam = nullptr;
char antidnamask[16] = {};

// Appends text to the pending line; when the line would overflow, what is pending is sent
// first (without a line end), so a long row reaches the log whole.
static void out_piece(const char* s) {
    size_t len = std::strlen(s);
    while (len > 0) {
        int room = OUTLINE_SIZE - pending_length();
        if (room <= 0) {
            flush_output_line();
            continue;
        }
        if (len <= static_cast<size_t>(room)) {
            out_str(s);
            return;
        }
        if (pending_length() > 0) {
            flush_output_line();
            continue;
        }
        char chunk[OUTLINE_SIZE + 1];
        std::memcpy(chunk, s, static_cast<size_t>(room));
        chunk[room] = 0;
        out_str(chunk);
        flush_output_line();
        s += room;
        len -= static_cast<size_t>(room);
    }
}

static void out_piece_blanks(int n) {
    char pad[64];
    while (n > 0) {
        int k = n < 63 ? n : 63;
        std::memset(pad, ' ', static_cast<size_t>(k));
        pad[k] = 0;
        out_piece(pad);
        n -= k;
    }
}

void build_dna_symbol_table() {
    int keep_type = data_type, keep_types = types_read, keep_dim = celldim;
    // Nucleotide blocks are read with the 1-byte table (with ambiguity codes) whatever the cell
    // width, so the letters come from that table.
    data_type = 2;
    celldim = 1;
    init_state_masks();
    for (int set = 1; set < 16; ++set)
        for (int ch = 'A'; ch <= 'Z'; ++ch)
            if (tmpmask[ch] == static_cast<uint32_t>(set)) {
                antidnamask[set] = static_cast<char>(ch);
                break;
            }
    types_read = 1 | 2 | 4;
    init_state_symbols();
    types_read = keep_types;
    data_type = keep_type;
    celldim = keep_dim;
    init_state_masks();
}

static double scaled(int c, uint32_t v) { return cont_scale_back_value(c, static_cast<double>(v)); }

void cont_cell_text(int c, uint32_t cell, char* out, size_t size) {
    if (size == 0) return;
    uint32_t lo = cell & 0xFFFF, hi = cell >> 16;
    // "*" is kept as the range 0 to 65534, which no typed value reaches (values beyond 65 are
    // rescaled): written as a range it would come back as a value to rescale.
    if (cell == MISSING) {
        std::snprintf(out, size, "   ?    ");
    } else if (cell == CONT_CELL_STAR) {
        bool original = display_in_original_scale && cont_scale_back;
        std::snprintf(out, size, original ? "   *  " : "   *   ");
    } else if (display_in_original_scale && cont_scale_back) {
        if (hi == 65535)
            std::snprintf(out, size, "   ?  ");
        else if (lo == hi)
            std::snprintf(out, size, " %s", float_to_str(6, table_precision, scaled(c, lo)));
        else
            std::snprintf(out, size, " %s-%s", float_to_str(6, table_precision, scaled(c, lo)),
                          float_to_str(-6, table_precision, scaled(c, hi)));
        reset_number_pool();
    } else if (hi == 65535) {
        std::snprintf(out, size, "   ?   ");
    } else if (lo == hi) {
        std::snprintf(out, size, " %6.3f", hi / 1000.0);
    } else {
        std::snprintf(out, size, " %6.3f-%-6.3f", lo / 1000.0, hi / 1000.0);
    }
}

// The text of one cell as the writer puts it in a row.
static void writer_cell_text(int c, uint32_t cell, char* out, size_t size) {
    const char_code_rec& rec = charcodes[c];
    if (cell == MISSING) {
        std::snprintf(out, size, "%s", save_column_width ? "-" : "?");
        return;
    }
    if (rec.continuous) {
        cont_cell_text(c, cell, out, size);
        return;
    }
    if (rec.type == 2 && cell < 16 && antidnamask[cell]) {
        std::snprintf(out, size, "%c", antidnamask[cell]);
        return;
    }
    outing_data = 1;
    if (bit_count(cell) <= 1) {
        state_text(c, cell, out, size);
    } else if (size > 2) {
        out[0] = '[';
        state_text(c, cell, out + 1, size - 2);
        for (char* p = out + 1; *p; ++p)
            if (*p == ',') *p = ' ';
        std::strcat(out, "]");
    }
    outing_data = 0;
}

static int active_only(int mode) { return mode == '-'; }

// Whether a cell of the listed nucleotide or protein characters is the gap state alone.
static bool holds_gap_state(int type, const int* list, int count, int rows) {
    if (type != 2 && type != 4) return false;
    uint32_t gap = type == 2 ? 1u << 4 : 1u << 21;
    for (int t = 0; t < rows; ++t)
        for (int i = 0; i < count; ++i)
            if (cell_of(list[i], t) == gap) return true;
    return false;
}

void write_block(int type, int first, int end, int mode, const int* order, int mangle, int rows,
                 int* written, int* nwritten) {
    if (mode == '!' && save_a_char_list) {
        int any = 0;
        for (int c = first; c < end && !any; ++c) any = save_a_char_list[c] == 1;
        if (!any) return;
    }
    // The characters of the run in writing order.
    int count = 0;
    int* list = ram_low_array<int>(static_cast<uint64_t>(end - first) + 1);
    for (int k = 0; k < nc; ++k) {
        int c = order ? order[k] : k;
        if (c < first || c >= end) continue;
        if (active_only(mode) && !charcodes[c].active) continue;
        if (save_a_char_list && save_a_char_list[c] != 1) continue;
        list[count++] = c;
    }
    if (mode != '!') {
        out_str("&[");
        out_str(type == 8 ? "cont" : type == 2 ? "dna" : type == 4 ? "prot" : "num");
        // A lone gap is written "-", which reads back as any residue unless the block says
        // that gaps are a state.
        if (holds_gap_state(type, list, count, rows)) out_str(" gaps");
        if (outblocknam) {
            out_str(" /");
            out_piece(outblocknam);
            out_str(" ");
        }
        out_str("]");
        print_newline();
        if (mangle) seed_random();
    }
    char cellbuf[WRITER_CELL_SIZE];
    char namebuf[32];
    if (written)
        for (int i = 0; i < count; ++i) written[(*nwritten)++] = list[i];
    for (int t = 0; t < rows; ++t) {
        if (t < nt) {
            if (save_a_taxon_list) {
                if (save_a_taxon_list[t] != 1) continue;
            } else if (active_only(mode) && !taxact[t]) {
                continue;
            }
            if (mangle) {
                namebuf[0] = static_cast<char>('A' + std::rand() % 26);
                for (int i = 1; i < 10; ++i) namebuf[i] = static_cast<char>('a' + std::rand() % 26);
                namebuf[10] = 0;
                std::snprintf(cellbuf, sizeof cellbuf, "%-15s ", namebuf);
            } else {
                std::snprintf(cellbuf, sizeof cellbuf, "%-16s ", taxon_name_out(t));
            }
        } else {
            if (!save_a_taxon_list || save_a_taxon_list[t] != 1) continue;
            std::snprintf(cellbuf, sizeof cellbuf, "HTU_%-12i ", t);
        }
        out_piece(cellbuf);
        for (int i = 0; i < count; ++i) {
            int c = list[i];
            writer_cell_text(c, cell_of(c, t), cellbuf, sizeof cellbuf);
            out_piece(cellbuf);
            int len = static_cast<int>(std::strlen(cellbuf));
            if (save_column_width > len) out_piece_blanks(save_column_width - len);
        }
        print_newline();
    }
}

// An active landmark character that the active-data modes leave out of the matrix: it has no
// points, or every point has user weight 0.
static bool landmark_char_unsaved(int c) {
    if (!landnc || goestoland[c] < 0) return false;
    int conf = goestoland[c];
    for (int p = 0; p < gnumrecs[conf]; ++p)
        if (landuserwts[landstartpoint[conf] + p] != 0) return false;
    return true;
}

// Runs of consecutive characters sharing block and type; each is written by its writer.
static void write_runs(int mode, const int* order, int mangle, int rows, int* written,
                       int* nwritten) {
    int first = 0;
    while (first < nc) {
        int end = first + 1;
        while (end < nc && charcodes[end].block == charcodes[first].block &&
               charcodes[end].type == charcodes[first].type)
            ++end;
        int skip = 0;
        if (active_only(mode)) {
            skip = 1;
            for (int c = first; c < end && skip; ++c) skip = !charcodes[c].active;
        }
        if (!skip) {
            if (charcodes[first].type == 16) {
                data_landmark_calls.write_block(first, end, mode, save_a_char_list,
                                                save_a_taxon_list, save_a_point_list);
                // The configurations take their places in the numbering of the closing
                // statements, as the count line counts them.
                for (int c = first; c < end; ++c)
                    if (!active_only(mode) || (charcodes[c].active && !landmark_char_unsaved(c)))
                        written[(*nwritten)++] = c;
            } else {
                int type = first < num_continuous_chars || charcodes[first].continuous
                               ? 8
                               : charcodes[first].type;
                write_block(type, first, end, mode, order, mangle, rows, written, nwritten);
            }
        }
        first = end;
    }
}

// The character list of "xread !" with landmark data: groups, each a character list that may
// be followed by "<" and a list of points of its configurations, closed by ">" (none listed:
// all points). The characters of all groups are marked; save_a_point_list gets the points
// chosen for each configuration.
static void read_saved_char_groups(uint8_t* marks) {
    uint8_t* group = ram_low_array<uint8_t>(static_cast<uint64_t>(nc) + 1);
    uint8_t* points = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(totlands) + 1);
    int most = 1;
    for (int k = 0; k < landnc; ++k)
        if (gnumrecs[k] > most) most = gnumrecs[k];
    uint8_t* chosen = ram_low_array<uint8_t>(static_cast<uint64_t>(most) + 1);
    for (;;) {
        std::memset(group, 0, static_cast<size_t>(nc));
        parse_scope_list(group, 0, nc, "character", charnames);
        for (int c = 0; c < nc; ++c)
            if (group[c] == 1) marks[c] = 1;
        bool closed = false, listed_points = false;
        if (peek_nonblank() == '<') {
            read_nonblank();
            // Points up to the most that a listed configuration has (the names are per point).
            int points_here = 0;
            for (int c = 0; c < nc; ++c)
                if (group[c] == 1 && goestoland[c] >= 0 && gnumrecs[goestoland[c]] > points_here)
                    points_here = gnumrecs[goestoland[c]];
            std::memset(chosen, 0, static_cast<size_t>(most));
            listed_points = parse_scope_list(chosen, 0, points_here, "point",
                                             data_landmark_calls.state_names(group)) != 0;
            if (read_nonblank() != '>') error_exit("List of landmarks must end with \">\"");
            closed = true;
        }
        for (int c = 0; c < nc; ++c) {
            if (group[c] != 1 || goestoland[c] < 0) continue;
            int conf = goestoland[c];
            for (int p = 0; p < gnumrecs[conf]; ++p)
                if (!listed_points || chosen[p] == 1) points[landstartpoint[conf] + p] = 1;
        }
        // Another group can follow only a closed point list.
        int next = peek_nonblank();
        if (!closed || std::strchr(";&/<=>\\]", next)) break;
    }
    save_a_point_list = points;
}

// The "nstates" figure that lets the reader hold every state of the data set.
static int states_needed() {
    int most = 0, wide = 0;
    for (int c = 0; c < nc; ++c) {
        // A configuration counts its points there, which no cell holds.
        if (charcodes[c].type != 16 && static_cast<int>(charcodes[c].num_states) > most)
            most = charcodes[c].num_states;
        // The cnames statement after the matrix names states beyond those present: the
        // reader must have room for every one of them.
        if (statenames && statenames[c] && charcodes[c].type != 16 && !charcodes[c].continuous) {
            int named = 0;
            while (named < maxstate && statenames[c][named]) ++named;
            if (named > most) most = named;
        }
        // Protein and continuous blocks are read only into 4-byte cells.
        if (charcodes[c].type == 4 || charcodes[c].continuous) wide = 1;
    }
    if (wide || most > 15) return 32;
    return most > 7 ? 16 : 8;
}

static void write_header() {
    if (num_continuous_chars > 0) print_message("nstates cont;");
    print_message("nstates", int_to_str(states_needed()), ";");
    print_message("xread", "'Data saved from ZEM'");
}

// The "ccode" statement of the written characters, numbered in the order written.
static void write_own_ccode(const int* written, int n) {
    print_message(";");
    print_message("ccode");
    for (int i = 0; i < n; ++i) {
        const char_code_rec& rec = charcodes[written[i]];
        out_str(rec.sankoff ? "(" : rec.additive ? "+" : "-");
        out_str("[");
        char buf[48];
        std::snprintf(buf, sizeof buf, "/%-2u %-4i ", rec.weight, i);
        out_str(buf);
        if (i % 5 == 4) print_newline();
    }
    if (n % 5) print_newline();
    print_message(";");
}

void write_matrix(int mode, const char* blockname) {
    require_data("saving");
    char* mark = ram_low_mark();
    outblocknam = blockname;
    save_column_width = 0;
    save_a_taxon_list = nullptr;
    save_a_char_list = nullptr;
    save_a_point_list = nullptr;
    referencetreeis = -1;
    build_dna_symbol_table();
    calc_minmax_steps();
    int mangle = 0, rows = nt, tree = -1;
    int* order = nullptr;

    if (peek_nonblank() == '+') {
        read_nonblank();
        int w = read_int_arg();
        save_column_width = w < 0 ? 0 : w;
    }
    if (mode == '!' || mode == ':') {
        if (peek_nonblank() == '(') {
            read_nonblank();
            tree = read_int_arg();
            check_tree_number(tree);
            data_engine_calls.prepare_optimization();
            if (read_nonblank() != ')')
                error_exit("Expected closing parenthesis after tree number");
            rows = data_trees_calls.get_tree(tree)[nt];
            referencetreeis = tree;
        }
        // Landmark blocks look at every node up to nodz: the rows past the list stay unmarked.
        uint64_t room = static_cast<uint64_t>(rows > nodz ? rows : nodz) + 1;
        uint8_t* marks = ram_low_array_zero<uint8_t>(room);
        parse_scope_list(marks, 0, rows, "taxon", taxname);
        int any = 0;
        for (int t = 0; t < rows && !any; ++t) any = marks[t] == 1;
        save_a_taxon_list = any ? marks : nullptr;
        if (tree >= 0) {
            uint8_t* was_active = ram_low_array<uint8_t>(static_cast<uint64_t>(nc) + 1);
            for (int c = 0; c < nc; ++c) {
                was_active[c] = charcodes[c].active;
                charcodes[c].active = 1;
            }
            unsigned char keep_dovodu = dovodu;
            dovodu = 0;
            if (mode == ':') {
                links_hooks.links_option_guard("mapping/saving downpass states is");
                data_engine_calls.downpass_all_chars(data_trees_calls.get_tree(tree));
            } else {
                data_engine_calls.optimize_tree(data_trees_calls.get_tree(tree));
            }
            dovodu = keep_dovodu;
            for (int c = 0; c < nc; ++c) charcodes[c].active = was_active[c];
        }
        mode = '!';
    }
    if (mode == '[') {
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].type == 16) error_exit("Sorry, cannot mangle landmark characters");
        for (int c = 1; c < nc; ++c)
            if (charcodes[c].block != charcodes[0].block)
                error_exit("Cannot mangle characters in different blocks");
        order = ram_low_array<int>(static_cast<uint64_t>(nc) + 1);
        data_trees_calls.random_order_masked(nc, order, -1, 0);
        mode = '-';
        mangle = 1;
    }
    if (mode == '-' && peek_nonblank() == '-') {
        read_nonblank();
        types_read |= 1;
        init_state_symbols();
        for (int c = 0; c < nc; ++c) charcodes[c].type = 1;
    }

    if (mode != '!' && mode != '$') {
        write_header();
        int nchars = nc, ntaxa = nt;
        if (mode == '-') {
            nchars = ntaxa = 0;
            for (int c = 0; c < nc; ++c)
                nchars += charcodes[c].active && !landmark_char_unsaved(c);
            for (int t = 0; t < nt; ++t) ntaxa += taxact[t] != 0;
        }
        if (nc == 0) {
            print_formatted("%i %i\n", 0, ntaxa);
            for (int t = 0; t < nt; ++t)
                if (mode != '-' || taxact[t]) print_formatted("%s\n", taxon_name_out(t));
            ram_release_low(mark);
            return;
        }
        print_message(int_to_str(nchars), int_to_str(ntaxa));
    }
    if (mode == '!' && peek_nonblank() == '/') {
        read_nonblank();
        uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
        if (landnc)
            read_saved_char_groups(marks);
        else
            parse_scope_list(marks, 0, nc, "character", charnames);
        int any = 0;
        for (int c = 0; c < nc && !any; ++c) any = marks[c] == 1;
        save_a_char_list = any ? marks : nullptr;
        if (!any) save_a_point_list = nullptr;
    }

    int* written = ram_low_array<int>(static_cast<uint64_t>(nc) + 1);
    int nwritten = 0;
    write_runs(mode, order, mangle, rows, written, &nwritten);
    written[nwritten] = -1;  // the end of the order the cost writer follows

    if (mode == '!') {
        print_newline();
    } else {
        int closing = mangle;
        if (peek_nonblank() == '*') {
            read_nonblank();
            closing = 1;
        }
        if (closing) {
            if (mode == '*') {
                print_message(";");
                print_ccode();
                ungtch();
                select_cost_writer('*', nullptr);
                if (charnames) {
                    ungtch();
                    save_cnames('*');
                }
            } else {
                write_own_ccode(written, nwritten);
                ungtch();
                select_cost_writer('-', written);
                if (!mangle && charnames) {
                    ungtch();
                    save_cnames('!');
                }
            }
        }
    }
    save_a_taxon_list = nullptr;
    save_a_char_list = nullptr;
    save_a_point_list = nullptr;
    // The states were optimized with every character active, so the optimization lock goes.
    // Popping it frees the arena down to the lock below, the scratch with it, whether the
    // lock was pushed above the scratch here or lay under it from an earlier command.
    if (tree >= 0)
        ram_unlock(&opttag);
    else
        ram_release_low(mark);
}

} // namespace zem
