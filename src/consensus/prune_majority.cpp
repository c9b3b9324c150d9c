// "prunmajor": for chosen groups of a reference tree, the cheapest removals of taxa (inside or
// outside the group) that make each listed tree hold the group, and per taxon the number of
// trees in which it takes part in such a removal; the best-scoring taxa are listed and may go
// into a taxon group. Scratch from the arena's low end, given back before returning.
#include "consensus/prune_heuristics.h"
#include "consensus/consensus.h"
#include "consensus/group_compat.h"
#include "consensus/group_table.h"
#include "data/ccode.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

// Both arrays live in the arena's low end. cmd_prunmajor allocates them and sets the pointers back
// to null after releasing that memory, so nothing may keep them past the command.
uint8_t* untouchlist = nullptr;
int32_t* globnum = nullptr;

namespace {

// The run's fixed inputs, shared by the scoring of every group.
struct prunmajor_run {
    // Taxa present in the reference tree. Less the group's size, this is the number of outsiders
    // from which the limit on outside removals is taken.
    int numtaxintree = 0;
    const uint32_t* untouch_set = nullptr;  // set_row_words words
    uint32_t* group = nullptr;              // refgp
    int32_t* cost = nullptr;                // per node of the tree scanned
    int32_t* credited = nullptr;            // per taxon, the last tree that credited it
    int32_t* order = nullptr;               // nt taxa, ranked
};

// Filled by cmd_prunmajor before the first group is scored. Its pointers refer to arena memory of
// the current run, so score_group_prunings and pm_rank_taxa can't be used before that setup.
prunmajor_run pm;

// Taxa in order of decreasing score; equal scores from the highest taxon number down.
void pm_rank_taxa(const int32_t* score) {
    // Each call overwrites pm.order, so a ranking holds only until the next one. The tie-break on
    // the taxon number makes the order total, hence the same on every run.
    for (int t = 0; t < nt; ++t) pm.order[t] = t;
    std::sort(pm.order, pm.order + nt, [score](int32_t a, int32_t b) {
        return score[a] != score[b] ? score[a] > score[b] : a > b;
    });
}

void pm_rule() {
    print_strings("   ");
    print_repeated(55, '-');
}

}  // namespace

// Counts distinct scores, not taxa, so ties are taken or left together. With ranked scores 5, 5,
// 3, 2 and best 2 the result is 3: both fives and the three, while the two would be a third
// distinct score. The order must be decreasing, since the scan stops at the first score that isn't
// positive.
int prunmajor_ranked_count(const int32_t* score, const int32_t* order, int n, int best) {
    int distinct = 0, shown = 0;
    for (int i = 0; i < n; ++i) {
        int s = score[order[i]];
        if (s <= 0) break;
        if (i == 0 || s != score[order[i - 1]]) ++distinct;
        if (distinct > best) break;
        ++shown;
    }
    return shown;
}

// Works in two passes over each tree: the first prices every non-root internal node by the taxa
// that would have to go for its clade to match the group, the second credits the taxa that differ
// at the cheapest nodes. Only taxa in pm.credited below the current tree index, normally reset to
// -1 by the caller, are sure to be counted. On return pm.order holds the ranking of this score.
void score_group_prunings(const uint8_t* members, int best, int32_t* score, const int8_t* excl,
                          const int8_t* tree_flags, int s, int per_node, int freqdif,
                          const uint32_t* untouch_set) {
    (void)excl;
    uint32_t* g = pm.group;
    std::memset(g, 0, sizeof(uint32_t) * static_cast<size_t>(set_row_words));
    for (int t = 0; t < nt; ++t)
        if (members[t]) g[t / 32] |= 1u << (t % 32);
    // Adding 0.25 before truncating rounds up only from a fraction of 0.75. For 30 taxa, a group
    // of 10 and a proportion of 0.2, the limits are 2 members (2.25) and 4 outsiders (4.25).
    int maxin = static_cast<int>(s * maxgpprop + 0.25);
    int maxout = static_cast<int>((pm.numtaxintree - s) * maxgpprop + 0.25);
    char* mark = ram_low_mark();
    uint32_t* miss = ram_low_array<uint32_t>(static_cast<uint64_t>(set_row_words));
    uint32_t* extra = ram_low_array<uint32_t>(static_cast<uint64_t>(set_row_words));
    for (int i = 0; i < trees_in_mem; ++i) {
        if (tree_flags[i] < 1) continue;
        // compute_node_sets works on the current tree, so cur_tree and nodcnt have to be set
        // first; the sets and sizes read below belong to this tree only.
        cur_tree = mem_tree[i];
        nodcnt = cur_tree[nt];
        compute_node_sets();
        // Starts one below the mark given to rejected nodes (1000000001). If no node of the tree
        // qualifies, the second pass therefore still skips them all and the tree credits nobody.
        int bestcost = 1000000000;
        for (int m = nt + 1; m < nodcnt; ++m) {
            pm.cost[m] = 1000000001;
            int size = node_sizes[m];
            // A cheap rejection before the sets are compared: a clade larger than the group by
            // more than maxout must hold more than maxout outsiders, and likewise for missing
            // members.
            if (!freqdif && (size - s > maxout || s - size > maxin)) continue;
            const uint32_t* ms = node_set(m);
            int cin = 0, cout = 0;
            bool shared = false, touches = false;
            for (int w = 0; w < set_words; ++w) {
                // Here a is the set of members missing from the clade and b the outsiders within
                // it. Removing both from the tree makes the clade equal to what is left of the
                // group.
                uint32_t a = g[w] & ~ms[w], b = ms[w] & ~g[w];
                cin += __builtin_popcount(a);
                cout += __builtin_popcount(b);
                if (g[w] & ms[w]) shared = true;
                if ((a | b) & untouch_set[w]) touches = true;
            }
            // A node is no candidate when matching it would remove a protected taxon, when it
            // shares no member with the group, or when either limit is exceeded. An empty group
            // shares nothing, so it never scores.
            if (touches || !shared || cin > maxin || cout > maxout) continue;
            // With weights 1 inside and 2 outside, a clade lacking one member and holding one
            // outsider costs 1 + 2 = 3.
            pm.cost[m] = wtinside * cin + wtoutside * cout;
            bestcost = std::min(bestcost, pm.cost[m]);
            // For frequency differences a clade that lacks members and also holds outsiders is
            // credited whatever its price. Setting it to 0 after bestcost was updated lets it pass
            // the second pass without being taken for a perfect match.
            if (freqdif && cin > 0 && cout > 0) pm.cost[m] = 0;
            // Cost 0 means the tree already has the group, as the weights can't be set to zero.
            // The remaining nodes keep stale costs, which is harmless because the tree is skipped
            // right below.
            if (bestcost == 0) break;
        }
        if (bestcost == 0) continue;
        // All nodes tied at the lowest cost are used, so taxa from alternative removals of equal
        // price are credited alike.
        for (int m = nt + 1; m < nodcnt; ++m) {
            if (pm.cost[m] > bestcost) continue;
            const uint32_t* ms = node_set(m);
            for (int w = 0; w < set_words; ++w) {
                miss[w] = g[w] & ~ms[w];
                extra[w] = ms[w] & ~g[w];
            }
            for (int w = 0; w < set_words; ++w) {
                uint32_t both = miss[w] | extra[w];
                while (both) {
                    // Bit 3 of word 1 is taxon 35; the next line clears that lowest set bit, so
                    // the loop ends once the word is empty.
                    int t = w * 32 + __builtin_ctz(both);
                    both &= both - 1;
                    // A taxon may differ at several tied nodes, yet it gets at most one point per
                    // tree.
                    if (pm.credited[t] == i) continue;
                    pm.credited[t] = i;
                    ++score[t];
                }
            }
        }
    }
    ram_release_low(mark);
    pm_rank_taxa(score);
    int first = score[pm.order[0]];
    // Reached both when the flagged trees already hold the group and when no removal within the
    // limits would help.
    if (first == 0) {
        if (per_node) {
            print_strings(" can't improve...\n");
            print_newline();
        }
        return;
    }
    if (!per_node) return;
    print_newline();
    pm_rule();
    print_strings("      Score  number / taxon");
    print_newline();
    pm_rule();
    int shown = prunmajor_ranked_count(score, pm.order, nt, best);
    for (int i = 0; i < shown; ++i) {
        int t = pm.order[i];
        // Scores are shown relative to the best one: with a top of 6, a taxon scoring 3 prints as
        // 0.50.
        print_formatted("      %-5.2f   %5i  %-50s", static_cast<double>(score[t]) / first, t,
                        taxname[t]);
        print_newline();
    }
    pm_rule();
    print_newline();
}

// prunmajor &P ;  prunmajor [X Y ;
// prunmajor [=N] [+] [*] T [nodes] [/ trees] [/ taxa] [\ taxa] [>G | <G] ;
void cmd_prunmajor() {
    require_trees();
    int c = peek_nonblank();
    if (c == '&') {
        read_nonblank();
        if (std::isdigit(peek_nonblank()) || peek_nonblank() == '.') maxgpprop = read_float_arg();
        if (report_status) {
            print_formatted("Max. proportion for removal is %.3f of group size", maxgpprop);
            print_newline();
        }
        return;
    }
    if (c == '[') {
        read_nonblank();
        const char* side[2] = {"in", "out"};
        // The first number is the inside weight, the second the outside one; a number left out
        // keeps the present weight.
        int* weight[2] = {&wtinside, &wtoutside};
        for (int k = 0; k < 2; ++k) {
            if (!std::isdigit(peek_nonblank())) continue;
            int w = read_int_arg();
            // With a zero weight a clade that differs from the group could cost 0 and would pass
            // for a perfect match in score_group_prunings.
            if (w == 0) {
                char text[64];
                std::snprintf(text, sizeof text, "Cannot give zero weight to taxa %sside groups",
                              side[k]);
                error_exit(text);
            }
            *weight[k] = w;
        }
        if (report_status) {
            print_formatted("Weights for taxa inside/outside: %i - %i", wtinside, wtoutside);
            print_newline();
        }
        return;
    }
    int best = 1, per_node = 0, freqdif = 0;
    for (;;) {
        c = peek_nonblank();
        if (c == '=') {
            read_nonblank();
            best = read_int_arg();
            if (best < 1) error_exit("Must indicate max. pruning");
        } else if (c == '+') {
            read_nonblank();
            per_node = 1;
        } else if (c == '*') {
            read_nonblank();
            freqdif = 1;
        } else {
            break;
        }
    }
    int ref = read_int_arg();
    check_tree_number(ref);
    const int32_t* reftree = mem_tree[ref];
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    uint8_t* nodes = ram_low_array_zero<uint8_t>(z);
    int listed = parse_scope_list(nodes, 0, nodz, "taxon", nullptr);
    if (peek_nonblank() == '/') read_nonblank();
    int8_t* tree_flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(trees_in_mem));
    // Without a list every tree in memory is scored.
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(tree_flags), 0, trees_in_mem, "tree",
                          nullptr))
        std::memset(tree_flags, 1, static_cast<size_t>(trees_in_mem));
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(excl), 0, nt, "taxon", taxname);
    }
    untouchlist = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    if (peek_nonblank() == '\\') {
        read_nonblank();
        parse_scope_list(untouchlist, 0, nt, "taxon", taxname);
    }
    int put = 0, gbit = 0;
    c = peek_nonblank();
    if (c == '>' || c == '<') {
        read_nonblank();
        int gnum = read_int_arg();
        if (gnum < 0 || gnum > 31) error_exit("Only taxon groups 0-31 can be defined");
        // The sign tells whether the listed taxa enter the group (1) or leave it (-1); 0 leaves
        // the taxon groups alone. Numbers stop at 31 because each taxon's groups are bits of one
        // 32-bit word.
        put = c == '>' ? 1 : -1;
        gbit = gnum;
        taxgroupdef |= 1u << gnum;
    }
    for (int t = 0; t < nt; ++t) {
        // Flags other than 1 become 0, so they can be summed below. The clash test comes before
        // taxa absent from the reference tree are excluded, so protecting an absent taxon is no
        // error.
        if (untouchlist[t] != 1) untouchlist[t] = 0;
        if (excl[t] != 1) excl[t] = 0;
        if (untouchlist[t] && excl[t]) {
            char text[256];
            std::snprintf(text, sizeof text, "Cannot both exclude/include a taxon (%s)",
                          taxname[t]);
            error_exit(text);
        }
    }
    int numtaxintree = 0, untouched = 0;
    for (int t = 0; t < nt; ++t) {
        if (reftree[t] == 0)
            excl[t] = 1;
        else
            ++numtaxintree;
        untouched += untouchlist[t];
    }
    if (numtaxintree == untouched)
        warn_user("All taxa have been marked for non-exclusion; this does nothing!");
    excluding_taxa = 0;

    setup_group_table(excl, 0, 0);
    // Clears the pointers left from an earlier run, whose arena memory has since been released.
    pm = prunmajor_run{};
    pm.numtaxintree = numtaxintree;
    uint32_t* uset = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(set_row_words));
    for (int t = 0; t < nt; ++t)
        if (untouchlist[t]) uset[t / 32] |= 1u << (t % 32);
    pm.untouch_set = uset;
    pm.group = ram_low_array<uint32_t>(static_cast<uint64_t>(set_row_words));
    pm.cost = ram_low_array<int32_t>(z);
    pm.credited = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nt));
    pm.order = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    int32_t* score = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    globnum = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nt));
    uint8_t* members = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));

    print_newline();
    print_strings(freqdif ? "Prunings to improve frequency differences:"
                          : "Prunings to improve majority rule:");
    print_newline();
    int top = reftree[nt];
    int selected = 0;
    // The root's own clade, node nt, is passed over. The count is needed in advance for the
    // progress display, which is left out for a single group.
    for (int v = nt + 1; v < top; ++v) {
        if (listed && nodes[v] != 1) continue;
        ++selected;
    }
    int examined = 0;
    for (int v = nt + 1; v < top; ++v) {
        if (listed && nodes[v] != 1) continue;
        if (selected > 1 && !per_node) report_progress(examined, selected, "Checking");
        int s = 0;
        for (int t = 0; t < nt; ++t) {
            // Excluded taxa don't count as members, so s can be smaller than the clade in the
            // reference tree.
            members[t] = !excl[t] && taxon_in_clade(reftree, t, v);
            s += members[t];
        }
        if (per_node) print_formatted("Node %i: ", v);
        std::memset(score, 0, sizeof(int32_t) * static_cast<size_t>(nt));
        // Tree indices start again from 0 for each group; without this reset, taxa credited for
        // the previous group could lose points in the same trees.
        std::fill(pm.credited, pm.credited + nt, -1);
        score_group_prunings(members, best, score, excl, tree_flags, s, per_node, freqdif, uset);
        // Totals add up over groups: with 2 groups and 10 trees a taxon can reach 20.
        for (int t = 0; t < nt; ++t) globnum[t] += score[t];
        ++examined;
    }
    clear_progress_line();
    // A single group with its own table needs no global one, as the figures would be the same.
    // Even when no table is shown, the ranking below is still done if a taxon group is to be
    // changed.
    bool show = examined > 1 || (examined == 1 && !per_node) || (examined == 0 && per_node);
    if (show || put) {
        if (show) {
            if (!per_node) print_newline();
            print_strings("Global results:");
            print_newline();
            print_repeated(55, '-');
            print_strings("   Score  number / taxon");
            print_newline();
            print_repeated(55, '-');
        }
        // pm.order still holds the ranking of the last group, so it is rebuilt from the totals.
        pm_rank_taxa(globnum);
        int shown = prunmajor_ranked_count(globnum, pm.order, nt, best);
        double first = shown ? globnum[pm.order[0]] : 1;
        for (int i = 0; i < shown; ++i) {
            int t = pm.order[i];
            if (show) {
                print_formatted("   %-5.2f   %5i  ", globnum[t] / first, t);
                print_name_truncated(taxname[t]);
                print_newline();
            }
            // Only the ranked taxa within the best scores are touched; other taxa keep their
            // present membership.
            if (put > 0)
                taxgroup[t] |= 1u << gbit;
            else if (put < 0)
                taxgroup[t] &= ~(1u << gbit);
        }
        if (show) {
            print_repeated(55, '-');
            print_newline();
        }
    }
    // Releases every array of the run at once, including those pm points to.
    ram_release_low(mark);
    untouchlist = nullptr;
    globnum = nullptr;
}

}  // namespace zem
