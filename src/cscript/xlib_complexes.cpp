// The script library's questions about complexes of linked characters (nuclei): their size,
// members, recoded states and costs, the combinations a terminal may have, the complex of a
// character, the character one of ambiguous homology is aligned to, and the steps of a member
// while iternucrecs() walks a complex. They read the complexes' tables only; nothing prints.
#include "cscript/xlib_data.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include <cstdio>

namespace zem {

namespace {


// "Need dataset!", then the complexes brought up to date: the links only (the membership), or
// the whole preparation of an optimization (the recoding, costs and terminal sets).
void xlib_nuc_prepare(const cs_node* call, bool recoding) {
    if (!datatag) cs_fail_node(call, "Need dataset!");
    xlib_record_call(call);
    if (recoding)
        prepare_optimization();
    else
        links_rebuild();
}

// "Wrong nucleus number" for a complex at or above the count; a negative one is refused with
// the same words where the function has no message of its own, before any table is read.
void xlib_nuc_check(int n, const cs_node* call) {
    if (n >= inappnucs || n < 0) cs_fail_node(call, "Wrong nucleus number");
}

}  // namespace

CS_XLIB(nucsize) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0);
    xlib_nuc_prepare(call, false);
    if (n >= inappnucs) cs_fail_node(call, "Wrong nucleus number");
    if (n < 0) cs_fail_node(call, "Argument to nucsize() must be >= 0");
    r->i = xnuc[n].num_members;
}

CS_XLIB(nucmember) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0), m = xlib_int(a, 1);
    xlib_nuc_prepare(call, false);
    if (n >= inappnucs) cs_fail_node(call, "Wrong nucleus number");
    if (n < 0 || m < 0) cs_fail_node(call, "Both arguments to nucmember() must be >= 0");
    if (m >= xnuc[n].num_members) cs_fail_node(call, "Nucleus does not have that many characters");
    r->i = xnuc[n].member_list[m];
}

CS_XLIB(nucmaxstate) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0);
    xlib_nuc_prepare(call, true);
    xlib_nuc_check(n, call);
    r->i = xnuc[n].num_states - 1;
}

CS_XLIB(nuccost) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0), from = xlib_int(a, 1), to = xlib_int(a, 2);
    xlib_nuc_prepare(call, true);
    xlib_nuc_check(n, call);
    if (from < 0 || to < 0) cs_fail_node(call, "Cannot do negative morphotypes!");
    if (from >= xnuc[n].num_states || to >= xnuc[n].num_states)
        cs_fail_node(call, "Nucleus doesn't have that many states");
    r->i = xnuc[n].cost_rows[from][to];
}

CS_XLIB(nuchascomb) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0), t = xlib_int(a, 1), s = xlib_int(a, 2);
    xlib_nuc_prepare(call, true);
    xlib_nuc_check(n, call);
    if (t < 0 || t >= nt) cs_fail_node(call, "Wrong taxon number");
    if (s < 0) cs_fail_node(call, "Combination is negative");
    r->i = taxon_has_nuc_state(n, t, s);
}

CS_XLIB(nuctostate) {
    (void)cls, (void)nargs;
    const int n = xlib_int(a, 0), m = xlib_int(a, 1), s = xlib_int(a, 2);
    xlib_nuc_prepare(call, true);
    if (n >= inappnucs) cs_fail_node(call, "Wrong nucleus number");
    if (n < 0 || m < 0) cs_fail_node(call, "Both arguments to nuctostate() must be >= 0");
    if (m >= xnuc[n].num_members) cs_fail_node(call, "Nucleus does not have that many characters");
    if (s < 0 || s >= xnuc[n].num_states) cs_fail_node(call, "No such state in nucleus");
    // The decoding "iternucrecs" writes for every node: -1 for an inapplicable member.
    r->i = complex_members.state(n, s, m);
}

CS_XLIB(nucmemsteps) {
    (void)cls, (void)nargs;
    const int m = xlib_int(a, 0);
    const int k = iterating_nuc_recs;
    if (k < 0 || k >= inappnucs)
        cs_fail_node(call, "\nFunction nucmemsteps() can only be run\nfrom function(s) called by "
                           "iternucrecs()");
    if (m < 0) cs_fail_node(call, "Member must be positive");
    if (m >= xnuc[k].num_members) cs_fail_node(call, "Nucleus does not have that many members");
    xlib_record_call(call);
    r->i = static_cast<int>(nucmemsteps_value(m));
}

CS_XLIB(isinnuc) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    xlib_record_call(call);
    links_rebuild();
    r->i = inappnucs > 0 && isinnuc ? isinnuc[c] : -1;
}

CS_XLIB(charalnto) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0), s = xlib_int(a, 1);
    xlib_record_call(call);
    if (c >= nc || c < 0) cs_fail_node(call, "No character %i", c);
    prepare_optimization();
    r->i = ambaln_aligned_to(c, s);
}

}  // namespace zem
