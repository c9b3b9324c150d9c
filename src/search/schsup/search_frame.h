// The frame every search command runs in: its preparation and the clean-up after every
// command.
#pragma once

namespace zem {

extern int jaking;            // resampling replicates are running
extern int doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int skip_the_storing;

int prepare_search_command(void (*handler)(), int next_char);
void end_search();
void restore_sample_weights();

}  // namespace zem
