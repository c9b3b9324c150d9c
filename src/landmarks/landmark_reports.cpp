// The reports of "lmark": the map of landmark scores per tree, the repeated mapping of one
// landmark, the scores of every landmark, the precision of the grid, and the small tables of
// dimensions and landmark counts.
#include "data/data.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <cstdio>
#include <vector>

namespace zem {

namespace {

// The map warns about listed characters without configurations once per run.
int lm_map_warned = 0;

// Reads "[trees] [/] [characters]"; nothing listed selects everything.
void lm_read_trees_chars(std::vector<uint8_t>& trees, std::vector<uint8_t>& chars) {
    trees.assign(trees_in_mem, 0);
    chars.assign(nc, 0);
    // parse_scope_list returns zero when nothing was listed, and that is taken as a choice of
    // everything.
    if (!parse_scope_list(trees.data(), 0, trees_in_mem, "tree", treegroupname))
        trees.assign(trees_in_mem, 1);
    if (peek_nonblank() == '/') read_nonblank();
    if (!parse_scope_list(chars.data(), 0, nc, "character", charnames)) chars.assign(nc, 1);
}

void lm_print_float_table(std::vector<double> values) {
    printable_floats(0, static_cast<int>(values.size()), values.data());
}

}  // namespace

// Adds up the scores of the chosen landmarks on each chosen tree. With show_htus off, the result
// is one table of tree totals; with it on, each configuration gets a score line and its node
// coordinates instead. Inactive characters are left out silently, and those without a
// configuration after one warning.
void lm_map() {
    require_trees();
    prepare_optimization();
    clear_node_labels();
    std::vector<uint8_t> trees, chars;
    lm_read_trees_chars(trees, chars);
    bool any = false;
    for (int c = 0; c < nc; ++c) any = any || lm_marked(chars[c]);
    if (!any) error_exit("No landmark character specified");
    int n = 0, selected = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lm_marked(chars[c]) || !charcodes[c].active) continue;
        if (goestoland[c] < 0) {
            if (!lm_map_warned) {
                lm_map_warned = 1;
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Some characters (e.g. %i) are not landmark configs; they'll be "
                              "skipped",
                              c);
                warn_user(aprinbuf);
            }
            continue;
        }
        n += gnumrecs[goestoland[c]];
        ++selected;
    }
    // Trees that were not chosen keep -1 in the table.
    std::vector<double> totals(trees_in_mem, -1.0);
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!lm_marked(trees[t])) continue;
        int32_t* tree = lm_tree_setup(t);
        double total = 0;
        for (int c = 0; c < nc; ++c) {
            if (!lm_marked(chars[c]) || !charcodes[c].active || goestoland[c] < 0) continue;
            int conf = goestoland[c];
            int first = landstartpoint[conf];
            double k, e;
            lm_concavity(c, k, e);
            lm_seed_random(-1);
            double score = 0;
            for (int p = 0; p < gnumrecs[conf]; ++p) {
                report_progress(p, gnumrecs[conf], "Mapping");
                land_point_rec& r = landlist[first + p];
                if (!r.pos) continue;
                if (threads_to_use) lm_seed_random(-1);
                double s = lm_optimize_point(tree, &r);
                if (dovodu) {
                    lm_minimum_update(r, s, !xdovodu_stat);
                    s = lm_point_fit(r, s, k, e, r.iwweight);
                }
                score += s;
                total += s;
            }
            // total keeps growing over the configurations of the tree, so each pass overwrites the
            // entry with a larger sum and the last one leaves the full total.
            if (!show_htus) {
                totals[t] = total;
                continue;
            }
            clear_progress_line();
            std::snprintf(aprinbuf, sizeof aprinbuf, "TOTAL (tree %i, char. %i, %i points): %f",
                          t, c, n, score);
            print_strings(aprinbuf);
            print_newline();
            lm_print_coord_table(tree, first, gnumrecs[conf]);
        }
        if (!selected) break;
    }
    clear_progress_line();
    if (show_htus) return;
    std::snprintf(tabletitle, sizeof tabletitle, "Score for %i landmark points%s", n,
                  dovodu ? " (weighted)" : "");
    lm_print_float_table(totals);
}

// Maps one landmark on one tree many times and reports the average, lowest and highest score. Each
// run works on its own copy of the landmark's record, so the positions in landlist stay as they
// were and the different solutions can be shown side by side at the end.
void lm_multimap() {
    require_trees();
    prepare_optimization();
    clear_node_labels();
    if (!landnc) error_exit("No landmark characters to map");
    int reps = read_int_arg();
    if (reps < 1 || reps > 10000) error_exit("Indicate number of replications (0 < N <= 10000)");
    int t = read_int_arg();
    check_tree_number(t);
    int c = lm_parse_config();
    if (usambchoice[c]) {
        char letters[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) letters[i] = static_cast<char>((usambchoice[c] >> (8 * i)) & 0xFF);
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Ambiguity in ch. %i is solved as %s;\nOnly remaining ambiguity will be "
                      "displayed.",
                      c, letters);
        warn_user(aprinbuf);
    }
    int l = lm_parse_landmark(c);
    int conf = goestoland[c];
    const land_point_rec& model = landlist[landstartpoint[conf] + l];
    int32_t* tree = lm_tree_setup(t);
    std::vector<land_point_rec> copies(reps, model);
    // One stretch of nodz * 3 doubles per replication: with 20 nodes, copy 2 starts at 120. The
    // cast widens the product before it is formed, as 10000 replications on a large tree can pass
    // the range of int.
    std::vector<double> positions(static_cast<size_t>(reps) * nodz * 3, LM_MISSING);
    for (int i = 0; i < reps; ++i) {
        // The copied record still points at the model's positions. Without its own stretch, each
        // run would write over those of landlist and of the other runs.
        copies[i].pos = reinterpret_cast<double(*)[3]>(&positions[static_cast<size_t>(i) * nodz * 3]);
        if (model.pos)
            for (int n = 0; n < nt; ++n)
                for (int a = 0; a < 3; ++a) copies[i].pos[n][a] = model.pos[n][a];
    }
    lm_seed_random(-1);
    int saved_shake = shake_grid;
    // Shaking of the grid is switched on for these runs if the user has it off, and the user's own
    // setting is put back after the loop.
    if (!shake_grid) shake_grid = 2;
    double least = LM_INFINITY, most = -10000.0, sum = 0;
    for (int i = 0; i < reps && model.pos; ++i) {
        report_progress(i, reps, "Working");
        // Both settings are global, so they are changed only around the call and put back before
        // the score is used.
        int saved_multi = showing_multi_points, saved_terms = add_termpoints;
        showing_multi_points = 1;
        add_termpoints = 0;
        double s = lm_optimize_point(tree, &copies[i]);
        showing_multi_points = saved_multi;
        add_termpoints = saved_terms;
        if (s < least) least = s;
        if (s > most) most = s;
        sum += s;
    }
    shake_grid = saved_shake;
    clear_progress_line();
    if (charnames && charnames[c] && *charnames[c])
        std::snprintf(aprinbuf, sizeof aprinbuf, "Multiple mapping: tree %i, ch. %i (%s), land. %i",
                      t, c, charnames[c], l);
    else
        std::snprintf(aprinbuf, sizeof aprinbuf, "Multiple mapping: tree %i, ch. %i, land. %i", t,
                      c, l);
    print_strings(aprinbuf);
    if (charnames && statenames && statenames[c] && statenames[c][l] && *statenames[c][l]) {
        std::snprintf(aprinbuf, sizeof aprinbuf, " (%s)", statenames[c][l]);
        print_strings(aprinbuf);
    }
    print_newline();
    std::snprintf(aprinbuf, sizeof aprinbuf, "%i replications: average %f (%f - %f)", reps,
                  sum / reps, least, most);
    print_strings(aprinbuf);
    print_newline();
    if (show_htus && model.pos) {
        // The copies sit side by side in a landlist of their own for the coordinate table.
        land_point_rec* saved = landlist;
        landlist = copies.data();
        lm_print_coord_table(tree, 0, reps);
        // copies is destroyed when this function returns, so landlist must point at the real
        // records again before that.
        landlist = saved;
    }
}

// Refuses a selection that splits a weighting set. Configurations of one set must be all chosen or
// all left out, because their fit is computed together; a negative set number means that the
// character belongs to no set. Each chosen configuration in a set must also have all its landmarks
// marked.
void lm_check_set_configs(const uint8_t* chars, const uint8_t* points) {
    for (int c = 0; c < nc; ++c) {
        if (goestoland[c] < 0 || !charcodes[c].active || xdovodu_isinset_user[c] < 0) continue;
        int set = xdovodu_isinset_user[c];
        for (int d = 0; d < nc; ++d) {
            if (goestoland[d] < 0 || !charcodes[d].active || xdovodu_isinset_user[d] != set)
                continue;
            if ((chars[c] != 0) != (chars[d] != 0))
                error_exit("To optimize landmarks with sets under weighting sets,\nmust include "
                           "all configs. in each set");
        }
        if (!lm_marked(chars[c])) continue;
        // points is indexed by the number within the configuration, so the same marks serve for
        // each configuration and the array must be as long as the largest one.
        for (int p = 0; p < gnumrecs[goestoland[c]]; ++p)
            if (!lm_marked(points[p]))
                error_exit("To optimize landmarks with sets under weighting sets,\nyou must "
                           "include all the landmarks of each set");
    }
}

// Prints a table of landmark scores for each chosen tree and configuration. A first pass maps the
// landmarks and fills entries, with scores that are final unless weighting sets are in use. In
// that case a second pass computes the fits of the sets, which need the sums of all their members,
// and takes the entries again from the records. The score and real_steps fields in charcodes are
// overwritten on the way.
void lm_lscores() {
    require_trees();
    prepare_optimization();
    clear_node_labels();
    std::vector<uint8_t> trees, chars;
    lm_read_trees_chars(trees, chars);
    int most = 0, listed = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lm_marked(chars[c]) || goestoland[c] < 0) continue;
        ++listed;
        if (gnumrecs[goestoland[c]] > most) most = gnumrecs[goestoland[c]];
    }
    // Sized for the configuration with most landmarks, since one list of landmark numbers applies
    // to all of them; it keeps one element even when no configuration was chosen.
    std::vector<uint8_t> points(most > 0 ? most : 1, 0);
    if (peek_nonblank() == '/') read_nonblank();
    // Landmark names can be used in the list only when a single configuration was chosen.
    char** names = listed == 1 ? lm_state_names(chars.data()) : nullptr;
    if (!parse_scope_list(points.data(), 0, most, "landmark", names)) points.assign(points.size(), 1);
    bool sets = dovodu && xdovodu_stat;
    if (sets) lm_check_set_configs(chars.data(), points.data());
    std::vector<std::vector<double>> entries(nc);
    std::vector<double> extra(static_cast<size_t>(nc));
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!lm_marked(trees[t])) continue;
        int32_t* tree = lm_tree_setup(t);
        // Entries are reset for each tree, so a landmark that is not mapped shows -1 and not the
        // score of the tree before.
        for (int c = 0; c < nc; ++c)
            if (lm_marked(chars[c]) && goestoland[c] >= 0)
                entries[c].assign(gnumrecs[goestoland[c]], -1.0);
        if (sets) xvodu_select_set_values();
        extra.assign(static_cast<size_t>(nc), 0.0);
        for (int c = 0; c < nc; ++c) {
            if (!lm_marked(chars[c]) || goestoland[c] < 0) continue;
            int conf = goestoland[c];
            char_code_rec& cc = charcodes[c];
            lm_seed_random(-1);
            cc.score = cc.real_steps = 0;
            double k, e;
            lm_concavity(c, k, e);
            // Decides where the fit is made. With 0 each landmark gets its own fit at once. With 1
            // or 2 the loop only stores the distance from the minimum in wholescore, and the fit
            // waits for the second pass.
            int mode = lm_char_mode(c);
            for (int p = 0; p < gnumrecs[conf]; ++p) {
                report_progress(p, gnumrecs[conf], "Mapping");
                land_point_rec& r = landlist[landstartpoint[conf] + p];
                if (!lm_marked(points[p]) || !r.pos) continue;
                if (threads_to_use) lm_seed_random(-1);
                double s = lm_optimize_point(tree, &r);
                if (!dovodu) {
                    entries[c][p] = r.wholescore = s;
                    cc.score += s;
                    cc.real_steps += s;
                } else if (mode == 0) {
                    lm_minimum_update(r, s);
                    // Taken after lm_minimum_update, which gets the new score first. A score of 5
                    // with a minimum of 3 adds 2 to real_steps, while the table shows the fitted
                    // value.
                    double x = s - r.minimum;
                    entries[c][p] = lm_point_fit(r, s, k, e, r.iwweight);
                    cc.score += entries[c][p];
                    cc.real_steps += x;
                } else {
                    if (mode == 1) s *= r.userwt;
                    r.wholescore = s - r.minimum;
                    entries[c][p] = s;
                    cc.real_steps += s;
                    // Sums the distances from the minimum per character for mode 2, as input for
                    // lm_landmark_sets_fit below.
                    if (mode == 2) extra[c] += r.wholescore;
                }
            }
        }
        // This pass cannot be merged into the loop above: a set may hold characters that come
        // later in the order, and its fit needs all their sums. The calls for single characters
        // come before those for whole sets.
        if (sets) {
            for (int c = 0; c < nc; ++c) {
                if (!lm_marked(chars[c]) || goestoland[c] < 0 || !lm_char_mode(c)) continue;
                char_implied_fit(&charcodes[c]);
                int conf = goestoland[c];
                if (lm_char_mode(c) == 1)
                    for (int p = 0; p < gnumrecs[conf]; ++p)
                        landlist[landstartpoint[conf] + p].wholescore *= xdovodu_factor;
            }
            xvodu_sets_fit();
            lm_landmark_sets_fit(extra);
            // The set calculations work on wholescore, so the values stored in the first pass are
            // replaced by what the records hold now.
            for (int c = 0; c < nc; ++c) {
                if (!lm_marked(chars[c]) || goestoland[c] < 0 || !lm_char_mode(c)) continue;
                int conf = goestoland[c];
                for (int p = 0; p < gnumrecs[conf]; ++p)
                    entries[c][p] = landlist[landstartpoint[conf] + p].wholescore;
            }
        }
        clear_progress_line();
        for (int c = 0; c < nc; ++c) {
            if (!lm_marked(chars[c]) || goestoland[c] < 0) continue;
            if (charnames && charnames[c] && *charnames[c])
                std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, ch. %i - %s (score %.6f)",
                              t, c, charnames[c], charcodes[c].score);
            else
                std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, ch. %i (score %.6f)", t, c,
                              charcodes[c].score);
            // Names the character for the table about to be printed. It is put back to -1 after
            // the last tree, so that it does not stay set for tables printed later.
            islandtable = c;
            lm_print_float_table(entries[c]);
        }
    }
    islandtable = -1;
}

// Prints the cell size that the grid reaches on each axis. The first grid divides the range by
// landcells, and each further pass multiplies the cell by sankiters_window / landcells. With a
// range of 100, 10 cells, one further pass and a ratio of 0.5, the result is 100 / 10 * 0.5 = 5.
void lm_show_precision() {
    prepare_optimization();
    print_strings("Precision (X,Y,Z) with current settings:");
    print_newline();
    double shrink = 1;
    for (int i = 0; i < numsankiters; ++i) shrink *= sankiters_window / landcells;
    for (int conf = 0; conf < landnc; ++conf) {
        for (int p = 0; p < gnumrecs[conf]; ++p) {
            const land_point_rec& r = landlist[landstartpoint[conf] + p];
            std::snprintf(aprinbuf, sizeof aprinbuf, "   Char. %i (pt. %i): %f, %f", r.charnum, p,
                          (r.xmax - r.xmin) / landcells * shrink,
                          (r.ymax - r.ymin) / landcells * shrink);
            print_strings(aprinbuf);
            if (landims[conf] == 3) {
                std::snprintf(aprinbuf, sizeof aprinbuf, ", %f",
                              (r.zmax - r.zmin) / landcells * shrink);
                print_strings(aprinbuf);
            }
            print_newline();
        }
    }
}

// Landmark characters show the dimensions of their configuration, continuous ones 1 and the rest
// 0. This differs from lm_list_dims, where each character without landmarks counts as 1.
void lm_dims_of() {
    std::vector<int32_t> dims(nc);
    for (int c = 0; c < nc; ++c)
        dims[c] = goestoland[c] >= 0 ? landims[goestoland[c]] : charcodes[c].continuous ? 1 : 0;
    std::snprintf(tabletitle, sizeof tabletitle, "Dimensions of characters");
    ischartable = 1;
    printable(0, nc, dims.data());
    ischartable = 0;
    print_newline();
}

// With no argument, prints one table with the dimensions of all characters. A "-" lists the
// one-dimensional characters, a "+" the two- and three-dimensional ones in two tables, and a
// number from 1 to 3 just that group.
void lm_list_dims() {
    int c0 = peek_nonblank();
    int mode = 0;  // 0 all, 1, 2, 3 one dimensionality, 4 two then three
    if (c0 == '-') {
        read_nonblank();
        mode = 1;
    } else if (c0 == '+') {
        read_nonblank();
        mode = 4;
    } else if (c0 >= '0' && c0 <= '9') {
        mode = read_int_arg();
        if (mode < 1 || mode > 3) error_exit("Characters can be one- to three-dimensional!");
    }
    std::vector<int32_t> cells(nc);
    ischartable = 1;
    if (!mode) {
        for (int c = 0; c < nc; ++c) cells[c] = goestoland[c] >= 0 ? landims[goestoland[c]] : 1;
        std::snprintf(tabletitle, sizeof tabletitle, "Dimensions of characters:");
        printable(0, nc, cells.data());
    }
    static const char* const titles[] = {"One", "Two", "Three"};
    // Runs once with d equal to mode for 1 to 3, twice with d at 2 and 3 for mode 4, and not at
    // all for mode 0, whose table is already printed.
    for (int d = mode == 4 ? 2 : mode; mode && d <= (mode == 4 ? 3 : mode); ++d) {
        int marked = 0;
        for (int c = 0; c < nc; ++c) {
            int dims = goestoland[c] >= 0 ? landims[goestoland[c]] : 1;
            cells[c] = dims == d ? TABLE_X : TABLE_EMPTY;
            marked += dims == d;
        }
        std::snprintf(tabletitle, sizeof tabletitle, "%s-dimensional characters (%i total):",
                      titles[d - 1], marked);
        printable(0, nc, cells.data());
    }
    ischartable = 0;
}

// Characters that are not landmark configurations show a dash, so they cannot be mistaken for a
// count.
void lm_numlands() {
    std::vector<int32_t> counts(nc);
    for (int c = 0; c < nc; ++c) counts[c] = goestoland[c] >= 0 ? gnumrecs[goestoland[c]] : TABLE_DASH;
    std::snprintf(tabletitle, sizeof tabletitle, "Number of landmarks in landmark configurations");
    ischartable = 1;
    printable(0, nc, counts.data());
    ischartable = 0;
    print_newline();
}

}  // namespace zem
