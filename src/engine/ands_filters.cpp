// The intersection filter of insertion costs: for a clipped side and a destination cluster,
// the words whose fields the cluster unions and intersections do not already decide, with the
// steps they decide for certain; and the bounded tests of one rerooting point against a cluster
// or of one pair of branches over those words only. No allocation after the search set-up.
#include "engine/evaluators.h"
#include "engine/node_cluster_state.h"
#include "engine/pass_words.h"
#include "engine/unpacked_costs.h"
#include "interp/arena.h"
#include "engine/search_frame_state.h"
#include <bit>

namespace zem {

using namespace pass_words;

// Bounds the cost of joining two sides by counting the fields in which their state sets share
// nothing. ins_cost_ands compares the union and intersection sets of the sides, counts the steps
// these settle, and lists the words still to be tested; the three test functions then pass a list
// to run_filter_test, which leaves its answer in eval_done and eval_cost. The plain list trusts
// every settled word, while the safe one keeps those resting on sets not marked tight.
// alloc_ands_lists must run first, and ins_cost_ands must have filled the lists for the sides
// being tested.
uint32_t *and_list = nullptr, *and_filter = nullptr;
// In a list the counts for 2, 4 and 8 bits are running ends (and_nc8 is the total of packed
// words), whereas those for 16 and 32 bits count only their own entries.
int32_t and_nc2 = 0, and_nc4 = 0, and_nc8 = 0, and_nc16 = 0, and_nc32 = 0, and_steps = 0;
uint32_t *safe_and_list = nullptr, *safe_and_filter = nullptr;
int32_t safe_and_nc2 = 0, safe_and_nc4 = 0, safe_and_nc8 = 0, safe_and_nc16 = 0,
        safe_and_nc32 = 0, safe_and_steps = 0;

namespace {

// The counter starts at this base less the bound, so passing the base means passing the bound.
// With bound 12 and 5 steps settled it starts at 99999993; 4 more steps leave it 3 short of the
// base, and the cost is 12 - 3 = 9.
constexpr int64_t ANDS_BASE = 100000000;

struct ands_side {
    const uint32_t* uni;
    const uint32_t* inter;
    const uint8_t* uni_tight;
    const uint8_t* inter_tight;
};

// One marker bit per field: 16, 8 or 4 in a word.
uint32_t all_markers(int k) { return k == 2 ? 0x55555555u : k == 4 ? 0x88888888u : 0x80808080u; }

// A field empty in the common union must cost a step; one occupied in the common intersection
// cannot. Fields in neither result are undecided.
template <int K> void classify_word(uint32_t u, uint32_t in, uint32_t& steps, uint32_t& nosteps) {
    steps = empty_field_bits<K>(u);
    nosteps = nonempty_field_bits<K>(in);
}

int field_width(int w) { return w < nc2 ? 2 : w < nc4 ? 4 : 8; }

// The empty fields of a packed word of width k.
int empty_count(uint32_t x, int k) {
    switch (k) {
    case 2:
        return std::popcount(empty_field_bits<2>(x));
    case 4:
        return std::popcount(empty_field_bits<4>(x));
    default:
        return std::popcount(empty_field_bits<8>(x));
    }
}

// The bounded count over one list. a and b are the two sides of the unpacked fields.
void run_filter_test(const uint32_t* list, const uint32_t* filter, int n2, int n4, int n8, int n16,
                     int n32, int32_t steps, bool ordered, const uint32_t* a, const uint32_t* b) {
    int64_t counter = ANDS_BASE - static_cast<int64_t>(eval_bound) + steps;
    for (int k = 0; k < n8; ++k) {
        const uint32_t w = list[k];
        const uint32_t x = (clip_set_words[w] & branch_set_words[w]) | filter[k];
        // Ordered lists mix the widths, so the width comes from the word's own number; otherwise
        // the position in the list tells it.
        const int width = ordered ? field_width(static_cast<int>(w)) : k < n2 ? 2 : k < n4 ? 4 : 8;
        counter += empty_count(x, width);
        if (counter > ANDS_BASE) {
            eval_done = 0;
            return;
        }
    }
    if (have_unpacked) {
        for (int k = 0; k < n16; ++k) {
            // Wide entries follow the packed ones and hold field numbers, not word numbers. They
            // have no filter mask.
            const int i = static_cast<int>(list[n8 + k]);
            if (unpacked::field16(a, i) & unpacked::field16(b, i)) continue;
            if (++counter > ANDS_BASE) {
                eval_done = 0;
                return;
            }
        }
        for (int k = 0; k < n32; ++k) {
            const int i = static_cast<int>(list[n8 + n16 + k]);
            if (unpacked::field32(a, i) & unpacked::field32(b, i)) continue;
            if (++counter > ANDS_BASE) {
                eval_done = 0;
                return;
            }
        }
    }
    eval_done = 1;
    eval_cost = eval_bound - static_cast<double>(ANDS_BASE - counter);
}

// The side a node test compares with node b: a's branch set during a search, its preliminary
// set otherwise.
const uint32_t* node_side(int a) { return engine_in_search ? pem[a].set[3] : pem[a].set[0]; }

}  // namespace

// The lists need more entries than there are words because 16-bit fields are listed singly though
// two share a word. The filters cover packed words only.
void alloc_ands_lists() {
    const uint64_t entries = static_cast<uint64_t>(char_cells) + static_cast<uint64_t>(nc16) + 1;
    and_list = ram_low_array<uint32_t>(entries);
    safe_and_list = ram_low_array<uint32_t>(entries);
    and_filter = ram_low_array<uint32_t>(static_cast<uint64_t>(nc8) + 1);
    safe_and_filter = ram_low_array<uint32_t>(static_cast<uint64_t>(nc8) + 1);
}

void ins_cost_ands(int a, int b, int mode) {
    const node_cluster_rec& cb = clusmat[b];
    ands_side B{cb.uni, cb.inter, cb.uni_tight, cb.inter_tight};
    // In mode 0 side a is a single node, whose one set serves as union and intersection; it keeps
    // b's tight flags, so the tests on both sides come down to b's.
    ands_side A = B;
    if (mode == 0) {
        A.uni = A.inter = pem[a].set[3];
    } else {
        const node_cluster_rec& ca = clusmat[a];
        A = {ca.uni, ca.inter, ca.uni_tight, ca.inter_tight};
    }
    and_steps = 0;
    const bool ordered = use_ordering != 0;
    if (ordered)
        for (int k = 0; k < 17; ++k) and_ord_list[k].num_words = and_ord_list[k].num_masks = 0;
    int n = 0, ns = 0;
    for (int w = 0; w < nc8; ++w) {
        const int k = field_width(w);
        const uint32_t u = A.uni[w] & B.uni[w], in = A.inter[w] & B.inter[w];
        uint32_t steps, nosteps;
        if (k == 2)
            classify_word<2>(u, in, steps, nosteps);
        else if (k == 4)
            classify_word<4>(u, in, steps, nosteps);
        else
            classify_word<8>(u, in, steps, nosteps);
        const uint32_t undecided = all_markers(k) & ~(steps | nosteps);
        // Fills the fields already counted in and_steps, so that the test finds them occupied and
        // does not count them twice.
        const uint32_t mask =
            k == 2 ? whole_fields<2>(steps) : k == 4 ? whole_fields<4>(steps) : whole_fields<8>(steps);
        and_steps += std::popcount(steps);
        if (!undecided) {
            // A fully settled word leaves the safe list only if the sets that settled it are tight
            // on both sides: intersections for its free fields, unions for its steps.
            const bool out = (!nosteps || (A.inter_tight[w] && B.inter_tight[w])) &&
                             (!steps || (A.uni_tight[w] && B.uni_tight[w]));
            if (!out) {
                safe_and_list[ns] = static_cast<uint32_t>(w);
                safe_and_filter[ns++] = mask;
            }
        } else {
            safe_and_list[ns] = static_cast<uint32_t>(w);
            safe_and_filter[ns++] = mask;
            if (ordered) {
                // The bucket number is the count of undecided fields, at most 16 in a word of
                // 2-bit fields, hence 17 buckets.
                and_ord_bucket& bk = and_ord_list[std::popcount(undecided)];
                bk.words[bk.num_words++] = static_cast<uint32_t>(w);
                bk.masks[bk.num_masks++] = mask;
            } else {
                and_list[n] = static_cast<uint32_t>(w);
                and_filter[n++] = mask;
            }
        }
        if (w + 1 == nc2) {
            and_nc2 = n;
            safe_and_nc2 = ns;
        }
        if (w + 1 == nc4) {
            and_nc4 = n;
            safe_and_nc4 = ns;
        }
    }
    // The loop records an end only on reaching a word, so a width without words would otherwise
    // keep the count of an earlier call.
    if (nc2 == 0) and_nc2 = safe_and_nc2 = 0;
    if (nc4 == nc2) {
        and_nc4 = and_nc2;
        safe_and_nc4 = safe_and_nc2;
    }
    if (ordered) {
        n = 0;
        // Words with the most undecided fields go first, since they can add the most steps and
        // pass the bound soonest.
        for (int k = 16; k >= 0; --k) {
            const and_ord_bucket& bk = and_ord_list[k];
            for (int e = 0; e < bk.num_words; ++e) {
                and_list[n] = bk.words[e];
                and_filter[n++] = bk.masks[e];
            }
        }
    }
    and_nc8 = n;
    safe_and_nc8 = ns;
    safe_and_steps = and_steps;
    if (!have_unpacked) {
        and_steps = safe_and_steps;
        return;
    }
    // The wide fields: one step per field, listed by number within their block.
    auto wide = [&](int count, auto field, auto tight_word, int32_t& nplain, int32_t& nsafe) {
        const int n0 = n, ns0 = ns;
        for (int i = 0; i < count; ++i) {
            const uint32_t u = field(A.uni, i) & field(B.uni, i);
            const uint32_t in = field(A.inter, i) & field(B.inter, i);
            const int tw = tight_word(i);
            if (in == 0 && u != 0) {
                and_list[n++] = static_cast<uint32_t>(i);
                safe_and_list[ns++] = static_cast<uint32_t>(i);
            } else if (u == 0) {
                // The plain list counts the step and drops the field. The safe one either counts
                // it or lists it, never both, as no mask would prevent a second count.
                ++and_steps;
                if (A.uni_tight[tw] && B.uni_tight[tw])
                    ++safe_and_steps;
                else
                    safe_and_list[ns++] = static_cast<uint32_t>(i);
            } else if (!(A.inter_tight[tw] && B.inter_tight[tw])) {
                safe_and_list[ns++] = static_cast<uint32_t>(i);
            }
        }
        nplain = n - n0;
        nsafe = ns - ns0;
    };
    // Two 16-bit fields share a tight flag (field 5 uses word nc8 + 2), while each 32-bit field
    // has its own. The 16-bit block must come first, because the test looks for the 32-bit entries
    // after it.
    wide(nc16, unpacked::field16, [](int i) { return nc8 + i / 2; }, and_nc16, safe_and_nc16);
    wide(nc32, unpacked::field32, [](int i) { return type32shift + i; }, and_nc32, safe_and_nc32);
}

void ands_filter_test(int c, int node) {
    run_filter_test(and_list, and_filter, and_nc2, and_nc4, and_nc8, and_nc16, and_nc32,
                    and_steps, use_ordering != 0, pem[node].set[3], clusmat[c].uni);
}

void ands_filter_test_b(int a, int b) {
    run_filter_test(and_list, and_filter, and_nc2, and_nc4, and_nc8, and_nc16, and_nc32,
                    and_steps, use_ordering != 0, pem[b].set[3], node_side(a));
}

// Passes false for ordered because the safe list stays in word order even when the plain one is
// sorted.
void safe_ands_filter_test(int a, int b) {
    run_filter_test(safe_and_list, safe_and_filter, safe_and_nc2, safe_and_nc4, safe_and_nc8,
                    safe_and_nc16, safe_and_nc32, safe_and_steps, false, pem[b].set[3],
                    node_side(a));
}

}  // namespace zem
