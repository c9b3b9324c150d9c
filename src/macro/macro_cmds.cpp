// Commands of the macro language. The separator row that heads them in the command table is
// never a command.
#include "macro/macro_cmds.h"
#include "interp/args.h"
#include "interp/errors.h"

namespace zem {

void cmd_macro_separator() { error_exit("Unknown command:", cmdname); }

}  // namespace zem
