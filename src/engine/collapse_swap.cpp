// Collapsing by swapping (rule codes 5 and 6) and the Bremer mode of the same machinery: the
// state the swappers read while they mark removable branches. Both need the search packing;
// without it they end the command.
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/errors.h"

namespace zem {

int swapcollapse = 0;
int32_t* swapcollapse_suprt = nullptr;
uint8_t* swapcollapse_exlist = nullptr;
double* global_bremer_value = nullptr;
double* global_RFD_value = nullptr;

namespace {

// The swap-collapse machinery works on the packed data of a search set-up.
void require_search_packing() {
    if (!ram_tag_holds_lock(&schtag))
        error_exit("Internal error: called swap-collapsing without having assigned memory!");
}

}  // namespace

// Packing one tree and the swappers' marking hooks come with branch swapping; until then a
// search set-up cannot reach this point with a swapper to run.
void swap_collapse_tree(swapper_fn, int32_t*, int32_t*, const uint8_t*) {
    require_search_packing();
    error_exit("Collapsing trees by branch swapping is not available in this version");
}

void swap_collapse_bremer(int32_t*, const uint8_t*, int) {
    require_search_packing();
    error_exit("Bremer supports by branch swapping are not available in this version");
}

// The SPR and TBR swappers are handed over here once branch swapping exists.
void collapse_rule_spr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    swap_collapse_tree(nullptr, tree, marks, excluded);
}

void collapse_rule_tbr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    swap_collapse_tree(nullptr, tree, marks, excluded);
}

}  // namespace zem
