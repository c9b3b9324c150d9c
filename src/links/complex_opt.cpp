// Complexes of linked characters on a whole tree: the down-pass and final pass of one complex
// over its recoded states, a random most-parsimonious reconstruction with its member states
// and steps, the least cost of a branch, and the implied-weighting constants of complexes.
#include "data/costs.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "links/ambaln.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "macro/macro.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zem {

uint8_t* nucisdone = nullptr;
// Sum over complexes of the truncated down-pass values, added by complex_member_downpass and
// cleared by reset_nuc_scores.
double score_in_all_nuclei = 0;
int32_t* list_optstates = nullptr;
int32_t* tmpupcosts = nullptr;
int32_t* bufrootcosts = nullptr;
int32_t* nuc_nod_values = nullptr;
int32_t* char_nod_values = nullptr;
// For members neither additive nor with a cost matrix: how many times each state is held at the
// root or gained along a branch, refilled for each member by nuc_member_steps.
int32_t* homo_count_per_state = nullptr;

namespace {

// Sets of recoded states span several 32-bit words: state 37 is bit 5 of word 1. The caller keeps
// s below the complex's number of states, since nothing is checked here.
inline bool nuc_bit(const uint32_t* set, int s) { return (set[s >> 5] >> (s & 31)) & 1u; }
inline void nuc_set_bit(uint32_t* set, int s) { set[s >> 5] |= 1u << (s & 31); }

void clear_nuc_set(uint32_t* set, int words) {
    for (int w = 0; w < words; ++w) set[w] = 0;
}

// The internal nodes of the tree in use, parents first (nodlist from postorder_nodes).
int internal_count(const int32_t* tree) { return tree[nt] - nt; }

// Least cost of a child's subtree seen from state s of its parent: min over t of
// cost[s][t] + child[t], stopping at 0; capped at the impossible cost.
int32_t least_to_child(const int32_t* row, const int32_t* child, int S) {
    // Starting at the cap means a child with no possible state yields exactly NUC_IMPOSSIBLE. With
    // row {0, 2} and child {5, 1} the sums are 5 and 3, so the result is 3.
    int64_t best = NUC_IMPOSSIBLE;
    for (int t = 0; t < S; ++t) {
        int64_t v = int64_t{row[t]} + child[t];
        if (v < best) {
            best = v;
            // Nothing can beat 0 as long as costs are never negative, so the rest of the row is
            // skipped.
            if (!v) break;
        }
    }
    return static_cast<int32_t>(best);
}

// The state of member m in recoded state r, with codes homologized to another member resolved.
int32_t member_code(const xnuc_rec& x, int r, int m) {
    // Codes of -3 and below name a character: -3 is character 0, -10 is character 7. ismembnum
    // turns it into a position among the members, whose code in the same recoded state is used.
    // The lookup is a single step, and a character without a position gives -2.
    int32_t code = x.member_states[r][m];
    if (code <= -3 && have_ambaln && ismembnum) {
        int h = -3 - code;
        int pos = h >= 0 && h < nc ? ismembnum[h] : -1;
        code = pos >= 0 ? x.member_states[r][pos] : -2;
    }
    return code;
}

// The cell bit of a member code: inapplicable (or unaligned) the top bit, a new state of an
// unobserved applicable every state, a state its bit.
uint32_t member_code_bit(int32_t code) {
    // The sign has to be tested first: -1 has every bit set and would otherwise pass the new-state
    // test below.
    if (code < 0) return inapstate_is;
    if (code & NEW_STATE_BIT) return MISSING;
    return 1u << (code & 31);
}

// Used by nuc_member_steps as the price of each further origin of a member with a cost matrix; 0
// when there are fewer than two states.
int32_t largest_offdiagonal(int c) {
    const char_code_rec& cc = charcodes[c];
    int32_t v = 0;
    for (uint32_t i = 0; i < cc.num_states; ++i)
        for (uint32_t j = 0; j < cc.num_states; ++j)
            if (i != j && cost_of(c, static_cast<int>(i), static_cast<int>(j)) > v)
                v = cost_of(c, static_cast<int>(i), static_cast<int>(j));
    return v;
}

}  // namespace

// Has to run before another tree is scored: a complex still marked as done makes
// complex_member_downpass return 0 and leaves its old score standing.
void reset_nuc_scores() {
    score_in_all_nuclei = 0;
    if (!nucisdone) return;
    for (int k = 0; k < inappnucs; ++k) nucisdone[k] = 0;
}

// Fills the cost row of each internal node from its children and reads the length off the root
// row. The terminals' rows and nodlist must already be set for this tree. Without implied
// weighting it returns the least length less new_state_steps; with it, the fit times the total
// weight, or the bare least cost when the fit reports a set case. The node rows stay behind for
// the final pass and the random reconstruction.
double nuc_downpass_complex(const int32_t* tree, int k) {
    xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    // With a root condition on the complex, the outgroup has to hang directly from the root node
    // nt.
    if (x.root_flag && outgroup >= 0 && outgroup < nt && tree[outgroup] != nt) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "To optimize inapplicable characters, trees must \nbe rooted on current "
                      "outgroup (%s)\n",
                      taxname && taxname[outgroup] ? taxname[outgroup] : "");
        error_exit(aprinbuf);
    }
    if (now_doing_iternucrecs) {
        // Cleared before the error so that the flag does not outlast the refused request.
        now_doing_iternucrecs = 0;
        error_exit("When iterating complex reconstructions, you cannot optimize a complex");
    }
    // Members start from 0 because the branches below fill only some of these fields: without
    // implied weighting the steps stay 0 unless must_allocate_linksteps is set.
    for (int m = 0; m < x.num_members; ++m) {
        charcodes[x.member_list[m]].scored_steps = 0;
        charcodes[x.member_list[m]].score = 0.0;
    }
    int32_t** cost = xcost_matrix[k];
    const int nodes = internal_count(tree);
    // nodlist has parents first, so walking it backwards finds the rows of all children complete
    // before their parent adds them.
    for (int i = nodes - 1; i >= 0; --i) {
        const int node = nodlist[i];
        int32_t* row = cost[node];
        for (int s = 0; s < S; ++s) row[s] = 0;
        for (int d = lef[node]; d >= 0; d = sis[d]) {
            if (d < nt && !taxact[d]) error_exit("You cannot optimize trees that include inactive taxa");
            const int32_t* child = cost[d];
            for (int s = 0; s < S; ++s) {
                // Capping after each child keeps every entry at 100000000 or less: two impossible
                // children give 100000000, not 200000000, however many descendants there are.
                int64_t v = int64_t{row[s]} + least_to_child(x.cost_rows[s], child, S);
                row[s] = static_cast<int32_t>(v < NUC_IMPOSSIBLE ? v : NUC_IMPOSSIBLE);
            }
        }
    }
    int32_t* rootrow = cost[nt];
    // With root_flag above 1 the root may only take states that cost the outgroup nothing. This
    // must precede the search for the least value, or a forbidden state could set the length.
    if (x.root_flag > 1 && outgroup >= 0 && outgroup < nt)
        for (int s = 0; s < S; ++s)
            if (cost[outgroup][s] != 0) rootrow[s] = NUC_IMPOSSIBLE;
    int32_t least = NUC_IMPOSSIBLE;
    for (int s = 0; s < S; ++s) least = std::min(least, rootrow[s]);
    x.cur_length = least;
    double result;
    if (!dovodu) {
        result = static_cast<double>(least) - x.new_state_steps;
    } else {
        // Fits are taken from the length with internal_steps added back, and nuc_branch_cost later
        // adds a branch's cost to this same cur_length.
        x.cur_length = static_cast<double>(least) + x.internal_steps;
        bool set_case = false;
        double f = complex_fit_of_length(x, x.cur_length, &set_case);
        if (set_case) {
            // In the set case the extra steps go to the first member alone, so the complex is
            // counted once: length 12 with a minimum of 9 gives 3 to the first member and 0 to the
            // others.
            int64_t extra = static_cast<int64_t>(x.cur_length - x.min_steps);
            if (extra < 0) extra = 0;
            for (int m = 0; m < x.num_members; ++m)
                charcodes[x.member_list[m]].scored_steps = m ? 0 : static_cast<uint32_t>(extra);
            add_set_homoplasy(x.member_list[0], x.iw_set, static_cast<double>(extra));
            result = least;
        } else {
            // Characters of later levels of sets are left out of the complex's weight: their
            // fit fields stay 0, so that the members' fits add up to the complex's.
            for (int m = 0; m < x.num_members; ++m) {
                const int c = x.member_list[m];
                charcodes[c].score = ambaln_later_level(c) ? 0.0 : f;
            }
            result = f * x.total_weight;
        }
    }
    // The draw overwrites the tied entries of the root row, so the row is saved and put back; the
    // final pass needs the original values to find all the optimal root states. nuc_member_steps
    // does not read that row, only the states drawn.
    if (must_allocate_linksteps && S) {
        for (int s = 0; s < S; ++s) bufrootcosts[s] = rootrow[s];
        seed_random();
        pick_random_nuc_reconstruction(tree, k);
        for (int s = 0; s < S; ++s) rootrow[s] = bufrootcosts[s];
        nuc_member_steps(tree, k);
    }
    // Base that nuc_branch_cost subtracts to give the increase in score under implied weighting.
    x.last_score = result;
    return result;
}

// Needs the rows left by nuc_downpass_complex and the same nodlist. Going from the root upwards,
// it collects in xmatrix every recoded state a node has in some optimal reconstruction, then
// translates those sets into the members' ordinary cells.
void nuc_finalpass_complex(const int32_t* tree, int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states, W = x.num_words;
    int32_t** cost = xcost_matrix[k];
    uint32_t** sets = xmatrix[k];
    int32_t* rootrow = cost[nt];
    clear_nuc_set(sets[nt], W);
    int32_t least = NUC_IMPOSSIBLE;
    for (int s = 0; s < S; ++s) least = std::min(least, rootrow[s]);
    for (int s = 0; s < S; ++s) {
        // The optimal root states become 0 and the others keep their cost: {7, 5, 5} turns into
        // {7, 0, 0} and states 1 and 2 enter the set. From here on the row no longer gives the
        // length, which is kept in cur_length.
        if (rootrow[s] == least) rootrow[s] = 0;
        if (!rootrow[s]) nuc_set_bit(sets[nt], s);
    }
    reset_nuc_values(k, tree);
    const int nodes = internal_count(tree);
    // nodlist[0] is the root, done above; parents come first, so the set of the ancestor is final
    // when a node reads it.
    for (int i = 1; i < nodes; ++i) {
        const int node = nodlist[i];
        const uint32_t* above = sets[tree[node]];
        uint32_t* mine = sets[node];
        clear_nuc_set(mine, W);
        const int32_t* below = cost[node];
        // Each optimal state of the ancestor contributes its own cheapest states, and the node's
        // set is their union. With below {0, 2} and cost rows {0, 2} and {2, 0}, ancestor state 0
        // gives sums 0 and 4, so state 0; ancestor state 1 gives 2 and 2, so both states.
        for (int a = 0; a < S; ++a) {
            if (!nuc_bit(above, a)) continue;
            const int32_t* crow = x.cost_rows[a];
            int64_t m = INT64_MAX;
            for (int s = 0; s < S; ++s) {
                int64_t v = int64_t{crow[s]} + below[s];
                tmpupcosts[s] = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
                m = std::min(m, v);
            }
            for (int s = 0; s < S; ++s)
                if (tmpupcosts[s] == m) nuc_set_bit(mine, s);
        }
    }
    // A member's cell joins the bits of its codes over all recoded states in the node's set, so
    // different recoded states with the same code for this member give a single bit.
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        for (int i = 0; i < nodes; ++i) {
            const int node = nodlist[i];
            uint32_t cell = 0;
            for (int s = 0; s < S; ++s)
                if (nuc_bit(sets[node], s)) cell |= member_code_bit(member_code(x, s, m));
            set_cell_at(node, c, cell);
        }
    }
}

// Draws the root state among the cheapest, then for each node a state among those cheapest under
// the state drawn for its ancestor. It leaves the states in nuc_nod_values and one-state sets in
// xmatrix for internal nodes, and expects the rows of the down-pass. The root row is changed, and
// restoring it is left to the caller.
void pick_random_nuc_reconstruction(const int32_t* tree, int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states, W = x.num_words;
    int32_t** cost = xcost_matrix[k];
    uint32_t** sets = xmatrix[k];
    int32_t* rootrow = cost[nt];
    int32_t least = NUC_IMPOSSIBLE;
    for (int s = 0; s < S; ++s) least = std::min(least, rootrow[s]);
    int n = 0;
    for (int s = 0; s < S; ++s)
        if (rootrow[s] == least) list_optstates[n++] = s;
    int drawn = list_optstates[n > 0 ? std::rand() % n : 0];
    // The drawn state becomes the only optimal one in the root row: its tied rivals turn
    // impossible, while costlier states keep their values.
    for (int i = 0; i < n; ++i) rootrow[list_optstates[i]] = NUC_IMPOSSIBLE;
    rootrow[drawn] = 0;
    // Terminals keep -1 here; nuc_member_steps gives them their states afterwards.
    for (int i = 0; i < nodz; ++i) nuc_nod_values[i] = -1;
    nuc_nod_values[nt] = drawn;
    const int nodes = internal_count(tree);
    for (int i = 1; i < nodes; ++i) {
        const int node = nodlist[i];
        const int v = nuc_nod_values[tree[node]];
        uint32_t* mine = sets[node];
        clear_nuc_set(mine, W);
        const int32_t* crow = x.cost_rows[v];
        const int32_t* below = cost[node];
        int64_t m = INT64_MAX;
        for (int s = 0; s < S; ++s) m = std::min(m, int64_t{crow[s]} + below[s]);
        // Ties are drawn node by node, so the choice is among the states of one node and not among
        // whole reconstructions. list_optstates is reused, the root's list being no longer needed.
        int count = 0;
        for (int s = 0; s < S; ++s)
            if (int64_t{crow[s]} + below[s] == m) list_optstates[count++] = s;
        int pick = list_optstates[count > 0 ? std::rand() % count : 0];
        nuc_nod_values[node] = pick;
        nuc_set_bit(mine, pick);
    }
}

// Depends on the ancestor's state in nuc_nod_values, so the internal nodes must have been drawn
// first. Returns -1 when the terminal's set is empty.
int terminal_nuc_state(int k, int t, int anc) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    const uint32_t* row = xmatrix[k][t];
    const int v = nuc_nod_values[anc];
    if (v >= 0) {
        int best = -1;
        int32_t bestcost = INT32_MAX;
        // The strict comparison gives ties to the lowest state: with costs {0, 2, 1, 1} and a
        // terminal that fits 1, 2 and 3, the answer is 2.
        for (int s = 0; s < S; ++s)
            if (nuc_bit(row, s) && x.cost_rows[v][s] < bestcost) {
                bestcost = x.cost_rows[v][s];
                best = s;
            }
        return best;
    }
    int first = -1;
    bool all = true;
    for (int s = 0; s < S; ++s) {
        if (nuc_bit(row, s)) {
            if (first < 0) first = s;
        } else {
            all = false;
        }
    }
    // With no state above, a terminal that fits everything says nothing and stays without a state.
    return all ? -1 : first;
}

// Splits the length of the reconstruction in nuc_nod_values into steps for each member, written to
// scored_steps over what the down-pass put there. Terminals get their states first, then each
// member is translated to its own codes and its changes are counted branch by branch.
void nuc_member_steps(const int32_t* tree, int k) {
    const xnuc_rec& x = xnuc[k];
    const int root = nt;
    for (int t = 0; t < nt; ++t)
        if (tree[t]) nuc_nod_values[t] = terminal_nuc_state(k, t, tree[t]);
    // tree[nt] is one past the last internal node, so the loops below cover terminals and internal
    // nodes alike and skip terminals that are not in the tree.
    const int last = tree[nt];
    // Members of sets of ambiguous homology: their steps are the cost table's terms along each
    // branch (member changes, parts arising, vanishing or homologized), so that they add up to
    // the sets' share of the length.
    std::vector<int64_t> set_steps;
    // One member of a set is enough to size the table for all of them; the loop ends as soon as it
    // is no longer empty.
    for (int m = 0; m < x.num_members && set_steps.empty(); ++m)
        if (have_ambaln && antiambaln && antiambaln[3 * x.member_list[m]] >= 0)
            set_steps.assign(static_cast<size_t>(x.num_members), 0);
    if (!set_steps.empty()) {
        ambaln_member_steps_prepare(k);
        for (int node = 0; node < last; ++node) {
            if (node == root || (node < nt && !tree[node])) continue;
            const int ra = nuc_nod_values[tree[node]], rb = nuc_nod_values[node];
            // Branches with an unknown state at either end, or the same recoded state at both, add
            // nothing.
            if (ra >= 0 && rb >= 0 && ra != rb)
                ambaln_branch_member_steps(k, ra, rb, set_steps.data());
        }
    }
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        char_code_rec& cc = charcodes[c];
        const bool ambiguous = have_ambaln && antiambaln && antiambaln[3 * c] >= 0;
        const int64_t start = ambiguous ? 0 : cc.min_steps;
        const int ns = static_cast<int>(cc.num_states);
        for (int node = 0; node < last; ++node) {
            if (node < nt && !tree[node]) continue;
            const int r = nuc_nod_values[node];
            int32_t v = static_cast<int32_t>(MISSING);
            if (r >= 0) {
                int32_t code = member_code(x, r, m);
                v = code == -2 ? static_cast<int32_t>(MISSING) : code;
            }
            char_nod_values[node] = v;
            // Internal cells receive the code itself, not a set of bits as in the final pass:
            // state 3 is stored here as 3, there as 8.
            if (node >= nt) set_cell_at(node, c, static_cast<uint32_t>(v));
        }
        if (ambiguous) {
            cc.scored_steps = static_cast<uint32_t>(set_steps[static_cast<size_t>(m)]);
            continue;
        }
        // Price of each origin after the first, for members that are additive or have a cost
        // matrix; the other members do not use it.
        const int32_t late_cost = cc.sankoff ? largest_offdiagonal(c) : cc.min_steps;
        for (int s = 0; s < ns && s < 8 * celldim; ++s) homo_count_per_state[s] = 0;
        int64_t counted = 0;
        bool appeared = false;
        // The first origin of an applicable state is free and each later one costs late_cost:
        // three origins at a cost of 4 add 8. Since all later ones cost the same, the order in
        // which nodes are visited does not matter.
        auto appearance = [&]() {
            if (appeared) counted += late_cost;
            appeared = true;
        };
        for (int node = 0; node < last; ++node) {
            if (node < nt && !tree[node]) continue;
            const int32_t y = char_nod_values[node];
            if (y >= ns) continue;
            // The root has no branch below it, but an applicable state there is still an origin,
            // or one occurrence of that state.
            if (node == root) {
                if (y < 0) continue;
                if (cc.additive || cc.sankoff)
                    appearance();
                else
                    ++homo_count_per_state[y];
                continue;
            }
            const int32_t xa = char_nod_values[tree[node]];
            if (xa >= ns) continue;
            // Becoming inapplicable costs the member nothing; only changes to an applicable state
            // are counted.
            if (xa == y || y < 0) continue;
            if (cc.sankoff) {
                if (xa >= 0)
                    counted += cost_of(c, xa, y);
                else
                    appearance();
            } else if (cc.additive) {
                if (xa >= 0)
                    counted += std::abs(xa - y);
                else
                    appearance();
            } else {
                ++homo_count_per_state[y];
            }
        }
        int64_t steps;
        if (cc.additive || cc.sankoff) {
            steps = counted;
        } else {
            steps = start;
            // The first occurrence of each state is covered by min_steps and only repeats are
            // added. With a minimum of 1, state 0 at the root and state 1 gained three times, the
            // counts are 1 and 3 and the steps 1 + 0 + 2 = 3.
            for (int s = 0; s < ns && s < 8 * celldim; ++s)
                if (homo_count_per_state[s] > 0) steps += homo_count_per_state[s] - 1;
        }
        cc.scored_steps = static_cast<uint32_t>(steps);
    }
}

// Clears the members' cells at internal nodes only; terminals keep their data. nodlist must belong
// to this tree.
void reset_nuc_values(int k, const int32_t* tree) {
    const xnuc_rec& x = xnuc[k];
    const int nodes = internal_count(tree);
    for (int m = 0; m < x.num_members; ++m)
        for (int i = 0; i < nodes; ++i) set_cell_at(nodlist[i], x.member_list[m], 0);
}

void reset_all_nuc_values(const int32_t* tree) {
    if (!xnuc) return;
    for (int k = 0; k < inappnucs; ++k) reset_nuc_values(k, tree);
}

// Cheapest change between any state in the ancestor's set and any in the node's, so both sets must
// be filled. Without implied weighting that cost is returned as it is; with it, the result is the
// rise in weighted fit over last_score, which ties it to the latest down-pass of this complex.
double nuc_branch_cost(int k, int node, int anc) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    if (!S) return NUC_IMPOSSIBLE;
    const uint32_t* above = xmatrix[k][anc];
    const uint32_t* below = xmatrix[k][node];
    int32_t m = NUC_IMPOSSIBLE;
    // The outer loop also stops once m is 0, as no other pair can cost less.
    for (int s = 0; s < S && m; ++s) {
        if (!nuc_bit(above, s)) continue;
        for (int t = 0; t < S; ++t)
            if (nuc_bit(below, t) && x.cost_rows[s][t] < m) {
                m = x.cost_rows[s][t];
                if (!m) break;
            }
    }
    if (!dovodu) return m;
    if (x.total_weight <= 0) return 0.0;
    // The branch's cost is put on top of the current length before taking the fit: a length of 12
    // and a cost of 2 are scored as 14.
    double length = std::trunc(x.cur_length + m);
    bool set_case = false;
    double f = complex_fit_of_length(x, length, &set_case);
    return f * x.total_weight - x.last_score;
}

double sum_nuc_scores(int node, const int32_t* tree) {
    if (!inappnucs || !xmatrix) return 0.0;
    double sum = 0;
    for (int k = 0; k < inappnucs; ++k) sum += nuc_branch_cost(k, node, tree[node]);
    return sum;
}

void nuc_vodu_sets() {
    const bool sets = dovodu && xdovodu_stat && xdovodu_numpacksets && xdovodu_isinset_true;
    // The set of the first member stands for the whole complex; -1 means it belongs to none.
    for (int k = 0; k < inappnucs; ++k)
        xnuc[k].iw_set = sets && xnuc[k].num_members ? xdovodu_isinset_true[xnuc[k].member_list[0]]
                                                      : -1;
}

// One member's entries under extended implied weighting: an entry is missing when the states
// the member takes over the terminal's compatible recoded states cover every state present
// in the character, except that a single such state counts as missing only when some
// compatible combination also makes the member inapplicable. Every member's entries count.
// The states present are those of the data: while a search packing keeps its settings it has
// trimmed the states seen in one taxon only, which still decide what an entry leaves open.
static void count_nuc_member_entries(int k, int m, double* informative, double* missing) {
    const xnuc_rec& x = xnuc[k];
    const int c = x.member_list[m];
    uint32_t present = charcodes[c].states_present;
    if (skip_set_all_charcodes && uninf_states) present |= static_cast<uint32_t>(uninf_states[c]);
    for (int t = 0; t < nt; ++t) {
        if (taxact[t] <= 0) continue;
        uint32_t U = 0;
        bool inapplicable = false;
        for (int s = 0; s < x.num_states; ++s) {
            if (!terminal_fits_nuc_state(k, t, s)) continue;
            // Codes are read without resolving homologies, so anything below -1 neither adds a
            // state nor marks the member inapplicable.
            const int32_t code = x.member_states[s][m];
            if (code == -1)
                inapplicable = true;
            else if (code >= 0)
                U |= 1u << ((code & ~NEW_STATE_BIT) & 31);
        }
        // With states 0, 1 and 2 present, an entry open to all three is missing and one open to 0
        // and 1 is informative. When no state is present the test holds for every entry.
        bool miss = (U & present) == present;
        if (miss && std::popcount(U) == 1) miss = inapplicable;
        *(miss ? missing : informative) += 1;
    }
}

void nuc_vodu_weights() {
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        if (!x.num_members) continue;
        double informative = 0, missing = 0;
        for (int m = 0; m < x.num_members; ++m) count_nuc_member_entries(k, m, &informative, &missing);
        const int first = x.member_list[0];
        const int w = xdovodu_isinset_true ? xdovodu_isinset_true[first] : -1;
        // A complex outside the user's sets gets its own concavity; the others only add their
        // counts to their set.
        if (!xdovodu_isinset_user || xdovodu_isinset_user[first] < 0 || w < 0) {
            // Missing entries weigh multik_missfactor each: 30 informative and 10 missing at a
            // factor of 0.5 give 30 / 35, about 0.857. The ratio must stay above 0 because its
            // inverse is taken below.
            const double all = informative + multik_missfactor * missing;
            // No entry at all, or none informative: the complex keeps the plain concavity.
            const double ratio = all > 0 && informative > 0 ? informative / all : 1.0;
            x.informative_ratio = ratio;
            x.nuc_concavity = concavity_for_weight_ratio(konk, 1.0 / ratio);
            for (int m = 0; m < x.num_members; ++m) multik_userk[x.member_list[m]] = x.nuc_concavity;
            continue;
        }
        // Counts are added, not assigned, because several complexes may share a set; the totals
        // must therefore be at their starting values before this runs. Missing entries enter here
        // without multik_missfactor.
        xdovodu_setlist[w].fit += informative;
        xdovodu_setlist[w].work_fit += informative + missing;
    }
}

// c must belong to a complex, as isinnuc[c] is used as an index without a check. Inactive members
// do not trigger the scoring, so the first active one does; what it returns is its own weighted
// steps or fit, apart from the complex's value.
double complex_member_downpass(const int32_t* tree, int c) {
    char_code_rec& cc = charcodes[c];
    const int k = isinnuc[c];
    if (!cc.active || !nucisdone || nucisdone[k]) return 0.0;
    // Marks the complex before scoring, so the members that follow return 0 and its value is added
    // once.
    nucisdone[k] = 1;
    double r = nuc_downpass_complex(tree, k);
    score_in_all_nuclei += std::trunc(r);
    if (!dovodu) return static_cast<double>(cc.scored_steps) * cc.weight;
    return cc.weight * cc.score;
}

void complex_member_uppass(const int32_t* tree, int c) {
    const int k = isinnuc[c];
    // Only a mark of exactly 1 lets the final pass run: the down-pass must have been done on this
    // tree, and the mark of 2 keeps the remaining members from repeating it.
    if (!charcodes[c].active || !nucisdone || nucisdone[k] != 1) return;
    nucisdone[k] = 2;
    nuc_finalpass_complex(tree, k);
}

// The complexes' work as the engine's passes call it.
const complex_row complex_calls = {
    .pack_complexes = pack_complexes,
    .links_rebuild = links_rebuild,
    .check_rules_before_search = check_rules_before_search,
    .member_downpass = complex_member_downpass,
    .member_uppass = complex_member_uppass,
    .reset_nuc_scores = reset_nuc_scores,
    .reset_all_nuc_values = reset_all_nuc_values,
    .nuc_vodu_sets = nuc_vodu_sets,
    .terminal_fits_nuc_state = terminal_fits_nuc_state,
    .nuc_sector_copy_costs = nuc_sector_copy_costs,
};

}  // namespace zem
