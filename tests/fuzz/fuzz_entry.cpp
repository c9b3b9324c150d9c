// The libFuzzer entry of one target, chosen at build time (ZEM_FUZZ_TARGET names it).
#include "harness.h"
#include <cstdlib>

namespace {
const zem::fuzz::fuzz_target_rec* fuzz_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zem::fuzz::harness_init();
    fuzz_target = zem::fuzz::find_fuzz_target(ZEM_FUZZ_TARGET);
    if (!fuzz_target) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_target->run(data, size);
    return 0;
}
