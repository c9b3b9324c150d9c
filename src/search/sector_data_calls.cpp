// The sector searches' tables as the data room allocates and forgets them with a data set: the
// row of data/data_upcalls_state.h. Only forwards; the tables are sector_recursion.cpp's.
#include "data/data_state.h"
#include "data/data_upcalls_state.h"
#include "interp/arena.h"
#include "search/sectors.h"

namespace zem {

namespace {

void alloc_sector_tables() {
    sectsch_tracking_chart =
        ram_low_array_zero<int32_t>(nodz > 0 ? static_cast<uint64_t>(nodz) : 0);
    alloc_sector_recursion_slots();
}

}  // namespace

extern const data_sector_row data_sector_calls = {alloc_sector_tables,
                                                  forget_sector_recursion_slots};

}  // namespace zem
