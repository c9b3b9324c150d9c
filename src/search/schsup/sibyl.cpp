// "resample sibyl": stability indices of the trees in memory. Each replicate deletes
// characters at random, searches, and compares the strict consensus of its trees with the
// user's trees; the averages are printed and kept for "lastsibyl". The user's trees are put
// back however the run ends.
#include "consensus/consensus.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/group_scores.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "search/schsup/resample.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/fit_totals.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Scores how well the kept trees hold up when characters are deleted at random. Options are read
// into a request; the run copies the buffered trees, tabulates their groups once as bit sets, then
// in each replicate reweights, repacks, searches, builds a consensus and adds its comparison with
// the copies to shared sums. Those sums and the count of compared replicates outlive the run, so
// later requests read averages from them without searching. The copies must be taken before the
// buffer is emptied, and weights, seed and jaking state go back after each replicate.
int sibyl_probability = 33;
int sibyl_replications = 10;
int sibyl_normal_factor = 0;

namespace {

// ORDER sibyl_accumulators: supported, compatible, normalized supported, normalized
// compatible, distortion of the existing trees, distortion of the consensus, wrong, wrong and
// incompatible, missed, missed and incompatible.
constexpr int SIBYL_VALUES = 10;
// Fixed-point sums in ten-thousandths, one proportion added per replicate: 2 groups of 3 add 20000
// / 3 = 6666. Readers divide by sibyl_compared * 10000.
long long sibyl_sums[SIBYL_VALUES];
int sibyl_compared = 0;

// The groups of one tree over the included terminals: one bit set per internal node other
// than the root, with its size.
struct sibyl_groups {
    // Words per set; set(i) starts at word i * words of the one flat vector, so sets and sizes
    // must grow together.
    int words = 0;
    std::vector<uint64_t> sets;
    std::vector<int> sizes;
    int count() const { return static_cast<int>(sizes.size()); }
    const uint64_t* set(int i) const { return sets.data() + static_cast<size_t>(i) * words; }
};

// One bit per terminal, rounded up to whole words: nt = 70 gives 133 / 64 = 2, and terminal 69 is
// bit 5 of word 1.
int sibyl_words() { return (nt + 63) / 64; }

// Groups of the tree leaving out the marked taxa. With `proper`, only groups of at least two
// included terminals that are not all of them, each once: the groups that are counted.
sibyl_groups tree_group_sets(const int32_t* tree, const uint8_t* marks, bool proper) {
    sibyl_groups g;
    g.words = sibyl_words();
    // The root entry holds the node count, so internal nodes run from nt to end - 1; with nt = 5
    // and end = 8 they are 5, 6 and 7. The mask drops the top bit, which is not part of the
    // number.
    const int end = static_cast<int>(static_cast<uint32_t>(tree[nt]) & 0x7fffffffu);
    // At least one node, so the tables are not empty when the root entry holds no usable count;
    // the collecting loop then finds no groups.
    const int nodes = end > nt ? end - nt : 1;
    std::vector<uint64_t> below(static_cast<size_t>(nodes) * g.words, 0);
    std::vector<int> size(static_cast<size_t>(nodes), 0);
    int included = 0;
    for (int t = 0; t < nt; ++t) {
        int a = static_cast<int>(static_cast<uint32_t>(tree[t]) & 0x7fffffffu);
        // A zero ancestor means the terminal is not in the tree.
        if (a == 0 || (marks && marks[t])) continue;
        ++included;
        // A climb ends at the root, at an ancestor out of range, or after as many steps as there
        // are nodes, so a cycle in the vector cannot hang it.
        for (int guard = 0; a >= nt && a < end && guard < nodes; ++guard) {
            below[static_cast<size_t>(a - nt) * g.words + t / 64] |= uint64_t{1} << (t % 64);
            ++size[static_cast<size_t>(a - nt)];
            if (a == nt) break;
            a = static_cast<int>(static_cast<uint32_t>(tree[a]) & 0x7fffffffu);
        }
    }
    for (int v = nt + 1; v < end; ++v) {
        int s = size[static_cast<size_t>(v - nt)];
        const uint64_t* b = below.data() + static_cast<size_t>(v - nt) * g.words;
        if (proper) {
            if (s < 2 || s >= included) continue;
            // Leaving out marked taxa can make nested nodes equal: in ((A,B),C) with C marked,
            // both nodes become {A,B}, which must count once.
            bool seen = false;
            for (int i = 0; i < g.count() && !seen; ++i)
                seen = g.sizes[static_cast<size_t>(i)] == s &&
                       std::equal(b, b + g.words, g.set(i));
            if (seen) continue;
        }
        g.sets.insert(g.sets.end(), b, b + g.words);
        g.sizes.push_back(s);
    }
    return g;
}

// Sizes are compared first, so the words are read only for groups that could be equal. Both sides
// must have been built with the same marks.
bool group_present(const uint64_t* G, int size, const sibyl_groups& tree) {
    for (int i = 0; i < tree.count(); ++i)
        if (tree.sizes[static_cast<size_t>(i)] == size && std::equal(G, G + tree.words, tree.set(i)))
            return true;
    return false;
}

// No node with fewer included terminals than G holds both a member of G and a terminal
// outside it.
bool group_compatible(const uint64_t* G, int size, const sibyl_groups& tree) {
    for (int i = 0; i < tree.count(); ++i) {
        if (tree.sizes[static_cast<size_t>(i)] >= size) continue;
        const uint64_t* s = tree.set(i);
        bool inside = false, outside = false;
        // The flags gather over all words, since the shared and the foreign terminal may lie in
        // different ones. For G = {0,1,2} and a node {2,3}, terminal 2 sets inside and 3 sets
        // outside, so the answer is false.
        for (int w = 0; w < tree.words; ++w) {
            inside |= (s[w] & G[w]) != 0;
            outside |= (s[w] & ~G[w]) != 0;
        }
        if (inside && outside) return false;
    }
    return true;
}

// The largest score of the group characters in force over the trees; -1 when none has one.
double largest_group_score(int32_t* const* trees, int n) {
    double best = -1.0;
    for (int i = 0; i < n; ++i) best = std::max(best, score_group_chars(trees[i]));
    return best;
}

// Adds one replicate's proportions; reference is the number of the reference tree among the
// kept trees, or -1. A consensus or reference without groups adds nothing to the proportions
// that would divide by its number of groups.
void sibyl_compare_groups(int32_t* consensus, int32_t* const* kept, int nkept,
                          const std::vector<sibyl_groups>& kept_groups, const uint8_t* marks,
                          int reference) {
    // Only proper groups of the consensus are counted, while kept_groups holds every non-root node
    // of the user's trees.
    sibyl_groups cons = tree_group_sets(consensus, marks, true);
    const int g = cons.count();
    int nsup = 0, ncomp = 0, nwi = 0;
    for (int i = 0; i < g; ++i) {
        const uint64_t* G = cons.set(i);
        const int size = cons.sizes[static_cast<size_t>(i)];
        // Supported means present in every kept tree, compatible means fitting at least one, and
        // wrong and incompatible means fitting none. A group in 2 of 3 kept trees is therefore
        // compatible but not supported.
        bool all_present = true, some_compatible = false, all_incompatible = true;
        for (int k = nkept - 1; k >= 0; --k) {
            bool present = group_present(G, size, kept_groups[static_cast<size_t>(k)]);
            bool compatible = present || group_compatible(G, size, kept_groups[static_cast<size_t>(k)]);
            all_present &= present;
            some_compatible |= compatible;
            all_incompatible &= !compatible;
        }
        nsup += all_present;
        ncomp += some_compatible;
        nwi += all_incompatible;
    }
    if (g > 0) {
        sibyl_sums[0] += 10000LL * nsup / g;
        sibyl_sums[1] += 10000LL * ncomp / g;
        if (reference >= 0) {
            sibyl_sums[6] += 10000LL * (g - nsup) / g;
            sibyl_sums[7] += 10000LL * nwi / g;
        }
    }
    // Normalized values divide by the most groups a tree could have, not by those found, so a
    // poorly resolved consensus scores low: 3 supported groups of a possible 7 add 4285.
    if (sibyl_normal_factor > 0) {
        sibyl_sums[2] += 10000LL * nsup / sibyl_normal_factor;
        sibyl_sums[3] += 10000LL * ncomp / sibyl_normal_factor;
    }
    // Each scoring turns one tree's groups into characters in the arena; returning to this mark
    // afterwards keeps the loop over the kept trees from using more space with each tree.
    char* mark = ram_low_mark();
    if (g > 0) {
        tree_groups_as_chars(consensus, marks);
        double d = largest_group_score(kept, nkept);
        if (d > 0) sibyl_sums[4] += static_cast<long long>(d * 10000);
        ram_release_low(mark);
    }
    // The roles are reversed here: the consensus is scored on the groups of each kept tree, and
    // the largest value counts. Trees with no node besides the root are passed over.
    double worst = -1.0;
    for (int k = 0; k < nkept; ++k) {
        if (kept_groups[static_cast<size_t>(k)].count() == 0) continue;
        tree_groups_as_chars(kept[k], marks);
        worst = std::max(worst, score_group_chars(consensus));
        ram_release_low(mark);
    }
    if (worst > 0) sibyl_sums[5] += static_cast<long long>(worst * 10000);
    if (reference < 0) return;
    sibyl_groups ref = tree_group_sets(kept[reference], marks, true);
    const int h = ref.count();
    if (h == 0) return;
    // Presence is tested against the proper groups, compatibility against all non-root nodes of
    // the consensus. With 4 reference groups of which 1 is missed, 2500 is added.
    sibyl_groups cons_all = tree_group_sets(consensus, marks, false);
    int nmiss = 0, nmi = 0;
    for (int i = 0; i < h; ++i) {
        const uint64_t* H = ref.set(i);
        const int size = ref.sizes[static_cast<size_t>(i)];
        if (group_present(H, size, cons)) continue;
        ++nmiss;
        nmi += !group_compatible(H, size, cons_all);
    }
    sibyl_sums[8] += 10000LL * nmiss / h;
    sibyl_sums[9] += 10000LL * nmi / h;
}

// The enumerators must stay in the order of the words below; the assertion checks only their
// number.
enum sibyl_option { SO_ALLOW, SO_ERRCOUNT, SO_PROBABILITY, SO_REPLICATIONS, SO_COUNT };
constexpr const char* sibyl_option_words[] = {"allow", "errcount", "probability", "replications"};
static_assert(sizeof sibyl_option_words / sizeof *sibyl_option_words == SO_COUNT);

// A value of -1 means the option was not given; marks is read only when list is set.
struct sibyl_request {
    int reference = -1;
    int probability = -1;
    bool list = false;
    std::vector<uint8_t> marks;
};

// Stops at the ';' without consuming it. The number of replications is stored as soon as it is
// read and stays as the default for later runs.
void read_sibyl_options(sibyl_request& rq) {
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        if (std::isalpha(c)) {
            read_name();
            int n;
            switch (resampling_option_index(cmdname, sibyl_option_words, SO_COUNT)) {
            case SO_ALLOW: allow_all_commands = 1; break;
            case SO_ERRCOUNT:
                n = read_int_arg();
                check_tree_number(n);
                // An index into the trees in memory now; it stays valid for the copies because
                // they are taken in the same order.
                rq.reference = n;
                break;
            case SO_PROBABILITY:
                n = read_int_arg();
                if (n < 1 || n > 99) error_exit("Must specify probability, 1-99");
                rq.probability = n;
                break;
            case SO_REPLICATIONS:
                n = read_int_arg();
                if (n < 1) error_exit("Must specify a number of repls. greater than zero");
                sibyl_replications = n;
                break;
            default: error_exit("Unidentified string in sibyl options:", cmdname);
            }
            continue;
        }
        gtch();
        read_resampling_symbol(c, TEXT_OF_SIBYL, rq.marks, rq.list);
    }
    // Stored only after the whole line was read, so an error in a later option leaves the previous
    // probability in force.
    if (rq.probability >= 0) sibyl_probability = rq.probability;
}

// Needs at least one compared replicate, since it divides by their number. Two replicates adding
// 6666 and 10000 give 16666 / 20000, printed as 0.833.
void print_sibyl_indices(int reference) {
    const double n = sibyl_compared * 10000.0;
    auto v = [n](int k) { return sibyl_sums[k] / n; };
    print_formatted("Stability indices, for p(del)=%i%%\n    Supported %.3f, compatible %.3f\n",
                    sibyl_probability, v(0), v(1));
    print_formatted("    Normalized: supported %.3f, compatible %.3f\n", v(2), v(3));
    print_formatted("    Average distortion coeff.: %.3f", v(4));
    print_formatted("-%.3f", v(5));
    print_newline();
    if (reference >= 0) {
        print_formatted("    Wrong groups %.3f, wrong and incompatible %.3f", v(6), v(7));
        print_newline();
        print_formatted("    Missed groups %.3f, missed and incompatible %.3f", v(8), v(9));
        print_newline();
    }
}

void run_sibyl(sibyl_request& rq) {
    time_t started = now_time(nullptr);
    const int R = sibyl_replications;
    write_default_replicate_text(TEXT_OF_SIBYL);
    seed_random();
    uint64_t z = static_cast<uint64_t>(nodz);
    // One entry more than there are replicates; the first is drawn here from the generator just
    // seeded, and next_replicate_seed works on the array from there.
    uint32_t* seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(R) + 1);
    seeds[0] = static_cast<uint32_t>(std::rand());
    // The marks: the listed taxa and the inactive ones, which no replicate tree holds.
    uint8_t* marks = ram_low_array_zero<uint8_t>(z);
    int marked = 0;
    for (int t = 0; t < nt; ++t) {
        marks[t] = (rq.list && rq.marks[static_cast<size_t>(t)]) || !taxact[t];
        marked += marks[t];
    }
    const int nkept = trees_in_mem;
    int32_t* kept_block = ram_low_array<int32_t>(z * static_cast<uint64_t>(nkept));
    int32_t** kept = ram_low_array<int32_t*>(static_cast<uint64_t>(nkept));
    std::vector<sibyl_groups> kept_groups;
    for (int k = 0; k < nkept; ++k) {
        kept[k] = kept_block + z * static_cast<uint64_t>(k);
        // The top bit is cleared so that the copies hold plain ancestor numbers.
        for (uint64_t i = 0; i < z; ++i)
            kept[k][i] = static_cast<int32_t>(static_cast<uint32_t>(mem_tree[k][i]) & 0x7fffffffu);
        // Tabulated once, because neither the copies nor the marks change between replicates.
        kept_groups.push_back(tree_group_sets(kept[k], marks, false));
    }
    int32_t* consensus = ram_low_array_zero<int32_t>(z);
    // The run keeps its own copy: a run started by its replicates may write the buffer.
    const std::string text = replicate_search_text;
    resampling_run run = begin_resampling_run();
    // The run gets the copies before the buffer is emptied on the next line; from then on they are
    // the only record of the user's trees.
    keep_trees_for_run(run, kept_block, nkept);
    trees_in_mem = 0;
    // A fully resolved rooted tree of n terminals has n - 2 groups besides the root: 10 taxa with
    // 1 marked give 7. Zero or less switches the normalized sums off.
    sibyl_normal_factor = nt - 2 - marked;
    for (long long& s : sibyl_sums) s = 0;

    char label[64];
    for (int r = 0; r < R; ++r) {
        std::snprintf(label, sizeof label, "Running (rep. %i of %i)", r + 1, R);
        report_progress(r, R, label);
        next_replicate_seed(seeds, r);
        jak_weights(sibyl_probability);
        // Emptied again for each replicate, so that its consensus does not include trees of the
        // one before.
        trees_in_mem = 0;
        ram_unlock(&opttag);
        if (ram_tag_holds_lock(&schtag)) ram_unlock(&schtag);
        pack_data_and_trees();
        // Set on every pass because the end of the loop puts the old value back. While it is 1 and
        // allow_all_commands is off, prepare_trees_for_search only checks the active taxa.
        jaking = 1;
        run_resample_commands(text.c_str());
        // An interrupted replicate is neither compared nor counted, so the averages cover finished
        // ones only. The weights, jaking and seed below are still put back before the loop is
        // left.
        if (!userstop) {
            replicate_consensus(consensus, marks);
            sibyl_compare_groups(consensus, kept, nkept, kept_groups, marks, rq.reference);
            ram_unlock(&opttag);
            ram_unlock(&schtag);
            ++sibyl_compared;
        }
        put_back_run_weights(run);
        jaking = run.jaking;
        ranseed = run.ranseed;
        if (userstop) break;
    }

    trees_in_mem = 0;
    clear_progress_line();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    silent = run.silent;
    if (domacros && run.macro_pos && userstop != 1) set_macro_read_pointer(run.macro_pos);
    // The replicates' commands may have changed maxtrees, so the copying stops at the present
    // capacity: with 100 copies and room for 80, the first 80 return.
    for (int k = 0; k < nkept && k < maxtrees; ++k)
        std::memcpy(mem_tree[k], kept[k], sizeof(int32_t) * static_cast<size_t>(z));
    trees_in_mem = std::min(nkept, maxtrees);
    end_resampling_run(run);
    if (sibyl_compared > 0) print_sibyl_indices(rq.reference);
    if (sibyl_compared > 0 && use_constraints) {
        print_strings("Note: resampling was done under currently defined constraints.");
        print_newline();
    }
    if (timeit) print_formatted("%.2f secs. to complete resampling\n", seconds_since(started));
}

}  // namespace

// Request 0 runs the command. Requests 1 to 10 return the average at position request - 1 of the
// sums from the last run, and other numbers give 0.
double resample_sibyl(int request) {
    if (request) {
        if (request < 1 || request > SIBYL_VALUES) return 0;
        // Without compared replicates the divisor becomes 1, so the result is 0 rather than a
        // division by zero.
        int n = sibyl_compared ? sibyl_compared : 1;
        return static_cast<double>(sibyl_sums[request - 1]) / (n * 10000.0);
    }
    if (actlandnc) error_exit("Sorry, cannot run \"sibyl\" option with landmark characters");
    // Cleared before the options are read: after an error there, requests give 0 instead of the
    // averages of an earlier run.
    sibyl_compared = 0;
    for (long long& s : sibyl_sums) s = 0;
    if (jaking == 1 && !allow_of_enclosing_run) check_not_resampling();
    sibyl_request rq;
    read_sibyl_options(rq);
    run_sibyl(rq);
    return 0;
}

}  // namespace zem
