// prepare_binary_matrix: which characters full optimization scores through binary fields, and
// the fields themselves (taxon rows, field-to-character map, padding). No output; the passes
// over the fields belong to full optimization.
#include "weights/binary_matrix.h"
#include "data/cstree_codes.h"
#include "data/data.h"
#include "data/symbols.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <bit>

namespace zem {

// A row holds bin_words2 words of 2-bit fields followed by bin_words4 words of 4-bit fields, and
// one field number runs through both parts, so the first 4-bit field is number 16 * bin_words2.
int bin_words2 = 0;
int bin_words4 = 0;
uint32_t** bin_rows = nullptr;
// Indexed by node number: entries nt to 2 * nt - 1 get a row, and those below nt stay null.
uint32_t** bin_node_rows = nullptr;
int bin_nfields = 0;
// Padding fields hold 0 here, which is also a valid character number; the two used counts tell
// them from real fields.
int32_t* bin_field_char = nullptr;
int32_t* bin_field_steps = nullptr;
int bin_fields2_used = 0;
// End of the real 4-bit fields, with the 2-bit padding before them counted in: 10 two-bit and 3
// four-bit fields give 16 + 3 = 19, out of bin_nfields 24.
int bin_fields_used = 0;

namespace {

enum class field_kind { none, two_state, additive, state_tree, four_state };

bool has_state_tree(const char_code_rec& cc) { return cc.sankoff && cc.state_tree; }
int lowest_state(uint32_t states) { return std::countr_zero(states); }
int highest_state(uint32_t states) { return 31 - std::countl_zero(states); }

// Depends on the coded flag, so flag_character must have run first. The additive test precedes the
// state count: an additive character with just two states is still coded by thresholds.
field_kind kind_of(const char_code_rec& cc) {
    if (!cc.fit_flags[fit_flag_coded]) return field_kind::none;
    if (has_state_tree(cc)) return field_kind::state_tree;
    if (cc.additive) return field_kind::additive;
    return std::popcount(cc.states_present) == 2 ? field_kind::two_state : field_kind::four_state;
}

// 2-bit fields of a coded character: one per column of an additive or state-tree character.
int fields2_of(const char_code_rec& cc) {
    switch (kind_of(cc)) {
    case field_kind::two_state:
        return 1;
    case field_kind::additive:
        // Gaps count too: states 2 and 5 take three columns, so that moving between them costs
        // three steps.
        return highest_state(cc.states_present) - lowest_state(cc.states_present);
    case field_kind::state_tree:
        return cstree_field_count(&cc);
    default:
        return 0;
    }
}

// Sets character c's two flags; 1 when the character goes into the fields.
bool flag_character(int c) {
    char_code_rec& cc = charcodes[c];
    // Cleared before the first return, so that a repeated set-up keeps no flag from the last one.
    cc.fit_flags[fit_flag_coded] = 0;
    cc.fit_flags[fit_flag_uninformative] = 0;
    if (cc.type == 16) return false;
    int s = std::popcount(cc.states_present);
    if (!cc.continuous && s < 2) cc.fit_flags[fit_flag_uninformative] = 1;
    if (is_complex_member(c) || cc.continuous || s < 2) return false;
    if (cc.sankoff) {
        if (!cc.state_tree) return false;
        // Changes the record itself; the equality test below then leaves the character out.
        if (cc.min_steps > cc.max_steps) cc.min_steps = cc.max_steps;
    }
    if (!cc.active || cc.min_steps == cc.max_steps || cc.weight == 0) return false;
    if (doautowt && dovodu) return false;
    if (!cc.additive && !has_state_tree(cc) && s > 4) return false;
    cc.fit_flags[fit_flag_coded] = 1;
    return true;
}

// Values are ORed in, so a field may be written just once, into a zeroed row. Field 18 goes to
// word 1, shifted by 4 bits.
void put_field2(int f, int t, uint32_t value) { bin_rows[t][f / 16] |= value << (2 * (f % 16)); }

void put_field4(int f, int t, uint32_t value) {
    // Needs the final bin_words2: with 2 such words, field 41 becomes g = 9, in word 3 shifted by
    // 4.
    int g = f - 16 * bin_words2;
    bin_rows[t][bin_words2 + g / 8] |= value << (4 * (g % 8));
}

// The value of threshold j of an additive character: 1 below it, 2 at or above, 3 both.
uint32_t additive_value(uint32_t cell, int j) {
    // For a cell with states 1 and 2, threshold 1 gives 2, threshold 2 gives 3 and threshold 3
    // gives 1.
    uint32_t below = cell & ((1u << j) - 1);
    uint32_t above = cell & ~((1u << j) - 1);
    if (!above) return 1;
    return below ? 3 : 2;
}

// Lays out the 2-bit fields of coded character c from field f on; returns the next field.
int code_fields2(int c, int f) {
    const char_code_rec& cc = charcodes[c];
    uint32_t present = cc.states_present;
    // With no states present these are 32 and -1, harmless because such a character is not coded
    // and neither is used.
    int lo = lowest_state(present), hi = highest_state(present);
    switch (kind_of(cc)) {
    case field_kind::two_state:
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = cell_at(t, c);
            put_field2(f, t, ((cell >> lo) & 1u) | (((cell >> hi) & 1u) << 1));
        }
        bin_field_char[f++] = c;
        break;
    case field_kind::additive:
        // With states 2 to 5 present, a cell of state 4 becomes 2, 2, 1 over thresholds 3, 4 and
        // 5.
        for (int j = lo + 1; j <= hi; ++j) {
            for (int t = 0; t < nt; ++t) put_field2(f, t, additive_value(cell_at(t, c), j));
            bin_field_char[f++] = c;
        }
        break;
    case field_kind::state_tree: {
        int branches = 0;
        const uint32_t* codes = cstree_binary_codes(&cc, &branches);
        // The number of branches must equal cstree_field_count, from which the rows were sized.
        // Each branch splits the states in two, and a cell with states on both sides gets 3.
        for (int j = 0; j < branches; ++j) {
            for (int t = 0; t < nt; ++t) {
                uint32_t cell = cell_at(t, c);
                uint32_t value = 0;
                if (cell == MISSING)
                    value = 3;
                else
                    for (int s = lo; s <= hi; ++s)
                        if ((cell >> s) & 1u) value |= (codes[s] >> j) & 1u ? 2u : 1u;
                put_field2(f, t, value);
            }
            bin_field_char[f++] = c;
        }
        break;
    }
    default:
        break;
    }
    return f;
}

// The 4-bit field of coded character c: its present states, in increasing order, as bits 1, 2,
// 4 and 8.
void code_field4(int c, int f) {
    uint32_t present = charcodes[c].states_present;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c);
        uint32_t value = 0, bit = 1;
        // Takes the lowest remaining present state each time round, so gaps close up: with states
        // 0, 3 and 5 present, state 3 becomes 2 and state 5 becomes 4. Cell states not among those
        // present are dropped.
        for (uint32_t rest = present; rest; rest &= rest - 1, bit <<= 1)
            if (cell & rest & (~rest + 1)) value |= bit;
        put_field4(f, t, value);
    }
    bin_field_char[f] = c;
}

// Padding fields hold every value in every taxon row, so they never count a step.
void pad_fields(int from, int to, bool two_bit) {
    for (int f = from; f < to; ++f) {
        for (int t = 0; t < nt; ++t)
            if (two_bit)
                put_field2(f, t, 3);
            else
                put_field4(f, t, 15);
        bin_field_char[f] = 0;
    }
}

}  // namespace

void prepare_binary_matrix() {
    int fields2 = 0, fields4 = 0;
    // This pass sets the flags and counts the fields, since the sizes are needed before any row
    // can be allocated. The filling passes below rely on those flags.
    for (int c = nc - 1; c >= 0; --c) {
        if (!flag_character(c)) continue;
        int n2 = fields2_of(charcodes[c]);
        fields2 += n2;
        if (!n2) ++fields4;
    }
    // Rounded up to whole words: 17 two-bit fields take 2 words, leaving 15 fields to pad.
    bin_words2 = (fields2 + 15) / 16;
    bin_words4 = (fields4 + 7) / 8;
    bin_nfields = 16 * bin_words2 + 8 * bin_words4;
    lm_prepare_data();
    int words = bin_words2 + bin_words4;
    bin_rows = ram_rows_of<uint32_t>(2 * nt, words, true);
    bin_node_rows = ram_low_array_zero<uint32_t*>(2 * static_cast<uint64_t>(nt));
    uint32_t** unions = ram_rows_of<uint32_t>(nt, words, true);
    for (int n = 0; n < nt; ++n) bin_node_rows[nt + n] = unions[n];
    bin_field_char = ram_low_array_zero<int32_t>(static_cast<uint64_t>(bin_nfields) + 1);
    bin_field_steps = ram_low_array_zero<int32_t>(static_cast<uint64_t>(bin_nfields) + 1);
    bool extended = dovodu && xdovodu_stat && xdovodu_isinset_user;
    if (extended)
        prepare_weighting_sets(0);
    else
        xdovodu_numpacksets = 0;

    int f = 0;
    // Uncoded and 4-bit characters return f unchanged, so the 2-bit fields stay contiguous, from
    // the highest character number down.
    for (int c = nc - 1; c >= 0; --c) f = code_fields2(c, f);
    bin_fields2_used = f;
    pad_fields(f, 16 * bin_words2, true);
    // Skips the padding, as 4-bit fields start on a word of their own.
    f = 16 * bin_words2;
    for (int c = nc - 1; c >= 0; --c)
        if (kind_of(charcodes[c]) == field_kind::four_state) code_field4(c, f++);
    bin_fields_used = f;
    pad_fields(f, bin_nfields, false);
    // Comes last, once the field-to-character map and the used counts are complete.
    if (extended) prepare_weighting_fields();
}

}  // namespace zem
