// Heuristics that point at taxa whose pruning improves a consensus: "prunmajor" (cheapest
// removals that let a tree hold a reference group), "prupdn" (stepwise pruning or restoring
// against a support score) and "pcrprune" (taxa of unstable triplets).
#pragma once
#include <cstdint>

namespace zem {

// "prunmajor": taxa that may not be removed (nt bytes) and the per-taxon totals, both for
// the run only.
extern uint8_t* untouchlist;
extern int32_t* globnum;

// prunmajor &P ;  prunmajor [X Y ;
// prunmajor [=N] [+] [*] T [nodes] [/ trees] [/ taxa] [\ taxa] [>G | <G] ;
void cmd_prunmajor();
// Adds to score (nt ints, zeroed by the caller), for every tree flagged >= 1, one for each
// taxon in one of the tree's cheapest removals that make it hold the group of s members;
// prints the per-node table with per_node.
void score_group_prunings(const uint8_t* members, int best, int32_t* score, const int8_t* excl,
                          const int8_t* tree_flags, int s, int per_node, int freqdif,
                          const uint32_t* untouch_set);
// How many of the taxa in ranked order fall within the best distinct positive scores.
int prunmajor_ranked_count(const int32_t* score, const int32_t* order, int n, int best);

// prupdn G1 G2 [>|<] [*] [&N] [:F] [=M] [!N] [|S] [[T]] [trees] [/ taxa] ;
void cmd_prupdn();
// The score of the group frequencies of the pruned array (majority-rule groups, or the
// reference tree's groups with a reference index of 0); out and counts get the tree and
// each node's percent.
double prune_score_majority(int32_t* counts, int reference, int32_t** trees, int n,
                            int32_t* out, int8_t* taxon_flags);
// The score shared by both score functions: the sum of the kept frequencies and the bonus of
// the taxa removed, over the taxa at the start less two.
double prune_support_score(double sum);

// pcrprune [=X] [:K] [>N] [[N]] [&] [(word [F])] [trees] [/ taxa] [\ taxa] [>G | <G] ;
void cmd_pcrprune();
extern int pcr_maxcut, mingainis, consnodtodo, pcr_majority_cut;

}  // namespace zem
