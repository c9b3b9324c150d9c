// Soft polytomies: the whole-tree and one-character scores, and the passes of additive and
// continuous characters (the non-additive pass is in soft_minmax.cpp); the threshold masks of
// additive characters under implied weighting and their per-branch fit costs. No output.
#include "weights/soft_polytomies.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "links/links.h"
#include "trees/treebuf.h"
#include "weights/fit_totals.h"
#include "weights/soft_minmax.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdio>

namespace zem {

// Scores trees in a pass over nodlist from its last entry up to the root at index 0, so children
// are settled before their ancestor. soft_length and soft_fit first turn away what the soft passes
// cannot handle, then open a soft_workspace, prepare the tree and call soft_optimize, which picks
// the pass that suits the character. Results travel back through the character records, and
// implied fits are taken from there once the workspace has closed. Under implied weighting,
// additive characters use the shared threshold masks instead of cell sets, and
// additive_branch_fitcosts works on those same masks.
uint32_t* soft_can_be_one = nullptr;
uint32_t* soft_can_be_zero = nullptr;
int32_t* soft_threshold_counts = nullptr;

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr uint32_t ALL_BITS = 0xFFFFFFFFu;
constexpr uint32_t CONT_MISSING = 0xFFFF0000u;  // a continuous cell: low 16 bits the lower end

// An empty cell counts as missing here too, whereas the non-additive pass tests for INAPPSET
// alone.
bool missing_cell(uint32_t x) { return !x || (x & INAPPSET) == INAPPSET; }

[[noreturn]] void refuse_landmark(int c) {
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "Polytomies for landmark characters (e.g. char. %i) cannot be optimized as "
                  "\"soft\"",
                  c);
    error_exit(aprinbuf);
}

[[noreturn]] void refuse_sankoff() {
    error_exit("Cannot optimize polytomies as \"soft\" for Sankoff characters");
}

[[noreturn]] void refuse_autowt() {
    error_exit("Cannot optimize \"soft\" polytomies under auto-weighted optimization");
}

void alloc_thresholds() {
    soft_can_be_zero = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz));
    soft_can_be_one = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz));
    soft_threshold_counts = ram_low_array_zero<int32_t>(32);
}

// The work space of one soft score, given back however the score ends: an error must not
// leave the shared pointers aimed at released memory.
struct soft_workspace {
    // The mark is taken before the constructor allocates anything, so releasing it gives back all
    // the arrays at once. Copying is deleted because a second destructor would release the same
    // mark again.
    char* mark;
    bool own_dapost, own_thresholds;
    soft_workspace(bool dapost_too, bool thresholds)
        : mark(ram_low_mark()), own_dapost(dapost_too), own_thresholds(thresholds) {
        // A non-null dapost also tells soft_optimize that the scratch array exists, so it does not
        // allocate one for each character.
        if (dapost_too) dapost = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        if (thresholds) alloc_thresholds();
    }
    ~soft_workspace() {
        if (own_dapost) dapost = nullptr;
        if (own_thresholds) {
            soft_can_be_one = soft_can_be_zero = nullptr;
            soft_threshold_counts = nullptr;
        }
        ram_release_low(mark);
    }
    soft_workspace(const soft_workspace&) = delete;
    soft_workspace& operator=(const soft_workspace&) = delete;
};

bool by_thresholds(const char_code_rec& cc) { return dovodu && cc.additive && !cc.continuous; }

// Keeps the steps soft_optimize gave in the record: whole steps for discrete characters (the
// continuous steps are already in it).
void store_steps(char_code_rec& cc, double steps) {
    if (!cc.continuous) cc.scored_steps = static_cast<uint32_t>(static_cast<int32_t>(steps));
}

}  // namespace

// Takes the states common to all children at no cost if there are any. Otherwise the node gets the
// stretch from the smallest upper end to the largest lower end, and its length is the charge
// however many children there are. Children {0,1} and {3} give {1,2,3} and 2 steps. The cells must
// be unbroken runs of states: only then does an empty intersection guarantee two disjoint
// children, and so a stretch of at least two states.
int64_t soft_additive_steps(int c, int ninternal) {
    int64_t steps = 0;
    for (int i = ninternal - 1; i >= 0; --i) {
        int node = nodlist[i];
        if (lef[node] < 0) {
            set_cell_at(node, c, MISSING);
            continue;
        }
        uint32_t common = ALL_BITS;
        for (int ch = lef[node]; ch >= 0; ch = sis[ch]) common &= cell_at(ch, c);
        if (common) {
            set_cell_at(node, c, common);
            continue;
        }
        // The states between the smallest upper end and the largest lower end of the children.
        uint32_t low = 0, high = 0;
        for (int ch = lef[node]; ch >= 0; ch = sis[ch]) {
            uint32_t x = cell_at(ch, c);
            if (missing_cell(x)) continue;
            // low collects the states from 0 up to a child's lowest state, and high those from its
            // highest state upwards. For state 2 (binary 100), low gains bits 0 to 2 and high
            // gains bits 2 to 31. ORed over the children, low ends at the largest lower end and
            // high starts at the smallest upper end.
            low |= 1u;
            if (!(x & 1u)) low |= 2 * (~x & (x - 1));
            uint32_t r = (x & 1u) ? ~x : ~(x | (x - 1));
            high |= 0x80000000u | (r >> 1);
        }
        uint32_t set = low & high;
        set_cell_at(node, c, set);
        steps += bit_count(set) - 1;
    }
    return steps;
}

int64_t soft_continuous_steps(int c, int ninternal) {
    int64_t thousandths = 0;
    for (int i = ninternal - 1; i >= 0; --i) {
        int node = nodlist[i];
        // The starting upper end lies above any 16-bit value, so the first child with data
        // replaces it.
        uint32_t largest_low = 0, smallest_high = 100000;
        bool any = false;
        for (int ch = lef[node]; ch >= 0; ch = sis[ch]) {
            uint32_t x = matrix4[ch][c];
            uint32_t hi = x >> 16, lo = x & 0xFFFFu;
            if (hi == 0xFFFFu) continue;
            any = true;
            largest_low = std::max(largest_low, lo);
            smallest_high = std::min(smallest_high, hi);
        }
        if (!any) {
            matrix4[node][c] = CONT_MISSING;
            continue;
        }
        // Ranges that do not overlap leave a gap, which becomes the node's range and is charged.
        // Children 1000-2000 and 3500-4000 give 2000-3500 and add 1500, which soft_optimize turns
        // into 1.5 units. In the other branch the node keeps the overlap, free of charge.
        if (largest_low >= smallest_high) {
            matrix4[node][c] = (largest_low << 16) | smallest_high;
            thousandths += largest_low - smallest_high;
        } else {
            matrix4[node][c] = (smallest_high << 16) | largest_low;
        }
    }
    return thousandths;
}

void additive_terminal_masks(int c) {
    for (int t = 0; t < nt; ++t) {
        uint32_t x = cell_at(t, c);
        if (!taxact[t] || missing_cell(x)) {
            soft_can_be_one[t] = soft_can_be_zero[t] = ALL_BITS;
            continue;
        }
        // A threshold can be 1 if it lies below the highest state, and 0 if it is at or above the
        // lowest. The set {1,2} gives bits 0 and 1 in can_be_one and bits 1 to 31 in can_be_zero,
        // so threshold 1 is open to both values.
        soft_can_be_one[t] = ((x - 1) | x) >> 1;
        if (x & 1u) {
            soft_can_be_zero[t] = ALL_BITS;
        } else {
            uint32_t b = x & (~x + 1);
            uint32_t r = ~(b | (b - 1));
            soft_can_be_zero[t] = (r >> 1) | r;
        }
    }
    std::fill_n(soft_threshold_counts, 32, 0);
}

int64_t soft_additive_thresholds(int c, int ninternal) {
    char_code_rec& cc = charcodes[c];
    cc.score = 0.0;
    // With equal minimum and maximum steps the character cannot show homoplasy, so its score stays
    // 0 and no pass is made.
    if (cc.min_steps == cc.max_steps) return 0;
    // Called without a workspace, it opens one and calls itself once more. The constructor has set
    // the mask pointers by then, so the second call goes straight to the pass.
    if (!soft_can_be_one) {
        soft_workspace work(false, true);
        return soft_additive_thresholds(c, ninternal);
    }
    additive_terminal_masks(c);
    int top = static_cast<int>(std::min<uint32_t>(cc.num_states, 32));
    // The case of 32 is written out because shifting a 32-bit value by 32 is undefined.
    uint32_t counted = top >= 32 ? ALL_BITS : (1u << top) - 1;
    int64_t steps = 0;
    for (int i = ninternal - 1; i >= 0; --i) {
        int node = nodlist[i];
        if (lef[node] < 0) {
            soft_can_be_one[node] = soft_can_be_zero[node] = ALL_BITS;
            continue;
        }
        // Thresholds some child forces to 1, and those some child forces to 0.
        uint32_t one = 0, zero = 0;
        for (int ch = lef[node]; ch >= 0; ch = sis[ch]) {
            one |= ~soft_can_be_zero[ch];
            zero |= ~soft_can_be_one[ch];
        }
        // A threshold forced both ways costs one step at this node whatever the number of
        // children, since the best resolution groups the children that need the same value.
        // Children with states 0 and 2 conflict at thresholds 0 and 1, so 2 steps. A conflicting
        // threshold stays open to both values for the node's ancestor.
        uint32_t conflicts = one & zero;
        steps += bit_count(conflicts);
        for (uint32_t k = conflicts & counted; k; k &= k - 1)
            ++soft_threshold_counts[lowest_bit(k)];
        soft_can_be_zero[node] = ~one | zero;
        soft_can_be_one[node] = ~zero | one;
    }
    // Each threshold is a binary character with a minimum of one step.
    for (int b = 0; b < top; ++b) {
        // Only steps beyond the first are homoplasy: a threshold with 3 steps, internal steps
        // included, adds fit_of(2).
        int64_t h = int64_t{soft_threshold_counts[b]} + cc.internal_steps;
        if (h > 1) cc.score += fit_of(h - 1);
    }
    return steps;
}

double soft_length(anc_vector_rec tree) {
    if (have_sankoff) refuse_sankoff();
    if (inappnucs)
        error_exit("Cannot optimize polytomies as \"soft\" for inapplicable/linked characters");
    if (doautowt) refuse_autowt();
    double total = 0.0;
    {
        soft_workspace work(true, dovodu != 0);
        int ninternal = postorder_nodes(nodlist, tree);
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            if (!cc.active) continue;
            if (cc.type == LANDMARK_TYPE) refuse_landmark(c);
            double steps = soft_optimize(c, ninternal);
            store_steps(cc, steps);
            total += steps * cc.weight;
        }
    }
    // Under implied weighting the weighted step sum is dropped. The loop above has still done its
    // work, because it left the steps and threshold scores in the records that are read below.
    if (!dovodu) return total;
    total = 0.0;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        total += by_thresholds(cc) ? cc.weight * cc.score : char_implied_fit(&cc);
    }
    return total;
}

double soft_fit(anc_vector_rec tree, int c) {
    char_code_rec& cc = charcodes[c];
    if (cc.sankoff) refuse_sankoff();
    if (inappnucs && isinnuc && isinnuc[c] >= 0)
        error_exit("Cannot optimize polytomies as \"soft\" for linked characters");
    if (doautowt) refuse_autowt();
    // A landmark character has no cells to optimize: refused as the whole-tree score does.
    if (cc.type == LANDMARK_TYPE) refuse_landmark(c);
    // Declared outside the block so that the value outlives the workspace.
    double steps;
    {
        soft_workspace work(true, by_thresholds(cc));
        int ninternal = postorder_nodes(nodlist, tree);
        steps = soft_optimize(c, ninternal);
        store_steps(cc, steps);
    }
    if (!dovodu) return steps * cc.weight;
    if (by_thresholds(cc)) return cc.weight * cc.score;
    return char_implied_fit(&cc);
}

// Works in three passes: counts the steps of each threshold from the tips down, settles the masks
// from the root up, then charges the branches. The charge depends on a threshold's steps over the
// whole tree, so the first pass must be complete before the last begins. Costs are added to what
// the array already holds, and the record's score is left at 0.
void additive_branch_fitcosts(int c, anc_vector_rec tree, double* costs) {
    char_code_rec& cc = charcodes[c];
    soft_workspace work(false, true);
    additive_terminal_masks(c);
    cc.score = 0.0;
    uint32_t* zero = soft_can_be_zero;
    uint32_t* one = soft_can_be_one;
    int ninternal = postorder_nodes(nodlist, tree);
    for (int i = ninternal - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t both_one = one[a] & one[b], both_zero = zero[a] & zero[b];
        uint32_t conflicts = ~(both_one | both_zero);
        for (uint32_t k = conflicts; k; k &= k - 1) ++soft_threshold_counts[lowest_bit(k)];
        zero[node] = ~both_one | both_zero;
        one[node] = ~both_zero | both_one;
    }
    // Final masks, root first: a node open to both values takes its ancestor's.
    for (int i = 1; i < ninternal; ++i) {
        int node = nodlist[i], anc = tree[node];
        int a = lef[node], b = sis[a];
        uint32_t open = zero[node] & one[node];
        // The child masks read here are still those of the first pass, because nodlist puts
        // ancestors before descendants, while the ancestor's mask is already final. A node settled
        // on one value also gains the other if its ancestor and at least one child allow it.
        uint32_t z = zero[node] | ((zero[a] | zero[b]) & zero[anc]);
        uint32_t o = one[node] | ((one[a] | one[b]) & one[anc]);
        zero[node] = (open & zero[anc]) | (~open & z);
        one[node] = (open & one[anc]) | (~open & o);
    }
    for (int j = nt + 1; j < tree[nt]; ++j) {
        int anc = tree[j];
        // A change is charged only where the two ends share no value, so an ambiguous one costs
        // nothing. With 2 steps in the threshold and no internal steps, it adds the weight times
        // fit_of(2) - fit_of(1).
        uint32_t changed = ~((zero[j] & zero[anc]) | (one[j] & one[anc]));
        for (uint32_t k = changed; k; k &= k - 1) {
            int64_t h = int64_t{soft_threshold_counts[lowest_bit(k)]} + cc.internal_steps;
            costs[j] += cc.weight * (fit_of(h) - fit_of(h - 1));
        }
    }
}

}  // namespace zem
