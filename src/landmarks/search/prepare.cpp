// The landmark side of a packed search: point records over the active taxa with their frames,
// candidate matrices, factors, weights and minima, the buffers of the search pipeline, and the
// landmark scores the engine asks for (the whole tree, a plain tree, a rearranged tree, the
// partial tree of a Wagner addition). Prints only the notices and warnings named below.
#include "data/data.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "engine/evaluators.h"
#include "engine/scoring.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "landmarks/search/pool.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstring>
#include <utility>

namespace zem {

// The arrays below carry one search from setup to scoring. lm_search_prepare lays out landlist as
// consecutive blocks, one per active configuration in character order, and everything later relies
// on that order: a running point index paired with schgnumrecs finds each configuration's points.
// Scoring a tree passes through lm_search_tree_score, which either publishes a pool job or loops
// serially; both ways end in lm_score_point for each scored point. The pointers are valid only
// after lm_search_prepare has found at least one active configuration.
int some_land_xwts = 0, sch_warnd_low_mem = 0;
int32_t* space_landnodlist = nullptr;
// Holds landlist indexes of the points worth scoring, packed from 0, so that the pool deals out no
// idle points.
int32_t* lm_job_points = nullptr;
// When set, it replaces engine_tree as the ancestor array that lm_search_score_subtree starts
// from.
int32_t* ganc = nullptr;
// Both are indexed by position in landlist, not by position in lm_job_points. Each point belongs
// to one worker during a job, so entries are written without a lock.
double *lm_job_adds = nullptr, *lm_job_kept = nullptr;
int32_t** ordstates = nullptr;
int32_t** tmpordstates = nullptr;
void lm_alloc_thread_seeds(int n);

// Set while a partial tree (of a Wagner addition, or pruned for re-adding) is scored: fewer taxa
// may cost less than a point's minimum, which must not lower it (declared for the engine in
// engine/landmark_pass_state.h).
bool lm_scoring_partial = false;

namespace {

bool lm_char_in_search(int c) {
    return goestoland[c] >= 0 && charcodes[c].active && charcodes[c].weight != 0;
}

// Candidate cells of the grid: with landcells 6, a flat configuration has 36 and a
// three-dimensional one 216.
int lm_conf_cells(int conf) {
    return landims[conf] == 3 ? landcells * landcells * landcells : landcells * landcells;
}

// The largest distance between any two taxa that have the point, each pair tried once. It stays 0
// when fewer than two taxa have the point or all of them coincide, and lm_point_scored then leaves
// the point out.
double lm_search_span(const land_point_rec* r) {
    double best = 0;
    const bool three = r->dims == 3;
    for (int t = 0; t < ntax; ++t) {
        if (r->pos[t][0] < LM_MISSING_BELOW) continue;
        for (int u = 0; u < t; ++u) {
            if (r->pos[u][0] < LM_MISSING_BELOW) continue;
            const double *a = r->pos[t], *b = r->pos[u];
            double d = lm_distance_3d(a[0], a[1], three ? a[2] : 0, b[0], b[1], three ? b[2] : 0);
            if (d > best) best = d;
        }
    }
    return best;
}

// Builds the record of one point: positions first, then the frame, the span and, memory
// permitting, the cost matrix. The early returns leave maxdist at 0 and costs null from the
// memset, which marks the point as one that is not scored.
void lm_fill_record(land_point_rec* r, int conf, int point, int ch) {
    std::memset(r, 0, sizeof *r);
    const uint64_t triples = 3 * static_cast<uint64_t>(hinod);
    r->pos = reinterpret_cast<double(*)[3]>(ram_low_array<double>(triples));
    r->workpos = reinterpret_cast<double(*)[3]>(ram_low_array<double>(triples));
    // Only internal nodes have stored positions, so node n is found at row n - ntax.
    r->storedpos = reinterpret_cast<double(*)[3]>(
        ram_low_array_zero<double>(3 * static_cast<uint64_t>(hinod - ntax + 1)));
    r->charnum = ch;
    r->conf = conf;
    r->point = point;
    r->dims = landims[conf];
    // Only the first coordinate carries the missing mark, which is why the tests for a missing
    // point look at pos[..][0] alone. Nodes that get no data below keep this mark.
    for (int n = 0; n < hinod; ++n)
        for (int a = 0; a < 3; ++a) r->pos[n][a] = r->workpos[n][a] = a ? 0.0 : LM_MISSING;
    // Goes from the numbering of the data matrix to the packed numbering: t runs over all nt taxa,
    // k is the row among the ntax active ones. A taxon without this configuration has null points
    // and stays missing.
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t] || gotopack[t] < 0) continue;
        const int k = gotopack[t];
        const land_conf_rec& c = land_matrix[t][conf];
        double* dst = r->pos[k];
        if (c.points) {
            const double* src = c.points[point];
            dst[0] = src[0], dst[1] = src[1], dst[2] = r->dims == 2 ? 0.0 : src[2];
        }
        std::memcpy(r->workpos[k], dst, sizeof(double[3]));
    }
    lm_frame_start(r);
    for (int t = 0; t < ntax; ++t)
        if (r->pos[t][0] >= LM_MISSING_BELOW) lm_frame_take(r, r->pos[t]);
    if (r->xmax < -1e7 && r->xmin > 1e7) return;  // no active taxon has the point
    if (shrink_frame) lm_frame_shrink(r);
    r->maxdist = lm_search_span(r);
    if (r->maxdist == 0) return;
    r->cells = use_terms_only ? 0 : lm_conf_cells(conf);
    // The low-memory mode does without the k by k matrix, the largest block of a record. The
    // choice must therefore be settled before the first record is filled.
    if (use_low_mem_opt) return;
    lm_sch_bufs grid{};
    // The spacing of the grid: a frame 12 wide with divcells 6 gives steps of 2. A flat point has
    // no step in z.
    grid.xshif = (r->xmax - r->xmin) / divcells;
    grid.yshif = (r->ymax - r->ymin) / divcells;
    grid.zshif = r->dims == 3 ? (r->zmax - r->zmin) / divcells : 0.0;
    const int k = lm_sch_candidates(r);
    r->costs = reinterpret_cast<double**>(ram_alloc_rows(k, k, sizeof(double)));
    lm_sch_fill_costs(r, grid, r->costs);
}

// Sets the scale applied to each point. Without rescale_big the points share one factor, 1 over
// the sum of the spans: spans 2, 3 and 5 give 0.1 each. With it each point is scaled by its own
// span and by the number of points that have one: spans 2, 0 and 5 give 1/(2*2) = 0.25, 0 and
// 1/(5*2) = 0.1. A user factor of 0 or more takes precedence, except under rescale_big when no
// point has a span.
void lm_search_factors(land_point_rec* recs, int conf) {
    const int n = gnumrecs[conf], first = landstartpoint[conf];
    if (!rescale_big) {
        double s = 0;
        for (int p = 0; p < n; ++p) s += recs[p].maxdist;
        for (int p = 0; p < n; ++p) {
            double user = landuserfactors[first + p];
            recs[p].factor = user >= 0 ? user : recs[p].maxdist > 0 ? 1 / s : 0;
        }
        return;
    }
    int spanned = 0;
    for (int p = 0; p < n; ++p) spanned += recs[p].maxdist != 0;
    for (int p = 0; p < n; ++p) {
        double user = landuserfactors[first + p];
        if (!spanned)
            recs[p].factor = 0;
        else
            recs[p].factor = user >= 0 ? user : recs[p].maxdist > 0 ? 1 / (recs[p].maxdist * spanned) : 0;
    }
}

// A negative user weight counts as 1.0: the implied-weighting weight is W / P in real
// arithmetic.
void lm_search_weights(land_point_rec* recs, int conf, int ch) {
    // The character weight is divided among all n points, including those of weight 0. With W 3
    // and n 4, a user weight of 2 gives iwweight 2*3/4 = 1.5, and a negative one gives 0.75.
    const int n = gnumrecs[conf], first = landstartpoint[conf];
    const double W = static_cast<double>(charcodes[ch].weight);
    for (int p = 0; p < n; ++p) {
        land_point_rec& r = recs[p];
        const double w = landuserwts[first + p];
        r.charnum = ch;
        // Clearing the factor as well is why this function runs after lm_search_factors, which
        // would otherwise set it again.
        if (w == 0) {
            r.iwweight = r.factor = r.userwt = 0;
        } else if (w > 0) {
            r.userwt = w;
            r.iwweight = w * W / n;
        } else {
            r.userwt = 1.0;
            r.iwweight = 1.0 * W / n;
        }
    }
}

// Sets the minimum of each point and sums them into cont_min for the character. It needs the
// weights in place, since points with userwt 0 are left out of the sum.
void lm_search_minima(land_point_rec* recs, int conf, int ch) {
    const int n = gnumrecs[conf], first = landstartpoint[conf];
    charcodes[ch].cont_min = 0;
    for (int p = 0; p < n; ++p) {
        if (ntax > 15) report_progress(p, n, "Checking min/max");
        double m = landusermins[first + p];
        // A value of -2 or less is passed through lm_check_minima_valid and read again. Whatever
        // is still negative afterwards means no usable stored minimum, and a default is computed
        // from the record.
        if (m <= -2.0) {
            lm_check_minima_valid(first + p);
            m = landusermins[first + p];
        }
        land_point_rec& r = recs[p];
        r.minimum = m < 0 ? lm_search_default_minimum(&r) : m;
        if (r.userwt > 0) charcodes[ch].cont_min += r.minimum;
    }
    if (ntax > 15) clear_progress_line();
}

// Estimates the bytes of the positions (24 per node and point) and of the full cost matrices, and
// asks for a quarter more than that to be free. With k candidates a point takes (k + k*k)*8 bytes:
// 100 cells make 80800. The sum covers all landnc configurations, active or not, and the test is
// repeated after each so that it can stop early. totpoints and num_termpoints must be set before
// the call.
bool lm_low_memory_needed() {
    uint64_t need = static_cast<uint64_t>(hinod) * static_cast<uint64_t>(totpoints) * 24;
    for (int c = 0; c < landnc; ++c) {
        uint64_t k = static_cast<uint64_t>(lm_conf_cells(c)) +
                     static_cast<uint64_t>(add_termpoints) * static_cast<uint64_t>(num_termpoints);
        need += (k + k * k) * static_cast<uint64_t>(gnumrecs[c]) * 8;
        if (ram_free_bytes() < need + need / 4) return true;
    }
    return false;
}

// The internal nodes, root first and every node after its parent, as make_nodlist lists them
// but leaving the clade sizes of the working tree alone.
void lm_list_internal_nodes(int32_t* list) { level_order_nodes(list); }

// The weighting kind of character ch (0 plain, 1 fixed weight, 2 in a weighting set) with
// its concavity K and equal-weighting factor e.
int lm_weighting_kind(int ch, double& K, double& e) {
    K = konk;
    e = 1.0;
    if (!(xdovodu_stat && dovodu)) return 0;
    // Replaces the defaults konk and 1.0 with the character's own values. Membership of a set is
    // tested before the fixed weight, so a character with both counts as kind 2.
    lm_concavity(ch, K, e);
    return xdovodu_isinset_true && xdovodu_isinset_true[ch] >= 0 ? 2
           : xdovodu_fixwt_user && xdovodu_fixwt_user[ch]       ? 1
                                                                : 0;
}

// The pool's work per point: what goes to the record's score field is kept in the point's own
// entry, summed in point order after the job.
double lm_pool_point(int t, int p, const lm_pool_job& job) {
    return lm_score_point(t, p, job.tree, job.store, job.whole, lm_job_kept[p]);
}

}  // namespace

// The one test for both the serial score and the choice of points for a job. If the two differed,
// a point could count in one and not in the other.
bool lm_point_scored(const land_point_rec& r) {
    return r.pos && r.userwt > 0 && r.factor != 0 && r.maxdist != 0;
}

// Scores one point on a tree and gives two results: the return value is what it adds to the tree
// score, and `kept` is what goes into its configuration's total. A negative t means the serial
// path; otherwise t picks the worker's own buffers and seed.
double lm_score_point(int t, int p, const int32_t* tree, int store, int whole, double& kept) {
    land_point_rec& pt = landlist[p];
    kept = 0;
    // A worker starts every point from the base seed; the serial score once per configuration.
    if (t >= 0) lm_seed_random(t);
    if (!lm_point_scored(pt)) return 0;
    double K, e;
    const int kind = lm_weighting_kind(pt.charnum, K, e);
    double s = t < 0 ? lm_search_optimize_point(tree, &pt) : lm_thread_optimize_point(tree, &pt, t);
    // A worker may not end the command, so the text is queued for the main thread to raise after
    // the job. It is cleared so that the next point of this worker does not report it again.
    if (t >= 0 && sch_thread_bufs[t].failure) {
        lm_pool_fail(sch_thread_bufs[t].failure);
        sch_thread_bufs[t].failure = nullptr;
        return 0;
    }
    if (store)
        for (int n = ntax; n < hinod; ++n)
            std::memcpy(pt.storedpos[n - ntax], pt.pos[n], sizeof(double[3]));
    // For kinds 1 and 2 this stays 0: their result leaves through `kept` alone.
    double add = 0;
    if (!dovodu) {
        add = s;
    } else if (kind == 0) {
        // The minimum is updated before the excess is taken, so that a score below the old minimum
        // can first lower it. On the pool, the update gets lm_pool_warn because a worker must not
        // print.
        if (!lm_scoring_partial) {
            const double before = pt.minimum;
            if (t < 0)
                lm_minimum_update(pt, s);
            else
                lm_minimum_update(pt, s, true, lm_pool_warn, pt.point);
            if (pt.minimum < before) warned_change_of_minimum.store(1, std::memory_order_relaxed);
        }
        const double x = s - pt.minimum;
        // The implied-weighting cost of the excess x. With iwweight 0.5, K 3, e 1, a score of 2.5
        // and a minimum of 1.5, x is 1 and the point adds 0.5*1/(3+1) = 0.125, while `kept`
        // becomes 1.
        add = pt.iwweight * x / (K + x) * e;
        s = x;
    } else if (kind == 1) {
        s *= pt.userwt;
    }
    (whole ? pt.wholescore : pt.newscore) = s;
    kept = s;
    return add;
}

// Runs on the main thread before the job is published. lm_pool_job_end sums over every point,
// including those not dealt out, so their entries must be 0 and not left from an earlier tree.
void lm_pool_job_begin() {
    const size_t n = static_cast<size_t>(totpoints);
    if (lm_job_adds) std::memset(lm_job_adds, 0, n * sizeof(double));
    if (lm_job_kept) std::memset(lm_job_kept, 0, n * sizeof(double));
    sch_sankdown = add_termpoints ? 1 : skip_sankoff_cells ? 2 : 0;
}

// The configurations' totals run over the points in order, as the serial score adds them: they
// do not depend on how many workers shared the points.
void lm_pool_job_end(int whole) {
    if (!lm_job_kept) return;
    int p = 0;
    for (int k = 0; k < actlandnc; ++k) {
        double sum = 0;
        // p carries on from one configuration to the next: with counts 3 and 2, points 0 to 2 go
        // to the first total and 3 and 4 to the second.
        for (int j = 0; j < schgnumrecs[k]; ++j, ++p) sum += lm_job_kept[p];
        char_code_rec& cc = charcodes[landischar[k]];
        cc.score = 0;
        cc.real_steps = sum;
        (whole ? homoindwhole : homoindnew)[k] = sum;
    }
}

// Sets up everything a search needs, in an order that matters: count points and workers, refuse
// bad combinations, allocate, fill the records, then the minima, and start the pool last. With no
// active configuration it returns with actlandnc 0, and the scoring functions then give 0.
void lm_search_prepare() {
    actlandnc = totpoints = 0;
    bool three = false;
    for (int c = 0; c < nc; ++c)
        if (lm_char_in_search(c)) {
            ++actlandnc;
            totpoints += gnumrecs[goestoland[c]];
            three = three || landims[goestoland[c]] == 3;
        }
    if (!actlandnc) return;
    lmthreads_count();
    const int T = threads_to_use > 0 ? threads_to_use : 0;
    // Every refusal comes before the settings and the memory of the search change.
    if (T && use_terms_only) error_exit("Multithreading can't be used with terminal points only");
    if (T && landsanklookahead) error_exit("Multithreading can't be used with \"lookahead\"");
    // The workers have no store of the best shaken positions.
    if (T && shake_grid > 0) error_exit("Error in sch_store_best_points(), fix!");
    // Must precede the memory estimate and the record filling, since both depend on the number of
    // candidates.
    if (use_terms_only) add_termpoints = 1;
    num_termpoints = nt;
    const int cells = three ? landcells * landcells * landcells : landcells * landcells;
    // The largest number of candidates of any point, used to size all the shared buffers. One
    // three-dimensional configuration raises it for all: with landcells 6 and 20 added terminals
    // it is 36 + 20 = 56, or 216 + 20 = 236.
    const int K = use_terms_only ? nt : cells + (add_termpoints ? nt : 0);
    landlist = ram_low_array_zero<land_point_rec>(static_cast<uint64_t>(totpoints) + 1);
    lm_job_points = ram_low_array<int32_t>(static_cast<uint64_t>(totpoints) + 1);
    trsfcelllist = ram_low_array<int>(static_cast<uint64_t>(K));
    space_landnodlist = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    ischgd_space = ram_low_array<uint8_t>(static_cast<uint64_t>(hinod) + 1);
    const bool low_mem_before = use_low_mem_opt != 0;
    // A low-memory mode already on is kept without a test or a warning. When it is switched on
    // here, the user is told once, and sch_warnd_low_mem silences later searches.
    if (!low_mem_before && lm_low_memory_needed()) {
        use_low_mem_opt = 1;
        if (!sch_warnd_low_mem) warn_user("Landmark optimization will use low-mem algorithms");
        sch_warnd_low_mem = 1;
    }
    // The serial buffers also serve a search whose pool is not up.
    lm_sch_alloc_bufs(sch_serial_bufs, K);
    if (T) {
        sch_thread_bufs = ram_low_array<lm_sch_bufs>(static_cast<uint64_t>(T));
        for (int t = 0; t < T; ++t) lm_sch_alloc_bufs(sch_thread_bufs[t], K);
        thread_fermat_scale = ram_low_array_zero<double>(static_cast<uint64_t>(T));
    }
    // The number of worker buffers that exist. lm_search_tree_score compares the running pool with
    // it, so that no worker indexes past them.
    sch_threads = T;
    const uint64_t nodes = static_cast<uint64_t>(hinod);
    landbuf_lef = ram_low_array<int32_t>(nodes);
    landbuf_rig = ram_low_array<int32_t>(nodes);
    landbuf_sis = ram_low_array<int32_t>(nodes);
    landbuf_anc = ram_low_array<int32_t>(nodes);
    second_guess_list = ram_low_array<int32_t>(nodes);
    second_guess_copylist = ram_low_array<int32_t>(2 * nodes);
    second_guess_dists = ram_low_array<int32_t>(nodes);
    second_guess_ischgd = ram_low_array_zero<uint8_t>(nodes + 1);
    if (landsanklookahead) {
        ordstates = ram_rows_of<int32_t>(hinod - ntax + 1, K + 1);
        tmpordstates = ram_rows_of<int32_t>(hinod - ntax + 1, K + 1);
    }
    const uint64_t confs = static_cast<uint64_t>(actlandnc);
    homoindwhole = ram_low_array_zero<double>(confs);
    homoinddiv = ram_low_array_zero<double>(confs);
    homoindnew = ram_low_array_zero<double>(confs);
    // Every pooled job sets the characters' landmark lengths, as the serial score does.
    lm_job_adds = ram_low_array_zero<double>(static_cast<uint64_t>(totpoints) + 1);
    lm_job_kept = ram_low_array_zero<double>(static_cast<uint64_t>(totpoints) + 1);
    landischar = ram_low_array_zero<int32_t>(confs);
    xxpt = reinterpret_cast<double(*)[3]>(ram_low_array_zero<double>(3 * nodes));
    // One row per node, with enough 32-bit words for hinod bits: 70 nodes take 70/32 + 1 = 3
    // words.
    landsup_reservoir =
        ram_low_array_zero<uint32_t>(nodes * static_cast<uint64_t>(hinod / 32 + 1));
    schgnumrecs = ram_low_array_zero<int32_t>(confs);
    bool warned_ambig = false;
    int k = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lm_char_in_search(c)) continue;
        // The warning is given once, but the option is cleared for each searched character that
        // has it.
        if (T && usambchoice && usambchoice[c]) {
            if (!warned_ambig)
                warn_user("Multithread landmark searches are not\ncompatible with lmark \"ambig\" "
                          "option. \"Ambig\"\noption will be turned off for all characters");
            warned_ambig = true;
            usambchoice[c] = 0;
        }
        schgnumrecs[k++] = gnumrecs[goestoland[c]];
    }
    land_point_rec* r = landlist;
    k = 0;
    int done = 0;
    some_land_xwts = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lm_char_in_search(c)) continue;
        const int conf = goestoland[c];
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            report_progress(done++, totpoints, "Preparing data");
            lm_fill_record(r + p, conf, p, c);
        }
        // The factors need the spans of all points of the configuration, so they wait for the
        // inner loop to end; the weights follow because they may clear a factor.
        lm_search_factors(r, conf);
        lm_search_weights(r, conf, c);
        landischar[k] = c;
        if (dovodu && xdovodu_stat && lm_char_mode(c) != 0) some_land_xwts = 1;
        r += gnumrecs[conf];
        ++k;
    }
    clear_progress_line();
    if (dovodu) {
        r = landlist;
        // The step of r reads schgnumrecs[k] before k advances; the other order would skip by the
        // size of the next configuration.
        for (k = 0; k < actlandnc; r += schgnumrecs[k], ++k)
            lm_search_minima(r, r->conf, landischar[k]);
    }
    // The ratio of the cost of one step under konk to that under the character's own concavity.
    // With konk 3 and multik_userk 7 it is (1/4)/(1/8) = 2, which brings the first step of both to
    // the same cost.
    if (dovodu && xdovodu_stat && multik_is_on && multik_eqfact && multik_userk)
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].type == 16)
                multik_eqfact[c] = (1 / (konk + 1)) / (1 / (multik_userk[c] + 1));
    // Jobs call the point function through this pointer, so it is set before any tree is scored.
    lm_pool_search_point = lm_pool_point;
    if (T) {
        // Each worker reseeds from its own entry at every point, so the seeds must exist before
        // the first job.
        lm_alloc_thread_seeds(T);
        lmthreads_start_search();
    }
}

// Scores a tree and leaves each configuration's total in real_steps and in homoindwhole or
// homoindnew, according to `whole`. The serial loop adds the points in the same order as the pool
// path does after its job.
double lm_search_tree_score(const int32_t* list, const int32_t* tree, int store, int whole) {
    landnodlist = const_cast<int32_t*>(list);
    // A pool started for a larger count than this search's buffers scores serially.
    if (threads_are_up && lmthread_pool.workers <= sch_threads)
        return lmthreads_run_job(list, tree, store, whole);
    if (!actlandnc) return 0;
    double score = 0;
    int p = 0;
    for (int k = 0; k < actlandnc; ++k) {
        // p is at the first point of configuration k here, and all points of a block share its
        // character.
        char_code_rec& cc = charcodes[landlist[p].charnum];
        lm_seed_random(-1);
        cc.score = cc.real_steps = 0;
        double sum = 0;
        for (int j = 0; j < schgnumrecs[k]; ++j, ++p) {
            double kept;
            score += lm_score_point(-1, p, tree, store, whole, kept);
            sum += kept;
        }
        cc.real_steps = sum;
        (whole ? homoindwhole : homoindnew)[k] = sum;
    }
    return score;
}

double lm_search_tree_score_plain(const int32_t* list, const int32_t* tree) {
    return lm_search_tree_score(list, tree, 0, 0);
}

// Scores the rearranged tree without touching the working one. The links are copied to scratch
// arrays and the globals lef, rig and sis are pointed at the copies, so that the rerooting,
// joining and relisting all act on those.
double lm_search_score_subtree(int r, int d, int c, int slot) {
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(hinod);
    std::memcpy(landbuf_lef, lef, bytes);
    std::memcpy(landbuf_rig, rig, bytes);
    std::memcpy(landbuf_sis, sis, bytes);
    std::memcpy(landbuf_anc, ganc ? ganc : engine_tree, bytes);
    int32_t *work_lef = lef, *work_rig = rig, *work_sis = sis;
    lef = landbuf_lef, rig = landbuf_rig, sis = landbuf_sis;
    lm_reroot_clade(r, c, landbuf_anc);
    lm_join_clade(c, d, landbuf_anc);
    // Rebuilds the links from the changed ancestors; the node list made next is for this new tree.
    anc_to_lrs(landbuf_anc);
    lm_list_internal_nodes(space_landnodlist);
    double score = lm_search_tree_score_plain(space_landnodlist, landbuf_anc);
    // Points of kinds 1 and 2 added 0 to the score above, so the weighting sets are added as a
    // separate term.
    if (dovodu && xdovodu_stat) score += lm_sets_score_trial();
    // Must come before the globals are put back, while they still describe the trial tree.
    if (slot > 0) lm_mark_supported_nodes(slot, landbuf_anc);
    lef = work_lef, rig = work_rig, sis = work_sis;
    return score;
}

// Scores an incomplete tree as the whole tree and copies the resulting positions of its internal
// nodes to workpos. The ancestor array is changed during the call and is back to its zeros on
// return.
void lm_partial_tree_positions(const int32_t* list, int32_t* tree) {
    // Absent nodes (ancestor 0) point at themselves for the while, as the passes expect of a
    // node without a parent; no node of a tree does otherwise.
    struct partial_scope {
        int32_t* tree;
        // Saved rather than assumed false, so that a call made while a partial tree is already
        // being scored does not end that state.
        bool was_partial = lm_scoring_partial;
        explicit partial_scope(int32_t* t) : tree(t) {
            for (int i = 0; i < hinod; ++i)
                if (i != ntax && tree[i] == 0) tree[i] = i;
            lm_scoring_partial = true;
        }
        ~partial_scope() {
            lm_scoring_partial = was_partial;
            for (int i = 0; i < hinod; ++i)
                if (i != ntax && tree[i] == i) tree[i] = 0;
        }
        // A copy would undo the marks a second time when destroyed, so copying is ruled out.
        partial_scope(const partial_scope&) = delete;
        partial_scope& operator=(const partial_scope&) = delete;
    } scope(tree);
    lm_search_tree_score(list, tree, 1, 1);
    // The root's entry holds one past the last internal node in use: with ntax 10 and tree[10]
    // equal to 15, the list has 5 nodes.
    const int count = tree[ntax] - ntax;
    for (land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
        if (!r->pos) continue;
        for (int i = 0; i < count; ++i)
            std::memcpy(r->workpos[list[i]], r->pos[list[i]], sizeof(double[3]));
    }
}

// Exchanges two terminals in every record. storedpos needs no swap because it has rows for
// internal nodes only.
void lm_swap_terminal_points(int a, int b) {
    if (a == b || !landlist) return;
    for (land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
        if (r->pos) std::swap(r->pos[a], r->pos[b]);
        if (r->workpos) std::swap(r->workpos[a], r->workpos[b]);
    }
}

// Gives the internal nodes of the starting Wagner tree their workpos. The terminals from ladd[k +
// 1] on are not yet in the tree; those with ancestor 0 point at themselves during the scoring and
// get their 0 back at the end.
void lm_search_wagner_setup(int k, const int32_t* list, int32_t* anc) {
    (void)list;
    make_nodlist(waglist);
    for (int i = k + 1; i < ntax; ++i)
        if (anc[ladd[i]] == 0) anc[ladd[i]] = ladd[i];
    // Without this, the low cost of a tree with few taxa would be taken as a new minimum for the
    // points.
    lm_scoring_partial = true;
    lm_search_tree_score_plain(waglist, anc);
    lm_scoring_partial = false;
    const int count = anc[ntax] - ntax;
    for (land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
        if (!r->pos) continue;
        for (int i = 0; i < count; ++i) std::memcpy(r->workpos[waglist[i]], r->pos[waglist[i]], sizeof(double[3]));
    }
    for (int i = k + 1; i < ntax; ++i)
        if (anc[ladd[i]] == ladd[i]) anc[ladd[i]] = 0;
}

}  // namespace zem
