// The "thanks" command: the acknowledgements, and with "/" the notice asking users to cite the
// program. Both name only this project and its own documents.
#include "help/help.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/display_buffer.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/version.h"
#include <string>

namespace zem {

// Keeps two texts ready and prints one of them on command. The acknowledgements are a plain
// literal, while the citation notice is put together once, during static initialization, because
// it carries the version and release strings. The command then looks at the next nonblank
// character to choose between them, so no text is built while it runs.
static const char* const thanks_text =
    "\n"
    "  The ZEM project thanks all who helped to build this version:\n"
    "\n"
    "        The developers of the ZEM project, for the program code of\n"
    "     the searches, the optimization engine, consensus, supports and\n"
    "     tree comparisons, and the macro and scripting languages.\n"
    "\n"
    "        The project's contributors, for their help with the data\n"
    "     readers, the tree displays and graphics, the landmark and\n"
    "     likelihood code, and the parallel version of the program.\n"
    "\n"
    "        The users of earlier versions of ZEM, for testing the program\n"
    "     on their own data and for careful reports of its faults, which\n"
    "     made each version sounder than the one before.\n"
    "\n"
    "        All who supported the ZEM project with their time and their\n"
    "     resources, which made the work on this version possible and\n"
    "     kept it going.\n"
    "\n"
    "        Everyone who helped to keep ZEM free to distribute, so that\n"
    "     anyone may use it, study its methods and build on them in\n"
    "     their own work.\n"
    "\n";

static std::string citation_notice() {
    // Copying both into std::string is what lets + join them to the literals below; two character
    // pointers cannot be added. The version goes in three times and the release twice, so each is
    // set in one place.
    std::string v = ZEM_VERSION, date = ZEM_RELEASE;
    return "If you publish results using this version of ZEM, you\n"
           "must cite the paper describing it:\n"
           "\n"
           "  The ZEM project (" + date + "). Z. E. M., version " + v + ":\n"
           "    phylogenetic analysis under parsimony. Reference\n"
           "    manual of version " + v + ", distributed with the program\n"
           "    and its sources.\n"
           "\n"
           "If, in addition, you cite the program itself, or the\n"
           "papers describing earlier versions, we'd appreciate it:\n"
           "\n"
           "  The ZEM project (" + date + "). Z. E. M., version " + v + ",\n"
           "    64 bits, for Linux. Program and source code, distributed\n"
           "    by the ZEM project.\n"
           "\n"
           "  The ZEM project. Z. E. M., earlier versions: reference\n"
           "    manuals and release notes, distributed with each version\n"
           "    by the ZEM project.\n"
           "\n"
           "  The ZEM project. The command language of Z. E. M.: help\n"
           "    texts of every command, printed by \"help*\".\n"
           "\n";
}

// This string owns the characters that ifYouPublish points to, so it must stay unmodified and be
// defined first: within one source file, such objects are initialized in order of definition.
static const std::string citation_notice_text = citation_notice();
// Null until this file's initializers have run, so initializers in other source files must not
// rely on it.
const char* ifYouPublish = citation_notice_text.c_str();

// thanks;  thanks/
void cmd_thanks() {
    no_time_report();
    if (peek_nonblank() == '/') {
        // Takes the slash that was only peeked at, so it is not left in the input as the start of
        // what follows.
        gtch();
        cmd_cls();
        print_strings(ifYouPublish);
        // Leaves here so that the acknowledgements are not printed after the notice.
        return;
    }
    print_strings(thanks_text);
    print_newline();
}

}  // namespace zem
