// The per-data-set arrays: their allocation from the low end of the arena, the memory estimate
// printed before a matrix is read, and the forgetting of a data set. Reads no input; the
// readers fill what is allocated here.
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "links/links_state.h"
#include "parallel/parallel_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <cstdio>
#include <cstring>

namespace zem {

static uint64_t u64(long long v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
static uint64_t shrink_group_words();

long long report_data_memory() {
    long long c = nc, n = nt, z = nodz, N = Namesize, S = maxstate, d = celldim, T = maxtxtsz;
    long long base = 112 * c + 96 * N;
    if (allow_sankoff) {
        base += 8 * c;
        if (c > 0) base += 4 * S * S * c;
    }
    base += 24 * z;
    if (n > 0) base += d * c * n;
    long long total = base + z * T + z + N * n + 512 + 4 * (19 * z + 2 * (2 * N * z + n));
    long long estimate = (total / 4) * 5;
    if (xlinks_allowed) {
        long long L = c * xlinks_allowed;
        estimate += 16 * c + 12 * L + 64 * L * d + 8 * L * d * d;
    }
    // The bit sets of the shrunk groups, n bits for each of the n taxa: the one table that
    // grows as the square of the taxa (800 MB at 80,000 taxa), so it is counted as allocated.
    if (allow_shrinkings)
        estimate +=
            static_cast<long long>(u64(nt) * ((shrink_group_words() * 4 + 7) & ~uint64_t{7}));
    if (ram_x_proportion > 0) estimate = static_cast<long long>(estimate * ram_x_proportion);
    print_strings("Matrix (", int_to_str(nc), "x", int_to_str(nt), ", ", int_to_str(maxstate),
                  " states). ");
    print_strings("Memory required for data: ");
    print_mbytes(estimate);
    print_strings(" \n");
    if (ram_x_proportion > 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "N.B.: allocating no less than %.2f of expected RAM", ram_x_proportion);
        print_strings(aprinbuf, " \n");
    }
    return estimate;
}

long long size_arena_for_new_data() {
    long long estimate = report_data_memory();
    // The arena grows to four times the estimate when the user let the program size it.
    if (!iamslave && autoset_ram && ram_free_bytes() < 4 * u64(estimate))
        ram_arena_resize(4 * u64(estimate));
    return estimate;
}

static char* placed_rows = nullptr;

void place_matrix_rows(char* block) { placed_rows = block; }

// One table of row pointers per view, all pointing at the same rows (in `placed` when given).
static void alloc_matrix_rows(char* placed) {
    uint64_t z = u64(nodz);
    matrix = ram_low_array_zero<uint16_t*>(z);
    matrix1 = ram_low_array_zero<uint8_t*>(z);
    matrix4 = ram_low_array_zero<uint32_t*>(z);
    uint64_t rowbytes = static_cast<uint64_t>(u64(nc)) * static_cast<uint64_t>(celldim);
    uint64_t stride = (rowbytes + 7) & ~uint64_t{7};
    for (int t = nt - 1; t >= 0; --t) {
        void* row = placed ? placed + static_cast<uint64_t>(t) * stride : ram_alloc_low(rowbytes);
        matrix[t] = static_cast<uint16_t*>(row);
        matrix1[t] = static_cast<uint8_t*>(row);
        matrix4[t] = static_cast<uint32_t*>(row);
    }
}

static void alloc_taxon_names() {
    taxname = ram_low_array_zero<char*>(u64(nodz));
    for (int t = nt - 1; t >= 0; --t) {
        taxname[t] = ram_low_array<char>(u64(Namesize));
        taxname[t][0] = 0;
    }
    data_taxname = taxname;
}

static void alloc_cost_rows() {
    uint64_t cells = static_cast<uint64_t>(maxstate) * static_cast<uint64_t>(maxstate);
    for (int c = 0; c < nc; ++c) {
        charcodes[c].costs = ram_low_array<int32_t>(cells);
        oldccodes[c].costs = ram_low_array<int32_t>(cells);
        charcodes[c].real_steps = 0;
        charcodes[c].cont_min = charcodes[c].cont_max = -1.0;
    }
}

static uint64_t shrink_group_words() { return (u64(nt) + 31) / 32; }

// The shrunk groups take n bit sets of n bits: the one table quadratic in the declared number
// of taxa. Its size is known before anything is allocated.
static uint64_t shrink_groups_bytes() {
    auto r8 = [](uint64_t n) { return (n + 7) & ~uint64_t{7}; };
    uint64_t each = r8(shrink_group_words() * sizeof(uint32_t)) + r8(u64(Namesize));
    return r8(u64(nt) * sizeof(shrink_group_rec)) + u64(nt) * each;
}

static void alloc_shrink_groups() {
    tshrink = ram_low_array_zero<shrink_group_rec>(u64(nt));
    uint64_t words = shrink_group_words();
    for (int i = 0; i < nt; ++i) {
        tshrink[i].taxa = ram_low_array_zero<uint32_t>(words);
        tshrink[i].name = ram_low_array_zero<char>(u64(Namesize));
    }
    allow_shrinkings = 1;
}

uint64_t data_arrays_least_bytes() {
    auto r8 = [](uint64_t n) { return (n + 7) & ~uint64_t{7}; };
    uint64_t c = u64(nc), z = u64(nodz), n = u64(nt);
    uint64_t bytes = 2 * r8(c * sizeof(char_code_rec));
    if (allow_sankoff) bytes += 2 * c * r8(u64(maxstate) * u64(maxstate) * sizeof(int32_t));
    bytes += 3 * r8(z * sizeof(void*)) + n * r8(c * u64(celldim));
    bytes += r8(z * sizeof(char*)) + n * r8(u64(Namesize));
    if (allow_shrinkings) bytes += shrink_groups_bytes();
    return bytes;
}

static void alloc_weighting_tables() {
    uint64_t c = u64(nc);
    long long fits = iamslave && slave_running_a_sector ? userdef_fit_size + 1 : (3LL * nt) / 4 + 1;
    userdef_fitf = ram_low_array_zero<double>(u64(fits));
    multik_userk = ram_low_array<double>(c);
    for (int i = 0; i < nc; ++i) multik_userk[i] = -1.0;
    xdovodu_numsets = 0;
    xdovodu_isinset_user = ram_low_array_ff<int32_t>(c);
    xdovodu_fixwt_user = ram_low_array_zero<uint8_t>(c);
    xdovodu_setlist = ram_low_array_zero<xdovodu_set_rec>(c);
}

void alloc_data_arrays() {
    char* placed = placed_rows;
    placed_rows = nullptr;
    have_sankoff = 0;
    multik_is_on = 0;
    have_block_names = 0;
    have_vault = 0;
    inappnucs = 0;
    have_xlinks = 0;
    n_comp_defd = 0;
    constraint_hooks.forget_constraints();
    // A header that declares more taxa than the arena can hold is refused at once, rather
    // than after zeroing all the arena has.
    if (allow_shrinkings) ram_require(shrink_groups_bytes());
    data_parallel_calls.alloc_parallel_tables();
    uint64_t z = u64(nodz), c = u64(nc);
    charcodes = ram_low_array_zero<char_code_rec>(c);
    oldccodes = ram_low_array_zero<char_code_rec>(c);
    if (!iamslave || reading_a_new_data_set) {
        treegroupdef =
            static_cast<uint32_t*>(ram_alloc_low_zero(8 * static_cast<uint64_t>(treegroupcells)));
        treegroupname = ram_rows_of<char>(num_treegroups, Namesize, true);
    }
    taxgroupname = ram_rows_of<char>(32, Namesize, true);
    chargroupname = ram_rows_of<char>(32, Namesize, true);
    if (allow_sankoff) alloc_cost_rows();
    alloc_matrix_rows(placed);
    alloc_taxon_names();
    taxact = ram_low_array<uint8_t>(z);
    taxisperm = ram_low_array_zero<uint8_t>(z);
    std::memset(taxact, 1, z);
    datisperm = 0;
    bufprvtree = ram_low_array_zero<int32_t>(z);
    lef = ram_low_array_zero<int32_t>(z + 1);
    rig = ram_low_array_zero<int32_t>(z + 1);
    for (int32_t** work : {&anx, &sis, &issupp, &nodfork, &waglist, &nodlist, &ladd, &htulist})
        *work = ram_low_array_zero<int32_t>(z);
    ref_steps = ram_low_array_zero<double>(c);
    ref_fit = ram_low_array_zero<double>(c);
    uninf_states = ram_low_array_zero<int32_t>(c);
    if (allow_shrinkings)
        alloc_shrink_groups();
    else
        tshrink = nullptr;  // the records of an earlier data set are gone
    data_display_calls.alloc_shrink_nodes();
    taxnum = ram_low_array_zero<int32_t>(z);
    lineof = ram_low_array_zero<int32_t>(z);
    doat = ram_low_array_zero<int32_t>(z);
    drawat = ram_low_array_zero<int32_t>(u64(nt));
    branchlen = ram_low_array_zero<int32_t>(z);
    tmpspace = ram_low_array_zero<int32_t>(z);
    nodmsg = ram_rows_of<char>(nodz, 2 * Namesize, true);
    data_nodmsg = nodmsg;
    data_display_calls.alloc_tree_tags();
    if (dovodu) {
        alloc_weighting_tables();
    } else {
        xdovodu_stat = 0;
        userdef_fitf = nullptr;
    }
    data_sector_calls.alloc_sector_tables();
}

void forget_data_labels() { nodmsg = data_nodmsg = nullptr; }

new_data_set_guard::~new_data_set_guard() {
    if (!datonlytag) forget_data_labels();
}

void wipe_data() {
    links_hooks.links_unlink(0);
    data_sector_calls.forget_sector_recursion_slots();
    taxonomic_outgroup = -1;
    automate_taxonomic_rooting = 0;
    have_vault = 0;
    data_landmark_calls.free_data();
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    ram_unlock(&datonlytag);
    txtdatin = 0;
    // The node labels lived with the data set: nothing may write through them once it is gone.
    forget_data_labels();
    datonlytag = datatag = schtag = sanktag = packtag = consttag = cnamestag = opttag = 0;
    nextautotreegroup = 0;
    ccodetag = 0;
    totlands = landnc = actlandnc = 0;
    trees_in_mem = 0;
    nblocks = 0;
    bool tree_file_failed = false;
    if (treefile) {
        if (tsavemode == 0) {
            print_strings("Closing ", treefilename, " (with ", int_to_str(saved_trees),
                          " trees saved)\n");
            tree_file_failed = !treefile.commit();
        } else {
            std::fputs(";\n\n", treefile.fp());
            data_trees_calls.write_tree_file_header(treefile.fp());
        }
        saved_trees = 0;
    }
    if (admit_typos) {
        alloc_edit_costs(26, 26);
        ram_lock(&admit_typos);
    }
    // Reported once the data set is forgotten in full, so that no half-wiped state is left.
    if (tree_file_failed) file_write_error(treefilename);
    data_trees_calls.check_tree_file_written();
}

void wipe_data_if_loaded() {
    if (datonlytag) wipe_data();
}

void set_anc_states_outgroup() {
    ancstates = matrix[outgroup];
    ancstates1 = matrix1[outgroup];
    ancstates4 = matrix4[outgroup];
}

// xwipe   forgets the data set in memory (after a warning)
void cmd_xwipe() {
    if (!datatag) return;
    warn_user("Data from:\n\n      ", dataname, "\n\nwill be erased from memory");
    if (datonlytag) wipe_data();
}
}  // namespace zem
