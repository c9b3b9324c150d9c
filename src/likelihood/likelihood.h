// Likelihood settings as the rest of the program sees them, until likelihood analysis exists.
// Declarations only of what other subsystems read or set.
#pragma once

namespace zem {

// The state priors of likelihood ("lset sprior"): 3 is the user-defined setting, whose
// frequencies take the place of the transformation costs.
extern int use_empifreq;
// Set when the activity of characters changes, so that the approximation is checked again.
extern int lik_approx_needs_check;

}  // namespace zem
