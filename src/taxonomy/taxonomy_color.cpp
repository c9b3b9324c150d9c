// Colouring taxonomic categories on a stored tree ("taxonomy :"): each chosen category gets
// one of ten colours, the colours are optimized over the tree's branches by parsimony, and the
// result becomes the tree tags, ready for "ttag &" with colours.
#include "taxonomy/taxonomy.h"
#include "taxonomy/taxonomy_work.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// Paints the taxa of chosen categories with colour bits, then finds the colours of a tree's inner
// nodes by parsimony and writes them as tree tags. The command fills stateof for the taxa, either
// by the default grouping or element by element, with later paint covering earlier;
// taxonomy_color_tags combines these sets from the tips to the root and settles them on the way
// back. Colours are the ten bits from 1 to 512, so a set of them fits in one integer. NO_COLOR is
// the next bit up and takes part in the optimization like a colour.
constexpr int NO_COLOR = 1024;

// Cycles 1, 2, 4 up to 512 and back to 1, so an eleventh group shares the colour of the first.
int next_color(int c) { return c >= 512 ? 1 : c << 1; }

// The child links are copies of lef and sis taken once at the start, so later use of those shared
// arrays for another tree does not disturb the painting.
struct taxo_color_run {
    std::vector<int32_t> stateof;  // per node a colour bit, a set of them, or NO_COLOR
    std::vector<int32_t> first, next;  // children of the taxonomy, smallest first
};

// Every taxon below node in the taxonomy (node itself for a terminal) takes the colour.
void taxo_paint(taxo_color_run& r, int node, int color) {
    std::vector<int32_t> stack{node};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (v < nt) {
            r.stateof[static_cast<size_t>(v)] = color;
            continue;
        }
        for (int c = r.first[static_cast<size_t>(v)]; c >= 0; c = r.next[static_cast<size_t>(c)])
            stack.push_back(c);
    }
}

// Default grouping, used when no element is typed. Internal nodes get colours in preorder, an
// ancestor before its descendants, so the innermost category decides a taxon's colour. With A
// holding B, followed by C, the colours are 1, 2 and 4, and a taxon of B goes from 1 to 2.
void taxonomy_color_groups(taxo_color_run& r) {
    int color = 1;
    std::vector<int32_t> order, stack{static_cast<int32_t>(nt)};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        order.push_back(v);
        size_t at = stack.size();
        for (int c = r.first[static_cast<size_t>(v)]; c >= 0; c = r.next[static_cast<size_t>(c)])
            if (c >= nt) stack.push_back(c);
        std::reverse(stack.begin() + static_cast<long>(at), stack.end());
    }
    // The root at index 0 is left out: taxa hanging straight from it keep NO_COLOR unless they are
    // named terminals.
    for (size_t i = 1; i < order.size(); ++i) {
        taxo_paint(r, order[i], color);
        color = next_color(color);
    }
    for (int t = 0; t < nt; ++t)
        if (taxonomy_node_named(t)) {
            r.stateof[static_cast<size_t>(t)] = color;
            color = next_color(color);
        }
}

// The bits from NO_COLOR down to 1 that the fewest children lack (plus one for a bit other
// than prefer, when prefer is given).
int taxo_least_lacking(const std::vector<int>& kids, const std::vector<int32_t>& state,
                       int prefer) {
    int best = 1 << 30, set = 0;
    // Counts the changes each bit would cost. Children 1, 1, 2 and 4 lack bit 1 twice and bits 2
    // or 4 three times, so the result is 1; with prefer 2, bit 1 also costs 3, and the tie gives
    // 1|2 = 3.
    for (int b = NO_COLOR; b >= 1; b >>= 1) {
        int score = 0;
        for (int k : kids) score += !(state[static_cast<size_t>(k)] & b);
        if (prefer && b != prefer) ++score;
        if (score < best) {
            best = score;
            set = b;
        } else if (score == best) {
            set |= b;
        }
    }
    return set;
}

void taxonomy_color_tags(taxo_color_run& r, const int32_t* tree) {
    const size_t z = static_cast<size_t>(nodz);
    std::vector<int32_t> state(z, 0), first(z), next(z), last(z);
    build_child_lists(tree, first.data(), next.data(), last.data(), nullptr);
    for (int t = 0; t < nt; ++t)
        if (tree[t]) state[static_cast<size_t>(t)] = r.stateof[static_cast<size_t>(t)];
    std::vector<int> pre, stack{nt};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        pre.push_back(v);
        for (int c = first[static_cast<size_t>(v)]; c >= 0; c = next[static_cast<size_t>(c)])
            if (c >= nt) stack.push_back(c);
    }
    std::vector<std::vector<int>> kids(z);
    for (int v : pre)
        for (int c = first[static_cast<size_t>(v)]; c >= 0; c = next[static_cast<size_t>(c)])
            kids[static_cast<size_t>(v)].push_back(c);
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        const std::vector<int>& k = kids[static_cast<size_t>(*it)];
        int s;
        auto st = [&](int i) { return state[static_cast<size_t>(k[static_cast<size_t>(i)])]; };
        if (k.size() == 2) {
            // Common colours if there are some, else the union: 3 and 2 give 2, while 1 and 2 give
            // 3.
            s = st(0) & st(1);
            if (!s) s = st(0) | st(1);
        } else if (k.size() == 3) {
            int a = st(0), b = st(1), c = st(2);
            // Colours in all three, else those in at least two, else the union: 1, 1 and 2 give 1.
            s = a & b & c;
            if (!s) s = ((b | c) & a) | (b & c);
            if (!s) s = a | b | c;
        } else {
            s = ~0;
            for (size_t i = 0; i < k.size(); ++i) s &= st(static_cast<int>(i));
            if (!s || k.empty()) s = taxo_least_lacking(k, state, 0);
        }
        state[static_cast<size_t>(*it)] = s;
    }
    std::vector<int32_t> down = state;
    // Goes back from the root, whose set is already final. Preorder guarantees that the ancestor's
    // set is settled before v is reached.
    for (size_t i = 1; i < pre.size(); ++i) {
        int v = pre[i];
        int p = state[static_cast<size_t>(tree[v])], s = down[static_cast<size_t>(v)];
        if ((s & p) == p) {
            state[static_cast<size_t>(v)] = p;
            continue;
        }
        // Some ancestor colour is not in the node's own set, so the cheapest sets for each
        // ancestor colour are joined. With ancestor 1 and children 2 and 4, bits 1, 2 and 4 all
        // cost 2 changes, and the result is 7.
        int rebuilt = 0;
        for (int b = NO_COLOR; b >= 1; b >>= 1)
            if (p & b) rebuilt |= taxo_least_lacking(kids[static_cast<size_t>(v)], down, b);
        state[static_cast<size_t>(v)] = rebuilt;
    }
    for (int v = 0; v < nodz; ++v) {
        txtr[v] = tree[v];
        // A single colour is tagged by its bit position, 1 as "0" and 512 as "9". NO_COLOR and
        // sets of several bits, for which s & (s - 1) is not 0, share "(0,0,0)". An empty set, as
        // for a taxon absent from the tree, clears the tag.
        int s = state[static_cast<size_t>(v)];
        char* tag = txtrmsg[v];
        if (!s)
            tag[0] = 0;
        else if (s == NO_COLOR || (s & (s - 1)))
            std::snprintf(tag, static_cast<size_t>(maxtxtsz), "(0,0,0)");
        else
            std::snprintf(tag, static_cast<size_t>(maxtxtsz), "%i", __builtin_ctz(s));
    }
    txtdatin = 1;
    recompute_tag_sizes();
}

void taxo_warn_ignored_levels() {
    warn_user("Subdivision level (S) and min. group size (M)\nare ignored for group-coloring.\n"
              "If you REALLY want divisions, use \"\\M>S\" instead of \"/M>S\"");
}

}  // namespace

void taxonomy_color_trees() {
    taxo_color_run r;
    const size_t z = static_cast<size_t>(nodz);
    r.stateof.assign(z, 0);
    std::vector<uint8_t> trees(static_cast<size_t>(trees_in_mem) + 1, 0);
    if (!taxonomy_read_tree_list(trees.data()))
        for (int t = 0; t < trees_in_mem; ++t) trees[static_cast<size_t>(t)] = 1;
    int selected = 0;
    for (int t = 0; t < trees_in_mem; ++t) selected += trees[static_cast<size_t>(t)];
    // There is one tag tree, rewritten whole for each tree, so the tags of several trees cannot be
    // kept. With no list typed all trees count as chosen, and this passes only if at most one is
    // in memory.
    if (selected > 1)
        error_exit("On character-mode versions, you must specify a single tree for color-mapping");
    for (int t = 0; t < nt; ++t) r.stateof[static_cast<size_t>(t)] = NO_COLOR;
    anc_to_lefsis(taxonomy_tree);
    count_terminals(taxonomy_tree);
    r.first.assign(lef, lef + z);
    r.next.assign(sis, sis + z);
    const int count = taxonomy_tree[nt];
    int c = peek_nonblank();
    if (c != '/' && c != '\\' && c != '=') taxonomy_color_groups(r);
    // One step before colour 1, since each element advances the colour before using it.
    int color = 512;
    std::vector<int8_t> flags(z, 0);
    std::vector<int32_t> depth(z, 0), queue, groups;
    for (c = peek_nonblank(); c == '/' || c == '\\' || c == '='; c = peek_nonblank()) {
        color = next_color(color);
        read_nonblank();
        if (c == '=') {
            read_word();
            // The first match takes the element's colour and each later one the next: three
            // matches in the first element get 1, 2 and 4, and the next element starts at 8.
            bool first_match = true;
            for (int v = 0; v < count; ++v) {
                if (!taxonomy_node_named(v) || !taxonomy_word_matches(taxonomy_names[v], cmdname))
                    continue;
                if (!first_match) color = next_color(color);
                first_match = false;
                taxo_paint(r, v, color);
            }
            continue;
        }
        int level = 0, size = 0;
        if (c == '/') {
            if (std::isdigit(peek_nonblank())) level = read_int_arg();
            if (next_is_char('>')) {
                size = read_int_arg();
                if (size < 1 || size > nt) error_printf("Sub-division size must be 1-%i", nt);
            }
            if (level || size) taxo_warn_ignored_levels();
            taxonomy_category_lookup(flags.data());
            for (int k = nt; k < count; ++k)
                if (flags[static_cast<size_t>(k)] > 0) taxo_paint(r, k, color);
            continue;
        }
        level = read_int_arg();
        if (level < 1 || level > nt) error_printf("Sub-division level must be 1-%i", nt);
        if (next_is_char('>')) {
            size = read_int_arg();
            if (size < 1 || size > nt) error_printf("Sub-division size must be 1-%i", nt);
        }
        taxonomy_category_lookup(flags.data());
        for (int k = nt; k < count; ++k) {
            if (flags[static_cast<size_t>(k)] <= 0) continue;
            depth[static_cast<size_t>(k)] = 0;
            queue.assign(1, k);
            groups.clear();
            for (size_t q = 0; q < queue.size(); ++q) {
                int x = queue[q];
                bool named_child = false;
                if (x >= nt)
                    for (int ch = r.first[static_cast<size_t>(x)]; ch >= 0;
                         ch = r.next[static_cast<size_t>(ch)])
                        named_child = named_child || taxonomy_node_named(ch);
                if (x < nt || !named_child || taxnum[x] <= size) {
                    groups.push_back(x);
                    continue;
                }
                int d = depth[static_cast<size_t>(x)] + 1;
                for (int ch = r.first[static_cast<size_t>(x)]; ch >= 0;
                     ch = r.next[static_cast<size_t>(ch)]) {
                    depth[static_cast<size_t>(ch)] = d;
                    if (d < level)
                        queue.push_back(ch);
                    else
                        groups.push_back(ch);
                }
            }
            // A named group opens a new colour, except the first; an unnamed one takes the colour
            // current at that point. Starting from 4, a named, an unnamed and a named group get 4,
            // 4 and 8.
            std::vector<int32_t> group_color(groups.size());
            bool first_named = true;
            for (size_t i = 0; i < groups.size(); ++i) {
                if (taxonomy_node_named(groups[i])) {
                    if (!first_named) color = next_color(color);
                    first_named = false;
                }
                group_color[i] = color;
            }
            for (size_t i = 0; i < groups.size(); ++i) taxo_paint(r, groups[i], group_color[i]);
        }
    }
    for (int i = 0; i < trees_in_mem; ++i) {
        if (!trees[static_cast<size_t>(i)]) continue;
        taxonomy_color_tags(r, mem_tree[i]);
        std::snprintf(globaltitle, sizeof globaltitle, "Tree %i", i);
        int keep = store_treemsg;
        store_treemsg = 0;
        print_formatted("Stored color-tags for tree %i (save with ", i);
        print_strings("ttag & filename colors;", ")");
        print_newline();
        store_treemsg = keep;
    }
}

}  // namespace zem
