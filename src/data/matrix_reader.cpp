// "xread": the native matrix reader from its first character to the locked data set and its
// new tree buffer (also for the generated matrices of "/" and "+"), and the routes of "xread"
// to the writer and the generators. Rows and
// blocks are read by matrix_rows.cpp and matrix_blocks.cpp.
#include "data/matrix_reader.h"
#include "data/data_upcalls_state.h"
#include "data/data.h"
#include "data/matrix_read_state.h"
#include "data/matrix_writer.h"
#include "data/minmax.h"
#include "data/simulate.h"
#include "data/symbols.h"
#include "consensus/consensus_state.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "links/links_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

// After characters of the loaded data were generated: the search data go, and the minimum and
// maximum steps are brought up to date.
static void end_generation() {
    ccodetag = 0;
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    defined_ref = 0;
    calc_minmax_steps();
}

// "xread" followed by one special character reaches the writer or a generator that changes
// the loaded data ("/" and "+" build a new data set through the reader itself).
static bool route_special(int c) {
    switch (c) {
    case '!':
    case '*':
    case '-':
    case ':':
    case '[':
        gtch();
        write_matrix(c, nullptr);
        return true;
    case '=':
        gtch();
        data_dcomp_calls.edit_matrix();
        return true;
    case '<':
    case '>':
        gtch();
        if (c == '<')
            generate_by_lengths();
        else
            generate_by_stasis();
        end_generation();
        return true;
    case '&':
        gtch();
        generate_exp_changes();
        end_generation();
        return true;
    default:
        return false;
    }
}

// The data set in memory is to be replaced: the user may refuse. It goes only once the new
// matrix has been read (matrix_staging::replace_data_set).
static void announce_replacement() {
    reject_in_slave();
    if (!datatag) {
        data_landmark_calls.free_data();
        if (admit_typos) {
            if (ram_tag_holds_lock(&admit_typos)) ram_unlock(&admit_typos);
            cellcost = nullptr;
            cellcost_size = 0;
            admit_typos = 1;
            admit_inner_typos = 2;
        }
        return;
    }
    warn_user("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n      ",
              input_name(), "\n");
}

// An optional title between quotes, echoed as read.
static void read_title() {
    ignore_quotes = 1;
    int c = peek_nonblank();
    if (c == '\'') {
        gtch();
        out_char('\'');
        for (c = gtch(); c != '\'' && c != 0; c = gtch()) {
            refuse_end_of_file_inside("the quotes of its title");
            if (c != '\r') out_char(c);
        }
        out_char('\'');
        end_output_line();
    }
    ignore_quotes = 0;
}

static void read_dimensions() {
    nc = read_int_arg();
    if (nc < 0) error_exit("Must specify number of characters");
    nt = read_int_arg();
    if (nt < 4) error_exit("Must specify number of taxa (4 or more)");
    // The node numbers of a tree (2 nt - 1 of them, and one past them) must fit in an int.
    constexpr int max_taxa = (INT32_MAX - 3) / 2;
    if (nt > max_taxa) error_printf("Too many taxa (max.: %i)", max_taxa);
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
}

// The arrays of a new data set, the ancestral states at taxon 0, no names yet.
static void alloc_new_arrays() {
    reading_a_new_data_set = 1;
    alloc_data_arrays();
    reading_a_new_data_set = 0;
    ancstates = matrix[0];
    ancstates1 = matrix1[0];
    ancstates4 = matrix4[0];
    blockname = charnames = nullptr;
    statenames = nullptr;
}

void alloc_new_data_set(uint8_t type) {
    alloc_new_arrays();
    cont_scale_back = nullptr;
    cont_scale_back_chars = 0;
    reset_char_records(type);
    nblocks = 0;
    types_read = 0;
}

void set_unit_costs(char_code_rec& cc) {
    for (int i = 0; i < maxstate; ++i)
        for (int j = 0; j < maxstate; ++j) cc.costs[i * maxstate + j] = i == j ? 0 : 1;
}

void reset_char_records(uint8_t type) {
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        cc.weight = 1;
        cc.internal_steps = 0;
        cc.additive = cc.sankoff = cc.state_tree = cc.ancestral = 0;
        cc.user_min = 0;
        cc.least_cost = 1;
        cc.active = 1;
        cc.stale = 1;
        cc.continuous = cc.asymmetric = cc.permuted = 0;
        cc.type = type;
        cc.informative_states = 0;
        cc.states_present = 1000000;
        cc.block = 0;
        if (allow_sankoff && cc.costs) set_unit_costs(cc);
    }
}

// Every cell starts as "?" of the first block's table.
static void fill_missing() {
    uint32_t q = tmpmask['?'];
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < nc; ++c) set_cell_at(t, c, q);
}

// The next character after blanks in a block-format matrix: the character with code 4 is no
// blank there but the start of a block, like "&" without a header.
static int next_in_blocks() {
    int c;
    do c = gtch();
    while (c <= 32 && c != 4);
    return c;
}

static void read_blocks(matrix_read& m) {
    m.blocks = true;
    int c = next_in_blocks();
    cut_name_to = ram_high_array_zero<uint16_t>(static_cast<uint64_t>(nt));
    if (c == '&' && peek_nonblank() == '[') {
        gtch();
        read_block_header(m, false);
    }
    fill_missing();
    char label[48];
    std::snprintf(label, sizeof label, "Reading block %i", m.block);
    for (;;) {
        c = next_in_blocks();
        if (c == '&' || c == 4 || c == ';') {
            end_block(m);
            if (c == ';') return;
            ++m.block;
            m.width = -1;
            m.listed = 0;
            m.verbose = m.trimtail = m.trimhead = false;
            if (c == '&' && peek_nonblank() == '[') {
                gtch();
                read_block_header(m, true);
            }
            std::snprintf(label, sizeof label, "Reading block %i", m.block);
            continue;
        }
        ungtch();
        report_progress(m.listed, nt, label);
        read_block_row(m);
    }
}

static void read_plain(matrix_read& m) {
    fill_missing();
    for (int t = 0; t < nt; ++t) {
        report_progress(t, nt, "Reading matrix");
        read_plain_row(m, t);
    }
    m.defined = nt;
}

static bool block_names_given(const matrix_read& m) {
    for (const std::string& name : m.block_names)
        if (!name.empty()) return true;
    return false;
}

static int leading_continuous() {
    int n = 0;
    while (n < nc && charcodes[n].continuous) ++n;
    return n;
}

// Step after the cells: real values and scale entries; block names refused with landmarks.
static void finish_values(matrix_read& m) {
    release_held_values(m, leading_continuous());
    int lead = leading_continuous();
    if (lead > 0) cover_continuous_scales(lead);
    if (landnc && block_names_given(m))
        error_exit("Sorry, if data matrix contains landmarks, blocks cannot be named data "
                   "matrix");
}

// The link tables and the block names of the new data set.
static void finish_links_and_names(const matrix_read& m) {
    LinkList = links_hooks.alloc_link_tables(nc);
    if (!block_names_given(m)) return;
    blockname = ram_low_array_zero<char*>(static_cast<uint64_t>(nblocks) + 1);
    blockname[0] = ram_low_array<char>(4);
    std::strcpy(blockname[0], "all");
    for (int b = 1; b <= nblocks && b < static_cast<int>(m.block_names.size()); ++b) {
        const std::string& name = m.block_names[b];
        if (name.empty()) continue;
        blockname[b] = ram_low_array<char>(name.size() + 1);
        std::strcpy(blockname[b], name.c_str());
    }
    have_block_names = 1;
}

static void warn_fewer_taxa(int defined) {
    // A matrix without a single row leaves nothing to hold the data set (and no tree).
    if (defined < 1) error_exit("Must specify number of taxa (4 or more)");
    if (warning) print_newline();
    char set[32];
    std::snprintf(set, sizeof set, "%i,", nt);
    warn_user("Number of taxa set to", set, "but only", int_to_str(defined),
              "taxon names defined.\nNumber of taxa will be re-set to", int_to_str(defined));
    nt = defined;
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
}

static void warn_fewer_chars(int read) {
    if (warning) print_newline();
    char set[64];
    if (nc - read > 1)
        std::snprintf(set, sizeof set, "%i, but characters %i-%i", nc, read, nc - 1);
    else
        std::snprintf(set, sizeof set, "%i, but character %i", nc, read);
    warn_user("Number of characters set to", set, "undefined\nNumber of chars. will be re-set to",
              int_to_str(read));
    nc = read;
}

// Types of untouched characters, smaller dimensions of a short block matrix, and missing
// values of continuous characters left out of their blocks.
static void settle_dimensions(const matrix_read& m) {
    for (int c = 0; c < nc; ++c)
        if (!charcodes[c].type) charcodes[c].type = c ? charcodes[c - 1].type : 1;
    if (!m.blocks) return;
    if (m.defined < nt) warn_fewer_taxa(m.defined);
    if (m.first < nc) warn_fewer_chars(m.first);
    int lead = leading_continuous();
    for (int c = 0; c < lead; ++c)
        for (int t = 0; t < nt; ++t)
            if (matrix4[t][c] == 0xFFFFFFFFu) matrix4[t][c] = 0xFFFF0000u;
}

static void report_mixed_types() {
    static const char* const kinds[] = {"numeric", "DNA", "proteins", "continuous", "landmark"};
    int count = 0;
    for (int k = 0; k < 5; ++k) count += (types_read >> k) & 1;
    std::string text = "Data were read as mixed types: ";
    int done = 0;
    for (int k = 0; k < 5; ++k) {
        if (!((types_read >> k) & 1)) continue;
        if (done) text += ", ";
        if (done && done == count - 1) text += "and ";
        text += kinds[k];
        ++done;
    }
    print_strings(text, " \n");
}

// The tree buffer of a new data set, in the order the buffer's own rebuild keeps: slots and
// their vectors, check records, list heads, group sets, taxon and character groups, marks.
void alloc_tree_buffer() {
    maxtrees = realmaxtrees = 100;
    trees_in_mem = 0;
    mem_tree = ram_rows_of<int32_t>(maxtrees, nodz, true);
    treechk = ram_low_array_zero<tree_check_rec>(static_cast<uint64_t>(maxtrees));
    for (int i = 0; i < maxtrees; ++i) treechk[i].tree = mem_tree[i];
    treechklist = ram_low_array_zero<tree_check_rec>(128);
    treegroup = ram_low_array<uint32_t*>(static_cast<uint64_t>(maxtrees));
    for (int i = maxtrees - 1; i >= 0; --i)
        treegroup[i] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(treegroupcells));
    taxgroup = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nt));
    chargroup = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc));
    taxscopelist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    treescopelist = ram_low_array<int32_t>(static_cast<uint64_t>(maxtrees));
    for (int i = 0; i < maxtrees; ++i) treescopelist[i] = 1;
    charscopelist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nc));
    for (int g = 0; g < num_treegroups && treegroupname; ++g)
        std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    for (int g = 0; g < 32; ++g) {
        std::snprintf(taxgroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
        std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    }
    if (treegroupdef) std::memset(treegroupdef, 0, sizeof(uint32_t) * treegroupcells);
    taxgroupdef = chargroupdef = 0;
}

void lock_new_data_set() {
    ccodetag = 0;
    calc_minmax_steps();
    datatag = 1;
    cmd_ckeep();
    datatag = 0;
    outgroup = 0;
    realntax = realnt = ntax = nt;
    ram_lock(&datonlytag);
    alloc_tree_buffer();
    if (admit_typos) {
        if (admit_inner_typos) admit_inner_typos = 1;
        alloc_edit_costs(26, 26);
    }
    ram_lock(&datatag);
    defined_ref = 0;
    reset_weighting_function();
    search_hooks.set_search_defaults_for_ntax();
    data_engine_calls.set_clustersize_for_nt();
}

void reset_weighting_function() {
    if (!userdef_weighting_func) return;
    userdef_weighting_func = 0;
    char line[96];
    std::snprintf(line, sizeof line, "Note: weighting function re-set to default (k=%.5f)\n", konk);
    print_newline();
    print_strings(line);
    print_newline();
}

// Where the cells of a new data set come from.
enum class matrix_source { read, random, tree };

// The number of characters of "xread +": the taxa stay those of the loaded data.
static void tree_matrix_dimensions(const tree_matrix_request& r) {
    nc = r.chars;
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
}

// The end of the matrix, once its cells are in place.
static void end_matrix(matrix_read& m) {
    data_landmark_calls.check_read_data();
    // A landmark block's type does not carry over to the next matrix.
    if (data_type == 16) data_type = 1;
    finish_values(m);
    settle_dimensions(m);
    if (m.mixed) {
        report_mixed_types();
        MISSING = m.matrix_missing;
    }
}

// A read matrix is read apart (staging) and ends there; the generated ones are checked before
// the loaded data set goes and made in the new one.
static void build_data_set(matrix_source source) {
    tree_matrix_request request;
    if (source == matrix_source::tree) read_tree_matrix_request(request);
    if (breakable) breakable = 2;
    announce_replacement();
    matrix_staging staging;
    if (source == matrix_source::tree) {
        celldim = request.cell_width;
        maxstate = 8 * celldim;
    }
    init_state_masks();
    matrix_read m;
    m.matrix_missing = MISSING;
    m.matrix_inappset = INAPPSET;
    read_title();
    if (source == matrix_source::tree)
        tree_matrix_dimensions(request);
    else
        read_dimensions();
    long long estimate = report_data_memory();
    uint64_t grown = 4 * static_cast<uint64_t>(estimate);
    if (source == matrix_source::tree) {
        // Growing the arena is not done for "+": the loaded data set's size decides.
        uint64_t room = ram_free_without_lock(&datonlytag);
        if (!iamslave && autoset_ram && room < grown)
            error_printf("Too much RAM needed for generating data from existing tree...\nYou must "
                         "read initial dataset allocating %u MBytes or more...",
                         static_cast<unsigned>(4 * estimate / 1000000 + 1));
        if (room < static_cast<uint64_t>(estimate))
            error_exit("Sorry, not enough memory to generate", int_to_str(nc), "chars. and",
                       int_to_str(nt), "taxa");
    }
    staging.check_room(estimate, source == matrix_source::read);
    int states = 0;
    switch (source) {
    case matrix_source::read: {
        staging.stage_arrays(0);
        char* high_mark = ram_high_mark();
        loose_name_matching = 0;
        int next = next_in_blocks();
        ungtch();
        if (next == '&' || next == 4)
            read_blocks(m);
        else
            read_plain(m);
        m.names.warn();
        end_matrix(m);
        ram_release_high(high_mark);
        cut_name_to = nullptr;
        break;
    }
    case matrix_source::random:
        states = read_int_arg();
        if (states < 0) states = 2;
        check_random_matrix(states);
        break;
    case matrix_source::tree:
        break;
    }
    staging.replace_data_set();
    nexshrink = 0;
    do_constraints = 0;
    have_some_shrinks = 0;
    user_maxstate = 0;
    num_continuous_chars = 0;
    data_engine_calls.set_char_passes();
    // Rows staged in the arena are in it: only a staging apart lets the arena be made anew.
    if (source != matrix_source::read || staging.arena_grows())
        if (!iamslave && autoset_ram && ram_free_bytes() < grown) ram_arena_resize(grown);
    new_data_set_guard labels_guard;
    alloc_new_arrays();
    staging.fill_data_set();
    if (source != matrix_source::read) {
        reset_char_records(source == matrix_source::random ? static_cast<uint8_t>(data_type) : 0);
        if (source == matrix_source::random)
            fill_random_matrix(states);
        else
            fill_tree_matrix(request);
        end_matrix(m);
    }
    finish_links_and_names(m);
    for (int t = 0; t < nodz; ++t) nodlist[t] = 0;
    init_state_symbols();
    if (source == matrix_source::random)
        std::snprintf(dataname, sizeof dataname, "Random Data (%i states)", states);
    else if (source == matrix_source::tree)
        tree_matrix_dataname(request, dataname, static_cast<int>(sizeof dataname));
    else
        std::snprintf(dataname, sizeof dataname, "%s", input_name());
    taxonomy_hooks.taxonomy_from_names(0);
    lock_new_data_set();
    if (source == matrix_source::tree) finish_tree_matrix(request);
}

void read_matrix() {
    check_not_resampling();
    ignore_quotes = 1;
    int first = peek_nonblank();
    ignore_quotes = 0;
    if (first == '/' || first == '+') {
        gtch();
        build_data_set(first == '/' ? matrix_source::random : matrix_source::tree);
        return;
    }
    if (route_special(first)) return;
    build_data_set(matrix_source::read);
}

// xread [title] nchars ntaxa matrix ;   reads a matrix; xread followed by * ! - : [ writes it;
// / + < > & generate data (data/simulate.h)
void cmd_xread() { read_matrix(); }

}  // namespace zem
