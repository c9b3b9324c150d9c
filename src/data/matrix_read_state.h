// The working state of one "xread": shared by the files of the native matrix reader only.
// It lives on the stack of read_matrix, so everything in it is given back however the read
// ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zem {

struct matrix_read {
    bool blocks = false;          // block format
    int block = 1;                // the block being read, from 1 (1 in the plain format)
    int first = 0;                // its first character
    int width = -1;               // its number of characters, fixed by its first row
    uint32_t matrix_missing = 0;  // MISSING and INAPPSET of the matrix's cell width
    uint32_t matrix_inappset = 0;
    bool verbose = false, trimtail = false, trimhead = false;
    bool mixed = false;  // a later header changed the data type
    int lm_dims = 0;     // 2 or 3 in a landmark block
    int defined = 0;     // taxa named so far
    int listed = 0;      // taxa listed in this block
    bool warned_symbol = false, warned_truncate = false, warned_rescale = false;
    std::vector<std::string> block_names;  // by block number; empty: unnamed
    // Rows of exactly matching names: the matched part of each defined name.
    std::unordered_map<std::string_view, int> rows_by_name;
    // Continuous values held as real thousandths once some value went beyond 65: per
    // character a row of nt values (empty while not held); MISSING_REAL and STAR_REAL mark
    // "?" and "*".
    bool holding = false;
    std::vector<std::vector<double>> real_lo, real_hi;
};

constexpr double MISSING_REAL = -1.0;
constexpr double STAR_REAL = -2.0;

// matrix_rows.cpp: names and cells.
void read_plain_row(matrix_read& m, int t);
void read_block_row(matrix_read& m);
void release_held_values(matrix_read& m, int count);

// matrix_blocks.cpp: headers and the end of a block.
void read_block_header(matrix_read& m, bool later);
void end_block(matrix_read& m);
// Builds the reading table of the nucleotide block option (1-byte symbols in any width).
void nucleotide_masks_for_matrix(const matrix_read& m);

}  // namespace zem
