// Sector re-packing: the reduced data of a sector built straight from the packed whole data.
// The fields informative among the sector terminals are kept and their states recoded, laid
// out as the packer lays out a data set, and every packed-state global is pointed at the
// result (rows in the private sector buffer or lent by the whole tree's internal nodes). The
// whole state is saved first; save_packed_state(1) gives it back. No output but the slack
// error.
#include "engine/complex_state.h"
#include "engine/sector_pack.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/fit_table_state.h"
#include "engine/node_cluster_state.h"
#include "engine/pack_internal.h"
#include "engine/packed_constraints.h"
#include "engine/pass_words.h"
#include "engine/search_trees.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace zem {

int wiped_some_sankoff = 0;
int numcontform = 0;
int32_t* contformlist = nullptr;

namespace {

// The whole data's layout, read while the sector's is built.
struct whole_layout_rec {
    int nc2, nc4, nc8, nc16, nc32, ncsan16, ncsan32;
    int type32shift, san16shift, san32shift;
    int num_packed_chars, belowsan, num_sankoff_chars, num_cont, maxclustnum, clustersize;
    indcc_rec* indcc;
    node_sets_rec* pem;
    cost_rows_rec* wkcostmat;
    cont_sets_rec* contmat;
    contcode_rec* contcodes;
};
whole_layout_rec whole;

void keep_whole_layout() {
    whole.nc2 = nc2;
    whole.nc4 = nc4;
    whole.nc8 = nc8;
    whole.nc16 = nc16;
    whole.nc32 = nc32;
    whole.ncsan16 = ncsan16;
    whole.ncsan32 = ncsan32;
    whole.type32shift = type32shift;
    whole.san16shift = san16shift;
    whole.san32shift = san32shift;
    whole.num_packed_chars = num_packed_chars;
    whole.belowsan = belowsan;
    whole.num_sankoff_chars = num_sankoff_chars;
    whole.num_cont = num_cont;
    whole.maxclustnum = maxclustnum;
    whole.clustersize = clustersize;
    whole.indcc = indcc;
    whole.pem = pem;
    whole.wkcostmat = wkcostmat;
    whole.contmat = contmat;
    whole.contcodes = contcodes;
}

// The class counters and continuous records back as the whole data had them (a sector with
// nothing informative is not re-packed).
void restore_whole_counts() {
    nc2 = whole.nc2;
    nc4 = whole.nc4;
    nc8 = whole.nc8;
    nc16 = whole.nc16;
    nc32 = whole.nc32;
    ncsan16 = whole.ncsan16;
    ncsan32 = whole.ncsan32;
}

// Every Sankoff character stays, those not informative with weight 0 and no states.
int all_sankoff_kept = 0;
// The sector's Sankoff rows are lent by the whole tree's internal nodes (all characters kept,
// and the sector's sets lent too): only where the whole tree is scored afresh after the
// sector. A sector in the private buffer keeps the whole tree's rows, from which the counts
// after it and the border rows of the next sector are taken: it has rows of its own.
bool lend_sankoff_rows = false;
// The end of the non-Sankoff entries of the list.
pack_rec* red_paklim = nullptr;

// Where a whole-data slot's field lies in a whole row.
struct field_place {
    int word, shift, cls;
};

field_place whole_field(int slot) {
    const int s2 = 16 * whole.nc2, s4 = s2 + 8 * (whole.nc4 - whole.nc2);
    if (slot < s2) return {slot / 16, 2 * (slot % 16), PC_2BIT};
    if (slot < s4) return {whole.nc2 + (slot - s2) / 8, 4 * ((slot - s2) % 8), PC_4BIT};
    if (slot < whole.num_packed_chars)
        return {whole.nc4 + (slot - s4) / 4, 8 * ((slot - s4) % 4), PC_8BIT};
    const int first32 = whole.num_packed_chars + whole.nc16 + whole.nc16 % 2;
    if (slot < first32) {
        const int i = slot - whole.num_packed_chars;
        return {whole.nc8 + i / 2, 16 * (i % 2), PC_16BIT};
    }
    if (slot < whole.belowsan) return {whole.type32shift + (slot - first32), 0, PC_32BIT};
    const int i = slot - whole.belowsan;
    if (i < whole.ncsan16 + whole.ncsan16 % 2)
        return {whole.san16shift + i / 2, 16 * (i % 2), PC_SAN16};
    return {whole.san32shift + (i - whole.ncsan16 - whole.ncsan16 % 2), 0, PC_SAN32};
}

// The index of a whole-data Sankoff slot among the whole data's Sankoff characters.
int whole_sankoff_index(int slot) {
    int i = slot - whole.belowsan;
    if (whole.ncsan16 % 2 && i > whole.ncsan16) --i;
    return i;
}

inline uint32_t field_of(const uint32_t* row, const field_place& f) {
    return (row[f.word] >> f.shift) & armiss[f.cls];
}

// The sector terminal t's observed row of the whole data (its whole-tree node's set [3]).
inline const uint32_t* observed_row(int t) { return whole.pem[sectonod[t]].set[3]; }

// ---- Which fields are informative --------------------------------------------------------

// Per word of the whole row: the AND of all terminals' words, and the states present (outside
// missing fields) in at least two terminals.
struct shared_words {
    uint32_t* all;
    uint32_t* twice;
};

template <int K> inline uint32_t missing_fields(uint32_t x) {
    return pass_words::empty_fields<K>(~x);
}
inline uint32_t missing_fields16(uint32_t x) {
    return ((x & 0xffffu) == 0xffffu ? 0xffffu : 0u) | ((x >> 16) == 0xffffu ? 0xffff0000u : 0u);
}

shared_words scan_terminals(int n) {
    const int cells = whole.san16shift;  // the Sankoff words need only the AND
    const int all_cells = char_cells;
    shared_words s{ram_high_array<uint32_t>(static_cast<uint64_t>(all_cells) + 1),
                   ram_high_array_zero<uint32_t>(static_cast<uint64_t>(cells) + 1)};
    uint32_t* once = ram_high_array_zero<uint32_t>(static_cast<uint64_t>(cells) + 1);
    std::fill_n(s.all, all_cells, 0xffffffffu);
    for (int t = 0; t < n; ++t) {
        const uint32_t* x = observed_row(t);
        auto add = [&](int w, uint32_t miss) {
            const uint32_t y = x[w] & ~miss;
            s.twice[w] |= once[w] & y;
            once[w] |= y;
        };
        int w = 0;
        for (; w < whole.nc2; ++w) add(w, missing_fields<2>(x[w]));
        for (; w < whole.nc4; ++w) add(w, missing_fields<4>(x[w]));
        for (; w < whole.nc8; ++w) add(w, missing_fields<8>(x[w]));
        for (; w < whole.type32shift; ++w) add(w, missing_fields16(x[w]));
        for (; w < cells; ++w) add(w, x[w] == 0xffffffffu ? 0xffffffffu : 0u);
        for (w = 0; w < all_cells; ++w) s.all[w] &= x[w];
    }
    return s;
}

// Class of a kept field by its number of shared states (wide: the class of a 16- or 32-bit
// field that needs more than eight).
inline int class_of_shared(int states, int wide) {
    return states == 2 ? PC_2BIT : states <= 4 ? PC_4BIT : states <= 8 ? PC_8BIT : wide;
}

void add_entry(int slot, int cls, uint32_t kept) {
    pack_rec& e = *pack_list_end++;
    e = pack_rec{slot, cls, cls, 1, 1, whole.indcc[slot].weight, 0, static_cast<int32_t>(kept)};
    ++*arpacnc[cls];
    ++nform;
}

void keep_packed_fields(const shared_words& s) {
    auto block = [&]<int K>(int lo, int hi, int first) {
        constexpr uint32_t mask = (1u << K) - 1;
        for (int w = lo; w < hi; ++w)
            for (int f = 0; f < 32 / K; ++f) {
                const int slot = first + (w - lo) * (32 / K) + f;
                const uint32_t shared = (s.twice[w] >> (f * K)) & mask;
                if constexpr (K == 2) {
                    if (shared == 3) add_entry(slot, PC_2BIT, shared);
                } else {
                    const int n = std::popcount(shared);
                    if (((s.all[w] >> (f * K)) & mask) == 0 && n >= 2)
                        add_entry(slot, class_of_shared(n, PC_8BIT), shared);
                }
            }
    };
    block.template operator()<2>(0, whole.nc2, 0);
    block.template operator()<4>(whole.nc2, whole.nc4, 16 * whole.nc2);
    block.template operator()<8>(whole.nc4, whole.nc8,
                                 16 * whole.nc2 + 8 * (whole.nc4 - whole.nc2));
    auto wide = [&](int slot, uint32_t all, uint32_t shared, int cls) {
        const int n = std::popcount(shared);
        if (all == 0 && n >= 2) add_entry(slot, class_of_shared(n, cls), shared);
    };
    for (int i = 0; i < whole.nc16; ++i) {
        const int w = whole.nc8 + i / 2, sh = 16 * (i % 2);
        wide(whole.num_packed_chars + i, (s.all[w] >> sh) & 0xffffu, (s.twice[w] >> sh) & 0xffffu,
             PC_16BIT);
    }
    const int first32 = whole.num_packed_chars + whole.nc16 + whole.nc16 % 2;
    for (int j = 0; j < whole.nc32; ++j) {
        const int w = whole.type32shift + j;
        wide(first32 + j, s.all[w], s.twice[w], PC_32BIT);
    }
}

// The Sankoff entries: all of them, those the sector can score differently marked packed
// (weight kept) and the others not (weight 0); then kept whole or reduced.
void keep_sankoff_characters(const shared_words& s, int n) {
    int kept[2] = {}, count[2] = {whole.ncsan16, whole.ncsan32};
    bool asymmetric = false;
    pack_rec* first = pack_list_end;
    for (int k = 0; k < whole.num_sankoff_chars; ++k) {
        const bool b16 = k < whole.ncsan16;
        const int slot = sankoff_slot_at(k, whole.belowsan, whole.ncsan16);
        const indcc_rec& old = whole.indcc[slot];
        const field_place f = whole_field(slot);
        const uint32_t states = old.states >= 32 ? 0xffffffffu : (1u << old.states) - 1;
        add_entry(slot, b16 ? PC_SAN16 : PC_SAN32, states);
        const bool informative = field_of(s.all, f) == 0 && sankoff_state_reduction(k, n, &old);
        if (informative) {
            ++kept[b16 ? 0 : 1];
            asymmetric |= old.asymmetric != 0;
        } else {
            pack_list_end[-1].weight = 0;
        }
    }
    sankoff_reduction_release();
    all_sankoff_kept = kept[0] >= 3 * count[0] / 4 && kept[1] >= 3 * count[1] / 4;
    if (!all_sankoff_kept) {
        const uint64_t entries = static_cast<uint64_t>(pack_list_end - pack_list);
        const uint64_t bytes = 8 * static_cast<uint64_t>(n) *
                                   static_cast<uint64_t>(count[0] + count[1]) *
                                   (asymmetric ? 4 : 3) +
                               entries * static_cast<uint64_t>(n) * (asymmetric ? 16 : 12);
        if (ram_free_bytes() < bytes + bytes / 4) all_sankoff_kept = 1;
    }
    if (all_sankoff_kept) {
        ncsan16 = whole.ncsan16;
        ncsan32 = whole.ncsan32;
        return;
    }
    pack_rec* out = first;
    for (pack_rec* e = first; e < pack_list_end; ++e)
        if (e->weight != 0) *out++ = *e;
    nform -= static_cast<int>(pack_list_end - out);
    pack_list_end = out;
    ncsan16 = kept[0];
    ncsan32 = kept[1];
}

// Continuous characters whose length can differ between trees of the sector terminals.
contcode_rec* keep_continuous_characters(int n) {
    numcontform = 0;
    contformlist = nullptr;
    if (!whole.num_cont) return nullptr;
    for (int t = 0; t < n; ++t)
        std::memcpy(whole.contmat[sectonod[t]].set[2], whole.contmat[sectonod[t]].set[0],
                    sizeof(uint32_t) * static_cast<size_t>(whole.num_cont));
    contformlist = ram_low_array<int32_t>(static_cast<uint64_t>(whole.num_cont));
    contcode_rec* codes = ram_low_array_zero<contcode_rec>(static_cast<uint64_t>(whole.num_cont));
    char* mark = ram_high_mark();
    uint8_t* tried = ram_high_array<uint8_t>(65536);
    for (int j = 0; j < whole.num_cont; ++j) {
        auto lo_of = [&](int t) { return whole.contmat[sectonod[t]].set[2][j] & 0xffffu; };
        auto hi_of = [&](int t) { return whole.contmat[sectonod[t]].set[2][j] >> 16; };
        auto missing = [&](int t) { return lo_of(t) == 0 && hi_of(t) >= 65535; };
        int64_t lo = INT64_MAX, hi = -1;
        for (int t = 0; t < n; ++t) {
            if (missing(t)) continue;
            if (lo_of(t) == hi_of(t)) {
                lo = std::min<int64_t>(lo, lo_of(t));
                hi = std::max<int64_t>(hi, lo_of(t));
            } else {
                lo = std::min<int64_t>(lo, hi_of(t));
                hi = std::max<int64_t>(hi, lo_of(t));
            }
        }
        if (hi < lo) continue;
        // The best star: a centre at some terminal's bound, every terminal joined to it.
        for (int t = 0; t < n; ++t) tried[lo_of(t)] = tried[hi_of(t)] = 0;
        int64_t star = INT64_MAX;
        for (int c = 0; c < 2 * n; ++c) {
            const uint32_t v = c < n ? lo_of(c) : hi_of(c - n);
            if (tried[v]) continue;
            tried[v] = 1;
            int64_t sum = 0;
            for (int t = 0; t < n; ++t) {
                const uint32_t a = lo_of(t), b = hi_of(t);
                sum += v < a ? a - v : v > b ? v - b : 0;
            }
            star = std::min(star, sum);
        }
        if (star <= hi - lo) continue;
        contcode_rec& r = codes[numcontform];
        r = whole.contcodes[j];
        r.base_steps = whole.contcodes[j].steps + whole.contcodes[j].base_steps;
        contformlist[numcontform++] = j;
    }
    ram_release_high(mark);
    return codes;
}

int32_t slot_record_weight(const pack_rec& e) { return whole.indcc[e.character].weight; }

// Settles the classes, weights, leftover moves and word counts of the non-Sankoff entries as
// the packer does, and tells whether the rows and slots fit those the whole data were given.
// A field narrower in the sector than in the whole data (a 4-bit field with two states left, a
// 32-bit one with three) has more slots per word, and the 64-bit padding or weight classes of
// the sector may take words the whole data did not: so the second try keeps every field at
// least as wide as it is in the whole data and takes individual weights rather than classes,
// and the third also leaves the blocks unpadded; each block then holds no more fields than it
// does in the whole data.
bool settle_sector_layout(int attempt) {
    nc2 = nc4 = nc8 = nc16 = nc32 = 0;
    for (pack_rec* e = pack_list; e < red_paklim; ++e) {
        if (attempt > 0) e->given_cls = std::max(e->given_cls, whole_field(e->character).cls);
        e->cls = e->given_cls;
        e->copies = 1;
        e->weight = slot_record_weight(*e);
        *arpacnc[e->cls] += e->fields;
    }
    const bool classes = choose_weight_scheme(red_paklim, slot_record_weight, attempt == 0);
    packing_64bit = attempt < 2 && use_alt_bit_searches && uniform_weights && !dovodu;
    if (!classes) {
        move_leftovers();
        count_words();
    }
    packing_with_classes = classes;
    // Whole groups only while the rows and slot records of the whole data have room for them.
    pad_packed_blocks(alloc_cells, alloc_slots);
    const int slots = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32 +
                      ncsan16 + ncsan16 % 2 + ncsan32;
    return char_cells <= alloc_cells && slots <= alloc_slots;
}

// Per Sankoff character of the sector (in row order), the length of its cost rows.
int sector_sankoff_states(int idx) {
    const int slot = sankoff_slot_at(idx, belowsan, ncsan16);
    return indcc[slot].states > 0 ? indcc[slot].states : 1;
}

int32_t** fresh_sankoff_rows() {
    int32_t** rows = ram_low_array_zero<int32_t*>(static_cast<uint64_t>(num_sankoff_chars) + 1);
    for (int i = 0; i < num_sankoff_chars; ++i)
        rows[i] = ram_low_array_zero<int32_t>(static_cast<uint64_t>(sector_sankoff_states(i)));
    return rows;
}

// The whole-tree node whose records sector node k borrows.
inline int lender(int k) { return realntax + k; }

void sector_clusters() {
    if (clustersize > ntax / 10) clustersize = ntax / 10;
    int d;
    if (clustersize < 8) {
        clustersize = 8;
        d = 1;
    } else {
        d = std::min(clustersize - 7, 20);
    }
    // The member lists were sized for the whole data's cluster size.
    clustersize = std::min(clustersize, whole.clustersize);
    const int m = hinod / d;
    maxclustnum = std::max(m + m / 2, 25);
    maxclustnum = std::min({maxclustnum, ntax, whole.maxclustnum});
    user_wants_ands = 0;
    if (lend_sankoff_rows || !num_sankoff_chars) return;
    node_cluster_rec* fresh = ram_low_array<node_cluster_rec>(static_cast<uint64_t>(maxclustnum));
    for (int c = 0; c < maxclustnum; ++c) {
        fresh[c] = clusmat[c];
        fresh[c].san_low = fresh_sankoff_rows();
        fresh[c].san_low_saved = fresh_sankoff_rows();
    }
    clusmat = fresh;
}

void sector_continuous() {
    if (!num_cont) {
        contmat = nullptr;
        return;
    }
    cont_sets_rec* fresh = ram_low_array_zero<cont_sets_rec>(static_cast<uint64_t>(hinod));
    // A sector in the private buffer leaves the whole tree's sets alone, and its score then
    // comes from the whole tree's counts: its intervals must not be the whole tree's either.
    const bool own = pem == sectsch_priv_buf;
    for (int k = 0; k < hinod; ++k) {
        const cont_sets_rec& w = whole.contmat[lender(k)];
        if (own) {
            const uint64_t m = static_cast<uint64_t>(whole.num_cont);
            fresh[k].set[0] = ram_low_array_zero<uint32_t>(m);
            fresh[k].set[2] = ram_low_array_zero<uint32_t>(m);
            if (k >= ntax) fresh[k].set[1] = ram_low_array_zero<uint32_t>(m);
            continue;
        }
        fresh[k].set[0] = w.set[0];
        fresh[k].set[2] = w.set[2];
        if (k >= ntax) fresh[k].set[1] = w.set[1];
    }
    for (int t = 0; t < ntax; ++t)
        for (int i = 0; i < numcontform; ++i)
            fresh[t].set[0][i] = whole.contmat[sectonod[t]].set[2][contformlist[i]];
    contmat = fresh;
}

void sector_asymmetric_lists() {
    numasym16 = numasym32 = 0;
    asymlist16 = asymlist32 = nullptr;
    if (!have_asymmetric) return;
    asymlist16 = ram_low_array_zero<int32_t>(static_cast<uint64_t>(ncsan16) + 1);
    asymlist32 = ram_low_array_zero<int32_t>(static_cast<uint64_t>(ncsan32) + 1);
    const int first16 = non_sankoff_chars, first32 = first16 + ncsan16 + ncsan16 % 2;
    for (int s = first16; s < first16 + ncsan16; ++s)
        if (indcc[s].asymmetric) asymlist16[numasym16++] = s - first16;
    for (int s = first32; s < first32 + ncsan32; ++s)
        if (indcc[s].asymmetric) asymlist32[numasym32++] = s - first32;
}

// The rows of the sector terminals: read (their whole-tree nodes' sets [3]) and written (their
// sets [0] in the sector's table), set once per re-pack.
const uint32_t** terminal_in = nullptr;
uint32_t** terminal_out = nullptr;

// Writes code into the c fields of the given width from bit b of word w.
inline void put_copies(uint32_t* row, int w, int b, int width, int c, uint32_t all, uint32_t code) {
    for (int f = 0; f < c; ++f) {
        const int pos = b + f * width;
        uint32_t& word = row[w + pos / 32];
        word = (word & ~(all << (pos % 32))) | (code << (pos % 32));
    }
}

// The terminal's codes of the kept states (bit j of kept, in increasing order: 1, 2, 4, ...).
inline uint32_t recode(uint32_t x, uint32_t kept) {
    uint32_t code = 0;
    for (uint32_t m = x & kept; m; m &= m - 1) {
        const uint32_t below = kept & ((m & -m) - 1);
        code |= 1u << std::popcount(below);
    }
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int pack_sector_data(int n) {
    if (n > ntax / 2) return 0;
    char* himark = ram_high_mark();
    nform = 0;
    pack_list = pack_list_end = ram_high_array<pack_rec>(static_cast<uint64_t>(totnc) + 1);
    save_packed_state(0);
    keep_whole_layout();
    const size_t row_bytes = sizeof(uint32_t) * static_cast<size_t>(char_cells);
    for (int t = 0; t < n; ++t)
        std::memcpy(pem[sectonod[t]].set[3], pem[sectonod[t]].set[0], row_bytes);

    for (int k = 0; k < PC_NUM; ++k) *arpacnc[k] = 0;
    const shared_words shared = scan_terminals(n);
    keep_packed_fields(shared);
    red_paklim = pack_list_end;
    wiped_some_sankoff = 0;
    all_sankoff_kept = 0;
    if (whole.num_sankoff_chars) keep_sankoff_characters(shared, n);
    contcode_rec* codes = keep_continuous_characters(n);

    bool none = numcontform == 0;
    for (pack_rec* e = pack_list; e < pack_list_end && none; ++e) none = e->weight == 0;
    if (none && !inappnucs) {
        restore_whole_counts();
        ram_release_high(himark);
        pack_list = pack_list_end = nullptr;
        return 0;
    }
    contcodes = codes;
    step_lag = 0;
    if (whole.num_sankoff_chars)
        for (int t = 0; t < n; ++t)
            for (int k = 0; k < whole.num_sankoff_chars; ++k) {
                const int slot = sankoff_slot_at(k, whole.belowsan, whole.ncsan16);
                const cost_rows_rec& c = whole.wkcostmat[sectonod[t]];
                std::memcpy(c.row[2][k], c.row[0][k],
                            sizeof(int32_t) * static_cast<size_t>(whole.indcc[slot].states));
            }

    // Weights, leftovers and word counts as the packer settles them, within the rows and slot
    // records the whole data were given.
    const int was_64bit = packing_64bit, was_classes = packing_with_classes;
    for (int narrowing = 0; narrowing < 3 && !settle_sector_layout(narrowing); ++narrowing) {
    }
    num_sankoff_chars = have_asymmetric = 0;
    repack_sector_matrix(n);
    packing_with_classes = was_classes;
    ram_release_high(himark);
    pack_list = pack_list_end = nullptr;

    num_cont = numcontform;
    set_word_ends();
    // The complexes are scored node by node beside the packed blocks.
    if (inappnucs > 0) have_unpacked = 1;
    packing_64bit = was_64bit;
    if (uniform_weights && !dovodu && common_weight != 1) {
        store_individual_weights = 1;
        uniform_weights = 0;
    }
    sector_pointer_setup();
    if (dovodu) {
        uniform_weights = 0;
        store_individual_weights = 1;
    }
    select_optimizer();
    return 1;
}

void repack_sector_matrix(int n) {
    ntax = n;
    hinod = 2 * n - 1;
    wkcostmat = nullptr;
    lend_sankoff_rows = all_sankoff_kept && ntax > sectsch_priv_bufsize;
    if (ncsan16 || ncsan32) {
        wkcostmat = costmatsect;
        for (int k = 0; k < hinod; ++k) costmatsect[k] = cost_rows_rec{};
        const uint64_t rows = static_cast<uint64_t>(ncsan16 + ncsan32) + 1;
        for (int k = 0; k < hinod; ++k) {
            if (lend_sankoff_rows) {
                const cost_rows_rec& w = costmat[lender(k)];
                costmatsect[k].row[0] = w.row[0];
                costmatsect[k].row[1] = w.row[1];
                costmatsect[k].row[3] = w.row[3];
            } else if (k < ntax) {
                costmatsect[k].row[0] = ram_low_array_zero<int32_t*>(rows);
            }
        }
    }
    pem = ntax <= sectsch_priv_bufsize ? sectsch_priv_buf : pemsect;

    // Slots, with the slack the whole data left for sectors.
    non_sankoff_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells + nc16 + nc16 % 2 + nc32;
    totnc = non_sankoff_chars + ncsan16 + ncsan16 % 2 + ncsan32;
    if (totnc > alloc_slots || char_cells > alloc_cells) {
        const int over_slots = alloc_slots ? (totnc - alloc_slots) * 100 / alloc_slots : 100;
        const int over_cells = alloc_cells ? (char_cells - alloc_cells) * 100 / alloc_cells : 0;
        const int need = std::max(over_slots, over_cells) + mem_slack_for_sectors;
        error_printf("Out of memory re-packing data for sectorial searches.\nIncrease slack for "
                     "sectors to %i or more (with sect:slack %i), and try again",
                     need, need);
    }
    const size_t row_bytes = sizeof(uint32_t) * static_cast<size_t>(row_stride(char_cells));
    for (int t = 0; t < ntax; ++t) std::memset(pem[t].set[0], 0xff, row_bytes);

    num_packed_chars = 16 * nc2cells + 8 * nc4cells + 4 * nc8cells;
    belowsan = non_sankoff_chars;
    indcc = ram_low_array_zero<indcc_rec>(static_cast<uint64_t>(totnc) + 1);
    const double* zero_fits = nullptr;
    if (xdovodu_stat && dovodu && multik_is_on)
        zero_fits = ram_low_array_zero<double>(static_cast<uint64_t>(search_fit_entries) + 1);
    for (int s = 0; s < totnc; ++s) {
        indcc[s].character = -1;
        indcc[s].fit_table = indcc[s].fitdiff_table = zero_fits;
    }
    globwts = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(char_cells) + 1);
    terminal_in = ram_high_array<const uint32_t*>(static_cast<uint64_t>(n));
    terminal_out = ram_high_array<uint32_t*>(static_cast<uint64_t>(n));
    for (int t = 0; t < n; ++t) {
        terminal_in[t] = observed_row(t);
        terminal_out[t] = pem[t].set[0];
    }
    lay_out_entries(pack_sector_terminals, 0);
    // The complexes' sector terminals take the rows of the nodes they stand for.
    if (inappnucs > 0) complex_calls.nuc_sector_copy_costs();
}

void pack_sector_terminals(const pack_rec& e, int w, int b, int s) {
    const int k = e.cls, c = e.copies;
    const uint32_t kept = static_cast<uint32_t>(e.spare);
    const indcc_rec& old = whole.indcc[e.character];
    const field_place from = whole_field(e.character);
    const int width = arfldsz[k];
    const uint32_t all = armiss[k];
    const bool sankoff = k >= PC_SAN16;

    // Slot records.
    const int records = k <= PC_8BIT ? c : 1;
    for (int r = 0; r < records; ++r) {
        indcc_rec& rec = indcc[s + r];
        rec.character = old.character;
        rec.min_steps = old.min_steps;
        rec.max_steps = old.max_steps;
        rec.set_code = old.set_code;
        rec.fit_table = old.fit_table;
        rec.fitdiff_table = old.fitdiff_table;
        rec.concavity = old.concavity;
        rec.concavity_ratio = old.concavity_ratio;
        rec.base_steps = old.steps + old.base_steps;
        rec.weight = k <= PC_8BIT ? e.weight : old.weight;
        if (k >= PC_16BIT) {
            rec.costs = old.costs;
            rec.cost_stride = old.cost_stride;
            rec.states = old.states;
            rec.asymmetric = old.asymmetric;
            rec.ancestral = old.ancestral;
            if (old.asymmetric) have_asymmetric = 1;
        }
    }
    if (k <= PC_8BIT) {
        const int last = w + (b + c * width - 1) / 32;
        for (int x = w; x <= last; ++x) globwts[x] = static_cast<uint32_t>(e.weight);
    }
    const int idx = num_sankoff_chars;
    if (sankoff && all_sankoff_kept && e.weight == 0) {
        indcc[s].weight = 0;
        indcc[s].states = 0;
    }

    // The terminals.
    const int states = old.states;
    const uint32_t absent_value = armiss[from.cls];
    int32_t missing_added = 0;
    if (sankoff) {
        const int whole_idx = whole_sankoff_index(e.character);
        for (int t = 0; t < ntax; ++t) {
            const uint32_t x = field_of(terminal_in[t], from);
            const bool absent = x == absent_value;
            int32_t*& cr = wkcostmat[t].row[0][idx];
            if (!lend_sankoff_rows)
                cr = ram_low_array<int32_t>(static_cast<uint64_t>(states > 0 ? states : 1));
            const int32_t* seen = whole.wkcostmat[sectonod[t]].row[2][whole_idx];
            for (int j = 0; j < states; ++j) cr[j] = absent || (x >> j & 1u) ? 0 : seen[j];
            if (absent) continue;
            put_copies(terminal_out[t], w, b, width, c, all, x);
        }
        ++num_sankoff_chars;
        return;
    }
    // The codes of every value of a field of up to eight bits, looked up.
    uint8_t codes[256];
    const bool table = from.cls <= PC_8BIT;
    if (table)
        for (uint32_t x = 0; x <= absent_value; ++x)
            codes[x] = static_cast<uint8_t>(recode(x, kept));
    for (int t = 0; t < ntax; ++t) {
        const uint32_t x = field_of(terminal_in[t], from);
        if (x == absent_value) continue;
        if (!(x & kept)) {
            ++missing_added;
            continue;
        }
        put_copies(terminal_out[t], w, b, width, c, all, table ? codes[x] : recode(x, kept));
    }
    for (int r = 0; r < records; ++r) indcc[s + r].base_steps += missing_added;
}

void sector_pointer_setup() {
    // Sankoff rows of the sector's nodes.
    if (num_sankoff_chars) {
        for (int k = 0; k < hinod; ++k) {
            cost_rows_rec& r = costmatsect[k];
            if (lend_sankoff_rows) {
                r.row[2] = costmat[lender(k)].row[2];
                continue;
            }
            if (k >= ntax) {
                r.row[0] = fresh_sankoff_rows();
                r.row[1] = fresh_sankoff_rows();
            }
            r.row[2] = fresh_sankoff_rows();
            if (have_asymmetric) r.row[3] = fresh_sankoff_rows();
        }
    }
    pack_sector_constraints(ntax);
    set_block_pem_pointers();
    sector_clusters();
    sector_continuous();
    sector_asymmetric_lists();
}

}  // namespace zem
