// What the engine's passes read and call of the search room: the order of the intersection
// filter's list, and the row through which they reach the working tree's rerooting, the
// exchange of the first terminal's data and the default saved-moves hook. Declarations only;
// search/ defines them (the row in search/search_frame_calls.cpp).
#pragma once
#include <cstdint>

namespace zem {

extern int use_ordering;  // order of the filter list ("bbreak")

struct saved_move_rec;
struct search_frame_row {
    // Re-roots the subtree clipped at q on the branch above p (search/working_tree.h).
    void (*reroot_clipped)(int p, int q);
    // Exchanges the observed data of terminals 0 and r in every block (search/wagner.h).
    void (*swap_first_terminal_data)(int r);
    // The default hook of the swappers' saved moves (search/swappers.h), which the evaluator
    // selection installs.
    int (*store_saved_moves)(saved_move_rec* end, saved_move_rec* best, int clip, int attach,
                             int sister);
};
extern const search_frame_row search_frame_calls;

}  // namespace zem
