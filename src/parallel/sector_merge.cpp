// Combining the best sector trees of an exclusive-sector job: each task's resolved sector put
// in place of the same clade of the combined tree, the clades that were single terminals of the
// sector keeping the resolution the combined tree gives them. Pure tree work: no output.
#include "parallel/sector_merge.h"
#include <algorithm>
#include <cstddef>
#include <vector>

namespace zem {

using std::size_t;

void tree_child_lists(const int32_t* anc, int taxa, child_lists& cl) {
    const int root = taxa, nodes = 2 * taxa - 1;
    cl.first.assign(static_cast<size_t>(nodes) + 1, -1);
    cl.sis.assign(static_cast<size_t>(nodes) + 1, -1);
    cl.last.assign(static_cast<size_t>(nodes) + 1, -1);
    cl.kids.assign(static_cast<size_t>(nodes) + 1, 0);
    cl.rep.assign(static_cast<size_t>(nodes) + 1, -1);
    cl.size.assign(static_cast<size_t>(nodes) + 1, 0);
    cl.list.clear();
    auto inside = [nodes](int v) { return v >= 0 && v < nodes; };
    auto append = [&cl](int parent, int child) {
        if (cl.first[static_cast<size_t>(parent)] < 0)
            cl.first[static_cast<size_t>(parent)] = child;
        else
            cl.sis[static_cast<size_t>(cl.last[static_cast<size_t>(parent)])] = child;
        cl.last[static_cast<size_t>(parent)] = child;
    };
    for (int t = taxa - 1; t >= 0; --t) {
        if (anc[t] == 0 || !inside(anc[t])) continue;  // absent
        int node = t, a = anc[t];
        for (int guard = 0; a != root && cl.first[static_cast<size_t>(a)] < 0 && guard < nodes;
             ++guard) {
            cl.first[static_cast<size_t>(a)] = cl.last[static_cast<size_t>(a)] = node;
            node = a;
            a = anc[a];
            if (!inside(a)) break;
        }
        if (inside(a)) append(a, node);
    }
    cl.list.push_back(root);
    for (size_t i = 0; i < cl.list.size(); ++i)
        for (int c = cl.first[static_cast<size_t>(cl.list[i])]; c >= 0;
             c = cl.sis[static_cast<size_t>(c)])
            if (c >= taxa) cl.list.push_back(c);
    for (int t = 0; t < taxa; ++t) {
        cl.kids[static_cast<size_t>(t)] = 1;
        cl.size[static_cast<size_t>(t)] = 1;
        cl.rep[static_cast<size_t>(t)] = t;
    }
    for (size_t i = cl.list.size(); i-- > 0;) {
        const int x = cl.list[i];
        const int f = cl.first[static_cast<size_t>(x)];
        if (f < 0) continue;
        cl.size[static_cast<size_t>(x)] = cl.size[static_cast<size_t>(f)];
        cl.rep[static_cast<size_t>(x)] = cl.rep[static_cast<size_t>(f)];
        cl.kids[static_cast<size_t>(x)] = 1;
        for (int c = cl.sis[static_cast<size_t>(f)]; c >= 0; c = cl.sis[static_cast<size_t>(c)]) {
            cl.size[static_cast<size_t>(x)] += cl.size[static_cast<size_t>(c)];
            ++cl.kids[static_cast<size_t>(x)];
        }
    }
}

void merge_sector_tree(int32_t* out, const int32_t* base, const int32_t* sector, int taxa) {
    const int root = taxa, nodes = 2 * taxa - 1;
    child_lists s, b;
    tree_child_lists(sector, taxa, s);
    // The sector's root: the tree's root when it has two children, else its first internal
    // child (everything outside the sector having been collapsed into the root).
    int start = -1;
    if (s.kids[static_cast<size_t>(root)] == 2) {
        start = root;
    } else {
        for (int c = s.first[static_cast<size_t>(root)]; c >= 0 && start < 0;
             c = s.sis[static_cast<size_t>(c)])
            if (c >= taxa) start = c;
    }
    if (start < 0 || s.first[static_cast<size_t>(start)] < 0) {
        for (int v = 0; v < nodes; ++v) out[v] = base[v];
        return;
    }
    // The polytomies of the sector: clades that stood as single terminals of it.
    std::vector<int> poly, queue{start};
    for (size_t i = 0; i < queue.size(); ++i)
        for (int c = s.first[static_cast<size_t>(queue[i])]; c >= 0;
             c = s.sis[static_cast<size_t>(c)]) {
            if (c < taxa) continue;
            if (s.kids[static_cast<size_t>(c)] >= 3)
                poly.push_back(c);
            else
                queue.push_back(c);
        }
    tree_child_lists(base, taxa, b);
    for (int v = 0; v < nodes; ++v) out[v] = 0;
    std::vector<int32_t> matched(static_cast<size_t>(nodes) + 1, -1);
    int next = taxa + 1;
    auto climb = [&](int from, int need) {
        int x = from;
        for (int guard = 0; x != root && b.size[static_cast<size_t>(x)] < need && guard < nodes;
             ++guard)
            x = base[x];
        return x;
    };
    // A clade of the base matches a node of the sector only when it holds the same taxa (a
    // clade of the same size above the representative may hold others). The taxa below the
    // sector's node are stamped with a number of their own for each check.
    std::vector<int> stamp(static_cast<size_t>(taxa), 0);
    std::vector<int> todo;
    int check = 0;
    auto same_taxa = [&](int p, int x) {
        if (b.size[static_cast<size_t>(x)] != s.size[static_cast<size_t>(p)]) return false;
        ++check;
        todo.assign(1, p);
        while (!todo.empty()) {
            const int u = todo.back();
            todo.pop_back();
            if (u < taxa) stamp[static_cast<size_t>(u)] = check;
            for (int c = s.first[static_cast<size_t>(u)]; c >= 0;
                 c = s.sis[static_cast<size_t>(c)])
                todo.push_back(c);
        }
        todo.assign(1, x);
        while (!todo.empty()) {
            const int u = todo.back();
            todo.pop_back();
            if (u < taxa && stamp[static_cast<size_t>(u)] != check) return false;
            for (int c = b.first[static_cast<size_t>(u)]; c >= 0;
                 c = b.sis[static_cast<size_t>(c)])
                todo.push_back(c);
        }
        return true;
    };
    for (int p : poly) {
        const int need = s.size[static_cast<size_t>(p)];
        const int x = climb(s.rep[static_cast<size_t>(p)], need);
        if (x == root || !same_taxa(p, x)) continue;
        // The base's resolution of the clade, under new numbers.
        std::vector<std::pair<int, int>> walk{{x, next++}};
        matched[static_cast<size_t>(p)] = walk[0].second;
        for (size_t i = 0; i < walk.size(); ++i) {
            const auto [u, nu] = walk[i];
            for (int c = b.first[static_cast<size_t>(u)]; c >= 0;
                 c = b.sis[static_cast<size_t>(c)]) {
                if (c < taxa) {
                    out[c] = nu;
                } else {
                    const int nc = next++;
                    out[nc] = nu;
                    walk.push_back({c, nc});
                }
            }
        }
    }
    // Where the sector hangs in the base tree: a clade of the sector's size, or the sector
    // is no clade of the base (other taxa) and the base stays as it is.
    const int at = climb(s.rep[static_cast<size_t>(start)], s.size[static_cast<size_t>(start)]);
    if (!same_taxa(start, at)) {
        for (int v = 0; v < nodes; ++v) out[v] = base[v];
        return;
    }
    const int start_number = at == root ? root : next++;
    std::vector<std::pair<int, int>> walk{{start, start_number}};
    for (size_t i = 0; i < walk.size(); ++i) {
        const auto [u, nu] = walk[i];
        for (int c = s.first[static_cast<size_t>(u)]; c >= 0; c = s.sis[static_cast<size_t>(c)]) {
            if (c < taxa) {
                out[c] = nu;
            } else if (matched[static_cast<size_t>(c)] >= 0) {
                out[matched[static_cast<size_t>(c)]] = nu;
            } else {
                const int nc = next++;
                out[nc] = nu;
                walk.push_back({c, nc});
            }
        }
    }
    // The rest of the base tree, the merged sector hanging where the old clade was.
    if (at != root) {
        walk.assign(1, {root, root});
        for (size_t i = 0; i < walk.size(); ++i) {
            const auto [u, nu] = walk[i];
            for (int c = b.first[static_cast<size_t>(u)]; c >= 0;
                 c = b.sis[static_cast<size_t>(c)]) {
                if (c == at) {
                    out[start_number] = nu;
                } else if (c < taxa) {
                    out[c] = nu;
                } else {
                    const int nc = next++;
                    out[nc] = nu;
                    walk.push_back({c, nc});
                }
            }
        }
    }
    out[root] = next;
}

}  // namespace zem
