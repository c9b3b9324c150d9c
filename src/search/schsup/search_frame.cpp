// The search-command frame. No search command exists yet, so preparation returns at once and
// there is nothing packed to undo.
#include "search/schsup/search_frame.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"

namespace zem {

int jaking = 0;
int doing_a_search = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0;
int skip_the_storing = 0;

int prepare_search_command(void (*)(), int) { return 0; }
void end_search() {}
void restore_sample_weights() {}

int allow_all_commands = 0;
int autosave_num_jak_trees = 0;
int32_t** autosave_jak_trees = nullptr;

void check_not_resampling() {
    if (jaking != 1 || allow_all_commands) return;
    silent = 0;
    error_printf("Cannot run command \"%s\" when resampling or estimating consensus",
                 current_command);
}

// The drift, ratchet and sector settings come with their searches.
void set_search_defaults_for_ntax() {}
}  // namespace zem
