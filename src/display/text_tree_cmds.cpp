// The switches of text tree drawings: "lintrees" (plain or line-drawing characters) and
// "naked" (node numbers, narrow format). They only set flags and report; nothing is drawn.
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/args.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/terminal.h"

namespace zem {

// lintrees [=|-|*] ;
void cmd_lintrees() {
    int c = peek_nonblank();
    if (c == '=' || c == '-') {
        read_switch(&linux_trees, "LINUX trees");
    } else if (c == '*') {
        read_nonblank();
        recall_commands = 1;
        screen_update();
    }
}

// naked [=|-|[|]] ;
void cmd_naked() {
    int c = peek_nonblank();
    if (c == '=' || c == '-') {
        read_switch(&nakedtree, "Naked");
    } else if (c == '[' || c == ']') {
        read_nonblank();
        narrow_tree = c == ']';
        print_message(narrow_tree ? "Drawing trees in narrow format"
                                  : "Drawing trees in default (wide) format");
    }
}

}  // namespace zem
