// Implied-weighting settings; the weighting code itself comes later.
#include "weights/weights.h"

namespace zem {

unsigned char dovodu = 0;
double konk = 3.0;
int multik_is_on = 0;
double multik_missfactor = 0.5, multik_maxprop = 5.0;
int userdef_weighting_func = 0;

}  // namespace zem
