// Name matching and name output.
#pragma once

namespace zem {

extern int admit_typos;
extern double name_match_limit;
extern unsigned char usetaxnames;

int typo_match(const char* typed, const char* known, const char* context);
void restore_name_arrays();

}  // namespace zem
