// Landmark minima by search: each chosen point's least length found by a Wagner tree and TBR
// swapping on that point alone ("lmark usmin =!").
#pragma once
#include <cstdint>

namespace zem {

// Within a search of the landmark characters alone (the caller packed the data and left room
// for one tree after the buffer's last): chars has one flag per character, points one per
// point number within a configuration (flags as the "lmark" groups mark them). Writes the
// minima to landusermins, sets did_searched_minima and prints one line. Leaves every point's
// weight 0 and factor 1.0; the caller re-prepares the landmark data.
void landmark_minima_by_search(int unused, const uint8_t* chars, const uint8_t* points);

}  // namespace zem
