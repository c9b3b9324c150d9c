// No landmark data can be read yet: nothing to forget, no threads to stop.
#include "landmarks/landmarks.h"

namespace zem {

void lm_reset_reading() {}
void lmthreads_stop() {}

}  // namespace zem
