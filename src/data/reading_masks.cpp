// The reading symbol tables: which input character stands for which set of states, for each
// cell width and data type, and the reverse table of single states. Prints nothing.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/bits.h"
#include <cstring>

namespace zem {

// Fills shared global tables in place, so celldim and data_type must be set before
// init_state_masks runs, and a change of either needs another run. It picks the wildcard values
// for the cell width, clears the table, lets one filler write the symbols, then derives anti_mask
// from the result. An entry left at 0 stands for no state.
uint32_t tmpmask[257];
unsigned char anti_mask[32];

static void set_symbol(int ch, uint32_t states) {
    tmpmask[static_cast<unsigned char>(ch)] = states;
    if (ch >= 'A' && ch <= 'Z') tmpmask[ch - 'A' + 'a'] = states;
}

static void set_digits(int top) {
    for (int d = 0; d <= top; ++d) set_symbol('0' + d, 1u << d);
}

static void state_mask_32bit() {
    set_digits(9);
    set_symbol('?', MISSING);
    if (data_type == 1) {
        for (int s = 10; s < 32; ++s) set_symbol('A' + s - 10, 1u << s);
        set_symbol('-', MISSING);
        set_symbol('*', INAPPSET);
        set_symbol('X', MISSING);
        return;
    }
    // A residue's position is its state number: D is 2 and N is 11, so B below is the set of both.
    static const char protein[] = "ACDEFGHIKLMNPQRSTVWYU";
    for (int s = 0; protein[s]; ++s) set_symbol(protein[s], 1u << s);
    set_symbol('B', (1u << 2) | (1u << 11));
    set_symbol('Z', (1u << 3) | (1u << 13));
    set_symbol('-', data_type == 4 ? 1u << 21 : MISSING);
    // Bits 0 to 20: every residue, but not the protein gap at bit 21.
    set_symbol('*', 0x1FFFFF);
    set_symbol('X', MISSING);
}

// Letters stand for states 10 and up only while the cell has room for them.
static void state_mask_16bit() {
    set_digits(9);
    set_symbol('?', MISSING);
    if (data_type == 2) {
        set_symbol('A', 1);
        set_symbol('G', 2);
        set_symbol('C', 4);
        set_symbol('T', 8);
        set_symbol('U', 8);
        set_symbol('-', 16);
        return;
    }
    // With one-byte cells the bound is 8, so no letter is set; with two-byte cells A to F become
    // states 10 to 15.
    for (int s = 10; s < 16 && s < 8 * celldim; ++s) set_symbol('A' + s - 10, 1u << s);
    set_symbol('-', MISSING);
    set_symbol('*', INAPPSET);
}

static void state_mask_8bit() {
    state_mask_16bit();
    // The shared filler gave these bits 8 and 9, which a one-byte cell cannot hold.
    set_symbol('8', 0);
    set_symbol('9', 0);
    if (data_type != 2) return;
    const uint32_t A = 1, G = 2, C = 4, T = 8;
    set_symbol('*', INAPPSET);
    set_symbol('R', A | G);
    set_symbol('Y', C | T);
    set_symbol('W', A | T);
    set_symbol('S', G | C);
    set_symbol('M', A | C);
    set_symbol('K', G | T);
    set_symbol('B', C | G | T);
    set_symbol('D', A | G | T);
    set_symbol('H', A | C | T);
    set_symbol('V', A | C | G);
    // Gives 15, without the gap bit 16 that '?' includes.
    set_symbol('N', A | C | G | T);
}

void init_state_masks() {
    if (celldim == 1) {
        MISSING = 0xFF;
        INAPPSET = 0x7F;
    } else if (celldim == 2) {
        MISSING = 0xFFFF;
        INAPPSET = 0x7FFF;
    } else {
        MISSING = 0xFFFFFFFFu;
        INAPPSET = 0x7FFFFFFFu;
    }
    std::memset(tmpmask, 0, sizeof tmpmask);
    if (celldim == 4)
        state_mask_32bit();
    else if (celldim == 2)
        state_mask_16bit();
    else
        state_mask_8bit();
    // Codes rise and a later one overwrites, so where A is state 10, 'a' (97) replaces 'A' (65).
    // Sets of several states are skipped.
    for (int code = 0; code < 255; ++code) {
        uint32_t e = tmpmask[code];
        if (e && bit_count(e) <= 1) anti_mask[lowest_bit(e)] = static_cast<unsigned char>(code);
    }
}

}  // namespace zem
