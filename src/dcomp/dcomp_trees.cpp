// The trees of a comparison of two data sets: each file's trees scored on both files'
// characters (completed first with "+"), the lengths checked, each file's strict consensus and
// the characters changing on its groups in every tree of the file, and the start of the
// critical-cell searches, whose results are counted here for the statistics.
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/strict.h"
#include "data/ccode.h"
#include "data/data.h"
#include "data/minmax.h"
#include "dcomp/dcomp_run.h"
#include "dcomp/dcomp_trees.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "landmarks/landmarks.h"
#include "trees/prune.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

std::vector<double> complens;
int apocells, critical_cells, taxuniquecells;
std::vector<uint32_t> aapobitlis, bapobitlis, acellstat, bcellstat, taxuniquetoa, taxuniquetob;
std::vector<int32_t> consfora, consforb, nodincons;
double atreesa = -1, atreesb = -1, btreesa = -1, btreesb = -1;
int warn_discrepancies;
long long numchkdcells;
int numcombs, bignumcombs, maxnumelems;
int return_tovodu;
std::vector<int8_t> user_taxelim_list;
std::vector<int8_t> unshataxlis;

namespace {

constexpr int32_t ENTRY_MASK = 0x7fffffff;
std::vector<int32_t> treetoprocess;

bool first_tree(int t) { return t < firsttrees; }

// Landmark configurations are optimized only on a tree that holds every active taxon: while a
// tree of one file (or one pruned to the taxa of all trees) is optimized, the taxa it lacks
// are inactive. Plain data are optimized as they stand.
struct tree_taxa_active {
    std::vector<uint8_t> was;
    explicit tree_taxa_active(const int32_t* tree) {
        if (!actlandnc) return;
        was.assign(taxact, taxact + nt);
        for (int t = 0; t < nt; ++t) taxact[t] = taxact[t] && tree[t] != 0;
    }
    ~tree_taxa_active() {
        if (!was.empty()) std::copy(was.begin(), was.end(), taxact);
    }
};


bool has_bit(const std::vector<uint32_t>& v, size_t row, int words, int bit) {
    return (v[row * static_cast<size_t>(words) + static_cast<size_t>(bit / 32)] >> (bit % 32)) & 1u;
}

// The taxa of the name file: words of the file, each the exact name of a taxon.
void read_name_file() {
    user_taxelim_list.assign(static_cast<size_t>(nt), 0);
    const char* name = dcomp_namefile.c_str();
    std::FILE* f = std::fopen(name, "r");
    if (!f) error_exit("Cannot open file", name);
    std::string word;
    int flagged = 0;
    for (;;) {
        int c = std::fgetc(f);
        while (c != EOF && std::isspace(c)) c = std::fgetc(f);
        word.clear();
        while (c != EOF && !std::isspace(c)) {
            // A word that would not fit the command-word buffer is refused.
            if (word.size() + 1 >= CMDNAME_SIZE) {
                std::fclose(f);
                error_exit("Sorry, unrecognized taxon name in", name, ":", word.substr(0, 64).c_str());
            }
            word += static_cast<char>(c);
            c = std::fgetc(f);
        }
        // A last word not followed by white space is not used.
        if (c == EOF) break;
        int t = 0;
        while (t < nt && word != taxname[t]) ++t;
        if (t == nt) {
            std::fclose(f);
            error_exit("Sorry, unrecognized taxon name in", name, ":", word.c_str());
        }
        if (!user_taxelim_list[static_cast<size_t>(t)]) ++flagged;
        user_taxelim_list[static_cast<size_t>(t)] = 1;
    }
    std::fclose(f);
    print_formatted("\nRead from %s %i taxa to eliminate from consensus/comparisons\n", name,
                    flagged);
}

// Completes tree t into treetoprocess with the characters of the other file.
void dcomp_complete_trees(int t, int keep, const std::vector<uint8_t>& active) {
    dcomp_select_characters(keep, active);
    const int n = trees_in_mem;
    if (n >= maxtrees) dcomp_run_silently(("hold " + std::to_string(n + 10) + ";").c_str());
    // The completed copy is never counted, even when "hybrid" fails.
    struct count_scope {
        int n;
        ~count_scope() { trees_in_mem = n; }
    } count{n};
    std::vector<int32_t> copy = dcomp_tree_copy(t);
    append_tree(copy.data());
    dovodu = static_cast<unsigned char>(return_tovodu);
    char text[96];
    std::snprintf(text, sizeof text, "forc/&%i;const=;hyb*%i;", n, n);
    trees_in_mem = n + 1;
    dcomp_run_silently(text);
    dovodu = 0;
    // "hybrid" completes the tree in its slot, the last of the buffer.
    trees_in_mem = n;
    treetoprocess = dcomp_tree_copy(n);
    if (keep_added_taxa) std::copy(treetoprocess.begin(), treetoprocess.begin() + nodz, mem_tree[t]);
}

// Scores tree t on the combined matrix; updates complens and the four lengths.
void dcomp_score_tree(int t, const std::vector<int8_t>& removed) {
    struct vodu_scope {
        unsigned char was = dovodu;
        ~vodu_scope() { dovodu = was; }
    } vodu;
    dovodu = 0;
    treetoprocess = dcomp_tree_copy(t);
    bool complete = true;
    for (int i = 0; i < nt; ++i)
        if (treetoprocess[static_cast<size_t>(i)] == 0) complete = false;
    const bool first = first_tree(t);
    if (complete_the_trees) {
        struct active_scope {
            std::vector<uint8_t> active = dcomp_active_flags();
            ~active_scope() { dcomp_restore_active(active); }
        } chars;
        dcomp_complete_trees(t, first ? 2 : 1, chars.active);
        complete = true;
        for (int i = 0; i < nt; ++i)
            if (treetoprocess[static_cast<size_t>(i)] == 0) complete = false;
    } else {
        prune_tree_to_taxa(treetoprocess.data(), removed.data());
    }
    prepare_optimization();
    tree_taxa_active taxa(treetoprocess.data());
    downpass_all_chars(treetoprocess.data());
    double l1 = 0, l2 = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active || !cc.weight) continue;
        double s = dcomp_char_steps(c);
        (dcomp_of_first(c) ? l1 : l2) += cc.weight * s;
        double* e = &complens[4 * static_cast<size_t>(c)];
        const int k = first ? 0 : 1;
        e[k] = std::min(e[k], s);
        e[k + 2] = std::max(e[k + 2], s);
    }
    auto differs = [](double a, double b) { return std::fabs(a - b) > 1e-6; };
    // Each file's first tree gives its file's values (the first of its own kind).
    if (first) {
        if (atreesa < 0) {
            atreesa = l1;
            if (complete) atreesb = l2;
        } else {
            if (differs(l1, atreesa)) warn_discrepancies = 1;
            atreesa = std::min(atreesa, l1);
            if (complete) atreesb = atreesb < 0 ? l2 : std::min(atreesb, l2);
        }
    } else {
        if (btreesb < 0) {
            btreesb = l2;
            if (complete) btreesa = l1;
        } else {
            if (differs(l2, btreesb)) warn_discrepancies = 1;
            btreesb = std::min(btreesb, l2);
            if (complete) btreesa = btreesa < 0 ? l1 : std::min(btreesa, l1);
        }
    }
    dcomp_run_silently("const-;");
}

// The strict consensus of trees first .. end - 1 without the name file's taxa, pruned of the
// taxa absent from some of them.
std::vector<int32_t> file_consensus(int first, int end) {
    std::vector<int32_t> out(static_cast<size_t>(nodz) + 1, 0);
    std::vector<int8_t> flags(static_cast<size_t>(nt) + 1, 0);
    if (!user_taxelim_list.empty()) std::copy(user_taxelim_list.begin(), user_taxelim_list.end(), flags.begin());
    std::vector<std::vector<int32_t>> copies;
    std::vector<int32_t*> rows;
    for (int t = first; t < end; ++t) copies.push_back(dcomp_tree_copy(t));
    for (auto& v : copies) rows.push_back(v.data());
    strict_consensus(rows.data(), out.data(), end - first, nullptr, flags.data(), 0);
    int kept = 0;
    for (int i = 0; i < nt; ++i)
        if (out[static_cast<size_t>(i)] && unshataxlis[static_cast<size_t>(i)] <= 0) ++kept;
    if (kept >= 2) prune_tree_to_taxa(out.data(), unshataxlis.data());
    return out;
}

// The characters changing on each consensus group's branch in every tree of the file.
void synapomorphy_lists(int first, int end, const std::vector<int32_t>& cons,
                        std::vector<uint32_t>& lists) {
    for (int t = first; t < end; ++t) {
        std::vector<int32_t> tree = dcomp_tree_copy(t);
        dcomp_match_to_consensus(cons.data(), tree.data());
        tree_taxa_active taxa(tree.data());
        optimize_tree(tree.data());
        const int nodes = tree[static_cast<size_t>(nt)];
        for (int n = nt + 1; n < nodes; ++n) {
            int g = nodincons[static_cast<size_t>(n)];
            if (g < nt) continue;
            uint32_t* row = &lists[static_cast<size_t>(g - nt) * static_cast<size_t>(apocells)];
            for (int c = 0; c < nc; ++c)
                if (((row[c / 32] >> (c % 32)) & 1u) && !char_changes_on_branch(c, n, tree[static_cast<size_t>(n)]))
                    row[c / 32] &= ~(1u << (c % 32));
        }
    }
}

// Critical cells of one file's trees by the synapomorphy method.
void synapomorphy_critical(int first, int end, const std::vector<int32_t>& cons,
                           const std::vector<uint32_t>& lists, std::vector<uint32_t>& cellstat,
                           bool second) {
    for (int t = first; t < end; ++t) {
        std::vector<int32_t> tree = dcomp_tree_copy(t);
        dcomp_match_to_consensus(cons.data(), tree.data());
        const int nodes = tree[static_cast<size_t>(nt)];
        for (int n = nt + 1; n < nodes; ++n) {
            int g = nodincons[static_cast<size_t>(n)];
            if (g < nt) continue;
            const uint32_t* row = &lists[static_cast<size_t>(g - nt) * static_cast<size_t>(apocells)];
            for (int c = 0; c < nc; ++c) {
                if (charcodes[c].type == 16 || !((row[c / 32] >> (c % 32)) & 1u)) continue;
                int c2 = dcomp_corr.chartochar[static_cast<size_t>(c)];
                if (c2 < 0 || (second ? c2 >= c : c2 <= c)) continue;
                if ((row[c2 / 32] >> (c2 % 32)) & 1u) continue;
                dcomp_critical_cells(c, c2, tree.data(), n, cellstat);
            }
        }
    }
}

int count_rows_with(const std::vector<uint32_t>& v, int bit, const std::vector<uint32_t>* unless) {
    int n = 0;
    for (int t = 0; t < nt; ++t)
        if (has_bit(v, static_cast<size_t>(t), critical_cells, bit) &&
            !(unless && has_bit(*unless, static_cast<size_t>(t), critical_cells, bit)))
            ++n;
    return n;
}

}  // namespace

// The steps of character c left by its last down pass, without its weight.
double dcomp_char_steps(int c) {
    const char_code_rec& cc = charcodes[c];
    if (cc.type == 16) return cc.score;
    if (cc.continuous) return cc.real_steps;
    return cc.scored_steps;
}

// Per taxon 1 when absent from some tree of first .. end - 1.
void dcomp_mark_absent(int first, int end) {
    for (int t = first; t < end; ++t)
        for (int i = 0; i < nt; ++i)
            if ((mem_tree[t][i] & ENTRY_MASK) == 0) unshataxlis[static_cast<size_t>(i)] = 1;
}

std::vector<uint8_t> dcomp_active_flags() {
    std::vector<uint8_t> v(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) v[static_cast<size_t>(c)] = charcodes[c].active;
    return v;
}

void dcomp_restore_active(const std::vector<uint8_t>& active) {
    for (int c = 0; c < nc; ++c) set_char_active(c, active[static_cast<size_t>(c)]);
    character_settings_changed();
}

void dcomp_select_characters(int keep, const std::vector<uint8_t>& active) {
    for (int c = 0; c < nc; ++c) {
        bool off = keep == 2 ? dcomp_of_first(c) : !dcomp_of_first(c);
        set_char_active(c, off ? 0 : active[static_cast<size_t>(c)]);
    }
    character_settings_changed();
}

std::vector<int32_t> dcomp_tree_copy(int n) {
    std::vector<int32_t> v(static_cast<size_t>(nodz) + 1, 0);
    for (int i = 0; i < nodz; ++i) v[static_cast<size_t>(i)] = mem_tree[n][i] & ENTRY_MASK;
    return v;
}

void dcomp_match_to_consensus(const int32_t* cons, const int32_t* tree) {
    nodincons.assign(static_cast<size_t>(nodz) + 1, -1);
    std::vector<int8_t> excl(static_cast<size_t>(nt) + 1, 0);
    if (!user_taxelim_list.empty()) std::copy(user_taxelim_list.begin(), user_taxelim_list.end(), excl.begin());
    show_group_matches(cons, tree, nodincons.data(), excl.data(), 0);
}

void dcomp_run_silently(const char* text) {
    tmpsilent = 1;
    dcomp_run_text(text);
    tmpsilent = 0;
}

bool dcomp_cell_critical(int t, int m, bool second) {
    const std::vector<uint32_t>& v = second ? bcellstat : acellstat;
    if (v.empty() || m < 0 || m >= critical_cells * 32 || t < 0 || t >= nt) return false;
    return has_bit(v, static_cast<size_t>(t), critical_cells, m);
}

int char_changes_on_branch(int c, int node, int other) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active || !cc.weight) return 0;
    if (cc.type == 16 && goestoland) {
        int conf = goestoland[c];
        for (int p = 0; conf >= 0 && p < gnumrecs[conf]; ++p)
            if (lm_point_changes(node, other, conf, p)) return 1;
    }
    uint32_t a = cell_at(node, c), b = cell_at(other, c);
    if (cc.continuous) return (a & 0xffff) > (b >> 16) || (b & 0xffff) > (a >> 16);
    return (a & b) == 0;
}

void dcomp_reset_tree_side() {
    numcombs = bignumcombs = maxnumelems = 0;
    numchkdcells = 0;
    complens.clear();
    acellstat.clear();
    bcellstat.clear();
    // A run that stops before its consensus trees must not leave the last run's tables
    // (sized for its taxa and nodes) to the Bremer step.
    consfora.clear();
    consforb.clear();
    nodincons.clear();
    dcomp_clear_bremer_tables();
    atreesa = atreesb = btreesa = btreesb = -1;
}

void dcomp_tree_comparisons() {
    const auto& k = dcomp_corr;
    dcomp_reset_tree_side();
    if (typeofdiff.size() < static_cast<size_t>(nc) + 1) typeofdiff.resize(static_cast<size_t>(nc) + 1, 0);
    // 2-3. Only the unique taxa when a file has no trees of its own.
    dcomp_mark_unique_taxa();
    if (trees_in_mem == 0 || trees_are_fake) return;
    if (firsttrees <= 0 || trees_in_mem <= firsttrees || !show_critical) return;
    // 4. The preparations and scorings report no progress of their own (the searches of cells do).
    struct quiet_scope {
        unsigned char was = report_status;
        ~quiet_scope() { report_status = was; }
    } quiet;
    report_status = 0;
    return_tovodu = dovodu;
    // Implied weighting comes back however the comparisons end (a rejected name file, a
    // warning answered "n", a failing nested command).
    struct vodu_scope {
        unsigned char was = dovodu;
        ~vodu_scope() { dovodu = was; }
    } vodu;
    dovodu = 0;
    prepare_optimization();
    apocells = (nc + 31) / 32;
    int last_first = -1;
    for (int c = 0; c < nc; ++c)
        if (dcomp_of_first(c)) last_first = c;
    critical_cells = (last_first + 1 + 31) / 32;
    // 5. Memory: the need of the tables against the free arena.
    const long long kk = (show_critical & 8) ? 4 : 2;
    const long long need = 48LL * nt + 32LL * nc +
                           4LL * (3LL * nodz + 2LL * trees_in_mem + 2LL * nt * apocells +
                                  kk * nt * critical_cells);
    if (static_cast<long long>(ram_free_bytes()) < need) {
        silent = 0;
        tmpsilent = 0;
        print_strings("Not enough RAM available to compare character fits on trees\n");
        dcomp_mark_unique_taxa();
        show_critical = 0;
        return;
    }
    // 6.
    ram_unlock(&opttag);
    if (user_wants_brems && firsttrees + trees_in_mem + 2 >= maxtrees)
        dcomp_run_silently(("hold " + std::to_string(firsttrees + trees_in_mem + 2) + ";\n").c_str());
    // 7.
    user_taxelim_list.clear();
    if (!dcomp_namefile.empty()) read_name_file();
    // 8-10.
    const size_t rows = static_cast<size_t>(nt);
    complens.assign(4 * static_cast<size_t>(nc), 0.0);
    aapobitlis.assign(rows * static_cast<size_t>(apocells), ~0u);
    bapobitlis.assign(rows * static_cast<size_t>(apocells), ~0u);
    acellstat.assign(rows * static_cast<size_t>(critical_cells), 0);
    bcellstat.assign(rows * static_cast<size_t>(critical_cells), 0);
    dcomp_prepare_critical_tables();
    dcomp_mark_unique_taxa();
    treetoprocess.assign(static_cast<size_t>(nodz) + 1, 0);
    for (int c = 0; c < nc; ++c) {
        double* e = &complens[4 * static_cast<size_t>(c)];
        if (charcodes[c].active) {
            e[0] = e[1] = 1e11;
        } else {
            for (size_t r = 0; r < rows; ++r) {
                aapobitlis[r * static_cast<size_t>(apocells) + static_cast<size_t>(c / 32)] &= ~(1u << (c % 32));
                bapobitlis[r * static_cast<size_t>(apocells) + static_cast<size_t>(c / 32)] &= ~(1u << (c % 32));
            }
        }
    }
    prepare_optimization();
    // 11.
    unshataxlis.assign(static_cast<size_t>(nt) + 1, 0);
    dcomp_mark_absent(0, trees_in_mem);
    if (user_wants_brems) dcomp_prepare_bremer_tables();
    // 12. Lengths.
    warn_discrepancies = 0;
    atreesa = atreesb = btreesa = btreesb = -1;
    for (int t = 0; t < trees_in_mem; ++t) dcomp_score_tree(t, unshataxlis);
    {
        tmpsilent = 0;
        if ((atreesa > btreesa && btreesa > 0) || (btreesb > atreesb && atreesb > 0))
            warn_user("Under given weights, the trees provided for one of the matrices are\nlonger "
                      "than the trees for the other.  This may be because of some\nerrors in tree "
                      "searches, or because you searched trees with a\ncriterion different from "
                      "equal weights parsimony (e.g. implied weights).\nSynapomorphies and "
                      "comparisons of individual character scores are\nstill valid, if you didn't "
                      "use auto-weighted optimization.\n ");
        else if (warn_discrepancies)
            warn_user("Under given weights, the trees provided for the matrices have\ndifferent "
                      "lengths for its own matrix.  This may be because of some\nerrors in tree "
                      "searches, or because you searched trees with a\ncriterion different from "
                      "equal weights parsimony (e.g. implied\nweights). Synapomorphies and "
                      "comparisons of individual character\nscores are still valid, if you didn't "
                      "use auto-weighted optimization.\n ");
    }
    // 13. Consensus trees.
    const int collapse_was = collapse_consensuses;
    collapse_consensuses = 0;
    std::fill(unshataxlis.begin(), unshataxlis.end(), 0);
    dcomp_mark_absent(0, firsttrees);
    consfora = file_consensus(0, firsttrees);
    dcomp_mark_absent(firsttrees, trees_in_mem);
    if (user_wants_brems) {
        addtaxlis.assign(2 * static_cast<size_t>(nt), -1);
        size_t w = 0;
        std::vector<int8_t> absent_b(static_cast<size_t>(nt), 0);
        for (int t = firsttrees; t < trees_in_mem; ++t)
            for (int i = 0; i < nt; ++i)
                if ((mem_tree[t][i] & ENTRY_MASK) == 0) absent_b[static_cast<size_t>(i)] = 1;
        for (int i = 0; i < nt; ++i)
            if (absent_b[static_cast<size_t>(i)]) addtaxlis[w++] = i;
    }
    consforb = file_consensus(firsttrees, trees_in_mem);
    collapse_consensuses = collapse_was;
    std::fill(unshataxlis.begin(), unshataxlis.end(), 0);
    dcomp_mark_absent(0, trees_in_mem);
    prepare_optimization();
    // 14-17. Synapomorphy lists and the critical cells they show.
    synapomorphy_lists(0, firsttrees, consfora, aapobitlis);
    if (show_critical & 1) synapomorphy_critical(0, firsttrees, consfora, aapobitlis, acellstat, false);
    synapomorphy_lists(firsttrees, trees_in_mem, consforb, bapobitlis);
    if (show_critical & 1)
        synapomorphy_critical(firsttrees, trees_in_mem, consforb, bapobitlis, bcellstat, true);
    // 18.
    if (show_critical & 2) dcomp_length_critical_search();
    // 19. Counting.
    for (int c = 0; c < nc; ++c) {
        int c2 = k.chartochar[static_cast<size_t>(c)];
        if (c2 < 0) continue;
        if (dcomp_of_first(c)) {
            if (typeofdiff[static_cast<size_t>(c)] & 32) ++comp_critical_settings;
            comp_critical_cells += count_rows_with(acellstat, c, nullptr);
        } else {
            comp_critical_cells += count_rows_with(bcellstat, c2, &acellstat);
        }
    }
    // 20.
}

}  // namespace zem
