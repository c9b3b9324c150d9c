// The score a tree would have with one clade replaced by the same taxa's clade of another tree:
// the source clade's steps plus, along the path to the root, each sister clade's steps and the
// cost where the changed clade meets it. Only scratch sets are written (the packed row's set
// [1], Sankoff rows [1], intervals [1]); the prepared sets of both trees stay. No output.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/fuse.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <bit>
#include <cstring>

namespace zem {

namespace {

using pass_words::down_word;
using pass_words::empty_field_bits;

// The packed blocks of the junction at x: scratch(x) with own(sister) into scratch(parent);
// on(w, m, width, slot0) gets each word's empty-field bits.
template <class On> inline void junction_words(int x, const int32_t* tree, On&& on) {
    const uint32_t* __restrict a = pem[x].set[1];
    const uint32_t* __restrict b = pem[sis[x]].set[0];
    uint32_t* __restrict p = pem[tree[x]].set[1];
    // K is the field width in bits, so a word holds 32 / K characters and first advances by that
    // many slots. The callback gets the word's first slot and can recover each field's character
    // from it.
    auto block = [&]<int K>(int lo, int hi, int first) {
        for (int w = lo; w < hi; ++w, first += 32 / K) {
            uint32_t uni;
            const uint32_t i = a[w] & b[w];
            down_word<K>(a[w], b[w], p[w], uni);
            on(w, empty_field_bits<K>(i), K, first);
        }
    };
    // The bounds nc2, nc4 and nc8 are running word ends, not counts per width. With nc2 = 3 and
    // nc4 = 5, the 4-bit fields start at slot 16 * 3 = 48 and the 8-bit ones at 48 + 8 * 2 = 64.
    block.template operator()<2>(0, nc2, 0);
    block.template operator()<4>(nc2, nc4, 16 * nc2);
    block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

// Calls f once per set bit of m, lowest first; m &= m - 1 drops the bit just handled. Dividing the
// bit position by the width gives the field: bit 11 at width 4 lies in field 2, so f gets slot0 +
// 2. A zero m makes no call.
template <class F> inline void each_field(uint32_t m, int width, int slot0, F&& f) {
    for (; m; m &= m - 1) f(slot0 + std::countr_zero(m) / width);
}

// Two fields share a word, the even index in the low half: field 5 is the high half of word 2.
inline uint32_t field16_of(const uint32_t* row, int i) {
    return (row[i / 2] >> (16 * (i % 2))) & 0xffff;
}
// Clears only the addressed half before writing, so the neighbouring field survives. v must fit in
// 16 bits, or it would spill into that neighbour.
inline void put_field16_of(uint32_t* row, int i, uint32_t v) {
    const int sh = 16 * (i % 2);
    row[i / 2] = (row[i / 2] & ~(0xffffu << sh)) | (v << sh);
}

// The unpacked blocks of the junction at x. Field(slot, e) gets 1 for an empty intersection
// of a 16- or 32-bit field; sankoff(slot, mn) each Sankoff least cost; cont(j, gap) each
// continuous gap.
template <class Field, class San, class Cont>
inline void junction_unpacked(int x, const int32_t* tree, Field&& field, San&& sankoff,
                              Cont&& cont) {
    const int s = sis[x], p = tree[x];
    const int first16 = num_packed_chars;
    for (int i = 0; i < nc16; ++i) {
        const uint32_t a = field16_of(spem16[x].set[1], i), b = field16_of(spem16[s].set[0], i);
        const uint32_t v = a & b;
        field(first16 + i, v ? 0 : 1);
        // A shared state keeps the intersection at no cost; otherwise the union goes up and the
        // callback has been told of one step. The 32-bit loop below follows the same rule.
        put_field16_of(spem16[p].set[1], i, v ? v : (a | b));
    }
    // The 16-bit slots are rounded up to an even number, matching two fields per word: with nc16 =
    // 3 the 32-bit slots begin at first16 + 4.
    const int first32 = first16 + nc16 + nc16 % 2;
    for (int j = 0; j < nc32; ++j) {
        const uint32_t a = xpem32[x].set[1][j], b = xpem32[s].set[0][j];
        const uint32_t v = a & b;
        field(first32 + j, v ? 0 : 1);
        xpem32[p].set[1][j] = v ? v : (a | b);
    }
    // The join takes the changed clade's scratch costs and the sister's prepared ones. Both the
    // cost row and the state set of the parent must be written, since the next junction up reads
    // them as its own x side.
    for (int k = 0; k < num_sankoff_chars; ++k) {
        uint32_t set;
        const int32_t mn = sankoff_join(p, k, wkcostmat[x].row[1][k], sankoff_state_set(x, 1, k),
                                        wkcostmat[s].row[0][k], sankoff_state_set(s, 0, k),
                                        wkcostmat[p].row[1][k], set);
        put_sankoff_state_set(p, 1, k, set);
        sankoff(sankoff_slot_at(k, belowsan, ncsan16), mn);
    }
    for (int j = 0; j < num_cont; ++j) {
        uint32_t gap;
        contmat[p].set[1][j] = continuous_join(contmat[x].set[1][j], contmat[s].set[0][j], gap);
        cont(j, gap);
    }
}

// Auto-weighting and landmarks: the changed tree built and scored whole. tnodsize (which the
// scoring overwrites) is kept for the caller.
double replacement_score_whole(int a, const int32_t* target, int b, const int32_t* source) {
    char* mark = ram_low_mark();
    int32_t* kept = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    std::memcpy(kept, tnodsize, sizeof(int32_t) * static_cast<size_t>(hinod));
    int32_t* changed = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    std::memcpy(changed, target, sizeof(int32_t) * static_cast<size_t>(hinod));
    // The replaced clade's terminals: one of them, and the clade size from the source.
    int32_t* sizes = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    // The source's links have to be built first: the sizes copied below and the walk along lef to
    // a terminal of clade b both depend on them.
    anc_to_lrs(source);
    make_nodlist(nodlist);
    std::memcpy(sizes, tnodsize, sizeof(int32_t) * static_cast<size_t>(hinod));
    for (int t = 0; t < ntax; ++t) sizes[t] = 1;
    int rep = b;
    while (rep >= ntax) rep = lef[rep];
    (void)a;
    exchange_clade(b, source, changed, sizes, rep);
    const double score = doautowt ? autowt_tree_score(changed, 1) : tree_score(changed, 1);
    // Must follow the scoring, which overwrites tnodsize, and precede the release, because kept
    // lies in the arena memory given back there.
    std::memcpy(tnodsize, kept, sizeof(int32_t) * static_cast<size_t>(hinod));
    ram_release_low(mark);
    return score;
}

using junction_fn = double (*)(int x, const int32_t* tree);

}  // namespace

// ---- Junction calculators ---------------------------------------------------------------------

double fuse_junction_eqw(int x, const int32_t* tree) {
    int32_t steps = 0;
    junction_words(x, tree, [&](int, uint32_t m, int, int) { steps += std::popcount(m); });
    return steps;
}

double fuse_junction_wts(int x, const int32_t* tree) {
    int32_t steps = 0;
    const uint32_t* g = globwts;
    junction_words(x, tree, [&](int w, uint32_t m, int, int) {
        // One weight serves the whole word, so this calculator needs all fields of word w to weigh
        // the same; fuse_junction_indwts looks up each character instead.
        steps += std::popcount(m) * static_cast<int32_t>(g[w]);
    });
    return steps;
}

double fuse_junction_indwts(int x, const int32_t* tree) {
    int32_t steps = 0;
    junction_words(x, tree, [&](int, uint32_t m, int width, int slot0) {
        each_field(m, width, slot0, [&](int s) { steps += indcc[s].weight; });
    });
    return steps;
}

// Adds to the per-character counters and returns 0, because the fit depends on each character's
// final total and is computed only once the path is finished. The counters must have been set by
// init_clade_counters_iw beforehand.
double fuse_junction_iw(int x, const int32_t* tree) {
    const int32_t* sister = fuse_indsteps_a[sis[x]];
    for (int s = 0; s < num_packed_chars; ++s) indcc[s].steps += sister[s];
    junction_words(x, tree, [&](int, uint32_t m, int width, int slot0) {
        each_field(m, width, slot0, [&](int s) { ++indcc[s].steps; });
    });
    return 0;
}

double fuse_junction_unpacked(int x, const int32_t* tree) {
    int64_t steps = 0;
    // Continuous gaps are summed apart from the whole steps and divided by 1000 at the end: a gap
    // of 1500 with weight 2 adds 3.
    double length = 0;
    junction_unpacked(
        x, tree, [&](int slot, int e) { steps += e * indcc[slot].weight; },
        [&](int slot, int32_t mn) { steps += static_cast<int64_t>(mn) * indcc[slot].weight; },
        [&](int j, uint32_t gap) {
            length += static_cast<double>(gap) * static_cast<uint32_t>(contcodes[j].weight);
        });
    if (inappnucs > 0) steps += nuc_fuse_junction(x, tree[x], nullptr);
    return static_cast<double>(steps) + length / 1000;
}

double fuse_junction_unpacked_iw(int x, const int32_t* tree) {
    const int s = sis[x];
    const int32_t* sister = fuse_indsteps_a[s];
    // Starts where fuse_junction_iw stops, so the two together add the sister's steps once for
    // each slot up to totnc.
    for (int slot = num_packed_chars; slot < totnc; ++slot) indcc[slot].steps += sister[slot];
    if (num_cont) {
        const int32_t* cs = contfuse_indsteps_a[s];
        for (int j = 0; j < num_cont; ++j) contcodes[j].steps += cs[j];
    }
    junction_unpacked(
        x, tree, [&](int slot, int e) { indcc[slot].steps += e; },
        [&](int slot, int32_t mn) { indcc[slot].steps += mn; },
        [&](int j, uint32_t gap) { contcodes[j].steps += static_cast<int32_t>(gap); });
    if (inappnucs > 0) nuc_fuse_junction(x, tree[x], nucfuse_indsteps_a[s]);
    return 0;
}

// ---- The score of one replacement -------------------------------------------------------------

void copy_source_clade_sets(int a, int b) {
    // Set [3] of the source node becomes the scratch set of the target node, where the climb
    // starts reading. Sankoff costs and continuous intervals are held outside this row, so they
    // are copied separately below.
    std::memcpy(pem[a].set[1], pem[b].set[3], sizeof(uint32_t) * static_cast<size_t>(char_cells));
    if (inappnucs > 0) nuc_fuse_take_clade(a, b);
    for (int k = 0; k < num_sankoff_chars; ++k)
        std::memcpy(wkcostmat[a].row[1][k], wkcostmat[b].row[2][k],
                    sizeof(int32_t) * indcc[sankoff_slot_at(k, belowsan, ncsan16)].states);
    for (int j = 0; j < num_cont; ++j) contmat[a].set[1][j] = contmat[b].set[2][j];
}

// Assigns rather than adds, which wipes out what the previous replacement left in the counters.
// For example, 4 clade steps with base_steps 2 and min_steps 3 start at 3, before
// fuse_step_offset, which goes only to slots below non_sankoff_chars.
void init_clade_counters_iw(int b) {
    const int32_t* clade = fuse_indsteps_b[b];
    for (int s = 0; s < totnc; ++s) {
        indcc_rec& r = indcc[s];
        r.steps = clade[s] + r.base_steps - r.min_steps;
        if (s < non_sankoff_chars) r.steps += fuse_step_offset;
    }
    if (num_cont) {
        const int32_t* cont = contfuse_indsteps_b[b];
        for (int j = 0; j < num_cont; ++j)
            contcodes[j].steps = contcodes[j].base_steps - contcodes[j].min_steps + cont[j];
    }
    // Complexes start from their internal steps and the source clade's steps.
    for (int k = 0; k < inappnucs; ++k)
        xnuc[k].cur_length =
            static_cast<double>(xnuc[k].internal_steps) + nucfuse_indsteps_b[b][k];
}

// Climbs from a to the root of target, so the work grows with the path length and not with the
// tree. The global sis links must describe target, and the prepared sets and step tables of both
// trees must be in place.
double clade_replacement_score(int a, const int32_t* target, int b, const int32_t* source) {
    if (doautowt || actlandnc) return replacement_score_whole(a, target, b, source);
    // A terminal is skipped, so its scratch set must already hold its own states when the loop
    // reads it.
    if (a >= ntax) copy_source_clade_sets(a, b);
    junction_fn packed, unpacked;
    double sum;
    if (dovodu) {
        init_clade_counters_iw(b);
        packed = fuse_junction_iw;
        unpacked = fuse_junction_unpacked_iw;
        sum = 0;
    } else {
        packed = uniform_weights            ? fuse_junction_eqw
                 : store_individual_weights ? fuse_junction_indwts
                                            : fuse_junction_wts;
        unpacked = fuse_junction_unpacked;
        // Everything the path does not touch enters here. With step_lag 10, a source clade of 20
        // steps, sisters of 7 and 0 steps and junction costs of 2 and 1, the result is 10 + 20 + 7
        // + 2 + 0 + 1 = 40.
        sum = static_cast<double>(step_lag + fuse_steps_b[b]);
        if (inappnucs > 0) sum -= total_xtomin;
        if (true_num_cont) sum += continuous_step_lag;
        if (true_num_cont && num_cont) sum += contfuse_steps_b[b];
    }
    const bool cont_lengths = true_num_cont && num_cont && !dovodu;
    // The order is fixed: each junction reads the scratch set of x and writes that of its parent,
    // which is the next x. The root is never an x, as it has no junction above it.
    for (int x = a; x != ntax; x = target[x]) {
        const int s = sis[x];
        // Being a running end, nc8 is zero only when no packed words of any width exist.
        if (nc8) sum += packed(x, target);
        // Stands outside both tests, so the sister's steps are added once per junction whichever
        // calculators run. Under implied weights the calculators add them character by character
        // instead.
        if (!dovodu) sum += fuse_steps_a[s];
        if (have_unpacked) {
            sum += unpacked(x, target);
            if (cont_lengths) sum += contfuse_steps_a[s];
        }
    }
    // With dovodu set, sum has stayed 0 and the score comes from the counters filled along the
    // path.
    if (!dovodu) return sum;
    return implied_fit();
}

}  // namespace zem
