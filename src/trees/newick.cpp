// The Newick reader: one tree after the other into free slots of the buffer, taxa by name or
// by number, labels (":" values or plain words) kept as tree tags. Nothing here writes trees.
#include "trees/newick.h"
#include "data/data.h"
#include "data/readers.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

int newick_read_tags = 0;

namespace {

bool ends_label(int c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

// An optional label for the node; count is the number of labels read before in this tree.
// Returns 1 when a label was read.
int read_newick_label(int node, int count) {
    int c = peek_nonblank();
    if (ends_label(c) || c == 0) return 0;
    bool bracketed = c == '[';
    if (c == ':') {
        gtch();
        bracketed = false;
    }
    if (count == 0)
        for (int i = 0; i < nodz; ++i) txtrmsg[i][0] = 0;
    char* row = txtrmsg[node];
    int n = 0;
    if (peek_nonblank() == '.') row[n++] = '0';
    if (bracketed) {
        for (c = gtch(); c != ']' && c != 0 && c != 4; c = gtch())
            if (n < maxtxtsz - 1) row[n++] = static_cast<char>(c);
    } else {
        for (c = gtch(); c > ' ' && !ends_label(c); c = gtch())
            if (n < maxtxtsz - 1) row[n++] = static_cast<char>(c);
        if (ends_label(c)) ungtch();
    }
    row[n] = 0;
    return 1;
}

// A taxon name, plain or between single quotes (a blank inside becoming "_", a doubled quote
// one quote); the names in the tree match the stored names exactly.
int read_newick_taxon_name() {
    std::string name;
    int c = gtch();
    if (c == '\'') {
        for (;;) {
            c = gtch();
            if (c == 0 || c == 4) break;
            if (c == '\'') {
                if (gtch() == '\'') {
                    name.push_back('\'');
                    continue;
                }
                ungtch();
                break;
            }
            name.push_back(c <= ' ' ? '_' : static_cast<char>(c));
        }
    } else {
        for (; c > ' ' && !ends_label(c) && c != ':' && c != '['; c = gtch())
            name.push_back(static_cast<char>(c));
        ungtch();
    }
    if (name.empty()) error_exit("Expected taxon name");
    for (int t = 0; t < nt; ++t)
        if (name == taxname[t]) return t;
    error_exit("Unidentified taxon name:", name.c_str());
}

// Reads one tree into the next free slot; returns the number of labels it carried.
int read_newick_tree() {
    if (trees_in_mem >= maxtrees) error_exit("No space to store new trees");
    char* mark = ram_low_mark();
    int32_t* w = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
    int open = -1, next = nt, labels = 0;
    for (;;) {
        int c = read_nonblank();
        if (c == ';' || c == 0 || c == 4) break;
        if (c == ',') continue;
        if (c == '(') {
            if (next >= nodz) error_exit("Sorry, couldn't read tree (unbalanced parents.)");
            int node = next++;
            w[node] = open < 0 ? 0 : open;
            open = node;
            continue;
        }
        if (c == ')') {
            if (open < 0) error_exit("Too many trailing parentheses in tread");
            labels += read_newick_label(open, labels);
            open = open == nt ? -1 : w[open];
            continue;
        }
        if (open < 0) error_exit("Sorry, couldn't read tree (unbalanced parents.)");
        int t;
        if (c >= '0' && c <= '9') {
            ungtch();
            int k = read_int_arg();
            if (k < 1 || k > nt) error_printf("No taxon %i", k);
            t = k - 1;
        } else {
            ungtch();
            t = read_newick_taxon_name();
        }
        labels += read_newick_label(t, labels);
        if (w[t] != 0) error_exit("Taxon", taxname[t], "repeated");
        w[t] = open;
    }
    int n = next;
    if (send_to_base) {
        for (int t = 0; t < nt; ++t)
            if (w[t] == 0) w[t] = nt;
    }
    w[nt] = n;
    std::string kids(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        if (i == nt || (i < nt && w[i] == 0)) continue;
        if (kids[static_cast<size_t>(w[i])] < 2) ++kids[static_cast<size_t>(w[i])];
    }
    for (int v = nt; v < n; ++v)
        if (kids[static_cast<size_t>(v)] < 2)
            error_exit("Sorry, couldn't read tree (unbalanced parents.)");
    if (labels) {
        const char* name = input_name();
        const char* slash = std::strrchr(name, '/');
        std::snprintf(globaltitle, sizeof globaltitle, "Tree-tags from %s",
                      slash ? slash + 1 : name);
        renumber_tree_with_labels(w, txtrmsg);
        std::memcpy(txtr, w, sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int i = w[nt]; i < nodz; ++i) txtr[i] = 0;
        recompute_tag_sizes();
        txtdatin = 1;
    } else {
        canonical_renumber(w);
    }
    for (int i = w[nt]; i < nodz; ++i) w[i] = 0;
    std::memcpy(mem_tree[trees_in_mem], w, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
    ++trees_in_mem;
    return labels;
}

}  // namespace

void read_newick_treefile() {
    open_and_push_input();
    int depth = input_depth();
    const char* base = std::strrchr(cmdname, '/');
    std::string group_name = base ? base + 1 : cmdname;
    ignore_eof_msg = 1;
    newick_read_tags = 0;
    int first = trees_in_mem;
    for (;;) {
        newick_read_tags += read_newick_tree();
        report_progress(trees_in_mem - first, trees_in_mem - first + 1, "Reading");
        peek_nonblank();
        if (input_depth() < depth || input_at_eof()) break;
    }
    clear_progress_line();
    if (input_depth() == depth) close_input_source();
    if (autotreegroups) auto_tree_group(group_name.c_str(), first, trees_in_mem);
    int count = trees_in_mem - first;
    const char* word = count > 1 ? "trees" : "tree";
    char text[160];
    int len = std::snprintf(text, sizeof text, "Read %i %s from Newick tree-file (%s %i", count,
                            word, word, first);
    if (count > 1)
        len += std::snprintf(text + len, sizeof text - static_cast<size_t>(len), "-%i)",
                             trees_in_mem - 1);
    else
        len += std::snprintf(text + len, sizeof text - static_cast<size_t>(len), ")");
    if (newick_read_tags)
        std::snprintf(text + len, sizeof text - static_cast<size_t>(len),
                      " (stored tree-tags as well)");
    print_strings(text);
    print_newline();
    ignore_eof_msg = 0;
}

}  // namespace zem
