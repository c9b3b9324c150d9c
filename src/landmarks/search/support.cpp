// The branches of scored search trees that carry landmark change, kept per tree slot for the
// collapsing rules, and the default minimum of a point over the packed taxa. No output.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/store_trees.h"
#include <cmath>

namespace zem {

uint32_t* landsup_reservoir = nullptr;
int landtree_to_set = 0;

namespace {

int lm_row_words() { return hinod / 32 + 1; }

bool lm_moves_along(const land_point_rec* r, int v, int p) {
    const double *a = r->pos[v], *b = r->pos[p];
    if (a[0] < LM_MISSING_BELOW || b[0] < LM_MISSING_BELOW) return false;
    bool three = r->dims == 3;
    double d = lm_distance_3d(a[0], a[1], three ? a[2] : 0, b[0], b[1], three ? b[2] : 0);
    return d > min_coord_shif && d > 1e-8;
}

bool lm_branch_changes(int v, int p) {
    const land_point_rec* r = landlist;
    for (int k = 0; k < actlandnc; r += schgnumrecs[k], ++k)
        for (int j = 0; j < schgnumrecs[k]; ++j) {
            const land_point_rec& pt = r[j];
            if (!pt.pos || pt.userwt <= 0 || pt.factor == 0 || pt.maxdist == 0) continue;
            if (lm_moves_along(&pt, v, p)) return true;
        }
    return false;
}

}  // namespace

void lm_mark_supported_nodes(int slot, const int32_t* anc) {
    if (!collapse_level || hinod - ntax < 2 || !landsup_reservoir) return;
    const uint32_t bit = 1u << (slot % 32);
    const int word = slot / 32;
    for (int v = ntax + 1; v < hinod; ++v) {
        uint32_t& w = landsup_reservoir[v * lm_row_words() + word];
        int p = anc[v];
        if (p == ntax) {
            w |= bit;
            continue;
        }
        w &= ~bit;
        if (p > 0 && lm_branch_changes(v, p)) w |= bit;
    }
}

namespace {

template <class Flag> void lm_get_supported(Flag* flags) {
    if (!landsup_reservoir) return;
    const uint32_t bit = 1u << (landtree_to_set % 32);
    const int word = landtree_to_set / 32;
    for (int v = ntax + 1; v < hinod; ++v)
        if (landsup_reservoir[v * lm_row_words() + word] & bit) flags[v] = 1;
}

}  // namespace

void lm_reservoir_get_supported(uint8_t* flags) { lm_get_supported(flags); }
// The search's collapsing rules keep their marks as int32 per node.
void lm_reservoir_get_supported(int32_t* flags) { lm_get_supported(flags); }

// Over the packed taxa, whose points the search records hold from node 0 on.
double lm_search_default_minimum(land_point_rec* r) { return lm_largest_span(r, ntax, false); }

}  // namespace zem
