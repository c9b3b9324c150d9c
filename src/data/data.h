// The data set's routines as the interpreter sees them; its state is in data/data_state.h.
#pragma once
#include <cstdint>
#include "data/data_state.h"

namespace zem {

// The character-name store (charnames up to hicname, under the lock cnamestag): the shifts
// move it (up by a distance, or down to the arena's low end) and return its new end.
char* shift_name_store_up(uint64_t distance);
char* shift_name_store_down(char* end);
void restore_characters();

// The data set's arrays: alloc_data_arrays needs nt, nc, nodz, celldim, maxstate, Namesize.
void alloc_data_arrays();
// The rows of the next alloc_data_arrays are this block of the arena's low end, taken already
// and holding the cells: nt rows of nc x celldim bytes each rounded up to 8, taxon 0 first.
void place_matrix_rows(char* block);
// The bytes alloc_data_arrays takes at the least for the dimensions set (records, cost rows,
// rows, names and the shrunk groups): a data set that cannot have them is refused at once.
uint64_t data_arrays_least_bytes();
// Drops a user-defined weighting function (a new data set is read), with a note saying so.
void reset_weighting_function();
void wipe_data();
void wipe_data_if_loaded();
void forget_data_labels();  // the node labels, whose rows lie with the data set

// Held by a reader while it builds a new data set: a read that fails before the set is
// locked leaves no node labels pointing into the arena the failure gave back.
struct new_data_set_guard {
    new_data_set_guard() = default;
    new_data_set_guard(const new_data_set_guard&) = delete;
    new_data_set_guard& operator=(const new_data_set_guard&) = delete;
    ~new_data_set_guard();
};
void set_anc_states_outgroup();
long long report_data_memory();  // prints the estimate, returns it in bytes
// report_data_memory, then grows the arena to four times the estimate where the user lets the
// program size it (not in slaves); returns the estimate.
long long size_arena_for_new_data();
// Copies the character settings in force into oldccodes (the work of "ckeep").
void cmd_ckeep();
void cmd_xwipe();

// The continuous cell "*" (lower bound 0, upper 65534) and the missing one ("?", upper 65535).
constexpr uint32_t CONT_CELL_STAR = 0xFFFE0000u;
constexpr uint32_t CONT_CELL_MISSING = 0xFFFF0000u;

// The cell of taxon (or node) t and character c, through the view of the cell width.
inline uint32_t cell_at(int t, int c) {
    if (celldim == 1) return matrix1[t][c];
    if (celldim == 2) return matrix[t][c];
    return matrix4[t][c];
}
inline void set_cell_at(int t, int c, uint32_t v) {
    if (celldim == 1)
        matrix1[t][c] = static_cast<uint8_t>(v);
    else if (celldim == 2)
        matrix[t][c] = static_cast<uint16_t>(v);
    else
        matrix4[t][c] = v;
}

}  // namespace zem
