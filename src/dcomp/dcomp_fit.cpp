// The character-fit report of a comparison of two data sets: the characters whose versions
// need fewer steps on every tree of one file than on any tree of the other, and the groups of
// each file's consensus absent from the other's, tagged with the characters changing on them
// (shown as text trees and saved as the "-not-" images).
#include "data/ccode.h"
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "dcomp/dcomp_trees.h"
#include "display/display.h"
#include "consensus/group_matches.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

constexpr int32_t ENTRY_MASK = 0x7fffffff;

// complens holds four consecutive doubles per combined character, so character 3 starts at entry
// 12. The index is widened before use as a subscript, and c must be in range: dcomp_favours checks
// that before it calls this.
const double* lens(int c) { return &complens[4 * static_cast<size_t>(c)]; }

// Subtracts the same two entries that dcomp_favours compares, so the result is positive exactly
// when that comparison holds. fit_table asks for it only after dcomp_favours has said yes for the
// same character and side.
double advantage(int c, bool second) {
    const double* e = lens(c);
    return second ? e[0] - e[3] : e[1] - e[2];
}

// Bit b of the difference byte shows letter b of "caowm" or a blank, so 5 (bits 0 and 2) gives "c
// o  ". The result is five characters wide even without a counterpart, which keeps the columns of
// fit_table aligned.
std::string difference_code(int c) {
    if (dcomp_corr.chartochar[static_cast<size_t>(c)] < 0) return "     ";
    const uint8_t d = typeofdiff[static_cast<size_t>(c)];
    std::string s;
    const char letters[] = "caowm";
    for (int b = 0; b < 5; ++b) s += (d >> b) & 1 ? letters[b] : ' ';
    return s;
}

const char* char_name(int c) { return charnames && charnames[c] ? charnames[c] : ""; }

// A matched pair gets one row, printed when the loop reaches its first-file member. The
// second-file member is then passed over because it has a counterpart, and only unmatched
// second-file characters get rows of their own. Each missing field is replaced by blanks of the
// same width.
void fit_table(bool second, int w1, int w2) {
    const auto& k = dcomp_corr;
    const char* name = second ? dcomp_base2.c_str() : dcomp_base1.c_str();
    print_formatted("%sCharacters favoring tree(s) in %s\n\n", second ? "\n" : "", name);
    print_strings("        ", dcomp_base1.c_str(), "     ", dcomp_base2.c_str(),
                  "        Step Diff\n");
    char buf[64];
    for (int c = 0; c < nc; ++c) {
        const int d = k.chartochar[static_cast<size_t>(c)];
        if (dcomp_of_first(c)) {
            const bool fc = dcomp_favours(c, second), fd = d >= 0 && dcomp_favours(d, second);
            if (!fc && !fd) continue;
            std::string line = difference_code(c);
            if (fc) {
                std::snprintf(buf, sizeof buf, "       %-*i", w1, dcomp_combined_to_own(c));
                line += buf;
            } else {
                // Seven leading blanks plus the w1-wide number field that the other branch prints.
                line += std::string(static_cast<size_t>(w1 + 7), ' ');
            }
            if (fd) {
                std::snprintf(buf, sizeof buf, "%-*i", w2, dcomp_combined_to_own(d));
                line += buf;
            } else {
                line += std::string(static_cast<size_t>(w2), ' ');
            }
            if (fc) {
                std::snprintf(buf, sizeof buf, " %3.0f", advantage(c, second));
                line += buf;
            } else {
                line += "    ";
            }
            if (fd) {
                std::snprintf(buf, sizeof buf, ",%-3.0f ", advantage(d, second));
                line += buf;
            } else {
                line += "     ";
            }
            print_strings(line.c_str(), "   ", char_name(c), "\n");
        } else if (d < 0 && dcomp_favours(c, second)) {
            std::string line = "     " + std::string(static_cast<size_t>(w1 + 7), ' ');
            std::snprintf(buf, sizeof buf, "%-*i", w2, dcomp_combined_to_own(c));
            line += buf;
            // Both formats fill nine places, the four and five that a paired row gives to its two
            // differences. The comma is left out in the second table.
            std::snprintf(buf, sizeof buf, second ? "     %-3.0f " : "    ,%-3.0f ",
                          advantage(c, second));
            line += buf;
            print_strings(line.c_str(), "   ", char_name(c), "\n");
        }
    }
}

// Each internal node owns a row of apocells 32-bit words, and the row of node nt comes first, so
// node must be at least nt. Character 37 is bit 5 of word 1 in its row.
bool has(const std::vector<uint32_t>& lists, int node, int c) {
    return (lists[static_cast<size_t>(node - nt) * static_cast<size_t>(apocells) +
                  static_cast<size_t>(c / 32)] >>
            (c % 32)) &
           1u;
}

// The tag of one node: the characters of its list, matched pairs first, then those only in
// the first file's version, then those only in the second's.
std::string dcomp_tag_text(int node, const std::vector<uint32_t>& lists, bool colour) {
    std::string text = colour ? "(0,0,0)/" : "";
    const auto& k = dcomp_corr;
    // The tag is held to the smaller of the two sizes, with one byte kept for the terminator.
    const size_t room = static_cast<size_t>(std::min(maxtxtsz, Namesize));
    bool items = false, full = false;
    auto add = [&](const std::string& item) {
        // Adding stops for good once fewer than about 32 bytes are left. The flag also ends the
        // character loops, so a later, shorter item cannot slip in after one that was dropped.
        if (full || text.size() + 32 >= room - 1) {
            full = true;
            return;
        }
        if (items || (colour && text.size() > 8)) text += "\\";
        // An item longer than the room left is cut where the tag ends.
        text += item.substr(0, room - 1 - text.size());
        items = true;
    };
    char buf[600];
    for (int pass = 1; pass <= 3; ++pass)
        for (int c = 0; c < nc && !full; ++c) {
            if (!has(lists, node, c)) continue;
            const bool first = dcomp_of_first(c);
            const int d = k.chartochar[static_cast<size_t>(c)];
            // A pair counts as shared only if both versions are in the list of this same node. If
            // the counterpart is listed elsewhere, the character is tagged as belonging to one
            // file only.
            const bool both = d >= 0 && has(lists, node, d);
            const char* nm = dcomp_tag_char_name(c);
            const int own = dcomp_combined_to_own(c);
            // A shared pair is written once, from its first-file member; the second-file member
            // matches no pass and is skipped.
            if (pass == 1 && first && both) {
                std::snprintf(buf, sizeof buf, colour ? "{0,0,0}%i=%i:%s" : "%i=%i:%s", own,
                              dcomp_combined_to_own(d), nm);
            } else if (pass == 2 && first && !both) {
                std::snprintf(buf, sizeof buf, colour ? "{255,0,0}%i:%s" : "<%i:%s", own, nm);
            } else if (pass == 3 && !first && !both) {
                std::snprintf(buf, sizeof buf, colour ? "{0,0,255}%i:%s" : ">%i:%s", own, nm);
            } else {
                continue;
            }
            add(buf);
        }
    if (!items) return colour ? "(160,160,0)/NoSynaps" : "NoSynaps";
    return text;
}

// "sil-" and the outputs the user keeps on.
std::string user_outputs(unsigned char user) {
    // A set bit in user means that output is off, so user = 2 gives "sil-file buff ".
    std::string s = "sil-";
    if (!(user & 1)) s += "file ";
    if (!(user & 2)) s += "con ";
    if (!(user & 4)) s += "buff ";
    return s;
}

// Position 0 gives 'd', while 1 gives 'a' and 2 gives 'b'.
char position_letter() { return multitag_position == 0 ? 'd' : static_cast<char>('a' + multitag_position - 1); }

// Tags the groups of consensus a that have no match in b. The bit rows in lists must be numbered
// by the nodes of a. The tree is added to memory just long enough for ttag to set up its tags,
// which are then overwritten, output and cleared. swapped tells that a comes from the second file
// and affects only the name of the saved image.
void dcomp_synapomorphy_tags(const std::vector<int32_t>& a, const std::string& name_a,
                             const std::vector<int32_t>& b, const std::vector<uint32_t>& lists,
                             bool colour, bool swapped, unsigned char user) {
    std::vector<int32_t> tree = a;
    require_tree_space();
    // The warnings and the tree count come back however the tagging ends.
    struct restore_scope {
        unsigned char warning_was = warning;
        int trees_was = trees_in_mem;
        ~restore_scope() {
            warning = warning_was;
            trees_in_mem = trees_was;
        }
    } restore;
    // Must come after restore is constructed, or the saved value would already be zero.
    warning = 0;
    append_tree(tree.data());
    char text[160];
    std::snprintf(text, sizeof text, "%s; ttag[%c; ttag*!;", user_outputs(user).c_str(), position_letter());
    dcomp_run_silently(text);
    --trees_in_mem;
    // 3-4. The match of every node of A in B.
    unshataxlis.assign(static_cast<size_t>(nt) + 1, 0);
    dcomp_mark_absent(0, trees_in_mem);
    // Starting from -1 makes a node count as unmatched unless a match is recorded for it.
    nodincons.assign(static_cast<size_t>(nodz) + 1, -1);
    show_group_matches(b.data(), tree.data(), nodincons.data(), unshataxlis.data(), -1);
    // 5. A group holding at most one shared taxon cannot be found in the other tree.
    if (!complete_the_trees) {
        std::vector<uint8_t> marked(static_cast<size_t>(nodz) + 1, 0);
        for (int i = 0; i < nt; ++i) marked[static_cast<size_t>(i)] = unshataxlis[static_cast<size_t>(i)] == 0;
        std::vector<int32_t> order(static_cast<size_t>(nodz) + 1);
        const int internal = postorder_nodes(order.data(), tree.data());
        // A node is judged by the marks of its children, so the marks of child groups must be
        // settled before their parent is reached.
        for (int i = internal - 1; i >= 0; --i) {
            const int v = order[static_cast<size_t>(i)];
            int count = 0;
            for (int d = lef[v]; d >= 0; d = sis[d]) count += marked[static_cast<size_t>(d)];
            if (count >= 2)
                marked[static_cast<size_t>(v)] = 1;
            else
                nodincons[static_cast<size_t>(v)] = -1;
        }
    }
    // 6. Tags.
    const int nodes = tree[static_cast<size_t>(nt)];
    // The root, nt, gets no tag; the entry of the tree at nt bounds the node numbers.
    for (int n = nt + 1; n < nodes; ++n) {
        // A matched group gets an empty tag, or just the colour prefix, so character lists appear
        // only on groups absent from the other consensus.
        std::string tag = nodincons[static_cast<size_t>(n)] > nt ? (colour ? "(0,0,0)" : "")
                                                                : dcomp_tag_text(n, lists, colour);
        std::snprintf(txtrmsg[n], static_cast<size_t>(maxtxtsz), "%s", tag.c_str());
    }
    // 7-8.
    std::snprintf(globaltitle, sizeof globaltitle,
                  "Groups on trees from %s\n  Synapomorphies:  >only %s  <only %s", name_a.c_str(),
                  dcomp_base2.c_str(), dcomp_base1.c_str());
    std::string cmd;
    if (colour) {
        // The file name starts with the data set whose tree is drawn: with bases x and y, the
        // swapped call saves "y-not-x.svg".
        const std::string& first = swapped ? dcomp_base2 : dcomp_base1;
        const std::string& second = swapped ? dcomp_base1 : dcomp_base2;
        cmd = "ttag &" + dcomp_outdir + first + "-not-" + second + ".svg color thick 4 fonts 12;";
        silent = user;
        tmpsilent = 0;
        dcomp_run_text(cmd.c_str());
        dcomp_not_svgs_saved = true;
    } else {
        cmd = user_outputs(user) + "; ttag; ";
        tmpsilent = 0;
        dcomp_run_text(cmd.c_str());
    }
    txtdatin = 0;  // cleared without the warning about erasing them
    dcomp_run_silently("ttag-;");
    silent = user;
}

}  // namespace

// The comparison is strict, so a tie favours neither file. With entries 5, 9, 6, 12 the first file
// is favoured (9 > 6) and the second is not (5 < 12). Negative or out-of-range numbers and
// inactive characters give false, so callers may pass a missing counterpart.
bool dcomp_favours(int c, bool second) {
    if (c < 0 || static_cast<size_t>(c) >= complens.size() / 4 || !charcodes[c].active) return false;
    const double* e = lens(c);
    return second ? e[0] > e[3] : e[1] > e[2];
}

namespace {

// Drops quote characters and replaces '<', '>' and '&', which have a meaning in SVG markup; the
// first two also mark one-file items in text tags. "a<b's" becomes "a-bs". limit counts bytes
// read, not bytes kept. The result lies in a static buffer that the next call overwrites, so use
// or copy it first.
const char* safe_char_name(int c, size_t limit) {
    static char truncharnam[260];
    const char* src = char_name(c);
    size_t o = 0;
    for (size_t i = 0; src[i] && i < limit && o < sizeof truncharnam - 1; ++i) {
        // Taken as unsigned because plain char may be signed, and the tests for 145 and 146 would
        // then never match.
        unsigned char ch = static_cast<unsigned char>(src[i]);
        if (ch == '\'' || ch == '"' || ch == 145 || ch == 146) continue;
        truncharnam[o++] = ch == '<' ? '-' : ch == '>' ? '+' : ch == '&' ? 'n' : static_cast<char>(ch);
    }
    truncharnam[o] = 0;
    return truncharnam;
}

}  // namespace

// Values outside 32 to 256 are clamped on use, and the upper bound fits the 260-byte buffer of
// safe_char_name.
int dcomp_trunamesize = 32;

const char* dcomp_tag_char_name(int c) {
    // As much of the name as the name size before "dcomp" raised it kept (at least 32 bytes,
    // at most 256).
    return safe_char_name(c, static_cast<size_t>(std::clamp(dcomp_trunamesize, 32, 256)));
}

// Shares its buffer with dcomp_tag_char_name, so a result from either is lost when the other is
// called.
const char* dcomp_short_char_name(int c) { return safe_char_name(c, 32); }

// Does nothing unless step lengths are present, bit 4 of show_critical is set and both consensus
// trees exist.
void dcomp_character_fit_report() {
    if (complens.empty() || !(show_critical & 4) || consfora.empty() || consforb.empty()) return;
    // Saved before any tagging, since those runs change silent and need the user's setting to
    // restore it.
    const unsigned char user = silent;
    tmpsilent = 0;
    print_strings("\n");
    // The extra 5 matches the five blanks between the two names in the heading, so both number
    // columns start equally far to the right of their names.
    const int w1 = static_cast<int>(dcomp_base1.size()) + 5, w2 = static_cast<int>(dcomp_base2.size()) + 5;
    fit_table(false, w1, w2);
    fit_table(true, w1, w2);
    print_strings("\n");
    // Both text trees come before both images. Each consensus is paired with its own character
    // lists and compared with the other one.
    for (bool colour : {false, true}) {
        dcomp_synapomorphy_tags(consfora, dcomp_base1, consforb, aapobitlis, colour, false, user);
        dcomp_synapomorphy_tags(consforb, dcomp_base2, consfora, bapobitlis, colour, true, user);
    }
}

}  // namespace zem
