// State symbols and cell text: fills the three symbol tables and turns cells into text for
// listings (writestates, through the output path) and for callers' buffers (state_text, which
// prints nothing and never writes past the buffer it is given).
#include "data/symbols.h"
#include "data/data.h"
#include "data/nstates.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/tables.h"
#include "links/links_state.h"
#include <cstdio>
#include <cstring>

namespace zem {

// Indexed by state number, the bit position in a cell. The 32 entries leave no room for a closing
// NUL, so none of the tables may be used as a C string.
char state_mask[32] = {};
char dna_mask[32] = {};
char prot_mask[32] = {};
int outing_data = 0;

static const char state_symbols_text[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
static const char dna_symbols_text[] = "AGCT-";
static const char prot_symbols_text[] = "ACDEFGHIKLMNPQRSTVWYU-";

// The bits of types_read are tested separately, so one call can fill several tables; a table whose
// bit is clear keeps what it held.
void init_state_symbols() {
    if (types_read & 1) std::memcpy(state_mask, state_symbols_text, 32);
    if (types_read & 2) {
        // The symbols fill only entries 0 to 4; zeroing first leaves the others 0, which
        // state_symbols skips.
        std::memset(dna_mask, 0, sizeof dna_mask);
        std::memcpy(dna_mask, dna_symbols_text, 5);
    }
    if (types_read & 4) {
        std::memset(prot_mask, 0, sizeof prot_mask);
        std::memcpy(prot_mask, prot_symbols_text, 22);
    }
}

void print_char_name_or_number(int c) {
    if (use_charnames && charnames && charnames[c])
        print_strings(charnames[c], " (", int_to_str(c), ")");
    else
        print_strings("Char. ", int_to_str(c));
    reset_number_pool();
}

int is_complex_member(int c) { return inappnucs != 0 && isinnuc && isinnuc[c] >= 0; }

// A name counts only if no state from 0 to s has a null name: with names for states 0 and 2 alone,
// state 2 gives null. An empty name gives null for its own state but does not block later ones.
const char* state_name_or_null(int c, int s) {
    if (!statenames || !statenames[c] || s < 0 || s >= maxstate) return nullptr;
    for (int k = 0; k <= s; ++k)
        if (!statenames[c][k]) return nullptr;
    return *statenames[c][s] ? statenames[c][s] : nullptr;
}

// Continuous cells hold two 16-bit bounds, so they are read as 32 bits whatever celldim says;
// narrower cells are widened to uint32_t.
uint32_t cell_of(int c, int t) {
    if (charcodes[c].continuous) return matrix4[t][c];
    switch (celldim) {
    case 1:
        return matrix1[t][c];
    case 2:
        return matrix[t][c];
    default:
        return matrix4[t][c];
    }
}

static const char* symbol_table_for(int c) {
    switch (charcodes[c].type) {
    case 2:
        return dna_mask;
    case 4:
        return prot_mask;
    default:
        return state_mask;
    }
}

// Symbols come out in ascending state order, so cell 0x5 gives "02" for a discrete character and
// "AC" for a nucleotide one. Text that does not fit is cut, with one byte kept for the NUL.
void state_symbols(int c, uint32_t cell, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    auto put = [&](char ch) {
        if (n + 1 < size) out[n++] = ch;
    };
    const char* table = symbol_table_for(c);
    uint32_t top = 1u << (celldim * 8 - 1);
    if (is_complex_member(c) && (cell & top)) {
        put('[');
        put('-');
        put(']');
        // Cleared so that the loop does not write this bit again as a state: with one-byte cells,
        // 0x82 gives "[-]1".
        cell &= ~top;
    }
    // A state beyond the table's symbols (empty slots) writes nothing rather than ending the
    // text early.
    for (int i = 0; i < 32; ++i)
        if ((cell >> i) & 1u)
            if (table[i]) put(table[i]);
    out[n] = 0;
}

static int in_original_scale() { return display_in_original_scale && cont_scale_back != nullptr; }

// The back-transformed value as the listings show it (width w, table_precision decimals).
static const char* original_value_text(int c, uint32_t v, int w) {
    // The stored value goes in undivided, whereas the plain forms divide it by 1000.
    return float_to_str(w, table_precision, cont_scale_back_value(c, static_cast<double>(v)));
}

void writestates(int c, int t) {
    const char_code_rec& rec = charcodes[c];
    if (rec.type == 16)
        error_exit("OOps, internal error... called \"writestates\" for a landmark!");
    uint32_t cell = cell_of(c, t);
    if (cell == MISSING) {
        print_strings(" ? ");
        return;
    }
    if ((cell & INAPPSET) == INAPPSET) {
        print_strings(" - ");
        return;
    }
    if (rec.continuous) {
        // The low half is the lower bound and the high half the upper: lo 1500 and hi 2000 print
        // "1.500-2.000", equal bounds print one number, and hi 65535 prints "?".
        uint32_t lo = cell & 0xFFFF, hi = cell >> 16;
        if (hi == 65535) {
            print_strings("?");
        } else if (in_original_scale()) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "%s", original_value_text(c, lo, 1));
            print_strings(aprinbuf);
            if (lo != hi) {
                std::snprintf(aprinbuf, sizeof aprinbuf, "-%s", original_value_text(c, hi, 1));
                print_strings(aprinbuf);
            }
            reset_number_pool();
        } else {
            if (lo == hi)
                std::snprintf(aprinbuf, sizeof aprinbuf, "%.3f", hi / 1000.0);
            else
                std::snprintf(aprinbuf, sizeof aprinbuf, "%.3f-%.3f", lo / 1000.0, hi / 1000.0);
            print_strings(aprinbuf);
        }
        return;
    }
    int member = is_complex_member(c);
    if (use_charnames && statenames && statenames[c]) {
        int top = celldim * 8 - 1;
        // A member of a complex is scanned over the full cell width, since its inapplicable bit is
        // the top one and may lie beyond num_states.
        int limit = member ? celldim * 8 : static_cast<int>(rec.num_states);
        if (limit > 32) limit = 32;
        int first = 1;
        // Stops once bit i exceeds the whole cell: for 0x5 the last state looked at is 2, as 8 >
        // 5.
        for (int i = 0; i < limit && (1ull << i) <= cell; ++i) {
            if (!((cell >> i) & 1u)) continue;
            if (!first) print_strings(", or ");
            first = 0;
            if (i == top && member)
                print_strings("inapplic.");
            else if (statenames[c][i])
                print_strings(statenames[c][i]);
            else
                out_char(state_mask[i]);
        }
        return;
    }
    char text[STATE_TEXT_MIN];
    state_symbols(c, cell, text, sizeof text);
    print_strings(text);
}

// Unlike writestates, it takes the cell value itself and writes symbols even when state names are
// in use.
void state_text(int c, uint32_t cell, char* out, size_t size) {
    if (size == 0) return;
    if (cell == MISSING) {
        std::snprintf(out, size, "?");
        return;
    }
    if ((cell & INAPPSET) == INAPPSET) {
        std::snprintf(out, size, "-");
        return;
    }
    if (!charcodes[c].continuous) {
        state_symbols(c, cell, out, size);
        return;
    }
    uint32_t lo = cell & 0xFFFF, hi = cell >> 16;
    // Affects only continuous values, as missing, inapplicable and discrete cells have returned by
    // now.
    const char* lead = outing_data ? " " : "";
    if (hi == 65535) {
        std::snprintf(out, size, "%s", outing_data ? "   ?  " : "?");
    } else if (in_original_scale()) {
        const char* a = original_value_text(c, lo, 1);
        if (lo == hi)
            std::snprintf(out, size, "%s%s", lead, a);
        else
            std::snprintf(out, size, "%s%s-%s", lead, a, original_value_text(c, hi, 1));
        // Must follow the formatting: the text behind a is still needed while the second bound is
        // converted.
        reset_number_pool();
    } else if (lo == hi) {
        std::snprintf(out, size, "%s%.3f", lead, hi / 1000.0);
    } else {
        std::snprintf(out, size, "%s%.3f-%.3f", lead, lo / 1000.0, hi / 1000.0);
    }
}

} // namespace zem
