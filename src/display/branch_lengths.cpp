// Branch lengths: "blength" (the least change along each branch, the cost of collapsing it under
// the weighting in force, or the largest change of a continuous character along it), shown as a
// table of nodes or on a drawing, and the suboptimality that a search takes from the collapse
// costs of one tree's groups. The switches set around an optimization come back on every exit.
#include "display/branch_lengths.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "data/taxa.h"
#include "display/display.h"
#include "display/report_switches.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "trees/random_order.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/soft_polytomies.h"
#include "weights/weights.h"
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zem {

namespace {

constexpr int LANDMARK_CHAR = 16;
constexpr uint32_t NO_STATES_COST = 32700;

uint32_t node_cell(int node, int c) {
    if (celldim == 1) return matrix1[node][c];
    if (celldim == 2) return matrix[node][c];
    return matrix4[node][c];
}

// The least cost of a Sankoff character from a state of `from` into a different state of `to`.
uint32_t sankoff_least_change(const char_code_rec& cc, uint32_t from, uint32_t to) {
    uint32_t best = NO_STATES_COST;
    for (int i = 0; i < static_cast<int>(cc.num_states); ++i) {
        if (!(from & (1u << i))) continue;
        for (int j = 0; j < static_cast<int>(cc.num_states); ++j)
            if (i != j && (to & (1u << j))) {
                uint32_t v = static_cast<uint32_t>(cc.costs[i * maxstate + j]);
                if (v < best) best = v;
            }
    }
    return best;
}

// The number of one-state shifts that make two sets of an additive character overlap.
int additive_shifts(uint32_t a, uint32_t b) {
    int best = 32;
    for (int i = 0; i < 32; ++i) {
        if (!(a & (1u << i))) continue;
        for (int j = 0; j < 32; ++j)
            if (b & (1u << j)) {
                int d = i > j ? i - j : j - i;
                if (d < best) best = d;
            }
    }
    return best;
}

// A change of continuous character c (thousandths) as the drawings and tables show it: in the
// untransformed scale when that is asked for and the character is not in logarithms (a
// difference of logarithms has no linear factor to undo).
double in_shown_scale(int c, double change) {
    if (display_in_original_scale && c < cont_scale_back_chars && cont_scale_back[4 * c + 2] == 0 &&
        cont_scale_back[4 * c] != 0)
        return change / cont_scale_back[4 * c];
    return change;
}

// The gap between two continuous intervals (thousandths).
double interval_gap(uint32_t k, uint32_t anc) {
    double klo = k & 0xFFFF, khi = k >> 16, alo = anc & 0xFFFF, ahi = anc >> 16;
    if (klo > ahi) return klo - ahi;
    if (alo > khi) return alo - khi;
    return 0;
}

// The unweighted least change of a discrete character between the sets of a node and of its
// ancestor (0 when they share a state).
double discrete_change(const char_code_rec& cc, uint32_t k, uint32_t anc) {
    if (k & anc) return 0;
    if (cc.sankoff) return sankoff_least_change(cc, anc, k);
    if (cc.additive) return additive_shifts(k, anc);
    return 1;
}

bool is_complex_member(int c) { return inappnucs && isinnuc && isinnuc[c] >= 0; }
// Characters in a set of ambiguous homology, and the other members of their complexes: the
// complex's least branch cost (ambaln_branch_cost) already counts every member.
bool in_ambiguous_set(int c) {
    if (!have_ambaln || !antiambaln) return false;
    return antiambaln[3 * c] >= 0 || (is_complex_member(c) && nucis_ambaln && nucis_ambaln[isinnuc[c]]);
}

// The minimum length of the branch above node k (final state sets in the matrix rows).
double min_branch_length(const int32_t* tree, int k, bool* real) {
    int anc = tree[k];
    int64_t isum = 0;
    double dsum = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (in_ambiguous_set(c) || cc.type == LANDMARK_CHAR || !cc.active) continue;
        uint32_t sk = node_cell(k, c), sa = node_cell(anc, c);
        if (cc.continuous) {
            dsum += in_shown_scale(c, interval_gap(sk, sa)) / 1000 * cc.weight;
            *real = true;
            continue;
        }
        if (sk & sa) continue;
        if (is_complex_member(c)) {
            uint32_t inapp = 1u << (8 * celldim - 1);
            if (sk & inapp) continue;
            if (sa & inapp) {
                int64_t v = 1;
                if (cc.sankoff) {
                    v = 0;
                    for (uint32_t i = 0; i < cc.num_states; ++i)
                        for (uint32_t j = 0; j < cc.num_states; ++j)
                            if (i != j && cc.costs[i * maxstate + j] > v)
                                v = cc.costs[i * maxstate + j];
                } else if (cc.additive) {
                    v = cc.min_steps;
                }
                isum += v * cc.weight;
                continue;
            }
        }
        isum += static_cast<int64_t>(discrete_change(cc, sk, sa)) * cc.weight;
    }
    if (have_ambaln) isum += ambaln_branch_cost(k, anc);
    if (actlandnc) {
        dsum += lm_branch_length(k, tree);
        *real = true;
    }
    return dsum + static_cast<double>(isum);
}

// The rise of a character's implied-weighting value when its steps (or continuous length)
// grow by `more`; the record is left as it was.
double implied_fit_rise(char_code_rec& cc, double more) {
    double saved_score = cc.score;
    double before = char_implied_fit(&cc);
    double after;
    if (cc.continuous) {
        double saved = cc.real_steps;
        cc.real_steps += more;
        after = char_implied_fit(&cc);
        cc.real_steps = saved;
    } else {
        uint32_t saved = cc.scored_steps;
        cc.scored_steps += static_cast<uint32_t>(more);
        after = char_implied_fit(&cc);
        cc.scored_steps = saved;
    }
    cc.score = saved_score;
    return after - before;
}

// Keeps the arrays allocated before it when a later optimization lock is released (a released
// lock gives back everything above the lock below it). An error in the optimization taken
// above it leaves that lock held: it goes first, so that its tag does not outlive it.
struct keep_arrays_lock {
    int32_t tag = 0;
    keep_arrays_lock() { ram_lock(&tag); }
    ~keep_arrays_lock() {
        for (int32_t* above : {&schtag, &opttag})
            if (*above > tag && ram_tag_holds_lock(above)) ram_unlock(above);
        ram_unlock(&tag);
    }
};

// The switches branch_collapse_costs sets for its optimization, back however it ends.
struct collapse_switches {
    unsigned char saved_dovodu = dovodu;
    int saved_xstat = xdovodu_stat;
    int saved_linksteps = must_allocate_linksteps;
    ~collapse_switches() {
        land_setinddiv = 0;
        dovodu = saved_dovodu;
        xdovodu_stat = saved_xstat;
        must_allocate_linksteps = saved_linksteps;
    }
};

}  // namespace

void branch_collapse_costs(int t, double* costs) {
    char* mark = ram_low_mark();
    collapse_switches sw;
    dovodu = 1;
    prepare_optimization();
    xdovodu_stat = 0;
    // Each landmark point keeps its own length, from which its branches' costs are taken.
    land_setinddiv = 1;
    must_allocate_linksteps = 1;
    if (t >= trees_in_mem)
        error_exit("Tree-buffer has", int_to_str(trees_in_mem), "trees");
    int32_t* tree = get_tree(t);
    optimize_tree(tree);
    must_allocate_linksteps = 0;
    land_setinddiv = 0;
    dovodu = sw.saved_dovodu;
    bool iw = dovodu != 0;
    bool additive_left = false;
    int used = tree[nt];
    for (int k = nt + 1; k < used; ++k) {
        if (!tree[k]) {
            costs[k] = -1.0;
            continue;
        }
        int anc = tree[k];
        double cost = inappnucs ? sum_nuc_scores(k, tree) : 0;
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            if (is_complex_member(c) || cc.type == LANDMARK_CHAR || !cc.active) continue;
            if (iw && cc.additive && !cc.sankoff) {
                additive_left = true;
                continue;
            }
            uint32_t sk = node_cell(k, c), sa = node_cell(anc, c);
            double change;
            if (cc.continuous) {
                change = interval_gap(sk, sa) / 1000;
            } else {
                if (sk & sa) continue;
                change = discrete_change(cc, sk, sa);
            }
            if (change == 0) continue;
            // Under implied weighting the rise of the fit already carries the weight once.
            cost += iw ? implied_fit_rise(cc, change) : change * cc.weight;
        }
        if (actlandnc) cost += lm_branch_length_wt(k, tree);
        costs[k] = cost;
    }
    if (additive_left) {
        for (int k = nt; k < used; ++k) {
            if (k != nt && !tree[k]) continue;
            int children = 0;
            for (int j = 0; j < used; ++j)
                if (j != nt && tree[j] == k) ++children;
            if (children > 2) {
                ram_unlock(&opttag);
                error_exit("Sorry, to autocalculate value of suboptimal under vodu with additive\n"
                           "characters, trees must be binary (use \"randtree *\" to dichotomize)\n");
            }
        }
        postorder_nodes(nodlist, tree);
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            if (cc.active && cc.additive && !cc.sankoff && !cc.continuous &&
                cc.type != LANDMARK_CHAR && !is_complex_member(c))
                additive_branch_fitcosts(c, tree, costs);
        }
    }
    ram_unlock(&opttag);
    xdovodu_stat = sw.saved_xstat;
    if (mark <= ram_low_mark()) ram_release_low(mark);
}

void suboptimal_from_tree_groups() {
    int t = read_int_arg();
    check_tree_number(t);
    bool proportion = false;
    double p = 0;
    if (peek_nonblank() == '/') {
        gtch();
        p = read_float_arg();
        if (!(p >= 0 && p < 1))
            error_exit("Proportion P of groups to leave standing must be 0 <= P < 1");
        proportion = true;
    }
    int32_t* tree = get_tree(t);
    int groups = tree[nt] - nt - 1;
    // A tree without groups has no cost to take (the order would be read at position -1).
    if (groups <= 0) error_exit("Tree", int_to_str(t), "has no groups");
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    double* costs = ram_low_array<double>(static_cast<uint64_t>(nodz));
    int* order = ram_low_array<int>(static_cast<uint64_t>(nt) + 1);
    {
        keep_arrays_lock keep;
        branch_collapse_costs(t, costs);
        sort_index_by_value(costs + nt + 1, order, groups);
        int i = groups - 1;
        if (proportion) i = groups - static_cast<int>(p * groups) - 1;
        if (i < 0) i = 0;
        suboptimal = costs[nt + 1 + order[i]];
        relative_suboptimal = 1.0;
    }
    ram_release_low(costs);
    timeit = 1;
}

namespace {

struct blength_options {
    bool drawing = false, collapse = false, incr = false, decr = false;
};

// Labels of every node from the values, formatted as the kind of values asks.
void label_nodes(int from, int to, const double* d, const int32_t* ints, const char* fmt) {
    for (int k = from; k < to; ++k) {
        if (d)
            std::snprintf(nodmsg[k], static_cast<size_t>(2 * Namesize), fmt, d[k]);
        else
            std::snprintf(nodmsg[k], static_cast<size_t>(2 * Namesize), "%i", ints[k]);
    }
}

void continuous_branch_changes(const uint8_t* trees, bool incr, bool decr, int chosen) {
    if (!num_continuous_chars)
        error_exit("Decreases/increases valid only for continuous characters (none in matrix)");
    uint8_t* chars = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc));
    bool listed = false;
    if (peek_nonblank() == '/') {
        gtch();
        listed = parse_scope_list(chars, 0, nc, "character", charnames) != 0;
    }
    if (!listed)
        for (int c = 0; c < num_continuous_chars; ++c) chars[c] = SCOPE_LISTED;
    bool any = false;
    for (int c = 0; c < num_continuous_chars; ++c)
        if (static_cast<int8_t>(chars[c]) > 0) any = true;
    if (!any)
        error_exit("Command \"blength <\" and \"blength >\" can only be done for\ncontinuous "
                   "characters.  None specified in list!");
    maxblenincr = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    maxblendecr = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int done = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (static_cast<int8_t>(trees[t]) <= 0) continue;
        int32_t* tree = get_tree(t);
        for (int c = 0; c < num_continuous_chars; ++c) {
            if (static_cast<int8_t>(chars[c]) <= 0) continue;
            if (silent & 4) {
                check_user_interrupt(1);
                if (!jaking) report_progress_nobreak(done, chosen, "Calculating");
            }
            calcmaxincrdecr = 1;
            {
                one_character_active only(c);
                optimize_tree(tree);
            }
            calcmaxincrdecr = 0;
            maxblenincr[nt] = maxblendecr[nt] = 0;
            for (int pass = 0; pass < 2; ++pass) {
                bool up = pass == 0;
                if ((up && !incr) || (!up && !decr)) continue;
                const int32_t* v = up ? maxblenincr : maxblendecr;
                for (int k = tree[nt] - 1; k >= 0; --k) {
                    double x = in_shown_scale(c, v[k]) / 1000.0;
                    std::snprintf(nodmsg[k], static_cast<size_t>(2 * Namesize), " %+.3f", x);
                }
                std::snprintf(treetitle, sizeof treetitle, "Tree %i, char. %i, maximum %s:", t,
                              c, up ? "increase" : "decrease");
                if (silent & 4) clear_progress_line();
                draw_tree(tree, nt);
                print_strings(" \n");
            }
        }
        ++done;
    }
}

}  // namespace

void cmd_blength() {
    report_switches sw;
    require_trees();
    blength_options o;
    for (;;) {
        int c = peek_nonblank();
        if (c == '*')
            o.drawing = true;
        else if (c == '/')
            o.collapse = true;
        else if (c == '>' || c == '[')
            o.incr = true;
        else if (c == '<' || c == ']')
            o.decr = true;
        else
            break;
        gtch();
    }
    // The collapse costs prepare their own optimization above the command's arrays, under
    // implied weighting, and release it after each tree.
    bool changes = o.incr || o.decr;
    if (o.collapse && !changes) {
        ram_unlock(&schtag);
        ram_unlock(&opttag);
    } else if (o.collapse) {
        sw.drop_setup = !dovodu;
        dovodu = 1;
        prepare_optimization();
        dovodu = sw.saved_dovodu;
    } else {
        prepare_optimization();
    }
    clear_node_labels();
    bool real = num_continuous_chars || actlandnc;
    bool as_doubles = real || o.collapse;
    int32_t* ints = as_doubles ? nullptr : ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    double* d = as_doubles ? ram_low_array<double>(static_cast<uint64_t>(nodz)) : nullptr;
    uint8_t* trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(trees, 0, trees_in_mem, "tree", treegroupname))
        std::memset(trees, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    int chosen = 0;
    for (int t = 0; t < trees_in_mem; ++t)
        if (static_cast<int8_t>(trees[t]) > 0) ++chosen;
    std::unique_ptr<keep_arrays_lock> keep;
    if (o.collapse) keep = std::make_unique<keep_arrays_lock>();
    if (o.drawing) {
        if (!store_treemsg) print_strings(" \n");
    } else {
        print_strings(" \n");
        if (changes)
            warn_user("Decreases/increases can't be displayed as tables; will use a tree");
    }
    if (changes) {
        continuous_branch_changes(trees, o.incr, o.decr, chosen);
        clear_progress_line();
        return;
    }
    for (int t = 0; t < trees_in_mem; ++t) {
        if (static_cast<int8_t>(trees[t]) <= 0) continue;
        int32_t* tree = get_tree(t);
        int used = tree[nt];
        if (o.collapse) {
            for (int k = 0; k < nodz; ++k) d[k] = -1.0;
            branch_collapse_costs(t, d);
            int first = -1, second = -1, children = 0;
            for (int k = 0; k < used; ++k)
                if (k != nt && tree[k] == nt) {
                    ++children;
                    (first < 0 ? first : second) = k;
                }
            if (children == 2) {
                if (first > nt) d[first] = 0;
                if (second > nt) d[second] = 0;
            }
        } else {
            dovodu = 0;
            optimize_tree(tree);
            dovodu = sw.saved_dovodu;
            bool has_real = false;
            for (int k = 0; k < used; ++k) {
                bool absent = k == nt || (k != nt && !tree[k]);
                double v = absent ? -1 : min_branch_length(tree, k, &has_real);
                if (d)
                    d[k] = v;
                else
                    ints[k] = static_cast<int32_t>(v);
            }
        }
        if (o.drawing) {
            std::snprintf(treetitle, sizeof treetitle, "Tree %i min. branch lengths", t);
            clear_node_labels();
            if (o.collapse) {
                char fmt[16];
                std::snprintf(fmt, sizeof fmt, "%%.%if", table_precision);
                label_nodes(nt + 1, used, d, nullptr, fmt);
            } else if (!real) {
                label_nodes(0, used, nullptr, ints, "%i");
            } else if (!actlandnc) {
                label_nodes(0, used, d, nullptr, "%.3f");
            } else {
                char fmt[16];
                std::snprintf(fmt, sizeof fmt, "%%.%if", table_precision);
                label_nodes(0, used, d, nullptr, fmt);
            }
            nodmsg[nt][0] = '\0';
            draw_tree(tree, nt);
            continue;
        }
        int r;
        if (o.collapse) {
            if (userdef_weighting_func)
                std::snprintf(tabletitle, sizeof tabletitle,
                              "Tree %i, cost of branch collapsing (user weighting function)", t);
            else
                std::snprintf(tabletitle, sizeof tabletitle,
                              "Tree %i, cost of branch collapsing (under k=%.5f)", t, konk);
            r = printable_floats(nt + 1, used, d);
            breakable = sw.saved_breakable;
            table_precision = sw.saved_precision;
        } else {
            std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, min. branch lengths", t);
            if (!real) {
                r = printable(0, used, ints);
            } else {
                if (!actlandnc) table_precision = 3;
                r = printable_floats(0, used, d);
                breakable = sw.saved_breakable;
                table_precision = sw.saved_precision;
            }
        }
        if (!r) break;
    }
    clear_progress_line();
}

}  // namespace zem
