// Agreement subtrees: the largest sets of taxa on which all listed trees agree, computed
// exactly, approximately or by the intermediate method, then drawn, listed or stored. Reached
// only through the options "+" and "!" of "prunnelsen".
#pragma once

namespace zem {

// Mode 0 stores ("*"), 1 draws, 2 lists ("&"); flags 1 exact ("+"), 2 approximate ("!"), 3
// both. Reads the tree list that follows from the command's input.
void agreement_subtree(int mode, int flags);

}  // namespace zem
