// The script library's questions about characters, taxa and blocks: settings of characters,
// state differences, edit costs, continuous intervals at nodes, transformation counts and
// block membership. They read and compute only; nothing here prints.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "data/blocks.h"
#include "data/complex_work.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "data/costs.h"
#include "data/seqcosts.h"
#include "data/taxa.h"
#include "display/transformation_counts.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "macro/iterators/recs_state.h"
#include "macro/named/numeric_helpers.h"
#include "taxonomy/taxonomy.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>

namespace zem {

// Callers index charcodes[c] straight after this check, so it has to come before any such read.
// The data check goes first because nc is a usable limit only once data are there; valid numbers
// are 0 to nc-1.
void xlib_check_char(int c, const cs_node* call) {
    xlib_check_data(call);
    if (c < 0 || c >= nc) cs_fail_node(call, "wrong character number (expected %i-%i)", 0, nc - 1);
}

// A negative iterating_nuc_recs means that no walk over complex reconstructions is under way; zero
// already counts as one.
bool xlib_complex_walk_on() { return iterating_nuc_recs >= 0; }

// The text in what completes the sentence "you cannot ...", so callers pass a verb phrase.
void xlib_refuse_in_complex_walk(const cs_node* call, const char* what) {
    if (xlib_complex_walk_on())
        cs_fail_node(call, "When iterating complex reconstructions, you cannot %s", what);
}

// During a complex walk the lock on opttag is left in place, since the walk goes on after the call
// that asked for the release. Without a walk it is dropped only if held, so calling this when
// nothing is locked does nothing.
void xlib_release_optimization() {
    if (!xlib_complex_walk_on() && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
}

// Makes a script's text the current input for as long as the object lives. The output switch is
// saved before anything else, and pushed is set last, so the destructor pops a source only if one
// was really pushed.
xlib_option_input::xlib_option_input(cs_node* call, const cs_value* a, int index)
    : was_silent(silent) {
    const char* text = reinterpret_cast<const char*>(a[index].i);
    if (cs_null_address(text)) cs_fail_node(call, "NULL pointer dereference");
    // Must come before the push, which takes ParseStateWas as the position to report errors in the
    // text under.
    xlib_record_call(call);
    push_script_commands(text, ParseStateWas);
    pushed = true;
}
// Runs on a normal return and when an error unwinds the caller, so the caller's input and output
// switch come back either way.
xlib_option_input::~xlib_option_input() {
    if (pushed) pop_script_input();
    silent = was_silent;
}

namespace {

// Whether taxon t has an entry for character c (as the macro language's "nummissing" and
// "taxinblock" judge it).
bool xlib_scored(int t, int c) { return taxon_has_data(t, c); }

// The table has four entries per character and the first one tells whether a scale is set:
// character 3 is judged by entry 12. The limit is tested before the read because the table may
// cover fewer characters than nc.
bool xlib_rescaled(int c) {
    return cont_scale_back && c < cont_scale_back_chars && cont_scale_back[4 * c] != 0;
}

}  // namespace

// ---- characters ----

CS_XLIB(charsingp) {
    (void)call, (void)cls, (void)nargs;
    // Only the low five bits of the group number count, which keeps the shift within 0-31: group
    // 33 is read as group 1.
    const uint32_t bit = static_cast<uint32_t>(xlib_int(a, 0)) & 31u;
    int n = 0;
    // Without data, or without any character groups, the answer is 0 and not an error.
    if (datatag && chargroup)
        for (int c = 0; c < nc; ++c) n += (chargroup[c] >> bit) & 1u;
    r->i = n;
}

CS_XLIB(iscateg) {
    (void)call, (void)cls, (void)nargs;
    r->i = taxonomy_is_category(xlib_int(a, 0));
}

CS_XLIB(isactax) {
    (void)cls, (void)nargs;
    const int t = xlib_int(a, 0);
    xlib_check_taxon(t, call);
    r->i = taxact[t] != 0;
}

CS_XLIB(nstates) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    // Counts the bits set, not the highest state: with states 0, 1 and 3 present the mask is
    // binary 1011 and the answer is 3.
    r->i = std::popcount(charcodes[c].states_present);
}

CS_XLIB(isact) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    r->i = charcodes[c].active != 0;
}

CS_XLIB(isadd) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    // The step-matrix setting wins: a sankoff character is reported as not additive even when its
    // additive flag is on.
    r->i = charcodes[c].sankoff ? 0 : charcodes[c].additive != 0;
}

CS_XLIB(iscont) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    r->i = charcodes[c].continuous != 0;
}

CS_XLIB(issank) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    const char_code_rec& cc = charcodes[c];
    // Gives 0 without a step-matrix, 1 for a symmetric one, 2 for an asymmetric one and 3 for an
    // asymmetric one with the ancestral flag. That flag is not looked at when the matrix is
    // symmetric.
    r->i = !cc.sankoff ? 0 : !cc.asymmetric ? 1 : cc.ancestral ? 3 : 2;
}

CS_XLIB(weight) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    r->i = static_cast<int>(charcodes[c].weight);
}

namespace {

// Serves both maxstate and Maxstate. For a discrete character with num_states 4, Maxstate gives 4
// and maxstate gives 3. Continuous characters keep num_states in thousandths, so 2500 becomes 2.5,
// the same for both functions.
double xlib_state_count(cs_node* call, const cs_value* a, bool count) {
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    xlib_record_call(call);
    // The mark has to be set before calc_minmax_steps, and num_states read after it, so that the
    // answer comes from a pass that found this character stale.
    charcodes[c].stale = 1;
    calc_minmax_steps();
    const char_code_rec& cc = charcodes[c];
    if (cc.continuous) return cc.num_states / 1000.0;
    return count ? static_cast<double>(cc.num_states) : static_cast<double>(cc.num_states) - 1;
}

}  // namespace

CS_XLIB(maxstate) {
    (void)cls, (void)nargs;
    r->d = xlib_state_count(call, a, false);
}

CS_XLIB(Maxstate) {
    (void)cls, (void)nargs;
    r->d = xlib_state_count(call, a, true);
}

CS_XLIB(nummissing) {
    (void)cls, (void)nargs;
    const int t = xlib_int(a, 0);
    xlib_check_taxon(t, call);
    int n = 0;
    // Inactive characters are passed over, so the result changes with the activity settings as
    // well as with the data.
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && !xlib_scored(t, c)) ++n;
    r->i = n;
}

CS_XLIB(isinfo) {
    read_int_args_from_2nd(call, a, cls, nargs);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    const int c = xlib_int(a, 0);
    xlib_check_char(c, call);
    const bool active_only = numvalargs && argstore[0] == 1;
    // The cast turns a negative number into a huge one, so this one test refuses everything but 0
    // and 1.
    if (numvalargs && static_cast<unsigned>(argstore[0]) > 1)
        cs_fail_node(call, "Optional second parameter must be 0 or 1");
    xlib_record_call(call);
    // Declared before the switch is changed, so that the change stays within the guard's scope,
    // also when calc_minmax_one fails.
    active_taxa_check_guard keep;
    check_only_active_taxa = active_only;
    calc_minmax_one(c);
    r->i = charcodes[c].variable != 0;
}

CS_XLIB(cost) {
    (void)cls, (void)nargs;
    const int c = xlib_int(a, 0), s1 = xlib_int(a, 1), s2 = xlib_int(a, 2);
    xlib_check_char(c, call);
    if (s1 < 0 || s2 < 0) cs_fail_node(call, "states cannot be negative");
    const char_code_rec& cc = charcodes[c];
    const int count = static_cast<int>(cc.num_states);
    if (s1 >= count || s2 >= count) cs_fail_node(call, "Max. state for character %i is %i", c, count - 1);
    // The order of the cases matters: equal states cost 0 before any matrix is read. A matrix row
    // is maxstate entries long whatever the character's own count, so 1 to 2 reads entry maxstate
    // + 2 and 2 to 1 reads entry 2 * maxstate + 1, which may differ. Additive characters cost the
    // difference, 3 from 1 to 4; the others cost 1.
    if (s1 == s2)
        r->d = 0;
    else if (cc.sankoff && cc.costs)
        r->d = cc.costs[s1 * maxstate + s2];
    else if (!cc.additive || cc.sankoff)
        r->d = 1;
    else
        r->d = s1 > s2 ? s1 - s2 : s2 - s1;
}

CS_XLIB(statediff) {
    read_int_args_from_3rd(call, a, cls, nargs);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    const int s1 = xlib_int(a, 0), s2 = xlib_int(a, 1);
    // The sets travel as signed numbers, so one with the top bit on reads as negative and is
    // refused along with the empty set.
    if (s1 < 1 || s2 < 1)
        cs_fail_node(call, "state-sets must be greater than 0 (i.e. non-empty sets)");
    if (numvalargs && static_cast<unsigned>(argstore[0]) > 1)
        cs_fail_node(call, "expected 0 (=nonadditive) or 1 (=additive comparison)");
    // Without the third argument the comparison is nonadditive.
    const bool additive = numvalargs && argstore[0] == 1;
    r->i = state_set_distance(static_cast<uint32_t>(s1), static_cast<uint32_t>(s2), additive);
}

CS_XLIB(editcost) {
    xlib_check_data(call);
    read_int_args_from_3rd(call, a, cls, nargs);
    if (numvalargs > 4) cs_fail_node(call, "too many arguments");
    const int t1 = xlib_int(a, 0), t2 = xlib_int(a, 1);
    int costs[4] = {1, 1, 1, 0};  // substitution, gap opening, gap extension, gaps only
    // The arguments given replace the defaults from the left: 2, 5 yields 2, 5, 1, 0.
    for (int i = 0; i < numvalargs; ++i) costs[i] = argstore[i];
    if (t1 < 0 || t1 >= nt) cs_fail_node(call, "wrong taxon number (expected %i-%i)", 0, nt - 1);
    if (t2 < 0 || t2 >= nt) cs_fail_node(call, "wrong taxon number (expected %i-%i)", 0, nt - 1);
    xlib_record_call(call);
    // sequence_edit_cost takes the gaps-only setting first, so the script's order 2, 5, 1, 0 is
    // passed as 0, 2, 5, 1.
    r->d = static_cast<double>(sequence_edit_cost(t1, t2, costs[3], costs[0], costs[1], costs[2]));
}

// ---- continuous intervals ----

namespace {

// contmins, contmaxs, contmin and contmax: the interval of C at N, as stored or in the original
// scale; an internal node is optimized on tree T for C alone first.
double xlib_cont_value(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, bool maximum,
                       bool original_scale) {
    int args[15];
    const int k = xlib_gather_ints(call, a, cls, nargs, 0, args);
    if (k > 3) cs_fail_node(call, "too many arguments");
    const int c = args[0], n = args[1];
    xlib_record_call(call);
    // With a tree, N may be any node of it; without one only terminals are accepted, so args[2] is
    // set whenever an internal node reaches the optimization below.
    if (k == 3) {
        xlib_check_node(args[2], n, call);
    } else {
        xlib_check_data(call);
        if (n < 0 || n >= nt) cs_fail_node(call, "wrong taxon number (expected %i-%i)", 0, nt - 1);
    }
    xlib_check_char(c, call);
    if (!charcodes[c].continuous) return -1;
    if (n >= nt) {
        prepare_optimization();
        // The destructor frees the optimization also when optimize_tree fails. As locals go in
        // reverse order, the activity guard declared below ends before this release.
        struct release_optimization {
            ~release_optimization() { xlib_release_optimization(); }
        } release;
        xlib_activity_guard only(c);
        optimize_tree(xlib_plain_tree(args[2]));
    }
    // The cell packs the interval in thousandths, maximum in the high 16 bits and minimum in the
    // low: 0x07D003E8 is 1.0 to 2.0.
    const uint32_t cell = cell_at(n, c);
    // The mask ignores bit 16, so a high half of 0xFFFE or 0xFFFF over a low half of 0 gives
    // MISSING. contmaxs skips this test and returns the plain number.
    if (maximum && original_scale && (cell & ~0x10000u) == 0xFFFE0000u)
        return static_cast<double>(MISSING);
    const double v = (maximum ? cell >> 16 : cell & 0xFFFFu) / 1000.0;
    if (!original_scale || !xlib_rescaled(c)) return v;
    // The conversion takes thousandths, hence the factor that undoes the division above.
    return cont_scale_back_value(c, v * 1000);
}

}  // namespace

CS_XLIB(contmins) { r->d = xlib_cont_value(call, a, cls, nargs, false, false); }
CS_XLIB(contmaxs) { r->d = xlib_cont_value(call, a, cls, nargs, true, false); }
CS_XLIB(contmin) { r->d = xlib_cont_value(call, a, cls, nargs, false, true); }
CS_XLIB(contmax) { r->d = xlib_cont_value(call, a, cls, nargs, true, true); }

CS_XLIB(contscale) {
    (void)nargs;
    const int c = xlib_int(a, 0);
    // The class tells which member of the value is filled: a script may pass 2 or 2.0, and reading
    // the wrong member would give a meaningless number.
    const double v = cls[1] == ClsD ? a[1].d : static_cast<double>(a[1].i);
    xlib_check_char(c, call);
    if (!charcodes[c].continuous)
        r->d = -1;
    else
        r->d = xlib_rescaled(c) ? cont_scale_back_value(c, v * 1000) : v;
}

// ---- transformation counts ----

namespace {

// The return value is computed while the option text is still the current input; the text is
// popped only afterwards. The sign picks the direction, '+' for the maximum and '-' for the
// minimum.
int xlib_transformations(cs_node* call, const cs_value* a, int direction) {
    xlib_option_input input(call, a, 0);
    return change_counts(direction);
}

}  // namespace

CS_XLIB(maxtrans) {
    (void)cls, (void)nargs;
    r->i = xlib_transformations(call, a, '+');
}

CS_XLIB(mintrans) {
    (void)cls, (void)nargs;
    r->i = xlib_transformations(call, a, '-');
}

// ---- blocks ----

CS_XLIB(taxinblock) {
    (void)cls, (void)nargs;
    const int t = xlib_int(a, 0), b = xlib_int(a, 1);
    xlib_check_taxon(t, call);
    if (b > nblocks || b < 1) cs_fail_node(call, "Only %i blocks (1-%i) defined", nblocks, nblocks);
    const int first = first_character_of_block(b), last = last_character_of_block(b);
    r->i = 0;
    // Stops at the first character with an entry, so one scored character is enough; the limit nc
    // keeps the scan inside the matrix.
    for (int c = first; c <= last && c < nc; ++c)
        if (xlib_scored(t, c)) {
            r->i = 1;
            return;
        }
}

CS_XLIB(blockstart) {
    (void)cls, (void)nargs;
    const int b = xlib_int(a, 0);
    xlib_check_data(call);
    // Any number up to 1, zero and negatives included, gives character 0 without asking for the
    // block's limits.
    r->i = b <= 1 ? 0 : first_character_of_block(b);
}

CS_XLIB(blockend) {
    (void)cls, (void)nargs;
    const int b = xlib_int(a, 0);
    xlib_check_data(call);
    // The last block is taken to run to the end of the matrix.
    r->i = b == nblocks ? nc - 1 : last_character_of_block(b);
}

CS_XLIB(blocklist) {
    (void)cls, (void)nargs;
    auto* save = reinterpret_cast<int32_t*>(a[0].i);
    const int t = xlib_int(a, 1);
    xlib_record_call(call);
    check_taxon_number(t);
    int last = -1;
    if (nc >= 1) {
        if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
        uint32_t written = 0;
        for (int c = 0; c < nc; ++c) {
            // A block is written when it differs from the one written last, so scored characters
            // in blocks 1, 1, 2, 3 save 1, 2, 3. Since written begins at 0, leading characters of
            // block 0 add nothing.
            if (!xlib_scored(t, c) || charcodes[c].block == written) continue;
            written = charcodes[c].block;
            save[++last] = static_cast<int32_t>(written);
        }
    }
    // The list size and the result are the last index filled, not a count: three blocks give 2,
    // and none gives -1.
    xlib_set_listsize(last);
    r->i = last;
}

}  // namespace zem
