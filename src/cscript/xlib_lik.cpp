// The script library's likelihoods of stored trees: the single-rate nucleotide model and the
// Mk model with its simplified forms, under the "lset" settings in force. The handlers check the
// tree and hand it to the model's routine; the routines' refusals end the script at the call.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "likelihood/jc_lik.h"
#include "likelihood/mk_lik.h"

namespace zem {

namespace {

// A tree argument checked, the call recorded for the routine's own refusals.
int xlik_tree(cs_node* call, const cs_value* a) {
    const int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    xlib_record_call(call);
    return t;
}

double xlik_by(cs_node* call, const cs_value* a, double (*calc)(int)) {
    return calc(xlik_tree(call, a));
}

}  // namespace

CS_XLIB(lik) {
    (void)cls, (void)nargs;
    const int t = xlik_tree(call, a);
    // lik_fn reads its character list from the input: an empty one, all characters.
    cs_value list[1];
    list[0].i = reinterpret_cast<int64_t>("];");
    xlib_option_input input(call, list, 0);
    r->d = lik_fn(t);
}

CS_XLIB(mklik) {
    (void)cls, (void)nargs;
    r->d = xlik_by(call, a, calc_mklik);
}

CS_XLIB(implik) {
    (void)cls, (void)nargs;
    r->d = xlik_by(call, a, calc_implik);
}

CS_XLIB(simplik) {
    (void)cls, (void)nargs;
    r->d = xlik_by(call, a, calc_simplik);
}

CS_XLIB(mplik) {
    (void)cls, (void)nargs;
    r->d = xlik_by(call, a, calc_mplik);
}

CS_XLIB(smplik) {
    (void)cls, (void)nargs;
    r->d = xlik_by(call, a, calc_smplik);
}

// The lengths, when given, hold one double per node of tree T (the root's unused); a negative
// length is optimised. Without them the lengths come from the tags of the tag tree.
CS_XLIB(fixlik) {
    (void)cls, (void)nargs;
    const int t = xlik_tree(call, a);
    r->d = calc_fixlik(t, -1, reinterpret_cast<const double*>(a[1].i));
}

}  // namespace zem
