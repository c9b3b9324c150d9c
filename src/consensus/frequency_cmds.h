// The commands "majority" (majority-rule consensus, or the frequencies of a reference tree's
// groups) and "freqdifs" (frequency-difference consensus, or a reference tree's frequency
// differences), and the list workers that expressions and scripts call for the same values.
#pragma once
#include <cstdint>

namespace zem {

// majority [ [J] | (J) | =N ] [*|&] [trees] [/ taxa] ;
void cmd_majority();
// freqdifs [ [J] | (J) | =N ] [*|&] [trees] [/ taxa] ;
void cmd_freqdifs();

// The "majority" ("freqdifs") options read from the current input, computed without output:
// *values gets a zeroed block of nodz ints (arena, released with the command) holding 100 at
// the root and each internal node's value in whole per cent (frequency differences may be
// negative); "*" or "&" stores the consensus. list_start is the first cell of the caller's
// target array (its room is checked first), or -1 when the caller copies the values itself.
// Returns the number of nodes of the result tree.
int freqlist_run(int32_t** values, int list_start);
int freqdlist_run(int32_t** values, int list_start);

// The check that the list target of the expression being evaluated can take n values; the
// macro language installs it (none until then). Ends the command when the target is too small.
extern void (*prepare_value_array_fn)(int n, const char* label);

}  // namespace zem
