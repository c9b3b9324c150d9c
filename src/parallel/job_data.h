// The job data and set-up messages (job_data.cpp) and the section writers other subsystems
// bind to them: until the landmark and auto-weighting code do, their sections carry only what
// says that there is nothing to send.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// The landmark section of the job data (all landmark settings and configurations); when
// unset the section is the single int 0 (no landmark characters).
extern void (*lm_settings_writer)();
extern void (*lm_settings_reader)();
// The 13 settings of auto-weighted optimization, to and from the array the section carries.
extern void (*autoweight_settings_to_array)(double*);
extern void (*autoweight_settings_from_array)(const double*);
// PVM task ids of the job's tasks, in a slave (task 0 first).
extern std::vector<int32_t> psister_ids;

struct char_code_rec;
// Parts of a character's settings record that both forms of the job data read: the extended
// implied weighting fields of character c, and the cost rows (when Sankoff characters are
// allowed).
void unpack_char_weighting(int c);
void unpack_cost_rows(char_code_rec& cc);

}  // namespace zem
