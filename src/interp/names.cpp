// Name matching: the edit-cost table and string similarity, the "Did you mean" dialogue
// (never in background mode), the reader of one taxon or tree node, the prefix helpers, and
// taxon names shortened for output. Names themselves are never changed here.
#include "interp/names.h"
#include "data/data_state.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Reads the numbers and names that stand for taxa, matches them against the known names, and
// writes taxon names out. read_taxon_or_node is the entry for input: it returns one taxon, or
// marks several in ladd and says so in read_multitaxa, which a caller has to look at before it
// uses the result. When no name fits, a user at the terminal may be asked through typo_match,
// which rates the candidates with string_similarity. The output half turns a tree's ancestor
// vector into lists of members, with names cut as max_namesize_on_output demands.
int32_t admit_typos = 0;
edit_cost_cell** cellcost = nullptr;
int32_t cellcost_size = 0;
int32_t suscost = 1, gapcost = 1, gapextcost = 1;
// The least similarity at which ask_did_you_mean puts its question; 0.75 allows one wrong letter
// in four.
double name_match_limit = 0.75;
unsigned char usetaxnames = 0;
char apspace[TYPO_SPACE];
char srcspace[TYPO_SPACE];
int32_t read_multitaxa = 0;
int32_t max_namesize_on_output = 0;
int32_t istripledot = 0, last_cut_value_is = 0;
char** data_taxname = nullptr;
char** data_nodmsg = nullptr;

static int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// ---------------------------------------------------------------------------------------
// Edit costs and similarity

// A square table of max(a + 1, b + 1) row addresses, then each row as its own block.
void alloc_edit_costs(int32_t a, int32_t b) {
    // The extra place is for the sentinel that string_similarity puts before each text: names of
    // 10 characters need 11 rows of 11 cells.
    int32_t n = (a > b ? a : b) + 1;
    cellcost = ram_low_array<edit_cost_cell*>(static_cast<uint64_t>(n));
    for (int32_t i = 0; i < n; ++i) cellcost[i] = ram_low_array<edit_cost_cell>(n);
    cellcost_size = n;
}

void free_edit_costs() {
    if (cellcost) ram_release_low(cellcost);
}

static uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

double string_similarity(double limit, const char* a, const char* b, const char* enda,
                         const char* endb) {
    int la = enda ? static_cast<int>(enda - a) : static_cast<int>(std::strlen(a));
    int lb = endb ? static_cast<int>(endb - b) : static_cast<int>(std::strlen(b));
    // Reset at each call, so opening and extending a gap cost the same and the distance is the
    // plain number of letters changed, added or left out.
    suscost = gapcost = gapextcost = 1;
    if (la == 1 && lb == 1 && lower(a[0]) != lower(b[0])) return 0;
    // An empty text has nothing to fill a table with: it only resembles another empty one.
    if (la == 0 || lb == 0) return la == lb ? 1 : 0;
    // A limit of 0 or more measures the distance against the shorter text, a negative one against
    // the longer. This is taken before the sentinels lengthen both texts, so they do not count as
    // matching letters.
    double divisor = limit >= 0 ? (la < lb ? la : lb) : (la > lb ? la : lb);

    // Both texts behind a common sentinel, so that their first characters need not face each
    // other; without room in the arena they are compared as they are.
    char* mark = ram_low_mark();
    bool copied = false;
    uint64_t need_a = round8(static_cast<uint64_t>(la) + 2),
             need_b = round8(static_cast<uint64_t>(lb) + 2);
    if (ram_free_bytes() >= static_cast<uint64_t>(la + lb + 4) &&
        ram_free_bytes() >= need_a + need_b) {
        char* ca = static_cast<char*>(ram_alloc_low(need_a));
        char* cb = static_cast<char*>(ram_alloc_low(need_b));
        ca[0] = cb[0] = 1;
        std::memcpy(ca + 1, a, static_cast<size_t>(la));
        std::memcpy(cb + 1, b, static_cast<size_t>(lb));
        ca[la + 1] = cb[lb + 1] = 0;
        a = ca;
        b = cb;
        ++la;
        ++lb;
        copied = true;
    }
    auto give_back = [&] {
        if (copied) ram_release_low(mark);
    };

    // The table made for these lengths, or a private one when it is missing or too small.
    std::vector<edit_cost_cell> own;
    bool use_table = cellcost && la <= cellcost_size && lb <= cellcost_size;
    if (!use_table) own.resize(static_cast<size_t>(la) * static_cast<size_t>(lb));
    auto cell = [&](int i, int j) -> edit_cost_cell& {
        return use_table ? cellcost[i][j] : own[static_cast<size_t>(i) * lb + j];
    };

    // Stands for a move that can't be made at an edge of the table: larger than real costs, yet
    // far from overflow when a cost is added to it.
    constexpr int32_t none = 10000000;
    for (int j = 0; j < lb; ++j) {
        int32_t column_least = 100000000;
        for (int i = 0; i < la; ++i) {
            // cost[0] leaves a letter of b unmatched, cost[2] a letter of a, cost[1] pairs the two
            // letters, and cost[3] is the least of the three. Where the neighbour's least is
            // itself a gap of the same kind, the new gap extends it.
            edit_cost_cell& here = cell(i, j);
            bool differ = lower(a[i]) != lower(b[j]);
            if (i == 0 && j == 0) {
                here.cost[0] = here.cost[2] = none;
                here.cost[1] = differ ? suscost : 0;
                here.cost[3] = here.cost[1];
            } else {
                if (j == 0) {
                    here.cost[0] = none;
                } else {
                    const edit_cost_cell& left = cell(i, j - 1);
                    here.cost[0] =
                        left.cost[3] + (left.cost[3] == left.cost[0] ? gapextcost : gapcost);
                }
                if (i == 0) {
                    here.cost[2] = none;
                } else {
                    const edit_cost_cell& up = cell(i - 1, j);
                    here.cost[2] = up.cost[3] + (up.cost[3] == up.cost[2] ? gapextcost : gapcost);
                }
                if (i == 0 || j == 0)
                    here.cost[1] = none;
                else
                    here.cost[1] = cell(i - 1, j - 1).cost[3] + (differ ? suscost : 0);
                int32_t least = here.cost[0];
                if (here.cost[1] < least) least = here.cost[1];
                if (here.cost[2] < least) least = here.cost[2];
                here.cost[3] = least;
            }
            if (here.cost[3] < column_least) column_least = here.cost[3];
        }
        // Each alignment crosses every column and no step has a negative cost, so the final
        // distance can't be below this column's least. "xcat" against "cat" with limit 0.75 stops
        // at the "c": the least is 1, and 1 - 1/3 is under the limit.
        if (limit > 0 && 1.0 - column_least / divisor < limit) {
            give_back();
            return 0;
        }
    }
    int32_t d = cell(la - 1, lb - 1).cost[3];
    give_back();
    if (d == 0) return 1;
    double s = 1.0 - d / divisor;
    // The distance can exceed the shorter length: "ab" and "wxyz" with limit 0 give 1 - 4/2 = -1,
    // returned as 0.
    return s < 0 ? 0 : s;
}

// ---------------------------------------------------------------------------------------
// The "Did you mean" dialogue

static void copy_cut(char* dst, const char* src, size_t most) {
    size_t n = std::strlen(src);
    if (n > most) n = most;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int ask_did_you_mean(const char* typed, const char* known, const char* context) {
    copy_cut(apspace, typed, TYPO_SPACE - 1);
    // The known name is compared only over the length typed. "Dros" equals the start of
    // "Drosophila" and is accepted without a question; "Drps" differs in one letter of four, which
    // gives 0.75, and is asked about.
    copy_cut(srcspace, known, std::strlen(apspace));
    double s = string_similarity(name_match_limit, apspace, srcspace);
    if (s == 1) return 1;
    if (s < name_match_limit) return 0;
    clear_progress_line(); // only when not a slave, reports are on and no resampling runs
    std::fprintf(stderr,
                 "\n\n\rDid you mean:\n\r%13s \"%s\"\n\r\ninstead of:\n\r              \"%s\" "
                 "?\n\r(y/n/cancel)? ",
                 context, known, apspace);
    std::fflush(stderr);
    set_key_wait_mode(1);
    int answer;
    for (;;) {
        int c = wait_key();
        if (c == -1) { // nobody left to answer: the question is given up
            answer = 'c';
            break;
        }
        if (c < -128 || c > 255) continue;
        if (c == 'y' || c == 'Y')
            answer = 'y';
        else if (c == 'n' || c == 'N')
            answer = 'n';
        else if (c == 'c' || c == 27)
            answer = 'c';
        else
            continue;
        break;
    }
    std::fputs("\r                 \r", stderr);
    std::fflush(stderr);
    set_key_wait_mode(0);
    // Cancel raises an error, whereas a no returns 0 and lets the caller go on to its next
    // candidate.
    if (answer == 'c') error_printf("Can't match %s name!", context);
    return answer == 'y';
}

int typo_match(const char* typed, const char* known, const char* context) {
    if (inbground) return 0;
    return ask_did_you_mean(typed, known, context);
}

// ---------------------------------------------------------------------------------------
// Prefix and substring tests

int nocase_prefix_mismatch(const char* a, const char* b) {
    // Stops at the first letter of a that b does not have in the same place, the end of b
    // included, and returns it. 0 means that b begins with a, as it does with an empty a.
    for (; *a; ++a, ++b)
        if (lower(*a) != lower(*b)) return static_cast<unsigned char>(*a);
    return 0;
}

int cmdname_prefix_mismatch(const char* word) { return nocase_prefix_mismatch(cmdname, word); }

int nocase_prefix_test_b(const char* a, const char* b) {
    for (; *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return static_cast<unsigned char>(*b);
    return 0;
}

int contains_nocase(const char* s, const char* t) {
    // An empty text is found nowhere, so a lone ":" typed for a taxon ends in "No name contains".
    if (!*t) return 0;
    for (; *s; ++s)
        if (nocase_prefix_mismatch(t, s) == 0) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// One taxon or tree node

int taxon_in_clade(const int32_t* tree, int taxon, int node) {
    // Each entry but that of the root, nt, holds an ancestor below its masked top bit. With nt 3
    // and tree {3, 4, 4, 5, 3}, taxon 1 climbs 1, 4, 3, so it lies in the clades of 4 and 3. A
    // taxon in the tree also lies in its own clade.
    if ((tree[taxon] & 0x7FFFFFFF) == 0) return 0; // not in the tree
    int a = taxon;
    for (int steps = 0; steps <= nodz; ++steps) {
        if (a == node) return 1;
        if (a == nt) return 0;
        a = tree[a] & 0x7FFFFFFF;
        if (a < nt || a >= nodz) return 0; // a broken vector ends the walk
    }
    return 0;
}

static void clear_ladd() {
    if (ladd) std::memset(ladd, 0, static_cast<size_t>(nt) * sizeof *ladd);
}

// Marks taxon t in ladd; returns 1 when it was not marked before.
static int mark_ladd(int t) {
    if (!ladd || ladd[t]) return 0;
    ladd[t] = 1;
    return 1;
}

static void mark_taxon_group(int g, int& count) {
    if (!taxgroup) return;
    // Adds what mark_ladd returns, so a taxon that belongs to two of the chosen groups is counted
    // once.
    for (int t = 0; t < nt; ++t)
        if (taxgroup[t] & (1u << g)) count += mark_ladd(t);
}

// "{" groups "}": every taxon of the chosen taxon groups goes into ladd.
static void read_taxon_groups() {
    gtch(); // the brace
    clear_ladd();
    int count = 0;
    for (;;) {
        int c = peek_nonblank();
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, NUM_GROUPS - 1, "group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) mark_taxon_group(g, count);
        } else if (c == ';') {
            error_exit("Unexpected semicolon within brackets");
        } else if (c == '}') {
            gtch();
            break;
        } else {
            if (read_command_word() == 0) error_exit("Found allien character within brackets");
            std::string word = cmdname;
            bool any = false;
            for (int g = 0; g < NUM_GROUPS && taxgroupname; ++g)
                if (taxgroupname[g] && equal_nocase(word.c_str(), taxgroupname[g])) {
                    mark_taxon_group(g, count);
                    any = true;
                }
            if (!any && admit_typos && input_is_terminal())
                for (int g = 0; g < NUM_GROUPS && taxgroupname; ++g)
                    if (taxgroupname[g] && typo_match(word.c_str(), taxgroupname[g], "taxon")) {
                        mark_taxon_group(g, count);
                        any = true;
                    }
            if (!any) error_exit("No taxon group named", word);
        }
    }
    tread_placed_taxa += count;
    // Set to 2 however many taxa were marked: it tells that the answer is a set in ladd, not how
    // large the set is.
    read_multitaxa = 2;
}

// "@" T N: every taxon of tree T below node N goes into ladd; the highest is returned.
static int read_taxa_below_node() {
    gtch(); // the "@"
    int tree = read_int_arg();
    check_tree_number(tree);
    int node = read_int_arg();
    check_node_number(node, tree);
    clear_ladd();
    int count = 0, highest = -1;
    for (int t = 0; t < nt; ++t)
        if (taxon_in_clade(mem_tree[tree], t, node)) {
            count += mark_ladd(t);
            highest = t;
        }
    tread_placed_taxa += count;
    // A single taxon is fully given by the return value, so it is reported like a plain one. With
    // no taxon below the node the return value is -1.
    read_multitaxa = count == 1 ? 0 : count;
    return highest;
}

static bool is_name_char(int c) {
    return std::isalnum(c) || c == '.' || c == ':' || c == '?' || c == '@' || c == '_';
}

int read_taxon_or_node() {
    // The caller has already read the first character; it is put back to be read again here.
    ungtch();
    int c = peek_nonblank();
    read_multitaxa = 0;
    if (std::isdigit(c)) {
        ++tread_placed_taxa;
        // Text that starts with a digit is taken as a number and not looked up as a name; taxa run
        // from 0 to nt - 1.
        int n = read_int_arg();
        if (n >= nt) error_exit("Error: no taxon", int_to_str(n));
        return n;
    }
    if (c == '{') {
        read_taxon_groups();
        return 0;
    }
    if (c == '@') return read_taxa_below_node();

    ++tread_placed_taxa;
    int n = 0;
    for (;;) {
        c = gtch();
        if (!is_name_char(c) || n >= Namesize - 1) break;
        cmdname[n++] = static_cast<char>(c);
    }
    ungtch();
    cmdname[n] = 0;
    if (n == 0) return -1;

    std::string name = cmdname;
    bool partial = name[0] == ':';
    bool abbreviation = !partial && n >= 3 && name.compare(n - 3, 3, "...") == 0;
    // ":cat" gives the key "cat", looked for anywhere in a name; "Dros..." has n = 7 and gives
    // "Dros". Both forms mark each match in ladd, while a plain name stops at its first match.
    std::string key = partial ? name.substr(1) : abbreviation ? name.substr(0, n - 3) : name;
    int first = -1, count = 0;
    if (partial || abbreviation) {
        clear_ladd();
        for (int t = 0; t < nt && taxname; ++t)
            if (taxname[t] && (partial ? contains_nocase(taxname[t], key.c_str())
                                       : equal_nocase(key.c_str(), taxname[t]))) {
                count += mark_ladd(t);
                if (first < 0) first = t;
            }
        if (partial && first < 0) error_exit("No name contains", key);
    } else {
        for (int t = 0; t < nt && taxname && first < 0; ++t)
            if (taxname[t] && equal_nocase(key.c_str(), taxname[t])) first = t;
    }
    // Taxa too unlike the key are passed over without a question. A plain name ends with the first
    // candidate accepted; one with "..." goes on through the taxa and may collect several.
    if (first < 0 && admit_typos && input_is_terminal()) {
        for (int t = 0; t < nt && taxname; ++t) {
            if (!taxname[t] || !typo_match(key.c_str(), taxname[t], "taxon")) continue;
            if (first < 0) first = t;
            if (!abbreviation) break;
            count += mark_ladd(t);
        }
    }
    if (first < 0) error_exit("Unidentified taxon name:", name);
    // 0 says that the returned taxon is the whole answer; otherwise first is merely the lowest of
    // those marked in ladd.
    read_multitaxa = count > 1 ? count : 0;
    return first;
}

// ---------------------------------------------------------------------------------------
// Name output

// The length of the name as it is to be shown: the species part (up to "____" or "@") when
// the setting is negative, its first max_namesize_on_output characters when that is shorter
// than Namesize, else the whole name.
static size_t shown_length(const char* name) {
    size_t len = std::strlen(name);
    if (max_namesize_on_output < 0) {
        const char* at = std::strchr(name, '@');
        const char* under = std::strstr(name, "____");
        size_t cut = len;
        if (at) cut = static_cast<size_t>(at - name);
        // The mark that comes first decides: "Felis_catus____Felidae@x" is cut to 11 characters.
        if (under && static_cast<size_t>(under - name) < cut)
            cut = static_cast<size_t>(under - name);
        return cut;
    }
    if (max_namesize_on_output == 0 || max_namesize_on_output >= Namesize) return len;
    size_t most = static_cast<size_t>(max_namesize_on_output);
    return len < most ? len : most;
}

char* short_name_copy(const char* name) {
    size_t n = shown_length(name);
    if (n > sizeof junkstr - 1) n = sizeof junkstr - 1;
    std::memcpy(junkstr, name, n);
    junkstr[n] = 0;
    // The copy lies in a shared buffer that the next call overwrites, so it has to be used before
    // then.
    return junkstr;
}

void print_name_truncated(const char* name) {
    std::string shown(name, shown_length(name));
    print_strings(shown);
}

void print_taxon_name(int taxon) {
    // A taxon out of range, names switched off or a missing name gives the number instead; a blank
    // follows in both cases.
    if (taxon >= 0 && taxon < nt && usetaxnames && taxname && taxname[taxon]) {
        print_name_truncated(taxname[taxon]);
        print_strings(" ");
    } else {
        print_strings(int_to_str(taxon), " ");
    }
}

void print_clade_taxa(const int32_t* tree, int node) {
    print_strings("(");
    for (int t = nt - 1; t >= 0; --t) {
        // Node 0 asks for the taxa left out of the tree, whose ancestor entry is 0.
        bool in = node == 0 ? (tree[t] & 0x7FFFFFFF) == 0 : taxon_in_clade(tree, t, node);
        if (in) print_taxon_name(t);
    }
    print_strings(")");
}

static void print_members(const int32_t* tree, int node, int depth) {
    print_strings("(");
    // The root's entry holds the end of the places in use instead of an ancestor, which is why the
    // loop skips nt. For {3, 4, 4, 5, 3} with nt 3 and names off, node 3 prints "(0 (1 2 ))": 0
    // and 4 have the ancestor 3, and 1 and 2 have 4.
    int nodes = tree[nt] & 0x7FFFFFFF;
    if (nodes > nodz) nodes = nodz;
    for (int i = 0; i < nodes; ++i) {
        if (i == nt || i == node || (tree[i] & 0x7FFFFFFF) != node) continue;
        if (i < nt)
            print_taxon_name(i);
        else if (depth < nodz) // a vector with a cycle must not recurse forever
            print_members(tree, i, depth + 1);
    }
    print_strings(")");
}

void print_group_members(int node) {
    if (plotted_tree) print_members(plotted_tree, node, 0);
}

int find_name_cut(const char* name) {
    int len = static_cast<int>(std::strlen(name));
    int dots = 0, unders = 0;
    istripledot = 0;
    last_cut_value_is = len;
    for (int i = 0; i < len; ++i) {
        // Another character breaks a run. "Dros..." has its third dot at i = 6 and is cut at 4;
        // "Felis____x" has its fourth underscore at i = 8 and is cut at 5. The run completed first
        // decides.
        dots = name[i] == '.' ? dots + 1 : 0;
        unders = name[i] == '_' ? unders + 1 : 0;
        if (dots == 3) {
            last_cut_value_is = i - 2;
            istripledot = 1;
            break;
        }
        if (unders == 4) {
            last_cut_value_is = i - 3;
            break;
        }
    }
    // The full length is returned, not the cut; last_cut_value_is equals it when neither mark
    // occurs.
    return len;
}

void restore_name_arrays() {
    // Only a loaded data set has name arrays of its own to go back to.
    if (!datonlytag) return;
    if (data_taxname) taxname = data_taxname;
    if (data_nodmsg) nodmsg = data_nodmsg;
}

} // namespace zem
