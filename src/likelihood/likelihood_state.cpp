// The likelihood settings other subsystems read; nothing here computes a likelihood.
#include "likelihood/likelihood.h"

namespace zem {

int use_empifreq = 0;
int lik_approx_needs_check = 0;

}  // namespace zem
