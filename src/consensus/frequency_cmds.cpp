// The commands "majority" and "freqdifs" and their list workers: the option grammar, the tree
// and taxon lists, titles, node labels, tables and storing. The counting is in majority.cpp
// and conflicts.cpp; stored trees are never changed, results enter the buffer as new trees.
#include "consensus/frequency_cmds.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/majority.h"
#include "consensus/resampling_summaries.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include <cstdio>

namespace zem {

void (*prepare_value_array_fn)(int n, const char* label) = nullptr;

namespace {

enum class freq_kind { majority, freqdif };

const char* freq_group_name(freq_kind kind) {
    return kind == freq_kind::majority ? "Majority_rule_consensus" : "Freq_diff_consensus";
}

// What the shared steps leave for the presentation: the result tree, the value of each of its
// nodes in trees, the trees listed, the reference tree (-1 none) and the storing asked for.
struct freq_result {
    int32_t* out;
    int32_t* values;
    int listed;
    int reference;
    int keep;  // 0, '*' or '&'
    int8_t* excluded;
};

// The reference tree is forgotten when the command ends, however it ends.
struct freq_reference_scope {
    ~freq_reference_scope() { freq_reftree = -1; }
};

// The steps both commands and both list workers share: options, lists, the counting.
freq_result freq_count(freq_kind kind) {
    int* cut = kind == freq_kind::majority ? &majorcut : &freqdifcut;
    freq_result res{};
    res.reference = read_tree_or_cut_option(cut);
    require_trees();
    ram_unlock(&schtag);
    bool collapsing = collapse_consensuses && get_collapse_rule() != 0;
    if (use_low_budget_only && !collapsing && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
    res.keep = read_keep_mark();
    note_temp_collapse();
    res.out = kept_consensus_slot(res.keep);
    int n = trees_in_mem;
    int8_t* sel = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n));
    res.excluded = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    read_consensus_lists(sel, res.excluded, true);
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    if (res.keep && res.reference >= 0) error_exit("Invalid option for", current_command);
    swapcollapse_exlist = reinterpret_cast<uint8_t*>(res.excluded);
    freq_reftree = res.reference;
    freq_cut = *cut;
    res.values = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    if (kind == freq_kind::majority)
        majority_consensus(mem_tree, res.out, n, sel, res.excluded, res.values);
    else
        freqdif_list_core(mem_tree, res.out, n, sel, res.excluded, res.values);
    clear_progress_line();
    res.listed = count_bytes_equal_one(sel, n);
    return res;
}

void freq_command(freq_kind kind) {
    freq_reference_scope forget;
    freq_result res = freq_count(kind);
    bool majority = kind == freq_kind::majority;
    int N = res.listed, last = res.out[nt];
    if (res.reference < 0) {
        std::snprintf(treetitle, sizeof treetitle,
                      majority ? "Majority rule tree (from %i trees, cut %i)"
                               : "Frequency differences (from %i trees, cut %i)",
                      N, majority ? majorcut : freqdifcut);
        if (res.keep) print_message(treetitle, "calculated as tree", int_to_str(trees_in_mem));
    } else {
        std::snprintf(treetitle, sizeof treetitle,
                      majority ? "Frequency of groups from tree %i, in %i trees"
                               : "Frequency differences of groups from tree %i, in %i trees",
                      res.reference, N);
        if (usetables) print_message(treetitle);
    }
    mean_group_frequency(res.values, res.excluded, last, N);
    if (res.keep) {
        add_tree_slot(freq_group_name(kind), 1);
        if (res.keep == '*') return;
    }
    if (res.reference >= 0 && usetables) {
        for (int v = nt + 1; v < last; ++v) {
            int32_t p = res.values[v] * 100 / N;
            res.values[v] = !majority && p < 0 ? TABLE_X : p;
        }
        std::snprintf(tabletitle, sizeof tabletitle,
                      majority ? "Frequency values (node numbers refer to tree %i)"
                               : "Values (node numbers refer to tree %i)",
                      res.reference);
        printable(nt + 1, last, res.values);
        return;
    }
    clear_node_labels();
    size_t room = static_cast<size_t>(2 * Namesize);
    for (int v = nt + 1; v < last; ++v) {
        int p = res.values[v] * 100 / N;
        if (p < 0)
            std::snprintf(nodmsg[v], room, "[%i]", -p);
        else
            std::snprintf(nodmsg[v], room, "%i", p);
    }
    draw_tree(res.out, nt);
}

int freq_list(freq_kind kind, int32_t** values, int list_start) {
    freq_reference_scope forget;
    freq_result res = freq_count(kind);
    int N = res.listed, last = res.out[nt];
    if (list_start >= 0 && prepare_value_array_fn) prepare_value_array_fn(last, "Frequency list");
    mean_group_frequency(res.values, res.excluded, last, N);
    int32_t* list = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    *values = list;
    list[nt] = 100;
    for (int v = nt + 1; v < last; ++v) list[v] = res.values[v] * 100 / N;
    if (res.keep) add_tree_slot(freq_group_name(kind), 0);
    return last;
}

}  // namespace

// majority [ [J] | (J) | =N ] [*|&] [trees] [/ taxa] ;
void cmd_majority() { freq_command(freq_kind::majority); }

// freqdifs [ [J] | (J) | =N ] [*|&] [trees] [/ taxa] ;
void cmd_freqdifs() { freq_command(freq_kind::freqdif); }

int freqlist_run(int32_t** values, int list_start) {
    return freq_list(freq_kind::majority, values, list_start);
}

int freqdlist_run(int32_t** values, int list_start) {
    return freq_list(freq_kind::freqdif, values, list_start);
}

}  // namespace zem
