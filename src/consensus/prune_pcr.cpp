// "pcrprune": taxa of unstable triplets removed to improve a consensus. Strict: per polytomy of
// the strict consensus, one taxon per branch, the worst branches removed pass by pass while
// the reduced consensus gains nodes. Majority: all taxa, the worst removed pass by pass while a
// score of group frequencies against the cost of removals improves. The taxon count and the
// names are set for the reduced trees only for a moment and always put back.
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/majority.h"
#include "consensus/prune_heuristics.h"
#include "consensus/pruned_consensus.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "consensus/triplet_tables.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

// The command resets the first three at every start, while pcr_majority_cut keeps the last F that
// was given. pcr_maxcut limits a different thing in each mode: the branches removed per polytomy
// in pcr_strict, the number of passes in pcr_majority. A negative consnodtodo stands for every
// node.
int pcr_maxcut = 0, mingainis = 1, consnodtodo = -1, pcr_majority_cut = 50;

namespace {

// The low-memory consensus without interruption checks, for as long as the object lives.
struct pcr_lowmem_scope {
    // Member initialisers run before the constructor body, so the old values are caught before the
    // two flags are overwritten.
    int keep_lowmem = use_low_budget_only, keep_break = breakable;
    pcr_lowmem_scope() {
        use_low_budget_only = 1;
        breakable = 0;
    }
    ~pcr_lowmem_scope() {
        use_low_budget_only = keep_lowmem;
        breakable = keep_break;
    }
};

// nt and nodz of the reduced trees, besides the low-memory consensus, for as long as the
// object lives; the names go back too.
struct pcr_reduced_size : pcr_lowmem_scope {
    // The base part is built first and destroyed last, so the sizes and names go back before the
    // consensus settings do. For the names only the two pointers are kept, not the texts they lead
    // to.
    int keep_nt = nt, keep_nodz = nodz;
    char** keep_names = taxname;
    char** keep_labels = nodmsg;
    explicit pcr_reduced_size(int n) {
        nt = n;
        // A fully resolved rooted tree with n leaves has n - 1 internal nodes, so 5 leaves need 9
        // entries. Leaves are numbered 0 to n - 1 and n is the root.
        nodz = 2 * n - 1;
    }
    ~pcr_reduced_size() {
        nt = keep_nt;
        nodz = keep_nodz;
        taxname = keep_names;
        nodmsg = keep_labels;
    }
};

// Filled by cmd_pcrprune and read by both modes; cons and the child lists are set for strict
// pruning only. The arrays lie at the arena's low end and go when the command releases its mark,
// so the pointers must not be used after that.
struct pcr_state {
    int8_t* tree_flags = nullptr;
    int8_t* excl = nullptr;   // nt: left out of the analysis
    int put = 0, gbit = 0;    // ">G" 1, "<G" -1
    int32_t* cons = nullptr;  // the strict consensus
    int32_t* first = nullptr;
    int32_t* next = nullptr;
    int32_t* forks = nullptr;
    int full_nt = 0;
};

pcr_state pcr;

// Does nothing while put is 0, so callers need no test of their own. Setting or clearing a bit
// twice is harmless, which matters because each report of a node repeats the branches removed in
// its earlier passes.
void pcr_put_taxon(int t) {
    if (pcr.put > 0)
        taxgroup[t] |= 1u << pcr.gbit;
    else if (pcr.put < 0)
        taxgroup[t] &= ~(1u << pcr.gbit);
}

// The taxa below a node of the strict consensus into the group (a taxon: itself).
void pcr_put_clade(int v) {
    // The test against nt tells terminals from internal nodes, so this may run only with the full
    // taxon count in force, not inside a pcr_reduced_size.
    if (v < nt) {
        pcr_put_taxon(v);
        return;
    }
    for (int c = pcr.first[v]; c >= 0; c = pcr.next[c]) pcr_put_clade(c);
}

// The improvement of node v: text, group output and the reduced consensus with the removed
// representatives labelled "??" at its root. Runs with the full taxon count.
void pcr_report_strict(int v, int gain, const int32_t* reduced, int n) {
    char* mark = ram_low_mark();
    char** names = ram_rows_of<char>(n, Namesize);
    // r numbers the representatives, which are the leaves of the reduced tree, while rep_child
    // gives the branch of the full consensus that each stands for. A branch that is an internal
    // node appears by its number, not by the taxon chosen to represent it.
    for (int r = 0; r < n; ++r) {
        int c = rep_child[r];
        if (c < nt)
            std::snprintf(names[r], static_cast<size_t>(Namesize), "%s", taxname[c]);
        else
            std::snprintf(names[r], static_cast<size_t>(Namesize), "(Node %i)", c);
    }
    int removed = 0;
    for (int r = 0; r < n; ++r)
        if (rep_removed[r]) {
            ++removed;
            if (pcr.put) pcr_put_clade(rep_child[r]);
        }
    std::snprintf(treetitle, sizeof treetitle, "Tree:");
    print_newline();
    print_formatted("Node %i, %i additional nodes", v, gain);
    print_newline();
    print_formatted("   %i taxa pruned: ", removed);
    for (int r = 0; r < n; ++r) {
        if (!rep_removed[r]) continue;
        int c = rep_child[r];
        if (c < nt) {
            char shown[256];
            std::snprintf(shown, sizeof shown, "%s", short_name_copy(taxname[c]));
            print_formatted("%s, ", shown);
        } else {
            print_formatted("Node %i, ", c);
        }
    }
    print_newline();
    // The removed leaves are hung on a copy, so the caller's consensus vector stays as it was
    // computed.
    int32_t* tree = ram_low_array<int32_t>(2 * static_cast<uint64_t>(n) - 1);
    std::memcpy(tree, reduced, sizeof(int32_t) * static_cast<size_t>(2 * n - 1));
    {
        // Node labels are cleared and the tree drawn under the reduced sizes, in which n is the
        // root; the block ends them before anything else is printed.
        pcr_reduced_size reduced_size(n);
        clear_node_labels();
        for (int r = 0; r < n; ++r)
            if (rep_removed[r]) {
                // The consensus was made without these leaves. Placing them directly on the root
                // shows them without changing the groups that were gained.
                tree[r] = n;
                std::snprintf(nodmsg[r], static_cast<size_t>(2 * Namesize), "??");
            }
        draw_tree_with_names(tree, names);
        clear_node_labels();
    }
    print_newline();
    ram_release_low(mark);
}

// Each polytomy is treated as a small problem of its own: one terminal per branch, the trees cut
// down to those terminals, and then rounds of scoring, removing and recomputing the strict
// consensus. Every round starts from what the last one left, and nothing removed comes back within
// a node.
void pcr_strict() {
    int32_t* cons = pcr.cons;
    // The root's entry holds the next free node number instead of an ancestor, so the internal
    // nodes are nt to top - 1.
    int top = cons[nt];
    uint64_t z = static_cast<uint64_t>(nodz);
    pcr.first = ram_low_array<int32_t>(z);
    pcr.next = ram_low_array<int32_t>(z);
    pcr.forks = ram_low_array_zero<int32_t>(z);
    int32_t* order = ram_low_array<int32_t>(z);
    int inner = ascending_child_lists(cons, pcr.first, pcr.next, pcr.forks, order);
    // The command could only check the lower limit of the node number; the upper one is known once
    // the consensus exists.
    if (consnodtodo >= top) error_exit("No node", int_to_str(consnodtodo), "in consensus!");
    bool any_untouchable = false;
    for (int t = 0; t < nt; ++t) any_untouchable = any_untouchable || untouchable[t];
    if (any_untouchable)
        for (int i = inner - 1; i >= 0; --i) {
            // The order array is walked backwards so that children are settled before their
            // parents. An internal node counts as protected only when all its children are, so one
            // unprotected taxon leaves the branch removable.
            int v = order[i];
            bool all = true;
            for (int c = pcr.first[v]; c >= 0 && all; c = pcr.next[c]) all = untouchable[c];
            untouchable[v] = all;
        }
    int widest = 0;
    for (int v = nt; v < top; ++v)
        if ((consnodtodo < 0 || v == consnodtodo) && pcr.forks[v] > widest) widest = pcr.forks[v];
    int8_t* reps = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    int32_t* child_of = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    worst_count = 1;
    for (int v = nt; v < top; ++v) {
        // With 3 branches a removal leaves 2 and no group can be gained. From 4 on, removing one
        // leaves 3, which can hold one further node.
        if (pcr.forks[v] < 4 || (consnodtodo >= 0 && v != consnodtodo)) continue;
        char label[64];
        std::snprintf(label, sizeof label, "Checking node %i", v);
        report_progress(v - nt, top - nt, label);
        std::memset(reps, 0, static_cast<size_t>(nt));
        for (int c = pcr.first[v]; c >= 0; c = pcr.next[c]) {
            // Following first children down ends at one terminal of the branch. Any terminal would
            // do, since a branch of the strict consensus is a group in all the compared trees and
            // its members share their position relative to the other branches.
            int t = c;
            while (t >= nt) t = pcr.first[t];
            reps[t] = 1;
            child_of[t] = c;
        }
        // The tables, reduced trees and vectors of one polytomy are released together before the
        // next, so memory use does not grow with the number of nodes.
        char* mark = ram_low_mark();
        int n = pcr.forks[v];
        alloc_triplet_tables(n, !trip_identity, trip_identity);
        reduce_trees_to_reps(reps, mem_tree, trees_in_mem, pcr.tree_flags);
        // rep_taxa gives the terminal behind each representative, and child_of leads from it back
        // to the branch, so that protection and reports refer to the branch and not to the one
        // terminal.
        for (int r = 0; r < n; ++r) rep_child[r] = child_of[rep_taxa[r]];
        if (trip_identity)
            infer_common_triplets(1);
        else
            mark_common_triplets(100);
        int8_t* gone = ram_low_array<int8_t>(static_cast<uint64_t>(n));
        int32_t* reduced = ram_low_array<int32_t>(2 * static_cast<uint64_t>(n) - 1);
        int best = 0, removed = 0;
        for (;;) {
            // The representatives still present are counted anew, since the scores of this pass
            // are worked out for that number.
            int left = 0;
            for (int r = 0; r < n; ++r) left += !rep_removed[r];
            if (trip_identity)
                rep_pc_values_coded(left);
            else
                rep_pc_values(left);
            int now = 0;
            // A value of 0 or more marks a representative picked by this pass. Several can be
            // picked at once, so the total may grow by more than one; protected branches are
            // passed over even when picked.
            for (int r = 0; r < n; ++r)
                if (!rep_removed[r] && rep_values[r] >= 0 && !untouchable[rep_child[r]]) {
                    rep_removed[r] = 1;
                    ++now;
                }
            removed += now;
            // Ends when nothing could be removed, when fewer than 3 branches remain, or when the
            // total passes the limit. With 5 branches, a first pass removing 1 leaves 4 and is
            // judged; a second removing 2 leaves 2 and ends the loop before any consensus is made.
            if (now == 0 || left - now < 3 || removed > pcr_maxcut) break;
            int gain;
            {
                pcr_reduced_size reduced_size(n);
                // The exclusion flags are filled again from rep_removed for each consensus, and
                // that array is itself only ever added to here.
                for (int r = 0; r < n; ++r) gone[r] = static_cast<int8_t>(rep_removed[r]);
                strict_consensus_lowmem(reduced_trees, reduced, tree_count, nullptr, gone, 0);
                // The root is subtracted along with the leaves. With n = 6 and a next free number
                // of 9, nodes 6, 7 and 8 exist, and the gain is 2; an unresolved bush gives 0.
                gain = reduced[n] - n - 1;
            }
            // Only a gain above the best so far is reported. A pass that gains nothing does not
            // end the loop, because a further removal may still free a group.
            if (gain > best && gain >= mingainis) {
                // Called after the reduced sizes have ended, since the report compares branch
                // numbers with the full nt.
                pcr_report_strict(v, gain, reduced, n);
                best = gain;
            }
        }
        ram_release_low(mark);
        print_formatted("Node %i of consensus - no further improvement seems possible", v);
        print_newline();
    }
    clear_progress_line();
}

// The majority-rule consensus of the trees reduced to the representatives not removed, drawn
// when its score beats previous; returns the score.
double pcr_evaluate(double previous, bool first_time) {
    int m = rep_count, left = 0;
    for (int r = 0; r < m; ++r) left += !rep_removed[r];
    // Room for two full node vectors plus, per tree, one bit for each remaining taxon rounded up
    // to 32-bit words and 3 words more. For 40 taxa that is 2 + 3 words, or 20 bytes a tree.
    // Testing first stops the command before the work arrays are taken.
    uint64_t need = 4ull * (2ull * static_cast<uint64_t>(nodz) +
                            static_cast<uint64_t>(tree_count) * ((left + 31) / 32 + 3));
    if (ram_free_bytes() < need) error_exit("Not enough RAM to continue pruning...");
    char* mark = ram_low_mark();
    // The reduced trees of the representatives reduced once more to those left.
    int32_t* keep_taxa = rep_taxa;
    // reduce_trees_to_reps delivers its result through these globals, so the first reduction,
    // which later passes still need, is set aside before the second.
    int32_t* keep_of = rep_of_taxon;
    int32_t** keep_trees = reduced_trees;
    int keep_count = rep_count;
    int8_t* flags = ram_low_array<int8_t>(static_cast<uint64_t>(m));
    for (int r = 0; r < m; ++r) flags[r] = !rep_removed[r];
    int32_t** again = ram_rows_of<int32_t>(tree_count, 2 * left - 1);
    int32_t* again_taxa = ram_low_array<int32_t>(static_cast<uint64_t>(left));
    int32_t* again_of = ram_low_array<int32_t>(static_cast<uint64_t>(m));
    int32_t* out = ram_low_array<int32_t>(2 * static_cast<uint64_t>(left) - 1);
    int32_t* counts = ram_low_array_zero<int32_t>(2 * static_cast<uint64_t>(left) - 1);
    double sum = 0;
    int inner = 0;
    {
        // The trees going in have m leaves, so the sizes must be m for the reduction; they drop to
        // the number left only afterwards. The one object restores the full sizes at the end of
        // the block.
        pcr_reduced_size reduced_size(m);
        reduced_trees = again;
        rep_taxa = again_taxa;
        rep_of_taxon = again_of;
        reduce_trees_to_reps(flags, keep_trees, tree_count, nullptr);
        // The globals return to the first reduction at once, so that the next scoring pass again
        // sees all m representatives.
        reduced_trees = keep_trees;
        rep_taxa = keep_taxa;
        rep_of_taxon = keep_of;
        rep_count = keep_count;
        nt = left;
        nodz = 2 * left - 1;
        set_freq_reference(-1, 50);
        majority_consensus_lowmem(again, out, tree_count, nullptr, nullptr, counts);
        inner = out[left] - left;
        // Counting starts above the root, which every tree has and which would tell nothing. Each
        // group adds its frequency in percent.
        for (int v = left + 1; v < out[left]; ++v) sum += counts[v] * 100.0 / tree_count;
    }
    int removed = orig_numtaxa - left;
    // Each removed taxon contributes 100 * (1 - w * w), w being the exclusion weight: 100 for
    // weight 0, nothing for 1, and a loss beyond that. With 10 taxa, 2 removed, weight 2 and a sum
    // of 900, the score is (900 - 600) / 10 = 30.
    double score = (sum + removed * 100 * (1 - taxremwt * taxremwt)) / orig_numtaxa;
    // Scores never fall below 0, so the -1 passed for the unpruned trees guarantees that the first
    // tree is drawn.
    if (score < 0) score = 0;
    // An equal score counts as no improvement. The caller makes the same comparison with the value
    // returned.
    if (score <= previous) {
        print_formatted("No improvement found with %i taxa removed", removed);
        print_newline();
        ram_release_low(mark);
        return score;
    }
    if (first_time)
        std::snprintf(treetitle, sizeof treetitle,
                      "Original tree (no taxa removed, %i nodes, sum %f)", inner, score);
    else
        std::snprintf(treetitle, sizeof treetitle, "Tree with %i taxa removed (%i nodes, sum %f)",
                      removed, inner, score);
    // Leaf numbers pass through two tables: again_taxa leads from the final leaf to the first
    // reduction, and rep_taxa from there to the taxon.
    char** names = ram_rows_of<char>(left, Namesize);
    for (int r = 0; r < left; ++r)
        std::snprintf(names[r], static_cast<size_t>(Namesize), "%s",
                      taxname[rep_taxa[again_taxa[r]]]);
    {
        pcr_reduced_size reduced_size(left);
        clear_node_labels();
        for (int v = left + 1; v < out[left]; ++v)
            std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%i",
                          counts[v] * 100 / tree_count);
        draw_tree_with_names(out, names);
        clear_node_labels();
    }
    if (report_status && !first_time) {
        print_strings("Pruned ");
        int shown = 0;
        for (int r = 0; r < m; ++r) {
            if (!rep_removed[r]) continue;
            // Four names to a line; the seven blanks line up with the text after "Pruned ". The
            // list holds everything removed so far, not just this pass.
            if (shown && shown % 4 == 0) print_strings("\n       ");
            print_formatted("%s (%i), ", taxname[rep_taxa[r]], rep_taxa[r]);
            ++shown;
        }
        print_newline();
    }
    ram_release_low(mark);
    return score;
}

// Here each representative is a single taxon rather than a branch of a consensus, so the
// polytomies play no part and neither the node number nor the minimum gain is consulted.
void pcr_majority() {
    int8_t* reps = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    int m = 0;
    for (int t = 0; t < nt; ++t) {
        reps[t] = !pcr.excl[t];
        m += reps[t];
    }
    if (m < 3) error_exit("Must specify 3 or more taxa");
    orig_numtaxa = m;
    worst_count = 1;
    alloc_triplet_tables(m, 1, 0);
    reduce_trees_to_reps(reps, mem_tree, trees_in_mem, pcr.tree_flags);
    for (int r = 0; r < m; ++r) rep_child[r] = rep_taxa[r];
    mark_common_triplets(pcr_majority_cut);
    double best = pcr_evaluate(-1, true);
    uint8_t* now = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(m));
    // A pass that does not raise the score does not stop the loop; its removals stay, and the next
    // pass works on the smaller set.
    for (int pass = 0; pass < pcr_maxcut; ++pass) {
        report_progress(pass, pcr_maxcut, "Pruning");
        rep_pc_values(m);
        int removed = 0, left = 0;
        for (int r = 0; r < m; ++r) {
            now[r] = 0;
            if (rep_removed[r]) continue;
            if (rep_values[r] >= 0 && !untouchable[rep_taxa[r]]) {
                rep_removed[r] = 1;
                now[r] = 1;
                ++removed;
            } else {
                ++left;
            }
        }
        // Stops before evaluating when fewer than 4 taxa would remain or when all the picked ones
        // are protected.
        if (left < 4 || removed == 0) break;
        double score = pcr_evaluate(best, false);
        if (score > best) {
            best = score;
            for (int r = 0; r < m; ++r)
                if (now[r]) pcr_put_taxon(rep_taxa[r]);
        }
    }
    clear_progress_line();
}

}  // namespace

// pcrprune [=X] [:K] [>N] [[N]] [&] [(word [F])] [trees] [/ taxa] [\ taxa] [>G | <G] ;
void cmd_pcrprune() {
    require_trees();
    cancel_temp_collapse("To prune trees,");
    // The defaults are set at every call. A limit of nt can never be passed, so without "=X" the
    // loops end by their other conditions.
    pcr_maxcut = nt;
    mingainis = 1;
    consnodtodo = -1;
    trip_identity = 0;
    bool majority = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '=') {
            read_nonblank();
            pcr_maxcut = read_int_arg();
            if (pcr_maxcut < 1) error_exit("Cannot prune taxa ZERO at a time");
        } else if (c == ':') {
            read_nonblank();
            double k = read_float_arg();
            if (k < 0 || k > 100) error_exit("Taxon exclusion weight must be 0-100");
            taxremwt = k;
        } else if (c == '>') {
            read_nonblank();
            mingainis = read_int_arg();
            if (mingainis < 1) error_exit("Minimum gain must be greater than ZERO");
        } else if (c == '[') {
            read_nonblank();
            consnodtodo = read_int_arg();
            if (consnodtodo < nt) error_exit("Cannot improve terminals nodes!");
            if (peek_nonblank() != ']') error_exit("Expected closing bracket");
            read_nonblank();
        } else if (c == '&') {
            read_nonblank();
            trip_identity = 1;
        } else if (c == '(') {
            read_nonblank();
            char word[64];
            int n = 0;
            if (std::isalpha(peek_nonblank())) {
                // Letters are read one by one up to the first other character, which is put back
                // for the frequency or the closing parenthesis. Letters past the 63rd are read but
                // dropped.
                int d = gtch();
                while (std::isalpha(d)) {
                    if (n < 63) word[n++] = static_cast<char>(d);
                    d = gtch();
                }
                ungtch();
            }
            word[n] = 0;
            if (!nocase_prefix_mismatch(word, "majority"))
                majority = true;
            else if (!nocase_prefix_mismatch(word, "nelsen"))
                majority = false;
            else
                error_exit("Unidentified string in pcrprune options:", word);
            if (std::isdigit(peek_nonblank())) {
                int f = read_int_arg();
                if (f < 50 || f > 100) error_exit("Expected target frequency, 50 <= F <= 100");
                pcr_majority_cut = f;
            }
            if (peek_nonblank() != ')') error_exit("Expected closing parentheses");
            read_nonblank();
        } else {
            break;
        }
    }
    // Tested after the loop because the two options may come in either order.
    if (majority && trip_identity)
        error_exit("Triplet inference in advance available only for strict consensus pruning");
    char* mark = ram_low_mark();
    pcr = pcr_state{};
    pcr.full_nt = nt;
    pcr.tree_flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(pcr.tree_flags), 0, trees_in_mem, "tree",
                          nullptr))
        std::memset(pcr.tree_flags, 1, static_cast<size_t>(trees_in_mem));
    pcr.excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(pcr.excl), 0, nt, "taxon", taxname);
    }
    // Sized for all nodes, not just the taxa, because pcr_strict extends the protection to
    // internal nodes.
    untouchable = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nodz));
    // Resets the global pointer whenever the function is left, as the array it points to is
    // released with the arena mark.
    struct forget_untouchable {
        ~forget_untouchable() { untouchable = nullptr; }
    } forget;
    if (peek_nonblank() == '\\') {
        read_nonblank();
        parse_scope_list(untouchable, 0, nt, "taxon", taxname);
    }
    // The option loop takes a ">" that comes before any list as the minimum gain, so it can mean a
    // group only after a list of trees or taxa.
    int c = peek_nonblank();
    if (c == '>' || c == '<') {
        read_nonblank();
        int g = read_int_arg();
        if (g < 0 || g > 31) error_exit("Only taxon groups 0-31 can be defined");
        pcr.put = c == '>' ? 1 : -1;
        pcr.gbit = g;
        taxgroupdef |= 1u << g;
    }
    int listed = 0;
    for (int i = 0; i < trees_in_mem; ++i) listed += pcr.tree_flags[i] >= 1;
    if (listed == 0) error_exit("No trees specified");
    for (int t = 0; t < nt; ++t) {
        // Only entries of exactly 1 count as listed; everything else becomes 0, so the flags can
        // be used as plain yes or no.
        pcr.excl[t] = pcr.excl[t] == 1;
        untouchable[t] = untouchable[t] == 1;
        if (pcr.excl[t] && untouchable[t]) {
            char text[256];
            std::snprintf(text, sizeof text, "Cannot put taxa in both exclude/include lists (%s)",
                          taxname[t]);
            error_exit(text);
        }
    }
    bool warn = false;
    for (int t = 0; t < nt; ++t)
        for (int i = 0; i < trees_in_mem; ++i) {
            // A 0 in a tree vector means that the taxon is not in that tree. Absence from any tree
            // in memory excludes it, but the warning is given only when the tree is among those
            // compared.
            if (mem_tree[i][t] != 0) continue;
            pcr.excl[t] = 1;
            if (pcr.tree_flags[i] >= 1) warn = true;
        }
    if (warn) warn_user("some taxa to compare are absent from some tree(s) --they'll be ignored");
    // Must be set before either mode runs, as both divide or loop by the number of listed trees.
    tree_count = listed;
    if (majority) {
        pcr_majority();
    } else {
        pcr.cons = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        int8_t* flags = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
        // The consensus gets its own copy of the exclusion flags, which leaves those of the
        // command as they are.
        std::memcpy(flags, pcr.excl, static_cast<size_t>(nt));
        {
            pcr_lowmem_scope quiet;
            strict_consensus_lowmem(mem_tree, pcr.cons, trees_in_mem, pcr.tree_flags, flags, 0);
        }
        pcr_strict();
    }
    ram_release_low(mark);
}

}  // namespace zem
