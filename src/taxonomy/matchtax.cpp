// Taxon matching between two trees with different taxa ("matchtax"): the options and the
// user-set correspondences, the allowed partners, the exhaustive method, which tries every
// admissible correspondence and keeps those whose consensus of the two trees has the most
// nodes, less a penalty per unmatched taxon, and the output of the heuristic method ("!"),
// whose search lives with the label-switching engine. Tables live in the arena for one command.
#include "taxonomy/matchtax.h"
#include "consensus/combinable.h"
#include "consensus/pruned_consensus.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/macro_store.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Pairs taxa found in just one of two trees with taxa found in just the other, judging a pairing
// by the nodes left in the consensus of the two trees. tm_read_options and tm_prepare fill a
// taxmatch_run from the command; the exhaustive path then walks the pairings recursively and
// scores them, while the heuristic path hands its tables to taxmatch_core and reads the results
// back. Results are printed as sets or per taxon, or go into an array for a caller asking about
// one taxon. The settings below are globals overwritten by the options and not reset here. The
// working trees and removal marks are scratch, refilled for each pairing scored or shown.
int misspenalty = 0;
// Nonzero scores with the combinable consensus, zero with the strict one; the options "+" and "-"
// switch it.
int equalize_bremer = 1;
// Repetitions of the heuristic, set by "[N]" or by the number after its search settings; a
// negative number leaves it as it was.
int matchtimes = 50;
int outshpcycles = 4, inshpcycles = 30;
int64_t fixrounds = 5;
int inshpperc = 10, outshpperc = 25;
int use_RF = 0;

namespace {

constexpr int MAX_STORED_SETS = TAXMATCH_MAX_SETS;

// One command's state: which tree holds each taxon, the allowed partners, the enumeration and
// its results.
struct taxmatch_run {
    int x = 0, y = 0;
    bool list = false, save = false;
    // The values work as a bit mask: two taxa whose values share no bit are not in the same tree.
    uint8_t* taxstat = nullptr;       // 1 first tree only, 2 second only, 3 both
    // Null for taxa in both trees or in neither, so a row must be checked before it is read.
    uint32_t** posseqs = nullptr;     // per unshared taxon a bit set of allowed partners
    int words = 0;
    int32_t* listeqs = nullptr;       // the A-only taxa
    int numeqs = 0;
    // Holds each pair in both directions, -1 for an unmatched taxon and, in the exhaustive method,
    // the taxon itself when it is in both trees.
    int32_t* myeqis = nullptr;        // the current correspondence
    // Taxa to prune before the consensus; also borrowed to hold the taxon list while a user clause
    // is read.
    int8_t* taxtoremove = nullptr;
    int32_t* work[2] = {nullptr, nullptr};
    int32_t* equalized = nullptr;
    // Low enough that the first pairing to be scored becomes the best, even with a large penalty.
    int dabesteq = -2000000000;
    unsigned long long num_tried_eqs = 0;
    int32_t** stordeqs = nullptr;
    int numstordeqs = 0;
    // Trees in memory before the command saved its own; the saved ones start at this slot.
    int num_unequalized_trees = 0;
};

// False for a taxon without a row. Partner 37 is bit 5 of word 1.
bool tm_allowed(const taxmatch_run& r, int a, int b) {
    return r.posseqs[a] && (r.posseqs[a][b / 32] >> (b % 32) & 1u);
}
// A taxon without a row is passed over, so callers may name taxa that are in both trees.
void tm_set(taxmatch_run& r, int a, int b, bool on) {
    if (!r.posseqs[a]) return;
    if (on)
        r.posseqs[a][b / 32] |= 1u << (b % 32);
    else
        r.posseqs[a][b / 32] &= ~(1u << (b % 32));
}

[[noreturn]] void tm_clause_usage() {
    error_exit("Must specify a single taxon, followed by \"=\" and a taxon list:\n\n   /tax_a = "
               "tax_x tax_y\n\nyou can also replace the \"=\" by \"!\" for \"not\"");
}
[[noreturn]] void tm_clause_presence() {
    error_exit("Taxa for user-set correspondences must be present\nin one (and only one) of each "
               "of the trees");
}

// Applies the clauses in the order given, changing the partner rows that tm_prepare has filled;
// returns 1 if there was at least one. taxstat must be complete, since it decides which taxa a
// clause may name.
int read_user_correspondences(taxmatch_run& r) {
    int given = 0;
    std::vector<uint8_t> marks(static_cast<size_t>(nt) + 1);
    while (peek_nonblank() == '/') {
        read_nonblank();
        read_nonblank();
        int a = read_taxon_or_node();
        // A name can stand for several taxa, which are then marked in ladd; the clause accepts it
        // when exactly one is marked.
        if (read_multitaxa) {
            int count = 0;
            for (int t = 0; t < nt; ++t)
                if (ladd[t]) {
                    a = t;
                    ++count;
                }
            if (count != 1) tm_clause_usage();
        }
        if (a < 0 || (r.taxstat[a] != 1 && r.taxstat[a] != 2)) tm_clause_presence();
        int c = peek_nonblank();
        if (c != '=' && c != '!') tm_clause_usage();
        read_nonblank();
        std::fill(marks.begin(), marks.end(), 0);
        if (!parse_scope_list(marks.data(), 0, nt, "taxon", taxname)) tm_clause_usage();
        for (int t = 0; t < nt; ++t) r.taxtoremove[t] = marks[static_cast<size_t>(t)] == SCOPE_LISTED;
        if (c == '=') {
            // "=" replaces the whole row of a: the listed taxa become its possible partners. Each
            // listed taxon gains a but keeps its other partners.
            for (int w = 0; w < r.words; ++w) r.posseqs[a][w] = 0;
            for (int t = 0; t < nt; ++t) {
                if (!r.taxtoremove[t]) continue;
                // A listed taxon in both trees, or in the same tree as a, stops the command; one
                // in neither tree is passed over by the next line.
                if (r.taxstat[t] == 3 || r.taxstat[t] == r.taxstat[a]) tm_clause_presence();
                if (!r.taxstat[t]) continue;
                tm_set(r, a, t, true);
                tm_set(r, t, a, true);
            }
            // Unlisted taxa lose a from their rows, so the ban also holds when the pair is looked
            // up from the other side.
            for (int t = 0; t < nt; ++t)
                if (!r.taxtoremove[t] && r.posseqs[t]) tm_set(r, t, a, false);
        } else {
            // "!" starts from a full row, then strikes out the listed taxa and those that cannot
            // be partners: in both trees, in neither, or in the same tree as a.
            for (int w = 0; w < r.words; ++w) r.posseqs[a][w] = ~0u;
            for (int t = 0; t < nt; ++t) {
                if (r.taxstat[t] == 3 || !r.taxstat[t] || r.taxstat[t] == r.taxstat[a] ||
                    r.taxtoremove[t]) {
                    tm_set(r, a, t, false);
                    if (r.posseqs[t]) tm_set(r, t, a, false);
                }
            }
        }
        given = 1;
    }
    return given;
}

// The two trees with every A-only taxon paired with b in b's place in the second one; with
// prune, unmatched taxa are taken out of both.
void build_matched_trees(taxmatch_run& r, bool prune) {
    // Works on copies, so the trees in memory keep their taxa whatever pairing is tried.
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(nodz);
    std::memcpy(r.work[0], mem_tree[r.x], bytes);
    std::memcpy(r.work[1], mem_tree[r.y], bytes);
    for (int a = 0; a < nt; ++a) {
        if (r.taxstat[a] != 1 || r.myeqis[a] < 0) continue;
        int b = r.myeqis[a];
        // Trees are parent arrays, so handing over the parent entry puts a where b hung. If b = 7
        // hangs from node 12 and a = 3, entry 3 becomes 12 and entry 7 becomes 0, which means
        // absent.
        r.work[1][a] = r.work[1][b];
        r.work[1][b] = 0;
    }
    if (!prune) return;
    // Relies on the caller having set taxtoremove for the same pairing as myeqis.
    prune_tree_to_taxa(r.work[0], r.taxtoremove);
    prune_tree_to_taxa(r.work[1], r.taxtoremove);
}

// Saves the second tree with the matched taxa renamed. Nothing is pruned, so its unmatched taxa
// stay in the saved copy.
void save_matched_tree(taxmatch_run& r) {
    build_matched_trees(r, false);
    canonical_renumber(r.work[1]);
    append_tree(r.work[1]);
}

// Internal nodes of the consensus of the two working trees, root included.
int tm_consensus_nodes(taxmatch_run& r) {
    // Status reports are silenced during the consensus, which may run once per pairing, and the
    // previous setting is put back afterwards.
    unsigned char keep = report_status;
    report_status = 0;
    // The consensus gets a copy of the exclusion marks, leaving taxtoremove as it was.
    std::vector<int8_t> excl(r.taxtoremove, r.taxtoremove + nt);
    if (equalize_bremer)
        combinable_consensus_core(r.work, r.equalized, 2, nullptr, excl.data(), nullptr);
    else
        strict_consensus(r.work, r.equalized, 2, nullptr, excl.data(), 0);
    report_status = keep;
    // The root's entry holds the first unused node number. With 20 taxa, a value of 26 means nodes
    // 20 to 25, so 6 nodes.
    return r.equalized[nt] - nt;
}

// Scores the complete pairing in myeqis and stores it if it equals or beats the best. Rebuilds
// taxtoremove from scratch each time, since the previous pairing left its own marks there.
void evaluate_correspondence(taxmatch_run& r) {
    int penalty = 0, k = 0;
    for (int t = 0; t < nt; ++t) {
        r.taxtoremove[t] = 0;
        if (!r.taxstat[t]) {
            r.taxtoremove[t] = 1;
            continue;
        }
        if (r.taxstat[t] != 3 && r.myeqis[t] < 0) {
            r.taxtoremove[t] = 1;
            // Just the unmatched taxa of the first tree cost the penalty; those of the second are
            // pruned at no cost.
            if (r.taxstat[t] == 1) penalty += misspenalty;
        } else {
            ++k;
        }
    }
    // k counts both members of a pair, so it exceeds the nodes any consensus could have and serves
    // as a cheap upper bound. With 8 shared taxa, one pair, one unmatched first-tree taxon and a
    // penalty of 2, k is 10 and the bound 8; a best of 9 skips the pairing.
    if (k < 4 || k - penalty < r.dabesteq) return;
    // Pairings rejected by the bound are not counted, so the number reported as tried can be
    // smaller than the number enumerated.
    if (++r.num_tried_eqs % 25 == 0) report_progress(0, 0, "Checking");
    build_matched_trees(r, true);
    int both = 0;
    // The exact number of taxa present in both pruned trees, a pair now counting once: 3 shared
    // taxa and one pair make k = 5 but 4 here.
    for (int t = 0; t < nt; ++t)
        both += !r.taxtoremove[t] && r.work[0][t] && r.work[1][t];
    if (both < 4) return;
    // Six consensus nodes with two unmatched first-tree taxa at a penalty of 1 score 4.
    int score = tm_consensus_nodes(r) - penalty;
    if (score < r.dabesteq) return;
    if (score > r.dabesteq) {
        r.dabesteq = score;
        r.numstordeqs = 0;
        // A better score drops the stored sets and also the trees saved for the old best, by
        // moving the tree count back.
        trees_in_mem = r.num_unequalized_trees;
    }
    // Saving rebuilds the working trees without pruning, which does no harm here because the score
    // has already been taken.
    if (r.save && trees_in_mem < maxtrees) save_matched_tree(r);
    // Ties beyond the table's size are not stored, but the enumeration goes on, as a later pairing
    // may still score higher.
    if (r.numstordeqs < MAX_STORED_SETS)
        std::memcpy(r.stordeqs[r.numstordeqs++], r.myeqis, sizeof(int32_t) * static_cast<size_t>(nt));
}

// Settles the partner of one first-tree taxon per level and scores at the bottom. Two taxa on each
// side with every partner allowed give 7 pairings: 2 with both matched, 4 with one and 1 with
// none.
void enumerate_correspondences(taxmatch_run& r, int depth) {
    if (depth == r.numeqs) {
        evaluate_correspondence(r);
        return;
    }
    int a = r.listeqs[depth];
    for (int b = 0; b < nt; ++b) {
        // A partner already taken at a higher level is skipped, so no taxon is used twice.
        if (r.taxstat[b] != 2 || r.myeqis[b] >= 0 || !tm_allowed(r, a, b)) continue;
        r.myeqis[a] = b;
        r.myeqis[b] = a;
        enumerate_correspondences(r, depth + 1);
        // Both directions are undone before the next partner is tried; otherwise b would look
        // taken for the rest of the search.
        r.myeqis[a] = -1;
        r.myeqis[b] = -1;
    }
    // The last choice leaves a unmatched, for which myeqis[a] is -1 again.
    enumerate_correspondences(r, depth + 1);
}

// ---- output ----

std::string tm_name(int t) { return taxon_name_out(t); }

// Prints one stored set and draws its consensus. Matched taxa carry both names in the drawing,
// while unmatched ones are pruned and appear just in the printed line as "?".
void show_correspondence_set(taxmatch_run& r, int i, std::vector<std::string>& display,
                             std::vector<char*>& names) {
    const int32_t* set = r.stordeqs[i];
    print_formatted("\nCorrespondence %i: ", i);
    for (int t = 0; t < nt; ++t) {
        display[static_cast<size_t>(t)] = taxname[t];
        if (r.taxstat[t] == 3 || !r.taxstat[t]) continue;
        if (set[t] < 0)
            print_strings(tm_name(t), " = ?, ");
        else if (r.taxstat[t] == 1) {
            print_strings(tm_name(t), " = ", tm_name(set[t]), ", ");
            display[static_cast<size_t>(t)] =
                std::string(taxname[t]) + " = " + taxname[set[t]];
        }
    }
    print_strings("\n");
    // Pointers are taken once the labels are final, because assigning to a string may move its
    // characters.
    for (int t = 0; t < nt; ++t) names[static_cast<size_t>(t)] = display[static_cast<size_t>(t)].data();
    // The stored set holds just the partners, so the trees, removal marks and consensus are built
    // again from it.
    std::memcpy(r.myeqis, set, sizeof(int32_t) * static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t)
        r.taxtoremove[t] = !r.taxstat[t] || (r.taxstat[t] != 3 && set[t] < 0);
    build_matched_trees(r, true);
    int nodes = tm_consensus_nodes(r);
    std::snprintf(treetitle, sizeof treetitle,
                  equalize_bremer ? "Semi-strict consensus (%i nodes)" : "Strict consensus (%i nodes)",
                  nodes);
    draw_tree_with_names(r.equalized, names.data());
    print_strings("\n");
}

void list_correspondence_sets(taxmatch_run& r) {
    print_formatted("\n%i sets of correspondences maximize consensus nodes: \n", r.numstordeqs);
    for (int i = 0; i < r.numstordeqs; ++i) {
        print_strings("    ");
        const int32_t* set = r.stordeqs[i];
        for (int t = 0; t < nt; ++t) {
            if (r.taxstat[t] != 1 && r.taxstat[t] != 2) continue;
            // Pairs are stored in both directions; printing from the lower-numbered member shows
            // each one once.
            if (set[t] < 0)
                print_strings(tm_name(t), " = ?, ");
            else if (set[t] > t)
                print_strings(tm_name(t), " = ", tm_name(set[t]), ", ");
        }
        print_strings("\n");
    }
    print_strings("\nTaxon-by-taxon summary:\n");
    // The summary prints names whatever the current setting, which is restored at the end.
    unsigned char keep = usetaxnames;
    usetaxnames = 1;
    for (int t = 0; t < nt; ++t) {
        if (r.taxstat[t] != 1 && r.taxstat[t] != 2) continue;
        print_strings("   ", tm_name(t), " ", "= ");
        // Collects the partners of t over all stored sets, so a partner found in several sets is
        // printed once.
        std::vector<uint8_t> partner(static_cast<size_t>(nt), 0);
        bool none = false;
        for (int i = 0; i < r.numstordeqs; ++i) {
            int p = r.stordeqs[i][t];
            if (p < 0)
                none = true;
            else
                partner[static_cast<size_t>(p)] = 1;
        }
        bool printed = false;
        for (int p = 0; p < nt; ++p) {
            if (!partner[static_cast<size_t>(p)]) continue;
            if (printed) print_strings(", ");
            print_taxon_name(p);
            printed = true;
        }
        if (none) print_strings(printed ? ", none" : "none");
        print_strings("\n");
    }
    print_strings("\n");
    usetaxnames = keep;
}

// Fills out with every partner taxon n has in the best sets, in ascending order, then -1 if some
// set leaves it unmatched. The length goes into the global listsize, which is 0 for a taxon that
// is in both trees or in neither.
void fill_match_list_exhaustive(taxmatch_run& r, int n, int* out) {
    listsize = 0;
    if (r.taxstat[n] != 1 && r.taxstat[n] != 2) return;
    bool none = false;
    std::vector<uint8_t> partner(static_cast<size_t>(nt), 0);
    for (int i = 0; i < r.numstordeqs; ++i) {
        int p = r.stordeqs[i][n];
        if (p < 0)
            none = true;
        else
            partner[static_cast<size_t>(p)] = 1;
    }
    for (int p = 0; p < nt; ++p)
        if (partner[static_cast<size_t>(p)]) out[listsize++] = p;
    if (none && r.numstordeqs) out[listsize++] = -1;
}

void tm_saving_report(taxmatch_run& r) {
    // With 10 trees before the command and 13 after it, 3 were saved, as trees 10-12.
    int saved = trees_in_mem - r.num_unequalized_trees;
    if (saved > 0) {
        auto_tree_group("matched_taxa", r.num_unequalized_trees, trees_in_mem);
        print_formatted("Saved %i copies of tree %i (as trees %i-%i), with\ntaxa replaced for each "
                        "set of correspondences",
                        saved, r.y, r.num_unequalized_trees, trees_in_mem - 1);
    } else {
        print_strings("Saved no trees (no matching produced a consensus with any nodes)");
    }
}

// The options before the tree numbers; heuristic allows "[N]".
void tm_read_options(taxmatch_run& r, bool heuristic) {
    // Options may come in any order and be repeated, the last value counting; the first other
    // character ends the list and is left for the tree numbers.
    for (;;) {
        int c = peek_nonblank();
        if (c == ':') {
            read_nonblank();
            int p = read_int_arg();
            if (p < 0) error_exit("Penalty for unassigned taxa must be >= 0");
            misspenalty = p;
        } else if (c == '-' || c == '+') {
            read_nonblank();
            equalize_bremer = c == '+';
        } else if (c == '&') {
            read_nonblank();
            r.list = true;
        } else if (c == '*') {
            read_nonblank();
            r.save = true;
        } else if (c == '[' && heuristic) {
            read_nonblank();
            int n = read_int_arg();
            if (!next_is_char(']')) error_exit("Need closing bracket");
            if (n >= 0) matchtimes = n;
        } else {
            return;
        }
    }
}

// The heuristic's "x J K L [M]" after the tree numbers.
void tm_read_search_settings() {
    // Without these settings nothing more is read here, and matchtimes keeps its value.
    if (!read_shape_search_settings()) return;
    int m = read_int_arg();
    if (m >= 0) matchtimes = m;
}

// Reads the trees (with the heuristic's search settings) and the clauses, and builds the
// allowed partners.
void tm_prepare(taxmatch_run& r, bool command_form, bool heuristic) {
    // The reading order follows the command line: the trees, then the heuristic's settings, then
    // the clauses, which need the tables built in between.
    r.x = read_int_arg();
    check_tree_number(r.x);
    r.y = read_int_arg();
    check_tree_number(r.y);
    if (heuristic)
        tm_read_search_settings();
    else if (r.x == r.y)
        error_exit("Synonymizing taxa requires TWO trees");
    const uint64_t n = static_cast<uint64_t>(nt);
    r.taxstat = ram_low_array_zero<uint8_t>(n);
    r.posseqs = ram_low_array_zero<uint32_t*>(n);
    r.taxtoremove = ram_low_array_zero<int8_t>(n);
    r.words = nt / 32 + 1;
    int unshared = 0;
    for (int t = 0; t < nt; ++t) {
        // A taxon with a parent entry of zero is not in that tree.
        r.taxstat[t] = static_cast<uint8_t>((mem_tree[r.x][t] ? 1 : 0) | (mem_tree[r.y][t] ? 2 : 0));
        unshared += r.taxstat[t] == 1 || r.taxstat[t] == 2;
    }
    for (int t = 0; t < nt; ++t) {
        if (r.taxstat[t] != 1 && r.taxstat[t] != 2) continue;
        // At first every taxon not in the same tree is allowed. That includes taxa in neither
        // tree, so code reading these rows must also check taxstat.
        r.posseqs[t] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(r.words));
        for (int u = 0; u < nt; ++u)
            if (!(r.taxstat[u] & r.taxstat[t])) tm_set(r, t, u, true);
    }
    // The heuristic goes on with identical taxon sets, and may even be given the same tree twice.
    if (!unshared && !heuristic) error_exit("Trees have identical taxon sets. Nothing to match!");
    int given = read_user_correspondences(r);
    // The allowed partners are echoed for the command form, not when a caller wants the matches of
    // one taxon.
    if (command_form && given) {
        print_strings("User-set possible correspondences:\n");
        for (int t = 0; t < nt; ++t) {
            if (r.taxstat[t] != 1 && r.taxstat[t] != 2) continue;
            std::vector<int> set;
            for (int u = 0; u < nt; ++u)
                if (r.taxstat[u] && !(r.taxstat[u] & r.taxstat[t]) && tm_allowed(r, t, u))
                    set.push_back(u);
            if (set.empty()) continue;
            print_strings("  ", tm_name(t), " ");
            for (int u : set) print_strings(" =", tm_name(u), ", ");
            print_strings("\n");
        }
    }
}

// The list form of the heuristic: per unshared taxon every partner it has in some best
// replicate, "?" when it may have none.
void list_heuristic_matchings(const taxmatch_run& r, const taxmatch_heuristic_io& io, int best) {
    print_formatted("Heuristic matchings (best score: %i)\n", best);
    for (int t = 0; t < nt; ++t) {
        if (r.taxstat[t] != 1 && r.taxstat[t] != 2) continue;
        const uint32_t* bits = io.matchlist[t];
        int count = 0;
        // Bit nt, one past the last taxon, stands for being unmatched, so the count includes that
        // outcome.
        for (int p = 0; p <= nt; ++p) count += bits[p / 32] >> (p % 32) & 1u;
        print_strings("   ", tm_name(t));
        print_formatted(" (x%i): ", count);
        for (int p = 0; p < nt; ++p)
            if (p != t && (bits[p / 32] >> (p % 32) & 1u)) print_strings(tm_name(p), ", ");
        if (bits[nt / 32] >> (nt % 32) & 1u) print_strings("?, ");
        print_strings("\n");
    }
    print_strings("\n");
}

// Gives the same form of result as the exhaustive version, partners in ascending order and then -1
// for unmatched, but reads it from the bit sets filled by taxmatch_core.
void fill_match_list_heuristic(const taxmatch_run& r, const taxmatch_heuristic_io& io, int n,
                               int* out) {
    listsize = 0;
    if (r.taxstat[n] != 1 && r.taxstat[n] != 2) return;
    const uint32_t* bits = io.matchlist[n];
    for (int p = 0; p < nt; ++p)
        if (bits[p / 32] >> (p % 32) & 1u) out[listsize++] = p;
    if (bits[nt / 32] >> (nt % 32) & 1u) out[listsize++] = -1;
}

}  // namespace

// Runs the exhaustive method. A negative n prints the results; otherwise n is the taxon whose
// possible partners go to out, which needs room for up to nt entries.
void taxmatch_exhaustive(int n, int* out) {
    char* mark = ram_low_mark();
    taxmatch_run r;
    tm_read_options(r, false);
    tm_prepare(r, n < 0, false);
    cancel_temp_collapse("To establish taxon correspondences,");
    clear_node_labels();
    const uint64_t z = static_cast<uint64_t>(nodz);
    r.listeqs = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    r.myeqis = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    r.work[0] = ram_low_array<int32_t>(z);
    r.work[1] = ram_low_array<int32_t>(z);
    r.equalized = ram_low_array<int32_t>(z);
    r.stordeqs = ram_rows_of<int32_t>(MAX_STORED_SETS, nt);
    for (int t = 0; t < nt; ++t) {
        if (r.taxstat[t] == 1) r.listeqs[r.numeqs++] = t;
        // Taxa in both trees count as their own partners; all others start unmatched.
        r.myeqis[t] = r.taxstat[t] == 3 ? t : -1;
    }
    r.num_unequalized_trees = trees_in_mem;
    // When the first tree has no taxon of its own there is nothing to assign, so no pairing is
    // tried and no set is stored.
    if (r.numeqs) enumerate_correspondences(r, 0);
    clear_progress_line();
    print_strings("                      ");
    print_formatted("\nTried %llu correspondences; %i ", r.num_tried_eqs, r.numstordeqs);
    print_strings(r.numstordeqs == 1 ? "is optimal\n" : "are optimal\n");
    std::vector<std::string> display(static_cast<size_t>(nt));
    std::vector<char*> names(static_cast<size_t>(nt));
    if (n >= 0)
        fill_match_list_exhaustive(r, n, out);
    else if (r.list)
        list_correspondence_sets(r);
    else
        for (int i = 0; i < r.numstordeqs; ++i) show_correspondence_set(r, i, display, names);
    if (r.save) tm_saving_report(r);
    print_strings("\n");
    ram_release_low(mark);
}

// Runs the heuristic method, with n and out used as in the exhaustive one. Here the search fills
// either partner bit sets or complete correspondence sets, depending on the output wanted.
void taxmatch_heuristic(int n, int* out) {
    seed_random();
    // Consumes the "!" that cmd_matchtax has just looked at.
    read_nonblank();
    use_RF = 0;
    char* mark = ram_low_mark();
    taxmatch_run r;
    tm_read_options(r, true);
    tm_prepare(r, n < 0, true);
    // Needed when consensus trees will be drawn; the list form and the query for one taxon draw
    // none.
    if (n < 0 && !r.list) {
        cancel_temp_collapse("To establish taxon correspondences,");
        clear_node_labels();
    }
    if (n < 0) {
        print_formatted("Matching labels (%i times) for trees %i and %i\n(with %i starting points, "
                        "%i cycles, %i rounds).",
                        matchtimes, r.x, r.y, outshpcycles, inshpcycles,
                        static_cast<int>(fixrounds));
        print_newline();
    }
    taxmatch_heuristic_io io;
    io.x = r.x;
    io.y = r.y;
    io.taxstat = r.taxstat;
    io.posseqs = r.posseqs;
    // Lists and queries need just the union of partners over the best replicates, so whole sets
    // are not kept for them.
    io.union_mode = r.list || n >= 0;
    io.save = r.save;
    // Noted before the search, which may add trees; the saving report counts from here.
    io.num_unequalized_trees = trees_in_mem;
    const uint64_t z = static_cast<uint64_t>(nodz);
    if (io.union_mode) {
        io.matchlist = ram_low_array_zero<uint32_t*>(static_cast<uint64_t>(nt));
        // The extra word leaves room for bit nt: with 32 taxa, bit 32 falls in the second word.
        for (int t = 0; t < nt; ++t)
            if (r.taxstat[t] == 1 || r.taxstat[t] == 2)
                io.matchlist[t] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>((nt + 1) / 32 + 1));
    } else {
        io.stordeqs = ram_rows_of<int32_t>(MAX_STORED_SETS, nt);
    }
    int best = taxmatch_core(io, matchtimes);
    if (n >= 0) {
        fill_match_list_heuristic(r, io, n, out);
    } else {
        if (r.list) {
            list_heuristic_matchings(r, io, best);
        } else {
            // These arrays serve just to rebuild and draw the sets returned by the search, through
            // the same output code as the exhaustive method.
            r.myeqis = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
            r.work[0] = ram_low_array<int32_t>(z);
            r.work[1] = ram_low_array<int32_t>(z);
            r.equalized = ram_low_array<int32_t>(z);
            r.stordeqs = io.stordeqs;
            r.numstordeqs = io.numstordeqs;
            std::vector<std::string> display(static_cast<size_t>(nt));
            std::vector<char*> names(static_cast<size_t>(nt));
            for (int i = 0; i < r.numstordeqs; ++i) show_correspondence_set(r, i, display, names);
        }
        if (r.save) {
            // The report works on the run's own fields, so the starting slot is copied back first.
            r.num_unequalized_trees = io.num_unequalized_trees;
            tm_saving_report(r);
            print_strings("\n");
        }
    }
    // Releases the tables of both r and io, so the stored sets must have been printed or copied to
    // out by now.
    ram_release_low(mark);
}

// matchtax [! [N]] [: P] [-|+] [&] [*] X Y [x J K L [M]] [/ a = list | / a ! list ...] ;
void cmd_matchtax() {
    seed_random();
    use_RF = 0;
    matchkey = nullptr;
    // The character is looked at but not consumed, so each method starts reading from the same
    // place.
    if (peek_nonblank() == '!')
        taxmatch_heuristic(-1, nullptr);
    else
        taxmatch_exhaustive(-1, nullptr);
}

}  // namespace zem
