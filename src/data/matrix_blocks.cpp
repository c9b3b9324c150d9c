// Blocks of a native matrix: the header options in "&[ ]", the report and gap trimming at a
// block's end, and the question whether two similar taxon names are one taxon.
#include "data/data.h"
#include "data/matrix_read_state.h"
#include "data/matrix_reader.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

// The block-format reader takes each block in three steps: its header, if it has one, its rows,
// then end_block. Header options leave their effect in matrix_read and in globals such as
// data_type and the mask table, which must be set before the rows are read. end_block needs
// m.first still at the block's start and then moves it past the block, so it runs once per block,
// before the next header. ask_same_taxon returns 0 for the same taxon and 1 for a different one.
int read_gaps_as_missing = 1;
// Set by "match" and cleared in end_block, so it holds for one block only.
int loose_name_matching = 0;
// Per taxon, the offset in its stored name that ask_same_taxon passes on with the name.
// read_blocks allocates it on the high end of the arena, and it is null again once the read is
// over.
uint16_t* cut_name_to = nullptr;

void nucleotide_masks_for_matrix(const matrix_read& m) {
    // The table is built as if cells were one byte wide; the real width must be back before any
    // cell is stored.
    int width = celldim;
    celldim = 1;
    init_state_masks();
    celldim = width;
    // Missing cells must still carry the value of the matrix's own width, so these three are put
    // back after the rebuild.
    MISSING = m.matrix_missing;
    INAPPSET = m.matrix_inappset;
    tmpmask['?'] = MISSING;
}

static void set_block_type(matrix_read& m, int type, bool later) {
    // Compared before data_type is overwritten; afterwards the change could not be seen.
    if (later && data_type != type) m.mixed = true;
    data_type = type;
    if (type == 2)
        nucleotide_masks_for_matrix(m);
    else
        init_state_masks();
}

// Accepts any abbreviation, so the order of the tests in read_block_header settles ties: "n" is
// numeric, not nogaps, and "trim" is trimtail. A longer word such as "dnax" fails.
static bool is_option(const char* word, const char* option) {
    return std::strncmp(word, option, std::strlen(word)) == 0;
}

// "/" name: up to a blank or ";"; a "]" right after it closes the header.
static void read_block_name(matrix_read& m) {
    std::string name;
    int c = gtch();
    while (c > 32 && c != ';' && c != ']') {
        name += static_cast<char>(c);
        c = gtch();
    }
    // The terminator goes back so that the header loop can see a closing "]".
    ungtch();
    if (name.empty()) error_exit("Expected block name after slash");
    if (static_cast<int>(m.block_names.size()) <= m.block)
        m.block_names.resize(static_cast<size_t>(m.block) + 1);
    m.block_names[m.block] = name;
}

static void landmark_option(matrix_read& m, bool later) {
    int dims = read_int_arg();
    int d = read_nonblank();
    if ((dims != 2 && dims != 3) || std::tolower(d) != 'd') {
        if (std::tolower(d) != 'd') ungtch();
        error_exit("Landmark data must be 2D or 3D");
    }
    if (later && data_type != 16) m.mixed = true;
    data_type = 16;
    m.lm_dims = dims;
    // Bit 4, which report_mixed_types lists as "landmark".
    types_read |= 16;
}

// The header after "&[": options up to "]". later: a block other than the first.
void read_block_header(matrix_read& m, bool later) {
    for (;;) {
        int c = read_nonblank();
        if (c == ']') return;
        if (c == '/') {
            read_block_name(m);
            continue;
        }
        ungtch();
        if (read_name() == 0)
            error_exit("Expected format (dna, prot, contin, num) or closing bracket");
        const char* word = cmdname;
        // Any other option word, even "verbose", ends the holding of real values for the m.first
        // characters read so far.
        if (m.holding && !is_option(word, "continuous")) release_held_values(m, m.first);
        if (is_option(word, "dna")) {
            set_block_type(m, 2, later);
        } else if (is_option(word, "landmark")) {
            landmark_option(m, later);
        } else if (is_option(word, "continuous")) {
            if (celldim != 4)
                error_exit("To read data as continuous, must set nstates to 32 before reading "
                           "matrix");
            // leading_continuous stops at the first character that is not continuous, so none may
            // follow another type.
            if (later && data_type != 8)
                error_exit("Continuous characters must precede all other ones!");
            data_type = 8;
        } else if (is_option(word, "proteins")) {
            if (celldim != 4)
                error_exit("To read data as protein, must set nstates to 32 before reading matrix");
            set_block_type(m, 4, later);
        } else if (is_option(word, "numeric")) {
            set_block_type(m, 1, later);
        } else if (is_option(word, "verbose")) {
            m.verbose = true;
        } else if (is_option(word, "gaps")) {
            // Unlike the trim options this is not reset between blocks; it lasts until "nogaps".
            read_gaps_as_missing = 0;
        } else if (is_option(word, "nogaps")) {
            read_gaps_as_missing = 1;
        } else if (is_option(word, "trimtail")) {
            m.trimtail = true;
        } else if (is_option(word, "trimhead")) {
            m.trimhead = true;
        } else if (is_option(word, "match")) {
            loose_name_matching = 1;
            int next = peek_nonblank();
            // The limit is optional: "match ]" keeps the current one.
            if (std::isdigit(next) || next == '.') name_match_limit = read_float_arg();
        } else {
            error_exit("Unrecognized string in format command:", word);
        }
    }
}

// Gap cells at the ends of the listed taxa's rows of this block become missing.
static void trim_gaps(const matrix_read& m) {
    if ((data_type != 2 && data_type != 4) || read_gaps_as_missing) return;
    if (!m.trimtail && !m.trimhead) return;
    uint32_t gap = tmpmask['-'];
    int last = m.first + m.width - 1;
    for (int t = 0; t < m.defined; ++t) {
        if (nodlist[t] != m.block) continue;
        // With first 10 and width 5, a row "AC---" gets cells 14, 13 and 12 set to missing; the
        // scan stops at "C", so inner gaps stay.
        if (m.trimtail)
            for (int ch = last; ch >= m.first && cell_at(t, ch) == gap; --ch)
                set_cell_at(t, ch, m.matrix_missing);
        if (m.trimhead)
            for (int ch = m.first; ch <= last && cell_at(t, ch) == gap; ++ch)
                set_cell_at(t, ch, m.matrix_missing);
    }
}

void end_block(matrix_read& m) {
    // Width is still -1 if no row fixed it; left so, m.first would step back by one.
    if (m.width < 0) m.width = 0;
    if (m.verbose)
        print_formatted("\nBlock %i: %i taxa (%i total), %i characters (%i total)", m.block,
                        m.listed, m.defined, m.width, m.first + m.width);
    trim_gaps(m);
    loose_name_matching = 0;
    for (int ch = m.first; ch < m.first + m.width; ++ch)
        charcodes[ch].block = static_cast<uint32_t>(m.block);
    nblocks = m.block;
    m.first += m.width;
}

int ask_same_taxon(const char* name, int t) {
    double s = string_similarity(name_match_limit, name, taxname[t], name + last_cut_value_is,
                                 taxname[t] + cut_name_to[t]);
    if (s == 1.0) return 0;
    // With a limit of 0.8, a similarity of 0.75 is different without asking, while 0.9 puts the
    // question to the user.
    if (s < name_match_limit) return 1;
    clear_progress_line();
    print_newline();
    print_formatted("Taxon names:\n  %s", name);
    print_newline();
    print_formatted("  %s", taxname[t]);
    print_newline();
    std::fprintf(stderr, "\n\rAre\n\r   %s\n\rand\n\r   %s\n\rthe same ? ", name, taxname[t]);
    std::fflush(stderr);
    int answer;
    do {
        int key = wait_key();
        // A negative key counts as "no", so the loop ends even when no key can be had.
        answer = key < 0 ? 'n' : std::tolower(key);
    } while (answer != 'y' && answer != 'n');
    std::fputs("\r\n", stderr);
    if (answer == 'y') {
        print_strings("Considered the same...");
        print_newline();
        return 0;
    }
    print_strings("Considered as different...");
    print_newline();
    return 1;
}

}  // namespace zem
