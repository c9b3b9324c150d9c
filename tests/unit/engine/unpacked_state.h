// Random node rows over every block beside the packed words (16/32-bit fields, Sankoff
// characters of both widths with their cost matrices, continuous intervals), the fit tables of
// implied weighting, and brute-force costs of joining two sides read straight from the layout.
// Shared by the tests of the unpacked evaluators and of the clip steps.
#pragma once
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "packed_rows_fixture.h"
#include "search/node_clusters.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zem::test {

// The side of a join as the brute force reads it: rows for the 16/32-bit fields and for the
// Sankoff fields, Sankoff cost rows, intervals.
struct join_side {
    const uint32_t* sets;
    const uint32_t* san_sets;
    int32_t* const* rows;
    const uint32_t* cont;
};

class unpacked_state {
public:
    static constexpr int SAN_STATES[3] = {5, 4, 3};

    unpacked_state(const block_sizes& b, int nodes, bool asymmetric, unsigned seed)
        : rows(b, nodes), gen(seed), nodes_(nodes) {
        saved_konk_ = konk;
        saved_dovodu_ = dovodu;
        saved_fitf_ = search_fitf;
        saved_fitdiff_ = fitdiff_table;
        saved_clusmat_ = clusmat;
        saved_numpist_ = numpist;
        konk = 3.0;
        for (int i = 0; i < 200; ++i) fitf_.push_back(i / (konk + i));
        for (int i = 0; i + 1 < 200; ++i) fitdiff_.push_back(fitf_[i + 1] - fitf_[i]);
        fitdiff_.push_back(0);
        search_fitf = fitf_.data();
        fitdiff_table = fitdiff_.data();
        have_asymmetric = asymmetric ? 1 : 0;

        // Slot records: random weights and counters; Sankoff characters their cost matrices.
        for (int s = 0; s < totnc; ++s) {
            indcc_rec& r = rows.rec[s];
            r.weight = 1 + static_cast<int32_t>(gen() % 3);
            r.steps = 1 + static_cast<int32_t>(gen() % 12);
        }
        costs_.resize(static_cast<size_t>(num_sankoff_chars));
        for (int k = 0; k < num_sankoff_chars; ++k) {
            indcc_rec& r = rows.rec[san_slot(k)];
            const int n = SAN_STATES[k % 3];
            r.states = static_cast<uint8_t>(n);
            r.cost_stride = n;
            r.asymmetric = asymmetric && k % 2 == 0 ? 1 : 0;
            r.set_code = 1 + static_cast<int32_t>(gen() % 2);  // least cost
            r.steps = static_cast<int32_t>(gen() % 20);
            costs_[k].assign(static_cast<size_t>(n * n), 0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int32_t c = i == j ? 0 : 1 + static_cast<int32_t>(gen() % 4);
                    if (!r.asymmetric && j < i) c = costs_[k][static_cast<size_t>(j * n + i)];
                    costs_[k][static_cast<size_t>(i * n + j)] = c;
                }
            r.costs = costs_[k].data();
        }
        for (int c = 0; c < num_cont; ++c) {
            contcodes[c].weight = 1 + static_cast<int32_t>(gen() % 2);
            contcodes[c].steps = static_cast<int32_t>(gen() % 3000);
        }
        for (int v = 0; v < nodes; ++v) randomize_node(v);
    }
    ~unpacked_state() {
        konk = saved_konk_;
        dovodu = saved_dovodu_;
        search_fitf = saved_fitf_;
        fitdiff_table = saved_fitdiff_;
        clusmat = saved_clusmat_;
        numpist = saved_numpist_;
    }

    // The slot of Sankoff character k, counted here from the block sizes.
    static int san_slot(int k) {
        return k < ncsan16 ? belowsan + k : belowsan + ncsan16 + ncsan16 % 2 + (k - ncsan16);
    }
    int slot16(int i) const { return num_packed_chars + i; }
    int slot32(int i) const { return num_packed_chars + nc16 + nc16 % 2 + i; }

    // A set of a few of the first n states (never empty).
    uint32_t few_states(int n) {
        uint32_t v = 0;
        while (!v)
            v = static_cast<uint32_t>(gen()) & ((1u << n) - 1) & static_cast<uint32_t>(gen());
        return v;
    }
    void randomize_row(uint32_t* r) {
        rows.randomize(r, gen);
        for (int i = 0; i < nc16; ++i) rows.put(r, slot16(i), few_states(5));
        for (int i = 0; i < nc32; ++i) rows.put(r, slot32(i), few_states(6));
        for (int k = 0; k < num_sankoff_chars; ++k)
            rows.put(r, san_slot(k), few_states(SAN_STATES[k % 3]));
    }
    void randomize_costs(int32_t* const* rs) {
        for (int k = 0; k < num_sankoff_chars; ++k)
            for (int s = 0; s < SAN_STATES[k % 3]; ++s)
                rs[k][s] = gen() % 9 == 0 ? 32700 : static_cast<int32_t>(gen() % 6);
    }
    uint32_t random_interval() {
        const uint32_t lo = gen() % 3000, hi = lo + gen() % 400;
        return lo | (hi << 16);
    }
    void randomize_node(int v) {
        for (int k = 0; k < 5; ++k) randomize_row(pem[v].set[k]);
        for (int k = 0; k < 4; ++k) randomize_costs(wkcostmat[v].row[k]);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < num_cont; ++c) contmat[v].set[k][c] = random_interval();
    }

    // Node clusters with random union words, lowest rows and hulls.
    void make_clusters(int n) {
        cl_.resize(static_cast<size_t>(n));
        cl_words_.assign(static_cast<size_t>(n), std::vector<uint32_t>(char_cells + 1, 0));
        cl_hull_.assign(static_cast<size_t>(n), std::vector<uint32_t>(num_cont + 1, 0));
        cl_cost_.assign(static_cast<size_t>(n), std::vector<std::vector<int32_t>>(
                                                    num_sankoff_chars, std::vector<int32_t>(8)));
        cl_cost_ptrs_.assign(static_cast<size_t>(n), std::vector<int32_t*>(num_sankoff_chars + 1));
        for (int q = 0; q < n; ++q) {
            node_cluster_rec& r = cl_[q];
            r = node_cluster_rec{};
            r.uni = cl_words_[q].data();
            randomize_row(r.uni);
            for (int k = 0; k < num_sankoff_chars; ++k) cl_cost_ptrs_[q][k] = cl_cost_[q][k].data();
            r.san_low = cl_cost_ptrs_[q].data();
            randomize_costs(r.san_low);
            r.cont_hull = cl_hull_[q].data();
            for (int c = 0; c < num_cont; ++c) r.cont_hull[c] = random_interval();
        }
        clusmat = cl_.data();
    }
    join_side cluster_side(int q) {
        const node_cluster_rec& r = clusmat[q];
        return {r.uni, r.uni, r.san_low, r.cont_hull};
    }
    static join_side node_side(int v, int set, int row, int cont) {
        return {pem[v].set[set], pem[v].set[set], wkcostmat[v].row[row],
                num_cont ? contmat[v].set[cont] : nullptr};
    }

    // Brute force, straight from the layout.
    int64_t sankoff_mn(int k, const int32_t* u, const int32_t* t) const {
        const indcc_rec& r = indcc[san_slot(k)];
        int64_t best = INT64_MAX;
        for (int s = 0; s < r.states; ++s)
            for (int j = 0; j < r.states; ++j)
                best = std::min<int64_t>(best, int64_t{t[s]} + r.costs[s * r.states + j] + u[j]);
        return best;
    }
    // Per character of the clipped side x against y: steps of a 16/32-bit field (0/1), the
    // Sankoff join cost, the continuous gap in thousandths.
    struct char_costs {
        std::vector<int> f16, f32;
        std::vector<int64_t> san;
        std::vector<int64_t> cont;
    };
    char_costs costs(const join_side& x, const join_side& y) const {
        char_costs c;
        for (int i = 0; i < nc16; ++i)
            c.f16.push_back((rows.get(x.sets, slot16(i)) & rows.get(y.sets, slot16(i))) ? 0 : 1);
        for (int i = 0; i < nc32; ++i)
            c.f32.push_back((rows.get(x.sets, slot32(i)) & rows.get(y.sets, slot32(i))) ? 0 : 1);
        for (int k = 0; k < num_sankoff_chars; ++k)
            c.san.push_back((rows.get(x.san_sets, san_slot(k)) & rows.get(y.san_sets, san_slot(k)))
                                ? 0
                                : sankoff_mn(k, x.rows[k], y.rows[k]));
        for (int i = 0; i < num_cont; ++i) {
            const int64_t cl = x.cont[i] & 0xffff, ch = x.cont[i] >> 16;
            const int64_t tl = y.cont[i] & 0xffff, th = y.cont[i] >> 16;
            c.cont.push_back(cl > th ? cl - th : tl > ch ? tl - ch : 0);
        }
        return c;
    }
    // Linear weights: weighted steps of the 16/32-bit and Sankoff characters, and the weighted
    // continuous thousandths.
    static int64_t linear_steps(const char_costs& c) {
        int64_t n = 0;
        for (size_t i = 0; i < c.f16.size(); ++i)
            n += c.f16[i] * indcc[num_packed_chars + i].weight;
        for (size_t i = 0; i < c.f32.size(); ++i)
            n += c.f32[i] * indcc[num_packed_chars + nc16 + nc16 % 2 + i].weight;
        for (size_t k = 0; k < c.san.size(); ++k) n += c.san[k] * indcc[san_slot(int(k))].weight;
        return n;
    }
    static int64_t linear_cont(const char_costs& c) {
        int64_t n = 0;
        for (size_t i = 0; i < c.cont.size(); ++i) n += c.cont[i] * contcodes[i].weight;
        return n;
    }
    static double g(double x, double d) { return x > 0 ? (x / d) / (x / d + konk) : 0; }
    // Implied weights: the fit gained with the join. presplit: asymmetric Sankoff characters
    // count from numpist.
    double implied_gain(const char_costs& c, bool presplit) const {
        double sum = 0;
        for (size_t i = 0; i < c.f16.size(); ++i) {
            const indcc_rec& r = indcc[slot16(int(i))];
            sum += c.f16[i] * r.weight * (fitf_[r.steps + 1] - fitf_[r.steps]);
        }
        for (size_t i = 0; i < c.f32.size(); ++i) {
            const indcc_rec& r = indcc[slot32(int(i))];
            sum += c.f32[i] * r.weight * (fitf_[r.steps + 1] - fitf_[r.steps]);
        }
        for (size_t k = 0; k < c.san.size(); ++k) {
            const indcc_rec& r = indcc[san_slot(int(k))];
            const double n = presplit && r.asymmetric ? numpist[k] : r.steps;
            sum += r.weight * (g(n + c.san[k], r.set_code) - g(n, r.set_code));
        }
        for (size_t i = 0; i < c.cont.size(); ++i) {
            const contcode_rec& r = contcodes[i];
            sum += r.weight * (g(r.steps + c.cont[i], 1000) - g(r.steps, 1000));
        }
        return sum;
    }

    packed_rows rows;
    std::mt19937 gen;
    std::vector<double> fitf_, fitdiff_;

private:
    int nodes_;
    double saved_konk_;
    unsigned char saved_dovodu_;
    double *saved_fitf_, *saved_fitdiff_;
    node_cluster_rec* saved_clusmat_;
    int32_t* saved_numpist_;
    std::vector<std::vector<int32_t>> costs_;
    std::vector<node_cluster_rec> cl_;
    std::vector<std::vector<uint32_t>> cl_words_, cl_hull_;
    std::vector<std::vector<std::vector<int32_t>>> cl_cost_;
    std::vector<std::vector<int32_t*>> cl_cost_ptrs_;
};

// Every block, odd counts included (an odd 16-bit block and an odd Sankoff 16-bit block).
inline block_sizes all_blocks() {
    block_sizes b;
    b.n2 = 1, b.n4 = 1, b.n8 = 1;
    b.n16 = 3, b.n32 = 2, b.san16 = 1, b.san32 = 2, b.cont = 2;
    return b;
}

}  // namespace zem::test
