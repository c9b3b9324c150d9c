// The clip differences at the former place (fill_onclip_diff_eqw, _iw, _xiw) and the relative
// fit difference of a move (rel_fitdiff_eqw, _iw, _xiw), for equal or linear weights, implied
// weights and extended implied weights (where set members compare their shares of their sets'
// fits). No output, no allocation: both run once per clip or per destination.
#include "weights/onclip_diff.h"

#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"
#include <cstdint>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zem {

double onclip_total = 0;
double onclip_asym_total = 0;
int32_t clip_root_node = -1;
int32_t asym_diff_node = -1;
double asym_start_contra = 0, asym_start_favour = 0;
double twodimdec = 0, curlandup = 0, curlanddn = 0;

namespace {

// The fit of x (in units of the character's least cost) under implied weights.
inline double fit(double x) { return x > 0 ? x / (konk + x) : 0.0; }

// ---- Layout of the slots -------------------------------------------------------------------

inline int first_16bit_slot() { return num_packed_chars; }
inline int first_32bit_slot() { return num_packed_chars + nc16 + nc16 % 2; }
inline int first_san32_slot() { return belowsan + ncsan16 + ncsan16 % 2; }
// The first slot of packed word w (2-, 4- or 8-bit block).
inline int packed_word_slot(int w) {
    if (w < nc2) return 16 * w;
    if (w < nc4) return 16 * nc2 + 8 * (w - nc2);
    return 16 * nc2 + 8 * (nc4 - nc2) + 4 * (w - nc4);
}

using pass_words::empty_field_bits;

// Calls f(slot) for every field of the packed words where x AND y is empty, lowest field
// first, after word(first slot, fields) for the word that holds it; a word without an empty
// field costs one test and the call of word.
template <class Empty, class Word>
void for_packed_fields(const uint32_t* x, const uint32_t* y, Empty f, Word word) {
    for (int w = 0; w < nc8; ++w) {
        const uint32_t a = x[w] & y[w];
        uint32_t m;
        int shift;  // log2 of the field width
        if (w < nc2) {
            m = empty_field_bits<2>(a);
            shift = 1;
        } else if (w < nc4) {
            m = empty_field_bits<4>(a);
            shift = 2;
        } else {
            m = empty_field_bits<8>(a);
            shift = 3;
        }
        const int base = packed_word_slot(w);
        word(base, 32 >> shift);
        for (; m; m &= m - 1) f(base + (std::countr_zero(m) >> shift));
    }
}

// ---- The clipped side of the unpacked blocks ---------------------------------------------

// Sets of the 16/32-bit fields: the preliminary sets, or in a search the branch sets, which
// then stand for the (possibly rerooted) clip.
inline const uint32_t* clip_side_set(const node_sets_rec* table, int clip) {
    return table[clip].set[engine_in_search ? 3 : 0];
}
inline const uint32_t* clip_side_sankoff_set(int clip) {
    if (!engine_in_search) return xpemsan32[clip].set[0];
    return xpemsan32[clip].set[have_asymmetric ? 4 : 3];
}
inline const int32_t* clip_side_costs(int clip, int row) {
    const int entry = !engine_in_search ? 0 : have_asymmetric ? 3 : 2;
    return wkcostmat[clip].row[entry][row];
}
inline const uint32_t* clip_side_intervals(int clip) {
    return contmat[clip].set[engine_in_search ? 2 : 0];
}

// The least cost of joining the clip (costs u) to a branch with costs t, for a character of
// `states` states whose cost from s to r is costs[s * stride + r]. States of the branch whose
// own cost already reaches the best found are skipped.
uint32_t least_join_cost(const indcc_rec& rec, const int32_t* t, const int32_t* u) {
    uint64_t best = 0xFFFFFFFFu;
    const int n = rec.states;
    for (int s = 0; s < n; ++s) {
        const uint64_t ts = static_cast<uint32_t>(t[s]);
        if (ts >= best) continue;
        const int32_t* row = rec.costs + static_cast<int64_t>(s) * rec.cost_stride;
        for (int r = 0; r < n; ++r) {
            const uint64_t v = ts + static_cast<uint32_t>(row[r]) +
                               static_cast<uint64_t>(static_cast<uint32_t>(u[r]));
            if (v < best) best = v;
        }
    }
    return static_cast<uint32_t>(best);
}

// The gap in thousandths between two intervals (0 when they overlap).
inline int32_t interval_gap(uint32_t clip, uint32_t node) {
    const int32_t a = clip & 0xffff, b = clip >> 16, c = node & 0xffff, e = node >> 16;
    if (a > e) return a - e;
    if (c > b) return c - b;
    return 0;
}

// The least cost of a Sankoff slot: divides the steps before the fit is taken.
inline double least_cost(const indcc_rec& rec) { return rec.set_code > 0 ? rec.set_code : 1; }

// The steps of a Sankoff character over the two pieces as currently rooted (kept by the
// Sankoff clip costs; the step counter when they keep none).
inline int32_t pieces_steps(int k) {
    return numpist ? numpist[ncsan16 + k] : indcc[first_san32_slot() + k].steps;
}

// ---- fill_onclip_diff -----------------------------------------------------------------------

// Per packed word, the fields that cost a step at the former place (the bits
// empty_field_bits gives), kept by fill_onclip_diff_eqw beside onclip_lendiff so that the
// linear relative difference can count whole words; valid only after that fill.
std::vector<uint32_t> onclip_word_masks;
bool onclip_masks_valid = false;

template <int K> inline uint32_t empty_bits_of(uint32_t a) { return empty_field_bits<K>(a); }

// The empty-field bits of word w of x AND y.
inline uint32_t packed_empty_bits(int w, uint32_t a) {
    if (w < nc2) return empty_bits_of<2>(a);
    if (w < nc4) return empty_bits_of<4>(a);
    return empty_bits_of<8>(a);
}

template <bool Implied> void fill_onclip_diff_impl(int clip, int node) {
    onclip_masks_valid = false;
    if (relative_suboptimal >= 1.0 && swapcollapse < 2) return;
    double total = 0;

    // One step for every field the two sets do not share.
    auto one_field = [&](int slot, bool disjoint) {
        if (!disjoint) {
            onclip_lendiff[slot] = 0;
            return;
        }
        onclip_lendiff[slot] = 1;
        const indcc_rec& rec = indcc[slot];
        if constexpr (Implied) {
            const double d = rec.weight * fitdiff_table[rec.steps];
            onclip_fitdiff[slot] = d;
            total += d;
        } else {
            total += rec.weight;
        }
    };
    for_packed_fields(
        clip_set_words, pem[node].set[3], [&](int slot) { one_field(slot, true); },
        [&](int base, int fields) {
            for (int j = 0; j < fields; ++j) onclip_lendiff[base + j] = 0;
        });

    if constexpr (!Implied) {
        onclip_word_masks.resize(static_cast<size_t>(nc8));
        const uint32_t* y = pem[node].set[3];
        for (int w = 0; w < nc8; ++w)
            onclip_word_masks[static_cast<size_t>(w)] = packed_empty_bits(w, clip_set_words[w] & y[w]);
        // The word-at-a-time count gives every field its word's weight: not so under
        // individual weights, which are counted field by field.
        onclip_masks_valid = !store_individual_weights;
    }

    eval_done = 0;
    if (nc16) {
        const uint32_t *x = clip_side_set(spem16, clip), *y = spem16[node].set[3];
        for (int i = 0; i < nc16; ++i) {
            const int sh = 16 * (i % 2);
            one_field(first_16bit_slot() + i, !(((x[i / 2] & y[i / 2]) >> sh) & 0xffffu));
        }
    }
    if (nc32) {
        const uint32_t *x = clip_side_set(xpem32, clip), *y = xpem32[node].set[3];
        for (int i = 0; i < nc32; ++i) one_field(first_32bit_slot() + i, !(x[i] & y[i]));
    }

    // Sankoff characters: the least cost of joining the clip to the former branch.
    onclip_asym_total = 0;
    asym_diff_node = -1;
    if (track_asym_indcosts && true_diffp)
        for (int k = 0; k < ncsan32; ++k) {
            true_diffp[ncsan16 + k] = 0;
            if (Implied && true_fitdiffp) true_fitdiffp[ncsan16 + k] = 0;
        }
    if (ncsan32) {
        const uint32_t *x = clip_side_sankoff_set(clip), *y = xpemsan32[node].set[3];
        for (int k = 0; k < ncsan32; ++k) {
            const int slot = first_san32_slot() + k;
            if (x[k] & y[k]) {
                onclip_lendiff[slot] = 0;
                continue;
            }
            const indcc_rec& rec = indcc[slot];
            const int row = ncsan16 + k;
            const uint32_t m =
                least_join_cost(rec, wkcostmat[node].row[2][row], clip_side_costs(clip, row));
            onclip_lendiff[slot] = static_cast<int32_t>(m);
            double d;
            if constexpr (Implied) {
                const double h = rec.asymmetric && engine_in_search ? pieces_steps(k) : rec.steps;
                const double n = least_cost(rec);
                d = rec.weight * (fit((h + m) / n) - fit(h / n));
                onclip_fitdiff[slot] = d;
            } else {
                d = static_cast<double>(m) * rec.weight;
            }
            total += d;
            if (rec.asymmetric) onclip_asym_total += d;
            if (track_asym_indcosts && true_diffp) {
                true_diffp[row] = static_cast<int32_t>(m);
                if (Implied && true_fitdiffp) true_fitdiffp[row] = d;
            }
        }
    }

    onclip_total = total;
    if (actlandnc) onclip_total += twodimdec;
    if (inappnucs > 0)
        onclip_total += fill_onclip_diff_nuc(clip, node, Implied ? NUC_RFD_IMPLIED : NUC_RFD_LINEAR,
                                             onclip_asym_total);

    // Continuous characters: the gap between the clip's interval and the former branch's.
    if (num_cont) {
        const uint32_t *x = clip_side_intervals(clip), *y = contmat[node].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const int32_t g = interval_gap(x[i], y[i]);
            contclip_lendiff[i] = g;
            if (!g) continue;
            const contcode_rec& cc = contcodes[i];
            if constexpr (Implied) {
                const double h = cc.steps;
                const double d = cc.weight * (fit((h + g) / 1000.0) - fit(h / 1000.0));
                contclip_fitdiff[i] = d;
                onclip_total += d;
            } else {
                onclip_total += g / 1000.0 * cc.weight;
            }
        }
    }

    // A move whose favouring sum exceeds onclip_total / (1 - limit) cannot pass the limit, and
    // no acceptable join costs more: the evaluators may stop there.
    if (relative_suboptimal > 0 && relative_suboptimal < 1) {
        double b = onclip_total / (1.0 - relative_suboptimal);
        if (Implied)
            b += 0.001;
        else if (num_cont || actlandnc)
            b += 0.999;
        else
            b = static_cast<double>(static_cast<int64_t>(b));
        if (eval_bound > b) eval_bound = b;
    }
}

// ---- relative_fit_difference ----------------------------------------------------------------

enum class scheme { linear, implied, extended };
static_assert(static_cast<int>(scheme::linear) == NUC_RFD_LINEAR &&
              static_cast<int>(scheme::implied) == NUC_RFD_IMPLIED &&
              static_cast<int>(scheme::extended) == NUC_RFD_EXTENDED);

// The asymmetric Sankoff slots whose differences are recomputed for a rerooted clip: under
// extended implied weighting not the members of weighting sets (their sets' shares count).
template <scheme S> inline bool asym_takes_part(const indcc_rec& rec) {
    if (!rec.asymmetric) return false;
    return S != scheme::extended || !xiw_member(rec.set_code);
}

// The weighted value of p steps of an asymmetric slot: its steps, its fit under implied
// weights, its constant-weight cost or its own fit under extended implied weighting.
template <scheme S> inline double asym_value(const indcc_rec& rec, int32_t p) {
    if constexpr (S == scheme::linear) return static_cast<double>(p) * rec.weight;
    if constexpr (S == scheme::implied) return rec.weight * fit(p / least_cost(rec));
    if (xiw_fixed_sankoff(rec.set_code)) return rec.weight * p * xdovodu_factor;
    return rec.weight * xiw_own_fit(p / least_cost(rec), rec);
}

// The starting sums of a rerooted clip with asymmetric characters: their differences at the
// former place are those of the whole tree before the clip against the pieces as now rooted.
template <scheme S> void asymmetric_start(int clip, double& con, double& fav) {
    constexpr bool with_fits = S != scheme::linear;
    const int first = first_san32_slot();
    if (engine_tree[clip] == clip_root_node) {
        // Next to the subtree's own root: the first rooting's values hold again.
        if (clip != asym_diff_node) {
            for (int k = 0; k < ncsan32 && true_diffp; ++k) {
                if (!asym_takes_part<S>(indcc[first + k])) continue;
                onclip_lendiff[first + k] = true_diffp[ncsan16 + k];
                if (with_fits && true_fitdiffp)
                    onclip_fitdiff[first + k] = true_fitdiffp[ncsan16 + k];
            }
            if (have_asym_nuclei) nuc_rfd_true_diffs(static_cast<int>(S));
            asym_diff_node = clip;
        }
        return;
    }
    if (clip != asym_diff_node) {
        asym_start_favour = 0;
        asym_start_contra = onclip_total - onclip_asym_total;
        for (int k = 0; k < ncsan32; ++k) {
            const indcc_rec& rec = indcc[first + k];
            if (!asym_takes_part<S>(rec)) continue;
            const int32_t p = presplitsteps[ncsan16 + k], q = pieces_steps(k);
            const int32_t d = p - q;
            onclip_lendiff[first + k] = d;
            const double f = d ? std::fabs(asym_value<S>(rec, p) - asym_value<S>(rec, q)) : 0.0;
            if (with_fits) onclip_fitdiff[first + k] = f;
            if (d > 0) asym_start_contra += f;
            if (d < 0) asym_start_favour += f;
        }
        if (have_asym_nuclei)
            nuc_rfd_asymmetric_start(static_cast<int>(S), asym_start_contra, asym_start_favour);
        asym_diff_node = clip;
    }
    con = asym_start_contra;
    fav = asym_start_favour;
    if (actlandnc) con -= twodimdec;
}

// (fav - con) / fav when the move favours the current tree; otherwise 0, or, for fits and
// continuous lengths, -(con - fav) / con. Fits and thousandths are summed in another order
// than onclip_total was, so a move that changes nothing may leave a rounding residue; such
// residues count as 0, or a no-change move would come out as -1 or infinite.
double relative_result(double fav, double con, bool signed_form) {
    const double tiny = 1e-9 * (1.0 + std::fabs(onclip_total));
    if (std::fabs(con) < tiny) con = 0;
    if (std::fabs(fav) < tiny) fav = 0;
    if (std::fabs(fav - con) < tiny) return 0.0;
    if (fav > con) return (fav - con) / fav;
    if (!signed_form) return 0.0;
    return -(con - fav) / con;
}

// A double holding a whole number small enough that sums of weights stay exact.
inline bool whole_number(double v) { return std::fabs(v) < 4.0e15 && v == std::trunc(v); }

template <bool Implied> double rel_fitdiff_impl(int clip, int dest) {
    if (suboptimal == 0.0 || (relative_suboptimal >= 1.0 && swapcollapse < 2)) return 0.0;
    double con = onclip_total, fav = 0;
    if (actlandnc) con -= twodimdec;
    if (engine_in_search && track_asym_indcosts && clip_root_node >= ntax &&
        ((have_asymmetric && presplitsteps) || (have_asym_nuclei && nucpresplitsteps)))
        asymmetric_start<Implied ? scheme::implied : scheme::linear>(clip, con, fav);

    // A field that costs a step at the candidate branch: a new step favours the current tree,
    // a step it also cost at the former place leaves the comparison.
    auto one_step = [&](int slot) {
        const indcc_rec& rec = indcc[slot];
        if (!onclip_lendiff[slot]) {
            if constexpr (Implied)
                fav += rec.weight * fitdiff_table[rec.steps];
            else
                fav += rec.weight;
        } else {
            if constexpr (Implied)
                con -= onclip_fitdiff[slot];
            else
                con -= rec.weight;
        }
    };
    if (!Implied && onclip_masks_valid && whole_number(con) && whole_number(fav)) {
        // Linear weights: every field of a packed word has the word's weight, so the fields
        // are counted a word at a time. The sums stay whole numbers far below 2^53, so they
        // come out exactly as added field by field.
        const uint32_t *x = clip_set_words, *y = pem[dest].set[3];
        for (int w = 0; w < nc8; ++w) {
            const uint32_t m = packed_empty_bits(w, x[w] & y[w]);
            if (!m) continue;
            const uint32_t old = onclip_word_masks[static_cast<size_t>(w)];
            const double wt = static_cast<int32_t>(globwts[w]);
            if (const uint32_t fresh = m & ~old) fav += std::popcount(fresh) * wt;
            if (const uint32_t both = m & old) con -= std::popcount(both) * wt;
        }
    } else {
        for_packed_fields(clip_set_words, pem[dest].set[3], one_step, [](int, int) {});
    }

    eval_done = 0;
    if (nc16) {
        const uint32_t *x = clip_side_set(spem16, clip), *y = spem16[dest].set[3];
        for (int i = 0; i < nc16; ++i)
            if (!(((x[i / 2] & y[i / 2]) >> (16 * (i % 2))) & 0xffffu))
                one_step(first_16bit_slot() + i);
    }
    if (nc32) {
        const uint32_t *x = clip_side_set(xpem32, clip), *y = xpem32[dest].set[3];
        for (int i = 0; i < nc32; ++i)
            if (!(x[i] & y[i])) one_step(first_32bit_slot() + i);
    }

    if (ncsan32) {
        const uint32_t *x = clip_side_sankoff_set(clip), *y = xpemsan32[dest].set[3];
        for (int k = 0; k < ncsan32; ++k) {
            if (x[k] & y[k]) continue;
            const int slot = first_san32_slot() + k, row = ncsan16 + k;
            const indcc_rec& rec = indcc[slot];
            const int64_t c =
                least_join_cost(rec, wkcostmat[dest].row[2][row], clip_side_costs(clip, row));
            const int64_t d = onclip_lendiff[slot];
            if constexpr (Implied) {
                if (d > 0) con -= onclip_fitdiff[slot];
                if (d < 0) fav -= onclip_fitdiff[slot];
                const double h = track_asym_indcosts && presplitsteps
                                     ? presplitsteps[row]
                                     : static_cast<double>(rec.steps + d);
                const double n = least_cost(rec);
                const double fo = fit(h / n), fn = fit((h - d + c) / n);
                if (fn > fo)
                    fav += rec.weight * (fn - fo);
                else
                    con += rec.weight * (fo - fn);
            } else {
                const double w = rec.weight;
                if (d <= 0) {
                    fav += c * w;
                } else if (d < c) {
                    fav += (c - d) * w;
                    con -= d * w;
                } else {
                    con -= c * w;
                }
            }
        }
    }
    if (inappnucs > 0)
        nuc_rfd_move(clip, dest, Implied ? NUC_RFD_IMPLIED : NUC_RFD_LINEAR, 0, fav, con);

    if (num_cont) {
        const uint32_t *x = clip_side_intervals(clip), *y = contmat[dest].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const int32_t g = interval_gap(x[i], y[i]), d = contclip_lendiff[i];
            const double w = contcodes[i].weight;
            if constexpr (Implied) {
                if (!g) continue;
                if (d) con -= contclip_fitdiff[i];
                const double h = contcodes[i].steps;
                const double fo = fit((h + d) / 1000.0), fn = fit((h + g) / 1000.0);
                if (fn > fo) fav += w * (fn - fo);
                if (fo > fn) con += w * (fo - fn);
            } else {
                con -= d / 1000.0 * w;
                const int32_t e = g - d;
                if (e > 0) fav += e / 1000.0 * w;
                if (e < 0) con += -e / 1000.0 * w;
            }
        }
    }
    if (actlandnc) {
        fav += curlandup;
        con += curlanddn;
    }

    return relative_result(fav, con, Implied || num_cont || actlandnc);
}

// ---- Extended implied weighting --------------------------------------------------------------

// The fit of one more step of a packed, 16- or 32-bit slot that is not a set member.
inline double xiw_step_fit(const indcc_rec& rec) {
    if (xiw_fixed_field(rec.set_code)) return rec.weight * xfitdif[rec.steps];
    return rec.weight * xiw_own_diff(rec)[rec.steps];
}

// The fit of x (in thousandths) of a continuous character that is not a set member. Only
// differences of these are taken, on counters that the clip may have left below 0 (the pieces
// can be shorter than the least length of the whole data): at a constant weight every unit
// costs the same on either side of 0, as in the clip and insertion costs.
inline double xiw_cont_fit(const contcode_rec& cc, double x) {
    if (xiw_fixed_field(cc.set_code)) return x / 1000 * xdovodu_factor;
    return xiw_own_fit(x / 1000, cc);
}

// The fit of h steps of a Sankoff slot that is not a set member (constant weight: linear on
// either side of 0, as above).
inline double xiw_sankoff_fit(const indcc_rec& rec, double h) {
    if (xiw_fixed_sankoff(rec.set_code)) return h * xdovodu_factor;
    return xiw_own_fit(h / least_cost(rec), rec);
}

void fill_onclip_diff_xiw_impl(int clip, int node) {
    onclip_masks_valid = false;
    if (relative_suboptimal >= 1.0 && swapcollapse < 2) return;
    double total = 0;

    // Members of weighting sets are left to their sets.
    auto one_field = [&](int slot, bool disjoint) {
        const indcc_rec& rec = indcc[slot];
        if (xiw_member(rec.set_code)) return;
        onclip_lendiff[slot] = disjoint ? 1 : 0;
        if (!disjoint) return;
        const double d = xiw_step_fit(rec);
        onclip_fitdiff[slot] = d;
        total += d;
    };
    for_packed_fields(
        clip_set_words, pem[node].set[3], [&](int slot) { one_field(slot, true); },
        [&](int base, int fields) {
            for (int j = 0; j < fields; ++j) onclip_lendiff[base + j] = 0;
        });

    eval_done = 0;
    if (nc16) {
        const uint32_t *x = clip_side_set(spem16, clip), *y = spem16[node].set[3];
        for (int i = 0; i < nc16; ++i) {
            const int sh = 16 * (i % 2);
            one_field(first_16bit_slot() + i, !(((x[i / 2] & y[i / 2]) >> sh) & 0xffffu));
        }
    }
    if (nc32) {
        const uint32_t *x = clip_side_set(xpem32, clip), *y = xpem32[node].set[3];
        for (int i = 0; i < nc32; ++i) one_field(first_32bit_slot() + i, !(x[i] & y[i]));
    }

    onclip_asym_total = 0;
    asym_diff_node = -1;
    if (track_asym_indcosts && true_diffp)
        for (int k = 0; k < ncsan32; ++k) {
            true_diffp[ncsan16 + k] = 0;
            if (true_fitdiffp) true_fitdiffp[ncsan16 + k] = 0;
        }
    if (ncsan32) {
        const uint32_t *x = clip_side_sankoff_set(clip), *y = xpemsan32[node].set[3];
        for (int k = 0; k < ncsan32; ++k) {
            const int slot = first_san32_slot() + k;
            const indcc_rec& rec = indcc[slot];
            if (xiw_member(rec.set_code)) continue;
            if (x[k] & y[k]) {
                onclip_lendiff[slot] = 0;
                continue;
            }
            const int row = ncsan16 + k;
            const uint32_t m =
                least_join_cost(rec, wkcostmat[node].row[2][row], clip_side_costs(clip, row));
            const double h = rec.asymmetric && engine_in_search ? pieces_steps(k) : rec.steps;
            const double d = xiw_sankoff_fit(rec, h + m) - xiw_sankoff_fit(rec, h);
            onclip_lendiff[slot] = static_cast<int32_t>(m);
            onclip_fitdiff[slot] = rec.weight * d;
            total += rec.weight * d;
            if (rec.asymmetric) onclip_asym_total += rec.weight * d;
            if (track_asym_indcosts && true_diffp) {
                true_diffp[row] = static_cast<int32_t>(m);
                if (true_fitdiffp) true_fitdiffp[row] = rec.weight * d;
            }
        }
    }
    if (actlandnc) total += twodimdec;
    if (inappnucs > 0)
        total += fill_onclip_diff_nuc(clip, node, NUC_RFD_EXTENDED, onclip_asym_total);

    if (num_cont) {
        const uint32_t *x = clip_side_intervals(clip), *y = contmat[node].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const contcode_rec& cc = contcodes[i];
            if (xiw_member(cc.set_code)) continue;
            const int32_t g = interval_gap(x[i], y[i]);
            contclip_lendiff[i] = g;
            if (!g) continue;
            const double d =
                cc.weight * (xiw_cont_fit(cc, cc.steps + g) - xiw_cont_fit(cc, cc.steps));
            contclip_fitdiff[i] = d;
            total += d;
        }
    }

    // With sets the whole fit lost by the clip stands for the total (the relative fit
    // difference takes the sets' part out again).
    onclip_total = xdovodu_numpacksets ? clip_cost : total;
    if (relative_suboptimal > 0 && relative_suboptimal < 1) {
        const double b = onclip_total / (1.0 - relative_suboptimal) + 0.001;
        if (eval_bound > b) eval_bound = b;
    }
}

// A set member's share of its set's fit after the move: its homoplasy u in proportion to its
// set's homoplasy, the working copies where the move touched the set. A set without
// homoplasy gives its members no share.
inline double xiw_share_after(const weight_set_rec& set, uint32_t gen, double u) {
    const bool touched = set.stamp == gen;
    const double h = touched ? set.work_h : set.h, f = touched ? set.work_fit : set.fit;
    return h > 0 ? f * u / h : 0.0;
}

inline void xiw_share_change(double after, double before, double& fav, double& con) {
    if (after > before - 1e-12 && after < before + 1e-12) return;
    if (after > before)
        fav += after - before;
    else
        con += before - after;
}

double rel_fitdiff_xiw_impl(int clip, int dest) {
    if (suboptimal == 0.0 || (relative_suboptimal >= 1.0 && swapcollapse < 2)) return 0.0;
    double con = onclip_total, fav = 0;
    if (actlandnc) con -= twodimdec;
    if (engine_in_search && track_asym_indcosts && clip_root_node >= ntax &&
        ((have_asymmetric && presplitsteps) || (have_asym_nuclei && nucpresplitsteps)))
        asymmetric_start<scheme::extended>(clip, con, fav);

    const int nsets = xdovodu_numpacksets;
    weight_set_rec* const sets = xdovodu_setlist;
    uint32_t gen = xdovodu_updated;
    if (nsets) {
        con -= xdovodu_rfd_setdiff;
        if (con < 0) con = 0;
        gen = xiw_next_generation();
    }
    const int offset = get_steps_offset();

    // A packed, 16- or 32-bit slot with e more steps at dest: a new step of a character that
    // cost nothing at the former place favours the current tree; one it cost there too leaves
    // the comparison. Set members note their homoplasy after the move.
    auto field = [&](int slot, uint32_t e) {
        const indcc_rec& rec = indcc[slot];
        if (xiw_member(rec.set_code)) {
            if (e) xiw_set_step(sets[xiw_set_of(rec.set_code)], gen, rec.weight);
            xdovodu_nufit[slot] =
                static_cast<double>(rec.steps + static_cast<int32_t>(e) - offset) * rec.weight;
            return;
        }
        if (!e) return;
        if (!onclip_lendiff[slot])
            fav += xiw_step_fit(rec);
        else
            con -= onclip_fitdiff[slot];
    };
    if (nsets)
        pass_words::each_packed_field(clip_set_words, pem[dest].set[3], nc2, nc4, nc8, field);
    else
        for_packed_fields(
            clip_set_words, pem[dest].set[3], [&](int slot) { field(slot, 1); }, [](int, int) {});

    eval_done = 0;
    if (nc16) {
        const uint32_t *x = clip_side_set(spem16, clip), *y = spem16[dest].set[3];
        for (int i = 0; i < nc16; ++i)
            field(first_16bit_slot() + i,
                  !(((x[i / 2] & y[i / 2]) >> (16 * (i % 2))) & 0xffffu) ? 1u : 0u);
    }
    if (nc32) {
        const uint32_t *x = clip_side_set(xpem32, clip), *y = xpem32[dest].set[3];
        for (int i = 0; i < nc32; ++i) field(first_32bit_slot() + i, !(x[i] & y[i]) ? 1u : 0u);
    }

    if (ncsan32) {
        const uint32_t *x = clip_side_sankoff_set(clip), *y = xpemsan32[dest].set[3];
        for (int k = 0; k < ncsan32; ++k) {
            const int slot = first_san32_slot() + k, row = ncsan16 + k;
            const indcc_rec& rec = indcc[slot];
            const bool member = xiw_member(rec.set_code);
            const double h = rec.asymmetric && engine_in_search ? pieces_steps(k) : rec.steps;
            if (x[k] & y[k]) {
                if (member) xdovodu_nufit[slot] = h * rec.weight;
                continue;
            }
            const double m =
                least_join_cost(rec, wkcostmat[dest].row[2][row], clip_side_costs(clip, row));
            if (member) {
                xdovodu_nufit[slot] = (h + m) * rec.weight;
                xiw_set_step(sets[xiw_set_of(rec.set_code)], gen, m * rec.weight);
                continue;
            }
            // The character's value before the move (the subtree at its former place) against
            // its value after it; the clip's entry leaves the sums first.
            const int64_t d = onclip_lendiff[slot];
            if (d > 0) con -= onclip_fitdiff[slot];
            if (d < 0) fav -= onclip_fitdiff[slot];
            const double base = track_asym_indcosts && presplitsteps
                                    ? presplitsteps[row]
                                    : static_cast<double>(rec.steps + d);
            const double fo = xiw_sankoff_fit(rec, base), fn = xiw_sankoff_fit(rec, h + m);
            if (fn > fo)
                fav += rec.weight * (fn - fo);
            else
                con += rec.weight * (fo - fn);
        }
    }
    if (inappnucs > 0) nuc_rfd_move(clip, dest, NUC_RFD_EXTENDED, gen, fav, con);

    if (num_cont) {
        const uint32_t *x = clip_side_intervals(clip), *y = contmat[dest].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const contcode_rec& cc = contcodes[i];
            const int32_t g = interval_gap(x[i], y[i]);
            const double w = cc.weight, h = cc.steps;
            if (xiw_member(cc.set_code)) {
                if (g) xiw_set_step(sets[xiw_set_of(cc.set_code)], gen, g / 1000.0 * w);
                xdovodu_contnufit[i] = (g + h) / 1000 * w;
                continue;
            }
            if (!g) continue;
            const int32_t d = contclip_lendiff[i];
            if (d) con -= contclip_fitdiff[i];
            const double fo = xiw_cont_fit(cc, d + h), fn = xiw_cont_fit(cc, g + h);
            if (fn > fo) fav += w * (fn - fo);
            if (fo > fn) con += w * (fo - fn);
        }
    }
    // Landmark characters as under implied weighting: the clip's landmark decrement left con at
    // the start, and the move's landmark increase and decrease enter the sums.
    if (actlandnc) {
        fav += curlandup;
        con += curlanddn;
    }
    if (nsets) rel_fitdiff_set_shares(fav, con);
    return relative_result(fav, con, true);
}

}  // namespace

void rel_fitdiff_set_shares(double& fav, double& con) {
    const uint32_t gen = xdovodu_updated;
    const weight_set_rec* const sets = xdovodu_setlist;
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& rec = indcc[s];
        if (!xiw_member(rec.set_code) || !rec.min_steps) continue;
        const double after = xiw_share_after(sets[xiw_set_of(rec.set_code)], gen, xdovodu_nufit[s]);
        xiw_share_change(after, xdovodu_basfit[s], fav, con);
    }
    for (int k = 0; k < inappnucs && nucxdovodu_nufit && nucxdovodu_basfit; ++k) {
        const int set = nuc_xiw_member_set(k);
        if (set < 0) continue;
        const double after = xiw_share_after(sets[set], gen, nucxdovodu_nufit[k]);
        xiw_share_change(after, nucxdovodu_basfit[k], fav, con);
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& cc = contcodes[j];
        if (!xiw_member(cc.set_code)) continue;
        const double after =
            xiw_share_after(sets[xiw_set_of(cc.set_code)], gen, xdovodu_contnufit[j]);
        xiw_share_change(after, xdovodu_contbasfit[j], fav, con);
    }
}

bool relative_limit_never_binds() {
    return relative_fit_difference == rel_fitdiff_eqw && relative_suboptimal >= 1.0 && !ncsan32 &&
           !inappnucs && !num_cont && !actlandnc && !have_asymmetric && !have_asym_nuclei;
}

void fill_onclip_diff_eqw(int clipped, int node) { fill_onclip_diff_impl<false>(clipped, node); }
void fill_onclip_diff_iw(int clipped, int node) { fill_onclip_diff_impl<true>(clipped, node); }
double rel_fitdiff_eqw(int clipped, int destination) {
    return rel_fitdiff_impl<false>(clipped, destination);
}
double rel_fitdiff_iw(int clipped, int destination) {
    return rel_fitdiff_impl<true>(clipped, destination);
}
void fill_onclip_diff_xiw(int clipped, int node) { fill_onclip_diff_xiw_impl(clipped, node); }
double rel_fitdiff_xiw(int clipped, int destination) {
    return rel_fitdiff_xiw_impl(clipped, destination);
}

}  // namespace zem
