// The command "mkmap": proportional likelihoods of the states of characters at the internal
// nodes of a tree under the Mk model (or with each character's own length from "implik"),
// drawn as node labels, and the branch lengths drawn on the tree.
#include "consensus/group_compat.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Stays set from one command to the next until another "=" changes it; "=0" clears it. At 0 the
// labels give every proportion; above 0 they list just the states that reach this fraction of the
// node's largest proportion. A value left here also makes "|" and "&" stop with an error.
float mkmap_cut = 0;

// Settings the command changes, and the label array it swaps in, put back however it ends.
struct mkmap_saved {
    unsigned char report = report_status;
    int display = L_display_brlen;
    char** labels = nodmsg;
    int brk = breakable;
    int32_t tag_lines = new_line_for_tags;
    // Null until the flags are copied for a map with "implik" lengths, which switches characters
    // off; the destructor writes the flags back only when this is set.
    uint8_t* active = nullptr;
    ~mkmap_saved() {
        report_status = report;
        L_display_brlen = display;
        nodmsg = labels;
        breakable = brk;
        new_line_for_tags = tag_lines;
        if (active)
            for (int c = 0; c < nc; ++c) charcodes[c].active = active[c];
    }
};

// A label of its own size in the low end of the arena.
void mkmap_label(int node, const std::string& text) {
    // One byte more than the text, so that the copy takes the closing zero along. The node keeps a
    // bare pointer, so the label lasts only until the arena is released below it.
    char* p = ram_low_array<char>(text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    nodmsg[node] = p;
}

// States 0 to 9 give digits and later ones letters: 12 gives 'C', 35 gives 'Z'.
char mkmap_symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

// Changes two display switches and does not put them back; mkmap_finish does, or else the
// destructor of mkmap_saved.
void mkmap_draw(bool tags, int tree) {
    breakable = 0;
    new_line_for_tags = 1;
    if (tags)
        draw_tree_tags(mem_tree[tree], nt);
    else
        draw_tree(mem_tree[tree], nt);
}

// The likelihood of every recoded state of complex k at internal node n (the complex's own
// matrices; a child of the root reaches the middle of the joined branch, where its up vector is).
void mkmap_complex_node(int k, int node, double* per_recoded) {
    int r = xlik_states(k);
    int l = lik_lef[node], rr = lik_rig[node];
    // The node must be internal and not the root, since its children, its ancestor and, below the
    // root, its sister are read. With lengths 0.1 and 0.3 on the two children of the root, tn
    // becomes 0.2 for either of them.
    double tn = blen[node];
    if (lanx[node] == nt) tn = (tn + blen[lik_sis[node]]) / 2;
    xlik_prob_matrix(k, xprobl, blen[l]);
    xlik_prob_matrix(k, xprobr, blen[rr]);
    // The three matrices are needed together in the loop below, so each has its own work array;
    // whatever an earlier pass left in them is lost.
    xlik_prob_matrix(k, xprobn, tn);
    const double* up = xlik_up[k][node];
    const double* dl = xlik_dn[k][l];
    const double* dr = xlik_dn[k][rr];
    for (int i = 0; i < r; ++i) {
        double u = 0, a = 0, b = 0;
        for (int j = 0; j < r; ++j) {
            u += xprobn[i][j] * up[j];
            a += xprobl[i][j] * dl[j];
            b += xprobr[i][j] * dr[j];
        }
        // Not normalised: callers divide by the sum over the states. The log factors in xlik_sdn
        // and xlik_sup can be left out because they are the same for every state and cancel in
        // that division. No prior is applied here, as xlik_up_pass_node already multiplied it in
        // at the root.
        per_recoded[i] = u * a * b;
    }
}

// Character c has an inapplicable entry: one of its link definitions makes it inapplicable.
bool mkmap_has_inapplicable(int c) {
    if (!LinkList) return false;
    const link_entry_rec& e = LinkList[c];
    for (int d = 0; d < e.count; ++d)
        if (!e.defs[d].allowed) return true;
    return false;
}

// "/" and a user variable of lengths: the index of its first cell, or -1 without "/".
int mkmap_read_variable(bool implik_lengths, int tree) {
    if (peek_nonblank() != '/') return -1;
    if (implik_lengths) error_exit("Cannot specify both '\\' and '/' together");
    gtch();
    if (!domacros) error_exit("To read branch lengths from a user variable, must have macros on");
    if (nofloats) error_exit("This option is not valid under \"macfloat-\"");
    // The root's entry in a stored tree holds the number of nodes in use under its top bit, which
    // is masked off. Cell first_cell + j is later read as the length of node j.
    return read_one_dim_array(mem_tree[tree][nt] & 0x7FFFFFFF);
}

// Every character's own length from "implik", left in char_single_length (a member of a
// complex: the complex's own length, not its share of the complex's likelihood).
void mkmap_implik_lengths(const mkmap_saved& saved, int tree) {
    // The returned value is dropped, as the run is wanted for char_single_length. Both switches
    // are put back at once instead of waiting for the destructor, because the rest of the command
    // still runs under them.
    report_status = 0;
    L_display_brlen = 1;
    calc_implik(tree);
    report_status = saved.report;
    L_display_brlen = saved.display;
}

// The lengths of the user variable (negative ones optimised); true when some were optimised.
bool mkmap_variable_lengths(int32_t* anc, int tree, int first_cell) {
    bool some = false;
    // The root has no branch above it, so a negative number in its cell does not count as an
    // optimised length.
    for (int j = 0; j < (anc[nt] & 0x7FFFFFFF); ++j)
        if (j != nt && cell_value(first_cell + j) < 0) some = true;
    fixed_blen_loglik(anc, tree, first_cell, nullptr);
    return some;
}

// One empty string shared by all nodes without a label. A label is changed by pointing the node
// elsewhere, never by writing through the pointer, which would change every blank node.
char mkmap_empty_text[1] = {0};

// The branch length of the Mk passes at which character c changes as it does at length x of
// "implik". Under equal priors "implik" takes e^-x where the passes take e^(-t k/(k-1)); with
// priors both take the exponent of the common space, and a complex its own rate matrix.
double mkmap_passes_length(int c, double x) {
    // Example for four equally frequent states: x = 0.4 gives t = 0.4 * 3 / 4 = 0.3, and the
    // passes then use the exponent 0.3 * 4 / 3 = 0.4 again. Below two states x is returned as it
    // is, which also keeps k = 0 out of the division.
    if (use_empifreq || (inappnucs > 0 && isinnuc && isinnuc[c] >= 0)) return x;
    const int k = mk_char_states(c);
    return k < 2 ? x : x * (k - 1) / k;
}

// A run of the branch-length routines on the whole tree, with a fresh range of lengths.
void mkmap_reset_run() {
    botnod = -1;
    optimize_but_only_some = 0;
    last_correl_b = 0;
    last_correl_a = 1e51;
}

void mkmap_empty_labels() {
    // Replaces the global label array, so a mkmap_saved holding the old pointer must already
    // exist. The new array comes from the arena and goes back with the work area.
    nodmsg = ram_low_array<char*>(static_cast<uint64_t>(nodz));
    for (int n = 0; n < nodz; ++n) nodmsg[n] = mkmap_empty_text;
}

// The calculators' work area of one map, given back (and the lengths it held forgotten) however
// the map ends.
struct mkmap_work_area {
    // Whatever is taken from the low end after this point is given back in one step. The object is
    // therefore built after the "implik" run, which manages an area of its own, and anything
    // needed beyond its life has to be kept elsewhere.
    char* m = ram_low_mark();
    mkmap_work_area() = default;
    // A copy would release the same mark a second time when it is destroyed.
    mkmap_work_area(const mkmap_work_area&) = delete;
    mkmap_work_area& operator=(const mkmap_work_area&) = delete;
    ~mkmap_work_area() {
        ram_release_low(m);
        // The lengths lived in the area just released, so the global pointer must not survive it.
        blen = nullptr;
    }
};

// The drawing with its title, the switches put back, and the note on lengths from a variable.
void mkmap_finish(const mkmap_saved& saved, bool tags, int tree, int first_cell, bool some) {
    mkmap_draw(tags, tree);
    // Put back after each drawing and not just at the end of the command, since cmd_mkmap may draw
    // many characters and the note below is printed under the user's own settings.
    breakable = saved.brk;
    new_line_for_tags = saved.tag_lines;
    if (first_cell >= 0) {
        print_strings(some ? "N.B. some branch lengths are fixed"
                           : "N.B. all branch lengths are fixed");
        print_newline();
    }
}

}  // namespace

// Works from the vectors the last pass left, so the lengths and vectors of character c must be
// current. The node is internal and not the root. The results are products that do not sum to 1.
// For an ordinary character just the first k entries of per_state are written, and per_recoded and
// inapplicable are left alone.
void mkmap_node_probs(int node, int c, double* per_state, double* per_recoded,
                      double* inapplicable) {
    if (inappnucs > 0 && isinnuc && isinnuc[c] >= 0) {
        int k = isinnuc[c];
        const xnuc_rec& x = xnuc[k];
        mkmap_complex_node(k, node, per_recoded);
        if (!per_state) return;
        // The member's place in the complex, which is its column in member_states; a character
        // missing from the member list is an internal error.
        int pos = -1;
        for (int m = 0; m < x.num_members; ++m)
            if (x.member_list[m] == c) pos = m;
        if (pos < 0) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Oooops... unexpected error in mapping character complex %i", k);
            error_exit(aprinbuf);
        }
        // The loop below adds into these entries, and the caller passes the same array for node
        // after node, so old sums must go first.
        for (int i = 0; i < 64; ++i) per_state[i] = 0;
        if (inapplicable) *inapplicable = 0;
        for (int i = 0; i < xlik_states(k); ++i) {
            // A negative code means the character is inapplicable in that recoded state. Example:
            // codes -1, 0, 1, 1 over four recoded states put the first likelihood into the
            // inapplicable entry, the second into state 0 and the sum of the last two into state
            // 1. The final mask keeps the index within the 64 entries.
            int32_t code = x.member_states[i][pos];
            if (code < 0) {
                if (inapplicable) *inapplicable += per_recoded[i];
            } else
                per_state[(code & ~NEW_STATE_BIT) & 63] += per_recoded[i];
        }
        return;
    }
    int k = mk_char_states(c);
    int l = lik_lef[node], r = lik_rig[node];
    // Unlike in mkmap_complex_node the joined branch is taken whole here: 0.1 and 0.3 at the root
    // give 0.4, not 0.2.
    double tn = blen[node];
    // a child of the root: its branch runs to its sister
    if (lanx[node] == nt) tn += blen[lik_sis[node]];
    // The width of a character's row in the node buffers, at least 1. With a width of 4 the row of
    // character 3 starts at entry 12.
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    double a[64], b[64], u[64];
    // (a character of a site pattern met before reads its first character's rows)
    const size_t row = static_cast<size_t>(mk_pattern_char(c)) * g;
    mk_apply_probs(c, blen[l], dnis[l] + row, a, mkef_lptrx);
    mk_apply_probs(c, blen[r], dnis[r] + row, b, mkef_lptrx);
    mk_apply_probs(c, tn, upis[node] + row, u, mkef_lptrx);
    // Under unequal priors each state is weighted by its frequency. Equal priors would multiply
    // every state by the same 1/k, which cancels in the proportions, so 1.0 serves.
    const double* f = nullptr;
    if (use_empifreq) f = lik_char_freqs(c, k);
    for (int i = 0; i < k; ++i) per_state[i] = a[i] * b[i] * u[i] * (f ? f[i] : 1.0);
}

// Options come first, then the data are packed and the tree number is read; "|" or "&" hands over
// to mkmap_joint. Otherwise the characters are chosen, their "implik" lengths computed if asked,
// the work area set up and the branch lengths found. "*" draws those lengths, and then each chosen
// character gets a drawing of its own.
void cmd_mkmap() {
    require_trees();
    refuse_lik_in_complex_walk();
    ram_unlock(&schtag);
    mkmap_saved saved;
    bool implik_lengths = false, draw_lengths = false;
    for (;;) {
        // The character is only looked at, so the one that ends the options stays in the input for
        // the tree number. Options may come in any order and be repeated.
        int ch = peek_nonblank();
        if (ch != '=' && ch != '*' && ch != '\\') break;
        gtch();
        if (ch == '\\')
            implik_lengths = true;
        else if (ch == '*')
            draw_lengths = true;
        else {
            double v = read_float_arg();
            if (v < 0 || v > 1) error_exit("Expected value of user-cut (0 <= cut <= 1)");
            mkmap_cut = static_cast<float>(v);
        }
    }
    if (draw_lengths && implik_lengths)
        error_exit("Cannot use '*' and '\\' together (lists of character branch-lenghts\nare "
                   "given by \"implik\" with \"report\" on and \"lset display brlen\"\n");
    if (use_empifreq) ram_unlock(&opttag);
    no_lik_repacking = 0;
    prepare_lik_packing(1);
    int tree = read_int_arg();
    check_tree_number(tree);
    int next = peek_nonblank();
    // Left unread on purpose: mkmap_joint reads the sign itself to tell the two forms apart.
    if (next == '|' || next == '&') {
        if (draw_lengths) error_exit("Branch lengths cannot be displayed for \"&\" or \"|\"");
        if (mkmap_cut != 0) error_exit("The \"=\" option is not compatible with \"&\" or \"|\"");
        if (inappnucs <= 0)
            error_exit("Mapping joint characters requires definition of complexes\n(and none "
                       "has been defined!)");
        xlik_require_tables();
        mkmap_joint(implik_lengths, tree);
        return;
    }
    xlik_require_tables();
    // The selection and the characters' own lengths live outside the arena: "implik" packs the
    // data again under empirical priors or with links enabled, which gives back all the arena
    // taken since the last packing.
    std::vector<uint8_t> sel(static_cast<size_t>(nc) + 1, 0);
    // With no list given, every active discrete character is mapped, or none when "*" asks for the
    // branch lengths alone.
    if (!parse_scope_list(sel.data(), 0, nc, "character", charnames))
        for (int c = 0; c < nc; ++c)
            sel[c] = !draw_lengths && charcodes[c].active && lik_char_discrete_for_layout(c)
                         ? SCOPE_LISTED
                         : 0;
    int first_cell = mkmap_read_variable(implik_lengths, tree);
    bool warned = false;
    int chosen = 0;
    for (int c = 0; c < nc; ++c) {
        if (sel[c] != SCOPE_LISTED) {
            sel[c] = 0;
            continue;
        }
        // A listed character that is not discrete is skipped with a single warning, while a
        // discrete one that is inactive stops the command.
        if (!lik_char_discrete_for_layout(c)) {
            if (!warned) warn_user("Some characters are not discrete; those will be ignored");
            warned = true;
            sel[c] = 0;
            continue;
        }
        if (!charcodes[c].active)
            error_exit("Character(s) to optimize must be active; list contains inactive chars.");
        ++chosen;
    }
    if (!chosen && !draw_lengths)
        error_exit("Must specify a discrete character to map, or request branch lengths (\"*\")");
    lik_size_char_values();
    // per-character lengths first: "implik" takes and gives back its own work area
    std::vector<double> char_len(static_cast<size_t>(nc) + 1, 0.0);
    if (implik_lengths) {
        mkmap_implik_lengths(saved, tree);
        for (int c = 0; c < nc; ++c) char_len[c] = char_single_length[c];
    }
    mkmap_work_area release;
    lik_common_space(true);
    alloc_lik_buffers();
    prep_lik_characters();
    // a character with every cell missing has just been switched off
    // (members of complexes are mapped through their complex)
    for (int c = 0; c < nc; ++c) {
        const bool member = xlik_available() && isinnuc && isinnuc[c] >= 0 && charcodes[c].active;
        if (sel[c] && !member && !lik_char_computed(c)) sel[c] = 0;
    }
    mkmap_reset_run();
    int32_t* anc = mem_tree[tree];
    int n_used = anc[nt] & 0x7FFFFFFF;
    bool some_optimised = false;
    // Lengths come from one of three sources: the user's variable, the Mk optimum, or "implik". In
    // the last case this step just sets up the working tree, and the real lengths are set in the
    // loop over characters. A variable and "implik" cannot meet here, as mkmap_read_variable
    // refuses the pair.
    if (first_cell >= 0)
        some_optimised = mkmap_variable_lengths(anc, tree, first_cell);
    else if (!implik_lengths) {
        if (lnc <= 0) error_exit("No active discrete characters");
        unsigned char r = report_status;
        report_status = 0;
        optimize_branch_lengths(anc, tree);
        report_status = r;
    } else
        fixed_blen_loglik(anc, tree, -1, blen);  // the working tree; lengths set per character
    mkmap_empty_labels();
    if (draw_lengths) {
        char form[16];
        // Builds the number format from the table precision: 3 gives "%.3f".
        std::snprintf(form, sizeof form, "%%.%if", table_precision);
        for (int n = 0; n < n_used; ++n) {
            if (n == nt || lanx[n] < 0) continue;
            char text[64];
            std::snprintf(text, sizeof text, form, blen[n]);
            mkmap_label(n, text);
        }
        std::snprintf(treetitle, sizeof treetitle, "Branch lengths tree %i %s", tree,
                      first_cell >= 0 ? "(user defined)" : "(optimized with Mk model)");
        mkmap_draw(false, tree);
    }
    if (implik_lengths) {
        // All characters are switched off once their flags are saved, so that each turn of the
        // loop below can switch on one alone and compute the tree under that character's length.
        saved.active = ram_low_array<uint8_t>(static_cast<uint64_t>(nc));
        for (int c = 0; c < nc; ++c) {
            saved.active[c] = charcodes[c].active;
            charcodes[c].active = 0;
        }
    }
    double* lengths = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    double per_state[64];
    double* per_recoded = nullptr;
    if (xlik_available()) {
        // One buffer serves every chosen character, so it takes the size of the complex with the
        // most recoded states.
        int r = 1;
        for (int i = 0; i < inappnucs; ++i)
            if (xlik_states(i) > r) r = xlik_states(i);
        per_recoded = ram_low_array_zero<double>(static_cast<uint64_t>(r));
    }
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    for (int c = 0; c < nc; ++c) {
        if (!sel[c]) continue;
        if (implik_lengths) {
            charcodes[c].active = 1;
            const double t = mkmap_passes_length(c, char_len[c]);
            // The two branches at the root are halves of one branch, so each gets half: t = 0.3
            // puts 0.15 on each and 0.3 on every other branch.
            for (int j = 0; j < n_used; ++j) lengths[j] = lanx[j] == nt ? t / 2 : t;
            fixed_blen_loglik(anc, tree, -1, lengths);
            charcodes[c].active = 0;
        }
        // The labels of one character are released after its drawing. The pointers then dangle
        // until the next turn resets them to the empty text, before any new label is made.
        char* labels_mark = ram_low_mark();
        for (int n = 0; n < nodz; ++n) nodmsg[n] = mkmap_empty_text;
        for (int t = 0; t < nt; ++t) {
            if (lanx[t] < 0) continue;
            // A cell is a set of bits, one per state, so a polymorphic one shows several symbols:
            // 5 (bits 0 and 2) gives "02". The missing code is tested first and gets "?".
            uint32_t cell = lik_char_cell(t, c);
            std::string text;
            if (cell == MISSING)
                text = "?";
            else
                for (int s = 0; s < g && s < 32; ++s)
                    if ((cell >> s) & 1) text += mkmap_symbol(s);
            mkmap_label(t, text);
        }
        bool in_complex = inappnucs > 0 && isinnuc && isinnuc[c] >= 0;
        bool with_inapp = in_complex && mkmap_has_inapplicable(c);
        // The proportions below look states up through statbecs, so the maps are set for this
        // character before the nodes are visited, and the identity is put back after them.
        if (global_morphospace && !in_complex)
            init_identity_state_maps();
        else
            lik_state_recoding(c);
        int k = in_complex ? static_cast<int>(charcodes[c].num_states) : mk_char_states(c);
        // The arrays per_state and prop have 64 entries.
        if (k > 64) k = 64;
        for (int n = nt + 1; n < n_used; ++n) {
            // Cleared for each node because mkmap_node_probs does not touch it for a character
            // outside a complex.
            double inapp = 0;
            mkmap_node_probs(n, c, per_state, per_recoded, &inapp);
            double S = with_inapp ? inapp : 0;
            for (int i = 0; i < k; ++i) S += per_state[i];
            double prop[64], M = 0;
            double inapp_prop = with_inapp && S > 0 ? inapp / S : 0;
            if (inapp_prop > M) M = inapp_prop;
            for (int i = 0; i < k; ++i) {
                prop[i] = S > 0 ? per_state[statbecs[i]] / S : 0;
                if (prop[i] > M) M = prop[i];
            }
            std::string text;
            char item[48];
            if (with_inapp) {
                if (mkmap_cut == 0) {
                    std::snprintf(item, sizeof item, "[-]:%.3f", inapp_prop);
                    text += item;
                } else if (inapp_prop >= mkmap_cut * M)
                    text += "[-]";
            }
            // The cut is relative to the largest proportion M, not absolute. With proportions 0.6,
            // 0.35 and 0.05 and a cut of 0.5 the threshold is 0.3, and the label is "01". Without
            // a cut the same node reads "0:0.600\1:0.350\2:0.050".
            for (int i = 0; i < k; ++i) {
                if (mkmap_cut == 0) {
                    std::snprintf(item, sizeof item, "%s%i:%.3f", text.empty() ? "" : "\\", i,
                                  prop[i]);
                    text += item;
                } else if (prop[i] >= mkmap_cut * M)
                    text += mkmap_symbol(i);
            }
            mkmap_label(n, text);
        }
        init_identity_state_maps();
        if (implik_lengths) {
            if (mkmap_cut == 0)
                std::snprintf(treetitle, sizeof treetitle,
                              "Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods", c,
                              char_len[c]);
            else
                std::snprintf(treetitle, sizeof treetitle,
                              "Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods "
                              "(cut %.3f)",
                              c, char_len[c], mkmap_cut);
        } else if (mkmap_cut == 0)
            std::snprintf(treetitle, sizeof treetitle,
                          "Mapping (Mk model), ch. %i, proportional likelihoods", c);
        else
            std::snprintf(treetitle, sizeof treetitle,
                          "Mapping (Mk model), ch. %i, proportional likelihoods (cut %.3f)", c,
                          mkmap_cut);
        mkmap_finish(saved, mkmap_cut == 0, tree, first_cell, some_optimised);
        ram_release_low(labels_mark);
    }
}

}  // namespace zem

namespace zem {

// Groups the recoded states of one complex into morphotypes by the codes of the chosen members,
// then maps the summed likelihood of each group. With "|" each distinct combination of codes is a
// morphotype; with "&" there are two, the combination asked for and everything else. The caller
// leaves the sign as the next character of the input.
void mkmap_joint(bool implik_lengths, int tree) {
    if (inappnucs <= 0)
        error_exit("Mapping joint characters requires definition of complexes\n(and none has "
                   "been defined!)");
    xlik_require_tables();
    mkmap_saved saved;
    int op = read_nonblank();
    // Outside the arena, as in cmd_mkmap: "implik" may pack the data again.
    std::vector<uint8_t> sel(static_cast<size_t>(nc) + 1, 0);
    std::vector<uint32_t> wanted(static_cast<size_t>(nc) + 1, 0);
    if (op == '&') {
        for (;;) {
            int c = read_link_char();
            // A set of bits, one per state wanted. A character named twice keeps the states given
            // last.
            wanted[c] = read_link_states(c);
            sel[c] = 1;
            if (peek_nonblank() != '&') break;
            gtch();
        }
    } else if (!parse_scope_list(sel.data(), 0, nc, "character", charnames))
        for (int c = 0; c < nc; ++c)
            sel[c] = charcodes[c].active && lik_char_discrete_for_layout(c) ? 1 : 0;
    else
        for (int c = 0; c < nc; ++c) sel[c] = sel[c] == SCOPE_LISTED;
    int k = -1;
    for (int c = 0; c < nc; ++c) {
        if (!sel[c]) continue;
        if (!isinnuc || isinnuc[c] < 0)
            error_exit("Characters to map jointly must belong to a complex");
        if (k >= 0 && isinnuc[c] != k)
            error_exit("Characters to map jointly must belong to the same complex");
        k = isinnuc[c];
    }
    int first_cell = mkmap_read_variable(implik_lengths, tree);
    // the selected members' places in the complex, in character order
    const xnuc_rec& x = xnuc[k < 0 ? 0 : k];
    // With nothing selected k is -1 and x merely refers to the first complex; npos then stays 0
    // and the check below stops the command before x is used for a map.
    std::vector<int> pos(static_cast<size_t>(x.num_members) + 1, 0);
    std::vector<int> chars(static_cast<size_t>(x.num_members) + 1, 0);
    int npos = 0;
    for (int c = 0; c < nc && k >= 0; ++c) {
        if (!sel[c]) continue;
        for (int m = 0; m < x.num_members; ++m)
            if (x.member_list[m] == c) {
                chars[npos] = c;
                pos[npos++] = m;
            }
    }
    if (npos < 2)
        error_exit("Use the \"|\" and \"&\" options to check multiple characters.\nA single "
                   "character has been specified!\n");
    int r = xlik_states(k);
    std::vector<int> morph(static_cast<size_t>(r), 0);
    int n_morph = 0;
    auto code_of = [&](int i, int p) { return x.member_states[i][pos[p]]; };
    if (op == '|') {
        // -1 marks a recoded state not yet in a group. Groups are numbered by first appearance:
        // codes (0,0), (0,1), (0,0), (1,1) for two characters give 0, 1, 0, 2 and three
        // morphotypes.
        for (int i = 0; i < r; ++i) morph[i] = -1;
        for (int i = 0; i < r; ++i) {
            if (morph[i] >= 0) continue;
            morph[i] = n_morph;
            for (int j = i + 1; j < r; ++j) {
                if (morph[j] >= 0) continue;
                bool same = true;
                for (int p = 0; p < npos && same; ++p) same = code_of(i, p) == code_of(j, p);
                if (same) morph[j] = n_morph;
            }
            ++n_morph;
        }
        print_formatted("\nFor the %i characters specified, there are %i morphotypes:\n        ",
                        npos, n_morph);
        for (int p = 0; p < npos; ++p) print_link_char_label(chars[p]);
        print_newline();
        for (int m = 0; m < n_morph; ++m) {
            // The first recoded state of the group can stand for it, as all its states share the
            // same codes for the chosen characters. The search ends because every number was given
            // to at least one state.
            int i = 0;
            while (morph[i] != m) ++i;
            print_formatted("  %4i: ", m);
            for (int p = 0; p < npos; ++p) print_link_state_label(chars[p], code_of(i, p), 1);
            print_newline();
        }
    } else {
        n_morph = 2;
        for (int i = 0; i < r; ++i) {
            bool in_a = true;
            for (int p = 0; p < npos && in_a; ++p) {
                int32_t code = code_of(i, p);
                uint32_t w = wanted[chars[p]];
                // An empty set asks for the inapplicable condition, so it matches a negative code
                // and nothing else. Otherwise the state's bit is tested: with 6 wanted (states 1
                // and 2), code 2 matches and code 0 does not.
                in_a = code < 0 ? w == 0 : (w >> ((code & ~NEW_STATE_BIT) & 31)) & 1;
            }
            morph[i] = in_a ? 0 : 1;
        }
    }
    lik_size_char_values();
    double first_len = 0;
    if (implik_lengths) {
        mkmap_implik_lengths(saved, tree);
        // Any member would do, since char_single_length holds the length of the whole complex for
        // each of them.
        first_len = char_single_length[chars[0]];
    }
    mkmap_work_area release;
    lik_common_space(true);
    // Must come before the buffers are allocated, because their rows take this width.
    if (gtotsmax < r) gtotsmax = r > 64 ? 64 : r;
    alloc_lik_buffers();
    prep_lik_characters();
    mkmap_reset_run();
    int32_t* anc = mem_tree[tree];
    int n_used = anc[nt] & 0x7FFFFFFF;
    bool some_optimised = false;
    if (first_cell >= 0)
        some_optimised = mkmap_variable_lengths(anc, tree, first_cell);
    else if (implik_lengths) {
        saved.active = ram_low_array<uint8_t>(static_cast<uint64_t>(nc));
        for (int c = 0; c < nc; ++c) {
            saved.active[c] = charcodes[c].active;
            charcodes[c].active = c == chars[0];
        }
        // This first call fills lanx, which the next lines need to find the two branches at the
        // root; the second call computes the vectors under the real lengths. The length is used
        // without mkmap_passes_length, which returns it unchanged for a member of a complex.
        fixed_blen_loglik(anc, tree, -1, blen);  // binds the tree
        double* lengths = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
        for (int j = 0; j < n_used; ++j) lengths[j] = lanx[j] == nt ? first_len / 2 : first_len;
        fixed_blen_loglik(anc, tree, -1, lengths);
    } else {
        report_status = 0;
        optimize_branch_lengths(anc, tree);
        report_status = saved.report;
    }
    mkmap_empty_labels();
    char item[48];
    for (int t = 0; t < nt; ++t) {
        if (lanx[t] < 0) continue;
        std::string text;
        for (int m = 0; m < n_morph; ++m) {
            // A terminal shows each morphotype that has at least one recoded state its cells
            // allow. With groups 0, 1, 0, 2 and a terminal vector 1, 0, 0, 1 the label is "0,2".
            bool possible = false;
            for (int i = 0; i < r && !possible; ++i)
                possible = morph[i] == m && xlik_dn[k][t][i] > 0;
            if (!possible) continue;
            std::snprintf(item, sizeof item, "%s%i", text.empty() ? "" : ",", m);
            text += item;
        }
        mkmap_label(t, text);
    }
    double* per_recoded = ram_low_array_zero<double>(static_cast<uint64_t>(r));
    double* per_morph = ram_low_array_zero<double>(static_cast<uint64_t>(n_morph));
    for (int n = nt + 1; n < n_used; ++n) {
        mkmap_complex_node(k, n, per_recoded);
        double total = 0;
        for (int m = 0; m < n_morph; ++m) per_morph[m] = 0;
        for (int i = 0; i < r; ++i) {
            // Each recoded state belongs to exactly one morphotype, so the shares printed for a
            // node sum to 1 apart from rounding, or are all 0 when the total is 0.
            per_morph[morph[i]] += per_recoded[i];
            total += per_recoded[i];
        }
        std::string text;
        for (int m = 0; m < n_morph; ++m) {
            double v = total > 0 ? per_morph[m] / total : 0;
            if (op == '|')
                std::snprintf(item, sizeof item, "%s%i:%.3f", m ? "\\" : "", m, v);
            else
                std::snprintf(item, sizeof item, "%s%c:%.3f", m ? "\\" : "", 'A' + m, v);
            text += item;
        }
        mkmap_label(n, text);
    }
    if (implik_lengths)
        std::snprintf(treetitle, sizeof treetitle,
                      "Mapping (implik model), ch. %i (blen %.5f), prop. likelihoods", chars[0],
                      first_len);
    else
        std::snprintf(treetitle, sizeof treetitle,
                      "Mapping (Mk model), ch. %i, proportional likelihoods", chars[0]);
    // Drawn with tags in every case, as cmd_mkmap lets no cut through to here.
    mkmap_finish(saved, true, tree, first_cell, some_optimised);
}

}  // namespace zem
