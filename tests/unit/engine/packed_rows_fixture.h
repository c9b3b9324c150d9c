// Hand-built packed rows for the tests of the evaluators and the per-node down-pass: blocks of
// chosen sizes laid out as a search packs them, slot records, word weights, per-node rows of
// their own (8-byte aligned, as the search buffers give them) and a two-child working form.
// Every engine global the fixture points elsewhere is put back when it ends.
#pragma once
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include <functional>
#include <random>
#include <vector>

namespace zem::test {

// The counts are in mixed units: one word of n2, n4 or n8 holds 16, 8 or 4 characters, so n2 = 3
// means 48 characters, while n16 = 3 means three.
struct block_sizes {
    int n2 = 0, n4 = 0, n8 = 0;  // words of the packed blocks
    int n16 = 0, n32 = 0;        // fields of the unpacked blocks
    int san16 = 0, san32 = 0;    // Sankoff fields
    int cont = 0;                // continuous characters
};

// The constructor first records the engine globals, then sets the layout counts, then allocates
// storage and points the globals into it; the destructor puts the old values back. The globals
// borrow memory owned by this object, so they are valid only while it lives, and nested fixtures
// must end in reverse order of construction.
class packed_rows {
public:
    // Rows for nodes 0 .. nodes - 1 (five sets each).
    packed_rows(const block_sizes& b, int nodes) : b_(b), nodes_(nodes) {
        // save takes a reference to the global behind g, not to the loop variable, so the stored
        // closures stay valid after the loop.
        for (auto* g : {&nc2,
                        &nc4,
                        &nc8,
                        &nc2_64,
                        &nc4_64,
                        &nc8_64,
                        &nc16,
                        &nc32,
                        &ncsan16,
                        &ncsan32,
                        &char_cells,
                        &num_packed_chars,
                        &belowsan,
                        &non_sankoff_chars,
                        &type32shift,
                        &san16shift,
                        &san32shift,
                        &num_cont,
                        &num_sankoff_chars,
                        &have_asymmetric,
                        &have_unpacked,
                        &ntax,
                        &prepare_fusing,
                        &totnc})
            save(*g);
        save(indcc), save(globwts), save(fitdiff_table), save(pem), save(spem16), save(xpem32);
        save(spemsan16), save(xpemsan32), save(wkcostmat), save(contmat), save(contcodes);
        save(lef), save(rig), save(lookdn_cost), save(fuse_steps), save(fuse_indsteps);
        save(contfuse_indsteps), save(contfuse_steps), save(engine_in_search);
        save(eval_bound), save(eval_cost), save(eval_done), save(continuous_length);
        save(clip_set_words), save(branch_set_words);

        // nc2, nc4 and nc8 are running ends, not sizes: blocks of 2, 3 and 1 words give 2, 5 and
        // 6.
        nc2 = b.n2;
        nc4 = nc2 + b.n4;
        nc8 = nc4 + b.n8;
        // The 64-bit ends are set only when every packed block has an even word count; otherwise a
        // 64-bit word would straddle two field widths. Blocks of 2, 4 and 2 words give ends 1, 3
        // and 4.
        const bool even = b.n2 % 2 == 0 && b.n4 % 2 == 0 && b.n8 % 2 == 0;
        nc2_64 = even ? nc2 / 2 : 0;
        nc4_64 = even ? nc4 / 2 : 0;
        nc8_64 = even ? nc8 / 2 : 0;
        nc16 = b.n16;
        nc32 = b.n32;
        ncsan16 = b.san16;
        ncsan32 = b.san32;
        // Two 16-bit fields share a word and an odd last one still takes a whole word: with nc8 =
        // 6 and nc16 = 3 the 32-bit block starts at word 8.
        type32shift = nc8 + (nc16 + 1) / 2;
        san16shift = type32shift + nc32;
        san32shift = san16shift + (ncsan16 + 1) / 2;
        char_cells = san32shift + ncsan32;
        num_packed_chars = 16 * b.n2 + 8 * b.n4 + 4 * b.n8;
        // Odd 16-bit counts are padded by one slot so that slot numbers keep step with whole
        // words; where() applies the same padding. With n2 = 1, nc16 = 3 and nc32 = 2 this gives
        // 16 + 3 + 1 + 2 = 22.
        non_sankoff_chars = belowsan = num_packed_chars + nc16 + nc16 % 2 + nc32;
        totnc = belowsan + ncsan16 + ncsan16 % 2 + ncsan32;
        num_sankoff_chars = ncsan16 + ncsan32;
        num_cont = b.cont;
        have_asymmetric = 0;
        have_unpacked = nc16 + nc32 + ncsan16 + ncsan32 + (num_cont ? 1 : 0);
        prepare_fusing = 0;

        rec.assign(static_cast<size_t>(totnc), indcc_rec{});
        for (auto& r : rec) r.weight = 1, r.character = 0;
        indcc = rec.data();
        wts.assign(static_cast<size_t>(char_cells), 1);
        globwts = wts.data();

        stride_ = row_stride(char_cells);
        // The size is counted in 64-bit units, two row words to each; the extra unit covers a
        // halved odd total. Allocating as uint64_t is what aligns the first row to 8 bytes.
        store_.assign(static_cast<size_t>(nodes) * 5 * stride_ / 2 + 1, 0);
        uint32_t* base = reinterpret_cast<uint32_t*>(store_.data());
        sets_.resize(static_cast<size_t>(nodes));
        // The shifted tables hold no data of their own: each pointer lies inside the row that
        // sets_ describes, so a write through spem16 also shows in pem's row.
        auto shifted = [&](std::vector<node_sets_rec>& t, int shift) {
            t.resize(static_cast<size_t>(nodes));
            for (int n = 0; n < nodes; ++n)
                for (int k = 0; k < 5; ++k) t[n].set[k] = sets_[n].set[k] + shift;
        };
        // Rows lie node by node, five to a node, so set 3 of node 2 starts 13 strides in. This
        // must be filled before shifted is called, which copies these pointers.
        for (int n = 0; n < nodes; ++n)
            for (int k = 0; k < 5; ++k)
                sets_[n].set[k] = base + (static_cast<size_t>(n) * 5 + k) * stride_;
        pem = sets_.data();
        shifted(s16_, nc8), shifted(x32_, type32shift), shifted(ss16_, san16shift);
        shifted(xs32_, san32shift);
        spem16 = s16_.data();
        xpem32 = x32_.data();
        spemsan16 = ss16_.data();
        xpemsan32 = xs32_.data();

        // Every link starts at -1, so a test has to fill in lef and rig itself before anything
        // walks a tree.
        lef_.assign(static_cast<size_t>(nodes) + 1, -1);
        rig_.assign(static_cast<size_t>(nodes) + 1, -1);
        lef = lef_.data();
        rig = rig_.data();
        fuse_.assign(static_cast<size_t>(nodes), 0);
        fuse_steps = fuse_.data();
        fuse_ind_.assign(static_cast<size_t>(nodes), std::vector<int32_t>(totnc + 1, 0));
        fuse_ptrs_.resize(static_cast<size_t>(nodes));
        for (int n = 0; n < nodes; ++n) fuse_ptrs_[n] = fuse_ind_[n].data();
        fuse_indsteps = fuse_ptrs_.data();
        lookdn_.assign(static_cast<size_t>(nodes), 0);
        lookdn_cost = lookdn_.data();

        // Sankoff rows: four per node, states entries each (set per character by the test).
        costs_.assign(static_cast<size_t>(nodes) * 4 * (num_sankoff_chars + 1),
                      std::vector<int32_t>(32, 0));
        // The pointer table is flat, with num_sankoff_chars + 1 entries per row and the last left
        // null. With two characters, row 2 of node 1 starts at (4 + 2) * 3 = 18, uses 18 and 19,
        // and leaves 20 null.
        cost_ptrs_.assign(static_cast<size_t>(nodes) * 4 * (num_sankoff_chars + 1), nullptr);
        cost_recs_.resize(static_cast<size_t>(nodes));
        for (int n = 0; n < nodes; ++n)
            for (int r = 0; r < 4; ++r) {
                int32_t** p =
                    cost_ptrs_.data() + (static_cast<size_t>(n) * 4 + r) * (num_sankoff_chars + 1);
                // costs_ is indexed in step with cost_ptrs_, so the offset of p finds the vectors
                // of this node and row. Resizing one of those vectors later may move it and leave
                // its pointer stale.
                for (int k = 0; k < num_sankoff_chars; ++k)
                    p[k] = costs_[static_cast<size_t>(p - cost_ptrs_.data()) + k].data();
                cost_recs_[n].row[r] = p;
            }
        wkcostmat = cost_recs_.data();

        // The extra entry per set keeps the rows distinct and the storage non-empty even with no
        // continuous characters.
        cont_vals_.assign(static_cast<size_t>(nodes) * 3 * (num_cont + 1), 0);
        cont_recs_.resize(static_cast<size_t>(nodes));
        for (int n = 0; n < nodes; ++n)
            for (int k = 0; k < 3; ++k)
                cont_recs_[n].set[k] =
                    cont_vals_.data() + (static_cast<size_t>(n) * 3 + k) * (num_cont + 1);
        contmat = cont_recs_.data();
        ccodes_.assign(static_cast<size_t>(num_cont) + 1, contcode_rec{});
        for (auto& c : ccodes_) c.weight = 1;
        contcodes = ccodes_.data();
        cfi_.assign(static_cast<size_t>(nodes), std::vector<int32_t>(num_cont + 1, 0));
        cfi_ptrs_.resize(static_cast<size_t>(nodes));
        for (int n = 0; n < nodes; ++n) cfi_ptrs_[n] = cfi_[n].data();
        contfuse_indsteps = cfi_ptrs_.data();
        cfs_.assign(static_cast<size_t>(nodes), 0);
        contfuse_steps = cfs_.data();
    }
    // Undoing newest first means that a global saved twice would still end with its oldest value.
    ~packed_rows() {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }
    // A copy would run the restores twice and carry pointers into the first object's vectors.
    packed_rows(const packed_rows&) = delete;
    packed_rows& operator=(const packed_rows&) = delete;

    uint32_t* row(int node, int set) { return pem[node].set[set]; }

    // Where a slot's field lies: word, bit shift and width, in this layout.
    struct place {
        int word, shift, width;
    };
    // Turns a slot number into its place by finding the block it falls in. With n2 = n4 = 1, slot
    // 19 is past s4 = 16 and below s8 = 24, so it is field 3 of word 1: shift 12, width 4. The
    // slot is not range-checked, and the block starts come from the globals, so they must still
    // hold this fixture's layout.
    place where(int slot) const {
        const int s4 = 16 * b_.n2, s8 = s4 + 8 * b_.n4, s16 = s8 + 4 * b_.n8;
        const int s32 = s16 + nc16 + nc16 % 2, ssan = s32 + nc32;
        const int ssan32 = ssan + ncsan16 + ncsan16 % 2;
        if (slot < s4) return {slot / 16, 2 * (slot % 16), 2};
        if (slot < s8) return {nc2 + (slot - s4) / 8, 4 * ((slot - s4) % 8), 4};
        if (slot < s16) return {nc4 + (slot - s8) / 4, 8 * ((slot - s8) % 4), 8};
        if (slot < s32) return {nc8 + (slot - s16) / 2, 16 * ((slot - s16) % 2), 16};
        if (slot < ssan) return {type32shift + slot - s32, 0, 32};
        if (slot < ssan32) return {san16shift + (slot - ssan) / 2, 16 * ((slot - ssan) % 2), 16};
        return {san32shift + slot - ssan32, 0, 32};
    }
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    static uint32_t mask(int width) { return width == 32 ? ~0u : (1u << width) - 1; }
    uint32_t get(const uint32_t* r, int slot) const {
        place p = where(slot);
        return (r[p.word] >> p.shift) & mask(p.width);
    }
    // Clears the field before setting it, leaving its neighbours alone. Bits of v beyond the width
    // are dropped: 0x13 put in a 4-bit field stores 3.
    void put(uint32_t* r, int slot, uint32_t v) const {
        place p = where(slot);
        r[p.word] = (r[p.word] & ~(mask(p.width) << p.shift)) | ((v & mask(p.width)) << p.shift);
    }
    int packed_slots() const { return num_packed_chars; }

    // Random packed fields: non-empty sets, now and then the all-states value, and empty ones
    // when allowed.
    void randomize(uint32_t* r, std::mt19937& gen, bool allow_empty = false) const {
        for (int s = 0; s < num_packed_chars; ++s) {
            const uint32_t m = mask(where(s).width);
            uint32_t v = gen() & m;
            if (gen() % 8 == 0) v = m;
            // An empty draw becomes one random state. This extra draw is taken only when needed,
            // so the same seed can give different rows with and without allow_empty.
            if (!v && !allow_empty) v = 1u << (gen() % where(s).width);
            put(r, s, v);
        }
    }

    // Tests may edit these entries in place, and the engine sees it through indcc and globwts;
    // resizing either vector could leave those pointers dangling.
    std::vector<indcc_rec> rec;
    std::vector<uint32_t> wts;

private:
    // Keeps the value by copy; for a pointer global that is the address, not what it points to. It
    // must therefore run before the global is changed.
    template <class T> void save(T& g) {
        T old = g;
        restore_.push_back([&g, old] { g = old; });
    }
    block_sizes b_;
    int nodes_;
    int stride_ = 0;
    std::vector<std::function<void()>> restore_;
    std::vector<uint64_t> store_;
    std::vector<node_sets_rec> sets_, s16_, x32_, ss16_, xs32_;
    std::vector<int32_t> lef_, rig_, fuse_, lookdn_;
    std::vector<std::vector<int32_t>> fuse_ind_, costs_, cfi_;
    std::vector<int32_t*> fuse_ptrs_, cost_ptrs_, cfi_ptrs_;
    std::vector<cost_rows_rec> cost_recs_;
    std::vector<uint32_t> cont_vals_;
    std::vector<cont_sets_rec> cont_recs_;
    std::vector<contcode_rec> ccodes_;
    std::vector<double> cfs_;
};

}  // namespace zem::test
