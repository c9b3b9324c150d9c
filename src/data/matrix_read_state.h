// The working state of one "xread": shared by the files of the native matrix reader only.
// It lives on the stack of read_matrix, so everything in it is given back however the read
// ends.
#pragma once
#include "data/data.h"
#include "landmarks/landmarks_state.h"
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

// A new matrix read apart from the loaded data set (matrix_staging.cpp). While it is read, the
// loaded data set stays as it is: the globals the reading writes are set aside here and the
// rows, records and names go to memory of their own, so that a read that fails leaves the data
// set, its settings and its trees as they were. Only a read that succeeds replaces the data
// set: replace_data_set wipes the old one and puts the new settings in force, and once the
// caller has allocated the new arrays, fill_data_set copies in what was read, with the block
// of arena the reading took (landmark tables, scale factors) moved along.
// Where the arena is not to be made anew for the new data set, the staged arrays take its
// free room at the high end, so that the read keeps within the memory the user set: the rows
// are then moved down into their place once the old data set is gone, not copied.
class matrix_staging {
public:
    matrix_staging();
    ~matrix_staging();
    matrix_staging(const matrix_staging&) = delete;
    matrix_staging& operator=(const matrix_staging&) = delete;
    // Refuses (with the arena's message and the size it would need) dimensions whose data set
    // the arena could not hold once the loaded one were gone, or, where the arena is not to
    // grow, could not stage beside the loaded one; chooses where the arrays are staged.
    // `estimate` is what report_data_memory gave; `staged`: the matrix is read (not made).
    void check_room(long long estimate, bool staged);
    // The arrays of rows, records, names and row marks for nt x nc, in force while the matrix
    // is read; every record has its start values with the type given.
    void stage_arrays(uint8_t type);
    void replace_data_set();
    void fill_data_set();
    // Whether the arena is to be made anew (four times the estimate) for the new data set.
    bool arena_grows() const { return grows_; }

    // The globals that reading a matrix writes.
    struct read_globals {
        int nt, nc, nodz, root, celldim, maxstate;
        uint32_t missing, inappset;
        uint32_t mask[257];
        unsigned char anti[32];
        int data_type, gaps_as_missing, loose_matching, types_read, nblocks;
        double match_limit;
        uint8_t** matrix1;
        uint16_t** matrix;
        uint32_t** matrix4;
        char_code_rec* charcodes;
        char** taxname;
        int32_t *nodlist, *lef;
        uint16_t* cut_name_to;
        double* cont_scale_back;
        int cont_scale_back_chars;
    };

private:
    read_globals old_{}, fresh_{};
    lm_tables old_landmarks_{}, fresh_landmarks_{};
    int old_datatag_ = 0, old_trees_ = 0;
    bool had_data_ = false, replaced_ = false, staged_ = false;
    char* low_start_ = nullptr;   // the arena's low end when the read began
    char* high_start_ = nullptr;  // and its high end
    std::vector<char> block_;     // the low-end block the read took, kept over the wipe
    // The staged arrays: rows of `stride_` bytes, one record per character, names of
    // Namesize bytes, the pointer tables of nodz entries, and the row marks; in the vectors,
    // or (in_arena_) at the arena's high end, the rows lowest.
    size_t stride_ = 0;
    uint64_t staged_cells_ = 0;  // the rows' bytes for the dimensions declared
    bool grows_ = false, in_arena_ = false;
    char* cells_at_ = nullptr;         // the rows, one block
    char* staged_top_ = nullptr;       // the high mark before the arena staging
    uint8_t** staged_rows_ = nullptr;  // the staged row of each taxon
    char_code_rec* staged_records_ = nullptr;
    char** staged_names_ = nullptr;
    std::vector<uint64_t> cells_;
    std::vector<uint8_t*> rows1_;
    std::vector<uint16_t*> rows2_;
    std::vector<uint32_t*> rows4_;
    std::vector<char_code_rec> records_;
    std::vector<char> names_;
    std::vector<char*> name_rows_;
    std::vector<int32_t> nodlist_, lef_;
};

// The cost rows of a new character: 1 between any two different states, 0 on the diagonal.
void set_unit_costs(char_code_rec& cc);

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
