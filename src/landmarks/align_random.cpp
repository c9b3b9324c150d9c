// Random moves of landmark configurations: cycles of small random turns about each taxon's
// centre and small shifts, drawn from the standard generator in a fixed order so that a seed
// repeats them.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cstdlib>

namespace zem {

void lmalign_random(int conf, int cycles, int own_table, double xstep, double ystep, double anglestep) {
    lmalign_conf = gcurconf = conf;
    char* mark = nullptr;
    if (own_table) {
        mark = ram_low_mark();
        lmalign_node_table(conf, nodz, false);
        centerpts = ram_low_array<double[3]>(static_cast<uint64_t>(nodz));
        lmalign_centroids(nt, gnumrecs[conf]);
    }
    bool two = landims[conf] == 2;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        report_progress(workdone++, worktodo, "Aligning");
        for (int t = 0; t < nt; ++t) {
            if (!tot_land_matrix[t]) continue;
            if (two) {
                int r1 = std::rand() % 100, r2 = std::rand();
                double angle = r1 * anglestep / 10000;
                if (r2 % 2 != 1) angle = -angle;
                lmalign_rotate_conf(0, 0, angle, t, conf);
                int r3 = std::rand() % 3, r4 = std::rand();
                double dx = r3 * xstep / 20;
                if (r4 % 2 != 1) dx = -dx;
                int r5 = std::rand() % 3, r6 = std::rand();
                double dy = r5 * ystep / 20;
                if (r6 % 2 != 1) dy = -dy;
                // The centres stay where they were: every turn is about the first centre.
                lmalign_rotate_conf(dx, dy, 0, t, conf);
                continue;
            }
            void (*const turn[3])(int, int) = {lmalign_rotate_x, lmalign_rotate_y, lmalign_rotate_z};
            for (auto* rotate : turn) {
                int k = std::rand() % 20;
                if (std::rand() % 2) k = -k;
                if (k) rotate(k, t);
            }
            double dx = (std::rand() % 50) / 10000.0;
            double dy = (std::rand() % 50) / 10000.0;
            double dz = (std::rand() % 50) / 10000.0;
            lmalign_shift_conf(dx, dy, dz, t);
        }
    }
    if (own_table) {
        lmalign_write_back(conf);
        ram_release_low(mark);
        tot_land_matrix = nullptr;
        centerpts = nullptr;
    }
}

}  // namespace zem
