// The parenthetical tree reader and the command "tread". Reads only through gtch/ungtch and
// the argument readers; stores trees only through the tree buffer's own routines, and leaves
// the tag store to trees/tree_tags.
#include "trees/tread.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/newick_write.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

namespace {

const char* const excess_parens_text =
    "Parenthetical tree contains excess/unbalanced parentheses;\nexcess parentheses will be "
    "ignored";

// One tree being read: the working vector has room for node numbers below 3 nodz, so that
// redundant parentheses can be read before the repair removes them.
struct tree_reading {
    int32_t* w;         // working vector, 3 nodz + 1 entries (send_to_base may add one)
    int32_t* copy_map;  // nodes of a copied tree to their copies, nodz entries
    int32_t* path;      // scratch of a copy, nodz entries
    int room;           // 3 nodz: node numbers must stay below it
    int last;           // last node number in use
    int cur;            // current node
    int placed;         // terminals placed (a copy of a group counts two)
    int tags_read;
    int root_closed;  // the root's ")" was met: later ones pass without a word
    int warned;       // the excess-parenthesis warning was given

    int new_node(int parent) {
        if (last >= room - 1)
            error_exit("Parenthetical tree contains too many opening parents ... can't read it");
        w[++last] = parent;
        return last;
    }

    void tag_for(int node) {
        if (!tags_read) {
            begin_tree_tags();
            tags_read = 1;
        }
        read_tag_text(node);
    }

    void close_node() {
        if (peek_nonblank() == '=') tag_for(cur);
        if (cur == nt) {
            if (!root_closed) {
                int c = peek_nonblank();
                if (c != ';' && c != '*') {
                    warn_user(excess_parens_text);
                    warned = 1;
                }
                root_closed = 1;
            }
            return;
        }
        cur = w[cur];
    }

    void taxon_item() {
        int t = read_taxon_or_node();
        if (t < 0) {
            int c = peek_nonblank();
            error_printf("Unexpected character '%c' in parenthetical tree", c);
        }
        if (read_multitaxa) {
            for (int i = 0; i < nt; ++i)
                if (ladd[i] && w[i] == 0) {
                    w[i] = cur;
                    ++placed;
                }
            return;
        }
        if (w[t] != 0) error_exit("Taxon", int_to_str(t), "repeated");
        w[t] = cur;
        ++placed;
        if (peek_nonblank() == '=') tag_for(t);
    }

    // "+T N": the subtree of node N of stored tree T, with its topology, as one child of the
    // current node; a taxon N hangs from the current node itself.
    void copy_subtree() {
        int tree = read_int_arg();
        check_tree_number(tree);
        int node = read_int_arg();
        check_node_number(node, tree);
        const int32_t* src = mem_tree[tree];
        if (node < nt) {
            if (src[node] == 0)
                error_exit("No node", int_to_str(node), "in tree", int_to_str(tree));
            if (w[node] != 0) refuse_copy(tree, node, node);
            w[node] = cur;
            ++placed;
            ++tread_placed_taxa;
            return;
        }
        placed += 2;
        for (int i = 0; i < nodz; ++i) copy_map[i] = -1;
        copy_map[node] = new_node(cur);
        for (int t = 0; t < nt; ++t) {
            if (src[t] == 0) continue;
            int a = src[t];
            while (copy_map[a] < 0 && a != nt) a = src[a];
            if (copy_map[a] < 0) continue;  // not below the copied node
            if (w[t] != 0) refuse_copy(tree, node, t);
            ++tread_placed_taxa;
            copy_path(src, src[t]);
            w[t] = copy_map[src[t]];
        }
    }

    // Copies the nodes from a up to the first node already copied, each hanging from the copy
    // of its ancestor.
    void copy_path(const int32_t* src, int a) {
        int k = 0;
        for (; copy_map[a] < 0; a = src[a]) path[k++] = a;
        while (k > 0) {
            int v = path[--k];
            copy_map[v] = new_node(copy_map[src[v]]);
        }
    }

    [[noreturn]] void refuse_copy(int tree, int node, int taxon) {
        error_printf("Can't insert node %i of tree %i:\n   node %i contains taxon %s, already "
                     "placed )",
                     node, tree, node, taxname[taxon]);
    }
};

// The children of every node nt .. n - 1 of a working vector (nodes 0 .. n - 1 in use).
void count_children(const int32_t* w, int n, int32_t* kids) {
    for (int i = nt; i < n; ++i) kids[i] = 0;
    for (int i = 0; i < n; ++i) {
        if (i == nt) continue;
        if (i < nt && w[i] == 0) continue;
        ++kids[w[i]];
    }
}

}  // namespace

void make_bush_tree(int32_t* tree) {
    for (int t = 0; t < nt; ++t) tree[t] = nt;
    tree[nt] = nt + 1;
}

void repair_parenthetical_tree(int32_t* w, int n, int tags_read) {
    char* mark = ram_low_mark();
    int32_t* kids = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    count_children(w, n, kids);
    if (tags_read) {
        for (int v = nt; v < n; ++v) {
            if (kids[v] >= 2) continue;
            unsigned char was = silent;
            silent = 0;
            for (int t = 0; t < nt; ++t)
                if (w[t] == v) {
                    std::snprintf(aprinbuf, sizeof aprinbuf,
                                  "Note: error seems to be around terminal %i (%s)\n", t,
                                  taxname[t]);
                    print_strings(aprinbuf);
                }
            silent = was;
            error_exit("Sorry, for reading trees with tags, parentheses *must* be balanced");
        }
    }
    // Child lists, then the new root: the root, or the first descendant of a chain of single
    // children that has two or more.
    int32_t* first = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    int32_t* next = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    int32_t* keeper = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    int32_t* renum = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    int32_t* queue = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) first[i] = next[i] = renum[i] = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (i == nt || (i < nt && w[i] == 0)) continue;
        next[i] = first[w[i]];
        first[w[i]] = i;
    }
    int top = nt;
    while (top >= nt && kids[top] == 1) top = first[top];
    if (top < nt || kids[top] < 2) error_exit("Sorry, couldn't fix excess of opening parentheses!");
    // Breadth-first from the new root: kept nodes (two or more children) are numbered in the
    // order reached; every node records its nearest kept ancestor.
    int count = nt;
    int head = 0, tail = 0;
    renum[top] = count++;
    keeper[top] = top;
    queue[tail++] = top;
    while (head < tail) {
        int v = queue[head++];
        int above = renum[v] >= 0 ? v : keeper[v];
        for (int c = first[v]; c >= 0; c = next[c]) {
            keeper[c] = above;
            if (c < nt) continue;
            if (kids[c] >= 2) renum[c] = count++;
            queue[tail++] = c;
        }
    }
    int32_t* out = ram_low_array_zero<int32_t>(static_cast<uint64_t>(n > nodz ? n : nodz));
    for (int i = 0; i < n; ++i) {
        if (i == top || (i < nt && w[i] == 0)) continue;
        if (i < nt)
            out[i] = renum[keeper[i]];
        else if (renum[i] >= 0)
            out[renum[i]] = renum[keeper[i]];
    }
    out[nt] = count;
    std::memcpy(w, out, sizeof(int32_t) * static_cast<size_t>(count > nt ? count : nt + 1));
    w[nt] = count;
    count_children(w, count, kids);
    for (int v = nt; v < count; ++v)
        if (kids[v] < 2) error_exit("Sorry, couldn't fix excess of opening parentheses!");
    ram_release_low(mark);
}

// Whether the last tree read had its root's ")" (a file that ends after it ends between trees).
static bool last_tree_closed = false;

int read_parenthetical_tree(int32_t* dest) {
    char* mark = ram_low_mark();
    tree_reading r{};
    r.room = 3 * nodz;
    r.w = ram_low_array_zero<int32_t>(static_cast<uint64_t>(r.room) + 1);
    r.copy_map = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    r.path = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    r.last = nt - 1;
    r.cur = -1;
    int c = '(';
    for (;;) {
        if (c == '(') {
            r.cur = r.new_node(r.cur);
            c = read_nonblank();
            if (c == '*' || c == ';') break;
            continue;
        }
        if (c == ')')
            r.close_node();
        else if (c == '+')
            r.copy_subtree();
        else
            r.taxon_item();
        c = read_nonblank();
        if (c == '*' || c == ';') break;
    }
    last_tree_closed = r.root_closed != 0;
    if (r.placed < 2) error_exit("A parenthetical tree must contain two or more terminals");
    int32_t* w = r.w;
    int n = r.last + 1;
    if (send_to_base) {
        bool absent = false;
        for (int t = 0; t < nt && !absent; ++t) absent = w[t] == 0;
        if (absent) {
            for (int i = 0; i < n; ++i)
                if (i != nt && w[i] == nt) w[i] = n;
            w[n] = nt;
            for (int t = 0; t < nt; ++t)
                if (w[t] == 0) w[t] = nt;
            ++n;
        }
    }
    w[nt] = n;
    int32_t* kids = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    count_children(w, n, kids);
    bool single = false;
    for (int v = nt; v < n && !single; ++v) single = kids[v] < 2;
    if (single) {
        if (!r.warned) warn_user(excess_parens_text);
        repair_parenthetical_tree(w, n, r.tags_read);
    }
    if (r.tags_read)
        finish_tree_tags(w);
    else
        canonical_renumber(w);
    for (int i = w[nt]; i < nodz; ++i) w[i] = 0;
    std::memcpy(dest, w, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
    return c;
}

namespace {

// Grows a full buffer by 100 slots without a word; "Tree buffer is full" when it cannot.
void make_room_for_trees() {
    if (trees_in_mem < maxtrees) return;
    set_tree_space(trees_in_mem + 100, 0);
    if (trees_in_mem >= maxtrees) error_exit("Tree buffer is full");
}

// "[" or "]", then "&N", ";" or a separator character.
void read_tag_mode() {
    cattags = gtch() == '[' ? 1 : 0;
    int c = read_nonblank();
    if (c == '&') {
        int code = read_int_arg();
        if (code < 0) error_exit("Give ASCII number for tag separator");
        cattagseparator = code == 0 ? 1 : code;
    } else if (c == ';') {
        cattagseparator = 0;
    } else {
        cattagseparator = c;
    }
    print_strings("When reading tags from parenthetical trees, ", cattags ? "add" : "don't add",
                  " them to existing tags", " \n");
}

}  // namespace

int read_tree_group_option() {
    int c = peek_nonblank();
    int group = -1;
    bool exclusive = true;
    if (c == '=' || c == '>') {
        gtch();
        exclusive = c == '=';
        group = read_int_arg();
        if (group < 0 || group >= num_treegroups)
            error_printf("Can store trees only as groups 0-%i", num_treegroups - 1);
    } else if (autotreegroups) {
        group = nextautotreegroup;
        if (++nextautotreegroup >= num_treegroups) nextautotreegroup = 0;
    }
    if (group >= 0 && exclusive)
        for (int i = 0; i < trees_in_mem; ++i) take_tree_from_group(i, group);
    return group;
}

namespace {

// The end of the file came before the ";" that ends the trees (inside a tree, or after a "*"
// that announced one more).
[[noreturn]] void trees_cut_short(int first, bool inside_a_tree) {
    clear_progress_line();
    error_printf(inside_a_tree
                     ? "File %s ends inside a tree (%i trees read before it)"
                     : "File %s ends before the \";\" that closes its trees (%i trees read)",
                 input_name(), trees_in_mem - first);
}

// An optional title between quotes, echoed; with a group, the group takes the name of the
// input source.
void read_tread_title(int group) {
    if (peek_nonblank() != '\'') return;
    gtch();
    out_char('\'');
    for (int c = gtch(); c != '\'' && c != 0; c = gtch()) {
        refuse_end_of_file_inside("the quotes of its title");
        if (c != '\r') out_char(c);
    }
    out_char('\'');
    end_output_line();
    if (group >= 0) set_tree_group_name(group, path_basename(input_name()));
}

}  // namespace

// tread [ [ | ] sep ] [ =G | >G ] [ 'title' ] tree * tree * ... ;
void cmd_tread() {
    if (!datatag) error_exit("Must read data first");
    make_room_for_trees();
    ignore_quotes = 1;
    int c = peek_nonblank();
    if (c == '[' || c == ']') {
        read_tag_mode();
        ignore_quotes = 0;
        return;
    }
    int group = read_tree_group_option();
    read_tread_title(group);
    ignore_quotes = 0;
    int first = trees_in_mem;
    c = read_nonblank();
    // A file closed before any tree was saved in it ends so too: no tree to read.
    if (c == ';') return;
    recalctree = 1;
    if (c != '(') ungtch();
    int end = ';';
    do {
        if (end == '*') {
            c = read_nonblank();
            if (c == ';') {
                if (ended_by_end_of_input()) trees_cut_short(first, false);
                break;
            }
            if (c != '(') ungtch();
        }
        tread_placed_taxa = 0;
        report_progress(0, 0, "Reading trees");
        int32_t* slot = mem_tree[trees_in_mem];
        end = read_parenthetical_tree(slot);
        // A file cut inside a tree (a save that never ended) reads as a tree of the taxa
        // before the cut: it is dropped, the trees before it stay.
        // A whole tree that the end of the file follows lacks only its "*" or ";".
        if (end == ';' && ended_by_end_of_input()) trees_cut_short(first, !last_tree_closed);
        if (tread_placed_taxa < 2) make_bush_tree(slot);
        int n = add_tree_slot(nullptr, 0);
        if (group >= 0) put_tree_in_group(n, group);
        if (end == '*') make_room_for_trees();
    } while (end == '*');
    clear_progress_line();
    if (group >= 0) treegroupdef[group / 32] |= 1u << (group % 32);
    int last = trees_in_mem - 1;
    if (last >= first)
        std::memcpy(anx, mem_tree[last], sizeof(int32_t) * static_cast<size_t>(nodz));
    print_strings(int_to_str(trees_in_mem - first), " trees read (trees ", int_to_str(first), "-",
                  int_to_str(last), ")", " \n");
}

}  // namespace zem
