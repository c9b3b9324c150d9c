// The script library's landmark functions: whether a character is a landmark configuration, its
// dimensions and points, the grid cell of a point, a point's position at a node after the last
// landmark optimization, the factor, largest distance and user weight of a point, and the
// landmark score of a tree, a configuration or one point. Every lookup of a point goes through
// the character's configuration, and no point number outside it is read.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "weights/weights.h"

namespace zem {

namespace {


void xlm_require_landmarks(const cs_node* call) {
    if (!datatag || landnc < 1) cs_fail_node(call, "No landmarks were read!");
}

// The configuration of c, or -1.
int xlm_conf(int c) { return landnc && goestoland ? goestoland[c] : -1; }

// The configuration of character c (checked), refusing a character without one.
int xlm_point_conf(const cs_node* call, int c) {
    const int conf = xlm_conf(c);
    if (conf < 0) cs_fail_node(call, "Char. %i is one-dimensional", c);
    return conf;
}

void xlm_check_point(const cs_node* call, int c, int conf, int l) {
    if (l < 0 || l >= gnumrecs[conf])
        cs_fail_node(call, "Char. %i has only %i landmark points", c, gnumrecs[conf]);
}

const land_point_rec& xlm_record(int conf, int l) { return landlist[landstartpoint[conf] + l]; }

// The optimization data first (the cell sizes and positions live in its point records), then
// character C and its point L. Without data there is nothing to prepare.
void xlm_prepare(cs_node* call) {
    xlib_check_data(call);
    xlib_record_call(call);
    prepare_optimization();
}

const land_point_rec& xlm_prepared_point(cs_node* call, int c, int l) {
    xlm_prepare(call);
    xlib_check_char(c, call);
    const int conf = xlm_point_conf(call, c);
    xlm_check_point(call, c, conf, l);
    return xlm_record(conf, l);
}

int xlm_axis_index(char axis) { return axis == 'x' ? 0 : axis == 'y' ? 1 : 2; }

double xlm_cell_size(cs_node* call, const cs_value* a, char axis) {
    const land_point_rec& p = xlm_prepared_point(call, xlib_int(a, 0), xlib_int(a, 1));
    const double span = axis == 'x' ? p.xmax - p.xmin : axis == 'y' ? p.ymax - p.ymin
                                                                     : p.zmax - p.zmin;
    return span / divcells;
}

double xlm_coord(cs_node* call, const cs_value* a, char axis) {
    const int c = xlib_int(a, 0), l = xlib_int(a, 1), t = xlib_int(a, 2), n = xlib_int(a, 3);
    xlm_prepare(call);
    xlib_check_char(c, call);
    const int conf = xlm_point_conf(call, c);
    if (l < 0 || l >= gnumrecs[conf]) cs_fail_node(call, "Only %d in char %d", gnumrecs[conf], c);
    xlib_check_node(t, n, call);
    const land_point_rec& p = xlm_record(conf, l);
    if (!p.pos) return LM_MISSING;
    return p.pos[n][xlm_axis_index(axis)];
}

// lmfactor, lmmaxdist and lmwt: checks, then the point's value from the routine.
double xlm_point_value(cs_node* call, const cs_value* a, bool data_first,
                       double (*value)(int, int)) {
    const int c = xlib_int(a, 0), l = xlib_int(a, 1);
    if (data_first) {
        xlm_require_landmarks(call);
        xlib_check_char(c, call);
    } else {
        xlib_check_char(c, call);
        xlm_require_landmarks(call);
    }
    const int conf = xlm_point_conf(call, c);
    xlm_check_point(call, c, conf, l);
    xlib_record_call(call);
    return value(conf, l);
}

}  // namespace

CS_XLIB(islmark) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    r->i = xlm_conf(c) >= 0;
}

CS_XLIB(lmdims) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    r->d = lm_char_dims(c);
}

CS_XLIB(lmnpoints) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlm_require_landmarks(call);
    xlib_check_char(c, call);
    const int conf = xlm_conf(c);
    r->d = conf < 0 ? 0 : gnumrecs[conf] - 1;
}

CS_XLIB(lmxcell) {
    (void)cls, (void)nargs;
    r->d = xlm_cell_size(call, a, 'x');
}
CS_XLIB(lmycell) {
    (void)cls, (void)nargs;
    r->d = xlm_cell_size(call, a, 'y');
}
CS_XLIB(lmzcell) {
    (void)cls, (void)nargs;
    r->d = xlm_cell_size(call, a, 'z');
}

CS_XLIB(lmxcoord) {
    (void)cls, (void)nargs;
    r->d = xlm_coord(call, a, 'x');
}
CS_XLIB(lmycoord) {
    (void)cls, (void)nargs;
    r->d = xlm_coord(call, a, 'y');
}
CS_XLIB(lmzcoord) {
    (void)cls, (void)nargs;
    r->d = xlm_coord(call, a, 'z');
}

CS_XLIB(lmfactor) {
    (void)cls, (void)nargs;
    r->d = xlm_point_value(call, a, false, lm_point_factor);
}

CS_XLIB(lmmaxdist) {
    (void)cls, (void)nargs;
    r->d = xlm_point_value(call, a, true, lm_point_maxdist);
}

CS_XLIB(lmwt) {
    (void)cls, (void)nargs;
    r->d = xlm_point_value(call, a, true, lm_point_weight);
}

CS_XLIB(lmscore) {
    xlm_require_landmarks(call);
    read_int_args_from_2nd(call, a, cls, nargs);
    if (numvalargs > 2) cs_fail_node(call, "too many arguments");
    const int t = xlib_int(a, 0);
    xlib_check_tree(t, call);
    if (!numvalargs) {
        xlib_record_call(call);
        r->d = lm_tree_score(t);
        return;
    }
    const int c = argstore[0];
    xlib_check_char(c, call);
    if (dovodu && xdovodu_stat && xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0)
        cs_fail_node(call,
                     "Cannot calculate score for character %d individually --it's part of a "
                     "weight-set %d\nBut note: you can stilll take the score value from a "
                     "standard\n          table with \"maketable\" and \"lmark lscore\"!",
                     c, xdovodu_isinset_user[c]);
    const int conf = xlm_point_conf(call, c);
    int first = 0, end = 2000000000;
    if (numvalargs == 2) {
        first = argstore[1];
        xlm_check_point(call, c, conf, first);
        end = first + 1;
    }
    xlib_record_call(call);
    r->d = lm_tree_score_range(t, conf, first, end);
}

}  // namespace zem
