// Incremental re-optimization. Plan: on the matrices of tests/oracle (nonadditive at three cell
// widths, additive, state trees, symmetric and asymmetric step matrices with restricted roots,
// continuous, continuous mixed with discrete), random packed trees are scored in full, then a
// random subtree is clipped and pasted back elsewhere as the swappers do, calling each variant
// as its callers would. After a clip every set, cost row and interval equals a plain
// field-by-field Fitch/Sankoff/interval pass over the remaining tree and over the clipped
// subtree rooted at its clipped node (with the clipped node's own branch set and the
// asymmetric characters' subtree as the routines leave them); after a paste everything equals
// the reference of the whole new tree and tree_score of it. With asymmetric costs, the
// re-rooting costs of the clipped subtree equal the costs of the subtree re-rooted on each of
// its branches. During a swap the node clusters' unions (and, with the intersection filter,
// intersections) cover every member's new branch set, their ranges cover every changed word,
// and the restore gives the whole-tree values back. Small hand cases: a paste whose stale
// preliminary sets equal the new ones, the clip that leaves terminal 0 alone, continuous paths.
#include "data/costs.h"
#include "engine/kernels.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "packed_score_support.h"
#include "search/node_clusters.h"
#include "search/working_tree.h"
#include <algorithm>
#include <functional>
#include <map>

using namespace zem;

namespace {

using test::tree_vec;

// Everything the passes write, for every node.
struct node_state {
    std::vector<uint32_t> set[5];
    std::vector<std::vector<int32_t>> row[4];
    std::vector<uint32_t> cont[3];
};
using state = std::vector<node_state>;

state snapshot() {
    state s(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v) {
        node_state& n = s[static_cast<size_t>(v)];
        for (int i = 0; i < 5; ++i)
            if (pem[v].set[i]) n.set[i].assign(pem[v].set[i], pem[v].set[i] + char_cells);
        for (int r = 0; r < 4 && num_sankoff_chars; ++r)
            if (wkcostmat[v].row[r])
                for (int k = 0; k < num_sankoff_chars; ++k) {
                    const int32_t* row = wkcostmat[v].row[r][k];
                    n.row[r].emplace_back(row, row + indcc[belowsan + k].states);
                }
        for (int i = 0; i < 3 && num_cont; ++i)
            if (contmat[v].set[i])
                n.cont[i].assign(contmat[v].set[i], contmat[v].set[i] + num_cont);
    }
    return s;
}

// ---- A plain reference: one field, one Sankoff character, one interval at a time ---------

struct field {
    int word, shift;
    uint32_t mask;
};

std::vector<field> fitch_fields() {
    std::vector<field> f;
    auto add = [&](int from, int to, int width) {
        uint32_t m = width == 32 ? 0xffffffffu : (1u << width) - 1;
        for (int w = from; w < to; ++w)
            for (int s = 0; s < 32; s += width) f.push_back({w, s, m});
    };
    add(0, nc2, 2);
    add(nc2, nc4, 4);
    add(nc4, nc8, 8);
    add(nc8, type32shift, 16);
    add(type32shift, san16shift, 32);
    return f;
}

uint32_t get_field(const std::vector<uint32_t>& row, const field& f) {
    return (row[static_cast<size_t>(f.word)] >> f.shift) & f.mask;
}
void put_field(std::vector<uint32_t>& row, const field& f, uint32_t v) {
    uint32_t& w = row[static_cast<size_t>(f.word)];
    w = (w & ~(f.mask << f.shift)) | (v << f.shift);
}

struct san {
    int idx, word, n;
    const indcc_rec* rec;
    int32_t c(int s, int t) const { return rec->costs[s * rec->cost_stride + t]; }
};

std::vector<san> sankoff_chars() {
    std::vector<san> v;
    for (int k = 0; k < ncsan32; ++k) {
        const indcc_rec& r = indcc[belowsan + ncsan16 + (ncsan16 & 1) + k];
        v.push_back({ncsan16 + k, san32shift + k, r.states, &r});
    }
    return v;
}

uint32_t lo(uint32_t v) { return v & 0xffffu; }
uint32_t hi(uint32_t v) { return v >> 16; }
uint32_t iv(uint32_t l, uint32_t h) { return l | (h << 16); }

// Sankoff down-pass of a node from two sides; returns the cost taken off.
int32_t san_down(const san& c, uint32_t sl, const std::vector<int32_t>& dl, uint32_t sr,
                 const std::vector<int32_t>& dr, uint32_t& set, std::vector<int32_t>& d) {
    uint32_t x = sl & sr;
    d.assign(static_cast<size_t>(c.n), 0);
    int32_t m = x ? 0 : 32700;
    for (int s = 0; s < c.n; ++s) {
        if ((x >> s) & 1u) continue;
        int32_t a = 32700, b = 32700;
        for (int t = 0; t < c.n; ++t) {
            a = std::min(a, c.c(s, t) + dl[static_cast<size_t>(t)]);
            b = std::min(b, c.c(s, t) + dr[static_cast<size_t>(t)]);
        }
        d[static_cast<size_t>(s)] = a + b;
        m = std::min(m, a + b);
    }
    for (int s = 0; s < c.n; ++s) {
        d[static_cast<size_t>(s)] -= m;
        if (d[static_cast<size_t>(s)] == 0) x |= 1u << s;
    }
    set = x;
    return m;
}

// Extra cost of each state below ancestor costs a, with the node's own costs seen through
// the per-state cost `below` (the node's costs for its final set, the look-down for its branch).
uint32_t san_extra(const san& c, const std::vector<int32_t>& a, const std::vector<int32_t>& below,
                   std::vector<int32_t>& out) {
    out.assign(static_cast<size_t>(c.n), 32700);
    uint32_t set = 0;
    for (int j = 0; j < c.n; ++j) {
        int32_t best = INT32_MAX;
        for (int u = 0; u < c.n; ++u) {
            int32_t w = 32700;
            for (int t = 0; t < c.n; ++t)
                w = std::min(w, c.c(u, t) + below[static_cast<size_t>(t)]);
            best = std::min(best, a[static_cast<size_t>(u)] + c.c(u, j) +
                                      below[static_cast<size_t>(j)] - w);
        }
        if (best < 32700) out[static_cast<size_t>(j)] = best;
        if (best == 0) set |= 1u << j;
    }
    return set;
}

std::vector<int32_t> look_down(const san& c, const std::vector<int32_t>& d) {
    std::vector<int32_t> l(static_cast<size_t>(c.n));
    for (int j = 0; j < c.n; ++j) {
        int32_t b = 32700;
        for (int t = 0; t < c.n; ++t) b = std::min(b, c.c(j, t) + d[static_cast<size_t>(t)]);
        l[static_cast<size_t>(j)] = b;
    }
    return l;
}

// Fills ref with the sets of the tree hanging from top (lef/rig as they stand), top taken as
// a root: its final set is its preliminary set and its branch set is not computed.
class reference {
public:
    explicit reference(state& out) : ref(out), fields(fitch_fields()), sans(sankoff_chars()) {}

    void score(int top) {
        down(top);
        node_state& r = at(top);
        if (top >= ntax) {
            r.set[1] = r.set[0];
            for (const san& c : sans)
                r.row[1][static_cast<size_t>(c.idx)] = r.row[0][static_cast<size_t>(c.idx)];
            if (num_cont) r.cont[1] = r.cont[0];
            below(top, lef[top]);
            below(top, rig[top]);
        }
    }

private:
    state& ref;
    std::vector<field> fields;
    std::vector<san> sans;

    node_state& at(int v) { return ref[static_cast<size_t>(v)]; }

    void down(int v) {
        node_state& n = at(v);
        for (int i = 0; i < 5; ++i) n.set[i].assign(static_cast<size_t>(char_cells), 0);
        n.set[0].assign(pem[v].set[0], pem[v].set[0] + char_cells);
        for (int r = 0; r < 4; ++r) n.row[r].assign(static_cast<size_t>(num_sankoff_chars), {});
        for (int i = 0; i < 3; ++i) n.cont[i].assign(static_cast<size_t>(num_cont), 0);
        for (int k = 0; k < num_sankoff_chars; ++k) {
            const int32_t* row = wkcostmat[v].row[0][k];
            n.row[0][static_cast<size_t>(k)].assign(row, row + indcc[belowsan + k].states);
        }
        for (int i = 0; i < num_cont; ++i) n.cont[0][static_cast<size_t>(i)] = contmat[v].set[0][i];
        if (v < ntax) return;
        const int l = lef[v], r = rig[v];
        down(l);
        down(r);
        node_state &a = at(l), &b = at(r);
        for (const field& f : fields) {
            uint32_t x = get_field(a.set[0], f), y = get_field(b.set[0], f), i = x & y;
            put_field(n.set[0], f, i ? i : x | y);
            put_field(n.set[2], f, i ? x | y : f.mask);
        }
        for (const san& c : sans) {
            uint32_t set;
            auto& d = n.row[0][static_cast<size_t>(c.idx)];
            san_down(c, a.set[0][static_cast<size_t>(c.word)], a.row[0][static_cast<size_t>(c.idx)],
                     b.set[0][static_cast<size_t>(c.word)], b.row[0][static_cast<size_t>(c.idx)],
                     set, d);
            if (v == ntax && c.rec->ancestral) {
                const uint32_t og = pem[0].set[0][c.word];
                set &= og;
                int32_t least = INT32_MAX;
                for (int s = 0; s < c.n; ++s)
                    if ((og >> s) & 1u)
                        least = std::min(least, d[static_cast<size_t>(s)]);
                    else
                        d[static_cast<size_t>(s)] = 32700;
                // An impossible state stays impossible.
                if (!set)
                    for (int s = 0; s < c.n; ++s)
                        if (((og >> s) & 1u) && (d[static_cast<size_t>(s)] -= least) == 0)
                            set |= 1u << s;
            }
            n.set[0][static_cast<size_t>(c.word)] = set;
        }
        for (int i = 0; i < num_cont; ++i) {
            uint32_t x = a.cont[0][static_cast<size_t>(i)], y = b.cont[0][static_cast<size_t>(i)];
            uint32_t p;
            if (lo(x) > hi(y))
                p = iv(hi(y), lo(x));
            else if (hi(x) < lo(y))
                p = iv(hi(x), lo(y));
            else
                p = iv(std::max(lo(x), lo(y)), std::min(hi(x), hi(y)));
            n.cont[0][static_cast<size_t>(i)] = p;
        }
    }

    void below(int anc, int v) {
        node_state &a = at(anc), &n = at(v);
        const bool internal = v >= ntax;
        for (const field& f : fields) {
            uint32_t p = get_field(n.set[0], f), af = get_field(a.set[1], f), fin;
            if (!(af & ~p))
                fin = af;
            else
                fin = internal ? p | (af & get_field(n.set[2], f)) : p;
            if (internal) put_field(n.set[1], f, fin);
            put_field(n.set[3], f, fin | af);
        }
        for (const san& c : sans) {
            const size_t k = static_cast<size_t>(c.idx), w = static_cast<size_t>(c.word);
            const auto& af = a.row[1][k];
            if (internal) n.set[1][w] = san_extra(c, af, n.row[0][k], n.row[1][k]);
            n.set[3][w] = san_extra(c, af, look_down(c, n.row[0][k]), n.row[2][k]);
        }
        for (int i = 0; i < num_cont; ++i) {
            const size_t k = static_cast<size_t>(i);
            uint32_t p = n.cont[0][k], af = a.cont[1][k], fin;
            if (lo(p) <= lo(af) && hi(af) <= hi(p))
                fin = af;
            else if (!internal) {
                if (hi(p) < lo(af))
                    fin = iv(hi(p), hi(p));
                else if (lo(p) > hi(af))
                    fin = iv(lo(p), lo(p));
                else
                    fin = iv(std::max(lo(p), lo(af)), std::min(hi(p), hi(af)));
            } else {
                uint32_t l = at(lef[v]).cont[0][k], r = at(rig[v]).cont[0][k];
                uint32_t loc = std::min(lo(l), lo(r)), hic = std::max(hi(l), hi(r));
                if (hic < lo(af))
                    fin = iv(hi(p), hic);
                else if (loc > hi(af))
                    fin = iv(loc, lo(p));
                else
                    fin = iv(std::min(hi(p), std::max(loc, lo(af))),
                             std::max(lo(p), std::min(hic, hi(af))));
            }
            if (internal) n.cont[1][k] = fin;
            n.cont[2][k] = iv(std::min(lo(fin), lo(af)), std::max(hi(fin), hi(af)));
        }
        if (internal) {
            below(v, lef[v]);
            below(v, rig[v]);
        }
    }
};

// The nodes of the tree hanging from top.
std::vector<int> nodes_below(int top) {
    std::vector<int> out{top};
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] >= ntax && !(out[i] == ntax && lef[ntax] == rig[ntax])) {
            out.push_back(lef[out[i]]);
            out.push_back(rig[out[i]]);
        }
    return out;
}

// The swappers' primitives on the engine's tree (clip_node, paste_node) are the working
// tree's own.

void fill_node_sizes(int v) {
    if (v < ntax) {
        tnodsize[v] = 1;
        return;
    }
    fill_node_sizes(lef[v]);
    fill_node_sizes(rig[v]);
    tnodsize[v] = tnodsize[lef[v]] + tnodsize[rig[v]];
}

class Reopt : public test::PackedScoreBase {
protected:
    void TearDown() override {
        engine_in_search = 0;
        ands_in_use = 0;
        replaying_saved_moves = 0;
        PackedScoreBase::TearDown();
    }

    void load(const char* name) {
        ASSERT_EQ(read_oracle(name), "");
        pack_read();
    }
    // A random matrix made by the commands given instead of a file.
    void load_made(const std::string& commands) {
        bool ok = false;
        test::run_commands(commands, &ok);
        ASSERT_TRUE(ok && datonlytag);
        pack_read();
    }
    void pack_read() {
        set_weights(test::weighting::equal);
        ASSERT_EQ(pack_for_search(), "");
        fields = fitch_fields();
        sans = sankoff_chars();
    }

    // A random packed tree, scored in full (the working form and the clusters with it).
    void start_tree(std::mt19937& rng) {
        tree = packed(random_tree(rng));
        tree_score(tree.data(), 3);
        if (engine_in_search) {
            fill_node_sizes(ntax);
            tree_score(tree.data(), 3);
        }
    }

    // Compares the sets of the nodes listed with the reference; clipped_top is the clipped
    // node, whose branch values the routines set their own way (checked apart).
    void compare(const std::vector<int>& nodes, const state& ref, const state& before,
                 int clipped_top, const std::string& what) {
        const state now = snapshot();
        int bad = 0;
        auto report = [&](int v, const std::string& item) {
            if (++bad <= 5) ADD_FAILURE() << what << ": node " << v << " " << item;
        };
        std::vector<bool> in_clip(static_cast<size_t>(hinod), false);
        if (clipped_top >= 0)
            for (int v : nodes_below(clipped_top)) in_clip[static_cast<size_t>(v)] = true;
        for (int v : nodes) {
            const node_state &n = now[static_cast<size_t>(v)], &r = ref[static_cast<size_t>(v)],
                             &b = before[static_cast<size_t>(v)];
            const bool internal = v >= ntax, top = v == ntax || v == clipped_top;
            for (const field& f : fields) {
                std::string at =
                    "word " + std::to_string(f.word) + " shift " + std::to_string(f.shift);
                if (get_field(n.set[0], f) != get_field(r.set[0], f)) report(v, "P " + at);
                if (internal && get_field(n.set[2], f) != get_field(r.set[2], f))
                    report(v, "U " + at);
                if (internal && get_field(n.set[1], f) != get_field(r.set[1], f))
                    report(v, "F " + at);
                if (!top && get_field(n.set[3], f) != get_field(r.set[3], f)) report(v, "B " + at);
            }
            for (const san& c : sans) {
                const size_t k = static_cast<size_t>(c.idx), w = static_cast<size_t>(c.word);
                const std::string at = "Sankoff " + std::to_string(c.idx);
                if (n.set[0][w] != r.set[0][w] || n.row[0][k] != r.row[0][k]) report(v, "D " + at);
                // Asymmetric characters keep the clipped subtree's final values.
                const node_state& want =
                    c.rec->asymmetric && in_clip[static_cast<size_t>(v)] ? b : r;
                if (internal && (n.set[1][w] != want.set[1][w] || n.row[1][k] != want.row[1][k]))
                    report(v, "X " + at);
                if (!top && (n.set[3][w] != want.set[3][w] || n.row[2][k] != want.row[2][k]))
                    report(v, "Y " + at);
            }
            for (int i = 0; i < num_cont; ++i) {
                const size_t k = static_cast<size_t>(i);
                const std::string at = "interval " + std::to_string(i);
                if (n.cont[0][k] != r.cont[0][k]) report(v, "P " + at);
                if (internal && n.cont[1][k] != r.cont[1][k]) report(v, "F " + at);
                if (!top && n.cont[2][k] != r.cont[2][k]) report(v, "B " + at);
            }
        }
        EXPECT_EQ(bad, 0) << what;
    }

    // The clipped node's own branch values after the clip.
    void check_clipped_branch(int b, const state& before) {
        const bool in_search = engine_in_search != 0;
        const node_state& was = before[static_cast<size_t>(b)];
        for (const field& f : fields) {
            const bool packed_word = f.word < nc8;
            uint32_t want = (packed_word && b >= ntax) || (b < ntax && !in_search)
                                ? get_field(was.set[3], f)
                                : get_field(was.set[0], f);
            EXPECT_EQ(
                get_field(std::vector<uint32_t>(pem[b].set[3], pem[b].set[3] + char_cells), f),
                want)
                << "clipped " << b << " word " << f.word;
        }
        for (const san& c : sans) {
            const uint32_t want =
                in_search ? pem[b].set[0][c.word] : was.set[3][static_cast<size_t>(c.word)];
            EXPECT_EQ(pem[b].set[3][c.word], want) << "clipped " << b;
        }
        for (int i = 0; i < num_cont; ++i) {
            const bool own = b >= ntax || in_search;
            EXPECT_EQ(contmat[b].set[2][i],
                      own ? contmat[b].set[0][i] : was.cont[2][static_cast<size_t>(i)]);
        }
    }

    // Clips x, calls the routine as the swappers do after a clip, checks both pieces; returns
    // the former sister.
    int clip_and_check(int x, void (*after_clip)(int, int)) {
        const state before = snapshot();
        const int s = sis[x];
        clip_node(x);
        after_clip(s, x);
        state ref(static_cast<size_t>(hinod));
        reference r(ref);
        if (lef[ntax] == rig[ntax]) {
            // Only terminal 0 is left: its branch set is its own set.
            for (const field& f : fields)
                EXPECT_EQ(
                    get_field(std::vector<uint32_t>(pem[0].set[3], pem[0].set[3] + char_cells), f),
                    get_field(before[0].set[0], f));
        } else {
            r.score(ntax);
            compare(nodes_below(ntax), ref, before, -1, "remaining tree");
        }
        r.score(x);
        compare(nodes_below(x), ref, before, x, "clipped subtree");
        check_clipped_branch(x, before);
        return s;
    }

    // Pastes x on the branch above target, calls the routine, checks against the reference and
    // tree_score of the new tree.
    void paste_and_check(int x, int target, int variant) {
        paste_node(x, target);
        switch (variant % 4) {
        case 0:
            reopt_path(x);
            break;
        case 1:
            reopt_path_nocl(target);
            break;
        case 2:
            reopt_path_paste(x, -1);
            break;
        default:
            reopt_path_paste_nocl(target, -1);
            break;
        }
        state ref(static_cast<size_t>(hinod));
        reference r(ref);
        r.score(ntax);
        const state before = snapshot();
        compare(nodes_below(ntax), ref, before, -1,
                "after paste, variant " + std::to_string(variant));
        if (engine_in_search) return;  // a full score would rebuild the clusters
        tree_vec copy(engine_tree, engine_tree + nodz);
        tree_score(copy.data(), 3);
        compare(nodes_below(ntax), before, before, -1, "tree_score after paste");
        tree = copy;
        engine_tree = tree.data();
    }

    // Random clips and pastes on random trees.
    void swap_rounds(unsigned seed, int trees, int moves) {
        std::mt19937 rng(seed);
        for (int i = 0; i < trees; ++i) {
            start_tree(rng);
            for (int m = 0; m < moves; ++m) {
                SCOPED_TRACE("tree " + std::to_string(i) + " move " + std::to_string(m));
                int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - 1));
                if (x == ntax) x = sis[0];
                const int sister = clip_and_check(x, reopt_path_paste);
                std::vector<int> targets;
                for (int v : nodes_below(ntax))
                    if (v != ntax && v != 0) targets.push_back(v);
                int t = targets.empty() ? 0 : targets[rng() % targets.size()];
                // Back at the former place the carried node's stale sets are the right ones:
                // they must be recomputed all the same.
                if (m % 3 == 0 && !targets.empty()) t = sister;
                paste_and_check(x, t, m);
                if (engine_in_search) restore_cluster_sets();
            }
        }
    }

    tree_vec tree;
    std::vector<field> fields;
    std::vector<san> sans;
};

// ---- Clip and paste against the reference, every kind of block --------------------------

// Every kernel level the processor runs walks the packed words its own way: the level chosen
// at start-up on every matrix, the others on two (8-bit cells, and 2- and 4-bit blocks whose
// word counts leave partial groups).
TEST_F(Reopt, PackedBlocksFollowClipsAndPastes) {
    const int start_level = kernel_level;
    for (int level = 0; level < KL_NUM; ++level) {
        if (!set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        for (const char* name : {"asher_nonadditive", "asher_wide_cells", "asher_additive",
                                 "dikow_cstree", "zilla_nonadditive"}) {
            if (level != start_level && std::string(name) != "asher_wide_cells" &&
                std::string(name) != "asher_additive")
                continue;
            SCOPED_TRACE(name);
            load(name);
            EXPECT_GT(nc8, 0);
            swap_rounds(11, name[0] == 'z' ? 1 : 3, name[0] == 'z' ? 6 : 10);
            release_packing();
        }
    }
    set_kernel_level(start_level);
}

// A block of more words than one walk of all its groups takes (128 words: 8 groups at 512
// bits, 16 at 256) is walked in parts; in and out of a swap, at every level.
TEST_F(Reopt, LongBlocksAreWalkedInParts) {
    const int start_level = kernel_level;
    for (int level = 0; level < KL_NUM; ++level) {
        if (!set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        load_made("rseed 3; xread / 1200 12 4;");
        ASSERT_GT(nc4 - nc2, 128);
        for (int in_search = 0; in_search < 2; ++in_search) {
            engine_in_search = in_search;
            swap_rounds(59, 1, 6);
        }
        engine_in_search = 0;
        release_packing();
    }
    set_kernel_level(start_level);
}

TEST_F(Reopt, SankoffCharactersFollowClipsAndPastes) {
    for (const char* name : {"oleary_sankoff", "dikow_asymmetric"}) {
        SCOPED_TRACE(name);
        load(name);
        ASSERT_GT(num_sankoff_chars, 0);
        swap_rounds(23, 3, 10);
        release_packing();
    }
}

TEST_F(Reopt, ContinuousCharactersFollowClipsAndPastes) {
    for (const char* name : {"continuous", "mixed_continuous"}) {
        SCOPED_TRACE(name);
        load(name);
        ASSERT_GT(num_cont, 0);
        swap_rounds(37, 3, 10);
        release_packing();
    }
}

TEST_F(Reopt, DuringASwapTheClippedNodeTakesItsOwnSets) {
    for (const char* name :
         {"asher_wide_cells", "oleary_sankoff", "dikow_asymmetric", "mixed_continuous"}) {
        SCOPED_TRACE(name);
        load(name);
        engine_in_search = 1;
        swap_rounds(41, 2, 8);
        engine_in_search = 0;
        release_packing();
    }
    // The other kernel levels, with the node clusters' unions of their group walks.
    const int start_level = kernel_level;
    for (int level = 0; level < KL_NUM; ++level) {
        if (level == start_level || !set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        load("asher_wide_cells");
        engine_in_search = 1;
        swap_rounds(41, 2, 8);
        engine_in_search = 0;
        release_packing();
    }
    set_kernel_level(start_level);
}

// A clip put back where it was from the record of its walk: every set of every node is what
// it was before the clip (and what a walk of the put-back leaves), at every kernel level, in
// and out of a swap; any later walk makes the record stale.
TEST_F(Reopt, ARecordedClipGoesBackAsItWas) {
    // The rows of every node in the tree in node order (the root has no branch set).
    auto sets = [] {
        std::vector<uint32_t> all;
        std::vector<int> nodes = nodes_below(ntax);
        std::sort(nodes.begin(), nodes.end());
        for (int v : nodes)
            for (int k = 0; k < 4; ++k)
                if (pem[v].set[k])
                    all.insert(all.end(), pem[v].set[k], pem[v].set[k] + char_cells);
        return all;
    };
    const int start_level = kernel_level;
    for (int level = 0; level < KL_NUM; ++level) {
        if (!set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        for (const char* name : {"asher_wide_cells", "asher_additive", "zilla_nonadditive"}) {
            SCOPED_TRACE(name);
            load(name);
            ASSERT_FALSE(have_unpacked);
            std::mt19937 rng(53);
            for (int in_search = 0; in_search < 2; ++in_search) {
                engine_in_search = in_search;
                start_tree(rng);
                for (int m = 0; m < 12; ++m) {
                    SCOPED_TRACE("move " + std::to_string(m));
                    int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - 1));
                    if (x == ntax) x = sis[0];
                    const std::vector<uint32_t> before = sets();
                    const int s = sis[x];
                    clip_node(x);
                    reopt_undo_arm();
                    reopt_path_paste(s, x);
                    ASSERT_TRUE(reopt_undo_ready(s, x));
                    EXPECT_FALSE(reopt_undo_ready(x, s));
                    paste_node(x, s);
                    reopt_undo_restore();
                    EXPECT_FALSE(reopt_undo_ready(s, x));  // played once
                    const std::vector<uint32_t> restored = sets();
                    EXPECT_TRUE(restored == before);
                    reopt_path_paste_nocl(s, -1);
                    EXPECT_TRUE(sets() == restored);
                    if (in_search) restore_cluster_sets();
                }
                // A walk after the clip's makes its record stale; an unarmed clip keeps none.
                const int x = sis[0] == 1 ? 2 : 1, s = sis[x];
                clip_node(x);
                reopt_undo_arm();
                reopt_path_paste(s, x);
                reopt_path_nocl(s);
                EXPECT_FALSE(reopt_undo_ready(s, x));
                reopt_path_paste(s, x);
                EXPECT_FALSE(reopt_undo_ready(s, x));
                paste_node(x, s);
                reopt_path_paste_nocl(s, -1);
                if (in_search) restore_cluster_sets();
            }
            engine_in_search = 0;
            release_packing();
        }
    }
    set_kernel_level(start_level);
}

// ---- Asymmetric costs: re-rooting the clipped subtree ---------------------------------------

// The subtree of the clipped node b seen as an unrooted tree (b itself left out, its two
// children joined): the node next to v towards b's place.
int toward_top(int b, int v) { return engine_tree[v] == b ? sis[v] : engine_tree[v]; }

// Down-pass costs of the part of the subtree hanging from v when reached from `from`; adds
// the costs counted on the way to `cost`.
void hanging(const san& c, int b, int v, int from, uint32_t& set, std::vector<int32_t>& d,
             int64_t& cost) {
    if (v < ntax) {
        set = pem[v].set[0][c.word];
        const int32_t* row = wkcostmat[v].row[0][c.idx];
        d.assign(row, row + c.n);
        return;
    }
    int n[3] = {lef[v], rig[v], toward_top(b, v)}, k = 0, side[2];
    for (int u : n)
        if (u != from) side[k++] = u;
    uint32_t s1, s2;
    std::vector<int32_t> d1, d2;
    hanging(c, b, side[0], v, s1, d1, cost);
    hanging(c, b, side[1], v, s2, d2, cost);
    cost += san_down(c, s1, d1, s2, d2, set, d);
}

TEST_F(Reopt, AsymmetricCostsGiveTheCostOfEveryRerooting) {
    load("dikow_asymmetric");
    ASSERT_TRUE(have_asymmetric);
    engine_in_search = 1;
    std::mt19937 rng(5);
    int checked = 0;
    for (int round = 0; round < 12; ++round) {
        start_tree(rng);
        int b = ntax + 1 + static_cast<int>(rng() % static_cast<unsigned>(ntax - 2));
        if (tnodsize[b] < 3) continue;
        SCOPED_TRACE("clip " + std::to_string(b));
        const int s = sis[b];
        clip_node(b);
        reopt_path_paste(s, b);
        std::vector<int> sub = nodes_below(b);
        int64_t whole = 0;
        for (size_t i = 1; i < sub.size(); ++i) {
            const int y = sub[i], up = toward_top(b, y);
            int64_t total = 0;
            for (const san& c : sans) {
                uint32_t s1, s2, root_set;
                std::vector<int32_t> d1, d2, root;
                int64_t cost = 0;
                hanging(c, b, y, up, s1, d1, cost);
                hanging(c, b, up, y, s2, d2, cost);
                cost += san_down(c, s1, d1, s2, d2, root_set, root);
                total += c.rec->weight * cost;
                EXPECT_EQ(pem[y].set[4][c.word], root_set) << "node " << y;
                const int32_t* z = wkcostmat[y].row[3][c.idx];
                EXPECT_EQ(std::vector<int32_t>(z, z + c.n), root) << "node " << y;
            }
            if (y == lef[b]) whole = total;
            EXPECT_EQ(lookup_cost[y], total) << "node " << y;
            EXPECT_DOUBLE_EQ(root_change_cost[y], static_cast<double>(total - lookdn_cost[b]));
            ++checked;
        }
        EXPECT_EQ(lookdn_cost[b], whole);
        // Each cluster holds the cheapest re-rooting among its members.
        std::map<int, double> least;
        for (size_t i = 1; i < sub.size(); ++i) {
            const int y = sub[i];
            auto it = least.find(isinclu[y]);
            if (it == least.end() || root_change_cost[y] < it->second)
                least[isinclu[y]] = root_change_cost[y];
        }
        for (int k = 0; k < maxclustnum; ++k) {
            auto it = least.find(k);
            EXPECT_DOUBLE_EQ(cluster_root_change_cost[k], it == least.end() ? 1e10 : it->second);
        }
        // Inside a saved-moves hook the re-rooting costs are left alone.
        paste_node(b, s);
        reopt_path_paste(b, -1);
        std::fill(lookup_cost, lookup_cost + hinod, -7);
        replaying_saved_moves = 1;
        clip_node(b);
        reopt_path_paste(s, b);
        replaying_saved_moves = 0;
        for (int y : sub) EXPECT_EQ(lookup_cost[y], -7);
        paste_node(b, s);
        reopt_path_paste(b, -1);
        restore_cluster_sets();
    }
    EXPECT_GT(checked, 20);
}

// ---- Node clusters during a swap --------------------------------------------------------

// Every member's branch set lies within its cluster's union (and holds its intersection);
// every word where a working copy left its saved copy lies within the recorded range.
void check_clusters(bool inters) {
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        const node_cluster_rec& c = clusmat[isinclu[v]];
        for (int w = 0; w < char_cells; ++w) {
            const uint32_t bs = pem[v].set[3][w];
            EXPECT_EQ(bs & ~c.uni[w], 0u) << "node " << v << " word " << w;
            if (inters) {
                EXPECT_EQ(c.inter[w] & ~bs, 0u) << "node " << v << " word " << w;
            }
        }
        for (int k = 0; k < num_sankoff_chars; ++k)
            for (int j = 0; j < indcc[belowsan + k].states; ++j)
                EXPECT_LE(c.san_low[k][j], wkcostmat[v].row[2][k][j]);
        for (int i = 0; i < num_cont; ++i) {
            const uint32_t b = contmat[v].set[2][i], h = c.cont_hull[i];
            if (lo(b) < lo(h) || hi(b) > hi(h)) {
                EXPECT_EQ(c.changed, 1) << "node " << v;
            }
        }
    }
    for (int k = 0; k < numclusters; ++k) {
        const node_cluster_rec& c = clusmat[k];
        for (int w = 0; w < char_cells; ++w) {
            if (c.uni[w] != c.uni_saved[w]) {
                EXPECT_EQ(c.changed, 1);
                EXPECT_TRUE(c.uni_from <= w && w <= c.uni_to) << "cluster " << k << " word " << w;
            }
            if (inters && c.inter[w] != c.inter_saved[w]) {
                EXPECT_EQ(c.changed, 1);
                EXPECT_TRUE(c.inter_from <= w && w <= c.inter_to) << "cluster " << k;
            }
        }
    }
}

void check_restored(bool inters) {
    for (int k = 0; k < numclusters; ++k) {
        const node_cluster_rec& c = clusmat[k];
        EXPECT_EQ(c.changed, 0);
        for (int w = 0; w < char_cells; ++w) {
            EXPECT_EQ(c.uni[w], c.uni_saved[w]) << "cluster " << k << " word " << w;
            if (inters) {
                EXPECT_EQ(c.inter[w], c.inter_saved[w]) << "cluster " << k;
            }
        }
    }
}

TEST_F(Reopt, ClusterUnionsCoverEveryNewBranchSet) {
    for (const char* name : {"asher_wide_cells", "oleary_sankoff", "mixed_continuous"}) {
        SCOPED_TRACE(name);
        load(name);
        engine_in_search = 1;
        std::mt19937 rng(3);
        for (int round = 0; round < 6; ++round) {
            start_tree(rng);
            check_restored(false);
            int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - 1));
            if (x == ntax) continue;
            const int s = sis[x];
            clip_node(x);
            reopt_path_paste(s, x);
            check_clusters(false);
            paste_node(x, s);
            reopt_path_paste(x, -1);
            check_clusters(false);
            restore_cluster_sets();
            check_restored(false);
        }
        engine_in_search = 0;
        release_packing();
    }
}

TEST_F(Reopt, OutsideASwapNoClusterIsTouched) {
    load("asher_nonadditive");
    std::mt19937 rng(8);
    start_tree(rng);
    std::vector<uint32_t> uni(clusmat[0].uni, clusmat[0].uni + char_cells);
    for (int k = 0; k < maxclustnum; ++k) clusmat[k].changed = 0;
    // With the flag clear reopt_path and reopt_path_nocl leave the same sets.
    const int x = lef[lef[ntax]] == 0 ? rig[ntax] : lef[ntax];
    const int y = x >= ntax ? lef[x] : x;
    const int s = sis[y];
    clip_node(y);
    reopt_path_paste(s, y);
    paste_node(y, s);
    reopt_path(y);
    const state a = snapshot();
    clip_node(y);
    reopt_path_paste_nocl(s, y);
    paste_node(y, s);
    reopt_path_nocl(y);
    const state b = snapshot();
    for (int v = 0; v < hinod; ++v)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[static_cast<size_t>(v)].set[i], b[static_cast<size_t>(v)].set[i]);
    for (int k = 0; k < maxclustnum; ++k) EXPECT_EQ(clusmat[k].changed, 0);
    EXPECT_EQ(std::vector<uint32_t>(clusmat[0].uni, clusmat[0].uni + char_cells), uni);
}

class ReoptIntersections : public Reopt {
protected:
    void load_with_intersections(const char* name) {
        ASSERT_EQ(read_oracle(name), "");
        set_weights(test::weighting::equal);
        user_wants_ands = 1;
        ASSERT_EQ(pack_for_search(), "");
        ands_in_use = 1;
        fields = fitch_fields();
        engine_in_search = 1;
    }
};

TEST_F(ReoptIntersections, UnionsAndIntersectionsFollowEveryClip) {
    for (const char* name : {"asher_wide_cells", "zilla_nonadditive"}) {
        SCOPED_TRACE(name);
        load_with_intersections(name);
        std::mt19937 rng(19);
        for (int round = 0; round < 8; ++round) {
            start_tree(rng);
            check_restored(true);
            int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - 1));
            if (x == ntax) continue;
            const state before = snapshot();
            uint32_t* own_mask = clusmat[isinclu[x]].miss_mask;
            const int s = sis[x];
            clip_node(x);
            reopt_path_clusters(s, x);
            EXPECT_EQ(clusmat[isinclu[x]].miss_mask, own_mask);
            // The sets are those of reopt_path_paste.
            state ref(static_cast<size_t>(hinod));
            reference r(ref);
            if (lef[ntax] != rig[ntax]) {
                r.score(ntax);
                compare(nodes_below(ntax), ref, before, -1, "remaining tree");
            }
            r.score(x);
            compare(nodes_below(x), ref, before, x, "clipped subtree");
            check_clusters(true);
            paste_node(x, s);
            reopt_path_clusters(x, -1);
            check_clusters(true);
            restore_cluster_sets();
            check_restored(true);
        }
        engine_in_search = 0;
        ands_in_use = 0;
        user_wants_ands = 0;
        release_packing();
    }
}

// The cluster records after every clip and paste: unions, intersections, their ranges and
// exactness flags (which depend on the order the walk meets the members in), and every set.
std::vector<uint32_t> cluster_records() {
    std::vector<uint32_t> r;
    const auto cells = static_cast<size_t>(char_cells);
    for (int k = 0; k < numclusters; ++k) {
        const node_cluster_rec& c = clusmat[k];
        r.insert(r.end(), c.uni, c.uni + cells);
        r.insert(r.end(), c.inter, c.inter + cells);
        r.insert(r.end(), c.uni_tight, c.uni_tight + cells);
        r.insert(r.end(), c.inter_tight, c.inter_tight + cells);
        for (int32_t v : {c.uni_from, c.uni_to, c.inter_from, c.inter_to, c.changed})
            r.push_back(static_cast<uint32_t>(v));
    }
    for (int v = 0; v < hinod; ++v)
        for (int i = 0; i < 4; ++i)
            if (pem[v].set[i]) r.insert(r.end(), pem[v].set[i], pem[v].set[i] + cells);
    return r;
}

// Every kernel level leaves the same records as the portable word-by-word walk.
TEST_F(ReoptIntersections, EveryLevelKeepsTheSameClusterRecords) {
    const int start_level = kernel_level;
    for (const char* name : {"asher_wide_cells", "zilla_nonadditive", "asher_additive"}) {
        SCOPED_TRACE(name);
        std::vector<std::vector<uint32_t>> want;
        for (int level = 0; level < KL_NUM; ++level) {
            if (!set_kernel_level(level)) continue;
            SCOPED_TRACE(kernel_level_names[level]);
            load_with_intersections(name);
            std::mt19937 rng(23);
            std::vector<std::vector<uint32_t>> got;
            for (int round = 0; round < 6; ++round) {
                start_tree(rng);
                got.push_back(cluster_records());
                for (int m = 0; m < 4; ++m) {
                    int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(hinod - 1));
                    if (x == ntax) x = sis[0];
                    const int s = sis[x];
                    clip_node(x);
                    reopt_path_clusters(s, x);
                    got.push_back(cluster_records());
                    std::vector<int> targets;
                    for (int v : nodes_below(ntax))
                        if (v != ntax && v != 0) targets.push_back(v);
                    const int t = targets.empty() || m == 0 ? s : targets[rng() % targets.size()];
                    paste_node(x, t);
                    reopt_path_clusters(x, -1);
                    got.push_back(cluster_records());
                    restore_cluster_sets();
                }
            }
            if (level == KL_PORTABLE)
                want = got;
            else
                EXPECT_TRUE(got == want);
            engine_in_search = 0;
            ands_in_use = 0;
            user_wants_ands = 0;
            release_packing();
        }
    }
    set_kernel_level(start_level);
}

// A clipped terminal's own set goes into its cluster: the union grows and the intersection
// shrinks in the same word, and both uniformity flags of the word are cleared.
TEST_F(ReoptIntersections, ClippedTerminalUpdatesBothRangesAndFlags) {
    load_with_intersections("asher_nonadditive");
    std::mt19937 rng(2);
    start_tree(rng);
    int x = -1;
    for (int t = 1; t < ntax && x < 0; ++t) {
        const uint32_t w = pem[t].set[0][0];
        if (pass_words::nonempty_fields<2>(w & ~(w >> 1) & 0x55555555u) && engine_tree[t] != ntax)
            x = t;  // some field of word 0 holds one state only
    }
    ASSERT_GE(x, 0);
    const uint32_t s_set = pem[x].set[0][0];
    const uint32_t low = s_set & (~s_set + 1);
    const uint32_t single = s_set & ~(s_set >> 1) & 0x55555555u & ~(s_set << 1);
    const uint32_t extra = (single ? (single & (~single + 1)) : 0) << 1;  // a state outside S
    node_cluster_rec& c = clusmat[isinclu[x]];
    c.uni[0] = (s_set & ~low) | extra;
    c.inter[0] = (s_set & ~low) | extra;
    c.uni_tight[0] = c.inter_tight[0] = 1;
    c.changed = 0;
    c.uni_from = c.inter_from = CLUSTER_NO_RANGE;
    c.uni_to = c.inter_to = 0;
    const int s = sis[x];
    clip_node(x);
    reopt_path_clusters(s, x);
    // Other members walked in the same call may widen and narrow the words further.
    EXPECT_EQ((s_set | extra) & ~c.uni[0], 0u);
    EXPECT_EQ(c.inter[0] & ~(s_set & ~low), 0u);
    EXPECT_EQ(c.uni_from, 0);
    EXPECT_EQ(c.inter_from, 0);
    EXPECT_EQ(c.changed, 1);
    EXPECT_EQ(c.uni_tight[0], 0);
    EXPECT_EQ(c.inter_tight[0], 0);
    EXPECT_EQ(pem[x].set[3][0], s_set);
    engine_in_search = 0;
    ands_in_use = 0;
    user_wants_ands = 0;
}

}  // namespace
