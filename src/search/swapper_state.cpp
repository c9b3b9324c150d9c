// The shared state of the branch swappers and the branch-swapping settings with their
// defaults after start-up; the record array of one clip. No logic beyond sizing that array.
#include "search/swappers.h"
#include <cstddef>
#include <vector>

namespace zem {

saved_move_rec* gooddest = nullptr;
double accept_tolerance = -1.0;
double clip_cost = 0.0;
int report_interval = 10;
int32_t* prearranglist = nullptr;
int skipclips = 0;
uint8_t* skipcliplist = nullptr;
int user_cuts_for_report = 0;
int applying_saved_move = 0;
int no_duplicate_check = 0;
int store_swaps_for_bremer = 0;
int mark_the_floaters = 0;
double bremer_compval = 0.0;
int ignorelong = 0;
int32_t* flolis = nullptr;
int rfd_clip_node = -1, rfd_reroot_node = -1;

int bbreak_tbr = 1;
int bbreak_mulpars = 1;
int bbreak_fillonly = 0;
int use_prearrangs = 0;
int use_safe_unclip = 0;
int skip_spr_phase = 1;
int zapswap = 0;
int myslavenum = 0, num_psisters = 1;
int use_late_plandsch_errmarg = 0;
int tbr_distlim = 0;
int randomize_clipping_sequence = 0;
int use_ordering = 0;

namespace {
std::vector<saved_move_rec> saved_moves_room;
}

void ensure_saved_moves(int nodes) {
    if (nodes < 1) nodes = 1;
    if (saved_moves_room.size() < static_cast<std::size_t>(nodes) + 1)
        saved_moves_room.resize(static_cast<std::size_t>(nodes) + 1);
    gooddest = saved_moves_room.data();
}

}  // namespace zem
