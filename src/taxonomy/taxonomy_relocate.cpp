// The two ways the taxonomy changes by rewriting taxon names, so that a saved data set keeps
// it: moving taxa to another category ("taxname :") and making the tag tree the taxonomy
// ("copytree ["). New names are built in junkstr and stored only once they fit.
#include "taxonomy/taxonomy.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "trees/condense.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// A word up to white space or ";", at most Namesize characters; a ";" that ends it is left
// to end the command.
std::string taxo_read_target_word() {
    std::string w;
    int c = read_nonblank();
    while (c > 32 && c != ';' && static_cast<int>(w.size()) < Namesize) {
        w += static_cast<char>(c);
        c = gtch();
    }
    if (c == ';') ungtch();
    return w;
}

void taxo_append(std::string& s, const char* text) { s += text; }

}  // namespace

// Reads the whole command before it changes a name: the list of taxa, "=", the entry point and an
// optional tail. Each listed name is then put together from its part up to "@", the path of the
// entry point and the tail, and taxonomy_from_names derives the tree again from the new names.
void taxonomy_relocate_taxon() {
    if (!allow_taxonomy || !taxonomy_tree) error_exit("Taxonomy is not allowed");
    std::vector<uint8_t> marks(static_cast<size_t>(nt) + 1, 0);
    parse_scope_list(marks.data(), 0, nt, "taxon", taxname);
    bool any = false;
    for (int t = 0; t < nt; ++t) any = any || marks[static_cast<size_t>(t)] == SCOPE_LISTED;
    if (!any) error_exit("Must specify name of taxon to relocate in taxonomy");
    if (peek_nonblank() != '=')
        error_exit("Usage: ", "\"", "taxname TermTaxName = Category + Subcategories");
    read_nonblank();
    std::string g = taxo_read_target_word();
    if (g.empty()) error_exit("Specify entry point");
    const int count = taxonomy_tree[nt];
    int target = -1;
    // The first node in number order whose name begins with the typed word wins, so the words kept
    // on single taxa are tried before the root and the categories. A joined name such as "A,B" is
    // compared from its start only.
    for (int v = 0; v < count && target < 0; ++v)
        if (taxonomy_names[v][0] && nocase_prefix_mismatch(g.c_str(), taxonomy_names[v]) == 0)
            target = v;
    std::string category;
    if (target < 0) {
        // An unmatched word is used as typed and becomes the first word after "@", which is how a
        // new category comes into being.
        category = g;
    } else {
        // The climb from the entry point to the root gives the path backwards, hence the reversed
        // walk below. With an unnamed root and Passeres inside Aves the result is
        // "_Aves_Passeres"; taxo_next_word later skips the leading "_".
        std::vector<int> path;
        for (int v = target; v != nt; v = taxonomy_tree[v]) path.push_back(v);
        category = taxonomy_names[nt];
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            category += '_';
            category += taxonomy_names[*it];
        }
    }
    // Node names join coinciding categories with ",", but taxon names part their words with "_",
    // so "A,B" has to go back as "A_B".
    for (char& ch : category)
        if (ch == ',') ch = '_';
    const char* target_name = target < 0 ? g.c_str() : taxonomy_names[target];
    int tail = 0;
    std::string extra;
    int c = peek_nonblank();
    // "+" adds the next word as further categories. ">" and "=" look that word up in the taxon's
    // old path and carry over the rest of the path, ">" with the word itself and "=" without it.
    if (c == '+' || c == '>' || c == '=') {
        read_nonblank();
        tail = c;
        extra = taxo_read_target_word();
    }
    bool noted = false;
    int moved = 0;
    for (int t = 0; t < nt; ++t) {
        if (marks[static_cast<size_t>(t)] != SCOPE_LISTED) continue;
        const char* name = taxname[t];
        const char* at = std::strchr(name, '@');
        std::string s = at ? std::string(name, static_cast<size_t>(at - name) + 1)
                           : std::string(name) + "@";
        s += category;
        if (tail == '+') {
            // Without a "_" between them the path and the added word would be read back as one
            // category; none is added when either side already brings it.
            if (!(s.back() == '_' || (!extra.empty() && extra[0] == '_'))) s += '_';
            s += extra;
        } else if (tail) {
            // A name without "@" has no old path, so the search finds nothing and the taxon ends
            // at the entry point itself.
            const char* p = at ? at + 1 : nullptr;
            const char* hit = nullptr;
            const char* hit_end = nullptr;
            while (p && *p) {
                while (*p == '_') ++p;
                if (!*p) break;
                const char* e = p;
                while (*e && *e != '_') ++e;
                std::string word(p, static_cast<size_t>(e - p));
                if (nocase_prefix_mismatch(extra.c_str(), word.c_str()) == 0) {
                    hit = p;
                    hit_end = e;
                    break;
                }
                p = e;
            }
            if (hit) {
                // For "X@Aves_Passeres_Corvus" and the word "pass", ">" carries over
                // "Passeres_Corvus" and "=" carries over "_Corvus". The doubled "_" of the second
                // case is skipped when the names are read.
                s += '_';
                taxo_append(s, tail == '>' ? hit : hit_end);
            } else if (!noted) {
                noted = true;
                print_strings("\n");
                print_formatted("NOTE: some taxa do not belong to %s --they'll be at the base of %s",
                                extra.c_str(), target_name);
                print_strings("\n");
            }
        }
        if (static_cast<int>(s.size()) >= Namesize - 1)
            error_printf("Taxon %i (%s): resulting taxon name is too long (max. %i)", t,
                         taxon_name_out(t), Namesize);
        std::snprintf(junkstr, sizeof junkstr, "%s", s.c_str());
        std::strcpy(taxname[t], junkstr);
        ++moved;
    }
    // Must follow the last stored name, since the grouping compares the taxa with each other. The
    // argument 1 keeps the arrays that are already allocated.
    taxonomy_from_names(1);
    print_formatted("Re-set taxonomy (changed location of %i taxa)", moved);
    print_newline();
}

namespace {

// The new name of taxon t from the taxonomy just copied: its own name, "___", and "@" with the
// categories above it; false when it would not fit in Namesize - 1 characters.
bool taxo_name_from_tags(int t, std::string& s) {
    s = taxon_name_out(t);
    // The 5 stands for "___" and "_@", the longest fixed part, so only the length of the
    // categories is left for the check at the end.
    if (static_cast<int>(s.size()) + 5 >= Namesize) return false;
    s += "___";
    int parent = taxonomy_tree[t];
    if (parent == nt || parent == 0) {
        s += '@';
    } else {
        // The climb stops before the root, whose name is not written. A taxon Corvus in Passeres
        // within Aves becomes "Corvus____@Aves_Passeres"; one directly at the root takes the
        // branch above and becomes "Corvus___@".
        std::vector<int> path;
        for (int v = parent; v != nt; v = taxonomy_tree[v]) path.push_back(v);
        s += "_@";
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            if (it != path.rbegin()) s += '_';
            s += taxonomy_names[*it];
        }
    }
    return static_cast<int>(s.size()) < Namesize;
}

}  // namespace

// Replaces the stored taxonomy by the tag tree, then renames the taxa to match. If one new name
// does not fit, the new tree and category names stay and the taxon names keep their old text.
void taxonomy_from_tree_tags() {
    if (!allow_taxonomy || !taxonomy_tree)
        error_exit("You can copy tags to taxonomy only when taxonomy is enabled");
    if (!txtdatin) error_exit("No tree-tag defined!");
    // A tag that cannot be a category name is refused before anything changes.
    for (int v = 0; v < txtr[nt]; ++v)
        if ((v < nt ? txtr[v] != 0 : true) && static_cast<int>(std::strlen(txtrmsg[v])) >= Namesize)
            error_printf("Tag of node %i is too long to be a taxonomic category (max. %i)", v,
                         Namesize - 1);
    std::vector<int8_t> collapse(static_cast<size_t>(nodz), 0);
    bool any = false;
    // Starts above the root because only these nodes become words in the taxon names, and an empty
    // word could not be read back as a category.
    for (int v = nt + 1; v < txtr[nt]; ++v)
        if (!txtrmsg[v][0]) {
            if (!any) warn_user("To store tree-tags as taxonomy, untagged nodes will be collapsed");
            any = true;
            collapse[static_cast<size_t>(v)] = 1;
        }
    if (any) prune_tag_tree(collapse.data());
    // Read only now, because collapsing nodes can lower the count.
    const int count = txtr[nt];
    for (int v = 0; v < count; ++v) {
        taxonomy_tree[v] = txtr[v];
        std::snprintf(taxonomy_names[v], static_cast<size_t>(Namesize), "%s", txtrmsg[v]);
    }
    // A taxon the tag tree lacks still belongs to the taxonomy, at its root.
    for (int t = 0; t < nt; ++t)
        if (!taxonomy_tree[t]) taxonomy_tree[t] = nt;
    // Names left from a larger earlier taxonomy would otherwise remain on nodes the new one does
    // not have.
    for (int v = count; v < nodz; ++v) taxonomy_names[v][0] = 0;
    // Holds -1 while taxon_name_out supplies the names; both ways out of the function put the old
    // value back.
    int32_t keep = max_namesize_on_output;
    max_namesize_on_output = -1;
    std::string s;
    bool fit = true;
    for (int t = 0; t < nt && fit; ++t) fit = taxo_name_from_tags(t, s);
    if (!fit) {
        max_namesize_on_output = keep;
        warn_user("Length of taxon names set too low; increase it.\nIncorporated taxonomy but "
                  "changed no taxon names");
        return;
    }
    // All names are built before the first is stored, so each is derived from unchanged taxon
    // names. The trial pass has already shown them to be shorter than Namesize.
    std::vector<std::string> names(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) taxo_name_from_tags(t, names[static_cast<size_t>(t)]);
    for (int t = 0; t < nt; ++t) std::strcpy(taxname[t], names[static_cast<size_t>(t)].c_str());
    max_namesize_on_output = keep;
    print_strings("Copied tree-tags onto taxonomy, and changed taxon names");
    print_newline();
}

}  // namespace zem
