// The merging of the cells of two data sets: every pair of matched characters is merged into
// the first data set's column, cell by cell (character by character, or taxon by taxon with
// "*"), each difference decided by a preset or a question, reported and counted; continuous
// and landmark characters go to their own comparisons. Also the taxa unique to each data set
// and the cells of a pair in the fused numbering.
#include "data/ccode.h"
#include "data/data.h"
#include "data/minmax.h"
#include "dcomp/dcomp_cmp.h"
#include "dcomp/dcomp_run.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include <string>

namespace zem {

bool dcomp_is_landmark(int c) { return charcodes[c].type == 16; }
// Either test is enough: a character with a number below num_continuous_chars counts as continuous
// even without its flag.
bool dcomp_is_continuous(int c) { return charcodes[c].continuous || c < num_continuous_chars; }

// Fills two bit sets, 32 taxa to a word, which merge_cell and dcomp_merge_cells read, so they must
// be current before any merging. Taxa numbered from firstax up belong to the second data set only;
// a lower one is unique to the first when its taxcorresp entry is negative. With nt = 40 there are
// (40 + 31) / 32 = 2 words, and taxon 37 is bit 5 of word 1.
void dcomp_mark_unique_taxa() {
    const auto& k = dcomp_corr;
    taxuniquecells = (nt + 31) / 32;
    const size_t words = static_cast<size_t>(taxuniquecells);
    taxuniquetoa.assign(words, 0);
    taxuniquetob.assign(words, 0);
    for (int t = 0; t < nt; ++t) {
        bool only_first = t < k.firstax && static_cast<size_t>(t) < k.taxcorresp.size() &&
                          k.taxcorresp[static_cast<size_t>(t)] < 0;
        if (only_first) taxuniquetoa[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
        if (t >= k.firstax) taxuniquetob[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
    }
}

// Translates a state set from one data set's numbering into the fused one, where state q stands
// for pairs[q] and side picks the member. With pairs {0,1} and {1,0}, side 1 and v = 1 (state 0),
// only the second pair matches, which gives 2, fused state 1. A negative member means that side
// has no such state.
uint32_t dcomp_fused_set(const dcomp_fused_list& list, uint32_t v, int side) {
    if (!list.made || v == MISSING) return v;
    uint32_t r = 0;
    for (size_t q = 0; q < list.pairs.size(); ++q) {
        int s = list.pairs[q][static_cast<size_t>(side)];
        if (s >= 0 && (v & (1u << s))) r |= 1u << q;
    }
    // A set with no state in the list becomes MISSING, so callers do not get an empty set.
    return r ? r : MISSING;
}

void dcomp_fused_cells(int t, int c, int d, uint32_t* a, uint32_t* b) {
    *a = cell_at(t, c);
    *b = cell_at(t, d);
    const auto& k = dcomp_corr;
    if (static_cast<size_t>(c) >= k.gmatchst.size()) return;
    const dcomp_fused_list& list = k.gmatchst[static_cast<size_t>(c)];
    *a = dcomp_fused_set(list, *a, 0);
    *b = dcomp_fused_set(list, *b, 1);
}

bool dcomp_pair_cells_differ(int t, int c, int d) {
    // Continuous and landmark cells are not sets of state bits, so they are compared raw. Only c
    // is tested: d must be of the same kind.
    if (dcomp_is_continuous(c) || dcomp_is_landmark(c)) return cell_at(t, c) != cell_at(t, d);
    uint32_t a, b;
    dcomp_fused_cells(t, c, d, &a, &b);
    return a != b;
}

namespace {

bool unique_to_first(int t) { return dcomp_bit(taxuniquetoa, t); }
bool unique_to_either(int t) { return dcomp_bit(taxuniquetoa, t) || dcomp_bit(taxuniquetob, t); }

void report(const std::string& text) { dcomp_print_unshown(text); }

// Counts and flags the difference before asking, so the totals do not depend on the answer. Column
// c receives the result; answer 1 writes nothing because c already holds the first data set's
// cell. Combining a = 1 (state 0) with b = 4 (state 2) stores 5, both states.
void state_decision(int t, int c, int d, uint32_t a, uint32_t b) {
    typeofdiff[static_cast<size_t>(c)] |= 1;
    typeofdiff[static_cast<size_t>(d)] |= 1;
    ++comp_cells;
    int answer = dcomp_ask_cell_differences(t, c, d, a, b);
    if (answer == 0) {
        set_cell_at(t, c, b);
        report("        Left as in " + dcomp_base2 + "\n\n");
    } else if (answer == 1) {
        report("        Left as in " + dcomp_base1 + "\n\n");
    } else {
        set_cell_at(t, c, a | b);
        report("        Combining both state sets\n\n");
    }
}

void missing_decision(int t, int c, int d, uint32_t a, uint32_t b) {
    int answer = dcomp_ask_cell_differences(t, c, d, a, b);
    if (answer == 0) {
        set_cell_at(t, c, MISSING);
        report("        Left as missing\n\n");
    } else {
        // The caller passes exactly one MISSING cell, so this picks the observed one.
        set_cell_at(t, c, a != MISSING ? a : b);
        if (answer == 1) report("        Retained observed state(s)\n\n");
        else return;
    }
    // Reached only when a decision was reported; the silent answer returns above and leaves this
    // bit as it was.
    dcomp_set_report_state(dcomp_report_state() | 2);
}

void merge_cell(int t, int c, int d) {
    uint32_t a = cell_at(t, c), b = cell_at(t, d);
    // Also disposes of pairs missing on both sides, so from here on at most one cell is MISSING.
    if (a == b) return;
    const int firstax = dcomp_corr.firstax;
    bool keep_as_scores = autoresponse_missing == 'i';
    if (a != MISSING && b != MISSING) {
        state_decision(t, c, d, a, b);
    } else if (a == MISSING && t >= firstax) {
        // A taxon of the second data set only: its cells are its own, whatever the preset.
        set_cell_at(t, c, b);
    } else if (a == MISSING) {
        // The flag 16 goes to the character whose cell is missing: c here, its counterpart d in
        // the branch below. The comp_missing total leaves out taxa found in only one data set.
        typeofdiff[static_cast<size_t>(c)] |= 16;
        ++comp_missing_del;
        if (!unique_to_either(t)) ++comp_missing;
        if (keep_as_scores)
            state_decision(t, c, d, a, b);
        else
            missing_decision(t, c, d, a, b);
    } else {
        if (t < firstax) {
            typeofdiff[static_cast<size_t>(d)] |= 16;
            if (!unique_to_either(t)) {
                ++comp_missing_add;
                ++comp_missing;
            }
        }
        if (t < firstax && unique_to_first(t)) {
            // A taxon of the first data set only keeps its cells.
        } else if (keep_as_scores) {
            state_decision(t, c, d, a, b);
        } else {
            missing_decision(t, c, d, a, b);
        }
    }
}

int partner(int c) { return dcomp_corr.chartochar[static_cast<size_t>(c)]; }

bool discrete(int c) { return !dcomp_is_continuous(c) && !dcomp_is_landmark(c); }

// The first data set's characters in the order of their numbers, as columns.
template <class F> void each_matched_first(F f) {
    for (int i = 0; i < dcomp_corr.firstnc; ++i) {
        int c = dcomp_first_to_combined(i);
        // The callback may use partner(c) as an index without testing it.
        if (c < nc && partner(c) >= 0) f(c);
    }
}

void merge_column(int c) {
    int d = partner(c);
    if (d < 0) return;
    if (dcomp_is_continuous(c)) {
        dcomp_compare_continuous(c);
        return;
    }
    if (dcomp_is_landmark(c)) {
        dcomp_compare_landmarks(c);
        return;
    }
    dcomp_set_report_state(dcomp_report_state() & ~2);
    numdifsnow = 0;
    // Counted before the merging, which overwrites column c and would hide the differences.
    for (int t = 0; t < nt; ++t) numdifsnow += cell_at(t, c) != cell_at(t, d);
    for (int t = 0; t < nt; ++t) merge_cell(t, c, d);
    // The merged cells may hold states the column did not: its census is counted again.
    charcodes[c].stale = 1;
    set_char_active(d, 0);
}

// Counterpart of merge_column for taxon order: it merges one row over the discrete pairs only, as
// the caller has already merged the others as whole columns. The partners stay active until the
// caller has finished every taxon.
void merge_taxon(int t) {
    dcomp_set_report_state(dcomp_report_state() & ~2);
    numdifsnow = 0;
    each_matched_first([&](int c) {
        if (discrete(c)) numdifsnow += cell_at(t, c) != cell_at(t, partner(c));
    });
    each_matched_first([&](int c) {
        if (!discrete(c)) return;
        merge_cell(t, c, partner(c));
        charcodes[c].stale = 1;
    });
}

bool scored_cell(int t, int c) {
    // In a continuous character the value 0xFFFF0000 marks an unscored cell, in place of MISSING.
    if (dcomp_is_continuous(c)) return cell_at(t, c) != (65535u << 16);
    if (dcomp_is_landmark(c)) {
        // A landmark cell counts as scored only if the character maps to a landmark and the taxon
        // has at least one point there; absent tables count as unscored.
        int l = goestoland ? goestoland[c] : -1;
        return l >= 0 && land_matrix && land_matrix[t] && land_matrix[t][l].count > 0;
    }
    return cell_at(t, c) != MISSING;
}

}  // namespace

void dcomp_merge_cells() {
    dcomp_set_report_state(0);
    dcomp_reset_landmarks();
    const int remembered = autoresponse_data;
    comp_addtax_scored = comp_deltax_scored = 0;
    // This count must precede the merging: a second-only taxon's cell in d is copied into c, and
    // would then be counted twice.
    for (int t = 0; t < nt; ++t) {
        if (!unique_to_either(t)) continue;
        int n = 0;
        for (int c = 0; c < nc; ++c) n += scored_cell(t, c);
        (unique_to_first(t) ? comp_addtax_scored : comp_deltax_scored) += n;
    }
    // partner() indexes chartochar unchecked, so an empty table must not get past this test.
    if (dcomp_corr.firstnc > 0 && dcomp_corr.secnc > 0 && !dcomp_corr.chartochar.empty()) {
        if (!use_taxorder) {
            each_matched_first([&](int c) {
                merge_column(c);
                // A preset changed while a column is being merged lasts for that column only; in
                // taxon order, for that taxon only.
                autoresponse_data = remembered;
                // merge_column returns early for continuous and landmark pairs, so their second
                // column is switched off here.
                set_char_active(partner(c), 0);
            });
        } else {
            each_matched_first([&](int c) {
                if (!discrete(c)) merge_column(c);
            });
            for (int t = 0; t < nt; ++t) {
                merge_taxon(t);
                autoresponse_data = remembered;
            }
            each_matched_first([&](int c) { set_char_active(partner(c), 0); });
        }
    }
    // Left until all pairs are done, since both the cells and the active flags have changed by
    // then.
    character_settings_changed();
    calc_minmax_steps();
}

}  // namespace zem
