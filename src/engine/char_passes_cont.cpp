// The continuous passes of full optimization (4-byte cells only): intervals of thousandths,
// lower end in the low 16 bits and upper end in the high 16 bits. No output, no allocation:
// the scratch lists come from prepare_optimization.
#include "data/data.h"
#include "engine/char_passes_internal.h"
#include "engine/fullopt.h"
#include "trees/treebuf.h"
#include <algorithm>

namespace zem {

namespace {

constexpr int64_t no_cost = 1000000000;

inline int32_t lower_end(uint32_t v) { return static_cast<int32_t>(v & 0xFFFFu); }
inline int32_t upper_end(uint32_t v) { return static_cast<int32_t>(v >> 16); }
inline uint32_t interval(int32_t lo, int32_t hi) {
    return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}
inline int64_t gap(int32_t v, uint32_t iv) {
    int32_t lo = lower_end(iv), hi = upper_end(iv);
    return v < lo ? lo - v : v > hi ? v - hi : 0;
}

// The summed distance from value v to the children's intervals, abandoned (returning more than
// best) once it passes best.
int64_t children_cost(int c, int first, int32_t v, int64_t start, int64_t best) {
    int64_t sum = start;
    for (int ch = first; ch >= 0 && sum <= best; ch = sis[ch]) sum += gap(v, matrix4[ch][c]);
    return sum;
}

// The branch ranges of a node with two children (or of a terminal, its own two children):
// F = [al, ah] its ancestor's final interval, [nl, nh] its preliminary interval, [l, h] the
// children's hull.
void closed_ranges(int node, int32_t al, int32_t ah, int32_t nl, int32_t nh, int32_t l, int32_t h) {
    int32_t incr, decr;
    if (nl <= al && ah <= nh) {
        incr = decr = 0;
    } else if (al <= h && ah >= l) {
        incr = nl - al;
        if (ah <= nh) {
            decr = 0;
        } else {
            decr = nh - ah;
            if (al >= nl) incr = 0;
        }
    } else if (al <= h) {
        decr = l - ah;
        incr = nl - al;
    } else {
        decr = nh - ah;
        incr = h - al;
    }
    maxblenincr[node] = incr;
    maxblendecr[node] = decr;
}

// Final interval of a node with more than two children: the candidates are the ancestor's ends
// and the children's ends; for every candidate u within F the node values w of least cost
// |w - u| + distance to the children are kept.
uint32_t polytomy_final(int c, int node, int32_t al, int32_t ah, int32_t nl, int32_t nh,
                        bool ranges) {
    int32_t* list = contvallist;
    int32_t local[64];
    int cap = list ? 2 * nt + 2 : 64;
    if (!list) list = local;
    int n = 0;
    auto add = [&](int32_t v) {
        for (int i = 0; i < n; ++i)
            if (list[i] == v) return;
        if (n < cap) list[n++] = v;
    };
    add(al);
    add(ah);
    int first = lef[node];
    for (int ch = first; ch >= 0; ch = sis[ch]) {
        add(lower_end(matrix4[ch][c]));
        add(upper_end(matrix4[ch][c]));
    }
    bool above = nl > ah, below = nh < al;
    int32_t lo = above ? 65535 : below ? nh : std::max(nl, al);
    int32_t hi = above ? nl : below ? 0 : std::min(nh, ah);
    int32_t node_incr = -65536, node_decr = 65536;
    for (int iu = 0; iu < n; ++iu) {
        int32_t u = list[iu];
        if (u < al || u > ah) continue;
        int32_t start_incr = above ? nl - al : below ? nh - al : -65535;
        int32_t start_decr = above ? nl - ah : below ? nh - ah : 65535;
        int32_t incr = start_incr, decr = start_decr;
        int64_t best = no_cost;
        int32_t kmin = 0, kmax = 0;
        for (int iw = 0; iw < n; ++iw) {
            int32_t w = list[iw];
            if ((above && w < u) || (below && w > u)) continue;
            int64_t score = children_cost(c, first, w, w > u ? w - u : u - w, best);
            if (score > best) continue;
            bool record;
            if (score < best) {
                best = score;
                kmin = kmax = w;
                incr = start_incr;
                decr = start_decr;
                record = true;
            } else {
                record = above ? w < kmin : below ? w > kmax : true;
                kmin = std::min(kmin, w);
                kmax = std::max(kmax, w);
            }
            if (record) {
                incr = std::max(incr, w - u);
                decr = std::min(decr, w - u);
            }
        }
        if (best == no_cost) continue;
        if (!below) lo = std::min(lo, kmin);
        if (!above) hi = std::max(hi, kmax);
        node_incr = std::max(node_incr, incr);
        node_decr = std::min(node_decr, decr);
    }
    if (ranges) {
        maxblenincr[node] = node_incr;
        maxblendecr[node] = node_decr;
    }
    return interval(lo, hi);
}

}  // namespace

int64_t continuous_downpass(int c, int nodes) {
    int64_t length = 0;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t ca = matrix4[a][c];
        if (b < 0) {
            matrix4[node][c] = ca;
            continue;
        }
        if (sis[b] < 0) {
            uint32_t cb = matrix4[b][c];
            int32_t l1 = lower_end(ca), h1 = upper_end(ca), l2 = lower_end(cb), h2 = upper_end(cb);
            if (l1 > h2) {
                length += l1 - h2;
                matrix4[node][c] = interval(h2, l1);
            } else if (l2 > h1) {
                length += l2 - h1;
                matrix4[node][c] = interval(h1, l2);
            } else {
                matrix4[node][c] = interval(std::max(l1, l2), std::min(h1, h2));
            }
            continue;
        }
        // A polytomy: every distinct end of a child's interval is a candidate, evaluated once;
        // the flags mark ends equal to a value already evaluated (1 lower, 2 upper).
        int k = 0;
        for (int ch = a; ch >= 0; ch = sis[ch]) {
            if (contpolylist && k < nt) contpolylist[k] = 0;
            ++k;
        }
        int64_t best = no_cost;
        int32_t lo = 0, hi = 0;
        int j = 0;
        for (int ch = a; ch >= 0; ch = sis[ch], ++j) {
            for (int end = 0; end < 2; ++end) {
                int bit = end ? 2 : 1;
                bool listed = contpolylist && j < nt;
                if (listed && (contpolylist[j] & bit)) continue;
                int32_t v = end ? upper_end(matrix4[ch][c]) : lower_end(matrix4[ch][c]);
                if (listed) {
                    int j2 = j;
                    for (int ch2 = ch; ch2 >= 0 && j2 < nt; ch2 = sis[ch2], ++j2) {
                        if (lower_end(matrix4[ch2][c]) == v) contpolylist[j2] |= 1;
                        if (upper_end(matrix4[ch2][c]) == v) contpolylist[j2] |= 2;
                    }
                }
                int64_t cost = children_cost(c, a, v, 0, best);
                if (cost < best) {
                    best = cost;
                    lo = hi = v;
                } else if (cost == best) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
        }
        length += best;
        matrix4[node][c] = interval(lo, hi);
    }
    return length;
}

void continuous_uppass(const int32_t* tree, int c, int nodes) {
    bool ranges = calcmaxincrdecr && maxblenincr && maxblendecr;
    if (ranges) maxblenincr[nt] = maxblendecr[nt] = 0;
    for (int i = 1; i < nodes; ++i) {
        int node = nodlist[i];
        uint32_t f = matrix4[tree[node]][c], p = matrix4[node][c];
        int32_t al = lower_end(f), ah = upper_end(f), nl = lower_end(p), nh = upper_end(p);
        int a = lef[node], b = sis[a];
        if (b >= 0 && sis[b] >= 0) {
            if (nl <= al && ah <= nh) {
                matrix4[node][c] = f;
                if (ranges) maxblenincr[node] = maxblendecr[node] = 0;
            } else {
                matrix4[node][c] = polytomy_final(c, node, al, ah, nl, nh, ranges);
            }
            continue;
        }
        int32_t l = lower_end(matrix4[a][c]), h = upper_end(matrix4[a][c]);
        if (b >= 0) {
            l = std::min(l, lower_end(matrix4[b][c]));
            h = std::max(h, upper_end(matrix4[b][c]));
        }
        if (ranges) closed_ranges(node, al, ah, nl, nh, l, h);
        if (nl <= al && ah <= nh)
            matrix4[node][c] = f;
        else if (h >= al && l <= ah)
            matrix4[node][c] =
                interval(std::min(nh, std::max(l, al)), std::max(nl, std::min(ah, h)));
        else if (h < al)
            matrix4[node][c] = interval(nh, h);
        else
            matrix4[node][c] = interval(l, nl);
    }
    if (!ranges) return;
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        uint32_t f = matrix4[tree[t]][c], p = matrix4[t][c];
        int32_t nl = lower_end(p), nh = upper_end(p);
        closed_ranges(t, lower_end(f), upper_end(f), nl, nh, nl, nh);
    }
}

}  // namespace zem
