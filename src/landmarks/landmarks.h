// Landmark data and threads as the interpreter sees them.
#pragma once
#include <cstdint>

namespace zem {

void lm_reset_reading();
void lmthreads_stop();

// Writes a run of landmark configurations in the native format; no landmark data can be
// read yet, so it refuses.
void lm_write_block(int first, int end, int mode, const uint8_t* chars, const uint8_t* taxa,
                    const uint8_t* points);


// The landmark data of the data set; none can be read yet.
extern int landnc;    // landmark characters
extern int totlands;  // points
void lm_free_data();
}  // namespace zem
