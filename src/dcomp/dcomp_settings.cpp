// The settings of the matched characters of two data sets: additivity, weight and the order
// of the states of additive characters are compared, each difference reported and decided by
// a preset or a question, and the first data set's version (the one written to the combined
// file) set accordingly. Also the taxa whose cells of the second data set are all missing and,
// before the Bremer differences, the characters whose cells differ once the states are fused.
#include "data/ccode.h"
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "interp/output.h"
#include <string>

namespace zem {

std::vector<int> dcomp_stateorder_kind;

namespace {

bool settings_headed = false;

using entry = std::array<int8_t, 2>;

// 0 the same order, 1 a shift only, 2 the spacing of the states differs.
int state_order_kind(const dcomp_fused_list& list) {
    if (!list.made) return 0;
    int last = -1;
    bool differs = false;
    for (const entry& e : list.pairs) {
        if (e[1] < 0) continue;
        if (e[1] < last) differs = true;
        last = e[1];
    }
    if (!differs) return 0;
    const size_t n = list.pairs.size();
    for (size_t j = 0; j < n; ++j)
        for (size_t k = j + 1; k < n; ++k) {
            const entry &x = list.pairs[j], &y = list.pairs[k];
            if (x[0] < 0 || x[1] < 0 || y[0] < 0 || y[1] < 0) continue;
            if (y[0] - x[0] != y[1] - x[1]) return 2;
        }
    return 1;
}

// The states found only in the second data set that lie within the span of the leading run
// go in front of it.
void shift_state_list(dcomp_fused_list& list) {
    auto& p = list.pairs;
    if (p.empty() || p[0][0] < 0 || p[0][1] < 0 || p[0][0] >= p[0][1]) return;
    size_t run = 0;
    int highest = 0;
    while (run < p.size() && p[run][0] >= 0) {
        if (p[run][1] > highest) highest = p[run][1];
        ++run;
    }
    std::vector<entry> front, rest;
    size_t i = run;
    for (; i < p.size() && p[i][1] >= 0 && p[i][1] <= highest; ++i) front.push_back(p[i]);
    for (; i < p.size() && p[i][1] >= 0; ++i) rest.push_back(p[i]);
    std::vector<entry> out = front;
    out.insert(out.end(), p.begin(), p.begin() + static_cast<long>(run));
    out.insert(out.end(), rest.begin(), rest.end());
    p = out;
}

// The list in the order of the second data set's states. A state of the first data set that
// has no partner keeps a place after them, so that no cell of it is lost.
void order_by_second(dcomp_fused_list& list) {
    std::vector<entry> out;
    std::vector<char> taken(list.pairs.size(), 0);
    for (int s = 0; s < 32; ++s)
        for (size_t q = 0; q < list.pairs.size(); ++q)
            if (!taken[q] && list.pairs[q][1] == s) {
                taken[q] = 1;
                out.push_back(list.pairs[q]);
            }
    for (size_t q = 0; q < list.pairs.size(); ++q)
        if (!taken[q] && list.pairs[q][0] >= 0) out.push_back(list.pairs[q]);
    list.pairs = out;
}

std::string name_of(int c) { return dcomp_cut45(charnames && charnames[c] ? charnames[c] : ""); }

void compare_pair(int c) {
    const int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    if (d < 0) return;
    char_code_rec &A = charcodes[c], &B = charcodes[d];
    dcomp_fused_list& list = dcomp_corr.gmatchst[static_cast<size_t>(c)];
    dcomp_stateorder_kind[static_cast<size_t>(c)] = 0;
    int kind = 0;
    bool reported;
    if (A.additive && B.additive && !A.sankoff && !B.sankoff) {
        kind = state_order_kind(list);
        reported = A.weight != B.weight || kind != 0;
    } else {
        reported = A.additive != B.additive || A.sankoff != B.sankoff || A.weight != B.weight;
    }
    if (!reported) return;
    const std::string f1 = dcomp_cut45(dcomp_base1.c_str()), f2 = dcomp_cut45(dcomp_base2.c_str());
    const std::string n1 = name_of(c), n2 = name_of(d);
    const int o1 = dcomp_combined_to_own(c), o2 = dcomp_combined_to_own(d);
    std::string text;
    if (!settings_headed) text += "\nCharacter-state settings:\n";
    settings_headed = true;
    text += dcomp_fmt("\n  Characters %i (%s) ", o1, n1.c_str()) + dcomp_fmt("of %s\n", f1.c_str()) +
            dcomp_fmt("      and    %i (%s) ", o2, n2.c_str()) + dcomp_fmt("of %s\n", f2.c_str());
    dcomp_print_unshown(text);
    const std::string header = dcomp_fmt("Char. %i (%s) - matrix %s\n", o1, n1.c_str(), f1.c_str()) +
                               "     and \n" +
                               dcomp_fmt("      %i (%s) - matrix %s\n\n", o2, n2.c_str(), f2.c_str());
    ccodetag = 0;
    if (A.additive != B.additive && !A.sankoff && !B.sankoff) {
        typeofdiff[static_cast<size_t>(c)] |= 4;
        typeofdiff[static_cast<size_t>(d)] |= 4;
        ++comp_add;
        bool a_add = A.additive != 0;
        int keep = dcomp_ask_preserve_setting(a_add ? "additive" : "nonadditive", nullptr,
                                              a_add ? "nonadditive" : "additive", header.c_str());
        if (!keep) set_char_additive(c, B.additive);
        dcomp_print_unshown(std::string("      Character set as ") +
                            (A.additive ? "additive" : "nonadditive") + " (as in " +
                            (keep ? f1 : f2) + ")\n");
    }
    if (A.weight != B.weight) {
        typeofdiff[static_cast<size_t>(c)] |= 8;
        typeofdiff[static_cast<size_t>(d)] |= 8;
        ++comp_weights;
        std::string wa = std::to_string(A.weight), wb = std::to_string(B.weight);
        int keep = dcomp_ask_preserve_setting("different weights", wa.c_str(), wb.c_str(),
                                              header.c_str());
        if (keep)
            B.weight = A.weight;
        else
            A.weight = B.weight;
        dcomp_print_unshown("      Weight set to " + std::to_string(A.weight) + " (as in " +
                            (keep ? f1 : f2) + ")\n");
    }
    if (kind) {
        typeofdiff[static_cast<size_t>(c)] |= 2;
        typeofdiff[static_cast<size_t>(d)] |= 2;
        dcomp_stateorder_kind[static_cast<size_t>(c)] = kind;
        if (kind == 1) {
            shift_state_list(list);
        } else {
            ++comp_stateseq;
            int keep = dcomp_ask_preserve_sequence("different state order", nullptr,
                                                   "distances (additive char.)", header.c_str());
            shift_state_list(list);
            if (keep) {
                dcomp_print_unshown("      state-sequence in " + f1 + " will be retained");
            } else {
                dcomp_print_unshown("      state-sequence in " + f1 + " will be changed to that in " +
                                    f2);
                order_by_second(list);
            }
        }
        dcomp_print_unshown("\n");
    }
}

bool second_cell_missing(int t, int c) {
    uint32_t v = cell_at(t, c);
    if (dcomp_is_landmark(c)) return true;
    if (dcomp_is_continuous(c)) return v == (65535u << 16);
    return v == MISSING;
}

void mark_missing_in_second() {
    missinallb.assign(static_cast<size_t>(nt) + 1, 0);
    for (int t = 0; t < nt; ++t) {
        bool all = true;
        for (int c = 0; c < nc && all; ++c)
            if (!dcomp_of_first(c)) all = second_cell_missing(t, c);
        missinallb[static_cast<size_t>(t)] = all;
    }
}

// Bit 64 on the characters whose two versions differ in some cell once the states are fused.
// A taxon of one data set only has no cell in the other: it is passed over.
void mark_cell_differences() {
    auto unique = [](int t) { return dcomp_bit(taxuniquetoa, t) || dcomp_bit(taxuniquetob, t); };
    for (int c = 0; c < nc; ++c) {
        int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
        if (!dcomp_of_first(c) || d < 0) continue;
        if (dcomp_pair_differs_in_cells(c, d, unique)) typeofdiff[static_cast<size_t>(c)] |= 64;
    }
}

}  // namespace

void dcomp_compare_settings(bool bremer) {
    const auto& k = dcomp_corr;
    if (k.firstnc < 0 || k.secnc < 0 || k.chartochar.empty()) return;
    dcomp_stateorder_kind.assign(static_cast<size_t>(nc) + 1, 0);
    settings_headed = false;
    for (int i = 0; i < k.firstnc; ++i) {
        int c = dcomp_first_to_combined(i);
        if (c < nc) compare_pair(c);
    }
    mark_missing_in_second();
    if (bremer) mark_cell_differences();
    character_settings_changed();
}

}  // namespace zem
