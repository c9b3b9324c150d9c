// Duplicate taxa ("riddup"): taxa identical in every active character are found by hashing
// their rows, all but the first of each group are deactivated and pruned from the trees, and
// they can be put back beside the taxon they duplicate, in the trees and in the tag tree.
#include "data/costs.h"
#include "data/data.h"
#include "dcomp/dcomp.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zem {

std::vector<uint64_t> hmem;
std::vector<uint16_t> hshor;
// Written by hash_taxa, one entry per taxon. A taxon without duplicates points to itself, the
// first of a group to the second, and the later ones back to the first. With taxa 2, 5 and 9
// identical, their entries are 5, 2 and 2, so an entry below its own index marks a later
// duplicate.
std::vector<int> taxeqlist;
// Set by the last deactivate_duplicate_taxa call, not by a "*" typed along with "-" or "/";
// attach_duplicates reads it to decide whether to make a joining node.
int riddup_kept_two = 0;

namespace {

constexpr int DUPE_BUCKETS = 65536;

bool rows_identical(int a, int b) {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && cell_at(a, c) != cell_at(b, c)) return false;
    return true;
}

// Attaches the absent duplicates of the taxa in tree; labels (one per node, or null) give a
// new node an empty text. Returns the taxa attached.
int attach_duplicates(int32_t* tree, char** labels) {
    int attached = 0;
    for (int a = 0; a < nt - 1; ++a) {
        if (tree[a] == 0) continue;
        if (taxeqlist[a] < a && taxact[a]) continue;
        bool first = true;
        for (int b = a + 1; b < nt; ++b) {
            if (tree[b] != 0 || taxeqlist[b] != a) continue;
            // tree holds each node's ancestor, 0 for absent, and tree[nt] the next free number.
            // With nt 10, tree[2] 12 and tree[10] 15, the first duplicate makes node 15 under 12
            // and moves taxon 2 beneath it; later ones just join node 15. A taxon whose ancestor
            // is nt gets its duplicates there, without a new node. The arrays must have room for
            // the added nodes.
            if (first && !riddup_kept_two && (tree[a] & 0x7FFFFFFF) != nt) {
                int node = tree[nt]++;
                tree[node] = tree[a];
                tree[a] = node;
                if (labels) labels[node][0] = 0;
            }
            tree[b] = tree[a];
            first = false;
            taxact[b] = 1;
            ++attached;
        }
    }
    return attached;
}

}  // namespace

// Identical rows give equal hashes, so unequal hashes rule a pair out cheaply, while equal ones
// still need rows_identical. Both must leave out the inactive characters, or the hash could
// separate taxa that the comparison calls equal. With active_only, inactive taxa stay out of the
// buckets and keep pointing to themselves.
void hash_taxa(bool active_only) {
    hmem.assign(static_cast<size_t>(nt), 0);
    hshor.assign(static_cast<size_t>(nt), 0);
    taxeqlist.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) taxeqlist[t] = t;
    auto considered = [&](int t) { return !active_only || taxact[t]; };
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        uint32_t s = charcodes[c].num_states;
        int w, m, q;
        if (s <= 2) w = 2, m = 32, q = 2;
        else if (s <= 7) w = 4, m = 16, q = 4;
        else if (s <= 12) w = 8, m = 4, q = 2;
        else w = 10, m = 3, q = 2;
        int shift64 = ((c % m) * w) % 64, shift16 = ((c % q) * w) % 32;
        for (int t = 0; t < nt; ++t) {
            if (!considered(t)) continue;
            uint64_t x = cell_at(t, c);
            hmem[t] ^= x << shift64;
            hshor[t] ^= s > 16 ? static_cast<uint16_t>(x & 0xFFFF)
                               : static_cast<uint16_t>(static_cast<uint32_t>(x << shift16));
        }
    }
    // The buckets, one per 16-bit value, each listing its taxa in increasing order.
    std::vector<int> start(DUPE_BUCKETS + 1, 0), list;
    // Counts go one place up so that the running sums make start[k] the first position of bucket k
    // and start[k + 1] its end. If just taxa 1 and 4 have value 7, start[8] counts 2 and they get
    // neighbouring places in list.
    for (int t = 0; t < nt; ++t)
        if (considered(t)) ++start[hshor[t] + 1];
    for (int k = 0; k < DUPE_BUCKETS; ++k) start[k + 1] += start[k];
    list.resize(static_cast<size_t>(start[DUPE_BUCKETS]));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int t = 0; t < nt; ++t)
        if (considered(t)) list[fill[hshor[t]]++] = t;
    for (int k = 0; k < DUPE_BUCKETS; ++k)
        for (int i = start[k]; i < start[k + 1]; ++i) {
            int a = list[i];
            if (taxeqlist[a] < a) continue;
            for (int j = i + 1; j < start[k + 1]; ++j) {
                int b = list[j];
                if (taxeqlist[b] < b || hmem[a] != hmem[b] || !rows_identical(a, b)) continue;
                taxeqlist[b] = a;
                // Done for the first match only, so the entry of a names the second taxon of the
                // group, which keep_two relies on.
                if (taxeqlist[a] == a) taxeqlist[a] = b;
            }
        }
}

void deactivate_duplicate_taxa(bool keep_two) {
    hash_taxa(true);
    std::vector<int8_t> remove(static_cast<size_t>(nt), 0);
    int count = 0;
    for (int t = 0; t < nt; ++t) {
        int rep = taxeqlist[t];
        if (!taxact[t] || rep >= t) continue;
        // In the group 2, 5, 9, taxon 2 stays because its entry points forward; keep_two also
        // spares 5, since entry 2 names it, but not 9.
        if (keep_two && taxeqlist[rep] == t) continue;
        taxact[t] = 0;
        remove[t] = 1;
        ++count;
    }
    int active = 0;
    for (int t = 0; t < nt; ++t) active += taxact[t] != 0;
    if (active > 3) {
        print_message(int_to_str(count), "duplicate taxa deactivated");
    } else {
        // Too few would be left: the first four taxa and the outgroup stay (all, with fewer).
        for (int t = 0; t < nt && t < 4; ++t) taxact[t] = 1, remove[t] = 0;
        taxact[outgroup] = 1;
        remove[outgroup] = 0;
        active = 0;
        for (int t = 0; t < nt; ++t) active += taxact[t] != 0;
        // count is still the number of duplicates found, with no allowance for those just switched
        // on again.
        std::snprintf(aprinbuf, sizeof aprinbuf, "%i duplicate taxa; %i left as active", count, active);
        print_message(aprinbuf);
    }
    release_search_locks();
    for (int i = 0; i < trees_in_mem; ++i) prune_tree_to_taxa(mem_tree[i], remove.data());
    print_newline();
    riddup_kept_two = keep_two ? 1 : 0;
}

void insert_dupes_in_tag_tree(int32_t* tree, char** labels) {
    if (nt >= 2) attach_duplicates(tree, labels);
    renumber_tree_with_labels(tree, labels);
}

// riddup [*] [-] [/] ;
void cmd_riddup() {
    bool keep_two = false, reinsert = false, tags = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '*') keep_two = true;
        else if (c == '-') reinsert = true;
        else if (c == '/') tags = true;
        else break;
        read_nonblank();
    }
    require_data("checking duplicate taxa");
    if (landnc > 0) error_exit("Sorry, checking of duplicates not implemented for landmark data");
    if (!reinsert && !tags) {
        deactivate_duplicate_taxa(keep_two);
        return;
    }
    // Counted before the tag tree is handled, so the final message also covers taxa switched on
    // there: 12 inactive before and 5 after are reported as 7.
    int inactive = 0;
    for (int t = 0; t < nt; ++t) inactive += !taxact[t];
    // Inactive taxa must be hashed too, since they are the ones to put back; they are matched
    // whatever made them inactive.
    hash_taxa(false);
    if (tags) {
        if (!txtdatin) {
            print_message("Note: no tags have been written to tag-tree; request to insert "
                          "duplicates ignored");
        } else {
            print_message("Inserting duplicates into tag-tree");
            insert_dupes_in_tag_tree(txtr, txtrmsg);
            recompute_tag_sizes();
        }
    }
    if (reinsert) {
        for (int i = trees_in_mem - 1; i >= 0; --i) {
            attach_duplicates(mem_tree[i], nullptr);
            canonical_renumber(mem_tree[i]);
        }
        int now = 0;
        for (int t = 0; t < nt; ++t) now += !taxact[t];
        print_message(int_to_str(inactive - now), "inactive taxa activated and re-inserted");
    }
    release_search_locks();
}

}  // namespace zem
