// The trees a search keeps: the search collapse rules, the collapsed form and its check value,
// the bucket chains of the duplicate-check records, and storing, re-checking and filtering the
// tree buffer. Trees are in packed numbering. Only the summary note of purge_trees is printed;
// no command reads input here.
#include "search/schsup/store_trees.h"
#include "landmarks/search/lmsearch.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "search/constraint_state.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_groups.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "weights/autowt.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

int collapse_level = 0;
search_collapser_fn schcollapser = search_collapse_none;
double suboptimal_limit = 0.0;
int quick_collapse = 0;
double ref_sl_score = -1.0;
int now_being_swapped = -1;

namespace {

constexpr uint32_t COLLAPSED = 0x80000000u;
constexpr int NUM_BUCKETS = 128;
constexpr uint32_t REMOVE = 255;

inline int32_t unmarked(int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) & ~COLLAPSED);
}
inline bool collapsed(int32_t a) { return (static_cast<uint32_t>(a) & COLLAPSED) != 0; }

// ---- The search collapse rules ----------------------------------------------------------
// Each rule is a test of one node against its ancestor: the packed blocks word by word, then
// the unpacked blocks and the continuous intervals. A rule marks a node supported at the
// first difference it finds.

inline uint32_t lo16(uint32_t v) { return v & 0xFFFFu; }
inline uint32_t hi16(uint32_t v) { return v >> 16; }

// Rule 1: some state of the ancestor's final set is missing from the node's preliminary set.
bool rule1_differs(int node, int anc) {
    const uint32_t* fa = pem[anc].set[1];
    const uint32_t* pn = pem[node].set[0];
    for (int w = 0; w < nc8; ++w)
        if (fa[w] & ~pn[w]) return true;
    if (!have_unpacked) return false;
    for (int w = nc8; w < char_cells; ++w)
        if (fa[w] & ~pn[w]) return true;
    if (num_cont) {
        const uint32_t* ca = contmat[anc].set[1];
        const uint32_t* cn = contmat[node].set[0];
        for (int c = 0; c < num_cont; ++c)
            if (lo16(ca[c]) < lo16(cn[c]) || hi16(ca[c]) > hi16(cn[c])) return true;
    }
    return false;
}

// Rule 2: the final sets differ anywhere.
bool rule2_differs(int node, int anc) {
    const uint32_t* fa = pem[anc].set[1];
    const uint32_t* fn = pem[node].set[1];
    for (int w = 0; w < nc8; ++w)
        if (fa[w] != fn[w]) return true;
    if (!have_unpacked) return false;
    for (int w = nc8; w < char_cells; ++w)
        if (fa[w] != fn[w]) return true;
    if (num_cont) {
        const uint32_t* ca = contmat[anc].set[1];
        const uint32_t* cn = contmat[node].set[1];
        for (int c = 0; c < num_cont; ++c)
            if (ca[c] != cn[c]) return true;
    }
    return false;
}

inline bool empty16(uint32_t x) { return lo16(x) == 0 || hi16(x) == 0; }

// Rule 3: for some character the two final sets share no state.
bool rule3_differs(int node, int anc) {
    const uint32_t* fa = pem[anc].set[1];
    const uint32_t* fn = pem[node].set[1];
    for (int w = 0; w < nc2; ++w) {
        uint32_t x = fa[w] & fn[w];
        if (pass_words::empty_field_bits<2>(x)) return true;
    }
    for (int w = nc2; w < nc4; ++w) {
        uint32_t x = fa[w] & fn[w];
        if (pass_words::empty_field_bits<4>(x)) return true;
    }
    for (int w = nc4; w < nc8; ++w) {
        uint32_t x = fa[w] & fn[w];
        if (pass_words::empty_field_bits<8>(x)) return true;
    }
    if (!have_unpacked) return false;
    for (int w = nc8; w < type32shift; ++w)
        if (empty16(fa[w] & fn[w])) return true;
    for (int w = type32shift; w < san16shift; ++w)
        if ((fa[w] & fn[w]) == 0) return true;
    for (int w = san16shift; w < san32shift; ++w)
        if (empty16(fa[w] & fn[w])) return true;
    for (int w = san32shift; w < san32shift + ncsan32; ++w)
        if ((fa[w] & fn[w]) == 0) return true;
    if (num_cont) {
        const uint32_t* ca = contmat[anc].set[1];
        const uint32_t* cn = contmat[node].set[1];
        for (int c = 0; c < num_cont; ++c)
            if (hi16(cn[c]) < lo16(ca[c]) || hi16(ca[c]) < lo16(cn[c])) return true;
    }
    return false;
}

template <bool (*Differs)(int, int), int NucMode> void apply_rule(int32_t* tree, int32_t* marks) {
    marks[ntax] = 1;
    if (doautowt) {
        // The sets of the best auto-weighted reconstructions that the last score left decide.
        autowt_mark_supported_nodes(tree, marks);
        if (use_constraints) mark_supported_nodes(tree, marks);
        return;
    }
    for (int node = hinod - 1; node > ntax; --node) {
        int anc = unmarked(tree[node]);
        marks[node] = 0;
        if (anc == ntax || Differs(node, anc)) {
            marks[node] = 1;
            continue;
        }
        // The complexes of linked characters may support a branch the other blocks do not.
        if (inappnucs > 0 && nuc_branch_supported(NucMode, node, anc)) marks[node] = 1;
    }
    if (use_constraints) mark_supported_nodes(tree, marks);
    // Landmark characters support the branches along which some point moves.
    if (actlandnc) lm_reservoir_get_supported(marks);
}

// ---- Chains ------------------------------------------------------------------------------

// Every record loses its links: those of the slots in use, and any record still reached from
// a bucket (a search may have lowered maxtrees below a slot it had filled). The walk along a
// chain is bounded, so that even a damaged chain cannot hold it.
void reset_all_links() {
    const int bound = (realmaxtrees > maxtrees ? realmaxtrees : maxtrees) + 1;
    for (int b = 0; b < NUM_BUCKETS; ++b) {
        tree_check_rec* r = treechklist[b].next;
        for (int steps = 0; r && steps < bound; ++steps) {
            tree_check_rec* next = r->next;
            r->next = r->previous = nullptr;
            r = next;
        }
        treechklist[b].next = treechklist[b].previous = nullptr;
    }
    for (int i = 0; i < maxtrees; ++i) treechk[i].next = treechk[i].previous = nullptr;
}

// Adds a tolerance to suboptimal for the life of the guard, also when an error or an
// interruption ends the command.
struct suboptimal_tolerance {
    double saved;
    explicit suboptimal_tolerance(double extra) : saved(suboptimal) { suboptimal += extra; }
    ~suboptimal_tolerance() { suboptimal = saved; }
};

bool same_score(double a, double b) {
    if (a == b) return true;
    if (dovodu || actlandnc) return a - b < 1e-8 && b - a < 1e-8;
    return false;
}

// Moves the trees whose record is not marked for removal, from first on, down over the gaps
// (entries, score, check value and tree groups); returns the new count.
int compact_trees(int first) {
    static std::vector<int8_t> flags;
    flags.assign(static_cast<size_t>(trees_in_mem), 1);
    int k = first;
    for (int t = first; t < trees_in_mem; ++t) {
        if (treechk[t].check == REMOVE) {
            flags[static_cast<size_t>(t)] = 0;
            continue;
        }
        treechk[k].score = treechk[t].score;
        treechk[k].check = treechk[t].check;
        ++k;
    }
    if (k != trees_in_mem) keep_flagged_trees(flags.data());
    return k;
}

}  // namespace

void search_collapse_none(int32_t*, int32_t* marks) {
    for (int node = ntax; node < hinod; ++node) marks[node] = 1;
}
void search_collapse_rule1(int32_t* tree, int32_t* marks) {
    apply_rule<rule1_differs, 1>(tree, marks);
}
void search_collapse_rule2(int32_t* tree, int32_t* marks) {
    apply_rule<rule2_differs, 2>(tree, marks);
}
void search_collapse_rule3(int32_t* tree, int32_t* marks) {
    apply_rule<rule3_differs, 3>(tree, marks);
}

void set_collapser() {
    int code = get_collapse_rule();
    if (code < 0) return;
    collapse_level = code;
    if (code == 0)
        schcollapser = search_collapse_none;
    else if (code == 1)
        schcollapser = search_collapse_rule1;
    else if (code == 2)
        schcollapser = search_collapse_rule2;
    else
        schcollapser = search_collapse_rule3;
}

// The constraint matrices of a search (fixed nodes of a tree constraint, positive groups) come
// with the search constraints; until they exist no constraint can be in force during a search
// and nothing is marked.
void mark_supported_nodes(int32_t* tree, int32_t* marks) { constraint_supported_nodes(tree, marks); }

// ---- Collapsed form ------------------------------------------------------------------------

int collapsed_tree_form(int32_t* tree, const int32_t* marks) {
    int32_t* map = nodlist;
    int32_t* out = tmptbuf;
    for (int v = ntax; v < hinod; ++v) map[v] = 0;
    for (int v = 0; v < hinod; ++v) out[v] = 0;
    map[ntax] = ntax;
    int next_supported = ntax + 1, next_collapsed = 2 * ntax - 2;
    out[0] = ntax;
    for (int t = 1; t < ntax; ++t) {
        if (tree[t] == 0) continue;  // a taxon left out of the tree
        int cur = t;                 // terminals keep their numbers
        for (int a = unmarked(tree[t]);; a = unmarked(tree[a])) {
            if (map[a]) {
                out[cur] = map[a];
                break;
            }
            map[a] = marks[a] ? next_supported++ : next_collapsed--;
            out[cur] = map[a];
            cur = map[a];
        }
    }
    int last_supported = next_supported - 1;
    for (int v = next_collapsed + 1; v < hinod; ++v)
        out[v] = static_cast<int32_t>(static_cast<uint32_t>(out[v]) | COLLAPSED);
    std::memcpy(tree, out, sizeof(int32_t) * static_cast<size_t>(hinod));
    tree[ntax] = hinod;
    uint32_t x = 0;
    for (int v = 1; v <= last_supported; ++v) {
        if (v == ntax || tree[v] == 0) continue;
        int a = unmarked(tree[v]);
        while (a != ntax && collapsed(tree[a])) a = unmarked(tree[a]);
        // Each node's own number enters with its ancestor's: with the ancestor alone, every
        // internal node would be met twice and every resolved tree fall in one bucket.
        uint32_t h =
            (static_cast<uint32_t>(a) * 0x9E3779B1u + static_cast<uint32_t>(v)) * 0x85EBCA6Bu;
        x ^= h ^ (h >> 15);
    }
    x ^= x >> 16;
    return static_cast<int>(((x >> 8) ^ x) & 127u);
}

int same_collapsed_trees(const int32_t* a, const int32_t* b) {
    if (hinod < 2) return 1;
    if (collapse_level == 0) {
        for (int v = 1; v < hinod; ++v)
            if (a[v] != b[v]) return 0;
        return 1;
    }
    for (int v = 1; v < hinod; ++v) {
        if (v == ntax) continue;
        bool ca = collapsed(a[v]), cb = collapsed(b[v]);
        if (ca != cb) return 0;
        if (ca) continue;
        int pa = unmarked(a[v]), pb = unmarked(b[v]);
        while (pa != ntax && collapsed(a[pa])) pa = unmarked(a[pa]);
        while (pb != ntax && collapsed(b[pb])) pb = unmarked(b[pb]);
        if (pa != pb) return 0;
    }
    return 1;
}

// ---- Chains --------------------------------------------------------------------------------

void clear_check_buckets() { reset_all_links(); }

void link_check_record(int slot) {
    tree_check_rec* rec = treechk + slot;
    tree_check_rec* head = treechklist + rec->check;
    rec->next = head->next;
    rec->previous = head;
    if (head->next) head->next->previous = rec;
    head->next = rec;
}

void unlink_check_record(int slot) {
    tree_check_rec* rec = treechk + slot;
    if (!rec->previous) return;  // not in any chain
    rec->previous->next = rec->next;
    if (rec->next) rec->next->previous = rec->previous;
    rec->next = rec->previous = nullptr;
}

void rebuild_check_buckets() {
    clear_check_buckets();
    for (int t = 0; t < trees_in_mem; ++t)
        if (treechk[t].check < NUM_BUCKETS) link_check_record(t);
}

// ---- Storing -------------------------------------------------------------------------------

int collapse_into_slot(const int32_t* tree, int slot) {
    int32_t* dest = mem_tree[slot];
    tree_check_rec* rec = treechk + slot;
    if (dest != tree) std::memcpy(dest, tree, sizeof(int32_t) * static_cast<size_t>(hinod));
    // The final sets are what the collapse rules read.
    rec->score = tree_score(dest, 2);
    schcollapser(dest, nodsuprt);
    if (use_constraints) mark_supported_nodes(dest, nodsuprt);
    int check = collapsed_tree_form(dest, nodsuprt);
    rec->check = static_cast<uint32_t>(check);
    return check;
}

int store_swapped_tree(const int32_t* tree, int slot) {
    int32_t* dest = mem_tree[slot];
    tree_check_rec* rec = treechk + slot;
    const int check = collapse_into_slot(tree, slot);
    if (doautowt && ref_sl_score >= 0) rec->score = ref_sl_score;
    const double score = rec->score;
    ref_sl_score = -1.0;
    // Records left in chains by a buffer cut short (a tree replaced in place under a new check
    // value cuts it) are passed over: their trees are no longer stored.
    if (find_stored_duplicate(dest, check, [&](int, double stored) {
            return collapse_level < 3 || same_score(score, stored);
        }) >= 0)
        return 0;
    // A tree replaced in place may still be chained under its old check value: it leaves that
    // chain before it joins the new one.
    unlink_check_record(slot);
    link_check_record(slot);
    trees_in_mem = slot + 1;
    return 1;
}

int replace_worst_tree(const int32_t* tree, int first) {
    const int worst = worst_stored_tree(first);
    const double given = ref_sl_score;
    ref_sl_score = -1.0;
    if (worst < 0) return 0;
    // The tree is scored and collapsed apart first: the worst tree stays when the new one is
    // no better or is already stored.
    std::vector<int32_t> copy(tree, tree + hinod);
    double score = tree_score(copy.data(), 2);
    schcollapser(copy.data(), nodsuprt);
    if (use_constraints) mark_supported_nodes(copy.data(), nodsuprt);
    const int check = collapsed_tree_form(copy.data(), nodsuprt);
    if (doautowt && given >= 0) score = given;
    return replace_worst_collapsed(copy.data(), check, score, worst);
}

int worst_stored_tree(int first) {
    int worst = -1;
    for (int t = first < 0 ? 0 : first; t < trees_in_mem; ++t)
        if (t != now_being_swapped && (worst < 0 || treechk[t].score > treechk[worst].score))
            worst = t;
    return worst;
}

int replace_worst_collapsed(const int32_t* copy, int check, double score, int worst) {
    if (worst < 0 || !(score < treechk[worst].score)) return 0;
    if (find_stored_duplicate(copy, check, [&](int, double stored) {
            return collapse_level < 3 || same_score(score, stored);
        }) >= 0)
        return 0;
    unlink_check_record(worst);
    std::memcpy(mem_tree[worst], copy, sizeof(int32_t) * static_cast<size_t>(hinod));
    treechk[worst].score = score;
    treechk[worst].check = static_cast<uint32_t>(check);
    link_check_record(worst);
    return 1;
}

double check_trees(const char* label) {
    suboptimal_tolerance tolerance((dovodu && xdovodu_stat) || actlandnc ? 1e-6 : 0.0);
    // The constraint may have changed since its sizes were taken (an autoconstraint put back).
    tree_constraint_sizes();
    double best = 1e10;
    char text[128];
    std::snprintf(text, sizeof text, "Checking %s trees...", label);
    const int n = trees_in_mem;
    for (int i = 0; i < n; ++i) {
        report_progress(i, 2 * n, text);
        int32_t* tree = mem_tree[i];
        for (int v = 0; v < hinod; ++v) tree[v] = unmarked(tree[v]);
        double score = tree_score(tree, 1);
        treechk[i].score = score;
        if (score > best + suboptimal) {
            treechk[i].check = REMOVE;
            continue;
        }
        tree_score(tree, 4);
        if (score < best) best = score;
        schcollapser(tree, nodsuprt);
        treechk[i].check = static_cast<uint32_t>(collapsed_tree_form(tree, nodsuprt));
    }
    for (int i = 0; i < n; ++i)
        if (treechk[i].score > best + suboptimal) treechk[i].check = REMOVE;
    for (int i = 0; i < n; ++i) {
        report_progress(n + i, 2 * n, text);
        if (treechk[i].check == REMOVE) continue;
        for (int j = i + 1; j < n; ++j)
            if (treechk[j].check == treechk[i].check &&
                same_collapsed_trees(mem_tree[i], mem_tree[j]))
                treechk[j].check = REMOVE;
    }
    trees_in_mem = compact_trees(0);
    rebuild_check_buckets();
    clear_progress_line();
    startscore = best;
    return best;
}

double held_trees_best() {
    // The copies outlive the call: the scored tree stays the engine's current one.
    static std::vector<int32_t> copy;
    copy.assign(static_cast<size_t>(hinod) + 1, 0);
    double best = 1e10;
    for (int i = 0; i < trees_in_mem; ++i) {
        for (int v = 0; v < hinod; ++v) copy[static_cast<size_t>(v)] = unmarked(mem_tree[i][v]);
        best = std::min(best, tree_score(copy.data(), 1));
    }
    return best;
}

void purge_trees(double best) {
    // The tolerance of fractional scores is added to suboptimal, as the other filters do.
    const double tolerance = (dovodu && xdovodu_stat) || actlandnc || num_cont ? 1e-6 : 0.0;
    const double limit = best + (suboptimal + tolerance);
    bool discarded_identical = false;
    if (!(autocollapse_searches && collapse_level == 3)) {
        for (int t = 0; t < trees_in_mem; ++t)
            if (treechk[t].score > limit) treechk[t].check = REMOVE;
    } else {
        for (int b = NUM_BUCKETS - 1; b >= 0; --b)
            for (tree_check_rec* r = treechklist[b].next; r; r = r->next) {
                if (r->check == REMOVE || r->score > limit) {
                    r->check = REMOVE;
                    continue;
                }
                for (tree_check_rec* s = r->next; s; s = s->next) {
                    if (s->check == REMOVE) continue;
                    if (s->score > limit) {
                        s->check = REMOVE;
                        continue;
                    }
                    if (!same_collapsed_trees(r->tree, s->tree)) continue;
                    if (r->score == s->score) error_exit("OOps , two times the same tree!!!\n");
                    s->check = REMOVE;
                    discarded_identical = true;
                }
            }
    }
    trees_in_mem = compact_trees(0);
    if (discarded_identical) {
        print_strings("Note: some trees of different length are identical as collapsed. "
                      "Discarded.");
        print_newline();
    }
}

void keep_trees_within(int first, double limit) {
    for (int t = first; t < trees_in_mem; ++t)
        if (t != now_being_swapped && treechk[t].score > limit) treechk[t].check = REMOVE;
    // The tree being worked on and the tree being swapped keep pointing at their trees.
    int kept = first, new_treenum = current_treenum, new_swapped = now_being_swapped;
    for (int t = first; t < trees_in_mem; ++t) {
        bool keep = treechk[t].check != REMOVE;
        if (t == current_treenum) new_treenum = kept;
        if (t == now_being_swapped) new_swapped = keep ? kept : -1;
        if (keep) ++kept;
    }
    trees_in_mem = compact_trees(first);
    current_treenum = new_treenum;
    now_being_swapped = new_swapped;
    rebuild_check_buckets();
}

void keep_suboptimal_trees(int first, double score) {
    if (suboptimal == 0) {
        if (first < trees_in_mem) trees_in_mem = first;
        current_treenum = first;
        rebuild_check_buckets();
        return;
    }
    if (score + suboptimal < suboptimal_limit) suboptimal_limit = score + suboptimal;
    keep_trees_within(first, suboptimal_limit);
}

void auto_treegroup(int first, int last, const char* name) {
    if (!autotreegroups || jaking) return;
    int g = nextautotreegroup;
    if (g >= num_treegroups) g = 0;
    for (int t = 0; t < trees_in_mem; ++t) take_tree_from_group(t, g);
    for (int t = first; t < last; ++t) treegroup[t][g / 32] = 1u << (g % 32);
    set_tree_group_name(g, name);
    treegroupdef[g / 32] |= 1u << (g % 32);
    nextautotreegroup = g + 1 >= num_treegroups ? 0 : g + 1;
}

void set_suboptimal_limit(double best) {
    suboptimal_limit = best + suboptimal;
    if (dovodu) suboptimal_limit += 0.001;
}

void report_tree_buffer_full() {
    const unsigned char was_silent = silent;
    silent = 0;
    print_strings("\n\nNo space to store more trees! Increase max.trees and retry.\n\n");
    userstop = 2;
    silent = was_silent;
    if (jaking) error_recover();
}

}  // namespace zem
