// The binary matrix that stands in for the data set while a command packs it as the engine's
// data: what it switches off, and putting the data set and every switch back.
#include "engine/binary_data_scope.h"
#include "engine/constraint_frame_state.h"
#include "engine/landmark_pass_state.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/complex_state.h"
#include "engine/packed.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"

namespace zem {

// Swaps the global data set for a two-state matrix and swaps it back. The constructor copies the
// globals into members, builds the character records, active-taxon marks and rows in the arena,
// and then points the globals at them; set writes cells through those globals, pack packs the
// result, and the destructor restores the copies. Cells are to be set before packing.
binary_data_scope::binary_data_scope(int chars)
    : nc_(nc), num_continuous_(num_continuous_chars), actlandnc_(actlandnc), doautowt_(doautowt),
      xdovodu_stat_(xdovodu_stat), do_constraints_(do_constraints),
      user_wants_ands_(user_wants_ands), xlinks_allowed_(xlinks_allowed), inappnucs_(inappnucs),
      have_xlinks_(have_xlinks), have_logical_rules_(have_logical_rules),
      have_some_inapplicables_(have_some_inapplicables), have_ambaln_(have_ambaln),
      have_asym_nuclei_(have_asym_nuclei), dovodu_(dovodu), charcodes_(charcodes),
      matrix1_(matrix1), matrix_(matrix), matrix4_(matrix4), uninf_states_(uninf_states),
      taxact_(taxact) {
    const uint64_t n = static_cast<uint64_t>(chars);
    char_code_rec* codes = ram_low_array_zero<char_code_rec>(n);
    for (int c = 0; c < chars; ++c) {
        char_code_rec& cc = codes[c];
        // The value 3 is the bits of states 0 and 1. The step limits must differ, since
        // char_implied_fit takes equal ones for a constant character and gives it no fit.
        cc.states_present = cc.informative_states = 3;
        cc.min_steps = 1;
        cc.max_steps = 2;
        cc.weight = cc.saved_weight = 1;
        cc.num_states = 2;
        cc.type = 1;
        cc.active = cc.variable = cc.two_state = 1;
    }
    int32_t* uninf = ram_low_array_zero<int32_t>(n);
    uint8_t* active = ram_low_array<uint8_t>(static_cast<uint64_t>(nodz) + 1);
    for (int t = 0; t <= nodz; ++t) active[t] = 1;
    // Only the view of the cell width in force is read; state 0 is cell 1, state 1 cell 2.
    uint8_t** rows1 = nullptr;
    uint16_t** rows2 = nullptr;
    uint32_t** rows4 = nullptr;
    if (celldim == 1)
        rows1 = ram_rows_of<uint8_t>(nt, chars);
    else if (celldim == 2)
        rows2 = ram_rows_of<uint16_t>(nt, chars);
    else
        rows4 = ram_rows_of<uint32_t>(nt, chars);

    // The globals are switched only once everything is allocated: a constructor that fails earlier
    // gets no destructor call, and so far there is nothing to put back.
    nc = chars;
    charcodes = codes;
    uninf_states = uninf;
    taxact = active;
    matrix1 = rows1;
    matrix = rows2;
    matrix4 = rows4;
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < chars; ++c) set_cell_at(t, c, 1);
    num_continuous_chars = 0;
    actlandnc = 0;
    dovodu = 0;
    doautowt = 0;
    xdovodu_stat = 0;
    do_constraints = 0;
    user_wants_ands = 0;
    xlinks_allowed = 0;
    inappnucs = 0;
}

// Also restores the have_ flags, which the constructor saves but does not set, so changes made to
// them during the scope are undone. The scope must end before its arena memory is given back, or
// the globals would point into released space.
binary_data_scope::~binary_data_scope() {
    nc = nc_;
    charcodes = charcodes_;
    uninf_states = uninf_states_;
    taxact = taxact_;
    matrix1 = matrix1_;
    matrix = matrix_;
    matrix4 = matrix4_;
    num_continuous_chars = num_continuous_;
    actlandnc = actlandnc_;
    dovodu = dovodu_;
    doautowt = doautowt_;
    xdovodu_stat = xdovodu_stat_;
    do_constraints = do_constraints_;
    user_wants_ands = user_wants_ands_;
    xlinks_allowed = xlinks_allowed_;
    inappnucs = inappnucs_;
    have_xlinks = have_xlinks_;
    have_logical_rules = have_logical_rules_;
    have_some_inapplicables = have_some_inapplicables_;
    have_ambaln = have_ambaln_;
    have_asym_nuclei = have_asym_nuclei_;
}

void binary_data_scope::set(int t, int c, bool one) { set_cell_at(t, c, one ? 2u : 1u); }

void binary_data_scope::pack() { pack_data(1, 1); }

}  // namespace zem
