// The evaluator set of a search: select_optimizer, the bounded insertion evaluators of the packed
// blocks (2-, 4- and 8-bit fields) for every weighting scheme, and the accessors of the engine's
// working tree. Nothing here allocates or prints; the evaluators trust the packed state.
#include "engine/evaluators.h"
#include "engine/engine.h"
#include "engine/eval_counter.h"
#include "engine/fit_table_state.h"
#include "engine/kernels.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/search_frame_state.h"
#include "engine/weighting_state.h"
#include <bit>
#include <cstring>

namespace zem {

double eval_bound = EVAL_NO_BOUND;
double eval_cost = 0;
int32_t eval_done = 0;
const uint32_t* clip_set_words = nullptr;
const uint32_t* branch_set_words = nullptr;

ins_cost_three_fn ins_cost_fn = nullptr;
ins_cost_prepared_fn ins_cost_fixed_fn = nullptr;
unpacked_ins_cost_three_fn unpacked_ins_cost_fn = nullptr;
unpacked_ins_cost_prepared_fn unpacked_ins_cost_fixed_fn = nullptr;
ins_cost_ands_fn_t ins_cost_ands_fn = nullptr;
relative_fit_difference_fn relative_fit_difference = nullptr;
fill_onclip_diff_fn fill_onclip_diff = nullptr;
saved_moves_hook_fn saved_moves_hook = nullptr;

int32_t* engine_tree = nullptr;
int32_t engine_in_search = 0;
int replaying_saved_moves = 0;

void set_current_tree(int32_t* tree) { engine_tree = tree; }
void set_in_search(int flag) { engine_in_search = flag; }
int32_t* get_current_tree() { return engine_in_search ? engine_tree : nullptr; }

// ---------------------------------------------------------------------------------------
// Choosing the set

void select_optimizer() {
    ands_in_use = user_wants_ands && (nc8 || nc16 || nc32) && uniform_weights ? 1 : 0;
    ins_cost_ands_fn = ands_in_use ? ins_cost_ands : nullptr;
    if (uniform_weights) {
        ins_cost_fn = kernels_in_use.ins_cost_eqw;
        // The 64-bit form walks nc2_64 .. nc8_64, which only describe the blocks when they were
        // padded to even word counts; a packing made under other weights (switched to uniform
        // for a while) keeps the 32-bit form.
        bool padded = nc2 == 2 * nc2_64 && nc4 == 2 * nc4_64 && nc8 == 2 * nc8_64;
        ins_cost_fixed_fn =
            (use_alt_bit_searches & 2) && padded ? kernels_in_use.ins_cost_eqw_fixed64
                                                  : kernels_in_use.ins_cost_eqw_fixed;
    } else if (!dovodu) {
        if (store_individual_weights) {
            ins_cost_fn = kernels_in_use.ins_cost_indwts;
            ins_cost_fixed_fn = kernels_in_use.ins_cost_indwts_fixed;
        } else {
            ins_cost_fn = kernels_in_use.ins_cost_wts;
            ins_cost_fixed_fn = kernels_in_use.ins_cost_wts_fixed;
        }
    } else {
        ins_cost_fn = kernels_in_use.ins_cost_iw;
        ins_cost_fixed_fn = kernels_in_use.ins_cost_iw_fixed;
    }
    if (!dovodu) {
        unpacked_ins_cost_fn = unpacked_ins_cost;
        unpacked_ins_cost_fixed_fn = unpacked_ins_cost_fixed;
        relative_fit_difference = rel_fitdiff_eqw;
        fill_onclip_diff = fill_onclip_diff_eqw;
    } else if (!xdovodu_stat) {
        unpacked_ins_cost_fn = unpacked_ins_cost_iw;
        unpacked_ins_cost_fixed_fn = unpacked_ins_cost_iw_fixed;
        relative_fit_difference = rel_fitdiff_iw;
        fill_onclip_diff = fill_onclip_diff_iw;
    } else {
        // Extended implied weighting: the packer never leaves the weights uniform here.
        if (!uniform_weights) {
            ins_cost_fn = kernels_in_use.ins_cost_xiw;
            ins_cost_fixed_fn = kernels_in_use.ins_cost_xiw_fixed;
        }
        unpacked_ins_cost_fn = unpacked_ins_cost_xiw;
        unpacked_ins_cost_fixed_fn = unpacked_ins_cost_xiw_fixed;
        relative_fit_difference = rel_fitdiff_xiw;
        fill_onclip_diff = fill_onclip_diff_xiw;
    }
    saved_moves_hook = search_frame_calls.store_saved_moves;
}

// ---------------------------------------------------------------------------------------
// Empty fields of a word

namespace {

using pass_words::empty_field_bits;

inline uint64_t load64(const uint32_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using eval_counter::bound_trunc;
using eval_counter::LIMIT;
inline void complete_whole(int64_t counter) { eval_counter::complete(counter); }

// Words of the three packed blocks (32-bit words). Get(w) gives the word compared; Add(w, m)
// the amount word w adds. Returns false when the counter passed the bound.
template <int Width, class Get, class Add>
inline bool whole_block(int lo, int hi, int64_t& counter, Get get, Add add) {
    for (int w = lo; w < hi; ++w) {
        counter += add(w, empty_field_bits<Width>(get(w)));
        if (counter > LIMIT) return false;
    }
    return true;
}

template <class Get, class Add> inline void whole_words(Get get, Add add) {
    eval_done = 0;
    int64_t counter = LIMIT - bound_trunc();
    if (!whole_block<2>(0, nc2, counter, get, add)) return;
    if (!whole_block<4>(nc2, nc4, counter, get, add)) return;
    if (!whole_block<8>(nc4, nc8, counter, get, add)) return;
    complete_whole(counter);
}

inline int64_t count_eq(int, uint32_t m) { return std::popcount(m); }
inline int64_t count_wts(int w, uint32_t m) {
    return static_cast<int64_t>(std::popcount(m)) * static_cast<int32_t>(globwts[w]);
}

// Field by field: On(slot) takes one empty field and returns false to stop.
template <class Get, class On> inline bool field_words(Get get, On on) {
    return pass_words::each_empty_packed_field_while(nc2, nc4, nc8, get, on);
}

template <class Get> inline void indwts(Get get) {
    eval_done = 0;
    const int64_t t = bound_trunc();
    int64_t count = 0;
    const indcc_rec* rec = indcc;
    if (!field_words(get, [&](int s) {
            count += rec[s].weight;
            return count <= t;
        }))
        return;
    eval_cost = static_cast<double>(count);
    eval_done = 1;
}

template <bool Fixed, class Get> inline void implied(Get get) {
    eval_done = 0;
    const double bound = eval_bound;
    const double* diff = fitdiff_table;
    const indcc_rec* rec = indcc;
    double sum = 0;
    if (!field_words(get, [&](int s) {
            sum += rec[s].weight * diff[rec[s].steps];
            return Fixed ? sum < bound : sum <= bound;
        }))
        return;
    eval_cost = sum;
    eval_done = 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The evaluators

void ins_cost_eqw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    whole_words([=](int w) { return (end1[w] | end2[w]) & clip[w]; }, count_eq);
}

void ins_cost_eqw_fixed() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    whole_words([=](int w) { return c[w] & b[w]; }, count_eq);
}

void ins_cost_eqw_fixed64() {
    eval_done = 0;
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    int64_t counter = LIMIT - bound_trunc();
    int w = 0;
    for (; w < nc2_64; ++w) {
        counter += std::popcount(empty_field_bits<2>(load64(c + 2 * w) & load64(b + 2 * w)));
        if (counter > LIMIT) return;
    }
    for (; w < nc4_64; ++w) {
        counter += std::popcount(empty_field_bits<4>(load64(c + 2 * w) & load64(b + 2 * w)));
        if (counter > LIMIT) return;
    }
    for (; w < nc8_64; ++w) {
        counter += std::popcount(empty_field_bits<8>(load64(c + 2 * w) & load64(b + 2 * w)));
        if (counter > LIMIT) return;
    }
    complete_whole(counter);
}

void ins_cost_wts(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    whole_words([=](int w) { return (end1[w] | end2[w]) & clip[w]; }, count_wts);
}

void ins_cost_wts_fixed() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    whole_words([=](int w) { return c[w] & b[w]; }, count_wts);
}

void ins_cost_indwts(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    indwts([=](int w) { return (end1[w] | end2[w]) & clip[w]; });
}

void ins_cost_indwts_fixed() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    indwts([=](int w) { return c[w] & b[w]; });
}

// Joining adds a step to every counted character: its fit rises by the difference at its
// current counter, which stays as it is.
void ins_cost_iw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    implied<false>([=](int w) { return (end1[w] | end2[w]) & clip[w]; });
}

void ins_cost_iw_fixed() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    implied<true>([=](int w) { return c[w] & b[w]; });
}

}  // namespace zem
