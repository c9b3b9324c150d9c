// The data set's settings as the interpreter sees them.
#pragma once
#include <cstdint>

namespace zem {

extern int celldim;
extern uint32_t MISSING;
extern int maxstate;
extern int nblocks;
extern unsigned char defstepmat[128];
extern int hidden_chars;
extern int check_only_active_taxa;
extern char dataname[160];

void print_mbytes(long long bytes);
void restore_characters();

}  // namespace zem
