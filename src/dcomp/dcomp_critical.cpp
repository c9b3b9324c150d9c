// Critical cells of a comparison of two data sets: the differing cells that, scored as in the
// other file, would let the other file's version of a character behave as this file's on this
// file's trees. Two searches: from the synapomorphies of the consensus groups, and from the
// lengths of each character on the trees. Both try combinations of candidate cells (a terminal,
// or a clade whose terminals change together) by increasing size and keep the smallest that do.
#include "data/data.h"
#include "dcomp/dcomp_lanes.h"
#include "dcomp/dcomp_run.h"
#include "dcomp/dcomp_trees.h"
#include "engine/fullopt.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <vector>

namespace zem {

bool dcomp_lanes_off = false;
long dcomp_lane_batches = 0;

namespace {

// Work tables of the searches.
std::vector<uint32_t> bufdasts, bufident, bufcadn, bufcbdn, bufcbup;
std::vector<double> globtreelens;
std::vector<uint32_t> bufacellstat, bufbcellstat;
std::vector<int32_t> first_child, next_sister, scratch;

void set_bit(std::vector<uint32_t>& v, int row, int bit) {
    v[static_cast<size_t>(row) * static_cast<size_t>(critical_cells) + static_cast<size_t>(bit / 32)] |=
        1u << (bit % 32);
}

void child_lists(const int32_t* tree) {
    first_child.assign(static_cast<size_t>(nodz) + 1, -1);
    next_sister.assign(static_cast<size_t>(nodz) + 1, -1);
    scratch.assign(static_cast<size_t>(nodz) + 1, -1);
    build_child_lists(tree, first_child.data(), next_sister.data(), scratch.data(), nullptr);
}

// A progress line was shown by the current search.
bool progress_shown = false;

// One combination tried: the counters, and the progress report every 3,737.
void count_combination(int k) {
    ++numchkdcells;
    if (numchkdcells % 3737 == 0) {
        progress_shown = true;
        const int was = report_status;
        // In the background nothing goes to the screen: the report only polls.
        if (!inbground) report_status = 1;
        report_progress(0, 0, "Trying cell combinations");
        report_status = was;
    }
    if (++numcombs >= 100000000) {
        numcombs = 0;
        ++bignumcombs;
    }
    maxnumelems = std::max(maxnumelems, k);
}

// Tries the combinations of the n candidates by increasing size, lexicographically within a
// size (with 20 or more candidates a size ends when a position would reach 12); stops after the
// first size with a hit. try_one gets the chosen candidate numbers, tells whether they hit and
// puts everything back; mark records a hit. With lanes, the combinations of a size go up to 64 at
// a time to batch (their numbers one after another, their count, their size), which returns the
// lanes that hit; they are then counted and marked one by one as without lanes, and the last
// combination tried is run once more by try_one, leaving the character's sets and steps as the
// search without lanes leaves them.
template <class T, class B, class M>
void combination_search(int n, bool lanes, T try_one, B batch, M mark) {
    std::vector<int> pos, flat, cur, last;
    const int per_batch = lanes ? 64 : 1;
    for (int k = 1; k <= n; ++k) {
        const bool cut = n >= 20;
        if (cut && k - 1 >= 12) break;
        pos.resize(static_cast<size_t>(k));
        for (int i = 0; i < k; ++i) pos[static_cast<size_t>(i)] = i;
        bool hit = false, more = true;
        while (more) {
            flat.clear();
            int count = 0;
            while (more && count < per_batch) {
                if (cut && pos[static_cast<size_t>(k - 1)] >= 12) {
                    more = false;
                    break;
                }
                flat.insert(flat.end(), pos.begin(), pos.end());
                ++count;
                int i = k - 1;
                while (i >= 0 && pos[static_cast<size_t>(i)] == n - k + i) --i;
                if (i < 0) {
                    more = false;
                    break;
                }
                ++pos[static_cast<size_t>(i)];
                for (int j = i + 1; j < k; ++j) pos[static_cast<size_t>(j)] = pos[static_cast<size_t>(j - 1)] + 1;
            }
            if (!count) break;
            const uint64_t hits = lanes ? batch(flat, count, k) : 0;
            for (int j = 0; j < count; ++j) {
                count_combination(k);
                if (lanes && ((hits >> j) & 1u) == 0) continue;
                cur.assign(flat.begin() + j * k, flat.begin() + (j + 1) * k);
                if (lanes || try_one(cur)) {
                    hit = true;
                    mark(cur);
                }
            }
            if (lanes) last.assign(flat.end() - k, flat.end());
        }
        if (hit) break;
    }
    if (!last.empty()) try_one(last);
    if (progress_shown) clear_progress_line();
    progress_shown = false;
}

// The batch of a search without lanes (never called).
uint64_t no_lanes(const std::vector<int>&, int, int) { return 0; }

// The lanes that count combinations of a batch.
uint64_t lanes_of(int count) { return count >= 64 ? ~0ull : (1ull << count) - 1; }

// A new batch of lanes: lane j holds combination j of the batch (count combinations of size k,
// one after another in flat), whose candidates give the terminals listed for them in taken.
void take_batch(lane_fitch& fitch, const std::vector<std::vector<int>>& taken,
                const std::vector<int>& flat, int count, int k) {
    ++dcomp_lane_batches;
    std::vector<uint64_t> chosen(taken.size(), 0);
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < k; ++i)
            chosen[static_cast<size_t>(flat[static_cast<size_t>(j * k + i)])] |= 1ull << j;
    fitch.clear();
    for (size_t x = 0; x < taken.size(); ++x)
        if (chosen[x])
            for (int t : taken[x]) fitch.take(t, chosen[x]);
}

// What a character receiving the other's cells keeps and puts back: the state count, the
// two-state shortcut, the states present and the mark of an uninformative character.
struct receiving_char {
    char_code_rec& cc;
    uint32_t states, present;
    uint8_t two_state, uninformative;
    receiving_char(int c, int giver)
        : cc(charcodes[c]), states(cc.num_states), present(cc.states_present),
          two_state(cc.two_state), uninformative(cc.fit_flags[1]) {
        const char_code_rec& g = charcodes[giver];
        if (g.num_states > cc.num_states) cc.num_states = g.num_states;
        if (!g.two_state) cc.two_state = 0;
        // The cells taken may hold states the receiver lacks: its shortcuts must not apply.
        if ((g.states_present & ~cc.states_present) != 0) cc.two_state = 0;
        cc.states_present |= g.states_present;
        cc.fit_flags[1] = 0;
    }
    ~receiving_char() {
        cc.num_states = states;
        cc.states_present = present;
        cc.two_state = two_state;
        cc.fit_flags[1] = uninformative;
    }
    receiving_char(const receiving_char&) = delete;
    receiving_char& operator=(const receiving_char&) = delete;
};

bool sets_change(int c, uint32_t a, uint32_t b) {
    if (charcodes[c].continuous) return (a & 0xffff) > (b >> 16) || (b & 0xffff) > (a >> 16);
    return (a & b) == 0;
}

// The terminals below node (itself for a terminal), in the tree's child lists.
template <class F> void each_terminal_below(int node, F f) {
    if (node < nt) {
        f(node);
        return;
    }
    for (int d = first_child[static_cast<size_t>(node)]; d >= 0; d = next_sister[static_cast<size_t>(d)])
        each_terminal_below(d, f);
}

// ---- Tree-length method ---------------------------------------------------------------------

// The working form of every tree (child lists and node list), built once per search: the
// method scores one character on every tree for each combination tried, and the shared lists
// are pointed at the tree's own copy instead of being rebuilt.
struct working_form {
    const int32_t* tree;
    std::vector<int32_t> lef, sis, nodfork, nodlist;
};
std::vector<working_form> forms;
// The shared lists themselves, while the forms are in use.
int32_t *shared_lef, *shared_sis, *shared_nodfork, *shared_nodlist;

void use_shared_lists() {
    lef = shared_lef;
    sis = shared_sis;
    nodfork = shared_nodfork;
    nodlist = shared_nodlist;
}

// Makes the tree's working form current; a tree without a form is built in the shared lists
// (never over another tree's form).
void use_tree(int32_t* tree) {
    for (working_form& f : forms)
        if (f.tree == tree) {
            lef = f.lef.data();
            sis = f.sis.data();
            nodfork = f.nodfork.data();
            nodlist = f.nodlist.data();
            return;
        }
    if (!forms.empty()) use_shared_lists();
    postorder_nodes(nodlist, tree);
}

// Builds the forms of the trees and gives the shared lists back on every way out.
struct forms_scope {
    explicit forms_scope(std::vector<std::vector<int32_t>>& trees) {
        shared_lef = lef;
        shared_sis = sis;
        shared_nodfork = nodfork;
        shared_nodlist = nodlist;
        const size_t n = static_cast<size_t>(nodz);
        for (auto& t : trees) {
            postorder_nodes(nodlist, t.data());
            forms.push_back({t.data(), std::vector<int32_t>(lef, lef + n + 1),
                             std::vector<int32_t>(sis, sis + n), std::vector<int32_t>(nodfork, nodfork + n),
                             std::vector<int32_t>(nodlist, nodlist + n)});
        }
    }
    ~forms_scope() {
        use_shared_lists();
        forms.clear();
    }
    forms_scope(const forms_scope&) = delete;
    forms_scope& operator=(const forms_scope&) = delete;
};

// Makes the tree's node lists current and returns the steps of c by its down pass.
double char_steps_on_tree(int32_t* tree, int c) {
    use_tree(tree);
    chardownpass(tree, c);
    return dcomp_char_steps(c);
}

void dcomp_save_pair_states(int32_t* tree, int c, int c2, int mode) {
    const int nodes = tree[nt];
    for (int n = 0; n < nodes; ++n) {
        bufcadn[static_cast<size_t>(n)] = cell_at(n, c);
        bufcbdn[static_cast<size_t>(n)] = cell_at(n, c2);
    }
    charuppass(tree, c);
    charuppass(tree, c2);
    if (mode != 2)
        for (int n = nt; n < nodes; ++n) bufcbup[static_cast<size_t>(n - nt)] = cell_at(n, c2);
}

void dcomp_optimize_pair(int32_t* tree, int c, int c2, int mode) {
    use_tree(tree);
    chardownpass(tree, c2);
    chardownpass(tree, c);
    if (mode != 1) dcomp_save_pair_states(tree, c, c2, mode);
}

// 1 when c needs a change above node: the ancestor's set not inside the node's saved set.
int char_change_not_covered(int c, int node, int anc, const std::vector<uint32_t>& saved) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active || !cc.weight) return 0;
    if (cc.type == 16 && goestoland) {
        int conf = goestoland[c];
        for (int p = 0; conf >= 0 && p < gnumrecs[conf]; ++p)
            if (lm_point_changes(node, anc, conf, p)) return 1;
    }
    const uint32_t a = cell_at(anc, c), s = saved[static_cast<size_t>(node)];
    if (cc.continuous) return (a >> 16) > (s >> 16) || (a & 0xffff) < (s & 0xffff);
    return (a & ~s) != 0;
}

// The terminals of a chosen internal node that differ between c and c2, walking into
// differing internal nodes only.
template <class F> void walk_differing(int node, int c, int c2, F f) {
    for (int d = first_child[static_cast<size_t>(node)]; d >= 0; d = next_sister[static_cast<size_t>(d)]) {
        if (cell_at(d, c) == cell_at(d, c2)) continue;
        if (d < nt)
            f(d);
        else
            walk_differing(d, c, c2, f);
    }
}

// The terminals a chosen candidate of the tree-length method gives c's cell: a terminal itself,
// or the differing terminals below an internal node.
template <class F> void each_given_cell(int x, int c, int c2, F f) {
    if (x < nt)
        f(x);
    else
        walk_differing(x, c, c2, f);
}

// The lane forms of the trees of a tree-length search (by tree number), and whether every one of
// them can be optimized in lanes.
std::vector<lane_tree> lane_forms;
std::vector<const lane_tree*> lane_form_list;
bool lane_forms_served = false;

void dcomp_length_critical_cells(int c, int c2, int32_t* tree, int tree_no,
                                 std::vector<uint32_t>& cellstat, const std::vector<int>& cands,
                                 int group, double len2,
                                 std::vector<std::vector<int32_t>>& trees) {
    const int m = std::min(c, c2);
    receiving_char keep(c2, c);
    const int nodes = tree[nt];
    auto restore = [&] {
        for (int n = 0; n < nodes; ++n)
            set_cell_at(n, c2, n < nt ? bufcbdn[static_cast<size_t>(n)] : bufcbup[static_cast<size_t>(n - nt)]);
        use_tree(tree);
    };
    // Trees of this file go to low, the other file's to high.
    auto same_file = [&](int t) { return group == 1 ? t < firsttrees : t >= firsttrees; };
    auto try_one = [&](const std::vector<int>& pos) {
        for (int p : pos)
            each_given_cell(cands[static_cast<size_t>(p)], c, c2,
                            [&](int t) { set_cell_at(t, c2, cell_at(t, c)); });
        use_tree(tree);
        chardownpass(tree, c2);
        const double d = len2 - dcomp_char_steps(c2);
        bool hit = false;
        // A combination that does not shorten the other version on this tree is no hit.
        if (d > 0) {
            double low = d, high = -100000000.0;
            // The other file's trees first: low only falls and high only rises, so the first
            // of them shortened by d or more already rules the combination out, whatever the
            // order of the trees.
            for (int pass = 0; pass < 2 && low > high; ++pass)
                for (int t = 0; t < trees_in_mem; ++t) {
                    const bool same = same_file(t);
                    if (t == tree_no || same != (pass == 1)) continue;
                    const double r = globtreelens[static_cast<size_t>(t)] -
                                     char_steps_on_tree(trees[static_cast<size_t>(t)].data(), c2);
                    if (same)
                        low = std::min(low, r);
                    else
                        high = std::max(high, r);
                    if (low <= high) break;
                }
            hit = low > high;
        }
        restore();
        return hit;
    };
    auto mark = [&](const std::vector<int>& pos) {
        for (int p : pos)
            each_given_cell(cands[static_cast<size_t>(p)], c, c2, [&](int t) {
                if (bufcbdn[static_cast<size_t>(t)] != cell_at(t, c)) set_bit(cellstat, t, m);
            });
    };
    const bool lanes = lane_forms_served && lanes_serve(c2);
    if (!lanes) {
        combination_search(static_cast<int>(cands.size()), false, try_one, no_lanes, mark);
        return;
    }
    // The terminals each candidate gives c's cells.
    std::vector<std::vector<int>> taken(cands.size());
    for (size_t i = 0; i < cands.size(); ++i)
        each_given_cell(cands[i], c, c2, [&](int t) { taken[i].push_back(t); });
    lane_fitch fitch(c2, c, lane_form_list);
    uint32_t steps[64];
    double low[64], high[64];
    auto batch = [&](const std::vector<int>& flat, int count, int k) {
        take_batch(fitch, taken, flat, count, k);
        fitch.steps(tree_no, steps, lanes_of(count));
        uint64_t alive = 0;
        for (int j = 0; j < count; ++j) {
            const double d = len2 - steps[j];
            if (d > 0) {
                alive |= 1ull << j;
                low[j] = d;
                high[j] = -100000000.0;
            }
        }
        for (int pass = 0; pass < 2 && alive; ++pass)
            for (int t = 0; t < trees_in_mem && alive; ++t) {
                const bool same = same_file(t);
                if (t == tree_no || same != (pass == 1)) continue;
                fitch.steps(t, steps, alive);
                for (uint64_t rest = alive; rest; rest &= rest - 1) {
                    const int j = std::countr_zero(rest);
                    const double r = globtreelens[static_cast<size_t>(t)] - steps[j];
                    if (same)
                        low[j] = std::min(low[j], r);
                    else
                        high[j] = std::max(high[j], r);
                    if (low[j] <= high[j]) alive &= ~(1ull << j);
                }
            }
        return alive & lanes_of(count);
    };
    combination_search(static_cast<int>(cands.size()), true, try_one, batch, mark);
}

void length_search_side(bool second, std::vector<std::vector<int32_t>>& trees) {
    const int first = second ? firsttrees : 0, end = second ? trees_in_mem : firsttrees;
    std::vector<uint8_t> listed(static_cast<size_t>(nodz) + 1);
    std::vector<int> cands;
    for (int c = 0; c < nc; ++c) {
        if (dcomp_of_first(c) == second) continue;
        const int c2 = dcomp_corr.chartochar[static_cast<size_t>(c)];
        if (c2 < 0 || charcodes[c].type == 16) continue;
        for (int t = 0; t < trees_in_mem; ++t)
            globtreelens[static_cast<size_t>(t)] = char_steps_on_tree(trees[static_cast<size_t>(t)].data(), c2);
        for (int t = first; t < end; ++t) {
            int32_t* tree = trees[static_cast<size_t>(t)].data();
            std::fill(listed.begin(), listed.end(), 0);
            cands.clear();
            dcomp_optimize_pair(tree, c, c2, 3);
            child_lists(tree);
            const int nodes = tree[nt];
            for (int n = 0; n < nodes; ++n) {
                // The root, and taxa absent from the tree, are passed over.
                if (n == nt || tree[n] == 0) continue;
                if (char_change_not_covered(c, n, tree[n], bufcadn) == 0 &&
                    char_change_not_covered(c2, n, tree[n], bufcbdn) == 1 && !listed[static_cast<size_t>(n)]) {
                    listed[static_cast<size_t>(n)] = 1;
                    cands.push_back(n);
                }
            }
            if (!cands.empty())
                dcomp_length_critical_cells(c, c2, tree, t, second ? bcellstat : acellstat, cands,
                                            second ? 2 : 1, globtreelens[static_cast<size_t>(t)], trees);
        }
    }
}

}  // namespace

void dcomp_prepare_critical_tables() {
    const size_t nodes = static_cast<size_t>(nodz) + 1;
    bufdasts.assign(static_cast<size_t>(nt), 0);
    bufident.assign(nodes, 0);
    bufcadn.assign(nodes, 0);
    bufcbdn.assign(nodes, 0);
    bufcbup.assign(static_cast<size_t>(nt) + 1, 0);
    globtreelens.assign(static_cast<size_t>(trees_in_mem) + 1, 0.0);
    bufacellstat.clear();
    bufbcellstat.clear();
}

void dcomp_critical_cells(int c1, int c2, int32_t* tree, int node, std::vector<uint32_t>& cellstat) {
    const int m = std::min(c1, c2);
    const int anc = tree[node];
    // 1. The differing cells.
    std::vector<int> differing;
    for (int t = 0; t < nt; ++t) {
        bufdasts[static_cast<size_t>(t)] = cell_at(t, c1);
        if (cell_at(t, c1) != cell_at(t, c2)) differing.push_back(t);
    }
    if (differing.empty()) {
        typeofdiff[static_cast<size_t>(m)] |= 32;
        return;
    }
    child_lists(tree);
    const int internal = postorder_nodes(nodlist, tree);
    std::vector<int> cands;
    const bool cont = charcodes[c1].continuous != 0;
    if (differing.size() == 1) {
        cands = differing;
    } else {
        // 3. Both characters reconstructed: nothing to find where c2 changes here too.
        chardownpass(tree, c1);
        chardownpass(tree, c2);
        charuppass(tree, c1);
        charuppass(tree, c2);
        if (sets_change(c1, cell_at(node, c2), cell_at(anc, c2))) return;
        // 4. The states shared by all terminals below each node.
        for (int t = 0; t < nt; ++t) bufident[static_cast<size_t>(t)] = cell_at(t, c1);
        for (int i = internal - 1; i >= 0; --i) {
            const int v = nodlist[i];
            uint32_t s = MISSING;
            for (int d = first_child[static_cast<size_t>(v)]; d >= 0; d = next_sister[static_cast<size_t>(d)])
                s &= bufident[static_cast<size_t>(d)];
            bufident[static_cast<size_t>(v)] = cont ? 0 : s;
        }
        // 5. The candidates.
        std::vector<int> queue;
        auto examine = [&](int y) {
            if (cell_at(y, c1) == cell_at(y, c2)) return;
            if (y < nt || cont) {
                cands.push_back(y);
                return;
            }
            if (cell_at(y, c2) == bufident[static_cast<size_t>(y)]) return;
            if (bufident[static_cast<size_t>(y)] != 0)
                cands.push_back(y);
            else
                queue.push_back(y);
        };
        auto children_but = [&](int x, int skip) {
            for (int d = first_child[static_cast<size_t>(x)]; d >= 0; d = next_sister[static_cast<size_t>(d)])
                if (d != skip) examine(d);
        };
        const uint32_t a1 = cell_at(anc, c1), a2 = cell_at(anc, c2);
        const uint32_t n1 = cell_at(node, c1), n2 = cell_at(node, c2);
        if (a1 != a2) {
            int cur = node;
            while (cur != nt) {
                const int x = tree[cur];
                if (cell_at(x, c1) == cell_at(x, c2)) break;
                children_but(x, cur);
                cur = x;
            }
            if (n1 != n2 && (n2 & a2 & ~n1)) queue.push_back(node);
        } else if (n1 != n2 && (n2 & a1 & ~n1)) {
            queue.push_back(node);
        }
        for (size_t q = 0; q < queue.size(); ++q) children_but(queue[q], -1);
    }
    bool any_hit = false;
    if (!cands.empty()) {
        receiving_char keep(c1, c2);
        // The terminal cells of c1 are put back after every combination; its sets at the
        // internal nodes stay as the last combination left them, until the next optimization.
        auto try_one = [&](const std::vector<int>& pos) {
            for (int p : pos)
                each_terminal_below(cands[static_cast<size_t>(p)], [&](int t) { set_cell_at(t, c1, cell_at(t, c2)); });
            chardownpass(tree, c1);
            charuppass(tree, c1);
            const bool hit = !char_changes_on_branch(c1, node, anc);
            for (int t = 0; t < nt; ++t) set_cell_at(t, c1, bufdasts[static_cast<size_t>(t)]);
            return hit;
        };
        auto mark = [&](const std::vector<int>& pos) {
            any_hit = true;
            for (int p : pos) {
                const int x = cands[static_cast<size_t>(p)];
                each_terminal_below(x, [&](int t) {
                    if (x < nt || bufdasts[static_cast<size_t>(t)] != cell_at(t, c2)) set_bit(cellstat, t, m);
                });
            }
        };
        lane_tree form;
        const bool lanes = !dcomp_lanes_off && lanes_serve(c1);
        if (lanes) build_lane_tree(form, tree);
        if (!lanes || !form.served || !form.small) {
            combination_search(static_cast<int>(cands.size()), false, try_one, no_lanes, mark);
        } else {
            // The terminals whose cells each candidate changes.
            std::vector<std::vector<int>> taken(cands.size());
            for (size_t i = 0; i < cands.size(); ++i)
                each_terminal_below(cands[i], [&](int t) {
                    if (cell_at(t, c1) != cell_at(t, c2)) taken[i].push_back(t);
                });
            lane_fitch fitch(c1, c2, {&form});
            uint32_t steps[64];
            auto batch = [&](const std::vector<int>& flat, int count, int k) {
                take_batch(fitch, taken, flat, count, k);
                fitch.steps(0, steps, 0);
                return fitch.branch_kept(0, node, anc) & lanes_of(count);
            };
            combination_search(static_cast<int>(cands.size()), true, try_one, batch, mark);
        }
    }
    // 9. No combination removes the change: the difference may lie in the settings.
    if (!any_hit) {
        const char_code_rec &a = charcodes[c1], &b = charcodes[c2];
        if (a.additive != b.additive || a.sankoff != b.sankoff ||
            (a.sankoff && a.ancestral != b.ancestral))
            typeofdiff[static_cast<size_t>(m)] |= 32;
    }
}

void dcomp_length_critical_search() {
    const size_t cells = static_cast<size_t>(nt) * static_cast<size_t>(critical_cells);
    if (show_critical & 8) {
        bufacellstat = acellstat;
        bufbcellstat = bcellstat;
        std::fill(acellstat.begin(), acellstat.end(), 0);
        std::fill(bcellstat.begin(), bcellstat.end(), 0);
    }
    std::vector<std::vector<int32_t>> trees;
    for (int t = 0; t < trees_in_mem; ++t) trees.push_back(dcomp_tree_copy(t));
    forms_scope scope(trees);
    lane_forms.assign(trees.size(), lane_tree{});
    lane_form_list.clear();
    lane_forms_served = !dcomp_lanes_off;
    for (size_t t = 0; t < trees.size(); ++t) {
        build_lane_tree(lane_forms[t], trees[t].data());
        lane_form_list.push_back(&lane_forms[t]);
        lane_forms_served = lane_forms_served && lane_forms[t].served;
    }
    length_search_side(false, trees);
    length_search_side(true, trees);
    lane_form_list.clear();
    lane_forms.clear();
    if (show_critical & 8)
        for (size_t i = 0; i < cells; ++i) {
            acellstat[i] &= bufacellstat[i];
            bcellstat[i] &= bufbcellstat[i];
        }
}

}  // namespace zem
