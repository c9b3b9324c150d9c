// The parenthetical writers of exported files and the written form of taxon names. Writes
// only to nexusfile; no input is read and nothing is printed here.
#include "trees/newick_write.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/names.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

FILE* nexusfile = nullptr;
const int32_t* ttosav = nullptr;
char nex_tag_char = ' ';

namespace {

// A word the readers take whole: the NEXUS trees stop a name at anything but these, and a
// leading digit would be read as a taxon number.
bool plain_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '?' || c == '@';
}

void put(const std::string& s) { std::fputs(s.c_str(), nexusfile); }

// The terminal's text: its name when taxon names are on, else its number from 1.
std::string terminal_text(int t) {
    return usetaxnames && taxname ? exported_taxon_name(t) : std::to_string(t + 1);
}

// A text between single quotes, a quote in it doubled: one word for every reader of trees.
std::string single_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

// A tag with text in it: one made only of separators ("/" or "\\" and blanks, as joined
// summaries leave on terminals that had none) is no tag.
bool has_tag(int node) {
    for (const char* p = txtrmsg[node]; *p; ++p)
        if (*p != '/' && *p != '\\' && *p != ' ') return true;
    return false;
}

// A number as Newick branch lengths are written: decimal digits with an optional sign, point
// and exponent (the reading of numbers also takes hexadecimal forms, "inf" and "nan", which
// Newick readers refuse).
bool is_length(const std::string& tag) {
    if (tag.empty() || tag.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(tag.c_str(), &end);
    return *end == 0 && std::isfinite(v);
}

// A tag as a comment: one that opens a bracket (as the reader stores a bracketed label) gets
// back its "]"; any other is put between brackets, with brackets inside it made parentheses.
std::string comment_text(const std::string& tag) {
    if (tag[0] == '[') return tag.find(']') == std::string::npos ? tag + "]" : tag;
    std::string c = "[";
    for (char ch : tag) c += ch == '[' ? '(' : ch == ']' ? ')' : ch;
    return c + "]";
}

// A tag as the label of an inner node: plain when Newick takes it as one word, else between
// single quotes with a quote doubled; a bracketed tag stays a comment.
std::string label_text(const std::string& tag) {
    if (tag[0] == '[') return comment_text(tag);
    bool plain = true;
    for (char ch : tag)
        if (static_cast<unsigned char>(ch) <= ' ' || std::strchr("()[]':;,", ch)) plain = false;
    return plain ? tag : single_quoted(tag);
}

// A tag read as a branch length, written back as one: the support before its last ":" (if
// any) as the label of an inner node, or as a comment after a terminal's name, then ":" and
// the length.
std::string length_text(const std::string& tag, bool terminal) {
    size_t colon = tag.rfind(':');
    if (colon == std::string::npos) return ":" + tag;
    std::string support = tag.substr(0, colon), length = tag.substr(colon + 1);
    if (support.empty()) return ":" + length;
    return (terminal ? comment_text(support) : label_text(support)) + ":" + length;
}

// The children of every node of the tree, in increasing node number.
struct child_lists {
    std::vector<int32_t> first, next;
    explicit child_lists(const int32_t* tree) {
        int n = static_cast<int>(tree[nt] & 0x7FFFFFFF);
        if (n > nodz) n = nodz;
        first.assign(static_cast<size_t>(nodz), -1);
        next.assign(static_cast<size_t>(nodz), -1);
        for (int i = n - 1; i >= 0; --i) {
            if (i == nt) continue;
            int a = static_cast<int>(tree[i] & 0x7FFFFFFF);
            if (a < nt || a >= n) continue;  // an absent taxon, or an unused node
            next[static_cast<size_t>(i)] = first[static_cast<size_t>(a)];
            first[static_cast<size_t>(a)] = i;
        }
    }
};

// Writes the subtree of node; without tags as write_tree does, with them as
// write_tagged_tree does. Walks with a stack so that deep trees need no deep recursion.
void write_subtree(const int32_t* tree, int node, bool tags) {
    child_lists kids(tree);
    // Tags read as branch lengths (with their supports) are written back so. Any other tag
    // is a branch length only when lengths were asked (">") and it is a number; a terminal's
    // other tags are comments after its name (its label is the name), an inner node's its
    // label. The root has no branch: with lengths asked its tag is left out.
    bool lengths = nex_tag_char == ':';
    auto close_node = [&](int v) {
        std::fputc(')', nexusfile);
        if (!tags || !has_tag(v)) return;
        std::string tag = txtrmsg[v];
        if (tag_is_length(v)) {
            put(length_text(tag, false));
            return;
        }
        if (lengths && v == nt) return;
        put(lengths && is_length(tag) ? ":" + tag : label_text(tag));
    };
    auto terminal = [&](int t) {
        std::string s = terminal_text(t);
        if (!tags) {
            put(usetaxnames && taxname ? s + " " : s);
            return;
        }
        if (!has_tag(t)) {
            put(s);
            return;
        }
        std::string tag = txtrmsg[t];
        if (tag_is_length(t))
            put(s + length_text(tag, true));
        else
            put(s + (lengths && is_length(tag) ? ":" + tag : comment_text(tag)));
    };
    if (node < nt) {
        terminal(node);
        return;
    }
    std::fputc('(', nexusfile);
    std::vector<std::pair<int, int32_t>> stack{{node, kids.first[static_cast<size_t>(node)]}};
    bool comma = false;
    while (!stack.empty()) {
        int32_t c = stack.back().second;
        if (c < 0) {
            close_node(stack.back().first);
            stack.pop_back();
            comma = true;
            continue;
        }
        stack.back().second = kids.next[static_cast<size_t>(c)];
        if (comma) std::fputc(',', nexusfile);
        if (c < nt) {
            terminal(c);
            comma = true;
        } else {
            std::fputc('(', nexusfile);
            stack.emplace_back(c, kids.first[static_cast<size_t>(c)]);
            comma = false;
        }
    }
}

}  // namespace

std::string quoted_name(const std::string& name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        if (!plain_name_char(static_cast<unsigned char>(c))) plain = false;
    return plain ? name : single_quoted(name);
}

std::string exported_taxon_name(int t) {
    std::string n = taxname && taxname[t] ? taxname[t] : std::to_string(t);
    if (max_namesize_on_output > 0 && static_cast<size_t>(max_namesize_on_output) < n.size())
        n.resize(static_cast<size_t>(max_namesize_on_output));
    return quoted_name(n);
}

void write_tree(int node) { write_subtree(ttosav, node, false); }

void write_tagged_tree(int node) { write_subtree(txtr, node, true); }

int tree_carrying_tag_lengths() {
    if (!txtdatin) return -1;
    int n = static_cast<int>(txtr[nt]);
    bool any = false;
    for (int i = 0; i < n && i < nodz; ++i) {
        if ((i < nt && txtr[i] == 0) || !has_tag(i)) continue;
        if (!tag_is_length(i)) return -1;
        any = true;
    }
    if (!any) return -1;
    for (int slot = 0; slot < trees_in_mem; ++slot)
        if (trees_equal(mem_tree[slot], txtr)) return slot;
    return -1;
}

const char* path_basename(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace zem
