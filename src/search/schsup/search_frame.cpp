// The search-command frame. No search command exists yet, so preparation returns at once and
// there is nothing packed to undo.
#include "search/schsup/search_frame.h"

namespace zem {

int jaking = 0;
int doing_a_search = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0;
int skip_the_storing = 0;

int prepare_search_command(void (*)(), int) { return 0; }
void end_search() {}
void restore_sample_weights() {}

}  // namespace zem
