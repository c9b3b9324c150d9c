// Landmark data leaving the process: one configuration (and the positions a tree gives its
// internal nodes) as a TPS file, and the landmark section of the job data that a master sends
// to its slaves, with its reader on the slave side.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "parallel/job_data.h"
#include "parallel/msg.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>

namespace zem {

// Writes a landmark configuration as TPS text and carries the landmark tables between processes.
// For the export, the arguments are read and checked first and the chosen tree is optimized, which
// leaves node positions in landlist; only then can lm_export_tps print them. For the transfer,
// lm_pack_settings and lm_unpack_settings mirror each other: every value must be read in the order
// and type in which it was written, so a change to one needs the same change in the other. A
// static object hooks the pair into the job data.
void lm_read_tps_args(int& k, int& t) {
    k = read_int_arg();
    if (k < 0 || k >= nc) error_exit("Specify character to save (no valid character specified)");
    // landnc is tested first because goestoland is null when there are no landmark data.
    if (!landnc || goestoland[k] < 0) error_printf("Character %i is not a landmark configuration", k);
    t = -1;
    // The tree is optional: unless a digit comes next, t stays -1 and only the taxa are exported.
    if (!std::isdigit(peek_nonblank())) return;
    t = read_int_arg();
    if (t >= trees_in_mem) {
        if (!trees_in_mem) error_exit("No trees in memory");
        error_printf("Specify tree to save (0-%i)", trees_in_mem - 1);
    }
    // The positions at the internal nodes come from scoring the tree, before any file is
    // opened.
    prepare_optimization();
    // Called for the positions it leaves at the nodes; the score is not used.
    full_tree_score(mem_tree[t]);
    if (charcodes[k].active) return;
    // The score leaves positions only for the active characters: an inactive configuration is
    // optimized on the tree by itself, as its scores are.
    int32_t* tree = lm_tree_setup(t);
    int conf = goestoland[k];
    lm_seed_random(-1);
    for (int p = 0; p < gnumrecs[conf]; ++p) {
        land_point_rec& r = landlist[landstartpoint[conf] + p];
        if (!r.pos) continue;
        // Follows the same seeding steps as lm_tree_score; changing them here alone could make the
        // saved positions differ from those behind that score.
        if (threads_to_use) lm_seed_random(-1);
        lm_optimize_point(tree, &r);
    }
}

namespace {

// Taxa and nodes share this writer, which gets each coordinate from `at` by point and axis. Four
// points in three dimensions give "LM3=4" and four lines of three numbers.
void lm_tps_points(FILE* f, int dims, int count, double (*at)(int, int)) {
    std::fprintf(f, dims == 2 ? "LM=%i\n" : "LM3=%i\n", count);
    for (int p = 0; p < count; ++p) {
        std::fprintf(f, " %f %f ", at(p, 0), at(p, 1));
        if (dims == 3) std::fprintf(f, "%f", at(p, 2));
        std::fprintf(f, "\n");
    }
}

// The coordinate callbacks are plain functions that receive only a point and an axis, so the
// taxon, configuration and node reach them through these variables. Set them before each
// lm_tps_points call; two exports cannot run at once.
int lm_tps_taxon, lm_tps_conf, lm_tps_node;
double lm_tps_taxon_coord(int p, int a) { return land_matrix[lm_tps_taxon][lm_tps_conf].points[p][a]; }
double lm_tps_node_coord(int p, int a) {
    return landlist[landstartpoint[lm_tps_conf] + p].pos[lm_tps_node][a];
}

}  // namespace

// With t at 0 or above, lm_read_tps_args must have run first for the same k and t, since the node
// positions are taken from landlist as they stand.
void lm_export_tps(FILE* f, int k, int t) {
    int conf = goestoland[k];
    int dims = landims[conf], count = gnumrecs[conf];
    lm_tps_conf = conf;
    for (int x = 0; x < nt; ++x) {
        const land_conf_rec& r = land_matrix[x][conf];
        if (!r.points || !r.count) continue;
        bool any = false;
        for (int p = 0; p < count && !any; ++p) any = r.points[p][0] >= LM_MISSING_BELOW;
        // A taxon with all its points missing is left out, but one with only some missing is
        // written whole, so the point count still matches the header.
        if (!any) continue;
        lm_tps_taxon = x;
        lm_tps_points(f, dims, count, lm_tps_taxon_coord);
        std::fprintf(f, "ID=%s\n", taxname[x]);
    }
    if (t >= 0) {
        const int32_t* tree = mem_tree[t];
        // Internal nodes run from nt up to the node count: with 10 taxa and 19 nodes the labels
        // are HTU_10 to HTU_18.
        for (int n = nt; n < (tree[nt] & 0x7FFFFFFF); ++n) {
            lm_tps_node = n;
            bool present = true;
            for (int p = 0; p < count; ++p)
                present = present && landlist[landstartpoint[conf] + p].pos;
            // lm_tps_node_coord reads through pos without a test, so one point lacking positions
            // keeps the nodes out.
            if (!present) continue;
            lm_tps_points(f, dims, count, lm_tps_node_coord);
            std::fprintf(f, "ID=HTU_%i\n", n);
        }
    }
}

void lm_tps_saved(int k, int t) {
    std::snprintf(aprinbuf, sizeof aprinbuf, "Saved landmarks (config. %i) in TPS format", k);
    // Printed before the shared buffer is filled again; the comma belongs to the second text, so
    // it appears only when a tree was saved.
    print_strings(aprinbuf);
    if (t >= 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf, ",\nincluding ancestral configs. for tree %i", t);
        print_strings(aprinbuf);
    }
    print_newline();
}

// ---- The landmark section of the job data ----

void lm_pack_settings() {
    msg_put_int(landnc);
    // Without landmarks the section is this one zero, and the reader stops at the same place.
    if (!landnc) return;
    msg_put_int(totlands);
    msg_put_int(rescale_big);
    msg_put(msg_field::float64, landuserwts, totlands);
    msg_put(msg_field::float64, landusermins, totlands);
    msg_put(msg_field::float64, landuserfactors, totlands);
    msg_put_bytes(landims, nc);
    msg_put_int(shrink_frame);
    // Sent as unsigned values and cast back by the reader, which leaves the bits of each int
    // unchanged.
    msg_put_uints(reinterpret_cast<const uint32_t*>(usambchoice), nc);
    msg_put_ints(landstartpoint, landnc);
    // One entry more than there are characters; the reader allocates and reads nc + 1 as well.
    msg_put_ints(goestoland, nc + 1);
    msg_put_int(landcells);
    msg_put_int(divcells);
    msg_put_ints(gnumrecs, nc);
    msg_put_ints(cumrecs, nc);
    msg_put_int(skip_sankoff_cells);
    msg_put_int(iterate_landmarks);
    msg_put_int(maxiters);
    msg_put_double(itercut);
    msg_put_int(numsankiters);
    msg_put_double(sankiters_window);
    msg_put_double(min_coord_shif);
    msg_put_int(shake_grid);
    msg_put_int(use_low_mem_opt);
    msg_put_int(max_refermat_depth);
    msg_put_int(max_refermat_iters);
    msg_put_double(plandsch_errmarg);
    msg_put_int(sample_configs);
    msg_put_ints(late_plandsch_errmarg, 5);
    msg_put(msg_field::float64, stage_plandsch_errmarg, 5);
    msg_put_int(numstages_plandsch_errmarg);
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < landnc; ++c) {
            land_conf_rec& r = land_matrix[t][c];
            // This changes the table itself: a record without a points array gets count 0, so the
            // loop below never reads through a null pointer.
            if (!r.points) r.count = 0;
            msg_put_int(r.count);
            // Three numbers go out per point even in two dimensions, so a record of 10 points
            // sends 30.
            for (int p = 0; p < r.count; ++p)
                for (int a = 0; a < 3; ++a) msg_put_double(r.points[p][a]);
        }
}

// nt and nc must already hold the values of the sending side, since they set the array sizes and
// the number of items read.
void lm_unpack_settings() {
    landnc = msg_get_int();
    // Checked before anything is sized by it: a configuration belongs to a character, so there
    // cannot be more than nc.
    if (landnc < 0 || landnc > nc) msg_damaged();
    if (!landnc) return;
    totlands = msg_get_int();
    if (totlands < 0) msg_damaged();
    rescale_big = msg_get_int();
    // The extra entry keeps the arrays from having zero length when totlands is 0.
    uint64_t n = static_cast<uint64_t>(totlands) + 1;
    landuserwts = ram_low_array<double>(n);
    landusermins = ram_low_array<double>(n);
    landuserfactors = ram_low_array<double>(n);
    msg_get(msg_field::float64, landuserwts, totlands);
    msg_get(msg_field::float64, landusermins, totlands);
    msg_get(msg_field::float64, landuserfactors, totlands);
    landims = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    msg_get_bytes(landims, nc);
    shrink_frame = msg_get_int();
    usambchoice = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 1);
    msg_get_uints(reinterpret_cast<uint32_t*>(usambchoice), nc);
    landstartpoint = ram_low_array_zero<int>(static_cast<uint64_t>(landnc) + 1);
    msg_get_ints(landstartpoint, landnc);
    goestoland = ram_low_array_ff<int>(static_cast<uint64_t>(nc) + 1);
    msg_get_ints(goestoland, nc + 1);
    landcells = msg_get_int();
    divcells = msg_get_int();
    gnumrecs = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 1);
    cumrecs = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 2);
    msg_get_ints(gnumrecs, nc);
    msg_get_ints(cumrecs, nc);
    skip_sankoff_cells = msg_get_int();
    iterate_landmarks = msg_get_int();
    maxiters = msg_get_int();
    itercut = msg_get_double();
    numsankiters = msg_get_int();
    sankiters_window = msg_get_double();
    min_coord_shif = msg_get_double();
    shake_grid = msg_get_int();
    use_low_mem_opt = msg_get_int();
    max_refermat_depth = msg_get_int();
    max_refermat_iters = msg_get_int();
    plandsch_errmarg = msg_get_double();
    sample_configs = msg_get_int();
    lm_init_rotation_mats();
    msg_get_ints(late_plandsch_errmarg, 5);
    msg_get(msg_field::float64, stage_plandsch_errmarg, 5);
    numstages_plandsch_errmarg = msg_get_int();
    // Both stage arrays have five entries, so a larger number of stages would index past them.
    if (numstages_plandsch_errmarg < 0 || numstages_plandsch_errmarg > 5) msg_damaged();
    // The tables must agree with each other before any coordinate is stored by them.
    long long sum = 0;
    // The sum is kept in a long long so that large damaged counts cannot overflow it and match
    // totlands by accident.
    for (int c = 0; c < landnc; ++c) {
        if (gnumrecs[c] < 0) msg_damaged();
        sum += gnumrecs[c];
    }
    // Counts of 3, 5 and 2 need totlands 10, and the check that follows then accepts only the
    // starts 0, 3 and 8.
    if (sum != totlands) msg_damaged();
    // Every per-point table is indexed from a configuration's first point: the starts must be
    // the running sums of the counts, or a damaged start would reach outside the tables.
    for (int c = 0, first = 0; c < landnc; first += gnumrecs[c], ++c)
        if (landstartpoint[c] != first || cumrecs[c] != first) msg_damaged();
    // -1 is the one value accepted for a character that is not a landmark one; others must name an
    // existing configuration.
    for (int c = 0; c < nc; ++c)
        if (goestoland[c] < -1 || goestoland[c] >= landnc) msg_damaged();
    for (int c = 0; c < landnc; ++c)
        if (landims[c] != 2 && landims[c] != 3) msg_damaged();
    curmax_landchars = landnc;
    // User connections are not part of the message, so the receiving side starts with an empty,
    // zeroed list of 3000 pairs.
    connectlist = reinterpret_cast<int32_t(*)[2]>(ram_low_array_zero<int32_t>(2 * 3000));
    numuserconnexs = 0;
    land_matrix = reinterpret_cast<land_conf_rec**>(
        ram_rows_low_zero(nt, landnc, static_cast<int32_t>(sizeof(land_conf_rec))));
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < landnc; ++c) {
            land_conf_rec& r = land_matrix[t][c];
            int count = msg_get_int();
            // A taxon has either none of a configuration's points or a full set; a partial count
            // would break the indexing by gnumrecs.
            if (count != 0 && count != gnumrecs[c]) msg_damaged();
            // A taxon without data still gets a full-sized array, so code that runs over gnumrecs
            // points finds entries to read.
            int room = count ? count : gnumrecs[c];
            r.points = reinterpret_cast<double(*)[3]>(
                ram_low_array<double>(3 * static_cast<uint64_t>(room) + 3));
            // The count stays 0 for such a taxon even though points is set, and this is what makes
            // lm_export_tps skip it.
            r.count = count;
            for (int p = 0; p < room; ++p) {
                if (!count) {
                    // The missing mark goes in the first coordinate because presence tests look
                    // only there; the other two are zeroed so that they hold defined values.
                    r.points[p][0] = LM_MISSING;
                    r.points[p][1] = r.points[p][2] = 0;
                    continue;
                }
                for (int a = 0; a < 3; ++a) r.points[p][a] = msg_get_double();
            }
        }
}

namespace {

// The job data carry the landmark section through these hooks.
struct lm_transfer_binding {
    // The constructor of the static object below runs at program start, so the hooks are set
    // without any explicit call.
    lm_transfer_binding() {
        lm_settings_writer = lm_pack_settings;
        lm_settings_reader = lm_unpack_settings;
    }
} lm_transfer_bound;

}  // namespace

}  // namespace zem
