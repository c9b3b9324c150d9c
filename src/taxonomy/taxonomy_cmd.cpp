// The command "taxonomy": switching taxonomies on and off, drawing, listing, contracting and
// storing the taxonomy, and the category selection its comparisons with trees share. The
// comparisons themselves are in taxonomy_trees.cpp, taxonomy_verbose.cpp and taxonomy_color.cpp.
#include "taxonomy/taxonomy.h"
#include "taxonomy/taxonomy_work.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// Runs the options of "taxonomy" and turns typed elements into marks on taxonomy nodes. The
// command first settles the on/off switch, which needs no data, then demands data and a taxonomy,
// and for the tree reports also trees, before passing control on. The indented listing and the
// category selection walk the taxonomy through the shared lef and sis lists, which must be rebuilt
// from taxonomy_tree beforehand. Selection unites the marks of successive elements, and its "="
// elements use the case-blind substring match that starts here.
int taxonomy_word_matches(const char* name, const char* word) {
    auto low = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    for (int i = 0; name[i];) {
        int j = 0, k = i;
        for (;;) {
            if (!word[j]) return 1;
            // An underscore in word also stands for the end of a name part: "felis_" matches
            // "Felis" and "Felis,Carnivora", but not "Felisia".
            if (word[j] == '_' && (!name[k] || name[k] == ',')) return 1;
            if (!name[k] || low(name[k]) != low(word[j])) break;
            ++j;
            ++k;
        }
        // The scan resumes where the comparison failed.
        i = k > i ? k : i + 1;
    }
    return 0;
}

namespace {

// The category levels and sizes of a "/" or backslash element.
void taxo_read_level_and_size(int* level, int* size, bool backslash) {
    // Without a digit or a ">" the caller's defaults stay, so a bare "/" means level 0, the listed
    // category by itself.
    if (std::isdigit(peek_nonblank())) {
        *level = read_int_arg();
        if (*level < (backslash ? 1 : 0) || *level > nt)
            error_printf("Sub-division level must be 1-%i", nt);
    }
    if (next_is_char('>')) {
        *size = read_int_arg();
        if (*size < 1 || *size > nt) error_printf("Sub-division size must be 1-%i", nt);
    }
}

}  // namespace

int taxonomy_select_categories(uint8_t* sel) {
    const int count = taxonomy_tree[nt];
    terminals_below(taxonomy_tree, taxnum);
    anc_to_lefsis(taxonomy_tree);
    for (int v = 0; v < nodz; ++v) sel[v] = 0;
    std::vector<int8_t> flags(static_cast<size_t>(nodz), 0);
    std::vector<int32_t> depth(static_cast<size_t>(nodz), 0), queue;
    int any = 0;
    for (;;) {
        int c = peek_nonblank();
        // The result is 1 once an element was read, even if it marked nothing, so a caller can
        // tell an empty selection from no selection.
        if (c != '/' && c != '\\' && c != '=') return any;
        read_nonblank();
        any = 1;
        if (c == '=') {
            read_word();
            for (int v = 0; v < count; ++v)
                if (taxonomy_node_named(v) && taxonomy_word_matches(taxonomy_names[v], cmdname))
                    sel[v] = 1;
            continue;
        }
        bool backslash = c == '\\';
        int level = backslash ? 1 : 0, size = 0;
        taxo_read_level_and_size(&level, &size, backslash);
        taxonomy_category_lookup(flags.data());
        for (int k = nt; k < count; ++k) {
            if (flags[static_cast<size_t>(k)] <= 0) continue;
            depth[static_cast<size_t>(k)] = 0;
            queue.assign(1, k);
            if (!backslash) sel[k] = 1;
            // Goes down level by level. The queue grows during the loop, so it is indexed:
            // iterators might not survive push_back.
            for (size_t q = 0; q < queue.size(); ++q) {
                int x = queue[q];
                if (x < nt) continue;
                int d = depth[static_cast<size_t>(x)] + 1;
                if (!backslash) {
                    // Only marked children are queued, so an unnamed or too small child ends its
                    // branch. With "/2>3", named children and grandchildren of at least 3 taxa are
                    // marked, and nothing deeper.
                    for (int ch = lef[x]; ch >= 0; ch = sis[ch]) {
                        depth[static_cast<size_t>(ch)] = d;
                        if (d <= level && taxnum[ch] >= size && taxonomy_node_named(ch)) {
                            sel[ch] = 1;
                            queue.push_back(ch);
                        }
                    }
                    continue;
                }
                bool named_child = false;
                for (int ch = lef[x]; ch >= 0; ch = sis[ch])
                    if (taxonomy_node_named(ch)) named_child = true;
                // A backslash element marks the parts instead of the whole. With level 2 and size
                // 3, a category of 10 taxa is divided; an internal child of 3 taxa is marked
                // whole, while one of 7 with named children has these marked instead.
                if (!named_child || taxnum[x] <= size) {
                    sel[x] = 1;
                    continue;
                }
                for (int ch = lef[x]; ch >= 0; ch = sis[ch]) {
                    depth[static_cast<size_t>(ch)] = d;
                    if (d < level)
                        queue.push_back(ch);
                    else if (taxonomy_node_named(ch))
                        sel[ch] = 1;
                }
            }
        }
    }
}

namespace {

void taxonomy_draw() {
    clear_node_labels();
    for (int v = 0; v < nodz; ++v) std::strcpy(nodmsg[v], taxonomy_names[v]);
    std::snprintf(treetitle, sizeof treetitle, "Taxonomy tree");
    draw_tree(taxonomy_tree, nt);
}

// Needs lef, sis and htulist filled for the taxonomy and curtax_level at the depth of n. The level
// goes up before the children and down at the end, so siblings start at the same indentation;
// terminals are printed here, without recursion, three spaces deeper than n.
void print_taxonomy(int n) {
    for (int i = 0; i < curtax_level; ++i) print_strings("   ");
    ++curtax_level;
    if (taxonomy_node_named(n)) print_formatted("%s (%i)\n", taxonomy_names[n], htulist[n]);
    std::vector<int32_t> kids;
    for (int c = lef[n]; c >= 0; c = sis[c]) kids.push_back(c);
    for (int c : kids) {
        if (c >= nt) {
            print_taxonomy(c);
        } else if (taxonomy_node_named(c)) {
            for (int i = 0; i < curtax_level; ++i) print_strings("   ");
            print_formatted("%s (1)\n", taxonomy_names[c]);
        }
    }
    --curtax_level;
}

void taxonomy_list_indented() {
    if (taxonomy_node_named(nt))
        print_formatted("\nFull taxonomy of %s:\n\n", taxonomy_names[nt]);
    else
        print_strings("\nFull taxonomy:\n\n");
    curtax_level = 0;
    anc_to_lefsis(taxonomy_tree);
    terminals_below(taxonomy_tree, htulist);
    print_taxonomy(nt);
    print_newline();
}

// Shortens compound names in place: other nodes keep what precedes the first comma, the root what
// follows its last. "Felidae,Carnivora" becomes "Felidae", but at the root it becomes "Carnivora".
// The count is of names changed.
void taxonomy_contract() {
    int count = 0;
    for (int v = 0; v < taxonomy_tree[nt]; ++v) {
        if (v == nt) continue;
        char* comma = std::strchr(taxonomy_names[v], ',');
        if (!comma) continue;
        *comma = 0;
        ++count;
    }
    char* root = taxonomy_names[nt];
    if (char* last = std::strrchr(root, ',')) {
        std::memmove(root, last + 1, std::strlen(last + 1) + 1);
        ++count;
    }
    print_formatted("Contracted the categories for %i nodes", count);
    print_newline();
}

void taxonomy_store_as_tree() {
    // Room for one more tree is requested first, and the repeated test finds out whether it was
    // granted.
    if (trees_in_mem >= maxtrees) set_tree_space(maxtrees + 1, 0);
    if (trees_in_mem >= maxtrees) error_exit("Sorry, not enough RAM to store more trees");
    int slot = add_tree_slot("Taxonomy_Tree", 0);
    std::memcpy(mem_tree[slot], taxonomy_tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    print_formatted("Storing taxonomy as a RAM tree (tree %i)", trees_in_mem - 1);
    print_newline();
}

}  // namespace

void cmd_taxonomy() {
    int c = read_nonblank();
    if (c == '=' || c == '-') {
        int want = c == '=';
        // Once data are read, asking for the setting already in force is accepted; only a change
        // is refused.
        if (datatag && want != allow_taxonomy)
            error_exit("Handling of taxonomy must be changed before reading data");
        allow_taxonomy = want;
        return;
    }
    require_data("displaying taxonomy tree");
    if (!allow_taxonomy || !taxonomy_tree)
        error_exit("To process taxonomy, you must read the data with \"taxonomy;\"");
    ram_unlock_search();  // the reports take their space from the arena
    switch (c) {
    case ';':
        ungtch();
        taxonomy_draw();
        return;
    case '/':
        taxonomy_list_indented();
        return;
    case ']':
        taxonomy_contract();
        return;
    case '+':
        taxonomy_store_as_tree();
        return;
    case '*':
    case '&':
    case '|':
    case '<':
    case '!':
    case ':':
        require_trees();
        break;
    default:
        error_printf("Unrecognized option for \"taxonomy\": %c", c);
    }
    switch (c) {
    case '*':
        taxonomy_label_trees();
        break;
    case '<':
        taxonomy_shrink_groups();
        break;
    case '&':
    case '|':
        taxonomy_list_groups(c == '|');
        break;
    case '!':
        taxonomy_verbose_list();
        break;
    // Only ":" is left for this branch, since the first switch lets through just the six options
    // that need trees.
    default:
        taxonomy_color_trees();
        break;
    }
}

}  // namespace zem
