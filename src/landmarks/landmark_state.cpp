// The landmark tables of the data set and the small questions the rest of the program asks of
// them (dimensions, present points, moving points, branch lengths, point values for
// expressions). No output.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "macro/macro_expr.h"
#include "interp/scope.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "landmarks/landmarks.h"
#include <cctype>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace zem {

// Holds the global landmark tables and answers questions about them. Lookups take two steps:
// goestoland turns a character into a configuration (negative when it is not a landmark one), then
// landstartpoint plus a point number gives the index into landlist and the per-point user arrays.
// The tables can be dropped, taken out and put back as a unit, or rebased when their memory moves.
// Branch questions read the node positions in landlist and answer "no change" or 0 when the
// records are not ready, while the expression functions prepare the optimization themselves.
int base_landrandseed = 1;
land_conf_rec** land_matrix = nullptr;
int curmax_landchars = 0;
int* goestoland = nullptr;
uint8_t* landims = nullptr;
int* gnumrecs = nullptr;
int* cumrecs = nullptr;
int* landstartpoint = nullptr;
int landnc = 0;
int totlands = 0;
int totpoints = 0;
double* landuserwts = nullptr;
double* landuserfactors = nullptr;
double* landusermins = nullptr;
int* usambchoice = nullptr;
int32_t (*connectlist)[2] = nullptr;
int numuserconnexs = 0;
int MAXTMPUNKTS = 500;
int now_reading_landata = 0;
land_point_rec* landlist = nullptr;
int did_searched_minima = 0;

// Acts only while a read is in progress; at other times the matrix in use is left alone.
void lm_reset_reading() {
    if (!now_reading_landata) return;
    now_reading_landata = 0;
    land_matrix = nullptr;
}

// Forgets the tables without releasing their memory here. The counts go to zero together with the
// pointers, so loops over landnc or totlands then make no rounds.
void lm_free_data() {
    lmthreads_stop();
    // No landmark characters, no workers; a pool kept up keeps its count (its workers stay).
    if (!use_permanent_threads) threads_to_use = 0;
    landnc = 0;
    totlands = totpoints = 0;
    actlandnc = 0;
    land_matrix = nullptr;
    goestoland = landstartpoint = gnumrecs = cumrecs = nullptr;
    landims = nullptr;
    landuserwts = landuserfactors = landusermins = nullptr;
    usambchoice = nullptr;
    landlist = nullptr;
    connectlist = nullptr;
    numuserconnexs = 0;
}

// Hands over the pointers themselves, not copies of the arrays, and leaves the globals as for a
// data set without landmarks. lm_put_tables is the reverse.
lm_tables lm_take_tables() {
    // The values are matched to the fields of lm_tables by position, so a field added or moved
    // there needs the same change here.
    lm_tables t{land_matrix,     curmax_landchars, goestoland,
                landims,         gnumrecs,         cumrecs,
                landstartpoint,  landnc,           totlands,
                totpoints,       actlandnc,        landuserwts,
                landuserfactors, landusermins,     usambchoice,
                connectlist,     numuserconnexs,   now_reading_landata,
                landlist};
    land_matrix = nullptr;
    curmax_landchars = 0;
    goestoland = gnumrecs = cumrecs = landstartpoint = usambchoice = nullptr;
    landims = nullptr;
    landnc = totlands = totpoints = actlandnc = 0;
    landuserwts = landuserfactors = landusermins = nullptr;
    connectlist = nullptr;
    numuserconnexs = 0;
    now_reading_landata = 0;
    landlist = nullptr;
    return t;
}

// Overwrites the globals without looking at them: tables still in use must be taken or dropped
// first, or their pointers are lost.
void lm_put_tables(const lm_tables& t) {
    land_matrix = t.matrix;
    curmax_landchars = t.curmax_landchars;
    goestoland = t.goestoland;
    landims = t.landims;
    gnumrecs = t.gnumrecs;
    cumrecs = t.cumrecs;
    landstartpoint = t.landstartpoint;
    landnc = t.landnc;
    totlands = t.totlands;
    totpoints = t.totpoints;
    actlandnc = t.actlandnc;
    landuserwts = t.landuserwts;
    landuserfactors = t.landuserfactors;
    landusermins = t.landusermins;
    usambchoice = t.usambchoice;
    connectlist = t.connectlist;
    numuserconnexs = t.numuserconnexs;
    now_reading_landata = t.now_reading_landata;
    landlist = t.landlist;
}

// Adjusts the table pointers after a block of memory has moved by shift bytes; rows is the number
// of taxon rows in the matrix. With from 1000, size 200 and shift 50, a pointer to 1100 becomes
// 1150, while one to 1200 lies just past the block and stays.
void lm_move_tables(const char* from, uint64_t size, std::ptrdiff_t shift, int rows) {
    // Addresses are compared as integers because ordering pointers into unrelated arrays has no
    // specified result in C++.
    const uintptr_t lo = reinterpret_cast<uintptr_t>(from), hi = lo + size;
    auto move = [&](auto*& p) {
        uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (p && at >= lo && at < hi)
            p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(at + shift);
    };
    move(land_matrix);
    move(goestoland);
    move(landims);
    move(gnumrecs);
    move(cumrecs);
    move(landstartpoint);
    move(landuserwts);
    move(landuserfactors);
    move(landusermins);
    move(usambchoice);
    move(connectlist);
    move(landlist);
    // From here the matrix is read through its new address, so the bytes must already be in their
    // new place. The order matters: the matrix pointer first, then each row, then the points of
    // that row's records.
    if (!land_matrix) return;
    for (int t = 0; t < rows; ++t) {
        move(land_matrix[t]);
        // curmax_landchars must not exceed the number of records allocated per row;
        // lm_unpack_settings sets it to the row width it uses.
        for (int k = 0; k < curmax_landchars; ++k) move(land_matrix[t][k].points);
    }
}

// A negative result covers an empty data set, a character out of range and a character that is not
// a landmark one, so callers need a single test.
static int lm_conf_of(int c) {
    if (!landnc || !goestoland || c < 0 || c >= nc) return -1;
    return goestoland[c];
}

// Gives 2 or 3 for landmark characters, 1 for continuous ones, and 0 for the rest and for numbers
// out of range.
int lm_char_dims(int c) {
    int k = lm_conf_of(c);
    if (k >= 0) return landims[k];
    return c >= 0 && c < nc && charcodes && charcodes[c].continuous ? 1 : 0;
}

// One present point is enough. A point counts as missing by its first coordinate alone, and a
// taxon without a points array has none.
int lm_taxon_has_points(int t, int c) {
    int k = lm_conf_of(c);
    if (k < 0 || !land_matrix || t < 0 || t >= nt) return 0;
    const land_conf_rec& r = land_matrix[t][k];
    if (!r.points) return 0;
    for (int p = 0; p < gnumrecs[k]; ++p)
        if (r.points[p][0] >= LM_MISSING_BELOW) return 1;
    return 0;
}

// Only values of 0 or more are replaced, so entries already negative keep their mark: 4.5 becomes
// -2 with flag 0, and a later call with flag 1 leaves it at -2.
void lm_invalidate_minima(int flag) {
    if (!landusermins) return;
    for (int p = 0; p < totlands; ++p)
        if (landusermins[p] >= 0) landusermins[p] = flag ? -3.0 : -2.0;
}

// The point records and their positions live under the optimization lock: once it is
// released they are gone, and nothing may read them until the data are prepared again.
static bool lm_records_ready() { return landlist && opttag; }

// Compares each coordinate separately, not the distance moved. With a threshold of 0.5, shifts of
// 0.4 in x and 0.4 in y are no change, although the straight-line move is about 0.57.
int lm_point_changes(int a, int b, int conf, int point) {
    if (!lm_records_ready() || conf < 0 || conf >= landnc || point < 0 || point >= gnumrecs[conf]) return 0;
    const land_point_rec& r = landlist[landstartpoint[conf] + point];
    if (!r.pos) return 0;
    const double* pa = r.pos[a];
    const double* pb = r.pos[b];
    // Missing positions never produce a change, at either end of the branch.
    if (pa[0] < LM_MISSING_BELOW || pb[0] < LM_MISSING_BELOW) return 0;
    int dims = r.dims == 3 ? 3 : 2;
    // The floor of 1e-8 keeps rounding noise from counting as change when min_coord_shif is zero.
    double least = min_coord_shif > 1e-8 ? min_coord_shif : 1e-8;
    for (int i = 0; i < dims; ++i)
        if (std::fabs(pa[i] - pb[i]) > least) return 1;
    return 0;
}

int lm_branch_has_change(int node, int ancestor) {
    // Node nt has no branch above it: its slot in a tree array holds the number of nodes, not an
    // ancestor.
    if (!lm_records_ready() || !goestoland || node == nt) return 0;
    for (int c = 0; c < nc; ++c) {
        int k = goestoland[c];
        if (k < 0 || !charcodes[c].active) continue;
        for (int p = 0; p < gnumrecs[k]; ++p) {
            const land_point_rec& r = landlist[landstartpoint[k] + p];
            if (!r.pos) continue;
            const double* a = r.pos[node];
            const double* b = r.pos[ancestor];
            if (a[0] < LM_MISSING_BELOW || b[0] < LM_MISSING_BELOW) continue;
            // Two-dimensional points go in with 0 for z, so whatever is stored as their third
            // coordinate has no effect.
            double d = r.dims == 3 ? lm_distance_3d(a[0], a[1], a[2], b[0], b[1], b[2])
                                   : lm_distance_3d(a[0], a[1], 0, b[0], b[1], 0);
            if (d > min_coord_shif && d >= 1e-8) return 1;
        }
    }
    return 0;
}

// The distance a point moves along the branch above node (both positions present), or -1.
static double lm_branch_move(const land_point_rec& r, int node, int anc) {
    if (!r.pos) return -1;
    const double* a = r.pos[node];
    const double* b = r.pos[anc];
    if (a[0] < LM_MISSING_BELOW || b[0] < LM_MISSING_BELOW) return -1;
    return r.dims == 3 ? lm_distance_3d(a[0], a[1], a[2], b[0], b[1], b[2])
                       : lm_distance_3d(a[0], a[1], 0, b[0], b[1], 0);
}

// Sums f(record, distance, character) over the points of active characters that move along
// the branch above node.
template <class F> static double lm_sum_branch(int node, const int32_t* tree, F f) {
    if (!lm_records_ready() || !goestoland || node == nt) return 0;
    // The mask drops the top bit of the entry and leaves the ancestor's node number.
    int anc = tree[node] & 0x7FFFFFFF;
    double sum = 0;
    for (int c = 0; c < nc; ++c) {
        int k = goestoland[c];
        if (k < 0 || !charcodes[c].active) continue;
        for (int p = 0; p < gnumrecs[k]; ++p) {
            const land_point_rec& r = landlist[landstartpoint[k] + p];
            double d = lm_branch_move(r, node, anc);
            // Only the -1 of an absent position is skipped; a distance of 0 still reaches f.
            if (d >= 0) sum += f(r, d, charcodes[c]);
        }
    }
    return sum;
}

// Plain weighted length, whatever the weighting in force: a move of 2 with factor 0.5, character
// weight 3 and user weight 1 adds 3.
double lm_branch_length(int node, const int32_t* tree) {
    return lm_sum_branch(node, tree, [](const land_point_rec& r, double d, const char_code_rec& cc) {
        return d * r.factor * cc.weight * r.userwt;
    });
}

double lm_branch_length_wt(int node, const int32_t* tree) {
    return lm_sum_branch(node, tree, [](const land_point_rec& r, double d, const char_code_rec& cc) {
        if (!dovodu) return d * r.factor * cc.weight * r.userwt;
        // Under implied weighting the branch costs what its move adds to the fit of the point's
        // extra length. With konk 3, extra length 1 and a move of 2, this is 3/6 - 1/4 = 0.25
        // before the weights. It relies on rawscore, which lm_char_tree_score stores when
        // land_setinddiv is set.
        double x0 = r.rawscore - r.minimum, x1 = x0 + d;
        return (x1 / (konk + x1) - x0 / (konk + x0)) * r.iwweight * cc.weight;
    });
}

// ---- Point values for expressions ----

static const land_point_rec& lm_value_record(int conf, int point) {
    // The records exist only after preparation, so it is done here unless opttag or schtag is
    // already set. The reference points into landlist and must not be kept beyond the records.
    if (!opttag && !schtag) prepare_optimization();
    return landlist[landstartpoint[conf] + point];
}

double lm_point_factor(int conf, int point) { return lm_value_record(conf, point).factor; }

double lm_point_weight(int conf, int point) {
    // Called for the preparation it may trigger; the record itself is not used.
    lm_value_record(conf, point);
    double w = landuserwts[landstartpoint[conf] + point];
    // A negative entry reads as weight 1, while a weight of 0 is returned as 0.
    return w < 0 ? 1.0 : w;
}

double lm_point_maxdist(int conf, int point) { return lm_value_record(conf, point).maxdist; }

// Takes its own arguments from the expression being read: character, then landmark, in brackets.
double lm_cell_size(int axis) {
    prepare_optimization();
    int c = expect_opening_bracket();
    check_character_number(c);
    int l = read_macro_integer();
    expect_closing_bracket();
    int conf = goestoland[c];
    // Checked as for the coordinates: the record must exist.
    if (conf < 0) error_printf("Character %i is not a landmark", c);
    if (l < 0 || l >= gnumrecs[conf])
        error_printf("Only %i landmarks in char. %i", gnumrecs[conf], c);
    const land_point_rec& r = landlist[landstartpoint[conf] + l];
    axis = std::tolower(axis);
    // Any letter other than x or y selects z. A span from 2 to 12 with divcells 5 gives cells of
    // size 2.
    double span = axis == 'x' ? r.xmax - r.xmin : axis == 'y' ? r.ymax - r.ymin : r.zmax - r.zmin;
    return span / divcells;
}

double lm_node_coord(int axis) {
    prepare_optimization();
    int c = expect_opening_bracket();
    check_character_number(c);
    int l = read_macro_integer();
    int conf = goestoland[c];
    if (conf < 0) error_printf("Character %i is not a landmark", c);
    if (l < 0 || l >= gnumrecs[conf])
        error_printf("Only %i landmarks in char. %i", gnumrecs[conf], c);
    int t = read_macro_integer();
    check_tree_number(t);
    int n = read_macro_integer();
    // Entry nt of a tree holds its node count once the top bit is masked off, so valid nodes run
    // from 0 to nodes - 1.
    int nodes = mem_tree[t][nt] & 0x7FFFFFFF;
    if (n < 0 || n >= nodes) error_printf("No such node in tree %i", t);
    expect_closing_bracket();
    const land_point_rec& r = landlist[landstartpoint[conf] + l];
    // A point without positions yields the missing value instead of an error, after all arguments
    // have been read.
    if (!r.pos) return LM_MISSING;
    axis = std::tolower(axis);
    return r.pos[n][axis == 'x' ? 0 : axis == 'y' ? 1 : 2];
}

}  // namespace zem
