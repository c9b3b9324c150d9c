// The commands that show and steer minimum and maximum steps, and the minima of Sankoff
// characters found by a search on each alone (search/schsup/minmax_cmds.cpp).
#pragma once

namespace zem {

// info [+|-] ;   minmax [*] [-] [<|>] ;   usminmax ... ;
void cmd_info();
void cmd_minmax();
void cmd_usminmax();
// Sets the minimum of every active Sankoff character by a search on that character alone.
void sankoff_minima_by_search();

}  // namespace zem
