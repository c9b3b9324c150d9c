// The six likelihood calculators of discrete characters ("implik", "simplik", "mklik", "mplik",
// "smplik", "fixlik"): the preparation they share, the search of "mplik", the closed form of
// "smplik", and the tables they print with "report" on.
#include "consensus/group_compat.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

namespace {

// The values index lik_calc_name and the rows of titles in lik_report, so a new kind, or a change
// of order, has to be made in the three places together.
enum lik_calc_kind { LIK_IMPLIK, LIK_SIMPLIK, LIK_MKLIK, LIK_MPLIK, LIK_SMPLIK, LIK_FIXLIK };

const char* const lik_calc_name[] = {"implik", "simplik", "mklik", "mplik", "smplik", "fixlik"};

// The arena the calculation takes, given back however it ends.
struct lik_work_area {
    // Taken on construction, so each calculator declares its area before it allocates buffers;
    // whatever is taken from the arena after that goes back at the end of the scope, also when the
    // scope is left early.
    char* mark;
    lik_work_area() : mark(ram_low_mark()) {}
    ~lik_work_area() {
        // The globals below point into the arena just given back and are cleared with it. dnis,
        // upis, sdnis and supis may be aliases of the other four (mk_setup_tree makes them so),
        // hence both groups.
        ram_release_low(mark);
        blen = nullptr;
        dnp = upp = sdnp = supp = nullptr;
        dnis = upis = sdnis = supis = nullptr;
        probuf = nullptr;
        sbuf = nullptr;
    }
    // A copy would release the same mark a second time.
    lik_work_area(const lik_work_area&) = delete;
    lik_work_area& operator=(const lik_work_area&) = delete;
};

// Stops "simplik" and "smplik" where character dependences or empirical frequencies are in force.
// lik_prepare calls it first, before packing or layout is touched.
void lik_refuse_simplified(lik_calc_kind kind) {
    const char* name = lik_calc_name[kind];
    if (inappnucs > 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Sorry, \"%s\" option cannot be used together with\ncharacter dependences "
                      "(\"xlinks\" command)",
                      name);
        error_exit(aprinbuf);
    }
    if (use_empifreq) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Sorry, \"%s\" option cannot be used together with\nempirical character "
                      "state frequencies",
                      name);
        error_exit(aprinbuf);
    }
}

// The additive and continuous/landmark tests of "simplik", "mplik" and "smplik".
void lik_refuse_char_types(lik_calc_kind kind) {
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        // "simplik" may pass over a character of zero weight because lik_per_character skips it as
        // well; the other two kinds test each active character whatever its weight.
        if (kind == LIK_SIMPLIK && !cc.weight) continue;
        bool discrete = !cc.continuous && cc.type != 16;
        if (discrete && cc.additive && cc.num_states > 1) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          kind == LIK_SIMPLIK
                              ? "Can't do imp-lik for additive characters (char. %i)"
                              : "Can't do mplik for additive characters (char. %i)",
                          c);
            error_exit(aprinbuf);
        }
        if (!discrete && kind != LIK_SIMPLIK)
            error_exit("Can't do mplik for continuous/landmark chars.");
    }
}

int lik_count_discrete() {
    int n = 0;
    for (int c = 0; c < nc; ++c)
        if (lik_char_computed(c)) ++n;
    return n;
}

// The preparation every calculator shares, up to the work area.
void lik_prepare(lik_calc_kind kind, int tree) {
    // Each calculator runs this before its lik_work_area is declared, so nothing taken here falls
    // under that area's mark. The argument to lik_common_space is false for "mplik" and "smplik":
    // they count the states of each active weighted character, and lik_refuse_char_types then
    // turns away the continuous and landmark ones.
    if (kind == LIK_SIMPLIK || kind == LIK_SMPLIK) lik_refuse_simplified(kind);
    check_lik_char_types();
    prepare_lik_packing(1);
    xlik_require_tables();
    lik_size_char_values();
    lik_common_space(kind != LIK_MPLIK && kind != LIK_SMPLIK);
    (void)tree;
}

// The complete-tree test and the working tree of the single-length calculators.
void lik_bind_complete(lik_calc_kind kind, int tree) {
    const int32_t* anc = mem_tree[tree];
    // The top bit of anc[nt] is masked off to leave the node count, which must equal nodz: a tree
    // that lacks a terminal or has a polytomy has fewer nodes.
    if ((anc[nt] & 0x7FFFFFFF) != nodz)
        error_exit(kind == LIK_IMPLIK || kind == LIK_SIMPLIK
                       ? "Only binary, complete trees can be processed with imp-lik"
                       : "Only binary, complete trees can be processed with mplik");
    tbas = nodz;
    // brali serves here only as the scratch stack that lik_bind_tree wants; mk_setup_tree lends
    // storlen for the same purpose.
    lik_bind_tree(anc, tree, lanx, lik_lef, lik_rig, lik_sis, lik_pre, &lik_npre, brali);
    innods = nodz - nt;
    // the terminals of complexes start raised as those of independent characters
    lik_constadd = nt > 40 ? 0.2 * nt : 0;
}

// Needs gtotsmax from lik_common_space, and an open lik_work_area to give the buffers back. A
// gtotsmax of 0, where no character counted, still gets rows of one state.
void lik_single_buffers() {
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    lik_alloc_tree_arrays();
    sbuf = ram_low_array_zero<uint64_t>(static_cast<uint64_t>(nodz));
    probuf = ram_rows_of<double>(nodz, g, true);
    probuf_scale = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    if (!use_empifreq) {
        mkef_lptrx = ram_rows_of<double>(g, g, true);
        mkef_rptrx = ram_rows_of<double>(g, g, true);
    }
    if (xlik_available()) xlik_alloc_work();
}

// The text may sit in a static buffer that the next call overwrites, so it has to be used at once,
// as lik_report does by appending it to the title.
const char* lik_space_text() {
    static char text[64];
    if (!global_morphospace) return " (individual morphospaces)";
    if (global_morphospace >= 2)
        std::snprintf(text, sizeof text, " (global morphospace, %i)", global_morphospace);
    else
        std::snprintf(text, sizeof text, " (global morphospace)");
    return text;
}

// The table of a calculation: per character, or per node of the tree for lengths.
void lik_report(lik_calc_kind kind, int tree, double total, bool lengths) {
    if (!report_status) return;
    char* mark = ram_low_mark();
    static const char* const titles[][2] = {
        {"LogLik Values (tree %i), total %.6f, all paths", "Branch lengths (tree %i), all paths"},
        {"LogLik Values (tree %i), total %.6f, single path",
         "Branch lengths (tree %i), single path"},
        {"LogLik Values (tree %i), total %.6f, Mk model", "Branch lengths (tree %i), Mk model"},
        {"LogLik Values (tree %i), total %.6f (all paths, single branch length)", nullptr},
        {"LogLik Values (tree %i), total %.6f (single path, single branch length)", nullptr},
        {"LogLik Values (tree %i), total %.6f, fixed branch lengths",
         "Branch lengths (tree %i), from tree-tags"},
    };
    // "mplik" and "smplik" have no title for lengths, so they show likelihoods even with
    // L_display_brlen set. The two forms take different arguments: a title for lengths has no
    // place for the total.
    bool shown_lengths = L_display_brlen && titles[kind][1];
    const char* form = titles[kind][shown_lengths ? 1 : 0];
    if (shown_lengths)
        std::snprintf(tabletitle, sizeof tabletitle, form, tree);
    else
        std::snprintf(tabletitle, sizeof tabletitle, form, tree, total);
    if (kind != LIK_MPLIK && kind != LIK_SMPLIK) {
        size_t used = std::strlen(tabletitle);
        std::snprintf(tabletitle + used, sizeof tabletitle - used, "%s", lik_space_text());
    }
    // Only "mklik" and "fixlik" pass lengths as true and get a table per node. For "implik" and
    // "simplik" the title may announce lengths while the other branch runs: the character loop of
    // lik_per_character has by then put lengths in char_neg_loglik.
    if (lengths && shown_lengths) {
        int n = mem_tree[tree][nt] & 0x7FFFFFFF;
        double* out = ram_low_array<double>(static_cast<uint64_t>(n));
        for (int j = 0; j < n; ++j) out[j] = j == nt ? 0 : blen[j];
        printable_floats(0, n, out);
    } else {
        double* out = ram_low_array<double>(static_cast<uint64_t>(nc));
        for (int c = 0; c < nc; ++c) out[c] = charcodes[c].active ? char_neg_loglik[c] : -1;
        printable_floats(0, nc, out);
    }
    ram_release_low(mark);
}

// "implik" and "simplik": one length per character.
double lik_per_character(lik_calc_kind kind, int tree) {
    lik_prepare(kind, tree);
    if (kind == LIK_SIMPLIK) lik_refuse_char_types(kind);
    // the frequencies outlive the calculation: "mkmap" maps with them after it
    if (kind == LIK_IMPLIK && use_empifreq) compute_empirical_freqs();
    lik_work_area area;
    lik_single_buffers();
    lik_bind_complete(kind, tree);
    last_correl_b = 0;
    last_correl_a = 1e51;
    double total = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lik_char_discrete_for_layout(c)) continue;
        // Cleared before the next test, so that an inactive or weightless character keeps no value
        // from an earlier calculation.
        char_neg_loglik[c] = char_single_length[c] = 0;
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || !cc.weight || !lik_char_computed(c)) continue;
        // its own count, unless the recoding gives the number of states observed
        smax = global_morphospace ? gtotsmax : lik_char_states(c);
        if (!global_morphospace) lik_state_recoding(c);
        double L = kind == LIK_IMPLIK ? optimize_char_single_length(c) : single_path_char_loglik(c);
        double value = L * cc.weight;
        total += value;
        // stasprob and chprob are globals left by the evaluation just made, so the length must be
        // read before the next character overwrites them. A negative chprob gives a length of 0.
        char_single_length[c] = chprob < 0 ? 0 : single_length_of(stasprob, smax);
        char_neg_loglik[c] = L_display_brlen ? char_single_length[c] : value;
    }
    // "simplik" never has complexes here, since lik_prepare refuses it when there are any.
    if (kind == LIK_IMPLIK && xlik_available())
        for (int i = 0; i < inappnucs; ++i) {
            const xnuc_rec& x = xnuc[i];
            double length = 0;
            double L = xlik_states(i) < 2 ? 0 : optimize_complex_single_length(i, &length);
            total += xlik_weight(i) * L;
            for (int m = 0; m < x.num_members; ++m) {
                // The members share the complex's unweighted value equally, so 12 over three
                // members shows as 4 each; the weight enters only the total.
                char_neg_loglik[x.member_list[m]] = x.num_members ? L / x.num_members : 0;
                char_single_length[x.member_list[m]] = length;
            }
        }
    init_identity_state_maps();
    lik_report(kind, tree, total, false);
    return total;
}

}  // namespace

// Returns the mean in whole steps, rounded down: 7 steps over 2 characters give 3. The
// per-character counts stay in char_lik_steps, which calc_smplik reads afterwards, and both
// callers take their number of states from the smax set here.
int lik_average_steps(bool skip_uninformative) {
    cnum = 0;
    smax = gtotsmax;
    int n = 0, total_steps = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lik_char_computed(c)) continue;
        ++n;
        cnum = c;
        // Works on the character in cnum and reports through truesteps and chprob, so both are
        // read before the next call.
        single_path_steps();
        // no change counts as 0 steps; a character without information is marked -1
        char_lik_steps[c] = chprob >= -1.5 && chprob < 0 ? -1 : truesteps;
        if (!skip_uninformative || char_lik_steps[c] >= 0) total_steps += truesteps;
    }
    if (!n) error_exit("No active discrete characters");
    return total_steps / n;
}

void lik_common_space(bool discrete_only) {
    gtotsmax = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || !cc.weight) continue;
        if (discrete_only && !lik_char_discrete_for_layout(c)) continue;
        if (lik_char_states(c) > gtotsmax) gtotsmax = lik_char_states(c);
    }
    if (gtotsmax > 64) gtotsmax = 64;
    check_user_morphospace();
    init_identity_state_maps();
}

double calc_implik(int tree) { return lik_per_character(LIK_IMPLIK, tree); }
double calc_simplik(int tree) { return lik_per_character(LIK_SIMPLIK, tree); }

double calc_mklik(int tree) {
    lik_prepare(LIK_MKLIK, tree);
    lik_work_area area;
    alloc_lik_buffers();
    prep_lik_characters();
    if (lnc <= 0 || (!lik_count_discrete() && !xlik_available()))
        error_exit("No active discrete characters");
    // With botnod at -1 and optimize_but_only_some at 0, the passes and sweeps hold no branch
    // fixed and never read a_branch_to_do, which is null here.
    botnod = -1;
    last_correl_b = 0;
    optimize_but_only_some = 0;
    // mk_length_range only lowers this value and raises last_correl_b, so they must start at
    // opposite extremes.
    last_correl_a = 1e51;
    int32_t* anc = mem_tree[tree];
    double result;
    if (!nperturb_blen_opts)
        result = optimize_branch_lengths(anc, tree);
    else {
        double* best_lengths = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
        int saved_seed = ranseed;
        seed_random();
        double best = 1e21;
        // The rounds differ because mk_optimize_set_up draws random factors for the starting
        // lengths. The lowest value wins, being minus a log-likelihood, and its lengths are copied
        // out because the next round overwrites blen.
        for (int round = 0; round < nperturb_blen_opts; ++round) {
            double L = optimize_branch_lengths(anc, tree);
            ranseed = std::rand();
            if (L < best) {
                best = L;
                std::memcpy(best_lengths, blen, sizeof(double) * nodz);
            }
        }
        ranseed = saved_seed;
        std::memcpy(blen, best_lengths, sizeof(double) * nodz);
        // the values and vectors of the best round, not of the last
        mk_tree_loglik();
        result = best;
    }
    lik_report(LIK_MKLIK, tree, result, true);
    return result;
}

// The lengths come from the array if given, else from cells starting at first_cell if that is not
// negative, else from the tree's tags. A negative length asks for that branch to be optimized:
// with 0.1, -1 and 0.3, only the second is moved.
double calc_fixlik(int tree, int first_cell, const double* lengths) {
    lik_prepare(LIK_FIXLIK, tree);
    lik_work_area area;
    alloc_lik_buffers();
    prep_lik_characters();
    if (lnc <= 0 || (!lik_count_discrete() && !xlik_available()))
        error_exit("No active discrete characters");
    botnod = -1;
    last_correl_b = 0;
    last_correl_a = 1e51;
    double result = fixed_blen_loglik(mem_tree[tree], tree, first_cell, lengths);
    lik_report(LIK_FIXLIK, tree, result, true);
    return result;
}

double calc_mplik(int tree) {
    lik_prepare(LIK_MPLIK, tree);
    lik_refuse_char_types(LIK_MPLIK);
    if (use_empifreq) compute_empirical_freqs();
    lik_work_area area;
    lik_single_buffers();
    lik_bind_complete(LIK_MPLIK, tree);
    int average = lik_average_steps(false);
    int saved_space = global_morphospace;
    struct restore_space {
        int v;
        ~restore_space() { global_morphospace = v; }
    } guard{saved_space};
    // Forced to 1 for the search; the guard above puts the caller's setting back on leaving.
    global_morphospace = 1;
    double k = smax;
    // The number of branches of an unrooted binary tree: 17 for 10 terminals.
    double B = 2.0 * nt - 3;
    // The starting chance of no change on a branch is the share of branches without a step: 17
    // branches and an average of 3 steps give 14/17, about 0.82.
    stasprob = (B - average) / B;
    // The chance must stay above 1/k, its limit at infinite length, or the logarithm of p - 1/k
    // below has no value. With k = 4, a start of 0.25 or less becomes 0.2501.
    if (k * stasprob <= 1) stasprob = 1 / k + 0.0001;
    if (stasprob >= 1) stasprob = 0.9999;
    chprob = k > 1 ? (1 - stasprob) / (k - 1) : 0;
    double p = stasprob;
    double best = stasis_search(k, p, mplik_evaluate(0), mplik_evaluate, 0);
    best = mplik_evaluate(0);  // the characters' values at the best length
    // Turns the chance of no change into a length by inverting p = 1/k + (1 - 1/k) e^-x. With k =
    // 4 and p = 0.85 this is ln 0.75 - ln 0.6, about 0.223.
    double x = k < 2 ? 0 : std::log((k - 1) / k) - std::log(p - 1 / k);
    last_correl_a = last_correl_b = x;
    lik_report(LIK_MPLIK, tree, best, false);
    return best;
}

// Nothing is searched: one chance of no change, taken from the average steps, serves for every
// character, and each value follows from its step count alone.
double calc_smplik(int tree) {
    lik_prepare(LIK_SMPLIK, tree);
    lik_refuse_char_types(LIK_SMPLIK);
    lik_work_area area;
    lik_single_buffers();
    lik_bind_complete(LIK_SMPLIK, tree);
    int average = lik_average_steps(true);
    double k = smax, B = 2.0 * nt - 3;
    stasprob = (B - average) / B;
    if (stasprob >= 1) stasprob = 0.9999;  // a single step must not cost an infinite value
    chprob = k > 1 ? (1 - stasprob) / (k - 1) : 0;
    double total = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lik_char_computed(c)) continue;
        char_neg_loglik[c] = 0;
        int s = char_lik_steps[c];
        if (s < 0) continue;
        // A character with s steps has s branches with a change and B - s without. For B = 17, k =
        // 2, an average of 3 and s = 2, this is 2 ln(3/17) + 15 ln(14/17), about -6.38. The test
        // on s avoids 0 times the logarithm of 0 when k is 1 and chprob is 0.
        double l = (s ? s * std::log(chprob) : 0) + (B - s) * std::log(stasprob);
        char_neg_loglik[c] = -l;
        total += charcodes[c].weight * l;
    }
    if (k < 2)
        last_correl_a = last_correl_b = 0;
    else
        last_correl_a = last_correl_b = std::log((k - 1) / k) - std::log(stasprob - 1 / k);
    lik_report(LIK_SMPLIK, tree, -total, false);
    return -total;
}

}  // namespace zem
