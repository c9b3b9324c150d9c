// The tree parser shared by Newick files and NEXUS TREES blocks, and the Newick file reader:
// one tree after the other into free slots of the buffer, taxa by name or by number, labels
// (":" values or plain words) kept as tree tags. Nothing here writes trees.
#include "trees/newick.h"
#include "trees/trees_rows.h"
#include "data/data.h"
#include "data/readers.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/newick_write.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int newick_read_tags = 0;

namespace {

bool is_blank(int c) { return c > 0 && c <= ' '; }
bool ends_label(int c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

[[noreturn]] void unbalanced() { error_exit("Sorry, couldn't read tree (unbalanced parents.)"); }

// A comment whose "[" was read, nested comments included.
void skip_tree_comment(const tree_reader& in) {
    for (int depth = 1; depth > 0;) {
        int c = in.get();
        if (!c) {
            if (in.nexus) error_exit("Error reading NEXUS file:", "comment not closed");
            error_exit("Comment in tree not closed");
        }
        if (c == '[') ++depth;
        if (c == ']') --depth;
    }
}

// The next character that is not a blank (nor, in NEXUS mode, inside a comment).
int next_nonblank(const tree_reader& in) {
    for (;;) {
        int c = in.get();
        if (is_blank(c)) continue;
        if (c == '[' && in.nexus) {
            skip_tree_comment(in);
            continue;
        }
        return c;
    }
}

void give_back(const tree_reader& in, int c) {
    if (c) in.unget(c);
}

// A branch length as Newick writes it: decimal digits with an optional sign, point and
// exponent.
bool is_branch_length(const char* text) {
    if (!*text || std::strspn(text, "0123456789+-.eE") != std::strlen(text)) return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return *end == 0 && std::isfinite(v);
}

// Whether the label just stored in row ends in a branch length: the whole text when it
// followed ":", else the text after its last ":" ("92:0.05", a support and a length).
bool label_has_length(const char* row, bool after_colon) {
    if (after_colon) return is_branch_length(row);
    const char* colon = std::strrchr(row, ':');
    return colon && is_branch_length(colon + 1);
}

// The result of reading a label: none, a label, a label that carries a branch length.
enum { no_label = 0, plain_label = 1, length_label = 2 };

// An optional label for the node; count is the number of labels read before in this tree.
// A label follows ":", or stands after the node as a plain word or between single quotes (a
// ":" and a branch length may follow the quotes); in Newick mode a "[" opens a bracketed label
// that keeps its blanks.
int read_node_label(const tree_reader& in, int node, int count) {
    int c = next_nonblank(in);
    if (!c || ends_label(c)) {
        give_back(in, c);
        return no_label;
    }
    bool bracketed = c == '[' && !in.nexus;
    bool after_colon = c == ':';
    if (after_colon) {
        c = next_nonblank(in);
        if (!c || ends_label(c)) {
            give_back(in, c);
            return no_label;
        }
    }
    if (count == 0)
        for (int i = 0; i < nodz; ++i) txtrmsg[i][0] = 0;
    char* row = txtrmsg[node];
    int n = 0;
    auto keep = [&](int ch) {
        if (n < maxtxtsz - 1) row[n++] = static_cast<char>(ch);
    };
    // A plain word: up to a blank or the end of the node; comments inside are dropped.
    auto keep_word = [&](int ch) {
        while (ch > ' ' && !ends_label(ch)) {
            if (ch == '[' && in.nexus)
                skip_tree_comment(in);
            else
                keep(ch);
            ch = in.get();
        }
        if (ends_label(ch)) in.unget(ch);
    };
    if (c == '.') keep('0');
    bool length = false;
    if (c == '\'') {  // a quoted label, a doubled quote standing for one
        for (;;) {
            c = in.get();
            if (!c) break;
            if (c == '\'') {
                int d = in.get();
                if (d != '\'') {
                    give_back(in, d);
                    break;
                }
            }
            keep(c);
        }
        // a support between quotes may be followed by its branch length
        c = next_nonblank(in);
        if (c == ':') {
            c = next_nonblank(in);
            if (c && !ends_label(c)) {
                keep(':');
                int start = n;
                if (c == '.') keep('0');
                keep_word(c);
                row[n] = 0;
                length = is_branch_length(row + start);
            } else {
                give_back(in, c);
            }
        } else {
            give_back(in, c);
        }
    } else if (bracketed) {
        for (; c != ']' && c != 0; c = in.get()) keep(c);
    } else {
        keep_word(c);
        row[n] = 0;
        length = label_has_length(row, after_colon);
    }
    row[n] = 0;
    return length ? length_label : plain_label;
}

// After a taxon: its label. In NEXUS mode a word after the taxon without ":" labels the node
// that holds the taxon instead.
int read_taxon_label(const tree_reader& in, int taxon, int holder, int count, int& labelled) {
    labelled = taxon;
    if (!in.nexus) return read_node_label(in, taxon, count);
    int c = next_nonblank(in);
    give_back(in, c);
    if (c != ':') labelled = holder;
    return read_node_label(in, labelled, count);
}

int read_taxon_number(const tree_reader& in) {
    long long k = 0;
    int c = in.get();
    for (; c >= '0' && c <= '9'; c = in.get())
        if (k < 1000000000) k = 10 * k + (c - '0');
    give_back(in, c);
    if (k < 1 || k > nt) error_printf("No taxon %i", static_cast<int>(k));
    return static_cast<int>(k);
}

// Taxa absent from the tree: with "absincl" on, the tree read so far goes under a new node
// that joins them at the root. Returns the number of nodes then in use.
int include_absent_taxa(int32_t* w, int used) {
    if (!send_to_base) return used;
    bool absent = false;
    for (int t = 0; t < nt; ++t) absent |= w[t] == 0;
    if (!absent) return used;
    int v = used++;
    for (int i = 0; i < v; ++i)
        if (i != nt && w[i] == nt) w[i] = v;
    w[v] = nt;
    for (int t = 0; t < nt; ++t)
        if (w[t] == 0) w[t] = nt;
    return used;
}

// Every internal node in use needs two descendants at least.
void check_node_degrees(const int32_t* w, int used) {
    std::string kids(static_cast<size_t>(used), '\0');
    for (int i = 0; i < used; ++i) {
        if (i == nt || (i < nt && w[i] == 0)) continue;
        if (kids[static_cast<size_t>(w[i])] < 2) ++kids[static_cast<size_t>(w[i])];
    }
    for (int v = nt; v < used; ++v)
        if (kids[static_cast<size_t>(v)] < 2) unbalanced();
}

// The tree as read goes into the next slot; with labels it also becomes the tag tree, and
// lengths[i] (1: node i's label carries a branch length) is kept with it.
void store_tree(int32_t* w, int labels, int32_t* lengths) {
    if (labels) {
        std::snprintf(globaltitle, sizeof globaltitle, "Tree-tags from %s",
                      path_basename(input_name()));
        // The canonical numbers depend on the tree alone: a copy renumbered with the marks
        // moves them as the texts move.
        std::vector<int32_t> copy(w, w + nodz);
        renumber_tree_with_values(copy.data(), lengths);
        renumber_tree_with_labels(w, txtrmsg);
        std::memcpy(txtr, w, sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int i = w[nt]; i < nodz; ++i) txtr[i] = 0;
        recompute_tag_sizes();
        txtdatin = 1;
        keep_tag_lengths(lengths);
    } else {
        canonical_renumber(w);
    }
    for (int i = w[nt]; i < nodz; ++i) w[i] = 0;
    int slot = trees_in_mem;
    append_tree(w);
    std::memcpy(mem_tree[slot], w, sizeof(int32_t) * static_cast<size_t>(nodz));
}

// The file being read; its end is 0, never the text of the level below.
input_source_rec* newick_level = nullptr;

int newick_get() {
    if (curproc != newick_level) return 0;
    // A file used up holds only the end mark the input puts after every file: its ";" would
    // end a tree the file never ended (it is passed, so that an error shows the file's end).
    if (curproc->eof) {
        while (*get_read_pos()) gtch();
        return 0;
    }
    if (!*get_read_pos()) {
        if (curproc->eof) return 0;
        refill_input();
        if (curproc != newick_level || (!*get_read_pos() && curproc->eof)) return 0;
    }
    int c = gtch();
    return c == 4 ? 0 : c;
}

void newick_unget(int) { ungtch(); }

const tree_reader newick_source{newick_get, newick_unget, false};

}  // namespace

int read_tree_taxon_name(const tree_reader& in) {
    std::string name;
    int c = in.get();
    if (c == '\'') {
        for (;;) {
            c = in.get();
            if (!c) break;
            if (c == '\'') {
                int d = in.get();
                if (d == '\'') {
                    name.push_back('\'');
                    continue;
                }
                give_back(in, d);
                break;
            }
            name.push_back(is_blank(c) ? '_' : static_cast<char>(c));
        }
    } else {
        for (; c > ' ' && !ends_label(c) && c != ':' && c != '[' && c != ']'; c = in.get())
            name.push_back(static_cast<char>(c));
        give_back(in, c);
    }
    if (name.empty()) error_exit("Expected taxon name");
    if (static_cast<int>(name.size()) >= Namesize) name.resize(static_cast<size_t>(Namesize - 1));
    for (int t = 0; t < nt; ++t)
        if (name == taxname[t]) return t;
    // every matrix reader stores "+", "/" and "-" of names as "_"
    std::string cleaned = cleaned_taxon_name(name);
    for (int t = 0; t < nt; ++t)
        if (cleaned == taxname[t]) return t;
    error_exit("Unidentified taxon name:", name.c_str());
}

int read_tree(const tree_reader& in, const int* transtable) {
    if (trees_in_mem >= maxtrees) error_exit("No space to store new trees");
    char* mark = ram_low_mark();
    int32_t* w = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
    int32_t* lengths = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
    int open = -1, next = nt, labels = 0;
    auto note = [&](int got, int node) {
        if (got) ++labels;
        if (got && node < nodz) lengths[node] = got == length_label;
    };
    for (;;) {
        int c = next_nonblank(in);
        if (c == ';') break;
        if (c == 0) {
            // the end of the file before the ";" that ends the tree: the tree is cut
            if (next == nt) break;
            if (in.nexus)
                error_printf("Error reading NEXUS file: %s ends inside a tree", input_name());
            error_printf("File %s ends inside a tree", input_name());
        }
        if (c == '[' && next == nt) {  // a rooting comment before the tree
            skip_tree_comment(in);
            continue;
        }
        if (c == ',') continue;
        if (c == '(') {
            if (next >= nodz || (open < 0 && next > nt)) unbalanced();
            int node = next++;
            w[node] = open < 0 ? 0 : open;
            open = node;
            continue;
        }
        if (c == ')') {
            if (open < 0) error_exit("Too many trailing parentheses in tread");
            note(read_node_label(in, open, labels), open);
            open = open == nt ? -1 : w[open];
            continue;
        }
        if (open < 0) unbalanced();
        in.unget(c);
        int t = c >= '0' && c <= '9' ? transtable[read_taxon_number(in)] : read_tree_taxon_name(in);
        if (w[t] != 0) error_exit("Taxon", taxname[t], "repeated");
        w[t] = open;
        int labelled = t;
        int got = read_taxon_label(in, t, open, labels, labelled);
        note(got, labelled);
    }
    if (next == nt) unbalanced();
    int used = include_absent_taxa(w, next);
    w[nt] = used;
    check_node_degrees(w, used);
    store_tree(w, labels, lengths);
    ram_release_low(mark);
    return labels;
}

// The trees of the file just opened, to its end, and the report of what was read.
static void read_newick_trees(void*) {
    newick_level = curproc;
    int depth = input_depth();
    std::string group_name = path_basename(cmdname);
    ignore_eof_msg = 1;
    newick_read_tags = 0;
    int first = trees_in_mem;
    std::vector<int> identity(static_cast<size_t>(nt) + 1);
    for (int k = 1; k <= nt; ++k) identity[static_cast<size_t>(k)] = k - 1;
    for (;;) {
        if (trees_in_mem >= maxtrees) tree_file_full(trees_in_mem - first);
        newick_read_tags += read_tree(newick_source, identity.data());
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

void read_newick_treefile() {
    open_and_push_input();
    // With macros on, the file is read as data: quoted names are not references.
    trees_macro_calls.read_plainly(read_newick_trees, nullptr);
}

}  // namespace zem
