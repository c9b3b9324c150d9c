// The refusals of commands that cannot run inside resampling or in a slave, kept with the run
// flags so that every layer can call them. Prints nothing else.
#include "interp/run_state.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"

namespace zem {

int allow_all_commands = 0;

void check_not_resampling() {
    if (jaking != 1 || allow_all_commands) return;
    silent = 0;
    error_printf("Cannot run command \"%s\" when resampling or estimating consensus",
                 current_command);
}

void reject_in_slave() {
    if (iamslave) error_exit(current_command, "- action not valid within slave tasks");
}
}  // namespace zem
