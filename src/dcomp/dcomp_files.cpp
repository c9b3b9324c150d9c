// The files of a comparison of two data sets: the preliminary merged file, in which the two
// matrices stand side by side as blocks of one data statement, and the final combined file
// with the active characters, their settings and names, the trees of both files and the
// groups of the items unique to each; and the definition of those "Unique_to_" groups.
#include "data/ccode.h"
#include "data/cnames.h"
#include "data/data.h"
#include "data/matrix_writer.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "data/costs.h"
#include "dcomp/dcomp_run.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/names.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

void put(const std::string& text) { print_strings(text.c_str()); }

std::string num(int n) { return std::to_string(n); }

// Left-justified and followed by one blank, so that numbers never run together: padded(7, 4) gives
// "7", three blanks of filling and the closing blank. A number wider than the width is written
// whole.
std::string padded(int n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-*i ", width, n);
    return buf;
}

// The output file as the log channel while a file is written; given back on every way out.
// The file takes its name when it is complete: an error on the way leaves the old file.
struct file_as_log {
    file_writer file;
    std::FILE* out = nullptr;
    // Initialised before the constructor body runs, so it holds the limit as it was before the
    // body sets it to 0.
    int32_t namesize_was = max_namesize_on_output;
    explicit file_as_log(const char* refusal) {
        // Text still pending belongs to the old log, so it is flushed before logfile points to the
        // output file. The switch comes after the opening has succeeded; a refused file leaves the
        // channel as it was.
        flush_log();
        if (!file.open(dcomp_outname.c_str())) error_exit(refusal, dcomp_outname.c_str());
        out = file.fp();
        trulogfile = logfile;
        logfile = out;
        tmpsilent = 2;
        max_namesize_on_output = 0;
    }
    // Ends a successful write. The flush must come while logfile is still the output file, or the
    // last text would land in the real log; the commit comes last, when the channel has been given
    // back.
    void close() {
        if (!out) return;
        tmpsilent = 0;
        flush_log();
        // Cleared before the commit so that the destructor finds nothing to do. A second restoring
        // would set logfile from trulogfile, which is null by then.
        out = nullptr;
        logfile = trulogfile;
        trulogfile = nullptr;
        max_namesize_on_output = namesize_was;
        if (!file.commit()) file_write_error(dcomp_outname.c_str());
    }
    // Does its work when close() was not reached, as when an error unwinds the stack: the partial
    // file is discarded and the log channel restored without a flush.
    ~file_as_log() {
        if (!out) return;
        tmpsilent = 0;
        file.discard();
        logfile = trulogfile;
        trulogfile = nullptr;
        max_namesize_on_output = namesize_was;
    }
};

// Reads data file `which` again and goes back to writing into the output file.
unsigned reread(int which, unsigned run, const char* label) {
    // Replaces the data set in memory, so nc, nt, charcodes and taxname describe file `which` from
    // here on. Callers must take what they need of the other file from dcomp_corr.
    unsigned seen = dcomp_read_file(which, run, label);
    // The preliminary ccode statement knows "+" and "-" alone, so a character with a cost matrix
    // is written there as non-additive.
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].sankoff) charcodes[c].sankoff = charcodes[c].additive = 0;
    dcomp_fix_taxon_symbols(which);
    tmpsilent = 2;
    return seen;
}

// The combined number of a taxon slot.
int combined_taxon(int slot) {
    // Taxa of the first file keep their numbers. A paired one of the second takes its partner's;
    // an unpaired one is numbered after the first file's, by its rank among the unpaired. With
    // firstax 5 and partners 2, -1, -1 for slots 5, 6, 7, the results are 2, 5 and 6.
    const auto& k = dcomp_corr;
    if (slot < k.firstax) return slot;
    int p = k.taxcorresp[static_cast<size_t>(slot)];
    if (p >= 0) return p;
    int rank = 0;
    for (int s = k.firstax; s < slot; ++s) rank += k.taxcorresp[static_cast<size_t>(s)] < 0;
    return k.firstax + rank;
}

// Whether a taxon of the first file bears the name (letter case aside).
bool named_in_first(const std::string& name) {
    const auto& k = dcomp_corr;
    auto lower = [](std::string x) {
        for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return x;
    };
    const std::string wanted = lower(name);
    for (int i = 0; i < k.firstax; ++i)
        if (lower(k.slotnames[static_cast<size_t>(i)]) == wanted) return true;
    return false;
}

// The taxon names of the file just read, as they must stand in the preliminary file.
void name_taxa_for_merge(int which) {
    // Changes taxname in memory, so it must run after reread() and before the blocks are written.
    // A paired taxon of the second file takes the first file's spelling, which gives both blocks
    // the same name for it.
    const auto& k = dcomp_corr;
    for (int t = 0; t < nt; ++t) {
        int slot = which == 1 ? t : k.firstax + t;
        int p = k.taxcorresp[static_cast<size_t>(slot)];
        std::string name = taxname[t];
        // -2 marks a taxon kept apart although its name may occur in both files; the suffix makes
        // the two names differ.
        if (p == -2)
            name += which == 1 ? "_A" : "_B";
        else if (which == 2 && p >= 0)
            name = k.slotnames[static_cast<size_t>(p)];
        else if (which == 2 && named_in_first(name))
            // A taxon of the second file displaced by a forced match: the first file's taxon
            // of its name stands for another, so it is told apart as forced-different ones are.
            name += "_B";
        std::snprintf(taxname[t], static_cast<size_t>(Namesize), "%s", name.c_str());
    }
}

// The numbers written for the taxa of a tree: 0 as they stand (the combined data), 1 those of
// the first file, 2 those of the second, both turned into the combined numbering.
int tree_taxon_base = 0;

// Walks the lef and sis links, which anc_to_lefsis() must have set for this tree. Nodes below nt
// are taxa; the others open a parenthesis and recurse. A root holding taxon 0 and a node with 1
// and 2 comes out as "(0 (1 2 ))".
void write_subtree(int node) {
    if (node < nt) {
        int slot = tree_taxon_base == 2 ? dcomp_corr.firstax + node : node;
        put(num(tree_taxon_base ? combined_taxon(slot) : node) + " ");
        return;
    }
    put("(");
    for (int d = lef[node]; d >= 0; d = sis[d]) write_subtree(d);
    put(")");
}

// The bush of the file just read: rooted on its first taxon, all the others on one node.
void write_bush(int which) {
    // With four taxa of the first file the result is "(0 (1 2 3 ))". With two the inner
    // parentheses are left out, as they would enclose a single taxon.
    auto taxon = [&](int t) {
        int slot = which == 2 ? dcomp_corr.firstax + t : t;
        return num(combined_taxon(slot)) + " ";
    };
    put("(" + taxon(0));
    if (nt > 2) put("(");
    for (int t = 1; t < nt; ++t) put(taxon(t));
    if (nt > 2) put(")");
    put(")");
}

// Must run for file 1 before file 2: firsttrees, set in the first call, later separates the trees
// of the two files in memory.
void write_trees_of(int which) {
    unsigned seen = reread(which, DCOMP_RUN_TREES, "Saving trees...");
    const char* name = which == 1 ? dcomp_name1.c_str() : dcomp_name2.c_str();
    if (!(seen & DCOMP_SEEN_TREES) || trees_in_mem == 0) {
        // Bit 1 stands for the first file and bit 2 for the second, so write_combined_dataset()
        // can tell which bush to drop again.
        trees_are_fake |= which;
        put(std::string("\ntread\n'tree(s) from ") + name + "'\n");
        write_bush(which);
        put("\n;\n");
        // The bush counts as one tree of the first file.
        if (which == 1) firsttrees = 1;
        return;
    }
    if (complete_the_trees)
        for (int n = 0; n < trees_in_mem; ++n) {
            const int32_t* tree = get_tree(n);
            // The ancestor of taxon 0 must be the root, node nt.
            if (tree[0] != nt)
                error_exit("Sorry, trees in files must be rooted on the first taxon");
            // An ancestor of 0 means that the taxon is not in the tree.
            for (int t = 0; t < nt; ++t)
                if (tree[t] == 0)
                    error_exit(dcomp_fmt("sorry, trees in files must be complete\ntree %i in file "
                                         "%s does not include %s (%i)\n",
                                         n, name, taxname[t], t));
        }
    put(std::string("\ntread\n'tree(s) from ") + name + "'\n");
    tree_taxon_base = which;
    for (int n = 0; n < trees_in_mem; ++n) {
        if (n) put(" * \n");
        anc_to_lefsis(get_tree(n));
        write_subtree(nt);
    }
    put("\n;\n");
    if (which == 1) firsttrees = trees_in_mem;
}

// Every character that makes group names unsafe becomes "_".
std::string safe_base(const std::string& base) {
    // Works on a copy; "a-b.c" becomes "a_b_c". Needed because the base goes between parentheses
    // in group statements, where such characters could be taken for syntax.
    std::string s = base;
    for (char& c : s)
        if (std::strchr("!&()*+-./;<=>@[]{|}", c)) c = '_';
    return s;
}

void name_group(char** names, int g, const std::string& text) {
    std::snprintf(names[g], static_cast<size_t>(Namesize), "%s", text.c_str());
}

}  // namespace

// Rereads the two files in turn for each section, since memory holds one data set at a time.
// Blocks follow the combined numbering: with 2 continuous of 10 characters in the first file and 1
// of 6 in the second, positions 0-1 and 2 are continuous, 3-10 are the first file's discrete
// characters and 11-15 the second's.
void dcomp_write_preliminary() {
    const auto& k = dcomp_corr;
    file_as_log file("Sorry, error creating file");
    put("nstates 32;\nxread\n'Data from ");
    put("\n   " + dcomp_name1);
    put(", " + dcomp_name2);
    put("\nmerged together'\n" + num(dcomp_char_total) + " " + num(dcomp_taxon_total) + "\n");
    // Continuous characters of both files first, then the discrete ones.
    std::vector<std::string> block_names;
    for (int part = 0; part < 2; ++part)
        for (int which = 1; which <= 2; ++which) {
            int ncont = which == 1 ? k.firstcont : k.seccont;
            int first = part == 0 ? 0 : ncont;
            // Taken from dcomp_corr and not from nc, because at this point memory may still hold
            // the other file.
            int end = part == 0 ? ncont : (which == 1 ? k.firstnc : k.secnc);
            // A file without characters still names its taxa, in a block of no characters.
            bool names_only = part == 1 && end == 0;
            // A file with continuous characters alone is skipped in the second part; its taxa were
            // named in the first.
            if (first >= end && !names_only) continue;
            reread(which, 0, "Saving data...");
            name_taxa_for_merge(which);
            const std::string& base = which == 1 ? dcomp_name1 : dcomp_name2;
            int nwritten = 0;
            int run = first;
            if (names_only) {
                write_block(1, 0, 0, '$', nullptr, 0, nt, nullptr, &nwritten);
                block_names.push_back(base);
            }
            // One block for each run of neighbours of equal type: types 1, 1, 16, 2 give three
            // blocks, the middle one written by the landmark writer.
            while (run < end) {
                int stop = run + 1;
                while (stop < end && charcodes[stop].type == charcodes[run].type) ++stop;
                int type = part == 0 ? 8 : charcodes[run].type;
                if (type == 16)
                    lm_write_block(run, stop, '$', nullptr, nullptr, nullptr);
                else
                    write_block(type, run, stop, '$', nullptr, 0, nt, nullptr, &nwritten);
                // Pushed in the order of writing, since the position in this list becomes the
                // block number in the cnames statement below.
                block_names.push_back(part == 0 ? "cont_" + base : base);
                run = stop;
            }
        }
    put(";\n");
    if (dcomp_carry_ccodes) {
        for (int part = 0; part < 2; ++part) {
            put("ccode\n");
            int count = 0;
            for (int which = 1; which <= 2; ++which) {
                reread(which, DCOMP_RUN_CCODE, "Saving ccodes...");
                int ncont = which == 1 ? k.firstcont : k.seccont;
                // Here nc is right as the end, because this file has just been read.
                int first = part == 0 ? 0 : ncont, end = part == 0 ? ncont : nc;
                for (int c = first; c < end; ++c) {
                    const char_code_rec& cc = charcodes[c];
                    int combined =
                        which == 1 ? dcomp_first_to_combined(c) : dcomp_second_to_combined(c);
                    // An additive active character of weight 1 with combined number 12 gives "+[/1
                    // 12" and filling blanks. The count runs on over both files, so lines break
                    // after five settings whatever file they come from.
                    put(std::string(cc.additive ? "+" : "-") + (cc.active ? "[" : "]") + "/" +
                        padded(static_cast<int>(cc.weight), 2) + padded(combined, 4));
                    if (++count % 5 == 0) put("\n");
                }
            }
            put(";\n");
        }
    }
    // Reset here because write_trees_of() adds its bits to trees_are_fake and does not clear old
    // ones.
    firsttrees = 0;
    trees_are_fake = 0;
    if (dcomp_files_have_trees) {
        write_trees_of(1);
        write_trees_of(2);
    } else {
        for (int which = 1; which <= 2; ++which) {
            reread(which, 0, "Saving trees...");
            put(std::string("\ntread\n'tree(s) for ") +
                (which == 1 ? dcomp_name1 : dcomp_name2) + "'\n");
            write_bush(which);
            put("\n;\n");
        }
        // Same state as if both calls of write_trees_of() had found no trees: one bush for each
        // file, both flagged.
        firsttrees = 1;
        trees_are_fake = 3;
    }
    put("cnames\n");
    // Block numbers in this statement start at 1, hence the added one.
    for (size_t b = 0; b < block_names.size(); ++b)
        put("[" + num(static_cast<int>(b) + 1) + " " + block_names[b] + " ;\n");
    for (int part = 0; part < 2; ++part)
        for (int which = 1; which <= 2; ++which) {
            reread(which, 0, "Saving char. names...");
            int ncont = which == 1 ? k.firstcont : k.seccont;
            int first = part == 0 ? 0 : ncont, end = part == 0 ? ncont : nc;
            for (int c = first; c < end; ++c)
                print_cnames_line(c, which == 1 ? dcomp_first_to_combined(c)
                                                : dcomp_second_to_combined(c));
        }
    put(";\n;\nproc/;\n");
    file.close();
    wipe_data_if_loaded();
}

// Expects the merged data and trees in memory, the first file's trees before the second's. Group 0
// (bit 1) takes what is unique to the first file, group 1 (bit 2) what is unique to the second.
void dcomp_unique_groups() {
    const auto& k = dcomp_corr;
    dcomp_mark_unique_taxa();
    if (!taxgroup || !chargroup) return;
    // Without trees from both sides the taxon groups are left as dcomp_mark_unique_taxa() made
    // them.
    if (firsttrees > 0 && trees_in_mem > firsttrees) {
        const int32_t* first = get_tree(0);
        const int32_t* last = get_tree(trees_in_mem - 1);
        for (int t = 0; t < nt; ++t) {
            taxgroup[t] &= ~3u;
            // Absent from the first file's tree means unique to the second file, and the reverse
            // for the last tree; hence the crossed bits.
            if (first[t] == 0) taxgroup[t] |= 2;
            if (last[t] == 0) taxgroup[t] |= 1;
        }
        name_group(taxgroupname, 0, "Unique_to_" + dcomp_base1);
        name_group(taxgroupname, 1, "Unique_to_" + dcomp_base2);
        taxgroupdef |= 3;
    }
    for (int c = 0; c < nc; ++c) {
        chargroup[c] &= ~3u;
        // A partner number of 0 or more means the character is matched in the other file, so it
        // belongs to neither group. Inactive characters lose old membership too.
        if (!charcodes[c].active || k.chartochar[static_cast<size_t>(c)] >= 0) continue;
        chargroup[c] |= dcomp_of_first(c) ? 1 : 2;
    }
    name_group(chargroupname, 0, "Unique_to_" + dcomp_base1);
    name_group(chargroupname, 1, "Unique_to_" + dcomp_base2);
    chargroupdef |= 3;
}

// Writes the active characters alone, renumbered from 0, then wipes memory and reads the new file
// back. Statements after the matrix must therefore use the new numbers from active_no, not the
// positions in memory.
void write_combined_dataset() {
    ram_unlock_search();
    std::string b1 = safe_base(dcomp_base1), b2 = safe_base(dcomp_base2);
    // What the final file keeps of memory: numbers among the active characters.
    std::vector<int> active_no(static_cast<size_t>(nc) + 1, -1);
    int nact = 0;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) active_no[static_cast<size_t>(c)] = nact++;
    std::vector<uint32_t> tgroups(taxgroup ? static_cast<size_t>(nt) : 0);
    for (int t = 0; taxgroup && t < nt; ++t) tgroups[static_cast<size_t>(t)] = taxgroup[t];
    bool taxon_groups = taxgroup && (taxgroupdef & 3) == 3;
    {
        file_as_log file("Sorry, unknown error trying to write final matrix to");
        if (dcomp_corr.totcont == 0)
            for (int c = 0; c < nc; ++c) charcodes[c].block = 0;
        write_matrix('-', nullptr);
        put("\n;\n");
        put("ccode \n");
        int count = 0;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            if (!cc.active) continue;
            put(std::string(cc.sankoff ? "(" : cc.additive ? "+" : "-") + "[/" +
                padded(static_cast<int>(cc.weight), 2) + padded(active_no[static_cast<size_t>(c)], 4));
            if (++count % 5 == 0) put("\n");
        }
        put(";\n");
        // n grows with the active characters alone and so stays in step with active_no.
        for (int c = 0, n = 0; c < nc; ++c)
            if (charcodes[c].active) write_cost_statement(c, n++);
        if (trees_are_fake != 3) {
            // The first file's bush is tree 0. The later trees move down one place over it, and
            // firsttrees becomes 0, so that those left count as the second file's.
            if ((trees_are_fake & 1) && trees_in_mem > 0) {
                for (int n = 1; n < trees_in_mem; ++n)
                    std::memcpy(get_tree(n - 1), get_tree(n), sizeof(int32_t) * static_cast<size_t>(nodz));
                --trees_in_mem;
                firsttrees = 0;
            }
            // The second file's bush comes after the first file's trees, so cutting the count back
            // to firsttrees drops it. With 3 real trees and a bush, 4 becomes 3.
            if (trees_are_fake & 2) trees_in_mem = firsttrees;
            if (trees_in_mem > 0) {
                put("tread\n");
                // The trees in memory are already numbered as the combined data, so taxon numbers
                // go out unchanged.
                tree_taxon_base = 0;
                for (int n = 0; n < trees_in_mem; ++n) {
                    if (n) put(" * \n");
                    anc_to_lefsis(get_tree(n));
                    write_subtree(nt);
                }
                put(";\n");
            }
            put("\ntgroup - . ;\n");
            // With firsttrees 3 the first group is "0.2" and the second starts at "3."; a group
            // without trees is not written.
            if (firsttrees)
                put("tgroup =0 ( from_" + b1 + " ) 0." + num(firsttrees - 1) + " ; \n");
            if (trees_in_mem > firsttrees)
                put("tgroup =1 ( from_" + b2 + " ) " + num(firsttrees) + ". ; \n");
        }
        bool anc = false;
        for (int c = 0; c < nc; ++c) anc |= charcodes[c].active && charcodes[c].ancestral;
        if (anc) {
            put("ancstates + ");
            for (int c = 0; c < nc; ++c)
                if (charcodes[c].active && charcodes[c].ancestral)
                    put(num(active_no[static_cast<size_t>(c)]) + " ");
            put(";\n");
        }
        put("\ncnames \n");
        for (int c = 0; c < nc; ++c) {
            if (!charcodes[c].active) continue;
            put("{" + num(active_no[static_cast<size_t>(c)]) + " " +
                (charnames && charnames[c] ? charnames[c] : "") + " ");
            const dcomp_fused_list* list =
                dcomp_of_first(c) && static_cast<size_t>(c) < dcomp_corr.gmatchst.size()
                    ? &dcomp_corr.gmatchst[static_cast<size_t>(c)]
                    : nullptr;
            // A fused character has its states in the order of the pairs. The name comes from this
            // character where the pair has a state of it, and otherwise from its partner p in the
            // second file.
            if (list && list->made) {
                int p = dcomp_corr.chartochar[static_cast<size_t>(c)];
                for (const auto& pr : list->pairs) {
                    const char* s = pr[0] >= 0 ? statenames[c][pr[0]] : statenames[p][pr[1]];
                    put(std::string(s ? s : "") + " ");
                }
            } else if (statenames && statenames[c] && !charcodes[c].continuous &&
                       c >= num_continuous_chars && charcodes[c].type != 16) {
                // Every name the input gave, also of states no taxon holds.
                int n = static_cast<int>(charcodes[c].num_states);
                // Searches from the top for the last named state beyond those counted. With 2
                // states counted, 6 places and a name at state 4, n becomes 5 and states 0 to 4
                // are covered.
                for (int s = state_array_size(c) - 1; s >= n; --s)
                    if (statenames[c][s]) {
                        n = s + 1;
                        break;
                    }
                for (int s = 0; s < n; ++s)
                    put(std::string(statenames[c][s] ? statenames[c][s] : "") + " ");
            }
            put(";\n");
        }
        put("\n;\n");
        if (taxon_groups) {
            put("\nagroup =0 (Unique_to_" + b1 + ") ");
            // Read from the copy made before writing began. Taxon numbers need no conversion,
            // because no taxon is left out of the file.
            for (int t = 0; t < nt; ++t)
                if (tgroups[static_cast<size_t>(t)] & 1) put(num(t) + " ");
            put(";\nagroup =1 (Unique_to_" + b2 + ") ");
            for (int t = 0; t < nt; ++t)
                if (tgroups[static_cast<size_t>(t)] & 2) put(num(t) + " ");
            put(";\n");
        }
        put("\nxgroup =0 (Unique_to_" + b1 + ") ");
        // Membership is tested by position in memory but written as the number among the active
        // characters.
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && chargroup && (chargroup[c] & 1))
                put(num(active_no[static_cast<size_t>(c)]) + " ");
        put(";\nxgroup =1 (Unique_to_" + b2 + ") ");
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && chargroup && (chargroup[c] & 2))
                put(num(active_no[static_cast<size_t>(c)]) + " ");
        put(";\n\nproc/;\n");
        // Must precede the reading below: the file bears its name only after the commit, and the
        // log channel has to be back before commands run.
        file.close();
    }
    wipe_data_if_loaded();
    dcomp_run_text(("p " + dcomp_outname + ";").c_str());
}

}  // namespace zem
