// The master's side of sector jobs: choosing each sector on the working tree, setting it up as
// reduced data, handing it to the sender with its score pair, and putting the whole tree and
// data back. The stored tree a job reads keeps its topology. No output but the refusals and the
// note on an uninformative diameter sector.
#include "search/slave_sectors.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/search_frame.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/sector_select.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace zem {

void (*send_sector_to_task)(int32_t task, double difference, double score) = nullptr;
int slave_sector_set_up = 0;
int addtopsectmin = 10, addtopsectmax = 100;
double parcss_nitscore = 0.0;
int8_t* sectorlist = nullptr;

namespace {

void slave_sector_sender_needed() {
    if (!send_sector_to_task) error_exit("P-ZEM: no tasks to send sectors to");
}

// The search preparation of sector jobs: the stored trees kept and packed, as the "sectsch"
// command prepares them. Random sectors taken from each task's own tree prepare once per job:
// a second preparation would read the packed trees as trees of the whole data (with taxa
// inactive, dropping them as trees of other taxa, or packing them twice).
void slave_sector_prepare() {
    if (doing_a_search && trees_are_packed) return;
    const int was = breakable;
    breakable = 0;
    prepare_search_command(cmd_sectsch, ';');
    breakable = was;
}

// The sector in force to task with its score pair (whole: the whole tree's score before the
// sectors were set up).
void slave_sector_send(int task, double whole) {
    const double s = slave_sector_set_up ? tree_score(sectree, 1) : whole;
    const double d = xdovodu_stat && dovodu ? whole : whole - s;
    send_sector_to_task(task, d, s);
    restore_after_slave_sector();
}

// The stored tree as the job read it, written back when the job is done.
class slave_sector_tree_kept {
public:
    explicit slave_sector_tree_kept(int32_t* tree) : tree_(tree), copy_(tree, tree + hinod) {}
    ~slave_sector_tree_kept() { std::copy(copy_.begin(), copy_.end(), tree_); }
    slave_sector_tree_kept(const slave_sector_tree_kept&) = delete;
    slave_sector_tree_kept& operator=(const slave_sector_tree_kept&) = delete;

private:
    int32_t* tree_;
    std::vector<int32_t> copy_;
};

// Whole-tree score with tree loaded into the working tree.
double slave_sector_load(int32_t* tree) {
    if (tree != anx) schgettree(tree);
    return tree_score(anx, 1);
}

}  // namespace

void restore_after_slave_sector() {
    if (slave_sector_set_up) {
        slave_sector_set_up = 0;
        reinsert_sector(0);
        return;
    }
    // A set-up that returned 0 extracted nothing: only the packed state it saved goes back,
    // and the working tree stays as it is (its sets and counters repaired).
    for (int s = 0; s < xdovodu_numpacksets; ++s)
        xdovodu_setlist[s].base_sector = xdovodu_setlist[s].sector_keep;
    save_packed_state(1);
    sector_not_selected();
}

void select_rss_sector_for_slave(int32_t* tree, int count, int task, int size) {
    slave_sector_sender_needed();
    if (ntax <= 7)
        error_exit("P-ZEM: cannot spawn parallel sectorial searches for less than 8 taxa");
    slave_sector_prepare();
    slave_sector_tree_kept kept(tree);
    const double whole = slave_sector_load(tree);
    size = std::min(size, ntax / 2);
    char* base = ram_low_mark();
    nodwaselected = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(hinod) + 1);
    ramwasat = ram_low_mark();
    for (int k = 0; k < count; ++k) {
        const int kept_bufsize = sectsch_priv_bufsize;
        sectsch_priv_bufsize = 0;
        set_tracking_buffers_for_slaves = 1;
        below_was = -1;
        slave_sector_set_up = select_random_sector(size);
        sectsch_priv_bufsize = kept_bufsize;
        slave_sector_send(task < 0 ? k : task, whole);
    }
    nodwaselected = nullptr;
    ram_release_low(base);
}

void select_xss_sector_for_slave(int32_t* tree, int nchunks) {
    slave_sector_sender_needed();
    // The draws in the order of the count the job options foretell (divide_tree_in_chunks).
    const int t = exclusive_chunk_target(nchunks);
    if (!xss_use_even_sizes) seed_random();
    slave_sector_prepare();
    int max, min;
    chunk_size_bounds(chunk_variant::exclusive, t, xss_use_even_sizes != 0, &max, &min);
    slave_sector_tree_kept kept(tree);
    const double whole = slave_sector_load(tree);
    chunk_terminal_counts();
    chunk_division d;
    divide_chunks(nodzx64bits, d, nchunks, t, max, min, chunk_min_decay(chunk_variant::exclusive),
                  xss_addroot != 0, nullptr, 0);
    ramwasat = ram_low_mark();
    int task = 0;
    for (int c = 0; c < d.count; ++c) {
        if (d.size[c] >= ntax / 2) continue;
        if (sectorlist && sectorlist[c] <= 0) continue;
        const int m = list_chunk_as_sector(nodzx64bits, c, d.root[c], nullptr);
        set_tracking_buffers_for_slaves = 1;
        expected_ntax = nodz;
        below_was = -1;
        slave_sector_set_up = setup_sector(d.root[c], m);
        slave_sector_send(task++, whole);
    }
}

namespace {

// The immediate descendants of v in the stored tree (collapse marks stripped in anx): a child
// whose branch is collapsed in the stored tree stands for its own children.
void slave_sector_children(const int32_t* tree, int v, std::vector<int>& out) {
    out.clear();
    int stack[2] = {rig[v], lef[v]};
    std::vector<int> pending(stack, stack + 2);
    while (!pending.empty()) {
        const int x = pending.back();
        pending.pop_back();
        if (x >= ntax && (tree[x] & 0x80000000)) {
            pending.push_back(rig[x]);
            pending.push_back(lef[x]);
            continue;
        }
        out.push_back(x);
    }
}

}  // namespace

int build_slave_sector_data(int32_t* tree, int node, int score_it) {
    if (node < ntax || node >= hinod)
        error_printf("P-ZEM: node %i is not an internal node of the tree", node);
    seed_random();
    schgettree(tree);
    if (score_it) parcss_nitscore = tree_score(anx, 1);
    chunk_terminal_counts();
    for (int v = 0; v < hinod; ++v) htulist[v] = ladd[v];
    std::vector<int> queue, kids, more;
    slave_sector_children(tree, node, kids);
    queue = kids;
    int n = 0;
    nodlist[n++] = node;
    for (size_t i = 0; i < queue.size(); ++i) {
        const int x = queue[i];
        if (x >= ntax) {
            slave_sector_children(tree, x, more);
            const int k = static_cast<int>(more.size());
            if (k >= addtopsectmin && k <= addtopsectmax) {
                queue.insert(queue.end(), more.begin(), more.end());
                continue;
            }
        }
        nodlist[n++] = x;
    }
    if (n >= ntax / 2) error_printf("P-ZEM: reduced data set is too big (%i taxa)...", n);
    // The root's sector has no rest of the tree for its first terminal to stand for.
    if (node == ntax) error_printf("P-ZEM: a single sector cannot be the root (node %i)", node);
    return n;
}

void select_css_sector_for_slave(int32_t* tree, int node) {
    slave_sector_sender_needed();
    slave_sector_prepare();
    slave_sector_tree_kept kept(tree);
    const int n = build_slave_sector_data(tree, node, 1);
    for (int v = 0; v < hinod; ++v) deslist[v] = 0;
    for (int i = 0; i < n; ++i) deslist[nodlist[i]] = 2;
    ramwasat = ram_low_mark();
    anc_to_lrs(anx);
    int len = 0;
    waglist[len++] = node;
    for (int i = 0; i < len; ++i) {
        const int x = waglist[i];
        if (x < ntax || (deslist[x] != 0 && x != node)) continue;
        waglist[len++] = lef[x];
        waglist[len++] = rig[x];
    }
    set_tracking_buffers_for_slaves = 1;
    expected_ntax = nodz;
    below_was = -1;
    slave_sector_set_up = setup_sector(node, len);
    slave_sector_send(0, parcss_nitscore);
}

void select_dss_sector_for_slave(int32_t* tree, int center, int diameter) {
    slave_sector_sender_needed();
    const int kept_bufsize = sectsch_priv_bufsize;
    slave_sector_prepare();
    if (ntax <= 5) error_exit("P-ZEM: cannot run diameter SS for 6 taxa or less");
    slave_sector_tree_kept kept(tree);
    ramwasat = ram_low_mark();
    const double whole = slave_sector_load(tree);
    sectsch_priv_bufsize = 0;
    set_tracking_buffers_for_slaves = 1;
    dss_center = center;
    dss_diameter = diameter;
    below_was = -1;
    // An uninformative sector is not set up as reduced data: the sending refuses it (and says
    // so once).
    slave_sector_set_up = select_dss_sector();
    sectsch_priv_bufsize = kept_bufsize;
    slave_sector_send(0, whole);
    dss_sizewas = 0;
}

}  // namespace zem
