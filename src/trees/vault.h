// The tree vault: slots carved from the front of the tree buffer's own block, where trees stay
// safe from the commands that replace the buffer's contents; and the commands "hold" (buffer
// and vault sizes) and "tvault". The vault costs no memory of its own.
#pragma once
#include "trees/treebuf.h"
#include <cstdint>

namespace zem {

// With a vault of V slots and a buffer of N, the slot block holds N + V slots: the vault's
// first (vault_tree[0 .. V - 1], vault_treegroup likewise), then the buffer (mem_tree =
// vault_tree + V, treegroup = vault_treegroup + V, treechk = prevault_treechk + V).
// have_vault, max_vault_trees and vault_treegroup are declared with the buffer.
extern int trees_in_vault;
extern int32_t** vault_tree;
extern tree_check_rec* prevault_treechk;

// Carves a vault of v slots from a block of n + v slots already made by set_tree_space; the
// buffer's first n trees move up past it, and trees beyond n are dropped.
void set_tree_vault(int n, int v);
// Gives the vault's slots back to the buffer (the vault's trees are lost).
void release_tree_vault();
void release_vault_if_set();
// Copy a tree (nodz entries) and its group words between a vault slot and a buffer slot; the
// copy into the buffer also defines the tree's groups.
void copy_tree_to_vault(int vault_slot, int buffer_slot);
void copy_tree_from_vault(int vault_slot, int buffer_slot);
// Prints "(", the children of node in the vault tree being listed, and " )".
void print_vault_subtree(int node);

// hold [N | +K | -K | ++ | --] [/ V | / +K | / -K] ;
void cmd_hold();
// tvault [ - | * | > [/ | trees] | < [/ | vault trees] | !var > T | !var < T ] ;
void cmd_tvault();
// After the "!" of "tvault": a tree copied from a user array into the buffer (tree T, or a
// new tree when no T is given), or from the buffer into the array; needs no vault.
void tree_variable_exchange();

}  // namespace zem
