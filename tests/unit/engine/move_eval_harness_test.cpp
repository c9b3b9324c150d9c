// Moves evaluated on the packed data of the oracle matrices, checked against whole-tree
// scores. Plan: each matrix of tests/oracle is packed under equal and under implied weights
// and a random tree scored with its final pass; then, a few times over, a random subtree is
// clipped as a swapper clips it and the incremental re-optimization run:
//  - the sets of the remaining tree and of the clipped subtree equal those of each piece
//    scored alone (the subtree rooted at its clipped node);
//  - for every destination the prepared evaluators cost the join exactly as the scores of the
//    joined tree and of the pieces differ (under implied weights: the fit of the joined tree
//    less that of the counters the clip-step routines leave), the three-row evaluators bound
//    two joins from below, and eval_done follows the bound as each evaluator defines it;
//  - the clip differences at the former place sum to the cost of rejoining there and lower the
//    bound, and the relative fit difference of every move matches the per-character values of
//    the trees before and after it;
// and the subtree is pasted on a random branch, after which every set equals those of the new
// tree scored from scratch. Under extended implied weighting (weighting sets, constant-weight
// characters, concavities of their own, a user weighting function; asymmetric costs with the
// steps before the clip tracked) the same, with the clip-step routines of that scheme, the exact
// fit of every move (dest_cost_xiw) against the joined tree's score, the set members' shares in
// the relative fit differences, and an evaluation across the restart of the generation count.
#include "data/costs.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "packed_score_support.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "weights/onclip_diff.h"
#include "weights/xiw_sets.h"
#include <algorithm>
#include <cmath>
#include <sstream>

using namespace zem;

namespace {

// Everything the passes write, for one moment of the working tree: node sets, Sankoff rows,
// continuous intervals, the working form and the step counters.
struct engine_snapshot {
    std::vector<uint32_t> sets, conts, nucs;
    std::vector<int32_t> rows, form, steps;
    std::vector<double> nuc_lengths;

    template <class F> static void each_set(F f) {
        for (int n = 0; n < hinod; ++n)
            for (int s = 0; s < 5; ++s)
                if (pem[n].set[s]) f(pem[n].set[s], char_cells);
    }
    template <class F> static void each_row(F f) {
        if (!wkcostmat) return;
        for (int n = 0; n < hinod; ++n)
            for (int r = 0; r < 4; ++r)
                if (wkcostmat[n].row[r])
                    for (int k = 0; k < num_sankoff_chars; ++k)
                        if (wkcostmat[n].row[r][k]) f(wkcostmat[n].row[r][k], sankoff_states_of(k));
    }
    template <class F> static void each_cont(F f) {
        if (!num_cont) return;
        for (int n = 0; n < hinod; ++n)
            for (int s = 0; s < 3; ++s)
                if (contmat[n].set[s]) f(contmat[n].set[s], num_cont);
    }
    // The complexes' sets and costs, slot by slot (slot 3 only where it is kept).
    template <class F> static void each_nuc(F f) {
        if (!inappnucs || !nucpem) return;
        for (int n = 0; n < hinod; ++n)
            for (int s = 0; s < (have_asym_nuclei ? 4 : 3); ++s) {
                if (!nucpem[n].set[s]) continue;
                for (int k = 0; k < inappnucs; ++k) {
                    f(nucpem[n].set[s][k], xnuc[k].num_words);
                    f(nucwkcostmat[n].cost[s][k], xnuc[k].num_states);
                }
            }
    }
    static int sankoff_states_of(int k) {
        return indcc[belowsan + k + ((ncsan16 & 1) && k >= ncsan16 ? 1 : 0)].states;
    }

    void take() {
        sets.clear(), rows.clear(), conts.clear(), form.clear(), steps.clear();
        each_set([&](uint32_t* p, int n) { sets.insert(sets.end(), p, p + n); });
        each_row([&](int32_t* p, int n) { rows.insert(rows.end(), p, p + n); });
        each_cont([&](uint32_t* p, int n) { conts.insert(conts.end(), p, p + n); });
        nucs.clear(), nuc_lengths.clear();
        each_nuc([&](uint32_t* p, int n) { nucs.insert(nucs.end(), p, p + n); });
        for (int k = 0; k < inappnucs; ++k) nuc_lengths.push_back(xnuc[k].cur_length);
        for (int32_t* a : {lef, rig, sis, nodfork}) form.insert(form.end(), a, a + hinod);
        for (int s = 0; s < totnc; ++s) steps.push_back(indcc[s].steps);
        for (int j = 0; j < num_cont; ++j) steps.push_back(contcodes[j].steps);
    }
    void put_back() const {
        size_t i = 0;
        each_set([&](uint32_t* p, int n) { std::copy_n(sets.begin() + i, n, p), i += n; });
        i = 0;
        each_row([&](int32_t* p, int n) { std::copy_n(rows.begin() + i, n, p), i += n; });
        i = 0;
        each_cont([&](uint32_t* p, int n) { std::copy_n(conts.begin() + i, n, p), i += n; });
        i = 0;
        each_nuc([&](uint32_t* p, int n) { std::copy_n(nucs.begin() + i, n, p), i += n; });
        for (int k = 0; k < inappnucs; ++k) xnuc[k].cur_length = nuc_lengths[static_cast<size_t>(k)];
        i = 0;
        for (int32_t* a : {lef, rig, sis, nodfork})
            std::copy_n(form.begin() + i, hinod, a), i += hinod;
        for (int s = 0; s < totnc; ++s) indcc[s].steps = steps[static_cast<size_t>(s)];
        for (int j = 0; j < num_cont; ++j)
            contcodes[j].steps = steps[static_cast<size_t>(totnc + j)];
    }
};

// The blocks of a packed row, for telling where two sets differ.
enum block { PACKED, WIDE, SANKOFF };
const char* block_name[] = {"packed words", "16/32-bit fields", "Sankoff sets"};
int block_of_word(int w) {
    if (w < nc8) return PACKED;
    if (w < san16shift) return WIDE;
    return SANKOFF;
}

struct move_case {
    const char* name;
    double k;                     // 0: equal weights
    const char* xvodu = nullptr;  // extended implied weighting: the settings made
    const char* label = nullptr;  // the case's name beside the matrix's
    bool track = false;           // track the steps of asymmetric characters before a clip
    test::weighting weights = test::weighting::equal;  // linear weights other than the file's
    const char* commands = nullptr;  // other settings made before packing
    const char* data = nullptr;      // a matrix read instead of the oracle's (complexes)
};

class MoveEvaluation : public test::PackedScoreBase,
                       public ::testing::WithParamInterface<move_case> {
protected:
    std::mt19937 rng{20261213};
    std::vector<int32_t> work;  // the working tree (packed numbering)
    int failures = 0;
    int joins_checked = 0;
    int in_search = 0;  // the moves are made as a swapper makes them (engine_in_search)

    void SetUp() override {
        PackedScoreBase::SetUp();
        suboptimal = 1;
        relative_suboptimal = 0.3;
        swapcollapse = 0;
        track_asym_indcosts = GetParam().track ? 1 : 0;
        engine_in_search = 0;
    }
    void TearDown() override {
        suboptimal = 0;
        relative_suboptimal = 0;
        engine_in_search = 0;
        track_asym_indcosts = 0;
        PackedScoreBase::TearDown();
        xlinks_allowed = 0;
        have_asym_nuclei = 0;
    }

    bool fail(const std::string& what) {
        if (++failures <= 12) ADD_FAILURE() << what;
        return false;
    }
    double lag() const { return step_lag + (true_num_cont ? continuous_step_lag : 0.0); }
    int ancestor(int x) const { return work[static_cast<size_t>(x)]; }
    bool is_internal(int x) const { return x >= ntax; }
    // The nodes of the subtree of x (x included), from the working vector.
    std::vector<int> subtree(int x) const {
        std::vector<int> out{x};
        for (size_t i = 0; i < out.size(); ++i)
            if (is_internal(out[i])) {
                out.push_back(lef[out[i]]);
                out.push_back(rig[out[i]]);
            }
        return out;
    }

    // ---- Comparing sets --------------------------------------------------------------------

    // Set s of node x now against set s of node y in a snapshot taken after scoring a piece;
    // only the words of the given blocks.
    bool same_set(const char* what, int x, int s, const std::vector<uint32_t>& ref, int y,
                  unsigned blocks, const char* routine) {
        size_t at = offset_of(y, s);
        for (int w = 0; w < char_cells; ++w) {
            if (!((blocks >> block_of_word(w)) & 1u)) continue;
            if (block_of_word(w) == SANKOFF && skip_asymmetric_word(w)) continue;
            if (pem[x].set[s][w] != ref[at + static_cast<size_t>(w)]) {
                std::ostringstream m;
                m << GetParam().name << ", " << what << ": node " << x << " set [" << s << "] word "
                  << w << " (" << block_name[block_of_word(w)] << ") is 0x" << std::hex
                  << pem[x].set[s][w] << ", expected 0x" << ref[at + static_cast<size_t>(w)]
                  << std::dec << " (" << routine << ")";
                return fail(m.str());
            }
        }
        return true;
    }
    // Where set s of node y starts in a snapshot's sets.
    static size_t offset_of(int y, int s) {
        size_t at = 0;
        for (int n = 0; n < hinod; ++n)
            for (int t = 0; t < 5; ++t)
                if (pem[n].set[t]) {
                    if (n == y && t == s) return at;
                    at += static_cast<size_t>(char_cells);
                }
        return at;
    }
    // Sankoff words of characters with asymmetric costs inside the clipped subtree are not
    // re-finalized after a clip.
    bool skipping_asymmetric = false;
    bool skip_asymmetric_word(int w) const {
        if (!skipping_asymmetric || w < san32shift) return false;
        int k = w - san32shift;
        return indcc[belowsan + ncsan16 + ncsan16 % 2 + k].asymmetric;
    }
    bool same_row(const char* what, int x, int r, const engine_snapshot& ref, int y,
                  const char* routine) {
        if (!wkcostmat) return true;
        for (int k = 0; k < num_sankoff_chars; ++k) {
            int slot = belowsan + k + ((ncsan16 & 1) && k >= ncsan16 ? 1 : 0);
            if (skipping_asymmetric && indcc[slot].asymmetric) continue;
            const int32_t* now = wkcostmat[x].row[r][k];
            const int32_t* then = row_in(ref, y, r, k);
            if (!now || !then) continue;
            for (int s = 0; s < indcc[slot].states; ++s)
                if (now[s] != then[s]) {
                    std::ostringstream m;
                    m << GetParam().name << ", " << what << ": node " << x << " Sankoff row [" << r
                      << "] of character " << k << " state " << s << " is " << now[s]
                      << ", expected " << then[s] << " (" << routine << ")";
                    return fail(m.str());
                }
        }
        return true;
    }
    static const int32_t* row_in(const engine_snapshot& ref, int y, int r, int k) {
        size_t at = 0;
        const int32_t* found = nullptr;
        engine_snapshot::each_row([&](int32_t* p, int n) {
            if (!found && p == wkcostmat[y].row[r][k]) found = ref.rows.data() + at;
            at += static_cast<size_t>(n);
        });
        return found;
    }
    bool same_interval(const char* what, int x, int s, const engine_snapshot& ref, int y,
                       const char* routine) {
        if (!num_cont) return true;
        size_t at = 0, found = SIZE_MAX;
        engine_snapshot::each_cont([&](uint32_t* p, int n) {
            if (found == SIZE_MAX && p == contmat[y].set[s]) found = at;
            at += static_cast<size_t>(n);
        });
        if (found == SIZE_MAX) return true;
        for (int i = 0; i < num_cont; ++i)
            if (contmat[x].set[s][i] != ref.conts[found + static_cast<size_t>(i)]) {
                uint32_t v = contmat[x].set[s][i], e = ref.conts[found + static_cast<size_t>(i)];
                std::ostringstream m;
                m << GetParam().name << ", " << what << ": node " << x << " interval [" << s
                  << "] of continuous character " << i << " is [" << (v & 0xffff) << ", "
                  << (v >> 16) << "], expected [" << (e & 0xffff) << ", " << (e >> 16) << "] ("
                  << routine << "); the final-pass rule "
                  << (follows_cont_rule(nullptr, x, i) ? "holds" : "fails") << " for the first, "
                  << (follows_cont_rule(&ref, y, i) ? "holds" : "fails") << " for the second";
                return fail(m.str());
            }
        return true;
    }

    // Interval s of node x, continuous character i, now or in a snapshot.
    static uint32_t interval(const engine_snapshot* ref, int x, int s, int i) {
        if (!ref) return contmat[x].set[s][i];
        size_t at = 0, found = SIZE_MAX;
        engine_snapshot::each_cont([&](uint32_t* p, int n) {
            if (found == SIZE_MAX && p == contmat[x].set[s]) found = at;
            at += static_cast<size_t>(n);
        });
        return ref->conts[found + static_cast<size_t>(i)];
    }
    // Whether the final and branch intervals of node x follow from its preliminary interval,
    // its ancestor's final interval and its children's preliminary intervals by the final-pass
    // rule (the working form of the tree as it stands).
    bool follows_cont_rule(const engine_snapshot* ref, int x, int i) const {
        if (x == ntax) return true;
        const int a = ancestor(x);
        const uint32_t P = interval(ref, x, 0, i), AF = interval(ref, a, 1, i);
        const int loP = P & 0xffff, hiP = P >> 16, loA = AF & 0xffff, hiA = AF >> 16;
        int loF, hiF;
        if (loP <= loA && hiA <= hiP) {
            loF = loA, hiF = hiA;
        } else if (!is_internal(x)) {
            if (hiP < loA)
                loF = hiF = hiP;
            else if (loP > hiA)
                loF = hiF = loP;
            else
                loF = std::max(loP, loA), hiF = std::min(hiP, hiA);
        } else {
            const uint32_t L = interval(ref, lef[x], 0, i), R = interval(ref, rig[x], 0, i);
            const int loC = std::min<int>(L & 0xffff, R & 0xffff);
            const int hiC = std::max<int>(L >> 16, R >> 16);
            if (hiC < loA)
                loF = hiP, hiF = hiC;
            else if (loC > hiA)
                loF = loC, hiF = loP;
            else
                loF = std::min(hiP, std::max(loC, loA)), hiF = std::max(loP, std::min(hiC, hiA));
            const uint32_t F = interval(ref, x, 1, i);
            if (F != (static_cast<uint32_t>(loF) | static_cast<uint32_t>(hiF) << 16)) return false;
        }
        const uint32_t B = interval(ref, x, 2, i);
        const uint32_t want = static_cast<uint32_t>(std::min(loF, loA)) |
                              static_cast<uint32_t>(std::max(hiF, hiA)) << 16;
        return B == want;
    }

    // Node x of the working tree against node y of a reference snapshot: sets [0] and [3] of a
    // terminal, [0] to [3] of an internal node ([0] to [2] at a root), with rows and intervals
    // alike.
    void compare_node(const char* what, int x, const engine_snapshot& ref, int y, bool root,
                      unsigned branch_blocks, const char* routine) {
        const unsigned all = 7;
        same_set(what, x, 0, ref.sets, y, all, routine);
        same_row(what, x, 0, ref, y, routine);
        same_interval(what, x, 0, ref, y, routine);
        if (is_internal(x)) {
            for (int s = 1; s <= 2; ++s) same_set(what, x, s, ref.sets, y, all, routine);
            same_row(what, x, 1, ref, y, routine);
            same_interval(what, x, 1, ref, y, routine);
        }
        if (root) return;
        same_set(what, x, 3, ref.sets, y, branch_blocks, routine);
        if (branch_blocks & (1u << SANKOFF)) same_row(what, x, 2, ref, y, routine);
        if (branch_blocks & (1u << WIDE)) same_interval(what, x, 2, ref, y, routine);
    }

    // Scores a tree of some of the taxa (the others marked absent), with the final pass of its
    // terminals; returns the score.
    double score_piece(std::vector<int32_t>& tree, const std::vector<int>& terminals) {
        engine_in_search = 0;
        double score = tree_score(tree.data(), 2);
        for (int t : terminals) {
            if (nc8) finalpass_node(t);
            if (have_unpacked) finalpass_node_wide(t);
        }
        return score;
    }

    // The branch set of the clipped node b after the clip: in the packed words it keeps its
    // value of the whole tree (the swappers read the clipped side of those words elsewhere);
    // in the other blocks it becomes b's preliminary set, for Sankoff characters only while a
    // search is under way; a clipped terminal gets its preliminary set in every block, and
    // only while a search is under way.
    void check_clipped_branch(int b, const engine_snapshot& before) {
        const std::string what = std::string(GetParam().name) + (in_search ? " (in search)" : "") +
                                 ": branch set of the clipped node " + std::to_string(b);
        if (!is_internal(b) && !in_search) {
            same_set("clipped terminal (branch set)", b, 3, before.sets, b, 7, "reopt_path_paste");
            return;
        }
        if (is_internal(b))
            same_set("clipped subtree root (branch set)", b, 3, before.sets, b, 1u << PACKED,
                     "reopt_path_paste");
        for (int w = is_internal(b) ? nc8 : 0; w < char_cells; ++w) {
            if (block_of_word(w) == SANKOFF && (!in_search || skip_sankoff_word(w))) continue;
            if (pem[b].set[3][w] != pem[b].set[0][w]) {
                fail(what + " differs from its preliminary set in word " + std::to_string(w) +
                     " (" + block_name[block_of_word(w)] + ", reopt_path_paste)");
                break;
            }
        }
        for (int i = 0; i < num_cont; ++i)
            if (contmat[b].set[2][i] != contmat[b].set[0][i]) {
                fail(what +
                     ": its branch interval differs from its preliminary interval for "
                     "continuous character " +
                     std::to_string(i) + " (reopt_path_paste)");
                break;
            }
        if (!in_search || !wkcostmat) return;
        for (int k = 0; k < num_sankoff_chars; ++k) {
            int slot = belowsan + k + ((ncsan16 & 1) && k >= ncsan16 ? 1 : 0);
            if (indcc[slot].asymmetric) continue;
            if (!std::equal(wkcostmat[b].row[2][k], wkcostmat[b].row[2][k] + indcc[slot].states,
                            wkcostmat[b].row[0][k])) {
                fail(what +
                     ": its branch costs [2] differ from its down-pass costs [0] for "
                     "Sankoff character " +
                     std::to_string(k) + " (reopt_path_sankoff)");
                break;
            }
        }
    }
    bool skip_sankoff_word(int w) const {
        if (w < san32shift) return false;
        return indcc[belowsan + ncsan16 + ncsan16 % 2 + (w - san32shift)].asymmetric;
    }

    // ---- One clip ----------------------------------------------------------------------------

    void one_clip();
    void check_destinations(int b, int s, const engine_snapshot& clipped, double pieces);
    void paste_and_check(int b, int p, int d, const engine_snapshot& clipped);
};

// The weighted count of the non-Sankoff fields in which two rows share no state, field by
// field: tells a wrong evaluator from wrong sets.
double disjoint_fields(const uint32_t* x, const uint32_t* y) {
    double n = 0;
    for (int s = 0; s < non_sankoff_chars; ++s)
        if (indcc[s].character >= 0 && !(packed_field(x, s) & packed_field(y, s)))
            n += indcc[s].weight;
    return n;
}

// The weighted least joining costs of the Sankoff characters whose sets at the clipped side
// and at d share no state, taken over every pair of states from the cost rows (the clipped
// side's rows as the prepared evaluators read them).
double sankoff_joins(int b, int d) {
    double n = 0;
    const int side = engine_in_search ? 3 : 0, row = engine_in_search ? 2 : 0;
    for (int k = 0; k < ncsan32; ++k) {
        const int slot = belowsan + ncsan16 + ncsan16 % 2 + k;
        const indcc_rec& r = indcc[slot];
        if (xpemsan32[b].set[side][k] & xpemsan32[d].set[3][k]) continue;
        const int32_t *u = wkcostmat[b].row[row][ncsan16 + k],
                      *t = wkcostmat[d].row[2][ncsan16 + k];
        int64_t best = INT64_MAX;
        for (int x = 0; x < r.states; ++x)
            for (int y = 0; y < r.states; ++y)
                best =
                    std::min<int64_t>(best, int64_t{t[x]} + r.costs[x * r.cost_stride + y] + u[y]);
        n += static_cast<double>(best) * r.weight;
    }
    return n;
}

// The expected relative fit difference from the per-character values of two trees.
double expected_ratio(const std::vector<double>& before, const std::vector<double>& after,
                      bool signed_form) {
    double fav = 0, con = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (after[i] > before[i]) fav += after[i] - before[i];
        if (before[i] > after[i]) con += before[i] - after[i];
    }
    if (fav > con) return (fav - con) / fav;
    if (!signed_form || con == fav) return 0.0;
    return -(con - fav) / con;
}

// Every character's value on the tree; a complex of linked characters counts as one, by its
// length (its fit under implied weights).
std::vector<double> per_character(int32_t* tree) {
    std::vector<double> v(static_cast<size_t>(totnc + num_cont));
    char_steps_all(tree, v.data(), v.data() + totnc);
    for (int k = 0; k < inappnucs; ++k)
        v.push_back(dovodu ? nuc_search_fit(k, xnuc[k].cur_length) : xnuc[k].cur_length);
    return v;
}

// Under extended implied weighting: every character's fit on the tree, a member of a weighting
// set credited with its set's fit in proportion to its part of the set's homoplasy.
std::vector<double> per_character_xiw(int32_t* tree) {
    tree_score_plain(tree);
    const int offset = get_steps_offset();
    auto share = [](int32_t code, double h) {
        const weight_set_rec& set = xdovodu_setlist[xiw_set_of(code)];
        return set.h > 0 ? set.fit * h / set.h : 0.0;
    };
    std::vector<double> v(static_cast<size_t>(totnc + num_cont));
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        if (!r.min_steps) continue;
        const bool sankoff = s >= non_sankoff_chars;
        double& x = v[static_cast<size_t>(s)];
        if (xiw_member(r.set_code))
            x = share(r.set_code,
                      static_cast<double>(sankoff ? r.steps : r.steps - offset) * r.weight);
        else if (sankoff && xiw_fixed_sankoff(r.set_code))
            x = r.weight * r.steps * xdovodu_factor;
        else if (sankoff)
            x = r.weight *
                xiw_own_fit(static_cast<double>(r.steps) / (r.set_code ? r.set_code : 1), r);
        else if (xiw_fixed_field(r.set_code))
            x = r.weight * xfitf[r.steps];
        else
            x = r.weight * xiw_own_table(r)[r.steps];
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        const double h = r.steps / 1000.0, w = r.weight;
        double& x = v[static_cast<size_t>(totnc + j)];
        if (xiw_member(r.set_code))
            x = r.steps > 0 ? share(r.set_code, h * w) : 0.0;
        else if (xiw_fixed_field(r.set_code))
            x = h > 0 ? w * h * xdovodu_factor : 0.0;
        else
            x = w * xiw_own_fit(h, r);
    }
    return v;
}

void MoveEvaluation::one_clip() {
    // A clip that leaves at least the outgroup and its sister's branch: not the outgroup, not
    // the root's other child.
    std::vector<int> candidates;
    for (int x = 1; x < hinod; ++x)
        if (x != ntax && ancestor(x) != ntax) candidates.push_back(x);
    const int b = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
    const int p = ancestor(b), s = sis[b], g = ancestor(p);
    SCOPED_TRACE("clip of node " + std::to_string(b));

    engine_snapshot before;
    before.take();

    // The clip, as a swapper makes it: s takes p's place.
    const std::vector<int> clipped_nodes = subtree(b);
    work[static_cast<size_t>(s)] = g;
    if (lef[g] == p)
        lef[g] = s;
    else
        rig[g] = s;
    sis[s] = sis[p];
    sis[sis[p]] = s;
    set_current_tree(work.data());
    engine_in_search = in_search;
    reopt_path_paste(s, b);
    engine_snapshot clipped;
    clipped.take();

    // The remaining tree scored alone.
    std::vector<int32_t> rest = work;
    std::vector<int> rest_terminals, piece_terminals;
    for (int x : clipped_nodes)
        if (!is_internal(x)) rest[static_cast<size_t>(x)] = 0, piece_terminals.push_back(x);
    for (int t = 0; t < ntax; ++t)
        if (rest[static_cast<size_t>(t)]) rest_terminals.push_back(t);
    double pieces = score_piece(rest, rest_terminals) - lag();
    engine_snapshot rest_ref;
    rest_ref.take();
    clipped.put_back();
    for (int t : rest_terminals)
        compare_node("remaining tree", t, rest_ref, t, false, 7, "reopt_path_paste");
    for (int x = ntax; x < hinod; ++x) {
        if (x == p ||
            std::find(clipped_nodes.begin(), clipped_nodes.end(), x) != clipped_nodes.end())
            continue;
        compare_node("remaining tree", x, rest_ref, x, x == ntax, 7, "reopt_path_paste");
    }

    // The clipped subtree scored alone, rooted at b (renumbered as the root).
    if (is_internal(b)) {
        std::vector<int32_t> piece(work.size(), 0);
        for (int x : clipped_nodes)
            if (x != b) piece[static_cast<size_t>(x)] = ancestor(x) == b ? ntax : ancestor(x);
        piece[static_cast<size_t>(ntax)] = hinod;
        // The subtree's root joins the tree as an inner node: a complex whose root takes only
        // the outgroup's states leaves this root free (the evaluators read b's down-pass costs).
        std::vector<int32_t> root_flags;
        for (int k = 0; k < inappnucs; ++k) {
            root_flags.push_back(xnuc[k].root_flag);
            xnuc[k].root_flag &= 1;
        }
        pieces += score_piece(piece, piece_terminals) - lag();
        for (int k = 0; k < inappnucs; ++k) xnuc[k].root_flag = root_flags[static_cast<size_t>(k)];
        engine_snapshot piece_ref;
        piece_ref.take();
        clipped.put_back();
        skipping_asymmetric = have_asymmetric;
        for (int x : clipped_nodes) {
            if (x == b) continue;
            compare_node("clipped subtree", x, piece_ref, x, false, 7, "reopt_path_paste");
        }
        // b itself: its down-pass and final sets are those of the piece's root; its branch set
        // is its preliminary set in the 16/32-bit blocks and the intervals, unchanged in the
        // packed words.
        compare_node("clipped subtree root", b, piece_ref, ntax, true, 0, "reopt_path_paste");
        skipping_asymmetric = false;
    }
    check_clipped_branch(b, before);
    engine_in_search = in_search;
    set_current_tree(work.data());

    check_destinations(b, s, clipped, pieces);

    // Paste on a random branch of the remaining tree.
    std::vector<int> dests;
    for (int x = 1; x < hinod; ++x)
        if (x != ntax && x != p &&
            std::find(clipped_nodes.begin(), clipped_nodes.end(), x) == clipped_nodes.end())
            dests.push_back(x);
    const int d = dests[std::uniform_int_distribution<size_t>(0, dests.size() - 1)(rng)];
    paste_and_check(b, p, d, clipped);
}

void MoveEvaluation::check_destinations(int b, int s, const engine_snapshot& clipped,
                                        double pieces) {
    const bool implied = dovodu;
    const std::vector<int> clipped_nodes = subtree(b);
    const int p = ancestor(b);
    std::vector<int> dests;
    for (int x = 1; x < hinod; ++x)
        if (x != ntax && x != p &&
            std::find(clipped_nodes.begin(), clipped_nodes.end(), x) == clipped_nodes.end())
            dests.push_back(x);

    // Under implied weights the clip-step routines take the clip's steps out of the counters;
    // the pieces' fit is that of the counters they leave.
    const bool extended = xdovodu_stat != 0;
    if (implied) {
        clip_set_words = pem[b].set[0];
        branch_set_words = pem[s].set[3];
        if (extended) {
            // The sets of the whole tree (the pieces scored alone left theirs), the members'
            // shares, the steps before the clip, then the clip as a swapper takes it (its cost
            // kept as the swapper keeps it).
            implied_fit();
            xiw_set_fit();
            if (have_asymmetric && track_asym_indcosts) save_presplit_steps();
            clip_steps_xiw();
            if (have_unpacked) xiw_eval_wide(b, s);
            clip_cost = eval_cost;
        } else {
            clip_steps_iw();
            if (have_unpacked) clip_steps_iw_wide(b, s);
        }
        pieces = implied_fit();
    }

    // The cost of every join by the prepared evaluators, with no bound.
    auto join_cost = [&](int d, double bound, double* packed_part) {
        eval_bound = bound;
        eval_cost = 0;
        clip_set_words = pem[b].set[0];
        branch_set_words = pem[d].set[3];
        ins_cost_fixed_fn();
        if (packed_part) *packed_part = eval_cost;
        if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(b, d, 0);
        return eval_done;
    };
    std::vector<double> cost(static_cast<size_t>(hinod), -1), packed_part(cost);
    for (int d : dests) {
        if (!join_cost(d, EVAL_NO_BOUND, &packed_part[static_cast<size_t>(d)])) {
            fail(std::string(GetParam().name) + ": no bound, yet the evaluation of the join at " +
                 std::to_string(d) + " stopped");
            continue;
        }
        cost[static_cast<size_t>(d)] = eval_cost;
    }

    // eval_done against bounds around each cost.
    for (int d : dests) {
        const double c = cost[static_cast<size_t>(d)], pk = packed_part[static_cast<size_t>(d)];
        if (c < 0) continue;
        std::vector<double> bounds;
        if (implied)
            bounds = {c, c * (1 - 1e-9) - 1e-12, c * (1 + 1e-9) + 1e-12, pk, c / 2};
        else if (num_cont)
            // Bounds as a search sets them over continuous lengths (best + 0.999), half a
            // thousandth off so that the limit in thousandths is a whole number.
            bounds = {std::floor(c) - 1 + 0.9995, std::floor(c) + 0.9995, std::ceil(c) + 0.9995};
        else
            bounds = {c, c - 1, c + 0.5, c - 0.5, c + 1};
        // A negative bound stops the weighted forms only at a counted field.
        std::erase_if(bounds, [](double x) { return x < 0; });
        for (double bound : bounds) {
            int done = join_cost(d, bound, nullptr);
            bool expected;
            if (extended) {
                // Both parts stop only when the sum passes the bound.
                expected = c <= bound;
            } else if (implied) {
                // The packed part stops when the sum reaches the bound, the continuation when
                // it passes it; a part that adds nothing tests nothing.
                bool packed_ok = pk == 0 || pk < bound;
                bool rest_ok = c == pk || c <= bound;
                expected = packed_ok && rest_ok;
            } else if (num_cont) {
                expected = c <= bound - 0.9995 + 1e-9;
            } else {
                expected = c <= std::trunc(bound);
            }
            if (done != expected) {
                std::ostringstream m;
                m << GetParam().name << ": join at " << d << " of cost " << c << " (packed part "
                  << pk << ") under bound " << bound << " gives eval_done " << done
                  << " (ins_cost_fixed_fn then unpacked_ins_cost_fixed_fn)";
                fail(m.str());
            }
            if (done && !implied && !num_cont && eval_cost != c + (bound - std::trunc(bound)) &&
                eval_cost != c) {
                std::ostringstream m;
                m << GetParam().name << ": join at " << d << " under bound " << bound
                  << " leaves eval_cost " << eval_cost << " for a count of " << c;
                fail(m.str());
            }
        }
    }

    // The three-row evaluators bound two joins at once from below, and stop as they say.
    auto three_rows = [&](int d1, int d2, double bound) {
        eval_bound = bound;
        eval_cost = 0;
        ins_cost_fn(pem[b].set[0], pem[d1].set[3], pem[d2].set[3]);
        if (eval_done && have_unpacked) unpacked_ins_cost_fn(b, d1, d2);
        return eval_done;
    };
    for (size_t i = 0; i < dests.size(); ++i) {
        const int d1 = dests[i], d2 = dests[(i * 7 + 3) % dests.size()];
        const int done = three_rows(d1, d2, EVAL_NO_BOUND);
        const double c3 = eval_cost;
        const double low = std::min(cost[static_cast<size_t>(d1)], cost[static_cast<size_t>(d2)]);
        if (!done || c3 > low + 1e-9) {
            std::ostringstream m;
            m << GetParam().name << ": ins_cost_fn/unpacked_ins_cost_fn for the branches of " << d1
              << " and " << d2 << " give " << c3 << " (done " << done
              << "), above the cheaper join " << low;
            fail(m.str());
        }
        ++joins_checked;
        if (num_cont && !implied) continue;
        std::vector<double> bounds = implied ? std::vector<double>{c3, c3 * (1 - 1e-9) - 1e-12}
                                             : std::vector<double>{c3, c3 - 1, c3 + 0.5};
        for (double bound : bounds) {
            if (bound < 0) continue;
            const int got = three_rows(d1, d2, bound);
            const bool expected = implied ? c3 <= bound : c3 <= std::trunc(bound);
            if (got != expected) {
                std::ostringstream m;
                m << GetParam().name << ": three-row join at " << d1 << " and " << d2 << " of cost "
                  << c3 << " under bound " << bound << " gives eval_done " << got
                  << " (ins_cost_fn then unpacked_ins_cost_fn)";
                fail(m.str());
            }
        }
    }

    // The clip differences at the former place.
    eval_bound = EVAL_NO_BOUND;
    clip_set_words = pem[b].set[0];
    fill_onclip_diff(b, s);
    const double former = cost[static_cast<size_t>(s)];
    if (std::fabs(onclip_total - former) > 1e-9 * std::max(1.0, former)) {
        std::ostringstream m;
        m << GetParam().name << ": onclip_total " << onclip_total
          << " is not the cost of rejoining at the former place, " << former
          << " (fill_onclip_diff)";
        fail(m.str());
    }
    double bound = onclip_total / (1 - relative_suboptimal);
    bound = implied ? bound + 0.001 : num_cont ? bound + 0.999 : std::trunc(bound);
    if (eval_bound != bound) {
        std::ostringstream m;
        m << GetParam().name << ": fill_onclip_diff leaves eval_bound " << eval_bound
          << ", expected " << bound;
        fail(m.str());
    }
    // A bound already lower stays.
    eval_bound = bound / 2;
    fill_onclip_diff(b, s);
    if (eval_bound != bound / 2)
        fail(std::string(GetParam().name) + ": fill_onclip_diff raised a lower bound");

    // The exact fit of every move, and one evaluation across the restart of the generation
    // count: every set starts afresh from its current values, the count from 0.
    std::vector<double> exact(static_cast<size_t>(hinod), -1);
    if (extended) {
        // The clipped node's own sets: in a search its branch sets would stand for a rerooting.
        engine_in_search = 0;
        for (int d : dests) exact[static_cast<size_t>(d)] = dest_cost_xiw(b, d);
        engine_in_search = in_search;
        const int d = dests[dests.size() / 2];
        xdovodu_updated = XIW_GENERATIONS - 1;
        join_cost(d, EVAL_NO_BOUND, nullptr);
        if (eval_cost != cost[static_cast<size_t>(d)] || (xdovodu_numpacksets && xdovodu_updated))
            fail(std::string(GetParam().name) + ": the evaluation after generation " +
                 std::to_string(XIW_GENERATIONS - 1) + " costs " + std::to_string(eval_cost) +
                 " against " + std::to_string(cost[static_cast<size_t>(d)]) + ", generation " +
                 std::to_string(xdovodu_updated));
    }

    // Relative fit differences, then the joined trees scored from scratch.
    std::vector<double> ratio(static_cast<size_t>(hinod));
    for (int d : dests) ratio[static_cast<size_t>(d)] = relative_fit_difference(b, d);
    engine_in_search = 0;
    std::vector<int32_t> before_tree = work;
    before_tree[static_cast<size_t>(s)] = p;
    std::vector<double> before_values =
        extended ? per_character_xiw(before_tree.data()) : per_character(before_tree.data());
    const double before_score = tree_score_plain(before_tree.data());
    for (int d : dests) {
        std::vector<int32_t> joined = work;
        joined[static_cast<size_t>(p)] = joined[static_cast<size_t>(d)];
        joined[static_cast<size_t>(d)] = p;
        const double score = tree_score_plain(joined.data());
        const double c = cost[static_cast<size_t>(d)];
        // With asymmetric costs a piece scored alone has its root's states restricted as the
        // tree's root is: the joins are checked against the tree before the clip instead.
        const double expected = have_asymmetric && !implied
                                    ? cost[static_cast<size_t>(s)] + score - before_score
                                    : score - pieces - (implied ? 0.0 : lag());
        if (c >= 0 && std::fabs(c - expected) > 1e-9 * std::max(1.0, std::fabs(expected))) {
            std::ostringstream m;
            m << GetParam().name << ": join of " << b << " at " << d << " costs " << c
              << " by the evaluators, " << expected << " by the scores (" << score << " - "
              << pieces << "); fields of the non-Sankoff blocks whose sets are disjoint: "
              << disjoint_fields(pem[b].set[0], pem[d].set[3])
              << ", Sankoff joins from the rows: " << sankoff_joins(b, d);
            fail(m.str());
        }
        if (extended &&
            std::fabs(exact[static_cast<size_t>(d)] - score) > 1e-9 * std::max(1.0, score)) {
            std::ostringstream m;
            m << GetParam().name << ": dest_cost_xiw of " << b << " at " << d << " is "
              << exact[static_cast<size_t>(d)] << ", the joined tree scores " << score;
            fail(m.str());
        }
        std::vector<double> after =
            extended ? per_character_xiw(joined.data()) : per_character(joined.data());
        const double r = expected_ratio(before_values, after, implied || num_cont || actlandnc);
        if (std::fabs(r - ratio[static_cast<size_t>(d)]) > 1e-9) {
            std::ostringstream m;
            m << GetParam().name << ": relative fit difference of moving " << b << " to " << d
              << " is " << ratio[static_cast<size_t>(d)] << ", the trees give " << r
              << " (relative_fit_difference)";
            fail(m.str());
        }
    }
    // Back to the clipped state (the counters as the clip left them).
    clipped.put_back();
    set_current_tree(work.data());
    engine_in_search = in_search;
}

void MoveEvaluation::paste_and_check(int b, int p, int d, const engine_snapshot& clipped) {
    clipped.put_back();
    const int g = ancestor(d);
    work[static_cast<size_t>(p)] = g;
    work[static_cast<size_t>(d)] = p;
    work[static_cast<size_t>(b)] = p;
    if (lef[g] == d)
        lef[g] = p;
    else
        rig[g] = p;
    sis[p] = sis[d];
    sis[sis[d]] = p;
    lef[p] = d;
    rig[p] = b;
    sis[d] = b;
    sis[b] = d;
    nodfork[p] = 2;
    set_current_tree(work.data());
    engine_in_search = in_search;
    reopt_path_paste(b, -1);
    engine_snapshot incremental;
    incremental.take();
    std::vector<int32_t> copy = work;
    engine_in_search = 0;
    tree_score_final(copy.data());
    engine_snapshot ref;
    ref.take();
    incremental.put_back();
    SCOPED_TRACE("paste at " + std::to_string(d));
    for (int x = 0; x < hinod; ++x)
        compare_node("after a paste", x, ref, x, x == ntax, 7, "reopt_path_paste");
    // The working tree continues from a full score (which regroups the node clusters in a
    // search).
    engine_in_search = in_search;
    tree_score_final(work.data());
}

TEST_P(MoveEvaluation, ClipsJoinsAndPastesAgreeWithWholeTreeScores) {
    const move_case& k = GetParam();
    if (k.data) {
        // Links are enabled before any data is read.
        dovodu = k.k > 0;
        konk = k.k > 0 ? k.k : 3.0;
        bool ok;
        std::string printed = test::run_commands(k.data, &ok);
        ASSERT_TRUE(ok && datonlytag) << printed;
    } else {
        ASSERT_EQ(read_oracle(k.name, k.k), "");
    }
    if (k.weights != test::weighting::equal) set_weights(k.weights);
    if (k.commands) {
        bool ok;
        std::string printed = test::run_commands(k.commands, &ok);
        ASSERT_TRUE(ok) << printed;
    }
    if (k.xvodu) {
        bool ok;
        std::string printed = test::run_commands(k.xvodu, &ok);
        ASSERT_TRUE(ok && xdovodu_stat) << printed;
    }
    ASSERT_EQ(pack_for_search(), "");
    if (k.data) {
        ASSERT_GT(inappnucs, 0);
    }
    if (k.xvodu) {
        ASSERT_GT(xdovodu_numpacksets, 0);
    }
    // Outside a search, then as a swapper moves (the clipped side of the unpacked blocks read
    // from its branch sets). Asymmetric costs in a search, and complexes whose costs depend
    // on the rooting, need the rerooting costs and the steps before the clip that the swappers
    // keep: not here.
    for (in_search = 0; in_search <= (have_asymmetric || have_asym_nuclei ? 0 : 1); ++in_search) {
        SCOPED_TRACE(in_search ? "in a search" : "outside a search");
        test::tree_vec t = random_tree(rng);
        work = packed(t);
        work.resize(static_cast<size_t>(std::max(nodz, hinod + 1)));
        engine_in_search = in_search;
        tree_score_final(work.data());
        // A small matrix checked outside a search only takes more clips.
        const int clips = k.data ? 12 : 6;
        for (int i = 0; i < clips && failures < 12; ++i) one_clip();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(joins_checked, 100);
}

// Extended implied weighting: sets of three with two constant-weight characters; sets of two
// with concavities of their own (the characters outside sets at the reference one) and a
// constant-weight character at another step and factor; a user weighting function.
constexpr const char* xiw_sets = "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;";
constexpr const char* xiw_concavities =
    "xvodu =; xvodu [ . = 2; xvodu ( 0.3 / 6; xvodu / 2 x 0.5 5;";
constexpr const char* xiw_user =
    "vodu [ 3 2 2 1 1 1 0.5 0.5; xvodu =; xvodu [ . = 3; xvodu / 1 1 6;";

constexpr const char* inactive = "taxcode - 3 6 7;";

// Two complexes beside plain characters: member 0 decides whether 1 and 2 apply, member 3
// whether 4 applies; the outgroup lacks member 4, so the root of that complex takes only the
// outgroup's states.
constexpr const char* complexes =
    "xlinks=3; xread 8 12 t0 1?00-002 t1 0--0-001 t2 1100-100 t3 0--0-101 t4 0--0-211 "
    "t5 0--10012 t6 0--0-011 t7 1??11211 t8 0--0-212 t9 10011121 t10 10011221 t11 1020-100; "
    "xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - >;";

const move_case move_cases[] = {
    {"asher_nonadditive", 0},
    {"asher_nonadditive", 3},
    {"asher_wide_cells", 0},
    {"zilla_nonadditive", 0},
    {"zilla_nonadditive", 5},
    {"asher_additive", 0},
    {"asher_additive", 3},
    {"oleary_sankoff", 0},
    {"oleary_sankoff", 3},
    {"dikow_cstree", 0},
    {"continuous", 0},
    {"continuous", 3},
    {"dikow_asymmetric", 0},
    {"mixed_continuous", 0},
    {"mixed_continuous", 3},
    // Weight classes (a weight per packed word) and individual weights (a weight per slot),
    // over every kind of block.
    {"asher_nonadditive", 0, nullptr, "classes", false, test::weighting::classes},
    {"asher_wide_cells", 0, nullptr, "individual", false, test::weighting::individual},
    {"zilla_nonadditive", 0, nullptr, "individual", false, test::weighting::individual},
    {"asher_additive", 0, nullptr, "classes", false, test::weighting::classes},
    {"oleary_sankoff", 0, nullptr, "classes", false, test::weighting::classes},
    {"oleary_sankoff", 0, nullptr, "individual", false, test::weighting::individual},
    {"dikow_asymmetric", 0, nullptr, "individual", false, test::weighting::individual},
    {"mixed_continuous", 0, nullptr, "classes", false, test::weighting::classes},
    {"mixed_continuous", 0, nullptr, "individual", false, test::weighting::individual},
    // The same weights under implied weighting, which scales each character's fit by them.
    {"asher_wide_cells", 3, nullptr, "implied_individual", false, test::weighting::individual},
    {"oleary_sankoff", 3, nullptr, "implied_classes", false, test::weighting::classes},
    {"mixed_continuous", 3, nullptr, "implied_individual", false, test::weighting::individual},
    // Inactive taxa: the packed tables hold the active ones only.
    {"asher_nonadditive", 0, nullptr, "inactive", false, {}, inactive},
    {"zilla_nonadditive", 5, nullptr, "inactive_implied", false, {}, inactive},
    {"oleary_sankoff", 3, nullptr, "inactive_implied", false, {}, inactive},
    {"dikow_asymmetric", 0, nullptr, "inactive", false, {}, inactive},
    {"mixed_continuous", 3, nullptr, "inactive_implied", false, {}, inactive},
    // Complexes of linked characters, one with its root limited to the outgroup's states.
    {"complexes", 0, nullptr, nullptr, false, {}, nullptr, complexes},
    {"complexes", 3, nullptr, nullptr, false, {}, nullptr, complexes},
    {"asher_nonadditive", 3, xiw_sets, "sets"},
    {"asher_nonadditive", 3, xiw_user, "user"},
    {"zilla_nonadditive", 3, xiw_concavities, "concavities"},
    {"asher_additive", 3, xiw_concavities, "concavities"},
    {"oleary_sankoff", 3, xiw_sets, "sets"},
    {"oleary_sankoff", 3, xiw_concavities, "concavities"},
    {"dikow_asymmetric", 3, xiw_sets, "sets_tracked", true},
    {"continuous", 3, xiw_sets, "sets"},
    {"continuous", 3, xiw_concavities, "concavities"},
    {"mixed_continuous", 3, xiw_concavities, "concavities"},
};

INSTANTIATE_TEST_SUITE_P(Oracle, MoveEvaluation, ::testing::ValuesIn(move_cases),
                         [](const ::testing::TestParamInfo<move_case>& info) {
                             if (info.param.xvodu)
                                 return std::string(info.param.name) + "_extended_" +
                                        info.param.label;
                             if (info.param.label)
                                 return std::string(info.param.name) + "_" + info.param.label;
                             return std::string(info.param.name) +
                                    (info.param.k > 0 ? "_implied" : "_equal");
                         });

}  // namespace
