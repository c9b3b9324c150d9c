// Landmark scores of trees outside searches: all configurations, a range of one
// configuration's points, and one character on a tree for the full down-pass; plain weights,
// implied weighting over each point's minimum, and the weighting sets.
#include "data/data.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/errors.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace zem {

int land_setinddiv = 0;

// 2: in a weighting set, 1: fixed weight, 0: otherwise (always 0 without weighting sets).
int lm_char_mode(int c) {
    if (!xdovodu_stat) return 0;
    if (xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0) return 2;
    return xdovodu_fixwt_user && xdovodu_fixwt_user[c] ? 1 : 0;
}

void lm_concavity(int c, double& k, double& e) {
    k = konk;
    e = 1.0;
    if (xdovodu_stat && dovodu && multik_is_on && multik_userk && multik_eqfact) {
        k = multik_userk[c];
        e = multik_eqfact[c];
    }
}

// A tree shorter than the point's minimum lowers it, with a warning when the gap is real.
// A pool's worker hands the warning to `say` (the main thread prints it after the job) and
// names the point by its record number.
void lm_minimum_update(land_point_rec& r, double s, bool warn, void (*say)(const char*),
                       int number) {
    if (s >= r.minimum) return;
    double m = r.minimum;
    r.minimum = s;
    if (warn && (s > 0 ? (m - s) / s > 0.001 : m > 0)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Ch. %i, landmark %i, user min. set to %6f, but found a tree with "
                      "%6f\nMinimum will be updated (this may affect previous calculations).",
                      r.charnum, number < 0 ? r.point : number, m, s);
        if (say)
            say(text);
        else
            warn_user(text);
    }
}

double lm_point_fit(const land_point_rec& r, double s, double k, double e, double w) {
    double x = s - r.minimum;
    return x / (k + x) * w * e;
}

int32_t* lm_tree_setup(int t) {
    int32_t* tree = get_tree(t);
    check_tree_matches_taxa(tree);
    prepare_optimization();
    clear_node_labels();
    postorder_nodes(nodlist, tree);
    lm_require_basal_dichotomy();
    return tree;
}

int lm_char_of_conf(int conf) {
    for (int c = 0; c < nc; ++c)
        if (goestoland[c] == conf) return c;
    return -1;
}

double lm_landmark_sets_fit(const std::vector<double>& extra) {
    std::vector<double> h(static_cast<size_t>(std::max(xdovodu_num_landsets, 0)), 0.0);
    // The set of an active landmark character in a set of landmark characters, or -1.
    auto set_of = [](int c) {
        if (goestoland[c] < 0 || !charcodes[c].active || !xdovodu_isinset_true) return -1;
        int s = xdovodu_isinset_true[c];
        return s >= xdovodu_non_landsets && s < xdovodu_num_landsets ? s : -1;
    };
    auto amount = [&extra](int c) { return std::max(0.0, extra[c]) * charcodes[c].weight; };
    for (int c = 0; c < nc; ++c)
        if (set_of(c) >= 0) h[set_of(c)] += amount(c);
    double total = 0;
    std::vector<double> fit(h.size(), 0.0);
    for (int s = xdovodu_non_landsets; s < xdovodu_num_landsets; ++s)
        total += fit[s] = lm_set_fit(xdovodu_setlist[s], h[s]);
    for (int c = 0; c < nc; ++c) {
        int s = set_of(c);
        if (s < 0) continue;
        double share = h[s] > 0 ? fit[s] * amount(c) / h[s] : 0.0;
        charcodes[c].score = share;
        int conf = goestoland[c];
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            land_point_rec& r = landlist[landstartpoint[conf] + p];
            r.wholescore = extra[c] > 0 ? share * r.wholescore / extra[c] : 0.0;
        }
    }
    return total;
}

double lm_tree_score(int t) {
    int32_t* tree = lm_tree_setup(t);
    bool sets = xdovodu_stat && dovodu;
    if (sets) xvodu_select_set_values();
    double score = 0;
    std::vector<double> extra(static_cast<size_t>(nc), 0.0);
    for (int conf = 0; conf < landnc; ++conf) {
        int c = lm_char_of_conf(conf);
        if (c < 0) continue;
        int mode = lm_char_mode(c);
        double k, e;
        lm_concavity(c, k, e);
        double w = charcodes[c].weight, fixed = 0;
        lm_seed_random(-1);
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            land_point_rec& r = landlist[landstartpoint[conf] + p];
            if (!r.pos) continue;
            if (threads_to_use) lm_seed_random(-1);
            double s = lm_optimize_point(tree, &r);
            if (!dovodu) {
                score += s;
            } else if (mode == 0) {
                lm_minimum_update(r, s);
                score += lm_point_fit(r, s, k, e, r.iwweight);
            } else if (mode == 1) {
                r.wholescore = s * r.userwt - r.minimum;
                fixed += r.wholescore;
            } else {
                r.wholescore = s - r.minimum;
                extra[c] += r.wholescore;
            }
        }
        // A fixed-weight character outside sets costs its extra length (its points' lengths
        // times their user weights, over their minima; none below 0) at the fixed factor, as
        // in the score of a tree.
        if (dovodu && mode == 1) score += std::max(0.0, fixed) * w * xdovodu_factor;
        if (dovodu) char_implied_fit(&charcodes[c]);
    }
    if (sets) {
        xvodu_sets_fit();
        // The sets of landmark characters are not among the packed sets: their fit comes from
        // the extra lengths just found, each character's share in its score field.
        score += lm_landmark_sets_fit(extra);
    }
    return score;
}

double lm_tree_score_range(int t, int conf, int l1, int l2) {
    int32_t* tree = lm_tree_setup(t);
    int first = landstartpoint[conf];
    int c = landlist[first].charnum;
    double w = charcodes[c].weight;
    double k, e;
    lm_concavity(c, k, e);
    bool fixed = xdovodu_stat && dovodu && lm_char_mode(c) == 1;
    lm_seed_random(-1);
    double score = 0;
    for (int p = l1; p < l2 && p < gnumrecs[conf]; ++p) {
        land_point_rec& r = landlist[first + p];
        if (!r.pos) continue;
        if (threads_to_use) lm_seed_random(-1);
        double s = lm_optimize_point(tree, &r);
        if (fixed) {
            score += (s - r.minimum) * w * xdovodu_factor;
            continue;
        }
        if (dovodu) {
            lm_minimum_update(r, s);
            s = lm_point_fit(r, s, k, e, r.iwweight);
        }
        score += s;
    }
    return score;
}

void lm_char_tree_score(const int32_t* tree, int h) {
    lm_require_basal_dichotomy();
    char_code_rec& cc = charcodes[h];
    cc.score = cc.real_steps = 0;
    int conf = goestoland[h];
    int mode = lm_char_mode(h);
    double k = konk, e = 1.0;
    if (dovodu) lm_concavity(h, k, e);
    lm_seed_random(-1);
    double total = 0, w = cc.weight ? static_cast<double>(cc.weight) : 1.0;
    for (int p = 0; p < gnumrecs[conf]; ++p) {
        land_point_rec& r = landlist[landstartpoint[conf] + p];
        if (!r.pos) continue;
        if (threads_to_use) lm_seed_random(-1);
        double s = lm_optimize_point(tree, &r);
        if (land_setinddiv) r.rawscore = s;
        if (mode == 1) {
            total += s * r.userwt;
        } else if (mode == 2) {
            total += s;
            r.wholescore = s - r.minimum;
        } else if (dovodu) {
            lm_minimum_update(r, s);
            double f = lm_point_fit(r, s, k, e, r.iwweight / w);
            total += f;
            r.wholescore = f;
        } else {
            total += s;
            r.wholescore = s;
        }
    }
    // land_setinddiv stays set for the other landmark characters of the same optimization; the
    // caller that set it clears it.
    cc.score = cc.real_steps = total;
}

}  // namespace zem
