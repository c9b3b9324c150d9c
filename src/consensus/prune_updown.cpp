// "prupdn": stepwise pruning (or restoring) of the candidate taxa of a taxon group, each stage
// taking the combination of up to M candidates whose removal most raises the support score of
// the consensus (group frequencies or frequency differences) of the pruned trees; and the
// group-frequency score itself. Scratch from the arena's low end.
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/majority.h"
#include "consensus/prune_heuristics.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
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
#include <cstring>

namespace zem {

namespace {

using prune_score_fn = double (*)(int32_t*, int, int32_t**, int, int32_t*, int8_t*);

// State shared by the recursive search and the scorer, so that the recursion passes only a start
// and a depth. Its arrays come from the arena and hold only until cmd_prupdn releases its mark.
struct prupdn_state {
    int down = 1;
    int ntrees = 0;
    int32_t** trees = nullptr;
    // Index of the reference tree within trees: 0 when one is given, since it is stored first,
    // otherwise -1.
    int reference = -1;
    prune_score_fn score = nullptr;
    // Taxa left out of each consensus: those the user excluded or that some tree lacks, plus, when
    // pruning, the taxa accepted in earlier stages.
    int8_t* ignored = nullptr;  // nt
    int8_t* cand = nullptr;     // nt: still in the source set
    int8_t* marks = nullptr;    // nt: removal marks of the set scored
    // Parent array of the consensus; out[nt] holds the first unused node number, so its internal
    // nodes run from nt to out[nt] - 1.
    int32_t* out = nullptr;     // nodz
    int32_t* counts = nullptr;  // nodz
    const int32_t* sep = nullptr;
    int32_t* list = nullptr;  // the stage's candidates
    // Positions in list, not taxon numbers.
    int32_t* combo = nullptr;
    // Taxon numbers, so the set stays valid when list is rebuilt for the next stage.
    int32_t* best_set = nullptr;
    int k = 0, maxsize = 0, best_size = 0;
    double best = 0;
};

prupdn_state pud;

// The score of the base marks plus (down) the combination or (up) every remaining candidate
// but the combination; fewer than three taxa leave no group to count.
double prupdn_score_set(const int32_t* combo, int size) {
    prupdn_state& s = pud;
    int cur = 0;
    for (int t = 0; t < nt; ++t) {
        // The marks are rebuilt on each call, so neither the last combination nor anything a
        // scorer wrote into them carries over. When restoring, the remaining candidates start out
        // marked and the combination is unmarked below.
        s.marks[t] = s.ignored[t] || (!s.down && s.cand[t]);
        cur += !s.marks[t];
    }
    for (int i = 0; i < size; ++i) {
        int t = s.list[combo[i]];
        s.marks[t] = s.down ? 1 : 0;
        cur += s.down ? -1 : 1;
    }
    cur_numtaxa = cur;
    report_progress(0, 0, "Working");
    // With out[nt] at nt + 1 the only internal node is the root, so out is a tree without groups.
    if (cur < 3) {
        fill_int_array(s.out, nodz, 0);
        s.out[nt] = nt + 1;
        return prune_score_of_counts(s.out, s.counts, s.reference, s.ntrees);
    }
    return s.score(s.counts, s.reference, s.trees, s.ntrees, s.out, s.marks);
}

// Combinations of positions from start on, extending the first depth positions of combo, in
// lexicographic order; a set split by a group of the separator tree is neither scored nor
// extended.
void prupdn_visit(int start, int depth) {
    // With k = 3 and maxsize = 2 the sets come in the order 0, 01, 02, 1, 12, 2.
    prupdn_state& s = pud;
    for (int i = start; i < s.k; ++i) {
        s.combo[depth] = i;
        // Each added member is compared with the first, so an accepted set shares one parent in
        // the separator tree. Skipping the extensions loses nothing, because they would all
        // contain the same mismatched pair; single taxa are not tested.
        if (s.sep && depth > 0 && s.sep[s.list[i]] != s.sep[s.list[s.combo[0]]]) continue;
        double v = prupdn_score_set(s.combo, depth + 1);
        // Strictly greater, so on a tie the set met first stays; a larger set has to beat its own
        // prefix, which was scored before it.
        if (v > s.best) {
            s.best = v;
            s.best_size = depth + 1;
            for (int j = 0; j <= depth; ++j) s.best_set[j] = s.list[s.combo[j]];
        }
        // Starting at i + 1 keeps positions ascending, so no set is tried twice.
        if (depth + 1 < s.maxsize) prupdn_visit(i + 1, depth + 1);
    }
}

// A taxon group by number or by the start of its name; missing names the refusal when no
// word follows.
int prupdn_read_group(const char* missing) {
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int g = read_int_arg();
        if (g > 31) error_exit("Must specify a taxon group, 0-31");
        return g;
    }
    if (!std::isalpha(c) && c != '_') error_exit(missing);
    int n = 0;
    read_nonblank();
    for (;;) {
        if (n < CMDNAME_SIZE - 1) cmdname[n++] = static_cast<char>(c);
        c = gtch();
        if (!std::isalnum(c) && c != '_') break;
    }
    // The character that ended the word goes back, since it may be the first option, as in a name
    // followed directly by '>'.
    ungtch();
    cmdname[n] = 0;
    for (int g = 0; g < 32; ++g)
        if (taxgroupname[g] && !nocase_prefix_mismatch(cmdname, taxgroupname[g])) return g;
    if (admit_typos && !inbground)
        for (int g = 0; g < 32; ++g)
            if (taxgroupname[g] && taxgroupname[g][0] &&
                typo_match(cmdname, taxgroupname[g], "group"))
                return g;
    error_exit("Must specify a taxon group, 0-31");
}

// Counts the non-empty sets of at most m out of k, each term obtained from the last as C(k,i) =
// C(k,i-1) * (k-i+1) / i. For k = 5 and m = 3 that is 5 + 10 + 10 = 25. The separator is not
// considered, so the figure is an upper bound on the sets scored.
double binomial_sum(int k, int m) {
    double sum = 0, c = 1;
    for (int i = 1; i <= m; ++i) {
        c = c * (k - i + 1) / i;
        sum += c;
    }
    return sum;
}

}  // namespace

// Builds the consensus in out with the support of node v in counts[v], then scores it. taxon_flags
// may be null; otherwise it is changed in place.
double prune_score_majority(int32_t* counts, int reference, int32_t** trees, int n, int32_t* out,
                            int8_t* taxon_flags) {
    prune_score_settings keep(n);
    freq_reftree = reference;
    if (freq_cut > 99) {
        strict_consensus_all(trees, out, n, taxon_flags, 0);
        // A group of the strict consensus is in all n trees, so no counting is needed. The
        // reference is one of the n and does not support itself: 10 listed trees plus a reference
        // give n = 11 and d = 10.
        int d = reference >= 0 ? n - 1 : n;
        for (int v = nt; v < out[nt]; ++v) counts[v] = d;
    } else {
        majority_consensus_all(trees, out, n, taxon_flags, counts);
    }
    // Flags are folded back to their low bit: 2 becomes 0 and 3 becomes 1, while 0 and 1 stay.
    if (taxon_flags)
        for (int t = 0; t < nt; ++t) taxon_flags[t] = static_cast<int8_t>(taxon_flags[t] % 2);
    return prune_score_of_counts(out, counts, reference, n);
}

// prupdn G1 G2 [>|<] [*] [&N] [:F] [=M] [!N] [|S] [[T]] [trees] [/ taxa] ;
void cmd_prupdn() {
    require_trees();
    cancel_temp_collapse("To prune trees,");
    taxremwt = 0.5;
    // Puts back the frequency settings on each return, since both the separator step and the
    // scoring change them.
    struct restore_freq {
        double cut = freq_cut;
        int ref = freq_reftree;
        ~restore_freq() {
            freq_cut = cut;
            freq_reftree = ref;
        }
    } keep_freq;
    int g1 = prupdn_read_group("Must specify source group");
    if (!(taxgroupdef & (1u << g1))) error_exit("Source group specified is undefined (contains no taxa)");
    int g2 = prupdn_read_group("Must specify destination group");
    if (g2 == g1) error_exit("Source and destination groups must be different");
    taxgroupdef |= 1u << g2;

    int down = 1, freqdif = 0, cut = -1, maxsize = 3, stages = 20, separator = -1, ref = -1;
    for (;;) {
        int c = peek_nonblank();
        if (c == '>' || c == '<') {
            read_nonblank();
            down = c == '>';
        } else if (c == '*') {
            read_nonblank();
            freqdif = 1;
        } else if (c == '&') {
            read_nonblank();
            if (!std::isdigit(peek_nonblank())) error_exit("Cut-off must be 0-100");
            cut = read_int_arg();
            if (cut > 100) error_exit("Cut-off must be 0-100");
        } else if (c == ':') {
            read_nonblank();
            int d = peek_nonblank();
            if (!std::isdigit(d) && d != '.' && d != '-') error_exit("Taxon removal cost must be 0-100");
            taxremwt = read_float_arg();
            if (taxremwt < 0) error_exit("Taxon removal cost must be 0-100");
        } else if (c == '=') {
            read_nonblank();
            if (!std::isdigit(peek_nonblank())) error_exit("Give number of max. simultaneous tries");
            maxsize = read_int_arg();
        } else if (c == '!') {
            read_nonblank();
            if (!std::isdigit(peek_nonblank())) error_exit("Give max. number of replications (1 or more)");
            stages = read_int_arg();
            if (stages < 1) error_exit("Give max. number of replications (1 or more)");
        } else if (c == '|') {
            read_nonblank();
            if (!std::isdigit(peek_nonblank())) error_exit("Separator must be 0-100");
            separator = read_int_arg();
            if (separator > 100) error_exit("Separator must be 0-100");
        } else if (c == '[') {
            read_nonblank();
            ref = read_int_arg();
            check_tree_number(ref);
            if (peek_nonblank() != ']') error_exit("Expected closing brackets");
            read_nonblank();
        } else {
            break;
        }
    }
    // Groups in half the trees or fewer may contradict one another: no tree holds them all.
    if (!freqdif && ref < 0 && cut >= 0 && cut < 50)
        error_exit("Cut-off for group frequencies must be 50-100 (or give a reference tree)");
    if (!freqdif && cut < 0 && separator > 0 && separator < 50)
        error_exit("Separator for group frequencies must be 0 or 50-100 (or give a cut-off)");
    if (separator < 0) separator = down ? 75 : 0;
    prune_score_fn score = freqdif ? freqdif_array : prune_score_majority;
    double the_cut = cut >= 0 ? cut : freqdif ? 0 : 50;

    char* mark = ram_low_mark();
    int8_t* tree_flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(tree_flags), 0, trees_in_mem, "tree", nullptr))
        std::memset(tree_flags, 1, static_cast<size_t>(trees_in_mem));
    if (peek_nonblank() == '/') read_nonblank();
    pud = prupdn_state{};
    prupdn_state& s = pud;
    s.ignored = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    parse_scope_list(reinterpret_cast<uint8_t*>(s.ignored), 0, nt, "taxon", taxname);
    for (int t = 0; t < nt; ++t) s.ignored[t] = s.ignored[t] == 1;
    int listed = 0;
    for (int i = 0; i < trees_in_mem; ++i) listed += tree_flags[i] >= 1;
    if (listed == 0 && ref < 0) error_exit("No trees specified");
    s.down = down;
    s.ntrees = listed + (ref >= 0);
    s.trees = ram_low_array<int32_t*>(static_cast<uint64_t>(s.ntrees));
    int n = 0;
    if (ref >= 0) s.trees[n++] = mem_tree[ref];
    for (int i = 0; i < trees_in_mem; ++i)
        if (tree_flags[i] >= 1) s.trees[n++] = mem_tree[i];
    s.reference = ref >= 0 ? 0 : -1;
    s.score = score;
    s.cand = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t) s.cand[t] = (taxgroup[t] & (1u << g1)) != 0;
    bool warned = false;
    for (int t = 0; t < nt; ++t) {
        bool absent = false;
        // A parent of 0 marks a taxon as absent from that tree. Absence from a single tree, the
        // reference included, excludes it everywhere, so all trees compared hold the same taxa.
        for (int i = 0; i < n && !absent; ++i) absent = s.trees[i][t] == 0;
        if (!absent) continue;
        if (s.cand[t] && !s.ignored[t] && !warned) {
            warn_user("Some taxa in source group are absent from some trees.\nThey will be "
                      "pruned from all consensuses");
            warned = true;
        }
        s.ignored[t] = 1;
    }
    // Kept because ignored grows as prunings are accepted, while the final report needs the set as
    // it was at the start.
    int8_t* base = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    std::memcpy(base, s.ignored, static_cast<size_t>(nt));
    int in_play = 0, cands = 0, g1_usable = 0;
    for (int t = 0; t < nt; ++t) {
        in_play += !s.ignored[t];
        cands += !s.ignored[t] && s.cand[t];
    }
    g1_usable = cands;
    if (in_play < 3) error_exit("Needs 3 or more taxa (not ignored) to score prunings");

    s.out = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    s.counts = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    s.marks = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    freq_reftree = -1;
    // A separator tree is also built when restoring with a given cut-off, even though separator is
    // then 0 by default.
    if (separator != 0 || (!down && cut >= 0)) {
        int32_t* sep = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        // Candidates are not marked here even when restoring, so that each has a parent in the
        // separator tree to be compared by.
        std::memcpy(s.marks, s.ignored, static_cast<size_t>(nt));
        prune_score_settings keep(n);
        // With an explicit cut-off the strict consensus serves as separator, and the separator's
        // number matters only as zero or not zero.
        if (cut >= 0) {
            strict_consensus_all(s.trees, sep, n, s.marks, 0);
        } else {
            freq_cut = separator;
            if (freqdif)
                freqdif_array_core(s.trees, sep, n, s.marks, s.counts);
            else
                majority_consensus_all(s.trees, sep, n, s.marks, s.counts);
        }
        s.sep = sep;
    }
    freq_cut = the_cut;

    orig_numtaxa = in_play;
    s.list = ram_low_array<int32_t>(static_cast<uint64_t>(nt) + 1);
    s.combo = ram_low_array<int32_t>(static_cast<uint64_t>(nt) + 1);
    s.best_set = ram_low_array<int32_t>(static_cast<uint64_t>(nt) + 1);
    // Size 0 scores the starting point: nothing pruned yet or, when restoring, every candidate
    // pruned. The first stage has to beat it.
    s.best = prupdn_score_set(s.combo, 0);
    if (report_status) {
        if (down)
            print_formatted("Initial set, no prunes, score %.3f\n", s.best);
        else
            print_formatted("Initial set, %i prunes, score %.3f\n", g1_usable, s.best);
    }
    uint32_t bit2 = 1u << g2;
    if (cands == 0) {
        for (int t = 0; t < nt; ++t) taxgroup[t] &= ~bit2;
        clear_progress_line();
        print_formatted("Nothing to try... group %i left empty\n", g2);
        ram_release_low(mark);
        return;
    }
    int8_t* moved = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    int stage = 1;
    for (; stage <= stages; ++stage) {
        s.k = 0;
        for (int t = 0; t < nt; ++t)
            if (!s.ignored[t] && s.cand[t]) s.list[s.k++] = t;
        if (s.k == 0) break;
        s.maxsize = maxsize < s.k ? maxsize : s.k;
        if (report_status)
            print_formatted("Repl. %i - %i elements - %.0f combins.\n", stage, s.k,
                            binomial_sum(s.k, s.maxsize));
        // Only the size is reset. If no set beats the score reached so far it stays 0, which ends
        // the search below.
        s.best_size = 0;
        if (s.maxsize > 0) prupdn_visit(0, 0);
        if (report_status)
            print_formatted(down ? "  --> Best set: %i prunes (score %.3f)\n"
                                 : "  --> Best set: %i un-prunes (score %.3f)\n",
                            s.best_size, s.best);
        if (s.best_size == 0) break;
        for (int j = 0; j < s.best_size; ++j) {
            int t = s.best_set[j];
            moved[t] = 1;
            s.cand[t] = 0;
            // When pruning, the scorer marks by ignored and does not look at cand, so an accepted
            // taxon must be entered here. When restoring, clearing cand is enough to keep it in
            // the consensus.
            if (down) s.ignored[t] = 1;
        }
    }
    int in_g2 = 0;
    for (int t = 0; t < nt; ++t) {
        taxgroup[t] &= ~bit2;
        // Pruning puts the removed taxa in the destination group; restoring puts there the source
        // taxa that stay out. Clearing bit2 first cannot disturb the source test, because the two
        // groups were checked to differ.
        bool put = down ? moved[t] : (taxgroup[t] & (1u << g1)) && !moved[t];
        if (put) {
            taxgroup[t] |= bit2;
            ++in_g2;
        }
    }
    int g1_total = 0;
    for (int t = 0; t < nt; ++t) g1_total += (taxgroup[t] & (1u << g1)) && !base[t];
    clear_progress_line();
    if (down)
        print_formatted("%i replications completed, %i of the %i taxa added to group %i", stage,
                        in_g2, g1_total, g2);
    else
        print_formatted("%i replications completed, %i taxa (out of %i) left in group %i", stage,
                        in_g2, g1_total, g2);
    print_newline();
    ram_release_low(mark);
}

}  // namespace zem
