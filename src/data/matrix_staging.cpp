// A native matrix read apart from the loaded data set, and the switch to it once the read has
// succeeded (the class matrix_staging of matrix_read_state.h). Reads no input and prints
// nothing; the wipe of the old data set may write to an open tree file.
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/matrix_read_state.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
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

uint64_t u64(int v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// The bytes of the rows for the dimensions set.
uint64_t staged_cells_bytes() { return u64(nt) * round8(u64(nc) * u64(celldim)); }

// The bytes of the other staged arrays, each rounded as the arena rounds it.
uint64_t staged_other_bytes() {
    uint64_t z = u64(nodz);
    return 4 * round8(z * sizeof(void*)) + round8(u64(nc) * sizeof(char_code_rec)) +
           round8(u64(nt) * u64(Namesize)) + round8(z * sizeof(int32_t)) +
           round8((z + 1) * sizeof(int32_t));
}

// The arena a read of these dimensions needs, in the megabytes of "mxram": room for the rows
// staged beside what is in use now, and for the new data set beside what stays once the
// loaded one is gone.
[[noreturn]] void refuse_with_size(uint64_t kept_after, uint64_t data_bytes) {
    uint64_t staged = staged_cells_bytes() + staged_other_bytes();
    uint64_t now = static_cast<uint64_t>(ram_in_use()) + staged;
    uint64_t after = kept_after + data_bytes + staged_other_bytes();
    uint64_t need = now > after ? now : after;
    error_printf("%s - out of ram: reading this matrix needs \"mxram %llu\" or more",
                 current_command, static_cast<unsigned long long>(need / 1000000 + 1));
}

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

void matrix_staging::check_room(long long estimate, bool staged) {
    uint64_t room = ram_free_without_lock(&datonlytag);
    uint64_t arena = static_cast<uint64_t>(ram_in_use()) + ram_free_bytes();
    uint64_t kept_after = arena > room ? arena - room : 0;
    uint64_t est = estimate > 0 ? static_cast<uint64_t>(estimate) : 0;
    uint64_t grown = 4 * est;
    uint64_t least = data_arrays_least_bytes();
    // The arena grows to four times the estimate where the user lets the program size it;
    // the rows are then staged apart, as the arena is made anew.
    grows_ = !iamslave && autoset_ram && room < grown;
    if (grows_) room = grown;
    if (least > room) {
        if (autoset_ram || iamslave) ram_out_of_ram();
        refuse_with_size(kept_after, least > est ? least : est);
    }
    if (grows_ || !staged) return;
    uint64_t cells = staged_cells_bytes(), other = staged_other_bytes();
    in_arena_ = cells + other <= ram_free_bytes() && least + other <= room;
    // Where the memory is the user's to set ("mxram ]"), a matrix that does not fit beside the
    // loaded data is refused with the size it needs; otherwise it is staged apart.
    if (!in_arena_ && !autoset_ram && !iamslave)
        refuse_with_size(kept_after, least > est ? least : est);
}

void matrix_staging::stage_arrays(uint8_t type) {
    size_t n = static_cast<size_t>(nt), c = static_cast<size_t>(nc), z = static_cast<size_t>(nodz);
    stride_ = round8(static_cast<uint64_t>(c) * static_cast<uint64_t>(celldim));
    uint16_t** rows2 = nullptr;
    uint32_t** rows4 = nullptr;
    char* names = nullptr;
    if (in_arena_) {
        // The rows last, lowest: once the old data set is gone they move down into place
        // while the other arrays, above them, are still read.
        staged_top_ = ram_high_mark();
        staged_rows_ = ram_high_array_zero<uint8_t*>(z);
        rows2 = ram_high_array_zero<uint16_t*>(z);
        rows4 = ram_high_array_zero<uint32_t*>(z);
        staged_records_ = ram_high_array_zero<char_code_rec>(c);
        names = ram_high_array_zero<char>(n * static_cast<size_t>(Namesize));
        staged_names_ = ram_high_array_zero<char*>(z);
        nodlist = ram_high_array_zero<int32_t>(z);
        lef = ram_high_array_zero<int32_t>(z + 1);
        cells_at_ = ram_high_array_zero<char>(n * stride_);
        staged_cells_ = n * stride_;
    } else {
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
        cells_at_ = reinterpret_cast<char*>(cells_.data());
        staged_rows_ = rows1_.data();
        rows2 = rows2_.data();
        rows4 = rows4_.data();
        staged_records_ = records_.data();
        names = names_.data();
        staged_names_ = name_rows_.data();
        nodlist = nodlist_.data();
        lef = lef_.data();
    }
    // Taxon 0 first: taxa and characters declared but never read (a block matrix) are left
    // off the end when the rows move into place.
    for (size_t t = 0; t < n; ++t) {
        char* row = cells_at_ + t * stride_;
        staged_rows_[t] = reinterpret_cast<uint8_t*>(row);
        rows2[t] = reinterpret_cast<uint16_t*>(row);
        rows4[t] = reinterpret_cast<uint32_t*>(row);
        staged_names_[t] = names + t * static_cast<size_t>(Namesize);
    }
    // As alloc_data_arrays leaves them.
    if (allow_sankoff)
        for (size_t k = 0; k < c; ++k)
            staged_records_[k].cont_min = staged_records_[k].cont_max = -1.0;
    matrix1 = staged_rows_;
    matrix = rows2;
    matrix4 = rows4;
    charcodes = staged_records_;
    taxname = staged_names_;
    staged_ = true;
    reset_char_records(type);
}

void matrix_staging::replace_data_set() {
    // What the read made, set aside while the loaded data set is wiped.
    fresh_ = take_globals();
    fresh_landmarks_ = data_landmark_calls.take_tables();
    char* low_end = ram_low_mark();
    block_.assign(low_start_, low_end);
    // The high end holds nothing of the read any more (name cuts, landmark points), but for
    // the arrays staged there.
    ram_release_high(in_arena_ ? cells_at_ : high_start_);
    put_globals(old_);
    data_landmark_calls.put_tables(old_landmarks_);
    datatag = old_datatag_;
    trees_in_mem = old_trees_;
    replaced_ = true;
    parallel_hooks.close_parallel_mode();
    if (had_data_ && datonlytag) wipe_data();
    put_settings(fresh_);
    cut_name_to = nullptr;
    if (!in_arena_) return;
    // The wipe gave the high end back up to the floor below the old data: the staged arrays
    // are taken again before anything else is, the rows moved down to the low end where the
    // new data set begins (the two may overlap), and only the other arrays stay above.
    char* high = ram_high_mark();
    if (high > cells_at_) ram_alloc_high(static_cast<uint64_t>(high - cells_at_));
    uint64_t stride = round8(u64(nc) * u64(celldim));
    uint64_t cells = u64(nt) * stride;
    char* rows = ram_low_mark();
    // Each row lands at or below where it was, below every row after it: moved in order, no
    // row is overwritten before it has moved.
    if (stride == stride_) {
        if (cells) std::memmove(rows, cells_at_, cells);
    } else {
        for (uint64_t t = 0; t < u64(nt); ++t)
            std::memmove(rows + t * stride, cells_at_ + t * stride_, stride);
    }
    ram_release_high(cells_at_ + staged_cells_);
    ram_alloc_low(cells);
    place_matrix_rows(rows);
    cells_at_ = rows;
}

void matrix_staging::fill_data_set() {
    if (staged_) {
        size_t bytes = static_cast<size_t>(nc) * static_cast<size_t>(celldim);
        for (int t = 0; t < nt; ++t) {
            // Rows staged in the arena are in place already.
            if (bytes && !in_arena_) std::memcpy(matrix1[t], staged_rows_[t], bytes);
            std::memcpy(taxname[t], staged_names_[t], static_cast<size_t>(Namesize));
        }
        for (int c = 0; c < nc; ++c) {
            int32_t* costs = charcodes[c].costs;
            charcodes[c] = staged_records_[c];
            charcodes[c].costs = costs;
            if (allow_sankoff && costs) set_unit_costs(charcodes[c]);
        }
        // The rest of the staging goes before the data set is locked.
        if (in_arena_) ram_release_high(staged_top_);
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
