// The instruction levels of the engine's hot kernels (portable x86-64-v2, AVX2, AVX-512), the
// level chosen once at start-up from the processor (ZEM_KERNELS may force a lower one), the
// kernel set of each level and the row alignment the wide levels want. No output.
#pragma once
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "trees/treebuf.h"
#include <cstdint>

namespace zem {

enum kernel_level_code : int { KL_PORTABLE = 0, KL_AVX2 = 1, KL_AVX512 = 2, KL_NUM = 3 };
inline constexpr const char* kernel_level_names[KL_NUM] = {"portable", "avx2", "avx512"};

// The routines a level provides; select_optimizer and packed_member read them from
// kernels_in_use. The portable set holds the reference routines.
struct kernel_set {
    ins_cost_three_fn ins_cost_eqw;
    ins_cost_prepared_fn ins_cost_eqw_fixed;
    ins_cost_three_fn ins_cost_wts;
    ins_cost_prepared_fn ins_cost_wts_fixed;
    ins_cost_prepared_fn ins_cost_eqw_fixed64;  // the prepared form on rows padded to pairs
    ins_cost_three_fn ins_cost_indwts;
    ins_cost_prepared_fn ins_cost_indwts_fixed;
    ins_cost_three_fn ins_cost_iw;
    ins_cost_prepared_fn ins_cost_iw_fixed;
    downpass_member_fn downpass_node;
    downpass_member_fn downpass_node_wts;
    downpass_member_fn downpass_node_indwts;
    downpass_member_fn downpass_node_iw;
    downpass_member_fn downpass_node_fuse;
    // The equal-weights down-pass of the nodes list[n - 1] down to list[0] (children first), as
    // downpass_node on each of them; returns their steps. With sizes it takes tnodsize of each
    // node from its children's on the way, as make_nodlist does; without unions it leaves the
    // union rows (set [2]) as they were.
    int64_t (*downpass_nodes)(const int32_t* list, int n, bool sizes, bool unions);
    ins_cost_three_fn ins_cost_xiw;
    ins_cost_prepared_fn ins_cost_xiw_fixed;
    // The clip's packed words under implied and extended implied weighting (clip_set_words
    // AND branch_set_words): the counters go down and eval_cost takes the fit saved.
    void (*clip_steps_iw)();
    void (*clip_steps_xiw)();
    // The final pass of the packed words of one node (and its node cluster during a search).
    void (*finalpass_node)(int v);
    // The packed words of the path re-optimization (a, b as the word-by-word walk takes
    // them), with the node clusters' unions and without clusters; null: word by word.
    void (*reopt_packed_union)(int a, int b);
    void (*reopt_packed_nocl)(int a, int b);
    // The same keeping the clusters' intersections, changed ranges and exactness flags too.
    void (*reopt_packed_full)(int a, int b);
};
extern kernel_set kernels_in_use;

// downpass_node without the union row (set [2]): set [0] and the steps only.
int32_t downpass_node_no_union(int n);

// The number of terminals below internal node v from its children's (terminals hold 1).
inline void take_node_size(int v) { tnodsize[v] = tnodsize[lef[v]] + tnodsize[rig[v]]; }
extern int kernel_level;
// The wide levels' sets (defined in their own files, built for their instruction sets).
extern const kernel_set avx2_kernels;
extern const kernel_set avx512_kernels;

// Whether the processor runs a level's kernels.
bool kernel_level_supported(int level);
// The highest supported level not above the one ZEM_KERNELS names (read at start-up).
int start_up_kernel_level();
// Installs a supported level's set (select_optimizer must run again for the evaluators);
// returns 0 when the processor lacks it.
int set_kernel_level(int level);

// The packer pads each packed block of a group or more to whole word groups of the widest
// level the processor runs (16 words with AVX-512, 8 with AVX2, none when only the portable
// level runs or ZEM_KERNELS names it), so that no wide kernel meets a partial group; set at
// start-up, so that every level a program switches to reads the same layout.
extern int pad_group_words;

// Packed rows start on 64-byte boundaries and span whole 16-word groups while a wide level is
// in use; the arena rounds only to 8 bytes, so the allocators below align the start.
int packed_row_words();
// n words of packed rows, zero-filled or filled with ones, starting on a 64-byte boundary
// while a wide level is in use.
uint32_t* packed_rows_zero(uint64_t n);
uint32_t* packed_rows_ff(uint64_t n);

}  // namespace zem
