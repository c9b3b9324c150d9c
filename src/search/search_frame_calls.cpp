// The search room's entries the engine's passes call (engine/search_frame_state.h): the working
// tree's rerooting, the exchange of the first terminal's data and the default saved-moves hook.
// Nothing but the row.
#include "engine/search_frame_state.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include "search/working_tree.h"

namespace zem {

const search_frame_row search_frame_calls = {reroot_clipped, swap_first_terminal_data,
                                             store_saved_moves};

}  // namespace zem
