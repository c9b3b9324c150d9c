// Named expressions of the macro language: landmarks, likelihoods, complexes of linked
// characters, sets of ambiguous homology, and the matrix exponentials.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "likelihood/jc_lik.h"
#include "likelihood/mk_lik.h"
#include "likelihood/numeric/eigen.h"
#include "links/ambaln.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include "macro/matrix_exp.h"
#include "macro/named/named_rows.h"
#include "macro/named/numeric_helpers.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cmath>

namespace zem {

// ---------------------------------------------------------------------------------------------
// Landmarks

static void lmlik_require_landmarks() {
    if (!datatag || landnc < 1) error_exit("No landmarks were read!");
}

// The character argument "[ C ]" of the landmark names, checked.
static int lmlik_landmark_char() {
    // The closing bracket is consumed before the range check, so a malformed argument is reported
    // as such before the number itself is judged. The returned number can index per-character
    // tables such as goestoland.
    int c = expect_opening_bracket();
    expect_closing_bracket();
    check_character_number(c);
    return c;
}

// lmerror: the margin in percent; lmerror[N]: statistic N of the last search's estimate errors.
static double expr_lmerror() {
    // Without a bracket the name stands for the setting itself, which is held as a fraction: 0.05
    // is returned as 5.
    if (peek_nonblank() != '[') return plandsch_errmarg * 100;
    int n = expect_opening_bracket();
    expect_closing_bracket();
    // The bound has to be tested before the report is asked for; 0 and 4 are both accepted, 5 and
    // -1 end the command.
    if (n < 0 || n > 4) error_exit("Landmark error margin is 0-4");
    return lm_errmon_report(0, n);
}

// This asks just for data, not for landmarks, so a macro can test a character in a data set that
// has none and get 0 instead of an error. The test of goestoland must stay before the indexing,
// because the table may be absent.
static double expr_islmark() {
    if (!datatag) error_exit("No landmarks were read!");
    int c = lmlik_landmark_char();
    return goestoland && goestoland[c] >= 0 ? 1 : 0;
}

static double expr_lmdims() {
    lmlik_require_landmarks();
    // The character number is passed as it is, with no lookup in goestoland, so characters that
    // are not landmark configurations are accepted here too and do not end the command.
    return lm_char_dims(lmlik_landmark_char());
}

// Being the count minus 1, the result works as the upper limit of a loop that starts at 0. With
// landnc at 0 it is -1, and no error is raised.
static double expr_lmnchar() { return landnc - 1; }

static double expr_lmnpoints() {
    lmlik_require_landmarks();
    int c = lmlik_landmark_char();
    int conf = goestoland ? goestoland[c] : -1;
    // Gives the number of the last landmark: a configuration of 12 points yields 11. A character
    // without a configuration yields 0, the same value as a configuration of one point, so a macro
    // should use "islmark" to tell them apart.
    return conf < 0 || !gnumrecs ? 0 : gnumrecs[conf] - 1;
}

// The "[C L]" of the point values: landmark data, a landmark character and a landmark of it;
// returns the configuration.
static int lmlik_point_args(int& l) {
    lmlik_require_landmarks();
    // The opening bracket and the first number are read by the same call, so C arrives as its
    // return value and L is read separately further down.
    int c = expect_opening_bracket();
    check_character_number(c);
    int conf = goestoland[c];
    // A negative entry marks a character with no configuration. It must be refused here, since
    // conf is the index into gnumrecs in the bound on l below.
    if (conf < 0) error_printf("Char. %i is one-dimensional", c);
    l = read_macro_integer();
    // Landmarks count from 0: with 5 points, 0 to 4 pass and 5 is refused, while the message
    // quotes the count, not the highest number.
    if (l < 0 || l >= gnumrecs[conf])
        error_printf("Char. %i has only %i landmark points", c, gnumrecs[conf]);
    expect_closing_bracket();
    return conf;
}

static double expr_lmfactor() {
    // l is declared first and filled through the reference parameter while conf is being
    // initialised, so it has its value by the time the next line uses it. Keep the two declarators
    // in this order.
    int l, conf = lmlik_point_args(l);
    return lm_point_factor(conf, l);
}

static double expr_lmwt() {
    int l, conf = lmlik_point_args(l);
    return lm_point_weight(conf, l);
}

static double expr_lmmaxdist() {
    int l, conf = lmlik_point_args(l);
    return lm_point_maxdist(conf, l);
}

// Nothing is read from the input here: the bracketed arguments shown in the help rows are still
// waiting when lm_cell_size is called. The letter picks the axis.
static double expr_lmxcell() { lmlik_require_landmarks(); return lm_cell_size('x'); }
static double expr_lmycell() { lmlik_require_landmarks(); return lm_cell_size('y'); }
static double expr_lmzcell() { lmlik_require_landmarks(); return lm_cell_size('z'); }
// As with the cell sizes, the arguments are left unread for lm_node_coord, which has four of them
// to deal with according to the help rows: character, landmark, tree and node.
static double expr_lmxcoord() { lmlik_require_landmarks(); return lm_node_coord('x'); }
static double expr_lmycoord() { lmlik_require_landmarks(); return lm_node_coord('y'); }
static double expr_lmzcoord() { lmlik_require_landmarks(); return lm_node_coord('z'); }

// lmscore[T], lmscore[T C] or lmscore[T C L]: the landmark score of tree T, of character C's
// configuration, or of its landmark L. A character of a weighting set has no score of its own
// under extended implied weighting.
static double expr_lmscore() {
    if (!datatag || landnc < 1)
        error_exit("Cannot calculate lmscore for datasets with no landmarks!");
    int t = expect_opening_bracket();
    check_tree_number(t);
    // The form is chosen by looking one character ahead. A digit means that a character number
    // follows; whatever else comes next has to be the closing bracket, and the score of the whole
    // tree is returned.
    if (!std::isdigit(peek_nonblank())) {
        expect_closing_bracket();
        return lm_tree_score(t);
    }
    int c = read_macro_integer();
    check_character_number(c);
    // The two settings and the table pointer are tested before the table is indexed. A negative
    // entry means that the character belongs to no set and can be scored alone.
    if (xdovodu_stat && dovodu && xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0)
        error_exit("Cannot calculate score for character", int_to_str(c),
                   "individually --it's part of a weight-set", int_to_str(xdovodu_isinset_user[c]),
                   "But note: you can stilll take the score value from a standard\n          "
                   "table with \"maketable\" and \"lmark lscore\"!");
    int conf = goestoland[c];
    if (conf < 0) error_printf("Char. %i is one-dimensional", c);
    if (peek_nonblank() == ']') {
        gtch();
        // The peeked bracket has been consumed by gtch, and the range then starts at landmark 0
        // with an end far above any landmark count, which stands for the whole configuration.
        return lm_tree_score_range(t, conf, 0, 2000000000);
    }
    int l = read_macro_integer();
    if (l < 0 || l >= gnumrecs[conf])
        error_printf("Char. %i has only %i landmark points", c, gnumrecs[conf]);
    expect_closing_bracket();
    // The range is half open, so one landmark is asked for as l to l + 1: landmark 3 passes 3 and
    // 4.
    return lm_tree_score_range(t, conf, l, l + 1);
}

// ---------------------------------------------------------------------------------------------
// Likelihoods

static double expr_lik() {
    int t = expect_opening_bracket();
    check_tree_number(t);
    // The closing bracket is not read here. lik_fn is entered with the input just after the tree
    // number, where the optional list of characters stands, so adding a bracket check before this
    // call would break the "lik[T list]" form.
    return lik_fn(t);
}

// The Mk calculators: "name[T]".
static double lmlik_calc_by(double (*calc)(int)) {
    // The whole argument is read and checked before the calculator runs, so a bad tree number or a
    // missing bracket ends the command before any likelihood is computed.
    int t = expect_opening_bracket();
    check_tree_number(t);
    expect_closing_bracket();
    return calc(t);
}

// These five names share their syntax and differ just in the function handed over, which takes a
// tree number and returns the value of the expression.
static double expr_mplik() { return lmlik_calc_by(calc_mplik); }
static double expr_smplik() { return lmlik_calc_by(calc_smplik); }
static double expr_mklik() { return lmlik_calc_by(calc_mklik); }
static double expr_implik() { return lmlik_calc_by(calc_implik); }
static double expr_simplik() { return lmlik_calc_by(calc_simplik); }

// "fixlik[T]" (lengths from the tree tags) or "fixlik[T V]" (from the cells of array V).
static double expr_fixlik() {
    int t = expect_opening_bracket();
    check_tree_number(t);
    // -1 means that no array was given, and it is passed on to calc_fixlik in that case. Variable
    // 0 is a valid array, so the marker has to be negative.
    int v = -1;
    if (peek_nonblank() != ']') {
        // The bracket was already consumed along with the tree number, hence false: with true the
        // reader would look for a second one.
        v = read_variable_argument(false);
        if (v < 0) error_exit("Variable does not exist");
        // The shape and size of the array are verified just in this mode; in the others the
        // variable number goes to calc_fixlik without a look at its dimensions.
        if (macprotmod == 2) {
            if (var_dims(v) != 1) error_exit("List of branch lengths must be a 1-dimensional array");
            // The number of lengths needed comes from cell nt of the tree's row with its top bit
            // masked off, so 0x8000000A counts as 10. Without the mask a set top bit would make
            // almost any array look too short.
            uint32_t n = static_cast<uint32_t>(mem_tree[t][nt] & 0x7FFFFFFF);
            // A longer array is accepted and just a shorter one is refused: with n at 10, sizes 10
            // and 15 pass and 9 ends the command.
            if (var_dim_size(v, 0) < n)
                error_exit("List of branch lengths must hold at least", int_to_str(static_cast<int>(n)),
                           "values;\narray given can store only",
                           int_to_str(static_cast<int>(var_dim_size(v, 0))));
        }
    }
    expect_closing_bracket();
    return calc_fixlik(t, v, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Complexes of linked characters

static double expr_chartonuc() {
    int c = expect_opening_bracket();
    expect_closing_bracket();
    check_character_number(c);
    // Keep this call ahead of the tests below: inappnucs and isinnuc describe the complexes, and
    // they are to be read after the rebuild, not before.
    links_rebuild();
    if (inappnucs < 1 || !isinnuc) return -1;
    return isinnuc[c];
}

static double expr_nnucs() {
    links_rebuild();
    // Three complexes give 2, the highest number that lmlik_check_complex accepts; none gives -1.
    return inappnucs - 1;
}

static void lmlik_check_complex(int n) {
    // inappnucs is the bound, so callers run links_rebuild or prepare_optimization first. They
    // also call this before they touch xnuc[n].
    if (n < 0 || n >= inappnucs) error_exit("No nucleus (=complex)", int_to_str(n));
}

static void lmlik_check_member(int n, int m) {
    // This indexes xnuc[n] without testing n, so lmlik_check_complex has to pass first.
    if (m < 0 || m >= xnuc[n].num_members)
        error_printf("Nucleus (=complex) %i has only %i members", n, xnuc[n].num_members);
}

static double expr_nucsize() {
    int n = expect_opening_bracket();
    expect_closing_bracket();
    links_rebuild();
    lmlik_check_complex(n);
    // The result is the highest M that "nucmember" takes for this complex: 4 members give 3.
    return xnuc[n].num_members - 1;
}

static double expr_nucmember() {
    int n = expect_opening_bracket();
    int m = read_macro_integer();
    expect_closing_bracket();
    links_rebuild();
    lmlik_check_complex(n);
    lmlik_check_member(n, m);
    return xnuc[n].member_list[m];
}

static double expr_nucmaxstate() {
    int n = expect_opening_bracket();
    expect_closing_bracket();
    // Names that need the recoded states or their costs call prepare_optimization, while those
    // that need just the membership of a complex make do with links_rebuild. A new name should
    // follow the same split.
    prepare_optimization();
    lmlik_check_complex(n);
    return xnuc[n].num_states - 1;
}

static double expr_nuccost() {
    int n = expect_opening_bracket();
    int from = read_macro_integer();
    int to = read_macro_integer();
    expect_closing_bracket();
    prepare_optimization();
    lmlik_check_complex(n);
    int states = xnuc[n].num_states;
    // Both states index cost_rows, so both are held to 0 to states - 1. With 6 combinations the
    // last one accepted is 5.
    if (from < 0 || to < 0 || from >= states || to >= states)
        error_printf("Nucleus (=complex) %i has only %i combinations", n, states);
    // The row is the state left and the column the state reached; swapping them would give the
    // cost of the opposite change.
    return xnuc[n].cost_rows[from][to];
}

static double expr_nuctostate() {
    int n = expect_opening_bracket();
    int m = read_macro_integer();
    int s = read_macro_integer();
    expect_closing_bracket();
    prepare_optimization();
    lmlik_check_complex(n);
    lmlik_check_member(n, m);
    // S is a recoded state of the whole complex, not a state of the member, so its bound is
    // num_states of the complex whichever member is asked for.
    if (s < 0 || s >= xnuc[n].num_states)
        error_printf("Nucleus (=complex) %i has only %i states in member %i", n,
                     xnuc[n].num_states, m);
    // Decoded as "iternucrecs" and the script function decode it: a member aligned to another
    // character (ambiguous homology) has the state held there; a new state given to an
    // unobserved applicable is a state like the others.
    return complex_members.state(n, s, m);
}

static double expr_nuchascomb() {
    int n = expect_opening_bracket();
    int t = read_macro_integer();
    int s = read_macro_integer();
    expect_closing_bracket();
    prepare_optimization();
    lmlik_check_complex(n);
    // The taxon is tested against nt, so internal nodes are refused.
    if (t < 0 || t >= nt) error_exit("Expected a taxon number");
    return taxon_has_nuc_state(n, t, s);
}

static double expr_nucsmatrix() {
    int n = expect_opening_bracket();
    expect_closing_bracket();
    prepare_optimization();
    lmlik_check_complex(n);
    int states = xnuc[n].num_states;
    // The target must offer a square of states by states cells, which is why the count is fetched
    // first and the check precedes any writing.
    check_two_dim_array(states, states, "Expression \"nucsmatrix\"");
    for (int i = 0; i < states; ++i) {
        // The cells from shifted_liststart on hold, for each row, the number of that row's first
        // cell. They are ordinary user cells that a macro may have overwritten, so the value is
        // tested before it is used as an address.
        long long row = cell_as_number(shifted_liststart + i);
        // The last cell written is row + states - 1, so equality is allowed: with Maxvars at 1000
        // and 4 states, a row at 996 fills 996 to 999. The sum is made in long long and does not
        // wrap for large cell values.
        if (row < 0 || row + states > Maxvars) error_exit("Variable does not exist");
        for (int j = 0; j < states; ++j)
            store_cell_value(static_cast<int>(row) + j, xnuc[n].cost_rows[i][j]);
    }
    return std::trunc(cell_value(liststart));
}

// ---------------------------------------------------------------------------------------------
// Sets of ambiguous homology

static double expr_ncharaln() {
    // Data without such sets give -1 instead of an error, so a loop from 0 to this value simply
    // does not run. The names that take a set number treat the same condition as an error.
    if (!datatag || !allow_ambaln) return -1;
    return ambaln_base_count() - 1;
}

// The set S of "charalnreal", "charalnlevs" and "charalngps".
static ambaln_set_rec& expr_ambaln_set(int s) {
    if (!datatag || !allow_ambaln) raise_no_ambaln_data();
    // The range test comes before check_ambaln_set, whose reference to the record is what the
    // three callers read their field from.
    if (s < 0 || s >= ambaln_base_count()) error_printf("No alignment set %i", s);
    return check_ambaln_set(s);
}

static double expr_charalnreal() {
    int s = expect_opening_bracket();
    expect_closing_bracket();
    return expr_ambaln_set(s).realized;
}

static double expr_charalnlevs() {
    int s = expect_opening_bracket();
    expect_closing_bracket();
    return expr_ambaln_set(s).levels;
}

static double expr_charalngps() {
    int s = expect_opening_bracket();
    int l = read_int_arg();
    expect_closing_bracket();
    ambaln_set_rec& set = expr_ambaln_set(s);
    // The number of levels belongs to the set, so the set has to be fetched before L can be
    // judged; with 3 levels, 0 to 2 pass.
    if (l < 0 || l >= set.levels)
        error_printf("Alignment set %i has only %i levels", s, set.levels);
    return set.groups[l];
}

// The character to which C is aligned in recoded state S of its complex: C itself for a base
// character, -1 outside sets or when its part is not aligned in S.
static double expr_charalnto() {
    if (!datatag || !allow_ambaln) raise_no_ambaln_data();
    // The preparation runs before the arguments are read and, above all, before ambaln_aligned_to,
    // which works on recoded states.
    prepare_optimization();
    int c = expect_opening_bracket();
    check_character_number(c);
    int s = read_macro_integer();
    expect_closing_bracket();
    return ambaln_aligned_to(c, s);
}

// ---------------------------------------------------------------------------------------------
// Matrix exponential

static double lmlik_matexp_by(matrix_exp_fn exponential) {
    // While this flag is up, reading the argument records in matched_varname whether it was a
    // variable's name. It is lowered right after the one read it concerns, so that reading t later
    // does not take place with it set.
    show_matched_varname = 1;
    int m = expect_opening_bracket();
    show_matched_varname = 0;
    // A name already stands for its final number, while a plain number counts from the run file's
    // base: with addatvar at 200, "matexp[5]" means variable 205.
    if (!matched_varname) m += addatvar;
    check_variable_number(m);
    if (m < 0) error_exit("Variable does not exist");
    // With t left out the factor is 1, which gives the plain exponential of M.
    double t = 1.0;
    if (peek_nonblank() != ']') t = read_macro_value();
    expect_closing_bracket();
    expr_matexp(m, t, exponential);
    // The matrix is delivered through the target array; the expression itself still needs a value,
    // and takes the cell at liststart cut to a whole number.
    return std::trunc(cell_value(liststart));
}

static double expr_matexp_name() { return lmlik_matexp_by(matrix_exponential); }
static double expr_mateexp_name() { return lmlik_matexp_by(matrix_exp_eigen); }

// The row of null pointers marks the end of the table and must stay last. "chartonuc" and
// "isinnuc" are two names for one handler, so a change to it affects both.
const named_expression_row named_rows_lmlik[] = {
    {"islmark", "islmark[C]: 1 when character C is a landmark configuration, else 0",
     expr_islmark},
    {"lik", "lik[T] or lik[T list]: log-likelihood of tree T (Jukes-Cantor), optionally for a "
            "list of characters",
     expr_lik},
    {"lmerror", "error margin of landmark searches in percent; lmerror[N]: mean (0), s.d. (1), "
                "minimum (2), maximum (3) or cases (4) of the last search's landmark error",
     expr_lmerror},
    {"lmdims", "lmdims[C]: dimensions of landmark character C (1 continuous, 0 discrete)",
     expr_lmdims},
    {"lmnchar", "number of landmark configurations minus 1", expr_lmnchar},
    {"lmnpoints", "lmnpoints[C]: points of character C's configuration minus 1", expr_lmnpoints},
    {"lmfactor", "lmfactor[C L]: factor of landmark L of character C", expr_lmfactor},
    {"lmwt", "lmwt[C L]: user weight of landmark L of character C", expr_lmwt},
    {"lmmaxdist", "lmmaxdist[C L]: maximum point distance of landmark L of character C",
     expr_lmmaxdist},
    {"lmxcoord", "lmxcoord[C L T N]: x of landmark L of character C at node N of tree T",
     expr_lmxcoord},
    {"lmycoord", "lmycoord[C L T N]: y of landmark L of character C at node N of tree T",
     expr_lmycoord},
    {"lmzcoord", "lmzcoord[C L T N]: z of landmark L of character C at node N of tree T",
     expr_lmzcoord},
    {"lmxcell", "lmxcell[C L]: grid cell size on x for landmark L of character C", expr_lmxcell},
    {"lmycell", "lmycell[C L]: grid cell size on y for landmark L of character C", expr_lmycell},
    {"lmzcell", "lmzcell[C L]: grid cell size on z for landmark L of character C", expr_lmzcell},
    {"lmscore", "lmscore[T], [T C] or [T C L]: landmark score of tree T, of configuration C, "
                "or of landmark L of C",
     expr_lmscore},
    {"mplik", "mplik[T]: likelihood of tree T, one length for all, summing over reconstructions",
     expr_mplik},
    {"smplik", "smplik[T]: likelihood of tree T, one length for all, best reconstruction",
     expr_smplik},
    {"mklik", "mklik[T]: likelihood of tree T under Mk, one length per branch", expr_mklik},
    {"implik", "implik[T]: likelihood of tree T, one length per character, summing over "
               "reconstructions",
     expr_implik},
    {"simplik", "simplik[T]: likelihood of tree T, one length per character, best "
                "reconstruction",
     expr_simplik},
    {"fixlik", "fixlik[T] or fixlik[T V]: likelihood of tree T with branch lengths from array V "
               "(or the tree tags)",
     expr_fixlik},
    {"chartonuc", "chartonuc[C]: complex of character C, -1 when none", expr_chartonuc},
    {"isinnuc", "isinnuc[C]: complex of character C, -1 when none", expr_chartonuc},
    {"nnucs", "number of complexes of linked characters minus 1", expr_nnucs},
    {"nucsize", "nucsize[N]: members of complex N minus 1", expr_nucsize},
    {"nucmember", "nucmember[N M]: character number of member M of complex N", expr_nucmember},
    {"nuchascomb", "nuchascomb[N T S]: 1 when taxon T has recoded state S in complex N",
     expr_nuchascomb},
    {"nucmaxstate", "nucmaxstate[N]: largest recoded state of complex N", expr_nucmaxstate},
    {"nuccost", "nuccost[N S1 S2]: cost from recoded state S1 to S2 in complex N", expr_nuccost},
    {"nuctostate", "nuctostate[N M S]: state of member M in recoded state S of complex N "
                   "(-1 inapplicable)",
     expr_nuctostate},
    {"nucsmatrix", "nucsmatrix[N]: cost matrix of complex N into a 2-dimensional array",
     expr_nucsmatrix},
    {"ncharaln", "number of sets of ambiguous homology minus 1", expr_ncharaln},
    {"charalnreal", "charalnreal[S]: 1 when an alignment of set S has been realized",
     expr_charalnreal},
    {"charalnlevs", "charalnlevs[S]: levels of set S of ambiguous homology", expr_charalnlevs},
    {"charalngps", "charalngps[S L]: groups at level L of set S of ambiguous homology",
     expr_charalngps},
    {"charalnto", "charalnto[C S]: character to which C is aligned in recoded state S",
     expr_charalnto},
    {"matexp", "matexp[M] or matexp[M t]: e to the power t times square array M (Pade), into "
               "the target array",
     expr_matexp_name},
    {"mateexp", "mateexp[M] or mateexp[M t]: the same by eigenvectors and eigenvalues",
     expr_mateexp_name},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
