// Named expressions of the macro language: tree scores: length, score, fit, homo and their soft
// forms, of a whole stored tree or of one character on it. After a search whose packed matrix is
// still in place, lengths and fits of complete binary trees come from one packed down-pass.
#include "macro/named/named_rows.h"
#include "macro/named/tree_score_names.h"
#include "data/complex_work.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/taxa.h"
#include "display/report_switches.h"
#include "engine/complex_state.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/fullopt.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/macro.h"
#include "trees/treebuf.h"
#include "weights/soft_polytomies.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <algorithm>
#include <vector>

namespace zem {

// True when the search's packed matrix can score the stored tree as it stands: every taxon is
// in the packing in its own number, the tree is binary with no collapsed branch, rooted with
// taxon 0 hanging from the root, and it holds all nodes or exactly the active taxa.
bool packed_tree_score_applies(const int32_t* tree) {
    if (!ram_tag_holds_lock(&schtag) || nt != ntax || outgroup != 0 || doautowt) return false;
    // An iteration of the swappers or a search in progress has the working tree in use.
    if (macroswapping || engine_in_search) return false;
    if (tree[0] != nt) return false;
    char* mark = ram_low_mark();
    int32_t* kids = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
    bool ok = true;
    bool all_nodes = tree[nt] == nodz;
    bool active_only = true;
    for (int v = 0; v < nodz && ok; ++v) {
        if (v == nt) continue;
        const int32_t a = tree[v];
        if (a < 0) {
            ok = false;  // a collapsed branch (top bit) or a broken vector
            break;
        }
        if (v < nt) {
            const bool present = a != 0, active = taxact[v] > 0;
            if (present != active) active_only = false;
            if (!present) continue;
        } else if (v >= tree[nt]) {
            continue;
        } else if (a == 0) {
            continue;
        }
        if (a < nt || a >= nodz) {
            ok = false;
            break;
        }
        if (++kids[a] > 2) ok = false;
    }
    ram_release_low(mark);
    return ok && (all_nodes || active_only);
}

double landmark_homoplasy(int c) {
    const double h = charcodes[c].real_steps - lm_char_min_score(c, -1);
    return h > 0 ? h : 0;
}

double homoplasy_with_complexes(double length) {
    double least = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        // Landmark characters, whose length came unweighted, add their own homoplasy.
        if (cc.type == LANDMARK_KIND)
            least += cc.real_steps - landmark_homoplasy(c);
        else if (cc.continuous)
            least += cc.weight * cc.cont_min;
        else if (!have_ambaln || !isinnuc || isinnuc[c] < 0)
            least += static_cast<double>(cc.weight) * cc.min_steps;
    }
    if (have_ambaln)
        for (int k = 0; k < inappnucs; ++k) least += xnuc[k].min_steps;
    return length - least;
}

double char_downpass_alone(int32_t* tree, int c) {
    // The down-pass of a member of a complex gives the complex's steps only while the
    // complex is not yet counted: the totals start afresh for each character scored alone.
    if (inappnucs) complex_calls.reset_nuc_scores();
    must_allocate_linksteps = 1;
    xvodu_select_set_values();
    const double v = chardownpass(tree, c);
    must_allocate_linksteps = 0;
    return v;
}

unweighted_landmark_scores::unweighted_landmark_scores(bool on) { avoid_all_wt_factors = on; }
unweighted_landmark_scores::~unweighted_landmark_scores() { avoid_all_wt_factors = 0; }

namespace {

// The minima of the active characters taken over the taxa a tree holds, while it lives, when
// those are not the active taxa over which the set-up counted them: a tree lacking taxa is
// measured against the least its own taxa need, as its length counts only them. The records,
// steps of the last optimization included, and the active taxa are put back afterwards.
class tree_taxa_minima {
  public:
    explicit tree_taxa_minima(const int32_t* tree) {
        bool same = true;
        for (int t = 0; t < nt && same; ++t) same = (tree[t] != 0) == (taxact[t] > 0);
        if (same) return;
        records_.assign(charcodes, charcodes + nc);
        active_.assign(taxact, taxact + nt);
        for (int t = 0; t < nt; ++t) taxact[t] = tree[t] != 0;
        active_taxa_check_guard keep;
        check_only_active_taxa = 1;
        const int was_breakable = breakable;
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && charcodes[c].type != LANDMARK_KIND) calc_minmax_one(c);
        breakable = was_breakable;
    }
    ~tree_taxa_minima() {
        if (records_.empty()) return;
        std::copy(records_.begin(), records_.end(), charcodes);
        std::copy(active_.begin(), active_.end(), taxact);
    }
    tree_taxa_minima(const tree_taxa_minima&) = delete;
    tree_taxa_minima& operator=(const tree_taxa_minima&) = delete;

  private:
    std::vector<char_code_rec> records_;
    std::vector<uint8_t> active_;
};

}  // namespace

double char_homoplasy(int c) {
    const char_code_rec& cc = charcodes[c];
    if (cc.type == LANDMARK_KIND) return landmark_homoplasy(c);
    if (cc.continuous) return cc.real_steps - cc.cont_min;
    return static_cast<double>(cc.scored_steps) - cc.min_steps;
}

double char_homoplasy_on(const int32_t* tree, int c) {
    tree_taxa_minima minima(tree);
    return char_homoplasy(c);
}

double tree_homoplasy(const int32_t* tree, double length) {
    tree_taxa_minima minima(tree);
    if (inappnucs) return homoplasy_with_complexes(length);
    double h = 0;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) h += char_homoplasy(c);
    return h;
}

namespace {

enum score_kind { SCORE_LENGTH = 0, SCORE_SCORE = 1, SCORE_FIT = 2, SCORE_HOMO = 3 };

// Under implied weighting switched on for one computation, the set-up is made under implied
// weighting and dropped afterwards, so that later commands prepare their own.
void prepare_with_implied_weighting(report_switches& sw) {
    if (!sw.saved_dovodu) {
        sw.drop_setup = true;
        ram_unlock(&opttag);
    }
    dovodu = 1;
    prepare_optimization();
}

double whole_tree_value(int32_t* tree, int kind, bool soft) {
    report_switches sw;
    // The packed score of a search weighs landmark points: their length is had unpacked.
    const bool packed_length = kind == SCORE_LENGTH && !dovodu && !actlandnc;
    if (!soft && kind != SCORE_HOMO && packed_tree_score_applies(tree)) {
        if (packed_length || (kind == SCORE_FIT && dovodu)) return tree_score(tree, 1);
    }
    if (kind == SCORE_FIT) {
        prepare_with_implied_weighting(sw);
    } else {
        prepare_optimization();
        if (kind == SCORE_LENGTH || kind == SCORE_HOMO) dovodu = 0;
    }
    double v;
    {
        unweighted_landmark_scores unweighted(kind == SCORE_LENGTH || kind == SCORE_HOMO);
        v = soft ? soft_length(tree) : full_tree_score(tree);
    }
    return kind == SCORE_HOMO ? tree_homoplasy(tree, v) : v;
}

double one_char_value(int32_t* tree, int kind, bool soft, int c) {
    report_switches sw;
    // A landmark character's homoplasy is its unweighted length above its points' minima.
    const bool landmark_homo = kind == SCORE_HOMO && charcodes[c].type == LANDMARK_KIND;
    unweighted_landmark_scores unweighted(kind == SCORE_LENGTH || landmark_homo);
    if (landmark_homo) dovodu = 0;
    if (kind == SCORE_LENGTH) {
        dovodu = 0;
        if (actlandnc) check_tree_matches_taxa(tree);
    } else if (kind == SCORE_FIT) {
        prepare_with_implied_weighting(sw);
        check_tree_matches_taxa(tree);
    } else if (actlandnc && !dovodu) {
        check_tree_matches_taxa(tree);
    }
    postorder_nodes(nodlist, tree);
    double v;
    if (soft) {
        v = soft_fit(tree, c);
    } else {
        // Only a fit or a score is the set's: a character's homoplasy is its own.
        if ((kind == SCORE_FIT || kind == SCORE_SCORE) && dovodu && xdovodu_stat &&
            xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0)
            error_exit("Cannot calculate score for character", int_to_str(c),
                       "individually --it's part of a weight-set",
                       int_to_str(xdovodu_isinset_user[c]));
        v = char_downpass_alone(tree, c);
    }
    return kind == SCORE_HOMO ? char_homoplasy_on(tree, c) : v;
}

double eval_tree_score_name(int kind, bool soft) {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    const int t = read_macro_integer();
    if (t < 0) check_tree_number(t);
    if (t >= trees_in_mem) error_exit("Only", int_to_str(trees_in_mem), "trees in memory");
    int32_t* tree = mem_tree[t];
    if (peek_nonblank() == ']') {
        gtch();
        return whole_tree_value(tree, kind, soft);
    }
    prepare_optimization();
    const int c = static_cast<int>(read_macro_value());
    if (c < 0 || c >= nc) error_exit("Character number required ( 0 -", int_to_str(nc - 1), ")");
    if (read_nonblank() != ']') error_exit("Need closing brackets");
    return one_char_value(tree, kind, soft, c);
}

double expr_length() { return eval_tree_score_name(SCORE_LENGTH, false); }
double expr_score() { return eval_tree_score_name(SCORE_SCORE, false); }
double expr_fit() { return eval_tree_score_name(SCORE_FIT, false); }
double expr_homo() { return eval_tree_score_name(SCORE_HOMO, false); }
double expr_softlength() { return eval_tree_score_name(SCORE_LENGTH, true); }
double expr_softscore() { return eval_tree_score_name(SCORE_SCORE, true); }
double expr_softfit() { return eval_tree_score_name(SCORE_FIT, true); }
double expr_softhomo() { return eval_tree_score_name(SCORE_HOMO, true); }

}  // namespace

const named_expression_row named_rows_scores[] = {
    {"length", "length[T] or length[T C]: length of tree T (or of character C on it), weights as "
               "set, implied weighting off", expr_length},
    {"score", "score[T] or score[T C]: length or fit of tree T (or of character C) under the "
              "weighting in force", expr_score},
    {"fit", "fit[T] or fit[T C]: fit of tree T (or of character C) under implied weighting",
     expr_fit},
    {"homo", "homo[T] or homo[T C]: homoplasy (steps above the minimum) of tree T (or of "
             "character C)", expr_homo},
    {"softlength", "softlength[T] or softlength[T C]: as \"length\", polytomies taken as soft",
     expr_softlength},
    {"softscore", "softscore[T] or softscore[T C]: as \"score\", polytomies taken as soft",
     expr_softscore},
    {"softfit", "softfit[T] or softfit[T C]: as \"fit\", polytomies taken as soft", expr_softfit},
    {"softhomo", "softhomo[T] or softhomo[T C]: as \"homo\", polytomies taken as soft",
     expr_softhomo},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
