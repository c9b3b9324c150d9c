// The row through which the interpreter calls the landmark room: the search workers stopped
// before the search memory goes, the block reader's state forgotten after an error. Defines
// the row only.
#include "interp/interp_rows.h"
#include "landmarks/landmarks.h"

namespace zem {

extern const interp_landmarks_row interp_landmarks_calls = {lmthreads_stop, lm_reset_reading};

}  // namespace zem
