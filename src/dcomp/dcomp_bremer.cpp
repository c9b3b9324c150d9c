// Bremer-support differences of a comparison of two data sets ("&" and "|"): how much each
// changed character, taken first or last, and each taxon the first file adds change the
// combined supports of the groups of the first file's consensus, estimated by one pass of TBR
// swapping from the first file's trees. The differences go into the tags of that consensus
// (shown as a text tree and saved as "bremer_differences.svg") and, with "|", into a table.
#include "consensus/bremer.h"
#include "consensus/group_matches.h"
#include "data/ccode.h"
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "dcomp/dcomp_trees.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "search/bremer_bound.h"
#include "search/schsup/search_frame.h"
#include "trees/prune.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

std::vector<int> addtaxlis;
std::vector<int8_t> isuniquetax;

namespace {

constexpr int32_t ENTRY_MASK = 0x7fffffff;
constexpr double never_lost = 10000000000.0;

std::vector<int32_t> prunconsa;
std::vector<uint8_t> tlist;
std::vector<int8_t> exlist;
std::vector<double> bufdasup, startbremsup, endbremsup, abremsup, bbremsup;
bool filled_tags;

struct bremer_run {
    std::vector<uint8_t> active;  // the kept active flags
    unsigned char user;           // the user's output mode
    int t0;                       // trees in memory on entry
    bool backed_up = false;       // the first file's trees lie in the slots from t0
};

bool has_landmarks() { return landnc > 0 && goestoland; }

void deactivate_landmarks() {
    if (!has_landmarks()) return;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].type == 16) set_char_active(c, 0);
}

// The active flags as kept, the other file's characters and the landmarks off.
void select_set(const bremer_run& r, bool second) {
    for (int c = 0; c < nc; ++c)
        set_char_active(c, dcomp_of_first(c) == second ? 0 : r.active[static_cast<size_t>(c)]);
    deactivate_landmarks();
    character_settings_changed();
}

double support(double v) { return v >= never_lost ? 100.0 : v; }

// The supports of the data as in one of the two files (slot 0: the first file's characters,
// 1: the second's) are swapped once with their values kept; the runs that differ from one of
// them in a few characters start their values from those, with the slack of the characters
// whose active flags differ.
std::vector<uint8_t> seed_actives[2];

void record_seeds(int slot) {
    seed_actives[slot].resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c)
        seed_actives[slot][static_cast<size_t>(c)] = charcodes[c].active != 0;
    bremer_seeds.record = slot;
    bremer_seeds.from = -1;
}

void seed_from(int slot) {
    bremer_seeds.record = -1;
    bremer_seeds.from = -1;
    bremer_seeds.toggled.clear();
    if (seed_actives[slot].size() != static_cast<size_t>(nc)) return;
    double slack = 0;
    for (int c = 0; c < nc; ++c) {
        const bool on = charcodes[c].active != 0;
        if (on == (seed_actives[slot][static_cast<size_t>(c)] != 0)) continue;
        const double most = bremer_rearrangement_slack(c);
        if (most < 0) return;
        slack += most;
        bremer_seeds.toggled.push_back({c, on});
    }
    bremer_seeds.from = slot;
    bremer_seeds.slack = slack;
}

// The slack of the swaps of a changed character c (with its counterpart c2 switched the other
// way, or alone), or -1 when it has none.
double change_slack(int c, int c2) {
    const double a = bremer_rearrangement_slack(c);
    const double b = c2 >= 0 ? bremer_rearrangement_slack(c2) : 0.0;
    return a < 0 || b < 0 ? -1 : a + b;
}

// The slack the probes of the whole-data swaps allow for: the commonest among the changed
// characters (a character of a larger slack takes no clip the probes found useless; the
// smaller the slack, the more clips the probes find useless); -1, no probes, when so few
// characters would take the clips that the probes would cost more than they save.
double probe_margin() {
    constexpr size_t fewest_served = 5;
    std::vector<double> slacks;
    for (int c = 0; c < nc; ++c) {
        if (!(typeofdiff[static_cast<size_t>(c)] & 64)) continue;
        const double s = change_slack(c, dcomp_corr.chartochar[static_cast<size_t>(c)]);
        if (s >= 0) slacks.push_back(s);
    }
    if (slacks.empty()) return -1;
    std::sort(slacks.begin(), slacks.end());
    double best = slacks[0];
    size_t best_run = 0;
    for (size_t i = 0; i < slacks.size();) {
        size_t j = i;
        while (j < slacks.size() && slacks[j] == slacks[i]) ++j;
        if (j - i > best_run) {
            best_run = j - i;
            best = slacks[i];
        }
        i = j;
    }
    const auto served =
        std::count_if(slacks.begin(), slacks.end(), [&](double s) { return s <= best; });
    return static_cast<size_t>(served) >= fewest_served ? best : -1;
}

// Supports of prunconsa into out, from the first file's trees, without the excluded taxa.
void supports_into(std::vector<double>& out) {
    std::vector<int8_t> excl(exlist);
    std::fill(out.begin(), out.end(), 0.0);
    tbr_bremer_supports(out.data(), bufdasup.data(), tlist.data(), excl.data(), prunconsa.data());
}

// For every node of consfora, its correspondent in prunconsa (or a number below nt).
void correspondence() {
    std::vector<int8_t> excl(exlist);
    excl.resize(static_cast<size_t>(nt) + 1, 0);
    nodincons.assign(static_cast<size_t>(nodz) + 1, -1);
    show_group_matches(prunconsa.data(), consfora.data(), nodincons.data(), excl.data(), 0);
}

void prune_excluded(int32_t* tree) {
    int kept = 0;
    for (int i = 0; i < nt; ++i)
        if (tree[i] && exlist[static_cast<size_t>(i)] <= 0) ++kept;
    if (kept >= 2) prune_tree_to_taxa(tree, exlist.data());
}

void dcomp_backup_and_prune_trees(int t0) {
    for (int t = 0; t < firsttrees; ++t) {
        for (int i = 0; i < nodz; ++i) mem_tree[t][i] &= ENTRY_MASK;
        std::copy(mem_tree[t], mem_tree[t] + nodz, mem_tree[t0 + t]);
        prune_excluded(mem_tree[t]);
    }
}

void dcomp_restore_trees(int t0) {
    for (int t = 0; t < firsttrees; ++t)
        std::copy(mem_tree[t0 + t], mem_tree[t0 + t] + nodz, mem_tree[t]);
}

void dcomp_restore_and_prune_trees(int t0) {
    dcomp_restore_trees(t0);
    for (int t = 0; t < firsttrees; ++t) prune_excluded(mem_tree[t]);
}

void fresh_prunconsa() {
    prunconsa = consfora;
    prune_excluded(prunconsa.data());
}

bool tree_root_child(int n) { return consfora[static_cast<size_t>(n)] == nt; }

int correspondent(int n) {
    int g = nodincons[static_cast<size_t>(n)];
    return g >= nt ? g : -1;
}

// The tag of node n as text of maxtxtsz bytes.
std::string tag_of(int n) { return txtrmsg[n]; }

void set_tag(int n, const std::string& s) {
    std::snprintf(txtrmsg[n], static_cast<size_t>(maxtxtsz), "%s", s.c_str());
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

size_t tag_room() { return static_cast<size_t>(std::min(maxtxtsz, Namesize)); }

void append_or_fill(int n, const std::string& text, size_t reserve) {
    std::string tag = tag_of(n);
    const size_t l = tag.size();
    if (l + reserve < tag_room()) {
        if (!ends_with(tag, "/")) tag += "\\";
        tag += text;
    } else {
        filled_tags = true;
        if (tag_room() > l + 6) tag += "\\...";
    }
    set_tag(n, tag);
}

void dcomp_tag_char_change(int n, int c, int c2, double first, double last) {
    const std::string tag = tag_of(n);
    if (tag.size() > 50 && ends_with(tag, "...")) return;
    char buf[600];
    const char* nm = dcomp_tag_char_name(c);
    const int own = dcomp_combined_to_own(c);
    if (c2 >= 0)
        std::snprintf(buf, sizeof buf, "{0,0,0}%i=%i:%s/%+.0f,%+.0f", own,
                      dcomp_combined_to_own(c2), nm, first, last);
    else if (dcomp_of_first(c))
        std::snprintf(buf, sizeof buf, "{255,0,0}%i:%s/%+.0f,%+.0f", own, nm, first, last);
    else
        std::snprintf(buf, sizeof buf, "{0,0,255}%i:%s/%+.0f,%+.0f", own, nm, first, last);
    append_or_fill(n, buf, std::strlen(buf) + 3);
}

void dcomp_tag_taxon_change(int n, int a, double diff) {
    const std::string tag = tag_of(n);
    if (tag.size() > 5 && ends_with(tag, "...")) return;
    char buf[128];
    std::snprintf(buf, sizeof buf, "{255,0,0}*%.32s/%+.0f", taxname[a], diff);
    append_or_fill(n, buf, 57);
}

void dcomp_mark_bremer_changes() {
    const auto& k = dcomp_corr;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& a = charcodes[c];
        if (!a.active) continue;
        const int c2 = k.chartochar[static_cast<size_t>(c)];
        if (c2 < 0) {
            typeofdiff[static_cast<size_t>(c)] |= 64;
            continue;
        }
        if (c2 < c) continue;
        const char_code_rec& b = charcodes[c2];
        bool differ = !b.active || a.weight != b.weight || a.sankoff != b.sankoff ||
                      (a.additive != b.additive && !(a.sankoff && b.sankoff)) ||
                      (a.sankoff && b.sankoff && a.ancestral != b.ancestral);
        if (!differ)
            differ = dcomp_pair_differs_in_cells(
                c, c2, [](int t) { return isuniquetax[static_cast<size_t>(t)] != 0; });
        if (differ) typeofdiff[static_cast<size_t>(c)] |= 64;
    }
}

void dcomp_finish_bremer_tags(unsigned char user) {
    const int nodes = consfora[static_cast<size_t>(nt)];
    for (int n = 0; n < nodes; ++n) {
        std::string tag = tag_of(n);
        if (tag == "(0,0,0)/") {
            set_tag(n, "");
            continue;
        }
        if (tag.empty()) continue;
        std::string in = tag.size() > 8 ? tag.substr(8) : "", out;
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] != '{') {
                out += in[i];
                continue;
            }
            size_t close = in.find('}', i);
            if (close == std::string::npos) {
                out += in.substr(i);
                break;
            }
            std::string code = in.substr(i, close - i + 1);
            i = close;
            if (i + 1 < in.size() && in[i + 1] == '*') continue;  // the "*" takes the place
            if (code == "{255,0,0}")
                out += '<';
            else if (code == "{0,0,255}")
                out += '>';
        }
        set_tag(n, out);
    }
    std::string cmd;
    if (user != 7) {
        cmd = "sil - ";
        if (!(user & 1)) cmd += "file ";
        if (!(user & 2)) cmd += "con ";
        if (!(user & 4)) cmd += "buf ";
        cmd += "; ttag;";
    } else {
        cmd = "sil-all; ttag;";
    }
    tmpsilent = 0;
    dcomp_run_text(cmd.c_str());
    silent = user;
    if (filled_tags)
        print_strings(
            "NOTE: the tags in some branches could not hold\n    more text (e.g. as indicated "
            "with \"...\").\n    Change \"taxname+\" (and possibly \"mxram\") before\n    "
            "running \"dcomp\" to retain all differences.\n");
    if (has_landmarks())
        print_strings("NOTE: the differences in support do NOT include landmark characters\n");
}

void table_row(const char* head, const std::vector<double>& values,
               const std::vector<bool>& shown) {
    print_strings(head);
    const int nodes = consfora[static_cast<size_t>(nt)];
    char buf[32];
    for (int n = nt + 1; n < nodes; ++n) {
        if (shown[static_cast<size_t>(n)])
            std::snprintf(buf, sizeof buf, "%+4.0f ", values[static_cast<size_t>(n)]);
        else
            std::snprintf(buf, sizeof buf, "  -- ");
        print_strings(buf);
    }
}

}  // namespace

void dcomp_prepare_bremer_tables() {
    const size_t nodes = static_cast<size_t>(nodz) + 1;
    prunconsa.assign(nodes, 0);
    isuniquetax.assign(unshataxlis.begin(), unshataxlis.end());
    tlist.assign(static_cast<size_t>(trees_in_mem) + 1, 0);
    exlist.assign(static_cast<size_t>(nt) + 1, 0);
    for (auto* v : {&bufdasup, &startbremsup, &endbremsup, &abremsup, &bbremsup})
        v->assign(nodes, 0.0);
    addtaxlis.assign(2 * static_cast<size_t>(nt), -1);
}

void dcomp_clear_bremer_tables() {
    prunconsa.clear();
    isuniquetax.clear();
    tlist.clear();
    exlist.clear();
    addtaxlis.clear();
    for (auto* v : {&bufdasup, &startbremsup, &endbremsup, &abremsup, &bbremsup}) v->clear();
}

void dcomp_bremer_differences() {
    // Nothing to do when the tree comparisons stopped early (no trees, not enough memory).
    if (complens.empty() || consfora.empty() || prunconsa.empty() || firsttrees <= 0) return;
    bremer_run r{dcomp_active_flags(), silent, trees_in_mem};
    const int maxtrees_was = maxtrees;
    const unsigned char warning_was = warning;
    struct restore_all {
        bremer_run& r;
        int maxtrees_was;
        unsigned char warning_was;
        ~restore_all() {
            if (r.backed_up) dcomp_restore_trees(r.t0);
            dcomp_restore_active(r.active);
            maxtrees = maxtrees_was;
            trees_in_mem = r.t0;
            warning = warning_was;
            for (int t = 0; t < nt; ++t) taxact[t] = 1;
            silent = r.user;
            bremer_seeds_clear();
        }
    } restore{r, maxtrees_was, warning_was};
    // 1-2.
    ram_unlock(&opttag);
    filled_tags = false;
    silent = 7;
    deactivate_landmarks();
    dcomp_mark_bremer_changes();
    silent = r.user;
    const int report_was = report_status;
    // In the background nothing goes to the screen.
    if (!inbground) report_status = 1;
    // 3. Excluded taxa: the name file's, and those some tree of the first file lacks (the
    // swaps start from every one of its trees, and a taxon left active outside a tree would
    // skew the supports found from that tree).
    std::fill(exlist.begin(), exlist.end(), 0);
    for (int t = 0; t < nt; ++t) {
        if (!user_taxelim_list.empty() && user_taxelim_list[static_cast<size_t>(t)])
            exlist[static_cast<size_t>(t)] = 1;
        for (int tree = 0; tree < firsttrees; ++tree)
            if ((mem_tree[tree][t] & ENTRY_MASK) == 0) {
                exlist[static_cast<size_t>(t)] = 1;
                taxact[t] = 0;
            }
    }
    // 4.
    std::fill(tlist.begin(), tlist.end(), 0);
    for (int t = 0; t < firsttrees; ++t) tlist[static_cast<size_t>(t)] = 1;
    const int t0 = r.t0;
    trees_in_mem = 1;
    suboptimal = 0;
    relative_suboptimal = 1;
    // 5.
    select_set(r, false);
    for (int a : addtaxlis) {
        if (a < 0) break;
        exlist[static_cast<size_t>(a)] = 1;
    }
    fresh_prunconsa();
    // 6. The suboptimal range within which every group of the consensus is lost once.
    silent = 7;
    for (int round = 0; round < 10000; ++round) {
        suboptimal += 1;
        supports_into(endbremsup);
        bool unbroken = false;
        const int nodes = prunconsa[static_cast<size_t>(nt)];
        for (int n = nt + 1; n < nodes; ++n)
            if (prunconsa[static_cast<size_t>(n)] != nt &&
                endbremsup[static_cast<size_t>(n)] >= never_lost)
                unbroken = true;
        if (!unbroken) break;
    }
    suboptimal = dovodu ? 1.2 * suboptimal : suboptimal + 1;
    // 7.
    trees_in_mem = t0;
    correspondence();
    for (int a : addtaxlis) {
        if (a < 0) break;
        taxact[a] = 0;
    }
    // 8.
    trees_in_mem = firsttrees;
    dcomp_backup_and_prune_trees(t0);
    r.backed_up = true;
    // 9.
    silent = r.user;
    print_formatted("\nComparing bremer supports (suboptimal %.0fx1)\n", suboptimal);
    silent = 7;
    const int cons_nodes = consfora[static_cast<size_t>(nt)];
    // 10-11. All characters as in the first file, then as in the second.
    auto spread = [&](std::vector<double>& raw, std::vector<double>& into) {
        for (double& v : raw) v = support(v);
        for (int n = nt; n < cons_nodes; ++n) {
            int g = correspondent(n);
            into[static_cast<size_t>(n)] = g >= 0 ? raw[static_cast<size_t>(g)] : 0.0;
        }
    };
    bremer_seeds.probe = probe_margin();
    select_set(r, false);
    record_seeds(0);
    supports_into(abremsup);
    spread(abremsup, endbremsup);
    select_set(r, true);
    record_seeds(1);
    supports_into(abremsup);
    spread(abremsup, startbremsup);
    bremer_seeds.record = -1;
    // 12. The tag tree: a copy of the first file's consensus.
    std::copy(consfora.begin(), consfora.begin() + nodz, mem_tree[t0 + firsttrees]);
    trees_in_mem = t0 + firsttrees + 1;
    warning = 0;
    {
        char text[64];
        std::snprintf(text, sizeof text, "ttag-; ttag[%c; ttag*!;",
                      multitag_position == 0 ? 'd' : 'a' + multitag_position - 1);
        txtdatin = 0;  // cleared without the warning about erasing them
        dcomp_run_silently(text);
    }
    for (int n = 0; n < cons_nodes; ++n) set_tag(n, "(0,0,0)/");
    // 13.
    int steps = comp_taxa_add;
    for (int c = 0; c < nc; ++c)
        if (typeofdiff[static_cast<size_t>(c)] & 64) ++steps;
    int done = 0;
    trees_in_mem = firsttrees;
    const bool table = (user_wants_brems & 2) != 0;
    // 14.
    if (table) {
        silent = r.user;
        print_formatted(
            "\nTable with Changes in Combined Bremer Support\n(node numbers refer to consensus "
            "of trees in %s, tree-group \"from_%s\")\n\n",
            dcomp_outname.c_str(), dcomp_base1.c_str());
        print_strings("                                             Node: ");
        for (int n = nt + 1; n < cons_nodes; ++n) print_formatted("%4i ", n);
        print_strings("\n");
        silent = 7;
    }
    std::vector<bool> shown(static_cast<size_t>(nodz) + 1, false);
    for (int n = nt + 1; n < cons_nodes; ++n)
        shown[static_cast<size_t>(n)] = !tree_root_child(n) && correspondent(n) >= 0;
    std::vector<double> firsts(static_cast<size_t>(nodz) + 1, 0.0), lasts(firsts);
    // 15. Each changed character, first and last.
    for (int c = 0; c < nc; ++c) {
        if (!(typeofdiff[static_cast<size_t>(c)] & 64)) continue;
        report_progress(done++, steps, "Comparing bremer supports");
        const int c2 = dcomp_corr.chartochar[static_cast<size_t>(c)];
        select_set(r, true);
        if (c2 >= 0) {
            set_char_active(c, 1);
            set_char_active(c2, 0);
        } else {
            set_char_active(c, dcomp_of_first(c) ? 1 : 0);
        }
        character_settings_changed();
        seed_from(1);
        supports_into(abremsup);
        select_set(r, false);
        if (c2 >= 0) {
            set_char_active(c, 0);
            set_char_active(c2, 1);
        } else {
            set_char_active(c, dcomp_of_first(c) ? 0 : 1);
        }
        character_settings_changed();
        seed_from(0);
        supports_into(bbremsup);
        for (int n = nt + 1; n < cons_nodes; ++n) {
            if (!shown[static_cast<size_t>(n)]) continue;
            const size_t g = static_cast<size_t>(correspondent(n));
            abremsup[g] = support(abremsup[g]);
            bbremsup[g] = support(bbremsup[g]);
            const double first = abremsup[g] - startbremsup[static_cast<size_t>(n)];
            const double last = endbremsup[static_cast<size_t>(n)] - bbremsup[g];
            firsts[static_cast<size_t>(n)] = first;
            lasts[static_cast<size_t>(n)] = last;
            if (std::fabs(first) >= bremer_difflim || std::fabs(last) >= bremer_difflim)
                dcomp_tag_char_change(n, c, c2, first, last);
        }
        if (table) {
            silent = r.user;
            char head[128];
            const std::string nm = dcomp_short_char_name(c);
            std::snprintf(head, sizeof head, "Ch%-5i %35s(first) ", c, nm.c_str());
            table_row(head, firsts, shown);
            std::snprintf(head, sizeof head, "\nCh%-5i %35s(last)  ", c, nm.c_str());
            table_row(head, lasts, shown);
            print_strings("\n");
            silent = 7;
        }
    }
    // 16. The base for the added taxa.
    bremer_seeds_clear();
    select_set(r, false);
    dcomp_restore_and_prune_trees(t0);
    supports_into(abremsup);
    correspondence();
    for (int n = nt + 1; n < cons_nodes; ++n) {
        const int g = correspondent(n);
        startbremsup[static_cast<size_t>(n)] =
            g >= 0 ? support(abremsup[static_cast<size_t>(g)]) : 0.0;
    }
    // 17. Each added taxon.
    for (int a : addtaxlis) {
        if (a < 0) break;
        report_progress(done++, steps, "Comparing bremer supports");
        exlist[static_cast<size_t>(a)] = 0;
        taxact[a] = 1;
        dcomp_restore_and_prune_trees(t0);
        fresh_prunconsa();
        supports_into(endbremsup);
        correspondence();
        exlist[static_cast<size_t>(a)] = 1;
        taxact[a] = 0;
        std::vector<bool> here(static_cast<size_t>(nodz) + 1, false);
        for (int n = nt + 1; n < cons_nodes; ++n) {
            const int g = correspondent(n);
            if (tree_root_child(n) || g < 0) continue;
            here[static_cast<size_t>(n)] = true;
            const double diff =
                support(endbremsup[static_cast<size_t>(g)]) - startbremsup[static_cast<size_t>(n)];
            firsts[static_cast<size_t>(n)] = diff;
            if (std::fabs(diff) >= bremer_difflim) dcomp_tag_taxon_change(n, a, diff);
        }
        if (table) {
            silent = r.user;
            char head[128];
            std::snprintf(head, sizeof head, "Tax%-4i %35.32s(last)  ", a, taxname[a]);
            table_row(head, firsts, here);
            print_strings("\n");
            silent = 7;
        }
    }
    // 18-19.
    silent = r.user;
    if (table) print_strings("\n\n");
    dcomp_restore_trees(t0);
    dcomp_restore_active(r.active);
    clear_progress_line();
    report_status = report_was;
    // 20.
    if (user_wants_brems & 1) {
        std::snprintf(
            globaltitle, sizeof globaltitle,
            "Bremer Support Differences (change first,last, threshold %.0f%%)\n      >only %s   "
            "<only %s \n",
            bremer_difflim, dcomp_base2.c_str(), dcomp_base1.c_str());
        trees_in_mem = t0;
        // "]": no image files.
        if (!skip_svgs) {
            dcomp_run_text(
                ("ttag & " + dcomp_outdir + "bremer_differences.svg color thick 4 fonts 12;")
                    .c_str());
            dcomp_bremer_svg_saved = true;
        }
        dcomp_finish_bremer_tags(r.user);
    }
}

}  // namespace zem
