// The command "mkmap": proportional likelihoods of the states of characters at the internal
// nodes of a tree under the Mk model (or with each character's own length from "implik"),
// drawn as node labels, and the branch lengths drawn on the tree.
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
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

float mkmap_cut = 0;

// Settings the command changes, and the label array it swaps in, put back however it ends.
struct mkmap_saved {
    unsigned char report = report_status;
    int display = L_display_brlen;
    char** labels = nodmsg;
    int brk = breakable;
    int32_t tag_lines = new_line_for_tags;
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
    char* p = ram_low_array<char>(text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    nodmsg[node] = p;
}

char mkmap_symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

void mkmap_draw(bool tags, int tree) {
    breakable = 0;
    new_line_for_tags = 1;
    if (tags)
        draw_tree_tags(mem_tree[tree], nt);
    else
        draw_tree(mem_tree[tree], nt);
}

}  // namespace

void mkmap_node_probs(int node, int c, double* per_state) {
    int k = mk_char_states(c);
    int l = lik_lef[node], r = lik_rig[node];
    double tn = blen[node];
    // a child of the root: its branch runs to its sister
    if (lanx[node] == nt) tn += blen[lik_sis[node]];
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    double a[64], b[64], u[64];
    mk_apply_probs(c, blen[l], dnis[l] + static_cast<size_t>(c) * g, a, mkef_lptrx);
    mk_apply_probs(c, blen[r], dnis[r] + static_cast<size_t>(c) * g, b, mkef_lptrx);
    mk_apply_probs(c, tn, upis[node] + static_cast<size_t>(c) * g, u, mkef_lptrx);
    const double* f = nullptr;
    if (use_empifreq) f = use_empifreq == 1 || !ind_empifreq ? empifreq : ind_empifreq[c];
    for (int i = 0; i < k; ++i) per_state[i] = a[i] * b[i] * u[i] * (f ? f[i] : 1.0);
}

void cmd_mkmap() {
    require_trees();
    ram_unlock(&schtag);
    mkmap_saved saved;
    bool implik_lengths = false, draw_lengths = false;
    for (;;) {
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
    if (next == '|' || next == '&') {
        if (draw_lengths) error_exit("Branch lengths cannot be displayed for \"&\" or \"|\"");
        if (mkmap_cut != 0)
            error_exit("The \"=\" option is not compatible with \"&\" or \"|\"");
        if (inappnucs <= 0)
            error_exit("Mapping joint characters requires definition of complexes\n(and none "
                       "has been defined!)");
        error_exit("Sorry, likelihoods of characters linked into complexes are not available in "
                   "this version");
    }
    uint8_t* sel = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    char* mark = reinterpret_cast<char*>(sel);
    struct release_all {
        char* m;
        ~release_all() {
            ram_release_low(m);
            blen = nullptr;
        }
    } release{mark};
    if (!parse_scope_list(sel, 0, nc, "character", charnames))
        for (int c = 0; c < nc; ++c)
            sel[c] = !draw_lengths && charcodes[c].active && lik_char_discrete_for_layout(c)
                         ? SCOPE_LISTED
                         : 0;
    int first_cell = -1;
    if (peek_nonblank() == '/') {
        if (implik_lengths) error_exit("Cannot specify both '\\' and '/' together");
        gtch();
        if (!domacros) error_exit("To read branch lengths from a user variable, must have macros on");
        if (nofloats) error_exit("This option is not valid under \"macfloat-\"");
        first_cell = read_one_dim_array(mem_tree[tree][nt] & 0x7FFFFFFF);
    }
    bool warned = false;
    int chosen = 0;
    for (int c = 0; c < nc; ++c) {
        if (sel[c] != SCOPE_LISTED) {
            sel[c] = 0;
            continue;
        }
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
    double* char_len = ram_low_array_zero<double>(static_cast<uint64_t>(nc) + 1);
    if (implik_lengths) {
        report_status = 0;
        L_display_brlen = 1;
        calc_implik(tree);
        for (int c = 0; c < nc; ++c) char_len[c] = char_neg_loglik[c];
        report_status = saved.report;
        L_display_brlen = saved.display;
    }
    lik_common_space(true);
    alloc_lik_buffers();
    prep_lik_characters();
    // a character with every cell missing has just been switched off
    for (int c = 0; c < nc; ++c)
        if (sel[c] && !lik_char_computed(c)) sel[c] = 0;
    botnod = -1;
    last_correl_b = 0;
    optimize_but_only_some = 0;
    last_correl_a = 1e51;
    int32_t* anc = mem_tree[tree];
    int n_used = anc[nt] & 0x7FFFFFFF;
    bool some_optimised = false;
    if (first_cell >= 0) {
        for (int j = 0; j < n_used; ++j)
            if (j != nt && cell_value(first_cell + j) < 0) some_optimised = true;
        fixed_blen_loglik(anc, tree, first_cell, nullptr);
    } else if (!implik_lengths) {
        if (lnc <= 0) error_exit("No active discrete characters");
        unsigned char r = report_status;
        report_status = 0;
        optimize_branch_lengths(anc, tree);
        report_status = r;
    } else
        fixed_blen_loglik(anc, tree, -1, blen);  // the working tree; lengths set per character
    // the command's own labels
    nodmsg = ram_low_array<char*>(static_cast<uint64_t>(nodz));
    static char empty_label[1] = {0};
    for (int n = 0; n < nodz; ++n) nodmsg[n] = empty_label;
    if (draw_lengths) {
        char form[16];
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
        saved.active = ram_low_array<uint8_t>(static_cast<uint64_t>(nc));
        for (int c = 0; c < nc; ++c) {
            saved.active[c] = charcodes[c].active;
            charcodes[c].active = 0;
        }
    }
    double* lengths = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    double per_state[64];
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    for (int c = 0; c < nc; ++c) {
        if (!sel[c]) continue;
        if (implik_lengths) {
            charcodes[c].active = 1;
            for (int j = 0; j < n_used; ++j)
                lengths[j] = lanx[j] == nt ? char_len[c] / 2 : char_len[c];
            fixed_blen_loglik(anc, tree, -1, lengths);
            charcodes[c].active = 0;
        }
        char* labels_mark = ram_low_mark();
        for (int n = 0; n < nodz; ++n) nodmsg[n] = empty_label;
        for (int t = 0; t < nt; ++t) {
            if (lanx[t] < 0) continue;
            uint32_t cell = lik_char_cell(t, c);
            std::string text;
            if (cell == MISSING)
                text = "?";
            else
                for (int s = 0; s < g && s < 32; ++s)
                    if ((cell >> s) & 1) text += mkmap_symbol(s);
            mkmap_label(t, text);
        }
        if (global_morphospace)
            init_identity_state_maps();
        else
            lik_state_recoding(c);
        int k = mk_char_states(c);
        for (int n = nt + 1; n < n_used; ++n) {
            mkmap_node_probs(n, c, per_state);
            double S = 0;
            for (int i = 0; i < k; ++i) S += per_state[i];
            double prop[64], M = 0;
            for (int i = 0; i < k; ++i) {
                prop[i] = S > 0 ? per_state[statbecs[i]] / S : 0;
                if (prop[i] > M) M = prop[i];
            }
            std::string text;
            char item[48];
            for (int i = 0; i < k; ++i) {
                if (mkmap_cut == 0) {
                    std::snprintf(item, sizeof item, "%s%i:%.3f", i ? "\\" : "", i, prop[i]);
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
        mkmap_draw(mkmap_cut == 0, tree);
        breakable = saved.brk;
        new_line_for_tags = saved.tag_lines;
        if (first_cell >= 0) {
            print_strings(some_optimised ? "N.B. some branch lengths are fixed"
                                         : "N.B. all branch lengths are fixed");
            print_newline();
        }
        ram_release_low(labels_mark);
    }
}

}  // namespace zem
