// Scope lists and number checks. parse_scope_list is the one reader of lists of items in
// command text; it only marks items in the caller's array and never acts on them.
#include "interp/scope.h"
#include "interp/interp_rows.h"
#include "cscript/cscript_state.h"
#include "data/data_state.h"
#include "data/host_groups_state.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/startup.h"
#include "links/links_state.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace zem {

// The last range read by read_scope_range, lowest then highest, both inclusive. Each call
// overwrites it, so a caller takes the values before reading another range.
int32_t scopis[2] = {0, 0};

// The set is spelled out, so it doesn't depend on the locale and the test accepts any int.
static bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ---------------------------------------------------------------------------------------
// Number checks

void check_given_number(int n, const char* what) {
    // A negative value stands for "no number was given", so this test comes before the upper limit
    // is looked at.
    if (n < 0) error_exit("Must give", what, "number");
}

// The limit is exclusive. A negative n passes, which is why the checks below call
// check_given_number first.
void check_number_below(int n, int limit, const char* what) {
    if (n >= limit) error_exit(what, "number", int_to_str(n), "?");
}

void check_tree_number(int n) {
    check_given_number(n, "tree");
    check_number_below(n, trees_in_mem, "Tree");
}

void check_taxon_number(int n) {
    check_given_number(n, "taxon");
    check_number_below(n, nt, "Taxon");
}

void check_character_number(int n) {
    check_given_number(n, "character");
    check_number_below(n, nc, "Character");
}

// The tree number must have been checked already, because it indexes mem_tree here.
void check_node_number(int n, int tree) {
    check_given_number(n, "node");
    // Entry nt of a tree's row holds its number of nodes, with the top bit masked off. Without a
    // tree the count is 0, so every node number is refused.
    int nodes = mem_tree && mem_tree[tree] ? mem_tree[tree][nt] & 0x7FFFFFFF : 0;
    if (n >= nodes) error_exit("No node", int_to_str(n), "in tree", int_to_str(tree));
}

// Size of the buffer number_list_text needs, terminator included. Each number is charged a comma
// though the first has none, so a non-empty list leaves one byte spare: marks 3 and 12 give 1 + 2
// + 3 = 6, while "3,12" takes 5.
int number_list_length(const uint8_t* marks, int n) {
    int length = 1;
    char digits[16];
    for (int i = 0; i < n; ++i)
        if (marks[i]) length += std::snprintf(digits, sizeof digits, "%i", i) + 1;
    return length;
}

// The buffer must hold number_list_length bytes for the same marks, since nothing is bounded here.
// With no marks the text is empty.
void number_list_text(const uint8_t* marks, int n, char* buffer) {
    char* p = buffer;
    *p = 0;
    for (int i = 0; i < n; ++i) {
        if (!marks[i]) continue;
        if (p != buffer) *p++ = ',';
        p += std::sprintf(p, "%i", i);
    }
}

// ---------------------------------------------------------------------------------------
// Ranges

void read_scope_range(int lowest, int highest, const char* kind) {
    bool taxa = std::strcmp(kind, "taxon") == 0;
    int lo, hi;
    bool range = true;
    int c = gtch();
    if (c == '.') {
        lo = lowest;
    } else {
        if (std::isdigit(c)) {
            ungtch();
            lo = read_int_arg();
        } else if (taxa) {
            // No ungtch here, unlike the other two branches: read_taxon_or_node is called with the
            // first character already taken, as for the upper bound below.
            lo = read_taxon_or_node();
        } else {
            ungtch();
            // -1 marks something that is no number. The callers here pass 0 as lowest, so the
            // bounds check below refuses it.
            lo = -1;
        }
        // The point is expected as the very next character; blanks are not skipped here.
        if (gtch() != '.') {
            ungtch();
            range = false;
        }
    }
    if (!range) {
        hi = lo;
    } else {
        // Blanks after the point are skipped, so "3. 5" means 3 to 5 here. In number_or_range the
        // blank closes the range, and "3. 5" is 3 to the last item, then 5.
        int d = peek_nonblank();
        if (std::isdigit(d)) {
            hi = read_int_arg();
        } else if (std::isalpha(d)) {
            if (taxa) {
                gtch();
                hi = read_taxon_or_node();
            } else {
                hi = -1;
            }
        } else {
            hi = highest;
        }
    }
    // Bounds may come in either order: "7.3" is the same as "3.7". Swapping first also lets the
    // checks below name the offending bound.
    if (lo > hi) std::swap(lo, hi);
    if (lo < lowest || lo > highest) error_exit("Error in scope:", kind, int_to_str(lo), "?");
    if (hi < lowest || hi > highest) error_exit("Error in scope:", kind, int_to_str(hi), "?");
    scopis[0] = lo;
    scopis[1] = hi;
}

// ---------------------------------------------------------------------------------------
// Lists

namespace {

// These characters end a list for the command to interpret. The reader only peeks at them, so the
// caller still finds them in the input.
bool ends_list(int c) { return c == 0 || std::strchr("&/;<=>\\]", c) != nullptr; }

// What may follow the point of an open range "n." (the range then runs to the last item).
bool ends_open_range(int c) {
    return c == 0 || is_white(c) || std::strchr("|.!&()*+-/@;<=>[]{}", c) != nullptr;
}

// State of one list while it is read. Offsets count from `first`: marks[0] and names[0] belong to
// item `first`. Groups, tree nodes and complexes work with absolute item numbers and are converted
// before put().
struct list_reader {
    uint8_t* marks;
    int first, count;
    const char* kind;
    char* const* names;
    bool trees, vault, taxa, chars, hosts;
    uint8_t mark = SCOPE_LISTED;
    int32_t result = 0;
    bool taken = false; // some item was named, whether or not it marked anything
    // The window numbers and names refer to: all items, or the run of a block's characters.
    int window_first = 0, window_count = 0, block = 0;

    // An end at or below the start gives an empty range, in which every number is refused. A kind
    // that matches none of the five flags has no groups, "@" or "^", only numbers and, if given,
    // names.
    list_reader(uint8_t* m, int f, int e, const char* k, char* const* n)
        : marks(m), first(f), count(e > f ? e - f : 0), kind(k), names(n) {
        trees = std::strcmp(kind, "tree") == 0;
        vault = std::strcmp(kind, "vault-tree") == 0;
        taxa = std::strcmp(kind, "taxon") == 0;
        chars = std::strcmp(kind, "character") == 0;
        hosts = std::strcmp(kind, "host") == 0;
        window_count = count;
    }

    bool has_groups() const { return trees || vault || taxa || chars || hosts; }

    // Offsets outside the list are dropped silently, which tree_node relies on for taxa out of
    // range. An item already marked is not counted again, and a removal counts only if the item
    // had a mark: "2.4 - 3" goes from 3 to 2.
    void put(int offset) {
        if (offset < 0 || offset >= count) return;
        if (mark == SCOPE_LISTED) {
            if (!marks[offset]) ++result;
        } else if (marks[offset]) {
            --result;
        }
        marks[offset] = mark;
    }

    [[noreturn]] void no_item(int n) {
        if (block) error_exit("No", kind, int_to_str(n), "in block", int_to_str(block));
        error_exit("No", kind, int_to_str(n));
    }

    // Returns n unchanged, or ends the command through no_item. The limit is the window's, so
    // inside a block the number is the one within that block.
    int checked(int n) {
        if (n < 0 || n >= window_count) no_item(n);
        return n;
    }

    // n, n.m, n., .m and "." alone, counted within the window.
    void number_or_range() {
        int lo, hi;
        bool open = false;
        if (peek_nonblank() == '.') {
            gtch();
            lo = checked(0);
            open = true;
        } else {
            lo = checked(read_int_arg());
            if (peek_nonblank() == '.') {
                gtch();
                open = true;
            }
        }
        hi = lo;
        if (open) {
            // Looks at the very next character, blank included, and puts it back. If it closes the
            // range, the upper bound is the window's last item; an empty window has none and is
            // refused.
            int c = gtch();
            ungtch();
            hi = ends_open_range(c) ? checked(window_count - 1) : checked(read_int_arg());
        }
        if (lo > hi) std::swap(lo, hi);
        // Example: with a block's window starting at offset 40, "2.4" marks offsets 42 to 44.
        for (int i = lo; i <= hi; ++i) put(window_first + i);
        taken = true;
    }

    // Marks every item of the window that matches, not just the first. A leading ":" asks for
    // names containing the rest of the word; otherwise the whole name must match. Case is ignored
    // both ways, and items without a name are skipped.
    bool search_names(const std::string& word) {
        bool any = false;
        bool partial = word[0] == ':';
        const char* key = partial ? word.c_str() + 1 : word.c_str();
        for (int i = window_first; i < window_first + window_count; ++i) {
            const char* name = names[i];
            if (!name) continue;
            if (partial ? contains_nocase(name, key) : equal_nocase(key, name)) {
                put(i);
                any = true;
            }
        }
        return any;
    }

    // The words that name hosts by their role; 1 when the word was one of them.
    bool host_word(const std::string& word) {
        int host = interp_data_calls.host_of_role_word(word.c_str());
        // A host outside the list counts as not found, so name() goes on to try the word as an
        // ordinary name.
        if (host < 0 || host - first < 0 || host - first >= count) return false;
        put(host - first);
        return true;
    }

    // Tries role words (hosts only), then names, and only if both fail the typo-tolerant
    // comparison, which is kept to terminal input so that a command file is never matched by
    // guesswork.
    void name() {
        if (read_command_word() == 0) error_exit("Expected a", kind, "name");
        std::string word = cmdname;
        bool any = hosts && host_word(word);
        if (!any) any = search_names(word);
        if (!any && admit_typos && input_is_terminal())
            for (int i = window_first; i < window_first + window_count; ++i)
                if (names[i] && typo_match(word.c_str(), names[i], kind)) {
                    put(i);
                    any = true;
                }
        if (!any) {
            if (block) error_exit("No", kind, "named", word, "in block", int_to_str(block));
            error_exit("No", kind, "named", word);
        }
        // From here the result only says that the list is not empty: "0.4" counts 5, but a name
        // after it sets 1. Callers can't take it as an exact number of items.
        result = 1;
        taken = true;
    }

    // Trees and vault trees share one set of groups of variable number; the other kinds have a
    // fixed number.
    int group_count() const { return trees || vault ? num_treegroups : NUM_GROUPS; }

    char** group_names() const {
        if (trees || vault) return treegroupname;
        if (taxa) return taxgroupname;
        if (chars) return chargroupname;
        return hostgroupname;
    }

    // Tree groups span several 32-bit words per tree, so group 37 is bit 5 of word 1. The other
    // kinds keep one mask word per item. An item without a row or mask is in no group.
    bool item_in_groups(int item, int lo, int hi) const {
        if (trees || vault) {
            uint32_t* const* rows = vault ? vault_treegroup : treegroup;
            if (!rows || !rows[item]) return false;
            const uint32_t* words = rows[item];
            for (int g = lo; g <= hi; ++g)
                if (g / 32 < treegroupcells && (words[g / 32] & (1u << (g % 32)))) return true;
            return false;
        }
        const uint32_t* masks = taxa ? taxgroup : chars ? chargroup : hostgroup;
        if (!masks || (taxa && item >= nt) || (chars && item >= nc)) return false;
        for (int g = lo; g <= hi; ++g)
            if (masks[item] & (1u << g)) return true;
        return false;
    }

    void apply_groups(int lo, int hi) {
        for (int i = 0; i < count; ++i)
            if (item_in_groups(first + i, lo, hi)) put(i);
        // Set even if the groups have no members, so naming an empty group still counts as a
        // non-empty list.
        taken = true;
    }

    // "{" numbers, ranges and names of groups "}".
    void groups() {
        gtch();
        const char* context = trees || vault ? "tree-group" : kind;
        char** gnames = group_names();
        for (;;) {
            int c = peek_nonblank();
            if (std::isdigit(c) || c == '.') {
                // An open range such as "{3.}" runs to the last group, because "}" is neither
                // digit nor letter to read_scope_range.
                read_scope_range(0, group_count() - 1, trees || vault ? "tree-group" : "group");
                apply_groups(scopis[0], scopis[1]);
            } else if (c == ';') {
                error_exit("Unexpected semicolon within brackets");
            } else if (c == '}') {
                gtch();
                return;
            } else {
                if (read_command_word() == 0) error_exit("Found allien character within brackets");
                std::string word = cmdname;
                bool any = false;
                // No early stop: if several groups carry the name, the members of each are marked.
                for (int g = 0; gnames && g < group_count(); ++g)
                    if (gnames[g] && equal_nocase(word.c_str(), gnames[g])) {
                        apply_groups(g, g);
                        any = true;
                    }
                if (!any && admit_typos && input_is_terminal())
                    for (int g = 0; gnames && g < group_count(); ++g)
                        if (gnames[g] && typo_match(word.c_str(), gnames[g], context)) {
                            apply_groups(g, g);
                            any = true;
                        }
                if (!any) error_exit("No", kind, "group named", word);
            }
        }
    }

    // "@" T N for taxa: the taxa of tree T below node N.
    void tree_node() {
        int tree = read_int_arg();
        // Must come before check_node_number, which indexes the tree unchecked.
        check_tree_number(tree);
        int node = read_int_arg();
        check_node_number(node, tree);
        // Nodes below nt are the taxa themselves, so such a node stands for that one taxon.
        if (node < nt) {
            put(node - first);
        } else {
            for (int t = 0; t < nt; ++t)
                if (taxon_in_clade(mem_tree[tree], t, node)) put(t - first);
        }
        result = 1;
        taken = true;
    }

    // "@" b for characters: later numbers and names refer to block b (0: all characters).
    void block_restriction() {
        int b = read_int_arg();
        // A negative number means none was given, so a block name is tried: exact matches first,
        // then typos at the terminal. The loops stop at the first block found.
        if (b < 0 && blockname && read_word() > 0) {
            std::string word = cmdname;
            for (int k = 0; k <= nblocks && b < 0; ++k)
                if (blockname[k] && equal_nocase(word.c_str(), blockname[k])) b = k;
            if (b < 0 && admit_typos && input_is_terminal())
                for (int k = 0; k <= nblocks && b < 0; ++k)
                    if (blockname[k] && typo_match(word.c_str(), blockname[k], "block")) b = k;
            if (b < 0) error_exit("No block named", word);
        }
        if (b < 0) error_exit("Must give a block number ( 0 -", int_to_str(nblocks), "after @");
        if (b > nblocks) error_exit("Only valid blocks are 0 -", int_to_str(nblocks));
        // Stays in force until another "@" or the end of the list. It narrows numbers and names
        // only; groups and complexes still look at the whole list.
        block = b;
        if (b == 0) {
            window_first = 0;
            window_count = count;
            return;
        }
        int start = 0;
        int limit = first + count < nc ? first + count : nc;
        // Takes the first unbroken run of characters belonging to the block. Without charcodes,
        // start reaches the limit, so the loop for the end never reads the null pointer. A block
        // not found gives an empty window.
        while (start < limit && !(charcodes && charcodes[start].block == static_cast<uint32_t>(b)))
            ++start;
        int end = start;
        while (end < limit && charcodes[end].block == static_cast<uint32_t>(b)) ++end;
        window_first = start - first;
        window_count = end - start;
        // The block may begin before the list does. With first = 45 and a block of characters 40
        // to 49, the window goes from -5 with 10 items to 0 with 5, and number 0 is then character
        // 45.
        if (window_first < 0) {
            window_count += window_first;
            window_first = 0;
        }
        // A block lying wholly before the list leaves a negative count; as 0 it makes each number
        // refused.
        if (window_count < 0) window_count = 0;
    }

    // "^" complexes of linked characters.
    void complexes() {
        gtch();
        // The links are rebuilt only if no complexes are known, and the count is tested again
        // afterwards.
        if (!inappnucs) links_hooks.links_rebuild();
        if (!inappnucs) error_exit("No character complexes defined");
        int c = peek_nonblank();
        if (!std::isdigit(c) && c != '.')
            error_exit("Expected a complex number after \"^\" symbol");
        read_scope_range(0, inappnucs - 1, "character complex");
        for (int i = 0; i < count; ++i) {
            int ch = first + i;
            if (isinnuc && ch < nc && isinnuc[ch] >= scopis[0] && isinnuc[ch] <= scopis[1]) put(i);
        }
        taken = true;
    }

    // The sign holds for what follows until the next sign. "3.8 - 5 6 + 1" counts 6, drops to 4,
    // then reaches 5, leaving 1, 3, 4, 7 and 8 listed. Digits are tested before names, so a name
    // starting with a digit is read as a number.
    int32_t read() {
        for (;;) {
            int c = peek_nonblank();
            if (ends_list(c)) break;
            if (c == '+' || c == '-') {
                gtch();
                mark = c == '+' ? SCOPE_LISTED : SCOPE_REMOVED;
            } else if (c == '@') {
                gtch();
                if (taxa)
                    tree_node();
                else if (chars)
                    block_restriction();
                else
                    error_exit("@ can be used only in reference to taxa or characters");
            } else if (c == '^' && chars) {
                complexes();
            } else if (c == '{' && has_groups()) {
                groups();
            } else if (std::isdigit(c) || c == '.') {
                number_or_range();
            } else if (names) {
                name();
            } else {
                error_exit("Expecting", kind, "number");
            }
        }
        // Removals alone leave the count at 0; the list was not empty all the same.
        if (taken && result == 0) return 1;
        return result;
    }
};

} // namespace

// Returns 0 for an empty list and nonzero otherwise. Marks are written while reading, so an error
// later in the list leaves the earlier items marked in the caller's array.
int32_t parse_scope_list(uint8_t* marks, int first, int end, const char* kind, char* const* names) {
    peek_nonblank();
    bool tree_kind = std::strcmp(kind, "tree") == 0 || std::strcmp(kind, "vault-tree") == 0;
    const unsigned char* script = nullptr;
    if (tree_kind && use_treelist_from_cscript)
        script = treelist_from_cscript;
    else if (std::strcmp(kind, "taxon") == 0 && use_taxlist_from_cscript)
        script = taxlist_from_cscript;
    else if (std::strcmp(kind, "character") == 0 && use_charlist_from_cscript)
        script = charlist_from_cscript;
    // A selection supplied by a script replaces the text, which is not parsed. It is indexed by
    // absolute item number, the caller's array from `first`, and the result is 1 even if nothing
    // is marked.
    if (script) {
        for (int i = first; i < end; ++i) marks[i - first] = script[i];
        return 1;
    }
    list_reader reader(marks, first, end, kind, names);
    if (reader.count) std::memset(marks, 0, static_cast<size_t>(reader.count));
    return reader.read();
}

} // namespace zem
