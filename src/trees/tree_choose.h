// Choosing and sorting stored trees: "tchoose", "unique", "best" and "sort". They thin out or
// reorder the tree buffer in place; every tree moves with its tree-group set.
#pragma once

namespace zem {

// tchoose [/ | trees] ;
void cmd_tchoose();
// unique [* | [ | ]] ... [condense options] ;
void cmd_unique();
// best [* | - | [ | ] | N] ... [condense options] ;
void cmd_best();
// sort [= score | nodes | size | mono] ;
void cmd_sort();

}  // namespace zem
