// The report of cell-scoring differences of two data sets (switch ">"): per matched character,
// per shared taxon, and the closest matches between the taxa that only one data set has.
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "interp/output.h"
#include <string>

namespace zem {

namespace {

// Printed piece by piece: a text longer than the output line would be dropped whole.
struct piecewise {
    // The text goes straight to the output and nothing is stored, so the report appears in the
    // order of the += calls. Pieces joined with + before the call arrive as one text and must fit
    // the output line together.
    piecewise& operator+=(const std::string& text) {
        print_strings(text.c_str());
        return *this;
    }
};

// A cell of taxon t in column col (the first data set's character c, or its partner) in the
// fused numbering of the pair.
uint32_t fused(int t, int col, int c, int side) {
    // The fused list is looked up by the first data set's character c for both versions, even when
    // col is the partner's column. Side is 0 for the first version and 1 for the second.
    return dcomp_fused_set(dcomp_corr.gmatchst[static_cast<size_t>(c)], cell_at(t, col), side);
}

// A pair that differs raises total; it raises scores too when neither cell is MISSING. So total
// minus scores is the number of differences with one cell missing: {0} against {1} adds to both,
// {0} against MISSING adds to total alone.
struct counts {
    int total = 0, scores = 0;
    void add(uint32_t a, uint32_t b) {
        if (a == b) return;
        ++total;
        if (a != MISSING && b != MISSING) ++scores;
    }
};

// The discrete characters of the first data set that have a partner, in their order.
std::vector<int> compared_characters() {
    std::vector<int> list;
    for (int i = 0; i < dcomp_corr.firstnc; ++i) {
        int c = dcomp_first_to_combined(i);
        // The test against nc has to come first, because c is used as an index right after it.
        if (c >= nc || dcomp_corr.chartochar[static_cast<size_t>(c)] < 0) continue;
        if (dcomp_is_continuous(c) || dcomp_is_landmark(c)) continue;
        list.push_back(c);
    }
    return list;
}

std::string display_char_name(int c) {
    return dcomp_cut45(charnames && charnames[c] ? charnames[c] : "");
}

void closest_matches(const std::vector<int>& chars) {
    const int firstax = dcomp_corr.firstax;
    std::vector<int> only_a;
    for (int t = 0; t < firstax; ++t)
        if (dcomp_bit(taxuniquetoa, t)) only_a.push_back(t);
    // Taxa from firstax on belong to the second data set alone. With no unmatched taxon on either
    // side there is nothing to pair.
    if (nt == firstax || only_a.empty()) return;
    const size_t na = only_a.size(), nb = static_cast<size_t>(nt - firstax);
    // One row per taxon of the second data set, one column per unmatched taxon of the first: with
    // na = 3, row 2 and column 1 are at 2 * 3 + 1 = 7.
    std::vector<counts> table(na * nb);
    for (size_t j = 0; j < nb; ++j)
        for (size_t i = 0; i < na; ++i) {
            counts& k = table[j * na + i];
            for (int c : chars) {
                int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
                k.add(fused(only_a[i], c, c, 0), fused(firstax + static_cast<int>(j), d, c, 1));
            }
        }
    std::vector<int> best_of_a(na, -1), best_of_b(nb, -1);
    std::vector<int> least_a(na, 100000000), least_b(nb, 100000000);
    for (size_t j = 0; j < nb; ++j)
        for (size_t i = 0; i < na; ++i) {
            int n = table[j * na + i].total;
            // The strict comparison keeps the earliest taxon on a tie, so a later pair with the
            // same minimum gets no star.
            if (n < least_a[i]) least_a[i] = n, best_of_a[i] = static_cast<int>(j);
            if (n < least_b[j]) least_b[j] = n, best_of_b[j] = static_cast<int>(i);
        }
    piecewise s;
    s += "\n\nMinimum scoring differences, for unmatched taxa\n(total/actual scores; * "
                    "= mutual best matches)\n\n";
    // Each name stands one column further right than the one before, with bars leading down from
    // the earlier ones. A bar piece is 10 characters wide, as is a table cell with numbers of up
    // to four digits, so the bars meet the slashes.
    for (size_t i = 0; i < na; ++i) {
        s += "       ";
        for (size_t k = 0; k < i; ++k) s += "  |       ";
        s += dcomp_fmt("%s\n", taxname[only_a[i]]);
    }
    s += "       ";
    for (size_t k = 0; k < na; ++k) s += "  |       ";
    s += "\n";
    for (size_t j = 0; j < nb; ++j) {
        s += "     ";
        for (size_t i = 0; i < na; ++i) {
            const counts& k = table[j * na + i];
            if (best_of_a[i] == static_cast<int>(j) && best_of_b[j] == static_cast<int>(i)) {
                // The blanks make up for the star, so the total still fills four places: 7 gives "
                // *7" and 42 gives " *42".
                if (k.total <= 9) s += "  ";
                else if (k.total <= 99) s += " ";
                s += dcomp_fmt("*%i/%-4i ", k.total, k.scores);
            } else {
                s += dcomp_fmt("%4i/%-4i ", k.total, k.scores);
            }
        }
        s += dcomp_fmt(" %s\n", taxname[firstax + static_cast<int>(j)]);
    }
}

}  // namespace

void dcomp_scoring_report() {
    // This comes before the early return, so kinds stored by dcomp_compare_settings are cleared
    // even when no report is printed.
    dcomp_stateorder_kind.assign(static_cast<size_t>(nc) + 1, 0);
    if (!show_scoring_diffs || dcomp_corr.chartochar.empty() || dcomp_corr.gmatchst.empty()) return;
    const char* b1 = dcomp_base1.c_str();
    const char* b2 = dcomp_base2.c_str();
    const int firstax = dcomp_corr.firstax;
    const std::vector<int> chars = compared_characters();
    piecewise s;
    s += dcomp_fmt("\n\nNumber of cell-scoring differences in %s\nand %s, per character:\n\n", b1, b2) +
                    "  Character name                                    numbers   Total  Scores "
                    "Missing/Not\n\n";
    for (int c : chars) {
        int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
        counts k;
        for (int t = 0; t < firstax; ++t)
            if (!dcomp_bit(taxuniquetoa, t)) k.add(fused(t, c, c, 0), fused(t, d, c, 1));
        s += dcomp_fmt("  %-48s %4i-", display_char_name(c).c_str(), dcomp_combined_to_own(c)) +
             dcomp_fmt("%-4i  ", dcomp_combined_to_own(d)) + dcomp_fmt("%4i ", k.total) +
             dcomp_fmt(" %4i %4i", k.scores, k.total - k.scores) + "\n";
    }
    s += dcomp_fmt("\n\nNumber of cell-scoring differences in %s\nand %s, per taxon:\n\n", b1, b2) +
        "    Taxon                                               Total Scores Missing/Not\n\n";
    for (int t = 0; t < firstax; ++t) {
        if (dcomp_bit(taxuniquetoa, t)) continue;
        std::string name = taxname[t];
        // The format pads a short name to 50 but would not cut a longer one, which would push the
        // numbers out of their columns. The cut is made on a copy.
        if (name.size() > 50) name.resize(50);
        counts k;
        for (int c : chars)
            k.add(fused(t, c, c, 0), fused(t, dcomp_corr.chartochar[static_cast<size_t>(c)], c, 1));
        s += dcomp_fmt("    %-50s  ", name.c_str()) + dcomp_fmt("%5i ", k.total) +
             dcomp_fmt("%5i %5i", k.scores, k.total - k.scores) + "\n";
    }
    closest_matches(chars);
}

}  // namespace zem
