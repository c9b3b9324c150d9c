// A native matrix read apart from the loaded data set, and the switch to it once the read has
// succeeded (the class matrix_staging of matrix_read_state.h). Reads no input and prints
// nothing; the wipe of the old data set may write to an open tree file.
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/matrix_read_state.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/names.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include <cstring>
#include <new>

namespace zem {

namespace {

matrix_staging::read_globals take_globals() {
    matrix_staging::read_globals g{};
    g.nt = nt;
    g.nc = nc;
    g.nodz = nodz;
    g.root = root;
    g.celldim = celldim;
    g.maxstate = maxstate;
    g.missing = MISSING;
    g.inappset = INAPPSET;
    std::memcpy(g.mask, tmpmask, sizeof g.mask);
    std::memcpy(g.anti, anti_mask, sizeof g.anti);
    g.data_type = data_type;
    g.gaps_as_missing = read_gaps_as_missing;
    g.loose_matching = loose_name_matching;
    g.types_read = types_read;
    g.nblocks = nblocks;
    g.match_limit = name_match_limit;
    g.matrix1 = matrix1;
    g.matrix = matrix;
    g.matrix4 = matrix4;
    g.charcodes = charcodes;
    g.taxname = taxname;
    g.nodlist = nodlist;
    g.lef = lef;
    g.cut_name_to = cut_name_to;
    g.cont_scale_back = cont_scale_back;
    g.cont_scale_back_chars = cont_scale_back_chars;
    return g;
}

// The settings and dimensions; the arrays are the caller's concern.
void put_settings(const matrix_staging::read_globals& g) {
    nt = g.nt;
    nc = g.nc;
    nodz = g.nodz;
    root = g.root;
    celldim = g.celldim;
    maxstate = g.maxstate;
    MISSING = g.missing;
    INAPPSET = g.inappset;
    std::memcpy(tmpmask, g.mask, sizeof g.mask);
    std::memcpy(anti_mask, g.anti, sizeof g.anti);
    data_type = g.data_type;
    read_gaps_as_missing = g.gaps_as_missing;
    loose_name_matching = g.loose_matching;
    types_read = g.types_read;
    nblocks = g.nblocks;
    name_match_limit = g.match_limit;
}

void put_globals(const matrix_staging::read_globals& g) {
    put_settings(g);
    matrix1 = g.matrix1;
    matrix = g.matrix;
    matrix4 = g.matrix4;
    charcodes = g.charcodes;
    taxname = g.taxname;
    nodlist = g.nodlist;
    lef = g.lef;
    cut_name_to = g.cut_name_to;
    cont_scale_back = g.cont_scale_back;
    cont_scale_back_chars = g.cont_scale_back_chars;
}

uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

}  // namespace

// Reading a new matrix shows no data loaded (no trees either), as once the loaded set was
// wiped first: nothing that runs while it is read (a macro expanded in a name, a progress
// report) may reach the old trees with the new dimensions.
matrix_staging::matrix_staging() {
    old_ = take_globals();
    old_landmarks_ = data_landmark_calls.take_tables();
    old_datatag_ = datatag;
    old_trees_ = trees_in_mem;
    had_data_ = datatag != 0;
    datatag = 0;
    trees_in_mem = 0;
    // What every new data set starts from.
    cont_scale_back = nullptr;
    cont_scale_back_chars = 0;
    nblocks = 0;
    types_read = 0;
    low_start_ = ram_low_mark();
    high_start_ = ram_high_mark();
}

// A read that ends before the switch: what it took of the arena goes with the command, and
// the loaded data set is in force again.
matrix_staging::~matrix_staging() {
    if (replaced_) return;
    data_landmark_calls.put_tables(old_landmarks_);
    put_globals(old_);
    datatag = old_datatag_;
    trees_in_mem = old_trees_;
}

void matrix_staging::check_room(long long estimate) const {
    uint64_t room = ram_free_without_lock(&datonlytag);
    uint64_t grown = 4 * static_cast<uint64_t>(estimate > 0 ? estimate : 0);
    // The arena grows to four times the estimate where the user lets the program size it.
    if (!iamslave && autoset_ram && room < grown) room = grown;
    if (data_arrays_least_bytes() > room) ram_out_of_ram();
}

void matrix_staging::stage_arrays(uint8_t type) {
    size_t n = static_cast<size_t>(nt), c = static_cast<size_t>(nc), z = static_cast<size_t>(nodz);
    stride_ = round8(static_cast<uint64_t>(c) * static_cast<uint64_t>(celldim));
    try {
        cells_.assign(n * (stride_ / 8), 0);
        rows1_.assign(z, nullptr);
        rows2_.assign(z, nullptr);
        rows4_.assign(z, nullptr);
        records_.assign(c, char_code_rec{});
        names_.assign(n * static_cast<size_t>(Namesize), 0);
        name_rows_.assign(z, nullptr);
        nodlist_.assign(z, 0);
        lef_.assign(z + 1, 0);
    } catch (const std::bad_alloc&) {
        ram_out_of_ram();
    }
    for (size_t t = 0; t < n; ++t) {
        char* row = reinterpret_cast<char*>(cells_.data()) + t * stride_;
        rows1_[t] = reinterpret_cast<uint8_t*>(row);
        rows2_[t] = reinterpret_cast<uint16_t*>(row);
        rows4_[t] = reinterpret_cast<uint32_t*>(row);
        name_rows_[t] = names_.data() + t * static_cast<size_t>(Namesize);
    }
    // As alloc_data_arrays leaves them.
    if (allow_sankoff)
        for (char_code_rec& cc : records_) cc.cont_min = cc.cont_max = -1.0;
    matrix1 = rows1_.data();
    matrix = rows2_.data();
    matrix4 = rows4_.data();
    charcodes = records_.data();
    taxname = name_rows_.data();
    nodlist = nodlist_.data();
    lef = lef_.data();
    staged_ = true;
    reset_char_records(type);
}

void matrix_staging::replace_data_set() {
    // What the read made, set aside while the loaded data set is wiped.
    fresh_ = take_globals();
    fresh_landmarks_ = data_landmark_calls.take_tables();
    char* low_end = ram_low_mark();
    block_.assign(low_start_, low_end);
    // The high end holds nothing of the read any more (name cuts, landmark points).
    ram_release_high(high_start_);
    put_globals(old_);
    data_landmark_calls.put_tables(old_landmarks_);
    datatag = old_datatag_;
    trees_in_mem = old_trees_;
    replaced_ = true;
    parallel_hooks.close_parallel_mode();
    if (had_data_ && datonlytag) wipe_data();
    put_settings(fresh_);
    cut_name_to = nullptr;
}

void matrix_staging::fill_data_set() {
    if (staged_) {
        size_t bytes = static_cast<size_t>(nc) * static_cast<size_t>(celldim);
        for (int t = 0; t < nt; ++t) {
            if (bytes) std::memcpy(matrix1[t], rows1_[t], bytes);
            std::memcpy(taxname[t], name_rows_[t], static_cast<size_t>(Namesize));
        }
        for (int c = 0; c < nc; ++c) {
            int32_t* costs = charcodes[c].costs;
            charcodes[c] = records_[c];
            charcodes[c].costs = costs;
            if (allow_sankoff && costs) set_unit_costs(charcodes[c]);
        }
    }
    // The block of landmark tables and scale factors, at its place in the new data set.
    char* at = low_start_;
    if (!block_.empty()) {
        at = static_cast<char*>(ram_alloc_low(block_.size()));
        std::memcpy(at, block_.data(), block_.size());
    }
    std::ptrdiff_t shift = at - low_start_;
    uintptr_t lo = reinterpret_cast<uintptr_t>(low_start_), hi = lo + block_.size();
    uintptr_t scales = reinterpret_cast<uintptr_t>(fresh_.cont_scale_back);
    cont_scale_back = scales >= lo && scales < hi ? reinterpret_cast<double*>(scales + shift)
                                                  : fresh_.cont_scale_back;
    cont_scale_back_chars = fresh_.cont_scale_back_chars;
    data_landmark_calls.put_tables(fresh_landmarks_);
    data_landmark_calls.move_tables(low_start_, block_.size(), shift, nt);
    block_.clear();
}

}  // namespace zem
