// The exhaustive side of the reconstruction oracles: every assignment of states to the nodes
// of a tree for one character (any state at an internal node, any state of its cell at a
// terminal, any state for a missing cell), scored with a cost matrix along every branch, and
// the most parsimonious ones among them. Built apart from the program's passes; no test
// framework here, so any test that enumerates reconstructions can share it.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace zem::test {

struct state_assignment_problem {
    std::vector<int32_t> tree;           // ancestor vector; tree[root] the node count
    int root = 0;                        // the root's number (nt)
    int states = 0;                      // states 0 .. states-1
    std::vector<std::vector<int>> cost;  // cost[from][to] along a branch, ancestor first
    std::vector<uint32_t> cells;         // per terminal (0 .. root-1) its set; all: missing
};

// Calls visit(states per node, cost) for every assignment; absent taxa (ancestor 0) get -1.
inline void
each_state_assignment(const state_assignment_problem& p,
                      const std::function<void(const std::vector<int>&, long long)>& visit) {
    const int nodes = p.tree[static_cast<size_t>(p.root)];
    std::vector<int> order;  // every node after its ancestor
    std::vector<int> depth(static_cast<size_t>(nodes), -1);
    depth[static_cast<size_t>(p.root)] = 0;
    order.push_back(p.root);
    for (bool grew = true; grew;) {
        grew = false;
        for (int v = 0; v < nodes; ++v) {
            if (v == p.root || depth[static_cast<size_t>(v)] >= 0 ||
                p.tree[static_cast<size_t>(v)] == 0)
                continue;
            int a = p.tree[static_cast<size_t>(v)];
            if (depth[static_cast<size_t>(a)] < 0) continue;
            depth[static_cast<size_t>(v)] = depth[static_cast<size_t>(a)] + 1;
            order.push_back(v);
            grew = true;
        }
    }
    std::vector<int> assigned(static_cast<size_t>(nodes), -1);
    std::function<void(size_t, long long)> place = [&](size_t i, long long cost) {
        if (i == order.size()) {
            visit(assigned, cost);
            return;
        }
        const int v = order[i];
        uint32_t allowed = v < p.root ? p.cells[static_cast<size_t>(v)] : ~0u;
        for (int s = 0; s < p.states; ++s) {
            if (!((allowed >> s) & 1u)) continue;
            long long add = 0;
            if (v != p.root) {
                int a = assigned[static_cast<size_t>(p.tree[static_cast<size_t>(v)])];
                add = p.cost[static_cast<size_t>(a)][static_cast<size_t>(s)];
            }
            assigned[static_cast<size_t>(v)] = s;
            place(i + 1, cost + add);
        }
        assigned[static_cast<size_t>(v)] = -1;
    };
    place(0, 0);
}

// The assignments of least cost, and that cost.
inline std::vector<std::vector<int>>
most_parsimonious_assignments(const state_assignment_problem& p, long long* least) {
    std::vector<std::vector<int>> best;
    long long low = std::numeric_limits<long long>::max();
    each_state_assignment(p, [&](const std::vector<int>& states, long long cost) {
        if (cost < low) {
            low = cost;
            best.clear();
        }
        if (cost == low) best.push_back(states);
    });
    if (least) *least = low;
    return best;
}

// The reconstruction oracles' data set: five characters on eight taxa (polymorphic and missing
// cells), read as the text after "xread" before the commands that make character 1 additive,
// characters 2 and 3 step-matrix ones (symmetric and asymmetric) and read four trees (binary
// and with polytomies); each character with its costs and states for the enumeration.
inline const char* recs_oracle_matrix() {
    return "5 8\n"
           "t0 00001\n"
           "t1 [01]1102\n"
           "t2 1[02]213\n"
           "t3 ?2020\n"
           "t4 21[12]1?\n"
           "t5 0?122\n"
           "t6 [12]1003\n"
           "t7 22211\n;";
}
inline const char* recs_oracle_commands() {
    return "ccode + 1; costs 2 = 0/1 2 0/2 3 1/2 1; "
           "costs 3 = 0>1 1 1>0 2 0>2 2 2>0 1 1>2 1 2>1 2; ccode ( 2 3; keep 0;"
           "tread (t0 (t1 (t2 (t3 (t4 (t5 (t6 t7))))))) *"
           "(t0 ((t1 t2) ((t3 t4) (t5 (t6 t7))))) *"
           "(t0 (t1 t2 t3) (t4 t5 (t6 t7))) *"
           "(t0 t1 t2 t3 t4 t5 t6 t7);";
}

struct recs_oracle_case {
    int character;
    std::vector<std::vector<int>> cost;
    int states;
};

inline std::vector<recs_oracle_case> recs_oracle_cases() {
    auto square = [](int k, auto rule) {
        std::vector<std::vector<int>> c(static_cast<size_t>(k),
                                        std::vector<int>(static_cast<size_t>(k)));
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                c[static_cast<size_t>(i)][static_cast<size_t>(j)] = rule(i, j);
        return c;
    };
    auto unit = [](int i, int j) { return i == j ? 0 : 1; };
    auto line = [](int i, int j) { return i > j ? i - j : j - i; };
    return {
        {0, square(3, unit), 3},
        {1, square(3, line), 3},
        {2, {{0, 2, 3}, {2, 0, 1}, {3, 1, 0}}, 3},
        {3, {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}, 3},
        {4, square(4, unit), 4},
    };
}

}  // namespace zem::test
