// Up to 64 combinations of cells of one character optimized at once, for the critical-cell
// searches: every state set of the down pass and of the final pass is held as one 64-bit word per
// group of states, a bit ("lane") per combination. The groups gather the states that lie in the
// same terminal cells of both characters (they stay together in every set the passes make), so
// the sets, the steps and the tests on them are those of the character's own passes, lane by
// lane. Served: non-additive characters (two-state shortcut included); the down pass on any tree
// (a node of four or more children worked out lane by lane), the final pass on trees whose nodes
// have two or three children. The searches keep their plain path for everything else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zem {

struct lane_counter;

// A tree's nodes as the lanes walk them: internal nodes children first. Built once per tree;
// `served` is false when some node has fewer than two children, `small` when some node has four
// or more (the final pass is served only on small trees).
struct lane_tree {
    const int32_t* tree = nullptr;
    bool served = true, small = true;
    std::vector<int32_t> order;  // internal nodes, children before parents (root last)
    std::vector<int32_t> kids;   // three per node number (the third -1 for two children)
    // Per node, -1 or where its children are listed in `wide` (count first) when it has four or
    // more.
    std::vector<int32_t> wide_at, wide;
};
void build_lane_tree(lane_tree& form, const int32_t* tree);

// Whether character c (with the settings in force) can be optimized in lanes.
bool lanes_serve(int c);

// The lanes of one search: character `receiver` taking, in the lanes that ask for it, the cells
// of character `giver` at some terminals. The forms must outlive it.
class lane_fitch {
public:
    lane_fitch(int receiver, int giver, const std::vector<const lane_tree*>& forms);
    // A new batch: no terminal takes the giver's cell in any lane.
    void clear();
    // Terminal t takes the giver's cell in the given lanes.
    void take(int t, uint64_t lanes) {
        if (!taken_[static_cast<std::size_t>(t)]) taken_list_.push_back(t);
        taken_[static_cast<std::size_t>(t)] |= lanes;
    }
    // The down pass on form f: out[j] = the steps of lane j, for the lanes wanted (out holds 64).
    void steps(int f, uint32_t* out, uint64_t wanted);
    // After steps(f): the lanes in which the final sets of node and its ancestor anc (the
    // final pass of the receiver) share a state.
    uint64_t branch_kept(int f, int node, int anc);
    // After steps(f): the down-pass set of node in lane j, as states.
    uint32_t down_set(int f, int node, int j) const;

private:
    struct per_tree {
        bool based = false;
        uint32_t base_total = 0;
        std::vector<uint32_t> base;        // per node the class mask of its down-pass set
        std::vector<uint32_t> base_steps;  // per node the steps it adds
        std::vector<uint64_t> spread;      // per node `classes_` words: the base set in every lane
        std::vector<uint64_t> work;   // the same, worked out lane by lane for the nodes stamped
        std::vector<uint32_t> stamp;  // per node the pass whose lanes its work row holds
        uint32_t pass = 0;
    };
    void make_base(int f);
    template <int KC>
    uint32_t pass_nodes(per_tree& p, const lane_tree& form, lane_counter& counter, uint32_t* extra);
    // The down-pass set of a node of four or more children (class masks), adding its steps.
    uint32_t wide_node(const uint32_t* children, int count, uint32_t& steps) const;
    // A node's words in the last pass of the tree.
    const uint64_t* row(const per_tree& p, int node) const {
        const std::size_t at = static_cast<std::size_t>(node) * static_cast<std::size_t>(classes_);
        return p.stamp[static_cast<std::size_t>(node)] == p.pass ? &p.work[at] : &p.spread[at];
    }
    uint64_t* work_row(per_tree& p, int node) {
        return &p.work[static_cast<std::size_t>(node) * static_cast<std::size_t>(classes_)];
    }

    int classes_ = 0;
    uint32_t in_use_ = 0;                 // the classes of states the final pass looks at
    std::vector<uint32_t> class_states_;  // per class, its states
    bool two_state_ = false;
    uint32_t first_state_ = 0, other_states_ = 0;  // the classes of the two-state shortcut
    std::vector<uint32_t> recv_, give_;            // per terminal the class masks of the two cells
    std::vector<uint64_t> taken_;
    std::vector<int32_t> taken_list_;
    std::vector<const lane_tree*> forms_;
    std::vector<per_tree> trees_;
    std::vector<int> path_;               // scratch of branch_kept
    std::vector<uint32_t> wide_scratch_;  // the children of a wide node in one lane
};

}  // namespace zem
