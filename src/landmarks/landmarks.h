// Landmark data and threads as the interpreter sees them.
#pragma once

namespace zem {

void lm_reset_reading();
void lmthreads_stop();

}  // namespace zem
