// The out-of-memory test of one fuzzing target on a fixture (run by fuzz_replay --oom).
#pragma once
#include "harness.h"
#include <string>

namespace zem::fuzz {
// 0 when every allocation made to fail in turn (at most max_points of them) fails cleanly.
int oom_test(const fuzz_target_rec* t, const std::string& fixture, int max_points);
std::string small_data_fingerprint();
}  // namespace zem::fuzz
