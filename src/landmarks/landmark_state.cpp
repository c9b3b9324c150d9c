// The landmark configurations as the rest of the program reads them. No landmark data can be
// read yet: the tables stay empty, there is nothing to forget and no thread to stop.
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
int* goestoland = nullptr;
int* landstartpoint = nullptr;
int* gnumrecs = nullptr;
land_point_rec* landlist = nullptr;
int32_t (*connectlist)[2] = nullptr;
int numuserconnexs = 0;
int landcells = 6;
// The tables belong to the data set.
void lm_free_data() {
    lmthreads_stop();
    landnc = 0;
    goestoland = landstartpoint = gnumrecs = nullptr;
    landlist = nullptr;
    connectlist = nullptr;
    numuserconnexs = 0;
}
int lm_char_dims(int) { return 0; }
int lm_taxon_has_points(int, int) { return 0; }
int did_searched_minima = 0;
void lm_invalidate_minima(int) { did_searched_minima = 0; }
int lm_branch_has_change(int, int) { return 0; }
int lm_point_changes(int, int, int, int) { return 0; }
void lm_prepare_data() {}
}  // namespace zem
