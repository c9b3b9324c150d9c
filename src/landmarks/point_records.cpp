// The per-point working records of landmark optimization and their buffers: frames, grids,
// candidate distances, factors, weights and default minima, for all configurations or for
// the one being aligned.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "landmarks/landmarks.h"
#include "weights/weights.h"
#include <cmath>
#include <cstring>

namespace zem {

// With the defaults the grid has 6 points on each axis and 5 intervals between them, so the last
// point of an axis falls on the frame's far side: for a frame from 0 to 10 the spacing is 2 and
// the points are 0, 2, 4, 6, 8 and 10. The two numbers have to change together for the grid to
// keep ending there.
int landcells = 6, divcells = 5, add_termpoints = 1, use_terms_only = 0, shrink_frame = 0;
int skip_sankoff_cells = 0, use_low_mem_opt = 0, rescale_big = 0;
// Spacing of the grid for one record at a time. Framing another record overwrites it, so whatever
// computes candidate coordinates must run while these still belong to its record.
double xshif = 0, yshif = 0, zshif = 0;
// Width of the candidate buffers below. It depends on landcells, nt, add_termpoints and
// use_terms_only, so raising any of these needs the buffers allocated again.
int lm_bufK = 0;
int *optcelllist = nullptr, *trsfcelllist = nullptr, *tmpcellcosts = nullptr, *optisinanc = nullptr;
double* endcellcosts = nullptr;
double (*bestartpoints)[3] = nullptr;
double (**ltmpgrid)[3] = nullptr;
double** ltmpsank = nullptr;
double** gsank = nullptr;
lm_cell_box* clademaxs = nullptr;
double** gtcosts = nullptr;
double (**tot_land_matrix)[3] = nullptr;

static int lm_grid_cells(int dims) {
    return dims == 2 ? landcells * landcells : landcells * landcells * landcells;
}

// With terminals only, r->cells is 0 and candidate k is simply taxon k. Otherwise the grid comes
// first and the taxa follow if they are added: 36 cells and 10 taxa make 46 candidates.
int lm_candidate_count(const land_point_rec* r) {
    if (use_terms_only) return nt;
    return r->cells + nt * add_termpoints;
}

// Grid cells are numbered with x running fastest, then y, then z, the same order in_box and
// cell_boxes decode. With 6 points per axis, cell 50 in three dimensions is x 2, y 2, z 1 (50 % 36
// = 14, 14 / 6 = 2, 50 / 36 = 1). A number from r->cells on is a taxon, whose coordinates may be
// the missing mark, so callers must test out[0].
void lm_candidate_coords(const land_point_rec* r, int k, double out[3]) {
    if (k >= r->cells) {
        const double* p = r->pos[k - r->cells];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return;
    }
    int l = landcells;
    out[0] = (k % l) * xshif + r->xmin;
    if (r->dims == 2) {
        out[1] = (k / l) * yshif + r->ymin;
        out[2] = 0.0;
    } else {
        out[1] = ((k % (l * l)) / l) * yshif + r->ymin;
        out[2] = (k / (l * l)) * zshif + r->zmin;
    }
}

double lm_candidate_distance(const land_point_rec* r, int i, int j) {
    double a[3], b[3];
    lm_candidate_coords(r, i, a);
    lm_candidate_coords(r, j, b);
    // A negative distance means unreachable; the joins of the passes skip such entries rather than
    // add them to a cost.
    if (a[0] < LM_MISSING_BELOW || b[0] < LM_MISSING_BELOW) return -1.0;
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return 0.0;
    double dz = r->dims == 3 ? a[2] - b[2] : 0.0;
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + dz * dz);
}

static void lm_set_cell_sizes(const land_point_rec* r) {
    xshif = (r->xmax - r->xmin) / divcells;
    yshif = (r->ymax - r->ymin) / divcells;
    zshif = r->dims == 3 ? (r->zmax - r->zmin) / divcells : 0.0;
}

static void lm_fill_costs(land_point_rec* r, double** m) {
    int k = lm_candidate_count(r);
    for (int i = 0; i < k; ++i) {
        // The diagonal is 0 even for a taxon without data, whose other entries are -1. That does
        // no harm in grid_down, which settles the cost of such a candidate before it looks at its
        // row of the matrix.
        m[i][i] = 0.0;
        for (int j = 0; j < i; ++j) m[i][j] = m[j][i] = lm_candidate_distance(r, i, j);
    }
}

// Needed after the cell sizes change, since the matrix holds distances for the old ones. r->costs
// must already have its rows; lm_alloc_costs leaves it null in low-memory mode.
void lm_fill_candidate_costs(land_point_rec* r) { lm_fill_costs(r, r->costs); }

static void lm_alloc_buffers() {
    // The cube is used even when all configurations are flat, so one width serves every record.
    // With terminals only it remains the least width, because a nested grid can still have up to
    // landcells cubed points.
    int most = landcells * landcells * landcells;
    int k = most + nt * add_termpoints;
    if (use_terms_only) k = nt > most ? nt : most;
    lm_bufK = k;
    // Per-node rows are indexed by node number minus nt, so terminals take no row here, unlike in
    // clademaxs, which has a box for every node.
    int inner = nodz - nt + 1;
    optcelllist = ram_low_array<int>(static_cast<uint64_t>(k));
    trsfcelllist = ram_low_array<int>(static_cast<uint64_t>(k));
    tmpcellcosts = ram_low_array<int>(static_cast<uint64_t>(k));
    endcellcosts = ram_low_array<double>(static_cast<uint64_t>(k));
    optisinanc = ram_low_array_zero<int>(static_cast<uint64_t>(inner));
    bestartpoints =
        reinterpret_cast<double(*)[3]>(ram_low_array<double>(3 * static_cast<uint64_t>(inner)));
    ltmpgrid = reinterpret_cast<double(**)[3]>(
        ram_alloc_rows(inner, k, static_cast<int32_t>(sizeof(double[3]))));
    ltmpsank = reinterpret_cast<double**>(ram_alloc_rows(inner, k, sizeof(double)));
    gsank = reinterpret_cast<double**>(ram_alloc_rows(inner, k, sizeof(double)));
    clademaxs =
        skip_sankoff_cells ? ram_low_array_zero<lm_cell_box>(static_cast<uint64_t>(nodz)) : nullptr;
}

// The limits start inside out, so the first point taken replaces both ends. A frame still inside
// out afterwards is how lm_frame_record and its callers recognise a point without data.
void lm_frame_start(land_point_rec* r) {
    r->xmin = r->ymin = r->zmin = r->xmin2 = r->ymin2 = r->zmin2 = 1e8;
    r->xmax = r->ymax = r->zmax = r->xmax2 = r->ymax2 = r->zmax2 = -1e8;
}

// Keeps the two largest and two smallest values of each axis in one scan. A value equal to the
// extreme becomes the runner-up: after 3, 7, 7 the largest and its runner-up are both 7, so a
// shared extreme is not pulled in by lm_frame_shrink.
void lm_frame_take(land_point_rec* r, const double* p) {
    double* mins[3] = {&r->xmin, &r->ymin, &r->zmin};
    double* mins2[3] = {&r->xmin2, &r->ymin2, &r->zmin2};
    double* maxs[3] = {&r->xmax, &r->ymax, &r->zmax};
    double* maxs2[3] = {&r->xmax2, &r->ymax2, &r->zmax2};
    for (int a = 0; a < 3; ++a) {
        double v = p[a];
        if (v > *maxs[a]) {
            *maxs2[a] = *maxs[a];
            *maxs[a] = v;
        } else if (v > *maxs2[a]) {
            *maxs2[a] = v;
        }
        // Tested apart from the maximum, not as its else, because the first point is both the
        // largest and the smallest.
        if (v < *mins[a]) {
            *mins2[a] = *mins[a];
            *mins[a] = v;
        } else if (v < *mins2[a]) {
            *mins2[a] = v;
        }
    }
}

// Moves each end halfway to its runner-up: values 0, 2, 8, 10 give a frame from 1 to 9. An axis
// whose runner-ups do not leave a positive range, as with three or fewer points, stays as it is.
// Taxa may then lie outside the grid; cell_boxes clamps them to its edge cells.
void lm_frame_shrink(land_point_rec* r) {
    double* mins[3] = {&r->xmin, &r->ymin, &r->zmin};
    double* mins2[3] = {&r->xmin2, &r->ymin2, &r->zmin2};
    double* maxs[3] = {&r->xmax, &r->ymax, &r->zmax};
    double* maxs2[3] = {&r->xmax2, &r->ymax2, &r->zmax2};
    for (int a = 0; a < 3; ++a)
        if (*mins2[a] < *maxs2[a]) {
            *maxs[a] = (*maxs[a] + *maxs2[a]) / 2;
            *mins[a] = (*mins[a] + *mins2[a]) / 2;
        }
}

// Frame, runner-ups and span of one record over the taxa that count (active ones, or all
// during alignment); the caller has filled pos.
static void lm_frame_record(land_point_rec* r, bool all_taxa) {
    lm_frame_start(r);
    r->maxdist = 0;
    r->cells = 0;
    for (int t = 0; t < nt; ++t) {
        if ((!all_taxa && !taxact[t]) || r->pos[t][0] < LM_MISSING_BELOW) continue;
        lm_frame_take(r, r->pos[t]);
    }
    // Without data the record keeps 0 cells and a span of 0, and the global cell sizes still
    // belong to an earlier record.
    if (r->xmax < -1e7 && r->xmin > 1e7) return;
    // Shrinking has to precede lm_set_cell_sizes, which divides the final frame. The span below is
    // measured between the taxa themselves and is not affected.
    if (shrink_frame) lm_frame_shrink(r);
    for (int t = 0; t < nt; ++t) {
        if ((!all_taxa && !taxact[t]) || r->pos[t][0] < LM_MISSING_BELOW) continue;
        for (int u = 0; u < t; ++u) {
            if ((!all_taxa && !taxact[u]) || r->pos[u][0] < LM_MISSING_BELOW) continue;
            const double* a = r->pos[t];
            const double* b = r->pos[u];
            double d = lm_distance_3d(a[0], a[1], r->dims == 3 ? a[2] : 0, b[0], b[1],
                                      r->dims == 3 ? b[2] : 0);
            if (d > r->maxdist) r->maxdist = d;
        }
    }
    lm_set_cell_sizes(r);
    r->cells = use_terms_only ? 0 : lm_grid_cells(r->dims);
}

// Must follow lm_frame_record for the same record directly, since the fill reads the cell sizes
// that call left in the globals.
static void lm_alloc_costs(land_point_rec* r) {
    if (use_low_mem_opt) return;
    int k = lm_candidate_count(r);
    if (k <= 0) return;
    r->costs = reinterpret_cast<double**>(ram_alloc_rows(k, k, sizeof(double)));
    lm_fill_costs(r, r->costs);
}

// Clearing the record first makes a null costs mean that no matrix was allocated. The positions
// cover internal nodes as well as taxa.
static void lm_new_record(land_point_rec* r, int conf, int point) {
    std::memset(r, 0, sizeof *r);
    r->dims = landims[conf];
    r->conf = conf;
    r->point = point;
    r->pos = reinterpret_cast<double(*)[3]>(ram_low_array<double>(3 * static_cast<uint64_t>(nodz)));
}

// Low-memory mode when the matrices of every point would not fit with a quarter to spare.
static void lm_memory_decision() {
    if (!use_low_mem_opt) {
        // Positions take 24 bytes a node for each point. A matrix takes k * k doubles and k row
        // pointers: 50 candidates need (50 + 2500) * 8 = 20400 bytes a point. The buffers are
        // allocated before this check, so the free memory it sees already excludes them.
        uint64_t need = static_cast<uint64_t>(totpoints) * static_cast<uint64_t>(nodz) * 24;
        for (int c = 0; c < landnc; ++c) {
            uint64_t k = static_cast<uint64_t>(lm_grid_cells(landims[c])) +
                         static_cast<uint64_t>(nt) * add_termpoints;
            need += (k + k * k) * static_cast<uint64_t>(gnumrecs[c]) * 8;
            if (ram_free_bytes() < need + need / 4) {
                warn_user("Landmark optimization will use low-mem algorithms");
                use_low_mem_opt = 1;
                break;
            }
        }
    }
    // One matrix of the full buffer width stands in for those of the records, also when low-memory
    // mode was on from the start.
    if (use_low_mem_opt)
        gtcosts = reinterpret_cast<double**>(ram_alloc_rows(lm_bufK, lm_bufK, sizeof(double)));
}

// A factor of 0 or more from the user replaces the computed one. By default the points share one
// scale, 1 over the sum of spans: spans 2 and 3 both get 0.2. With rescale_big each spanned point
// weighs the same: they get 1/4 and 1/6, so that each span scales to 0.5. A point without span
// gets 0, which also avoids dividing by zero.
static void lm_set_factors(int c) {
    int first = landstartpoint[c], n = gnumrecs[c];
    if (n < 1) return;
    if (!rescale_big) {
        double s = 0;
        for (int p = 0; p < n; ++p) s += landlist[first + p].maxdist;
        for (int p = 0; p < n; ++p) {
            land_point_rec& r = landlist[first + p];
            double user = landuserfactors[first + p];
            r.factor = user >= 0 ? user : r.maxdist > 0 ? 1 / s : 0;
        }
        return;
    }
    int spanned = 0;
    for (int p = 0; p < n; ++p) spanned += landlist[first + p].maxdist != 0;
    for (int p = 0; p < n; ++p) {
        land_point_rec& r = landlist[first + p];
        double user = landuserfactors[first + p];
        if (!spanned)
            r.factor = 0;
        else
            r.factor = user >= 0 ? user : r.maxdist > 0 ? 1 / (r.maxdist * spanned) : 0;
    }
}

static void lm_set_minima() {
    // The minima are summed over points below, so they must start from 0. The sums go to
    // charcodes[r.charnum], so the records need their character numbers first.
    for (int c = 0; c < nc; ++c)
        if (goestoland[c] >= 0) charcodes[c].cont_min = 0;
    for (int i = 0; i < totpoints; ++i) {
        if (nt > 15) report_progress(i, totpoints, "Checking min/max");
        land_point_rec& r = landlist[i];
        lm_check_minima_valid(i);
        double m = landusermins[i];
        r.minimum = m < 0 ? lm_default_minimum(&r) : m;
        charcodes[r.charnum].cont_min += r.minimum;
    }
    if (nt > 15) clear_progress_line();
}

void lm_prepare_data() {
    if (!landnc) return;
    actlandnc = 0;
    // Ends as 0 or 1: a flag that some active character has landmarks, not a count.
    for (int c = 0; c < nc; ++c)
        if (goestoland[c] >= 0 && charcodes[c].active) actlandnc = 1;
    lmthreads_count();
    // Set before the buffers and the memory estimate, which both read it.
    if (use_terms_only) add_termpoints = 1;
    totpoints = 0;
    for (int c = 0; c < landnc; ++c) totpoints += gnumrecs[c];
    landlist = ram_low_array_zero<land_point_rec>(static_cast<uint64_t>(totpoints) + 1);
    lm_alloc_buffers();
    lm_memory_decision();
    int i = 0;
    for (int c = 0; c < landnc; ++c)
        for (int p = 0; p < gnumrecs[c]; ++p, ++i) {
            report_progress(i, totpoints, "Preparing data");
            land_point_rec* r = &landlist[i];
            lm_new_record(r, c, p);
            for (int t = 0; t < nt; ++t) {
                const double* src =
                    land_matrix[t][c].points ? land_matrix[t][c].points[p] : nullptr;
                double* dst = r->pos[t];
                if (!src) {
                    dst[0] = dst[1] = dst[2] = LM_MISSING;
                    continue;
                }
                dst[0] = src[0], dst[1] = src[1], dst[2] = r->dims == 2 ? 0.0 : src[2];
            }
            // Internal nodes hold no position until a tree is optimized.
            for (int n = nt; n < nodz; ++n) r->pos[n][0] = r->pos[n][1] = r->pos[n][2] = LM_MISSING;
            lm_frame_record(r, false);
            // Skips only the matrix; the record stays in its place in landlist and still gets its
            // factor and weights below.
            if (r->xmax < -1e7 && r->xmin > 1e7) continue;
            lm_alloc_costs(r);
        }
    clear_progress_line();
    // Waits until all records are framed, because a factor depends on the spans of the whole
    // configuration.
    for (int c = 0; c < landnc; ++c) lm_set_factors(c);
    for (int c = 0; c < nc; ++c) {
        int k = goestoland[c];
        if (k < 0) continue;
        for (int p = 0; p < gnumrecs[k]; ++p) {
            int gp = landstartpoint[k] + p;
            land_point_rec& r = landlist[gp];
            r.charnum = c;
            r.userwt = landuserwts[gp] < 0 ? 1.0 : landuserwts[gp];
            // The character's weight is divided among its points: weight 2 over 8 points with user
            // weight 1 gives 0.25 each.
            r.iwweight = static_cast<double>(charcodes[c].weight) * r.userwt / gnumrecs[k];
        }
    }
    if (dovodu) lm_set_minima();
}

// Replaces landlist and totpoints with those of one configuration, so a record's index is now its
// point number, without the landstartpoint offset. Factors are 1 and charnum holds the
// configuration, not a character.
void lm_setup_tree_grids(int conf) {
    totpoints = gnumrecs[conf];
    landlist = ram_low_array_zero<land_point_rec>(static_cast<uint64_t>(totpoints) + 1);
    lm_alloc_buffers();
    if (!use_low_mem_opt) {
        uint64_t k = static_cast<uint64_t>(lm_grid_cells(landims[conf])) +
                     static_cast<uint64_t>(nt) * add_termpoints;
        uint64_t need = static_cast<uint64_t>(totpoints) * static_cast<uint64_t>(nodz) * 24 +
                        (k + k * k) * static_cast<uint64_t>(totpoints) * 8;
        if (ram_free_bytes() < need + need / 4) {
            warn_user("Landmark optimization will use low-mem algorithms");
            use_low_mem_opt = 1;
        }
    }
    if (use_low_mem_opt)
        gtcosts = reinterpret_cast<double**>(ram_alloc_rows(lm_bufK, lm_bufK, sizeof(double)));
    for (int p = 0; p < totpoints; ++p) {
        land_point_rec* r = &landlist[p];
        lm_new_record(r, conf, p);
        for (int t = 0; t < nt; ++t) {
            double* dst = r->pos[t];
            // land_matrix tells only whether the taxon has this configuration; the coordinates
            // come from tot_land_matrix.
            const double* src = land_matrix[t][conf].points && tot_land_matrix && tot_land_matrix[t]
                                    ? tot_land_matrix[t][p]
                                    : nullptr;
            if (!src) {
                dst[0] = dst[1] = dst[2] = LM_MISSING;
                continue;
            }
            dst[0] = src[0], dst[1] = src[1], dst[2] = r->dims == 2 ? 0.0 : src[2];
        }
        // Inactive taxa count too, both for the frame and for the span.
        lm_frame_record(r, true);
        r->factor = 1.0;
        r->charnum = conf;
        if (r->xmax < -1e7 && r->xmin > 1e7) continue;
        lm_alloc_costs(r);
    }
}

// The largest Steiner span of three present points among the first `count` node positions
// (data taxa, with `active` the active ones only; or the packed taxa of a search).
double lm_largest_span(land_point_rec* r, int count, bool active) {
    if (!r->pos) return 0;
    lm_set_fermat_for(r);
    bool three = r->dims == 3;
    auto present = [r, active](int t) {
        return (!active || taxact[t]) && r->pos[t][0] >= LM_MISSING_BELOW;
    };
    auto pt = [r, three](int t) {
        return lm_point3{r->pos[t][0], r->pos[t][1], three ? r->pos[t][2] : 0.0};
    };
    auto dist = [](const lm_point3& a, const lm_point3& b) {
        return lm_distance_3d(a.x, a.y, a.z, b.x, b.y, b.z);
    };
    // Tries each triple once, with a > b > c, so the time grows with the cube of count. Fewer than
    // three present points leave the result at 0.
    double best = 0;
    for (int a = 0; a < count; ++a) {
        if (!present(a)) continue;
        lm_point3 pa = pt(a);
        for (int b = 0; b < a; ++b) {
            if (!present(b)) continue;
            lm_point3 pb = pt(b);
            double ab = dist(pa, pb);
            for (int c = 0; c < b; ++c) {
                if (!present(c)) continue;
                lm_point3 pc = pt(c);
                // The shortest connection of three points is no longer than two sides of their
                // triangle, so a perimeter below the best cannot win. With a best of 10, sides 3,
                // 3, 3 are skipped without computing the Fermat point.
                if (ab + dist(pa, pc) + dist(pb, pc) < best) continue;
                double f[3] = {pa.x, pa.y, pa.z};
                dofermatpoint(f, pa, pb, pc);
                lm_point3 pf{f[0], f[1], three ? f[2] : 0.0};
                double len = dist(pf, pa) + dist(pf, pb) + dist(pf, pc);
                if (len > best) best = len;
            }
        }
    }
    return best;
}

// Serves as a lower bound: a tree joining all the taxa also joins any three of them, so it cannot
// be shorter than the widest triple.
double lm_default_minimum(land_point_rec* r) { return lm_largest_span(r, nt, true); }

}  // namespace zem
