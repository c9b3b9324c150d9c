// The tree-tag store and its changes: tags read with a tree replace or join those present,
// and re-rooting moves them with their branches. Reads no command text beyond one tag; the
// store is allocated with the data set and lives under its lock.
#include "trees/tree_tags.h"
#include "trees/trees_rows.h"
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "data/taxa.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "trees/newick_write.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int32_t* txtr = nullptr;
int32_t* txtrsz = nullptr;
int32_t* lastax = nullptr;
char** txtrmsg = nullptr;
char globaltitle[512] = "";
int cattags = 0;
int cattagseparator = 0;

// The previous texts while the tags of one tree are added to them.
static std::vector<std::string> tmptreetags;
// The texts of the tags read as branch lengths ("0.05", or "92:0.05" after a support), by
// node; empty for every other tag. A tag counts as a length only while its text is the one
// read, so tags that other commands write or join are never taken for lengths.
static std::vector<std::string> length_texts;

void keep_tag_lengths(const int32_t* marks) {
    length_texts.assign(static_cast<size_t>(nodz), std::string());
    for (int i = 0; i < nodz; ++i)
        if (marks[i] && txtrmsg[i][0]) length_texts[static_cast<size_t>(i)] = txtrmsg[i];
}

bool tag_is_length(int node) {
    if (!txtdatin || node < 0 || static_cast<size_t>(node) >= length_texts.size()) return false;
    const std::string& text = length_texts[static_cast<size_t>(node)];
    return !text.empty() && text == txtrmsg[node];
}

void alloc_tree_tags() {
    maxtxtsz = Namesize > 128 ? Namesize : 128;
    uint64_t z = nodz > 0 ? static_cast<uint64_t>(nodz) : 0;
    txtr = ram_low_array_zero<int32_t>(z);
    txtrsz = ram_low_array_zero<int32_t>(z);
    lastax = ram_low_array_zero<int32_t>(z);
    txtrmsg = ram_rows_of<char>(nodz, maxtxtsz, true);
    globaltitle[0] = 0;
    txtdatin = 0;
    length_texts.clear();
}

void copy_tags_aside() {
    tmptreetags.assign(static_cast<size_t>(nodz), std::string());
    for (int i = 0; i < nodz; ++i) tmptreetags[static_cast<size_t>(i)] = txtrmsg[i];
}

void begin_tree_tags() {
    if (cattags) copy_tags_aside();
    for (int i = 0; i < nodz; ++i) txtrmsg[i][0] = 0;
}

void read_tag_text(int node) {
    static std::vector<char> dropped;
    char* row = txtrmsg[0];
    if (node < nodz) {
        row = txtrmsg[node];
    } else {
        dropped.resize(static_cast<size_t>(maxtxtsz));
        row = dropped.data();
    }
    gtch();  // the "="
    int n = 0;
    for (;;) {
        int c = gtch();
        if (c <= ' ') break;
        // The end of the tree belongs to the reader, not to the text.
        if (c == '*' || c == ';') {
            ungtch();
            break;
        }
        if (n >= maxtxtsz - 1) {
            row[n] = 0;
            error_printf("Tag text too long (max. %i characters)", maxtxtsz - 1);
        }
        row[n++] = static_cast<char>(c);
    }
    row[n] = 0;
}

static int separator_char() {
    return cattagseparator == 0 || cattagseparator == 1 ? 0 : cattagseparator;
}

// Row = old text, the separator, new text.
static void join_tag_texts(char* row, const std::string& old, const std::string& added) {
    int sep = separator_char();
    size_t length = old.size() + (sep ? 1 : 0) + added.size();
    if (length >= static_cast<size_t>(maxtxtsz - 1))
        error_exit("Sorry, concatenated tags are too long (change max. with \"taxname+\")");
    std::string joined = old;
    if (sep) joined += static_cast<char>(sep);
    joined += added;
    std::memcpy(row, joined.c_str(), joined.size() + 1);
}

void merge_tags_by_groups(const int32_t* w) {
    char* mark = ram_low_mark();
    int8_t* excl = nullptr;
    if (ignore_unshared_taxa) {
        int8_t* flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
        bool any = false;
        for (int t = 0; t < nt; ++t)
            if (w[t] == 0 || txtr[t] == 0) {
                flags[t] = 1;
                any = true;
            }
        if (any) excl = flags;
    }
    int32_t* corr = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    trees_consensus_calls.show_group_matches(w, txtr, corr, excl, 0);
    std::vector<std::string> added(static_cast<size_t>(nodz));
    for (int i = 0; i < nodz; ++i) added[static_cast<size_t>(i)] = txtrmsg[i];
    if (tmptreetags.size() < static_cast<size_t>(nodz))
        tmptreetags.resize(static_cast<size_t>(nodz));
    int n = txtr[nt];
    for (int i = 0; i < n; ++i) {
        std::string text;
        if (i < nt)
            text = added[static_cast<size_t>(i)];
        else if (corr[i] >= 0)
            text = added[static_cast<size_t>(corr[i])];
        join_tag_texts(txtrmsg[i], tmptreetags[static_cast<size_t>(i)], text);
    }
    ram_release_low(mark);
}

void recompute_tag_sizes() {
    int n = txtr[nt];
    terminals_below(txtr, txtrsz);
    for (int i = n; i < nodz; ++i) txtrsz[i] = 0;
    for (int i = 0; i < nodz; ++i) lastax[i] = -1;
    for (int t = 0; t < nt; ++t) {
        if (txtr[t] == 0) continue;
        lastax[t] = t;
        for (int a = txtr[t]; lastax[a] < 0; a = txtr[a]) {
            lastax[a] = t;
            if (a == nt) break;
        }
    }
    // Taxa outside the tag tree and numbers beyond its nodes carry no text.
    for (int i = 0; i < nodz; ++i)
        if (i >= n || (i < nt && txtr[i] == 0)) txtrmsg[i][0] = 0;
}

void finish_tree_tags(int32_t* w) {
    std::snprintf(globaltitle, sizeof globaltitle, "Tree-tags from %s",
                  path_basename(input_name()));
    renumber_tree_with_labels(w, txtrmsg);
    if (cattags && txtdatin) {
        if (trees_equal(txtr, w)) {
            if (tmptreetags.size() < static_cast<size_t>(nodz))
                tmptreetags.resize(static_cast<size_t>(nodz));
            for (int i = 0; i < nodz; ++i) {
                std::string added = txtrmsg[i];
                join_tag_texts(txtrmsg[i], tmptreetags[static_cast<size_t>(i)], added);
            }
        } else {
            merge_tags_by_groups(w);
        }
    } else {
        std::memcpy(txtr, w, sizeof(int32_t) * static_cast<size_t>(w[nt]));
        for (int i = w[nt]; i < nodz; ++i) txtr[i] = 0;
    }
    recompute_tag_sizes();
    tmptreetags.clear();
    length_texts.clear();  // "=" tags are texts, whatever they look like
    txtdatin = 1;
}

namespace {

// Climbs steps nodes up from node in tree, stopping at the root.
int climb(const int32_t* tree, int node, int steps) {
    for (; steps > 0 && node != nt; --steps) node = tree[node];
    return node;
}

}  // namespace

void reroot_tag_tree(int x) {
    if (!txtdatin) {
        print_strings("No tags to reroot...", " \n");
        return;
    }
    if (x == nt) return;
    int n = txtr[nt];
    if (x < nt && txtr[x] == 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Tag-tree does not include taxon %s and can't be rerooted", taxname[x]);
        print_strings(aprinbuf, " \n");
        return;
    }
    if (x >= n) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Tag-tree does not have a node %i and can't be rerooted", x);
        print_strings(aprinbuf, " \n");
        return;
    }
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* ref = ram_low_array<int32_t>(z);
    int32_t* height = ram_low_array<int32_t>(z);
    int32_t* got = ram_low_array_zero<int32_t>(z + 1);
    // Every node's reference terminal (that of its first child) and its height above it.
    int inner = postorder_nodes(nodlist, txtr);
    for (int t = 0; t < nt; ++t) {
        ref[t] = t;
        height[t] = 0;
    }
    for (int k = inner - 1; k >= 0; --k) {
        int v = nodlist[k];
        ref[v] = ref[lef[v]];
        height[v] = height[lef[v]] + 1;
    }
    int q0 = x;
    while (txtr[q0] != nt) q0 = txtr[q0];
    bool below_root_child = q0 != x;
    // Nodes on the path turn over: what lies at the other end of their branch afterwards is
    // reached from a sister.
    for (int q = txtr[x]; below_root_child && q != q0; q = txtr[q]) {
        int other = sis[q] >= 0 ? sis[q] : lef[txtr[q]];
        ref[q] = ref[other];
        height[q] = height[other] + 1;
    }
    int root_kids = nodfork[nt];
    int s = lef[nt] == q0 ? sis[lef[nt]] : lef[nt];
    std::vector<std::string> old(static_cast<size_t>(n)), old_lengths(static_cast<size_t>(n));
    for (int i = nt + 1; i < n; ++i) {
        old[static_cast<size_t>(i)] = txtrmsg[i];
        if (tag_is_length(i)) old_lengths[static_cast<size_t>(i)] = txtrmsg[i];
    }
    // a length moves with its branch, as the text does
    if (length_texts.size() < static_cast<size_t>(nodz))
        length_texts.resize(static_cast<size_t>(nodz));
    for (int i = nt + 1; i < nodz; ++i) length_texts[static_cast<size_t>(i)].clear();

    reroot_anc(txtr, x, nt);
    int m = txtr[nt];
    // x's own reference lies below it, so the climb finds its new number
    int new_x = x < nt ? x : climb(txtr, ref[x], height[x]);
    for (int i = nt + 1; i < nodz; ++i) txtrmsg[i][0] = 0;
    auto give = [&](int target, int from) {
        if (target <= nt || target >= m) return;
        std::snprintf(txtrmsg[target], static_cast<size_t>(maxtxtsz), "%s",
                      old[static_cast<size_t>(from)].c_str());
        length_texts[static_cast<size_t>(target)] = old_lengths[static_cast<size_t>(from)];
        got[target] = 1;
    };
    for (int i = nt + 1; i < n; ++i)
        if (!(below_root_child && i == q0)) give(climb(txtr, ref[i], height[i]), i);
    int new_other = -1;  // the child of the new root that is not x
    for (int i = 0; i < m; ++i)
        if (i != nt && i != new_x && txtr[i] == nt) new_other = i;
    if (below_root_child) {
        if (root_kids >= 3) {
            int snode = s < nt ? s : climb(txtr, ref[s], height[s]);
            give(txtr[snode], q0);
        } else if (new_other >= 0) {
            give(new_other, q0);
        }
    }
    for (int i = nt + 1; i < m; ++i)
        if (got[i] && txtr[i] == nt && i != new_x) txtrmsg[i][0] = 0;
    if (root_kids >= 3 && new_other > nt) txtrmsg[new_other][0] = 0;
    ram_release_low(mark);
    recompute_tag_sizes();
    if (x < nt) {
        print_strings("Re-rooted tag-tree on ", taxon_name_out(x), " \n");
    } else {
        std::snprintf(aprinbuf, sizeof aprinbuf, "node %i", x);
        print_strings("Re-rooted tag-tree on ", aprinbuf, " \n");
    }
}

}  // namespace zem
