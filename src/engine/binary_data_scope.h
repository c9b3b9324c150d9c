// A binary matrix installed in place of the data set for the time of one command, so that it
// can be packed as the engine's data (pack_data) and swapped on: every taxon active, every
// character binary of weight 1, linear weighting, no links, complexes, landmarks or user
// constraints. Everything it changes is put back when the scope ends, errors included.
#pragma once
#include <cstdint>

namespace zem {

struct char_code_rec;

class binary_data_scope {
public:
    // chars (1 or more) characters over nt taxa, every cell state 0 until set; the rows and
    // character records come from the arena's low end, which the caller gives back.
    explicit binary_data_scope(int chars);
    ~binary_data_scope();
    binary_data_scope(const binary_data_scope&) = delete;
    binary_data_scope& operator=(const binary_data_scope&) = delete;

    // Cell of taxon t and character c: state 1 (inside) or state 0.
    void set(int t, int c, bool one);
    // Packs the installed matrix as a search packs it, without renumbering stored trees and
    // without taking the search lock; the packing lives in the arena's low end.
    void pack();

private:
    int nc_, num_continuous_, actlandnc_, doautowt_, xdovodu_stat_, do_constraints_;
    int user_wants_ands_;
    int32_t xlinks_allowed_, inappnucs_;
    int have_xlinks_, have_logical_rules_, have_some_inapplicables_, have_ambaln_;
    int have_asym_nuclei_;
    unsigned char dovodu_;
    char_code_rec* charcodes_;
    uint8_t** matrix1_;
    uint16_t** matrix_;
    uint32_t** matrix4_;
    int32_t* uninf_states_;
    uint8_t* taxact_;
};

}  // namespace zem
