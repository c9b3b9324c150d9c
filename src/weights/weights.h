// Weighting schemes: the settings the interpreter starts.
#pragma once

namespace zem {

extern unsigned char dovodu;
extern double konk;
extern int multik_is_on;
extern double multik_missfactor, multik_maxprop;
extern int userdef_weighting_func;

}  // namespace zem
