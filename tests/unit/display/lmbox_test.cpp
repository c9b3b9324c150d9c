// The landmark box diagrams, drawn from configurations placed straight into the landmark
// tables on the tree ((Alpha Beta)(Gamma Delta)), with the positions of the internal nodes
// given as an optimization would leave them. Plan: golden SVG
// bytes, each file well-formed by xmllint, for a 2-D character with the default settings (the
// default page; a terminal's missing point taken from its ancestor), with every mark, black
// and white, a bigger frame, a small box and a node list by name; a 3-D character in one view
// and in four; a range of 0 (2-D and 3-D, the grid included); one grid cell; no observed point
// at all. Then the option reader: view ranges and counts kept between calls, and its refusals,
// which leave no file; no views at all; and the command itself.
#include "display/display.h"
#include "display/lmbox.h"
#include "display/svg_output.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "trees/tread.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

constexpr double MISSING = -1000001.0;

std::string lmbox_golden_dir() { return test::repo_dir() + "/tests/unit/display/lmbox/"; }

std::string lmbox_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// One configuration: per point, per node (terminals 0-3, root 4, internal nodes 5 and 6), x y z.
struct lmbox_config {
    int character;
    int dims;
    std::vector<std::vector<std::array<double, 3>>> points;
};

// Alpha, Beta, Gamma, Delta, then the root and the nodes (Alpha Beta) and (Gamma Delta).
const lmbox_config LMBOX_CONFIGS[] = {
    // 2-D, three points; Beta has no third point. Limits 0..12 on both axes.
    {1,
     2,
     {{{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0.5, 0}, {0.5, 1, 0}},
      {{10, 0, 0}, {12, 1, 0}, {8, 0, 0}, {11, 2, 0}, {10, 1, 0}, {11, 0.5, 0}, {9.5, 1, 0}},
      {{10, 10, 0},
       {MISSING, MISSING, MISSING},
       {9, 12, 0},
       {10, 8, 0},
       {10, 10, 0},
       {10, 10, 0},
       {9.5, 10, 0}}}},
    // 3-D, three points; Gamma has no first point. Limits x 0..12, y 0..12, z 0..10.
    {2,
     3,
     {{{0, 0, 0},
       {2, 1, 1},
       {MISSING, MISSING, MISSING},
       {1, 0, 0},
       {1, 0.5, 0.5},
       {1, 0.5, 0.5},
       {1, 0, 0}},
      {{10, 0, 5}, {12, 1, 3}, {8, 0, 2}, {11, 2, 6}, {10, 1, 4}, {11, 0.5, 4}, {9.5, 1, 4}},
      {{10, 10, 10},
       {9, 9, 9},
       {9, 12, 4},
       {10, 8, 8},
       {9.5, 10, 8},
       {9.5, 9.5, 9.5},
       {9.5, 10, 6}}}},
    // 2-D, every x the same: a range of 0.
    {3,
     2,
     {{{5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {5, 3, 0}, {5, 1.5, 0}, {5, 0.5, 0}, {5, 2.5, 0}},
      {{5, 4, 0}, {5, 4, 0}, {5, 4, 0}, {5, 4, 0}, {5, 4, 0}, {5, 4, 0}, {5, 4, 0}}}},
    // 3-D, flat in x and z: two ranges of 0.
    {4,
     3,
     {{{3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 1.5, 0}, {3, 0.5, 0}, {3, 2.5, 0}},
      {{3, 4, 0}, {3, 5, 0}, {3, 6, 0}, {3, 7, 0}, {3, 5.5, 0}, {3, 4.5, 0}, {3, 6.5, 0}}}},
    // 2-D, observed in no terminal.
    {5,
     2,
     {{{MISSING, MISSING, 0},
       {MISSING, MISSING, 0},
       {MISSING, MISSING, 0},
       {MISSING, MISSING, 0},
       {0, 0, 0},
       {1, 1, 0},
       {2, 2, 0}}}},
};

class LmboxDrawing : public ::testing::Test {
protected:
    static inline int32_t* tree = nullptr;
    static inline int character = 0;
    std::string dir;
    std::vector<int> confs_of, starts, counts;
    std::vector<land_point_rec> records;
    std::vector<std::array<double, 3>> positions;
    std::vector<std::array<int32_t, 2>> lines;

    void SetUp() override {
        test::read_matrix("'lmbox' 6 4 Alpha 000000 Beta 010101 Gamma 101010 Delta 111111;");
        bool done = false;
        test::run_handler(cmd_tread, "((Alpha Beta)(Gamma Delta));", &done);
        ASSERT_TRUE(done);
        tree = get_tree(0);
        ASSERT_EQ(tree[0], 5);  // the numbering the configurations above assume
        ASSERT_EQ(tree[2], 6);
        size_t total = 0;
        for (const auto& c : LMBOX_CONFIGS) total += c.points.size();
        positions.resize(total * static_cast<size_t>(nodz));
        confs_of.assign(static_cast<size_t>(nc) + 1, -1);
        size_t point = 0;
        for (const auto& c : LMBOX_CONFIGS) {
            charcodes[c.character].type = 16;
            confs_of[c.character] = static_cast<int>(starts.size());
            starts.push_back(static_cast<int>(point));
            counts.push_back(static_cast<int>(c.points.size()));
            for (const auto& p : c.points) {
                double(*pos)[3] = reinterpret_cast<double(*)[3]>(&positions[point * nodz]);
                for (int n = 0; n < nodz; ++n)
                    for (int k = 0; k < 3; ++k) pos[n][k] = p[n][k];
                land_point_rec rec{};
                rec.dims = c.dims;
                rec.pos = pos;
                records.push_back(rec);
                ++point;
            }
        }
        // A line inside the first configuration, one inside the second, one across both.
        lines = {{0, 2}, {3, 5}, {0, 4}};
        goestoland = confs_of.data();
        landstartpoint = starts.data();
        gnumrecs = counts.data();
        landlist = records.data();
        connectlist = reinterpret_cast<int32_t(*)[2]>(lines.data());
        numuserconnexs = static_cast<int>(lines.size());
        landcells = 6;
        // The settings as a run starts with them.
        show_connectors = display_the_frame = show_apolines = showlines = 1;
        display_the_grid = show_numbers = show_user_connectors = show_descendant_states =
            show_ances_config = 0;
        black_and_white = 0;
        lmbox_tilt_first = lmbox_tilt_last = 60;
        lmbox_rot_first = lmbox_rot_last = 30;
        lmbox_tilt_count = lmbox_rot_count = 1;
        // The working form that the optimization of the tree leaves.
        postorder_nodes(nodlist, tree);
        char path[] = "/tmp/lmbox_test_XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        dir = path;
    }
    void TearDown() override {
        lm_free_data();
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        if (datonlytag) wipe_data();
    }

    static void draw() {
        lmbox_call call;
        lmbox_read_options(tree, call);
        lmbox_write(tree, character, call);
    }

    // Draws character c with the options into NAME.svg; returns what was printed.
    std::string run(const std::string& name, int c, const char* options, bool* done) {
        std::snprintf(SVG_filename, sizeof SVG_filename, "%s/%s.svg", dir.c_str(), name.c_str());
        character = c;
        return test::run_handler(draw, options, done);
    }

    // The file against its golden copy (ZEM_UPDATE_GOLDEN=1 writes the copy instead), and
    // well-formed.
    void expect_golden(const std::string& name) {
        std::string made = dir + "/" + name + ".svg", golden = lmbox_golden_dir() + name + ".svg";
        std::string text = lmbox_file_text(made);
        if (std::getenv("ZEM_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
        EXPECT_EQ(text, lmbox_file_text(golden)) << name;
        if (std::system("command -v xmllint >/dev/null") == 0) {
            std::string check = "xmllint --noout " + made;
            EXPECT_EQ(std::system(check.c_str()), 0) << name;
        }
    }
};

TEST_F(LmboxDrawing, DefaultPage) {
    bool done = false;
    std::string out = run("default_2d", 1, ";", &done);
    ASSERT_TRUE(done) << out;
    EXPECT_EQ(out, "Saved landmark boxes to " + dir + "/default_2d.svg\n");
    expect_golden("default_2d");
    std::string text = lmbox_file_text(dir + "/default_2d.svg");
    // Seven boxes of 120, rows 150 apart, right of a column of names as wide as the longest
    // ("HTU 6 ", 42 pixels, between margins of 10): the first label beside its box's middle,
    // the box from x 72 to 192 and y 20 to 140; no row is left empty below the last.
    EXPECT_NE(text.find("<svg width=\"202\" height=\"1060\""), std::string::npos);
    EXPECT_NE(text.find("<text x=\"10\" y=\"84\" stroke-width=\"1\" font-family=\"Verdana\" "
                        "font-size=\"12\">Alpha </text>\n<line x1=\"72\" y1=\"20\" x2=\"192\" "
                        "y2=\"20\" "),
              std::string::npos);
    EXPECT_NE(text.find("y=\"234\" stroke-width=\"1\" font-family=\"Verdana\" "
                        "font-size=\"12\">Beta </text>"),
              std::string::npos);
    // The outermost points stand 6 pixels inside the frame: Alpha's first at (78, 134).
    EXPECT_NE(text.find("<circle cx=\"78\" cy=\"134\" r=\"2\""), std::string::npos);
    EXPECT_NE(text.find(">HTU 6 </text>"), std::string::npos);
}

// Golden drawings: name, character, options. The settings carry over from one call to the
// next, as in a run.
TEST_F(LmboxDrawing, GoldenDrawings) {
    struct {
        const char* name;
        int character;
        const char* options;
    } cases[] = {
        {"default_3d", 2, "= Gamma 6;"},
        {"views_3d", 2, "lines +gnsad tilt 0-90/4 size 60 = 2 6;"},
        {"marks_2d", 1, "lines +adgns -l nobw bigfr si 60 = Alpha 5;"},
        {"bw_2d", 1, "lin +o-p+g bw size 0 = 0 4;"},
        {"flat_2d", 3, "lines +gn -s col = 0 5;"},
        {"flat_3d", 4, "tilt 20 rot 10/1 size 40 = 0 5;"},
        {"unobserved_2d", 5, "= Alpha 4;"},
    };
    for (const auto& c : cases) {
        bool done = false;
        std::string out = run(c.name, c.character, c.options, &done);
        EXPECT_TRUE(done) << c.name << out;
        expect_golden(c.name);
        if (std::string(c.name) == "views_3d") {
            // Views (0, 30), (30, 31), (60, 32), (90, 33): the rotation count follows the
            // tilt's, and the last view stays in force.
            EXPECT_EQ(lmbox_rot_count, 4);
            EXPECT_EQ(tilt, 90);
            EXPECT_EQ(rot, 33);
        }
    }
    // With no observed point the limits stay where they started.
    EXPECT_EQ(gloxmin, 100000000.0);
    EXPECT_EQ(gloxmax, -100000000.0);
}

// One grid cell: no inner grid lines, only the lines along the bottom and left edges.
TEST_F(LmboxDrawing, OneGridCell) {
    landcells = 1;
    for (auto [name, c] : {std::pair{"onecell_2d", 1}, std::pair{"onecell_3d", 2}}) {
        bool done = false;
        std::string out = run(name, c, "lines +g -cplo size 30 = 5;", &done);
        EXPECT_TRUE(done) << name << out;
        expect_golden(name);
    }
    auto grid_lines = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = 0;
             (at = text.find("stroke-width=\"1\" stroke=\"rgb(0,0,0)\"", at)) != std::string::npos;
             ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(grid_lines(lmbox_file_text(dir + "/onecell_2d.svg")), 2u);  // bottom, left
    EXPECT_EQ(grid_lines(lmbox_file_text(dir + "/onecell_3d.svg")), 4u);  // the floor's edges
}

// The option reader: what it leaves in the settings and the node choice. Views are read as
// F-L/N with F and L cut into 0..90, a missing F taken as 0, a missing L as F, and the count
// kept when not given; a "=" ends a group of "lines" letters.
TEST_F(LmboxDrawing, Options) {
    struct {
        const char* options;
        int tilt[3], rot[3];
        int chosen, box_size, bigframe, black_and_white;
    } cases[] = {
        {";", {60, 60, 1}, {30, 30, 1}, 7, 0, 0, 0},
        {"tilt 0-90/4;", {0, 90, 4}, {30, 30, 1}, 7, 0, 0, 0},
        {"ti 95 r 7-3 bw;", {90, 90, 1}, {7, 3, 1}, 7, 0, 0, 1},
        {"tilt -5 noc big;", {0, 5, 1}, {30, 30, 1}, 7, 0, 1, 1},
        {"tilt 10/0 rot /0 n = Gamma;", {10, 10, 0}, {0, 0, 0}, 1, 0, 0, 0},
        {"rot 5-200/3 size 7 = 4 6 Alpha;", {60, 60, 1}, {5, 90, 3}, 3, 7, 0, 0},
        {"lines +n= 3;", {60, 60, 1}, {30, 30, 1}, 1, 0, 0, 0},
        {"c 5 = 0;", {60, 60, 1}, {30, 30, 1}, 7, 0, 0, 0},  // options end at "5"
    };
    for (const auto& c : cases) {
        lmbox_tilt_first = lmbox_tilt_last = 60;
        lmbox_rot_first = lmbox_rot_last = 30;
        lmbox_tilt_count = lmbox_rot_count = 1;
        black_and_white = 0;
        static lmbox_call call;
        call = lmbox_call{};
        bool done = false;
        std::string out =
            test::run_handler([] { lmbox_read_options(tree, call); }, c.options, &done);
        EXPECT_TRUE(done) << c.options << out;
        EXPECT_EQ(lmbox_tilt_first, c.tilt[0]) << c.options;
        EXPECT_EQ(lmbox_tilt_last, c.tilt[1]) << c.options;
        EXPECT_EQ(lmbox_tilt_count, c.tilt[2]) << c.options;
        EXPECT_EQ(lmbox_rot_first, c.rot[0]) << c.options;
        EXPECT_EQ(lmbox_rot_last, c.rot[1]) << c.options;
        EXPECT_EQ(lmbox_rot_count, c.rot[2]) << c.options;
        EXPECT_EQ(call.chosen_count, c.chosen) << c.options;
        EXPECT_EQ(call.box_size, c.box_size) << c.options;
        EXPECT_EQ(bigframe, c.bigframe) << c.options;
        EXPECT_EQ(black_and_white, c.black_and_white) << c.options;
    }
    EXPECT_EQ(show_numbers, 1);
}

}  // namespace

namespace {

// Refusals of the options and of the node list come before the file is opened: none leaves a
// file behind, and an unwritable file is refused by name.
TEST_F(LmboxDrawing, Refusals) {
    struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"lines +g xyz;", "Unrecognized option: xyz"},
        {"sizes 5;", "Unrecognized option: sizes"},
        {"size;", "Box size must be > 0 "},
        {"size -3;", "Box size must be > 0 "},
        {"= 9;", "node"},
        {"= Omega;", "Omega"},
    };
    test::screen_muted quiet;
    for (const auto& c : cases) {
        bool done = true;
        std::string out = run("refused", 1, c.options, &done);
        EXPECT_FALSE(done) << c.options;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.options << out;
        EXPECT_FALSE(std::ifstream(dir + "/refused.svg").good()) << c.options;
    }
    bool done = true;
    std::string out = run("no/such/dir", 1, ";", &done);
    EXPECT_FALSE(done);
    EXPECT_NE(out.find("Cannot open file " + dir + "/no/such/dir.svg"), std::string::npos) << out;
}

// Counts of 0 for both views draw no box, the labels still written; a 2-D character still sets
// the view it was given.
TEST_F(LmboxDrawing, NoViewsAndTwoDimensionalViews) {
    bool done = false;
    run("noviews", 1, "tilt /0 rot /0 = 0;", &done);
    EXPECT_TRUE(done);
    std::string text = lmbox_file_text(dir + "/noviews.svg");
    EXPECT_NE(text.find("font-size=\"12\">Alpha </text>\n</g>\n</svg>\n"), std::string::npos)
        << text;
    run("twod", 1, "tilt 10/1 rot 20 = 0;", &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(tilt, 10);
    EXPECT_EQ(rot, 20);
}

}  // namespace

namespace {

// The command itself: a character without a configuration is no landmark character (refused
// after the checks before it, leaving no file); with one, the character is optimized and the
// boxes are saved.
TEST_F(LmboxDrawing, CommandPath) {
    test::screen_muted quiet;
    std::string file = dir + "/command.svg", text = file + " 0 1 size 50;";
    int* tables = goestoland;
    goestoland = nullptr;
    bool done = true;
    std::string out = test::run_handler(cmd_lmbox, text.c_str(), &done);
    EXPECT_FALSE(done);
    EXPECT_NE(out.find("Char. 1 is not a landmark"), std::string::npos) << out;
    goestoland = tables;
    EXPECT_FALSE(std::ifstream(file).good());
    out = test::run_handler(cmd_lmbox, text.c_str(), &done);
    EXPECT_TRUE(done) << out;
    EXPECT_TRUE(std::ifstream(file).good());
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].active, 1) << c;  // restored
    EXPECT_EQ(hidden_chars, 0);
}

}  // namespace
