// No landmark data can be read yet: nothing to forget, no threads to stop.
#include "landmarks/landmarks.h"
#include "interp/errors.h"

namespace zem {

void lm_reset_reading() {}
void lmthreads_stop() {}

void lm_write_block(int, int, int, const uint8_t*, const uint8_t*, const uint8_t*) {
    error_exit("Landmark data are not available in this version");
}

int base_landrandseed = 1;
int landnc = 0;
int totlands = 0;
void lm_free_data() {
    lmthreads_stop();
    landnc = 0;
}
int lm_char_dims(int) { return 0; }
int lm_taxon_has_points(int, int) { return 0; }
int did_searched_minima = 0;
void lm_invalidate_minima(int) { did_searched_minima = 0; }
int lm_branch_has_change(int, int) { return 0; }
void lm_prepare_data() {}
}  // namespace zem
