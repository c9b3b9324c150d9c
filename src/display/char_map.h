// "map": the state sets of characters drawn on, or listed along, stored trees.
#pragma once

namespace zem {

// map [[|-|:|!] [trees] [/ characters] ;
void cmd_map();

}  // namespace zem
