// Shared by the packer's own files (pack.cpp, packed_rows.cpp, search_buffers.cpp and the
// sector re-packer, sector_pack.cpp): the packing list and weight-class lists that live at the
// arena's high end while pack_data (or the sector re-pack) runs, and the steps of packing the
// two share. Nothing outside the packer includes this.
#pragma once
#include "engine/packed.h"
#include <cstdint>

namespace zem {

// One per packed character, in increasing character order.
struct pack_rec {
    int32_t character;
    int32_t cls;        // current packing class
    int32_t given_cls;  // class given by classification
    int32_t fields;     // 1, or the binary fields of an additive or state-tree character
    int32_t copies;     // 1, or the multiplier given by weight classes
    int32_t weight;
    int32_t unit_cost;  // Sankoff packed as nonadditive under implied weights
    int32_t spare;
};
extern pack_rec* pack_list;
extern pack_rec* pack_list_end;
extern int nform;

// The distinct weights of one packed class, in order of first appearance, and their fields.
struct weight_class_list {
    int32_t* weights;
    int32_t* counts;
    int num;
    int find(int32_t w) const;
};
extern weight_class_list ar_wtclass[3];

extern int common_weight;
extern int weights_scaled;
extern int packing_64bit;         // the packed blocks are padded for 64-bit words
extern int packing_with_classes;  // the rows are laid out by weight classes
extern uint32_t* preserve_uninfos;

int class_by_states(int n);
int count_class_fields(int k);
// The weight scheme of the entries: uniform (common_weight), weight classes (returns true) or
// individual weights; weight_of gives an entry's weight, and only the entries before
// uniform_end decide whether weights are uniform. Without allow_classes, weights that are not
// uniform are always individual.
bool choose_weight_scheme(pack_rec* uniform_end, int32_t (*weight_of)(const pack_rec&),
                          bool allow_classes = true);
// Leftover moves between the packed blocks, and the word counts (64-bit padding included).
void move_leftovers();
void count_words();
// Pads each packed block of at least one word group to whole groups (pad_group_words; pad
// fields hold every state in the terminals, so that no pass counts them), unless the rows would
// then take more than max_cells words or the slots more than max_slots.
void pad_packed_blocks(int max_cells, int max_slots);
// The cumulative word ends, block shifts and have_unpacked from the word counts.
void set_word_ends();
// Lays every entry of the list out in the rows (by weight classes or by class), calling write
// (entry, first word, first bit, first slot) for each.
using entry_writer = void (*)(const pack_rec& e, int w, int b, int s);
void lay_out_entries(entry_writer write, int show_progress);
// Sizes and allocates the private sector buffer (after the evaluators are installed).
void size_sector_buffer();

}  // namespace zem
