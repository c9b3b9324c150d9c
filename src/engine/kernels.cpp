// The kernel level in force: the portable set, the choice at start-up from the processor and
// ZEM_KERNELS, and the aligned allocation of packed rows. The wide sets live in
// kernels_avx2.cpp and kernels_avx512.cpp; nothing here needs more than x86-64-v2.
#include "engine/kernels.h"
#include "interp/arena.h"
#include <cstdlib>
#include <cstring>

namespace zem {

namespace {
// Walks the list from its last entry to its first, so with parents listed first both children of a
// node are done before it. The node size is taken right after the node's own pass, and the step
// counts add up in 64 bits.
int64_t downpass_nodes(const int32_t* list, int n, bool sizes, bool unions) {
    int64_t steps = 0;
    for (int i = n - 1; i >= 0; --i) {
        steps += unions ? downpass_node(list[i]) : downpass_node_no_union(list[i]);
        if (sizes) take_node_size(list[i]);
    }
    return steps;
}

// Filled by position: the entries must stay in the order of kernel_set's members. The last three
// are null, so this level offers no function for them.
constexpr kernel_set portable_kernels = {ins_cost_eqw,
                                         ins_cost_eqw_fixed,
                                         ins_cost_wts,
                                         ins_cost_wts_fixed,
                                         ins_cost_eqw_fixed64,
                                         ins_cost_indwts,
                                         ins_cost_indwts_fixed,
                                         ins_cost_iw,
                                         ins_cost_iw_fixed,
                                         downpass_node,
                                         downpass_node_wts,
                                         downpass_node_indwts,
                                         downpass_node_iw,
                                         downpass_node_fuse,
                                         downpass_nodes,
                                         ins_cost_xiw,
                                         ins_cost_xiw_fixed,
                                         clip_steps_iw,
                                         clip_steps_xiw,
                                         finalpass_node,
                                         nullptr,
                                         nullptr,
                                         nullptr};
}  // namespace

kernel_set kernels_in_use = portable_kernels;
int kernel_level = KL_PORTABLE;

// Asked while globals are still being initialised, hence the explicit set-up of the processor data
// before the first query.
bool kernel_level_supported(int level) {
    __builtin_cpu_init();
    switch (level) {
    case KL_PORTABLE:
        return true;
    case KL_AVX2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    case KL_AVX512:
        // Requires the AVX2 level as well, so a processor that passes here also passes the level
        // below.
        return kernel_level_supported(KL_AVX2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512vpopcntdq");
    default:
        return false;
    }
}

// Table and level change together; a refused level returns 0 and leaves both as they were.
int set_kernel_level(int level) {
    if (level < 0 || level >= KL_NUM || !kernel_level_supported(level)) return 0;
    kernel_level = level;
    kernels_in_use = level == KL_AVX512 ? avx512_kernels
                     : level == KL_AVX2 ? avx2_kernels
                                        : portable_kernels;
    return 1;
}

// Starts from the widest level; a name in ZEM_KERNELS that matches none leaves it there. The
// result is then lowered until the processor supports it: AVX-512 asked for on an AVX2-only
// machine gives KL_AVX2. KL_PORTABLE is supported everywhere, which ends the descent.
int start_up_kernel_level() {
    int level = KL_AVX512;
    if (const char* forced = std::getenv("ZEM_KERNELS"))
        for (int l = 0; l < KL_NUM; ++l)
            if (!std::strcmp(forced, kernel_level_names[l])) level = l;
    while (!kernel_level_supported(level)) --level;
    return level;
}

namespace {
// Number of 32-bit words in one vector: 16 fill 512 bits, 8 fill 256.
int group_of(int level) { return level == KL_AVX512 ? 16 : level == KL_AVX2 ? 8 : 1; }
}  // namespace

// The level is chosen before main runs, so that every packing sees it.
int pad_group_words = group_of(start_up_kernel_level());

namespace {
// Exists for the side effect of its initialiser, which installs the chosen table before main.
[[maybe_unused]] const int kernel_level_at_start = set_kernel_level(start_up_kernel_level());
}  // namespace

// Sixteen words are 64 bytes, the boundary that aligned_packed_rows aligns to.
int packed_row_words() { return kernel_level == KL_PORTABLE ? 2 : 16; }

namespace {
// n counts words, not bytes. At the wide levels the pointer returned may lie past the start of the
// arena block.
uint32_t* aligned_packed_rows(uint64_t n, bool ones) {
    if (kernel_level == KL_PORTABLE)
        return ones ? ram_low_array_ff<uint32_t>(n) : ram_low_array_zero<uint32_t>(n);
    // The arena's blocks start on 8 bytes: 56 more bytes reach the next 64-byte boundary.
    auto* block = ram_low_array<uint32_t>(n + 14);
    const auto at = reinterpret_cast<uintptr_t>(block);
    // Rounds up to a multiple of 64: a block at 72 gives 128, skipping 56 bytes, which are the 14
    // extra words; one at 128 stays put.
    auto* rows = reinterpret_cast<uint32_t*>((at + 63) & ~uintptr_t{63});
    // Fills just the n words handed out; the slack around them stays unset.
    std::memset(rows, ones ? 0xff : 0, n * sizeof(uint32_t));
    return rows;
}
}  // namespace

uint32_t* packed_rows_zero(uint64_t n) { return aligned_packed_rows(n, false); }
uint32_t* packed_rows_ff(uint64_t n) { return aligned_packed_rows(n, true); }

}  // namespace zem
