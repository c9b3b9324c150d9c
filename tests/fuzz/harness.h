// The fuzzing harness: each input goes through one reader of outside input, in background
// mode, in one framed call, from the same state every time; what it made ZEM print comes back.
// Linked by the libFuzzer programs (ZEM_FUZZ) and by fuzz_replay, never by zem itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zem::fuzz {

using target_fn = std::string (*)(const uint8_t* data, size_t size);

struct fuzz_target_rec {
    const char* name;
    target_fn run;
    const char* what;  // one line for scripts/fuzz and the replay's usage
};

extern const fuzz_target_rec fuzz_targets[];
extern const int fuzz_target_count;
const fuzz_target_rec* find_fuzz_target(const char* name);

// The names under which an input (and the small data set some targets load first) are read
// from memory.
constexpr const char* INPUT_NAME = "fuzz_input";
constexpr const char* DATA_NAME = "fuzz_data";

// Sets up the interpreter once: background mode, a fixed 64 MB arena that never grows.
void harness_init();
// Puts every state an allowed command can change back at its start value (reset.cpp).
void reset_state();
// Runs `commands` (the harness's own, from the bottom level) with the input registered under
// INPUT_NAME; with `small_data` the small data set is read first. Returns the log's text.
// `after`, when given, adds what the reader left beyond the log (called before the input is
// forgotten); `direct`, when given, is called in the frame instead of any command.
struct run_options {
    bool small_data = false;
    std::string (*after)() = nullptr;
    void (*direct)() = nullptr;
    const char* input_name = INPUT_NAME;
};
std::string run_input(const char* commands, const uint8_t* data, size_t size,
                      const run_options& opt = {});

// The bytes of the small data set (8 taxa, 10 characters).
extern const char* const small_data_text;

}  // namespace zem::fuzz
