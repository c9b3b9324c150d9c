// The critical-cell searches' lanes: one character's down pass and final pass for up to 64
// combinations of cells at once (see dcomp_lanes.h). Only the nodes above a terminal that takes
// a cell in some lane are worked out lane by lane; every other node keeps the set of the
// character's own down pass, worked out once per tree.
#include "dcomp/dcomp_lanes.h"
#include "data/data.h"
#include "links/links.h"
#include "trees/tree_repr.h"
#include "weights/binary_matrix.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>

namespace zem {

// Per-lane step counters, one bit plane per word.
struct lane_counter {
    uint64_t plane[32] = {};
    void add(uint64_t lanes) {
        for (int i = 0; lanes && i < 32; ++i) {
            const uint64_t carry = plane[i] & lanes;
            plane[i] ^= lanes;
            lanes = carry;
        }
    }
    // out[j] = base + the count of lane j, for the lanes asked for.
    void put(uint32_t* out, uint32_t base, uint64_t lanes) const {
        int top = 32;
        while (top > 0 && !plane[top - 1]) --top;
        for (; lanes; lanes &= lanes - 1) {
            const int j = std::countr_zero(lanes);
            uint32_t v = 0;
            for (int i = 0; i < top; ++i) v |= static_cast<uint32_t>((plane[i] >> j) & 1u) << i;
            out[j] = base + v;
        }
    }
};

namespace {

constexpr uint64_t all_lanes = ~0ull;

uint64_t spread(bool on) { return on ? all_lanes : 0; }

// The states the final pass looks at: those below the character's state count, never more than a
// cell holds (as the passes themselves count them).
int states_looked_at(const char_code_rec& cc) {
    int ns = static_cast<int>(cc.num_states);
    ns = std::min(ns, 8 * celldim);
    ns = std::min(ns, maxstate);
    return std::max(ns, 0);
}

}  // namespace

void build_lane_tree(lane_tree& form, const int32_t* tree) {
    const size_t n = static_cast<size_t>(nodz) + 1;
    std::vector<int32_t> first(n, -1), next(n, -1), last(n, -1);
    build_child_lists(tree, first.data(), next.data(), last.data(), nullptr);
    form.tree = tree;
    form.served = form.small = true;
    form.kids.assign(3 * n, -1);
    form.wide_at.assign(n, -1);
    form.wide.clear();
    form.order.clear();
    // Breadth-first from the root, then read backwards: children before parents.
    form.order.push_back(nt);
    for (size_t i = 0; i < form.order.size(); ++i) {
        const int v = form.order[i];
        int k = 0;
        for (int d = first[static_cast<size_t>(v)]; d >= 0; d = next[static_cast<size_t>(d)]) {
            if (k < 3) form.kids[3 * static_cast<size_t>(v) + static_cast<size_t>(k)] = d;
            ++k;
            if (d >= nt) form.order.push_back(d);
        }
        if (k < 2) form.served = false;
        if (k > 3) {
            form.small = false;
            form.wide_at[static_cast<size_t>(v)] = static_cast<int32_t>(form.wide.size());
            form.wide.push_back(k);
            for (int d = first[static_cast<size_t>(v)]; d >= 0; d = next[static_cast<size_t>(d)])
                form.wide.push_back(d);
        }
    }
    std::reverse(form.order.begin(), form.order.end());
}

bool lanes_serve(int c) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active || !cc.weight || cc.type == 16 || cc.continuous || cc.additive || cc.sankoff)
        return false;
    if (cc.fit_flags[fit_flag_uninformative]) return false;
    if (dovodu || doautowt) return false;
    if (inappnucs && isinnuc && isinnuc[c] >= 0) return false;
    return states_looked_at(cc) > 0;
}

lane_fitch::lane_fitch(int receiver, int giver, const std::vector<const lane_tree*>& forms)
    : forms_(forms), trees_(forms.size()) {
    const char_code_rec& cc = charcodes[receiver];
    two_state_ = cc.two_state != 0;
    const uint32_t looked_at = [&] {
        const int ns = states_looked_at(cc);
        return ns >= 32 ? 0xFFFFFFFFu : (1u << ns) - 1;
    }();
    // The two states of the shortcut (at four or more children): the lowest state present and
    // the others; each lies in classes of its own.
    const uint32_t present = cc.states_present & looked_at;
    const uint32_t first_bit = two_state_ ? present & (~present + 1) : 0;
    const uint32_t other_bits = two_state_ ? present & ~first_bit : 0;
    auto kind = [&](int b) {
        return ((looked_at >> b) & 1u) | (((first_bit >> b) & 1u) << 1) |
               (((other_bits >> b) & 1u) << 2);
    };
    // States that lie in the same terminal cells of both characters, and are alike in whether
    // the final pass looks at them, form one class: no pass ever tells them apart. Per state,
    // the cells holding it: a bit per cell (receiver and giver of each terminal).
    const size_t words = (2 * static_cast<size_t>(nt) + 63) / 64;
    std::vector<uint64_t> holders(32 * words, 0);
    uint32_t any = 0;
    for (int t = 0; t < nt; ++t)
        for (int side = 0; side < 2; ++side) {
            const uint32_t cell = cell_at(t, side ? giver : receiver);
            const size_t i = 2 * static_cast<size_t>(t) + static_cast<size_t>(side);
            any |= cell;
            for (uint32_t rest = cell; rest; rest &= rest - 1)
                holders[static_cast<size_t>(std::countr_zero(rest)) * words + i / 64] |=
                    1ull << (i % 64);
        }
    int class_of[32];
    std::vector<int> first_state;  // per class, its lowest state
    std::vector<uint32_t> looked;  // per class, the kind of its states
    for (int b = 0; b < 32; ++b) {
        class_of[b] = -1;
        if (!((any >> b) & 1u)) continue;
        const uint32_t l = kind(b);
        const uint64_t* sig = &holders[static_cast<size_t>(b) * words];
        for (size_t k = 0; k < first_state.size() && class_of[b] < 0; ++k)
            if (looked[k] == l &&
                std::equal(sig, sig + words, &holders[static_cast<size_t>(first_state[k]) * words]))
                class_of[b] = static_cast<int>(k);
        if (class_of[b] < 0) {
            class_of[b] = static_cast<int>(first_state.size());
            first_state.push_back(b);
            looked.push_back(l);
        }
    }
    classes_ = static_cast<int>(first_state.size());
    class_states_.assign(static_cast<size_t>(classes_), 0);
    for (int b = 0; b < 32; ++b)
        if (class_of[b] >= 0) class_states_[static_cast<size_t>(class_of[b])] |= 1u << b;
    for (int k = 0; k < classes_; ++k) {
        const uint32_t l = looked[static_cast<size_t>(k)];
        if (l & 1u) in_use_ |= 1u << k;
        if (l & 2u) first_state_ |= 1u << k;
        if (l & 4u) other_states_ |= 1u << k;
    }
    auto classes_in = [&](uint32_t cell) {
        uint32_t m = 0;
        for (uint32_t rest = cell; rest; rest &= rest - 1)
            m |= 1u << class_of[std::countr_zero(rest)];
        return m;
    };
    recv_.resize(static_cast<size_t>(nt));
    give_.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        recv_[static_cast<size_t>(t)] = classes_in(cell_at(t, receiver));
        give_[static_cast<size_t>(t)] = classes_in(cell_at(t, giver));
    }
    taken_.assign(static_cast<size_t>(nt), 0);
}

void lane_fitch::clear() {
    for (int t : taken_list_) taken_[static_cast<size_t>(t)] = 0;
    taken_list_.clear();
}

// As the character's own down pass at four or more children: with the two-state shortcut, the
// state fewer children lack (both on a tie); otherwise the common states or, with none, the
// states of least absence among the children.
uint32_t lane_fitch::wide_node(const uint32_t* children, int count, uint32_t& steps) const {
    if (two_state_) {
        uint32_t lack_a = 0, lack_b = 0;
        for (int i = 0; i < count; ++i) {
            lack_a += !(children[i] & first_state_);
            lack_b += !(children[i] & other_states_);
        }
        if (!other_states_ || lack_a <= lack_b) {
            steps += lack_a;
            return lack_a == lack_b ? first_state_ | other_states_ : first_state_;
        }
        steps += lack_b;
        return other_states_;
    }
    uint32_t x = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) x &= children[i];
    if (x) return x;
    uint32_t best = 0xFFFFFFFFu;
    for (uint32_t rest = in_use_; rest; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        uint32_t lacking = 0;
        for (int i = 0; i < count; ++i) lacking += !((children[i] >> k) & 1u);
        if (lacking < best) {
            best = lacking;
            x = 1u << k;
        } else if (lacking == best) {
            x |= 1u << k;
        }
    }
    steps += best;
    return x;
}

// The set of the character's own down pass at every node of the tree, and the slices of every
// node spread over all lanes.
void lane_fitch::make_base(int f) {
    per_tree& p = trees_[static_cast<size_t>(f)];
    const lane_tree& form = *forms_[static_cast<size_t>(f)];
    const size_t n = static_cast<size_t>(nodz) + 1;
    p.base.assign(n, 0);
    p.base_steps.assign(n, 0);
    p.stamp.assign(n, 0);
    p.pass = 0;
    p.spread.assign(n * static_cast<size_t>(classes_), 0);
    p.work.assign(n * static_cast<size_t>(classes_), 0);
    p.base_total = 0;
    for (int t = 0; t < nt; ++t) p.base[static_cast<size_t>(t)] = recv_[static_cast<size_t>(t)];
    std::vector<uint32_t> children;
    for (int v : form.order) {
        const int32_t* k = &form.kids[3 * static_cast<size_t>(v)];
        const uint32_t a = p.base[static_cast<size_t>(k[0])], b = p.base[static_cast<size_t>(k[1])];
        uint32_t x, s = 0;
        if (const int w = form.wide_at[static_cast<size_t>(v)]; w >= 0) {
            const int32_t* list = &form.wide[static_cast<size_t>(w)];
            children.clear();
            for (int i = 1; i <= list[0]; ++i)
                children.push_back(p.base[static_cast<size_t>(list[i])]);
            x = wide_node(children.data(), list[0], s);
        } else if (k[2] < 0) {
            x = a & b;
            if (!x) {
                x = a | b;
                s = 1;
            }
        } else {
            const uint32_t d = p.base[static_cast<size_t>(k[2])];
            x = a & b & d;
            if (!x) {
                s = 1;
                x = (a & (b | d)) | (b & d);
                if (!x) {
                    if (!two_state_) s = 2;
                    x = a | b | d;
                }
            }
        }
        p.base[static_cast<size_t>(v)] = x;
        p.base_steps[static_cast<size_t>(v)] = s;
        p.base_total += s;
    }
    for (size_t v = 0; v < n; ++v) {
        uint64_t* r = &p.spread[v * static_cast<size_t>(classes_)];
        for (int k = 0; k < classes_; ++k) r[k] = spread((p.base[v] >> k) & 1u);
    }
    p.based = true;
}

// The down pass of the stamped nodes, children first, for K classes (0: as many as the search
// has); adds each lane's steps to counter and returns the base steps of the nodes worked out.
template <int KC>
uint32_t lane_fitch::pass_nodes(per_tree& p, const lane_tree& form, lane_counter& counter,
                                uint32_t* extra) {
    const int K = KC ? KC : classes_;
    const uint32_t* stamp = p.stamp.data();
    const uint32_t pass = p.pass;
    const uint64_t* spread_rows = p.spread.data();
    uint64_t* work = p.work.data();
    auto row = [&](int v) {
        return (stamp[v] == pass ? work : spread_rows) +
               static_cast<size_t>(v) * static_cast<size_t>(K);
    };
    uint32_t worked = 0;
    for (int v : form.order) {
        if (stamp[v] != pass) continue;
        worked += p.base_steps[static_cast<size_t>(v)];
        const int32_t* kid = &form.kids[3 * static_cast<size_t>(v)];
        const uint64_t* a = row(kid[0]);
        const uint64_t* b = row(kid[1]);
        uint64_t* x = work + static_cast<size_t>(v) * static_cast<size_t>(K);
        if (const int w = form.wide_at[static_cast<size_t>(v)]; w >= 0) {
            // Lane by lane, as the character's own pass.
            const int32_t* list = &form.wide[static_cast<size_t>(w)];
            std::vector<uint32_t>& kids_of = wide_scratch_;
            kids_of.resize(static_cast<size_t>(list[0]));
            for (int k = 0; k < K; ++k) x[k] = 0;
            for (int j = 0; j < 64; ++j) {
                for (int i = 0; i < list[0]; ++i) {
                    const uint64_t* r = row(list[i + 1]);
                    uint32_t m = 0;
                    for (int k = 0; k < K; ++k) m |= static_cast<uint32_t>((r[k] >> j) & 1u) << k;
                    kids_of[static_cast<size_t>(i)] = m;
                }
                const uint32_t set = wide_node(kids_of.data(), list[0], extra[j]);
                for (int k = 0; k < K; ++k) x[k] |= static_cast<uint64_t>((set >> k) & 1u) << j;
            }
        } else if (kid[2] < 0) {
            uint64_t any = 0;
            for (int k = 0; k < K; ++k) any |= a[k] & b[k];
            const uint64_t empty = ~any;
            for (int k = 0; k < K; ++k) x[k] = (a[k] & b[k]) | (empty & (a[k] | b[k]));
            counter.add(empty);
        } else {
            const uint64_t* d = row(kid[2]);
            uint64_t any = 0, anymaj = 0;
            for (int k = 0; k < K; ++k) {
                any |= a[k] & b[k] & d[k];
                anymaj |= (a[k] & (b[k] | d[k])) | (b[k] & d[k]);
            }
            const uint64_t e1 = ~any, e2 = e1 & ~anymaj;
            for (int k = 0; k < K; ++k) {
                const uint64_t maj = (a[k] & (b[k] | d[k])) | (b[k] & d[k]);
                x[k] = (a[k] & b[k] & d[k]) | (e1 & maj) | (e2 & (a[k] | b[k] | d[k]));
            }
            counter.add(e1);
            if (!two_state_) counter.add(e2);
        }
    }
    return worked;
}

void lane_fitch::steps(int f, uint32_t* out, uint64_t wanted) {
    per_tree& p = trees_[static_cast<size_t>(f)];
    const lane_tree& form = *forms_[static_cast<size_t>(f)];
    if (!p.based) make_base(f);
    // A new pass: no node is stamped with it yet (on wrapping round, every stamp is cleared).
    if (++p.pass == 0) {
        std::fill(p.stamp.begin(), p.stamp.end(), 0);
        p.pass = 1;
    }
    const int32_t* tree = form.tree;
    // The terminals that take a cell in some lane, and every node above them, are stamped.
    for (int t : taken_list_) {
        if (tree[t] == 0) continue;
        const uint64_t m = taken_[static_cast<size_t>(t)];
        uint64_t* r = work_row(p, t);
        const uint32_t a = recv_[static_cast<size_t>(t)], g = give_[static_cast<size_t>(t)];
        for (int k = 0; k < classes_; ++k)
            r[k] = (spread((a >> k) & 1u) & ~m) | (spread((g >> k) & 1u) & m);
        p.stamp[static_cast<size_t>(t)] = p.pass;
        for (int v = tree[t]; p.stamp[static_cast<size_t>(v)] != p.pass; v = tree[v]) {
            p.stamp[static_cast<size_t>(v)] = p.pass;
            if (v == nt) break;
        }
    }
    lane_counter counter;
    uint32_t extra[64] = {};  // steps of nodes of four or more children, lane by lane
    const uint32_t worked = classes_ == 1   ? pass_nodes<1>(p, form, counter, extra)
                            : classes_ == 2 ? pass_nodes<2>(p, form, counter, extra)
                            : classes_ == 3 ? pass_nodes<3>(p, form, counter, extra)
                            : classes_ == 4 ? pass_nodes<4>(p, form, counter, extra)
                                            : pass_nodes<0>(p, form, counter, extra);
    const uint32_t unchanged = p.base_total - worked;
    counter.put(out, unchanged, wanted);
    for (uint64_t rest = wanted; rest; rest &= rest - 1) {
        const int j = std::countr_zero(rest);
        out[j] += extra[j];
    }
}

uint64_t lane_fitch::branch_kept(int f, int node, int anc) {
    per_tree& p = trees_[static_cast<size_t>(f)];
    const lane_tree& form = *forms_[static_cast<size_t>(f)];
    const int32_t* tree = form.tree;
    const int K = classes_;
    // The path from the root down to node; the root keeps its down-pass set. At most 32
    // classes: the words of a set fit arrays of 32.
    path_.clear();
    for (int v = node; v != nt; v = tree[v]) path_.push_back(v);
    uint64_t final_set[32], next[32], anc_final[32], lo[32], hi[32], least[32], above[32];
    std::copy(row(p, nt), row(p, nt) + K, final_set);
    if (anc == nt) std::copy(final_set, final_set + K, anc_final);
    for (size_t i = path_.size(); i-- > 0;) {
        const int v = path_[i];
        const uint64_t* pre = row(p, v);
        if (v < nt) {
            std::copy(pre, pre + K, next);
        } else {
            // The children's sets lacking each class, counted: lo and hi bits of 0..3.
            const int32_t* kid = &form.kids[3 * static_cast<size_t>(v)];
            const uint64_t* a = row(p, kid[0]);
            const uint64_t* b = row(p, kid[1]);
            const uint64_t* d = kid[2] < 0 ? nullptr : row(p, kid[2]);
            uint64_t any0 = 0, any1 = 0, any2 = 0;
            for (int k = 0; k < K; ++k) {
                const uint64_t x = ~a[k], y = ~b[k], z = d ? ~d[k] : 0;
                lo[k] = x ^ y ^ z;
                hi[k] = (x & y) | (z & (x ^ y));
                if (!((in_use_ >> k) & 1u)) continue;
                const uint64_t l = lo[k], h = hi[k];
                any0 |= ~l & ~h;
                any1 |= l & ~h;
                any2 |= ~l & h;
            }
            // The least count m per lane, as four exclusive masks.
            const uint64_t m0 = any0, m1 = ~any0 & any1, m2 = ~any0 & ~any1 & any2,
                           m3 = ~(m0 | m1 | m2);
            uint64_t not_within = 0, looked = 0, others = 0;
            for (int k = 0; k < K; ++k) {
                const uint64_t l = lo[k], h = hi[k];
                const uint64_t is0 = ~l & ~h, is1 = l & ~h, is2 = ~l & h, is3 = l & h;
                least[k] = (m0 & is0) | (m1 & is1) | (m2 & is2) | (m3 & is3);
                above[k] = (m0 & is1) | (m1 & is2) | (m2 & is3);
                not_within |= final_set[k] & ~pre[k];
                if ((in_use_ >> k) & 1u) {
                    looked |= final_set[k];
                    others |= final_set[k] & ~least[k];
                }
            }
            // Parent's set within the node's: it is taken. Otherwise each looked-at state s of
            // the parent's set gives the node states of least cost: s alone at the least count,
            // s with the least states one above it, else the least states.
            for (int k = 0; k < K; ++k) {
                const uint64_t f = final_set[k];
                const uint64_t rule =
                    ((in_use_ >> k) & 1u) ? (f & (least[k] | above[k])) | (least[k] & others) : 0;
                next[k] = (~not_within & f) | (not_within & looked & rule) |
                          (not_within & ~looked & pre[k]);
            }
        }
        std::copy(next, next + K, final_set);
        if (v == anc) std::copy(final_set, final_set + K, anc_final);
    }
    uint64_t kept = 0;
    for (int k = 0; k < K; ++k) kept |= final_set[k] & anc_final[k];
    return kept;
}

uint32_t lane_fitch::down_set(int f, int node, int j) const {
    const uint64_t* r = row(trees_[static_cast<size_t>(f)], node);
    uint32_t set = 0;
    for (int k = 0; k < classes_; ++k)
        if ((r[k] >> j) & 1u) set |= class_states_[static_cast<size_t>(k)];
    return set;
}

}  // namespace zem
