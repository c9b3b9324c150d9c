// The rows through which the data room calls the rooms above it: the readers and writers of
// data ask them for work on the data they read (searches, scores, landmark blocks, trees). Each
// row is defined and filled, constant, by the room that does the work. Declarations only.
#pragma once

namespace zem {

// The search side, as the data room calls it. Filled by search/schsup/minmax_cmds.cpp.
struct data_search_row {
    // Sets the minimum of every active Sankoff character by a search on that character alone.
    void (*sankoff_minima_by_search)();
};
extern const data_search_row data_search_calls;

}  // namespace zem
