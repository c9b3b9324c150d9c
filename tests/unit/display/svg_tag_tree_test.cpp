// Legend widths and colour codes of the tag-tree drawing. Plan: pixel widths of legends
// (digits, narrow and wide letters, the widest line, codes and line codes skipped, a cut
// line, the font size); named codes (digits, ":" and ";", longer prefixes,
// codes with no colour of their own); RGB codes with pen, dashes, lengths, a missing ")" and
// too few fields; line colours with a pen width.
#include "display/svg_tag_tree.h"
#include "display/text_tree.h"
#include "trees/tree_tags.h"
#include <gtest/gtest.h>
#include <vector>

using namespace zem;

namespace {

TEST(SvgTagWidth, PixelsOfTheWidestLine) {
    truly_multiline_tree = 0;
    max_multline_tag_width = 0;
    svg_fontsize = 10;
    struct {
        const char* text;
        int32_t width;
    } cases[] = {
        {"", 0},
        {"0", 7},                  // 6.36 pixels, rounded up
        {"100/99", 37},            // five digits and a slash: 5 x 6.36 + 4.54, rounded up
        {"il", 6},                 // narrow letters: 2 x 2.74
        {"MW", 19},                // wide ones: 8.43 + 9.89
        {"(255,0,0,3:2)abc", 18},  // the code is no part of the legend
        {"(255,0,0", 0},           // no ")"
        {"ab\\abcdefg", 40},       // the widest line
        {"{255,0,0}ab", 13},       // a line's colour code is skipped
    };
    for (const auto& c : cases) EXPECT_EQ(tag_legend_pixels(c.text), c.width) << c.text;
    svg_fontsize = 20;
    EXPECT_EQ(tag_legend_pixels("0"), 13);
    truly_multiline_tree = 1;
    max_multline_tag_width = 3;
    svg_fontsize = 10;
    EXPECT_EQ(tag_legend_pixels("abcdefgh\\ab"), 18);  // "abc": the rest of the line is cut
    truly_multiline_tree = 0;
    max_multline_tag_width = 0;
    svg_fontsize = 12;
}

class SvgColourCodes : public ::testing::Test {
protected:
    std::vector<std::string> texts;
    std::vector<char*> slots;
    char** saved = nullptr;
    void use(std::initializer_list<const char*> tags) {
        texts.assign(tags.begin(), tags.end());
        for (auto& t : texts) slots.push_back(t.data());
        saved = txtrmsg;
        txtrmsg = slots.data();
    }
    void TearDown() override { txtrmsg = saved; }
};

TEST_F(SvgColourCodes, NamedCodes) {
    use({"", "9/text", "12/text", ":", ";/x", "/lead", "Q/q", "3"});
    int want[] = {11, 9, 10, 10, 11, 11, 11, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tag_colour_index(i), want[i]) << texts[i];
    EXPECT_EQ(tag_slash_offset(2), 2);
    EXPECT_EQ(tag_slash_offset(7), -1);
}

TEST_F(SvgColourCodes, RgbCodes) {
    use({"(200,0,0,3:1.5)/t", "(-0,0,255,6)/d", "(0,0,255", "(255,255,255)", "(7,8)", "x"});
    svg_thickness = 2;
    svg_bleng = 20;
    parse_colour_code(0);
    EXPECT_EQ(UserSVGColor[0], 200);
    EXPECT_EQ(user_pen_width, 3);
    EXPECT_EQ(is_dashed_line, 0);
    EXPECT_EQ(colour_code_length(0), 30);
    EXPECT_EQ(colour_code_thickness(0), 3);
    parse_colour_code(1);
    EXPECT_EQ(is_dashed_line, 1);
    EXPECT_EQ(UserSVGColor[2], 255);
    EXPECT_EQ(user_pen_width, 6);
    EXPECT_EQ(colour_code_length(1), -1);
    parse_colour_code(2);  // no ")": black
    EXPECT_EQ(UserSVGColor[2], 0);
    parse_colour_code(3);
    EXPECT_EQ(user_colour_is_white(), 1);
    EXPECT_EQ(user_pen_width, 2);
    EXPECT_EQ(colour_code_thickness(3), 2);
    parse_colour_code(4);  // two fields: black
    EXPECT_EQ(UserSVGColor[0], 0);
    EXPECT_EQ(user_colour_is_white(), 0);
    EXPECT_EQ(colour_code_length(5), -1);
}

TEST(SvgLineColour, ColourAndPen) {
    svg_penwidth = 1;
    EXPECT_STREQ(parse_line_colour("{10,20,30,4}rest\\next"), "rest\\next");
    EXPECT_EQ(UserSVGColor[1], 20);
    EXPECT_EQ(svg_penwidth, 4);
    svg_penwidth = 1;
    EXPECT_STREQ(parse_line_colour("{10,20}rest"), "rest");
    EXPECT_EQ(UserSVGColor[0], 0);
    EXPECT_EQ(svg_penwidth, 1);
}

}  // namespace
