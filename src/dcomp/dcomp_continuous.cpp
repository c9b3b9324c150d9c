// The comparison of a matched pair of continuous characters (the second data set's values
// brought onto the first data set's scale by the two taxa farthest apart, then decided with
// the user) and of landmark configurations (compared by distance, realigned when they differ,
// decided with the user when realigning does not remove the difference).
#include "data/data.h"
#include "data/nstates.h"
#include "dcomp/dcomp_cmp.h"
#include "dcomp/dcomp_run.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace zem {

int unsolvable_landiffs = 0, advise_realignment = 0;

namespace {

// ----- continuous characters -----

constexpr uint32_t CONT_MISSING = 65535u << 16, CONT_NOVALUE = 65534u << 16;
// The largest thousandths a cell holds: above are the two special codes.
constexpr double CONT_TOP = 65533;

struct value_pair {
    double lo = -2, hi = -2;  // lo -1: the code 65534, -2: missing
};
std::vector<value_pair> contconv[2];
// A note of the rescaling, printed once the character's report has begun.
std::string pending_note;

bool special(uint32_t cell) { return cell == CONT_MISSING || cell == CONT_NOVALUE; }

value_pair convert(int t, int col) {
    uint32_t cell = cell_at(t, col);
    if (cell == CONT_MISSING) return {-2, -2};
    if (cell == CONT_NOVALUE) return {-1, -1};
    return {cont_scale_back_value(col, cell & 0xFFFF), cont_scale_back_value(col, cell >> 16)};
}

// The thousandths that column col stores for value x (the inverse of its conversion).
double stored_of(int col, double x) {
    if (!cont_scale_back || col >= cont_scale_back_chars) return x * 1000;
    const double* e = cont_scale_back + 4 * col;
    if (e[2] > 0) return x > 0 ? (std::log(x) - e[3]) / e[2] : -1;
    return (x - e[1]) * 1000 * e[0];
}

// The distance of two converted ranges (values of the data set): 0 when they overlap.
double value_gap(const value_pair& a, const value_pair& b) {
    if (a.lo < 0 || b.lo < 0) return 0;
    if (a.lo > b.hi) return a.lo - b.hi;
    if (b.lo > a.hi) return b.lo - a.hi;
    return 0;
}

// The distance of two taxa in stored units: 0 when their ranges overlap.
double stored_gap(int t, int u, int col) {
    uint32_t x = cell_at(t, col), y = cell_at(u, col);
    if (special(x) || special(y)) return 0;
    double lt = x & 0xFFFF, ut = x >> 16, lu = y & 0xFFFF, uu = y >> 16;
    if (lt > uu) return lt - uu;
    if (lu > ut) return lu - ut;
    return 0;
}

const char* first_name() { return dcomp_base1.c_str(); }
const char* second_name() { return dcomp_base2.c_str(); }

void cells_heading() {
    if (!(dcomp_report_state() & 1)) dcomp_print_unshown("\nDifferences in matrix cells:\n\n");
    dcomp_set_report_state(dcomp_report_state() | 1);
}

}  // namespace

int dcomp_ask_continuous(int c, int kind) {
    int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    cells_heading();
    std::string n1 = dcomp_cut45(charnames[c]), n2 = dcomp_cut45(charnames[d]);
    std::string f1 = dcomp_cut45(first_name()), f2 = dcomp_cut45(second_name());
    std::string header = dcomp_fmt("\n  Continuous char. %s of %s\n    (=char. %s of %s)\n", n1.c_str(),
                                   f1.c_str(), n2.c_str(), f2.c_str());
    std::string question =
        kind == 1 ? dcomp_fmt("\nUse rescaled states of %s (y), %s (n), or both (b)?", f1.c_str(),
                              f2.c_str())
                  : std::string("\nHave differences which can't be fixed by scaling\nCannot "
                                "meaningfully mix characters.\nContinue anyway (y), or interrupt (ESC)?");
    int answer = dcomp_answer_query(&autoresponse_contin, kind == 1 ? "ynb" : "y", header, question.c_str());
    return answer == 'n' ? 0 : answer == 'b' ? 2 : 1;
}

void dcomp_write_continuous(int c, int s, int m) {
    const int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    if (m == 0)
        dcomp_print_unshown(dcomp_fmt("    Values of %s preserved when in conflict\n",
                                      s == 1 ? second_name() : first_name()));
    else if (m == 1)
        dcomp_print_unshown("    Values of both files combined when in conflict\n");
    bool out_of_range = false;
    for (int t = 0; t < nt; ++t) {
        const value_pair A = contconv[0][static_cast<size_t>(t)];
        const value_pair S = contconv[s][static_cast<size_t>(t)];
        uint32_t was = cell_at(t, c);
        auto store = [&](double lo, double hi) {
            double l = std::trunc(stored_of(c, lo) + 1e-9), u = std::trunc(stored_of(c, hi) + 1e-9);
            if (l < 0 || u < 0 || l > CONT_TOP || u > CONT_TOP || l > u) {
                // A value the cell cannot hold: the first data set's stays.
                out_of_range = true;
                return;
            }
            set_cell_at(t, c, static_cast<uint32_t>(l) | static_cast<uint32_t>(u) << 16);
        };
        bool a_special = A.lo < 0, s_special = S.lo < 0;
        if (a_special && s == 0 && t >= dcomp_corr.firstax) {
            // A taxon of the second data set only: its values are its own (on the first data
            // set's scale) also when the first data set's values are preserved.
            const value_pair B = contconv[1][static_cast<size_t>(t)];
            if (B.lo >= 0) store(B.lo, B.hi);
            continue;
        }
        if (a_special && s_special) continue;
        if (a_special) {
            store(S.lo, S.hi);
            if (cell_at(t, c) != was) typeofdiff[static_cast<size_t>(c)] |= 16;
        } else if (s_special) {
            typeofdiff[static_cast<size_t>(d)] |= 16;
        } else {
            bool differ = std::fabs(A.lo - S.lo) > 1e-5 || std::fabs(A.hi - S.hi) > 1e-5;
            if (differ) {
                typeofdiff[static_cast<size_t>(c)] |= 1;
                typeofdiff[static_cast<size_t>(d)] |= 1;
            }
            if (s == 0 || !differ) continue;  // the first data set's cell as it stands
            if (m == 0)
                store(S.lo, S.hi);
            else
                store(std::min(A.lo, S.lo), std::max(A.hi, S.hi));
        }
    }
    if (out_of_range)
        dcomp_print_unshown(dcomp_fmt("    Note: values of %s that %s cannot hold on its scale were "
                                      "left as in %s\n",
                                      second_name(), first_name(), first_name()));
}

int dcomp_rescale_continuous(int t1, int t2, int c) {
    auto& r0 = contconv[0];
    auto& r1 = contconv[1];
    // The gaps in the values each data set stands for (its own scale, linear or logarithmic,
    // undone), so that their ratio is one of units.
    const value_pair &a1 = r0[static_cast<size_t>(t1)], &a2 = r0[static_cast<size_t>(t2)];
    const value_pair &b1 = r1[static_cast<size_t>(t1)], &b2 = r1[static_cast<size_t>(t2)];
    double gap_c = value_gap(a1, a2), gap_d = value_gap(b1, b2);
    double ratio = 1;
    if (gap_c != 0) {
        if (b1.lo < 0 || b2.lo < 0) {
            pending_note = dcomp_fmt("    Note (char. %s): %s has no value in %s: values "
                                     "compared without rescaling\n",
                                     charnames[c], taxname[b1.lo < 0 ? t1 : t2], second_name());
        } else if (gap_d == 0) {
            pending_note = dcomp_fmt("    Note (char. %s): taxa %s and %s do not lie apart in %s: "
                                     "values compared without rescaling\n",
                                     charnames[c], taxname[t1], taxname[t2], second_name());
        } else {
            ratio = gap_c / gap_d;
            if (ratio != 1) ++comp_scales;
        }
    }
    // The second data set's values about t1: its value goes onto t1's in the first data set,
    // every difference from it multiplied by the ratio of the two gaps. A change of origin and
    // unit alone maps every value onto the first data set's exactly.
    const double from = r1[static_cast<size_t>(t1)].lo, to = r0[static_cast<size_t>(t1)].lo;
    if (from >= 0 && to >= 0)
        for (value_pair& v : r1)
            if (v.lo >= 0) {
                v.lo = (v.lo - from) * ratio + to;
                v.hi = (v.hi - from) * ratio + to;
            }
    int equal = 0, differing = 0;
    for (int t = 0; t < nt; ++t) {
        const value_pair &a = r0[static_cast<size_t>(t)], &b = r1[static_cast<size_t>(t)];
        if (a.lo < 0 || b.lo < 0) continue;
        if (std::fabs(a.lo - b.lo) > 1e-5 || std::fabs(a.hi - b.hi) > 1e-5)
            ++differing;
        else
            ++equal;
    }
    if (differing == 0) return 2;
    return static_cast<double>(equal) / differing >= 5.0 ? 1 : 0;
}

void dcomp_compare_continuous(int c) {
    const int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    for (auto& row : contconv) row.assign(static_cast<size_t>(nt), value_pair());
    int t1 = -1, t2 = -1;
    double far = -1;
    for (int t = 0; t < nt; ++t) {
        contconv[0][static_cast<size_t>(t)] = convert(t, c);
        contconv[1][static_cast<size_t>(t)] = convert(t, d);
    }
    for (int t = 0; t < nt; ++t) {
        if (contconv[0][static_cast<size_t>(t)].lo < 0) continue;
        for (int u = t + 1; u < nt; ++u) {
            if (special(cell_at(u, c))) continue;
            double g = stored_gap(t, u, c);
            if (g > far) far = g, t1 = t, t2 = u;
        }
    }
    if (t1 < 0) {
        dcomp_write_continuous(c, 0, 0);
        return;
    }
    pending_note.clear();
    int r = dcomp_rescale_continuous(t1, t2, c);
    // The note of the rescaling follows the character's heading (or stands alone).
    auto print_note = [] {
        if (!pending_note.empty()) dcomp_print_unshown(pending_note);
        pending_note.clear();
    };
    if (r == 2) {
        print_note();
        dcomp_write_continuous(c, 0, -1);
    } else if (r == 1) {
        int answer = dcomp_ask_continuous(c, 1);
        print_note();
        if (answer == 0)
            dcomp_write_continuous(c, 1, 0);
        else if (answer == 1)
            dcomp_write_continuous(c, 0, 0);
        else
            dcomp_write_continuous(c, 1, 1);
    } else {
        dcomp_ask_continuous(c, 0);
        print_note();
        dcomp_print_unshown(dcomp_fmt("    No meaningful combination of values is possible\n    "
                                      "(missing entries of %s will be retained as such)\n",
                                      first_name()));
    }
}

// ----- landmark configurations -----

namespace {

// Configurations taken from the second data set into a first data set's taxon that had no
// points array of its own; kept until the next comparison.
std::vector<std::unique_ptr<double[][3]>> borrowed_points;

bool has_points(const land_conf_rec& r, int n) {
    if (!r.points || r.count <= 0) return false;
    for (int i = 0; i < n; ++i)
        if (r.points[i][0] > LM_MISSING) return true;
    return false;
}

void copy_points(land_conf_rec& to, const land_conf_rec& from, int n) {
    if (!to.points) {
        borrowed_points.emplace_back(new double[static_cast<size_t>(n)][3]);
        to.points = borrowed_points.back().get();
    }
    std::memcpy(to.points, from.points, sizeof(double[3]) * static_cast<size_t>(n));
    to.count = from.count > 0 ? from.count : n;
}

double pair_distance(double (*p)[3], double (*q)[3], int n, int conf) {
    bool three = landims[conf] == 3;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i][0] < LM_MISSING_BELOW || q[i][0] < LM_MISSING_BELOW) continue;
        double dx = p[i][0] - q[i][0], dy = p[i][1] - q[i][1], dz = three ? p[i][2] - q[i][2] : 0;
        sum += lmalign_weight(conf, i) * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum;
}

// A data set of two taxa holding copies of two configurations (as configuration conf),
// installed in place of the real one; everything is put back when it goes, on every way out.
struct landmark_pair {
    land_conf_rec** real = land_matrix;
    int nt_was = nt, nodz_was = nodz;
    int conf, n;
    std::vector<double> store;
    std::vector<land_conf_rec> rows[2];
    land_conf_rec* row_ptrs[2];
    landmark_pair(int conf_, const land_conf_rec& a, const land_conf_rec& b) : conf(conf_) {
        n = gnumrecs[conf];
        const size_t need = 48 * static_cast<size_t>(landims[conf]) + 24 * (static_cast<size_t>(n) + 4) + 32;
        if (ram_free_bytes() < need) error_exit("Sorry, not enough memory to compare landmarks");
        store.assign(static_cast<size_t>(n) * 6, 0);
        for (int k = 0; k < 2; ++k) {
            rows[k].assign(static_cast<size_t>(curmax_landchars > conf ? curmax_landchars : conf + 1),
                           land_conf_rec{nullptr, 0});
            auto* pts = reinterpret_cast<double(*)[3]>(store.data() + static_cast<size_t>(k) * 3 * n);
            std::memcpy(pts, (k ? b : a).points, sizeof(double[3]) * static_cast<size_t>(n));
            rows[k][static_cast<size_t>(conf)] = {pts, n};
            row_ptrs[k] = rows[k].data();
        }
        land_matrix = row_ptrs;
        nt = 2;
        nodz = 3;
    }
    double (*points(int k))[3] { return rows[k][static_cast<size_t>(conf)].points; }
    double distance() { return pair_distance(points(0), points(1), n, conf); }
    void align() { lmalign_pairlin(0, conf); }
    ~landmark_pair() {
        land_matrix = real;
        nt = nt_was;
        nodz = nodz_was;
    }
};

int landmark_answer = 0;  // the answer given for the character being compared

}  // namespace

void dcomp_reset_landmarks() {
    borrowed_points.clear();
    unsolvable_landiffs = advise_realignment = 0;
}

int dcomp_ask_landmarks(int c) {
    int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    cells_heading();
    std::string n1 = dcomp_cut45(charnames[c]), n2 = dcomp_cut45(charnames[d]);
    std::string f1 = dcomp_cut45(first_name()), f2 = dcomp_cut45(second_name());
    std::string header = dcomp_fmt("\n  Landmark char. %s of %s\n    (=char. %s of %s)\n", n1.c_str(),
                                   f1.c_str(), n2.c_str(), f2.c_str());
    std::string question = dcomp_fmt("\nHave differences which can't be fixed realigning\nUse values of "
                                      "%s (y), or replace with %s (n)?",
                                      f1.c_str(), f2.c_str());
    return dcomp_answer_query(&autoresponse_landmarks, "yn", header, question.c_str()) == 'n' ? 2 : 1;
}

void dcomp_compare_landmarks(int c) {
    const int d = dcomp_corr.chartochar[static_cast<size_t>(c)];
    const int l1 = goestoland[c], l2 = goestoland[d];
    if (l1 < 0 || l2 < 0 || !land_matrix) return;
    lmalign_set_resize(1);
    const int n = gnumrecs[l1];
    const size_t need = 48 * static_cast<size_t>(landims[l1]) + 24 * (static_cast<size_t>(n) + 4) + 32;
    if (ram_free_bytes() < need) error_exit("Sorry, not enough memory to compare landmarks");
    landmark_answer = 0;
    int advice = advise_realignment;
    for (int t = 0; t < nt; ++t) {
        land_conf_rec* row = land_matrix[t];
        if (!row) continue;
        land_conf_rec& A = row[l1];
        const land_conf_rec& B = row[l2];
        bool a_there = A.points && A.count > 0, b_there = B.points && B.count > 0;
        if (!a_there && !b_there) continue;
        if (!a_there || (!has_points(A, n) && has_points(B, n))) {
            if (!has_points(B, n)) continue;
            copy_points(A, B, n);
            typeofdiff[static_cast<size_t>(c)] |= 16;
            ++comp_landmiss;
            advice |= 1;
            continue;
        }
        if (!b_there || !has_points(B, n)) {
            if (has_points(A, n)) typeofdiff[static_cast<size_t>(d)] |= b_there ? 1 : 16;
            continue;
        }
        if (!has_points(A, n)) continue;
        int answer;
        {
            landmark_pair pair(l1, A, B);
            double d0 = pair.distance();
            if (d0 < 0.001) continue;
            pair.align();
            double d1 = pair.distance();
            if (d1 / d0 < 1.05) advice |= 4;
            ++comp_landmark;
            if (d1 < 0.001) continue;
            typeofdiff[static_cast<size_t>(c)] |= 1;
            typeofdiff[static_cast<size_t>(d)] |= 1;
            ++unsolvable_landiffs;
            if (!landmark_answer) landmark_answer = dcomp_ask_landmarks(c);
            answer = landmark_answer;
            if (answer == 2)
                std::memcpy(A.points, pair.points(1), sizeof(double[3]) * static_cast<size_t>(n));
        }
        dcomp_print_unshown(dcomp_fmt("    Left as in %s\n", answer == 1 ? first_name() : second_name()));
        if (answer == 2) advice |= 2;
    }
    advise_realignment = (advice & 2) || (advice & 5) == 5 ? 2 : 0;
}

int dcomp_svg_landmark_code(int t, int l1, int l2) {
    if (!land_matrix || !land_matrix[t]) return 1;
    const land_conf_rec &A = land_matrix[t][l1], &B = land_matrix[t][l2];
    const int n = gnumrecs[l1];
    const bool three = landims[l1] == 3;
    bool same = true;
    for (int i = 0; i < n && same; ++i)
        for (int k = 0; k < (three ? 3 : 2); ++k)
            if (std::fabs(A.points[i][k] - B.points[i][k]) > 1e-4) same = false;
    if (same) return 0;
    lmalign_set_resize(1);
    landmark_pair pair(l1, A, B);
    pair.align();
    return pair.distance() < 0.001 ? 2 : 1;
}

}  // namespace zem
