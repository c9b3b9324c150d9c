// The search-command frame: the preparation of every search command, the state every search
// starts from, the clean-up after every command and every error, and the copies of stored
// trees the swappers start from (the working form is built in engine/frame_tree_form.cpp). No
// search runs here.
#include "search/schsup/search_frame.h"
#include "search/schsup/search_tree_checks.h"
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "trees/renumber.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/scoring.h"
#include "interp/args.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "parallel/parallel.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>
#include "engine/collapse.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/store_trees.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "trees/tree_utils.h"
#include "engine/packed_constraints.h"
#include "search/constraint_state.h"
#include "search/working_tree.h"

namespace zem {

// The seed a search command started with: searches set ranseed per replication and put it
// back when they end, and an error in between must not leave the last replication's value.
int saved_ranseed = 0;
int ranseed_held = 0;

int jaking = 0;
int doing_a_search = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0;
int skip_the_storing = 0;
int real_maxtrees = 0;
int out_of_new_ienumcom = 0;

int no_reports_yet = 1;
double overall_bestscore = -1.0;
int xmulting = 0;
int autoxmulting = 0, perturbating = 0, emulating_tradrat = 0;
int sub_replication = -1;
double last_record = 0;
double startscore = 1e10;

namespace {

// The commands the frame tells apart, found through their rows of the command table. Rows not
// built yet share one refusing handler and stay unknown, so nothing is prepared for them.
enum class frame_cmd {
    other,
    leave_alone,  // exit, quit, zzz, xread, tread
    bbreak,
    tfuse,
    mult,
    ratchet,
    rebuild,
    ienum,
    qnelsen,
    drift,
    sectsch,
    pfijo,
    xmult,
    resample
};

struct frame_cmd_name {
    const char* name;
    frame_cmd cmd;
};

constexpr frame_cmd_name frame_cmd_names[] = {
    {"exit", frame_cmd::leave_alone},  {"quit", frame_cmd::leave_alone},
    {"zzz", frame_cmd::leave_alone},   {"xread", frame_cmd::leave_alone},
    {"tread", frame_cmd::leave_alone}, {"bbreak", frame_cmd::bbreak},
    {"tfuse", frame_cmd::tfuse},       {"mult", frame_cmd::mult},
    {"ratchet", frame_cmd::ratchet},   {"rebuild", frame_cmd::rebuild},
    {"ienum", frame_cmd::ienum},       {"qnelsen", frame_cmd::qnelsen},
    {"drift", frame_cmd::drift},       {"sectsch", frame_cmd::sectsch},
    {"pfijo", frame_cmd::pfijo},       {"xmult", frame_cmd::xmult},
    {"resample", frame_cmd::resample},
};

// Commands that change the data set, refused inside a sector recursion.
constexpr const char* data_changing_cmds[] = {"blocks",  "cstree",  "cnames", "mxram",
                                              "nstates", "tshrink", "xcomp",  "xperm"};

const char* handler_row_name(void (*handler)()) {
    if (!handler) return nullptr;
    for (int i = 0; i < NUM_COMMAND_ROWS; ++i)
        if (command_table[i].handler == handler) return command_table[i].name;
    return nullptr;
}

frame_cmd frame_cmd_of(const char* name) {
    if (!name) return frame_cmd::other;
    for (const frame_cmd_name& f : frame_cmd_names)
        if (std::strcmp(f.name, name) == 0) return f.cmd;
    return frame_cmd::other;
}

bool is_search(frame_cmd c) { return c >= frame_cmd::bbreak; }

// The keeping commands start from the buffer as it is, with no best score.
bool keeps_trees(frame_cmd c) {
    return c == frame_cmd::tfuse || c == frame_cmd::sectsch || c == frame_cmd::pfijo ||
           c == frame_cmd::resample;
}

void check_command_in_sector(const char* name) {
    if (ss_recurse_level <= 0 || !name) return;
    for (const char* refused : data_changing_cmds)
        if (std::strcmp(refused, name) == 0) {
            silent = 0;
            print_newline();
            error_printf("Command %s is not valid within sectorial searches", name);
        }
}

// Landmark searches need a seed that reproduces them, weighting sets that do not mix landmark
// and other characters, fresh error histograms and the last stage's margin in force.
void prepare_landmark_search(frame_cmd cmd, int* saved_count) {
    if (ranseed == 0) {
        warn_user("With landmarks, reproducible results require a random seed different\n"
                  "from 0 (=time).  Random seed will be set to a random number");
        seed_random();
        while (ranseed == 0) ranseed = std::rand();
        base_landrandseed = ranseed;
    }
    lm_check_weight_sets();
    lm_errmon_reset();
    lm_errmarg_last_stage();
    if (cmd == frame_cmd::ienum)
        error_exit("Sorry, exact searches can't be done for landmark data");
    if (cmd == frame_cmd::qnelsen) trees_in_mem = 0;
    *saved_count = trees_in_mem;
}

}  // namespace

void prepare_search_command(void (*handler)(), int next_char) {
    if (!datatag) return;
    const char* name = handler_row_name(handler);
    check_command_in_sector(name);
    frame_cmd cmd = frame_cmd_of(name);
    if (cmd == frame_cmd::leave_alone) return;
    // Only searches (and data packed for likelihood, whose lock must go) look further; the
    // others leave their input untouched.
    if (!is_search(cmd) && !is_packed_for_xlik) return;
    if (next_char == 0) {
        ignore_quotes = 1;
        next_char = peek_nonblank();
        ignore_quotes = 0;
    }
    if (next_char == ':') return;
    if (next_char == '/' && cmd == frame_cmd::tfuse) return;
    if (cmd == frame_cmd::ienum || is_packed_for_xlik) ram_unlock(&schtag);
    if (!is_search(cmd)) return;

    int saved_count = trees_in_mem;
    if (actlandnc) {
        prepare_landmark_search(cmd, &saved_count);
    } else if (cmd == frame_cmd::ienum) {
        if (dovodu) links_option_guard("exact searches under implied weights are");
        if (doautowt)
            error_exit("Sorry, exact searches can't be done under auto-weighted optimization");
        if (xdovodu_stat && dovodu)
            error_exit("Sorry, exact searches can't be done under extended implied weights");
        trees_in_mem = saved_count = 0;
    } else if (cmd == frame_cmd::qnelsen) {
        trees_in_mem = saved_count = 0;
    }

    // Terminals that break the rules of a complex stop the search before any stored tree is
    // renumbered; the packing checks them again with the complexes it keeps.
    const bool packed_before = ram_tag_holds_lock(&schtag);
    // An optimization left set up by an earlier score holds the link tables counted then (the
    // rebuild leaves them alone while it stands): the search packs afresh, so it lets that go
    // first and the complexes are counted anew.
    if (!packed_before && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
    if (!packed_before) links_rebuild();
    if (user_wants_ands && inappnucs)
        error_exit("Can't do searches with intersection clusters for character complexes");
    // Data still packed by the last search keep the complexes that search checked.
    if (inappnucs && !packed_before) check_search_complex_rules();
    // A sector left by an error keeps its complexes' outside steps: the whole data's go back.
    if (inappnucs) nuc_sector_restore_steps();

    reset_search_state();
    xmulting = cmd == frame_cmd::xmult;
    saved_ranseed = ranseed;
    ranseed_held = 1;

    bool check_suboptimal = true;
    if (cmd != frame_cmd::resample) {
        prepare_trees_for_search();
        pack_data_and_trees();
        saved_count = trees_in_mem;
        // The auto-weighted swappers keep group matrices and fixed groups, not floating taxa.
        if (doautowt) floating_constraints_refuse("under auto-weighted optimization");
        if (dovodu) check_suboptimal = false;
    } else if (dovodu) {
        check_suboptimal = false;
    }
    double whole = std::trunc(suboptimal);
    if (check_suboptimal && whole != suboptimal && !num_cont && !actlandnc) {
        warn_printf("Suboptimal (%.4f) reset to %i (implied weights off, no continuous chars.)",
                    suboptimal, static_cast<int>(std::min(whole, 2147483647.0)));
        suboptimal = whole;
    }
    if (!keeps_trees(cmd) && trees_in_mem) {
        overall_bestscore = check_trees("existing");
        doing_a_search = 1;
        return;
    }
    trees_in_mem = 0;
    overall_bestscore = -1.0;
    clear_check_buckets();
    if (keeps_trees(cmd)) trees_in_mem = saved_count;
    doing_a_search = 1;
}

void forget_search_seed() { ranseed_held = 0; }

void reset_search_state() {
    sub_replication = -1;
    last_record = progress_clock();
    // Nested searches of a sector add to the counters of the search that runs the sector.
    if (!ss_recurse_level) acceprearrangs = bigrearrangs = numrearrangs = 0;
    no_reports_yet = 1;
    autoxmulting = perturbating = emulating_tradrat = 0;
    real_maxtrees = maxtrees;
    set_collapser();
}

void init_search_state() {
    acceprearrangs = bigrearrangs = numrearrangs = 0;
    real_maxtrees = maxtrees;
    no_reports_yet = 1;
    perturbating = 0;
    set_collapser();
    // A command that only optimizes keeps the stored trees as they were: the preparation of a
    // search re-roots them and resolves their polytomies at random, which suits a search that
    // swaps them, but would change trees such a command never touches.
    const int kept_count = trees_in_mem;
    std::vector<int32_t> kept(static_cast<size_t>(kept_count) * static_cast<size_t>(nodz));
    for (int t = 0; t < kept_count; ++t)
        std::memcpy(&kept[static_cast<size_t>(t) * nodz], mem_tree[t], sizeof(int32_t) * nodz);
    prepare_trees_for_search();
    pack_data_and_trees();
    // The trees go back to the full numbering as they are, never rerooted on the taxonomy.
    int was_rooting = automate_taxonomic_rooting;
    automate_taxonomic_rooting = 0;
    unpack_trees();
    automate_taxonomic_rooting = was_rooting;
    // Trees the preparation removed (taxa no longer active, constraints not met) were
    // reported; every tree it kept is put back exactly, in its new place.
    for (int t = 0, k = 0; t < kept_count && k < trees_in_mem; ++t) {
        const int32_t* tree = &kept[static_cast<size_t>(t) * nodz];
        if (trees_in_mem != kept_count && !tree_passes_search_checks(tree)) continue;
        std::memcpy(mem_tree[k++], tree, sizeof(int32_t) * nodz);
    }
}

void end_search() {
    // A slave keeps the totals of its run for its master's reports and queries.
    slave_accumulate_counters();
    // A sector left by an error gives the complexes back the whole data's internal steps
    // before any command scores a tree.
    if (inappnucs) nuc_sector_restore_steps();
    if (ranseed_held) {
        ranseed = saved_ranseed;
        ranseed_held = 0;
    }
    if (!schtag) {
        doing_a_search = 0;
        return;
    }
    doing_a_search = 0;
    engine_in_search = 0;
    // Unpacking renumbers each tree in the arena's low end; when even that fails, the error's
    // recovery comes back here with the trees half unpacked: they are given up (a second try
    // would fail the same way, over and over) and the rest of the search's state is put back.
    static bool unpacking = false;
    if (unpacking) {
        unpacking = false;
        if (trees_are_packed) {
            trees_in_mem = 0;
            trees_are_packed = 0;
            warn_user("Not enough memory to put back the trees of the search: they were discarded");
        }
    } else {
        unpacking = true;
        unpack_trees();
        unpacking = false;
    }
    swapcollapse = 0;
    ntax = realntax;
    // The capacity belongs to the search that saved it: it is put back once and then
    // forgotten, so that a change made between searches without re-making the tree space
    // ("hold" giving back the slots of a vault) is not undone after the next command.
    if (real_maxtrees > 0) maxtrees = real_maxtrees;
    real_maxtrees = 0;
    // Collapsing by swapping may have left its own hook; a sector may have left its re-packed
    // constraint matrices in place of the whole data's.
    saved_moves_hook = store_saved_moves;
    cpempos = cpemposis;
    cpemneg = cpemnegis;
    save_packed_state(1);
    if (out_of_new_ienumcom) {
        ram_unlock(&schtag);
        out_of_new_ienumcom = 0;
    }
}

int32_t* schgettree(const int32_t* tree) {
    if (tree == anx) error_exit("Internal error (schsup): called schgettree to get anx!");
    for (int i = hinod - 1; i >= 0; --i)
        anx[i] = static_cast<int32_t>(static_cast<uint32_t>(tree[i]) & 0x7fffffffu);
    return anx;
}

void copy_tree_vector(const int32_t* src, int32_t* dst) {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(hinod));
}

// ---- The consensus of two trees as a constraint -------------------------------------------

run_values_scope* run_values_scope::innermost = nullptr;

run_values_scope::run_values_scope(std::initializer_list<int*> values)
    : outer_hook_(search_recover_hook), outer_run_(innermost),
      unwinding_(std::uncaught_exceptions()) {
    for (int* v : values) {
        if (count_ == max_values) break;
        where_[count_] = v;
        kept_[count_++] = *v;
    }
    innermost = this;
    search_recover_hook = recover;
}

run_values_scope::~run_values_scope() {
    if (recovered_) return;
    innermost = outer_run_;
    give_back();
    // Unwinding after a recovery that did not come here (a hook set inside the scope took the
    // place of this one): the recovery is over, and no hook of the ended run may stay behind.
    if (std::uncaught_exceptions() > unwinding_) return;
    search_recover_hook = outer_hook_;
}

void run_values_scope::give_back() {
    for (int i = 0; i < count_; ++i) *where_[i] = kept_[i];
}

void run_values_scope::recover() {
    run_values_scope* s = innermost;
    if (!s) return;
    innermost = s->outer_run_;
    s->give_back();
    s->recovered_ = true;
    // An enclosing scope's hook is this one again.
    if (s->outer_hook_) s->outer_hook_();
}

packed_counts_scope::packed_counts_scope() : counts_{&nt, &nodz} {
    nt = ntax;
    nodz = 2 * ntax - 1;
}

void tree_constraint_sizes() {
    if (!use_constraints || !use_treeconstraints || !hardconst || !constsz) return;
    packed_counts_scope scope;
    terminals_below(hardconst, constsz);
}

namespace {

// The user's constraint switches while a consensus of two trees is imposed, and the arrays
// the consensus constraint needs when the user has no tree constraint.
int consensus_saved_constraints = 0, consensus_saved_treeconstraints = 0;
int32_t* perthardconst = nullptr;
int32_t* consensus_arrays[5] = {};


// Terminal order of a tree's depth-first walk: the position of every terminal and, per node,
// the range of positions below it. Only the nodes the terminals climb through are walked: a
// tree with polytomies leaves numbers unused, and their entries hold whatever was there (they
// keep an empty range, lo = hi = 0).
void terminal_ranges(const int32_t* tree, std::vector<int32_t>& first, std::vector<int32_t>& next,
                     std::vector<int32_t>& pos, std::vector<int32_t>& lo,
                     std::vector<int32_t>& hi, std::vector<int32_t>& order) {
    const int n = 2 * ntax - 1;
    std::vector<char> in_tree(static_cast<size_t>(n), 0);
    for (int t = 0; t < ntax; ++t)
        for (int v = t; v >= 0 && v < n && !in_tree[v]; v = v == ntax ? -1 : tree[v])
            in_tree[v] = 1;
    first.assign(n, -1);
    next.assign(n, -1);
    for (int v = n - 1; v >= 0; --v) {
        if (v == ntax || !in_tree[v]) continue;
        const int p = tree[v];
        next[v] = first[p];
        first[p] = v;
    }
    pos.assign(n, 0);
    lo.assign(n, 0);
    hi.assign(n, 0);
    order.clear();
    // Iterative walk: a node is entered, then left after its children.
    std::vector<int32_t> stack{ntax};
    std::vector<int32_t> child(n, -2);
    while (!stack.empty()) {
        const int v = stack.back();
        if (child[v] == -2) {
            lo[v] = static_cast<int32_t>(order.size());
            if (v < ntax) {
                pos[v] = static_cast<int32_t>(order.size());
                order.push_back(v);
            }
            child[v] = first[v];
        } else {
            child[v] = next[child[v]];
        }
        if (v >= ntax && child[v] >= 0) {
            stack.push_back(child[v]);
            continue;
        }
        hi[v] = static_cast<int32_t>(order.size());
        stack.pop_back();
    }
}

}  // namespace

void alloc_consensus_constraint() {
    if (autoxmulting) return;
    consensus_saved_constraints = use_constraints;
    consensus_saved_treeconstraints = use_treeconstraints;
    const uint64_t h = static_cast<uint64_t>(hinod);
    perthardconst = ram_low_array<int32_t>(h);
    for (int32_t*& a : consensus_arrays) a = nullptr;
    if (!use_treeconstraints)
        for (int32_t*& a : consensus_arrays) a = ram_low_array_zero<int32_t>(h);
}

void impose_consensus_constraint(const int32_t* tree_a, const int32_t* tree_b) {
    if (!perthardconst) return;
    const unsigned char saved_report = report_status;
    const int saved_breakable = breakable, saved_collapse = collapse_consensuses;
    report_status = 0;
    breakable = 0;
    collapse_consensuses = 0;
    {
        packed_counts_scope scope;
        int32_t* pair[2] = {const_cast<int32_t*>(tree_a), const_cast<int32_t*>(tree_b)};
        if (is_float_constree && float_nodsize && hardconst) {
            // Taxa the user's constraint leaves floating stay out of the consensus.
            std::vector<int8_t> floating(static_cast<size_t>(ntax) + 1, 0);
            for (int t = 0; t < ntax; ++t) floating[t] = hardconst[t] == 0 ? 1 : 0;
            strict_consensus(pair, perthardconst, 2, nullptr, floating.data(), 0);
            for (int t = 0; t < ntax; ++t) float_nodsize[t] = perthardconst[t] ? 1 : 0;
        } else if (enough_ram_for_consensus()) {
            strict_consensus_standard(pair, perthardconst, 2, nullptr, nullptr, 0);
        } else {
            consensus_of_two_lowmem(pair, perthardconst);
        }
    }
    report_status = saved_report;
    breakable = saved_breakable;
    collapse_consensuses = saved_collapse;
    impose_tree_constraint(perthardconst);
}

void impose_tree_constraint(int32_t* tree) {
    if (!perthardconst) return;
    if (!consensus_saved_treeconstraints && consensus_arrays[0]) {
        int32_t** arrays[] = {&wagsz, &constsz, &nodeisfix, &bufnodeisfix, &constlast};
        for (int i = 0; i < 5; ++i) *arrays[i] = consensus_arrays[i];
    }
    use_constraints = 1;
    use_treeconstraints = 1;
    hardconst = tree;
}

void consensus_of_two_lowmem(const int32_t* const* pair, int32_t* out) {
    packed_counts_scope scope;
    const int32_t* a = pair[0];
    const int32_t* b = pair[1];
    const int n = 2 * ntax - 1;
    std::vector<int32_t> first, next, pos_a, lo_a, hi_a, order_a, pos_b, lo_b, hi_b, order_b;
    terminal_ranges(a, first, next, pos_a, lo_a, hi_a, order_a);
    terminal_ranges(b, first, next, pos_b, lo_b, hi_b, order_b);
    std::vector<int32_t> removed(static_cast<size_t>(n) + 1, 0);
    for (int v = ntax + 1; v < n; ++v) {
        const int size = hi_a[v] - lo_a[v];
        if (size == 0) continue;  // a number the first tree leaves unused
        // The lowest terminal of v climbs in b to the first node at least as large.
        int w = order_a[lo_a[v]];
        while (w != ntax && hi_b[w] - lo_b[w] < size) w = b[w];
        bool stands = hi_b[w] - lo_b[w] == size;
        for (int i = lo_a[v]; stands && i < hi_a[v]; ++i) {
            const int p = pos_b[order_a[i]];
            stands = p >= lo_b[w] && p < hi_b[w];
        }
        removed[v] = stands ? 0 : 1;
    }
    std::memcpy(out, a, sizeof(int32_t) * static_cast<size_t>(n));
    renumber_tree(out, removed.data());
    canonical_renumber(out);
}

void restore_tree_constraints() {
    if (!perthardconst) return;
    hardconst = hardconstis;
    use_treeconstraints = consensus_saved_treeconstraints;
    use_constraints = consensus_saved_constraints;
}

bool consensus_constraint_ready() { return perthardconst != nullptr; }

void release_consensus_constraint() {
    restore_tree_constraints();
    perthardconst = nullptr;
    for (int32_t*& a : consensus_arrays) a = nullptr;
}

// ---- Notes --------------------------------------------------------------------------------

void note_collapse_identical() {
    if (!autocollapse_searches && collapse_level >= 3 && suboptimal > 0)
        print_strings("Note: some trees of different length may become identical if collapsed.\n");
}

void note_constraints_enforced() {
    if (!use_constraints) return;
    print_strings("Constraints enforced during search.");
    print_newline();
}

int autosave_num_jak_trees = 0;
int32_t** autosave_jak_trees = nullptr;

// set_search_defaults_for_ntax lives with the settings it sets (search/xmult_settings.cpp).

// The search room's entries as the command loop, the error path and the readers call them.
const search_hooks_row search_hooks = {
    .prepare_search_command = prepare_search_command,
    .end_search = end_search,
    .restore_sample_weights = restore_sample_weights,
    .leave_sector_recursion = leave_sector_recursion,
    .outer_level_trees = outer_level_trees,
    .init_search_state = init_search_state,
    .set_search_defaults_for_ntax = set_search_defaults_for_ntax,
};
}  // namespace zem
