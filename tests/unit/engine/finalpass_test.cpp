// The final pass and the unpacked down-pass of one node. Plan: hand-built rows for the Fitch
// rule's cases in each block width (ancestor within the preliminary set, children disjoint,
// terminals missing or disjoint); random trees whose packed final and branch sets are checked
// against a brute-force search over every assignment of states to the internal nodes (2-, 4-,
// 8-, 16- and 32-bit fields); Sankoff rows checked the same way, value by value, with
// asymmetric costs and the ancestral-state restriction of the root; continuous intervals above,
// below and inside; the node-cluster update; the re-run of the down-pass along a path; the bit
// texts. Last, real matrices packed as a search packs them and scored by tree_score: every
// field's final and branch sets and every Sankoff character's extra costs against a dynamic
// programme over the whole tree, and a path re-run that gives back the down-pass values.
#include "data/costs.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "links/links.h"
#include "packed_score_support.h"
#include "search/node_clusters.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_shapes.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace zem;

namespace {

constexpr int32_t IMPOSSIBLE = 32700;

// The shape of a row: words of the 2-, 4- and 8-bit blocks, fields of the 16- and 32-bit
// blocks, the states of each Sankoff 32-bit character, continuous characters.
struct layout {
    int w2 = 0, w4 = 0, w8 = 0, f16 = 0, f32 = 0;
    std::vector<int> san_states;
    int ncont = 0;
};

// One field of a row: word, shift, width and slot.
struct field {
    int word, shift, width, slot;
    uint32_t get(const uint32_t* row) const {
        uint32_t mask = width == 32 ? 0xffffffffu : (1u << width) - 1;
        return (row[word] >> shift) & mask;
    }
    void put(uint32_t* row, uint32_t v) const {
        uint32_t mask = width == 32 ? 0xffffffffu : (1u << width) - 1;
        row[word] = (row[word] & ~(mask << shift)) | ((v & mask) << shift);
    }
    uint32_t all() const { return width == 32 ? 0xffffffffu : (1u << width) - 1; }
};

// A packed working tree of the given shape: every global the passes read, pointed at vectors
// of its own, one node cluster holding every node.
class pass_data : public test::tree_data {
public:
    pass_data(int taxa, const layout& l) : tree_data(taxa) {
        ntax = realntax = nt;
        hinod = nodz;
        nc2 = l.w2;
        nc4 = nc2 + l.w4;
        nc8 = nc4 + l.w8;
        nc16 = l.f16;
        nc32 = l.f32;
        ncsan16 = 0;
        ncsan32 = static_cast<int>(l.san_states.size());
        type32shift = nc8 + (nc16 + 1) / 2;
        san16shift = type32shift + nc32;
        san32shift = san16shift;
        char_cells = san32shift + ncsan32;
        num_packed_chars = 16 * l.w2 + 8 * l.w4 + 4 * l.w8;
        non_sankoff_chars = belowsan = num_packed_chars + ((nc16 + 1) & ~1) + nc32;
        totnc = belowsan + ncsan32;
        num_sankoff_chars = ncsan32;
        num_cont = l.ncont;
        have_unpacked = nc16 + nc32 + ncsan32 + (num_cont ? 1 : 0);
        have_asymmetric = 0;
        const size_t n = static_cast<size_t>(nodz);
        slots_.assign(static_cast<size_t>(totnc), indcc_rec{});
        for (auto& s : slots_) {
            s.weight = 1;
            s.character = 0;
        }
        costs_.resize(static_cast<size_t>(ncsan32));
        for (int k = 0; k < ncsan32; ++k) {
            indcc_rec& s = slots_[static_cast<size_t>(belowsan + k)];
            s.states = static_cast<uint8_t>(l.san_states[static_cast<size_t>(k)]);
            s.cost_stride = s.states;
            costs_[static_cast<size_t>(k)].assign(static_cast<size_t>(s.states * s.states), 1);
            for (int i = 0; i < s.states; ++i) costs_[static_cast<size_t>(k)][i * s.states + i] = 0;
            s.costs = costs_[static_cast<size_t>(k)].data();
        }
        indcc = slots_.data();
        const size_t stride = static_cast<size_t>(row_stride(char_cells));
        sets_.assign(n * 5 * stride, 0);
        pem_.resize(n);
        for (size_t v = 0; v < n; ++v)
            for (size_t k = 0; k < 5; ++k) pem_[v].set[k] = sets_.data() + (v * 5 + k) * stride;
        pem = pem_.data();
        const size_t sc = static_cast<size_t>(ncsan32);
        san_rows_.assign(n * 4 * (sc ? sc : 1) * 32, 0);
        san_ptrs_.resize(n * 4 * (sc ? sc : 1));
        cost_rows_.resize(n);
        for (size_t v = 0; v < n; ++v)
            for (size_t r = 0; r < 4; ++r) {
                int32_t** ptrs = san_ptrs_.data() + (v * 4 + r) * (sc ? sc : 1);
                for (size_t k = 0; k < sc; ++k)
                    ptrs[k] = san_rows_.data() + ((v * 4 + r) * sc + k) * 32;
                cost_rows_[v].row[r] = ptrs;
            }
        wkcostmat = cost_rows_.data();
        const size_t nc = static_cast<size_t>(num_cont ? num_cont : 1);
        cont_.assign(n * 3 * nc, 0);
        contsets_.resize(n);
        for (size_t v = 0; v < n; ++v)
            for (size_t k = 0; k < 3; ++k) contsets_[v].set[k] = cont_.data() + (v * 3 + k) * nc;
        contmat = contsets_.data();
        contcodes_.assign(nc, contcode_rec{});
        for (auto& c : contcodes_) c.weight = 1;
        contcodes = contcodes_.data();
        continuous_length = 0;
        tnodsize_.assign(n + 1, 1);
        tnodsize = tnodsize_.data();
        isinclu_.assign(n + 1, 0);
        isinclu = isinclu_.data();
        lookdn_.assign(n, 0);
        lookdn_cost = lookdn_.data();
        lookdn_ind_.assign(n * sc + 1, 0);
        lookdn_ind_ptrs_.resize(n);
        for (size_t v = 0; v < n; ++v) lookdn_ind_ptrs_[v] = lookdn_ind_.data() + v * sc;
        lookdn_indcost = lookdn_ind_ptrs_.data();
        // One cluster, empty.
        const size_t cells = static_cast<size_t>(char_cells ? char_cells : 1);
        clus_words_.assign(4 * cells, 0);
        clus_low_.assign(2 * (sc ? sc : 1) * 32, IMPOSSIBLE);
        clus_low_ptrs_.resize(2 * (sc ? sc : 1));
        for (size_t k = 0; k < 2 * sc; ++k) clus_low_ptrs_[k] = clus_low_.data() + k * 32;
        clus_hull_.assign(2 * nc, CONT_HULL_EMPTY);
        clus_.assign(1, node_cluster_rec{});
        node_cluster_rec& r = clus_[0];
        r.uni = clus_words_.data();
        r.uni_saved = r.uni + cells;
        r.inter = r.uni_saved + cells;
        r.inter_saved = r.inter + cells;
        std::fill(r.inter, r.inter + 2 * cells, 0xffffffffu);
        r.san_low = clus_low_ptrs_.data();
        r.san_low_saved = r.san_low + sc;
        r.cont_hull = clus_hull_.data();
        r.cont_hull_saved = r.cont_hull + nc;
        clusmat = clus_.data();
        ands_in_use = 0;
        engine_in_search = 0;
        dovodu = 0;
        track_asym_indcosts = 0;
        use_matconstraints = 0;
        cncpos = 0;
        inappnucs = 0;
        // The fields of the row, block by block.
        int slot = 0;
        for (int w = 0; w < nc8; ++w) {
            int width = w < nc2 ? 2 : w < nc4 ? 4 : 8;
            for (int sh = 0; sh < 32; sh += width) fields.push_back({w, sh, width, slot++});
        }
        for (int f = 0; f < nc16; ++f) fields.push_back({nc8 + f / 2, 16 * (f % 2), 16, slot++});
        // Pad 16-bit field: all states in the terminals, as packed.
        if (nc16 % 2) pad16 = field{nc8 + nc16 / 2, 16, 16, slot++};
        for (int f = 0; f < nc32; ++f) fields.push_back({type32shift + f, 0, 32, slot++});
    }
    ~pass_data() {
        ntax = realntax = hinod = 0;
        nc2 = nc4 = nc8 = nc16 = nc32 = ncsan16 = ncsan32 = 0;
        type32shift = san16shift = san32shift = char_cells = 0;
        num_packed_chars = non_sankoff_chars = belowsan = totnc = 0;
        num_sankoff_chars = num_cont = have_unpacked = have_asymmetric = 0;
        indcc = nullptr;
        pem = nullptr;
        wkcostmat = nullptr;
        contmat = nullptr;
        contcodes = nullptr;
        tnodsize = isinclu = lookdn_cost = nullptr;
        lookdn_indcost = nullptr;
        clusmat = nullptr;
        engine_tree = nullptr;
        engine_in_search = 0;
        ands_in_use = 0;
        use_matconstraints = cncpos = 0;
        cpempos = nullptr;
        cpossteps = nullptr;
    }
    // Loads a binary tree (ancestor vector, all taxa present) as the engine's tree.
    void load(const std::vector<int32_t>& t) {
        tree = t;
        for (int i = 0; i < nodz; ++i) anx[i] = tree[static_cast<size_t>(i)];
        anc_to_lrs(anx);
        int n = make_nodlist(nodlist);
        order.assign(nodlist, nodlist + n);
        engine_tree = tree.data();
    }
    // Terminal fields of the pad field and the continuous rows start as all states.
    void fill_pads() {
        if (pad16.width)
            for (int t = 0; t < ntax; ++t) pad16.put(pem[t].set[0], 0xffffu);
    }
    // Both passes over the whole tree: the down-pass from the tips with the test's own Fitch
    // rule for the field blocks (and downpass_node_unpacked for the rest when asked), the
    // root's final values, then the final passes in preorder and the terminals.
    int32_t score(bool unpacked = false) {
        int32_t steps = 0;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            int v = *it;
            if (unpacked) {
                steps += fitch_down(v, true);
                steps += downpass_node_unpacked(v);
            } else {
                steps += fitch_down(v, false);
            }
        }
        uint32_t* root0 = pem[ntax].set[0];
        std::copy(root0, root0 + char_cells, pem[ntax].set[1]);
        for (int k = 0; k < ncsan32; ++k)
            std::copy(wkcostmat[ntax].row[0][k], wkcostmat[ntax].row[0][k] + 32,
                      wkcostmat[ntax].row[1][k]);
        for (int j = 0; j < num_cont; ++j) contmat[ntax].set[1][j] = contmat[ntax].set[0][j];
        for (size_t i = 1; i < order.size(); ++i) finalpass_node(order[i]);
        for (int t = 0; t < ntax; ++t) finalpass_node(t);
        for (size_t i = 1; i < order.size(); ++i) finalpass_node_wide(order[i]);
        for (int t = 0; t < ntax; ++t) finalpass_node_wide(t);
        return steps;
    }
    // Fitch's down-pass on the fields (only the packed blocks when the unpacked pass runs).
    int32_t fitch_down(int v, bool packed_only) {
        int32_t steps = 0;
        for (const field& f : fields) {
            if (packed_only && f.word >= nc8) continue;
            uint32_t a = f.get(pem[lef[v]].set[0]), b = f.get(pem[rig[v]].set[0]);
            uint32_t x = a & b;
            f.put(pem[v].set[0], x ? x : a | b);
            f.put(pem[v].set[2], x ? a | b : f.all());
            steps += x ? 0 : 1;
        }
        if (pad16.width && !packed_only) {
            pad16.put(pem[v].set[0], 0xffffu);
            pad16.put(pem[v].set[2], 0xffffu);
        }
        return steps;
    }
    std::vector<int32_t>& cost_vec(int k) { return costs_[static_cast<size_t>(k)]; }
    int32_t* row(int v, int r, int k) { return wkcostmat[v].row[r][k]; }

    std::vector<field> fields;
    field pad16{0, 0, 0, 0};
    std::vector<int32_t> tree;
    std::vector<int> order;

private:
    std::vector<indcc_rec> slots_;
    std::vector<std::vector<int32_t>> costs_;
    std::vector<uint32_t> sets_;
    std::vector<node_sets_rec> pem_;
    std::vector<int32_t> san_rows_;
    std::vector<int32_t*> san_ptrs_;
    std::vector<cost_rows_rec> cost_rows_;
    std::vector<uint32_t> cont_;
    std::vector<cont_sets_rec> contsets_;
    std::vector<contcode_rec> contcodes_;
    std::vector<int32_t> tnodsize_, isinclu_, lookdn_, lookdn_ind_;
    std::vector<int32_t*> lookdn_ind_ptrs_;
    std::vector<uint32_t> clus_words_, clus_hull_;
    std::vector<int32_t> clus_low_;
    std::vector<int32_t*> clus_low_ptrs_;
    std::vector<node_cluster_rec> clus_;
};

// ---- Brute force ---------------------------------------------------------------------------
// Every assignment of states to the internal nodes of a binary tree; a terminal takes the
// cheapest of its states. For each internal node and state, the least length with the node in
// that state; for each non-root node and state, the least length with a point of that state
// inserted on the branch above it. Lengths above the optimum are the extra costs.
struct brute_result {
    int64_t best = INT64_MAX;
    std::vector<std::vector<int64_t>> node, branch;
};

template <class Cost>
brute_result brute_force(const std::vector<int32_t>& tree, int taxa, int states,
                         const std::vector<uint32_t>& leaf_sets, Cost cost, uint32_t root_allowed) {
    const int nodes = 2 * taxa - 1;
    const int64_t inf = INT64_MAX / 4;
    brute_result r;
    r.node.assign(static_cast<size_t>(nodes),
                  std::vector<int64_t>(static_cast<size_t>(states), inf));
    r.branch = r.node;
    // leaf[t][a]: the cheapest change from a parent in state a into one of t's states;
    // leafmid[t][x] the same from a point in state x.
    std::vector<std::vector<int64_t>> leaf(static_cast<size_t>(taxa),
                                           std::vector<int64_t>(static_cast<size_t>(states), inf));
    for (int t = 0; t < taxa; ++t)
        for (int a = 0; a < states; ++a)
            for (int s = 0; s < states; ++s)
                if ((leaf_sets[static_cast<size_t>(t)] >> s) & 1u)
                    leaf[t][a] = std::min(leaf[t][a], cost(a, s));
    std::vector<int> st(static_cast<size_t>(nodes), 0);
    std::vector<int64_t> edge(static_cast<size_t>(nodes), 0);
    for (;;) {
        if ((root_allowed >> st[taxa]) & 1u) {
            int64_t total = 0;
            for (int v = 0; v < nodes; ++v) {
                if (v == taxa) continue;
                int a = st[static_cast<size_t>(tree[static_cast<size_t>(v)])];
                edge[v] = v < taxa ? leaf[v][a] : cost(a, st[v]);
                total += edge[v];
            }
            r.best = std::min(r.best, total);
            for (int v = taxa; v < nodes; ++v) r.node[v][st[v]] = std::min(r.node[v][st[v]], total);
            for (int v = 0; v < nodes; ++v) {
                if (v == taxa) continue;
                int a = st[static_cast<size_t>(tree[static_cast<size_t>(v)])];
                for (int x = 0; x < states; ++x) {
                    int64_t below = v < taxa ? leaf[v][x] : cost(x, st[v]);
                    int64_t len = total - edge[v] + cost(a, x) + below;
                    r.branch[v][x] = std::min(r.branch[v][x], len);
                }
            }
        }
        int i = taxa;
        while (i < nodes && ++st[i] == states) st[i++] = 0;
        if (i == nodes) break;
    }
    return r;
}

uint32_t states_at(const std::vector<int64_t>& len, int64_t best) {
    uint32_t s = 0;
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i] == best) s |= 1u << i;
    return s;
}

std::vector<int32_t> random_binary_tree(int /*taxa*/, uint32_t seed) {
    test::tree_maker maker(seed);
    return maker.make(0, 0);
}

// ---- Field blocks by hand --------------------------------------------------------------------

// Three taxa: ((0 1) 2), node 4 the parent of 0 and 1, node 3 the root.
class FinalPassFields : public ::testing::Test {};

TEST_F(FinalPassFields, FitchRuleInEveryBlockWidth) {
    // One word of each width, one 16-bit pair and one 32-bit field; the case is written into
    // field 0 of each, and the other fields hold the all-states value everywhere.
    layout l;
    l.w2 = l.w4 = l.w8 = 1;
    l.f16 = 2;
    l.f32 = 1;
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    struct row_case {
        const char* what;
        uint32_t anc_final, pre, uni;  // of node 4 (internal) in field 0
        uint32_t final_set, branch;
    };
    const row_case cases[] = {
        {"ancestor within the preliminary set", 0b01, 0b11, 0b11, 0b01, 0b01},
        {"children disjoint: union is the whole field", 0b10, 0b01, 0b11, 0b11, 0b11},
        {"ancestor partly outside, found in a child", 0b110, 0b001, 0b011, 0b011, 0b111},
        {"ancestor outside and in no child", 0b100, 0b001, 0b011, 0b001, 0b101},
    };
    const int v = 4;
    for (const row_case& c : cases) {
        for (const field& f : d.fields) {
            if (f.width == 2 && c.anc_final > 3) continue;
            for (const field& g : d.fields) {
                g.put(pem[d.tree[v]].set[1], g.all());
                g.put(pem[v].set[0], g.all());
                g.put(pem[v].set[2], g.all());
            }
            f.put(pem[d.tree[v]].set[1], c.anc_final);
            f.put(pem[v].set[0], c.pre);
            f.put(pem[v].set[2], c.uni);
            if (f.word < nc8)
                finalpass_node(v);
            else
                finalpass_node_wide(v);
            EXPECT_EQ(f.get(pem[v].set[1]), c.final_set) << c.what << " width " << f.width;
            EXPECT_EQ(f.get(pem[v].set[3]), c.branch) << c.what << " width " << f.width;
            for (const field& g : d.fields) {
                if (g.word == f.word && g.shift == f.shift) continue;
                if ((g.word < nc8) != (f.word < nc8)) continue;
                EXPECT_EQ(g.get(pem[v].set[1]), g.all())
                    << c.what << " neighbour of width " << f.width;
            }
        }
    }
    // Terminals: a missing entry takes the ancestor's final set, disjoint states the union,
    // states holding the ancestor's the ancestor's.
    struct term_case {
        const char* what;
        uint32_t anc_final, pre, branch;
    };
    const term_case terms[] = {
        {"missing", 0b10, 0xffffffffu, 0b10},
        {"disjoint", 0b10, 0b01, 0b11},
        {"holds the ancestor's", 0b10, 0b11, 0b10},
        {"partly", 0b110, 0b011, 0b111},
    };
    for (const term_case& c : terms)
        for (const field& f : d.fields) {
            if (f.width == 2 && c.anc_final > 3) continue;
            f.put(pem[4].set[1], c.anc_final);
            f.put(pem[0].set[0], c.pre & f.all());
            if (f.word < nc8)
                finalpass_node(0);
            else
                finalpass_node_wide(0);
            EXPECT_EQ(f.get(pem[0].set[3]), c.branch) << c.what << " width " << f.width;
        }
}

// Random trees: the packed final sets (internal nodes) and branch sets (all nodes) are the
// states some most parsimonious reconstruction gives the node, or a point on its branch.
TEST_F(FinalPassFields, RandomTreesMatchBruteForce) {
    std::mt19937 rng(20261213);
    // Blocks not a multiple of two words, so both the 64-bit pairs and the single words run.
    layout l;
    l.w2 = 3;
    l.w4 = 3;
    l.w8 = 3;
    l.f16 = 3;
    l.f32 = 2;
    for (int trial = 0; trial < 6; ++trial) {
        const int taxa = 4 + trial % 2;
        pass_data d(taxa, l);
        d.load(random_binary_tree(taxa, 100 + trial));
        for (int t = 0; t < taxa; ++t)
            for (const field& f : d.fields) {
                // Small state counts in the wide fields keep the brute force short.
                int states = f.width > 8 ? 5 : f.width;
                uint32_t s = 0;
                while (!s) s = rng() & ((1u << states) - 1);
                if (rng() % 8 == 0) s = f.all();
                f.put(pem[t].set[0], s);
            }
        d.fill_pads();
        // The 16- and 32-bit fields go through the unpacked down-pass.
        const int32_t steps = d.score(true);
        int64_t want_steps = 0;
        for (const field& f : d.fields) {
            const int states = f.width > 8 ? 5 : f.width;
            const uint32_t mask = (1u << states) - 1;
            std::vector<uint32_t> leaves;
            for (int t = 0; t < taxa; ++t) leaves.push_back(f.get(pem[t].set[0]) & mask);
            brute_result b = brute_force(
                d.tree, taxa, states, leaves, [](int a, int s) { return int64_t{a != s}; },
                0xffffffffu);
            want_steps += b.best;
            if (f.word >= nc8) {
                EXPECT_EQ(indcc[f.slot].steps, b.best) << "trial " << trial;
            }
            for (int v = 0; v < nodz; ++v) {
                if (v == ntax) continue;
                SCOPED_TRACE(testing::Message() << "trial " << trial << " node " << v << " width "
                                                << f.width << " word " << f.word);
                if (v > ntax) {
                    EXPECT_EQ(f.get(pem[v].set[1]) & mask, states_at(b.node[v], b.best));
                }
                uint32_t branch = f.get(pem[v].set[3]);
                // A missing terminal and a branch over a missing part keep the states that
                // the brute force leaves out (beyond its state count): compare within it.
                EXPECT_EQ(branch & mask, states_at(b.branch[v], b.best));
            }
        }
        EXPECT_EQ(steps, want_steps) << "trial " << trial;
    }
}

// ---- Sankoff characters ----------------------------------------------------------------------

class FinalPassSankoff : public ::testing::Test {};

// Asymmetric random costs on random trees: X is the extra cost of each state at the node and
// Y that of a point on the branch above it, exactly as the brute force finds them; the final
// and branch sets are their zero states; the down-pass steps are the optimum.
TEST_F(FinalPassSankoff, ExtraCostsMatchBruteForce) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 8; ++trial) {
        const int taxa = 4 + trial % 3;
        layout l;
        l.san_states = {3, 4, 5};
        pass_data d(taxa, l);
        d.load(random_binary_tree(taxa, 300 + trial));
        for (int k = 0; k < ncsan32; ++k) {
            const int n = l.san_states[static_cast<size_t>(k)];
            std::vector<int32_t>& c = d.cost_vec(k);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) c[i * n + j] = i == j ? 0 : 1 + rng() % 6;
            // Costs as the packer leaves them: no change cheaper through a third state.
            for (int m = 0; m < n; ++m)
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        c[i * n + j] = std::min(c[i * n + j], c[i * n + m] + c[m * n + j]);
            indcc[belowsan + k].weight = 1 + k;
            for (int t = 0; t < taxa; ++t) {
                uint32_t s = 0;
                while (!s) s = rng() & ((1u << n) - 1);
                if (rng() % 2) s &= ~s + 1;
                pem[t].set[0][san32shift + k] = s;
                for (int i = 0; i < n; ++i) d.row(t, 0, k)[i] = (s >> i) & 1u ? 0 : IMPOSSIBLE;
            }
        }
        const int32_t steps = d.score(true);
        int64_t want_steps = 0;
        for (int k = 0; k < ncsan32; ++k) {
            const int n = l.san_states[static_cast<size_t>(k)];
            const std::vector<int32_t>& c = d.cost_vec(k);
            std::vector<uint32_t> leaves;
            for (int t = 0; t < taxa; ++t) leaves.push_back(pem[t].set[0][san32shift + k]);
            brute_result b = brute_force(
                d.tree, taxa, n, leaves, [&](int a, int s) { return int64_t{c[a * n + s]}; },
                0xffffffffu);
            want_steps += b.best * (1 + k);
            EXPECT_EQ(indcc[belowsan + k].steps, b.best) << "trial " << trial << " char " << k;
            EXPECT_EQ(pem[ntax].set[1][san32shift + k], states_at(b.node[ntax], b.best));
            for (int v = 0; v < nodz; ++v) {
                if (v == ntax) continue;
                SCOPED_TRACE(testing::Message()
                             << "trial " << trial << " char " << k << " node " << v);
                for (int s = 0; s < n; ++s) {
                    if (v > ntax) {
                        EXPECT_EQ(d.row(v, 1, k)[s], b.node[v][s] - b.best) << s;
                    }
                    EXPECT_EQ(d.row(v, 2, k)[s], b.branch[v][s] - b.best) << s;
                }
                if (v > ntax) {
                    EXPECT_EQ(pem[v].set[1][san32shift + k], states_at(b.node[v], b.best));
                }
                EXPECT_EQ(pem[v].set[3][san32shift + k], states_at(b.branch[v], b.best));
            }
        }
        EXPECT_EQ(steps, want_steps) << "trial " << trial;
    }
}

// A character with ancestral states whose cheapest root states are not the outgroup's: the root
// keeps only the outgroup's states, the score rises by the cheapest of them times the weight.
TEST_F(FinalPassSankoff, AncestralStatesRestrictTheRoot) {
    layout l;
    l.san_states = {3};
    pass_data d(4, l);
    // ((0 1)(2 3)): outgroup 0 in state 0, all others in state 2. Changes towards 0 are
    // cheap, so the root would rather take state 2.
    d.load(test::parse_tree("((0 1)(2 3))"));
    std::vector<int32_t>& c = d.cost_vec(0);
    const int32_t m[9] = {0, 3, 5, 1, 0, 3, 1, 1, 0};
    std::copy(m, m + 9, c.begin());
    indcc_rec& rec = indcc[belowsan];
    rec.asymmetric = rec.ancestral = 1;
    rec.weight = 3;
    have_asymmetric = 1;
    const uint32_t cells[4] = {0b001, 0b100, 0b100, 0b100};
    for (int t = 0; t < 4; ++t) {
        pem[t].set[0][san32shift] = cells[t];
        for (int s = 0; s < 3; ++s) d.row(t, 0, 0)[s] = (cells[t] >> s) & 1u ? 0 : IMPOSSIBLE;
    }
    const int32_t steps = d.score(true);
    std::vector<uint32_t> leaves(cells, cells + 4);
    brute_result b = brute_force(
        d.tree, 4, 3, leaves, [&](int a, int s) { return int64_t{c[a * 3 + s]}; }, 0b001);
    // Root in 0: one change 0->2 into (0 1) and one into (2 3); without the restriction the
    // root would take 2 and the tree would cost 1.
    EXPECT_EQ(b.best, 10);
    EXPECT_EQ(steps, 3 * b.best);
    EXPECT_EQ(pem[ntax].set[0][san32shift], 0b001u);
    EXPECT_EQ(d.row(ntax, 0, 0)[0], 0);
    EXPECT_EQ(d.row(ntax, 0, 0)[1], IMPOSSIBLE);
    EXPECT_EQ(d.row(ntax, 0, 0)[2], IMPOSSIBLE);
    for (int v = ntax + 1; v < nodz; ++v)
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(d.row(v, 1, 0)[s], b.node[v][s] - b.best) << v << " " << s;
    for (int v = 0; v < nodz; ++v)
        if (v != ntax) {
            EXPECT_EQ(pem[v].set[3][san32shift], states_at(b.branch[v], b.best)) << v;
        }
    // When the root's own set meets the outgroup's, the other states are only forbidden.
    pem[0].set[0][san32shift] = 0b101;
    d.row(0, 0, 0)[2] = 0;
    int32_t again = d.score(true);
    EXPECT_EQ(pem[ntax].set[0][san32shift], 0b100u);
    EXPECT_EQ(d.row(ntax, 0, 0)[1], IMPOSSIBLE);
    EXPECT_EQ(again, 0);
}

// While a search runs, asymmetric characters keep the look-down costs of each subtree.
TEST_F(FinalPassSankoff, LookDownCostsInSearch) {
    layout l;
    l.san_states = {2, 2};
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    for (int k = 0; k < 2; ++k) {
        std::vector<int32_t>& c = d.cost_vec(k);
        c = {0, 2, 3, 0};
        indcc[belowsan + k].weight = 2;
    }
    indcc[belowsan + 1].asymmetric = 1;
    have_asymmetric = 1;
    track_asym_indcosts = 1;
    engine_in_search = 1;
    const uint32_t cells[3] = {0b01, 0b10, 0b10};
    for (int k = 0; k < 2; ++k)
        for (int t = 0; t < 3; ++t) {
            pem[t].set[0][san32shift + k] = cells[t];
            for (int s = 0; s < 2; ++s) d.row(t, 0, k)[s] = (cells[t] >> s) & 1u ? 0 : IMPOSSIBLE;
        }
    lookdn_cost[4] = lookdn_cost[3] = 77;  // overwritten
    int32_t steps = downpass_node_unpacked(4) + downpass_node_unpacked(3);
    // Node 4 over 0 (state 0) and 1 (state 1): 2 (0->1) in state 0, 3 (1->0) in state 1;
    // the root over 4 and 2 (state 1): state 1 costs 3, state 0 costs 2 + 2.
    EXPECT_EQ(indcc[belowsan].steps, 3);
    EXPECT_EQ(indcc[belowsan + 1].steps, 3);
    EXPECT_EQ(steps, 2 * 3 + 2 * 3);
    EXPECT_EQ(lookdn_cost[4], 2 * 2);
    EXPECT_EQ(lookdn_cost[3], 2 * 3);
    EXPECT_EQ(lookdn_indcost[4][1], 2);
    EXPECT_EQ(lookdn_indcost[3][1], 3);
    EXPECT_EQ(lookdn_indcost[3][0], 0);
    // The look-down rows of the children.
    EXPECT_EQ(d.row(0, 2, 0)[0], 0);
    EXPECT_EQ(d.row(0, 2, 0)[1], 3);
    EXPECT_EQ(d.row(1, 2, 0)[0], 2);
    EXPECT_EQ(d.row(1, 2, 0)[1], 0);
}

// ---- Continuous characters ------------------------------------------------------------------

uint32_t iv(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

class FinalPassContinuous : public ::testing::Test {};

TEST_F(FinalPassContinuous, DownPassIntervals) {
    layout l;
    l.ncont = 1;
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    struct row_case {
        uint32_t a, b, want, gap;
    };
    const row_case cases[] = {
        {iv(5000, 6000), iv(1000, 2000), iv(2000, 5000), 3000},
        {iv(1000, 2000), iv(5000, 6000), iv(2000, 5000), 3000},
        {iv(1000, 4000), iv(3000, 6000), iv(3000, 4000), 0},
        {iv(1000, 3000), iv(3000, 6000), iv(3000, 3000), 0},
    };
    contcodes[0].weight = 2;
    double length = 0;
    int32_t counter = 0;
    for (const row_case& c : cases) {
        contmat[0].set[0][0] = c.a;
        contmat[1].set[0][0] = c.b;
        EXPECT_EQ(downpass_node_unpacked(4), 0);
        EXPECT_EQ(contmat[4].set[0][0], c.want);
        length += 2.0 * c.gap;
        counter += static_cast<int32_t>(c.gap);
        EXPECT_EQ(continuous_length, length);
        EXPECT_EQ(contcodes[0].steps, counter);
    }
}

TEST_F(FinalPassContinuous, FinalAndBranchIntervals) {
    layout l;
    l.ncont = 1;
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    // Node 4 with children 0 and 1; its ancestor is the root 3.
    struct row_case {
        const char* what;
        uint32_t anc, l, r, final_set, branch;
    };
    const row_case cases[] = {
        // Preliminary [2000, 5000] from the children [1000, 2000] and [5000, 6000].
        {"ancestor within", iv(3000, 4000), iv(1000, 2000), iv(5000, 6000), iv(3000, 4000),
         iv(3000, 4000)},
        {"ancestor above both children", iv(8000, 9000), iv(1000, 2000), iv(5000, 6000),
         iv(5000, 6000), iv(5000, 9000)},
        {"ancestor below both children", iv(100, 500), iv(1000, 2000), iv(5000, 6000),
         iv(1000, 2000), iv(100, 2000)},
        {"ancestor across the upper end", iv(4000, 5500), iv(1000, 2000), iv(5000, 6000),
         iv(4000, 5500), iv(4000, 5500)},
    };
    for (const row_case& c : cases) {
        contmat[0].set[0][0] = c.l;
        contmat[1].set[0][0] = c.r;
        downpass_node_unpacked(4);
        contmat[3].set[1][0] = c.anc;
        finalpass_node_wide(4);
        EXPECT_EQ(contmat[4].set[1][0], c.final_set) << c.what;
        EXPECT_EQ(contmat[4].set[2][0], c.branch) << c.what;
    }
    // Terminals: missing (the whole range), above, below, overlapping.
    const row_case terms[] = {
        {"missing", iv(3000, 4000), iv(0, 65535), 0, 0, iv(3000, 4000)},
        {"ancestor above", iv(3000, 4000), iv(1000, 2000), 0, 0, iv(2000, 4000)},
        {"ancestor below", iv(100, 400), iv(1000, 2000), 0, 0, iv(100, 1000)},
        {"overlapping", iv(1500, 4000), iv(1000, 2000), 0, 0, iv(1500, 4000)},
    };
    for (const row_case& c : terms) {
        contmat[0].set[0][0] = c.l;
        contmat[4].set[1][0] = c.anc;
        finalpass_node_wide(0);
        EXPECT_EQ(contmat[0].set[2][0], c.branch) << c.what;
    }
}

// ---- Node clusters ---------------------------------------------------------------------------

TEST(FinalPassClusters, BranchSetsWidenTheClusterOnlyInSearch) {
    layout l;
    l.w2 = 1;
    l.f32 = 1;
    l.san_states = {2};
    l.ncont = 1;
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    const uint32_t cells[3] = {0b01, 0b10, 0b10};
    for (int t = 0; t < 3; ++t) {
        for (const field& f : d.fields) f.put(pem[t].set[0], cells[t]);
        pem[t].set[0][san32shift] = cells[t];
        for (int s = 0; s < 2; ++s) d.row(t, 0, 0)[s] = (cells[t] >> s) & 1u ? 0 : IMPOSSIBLE;
        contmat[t].set[0][0] = iv(1000 * (t + 1), 1000 * (t + 1));
    }
    node_cluster_rec& r = clusmat[0];
    d.score(true);
    EXPECT_EQ(r.uni[0], 0u);
    EXPECT_EQ(r.san_low[0][0], IMPOSSIBLE);
    EXPECT_EQ(r.cont_hull[0], CONT_HULL_EMPTY);
    engine_in_search = 1;
    ands_in_use = 1;
    d.score(true);
    for (int w = 0; w < char_cells; ++w) {
        uint32_t uni = 0, inter = 0xffffffffu;
        for (int v = 0; v < nodz; ++v)
            if (v != ntax) {
                uni |= pem[v].set[3][w];
                inter &= pem[v].set[3][w];
            }
        EXPECT_EQ(r.uni[w], uni) << w;
        EXPECT_EQ(r.uni_saved[w], uni) << w;
        EXPECT_EQ(r.inter[w], inter) << w;
        EXPECT_EQ(r.inter_saved[w], inter) << w;
    }
    EXPECT_EQ(r.uni[0], 0xffffffffu);
    EXPECT_EQ(r.inter[0], 0xaaaaaaaau);  // every branch set holds state 1
    for (int s = 0; s < 2; ++s) {
        int32_t low = IMPOSSIBLE;
        for (int v = 0; v < nodz; ++v)
            if (v != ntax) low = std::min(low, d.row(v, 2, 0)[s]);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(r.san_low[0][s], low);
        EXPECT_EQ(r.san_low_saved[0][s], low);
    }
    // The terminals' values 1000, 2000 and 3000 span the hull.
    EXPECT_EQ(r.cont_hull[0], iv(1000, 3000));
    EXPECT_EQ(r.cont_hull_saved[0], iv(1000, 3000));
}

// ---- Down-pass along a path ------------------------------------------------------------------

class DownpassSingle : public ::testing::Test {};

// Only the unpacked blocks (no packed words), so that the path re-runs this file's pass alone.
TEST_F(DownpassSingle, ReRunsThePathUpToStop) {
    layout l;
    l.f32 = 1;
    l.ncont = 1;
    pass_data d(4, l);
    // (((0 1) 2) 3): node 6 over 0 and 1, node 5 over 6 and 2, the root 4.
    d.load(test::parse_tree("(((0 1) 2) 3)", {6, 5}));
    ASSERT_EQ(lef[6] + rig[6], 1);
    const uint32_t cells[4] = {0b001, 0b010, 0b100, 0b100};
    for (int t = 0; t < 4; ++t) {
        pem[t].set[0][type32shift] = cells[t];
        contmat[t].set[0][0] = iv(1000 * t, 1000 * t);
    }
    d.score(true);
    auto stale = [&](int v) {
        pem[v].set[0][type32shift] = 0xdead;
        pem[v].set[1][type32shift] = 0xbeef;
        contmat[v].set[0][0] = iv(7, 7);
        contmat[v].set[1][0] = iv(8, 8);
    };
    struct path_case {
        const char* what;
        int v, stop;
        std::vector<int> handled;
    };
    const path_case cases[] = {
        {"internal node alone", 6, 6, {6}},
        {"terminal and its parent", 1, 6, {6}},
        {"terminal to itself", 1, 1, {}},
        {"from a terminal up to the root's child", 0, 5, {6, 5}},
        {"internal node up to the root", 6, 4, {6, 5, 4}},
    };
    for (const path_case& c : cases) {
        d.score(true);
        for (int v = ntax; v < nodz; ++v) stale(v);
        downpass_single(c.v, c.stop);
        for (int v = ntax; v < nodz; ++v) {
            bool handled = std::find(c.handled.begin(), c.handled.end(), v) != c.handled.end();
            SCOPED_TRACE(testing::Message() << c.what << " node " << v);
            if (!handled) {
                EXPECT_EQ(pem[v].set[0][type32shift], 0xdeadu);
                EXPECT_EQ(pem[v].set[1][type32shift], 0xbeefu);
                EXPECT_EQ(contmat[v].set[1][0], iv(8, 8));
                continue;
            }
            EXPECT_EQ(pem[v].set[1][type32shift], 0u);
            EXPECT_EQ(contmat[v].set[1][0], 1u);
            uint32_t a = pem[lef[v]].set[0][type32shift], b = pem[rig[v]].set[0][type32shift];
            EXPECT_EQ(pem[v].set[0][type32shift], (a & b) ? (a & b) : (a | b));
            EXPECT_NE(contmat[v].set[0][0], iv(7, 7));
        }
    }
}

TEST_F(DownpassSingle, PositiveConstraintMatrix) {
    layout l;
    l.f32 = 1;
    pass_data d(3, l);
    d.load(test::parse_tree("((0 1) 2)"));
    // Word 0 of each row: group 0 holds taxa 0 and 1 (10) and not 2 (01); group 1 holds 0 and 2;
    // group 2 holds 0 and 2 and leaves taxon 1 floating (11). Fields beyond hold both bits.
    std::vector<uint32_t> rows(5 * 4, 0);
    std::vector<node_sets_rec> cp(5);
    for (int v = 0; v < 5; ++v)
        for (int k = 0; k < 4; ++k) cp[v].set[k] = &rows[static_cast<size_t>(v * 4 + k)];
    auto word = [](uint32_t g0, uint32_t g1, uint32_t g2) {
        return g0 | (g1 << 2) | (g2 << 4) | 0xffffffc0u;
    };
    rows[0 * 4] = word(2, 2, 2);
    rows[1 * 4] = word(2, 1, 3);
    rows[2 * 4] = word(1, 2, 2);
    std::vector<int32_t> steps(16, 0);
    cpempos = cp.data();
    cpossteps = steps.data();
    cncpos = 1;
    use_matconstraints = 1;
    downpass_single(4, 3);
    // Node 4 over 0 and 1: group 1 disjoint (10 and 01) takes both bits and one step.
    EXPECT_EQ(rows[4 * 4], word(2, 3, 2));
    EXPECT_EQ(rows[4 * 4 + 2], word(2, 3, 3));
    // The root over 4 and 2: group 0 disjoint (10 and 01); group 1 (11 and 10) gives 10.
    EXPECT_EQ(rows[3 * 4], word(3, 2, 2));
    EXPECT_EQ(rows[3 * 4 + 2], word(3, 3, 2));
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(steps[1], 1);
    EXPECT_EQ(steps[2], 0);
    for (int f = 3; f < 16; ++f) EXPECT_EQ(steps[static_cast<size_t>(f)], 0) << f;
}

TEST(BitsText, BitZeroFirstInTwoBuffers) {
    const char* a = bits_text_a(0x80000005u);
    const char* b = bits_text_b(0x2u);
    EXPECT_STREQ(a, "10100000000000000000000000000001");
    EXPECT_STREQ(b, "01000000000000000000000000000000");
}

}  // namespace

// ---- Real matrices, packed as a search packs them ---------------------------------------------

namespace {

// Most parsimonious reconstructions by dynamic programming over the whole tree (down costs,
// then the cost of everything outside each subtree): for each internal node and state the
// least length with the node in that state, for each non-root node and state that with a point
// of that state on the branch above it.
struct dp_result {
    int64_t best = 0;
    std::vector<std::vector<int64_t>> node, branch;
};

dp_result dp_reconstruction(const test::tree_vec& tree, int states,
                            const std::function<int64_t(int, int)>& leaf_cost,
                            const std::function<int64_t(int, int)>& cost, uint32_t root_allowed) {
    const int64_t inf = INT64_MAX / 8;
    const int nodes = hinod;
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodes));
    for (int v = 0; v < nodes; ++v)
        if (v != ntax) kids[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    std::vector<int> order{ntax};
    for (size_t i = 0; i < order.size(); ++i)
        for (int c : kids[static_cast<size_t>(order[i])]) order.push_back(c);
    const size_t n = static_cast<size_t>(states);
    std::vector<std::vector<int64_t>> down(static_cast<size_t>(nodes), std::vector<int64_t>(n));
    std::vector<std::vector<int64_t>> out = down, up = down;
    // through(c, s): the cheapest subtree of c below a point in state s.
    auto through = [&](int c, int s) {
        int64_t m = inf;
        for (int t = 0; t < states; ++t) m = std::min(m, cost(s, t) + down[c][t]);
        return m;
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        int v = *it;
        for (int s = 0; s < states; ++s) {
            if (v < ntax) {
                down[v][s] = leaf_cost(v, s);
                continue;
            }
            int64_t sum = 0;
            for (int c : kids[static_cast<size_t>(v)]) sum += through(c, s);
            down[v][s] = v == ntax && !((root_allowed >> s) & 1u) ? inf : std::min(sum, inf);
        }
    }
    dp_result r;
    r.best = *std::min_element(down[ntax].begin(), down[ntax].end());
    r.node.assign(static_cast<size_t>(nodes), std::vector<int64_t>(n, inf));
    r.branch = r.node;
    for (int s = 0; s < states; ++s) up[ntax][s] = (root_allowed >> s) & 1u ? 0 : inf;
    for (int v : order) {
        if (v != ntax) {
            for (int s = 0; s < states; ++s) {
                int64_t m = inf;
                for (int g = 0; g < states; ++g) m = std::min(m, out[v][g] + cost(g, s));
                up[v][s] = m;
            }
        }
        for (int c : kids[static_cast<size_t>(v)])
            for (int s = 0; s < states; ++s) {
                int64_t sum = up[v][s];
                for (int w : kids[static_cast<size_t>(v)])
                    if (w != c) sum += through(w, s);
                out[c][s] = std::min(sum, inf);
            }
        if (v >= ntax)
            for (int s = 0; s < states; ++s) r.node[v][s] = std::min(down[v][s] + up[v][s], inf);
        if (v != ntax)
            for (int x = 0; x < states; ++x) {
                int64_t m = inf;
                for (int g = 0; g < states; ++g) m = std::min(m, out[v][g] + cost(g, x));
                r.branch[v][x] = std::min(m + through(v, x), inf);
            }
    }
    return r;
}

class FinalPassPacked : public test::PackedScoreBase {
protected:
    void TearDown() override {
        save_packed_state(2);
        PackedScoreBase::TearDown();
    }
    // Random trees of a matrix of tests/oracle scored with their final passes: every field's
    // final and branch sets, and every Sankoff character's extra costs, as the reconstructions
    // give them.
    void check(const char* matrix, int count) {
        ASSERT_EQ(read_oracle(matrix), "");
        std::mt19937 rng(11);
        std::vector<test::tree_vec> trees;
        for (int i = 0; i < count; ++i) trees.push_back(random_tree(rng));
        ASSERT_EQ(pack_for_search(), "");
        for (test::tree_vec& t : trees) {
            t = packed(t);
            tree_score(t.data(), 3);
            check_fields(t);
            check_sankoff(t);
            check_path_rerun();
        }
    }
    // The path from a terminal's parent to the root, made stale and re-run, gets back the
    // down-pass sets and cost rows it had; the final sets along it are cleared.
    static void check_path_rerun() {
        const int32_t* tree = engine_tree;
        auto snapshot = [](int v) {
            std::vector<int64_t> s(pem[v].set[0], pem[v].set[0] + char_cells);
            if (v >= ntax) s.insert(s.end(), pem[v].set[2], pem[v].set[2] + char_cells);
            for (int k = 0; k < num_sankoff_chars; ++k)
                for (int j = 0; j < indcc[belowsan + k].states; ++j)
                    s.push_back(wkcostmat[v].row[0][k][j]);
            return s;
        };
        std::vector<std::vector<int64_t>> before;
        for (int v = 0; v < hinod; ++v) before.push_back(snapshot(v));
        std::vector<int> path;
        for (int v = tree[2]; v != ntax; v = tree[v]) path.push_back(v);
        path.push_back(ntax);
        for (int v : path) {
            std::fill(pem[v].set[0], pem[v].set[0] + char_cells, 0x5a5a5a5au);
            // Sankoff characters have no union words.
            std::fill(pem[v].set[2], pem[v].set[2] + san16shift, 0x5a5a5a5au);
        }
        downpass_single(2, ntax);
        for (int v = 0; v < hinod; ++v) ASSERT_EQ(snapshot(v), before[static_cast<size_t>(v)]) << v;
        for (int v : path)
            for (int w = 0; w < char_cells; ++w) ASSERT_EQ(pem[v].set[1][w], 0u) << v;
    }
    static void check_fields(const test::tree_vec& t) {
        auto unit = [](int a, int b) { return int64_t{a != b}; };
        for (int slot = 0; slot < belowsan; ++slot) {
            const int states = arfldsz[slot_class(slot)];
            auto leaf = [&](int v, int s) {
                return (packed_field(pem[v].set[0], slot) >> s) & 1u ? int64_t{0} : INT64_MAX / 8;
            };
            dp_result r = dp_reconstruction(t, states, leaf, unit, 0xffffffffu);
            for (int v = 0; v < hinod; ++v) {
                if (v == ntax) continue;
                if (v > ntax) {
                    ASSERT_EQ(packed_field(pem[v].set[1], slot), states_at(r.node[v], r.best))
                        << "slot " << slot << " node " << v;
                }
                ASSERT_EQ(packed_field(pem[v].set[3], slot), states_at(r.branch[v], r.best))
                    << "slot " << slot << " node " << v;
            }
        }
    }
    static void check_sankoff(const test::tree_vec& t) {
        for (int k = 0; k < ncsan32; ++k) {
            const int slot = belowsan + ncsan16 + ncsan16 % 2 + k, idx = ncsan16 + k;
            const indcc_rec& rec = indcc[slot];
            const int n = rec.states;
            auto cost = [&](int a, int b) { return int64_t{rec.costs[a * rec.cost_stride + b]}; };
            bool triangle = true;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    for (int m = 0; m < n; ++m)
                        if (cost(a, b) > cost(a, m) + cost(m, b)) triangle = false;
            auto leaf = [&](int v, int s) {
                int32_t c = wkcostmat[v].row[0][idx][s];
                return c >= IMPOSSIBLE ? INT64_MAX / 8 : int64_t{c};
            };
            const uint32_t word = san32shift + k;
            uint32_t root_allowed = rec.ancestral ? pem[0].set[0][word] : 0xffffffffu;
            dp_result r = dp_reconstruction(t, n, leaf, cost, root_allowed);
            for (int v = 0; v < hinod; ++v) {
                if (v == ntax) continue;
                SCOPED_TRACE(testing::Message() << "character " << k << " node " << v);
                if (v > ntax) {
                    ASSERT_EQ(pem[v].set[1][word], states_at(r.node[v], r.best));
                    for (int s = 0; s < n; ++s)
                        if (r.node[v][s] - r.best < IMPOSSIBLE) {
                            ASSERT_EQ(wkcostmat[v].row[1][idx][s], r.node[v][s] - r.best) << s;
                        }
                }
                // A point on a branch can only be as cheap as the reconstruction says when no
                // change is cheaper through a third state.
                if (!triangle) continue;
                ASSERT_EQ(pem[v].set[3][word], states_at(r.branch[v], r.best));
                for (int s = 0; s < n; ++s)
                    if (r.branch[v][s] - r.best < IMPOSSIBLE) {
                        ASSERT_EQ(wkcostmat[v].row[2][idx][s], r.branch[v][s] - r.best) << s;
                    }
            }
        }
    }
};

TEST_F(FinalPassPacked, NonadditiveFieldsOfEveryWidth) {
    check("asher_nonadditive", 2);
    EXPECT_GT(nc8, nc4);
}

TEST_F(FinalPassPacked, WideCells) { check("asher_wide_cells", 2); }

TEST_F(FinalPassPacked, StepMatrices) {
    check("oleary_sankoff", 3);
    EXPECT_GT(ncsan32, 0);
}

TEST_F(FinalPassPacked, AsymmetricCostsWithAncestralStates) {
    check("dikow_asymmetric", 3);
    EXPECT_GT(ncsan32, 0);
    EXPECT_EQ(have_asymmetric, 1);
}

}  // namespace
