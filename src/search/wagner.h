// Settings of Wagner trees as the rest of the program sees them ("rseed" sets them).
#pragma once

namespace zem {

extern int xrandom_addseq;      // 1: random insertion sequence; 0: the up/down sequence
extern int randomize_outgroup;  // 1: the outgroup is randomized too; 0: it always goes first

}  // namespace zem
