// The taxonomy store: building it from the categories after "@" in the taxon names, the lists
// of categories commands read, and the closest group of a tree to a category. The store lives
// in the arena with the data set; the closest-group search keeps what it derives from one pair
// of trees in its own vectors between calls.
#include "taxonomy/taxonomy.h"
#include "interp/run_state.h"
#include "consensus/group_compat.h"
#include "consensus/group_matches.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int allow_taxonomy = 0;
int32_t* taxonomy_tree = nullptr;
char** taxonomy_names = nullptr;
// Node numbers in preorder with the root first, written by taxonomy_preorder_list; only the first
// num_of_taxonomic_categs entries hold.
int32_t* list_of_taxonomic_categs = nullptr;
int num_of_taxonomic_categs = 0;
int curtax_level = 0;
// The size of the category last matched, the taxa its group has in excess and the taxa it lacks.
// They are set by taxonomy_closest_group and read by the label and list commands straight after
// that call.
int taxtotal = 0, taxadded = 0, taxsubtr = 0;

namespace {

// Per taxon, where the unread part of its name begins. It borrows the storage of issupp, so
// building the taxonomy overwrites what that array held.
int32_t* posfortax = nullptr;

// The next category word of a name from pos: its start and length (0 when none is left).
int taxo_next_word(const char* name, int pos, int* start) {
    while (name[pos] == '_') ++pos;
    *start = pos;
    int n = 0;
    while (name[pos + n] && name[pos + n] != '_') ++n;
    return n;
}

// Whether the first n characters of a are, without regard to case, a prefix of b (of length m).
bool taxo_word_prefix(const char* a, int n, const char* b, int m) {
    // An empty word would pass as a prefix of anything, so callers have to rule out length 0
    // themselves.
    if (n > m) return false;
    for (int i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Appends n characters of word to a node name, after a "," when comma is set; a name that
// would overflow keeps what fits.
void taxo_append_name(char* name, const char* word, int n, bool comma) {
    size_t len = std::strlen(name);
    size_t room = static_cast<size_t>(Namesize) - 1;
    if (comma && len < room) name[len++] = ',';
    for (int i = 0; i < n && len < room; ++i) name[len++] = word[i];
    name[len] = 0;
}

}  // namespace

// Gives 0 while no names are stored, but does not check the node, which must lie within 0..nodz-1.
int taxonomy_node_named(int node) {
    return taxonomy_names && taxonomy_names[node][0] != 0;
}

// A taxon also counts as a category here when it carries words shared with no other taxon, since
// those are kept as the name of its own node.
int taxonomy_is_category(int n) {
    if (!allow_taxonomy || !datatag || !taxonomy_tree || n < 0 || n >= taxonomy_tree[nt]) return 0;
    return taxonomy_node_named(n);
}

// Entry nt is the node count, so this is the highest valid node number: with an entry of 13 the
// nodes run 0..12 and the result is 12.
int taxonomy_category_count() {
    return allow_taxonomy && datatag && taxonomy_tree ? taxonomy_tree[nt] - 1 : 0;
}

// Sweeps over the taxa until no name has a word left. A taxon's next word is compared with the
// next words of the taxa that share its parent, and the taxa that agree become a new category, are
// merged into the parent or, if there is just one, give that taxon a name of its own. With rebuild
// set, the arrays must already exist.
void taxonomy_from_names(int rebuild) {
    if (!allow_taxonomy) return;
    posfortax = issupp;
    const uint64_t z = static_cast<uint64_t>(nodz);
    if (!rebuild) {
        taxonomy_tree = ram_low_array<int32_t>(z);
        taxonomy_names = reinterpret_cast<char**>(ram_alloc_rows(nodz, Namesize, 1));
        list_of_taxonomic_categs = ram_low_array<int32_t>(z);
    }
    // Taken after the lasting arrays are allocated, so the release at the end drops the working
    // arrays and leaves the store in place.
    char* mark = ram_low_mark();
    int32_t* members = ram_low_array_zero<int32_t>(z);
    int32_t* tree = taxonomy_tree;
    // Without "@" the position is the end of the name: the taxon offers no words and stays at the
    // root.
    for (int t = 0; t < nt; ++t) {
        const char* at = std::strchr(taxname[t], '@');
        posfortax[t] = at ? static_cast<int32_t>(at - taxname[t]) + 1
                          : static_cast<int32_t>(std::strlen(taxname[t]));
        tree[t] = nt;
    }
    // The root counts as holding all taxa, so a word that all of them share names the root instead
    // of making a category.
    members[nt] = nt;
    int next_free = nt + 1;
    for (int v = 0; v < nodz; ++v) taxonomy_names[v][0] = 0;
    bool superfluous = false;
    bool changed = true;
    char label[40];
    // A pass is not strictly one level: a taxon grouped by an earlier one has used up a word and
    // may use another at its own turn. The loop ends because each change uses up at least one
    // word.
    for (int pass = 1; changed; ++pass) {
        changed = false;
        std::snprintf(label, sizeof label, "Tax-level %i", pass);
        for (int t = 0; t < nt; ++t) {
            int ws;
            int wn = taxo_next_word(taxname[t], posfortax[t], &ws);
            if (!wn) continue;
            report_progress_nobreak(t, nt, label);
            const char* w = taxname[t] + ws;
            posfortax[t] = ws + wn;
            int parent = tree[t];
            int count = 1;
            for (int u = 0; u < nt; ++u) {
                if (u == t || tree[u] != parent) continue;
                int us;
                int un = taxo_next_word(taxname[u], posfortax[u], &us);
                // The other taxon's word may be shorter but not longer: "Pass" joins a taxon t
                // that has "Passeres", while "Passeres" does not join one that has "Pass". The
                // category takes the spelling of t.
                if (!un || !taxo_word_prefix(taxname[u] + us, un, w, wn)) continue;
                // A provisional mark; the number is used up only if the group turns out to be a
                // category of its own.
                tree[u] = next_free;
                posfortax[u] = us + un;
                ++count;
            }
            if (count == 1) {
                // A word found on one taxon makes no category. It goes to the taxon's own node,
                // and further such words follow after a ",".
                taxo_append_name(taxonomy_names[t], w, wn, taxonomy_names[t][0] != 0);
            } else if (count >= members[parent]) {
                char* pname = taxonomy_names[parent];
                // An unnamed parent can only be the root, which simply takes its first name. A
                // named parent now gets a second name for the same set of taxa, and that is what
                // the warning reports.
                if (pname[0]) {
                    if (warning) {
                        std::string word(w, static_cast<size_t>(wn));
                        print_formatted("WARNING: taxonomic category \"%s\" is (for this matrix) "
                                        "identical to \"%s\"\n",
                                        word.c_str(), pname);
                    }
                    superfluous = true;
                }
                taxo_append_name(pname, w, wn, pname[0] != 0);
                // Takes back the provisional marks, so that next_free is still unused for the next
                // group; taxon t itself was never moved.
                for (int u = 0; u < nt; ++u)
                    if (tree[u] == next_free) tree[u] = parent;
            } else {
                int c = next_free++;
                taxo_append_name(taxonomy_names[c], w, wn, false);
                tree[c] = parent;
                members[c] = count;
                tree[t] = c;
            }
            changed = true;
        }
        clear_progress_line();
    }
    tree[nt] = next_free;
    // Canonical numbers, the names following their nodes.
    for (int v = 0; v < nodz; ++v) branchlen[v] = v;
    // branchlen goes in as the identity and comes out telling, for each new number, the old number
    // whose name belongs there.
    renumber_tree_with_values(tree, branchlen);
    // The names are moved by way of a copy, since shifting them in place would overwrite rows that
    // are still to be read. Taxa keep their numbers, so the copy starts at the root.
    char* old = static_cast<char*>(ram_alloc_low(z * static_cast<uint64_t>(Namesize)));
    for (int v = nt; v < next_free; ++v)
        std::memcpy(old + static_cast<size_t>(v) * Namesize, taxonomy_names[v],
                    static_cast<size_t>(Namesize));
    for (int v = nt; v < next_free; ++v)
        std::memcpy(taxonomy_names[v], old + static_cast<size_t>(branchlen[v]) * Namesize,
                    static_cast<size_t>(Namesize));
    ram_release_low(mark);
    // The sentence is put together from two pieces: "u" or "U" is printed first and "se ..."
    // completes it, depending on whether the warnings above have already said what is superfluous.
    if (superfluous) {
        if (warning)
            print_strings("NOTE: u");
        else
            print_strings("NOTE: some taxonomic categories are superfluous!\nU");
        print_strings("se \"taxonomy];\" to get rid of superfluous categories\n");
    }
    // The root is not counted among the nodes reported.
    print_formatted("Processed taxonomy contained in names, storing tree of %i nodes",
                    next_free - nt - 1);
    print_newline();
}

// ---------------------------------------------------------------------------------------
// Lists of categories

namespace {

// The test of c comes before strchr because strchr also finds the zero that ends its string.
bool taxo_range_end(int c) {
    return std::isspace(c) || (c && std::strchr("|!&()*+-/@;<=>[]{}.", c));
}

// Whether the typed word begins the name or one of its ","-separated alternatives.
bool taxo_alternative_begins(const char* name, const char* word) {
    // For the name "Aves,Neornithes" both "av" and "neo" match, as each "," starts a new
    // comparison.
    for (const char* p = name;;) {
        if (nocase_prefix_mismatch(word, p) == 0) return true;
        p = std::strchr(p, ',');
        if (!p) return false;
        ++p;
    }
}

}  // namespace

// Reads categories up to a character that belongs to the command, which is left unread, and writes
// 1, -1 or 0 for each node. Returns whether anything was named; flags needs an entry for each node
// of the taxonomy.
int taxonomy_category_lookup(int8_t* flags) {
    int count = taxonomy_tree ? taxonomy_tree[nt] : 0;
    for (int v = 0; v < count; ++v) flags[v] = 0;
    int8_t mode = 1;
    int any = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '/' || c == ';' || c == '<' || c == '=' || c == '>' || c == '[' || c == '\\' ||
            c == ']' || c == '}' || c < 0)
            return any;
        if (c == '-' || c == '+') {
            read_nonblank();
            // A sign holds for all that follows until the next sign: "Aves - Passeres Corvus" sets
            // Aves to 1 and the other two to -1.
            mode = c == '-' ? -1 : 1;
            continue;
        }
        // With 20 nodes, ".5" means 0..5, "12." means 12..19 and "." alone means all of them. Ends
        // given in reverse order are swapped.
        if (std::isdigit(c) || c == '.') {
            int a = 0;
            if (c != '.') {
                a = read_int_arg();
                if (a >= count) error_exit("No category number", int_to_str(a));
            }
            int b = a;
            if (peek_nonblank() == '.') {
                read_nonblank();
                // Read without skipping blanks, so a blank right after the period leaves the range
                // open: "12. 15" is 12..19 followed by 15.
                int d = gtch();
                ungtch();
                if (taxo_range_end(d)) {
                    b = count - 1;
                } else {
                    b = read_int_arg();
                    if (b < 0 || b > count - 1) error_exit("No category number", int_to_str(b));
                }
            }
            if (a > b) std::swap(a, b);
            for (int v = a; v <= b; ++v) flags[v] = mode;
            any = 1;
            continue;
        }
        if (!read_command_word()) error_exit("Expected a category name");
        bool found = false;
        for (int v = 0; v < count; ++v) {
            const char* name = taxonomy_names[v];
            if (!name[0]) continue;
            // A leading ":" looks for the rest of the word anywhere in the name. Each node that
            // matches is flagged, and later items replace flags set by earlier ones.
            bool hit = cmdname[0] == ':' ? contains_nocase(name, cmdname + 1)
                                         : taxo_alternative_begins(name, cmdname);
            if (hit) {
                flags[v] = mode;
                found = true;
            }
        }
        if (!found) error_exit("No category named", cmdname);
        any = 1;
    }
}

// Walks the tree with a stack and overwrites the shared lef and sis lists with those of the
// taxonomy.
void taxonomy_preorder_list() {
    anc_to_lefsis(taxonomy_tree);
    int n = 0;
    std::vector<int32_t> stack{static_cast<int32_t>(nt)};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        // The root is listed even when it has no name, so entry 0 is the root and callers can
        // start at 1. Taxa appear only when they have words of their own.
        if (v >= nt || taxonomy_node_named(v)) list_of_taxonomic_categs[n++] = v;
        if (v < nt) continue;
        // Children are pushed in reverse so that they come off in sister order.
        size_t at = stack.size();
        for (int c = lef[v]; c >= 0; c = sis[c]) stack.push_back(c);
        std::reverse(stack.begin() + static_cast<long>(at), stack.end());
    }
    num_of_taxonomic_categs = n;
}

// ---------------------------------------------------------------------------------------
// The closest group of a tree

namespace {

// Derived from one pair of trees at a call with init set, except inside, which is counted anew for
// each category.
struct closest_group_state {
    std::vector<int8_t> excl;
    std::vector<int32_t> ref_first, ref_next;  // children of ref
    std::vector<int32_t> tree_post;            // internal nodes of the tree, children first
    std::vector<int32_t> size, inside;         // per node of the tree: g and a
    int included = 0;
};
closest_group_state cgs;

}  // namespace

// Compares the taxa below node in ref with every group of tree and returns the most similar, or 0
// when none scores above zero. Calls with init 0 need the same two trees as the last call with
// init set, and bufprvtree unchanged since then.
int taxonomy_closest_group(const int32_t* ref, int node, const int32_t* tree, int init) {
    const size_t z = static_cast<size_t>(nodz);
    if (init) {
        cgs.excl.assign(static_cast<size_t>(nt), 0);
        cgs.included = 0;
        for (int t = 0; t < nt; ++t) {
            // A parent of 0 means that the taxon is absent; only taxa present in both trees take
            // part in the sizes.
            cgs.excl[static_cast<size_t>(t)] = ref[t] == 0 || tree[t] == 0;
            cgs.included += !cgs.excl[static_cast<size_t>(t)];
        }
        std::vector<int32_t> reps(z);
        count_included_terminals(ref, bufprvtree, reps.data(), cgs.excl.data());
        // Copied because lef and sis are shared and other tree work, such as
        // taxonomy_preorder_list, rewrites them between calls.
        cgs.ref_first.assign(lef, lef + z);
        cgs.ref_next.assign(sis, sis + z);
        // Internal nodes of the tree in an order that puts children before parents.
        std::vector<int32_t> first(z), next(z), last(z);
        build_child_lists(tree, first.data(), next.data(), last.data(), nullptr);
        cgs.tree_post.clear();
        std::vector<int32_t> stack{static_cast<int32_t>(nt)};
        while (!stack.empty()) {
            int v = stack.back();
            stack.pop_back();
            cgs.tree_post.push_back(v);
            for (int c = first[static_cast<size_t>(v)]; c >= 0; c = next[static_cast<size_t>(c)])
                if (c >= nt) stack.push_back(c);
        }
        std::reverse(cgs.tree_post.begin(), cgs.tree_post.end());
        cgs.size.assign(z, 0);
        // g: the included terminals, summed into the parents children first.
        for (int t = 0; t < nt; ++t)
            if (!cgs.excl[static_cast<size_t>(t)]) ++cgs.size[static_cast<size_t>(tree[t])];
        // With children first, a node's sum is complete before it is added to its parent, so one
        // sweep is enough.
        for (int v : cgs.tree_post)
            if (v != nt) cgs.size[static_cast<size_t>(tree[v])] += cgs.size[static_cast<size_t>(v)];
    }
    // The number of included taxa below node in ref, counted when init was last set.
    const int s = bufprvtree[node];
    const int all = cgs.included;
    cgs.inside.assign(z, 0);
    // Members: the included taxa below node in ref.
    std::vector<int32_t> stack{static_cast<int32_t>(node)};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (v < nt) {
            // Each member is credited to its parent in the other tree. Excluded taxa must be
            // passed over, as their parent there may be 0, which is no group.
            if (!cgs.excl[static_cast<size_t>(v)]) ++cgs.inside[static_cast<size_t>(tree[v])];
            continue;
        }
        for (int c = cgs.ref_first[static_cast<size_t>(v)]; c >= 0;
             c = cgs.ref_next[static_cast<size_t>(c)])
            stack.push_back(c);
    }
    for (int v : cgs.tree_post)
        if (v != nt) cgs.inside[static_cast<size_t>(tree[v])] += cgs.inside[static_cast<size_t>(v)];
    int best = 0;
    double best_score = 0;
    // The root is not a candidate. A score of 1.0 ends the search, and on equal scores the
    // lower-numbered group stays.
    for (int v = nt + 1; v < tree[nt] && best_score < 1.0; ++v) {
        int g = cgs.size[static_cast<size_t>(v)], a = cgs.inside[static_cast<size_t>(v)];
        double score = group_similarity(g, a, s, all);
        if (score > best_score) {
            // For a category of 10 taxa and a group of 9 that shares 8 of them, 1 is added and 2
            // are subtracted. When no group scores, these three keep the values of an earlier
            // call, so the result has to be tested before they are used.
            best_score = score;
            best = v;
            taxadded = g - a;
            taxsubtr = s - a;
            taxtotal = s;
        }
    }
    return best;
}

// The taxonomy room's entry as the data readers call it.
const taxonomy_hooks_row taxonomy_hooks = {
    .taxonomy_from_names = taxonomy_from_names,
};
}  // namespace zem
