// The command "collapse" and the short description of the collapse rule in force, which the
// commands that collapse trees print after their counts.
#pragma once

namespace zem {

// Prints the short description of the rule in force (no line end); returns 0.
int show_collapse_rule();

// collapse [ [ | ] | 0-6 | + | - | rule N | spr | tbr | amb | none | auto | noauto |
//            tempcollapse | notempcollapse ] ;
void cmd_collapse();

}  // namespace zem
