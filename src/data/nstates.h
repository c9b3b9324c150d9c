// "nstates": data type and state-count settings, conversions of loaded data and the
// transformations of continuous characters.
#pragma once

namespace zem {

void cmd_nstates();
// The value in the scale it was typed in of the stored value v (thousandths) of continuous
// character c.
double cont_scale_back_value(int c, double v);

}  // namespace zem
