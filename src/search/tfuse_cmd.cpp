// The command "tfuse": fusing (or, when it is built, hybridization) over trees of the buffer,
// its options and settings report, and the fusing of one clade by hand ("tfuse/T1 N T2"); the
// hybridization settings it reads and reports. Trees are fused only by fuse_trees.
#include "data/data.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "search/fuse.h"
#include "search/hybrid.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/xmult_settings.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace zem {

// The hybridization settings and the choice between the two methods. apply_tfuse_option overwrites
// them and nothing here puts the defaults back, so an option given in one tfuse command still
// holds in the next.
int hyb_outrounds = 1;
int hyb_numinrounds = 1000;
int hyb_samplesize = 50;
int hyb_autostop = 3;
int hyb_replacetrees = 1;
// Zero turns the clog rule off, and fuse_settings_report then leaves its line out.
int hybrid_prevent_clog = 15;
int fuse_hybridize = 0;
int fuse_autopick = 0;
// Compared with the mean exchange proportion of the trees, and read only when fuse_autopick is on.
double autoselect_limit = 1.5;

namespace {

// ORDER tfuse_options: a word selects the first option it begins.
enum tfuse_option {
    // Since the first match wins, the order decides what an abbreviation means: "rep" gives
    // replace and repeat needs at least "repe"; "c" gives clog and choose needs "ch". Moving an
    // entry here or in the name table changes what short forms select.
    TF_EQUALS,
    TF_PICKTYPE,
    TF_REPLACE,
    TF_CLOG,
    TF_AUTOSTOP,
    TF_HYBRIDIZE,
    TF_BESTSTART,
    TF_CHOOSE,
    TF_REPEAT,
    TF_SWAP,
    TF_MINFORK,
    TF_XROOT,
    TF_ROUNDS,
    TF_KEEPALL,
    NUM_TFUSE_OPTIONS
};
const char* const tfuse_option_names[] = {"equals",    "picktype",  "replace", "clog",   "autostop",
                                          "hybridize", "beststart", "choose",  "repeat", "swap",
                                          "minfork",   "xroot",     "rounds",  "keepall"};
// Catches an entry added to one list and not to the other. Two names swapped in the table would
// still pass, so the order has to be kept by hand.
static_assert(sizeof tfuse_option_names / sizeof tfuse_option_names[0] == NUM_TFUSE_OPTIONS,
              "ORDER tfuse_options");

int find_tfuse_option(const char* word) {
    return find_option_in_table(word, tfuse_option_names, NUM_TFUSE_OPTIONS);
}

// Looks ahead without consuming, so an option whose number may be left out does not swallow the
// next option word. At the end of input isdigit(EOF) is 0, which counts as no number.
bool digit_follows() { return std::isdigit(peek_nonblank()) != 0; }

// One option; typed is the word as typed (for the refusal of a "no" form).
void apply_tfuse_option(int option, bool on, const char* typed) {
    switch (option) {
    case TF_EQUALS:
        fusetakequals = on;
        return;
    case TF_PICKTYPE:
        // The limit is optional: "picktype 2.5" or "picktype .8" turns the choice on and sets it,
        // while a bare "picktype" keeps the limit already in force.
        fuse_autopick = on;
        if (on && (digit_follows() || peek_nonblank() == '.')) {
            const double f = read_float_arg();
            if (f > 100) error_exit("Give proportion of exchanges (0-100)");
            autoselect_limit = f;
        }
        return;
    case TF_REPLACE:
        hyb_replacetrees = on;
        return;
    case TF_CLOG: {
        // The "no" form returns before any number is read; "clog 0" ends in the same state.
        if (!on) {
            hybrid_prevent_clog = 0;
            return;
        }
        const int n = read_int_arg();
        if (n < 0) error_exit("Give increase of tree set to consider as a clog");
        hybrid_prevent_clog = n;
        return;
    }
    case TF_AUTOSTOP:
        if (!on)
            hyb_autostop = 0;
        else if (digit_follows())
            hyb_autostop = read_int_arg();
        return;
    case TF_HYBRIDIZE: {
        // The full form is N*R/S, each part optional but in this order. "hybridize 500*3/20" sets
        // 500 hybridizations per round, 3 rounds and a sample of 20 trees; "hybridize /20" changes
        // only the sample. Zero is refused for N and R but accepted for S, where it means that a
        // round takes as many trees as the one before.
        fuse_hybridize = on;
        if (on && digit_follows()) {
            const int n = read_int_arg();
            if (n == 0) error_exit("Give number of hybridizations to do (1 or more)");
            hyb_numinrounds = n;
        }
        if (peek_nonblank() == '*') {
            read_nonblank();
            const int r = read_int_arg();
            if (r == 0) error_exit("Number of rounds for tree-hybridization must be 1 or more");
            if (r > 0) hyb_outrounds = r;
        }
        if (peek_nonblank() == '/') {
            read_nonblank();
            const int s = read_int_arg();
            if (s >= 0) hyb_samplesize = s;
        }
        return;
    }
    case TF_BESTSTART:
        fusebeststart = on;
        return;
    case TF_CHOOSE:
        choose_bestonly = on;
        return;
    case TF_REPEAT:
        fuse_repeat = on;
        return;
    case TF_SWAP:
        // Shared by both methods: run_hybridization hands the same flag to hybridize_trees.
        fuseswapit = on;
        return;
    case TF_MINFORK: {
        // A minimum has no off state, so the "no" form is refused, quoting the word as the user
        // typed it, before a number is read.
        if (!on) error_printf("Wrong option for tree fusing: %s", typed);
        const int n = read_int_arg();
        if (n < 2) error_exit("Minimum fork must be 2 or more");
        fuseminfork = n;
        return;
    }
    case TF_XROOT: {
        const int n = read_int_arg();
        if (n < 0) error_exit("Indicate number of rerootings");
        fusereroots = n;
        return;
    }
    case TF_ROUNDS: {
        if (!on) error_printf("Wrong option for tree fusing: %s", typed);
        const int n = read_int_arg();
        if (n < 1) error_exit("Give number of fusing rounds to do");
        // Each round also claims one free buffer slot in run_fusing, so a larger value here needs
        // a larger maxtrees there.
        fuserounds = n;
        return;
    }
    case TF_KEEPALL:
        fusekeepall = on;
        return;
    }
}

// The trees to process: the selected buffer trees in buffer order (all when none is
// selected); their number.
int selected_trees(const uint8_t* flags, int32_t** list) {
    // Needs a first pass because the meaning of an unflagged tree depends on whether any tree is
    // flagged. The list receives the buffer's own row pointers, not copies: with trees 2 and 5
    // flagged, list[0] is mem_tree[2] and list[1] is mem_tree[5].
    int n = 0;
    bool any = false;
    for (int i = 0; i < trees_in_mem && !any; ++i) any = flags[i] == SCOPE_LISTED;
    for (int i = 0; i < trees_in_mem; ++i)
        if (!any || flags[i] == SCOPE_LISTED) list[n++] = mem_tree[i];
    return n;
}

bool picks_hybridization(int32_t** list, int n) {
    // Without automatic choice the hybridize option decides alone; with it, that option is ignored
    // and the score decides. The comparison is strict, so with a limit of 1.5 a score of 1.499
    // picks hybridization and 1.5 picks fusing.
    if (!fuse_autopick) return fuse_hybridize != 0;
    const double f = mean_exchange_proportion(list, n);
    const bool hybrid = f < autoselect_limit;
    print_strings(hybrid ? "NOTE: picking hybridization algorithm"
                         : "NOTE: Picking tree-fusing algorithm");
    print_formatted(" (score %.3f)\n", f);
    return hybrid;
}

void run_fusing(int32_t** list, int n) {
    // The loop below lends fuse_trees one free row per round, placed right after the listed trees.
    // With 10 trees in memory, 4 of them listed, and 3 rounds, list[4] to list[6] become
    // mem_tree[10] to mem_tree[12]; this test ensures that those rows exist.
    if (trees_in_mem + fuserounds > maxtrees)
        error_printf("%i fusing rounds with %i trees in memory require max.trees %i or more",
                     fuserounds, trees_in_mem, trees_in_mem + fuserounds);
    for (int k = 0; k < fuserounds; ++k) list[n + k] = mem_tree[trees_in_mem + k];
    current_replication = -1;
    current_treenum = 0;
    curalg = ALG_FUSE;
    overall_bestscore = -1.0;
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    search_report(-1.0, 0);
    // The -1 above serves only the opening report; this value has to replace it before fuse_trees
    // runs.
    overall_bestscore = 1e10;
    if (fusekeepall) mark_source_trees = 1;
    treechkshift = -1;
    // Both are taken before the search, because count comes back from fuse_trees changed and the
    // number of new trees is count - initial.
    const int first_new = trees_in_mem, initial = n;
    int count = n;
    // What an error in the middle leaves behind: the marks of source trees and the slot count.
    struct marks_guard {
        ~marks_guard() {
            mark_source_trees = 0;
            treechkshift = -1;
        }
    } marks;
    const double best = fuse_trees(count, list, fuserounds, 0.0);
    // The marks start at 1 when all trees are kept; only a 2 found after the search shows that a
    // group of source trees is there to be named.
    if (mark_source_trees == 2) {
        set_tree_group_name(nextautotreegroup, "source_trees");
        if (++nextautotreegroup > num_treegroups) nextautotreegroup = 0;
    }
    mark_source_trees = 0;
    // New rows may still carry group bits from trees that used these slots earlier, so they are
    // cleared before the trees become part of the buffer. If count went from 4 to 6 with 10 trees
    // in memory, slots 10 and 11 are cleared and trees_in_mem becomes 12.
    for (int s = first_new; s < first_new + count - initial; ++s)
        for (int w = 0; w < treegroupcells; ++w) treegroup[s][w] = 0;
    trees_in_mem += count - initial;
    search_report(-1.0, 1);
    doing_a_search = 0;
    // An interrupted search is not discarded: the trees found so far go through the same grouping
    // and reporting as those of a complete one.
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
    }
    // With keepall the group starts at the first new tree, leaving the input trees out. Otherwise
    // it starts at 0, after check_trees has gone over the buffer.
    if (fusekeepall) {
        auto_treegroup(first_new, trees_in_mem, "tree_fusing");
    } else {
        check_trees("resulting");
        auto_treegroup(0, trees_in_mem, "tree_fusing");
    }
    print_formatted("%i rounds of fusing completed.", fusesdone);
    print_newline();
    report_rearrangs();
    note_constraints_enforced();
    print_formatted("%i trees retained, best score %s.", trees_in_mem, score_text(best));
    print_newline();
    doing_a_search = 1;
}

// Hybridization over the n listed trees; the buffer keeps the trees that were not listed, the
// final set and the new trees, in buffer order.
void run_hybridization(int32_t** list, int n, const uint8_t* flags) {
    if (maxtrees - trees_in_mem < 2)
        error_printf("Can't run hybridization on %i trees with max.trees=%i.\nIncrease max. trees "
                     "and retry...",
                     trees_in_mem, maxtrees);
    // An estimate of the slots wanted, in 64 bits because the products can exceed an int. With 20
    // trees in memory, all listed, 1000 hybridizations, one round and a sample of 50, it is 20 +
    // 2000 + 1, plus 30 for the sample's shortfall: 2051.
    int64_t need = static_cast<int64_t>(trees_in_mem) + 2LL * hyb_numinrounds + 1;
    if (hyb_samplesize > n) need += static_cast<int64_t>(hyb_samplesize - n) * hyb_outrounds;
    if (need > maxtrees) {
        // With autostop off the full number of rounds is expected, so too small a buffer is an
        // error. With it on the run may end early, so a warning is enough and the estimate is cut
        // to maxtrees.
        if (!hyb_autostop)
            error_printf("%i rounds of %i hybridizations with %i trees in memory requires "
                         "max.trees %lli or more",
                         hyb_outrounds, hyb_numinrounds, trees_in_mem,
                         static_cast<long long>(need));
        warn_printf("%i rounds of %i hybridizations with %i trees (max. %i) may overflow "
                    "tree-buffer",
                    hyb_outrounds, hyb_numinrounds, trees_in_mem, maxtrees);
        need = maxtrees;
    }
    int capacity = n;
    // Free rows follow the listed trees in buffer order until the estimate is met or the buffer
    // ends. The code after the search relies on this order to tell which slots were filled.
    for (int s = trees_in_mem; capacity < need && s < maxtrees; ++s) list[capacity++] = mem_tree[s];
    // Tested before any search global is changed, so a refusal leaves them as they were.
    for (int i = 0; i < n; ++i)
        if (!tree_has_inner_node(list[i]))
            error_exit("Trees to hybridize must have groups besides the root");
    current_replication = -1;
    current_treenum = 0;
    curalg = ALG_HYB;
    overall_bestscore = -1.0;
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    search_report(-1.0, 0);
    overall_bestscore = 1e10;
    treechkshift = -1;
    alloc_hybrid_buffers(capacity);
    int count = n;
    const double best = hybridize_trees(count, list, hyb_numinrounds, capacity, fuseswapit, -1.0);
    // The final set sits in the listed slots and, beyond them, in the free slots in order.
    const int first_new = trees_in_mem;
    // A final set no larger than the input fits in the listed rows and adds nothing; only the
    // excess over n has moved into free slots.
    const int added = count > n ? count - n : 0;
    int8_t* keep = ram_low_array<int8_t>(static_cast<uint64_t>(first_new + added + 1));
    bool any = false;
    for (int i = 0; i < first_new && !any; ++i) any = flags[i] == SCOPE_LISTED;
    // Unlisted trees are kept from the start and listed ones must earn their place below. When
    // nothing was flagged every tree was input, so none is kept by default.
    for (int i = 0; i < first_new; ++i) keep[i] = any && flags[i] != SCOPE_LISTED ? 1 : 0;
    // Survivors are recognized by row address, not by content, so the order of the list does not
    // matter. With trees 1, 3 and 4 listed and a final set of two in rows 1 and 3, tree 4 is
    // dropped.
    for (int k = 0; k < count && k < n; ++k)
        for (int i = 0; i < first_new; ++i)
            if (mem_tree[i] == list[k]) keep[i] = 1;
    for (int s = first_new; s < first_new + added; ++s) {
        keep[s] = 1;
        for (int w = 0; w < treegroupcells; ++w) treegroup[s][w] = 0;
    }
    // Raised first so that the new slots are within the buffer when keep_flagged_trees drops the
    // unflagged trees.
    trees_in_mem += added;
    keep_flagged_trees(keep);
    search_report(-1.0, 1);
    doing_a_search = 0;
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
    }
    // Read before auto_treegroup is called, because the loop below must clear bits of the very
    // group that call fills. A counter standing at num_treegroups means group 0.
    const int group = nextautotreegroup >= num_treegroups ? 0 : nextautotreegroup;
    const bool grouping = autotreegroups && !jaking;
    auto_treegroup(0, trees_in_mem, "hybrid");
    // The trees that were not listed stay out of the group.
    if (grouping && any) {
        // Dropping trees has shifted the rest down, so t follows the present slot while i is the
        // old one: with keep 1, 0, 1 the old tree 2 is now in slot 1. Membership is one bit per
        // group in 32-bit words; group 35 is bit 3 of word 1.
        int t = 0;
        for (int i = 0; i < first_new; ++i) {
            if (!keep[i]) continue;
            if (flags[i] != SCOPE_LISTED) treegroup[t][group / 32] &= ~(1u << (group % 32));
            ++t;
        }
    }
    print_formatted("%i rounds of hybridization completed.", fusesdone + 1);
    print_newline();
    report_rearrangs();
    note_constraints_enforced();
    print_formatted("%i trees retained, best score %s.", trees_in_mem, score_text(best));
    print_newline();
    doing_a_search = 1;
}

}  // namespace

// Consumes the "=" or ":" that the caller only peeked at, then reads options up to ";" or the end
// of input. Returns how many were applied; 0 tells cmd_tfuse that nothing is to be run, as after
// "tfuse =;", which only prints the settings.
int read_fuse_options() {
    read_nonblank();
    if (peek_nonblank() == ';') {
        fuse_settings_report();
        return 0;
    }
    int read = 0;
    char typed[CMDNAME_SIZE];
    for (;;) {
        const int c = peek_nonblank();
        if (c == ';' || c == EOF) break;
        if ((std::isalpha(c) ? read_name() : read_word()) == 0) break;
        // Copied before the lowercasing below changes cmdname in place, so that a refusal can show
        // the user's own spelling.
        std::snprintf(typed, sizeof typed, "%s", cmdname);
        for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
        // No option name starts with "no", so the prefix cannot be mistaken for part of one. A
        // lone "no" is not a negation and is looked up as a word.
        const bool negative = std::strncmp(cmdname, "no", 2) == 0 && cmdname[2] != '\0';
        const char* word = negative ? cmdname + 2 : cmdname;
        const int option = find_tfuse_option(word);
        if (option < 0) unidentified_option_error("tree-fusing", word);
        apply_tfuse_option(option, !negative, typed);
        ++read;
    }
    return read;
}

void fuse_settings_report() {
    print_strings("\nTree-fusing settings:\n     * ", fusetakequals ? "A" : "Not a",
                  "ccepting exchanges of equal score\n     * ");
    print_formatted("Using %i rounds of fusing\n     * ", fuserounds);
    print_strings(fusebeststart ? "S" : "Not s", "tarting from best tree");
    print_strings(fusekeepall ? "\n     * Keeping all the trees"
                              : "\n     * Keeping only the best trees found");
    print_strings(choose_bestonly ? "\n     * Choosing exchanges that improve current score"
                                  : "\n     * Accepting all exchanges that improve initial score");
    print_strings(" (", fuse_repeat ? "" : "not ", "repeating)");
    if (fusereroots > 0)
        print_formatted("\n     * Attempting exchanges with %i random rootings", fusereroots);
    print_strings(fuseswapit ? "\n     * S" : "\n     * Not s",
                  "wapping trees with TBR after fusion");
    print_newline();
    print_formatted("\nTree-hybridization settings:\n     * %i rounds of %i hybridizations each\n",
                    hyb_outrounds, hyb_numinrounds);
    // Shown only when it can matter: with 3 rounds allowed without improvement and just 1 round to
    // do, the stop could never come early.
    if (hyb_autostop && hyb_autostop < hyb_outrounds)
        print_formatted("       (stopping after %i rounds without improvement)\n", hyb_autostop);
    if (hyb_outrounds > 1) {
        if (hyb_samplesize < 1)
            print_strings("     * Each round uses as many trees as input to previous\n");
        else
            print_formatted("     * Each round uses the best %i trees from previous\n",
                            hyb_samplesize);
    }
    print_strings(hyb_replacetrees
                      ? "     * Replacing original tree(s) if hybrids are better\n"
                      : "     * Retaining original tree(s) even if worse than hybrids\n");
    if (hybrid_prevent_clog)
        print_formatted("     * If initial tree set increased to contain %i times more \n       "
                        "trees than input, retain best 1/%i trees\n",
                        hybrid_prevent_clog, hybrid_prevent_clog);
    print_newline();
    if (fuse_autopick) {
        print_strings("Picking genetic algorithm based on score F\n");
        print_formatted("   if F < %.3f: hybrid\n   if F >= %.3f: fusing\n", autoselect_limit,
                        autoselect_limit);
    } else {
        print_strings("Genetic algorithm in effect: ",
                      fuse_hybridize ? "tree-hybridization\n" : "tree-fusing \n");
    }
    print_newline();
}

// A tree row holds the ancestor of each node, with 0 for a taxon that is absent. Entry nt must
// equal nodz, which it does only when the tree is fully resolved. The tree number is used
// unchecked as an index, so check_tree_number has to come first.
void check_fusable_tree(int tree) {
    const int32_t* t = mem_tree[tree];
    for (int x = 0; x < nt; ++x)
        if (t[x] == 0) error_printf("Tree %i is not complete (taxon %i missing)", tree, x);
    if (t[nt] != nodz)
        error_printf("Tree %i has polytomies -- trees to fuse must be dichotomous", tree);
}

// Takes the clade at node N of T1, requires the same group in T2, and gives a copy of T2 the
// arrangement found in T1. The result becomes a new tree; T1 and T2 stay as they are.
void user_fuse() {
    if (trees_in_mem >= maxtrees) error_exit("Tree buffer is full");
    const int t1 = read_int_arg();
    check_tree_number(t1);
    check_fusable_tree(t1);
    const int node = read_int_arg();
    check_node_number(node, t1);
    if (node < nt) error_exit("Only internal nodes can be switched");
    const int t2 = read_int_arg();
    check_tree_number(t2);
    check_fusable_tree(t2);
    if (t1 == t2) error_printf("Cannot fuse tree %i with itself", t1);
    // The whole data set's numbering: the search's packing is not used here.
    ram_unlock(&schtag);
    const int kept_ntax = ntax, kept_hinod = hinod;
    int32_t* const kept_sizes = tnodsize;
    // The code below points tnodsize at a temporary array and widens ntax and hinod to all taxa.
    // The destructor puts the search's values back on every way out, including an error, so the
    // guard must exist before the first of those assignments.
    struct numbering_guard {
        int ntax_, hinod_;
        int32_t* sizes_;
        ~numbering_guard() {
            ntax = ntax_;
            hinod = hinod_;
            tnodsize = sizes_;
        }
    } guard{kept_ntax, kept_hinod, kept_sizes};
    ntax = nt;
    hinod = nodz;
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* sizes = ram_low_array<int32_t>(z);
    tnodsize = ram_low_array<int32_t>(z);
    int32_t* fused = ram_low_array<int32_t>(z);
    const int32_t* source = mem_tree[t1];
    for (int x = 0; x < nt; ++x) tnodsize[x] = sizes[x] = 1;
    anc_to_lrs(source);
    make_nodlist(nodlist);
    // Inner node sizes are built up from the taxa's sizes of 1 by the calls above, so the copy has
    // to follow them. It keeps the sizes of T1 for exchange_clade apart from the shared tnodsize.
    for (int v = nt; v < nodz; ++v) sizes[v] = tnodsize[v];
    const int match = matching_node_in_tree(source, node, mem_tree[t2]);
    // The match serves only as a test that the group exists in T2; its node number is not used
    // further.
    if (match <= 0) error_printf("Node %i of tree %i does not exist in tree %i", node, t1, t2);
    // Loaded again after the search in T2, because the walk below needs lef to describe T1.
    anc_to_lrs(source);
    // Going left from the clade's node ends at a taxon, any number below nt, which represents the
    // clade in the exchange. With 4 taxa, lef[6] = 5 and lef[5] = 2, node 6 gives taxon 2.
    int rep = node;
    while (rep >= nt) rep = lef[rep];
    std::memcpy(fused, mem_tree[t2], sizeof(int32_t) * z);
    exchange_clade(node, source, fused, sizes, rep);
    canonical_renumber(fused);
    print_formatted("Fused node %i of tree %i into tree %i (saved as tree %i)", node, t1, t2,
                    trees_in_mem);
    print_newline();
    // The slot is taken only once the fused tree is finished, so a failed match adds nothing to
    // the buffer. Until this call trees_in_mem is still the number announced in the message above.
    const int slot = add_tree_slot("User-fuse", 0);
    std::memcpy(mem_tree[slot], fused, sizeof(int32_t) * z);
}

// tfuse [trees] [; | = options | : options] | tfuse / T1 N T2 ;
void cmd_tfuse() {
    uint8_t* flags = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem + 1));
    int c = peek_nonblank();
    // Handled before require_trees, so settings can be changed while the buffer is empty.
    if (c == ':') {
        read_fuse_options();
        no_time_report();
        return;
    }
    require_trees();
    if (c == '/') {
        read_nonblank();
        user_fuse();
        return;
    }
    // A bare ";" also goes through the list parser; it flags no tree, which selected_trees takes
    // as all of them.
    if (std::isdigit(c) || c == '.' || c == '{' || c == ';') {
        parse_scope_list(flags, 0, trees_in_mem, "tree", nullptr);
        c = peek_nonblank();
    } else if (c != '=') {
        error_printf("Wrong argument for tree fusing: %c", c);
    }
    if (c == '=' || c == ':') {
        const int options = read_fuse_options();
        // After "=" the run goes on if at least one option was read; after ":" it never does. So
        // "tfuse = rounds 5;" sets the rounds and fuses, while "tfuse : rounds 5;" only sets them.
        if (options == 0 || c == ':') {
            no_time_report();
            return;
        }
    } else if (c != ';') {
        error_printf("Wrong argument for tree fusing: %c", c);
    }
    if (dovodu && disable_tfusing)
        error_exit("Sorry, not enough RAM allocated for tree-fusing under implied weights");
    // Room for the fusing rounds' new trees or for every free slot a hybridization may use.
    const uint64_t room = static_cast<uint64_t>(std::max(maxtrees, trees_in_mem + fuserounds)) + 1;
    int32_t** list = ram_low_array<int32_t*>(room);
    const int n = selected_trees(flags, list);
    // Stops before the method is picked, so a single tree is turned away for hybridization as
    // well.
    if (n == 1) {
        print_strings("Fusing a tree with itself produces nothing!");
        print_newline();
        return;
    }
    if (picks_hybridization(list, n))
        run_hybridization(list, n, flags);
    else
        run_fusing(list, n);
}

}  // namespace zem
