// Landmark weights, factors, rescaling and user minima set by "lmark": their shared grammar of
// groups ("= value characters / points"), the listings that read back as commands, minima from
// a tree, default minima, and the least and largest scores of a character.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/progress.h"
#include "landmarks/landmarks.h"
#include "search/schsup/landmark_minima.h"
#include "search/schsup/search_frame.h"
#include "search/sector_search.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstdio>
#include <vector>

namespace zem {

namespace {

// Parses groups of a value with its characters and points, and writes the values into per-point
// tables indexed by global point, or multiplies stored coordinates by them. With ";" next instead
// of a group, weights, factors and minima are listed. Setting commands end by releasing the
// prepared optimization data, so the next user prepares them again from the new tables. The
// scoring functions at the end prepare data as they need them. Code that alters character
// activity, weights or dovodu for a while puts them back through a destructor.
enum lm_value_kind { LMV_NUMBER, LMV_DEFAULT, LMV_SEARCH, LMV_TREE };

// One group "= value characters [/ points]".
struct lm_value_group {
    // The -1.0 matters: it is the "not set" value of the per-point tables, so "*" can be stored
    // like a number.
    int kind = LMV_NUMBER;
    double value = -1.0;
    int tree = -1;
    std::vector<uint8_t> chars, points;
};

// Reads the next group; false when the option ends (no "=" next). warned is set once the
// warning about characters without configurations was given in this command.
bool lm_read_value_group(lm_value_group& g, bool usmin, bool& warned) {
    if (peek_nonblank() != '=') return false;
    read_nonblank();
    g.kind = LMV_NUMBER;
    // Callers reuse one group object, so kind and value are reset here; otherwise "*" after "=2"
    // would carry 2 along.
    g.value = -1.0;
    int c = peek_nonblank();
    if (c == '*') {
        read_nonblank();
        g.kind = LMV_DEFAULT;
    } else if (usmin && c == '!') {
        read_nonblank();
        g.kind = LMV_SEARCH;
    } else if (usmin && c == '(') {
        read_nonblank();
        g.kind = LMV_TREE;
        g.tree = read_int_arg();
        check_tree_number(g.tree);
        if (peek_nonblank() != ')') error_exit("Expected closing parenthesis");
        read_nonblank();
    } else {
        g.value = read_float_arg();
    }
    g.chars.assign(nc, 0);
    bool given = parse_scope_list(g.chars.data(), 0, nc, "character", charnames) != 0;
    // No character list means every character; those without a configuration are then passed over
    // silently, since the warning needs given.
    if (!given) g.chars.assign(nc, 1);
    int most = 0, listed = 0;
    for (int h = 0; h < nc; ++h) {
        if (!lm_marked(g.chars[h])) continue;
        if (goestoland[h] < 0) {
            if (given && !warned) {
                warned = true;
                warn_user("Some of the characters given are not landmark\nconfigurations. They "
                          "will be ignored.");
            }
            continue;
        }
        ++listed;
        if (gnumrecs[goestoland[h]] > most) most = gnumrecs[goestoland[h]];
    }
    // Sized by the largest listed configuration, and never empty, so that data() can be handed to
    // the parser even when no landmark character was listed.
    g.points.assign(most > 0 ? most : 1, 0);
    bool points = false;
    if (peek_nonblank() == '/') {
        read_nonblank();
        // Point names belong to a single configuration, so they are accepted only when exactly one
        // landmark character is listed.
        char** names = listed == 1 ? lm_state_names(g.chars.data()) : nullptr;
        points = parse_scope_list(g.points.data(), 0, most, "point", names) != 0;
    }
    if (!points) g.points.assign(g.points.size(), 1);
    return true;
}

// Calls f(conf, point, global point) for every listed point of every listed configuration.
template <class F> void lm_for_group_points(const lm_value_group& g, F f) {
    // One point list serves all listed configurations. With configurations of 10 and 4 points and
    // point 6 listed, only the first yields a call; the size test keeps p inside the list.
    for (int h = 0; h < nc; ++h) {
        if (!lm_marked(g.chars[h]) || goestoland[h] < 0) continue;
        int conf = goestoland[h];
        for (int p = 0; p < gnumrecs[conf] && p < static_cast<int>(g.points.size()); ++p)
            if (lm_marked(g.points[p])) f(conf, p, cumrecs[conf] + p);
    }
}

// Listings as commands that read back: "  =value char/point  ", four to a line.
template <class V> void lm_list_values(const char* head, V value) {
    print_strings(head);
    print_newline();
    for (int h = 0; h < nc; ++h) {
        int conf = goestoland[h];
        if (conf < 0) continue;
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "  =%-2.3f %3i/%-3i  ",
                          value(cumrecs[conf] + p), h, p);
            print_strings(aprinbuf);
            // Breaks the line after every fourth point and after a configuration's last: 6 points
            // break after points 3 and 5.
            if (p % 4 == 3 || p == gnumrecs[conf] - 1) print_newline();
        }
    }
    print_strings(";");
    print_newline();
}

void lm_require_data() {
    if (!landnc) error_exit("No landmark data read!");
}

// Must follow any change to the tables: functions here call prepare_optimization only when they
// find the tags unset, and would otherwise go on with records built from the old values.
void lm_discard_prepared() {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
}

// Sets one array of per-point values from the groups that follow.
void lm_set_point_values(double* values) {
    lm_value_group g;
    bool warned = false;
    // A "*" group needs no case of its own: its value is still -1.0, which the tables read as unit
    // weight or automatic factor.
    while (lm_read_value_group(g, false, warned))
        lm_for_group_points(g, [&](int, int, int gp) { values[gp] = g.value; });
    lm_discard_prepared();
}

// The characters' activities and weights, kept while "usmin" works on landmark characters
// alone; the implied-weighting switch is put back on every way out.
struct lm_usmin_guard {
    int saved_dovodu = dovodu;
    std::vector<uint8_t> active;
    std::vector<uint32_t> weight;
    // True until something is saved, so restore() does nothing on the empty vectors. A second
    // landmarks_only() without a restore() between would save the altered state as if it were the
    // user's.
    bool restored = true;
    void landmarks_only() {
        active.resize(nc);
        weight.resize(nc);
        for (int c = 0; c < nc; ++c) {
            active[c] = charcodes[c].active;
            weight[c] = charcodes[c].weight;
            // Inactive landmark characters are switched on too, so their minima can be listed or
            // searched.
            charcodes[c].active = goestoland[c] >= 0;
            charcodes[c].weight = 1;
        }
        restored = false;
    }
    void restore() {
        if (restored) return;
        for (int c = 0; c < nc; ++c) {
            charcodes[c].active = active[c];
            charcodes[c].weight = weight[c];
        }
        restored = true;
    }
    ~lm_usmin_guard() {
        restore();
        dovodu = saved_dovodu;
    }
};

}  // namespace

void lm_wts() {
    lm_require_data();
    if (peek_nonblank() != ';') {
        lm_set_point_values(landuserwts);
        return;
    }
    if (!opttag && !schtag) prepare_optimization();
    // A negative entry stands for unit weight and is shown as 1.0; an entry of 0, which excludes
    // the point, is shown as it is.
    lm_list_values("lmark wts ", [](int gp) { return landuserwts[gp] < 0 ? 1.0 : landuserwts[gp]; });
}

void lm_factors() {
    lm_require_data();
    if (peek_nonblank() != ';') {
        lm_set_point_values(landuserfactors);
        return;
    }
    if (!opttag && !schtag) prepare_optimization();
    // Lists the factor of the working record rather than the user's entry, so automatic factors
    // appear as actual numbers; this is why the data must be prepared first.
    lm_list_values("lmark factors ", [](int gp) { return landlist[gp].factor; });
}

// Multiplies the point's coordinates in every taxon by factor, or by the record's present factor
// when factor is negative. The user factor becomes 1 because the coordinates now contain the
// scaling, and applying it again would count it twice.
void lm_rescale_point(int conf, int point, double factor) {
    int gp = cumrecs[conf] + point;
    landuserfactors[gp] = 1.0;
    double f = factor >= 0 ? factor : landlist[gp].factor;
    for (int t = 0; t < nt; ++t) {
        land_conf_rec& r = land_matrix[t][conf];
        if (!r.points || !r.count || point >= r.count) continue;
        double* pt = r.points[point];
        // Missing points must stay untouched: -1000001 times 0.5 is -500000.5, which no longer
        // lies below -1e6 and would pass for a real coordinate.
        if (pt[0] < LM_MISSING_BELOW) continue;
        pt[0] *= f;
        pt[1] *= f;
        pt[2] *= f;
    }
}

void lm_rescale() {
    lm_require_data();
    // A "*" group reads the factor from the working records, so they must exist before the first
    // group is applied.
    if (!opttag) prepare_optimization();
    lm_value_group g;
    bool warned = false;
    while (lm_read_value_group(g, false, warned)) {
        // Minima found by a search were measured at the old scale, so they are invalidated before
        // the coordinates change.
        if (did_searched_minima && totlands) lm_invalidate_minima(1);
        if (g.kind == LMV_NUMBER && g.value <= 0) error_exit("Scale must be >= 0 ");
        // Numbers of 0 or less were stopped above, so a negative f reaches lm_rescale_point only
        // for "*", where it selects the record's own factor.
        double f = g.kind == LMV_DEFAULT ? -1.0 : g.value;
        lm_for_group_points(g, [&](int conf, int p, int) { lm_rescale_point(conf, p, f); });
    }
    lm_discard_prepared();
}

// Optimizes each marked point on tree t and stores its length as the user minimum. The points
// array must have an entry for every point of the largest marked configuration, as
// lm_read_value_group provides. Points whose record has no positions keep their old minimum.
void lm_calc_minima(int t, const uint8_t* chars, const uint8_t* points) {
    int32_t* tree = lm_tree_setup(t);
    for (int h = 0; h < nc; ++h) {
        if (!lm_marked(chars[h]) || goestoland[h] < 0) continue;
        int conf = goestoland[h];
        lm_seed_random(-1);
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            if (!lm_marked(points[p])) continue;
            land_point_rec& r = landlist[landstartpoint[conf] + p];
            if (!r.pos) continue;
            if (threads_to_use) lm_seed_random(-1);
            // Raised only around this call, so the stored minimum is a length without weights or
            // factors, comparable with the maxima from lm_score_bush.
            avoid_all_wt_factors = 1;
            double s = lm_optimize_point(tree, &r);
            avoid_all_wt_factors = 0;
            landusermins[cumrecs[conf] + p] = s;
        }
    }
}

void lm_usmin() {
    lm_require_data();
    lm_usmin_guard guard;
    // Data prepared for the user's own choice of characters would not fit the landmark characters
    // alone, so they are dropped before the activities change.
    lm_discard_prepared();
    guard.landmarks_only();
    if (peek_nonblank() == ';') {
        dovodu = 1;
        prepare_optimization();
        lm_list_values("lmark usmin ", [](int gp) { return landlist[gp].minimum; });
        // The user's characters return before the tag is released, so the next preparation sees
        // them and not the landmark-only selection.
        guard.restore();
        ram_unlock(&opttag);
        return;
    }
    dovodu = 0;
    guard.restore();
    lm_value_group g;
    bool warned = false, by_tree = false, searching = false;
    while (lm_read_value_group(g, true, warned)) {
        if (g.kind == LMV_SEARCH) {
            // (An error ends the search that was set up through end_search.)
            if (by_tree)
                error_exit("Cannot use search and tree scores together\n(use separate \"lmark "
                           "usmin\" commands)");
            if (trees_in_mem == maxtrees)
                error_exit("To calculate minimum, there must be space in memory for at least "
                           "one tree");
            if (!searching) {
                // The searches see the landmark characters alone, each of weight 1, packed as
                // for a sectorial search (the stored trees stay as they are).
                guard.landmarks_only();
                // Done once for all "=!" groups of the command. The characters are restored right
                // after it, as the search works on the data already packed.
                prepare_search_command(cmd_sectsch, ';');
                guard.restore();
                searching = true;
            }
            landmark_minima_by_search(0, g.chars.data(), g.points.data());
            if (userstop) break;
            // Skips the reset of did_searched_minima at the end of the loop, which is meant for
            // minima given by number or tree.
            continue;
        }
        if (g.kind == LMV_TREE) {
            by_tree = true;
            ram_unlock(&schtag);
            // The guard has already restored the characters, so tree scores are prepared with the
            // user's own activities and weights.
            prepare_optimization();
            lm_calc_minima(g.tree, g.chars.data(), g.points.data());
        } else {
            // For "*" this stores -1, and lm_char_min_score falls back to the default minimum.
            lm_for_group_points(g, [&](int, int, int gp) { landusermins[gp] = g.value; });
        }
        did_searched_minima = 0;
    }
    if (searching) end_search();
    lm_discard_prepared();
}

double lm_point_min_length(int conf, int point) {
    land_point_rec& r = landlist[landstartpoint[conf] + point];
    return lm_default_minimum(&r);
}

// Takes a global point number. Only the two invalidation marks stop the command; -1, an unset
// minimum, passes.
void lm_check_minima_valid(int point) {
    double m = landusermins[point];
    if (m == -2.0)
        error_exit("Sorry, under implied weighs, activating/deactivating taxa\nrequires "
                   "re-calculation of minima.  Calculate again, \nwith \"lmark usmin =!\"");
    if (m == -3.0)
        error_exit("Sorry, under implied weighs, rescaling requires re-calculation of "
                   "minima.\nCalculate again, with \"lmark usmin =!\"");
}

// Sums the minima of all points of character c, or gives that of one point when landmark is not
// negative; a landmark past the last gives 0. Character c must have a configuration. User minima
// 1.5, -1 and 2 with a default of 0.7 for the second point give 4.2.
double lm_char_min_score(int c, int landmark) {
    int conf = goestoland[c];
    if (!opttag && !schtag) prepare_optimization();
    int n = gnumrecs[conf];
    if (landmark >= n) return 0;
    int from = landmark < 0 ? 0 : landmark, to = landmark < 0 ? n : landmark + 1;
    double sum = 0;
    for (int p = from; p < to; ++p) {
        int gp = cumrecs[conf] + p;
        lm_check_minima_valid(gp);
        double m = landusermins[gp];
        // The Fermat routine follows the configuration's dimensions.
        sum += m >= 0 ? m : lm_point_min_length(conf, p);
    }
    return sum;
}

void lm_score_bush() {
    const int saved_dovodu = dovodu;
    struct restore_rec {
        int dv;
        ~restore_rec() {
            avoid_all_wt_factors = 0;
            dovodu = dv;
        }
    } restore{saved_dovodu};
    dovodu = 1;
    // Releasing the tag first makes the preparation run under the dovodu value just set.
    ram_unlock(&opttag);
    prepare_optimization();
    // The root's side holds the outgroup (the first active taxon when it is inactive).
    int32_t* bush = bufprvtree;
    const int inner = nt + 1;
    int out = outgroup >= 0 && outgroup < nt && taxact[outgroup] ? outgroup : -1;
    for (int t = 0; t < nt && out < 0; ++t)
        if (taxact[t]) out = t;
    // Each cell holds a node's ancestor. With nt = 5, all taxa active and outgroup 0, bush[0] is
    // 5, bush[1] to bush[4] are 6, bush[6] is 5, and the root's cell bush[5] holds 7, one past the
    // last node used.
    for (int t = 0; t < nt; ++t) bush[t] = !taxact[t] ? 0 : t == out ? nt : inner;
    bush[nt] = nt + 2;
    bush[inner] = nt;
    // Only the preparation needed implied weighting; the bush itself is scored without it.
    dovodu = 0;
    // Lengths free of factors and weights, as the minima are: a character's maximum can then
    // not fall below its minimum.
    avoid_all_wt_factors = 1;
    full_tree_score(bush);
}

// Scores the bush with character c alone active and returns its length, or that of one point when
// landmark is not negative. Character c must have a configuration if a landmark is given, and the
// landmark must be one of its points.
double lm_char_max_score(int c, int landmark) {
    int saved_dovodu = dovodu;
    std::vector<uint8_t> active(nc);
    for (int h = 0; h < nc; ++h) active[h] = charcodes[h].active;
    struct restore_rec {
        int dv;
        std::vector<uint8_t>& act;
        ~restore_rec() {
            avoid_all_wt_factors = 0;
            dovodu = dv;
            for (int h = 0; h < nc; ++h) charcodes[h].active = act[h];
            // The prepared data cover one character only and must not serve later scores. The
            // return value is computed before this destructor runs, so the records are read while
            // still prepared.
            ram_unlock(&opttag);
        }
    } restore{saved_dovodu, active};
    for (int h = 0; h < nc; ++h) charcodes[h].active = h == c;
    lm_score_bush();
    return landmark < 0 ? charcodes[c].real_steps
                        : landlist[landstartpoint[goestoland[c]] + landmark].wholescore;
}

}  // namespace zem
