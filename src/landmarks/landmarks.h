// Landmark data and threads as the interpreter sees them.
#pragma once
#include <cstdint>

namespace zem {

void lm_reset_reading();
// The seed of the landmark code's own generator; "rseed" keeps it equal to ranseed.
extern int base_landrandseed;
void lmthreads_stop();

// Writes a run of landmark configurations in the native format; no landmark data can be
// read yet, so it refuses.
void lm_write_block(int first, int end, int mode, const uint8_t* chars, const uint8_t* taxa,
                    const uint8_t* points);

// The landmark data of the data set; none can be read yet.
extern int landnc;    // landmark characters
extern int totlands;  // points
void lm_free_data();
// The dimensions (2 or 3) of character c's configuration; 0 when c has none.
int lm_char_dims(int c);
// 1 when taxon t has a point of character c's configuration whose first coordinate is known
// (not -1000001.0); 0 otherwise, and for a character without a configuration.
int lm_taxon_has_points(int t, int c);
// Set when the user minima of landmark characters were found by a search: they depend on the
// active taxa. lm_invalidate_minima marks them for recalculation.
extern int did_searched_minima;
void lm_invalidate_minima(int how);
// 1 when some point of an active landmark character moves along the branch from the
// ancestor to the node; with no landmark data, never.
int lm_branch_has_change(int node, int ancestor);
// 1 when point `point` of configuration `conf` lies elsewhere at node a than at node b; 0 when
// a's point is missing; with no landmark data, never.
int lm_point_changes(int a, int b, int conf, int point);
// Prepares the landmark configurations for optimization (called before the binary-coded
// matrix is allocated); with no landmark data it has nothing to do.
void lm_prepare_data();

// A point is missing when its x lies below this (the readers store -1000001).
constexpr double LM_MISSING_BELOW = -1e6;
// The working record of one landmark point, as the drawings read it: its dimensions and its
// position at every node (terminals hold the observed coordinates, internal nodes the positions
// of the last optimization of a tree). The data preparation gives it the rest of its fields.
struct land_point_rec {
    int32_t dims;      // 2 or 3
    double (*pos)[3];  // nodz triples x, y, z; z is 0 in two dimensions
};
// The configurations of the data set, indexed as the landmark reader numbers them: per
// character its configuration (-1 for others; nc + 1 entries), per configuration its first
// point (a global point number) and its number of points; the point records in global point
// order; the user's lines between points (pairs of global point numbers). All null, and no
// lines, while no landmark data are held.
extern int* goestoland;
extern int* landstartpoint;
extern int* gnumrecs;
extern land_point_rec* landlist;
extern int32_t (*connectlist)[2];
extern int numuserconnexs;
// Cells per axis of the first grid of the point optimization (default 6).
extern int landcells;
}  // namespace zem
