// The per-character reports: "cscores" (each character's share of a tree's score), "chomo" (its
// extra steps) and "xcomp" (characters fitting better or worse than on a reference tree). Values
// leave only through the table printers; the switches set around an optimization come back on
// every exit, errors included.
#include "display/char_reports.h"
#include "data/data.h"
#include "data/minmax.h"
#include "display/display.h"
#include "display/report_switches.h"
#include "engine/engine.h"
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
#include "links/links.h"
#include "trees/treebuf.h"
#include "weights/soft_polytomies.h"
#include "weights/weights.h"
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// The type of landmark characters. Their length is the fractional real_steps, and their minimum
// has to be summed over points.
constexpr int LANDMARK_CHAR = 16;

// A byte above 127 turns negative when read as signed and counts as not chosen, just like 0.
inline bool chosen_mark(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The trees listed next (all when none is given).
uint8_t* read_report_trees() {
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(marks, 0, trees_in_mem, "tree", treegroupname))
        std::memset(marks, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    return marks;
}

// The characters listed next (all when none is given).
uint8_t* read_report_chars(bool list_follows) {
    // Without a slash the parser is not called at all, so whatever follows on the input stays
    // there for the next reader.
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc));
    if (!list_follows || !parse_scope_list(marks, 0, nc, "character", charnames))
        std::memset(marks, SCOPE_LISTED, static_cast<size_t>(nc));
    return marks;
}

// The character is taken from the input only if it matches; otherwise it stays for the next test
// or list.
bool consume_if_next(int c) {
    if (peek_nonblank() != c) return false;
    gtch();
    return true;
}

// The score of one tree by full optimization, the steps of complexes shared out to their
// members when asked.
double report_tree_score(int tree, bool soft, bool share_linksteps) {
    // Besides the returned score, an optimization leaves steps and scores in charcodes, and the
    // commands read them from there. Values needed after another call must be copied first. With
    // soft polytomies the function returns here, so share_linksteps has no effect.
    if (soft) return soft_length(get_tree(tree));
    must_allocate_linksteps = share_linksteps ? 1 : 0;
    double score = full_tree_score(get_tree(tree));
    must_allocate_linksteps = 0;
    return score;
}

// A character's length as a double: continuous and landmark characters have their own.
double char_double_length(const char_code_rec& cc) {
    return cc.continuous || cc.type == LANDMARK_CHAR ? cc.real_steps : cc.scored_steps;
}

// Landmark point scores without weights and factors while it lives.
struct unweighted_landmarks {
    unweighted_landmarks() { avoid_all_wt_factors = 1; }
    ~unweighted_landmarks() { avoid_all_wt_factors = 0; }
};

// The sum of the minima of the points of landmark character c's configuration.
double landmark_point_minima(int c) {
    const int conf = goestoland[c];
    double sum = 0;
    for (int p = 0; p < gnumrecs[conf]; ++p) sum += landlist[landstartpoint[conf] + p].minimum;
    return sum;
}

// Called before the first tree is optimized, so that no table comes out ahead of the error. It
// names the first chosen landmark character; when no landmark is active the loop is skipped.
void refuse_soft_landmarks(const uint8_t* chars) {
    if (!actlandnc) return;
    for (int c = 0; c < nc; ++c) {
        if (!chosen_mark(chars, c) || charcodes[c].type != LANDMARK_CHAR) continue;
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Polytomies for landmark characters (e.g. char. %i) cannot be optimized as "
                      "\"soft\"",
                      c);
        error_exit(aprinbuf);
    }
}

// A character-labelled table of doubles; lengths of continuous characters (no landmarks)
// show three decimals.
int print_char_doubles(const report_switches& sw, double* values, bool lengths) {
    if (lengths && num_continuous_chars && !actlandnc) table_precision = 3;
    ischartable = 1;
    int r = printable_floats(0, nc, values);
    sw.restore_table_settings();
    return r;
}

int print_char_ints(int32_t* values) {
    ischartable = 1;
    return printable(0, nc, values);
}

// Exactly one of d and ints is set, and it decides how the sum is made. The explanations come with
// the first tree only, but the comparison with the total is repeated for each tree. With weights 1
// and 2 and steps 3 and 4 the sum is 1*3 + 2*4 = 11; a total of 13 brings the last note.
void print_cscores_notes(bool first, const double* d, const int32_t* ints, double total) {
    if (!inappnucs) return;
    if (first && warning)
        print_strings("\nN.B. For characters with dependences, the overall homoplasy of the\n"
                      "     complex is minimized. This can be achievable with different\n"
                      "     numbers of steps in the member characters (i.e. steps may \n"
                      "     not be unique). View reconstructions to resolve ambiguity.\n\n");
    if (first && dovodu)
        print_strings("\nN.B. For characters with dependences, the \"score\" is the total amount "
                      "of \n     homoplasy evenly distributed among all the characters in the "
                      "complex.\n\n");
    // Entries not reported (-1) enter the sum as they stand, as the note warns of shares that
    // do not add up to the total.
    bool differ;
    if (d) {
        double sum = 0;
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active) sum += charcodes[c].weight * d[c];
        differ = sum != total;
    } else {
        int64_t sum = 0;
        // The weight is widened before the multiplication, so the products and their sum are
        // formed in 64 bits.
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active) sum += static_cast<int64_t>(charcodes[c].weight) * ints[c];
        differ = sum != static_cast<int64_t>(total);
    }
    if (differ)
        print_strings("\nN.B. For characters with dependences, the individual scores are shown\n"
                      "     (i.e. not including penalties/discounts). Penalties/discounts\n"
                      "     are included in the total scores.\n\n");
}

// One value per character, as fractions or as whole steps; the other pointer stays null.
void alloc_report_values(bool as_doubles, double** d, int32_t** ints) {
    if (as_doubles)
        *d = ram_low_array<double>(static_cast<uint64_t>(nc));
    else
        *ints = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
}

}  // namespace

// The input is read in a fixed order: '!', the tree list, '/', the character list. Each chosen
// tree is then optimized, its title and values are set from charcodes, and notes and table are
// printed before the next tree overwrites those values.
void cmd_cscores() {
    report_switches sw;
    require_trees();
    prepare_optimization();
    // Fits, continuous characters and landmarks give fractions. Whole-number output is used only
    // when none of them is in play, as it would cut the decimals off.
    bool as_doubles = dovodu || num_continuous_chars || actlandnc;
    double* d = nullptr;
    int32_t* ints = nullptr;
    alloc_report_values(as_doubles, &d, &ints);
    bool soft = consume_if_next('!');
    uint8_t* trees = read_report_trees();
    bool list = consume_if_next('/');
    uint8_t* chars = read_report_chars(list);
    if (soft) refuse_soft_landmarks(chars);
    // These values mark characters that are not reported. Setting them once is enough, because
    // entries of unchosen or inactive characters are not written in the loop over trees.
    for (int c = 0; c < nc; ++c) {
        if (d) d[c] = -1.0;
        if (ints) ints[c] = TABLE_DASH;
    }
    bool first = true;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!chosen_mark(trees, t)) continue;
        check_user_interrupt(1);
        // Steps of complexes are shared out only when lengths are reported. Under implied
        // weighting the fits are read from score instead.
        double total = report_tree_score(t, soft, !dovodu);
        const char* soft_note = soft ? " (soft polytomies)" : "";
        if (dovodu) {
            std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, %s %f%s", t,
                          doautowt ? "auto-weighted score" : "total adjusted homoplasy", total,
                          soft_note);
            for (int c = 0; c < nc; ++c) {
                const char_code_rec& cc = charcodes[c];
                if (!chosen_mark(chars, c) || !cc.active) continue;
                bool informative = cc.max_steps > cc.min_steps;
                bool member = inappnucs && isinnuc && isinnuc[c] >= 0;
                // A character whose maximum equals its minimum, say 1 and 1, cannot differ between
                // trees and keeps -1. Auto-weighting and membership in a complex override this,
                // since the value then does not rest on the character's own range.
                if (doautowt || informative || member) d[c] = cc.score;
            }
        } else {
            if (!num_continuous_chars && !actlandnc)
                std::snprintf(tabletitle, sizeof tabletitle, "Tree %i, total length %i%s", t,
                              static_cast<int>(total), soft_note);
            else
                std::snprintf(tabletitle, sizeof tabletitle,
                              actlandnc ? "Tree %i, total length %.5f%s"
                                        : "Tree %i, total length %.3f%s",
                              t, total, soft_note);
            for (int c = 0; c < nc; ++c) {
                const char_code_rec& cc = charcodes[c];
                if (!chosen_mark(chars, c) || !cc.active) continue;
                if (d)
                    d[c] = char_double_length(cc);
                else
                    ints[c] = static_cast<int32_t>(cc.scored_steps);
            }
        }
        print_cscores_notes(first, d, ints, total);
        first = false;
        int r = d ? print_char_doubles(sw, d, !dovodu) : print_char_ints(ints);
        // A zero from the printer ends the reports, and the remaining trees are not optimized.
        if (!r) break;
    }
    clear_progress_line();
}

// For each tree the characters are optimized under equal weights, and the minimum of each is taken
// from its length. The table shows these differences unweighted, while the total in the title
// multiplies each by the character's weight.
void cmd_chomo() {
    report_switches sw;
    require_trees();
    // The setup is made with implied weighting on even if the user has it off, and opttag is
    // unlocked beforehand only in that case. The user's value is put back right after
    // prepare_optimization(), before the rest of the input is read.
    sw.drop_setup = !dovodu;
    if (sw.drop_setup) ram_unlock(&opttag);
    dovodu = 1;
    prepare_optimization();
    dovodu = sw.saved_dovodu;
    if (have_ambaln)
        error_exit("Sorry, with characters of ambiguous homology, you cannot\nunambiguously "
                   "allocate homoplasy to individual characters\n(e.g. homoplasy may result from "
                   "the same homology arising\nrepeatedly), and individual minima for characters "
                   "cannot be\ncalculated. Therefore, you cannot calculate homoplasy for the\n"
                   "individual characters, only total homoplasy and score.\n");
    bool as_doubles = num_continuous_chars || actlandnc;
    double* d = nullptr;
    int32_t* ints = nullptr;
    alloc_report_values(as_doubles, &d, &ints);
    bool soft = consume_if_next('!');
    uint8_t* trees = read_report_trees();
    // Packed weighting sets are read with implied weighting as it stands in the command.
    bool lengths_only = sw.saved_dovodu && xdovodu_numpacksets;
    bool first = true;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!chosen_mark(trees, t)) continue;
        // Equal weights make the optimization minimize plain steps. The saved value returns after
        // the block, and the inner scope ends the landmark override before any value is computed.
        dovodu = 0;
        {
            // Landmark lengths free of weights and factors, to set against the points' minima.
            unweighted_landmarks unweighted;
            report_tree_score(t, soft, true);
        }
        dovodu = sw.saved_dovodu;
        double total = 0;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            // Inactive characters keep -1.
            double v = -1;
            if (cc.active) {
                if (lengths_only)
                    v = char_double_length(cc);
                else if (cc.continuous)
                    v = cc.real_steps - cc.cont_min;
                else if (cc.type == LANDMARK_CHAR)
                    v = cc.real_steps - landmark_point_minima(c);
                else
                    v = static_cast<double>(cc.scored_steps) - cc.min_steps;
                // Negative differences become 0, which leaves -1 to mean an inactive character and
                // nothing else.
                if (v < 0) v = 0;
                if (v > 0) total += cc.weight * v;
            }
            if (d)
                d[c] = v;
            else
                ints[c] = static_cast<int32_t>(v);
        }
        if (first && inappnucs && warning)
            print_strings("\nN.B. For characters in a complex, the overall homoplasy of the\n"
                          "     complex is minimized. This can be achievable with different\n"
                          "     numbers of steps in the member characters (i.e. steps may \n"
                          "     not be unique). View reconstructions to resolve ambiguity.\n\n");
        first = false;
        // The decimals follow the finest kind of data present: five with landmarks, three with
        // continuous characters, none when all values are whole.
        const char* fmt = actlandnc               ? "Tree %i, homoplasy (total %.5f)"
                          : num_continuous_chars ? "Tree %i, homoplasy (total %.3f)"
                                                 : "Tree %i, homoplasy (total %.0f)";
        std::snprintf(tabletitle, sizeof tabletitle, fmt, t, total);
        int r = d ? print_char_doubles(sw, d, true) : print_char_ints(ints);
        if (!r) break;
    }
}

namespace {

// Stops only when implied weighting is on, xdovodu_stat is set and there are packed sets; with any
// one of them off, comparisons go on.
void refuse_set_weighting() {
    if (dovodu && xdovodu_stat && xdovodu_numpacksets)
        error_exit("Cannot automate character-by-character comparisons with set weighting");
}

// Fills ref_fit and ref_steps for every character, active or not, so a later comparison can use a
// different selection of active characters. The tree number is checked before anything changes, so
// a bad number leaves an earlier reference in place.
void define_reference(report_switches& sw) {
    refuse_set_weighting();
    // The caller only peeked at the '=', so it is consumed here before the number is read.
    gtch();
    int t = read_int_arg();
    check_tree_number(t);
    // The active flags wait in ref_steps while every character is optimized.
    for (int c = 0; c < nc; ++c) {
        ref_steps[c] = charcodes[c].active;
        charcodes[c].active = 1;
    }
    if (!actlandnc) {
        // Without landmarks, this setting makes one optimization leave both lengths and fits, so
        // no second run is needed.
        dovodu = 2;
        xdovodu_stat = 0;
    }
    {
        // An error while optimizing leaves the flags as they were, and no reference.
        defined_ref = 0;
        struct put_back_active {
            bool armed = true;
            ~put_back_active() {
                if (!armed) return;
                for (int c = 0; c < nc; ++c) charcodes[c].active = ref_steps[c] != 0;
            }
        } active_guard;
        warn_links_min_homoplasy();
        report_tree_score(t, false, true);
        // The fits are copied before the second optimization below, which runs under equal weights
        // and would replace them.
        for (int c = 0; c < nc; ++c) ref_fit[c] = charcodes[c].score;
        // Landmark characters have no optimization that leaves lengths and fits at once: under
        // implied weighting their lengths come from a second one under equal weights.
        if (actlandnc && dovodu) {
            dovodu = 0;
            report_tree_score(t, false, true);
        }
        dovodu = sw.saved_dovodu;
        xdovodu_stat = sw.saved_xstat;
        // Must come before the loop that puts lengths into ref_steps. Were the guard still armed,
        // it would take those lengths for flags on leaving the block: an inactive character with
        // length 5 would become active.
        active_guard.armed = false;
        for (int c = 0; c < nc; ++c) {
            // The flag is read from ref_steps[c] before the next statement stores the length in
            // the same entry; swapping the two would lose it.
            charcodes[c].active = static_cast<uint8_t>(ref_steps[c] != 0);
            ref_steps[c] = char_double_length(charcodes[c]);
        }
    }
    // Set only once both arrays are complete, since cmd_xcomp goes by this flag alone.
    defined_ref = 1;
    print_message("Tree", int_to_str(t), "defined as reference");
}

// Names of at most the data set's name size (the rows of chargroupname).
void name_char_group(int g, const char* name) {
    // snprintf cuts longer names to Namesize - 1 characters and adds the terminator, so a name
    // cannot run into the next row.
    std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "%s", name);
}

int read_char_group_number() {
    int g = read_int_arg();
    // Groups are bits of a 32-bit word, built as 1u << g. A shift by 32 or more, or by a negative
    // number, is undefined, so such numbers must stop here.
    if (g < 0 || g > 31) error_exit("Only character groups 0-31 can be defined");
    return g;
}

}  // namespace

// With '=' the command stores a reference and returns. Otherwise it optimizes each chosen tree,
// compares the total with that of the reference, and prints two tables, characters that do better
// and characters that do worse. Smaller values count as better for fits as well as for lengths.
void cmd_xcomp() {
    report_switches sw;
    require_trees();
    prepare_optimization();
    if (peek_nonblank() == '=') {
        define_reference(sw);
        return;
    }
    bool fit = false;
    if (consume_if_next('*')) {
        refuse_set_weighting();
        fit = true;
    }
    // Under auto-weighting the comparison is by fit, with or without the '*'.
    if (doautowt) fit = true;
    const char* mode = fit ? "fit" : "length";
    if (!defined_ref) error_exit("Cannot compare trees without having defined a reference tree");
    bool cont = num_continuous_chars || actlandnc;
    int32_t* ints = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    double* d = ram_low_array<double>(static_cast<uint64_t>(nc));
    double* d2 = cont ? ram_low_array<double>(static_cast<uint64_t>(nc)) : nullptr;
    uint8_t* trees = read_report_trees();
    int group_op = 0, gj = 0, gk = 0;
    int c0 = peek_nonblank();
    // Either sign must be followed by two group numbers. '>' adds characters to the groups and '<'
    // takes them out; with neither, mark_group does nothing.
    if (c0 == '>' || c0 == '<') {
        gtch();
        group_op = c0;
        gj = read_char_group_number();
        gk = read_char_group_number();
        chargroupdef |= (1u << gj) | (1u << gk);
        // The names look from the side of the reference: a character better on the listed tree is
        // worse on the reference and goes to the first group.
        name_char_group(gj, "Worse_fit_on_ref");
        name_char_group(gk, "Better_fit_on_ref");
    }
    double ref_total = 0;
    // Computed once, from the weights and active flags as they are now and not as they were when
    // the reference was defined. Lengths 3 and 5 with weights 1 and 2 give 13.
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) ref_total += charcodes[c].weight * (fit ? ref_fit[c] : ref_steps[c]);
    // Nothing clears the bits between trees, so with several trees a group collects the characters
    // of all of them, and one character can end up in both groups.
    auto mark_group = [&](int c, int g) {
        if (group_op == '>') chargroup[c] |= 1u << g;
        if (group_op == '<') chargroup[c] &= ~(1u << g);
    };
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!chosen_mark(trees, t)) continue;
        // Lengths are compared as lengths, landmark characters or not.
        if (!fit)
            dovodu = 0;
        else if (!actlandnc)
            dovodu = 1;
        report_tree_score(t, false, true);
        double total = report_tree_score(t, false, false);
        // Puts every length into real_steps, so the comparison below can read a single field.
        // Continuous and landmark characters already have theirs there and must not be
        // overwritten.
        if (cont)
            for (int c = 0; c < nc; ++c)
                if (!charcodes[c].continuous && charcodes[c].type != LANDMARK_CHAR)
                    charcodes[c].real_steps = charcodes[c].scored_steps;
        dovodu = sw.saved_dovodu;
        double diff = total - ref_total;
        // With a total of 25 against 22 for the reference the tree is "worse" and the difference
        // is 3; a negative difference goes with "better".
        const char* verdict = total > ref_total ? "worse" : total < ref_total ? "better" : "same";
        print_strings(" \n");
        if (!fit && !cont)
            std::snprintf(aprinbuf, sizeof aprinbuf, "Tree %i, %s %s (diff.=%i)", t, verdict,
                          mode, static_cast<int>(diff));
        else
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          fit || actlandnc ? "Tree %i, %s %s (diff.=%.5f)"
                                           : "Tree %i, %s %s (diff.=%.3f)",
                          t, verdict, mode, diff);
        print_strings(aprinbuf, " \n", " \n");
        // The first pass lists the characters that are better on this tree, the second those that
        // are worse. Both use the same arrays, which is why these are cleared at the start of each
        // pass.
        for (int pass = 0; pass < 2; ++pass) {
            bool better = pass == 0;
            if (better)
                std::snprintf(tabletitle, sizeof tabletitle,
                              "Characters with better fit on tree %i, fit difference", t);
            else
                std::snprintf(tabletitle, sizeof tabletitle,
                              "Characters with worse fit on tree %i, %s difference", t, mode);
            bool any = false;
            for (int c = 0; c < nc; ++c) {
                ints[c] = TABLE_DASH;
                d[c] = -1.0;
                if (d2) d2[c] = -1.0;
            }
            for (int c = nc - 1; c >= 0; --c) {
                const char_code_rec& cc = charcodes[c];
                // Characters that cannot vary in steps are left out of the tables, though active
                // ones are still part of ref_total.
                if (!cc.active || cc.max_steps <= cc.min_steps) continue;
                double ref = fit ? ref_fit[c] : ref_steps[c];
                double here = fit ? cc.score : cont ? cc.real_steps : cc.scored_steps;
                // Turned round by pass so that a listed difference is positive. With 5 on the
                // reference and 3 here, the first pass gets 2 and the second -2, which is skipped.
                // Equal values appear in neither table.
                double delta = better ? ref - here : here - ref;
                if (delta <= 0) continue;
                any = true;
                if (fit)
                    d[c] = delta;
                else if (!cont)
                    ints[c] = static_cast<int32_t>(delta);
                else
                    d2[c] = delta;
                mark_group(c, better ? gj : gk);
            }
            // An empty result gets a message instead of a table made up only of dashes.
            if (!any) {
                print_message(better ? "No character has better fit on tree"
                                     : "No character has worse fit on tree",
                              int_to_str(t));
            } else if (fit) {
                print_char_doubles(sw, d, false);
            } else if (cont) {
                print_char_doubles(sw, d2, true);
            } else {
                print_char_ints(ints);
            }
            if (better) print_strings(" \n");
        }
    }
    clear_progress_line();
    print_strings(" \n");
}

}  // namespace zem
