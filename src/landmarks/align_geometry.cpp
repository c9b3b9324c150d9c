// The geometry shared by the alignment methods: the node table of working copies and their
// centres, the halving-angle tables and rotation matrices, rotations, translations, the two
// distances between configurations, the median, and landmark lengths at a node and on a tree.
#include "landmarks/align.h"
#include "data/data.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

// Holds the working copies of one configuration, one point array per taxon or tree node, and the
// operations that move and measure them. lmalign_node_table fills tot_land_matrix from
// land_matrix, rotations and shifts change the copies in place, distances and lengths judge the
// result, and lmalign_write_back stores the taxa's copies. The functions share centerpts,
// lmalign_points and the rotation matrices, so the table must be built before anything is moved,
// and lm_init_rotation_mats must have run before a matrix rotation. Entries without a point array
// are null, and the movements and distances pass over them.
double cosenos[LM_ANGLE_STEPS], senos[LM_ANGLE_STEPS];
double cosenos_neg[LM_ANGLE_STEPS], senos_neg[LM_ANGLE_STEPS];
double ma_rotaX[9], ma_rotaY[9], ma_rotaZ[9];
// Owned by the method that sets it; it needs an entry for each node that is centred, turned or
// shifted while it is not null.
double (*centerpts)[3] = nullptr;
int lmalign_points = 0;
int lmalign_resize = 0, lmalign_conf = 0, global_conf = 0, skip_angling = 0, warnd_4_missing = 0;
int gcurconf = 0;

// Entry 1 is 0.25 radians and each later one half of that before it: 0.125, 0.0625, down to about
// 0.00000095 at entry 19. The negative tables hold the same cosines and the opposite sines, so
// that a search can try both directions without computing any trigonometry.
void lm_init_trig_tables() {
    cosenos[0] = senos[0] = cosenos_neg[0] = senos_neg[0] = 0;
    double a = 0.25;
    for (int k = 1; k < LM_ANGLE_STEPS; ++k, a /= 2) {
        cosenos[k] = cosenos_neg[k] = std::cos(a);
        senos[k] = std::sin(a);
        senos_neg[k] = -senos[k];
    }
}

// Sets the entries that stay fixed, namely the 1 on each matrix's own axis and the zeros beside
// it. Each rotation later fills in just its four cosine and sine entries; without the 1, a turn
// about X would flatten every x onto the centre.
void lm_init_rotation_mats() {
    lm_init_trig_tables();
    std::memset(ma_rotaX, 0, sizeof ma_rotaX);
    std::memset(ma_rotaY, 0, sizeof ma_rotaY);
    std::memset(ma_rotaZ, 0, sizeof ma_rotaZ);
    ma_rotaX[0] = 1;
    ma_rotaY[4] = 1;
    ma_rotaZ[8] = 1;
}

// Without user weights each point counts 1, and a negative entry stands for one not set and also
// gives 1. A weight of 0 is kept and takes the point out of the sums.
double lmalign_weight(int conf, int i) {
    double w = landuserwts ? landuserwts[landstartpoint[conf] + i] : 1.0;
    return w < 0 ? 1.0 : w;
}

// Looks at the first coordinate alone. The movements rely on it to leave missing points untouched,
// since turning or shifting one could change its mark into an ordinary value.
static inline bool lmalign_present(const double* p) { return p[0] >= LM_MISSING_BELOW; }

void lmalign_node_table(int conf, int entries, bool inner) {
    int n = gnumrecs[conf];
    lmalign_points = n;
    // The pointers start as null, so the entries skipped below are already marked as having no
    // points.
    tot_land_matrix = ram_low_array_zero<double(*)[3]>(static_cast<uint64_t>(entries));
    for (int e = 0; e < entries; ++e) {
        const double(*src)[3] = e < nt ? land_matrix[e][conf].points : nullptr;
        // Skips taxa without data, and inner nodes when they are not wanted: with 10 taxa, 19
        // entries and inner false, entries 10 to 18 stay null.
        if ((e < nt && !src) || (e >= nt && !inner)) continue;
        auto* dst = ram_low_array<double[3]>(static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i)
            for (int d = 0; d < 3; ++d) dst[i][d] = src ? src[i][d] : LM_MISSING;
        tot_land_matrix[e] = dst;
    }
}

// Must be given the conf the table was built for, because the number of points copied comes from
// gnumrecs[conf]. Taxa that lack either array are left as they are.
void lmalign_write_back(int conf) {
    int n = gnumrecs[conf];
    for (int t = 0; t < nt; ++t)
        if (tot_land_matrix[t] && land_matrix[t][conf].points)
            std::memcpy(land_matrix[t][conf].points, tot_land_matrix[t], sizeof(double[3]) * n);
}

// Applies the matrix m to every present point of the node, about its centre.
static void lmalign_apply_matrix(const double* m, int node) {
    double(*p)[3] = tot_land_matrix[node];
    if (!p) return;
    double cx = 0, cy = 0, cz = 0;
    if (centerpts) cx = centerpts[node][0], cy = centerpts[node][1], cz = centerpts[node][2];
    for (int i = 0; i < lmalign_points; ++i) {
        if (!lmalign_present(p[i])) continue;
        // The offsets are taken before any coordinate is written, because all three rows of the
        // product need the old x, y and z.
        double x = p[i][0] - cx, y = p[i][1] - cy, z = p[i][2] - cz;
        p[i][0] = m[0] * x + m[1] * y + m[2] * z + cx;
        p[i][1] = m[3] * x + m[4] * y + m[5] * z + cy;
        p[i][2] = m[6] * x + m[7] * y + m[8] * z + cz;
    }
}

// For a cosine c and sine s, this takes the offset (0, 1, 0) to (0, c, -s).
static void lmalign_set_x(double c, double s) {
    ma_rotaX[4] = c, ma_rotaX[5] = s, ma_rotaX[7] = -s, ma_rotaX[8] = c;
}
static void lmalign_set_y(double c, double s) {
    ma_rotaY[0] = c, ma_rotaY[2] = s, ma_rotaY[6] = -s, ma_rotaY[8] = c;
}
// Turns counterclockwise in the plane: the offset (1, 0) goes to (c, s), the same sense as in
// lmalign_rotate_conf.
static void lmalign_set_z(double c, double s) {
    ma_rotaZ[0] = c, ma_rotaZ[1] = -s, ma_rotaZ[3] = s, ma_rotaZ[4] = c;
}

// The cosine and sine of the step of signed table index k.
static void lmalign_step(int k, double& c, double& s) {
    // The sign of k selects the direction and its size the step: -3 gives a turn of -0.0625
    // radians. Valid values are 1 to 19 and their negatives; entry 0 holds zeros for both cosine
    // and sine, which would collapse the points onto the centre.
    if (k > 0)
        c = cosenos[k], s = senos[k];
    else
        c = cosenos_neg[-k], s = senos_neg[-k];
}

void lmalign_rotate_x(int k, int node) {
    if (!tot_land_matrix[node]) return;
    double c, s;
    lmalign_step(k, c, s);
    lmalign_set_x(c, s);
    lmalign_apply_matrix(ma_rotaX, node);
}
void lmalign_rotate_y(int k, int node) {
    if (!tot_land_matrix[node]) return;
    double c, s;
    lmalign_step(k, c, s);
    lmalign_set_y(c, s);
    lmalign_apply_matrix(ma_rotaY, node);
}
void lmalign_rotate_z(int k, int node) {
    if (!tot_land_matrix[node]) return;
    double c, s;
    lmalign_step(k, c, s);
    lmalign_set_z(c, s);
    lmalign_apply_matrix(ma_rotaZ, node);
}
void lmalign_rotx_angle(double a, int node) {
    if (!tot_land_matrix[node]) return;
    lmalign_set_x(std::cos(a), std::sin(a));
    lmalign_apply_matrix(ma_rotaX, node);
}
void lmalign_roty_angle(double a, int node) {
    if (!tot_land_matrix[node]) return;
    lmalign_set_y(std::cos(a), std::sin(a));
    lmalign_apply_matrix(ma_rotaY, node);
}
// Like the other rotations it skips only the missing points: a configuration whose first
// landmark is missing is still turned.
void lmalign_rotz_angle(double a, int node) {
    if (!tot_land_matrix[node]) return;
    lmalign_set_z(std::cos(a), std::sin(a));
    lmalign_apply_matrix(ma_rotaZ, node);
}

// Turns in the x-y plane by an angle in radians, then shifts. Unlike lmalign_shift_conf it leaves
// centerpts as it was, so after a shift the centre must be computed again before a later turn
// about it.
void lmalign_rotate_conf(double dx, double dy, double angle, int node, int conf) {
    double(*p)[3] = tot_land_matrix[node];
    if (!p) return;
    int n = gnumrecs[conf];
    // A zero angle leaves the coordinates exactly as they are, whereas subtracting and adding the
    // centre again could round them.
    if (angle != 0) {
        double cx = centerpts ? centerpts[node][0] : 0, cy = centerpts ? centerpts[node][1] : 0;
        double c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < n; ++i) {
            if (!lmalign_present(p[i])) continue;
            double x = p[i][0] - cx, y = p[i][1] - cy;
            p[i][0] = c * x - s * y + cx;
            p[i][1] = s * x + c * y + cy;
        }
    }
    if (dx != 0)
        for (int i = 0; i < n; ++i)
            if (lmalign_present(p[i])) p[i][0] += dx;
    if (dy != 0)
        for (int i = 0; i < n; ++i)
            if (lmalign_present(p[i])) p[i][1] += dy;
}

// Needs centerpts to be allocated. The sum is divided by the number of present points, so x values
// 1, missing and 4 give 2.5; with no present point the centre is the origin. A node without points
// keeps its old entry.
void lmalign_conf_center(int node, int npoints) {
    double(*p)[3] = tot_land_matrix[node];
    if (!p) return;
    double s[3] = {0, 0, 0};
    int k = 0;
    for (int i = 0; i < npoints; ++i)
        if (lmalign_present(p[i])) {
            for (int d = 0; d < 3; ++d) s[d] += p[i][d];
            ++k;
        }
    for (int d = 0; d < 3; ++d) centerpts[node][d] = k ? s[d] / k : 0;
}

void lmalign_centroids(int count, int npoints) {
    for (int e = 0; e < count; ++e) lmalign_conf_center(e, npoints);
}

void lmalign_shift_conf(double dx, double dy, double dz, int node) {
    double(*p)[3] = tot_land_matrix[node];
    if (!p) return;
    double v[3] = {dx, dy, dz};
    for (int d = 0; d < 3; ++d) {
        if (v[d] == 0) continue;
        // Moving the centre by the same amount keeps it the mean of the points without summing
        // them again.
        if (centerpts) centerpts[node][d] += v[d];
        for (int i = 0; i < lmalign_points; ++i)
            if (lmalign_present(p[i])) p[i][d] += v[d];
    }
}

// A mean distance with weights taken from global_conf, which must be set beforehand. The weight is
// inside the root: weight 4 and distance 3 add 6, where lmalign_conf_dist adds 12. Points missing
// on either side add nothing but still count in n. A result of 0 can also mean that a node has no
// points.
double lmalign_pair_dist(int a, int b, int n) {
    const double(*p)[3] = tot_land_matrix[a];
    const double(*q)[3] = tot_land_matrix[b];
    if (!p || !q || n <= 0) return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (!lmalign_present(p[i]) || !lmalign_present(q[i])) continue;
        double dx = p[i][0] - q[i][0], dy = p[i][1] - q[i][1], dz = p[i][2] - q[i][2];
        sum += std::sqrt(lmalign_weight(global_conf, i) * (dx * dx + dy * dy + dz * dz));
    }
    return sum / n;
}

// A weighted sum, not a mean, so it grows with the number of points; z enters just for 3-D
// configurations.
double lmalign_conf_dist(int a, int b, int n, int conf) {
    const double(*p)[3] = tot_land_matrix[a];
    const double(*q)[3] = tot_land_matrix[b];
    if (!p || !q) return 0;
    bool three = landims[conf] == 3;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (!lmalign_present(p[i]) || !lmalign_present(q[i])) continue;
        double dx = p[i][0] - q[i][0], dy = p[i][1] - q[i][1], dz = three ? p[i][2] - q[i][2] : 0;
        sum += lmalign_weight(conf, i) * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum;
}

double lm_median(double* v, int n) {
    if (n <= 0) return 0;
    std::sort(v, v + n);
    int h = n / 2;
    // With 5 values the middle one is v[2]; with 4 it is the mean of v[1] and v[2].
    return n % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The Fermat point f of point i of nodes a, b and c, and the three corners (z 0 in 2-D).
static void lmalign_fermat_of(int a, int b, int c, int conf, int i, double* f, lm_point3* corner) {
    bool two = landims[conf] == 2;
    // All three nodes must have point arrays with point i present, since neither is tested here
    // and a missing mark would be used as a coordinate.
    const double* p[3] = {tot_land_matrix[a][i], tot_land_matrix[b][i], tot_land_matrix[c][i]};
    for (int k = 0; k < 3; ++k) corner[k] = lm_point3{p[k][0], p[k][1], two ? 0 : p[k][2]};
    // The mean of the corners is placed in f before the Fermat routine receives it.
    f[0] = (corner[0].x + corner[1].x + corner[2].x) / 3;
    f[1] = (corner[0].y + corner[1].y + corner[2].y) / 3;
    f[2] = (corner[0].z + corner[1].z + corner[2].z) / 3;
    (two ? fermat_point_2d : fermat_point_3d)(f, corner[0], corner[1], corner[2]);
    if (two) f[2] = 0;
}

// Measures from the best position for each point, not from the copy held by the node itself. With
// corners at x 0, 1 and 2 on a line, the Fermat point is the middle one and the distances add up
// to 2; a weight of 3 makes that 6.
double lmalign_node_length(int a, int b, int c, int conf) {
    double len = 0;
    for (int i = 0; i < gnumrecs[conf]; ++i) {
        double f[3];
        lm_point3 k[3];
        lmalign_fermat_of(a, b, c, conf, i, f, k);
        double d = 0;
        for (const lm_point3& q : k) d += lm_distance_3d(f[0], f[1], f[2], q.x, q.y, q.z);
        len += lmalign_weight(conf, i) * d;
    }
    return len;
}

// Node n needs its own point array, so the table must have been built with inner entries. The
// corners are copied before the result is written.
void lmalign_node_fermat(int a, int b, int c, int n, int conf) {
    double(*p)[3] = tot_land_matrix[n];
    for (int i = 0; i < gnumrecs[conf]; ++i) {
        lm_point3 k[3];
        lmalign_fermat_of(a, b, c, conf, i, p[i], k);
    }
}

double (*lmalign_node_pos)[3] = nullptr;

// The configuration is taken from lmalign_conf, which must be set first. The landmark optimizer's
// globals are borrowed for the evaluation and put back afterwards, so a caller's own landlist and
// totpoints survive.
double lmalign_tree_length(int t) {
    // The scratch slot after the last stored tree serves the tree method's pruned copy; the
    // tree method has checked the taxa against the tree itself.
    int32_t* tree = t == trees_in_mem ? mem_tree[t] : get_tree(t);
    postorder_nodes(nodlist, tree);
    lm_require_basal_dichotomy();
    land_point_rec* keep_list = landlist;
    int keep_points = totpoints;
    char* mark = ram_low_mark();
    unsigned char keep = dovodu;
    dovodu = 0;
    // Sets up landlist and totpoints for this one configuration; the loop below depends on these
    // values, not on those saved above.
    lm_setup_tree_grids(lmalign_conf);
    int ch = lm_char_of_conf(lmalign_conf);
    double sum = 0;
    for (int p = 0; p < totpoints; ++p) {
        land_point_rec& r = landlist[p];
        if (ch >= 0) r.charnum = ch;
        // As the landmark scores: each point from the same seed while threads are configured.
        if (threads_to_use) lm_seed_random(-1);
        // A point without positions adds no length, and its places in lmalign_node_pos are filled
        // with the missing mark.
        if (r.pos) sum += lm_optimize_point(tree, &r);
        if (!lmalign_node_pos) continue;
        // Copied before the arena is released below, after which the positions may no longer be
        // read. With 5 points, point 3 of node 2 goes to index 13.
        for (int n = 0; n < nodz; ++n)
            for (int d = 0; d < 3; ++d)
                lmalign_node_pos[static_cast<size_t>(n) * totpoints + p][d] = r.pos ? r.pos[n][d] : LM_MISSING;
    }
    dovodu = keep;
    ram_release_low(mark);
    landlist = keep_list;
    totpoints = keep_points;
    return sum;
}

// Walks the subtree breadth first, using htulist as the queue and so overwriting its contents. If
// node 10 has children 3 and 11, and 11 has children 0 and 1, out receives 3, 0, 1 and the result
// is 3. A terminal gives just itself. The array out needs room for every terminal below the node.
int lmalign_terminal_descendants(int node, int* out) {
    int head = 0, tail = 0, found = 0;
    htulist[tail++] = node;
    while (head < tail) {
        int n = htulist[head++];
        if (n < nt) {
            out[found++] = n;
            continue;
        }
        // lef gives the first child and sis the next sibling; a negative value ends the chain.
        for (int c = lef[n]; c >= 0; c = sis[c]) htulist[tail++] = c;
    }
    return found;
}

}  // namespace zem
