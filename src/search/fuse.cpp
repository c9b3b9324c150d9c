// Tree fusing: the rounds over a set of trees, the exchanges of clades between one pair (the
// shared clades are the groups of the pair's strict consensus, each located in either tree by
// climbing from one representative terminal), the exchange itself, and the measure of how much
// two trees can exchange. Output only through the progress table.
#include "search/fuse.h"
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "links/links.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

int fuserounds = 5;
int fusebeststart = 1;
int fusekeepall = 1;
int fuseminfork = 3;
int fuseswapit = 1;
int fusereroots = 0;
int choose_bestonly = 0;
int fusetakequals = 0;
int fuse_repeat = 0;
int mark_source_trees = 0;

int fusesdone = 0;
int fuse_step_offset = 0;
int change_trees_in_mem = -1;
int skip_seed_nit = 0;
int treechkshift = -1;
int32_t* fuse_guide = nullptr;

namespace {

// Two scores are the same under implied weights or with continuous lengths when they differ by
// less than this: their sums run in different orders.
constexpr double fuse_score_tolerance = 1e-9;

// What a pair changes in the settings of the consensus and puts back on every exit.
class pair_settings_guard {
public:
    pair_settings_guard()
        : nt_(nt), nodz_(nodz), collapse_(collapse_consensuses), breakable_(breakable),
          report_(report_status), mark_(ram_low_mark()) {}
    ~pair_settings_guard() {
        nt = nt_;
        nodz = nodz_;
        collapse_consensuses = collapse_;
        breakable = breakable_;
        report_status = report_;
        ram_release_low(mark_);
    }
    pair_settings_guard(const pair_settings_guard&) = delete;
    pair_settings_guard& operator=(const pair_settings_guard&) = delete;

private:
    int nt_, nodz_, collapse_, breakable_;
    unsigned char report_;
    char* mark_;
};

// The pair's lists (steps 1, 2 and 4 of a pair fusing): the consensus of a and b in fuse_guide
// and its group lists.
struct pair_lists {
    int32_t *list, *reps, *sizes_a, *sizes_b, *ex_source, *ex_group;
    int end;
};

pair_lists consensus_of_pair(int32_t* a, int32_t* b) {
    pair_lists p{};
    const uint64_t h = static_cast<uint64_t>(hinod);
    collapse_consensuses = 0;
    breakable = 0;
    report_status = 0;
    fuse_guide = ram_low_array<int32_t>(h);
    const int kept_nt = nt, kept_nodz = nodz;
    nt = ntax;
    nodz = hinod;
    int32_t* pair[2] = {a, b};
    strict_consensus(pair, fuse_guide, 2, nullptr, nullptr, 0);
    nt = kept_nt;
    nodz = kept_nodz;
    p.ex_source = ram_low_array<int32_t>(static_cast<uint64_t>(ntax));
    p.ex_group = ram_low_array<int32_t>(static_cast<uint64_t>(ntax));
    p.list = ram_low_array<int32_t>(h);
    p.reps = ram_low_array<int32_t>(h);
    p.sizes_a = ram_low_array<int32_t>(h);
    p.sizes_b = ram_low_array<int32_t>(h);
    for (int t = 0; t < ntax; ++t) tnodsize[t] = p.sizes_a[t] = p.sizes_b[t] = 1;
    return p;
}

// The groups a pair fusing may exchange (at least fuseminfork consensus children, not hanging
// from the consensus root), from the end of the list back; f(g) returns 1 when g was
// accepted, which closes every consensus ancestor of g.
template <class F> int visit_exchangeable_groups(const pair_lists& p, F&& f) {
    int examined = 0;
    for (int i = p.end - 1; i >= 1; --i) {
        const int g = p.list[i];
        if (ladd[g] < fuseminfork || fuse_guide[g] == ntax) continue;
        ++examined;
        if (!f(g)) continue;
        for (int c = fuse_guide[g];; c = fuse_guide[c]) {
            ladd[c] = 0;
            if (c == ntax) break;
        }
    }
    return examined;
}

// The node of a tree holding group g: climbing from its representative terminal while the
// clade is smaller than the group.
int clade_of_group(const int32_t* tree, const int32_t* sizes, int rep, int size) {
    int v = tree[rep];
    while (sizes[v] < size) v = tree[v];
    return v;
}

// Clade sizes of a tree from its working form (auto-weighting, landmarks).
void clade_sizes(const int32_t* tree, int32_t* sizes) {
    anc_to_lrs(tree);
    make_nodlist(nodlist);
    for (int v = ntax; v < hinod; ++v) sizes[v] = tnodsize[v];
}

void point_fuse_records(bool source) {
    fuse_steps = source ? fuse_steps_b : fuse_steps_a;
    fuse_indsteps = source ? fuse_indsteps_b : fuse_indsteps_a;
    contfuse_steps = source ? contfuse_steps_b : contfuse_steps_a;
    contfuse_indsteps = source ? contfuse_indsteps_b : contfuse_indsteps_a;
    nucfuse_indsteps = source ? nucfuse_indsteps_b : nucfuse_indsteps_a;
}

bool improves(double d, double reference) {
    if (d < reference - fuse_score_tolerance) return true;
    return fusetakequals && d <= reference + fuse_score_tolerance;
}

// A working tree and a source re-rooted at a taxon for the time of one pair: the packed rows
// of terminals 0 and t change places once (with the working tree) and go back once, also when
// an error ends the pair.
class pair_rerooting {
public:
    pair_rerooting(int t, int32_t* w, int32_t* src) : t_(t), w_(w), src_(src) {
        fuse_reroot_check(t_, w_, 1);
        fuse_reroot_check(t_, src_, 0);
        active_ = true;
    }
    ~pair_rerooting() {
        if (!active_) return;
        fuse_reroot_check(t_, w_, 1);
        fuse_reroot_check(t_, src_, 0);
    }
    pair_rerooting(const pair_rerooting&) = delete;
    pair_rerooting& operator=(const pair_rerooting&) = delete;

private:
    int t_;
    int32_t *w_, *src_;
    bool active_ = false;
};

int fuse_rerooted(int32_t* w, int32_t* src) {
    int sum = 0;
    for (int k = 0; k < fusereroots; ++k) {
        const int t = std::rand() % ntax;
        pair_rerooting rooted(t, w, src);
        sum += fuse_tree_pair(w, src);
    }
    return sum;
}

// The canonical form of a tree (no node collapsed) into out.
void canonical_copy(const int32_t* tree, std::vector<int32_t>& out) {
    static std::vector<int32_t> all_supported;
    all_supported.assign(static_cast<size_t>(hinod), 1);
    out.assign(tree, tree + hinod);
    for (int32_t& e : out) e &= 0x7fffffff;
    const int kept_level = collapse_level;
    collapse_level = 0;
    collapsed_tree_form(out.data(), all_supported.data());
    collapse_level = kept_level;
}

// A repeated pass changed W: exchanges of equal score may swap in clades resolved as W already
// resolves them, which count as exchanges but leave W the same tree.
bool pass_change(const std::vector<int32_t>& before, const int32_t* w) {
    static std::vector<int32_t> after;
    canonical_copy(w, after);
    const int kept_level = collapse_level;
    collapse_level = 0;
    const bool changed = !same_collapsed_trees(before.data(), after.data());
    collapse_level = kept_level;
    return changed;
}

// The pairs of W with one source under fuse_repeat and fusereroots; the count of the calls
// (or re-rooted passes) that changed W. Repetition ends when a pass exchanges nothing, or
// leaves W the same tree.
int fuse_with_source(int32_t* w, int32_t* src) {
    if (!fuse_repeat) return fusereroots ? fuse_rerooted(w, src) : fuse_tree_pair(w, src);
    std::vector<int32_t> before;
    auto repeat = [&](auto&& pass) {
        int r = 0;
        for (;;) {
            canonical_copy(w, before);
            if (pass() <= 0) return r;
            ++r;
            if (!pass_change(before, w)) return r;
        }
    };
    if (!fusereroots) return repeat([&] { return fuse_tree_pair(w, src); });
    int r = fuse_tree_pair(w, src);
    r += repeat([&] { return fuse_rerooted(w, src); });
    return r;
}

// The buffer slot of a tree of the set. While fusing runs, trees_in_mem shows the size of the
// set, which is smaller than the stored count when only some trees were listed: every slot is
// looked at.
int buffer_slot_of(const int32_t* tree) {
    for (int s = 0; s < maxtrees; ++s)
        if (mem_tree[s] == tree) return s;
    return -1;
}

void mark_source_slot(const int32_t* tree) {
    const int s = buffer_slot_of(tree);
    if (s < 0) return;
    put_tree_in_group(s, nextautotreegroup);
    treegroupdef[nextautotreegroup / 32] |= 1u << (nextautotreegroup % 32);
}

// What a run changes and puts back on every exit. The rounds show the size of the set as the
// count of trees: an error inside them gives the stored count back before the clean-up
// unpacks the stored trees (which also gives back the run's memory).
class fuse_run_guard {
public:
    fuse_run_guard()
        : values_{&change_trees_in_mem, &trees_in_mem, &ranseed, &current_treenum},
          mark_(ram_low_mark()) {}
    ~fuse_run_guard() {
        if (!values_.recovered()) ram_release_low(mark_);
    }
    fuse_run_guard(const fuse_run_guard&) = delete;
    fuse_run_guard& operator=(const fuse_run_guard&) = delete;

private:
    run_values_scope values_;
    char* mark_;
};

// W is the same tree as one of the first count trees of the set (both in canonical form).
bool duplicate_in_set(int32_t* w, anc_vector_rec* trees, int count) {
    for (int v = ntax; v < hinod; ++v) nodsuprt[v] = 1;
    const int kept_level = collapse_level;
    collapse_level = 0;
    const int check = collapsed_tree_form(w, nodsuprt);
    if (treechkshift >= 0) treechk[treechkshift + count].check = static_cast<uint32_t>(check);
    bool same = false;
    for (int i = 0; i < count && !same; ++i) same = same_collapsed_trees(w, trees[i]) != 0;
    collapse_level = kept_level;
    return same;
}

}  // namespace

void clear_fuse_terminal_records() {
    for (int t = 0; t < ntax; ++t) {
        if (fuse_steps_a) fuse_steps_a[t] = fuse_steps_b[t] = 0;
        if (contfuse_steps_a) contfuse_steps_a[t] = contfuse_steps_b[t] = 0;
        if (fuse_indsteps_a) {
            std::memset(fuse_indsteps_a[t], 0, sizeof(int32_t) * static_cast<size_t>(totnc));
            std::memset(fuse_indsteps_b[t], 0, sizeof(int32_t) * static_cast<size_t>(totnc));
        }
        if (contfuse_indsteps_a) {
            std::memset(contfuse_indsteps_a[t], 0, sizeof(int32_t) * static_cast<size_t>(num_cont));
            std::memset(contfuse_indsteps_b[t], 0, sizeof(int32_t) * static_cast<size_t>(num_cont));
        }
    }
}

int list_consensus_groups(const int32_t* consensus, int32_t* list, int32_t* reps) {
    const int root = ntax, used = consensus[root];
    for (int v = 0; v < used; ++v) {
        if (v == root) continue;
        ladd[v] = 0;
        lef[consensus[v]] = -1;
    }
    ladd[root] = 0;
    lef[root] = -1;
    for (int v = 0; v < used; ++v)
        if (v != root) ++ladd[consensus[v]];
    // Children linked from the highest number down; tnodsize holds each node's last child.
    for (int v = used - 1; v >= 0; --v) {
        if (v == root) continue;
        const int a = consensus[v];
        sis[v] = -1;
        if (lef[a] < 0)
            lef[a] = v;
        else
            sis[tnodsize[a]] = v;
        tnodsize[a] = v;
    }
    int n = 0;
    list[n++] = root;
    for (int i = 0; i < n; ++i)
        for (int c = lef[list[i]]; c >= 0; c = sis[c])
            if (c >= ntax) list[n++] = c;
    for (int t = 0; t < ntax; ++t) {
        tnodsize[t] = 1;
        reps[t] = t;
    }
    for (int i = n - 1; i >= 0; --i) {
        const int v = list[i];
        int size = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) size += tnodsize[c];
        tnodsize[v] = size;
        reps[v] = reps[lef[v]];
    }
    tnodsize[root] = ntax;
    return n;
}

void exchange_clade(int b, const int32_t* source, int32_t* target, const int32_t* source_sizes,
                    int rep) {
    const uint64_t h = static_cast<uint64_t>(hinod);
    // The clade of all taxa replaces the whole tree.
    if (source_sizes[b] >= ntax) {
        std::memcpy(target, source, sizeof(int32_t) * h);
        return;
    }
    char* mark = ram_low_mark();
    int32_t* fresh = ram_low_array<int32_t>(h);
    int32_t* number = ram_low_array<int32_t>(h);
    int32_t* queue = ram_low_array<int32_t>(h);
    anc_to_lrs(target);
    make_nodlist(nodlist);
    int a = target[rep];
    while (tnodsize[a] < source_sizes[b]) a = target[a];
    // The target breadth-first from the root, the replaced clade left out.
    int next = ntax + 1, anchor = ntax;
    number[ntax] = ntax;
    auto walk = [&](int start, int start_anchor) {
        int head = 0, tail = 0;
        if (start == ntax) {
            queue[tail++] = lef[ntax];
            queue[tail++] = rig[ntax];
        } else {
            number[start] = next++;
            fresh[number[start]] = start_anchor;
            queue[tail++] = lef[start];
            queue[tail++] = rig[start];
        }
        while (head < tail) {
            const int v = queue[head++];
            const int up = number[(start == ntax ? target : source)[v]];
            if (start == ntax && v == a) {
                anchor = up;
                continue;
            }
            if (v < ntax) {
                fresh[v] = up;
                continue;
            }
            number[v] = next++;
            fresh[number[v]] = up;
            queue[tail++] = lef[v];
            queue[tail++] = rig[v];
        }
    };
    walk(ntax, ntax);
    anc_to_lrs(source);
    walk(b, anchor);
    fresh[ntax] = hinod;
    std::memcpy(target, fresh, sizeof(int32_t) * h);
    ram_release_low(mark);
}

int fuse_tree_pair(int32_t* target, int32_t* source) {
    pair_settings_guard guard;
    pair_lists p = consensus_of_pair(target, source);
    double reference;
    if (doautowt || actlandnc) {
        reference = doautowt ? autowt_tree_score(target, 1) : tree_score(target, 1);
        clade_sizes(source, p.sizes_b);
        clade_sizes(target, p.sizes_a);
    } else {
        point_fuse_records(true);
        prepare_fuse_steps(source, 1, p.sizes_b);
        point_fuse_records(false);
        reference = prepare_fuse_steps(target, 0, p.sizes_a);
    }
    for (int t = 0; t < ntax; ++t) p.sizes_a[t] = p.sizes_b[t] = 1;
    p.end = list_consensus_groups(fuse_guide, p.list, p.reps);
    anc_to_lrs(target);
    int accepted = 0, chosen = -1;
    const int examined = visit_exchangeable_groups(p, [&](int g) {
        const int rep = p.reps[g], size = tnodsize[g];
        const int a = clade_of_group(target, p.sizes_a, rep, size);
        const int b = clade_of_group(source, p.sizes_b, rep, size);
        const double d = clade_replacement_score(a, target, b, source);
        if (!improves(d, reference)) return 0;
        p.ex_source[accepted] = b;
        p.ex_group[accepted] = g;
        if (choose_bestonly) {
            reference = d;
            chosen = accepted;
        }
        ++accepted;
        return 1;
    });
    int applied = 0;
    if (!choose_bestonly) {
        for (int i = 0; i < accepted; ++i)
            exchange_clade(p.ex_source[i], source, target, p.sizes_b, p.reps[p.ex_group[i]]);
        applied = accepted;
    } else if (chosen >= 0) {
        exchange_clade(p.ex_source[chosen], source, target, p.sizes_b, p.reps[p.ex_group[chosen]]);
        applied = 1;
    }
    count_rearrangs(static_cast<uint64_t>(examined));
    return applied;
}

int count_exchangeable_groups(int32_t* a, int32_t* b) {
    pair_settings_guard guard;
    pair_lists p = consensus_of_pair(a, b);
    p.end = list_consensus_groups(fuse_guide, p.list, p.reps);
    return visit_exchangeable_groups(p, [](int) { return 1; });
}

double mean_exchange_proportion(anc_vector_rec* trees, int n) {
    const int m = n * n / 2;
    const int draws = m < 15 ? m : 15;
    double sum = 0;
    for (int k = 0; k < draws; ++k) {
        const int i = std::rand() % n;
        int j;
        do j = std::rand() % n;
        while (j == i);
        sum += 100.0 * count_exchangeable_groups(trees[i], trees[j]) / ntax;
    }
    return draws ? sum / draws : 0;
}

double fuse_trees(int& count, anc_vector_rec* trees, int rounds, double bound) {
    fuse_run_guard guard;
    const bool whole = ntax == realntax;
    double best = 1e10;
    int start = 0;
    for (int i = 0; i < count; ++i) {
        for (int v = 0; v < hinod; ++v) trees[i][v] &= 0x7fffffff;
        const double s = doautowt ? autowt_tree_score(trees[i], 1) : tree_score(trees[i], 1);
        if (s < best) {
            best = s;
            start = i;
        }
        if (whole && s < overall_bestscore) overall_bestscore = s;
    }
    if (!skip_seed_nit && ranseed != -1) seed_random();
    fuse_step_offset = get_steps_offset();
    if (!fusebeststart && count > 0) start = std::rand() % count;
    clear_fuse_terminal_records();
    fusesdone = 0;
    if (rounds > 0 && whole) curalg = ALG_FUSE;
    int* order = ram_low_array<int>(static_cast<uint64_t>(count + rounds));
    auto score_of = [](int32_t* t) {
        return doautowt ? autowt_tree_score(t, 1) : tree_score(t, 1);
    };
    for (int round = 0; round < rounds && count > 0; ++round) {
        if (change_trees_in_mem < 0) change_trees_in_mem = trees_in_mem;
        trees_in_mem = count;
        current_treenum = fusesdone;
        ranseed = std::rand();
        random_order_masked(count, order, -1, nullptr);
        int32_t* w = trees[count];
        std::memcpy(w, trees[start], sizeof(int32_t) * static_cast<size_t>(hinod));
        double s = score_of(w);
        int changed = 0;
        bool finished = false;
        for (int k = 0; k < count && !finished; ++k) {
            const int j = order[k];
            if (j == start) continue;
            const int r = fuse_with_source(w, trees[j]);
            if (r == 0) {
                if (whole) search_report(s, 0);
                if (userstop) break;
                continue;
            }
            if (mark_source_trees && !jaking && autotreegroups) {
                mark_source_slot(trees[j]);
                mark_source_slot(trees[start]);
                mark_source_trees = 2;
            }
            ++changed;
            s = score_of(w);
            if (s >= best) {
                if (whole) search_report(s, 0);
            } else {
                if (whole && s < overall_bestscore) overall_bestscore = s;
                best = s;
                if (bound > 0 && s <= bound) {
                    ++count;
                    finished = true;
                    break;
                }
                if (whole) search_report(s, 0);
            }
            if (userstop) break;
        }
        if (finished) return best;
        if (userstop || (bound > 0 && s <= bound)) {
            if (changed) ++count;
            return best;
        }
        if (changed) {
            s = fuseswapit ? tbr_swap(w, 0, 0) : score_of(w);
            if (treechkshift >= 0) treechk[treechkshift + count].score = s;
            // W is put in canonical form in both cases, so that later rounds compare it.
            const bool same = duplicate_in_set(w, trees, count);
            if (s >= best) {
                if (!same) ++count;
            } else {
                if (whole && s < overall_bestscore) overall_bestscore = s;
                ++count;
                best = s;
            }
            search_report(s, 0);
        }
        if (whole && report_status && xreport_status_trees > 0 &&
            (fusesdone + 1) % xreport_status_trees == 0)
            search_report(s, 1);
        int next = std::rand() % count;
        while (next == start && count > 2) next = std::rand() % count;
        start = next;
        ++fusesdone;
    }
    return best;
}

}  // namespace zem
