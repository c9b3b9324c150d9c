// The Wagner builder's settings of the random addition sequence, which "rseed" sets.
// Declarations only; search/wagner_state.cpp defines them.
#pragma once

namespace zem {

extern int xrandom_addseq;      // 1: random insertion sequence; 0: the up/down sequence
extern int randomize_outgroup;  // 1: the outgroup is randomized too; 0: it always goes first
}  // namespace zem
