// The landmark section of the job data: packed on the master and read back on a slave it gives
// the same tables, settings and coordinates; a section whose counts disagree with its tables
// is refused as damaged; a data set without landmarks sends a single 0.
#include "landmarks/landmarks.h"
#include "parallel/msg.h"
#include "interp/startup.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace zem {
namespace {

const char* const lm_transfer_data =
    "xread 3 5\n&[landmark 2D]\nA 0,0 1,0 2,0.5 | 5,5\nB 0,1 1,1.5 ? | ?\nC 1,0 -2,1 3,0 | 5,6\n"
    "D 1,1 2,2 3,3\nE 2,0 3,1 2,2 | 4,4\n&[landmark 3D]\nA 1,2,3\nB 2,3,4\nC 0,0,1\nD 1,1,1\n"
    "E 3,3,3\n;\n"
    "lmark wts =0.5 0/1;\nlmark factors =2 2;\nlmark usmin =3 1;\nlmark ambig Yx 0 / z 2;\n"
    "lmark cells 9 nest 2 0.5 errmargin 2-5>1.5/20-50;\nlmark maxprec 0.01;\n";

// Everything the section carries, copied out of the globals.
struct lm_transfer_snapshot {
    int confs, points, rescale, shrink, cells, div, skip, iterate, maxit, sank, shake, lowmem;
    int depth, iters, sample, stages;
    double cut, window, shif, margin;
    std::vector<double> wts, mins, factors, stage_margins, coords;
    std::vector<int> ambig, start, goes, recs, cum, late, counts;
    std::vector<uint8_t> dims;

    static lm_transfer_snapshot take() {
        lm_transfer_snapshot s;
        s.confs = zem::landnc, s.points = zem::totlands, s.rescale = rescale_big, s.shrink = shrink_frame;
        s.cells = landcells, s.div = divcells, s.skip = skip_sankoff_cells;
        s.iterate = iterate_landmarks, s.maxit = maxiters, s.sank = numsankiters;
        s.shake = shake_grid, s.lowmem = use_low_mem_opt, s.depth = max_refermat_depth;
        s.iters = max_refermat_iters, s.sample = sample_configs;
        s.stages = numstages_plandsch_errmarg, s.cut = itercut, s.window = sankiters_window;
        s.shif = min_coord_shif, s.margin = plandsch_errmarg;
        s.wts.assign(landuserwts, landuserwts + zem::totlands);
        s.mins.assign(landusermins, landusermins + zem::totlands);
        s.factors.assign(landuserfactors, landuserfactors + zem::totlands);
        s.stage_margins.assign(stage_plandsch_errmarg, stage_plandsch_errmarg + 5);
        s.late.assign(late_plandsch_errmarg, late_plandsch_errmarg + 5);
        s.dims.assign(landims, landims + nc);
        s.ambig.assign(usambchoice, usambchoice + nc);
        s.start.assign(landstartpoint, landstartpoint + zem::landnc);
        s.goes.assign(goestoland, goestoland + nc + 1);
        s.recs.assign(gnumrecs, gnumrecs + nc);
        s.cum.assign(cumrecs, cumrecs + nc);
        for (int t = 0; t < nt; ++t)
            for (int c = 0; c < zem::landnc; ++c) {
                const land_conf_rec& r = land_matrix[t][c];
                s.counts.push_back(r.count);
                for (int p = 0; p < gnumrecs[c]; ++p)
                    for (int a = 0; a < (r.count ? 3 : 1); ++a) s.coords.push_back(r.points[p][a]);
            }
        return s;
    }
    bool operator==(const lm_transfer_snapshot&) const = default;
};

// Reads the data through a file, as the command line would not keep the commas of the blocks.
std::string lm_read_transfer_data(bool* ok) { return test::run_text_as_file(lm_transfer_data, ok); }

std::vector<char> lm_pack_section() {
    mpi = 1;
    msg_begin(0);
    lm_pack_settings();
    std::vector<char> bytes(mpi_buffer, mpi_buffer + msg_packed_bytes());
    msg_end();
    return bytes;
}

// Puts every global the section carries to other values, as a slave that has not read it.
void lm_scramble_settings() {
    landnc = totlands = 0;
    landuserwts = landusermins = landuserfactors = nullptr;
    landims = nullptr;
    usambchoice = landstartpoint = goestoland = gnumrecs = cumrecs = nullptr;
    land_matrix = nullptr;
    rescale_big = shrink_frame = skip_sankoff_cells = 7;
    landcells = divcells = maxiters = numsankiters = shake_grid = 7;
    iterate_landmarks = use_low_mem_opt = max_refermat_depth = max_refermat_iters = 7;
    sample_configs = numstages_plandsch_errmarg = 1;
    itercut = sankiters_window = min_coord_shif = plandsch_errmarg = 7.5;
    for (int i = 0; i < 5; ++i) late_plandsch_errmarg[i] = 9, stage_plandsch_errmarg[i] = 0.9;
}

TEST(LandmarkTransfer, SectionReadsBackIdentical) {
    bool ok = false;
    std::string out = lm_read_transfer_data(&ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(landnc, 3);
    EXPECT_EQ(landuserwts[1], 0.5);
    EXPECT_EQ(landcells, 9);
    lm_transfer_snapshot before = lm_transfer_snapshot::take();
    EXPECT_EQ(before.ambig[0], 'Y' | 'x' << 8);
    std::vector<char> bytes = lm_pack_section();
    lm_scramble_settings();
    msg_read_from(bytes.data(), bytes.size());
    lm_unpack_settings();
    EXPECT_EQ(msg_bytes_left(), 0);
    msg_done();
    lm_transfer_snapshot after = lm_transfer_snapshot::take();
    EXPECT_TRUE(after == before);
    EXPECT_EQ(after.coords, before.coords);
    EXPECT_EQ(after.wts, before.wts);
    EXPECT_EQ(after.late, before.late);
    // The section that comes back packs to the same bytes again.
    EXPECT_EQ(lm_pack_section(), bytes);
}

// Reads a damaged section back; true when it is refused as damaged.
bool lm_refused(std::vector<char> bad) {
    lm_scramble_settings();
    msg_read_from(bad.data(), bad.size());
    bool completed = true;
    test::capture cap;
    int saved = inbground;
    inbground = 0;
    completed = framed_call([](void*) { lm_unpack_settings(); }, nullptr) != 0;
    inbground = saved;
    msg_done();
    return !completed && cap.text().find("damaged") != std::string::npos;
}

TEST(LandmarkTransfer, CountsThatDisagreeAreRefused) {
    bool ok = false;
    std::string out = lm_read_transfer_data(&ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(totlands, 5);
    std::vector<char> bytes = lm_pack_section();
    auto int_at = [&bytes](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // Three ints and three tables of 5 doubles, then 3 bytes of dimensions, an int and 3 ambiguity
    // codes: the first points of the configurations (0, 3, 4); after them the 4 configuration
    // numbers of the characters, two ints and the 3 counts, then the same first points again.
    const size_t starts = 12 + 3 * 5 * 8 + 3 + 4 + 3 * 4, cum = starts + 12 + 16 + 8 + 12;
    ASSERT_EQ(int_at(starts + 4), 3);
    ASSERT_EQ(int_at(starts + 8), 4);
    ASSERT_EQ(int_at(cum + 4), 3);
    ASSERT_EQ(int_at(cum + 8), 4);
    struct change {
        const char* what;
        size_t at;  // the int changed
        int32_t value;
    } cases[] = {
        // The last taxon's 3-D configuration: its count (1 point) and x, y, z end the section.
        {"a count of points", bytes.size() - 28, 2},
        {"a configuration's first point", starts + 8, 1000},
        {"a configuration's first point, backwards", starts + 4, 1},
        {"the first point by the running count", cum + 8, 1000},
    };
    for (const change& c : cases) {
        std::vector<char> bad = bytes;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_TRUE(lm_refused(bad)) << c.what;
    }
}

TEST(LandmarkTransfer, NoLandmarksSendOneZero) {
    bool ok = false;
    test::run_commands("xread 2 4\nA 01\nB 10\nC 11\nD 00\n;\n", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(landnc, 0);
    std::vector<char> bytes = lm_pack_section();
    ASSERT_EQ(bytes.size(), 4u);
    int32_t v;
    std::memcpy(&v, bytes.data(), 4);
    EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace zem
