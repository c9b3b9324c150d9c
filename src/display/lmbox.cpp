// The command "lmbox": landmark configurations of the chosen nodes of a tree drawn as SVG
// boxes. The checks of its file, tree and character come first; the boxes themselves wait for
// landmark configurations, which this version does not read.
#include "data/data.h"
#include "display/display.h"
#include "display/svg_output.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include <cstring>

namespace zem {

// lmbox FILE TREE CHAR [options] [= nodes] ;
void cmd_lmbox() {
    require_data("drawing landmarks");
    require_trees();
    if (!read_word()) error_exit("Must specify name of SVG file after \"&\"");
    if (std::strlen(cmdname) >= sizeof SVG_filename)
        error_exit("File name too long (max. 159 characters)");
    std::strcpy(SVG_filename, cmdname);
    int tree = read_int_arg();
    check_tree_number(tree);
    int character = read_int_arg();
    check_character_number(character);
    if (charcodes[character].type != 16) error_printf("Char. %i is not a landmark", character);
    error_exit("Sorry, landmark box diagrams are not available in this version");
}

}  // namespace zem
