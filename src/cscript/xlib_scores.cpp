// The script library's scores of stored trees (score, length, fit, homoplasy and their soft
// forms, whole or for one character), the minimum and maximum possible steps, the cost of a
// step of homoplasy and the relative implied weights. Every switch a call changes is put back
// however the call ends, errors included.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "data/complex_work.h"
#include "data/data.h"
#include "data/minmax.h"
#include "display/report_switches.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/named/tree_score_names.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/soft_polytomies.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <vector>

namespace zem {

namespace {

enum xlib_score_kind { XS_SCORE, XS_LENGTH, XS_FIT, XS_HOMO };

bool xlib_is_landmark(int c) { return charcodes[c].type == LANDMARK_KIND; }

// dovodu, avoid_all_wt_factors and the other switches of an optimization, back on every exit.
struct xlib_score_switches {
    report_switches sw;
    ~xlib_score_switches() { avoid_all_wt_factors = 0; }
    // Implied weighting forced on: a set-up made without it is made again under it, and dropped
    // afterwards so that later commands prepare their own.
    void force_implied_weighting(const cs_node* call) {
        if (!dovodu) {
            xlib_refuse_in_complex_walk(call, "switch on implied weighting");
            sw.drop_setup = true;
            ram_unlock(&opttag);
        }
        dovodu = 1;
        prepare_optimization();
    }
};

double xlib_whole_tree(const cs_node* call, int32_t* tree, int kind, bool soft) {
    xlib_score_switches s;
    if (kind == XS_FIT) {
        prepare_optimization();
        s.force_implied_weighting(call);
    } else {
        prepare_optimization();
        if (kind == XS_LENGTH || kind == XS_HOMO) dovodu = 0;
        if (kind == XS_LENGTH || kind == XS_HOMO) avoid_all_wt_factors = 1;
    }
    const double v = soft ? soft_length(tree) : full_tree_score(tree);
    avoid_all_wt_factors = 0;
    return kind == XS_HOMO ? tree_homoplasy(tree, v) : v;
}

double xlib_one_char(cs_node* call, int32_t* tree, int kind, bool soft, int c) {
    xlib_score_switches s;
    prepare_optimization();
    xlib_check_char(c, call);
    if (kind == XS_LENGTH) {
        dovodu = 0;
        avoid_all_wt_factors = 1;
        if (actlandnc) check_tree_matches_taxa(tree);
    } else if (kind == XS_FIT) {
        // Checked once implied weighting is on, so that a refusal names it.
        s.force_implied_weighting(call);
        check_tree_matches_taxa(tree);
    } else if (kind == XS_HOMO && xlib_is_landmark(c)) {
        // A landmark character's homoplasy is its unweighted length above its points' minima.
        dovodu = 0;
        avoid_all_wt_factors = 1;
        check_tree_matches_taxa(tree);
    } else if (actlandnc && !dovodu) {
        check_tree_matches_taxa(tree);
    }
    postorder_nodes(nodlist, tree);
    const bool weight_sets = !soft && (kind == XS_SCORE || kind == XS_FIT);
    if (weight_sets && dovodu && xdovodu_stat && xdovodu_isinset_user &&
        xdovodu_isinset_user[c] >= 0)
        cs_fail_node(call,
                     "Cannot calculate score for character %i individually --it's part of "
                     "weight-set %i",
                     c, xdovodu_isinset_user[c]);
    double v;
    if (soft) {
        v = soft_fit(tree, c);
    } else {
        v = char_downpass_alone(tree, c);
    }
    avoid_all_wt_factors = 0;
    return kind == XS_HOMO ? char_homoplasy_on(tree, c) : v;
}

// score, length, fit, homo and the soft forms: (T) or (T, C).
double xlib_tree_score(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, int kind,
                       bool soft) {
    int args[15];
    const int k = xlib_gather_ints(call, a, cls, nargs, 0, args);
    xlib_record_call(call);
    if (k < 1) cs_fail_node(call, "too few arguments");
    if (k > 2) cs_fail_node(call, "too many arguments");
    xlib_check_tree(args[0], call);
    int32_t* tree = xlib_plain_tree(args[0]);
    if (k == 1) return xlib_whole_tree(call, tree, kind, soft);
    return xlib_one_char(call, tree, kind, soft, args[1]);
}

}  // namespace

int32_t* xlib_plain_tree(int t) {
    static std::vector<int32_t> plain;
    plain.assign(mem_tree[t], mem_tree[t] + nodz);
    for (int v = 0; v < nodz; ++v)
        if (v != nt) plain[static_cast<size_t>(v)] &= 0x7FFFFFFF;
    return plain.data();
}

CS_XLIB(score) { r->d = xlib_tree_score(call, a, cls, nargs, XS_SCORE, false); }
CS_XLIB(softscore) { r->d = xlib_tree_score(call, a, cls, nargs, XS_SCORE, true); }
CS_XLIB(length) { r->d = xlib_tree_score(call, a, cls, nargs, XS_LENGTH, false); }
CS_XLIB(softlength) { r->d = xlib_tree_score(call, a, cls, nargs, XS_LENGTH, true); }
CS_XLIB(fit) { r->d = xlib_tree_score(call, a, cls, nargs, XS_FIT, false); }
CS_XLIB(softfit) { r->d = xlib_tree_score(call, a, cls, nargs, XS_FIT, true); }
CS_XLIB(homo) { r->d = xlib_tree_score(call, a, cls, nargs, XS_HOMO, false); }
CS_XLIB(softhomo) { r->d = xlib_tree_score(call, a, cls, nargs, XS_HOMO, true); }

// ---- minimum and maximum steps ----

namespace {

double xlib_total_steps(const cs_node* call, bool maximum, bool active_only) {
    // The complexes are packed afresh for the totals, which a walk over one of them forbids.
    if (inappnucs) xlib_refuse_in_complex_walk(call, "recompute the steps of the complexes");
    if (active_only)
        refresh_charcodes_active_taxa();
    else
        calc_minmax_steps();
    if (xlinks_allowed) {
        links_rebuild();
        if (inappnucs) {
            ram_unlock_search();
            active_taxa_check_guard keep;
            if (active_only) check_only_active_taxa = 1;
            pack_complexes();
        }
    }
    const bool skip_members = !maximum && have_ambaln;
    long long whole = 0;
    double real = 0;
    for (int c = nc - 1; c >= 0; --c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        if (cc.continuous) {
            real += cc.weight * (maximum ? cc.cont_max : cc.cont_min);
        } else if (xlib_is_landmark(c)) {
            real += maximum ? lm_char_max_score(c, -1) : lm_char_min_score(c, -1);
        } else {
            if (skip_members && isinnuc && isinnuc[c] >= 0) continue;
            whole += static_cast<long long>(cc.weight) * (maximum ? cc.max_steps : cc.min_steps);
        }
    }
    if (have_ambaln && inappnucs)
        for (int k = 0; k < inappnucs; ++k) whole += xnuc[k].min_steps;
    if (!num_continuous_chars && !landnc) return static_cast<double>(whole);
    return static_cast<double>(whole) + real;
}

double xlib_steps(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, bool maximum,
                  bool active_only) {
    read_int_args_from_2nd(call, a, cls, nargs);
    const int c = static_cast<int>(a[0].i);
    if (c == -1) {
        if (numvalargs) cs_fail_node(call, "too many arguments");
        xlib_record_call(call);
        return xlib_total_steps(call, maximum, active_only);
    }
    xlib_check_char(c, call);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    xlib_record_call(call);
    int landmark = -1;
    if (xlib_is_landmark(c) && numvalargs) {
        landmark = argstore[0];
        const int points = goestoland && gnumrecs && goestoland[c] >= 0 ? gnumrecs[goestoland[c]] : 0;
        if (landmark < 0 || landmark >= points)
            cs_fail_node(call, "No landmark %d in char. %d", landmark, c);
    }
    {
        active_taxa_check_guard keep;
        check_only_active_taxa = active_only;
        calc_minmax_one(c);
    }
    const char_code_rec& cc = charcodes[c];
    if (cc.continuous) return maximum ? cc.cont_max : cc.cont_min;
    if (xlib_is_landmark(c))
        return maximum ? lm_char_max_score(c, landmark) : lm_char_min_score(c, landmark);
    return maximum ? cc.max_steps : cc.min_steps;
}

}  // namespace

CS_XLIB(minsteps) { r->d = xlib_steps(call, a, cls, nargs, false, false); }
CS_XLIB(maxsteps) { r->d = xlib_steps(call, a, cls, nargs, true, false); }
CS_XLIB(minstepsact) { r->d = xlib_steps(call, a, cls, nargs, false, true); }
CS_XLIB(maxstepsact) { r->d = xlib_steps(call, a, cls, nargs, true, true); }

// ---- implied weights ----

namespace {

// Tables built for one call come from the arena's low end and go back when it returns; the
// fit table of a set-up in force stays where it was, and so do its size and the settings that
// building a table adjusts (a table built here may be longer: it is sized for a user function).
struct xlib_scratch_tables {
    char* mark;
    double* saved_fitf;
    int saved_maxh, saved_user_size;
    double saved_factor, saved_eqsteps;
    xlib_scratch_tables() { keep_current(); }
    // From here on the table in force is the one to keep.
    void keep_current() {
        mark = ram_low_mark();
        saved_fitf = fitf;
        saved_maxh = globmaxh;
        saved_user_size = userdef_fit_size;
        saved_factor = xdovodu_factor;
        saved_eqsteps = xdovodu_eqsteps;
    }
    ~xlib_scratch_tables() {
        ram_release_low(mark);
        fitf = saved_fitf;
        globmaxh = saved_maxh;
        userdef_fit_size = saved_user_size;
        xdovodu_factor = saved_factor;
        xdovodu_eqsteps = saved_eqsteps;
    }
};

// The n - 1 relative weights of a table of n entries must fit the array a script passed whole.
void xlib_check_weights_room(const cs_node* call, int n) {
    const int room = xlib_array_room(call->args[0]);
    if (room >= 0 && n - 1 > room) cs_fail_node(call, "%i values asked, but the array holds %i", n - 1, room);
}

}  // namespace

CS_XLIB(whomo) {
    (void)cls, (void)nargs;
    const int h = static_cast<int>(a[0].i);
    if (!datatag) cs_fail_node(call, "Cannot calculate cost of homoplasy without data");
    xlib_record_call(call);
    xlib_scratch_tables scratch;
    // A table from a set-up in force is read as it is; any other is built for this call.
    if (!ram_tag_holds_lock(&opttag)) build_weight_table(1);
    if (h >= globmaxh) cs_fail_node(call, "Maximum expected homoplasy is %i", globmaxh);
    if (h < 0) cs_fail_node(call, "Homoplasy cannot be negative");
    r->d = h == 0 || !fitf ? 0.0 : fitf[h] - fitf[h - 1];
}

CS_XLIB(impwtlist) {
    read_int_args_from_2nd(call, a, cls, nargs);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    xlib_record_call(call);
    auto* save = reinterpret_cast<double*>(a[0].i);
    int n = 0;
    const double* w = nullptr;
    double d = 1;
    if (!numvalargs) {
        xlib_scratch_tables scratch;
        n = build_weight_table(1);
        if (!datatag) {
            n = 0;
        } else {
            w = fitf;
            d = w[1] - w[0];
            if (cs_null_address(save) && n > 1) cs_fail_node(call, "NULL pointer dereference");
            xlib_check_weights_room(call, n);
            for (int i = 0; i + 1 < n; ++i) save[i] = (w[i + 1] - w[i]) / d;
        }
        xlib_set_listsize(n);
        r->i = n;
        return;
    }
    const int c = argstore[0];
    if (!datatag) {
        xlib_set_listsize(0);
        r->i = 0;
        return;
    }
    {
        // A table built while a set-up holds would stay above its lock: take it back.
        const bool held = ram_tag_holds_lock(&opttag);
        xlib_scratch_tables first;
        build_weight_table(1);
        if (!held) first.keep_current();
    }
    prepare_optimization();
    xlib_check_char(c, call);
    xlib_scratch_tables scratch;
    const char_code_rec& cc = charcodes[c];
    n = cc.continuous ? static_cast<int>(cc.cont_max) : cc.max_steps;
    const bool fixed = xdovodu_fixwt_user && xdovodu_fixwt_user[c];
    if (!multik_is_on || !xdovodu_stat) {
        n = build_weight_table(1);
        w = fitf;
    } else if (fixed) {
        double* t = ram_low_array_zero<double>(static_cast<uint64_t>(n > 0 ? n : 1));
        for (int i = 0; i < n; ++i) t[i] = i * xdovodu_factor;
        w = t;
    } else {
        double* own = nullptr;
        int entries;
        {
            int32_t* sets = xdovodu_isinset_true;
            int32_t was = sets ? sets[c] : -1;
            if (sets) sets[c] = -1;
            struct put_back {
                int32_t* sets;
                int c;
                int32_t was;
                ~put_back() {
                    if (sets) sets[c] = was;
                }
            } back{sets, c, was};
            entries = char_fit_tables(&own, c, nullptr);
        }
        if (!own) {
            // An inactive character has no table of its own: the general one serves.
            n = build_weight_table(1);
            w = fitf;
        } else {
            // Never past the table's end, whatever the character's maximum says.
            if (n > entries) n = entries;
            w = own;
        }
    }
    if (n > 1) {
        d = w[1] - w[0];
        if (xdovodu_stat && dovodu && fixed && fitf) d = fitf[1] - fitf[0];
        if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
        xlib_check_weights_room(call, n);
        for (int i = 0; i + 1 < n; ++i) save[i] = (w[i + 1] - w[i]) / d;
    }
    xlib_set_listsize(n);
    r->i = n;
}

}  // namespace zem
