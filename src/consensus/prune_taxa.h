// Pruning of unstable taxa: the commands "prunnelsen" and "pruncom", which find the branches
// of each consensus polytomy whose removal makes the strict (or combinable component)
// consensus more resolved, and "resols", which sorts the trees by how they resolve a polytomy
// of their strict consensus.
#pragma once
#include <cstdint>

namespace zem {

// Gain threshold of accepted prunings (">N"), kept from one run to the next.
extern int minimpro;
// Taxon-group output of the pruning commands: 0 none, 1 add (">G"), -1 remove ("<G"), and the
// bit of group G (its complement when removing).
extern int prunnel_put_in_groups;
extern uint32_t prunnel_gflag;

// prunnelsen [=N] [>N] [[N]] [&|*] [+] [!] [trees] [/ taxa] [\ taxa] [>G|<G] ;
void cmd_prunnelsen();
// pruncom [=N] [>N] [[N]] [&|*] [trees] [/ taxa] [\ taxa] [>G|<G] ;
void cmd_pruncom();
// The engine of both: mode 0 strict consensus, 1 combinable component consensus.
void prune_consensus_run(int mode);
// "[N]": reads and checks an internal node number N (nt to nodz - 1) and returns it; "=N":
// reads N into *count and returns -1; otherwise reads nothing and returns -1.
int read_node_or_count(int* count);

// resols [&] [[N]] [&] [trees] [/ taxa] [>G|<G] ;
void cmd_resols();

}  // namespace zem
