// The command "ttags" and the collection of drawn trees into the tag store: while tags are
// connected, every drawing hands its tree and labels here instead of printing. The store
// itself (allocation, reading with trees, re-rooting) is trees/tree_tags'.
#include "consensus/group_matches.h"
#include "data/data.h"
#include "display/display.h"
#include "display/svg_tag_tree.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Keeps one tag tree and a text tag for each of its nodes, and runs the command that fills, edits,
// shows and writes them out. The tree is an ancestor array, txtr, whose slot nt holds the node
// count instead of an ancestor; the texts are in txtrmsg, the title in globaltitle, and txtdatin
// says whether they hold anything. Drawings arrive through copy_labels_to_tags: the first sets the
// tree, later ones are matched to it group by group and lengthen the tags. cmd_ttags reads one
// character and passes control to a handler, which parses the rest of its own arguments.
int32_t multitag_position = 1;

// Empties the strings in place and keeps their buffers. With txtdatin at 0 the next drawing
// collected starts a new tag tree instead of adding to this one.
void clear_tree_tags() {
    txtdatin = 0;
    if (!txtrmsg) return;
    for (int i = 0; i < nodz; ++i)
        if (txtrmsg[i]) txtrmsg[i][0] = 0;
}

// An empty tag gets the separator too, so "" plus "5" becomes "/5" and each label keeps its place
// in the series. The limit counts separator and terminator: with maxtxtsz 10, a tag of 4 and a
// text of 4 use exactly 10 bytes and pass, one character more is an error.
void append_tag_text(int node, const char* text) {
    char* tag = txtrmsg[node];
    if (text == tag) return;
    size_t have = std::strlen(tag), add = std::strlen(text);
    if (have + add + 1 >= static_cast<size_t>(maxtxtsz))
        error_exit("Cannot add more text to tree",
                   "\nFor longer labels, increase size of taxon names before reading data");
    // Multi-line mode overrides cattagseparator. Otherwise 0 stands for a slash, 1 for no
    // separator, and a larger value is the separator character itself.
    char separator = new_line_for_tags ? '\\'
                     : cattagseparator == 0 ? '/'
                     : cattagseparator == 1 ? 0
                                            : static_cast<char>(cattagseparator);
    if (separator) tag[have++] = separator;
    std::memcpy(tag + have, text, add + 1);
}

// A tag made up of separators and blanks, such as "//" after three empty labels, counts as having
// no text.
bool tag_has_text(const char* tag) {
    if (!tag) return false;
    for (const char* p = tag; *p; ++p)
        if (*p != '/' && *p != '\\' && *p != ' ' &&
            (cattagseparator < 2 || *p != static_cast<char>(cattagseparator)))
            return true;
    return false;
}

// The entries point into txtrmsg or at one shared empty string, so they must not be written
// through. The array is static: the next call overwrites it.
char** shown_tags() {
    static std::vector<char*> shown;
    static char none[1] = "";
    if (!txtrmsg) return nullptr;
    shown.assign(static_cast<size_t>(nodz), none);
    for (int i = 0; i < nodz; ++i)
        if (tag_has_text(txtrmsg[i])) shown[static_cast<size_t>(i)] = txtrmsg[i];
    return shown.data();
}

namespace {

const char* label_or_empty(int node) { return nodmsg && nodmsg[node] ? nodmsg[node] : ""; }

// The first drawing collected: the tree becomes the tag tree and its labels the tags.
void start_tags_from(const int32_t* tree) {
    int used = tree[nt];
    size_t longest = 0;
    // Measured before anything is cleared or copied, because the strcpy below has no limit of its
    // own. With maxtxtsz 10 a label of 9 characters still fits with its terminator.
    for (int v = 0; v < used; ++v) longest = std::max(longest, std::strlen(label_or_empty(v)));
    if (longest >= static_cast<size_t>(maxtxtsz))
        error_exit("Cannot add more text to tree",
                   "\nFor longer labels, increase size of taxon names\nto at least",
                   int_to_str(static_cast<long long>(longest)), "before reading data");
    clear_tree_tags();
    // Slots past the nodes in use are zeroed so that no ancestor of an earlier, larger tree stays
    // behind.
    for (int v = 0; v < nodz; ++v) txtr[v] = v < used ? tree[v] : 0;
    recompute_tag_sizes();
    for (int v = 0; v < used; ++v)
        if (v >= nt || tree[v] != 0) std::strcpy(txtrmsg[v], label_or_empty(v));
    std::snprintf(globaltitle, sizeof globaltitle, "%s", treetitle);
    txtdatin = 1;
}

// Later drawings: each tag gets the label of the node with the same group, or "?".
void add_tags_from(const int32_t* tree) {
    // A taxon whose ancestor is 0 is not in the tree. The check runs over all taxa before any tag
    // is lengthened, so a mismatch leaves the tags as they were.
    for (int t = 0; t < nt; ++t)
        if ((tree[t] == 0) != (txtr[t] == 0))
            error_exit("To concatenate messages, trees must include same taxa");
    char* mark = ram_low_mark();
    int32_t* corr = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    show_group_matches(tree, txtr, corr, nullptr, 0);
    int used = txtr[nt];
    for (int v = 0; v < used; ++v) {
        if (v < nt && txtr[v] == 0) continue;
        // The "?" keeps the series aligned across nodes: a group with 80, then absent, then 75
        // reads "80/?/75".
        append_tag_text(v, corr[v] >= 0 ? label_or_empty(corr[v]) : "?");
    }
    ram_release_low(mark);
    size_t have = std::strlen(globaltitle);
    // The 9 spare bytes are the 8 characters of "/ (etc.)" and the terminator, so a title joined
    // here still leaves room for that mark.
    if (have + 1 + std::strlen(treetitle) + 9 < sizeof globaltitle) {
        std::strcat(globaltitle, "/");
        std::strcat(globaltitle, treetitle);
    } else if (have < 503) {
        std::strcat(globaltitle, "/ (etc.)");
    }
}

}  // namespace

// Only txtdatin tells a first drawing from a later one, so resetting it, as clear_tree_tags and
// set_tag_tree do, is enough to start afresh.
int copy_labels_to_tags(const int32_t* tree) {
    if (!txtdatin)
        start_tags_from(tree);
    else
        add_tags_from(tree);
    if (report_status) print_strings("Copied legends: \"", treetitle, "\"", " \n");
    return 1;
}

// Writes the subtree in parentheses, children in ascending number, so taxa come before inner
// nodes. With nt 4, taxa 0 and 1 and node 5 on the root, and 2 and 3 on node 5, the output is "(0
// 1 (2 3 ))".
void print_tag_tree(int node) {
    int used = txtr[nt];
    std::vector<std::vector<int>> children(static_cast<size_t>(used));
    for (int v = 0; v < used; ++v) {
        // Slot nt holds the node count; taken as an ancestor it would index one past the end of
        // children.
        if (v == nt || (v < nt && txtr[v] == 0)) continue;
        children[static_cast<size_t>(txtr[v])].push_back(v);
    }
    // Deep trees would nest too far for a recursion: an explicit stack of (node, next child).
    std::vector<std::pair<int, size_t>> stack{{node, 0}};
    print_strings("(");
    while (!stack.empty()) {
        // These are references into the stack, so they are dead after a push or pop; each round
        // takes them again from the top.
        auto& [v, k] = stack.back();
        const std::vector<int>& kids = children[static_cast<size_t>(v)];
        if (k == kids.size()) {
            print_strings(")");
            stack.pop_back();
            continue;
        }
        int c = kids[k++];
        if (c < nt) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "%i ", c);
            print_strings(aprinbuf);
        } else {
            print_strings("(");
            stack.push_back({c, 0});
        }
    }
}

// Compares each label with the one before it and stops at the first difference. A null label is
// counted as an empty one, and lines is -1 until a first node has been seen.
static int line_counts_differ(const int32_t* tree, char* const* labels) {
    int used = tree[nt], lines = -1;
    for (int v = 0; v < used; ++v) {
        if (v != nt && tree[v] == 0) continue;
        int n = count_tag_lines(labels[v] ? labels[v] : "");
        if (lines >= 0 && n != lines) return 1;
        lines = n;
    }
    return 0;
}

int labels_differ_in_line_count(const int32_t* tree) {
    return nodmsg ? line_counts_differ(tree, nodmsg) : 0;
}

// Outside multi-line mode the tags are never reported as differing.
int tags_differ_in_line_count(const int32_t* tree) {
    return new_line_for_tags && txtrmsg ? line_counts_differ(tree, txtrmsg) : 0;
}

namespace {

// What a drawing of the tags changes, put back on every exit.
struct tag_show_guard {
    int32_t connected = store_treemsg;
    int32_t lines = new_line_for_tags;
    int interrupt = breakable;
    ~tag_show_guard() {
        store_treemsg = connected;
        new_line_for_tags = lines;
        breakable = interrupt;
        restore_name_arrays();
    }
};

void show_tags(bool multi_line) {
    if (!txtdatin) error_exit("No messages to show");
    // The guard copies the settings when it is constructed, so it has to stand before the first
    // change to them.
    tag_show_guard guard;
    clear_node_labels();
    nodmsg = shown_tags();
    std::snprintf(treetitle, sizeof treetitle, "%s", globaltitle);
    breakable = 0;
    // With collection still connected, the drawing below would be handed back to the tags instead
    // of being shown.
    store_treemsg = 0;
    if (multi_line) {
        new_line_for_tags = 1;
        draw_tree_tags(txtr, nt);
    } else {
        draw_tree(txtr, nt);
    }
}

// After "<", ">" or "[" (consumed) of "=" or "*N": a doubled sign asks for the one-letter
// codes; "<" takes an optional "&C" (the state names of character C). The array must hold a
// value for every node of the tag tree.
void exchange_tags_with_array(int sign) {
    int codes = 0;
    if (peek_nonblank() == sign) {
        read_nonblank();
        codes = 1;
    }
    int character = -1;
    if (sign == '<' && peek_nonblank() == '&') {
        read_nonblank();
        character = read_macro_integer();
        check_character_number(character);
    }
    // The node count of the tag tree fixes the array size, so the tree must be set before this
    // runs.
    int count = txtr[nt];
    int v = read_one_dim_array(count);
    if (sign == '>')
        tags_to_variable(v, count, codes);
    else
        variable_to_tags(v, count, codes, sign == '[', character);
}

// "*N" or "*!": the stored tree and its labels become the tag tree.
void set_tag_tree() {
    int n;
    if (peek_nonblank() == '!') {
        read_nonblank();
        // The last tree in memory: with 5 trees this is number 4.
        n = trees_in_mem - 1;
    } else {
        n = read_int_arg();
    }
    check_tree_number(n);
    // Looked at, not consumed, before anything changes, so that the macro check can fail with the
    // old tags still in place.
    int next = peek_nonblank();
    bool from_array = next == '<' || next == '[';
    if (from_array && !domacros) error_exit("This option is valid only when macros are enabled");
    // With the tags marked empty and collection connected, the drawing below goes to
    // copy_labels_to_tags, which takes its first-drawing branch. Collection stays connected
    // afterwards.
    txtdatin = 0;
    store_treemsg = 1;
    std::snprintf(treetitle, sizeof treetitle, "Tree %i", n);
    draw_tree(mem_tree[n], nt);
    if (!from_array) return;
    // The exchange comes after the drawing because it takes the node count from the new tag tree.
    read_nonblank();
    exchange_tags_with_array(next);
}

void require_target_tree() {
    if (!txtdatin) error_exit("Must set target tree (ttag*N ) before writing to a node");
}

// "+N text;": the text (line ends read as blanks) joins the node's tag without separator.
void write_tag_text() {
    require_target_tree();
    int node;
    if (std::isdigit(peek_nonblank())) {
        node = read_int_arg();
    } else {
        read_nonblank();
        node = read_taxon_or_node();
    }
    if (node < 0 || node >= txtr[nt]) error_exit("No node", int_to_str(node), "in target tree");
    std::string text;
    // Blanks before the text are skipped; those inside it are kept, since the loop reads with
    // gtch.
    int c = read_nonblank();
    while (c != ';' && c != EOF) {
        text += c == '\n' || c == '\r' ? ' ' : static_cast<char>(c);
        c = gtch();
    }
    if (c == ';') ungtch();
    char* tag = txtrmsg[node];
    // The one byte held back is for the terminator; the text is gathered and measured first, so a
    // text too long leaves the tag unchanged.
    if (std::strlen(tag) + text.size() > static_cast<size_t>(maxtxtsz - 1))
        error_exit("Message too long (not copied)");
    std::strcat(tag, text.c_str());
}

void erase_tags() {
    require_target_tree();
    int c = peek_nonblank();
    // A second "<" empties the tags of the terminals, ">" those of the inner nodes.
    if (c == '<' || c == '>') {
        read_nonblank();
        int from = c == '<' ? 0 : nt, to = c == '<' ? nt : nodz;
        for (int v = from; v < to; ++v) txtrmsg[v][0] = 0;
        return;
    }
    // A list that opens like a number may name any node of the tag tree; any other is read as
    // taxon names and reaches only the first nt tags.
    bool numbers = std::isdigit(c) || c == '-' || c == '.' || c == '+';
    int count = numbers ? txtr[nt] : nt;
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(count));
    parse_scope_list(marks, 0, count, "tag-node", numbers ? nullptr : taxname);
    for (int v = 0; v < count; ++v)
        if (marks[v] == SCOPE_LISTED) txtrmsg[v][0] = 0;
    ram_release_low(mark);
}

// Writes commands that rebuild the tags when read back. Their order matters: the tree is read
// first, "ttag *!" makes that last tree the tag tree, and only then does "ttag +N" have a target.
void save_tags() {
    if (!txtdatin) error_exit("No messages to save!");
    print_strings("tread\n'Tree with tags'");
    print_newline();
    print_tag_tree(nt);
    print_strings(";");
    print_newline();
    print_strings("ttag *!;");
    print_newline();
    for (int v = 0; v < txtr[nt]; ++v) {
        if (!txtrmsg[v][0]) continue;
        print_strings("ttag +", int_to_str(v), " ", txtrmsg[v], ";");
        print_newline();
    }
}

// Separators that make empty lines go: a leading one, one with nothing but blanks after it
// up to the next separator or the end, and one that follows a slash.
void eliminate_empty_tag_lines() {
    if (!txtdatin) return;
    for (int v = 0; v < txtr[nt]; ++v) {
        std::string tag = txtrmsg[v];
        bool seen = false;
        for (size_t i = tag.size(); i-- > 0;) {
            if (tag[i] != '\\') {
                if (tag[i] != ' ') seen = true;
                continue;
            }
            if (i == 0 || !seen || tag[i - 1] == '/') tag.erase(i, 1);
            seen = false;
        }
        std::strcpy(txtrmsg[v], tag.c_str());
    }
    print_strings("Eliminated empty lines in tags");
    print_newline();
}

void set_tags_title() {
    if (!txtdatin) error_exit("Must save messages before changing title!");
    std::string title;
    int c = read_nonblank();
    while (c != ';' && c != EOF) {
        title += static_cast<char>(c);
        c = gtch();
    }
    if (c == ';') ungtch();
    // The title must be shorter than the buffer, which leaves a byte for the terminator of the
    // strcpy.
    if (title.size() >= sizeof globaltitle)
        error_exit("Title for tree-tags too long (max. 512 chars.)");
    std::strcpy(globaltitle, title.c_str());
}

void set_multi_line(int on) {
    new_line_for_tags = on;
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        max_multline_tag_width = read_int_arg();
        return;
    }
    int letter = std::tolower(c);
    if (letter < 'a' || letter > 'd') return;
    read_nonblank();
    // The letters a, b and c give 1, 2 and 3, and d gives 0, in either case. A width and a letter
    // are alternatives: after a number the function has already returned.
    multitag_position = letter == 'd' ? 0 : letter - 'a' + 1;
}

}  // namespace

// ttags [;||-|(|)|=|*N|*!|+N text|<<|<>|<L|/|!|>title|[|]|&] ;
void cmd_ttags() {
    // Only peeked at, so a bare command leaves its ";" unread for whoever reads next.
    int c = peek_nonblank();
    if (c == ';') {
        show_tags(false);
        return;
    }
    read_nonblank();
    switch (c) {
    case '|':
        show_tags(true);
        break;
    case '-':
        if (txtdatin) warn_user("Existing tree-tags will be erased");
        store_treemsg = 0;
        clear_tree_tags();
        break;
    case '(':
        store_treemsg = 1;
        break;
    case ')':
        store_treemsg = 0;
        break;
    case '=': {
        int next = peek_nonblank();
        if (next == '<' || next == '>' || next == '[') {
            if (!txtdatin || !store_treemsg || !domacros)
                error_printf("Option \"=%c\" valid only when macros and tree-tags connected",
                             next);
            // The sign is consumed here because exchange_tags_with_array looks for its doubled
            // form as the next character.
            read_nonblank();
            exchange_tags_with_array(next);
        }
        store_treemsg = 1;
        break;
    }
    case '*':
        set_tag_tree();
        break;
    case '+':
        write_tag_text();
        break;
    case '<':
        erase_tags();
        break;
    case '/':
        save_tags();
        break;
    case '!':
        eliminate_empty_tag_lines();
        break;
    case '>':
        set_tags_title();
        break;
    case '[':
    case ']':
        set_multi_line(c == '[');
        break;
    case '&':
        write_tag_tree_svg();
        break;
    default:
        ungtch();
        break;
    }
}

}  // namespace zem
