// The group table and the per-node taxon sets of the tree being read, the builders of a tree
// from the stored groups, and the option readers shared by the consensus commands. Prints
// nothing; everything lives at the arena's low end under the caller's mark.
#include "consensus/group_table.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/scope.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace zem {

// Collects the distinct taxon sets of trees read one after another, counts their occurrences, and
// turns a compatible selection back into a tree. After setup_group_table has sized the rows, the
// caller points cur_tree at a tree; count_tree_groups computes a bit set per node, looks it up
// through a hash index and raises its count or appends it. A builder then inserts the groups that
// pass a threshold into a star tree. The table, index and sets are globals pointing into the
// arena, so they end with the mark they were allocated under.
int set_words = 0;
// A row is set_words words of taxon bits followed by one word with their exclusive or.
int set_row_words = 1;
group_rec* gsstored = nullptr;
uint32_t* gs_sets = nullptr;
int gs_count = 0;
int gs_capacity = 0;
int gs_threshold = 0;
int storenomore = 0;
int32_t* cur_tree = nullptr;
uint32_t* node_sets = nullptr;
int32_t* node_sizes = nullptr;
int nodcnt = 0;
double gs_min_value = 0;
int usetables = 0;
int majorcut = 50, freqdifcut = 0, relativecut = 0;

// An index over the stored groups by a hash of their sets and sizes: one chain per bucket,
// newest group first, so that a search meets groups in the order a scan from the newest
// would. Groups written without count_tree_groups are indexed when it next runs.
static int32_t* gs_index_heads = nullptr;
static int32_t* gs_index_next = nullptr;
static uint32_t gs_index_mask = 0;
// Number of groups, from the first, that the index covers; it differs from gs_count after the
// table was written or cut back directly.
static int gs_indexed = 0;

static uint32_t group_hash(const uint32_t* set, int size) {
    uint32_t h = 0x811C9DC5u ^ static_cast<uint32_t>(size);
    for (int w = 0; w < set_words; ++w) {
        h = (h ^ set[w]) * 0x01000193u;
        h ^= h >> 13;
    }
    return h;
}

static void index_group(int k) {
    uint32_t b = group_hash(gs_set(k), gsstored[k].size) & gs_index_mask;
    gs_index_next[k] = gs_index_heads[b];
    gs_index_heads[b] = k;
}

// Buckets for the table's capacity, and every stored group indexed again.
static void rebuild_group_index() {
    // The bucket count is a power of two so that a mask can pick the bucket: a capacity of 100
    // gives 128 buckets and the mask 127.
    uint32_t buckets = 64;
    while (buckets < static_cast<uint32_t>(gs_capacity)) buckets <<= 1;
    gs_index_mask = buckets - 1;
    gs_index_heads = ram_low_array_ff<int32_t>(buckets);
    gs_index_next = ram_low_array<int32_t>(static_cast<uint64_t>(gs_capacity) + 1);
    for (int k = 0; k < gs_count; ++k) index_group(k);
    gs_indexed = gs_count;
}

static void finish_set(uint32_t* set) {
    uint32_t check = 0;
    for (int w = 0; w < set_words; ++w) check ^= set[w];
    set[set_words] = check;
}

void setup_group_table(const int8_t* excl, int capacity, int threshold) {
    set_words = (nt + 31) / 32;
    set_row_words = set_words + 1;
    uint64_t rows = static_cast<uint64_t>(nodz);
    node_sets = ram_low_array_zero<uint32_t>(rows * static_cast<uint64_t>(set_row_words));
    gsstored = ram_low_array<group_rec>(static_cast<uint64_t>(capacity));
    gs_sets = ram_low_array<uint32_t>(static_cast<uint64_t>(capacity) *
                                      static_cast<uint64_t>(set_row_words));
    node_sizes = ram_low_array_zero<int32_t>(rows);
    for (int t = nt - 1; t >= 0; --t) {
        uint32_t* set = node_set(t);
        std::memset(set, 0, sizeof(uint32_t) * static_cast<size_t>(set_row_words));
        node_sizes[t] = 0;
        // An excluded taxon keeps an empty set and size 0, and so adds nothing to any node above
        // it.
        if (excl && excl[t] > 0) continue;
        set[t / 32] = 1u << (t % 32);
        set[set_words] = set[t / 32];
        node_sizes[t] = 1;
    }
    gs_count = 0;
    gs_threshold = threshold;
    storenomore = 0;
    gs_capacity = capacity;
    rebuild_group_index();
}

// Children are finished before parents: child lists and a breadth-first order when there is
// room for them, else every included taxon climbs to the root adding itself on the way.
void compute_node_sets() {
    int n = nodcnt;
    const int32_t* tree = cur_tree;
    // Twelve bytes per node cover three int arrays: order here, and first and next in
    // compute_node_sets_below.
    if (ram_free_bytes() > 12ull * static_cast<uint64_t>(n + 1) + 64) {
        char* mark = ram_low_mark();
        int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(n));
        compute_node_sets_below(nt, order);
        ram_release_low(mark);
        return;
    }
    for (int v = nt; v < n; ++v) {
        std::memset(node_set(v), 0, sizeof(uint32_t) * static_cast<size_t>(set_row_words));
        node_sizes[v] = 0;
    }
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0 || node_sizes[t] == 0) continue;
        for (int a = tree[t];; a = tree[a]) {
            node_set(a)[t / 32] |= 1u << (t % 32);
            ++node_sizes[a];
            if (a == nt) break;
        }
    }
    for (int v = nt; v < n; ++v) finish_set(node_set(v));
}

// Equal check words prove nothing, as the words (1, 0) and (0, 1) both give 1; the full comparison
// decides.
static bool same_set(const uint32_t* a, const uint32_t* b) {
    if (a[set_words] != b[set_words]) return false;
    for (int w = set_words - 1; w >= 0; --w)
        if (a[w] != b[w]) return false;
    return true;
}

// Appending past the capacity moves the table to a block twice as large (at least nodz
// groups more), so that the blocks left behind take no more than the table itself; positions
// and order stay.
static void grow_group_table() {
    // With nodz = 200, a capacity of 100 becomes 300 and then 600. The new blocks must last as
    // long as the table, so no shorter-lived arena mark may be open here.
    int capacity = gs_capacity + (gs_capacity > nodz ? gs_capacity : nodz);
    group_rec* recs = ram_low_array<group_rec>(static_cast<uint64_t>(capacity));
    uint32_t* sets = ram_low_array<uint32_t>(static_cast<uint64_t>(capacity) *
                                             static_cast<uint64_t>(set_row_words));
    std::memcpy(recs, gsstored, sizeof(group_rec) * static_cast<size_t>(gs_count));
    std::memcpy(sets, gs_sets,
                sizeof(uint32_t) * static_cast<size_t>(gs_count) *
                    static_cast<size_t>(set_row_words));
    gsstored = recs;
    gs_sets = sets;
    gs_capacity = capacity;
    rebuild_group_index();
}

// Before a tree's nodes are matched: every stored group may be counted once more, and the
// index covers every stored group.
static void start_tree_reading() {
    for (int k = 0; k < gs_count; ++k) gsstored[k].pending = 1;
    if (gs_count < gs_indexed) {
        rebuild_group_index();  // the table was cut back
    } else {
        while (gs_indexed < gs_count) index_group(gs_indexed++);
    }
}

// Counts the group of node v (its set and size in node_sets and node_sizes) with the given
// weight, or stores it as a new group; before is the group count when the tree began.
static void enter_node_group(int v, int weight, int before) {
    int size = node_sizes[v];
    const uint32_t* set = node_set(v);
    // Without exclusions the nodes of one tree are taken to have distinct sets, so just groups
    // from before this tree can match. With taxon X left out, {A, B} and {A, B, X} become the same
    // set, and groups stored by this very tree have to be searched too.
    int range = excluding_taxa ? gs_count : before;
    int match = -1;
    uint32_t b = group_hash(set, size) & gs_index_mask;
    for (int k = gs_index_heads[b]; k >= 0; k = gs_index_next[k]) {
        const group_rec& g = gsstored[k];
        if (k < range && g.size == size && g.count >= gs_threshold && same_set(gs_set(k), set)) {
            match = k;
            break;
        }
    }
    if (match >= 0) {
        group_rec& g = gsstored[match];
        // A zero weight leaves pending set, so a later node of this tree with the same set can
        // still count. Once counted, further such nodes add nothing.
        if (g.pending && weight) {
            g.count += weight;
            g.pending = 0;
        }
        return;
    }
    if (storenomore) return;
    if (gs_count == gs_capacity) grow_group_table();
    put_stored_group(gs_count, set, size, weight);
    index_group(gs_count++);
    gs_indexed = gs_count;
}

int32_t* mark_temp_support(const int32_t* tree, int32_t* copy, int32_t* marks,
                           const int8_t* excl) {
    int32_t* judged = const_cast<int32_t*>(tree);
    if (!collapse_consensuses) {
        for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
        return judged;
    }
    // Under these rules the marks are made on a copy, so any change mark_supported makes there
    // does not reach the caller's tree. copy may be tree itself when cur_tree still points at the
    // buffer of an earlier call.
    if (get_collapse_rule() > 4) {
        if (copy != tree) std::memcpy(copy, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
        judged = copy;
    }
    mark_supported(judged, marks, reinterpret_cast<const uint8_t*>(excl));
    return judged;
}

void count_tree_groups(const int8_t* excl) {
    // The sets are read from the tree the marks belong to.
    static std::vector<int32_t> collapsed;
    // The buffer is static because cur_tree may go on pointing at it after the return; the next
    // call can overwrite it.
    collapsed.resize(static_cast<size_t>(nodz));
    cur_tree = mark_temp_support(cur_tree, collapsed.data(), issupp, excl);
    nodcnt = cur_tree[nt];
    compute_node_sets();
    start_tree_reading();
    int before = gs_count;
    // The group of all nt taxa is skipped. With taxa excluded the root's set is smaller and is
    // stored; the gs_alltaxa test in build_from_groups deals with it later.
    for (int v = nt; v < nodcnt; ++v)
        if (node_sizes[v] != nt) enter_node_group(v, issupp[v], before);
}

// Links the children of each node, lists the internal nodes from start breadth first, then merges
// sets from the end of that list so that children are ready before parents. Taxon rows must
// already be set by setup_group_table, and start must be an internal node.
int compute_node_sets_below(int start, int32_t* list) {
    const int32_t* tree = cur_tree;
    int n = tree[nt];
    nodcnt = n;
    char* mark = ram_low_mark();
    int32_t* first = ram_low_array_ff<int32_t>(static_cast<uint64_t>(n));
    int32_t* next = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) next[i] = -2;
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        // The climb stops at the first node already linked, so shared ancestors are linked once
        // and no child list gets a node twice.
        for (int x = t; x != nt && next[x] == -2;) {
            int a = tree[x];
            next[x] = first[a];
            first[a] = x;
            x = a;
        }
    }
    int len = 0;
    list[len++] = start;
    for (int k = 0; k < len; ++k)
        for (int c = first[list[k]]; c >= 0; c = next[c])
            if (c >= nt) list[len++] = c;
    for (int k = len - 1; k >= 0; --k) {
        int v = list[k];
        uint32_t* set = node_set(v);
        std::memset(set, 0, sizeof(uint32_t) * static_cast<size_t>(set_words));
        int size = 0;
        for (int c = first[v]; c >= 0; c = next[c]) {
            const uint32_t* cs = node_set(c);
            for (int w = 0; w < set_words; ++w) set[w] |= cs[w];
            size += node_sizes[c];
        }
        node_sizes[v] = size;
        finish_set(set);
    }
    ram_release_low(mark);
    // Children before parents.
    for (int i = 0, j = len - 1; i < j; ++i, --j) std::swap(list[i], list[j]);
    return len;
}

void count_listed_groups(const int32_t* list, int count) {
    start_tree_reading();
    int before = gs_count;
    for (int i = 0; i < count; ++i)
        if (node_sizes[list[i]] >= 2) enter_node_group(list[i], 1, before);
}

// Writes row k without touching gs_count or the index. Clearing pending keeps the tree that brings
// in a group from counting it twice.
void put_stored_group(int k, const uint32_t* set, int size, int count) {
    group_rec& g = gsstored[k];
    g.size = size;
    g.count = count;
    g.pending = 0;
    // For nonzero words 1 and 2 of four, first = 1 and last = 2. An empty set keeps first =
    // set_words above last = 0, so loops from first to last do nothing.
    g.first = set_words;
    g.last = 0;
    uint32_t* row = gs_set(k);
    for (int w = 0; w < set_words; ++w) {
        row[w] = set[w];
        if (set[w]) {
            if (g.first == set_words) g.first = w;
            g.last = w;
        }
    }
    finish_set(row);
}

static int lowest_taxon(int k) {
    const group_rec& g = gsstored[k];
    const uint32_t* set = gs_set(k);
    for (int w = g.first; w < set_words; ++w)
        if (set[w]) return 32 * w + std::countr_zero(set[w]);
    return -1;
}

// The builder shared by the three selections: keep(k) chooses a group, put(v, k) records the
// new node v made of group k.
template <class Keep, class Put>
static void build_from_groups(int32_t* out, const int8_t* excl, Keep keep, Put put) {
    // Starts from a star tree and inserts one node per kept group, in any order, provided the
    // groups are compatible. With nt = 5, {0, 1} makes node 6; {0, 1, 2} then climbs from taxon 0
    // past node 6, of size 2, to the root, and node 7 takes over node 6 and taxon 2.
    char* mark = ram_low_mark();
    int32_t* sizes = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    for (int t = 0; t < nt; ++t) out[t] = nt;
    sizes[nt] = nt;
    int next = nt + 1;
    out[nt] = next;
    for (int k = 0; k < gs_count; ++k) {
        const group_rec& g = gsstored[k];
        if (g.size < 2 || g.size == gs_alltaxa || !keep(k)) continue;
        if (next >= nodz) break;  // a compatible set of groups never needs more nodes
        int t = lowest_taxon(k);
        if (t < 0) continue;
        int parent = out[t];
        while (g.size > sizes[parent]) parent = out[parent];
        int v = next;
        out[v] = parent;
        const uint32_t* set = gs_set(k);
        for (int w = g.first; w <= g.last; ++w)
            for (uint32_t bits = set[w]; bits; bits &= bits - 1) {
                int u = 32 * w + std::countr_zero(bits);
                // Climbs to the child of parent that holds u. A subtree already moved through an
                // earlier member is met with v as its parent, and the assignment changes nothing.
                int x = u;
                while (out[x] != v && out[x] != parent) x = out[x];
                out[x] = v;
            }
        sizes[v] = g.size;
        put(v, k);
        out[nt] = ++next;
    }
    // Excluded taxa that no group took in still hang from the root; 0 marks them absent.
    if (excl)
        for (int t = 0; t < nt; ++t)
            if (excl[t] >= 1 && out[t] == nt) out[t] = 0;
    ram_release_low(mark);
}

void tree_from_groups(int32_t* out, int32_t* counts, const int8_t* excl) {
    build_from_groups(
        out, excl, [](int k) { return gsstored[k].count >= gs_threshold; },
        [&](int v, int k) {
            if (counts) counts[v] = gsstored[k].count;
        });
    renumber_tree_with_values(out, counts);
}

void tree_from_groups_plain(int32_t* out, int32_t* counts) {
    tree_from_groups(out, counts, nullptr);
}

void tree_from_groups_by_value(int32_t* out, double* kept, const double* values,
                               const int8_t* excl) {
    build_from_groups(
        out, excl, [&](int k) { return values[k] >= gs_min_value; },
        [&](int v, int k) {
            if (kept) kept[v] = values[k];
        });
    renumber_tree_with_doubles(out, kept);
}

void renumber_tree_with_doubles(int32_t* tree, double* values) {
    renumber_tree_with_labels<double>(tree, values);
}

int count_all_terminals(const int32_t* tree, int32_t* counts, int32_t* reps) {
    return count_included_terminals(tree, counts, reps, nullptr);
}

int groups_contradict(int i, int j) {
    const group_rec& a = gsstored[i];
    const group_rec& b = gsstored[j];
    int lo = a.first > b.first ? a.first : b.first;
    int hi = a.last < b.last ? a.last : b.last;
    if (lo > hi) return 0;
    // The first and last words of a nonempty group are nonzero, so a range reaching beyond the
    // common words proves a private taxon without reading bits. With ranges 0-2 and 1-3 both flags
    // are set at once, and one shared bit in words 1-2 settles it.
    bool a_only = a.first < lo || a.last > hi;
    bool b_only = b.first < lo || b.last > hi;
    bool shared = false;
    const uint32_t* sa = gs_set(i);
    const uint32_t* sb = gs_set(j);
    for (int w = lo; w <= hi; ++w) {
        shared = shared || (sa[w] & sb[w]);
        a_only = a_only || (sa[w] & ~sb[w]);
        b_only = b_only || (sb[w] & ~sa[w]);
    }
    return shared && a_only && b_only;
}

int read_tree_or_cut_option(int* target) {
    usetables = 0;
    int c = peek_nonblank();
    if (c == '[' || c == '(') {
        read_nonblank();
        if (c == '(') usetables = 1;
        int n = read_int_arg();
        if (n < 0 || n >= trees_in_mem) error_exit(current_command, "[N] requires a tree number");
        c = read_nonblank();
        if (c != ']' && c != ')')
            error_printf("%s - expecting closing bracket or parnthesis", current_command);
        return n;
    }
    if (c == '=') {
        read_nonblank();
        int v = read_int_arg();
        if (v < 0) error_exit(current_command, "= must be followed by a number");
        // The address tells which option is being read: =45 is refused for majorcut but accepted
        // for freqdifcut. With a null target the number is read and dropped.
        if (target == &majorcut && (v < 50 || v > 100)) error_exit("Cutoff must be 50-100");
        if ((target == &freqdifcut || target == &relativecut) && v > 100)
            error_exit("Cutoff must be 0-100");
        if (target) *target = v;
    }
    return -1;
}

void ensure_tree_space() {
    if (trees_in_mem < maxtrees) return;
    // Asks for the next multiple of ten above maxtrees: 95 gives 100, and 100 gives 110.
    if (!set_tree_space((maxtrees + 10) / 10 * 10, 0)) error_exit("No space to store new trees");
}

int read_keep_mark() {
    const int c = peek_nonblank();
    if (c != '*' && c != '&') return 0;
    read_nonblank();
    return c;
}

// An unkept tree lasts as long as the caller's arena mark. For a kept one trees_in_mem is not
// raised here, so a second call before the caller raises it returns the same slot.
int32_t* kept_consensus_slot(int kept) {
    if (!kept) return ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    ensure_tree_space();
    return mem_tree[trees_in_mem];
}

void read_consensus_lists(int8_t* tree_flags, int8_t* taxon_flags, bool refuse_empty) {
    int n = trees_in_mem;
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(tree_flags), 0, n, "tree", nullptr))
        std::memset(tree_flags, 1, static_cast<size_t>(n));
    if (refuse_empty) {
        bool any = false;
        for (int i = 0; i < n && !any; ++i) any = tree_flags[i] >= 1;
        if (!any) error_exit("No trees specified");
    }
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(taxon_flags), 0, nt, "taxon", taxname);
    }
    if (collapse_consensuses && get_collapse_rule() > 4)
        for (int t = 0; t < nt; ++t)
            if (!taxact[t]) taxon_flags[t] = 1;
}

// Rows 0 to n - 1 are the first tree's groups and the rest come from the second. Every count
// becomes 2, and then a group contradicting one of the first n drops to 0, below the threshold of
// 1 that insert_tree_groups sets.
void drop_conflicting_groups(int n) {
    for (int k = 0; k < gs_count; ++k) gsstored[k].count = 2;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < gs_count; ++j)
            if (gsstored[j].count && groups_contradict(i, j)) gsstored[j].count = 0;
}

// Keeps the groups of x and adds those of y that contradict none of them. Unless the trees are
// equal, it takes over the global table, whose pointers lapse at the final release, and leaves
// gs_alltaxa and excluding_taxa at its own values, so setup_group_table has to run before the
// table is used again.
void insert_tree_groups(const int32_t* x, const int32_t* y, int32_t* out) {
    if (x == y || trees_equal(x, y)) {
        std::memcpy(out, x, sizeof(int32_t) * static_cast<size_t>(nodz));
        return;
    }
    char* mark = ram_low_mark();
    // Taxa absent from both trees stay absent, and a group of all the others is no group.
    int8_t* absent = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    gs_alltaxa = nt;
    for (int t = 0; t < nt; ++t)
        if (x[t] == 0 && y[t] == 0) {
            absent[t] = 1;
            --gs_alltaxa;
        }
    excluding_taxa = 0;
    int keep_collapse = collapse_consensuses;
    collapse_consensuses = 0;
    setup_group_table(nullptr, nodz, 1);
    cur_tree = const_cast<int32_t*>(x);
    count_tree_groups(nullptr);
    int n = gs_count;
    cur_tree = const_cast<int32_t*>(y);
    count_tree_groups(nullptr);
    collapse_consensuses = keep_collapse;
    drop_conflicting_groups(n);
    tree_from_groups(out, nullptr, absent);
    ram_release_low(mark);
}

void fill_int_array(int32_t* a, int n, int32_t value) {
    for (int i = 0; i < n; ++i) a[i] = value;
}

// Just the value 1 counts; a taxon that prepare_taxon_exclusion has marked with 2 does not.
int count_bytes_equal_one(const int8_t* bytes, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += bytes[i] == 1;
    return k;
}

}  // namespace zem
