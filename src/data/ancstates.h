// Ancestral states: the characters whose outgroup states are taken as their root states.
#pragma once

namespace zem {

// ancstates [-] [list] ;   marks the listed characters (unmarks those after "-"), or lists.
void cmd_ancstates();
// The marks as an "ancstates" statement (or in the KUV cost form); opt "-" takes only the
// active characters, numbered among themselves.
void list_ancstates(int opt);

}  // namespace zem
