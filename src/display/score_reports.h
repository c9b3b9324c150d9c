// The tree score reports "scores", "length", "fit" and "tsize": one number per stored tree,
// printed as one table through the table printers. The stored trees are only read here.
#pragma once

namespace zem {

// scores [*!&|] [trees] ;
void cmd_scores();
// length [*!&|] [trees] ;   ("scores" with implied weighting off for the command)
void cmd_length();
// fit [*!&|] [trees] ;      ("scores" with implied weighting on for the command)
void cmd_fit();
// tsize [trees] ;
void cmd_tsize();

}  // namespace zem
