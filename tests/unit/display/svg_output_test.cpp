// The shared SVG layer. Plan: the view rotation cuts its angles and zeroes near-zero entries;
// the projection with no rotation is a shift and a flip; the corners of a box as laid out are
// the projected ones; pens (table rows, black and white,
// out of range, circle pens) written through the line writers, a missing first point of a 3-D
// line; documents end once each, a document that never got its head is not given an end, and
// escaping keeps markup as text.
#include "display/svg_output.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

using namespace zem;

namespace {

// Runs f with SVG_fp pointing at a scratch file and returns what it wrote.
template <class F> std::string svg_written(F f) {
    std::FILE* fp = std::tmpfile();
    std::FILE* saved = SVG_fp;
    SVG_fp = fp;
    f();
    SVG_fp = saved;
    std::rewind(fp);
    std::string out;
    for (int c; (c = std::fgetc(fp)) != EOF;) out += static_cast<char>(c);
    std::fclose(fp);
    return out;
}

void plain_projection() {
    gloxmin = glozmin = 0;
    gloymax = 100;
    gfactorx = gfactory = gfactorz = 1;
    linexshif = 10;
    lineyshif = 20;
}

TEST(SvgView, RotationCutsAnglesAndZeroesTinyEntries) {
    tilt = 120;
    rot = -10;
    svg_rotation_mats();
    EXPECT_EQ(tilt, 90);
    EXPECT_EQ(rot, 0);
    EXPECT_EQ(yrotmat[1][1], 0.0);  // cos 90 with the shortened pi
    EXPECT_EQ(yrotmat[2][2], 0.0);
    EXPECT_EQ(yrotmat[1][2], -1.0);
    EXPECT_EQ(xrotmat[0][0], 1.0);
    EXPECT_EQ(xrotmat[0][1], 0.0);
}

TEST(SvgView, NoRotationIsShiftAndFlip) {
    tilt = rot = 0;
    svg_rotation_mats();
    plain_projection();
    double X, Y;
    project_view_point(3, 40, 7, &X, &Y);
    EXPECT_EQ(X, 13.0);       // a + linexshif
    EXPECT_EQ(Y, 60.0 + 20);  // (gloymax - y) + lineyshif
    tilt = 60;
    rot = 30;
    svg_rotation_mats();
    double ct = yrotmat[1][1], st = yrotmat[1][2];
    double a = 3, b = 60, d = 7, c = xrotmat[0][0], s = xrotmat[1][0];
    project_view_point(3, 40, 7, &X, &Y);
    EXPECT_NEAR(X, c * a - s * b + 10, 1e-9);
    EXPECT_NEAR(Y, ct * (s * a + c * b) + st * d + 20, 1e-9);
}

// The corners that lay out a drawing before it is drawn are where the projection puts them:
// each view of a box 30 by 40 by 50, at the origin of the picture (no shift), with the
// angles cut as the rotation cuts them.
TEST(SvgView, CornersAreTheProjectedBox) {
    const int views[][2] = {{0, 0}, {60, 30}, {90, 90}, {17, 71}, {120, -10}};
    for (const auto& v : views) {
        tilt = v[0];
        rot = v[1];
        svg_rotation_mats();
        gloxmin = gloymin = glozmin = 0;
        gloxmax = gloymax = glozmax = 1;
        gfactorx = 30;
        gfactory = 40;
        gfactorz = 50;
        linexshif = lineyshif = 0;
        double X[8], Y[8];
        svg_view_corners(v[0], v[1], 30, 40, 50, X, Y);
        for (int k = 0; k < 8; ++k) {
            double px, py;
            project_view_point(k & 1 ? 1 : 0, k & 2 ? 0 : 1, k & 4 ? 1 : 0, &px, &py);
            EXPECT_NEAR(X[k], px, 1e-9) << v[0] << "," << v[1] << " corner " << k;
            EXPECT_NEAR(Y[k], py, 1e-9) << v[0] << "," << v[1] << " corner " << k;
        }
    }
}

TEST(SvgPens, TableRowsAndWriters) {
    black_and_white = 0;
    svg_set_pen(8);
    EXPECT_STREQ(svgline, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-width=\"1\" "
                          "stroke-dasharray=\"2,2\"  stroke=\"gray\" />");
    svg_move_to(1, 2);
    EXPECT_EQ(svg_written([] { svg_line_to(3, 4); }),
              "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" stroke-width=\"1\" "
              "stroke-dasharray=\"2,2\"  stroke=\"gray\" />\n");
    black_and_white = 1;
    svg_set_pen(1);
    EXPECT_STREQ(svgline, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-width=\"3\" "
                          "stroke=\"rgb(0,0,0)\" />");
    svg_set_pen(2);  // no black-and-white version of its own
    EXPECT_STREQ(svgline, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-width=\"1\" "
                          "stroke=\"rgb(160,160,160)\" />");
    svg_set_pen(4);
    EXPECT_EQ(svg_written([] { svg_pen_dot(5, 6); }),
              "<circle cx=\"5\" cy=\"6\" r=\"4\" stroke=\"black\" fill=\"black\" />\n");
    black_and_white = 0;
    svg_set_pen(13);
    EXPECT_STREQ(svgline, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" ");
    svg_circle_pen(3, 1, 2, 3);
    EXPECT_EQ(svg_written([] { svg_pen_dot(7, 8); }),
              "<circle cx=\"7\" cy=\"8\" r=\"3\" fill=\"rgb(1,2,3)\" />\n");
}

TEST(SvgPens, ThreeDimensionalLinesWithMissingPoints) {
    tilt = rot = 0;
    svg_rotation_mats();
    plain_projection();
    svg_set_pen(3);
    std::string style = " stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />\n";
    EXPECT_EQ(svg_written([] { svg_line3d(-2e6, 40, 0, 5, 50, 0); }),
              "<line x1=\"-1000001\" y1=\"80\" x2=\"15\" y2=\"70\"" + style);
    EXPECT_EQ(svg_last_x, -1000001);
    EXPECT_EQ(svg_written([] { svg_line3d(1, 40, 0, -2e6, 50, 0); }),
              "<line x1=\"11\" y1=\"80\" x2=\"-1000001\" y2=\"80\"" + style);
    EXPECT_EQ(svg_written([] { svg_label3d(4, -2e6, 40, 0); }),
              "<text x=\"-999997\" y=\"84\" stroke-width=\"1\" font-family=\"Verdana\" "
              "font-size=\"6\">4 </text>\n");
    const double quad[4][3] = {{0, 100, 0}, {-2e6, 0, 0}, {1, 99, 0}, {2, 98, 0}};
    EXPECT_EQ(svg_written([&] { svg_quad_polygon(quad, 9, 8, 7); }),
              "<polygon points=\"10,20 -1000001,20 11,21 12,22\" fill=\"rgb(9,8,7)\" "
              "stroke=\"rgb(100,100,100)\" stroke-width=\"2\" />\n");
}

std::string file_text(const char* name) {
    std::string out;
    if (std::FILE* fp = std::fopen(name, "rb")) {
        for (int c; (c = std::fgetc(fp)) != EOF;) out += static_cast<char>(c);
        std::fclose(fp);
    }
    return out;
}

TEST(SvgDocuments, EachDocumentEndsOnce) {
    ASSERT_TRUE(svg_open_document(svg_tagtree_doc, "svg_doc_a.svg"));
    svg_write_head(svg_tagtree_doc, 30, 40);
    svg_write_group(SVG_fp, 2, 12, true, 50);
    ASSERT_TRUE(svg_open_document(svg_graph_doc, "svg_doc_b.svg"));
    svg_write_head(svg_graph_doc, 1, 2);
    svg_write_group(SVG_fp, 1, 8, false, -1);
    ASSERT_TRUE(svg_open_document(svg_lmbox_doc, "svg_doc_c.svg"));  // no head yet
    svg_end_document(svg_graph_doc);
    EXPECT_EQ(svg_tagtree_doc.fp != nullptr, true);  // ending one leaves the other open
    close_svg_file_at_exit();
    close_svg_file_at_exit();
    EXPECT_EQ(file_text("svg_doc_a.svg"),
              "<?xml version=\"1.0\"?>\n<svg width=\"30\" height=\"40\" "
              "xmlns=\"http://www.w3.org/2000/svg\">\n<g stroke-width=\"2\" stroke=\"black\" "
              "font-family=\"Verdana\" font-style=\"italic\" font-size=\"12\" "
              "transform=\"translate(0,50) rotate(-90,0,0)\">\n</g>\n</svg>\n");
    EXPECT_EQ(file_text("svg_doc_b.svg"),
              "<?xml version=\"1.0\"?>\n<svg width=\"1\" height=\"2\" "
              "xmlns=\"http://www.w3.org/2000/svg\">\n<g stroke-width=\"1\" stroke=\"black\" "
              "font-family=\"Verdana\" font-size=\"8\">\n</g>\n</svg>\n");
    EXPECT_EQ(file_text("svg_doc_c.svg"), "");
    EXPECT_EQ(SVG_fp, nullptr);
    for (const char* f : {"svg_doc_a.svg", "svg_doc_b.svg", "svg_doc_c.svg"}) std::remove(f);
}

TEST(SvgEscape, MarkupStaysText) {
    EXPECT_EQ(svg_escape("</text><script>alert(1)</script>&"),
              "&lt;/text&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;");
    EXPECT_EQ(svg_escape("a \"b\" 'c'"), "a \"b\" 'c'");
    EXPECT_EQ(svg_escape("a \"b\" 'c'", true), "a &quot;b&quot; &apos;c&apos;");
}

}  // namespace
