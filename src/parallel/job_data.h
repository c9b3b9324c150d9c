// The job data and set-up messages (job_data.cpp) and the landmark section's writer and reader,
// which the landmarks room binds to them (the room stands above this one).
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// The landmark section of the job data (all landmark settings and configurations); when
// unset the section is the single int 0 (no landmark characters).
extern void (*lm_settings_writer)();
extern void (*lm_settings_reader)();
// PVM task ids of the job's tasks, in a slave (task 0 first).
extern std::vector<int32_t> psister_ids;

struct char_code_rec;
// Parts of a character's settings record that both forms of the job data read: the extended
// implied weighting fields of character c, and the cost rows (when Sankoff characters are
// allowed).
void unpack_char_weighting(int c);
void unpack_cost_rows(char_code_rec& cc);

}  // namespace zem
