// Tree listings and plot settings: "incltax", "tnodes" and "tplot". The drawings themselves
// are display/text_tree's; these handlers only decide what is handed to them.
#pragma once

namespace zem {

// incltax [ [ | ] ] [trees] ;
void cmd_incltax();
// tnodes [*] [/] [trees] ;
void cmd_tnodes();
// tplot [*] [/] [trees] ;  tplot +|- [+|-] ;  tplot :label ;  tplot =L T R B ;
void cmd_tplot();

}  // namespace zem
