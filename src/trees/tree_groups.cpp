// Tree groups: automatic groups, the removal of groups and of the model-tree group, and the
// command "tgroup" with its readers of names, group lists, criteria and random draws. The
// group data belong to the tree buffer (treebuf.cpp), which carries them with their trees.
#include "trees/tree_groups.h"
#include "trees/trees_rows.h"
#include "consensus/consensus_state.h"
#include "cscript/cscript_state.h"
#include "data/data.h"
#include "data/groups.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include "trees/treebuf.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Manages tree groups, kept as bits: each tree has a set of 32-bit cells in treegroup, and
// treegroupdef has a bit for each group that is defined. The command tgroup looks at its next
// character and then switches automatic grouping, sets the number of groups, or undefines, lists
// or defines groups. A definition runs in two steps: selectors mark trees in a group_definition,
// then apply turns the marks into membership changes. Automatic groups and "=" definitions both
// advance nextautotreegroup. An empty or null name gives a group a default name made from its
// number.
void set_tree_group_name(int g, const char* name) {
    if (!name || !*name)
        std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    else
        std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name);
}

// Group 37, for example, is bit 5 of cell 1.
static void define_tree_group(int g) { treegroupdef[g / 32] |= 1u << (g % 32); }

// Past the last group the count starts again: with 32 groups, 31 is followed by 0, so automatic
// groups then reuse the lowest numbers.
static void next_auto_group_after(int g) {
    nextautotreegroup = g + 1 >= num_treegroups ? 0 : g + 1;
}

// Puts trees first to end - 1 into the next automatic group and moves on to the following one.
// Nothing happens while automatic groups are off. An empty range still names and defines the group
// and uses up its number.
void auto_tree_group(const char* name, int first, int end) {
    if (!autotreegroups) return;
    check_not_resampling();
    int g = nextautotreegroup;
    set_tree_group_name(g, name);
    for (int t = first; t < end; ++t) {
        // Clears the tree's whole set, so the tree ends up in this group alone.
        std::memset(treegroup[t], 0, sizeof(uint32_t) * static_cast<size_t>(treegroupcells));
        put_tree_in_group(t, g);
    }
    define_tree_group(g);
    next_auto_group_after(g);
}

// Empties each defined group whose name is exactly "Model_tree", case included. The group keeps
// its name and stays defined; only the trees leave it.
void clear_model_tree_group() {
    for (int g = 0; g < num_treegroups; ++g)
        if (tree_group_defined(g) && std::strcmp(treegroupname[g], "Model_tree") == 0)
            for (int t = 0; t < trees_in_mem; ++t) take_tree_from_group(t, g);
}

static bool is_group_delimiter(int c) {
    // strchr also finds the zero that ends the string, so a zero character has to be ruled out
    // separately.
    return std::strchr("|!&()*+-/@;<=>[]{}", c) != nullptr && c != 0;
}

// --- Undefining groups -----------------------------------------------------------------------

void undefine_tree_groups(uint32_t* defs, char** names, int n, uint32_t** sets) {
    if (!datatag || !defs || !names) error_exit("Can't undefine groups --none defined");
    // Groups are only noted here while the list is read. Nothing is cleared until the whole list
    // has been accepted, so an error in a later name leaves every group as it was.
    std::vector<bool> gone(static_cast<size_t>(num_treegroups), false);
    for (;;) {
        int c = peek_nonblank();
        if (c == ';' || c == 0 || c == EOF) break;
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, num_treegroups - 1, "tree-group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) gone[static_cast<size_t>(g)] = true;
            continue;
        }
        if (read_command_word() == 0) {
            gtch();
            error_printf("Found allien character (%c) when expecting group name", c);
        }
        std::string word = cmdname;
        bool any = false;
        // The search does not stop at the first match: one word can select several groups.
        for (int g = 0; g < num_treegroups; ++g)
            if (!nocase_prefix_mismatch(word.c_str(), names[g]))
                any = gone[static_cast<size_t>(g)] = true;
        // Close spellings are offered only when no name matched and someone can answer at a
        // terminal.
        if (!any && admit_typos && input_is_terminal())
            for (int g = 0; g < num_treegroups; ++g)
                if (ask_did_you_mean(word.c_str(), names[g], "tree-group"))
                    any = gone[static_cast<size_t>(g)] = true;
        if (!any) error_exit("No tree group named", word);
    }
    for (int g = 0; g < num_treegroups; ++g) {
        if (!gone[static_cast<size_t>(g)]) continue;
        defs[g / 32] &= ~(1u << (g % 32));
        // The bits must also leave every tree's set. Otherwise the old members would show up again
        // as soon as the group number was defined anew with ">".
        for (int t = 0; t < n; ++t) sets[t][g / 32] &= ~(1u << (g % 32));
    }
}

// --- Group definitions -----------------------------------------------------------------------

namespace {

// Keeps doing_quotes set while a range "(X,Y)" is read, so that its comma stays a comma.
struct quoting {
    // The member is initialized before the constructor body runs, so it holds the value from
    // before the change, and nested use restores correctly.
    int saved = doing_quotes;
    quoting() { doing_quotes = 1; }
    ~quoting() { doing_quotes = saved; }
};

enum class relation { eq, lt, gt, le, ge, between };

// Holds a condition on one tree value. y counts only for between, which includes both ends:
// "(3,7)" accepts 3 and 7. Equality is an exact comparison of doubles.
struct criterion {
    relation rel = relation::eq;
    double x = 0, y = 0;
    bool met(double v) const {
        switch (rel) {
        case relation::eq:
            return v == x;
        case relation::lt:
            return v < x;
        case relation::gt:
            return v > x;
        case relation::le:
            return v <= x;
        case relation::ge:
            return v >= x;
        case relation::between:
            return v >= x && v <= y;
        }
        return false;
    }
};

// One definition of "tgroup": "=N", ">N" or "<N", and the trees its selectors mark.
class group_definition {
public:
    // The marks are sized for the trees in memory at this moment, so the number of trees must not
    // change before apply has run.
    group_definition(int op, int g)
        : op_(op), g_(g), marks_(static_cast<size_t>(trees_in_mem), 0) {}

    void read_selectors();
    void apply(bool last);

private:
    void mark_range();
    void mark_group_list(int open);
    void mark_at_random();
    void read_word_selector();
    void mark_monophyly();
    void mark_by_criterion(const std::string& word);
    criterion read_relation(const std::string& word);
    double tree_value(const std::string& word, int t);

    // op_ is '=', '>' or '<', and g_ is a group number that read_definitions has already checked
    // against num_treegroups.
    int op_, g_;
    // One entry per tree, nonzero if selected. The selectors of one definition all write to it,
    // and apply reads it.
    std::vector<uint8_t> marks_;
    // Lets several len or fit conditions in one definition share a single optimization set-up.
    bool optimization_ready_ = false;
};

// Handles selectors from left to right and leaves the character that ends them unread for
// read_definitions. Order matters: most selectors add marks, but a len, fit, nod or siz condition
// sets every mark anew. A range before such a condition is therefore lost, while a range after it
// is added.
void group_definition::read_selectors() {
    for (;;) {
        int c = peek_nonblank();
        if (c == '=' || c == '>' || c == '<' || c == ';' || c == 0 || c == EOF) return;
        if (std::isdigit(c) || c == '.')
            mark_range();
        else if (c == '[' || c == '{')
            mark_group_list(gtch());
        else if (c == '*')
            mark_at_random();
        else
            read_word_selector();
    }
}

// J or J/Z: a range of trees, or every Zth tree of it.
void group_definition::mark_range() {
    read_scope_range(0, trees_in_mem - 1, "tree");
    int lo = scopis[0], hi = scopis[1];
    int step = 1;
    if (peek_nonblank() == '/') {
        gtch();
        step = read_int_arg();
        // A step of zero would keep the marking loop below from ever ending.
        if (step <= 0) error_exit("Zap must be > 0");
    }
    // The step counts from the first tree of the range: trees 0 to 10 with step 3 give 0, 3, 6 and
    // 9.
    for (int t = lo; t <= hi; t += step) marks_[static_cast<size_t>(t)] = 1;
}

// [K L M]: trees in every listed group; {K L M}: trees in at least one.
void group_definition::mark_group_list(int open) {
    int close = open == '[' ? ']' : '}';
    std::vector<bool> listed(static_cast<size_t>(num_treegroups), false);
    for (;;) {
        int c = peek_nonblank();
        if (c == close) {
            gtch();
            break;
        }
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, num_treegroups - 1, "tree group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) listed[static_cast<size_t>(g)] = true;
            continue;
        }
        // The matching closing bracket was handled above, so any other delimiter here, or the end
        // of input, is an error.
        if (is_group_delimiter(c) || c == 0 || c == EOF) {
            gtch();
            error_printf("Unexpected %c symbol when reading group", c);
        }
        char word[CMDNAME_SIZE];
        int n = 0;
        // A name ends at a blank, a point, a delimiter or the length limit.
        for (c = gtch(); n < Namesize - 1; c = gtch()) {
            if (c <= ' ' || c == '.' || is_group_delimiter(c)) break;
            word[n++] = static_cast<char>(c);
        }
        word[n] = 0;
        // Gives back the character that ended the name. Without this, a closing bracket right
        // after a name would be lost and the list would run on.
        ungtch();
        bool any = false;
        // A word may match several groups, and all of them are listed. Inside "[ ]" a tree must
        // then be in each of them.
        for (int g = 0; g < num_treegroups; ++g)
            if (!nocase_prefix_mismatch(word, treegroupname[g]))
                any = listed[static_cast<size_t>(g)] = true;
        if (!any && admit_typos && input_is_terminal())
            for (int g = 0; g < num_treegroups; ++g)
                if (ask_did_you_mean(word, treegroupname[g], "tree-group"))
                    any = listed[static_cast<size_t>(g)] = true;
        if (!any) error_exit("Name", word, "doesn't match any tree group name");
    }
    bool every = open == '[';
    bool some_listed = false;
    for (bool l : listed) some_listed = some_listed || l;
    // An empty list selects nothing. Without this return, in_all would stay true for every tree
    // and "[]" would mark the whole buffer.
    if (!some_listed) return;
    for (int t = 0; t < trees_in_mem; ++t) {
        // With groups 1 and 4 listed, a tree in group 1 only ends with in_any true and in_all
        // false: "{1 4}" marks it and "[1 4]" does not.
        bool in_all = true, in_any = false;
        for (int g = 0; g < num_treegroups; ++g) {
            if (!listed[static_cast<size_t>(g)]) continue;
            if (tree_in_group(t, g))
                in_any = true;
            else
                in_all = false;
        }
        if (every ? in_all : in_any) marks_[static_cast<size_t>(t)] = 1;
    }
}

// *R: R trees drawn at random among the candidates of the operation.
void group_definition::mark_at_random() {
    gtch();
    seed_random();
    int r = read_int_arg();
    if (r < 0 || r > trees_in_mem)
        error_exit("In group definition, \"*\" must be followed by the number of trees to "
                   "select, 1 -",
                   int_to_str(trees_in_mem));
    // The pool holds only trees whose membership the operation can change: all trees for "=",
    // those outside the group for ">", those inside it for "<". Marks from earlier selectors are
    // not considered, so a draw may pick a tree that is already marked.
    std::vector<int> pool;
    for (int t = 0; t < trees_in_mem; ++t)
        if (op_ == '=' || (op_ == '>' && !tree_in_group(t, g_)) ||
            (op_ == '<' && tree_in_group(t, g_)))
            pool.push_back(t);
    int have = static_cast<int>(pool.size());
    // This cannot happen for "=", where the pool is the whole buffer and r was checked against it,
    // so two messages are enough.
    if (have < r) {
        std::string want = int_to_str(r), got = int_to_str(have);
        if (op_ == '>')
            error_exit("Cannot add", want, "trees at random to group: only", got,
                       "trees are outside group!");
        error_exit("Cannot remove", want, "trees at random from group: only", got,
                   "trees in group!");
    }
    if (ranseed != -1) seed_random();
    // Shuffles the pool from its end: each pass swaps a random one of the first m entries into
    // place m - 1. Taking the first r entries afterwards gives r different trees.
    for (int m = have; m >= 1; --m) {
        int j = std::rand() % m;
        std::swap(pool[static_cast<size_t>(m - 1)], pool[static_cast<size_t>(j)]);
    }
    for (int i = 0; i < r; ++i) marks_[static_cast<size_t>(pool[static_cast<size_t>(i)])] = 1;
}

// Reads a keyword in any letter case and hands over to its reader. The keyword must match in full,
// unlike group names, where a prefix match is enough.
void group_definition::read_word_selector() {
    std::string word;
    for (int c = gtch();; c = gtch()) {
        if (c <= ' ' || c == ';' || c == '-' || c == '=' || c == '(' || c == '<' || c == '>' ||
            c == EOF || word.size() >= static_cast<size_t>(CMDNAME_SIZE - 1)) {
            // A sign that ends the word is put back, since the next reader needs it: "len<50"
            // leaves "<" for read_relation, and "mono-" leaves "-" for mark_monophyly. A blank is
            // simply dropped.
            if (c > ' ') ungtch();
            break;
        }
        word += static_cast<char>(std::tolower(c));
    }
    if (word == "mono")
        mark_monophyly();
    else if (word == "len" || word == "fit" || word == "nod" || word == "siz")
        mark_by_criterion(word);
    else
        error_exit("Found", word, "while defining tree group");
}

// mono: trees that keep the constraints; "mono -": trees that do not.
void group_definition::mark_monophyly() {
    bool keeping = true;
    if (peek_nonblank() == '-') {
        gtch();
        keeping = false;
    }
    if (!consttag) error_exit("Cannot check constraints: no constraints defined!");
    for (int t = 0; t < trees_in_mem; ++t) {
        report_progress(t, trees_in_mem, "Checking monophyly");
        // The hook's result is first reduced to true or false, so that any nonzero answer compares
        // equal to keeping. Trees that fail the comparison keep the marks they had.
        if ((constraint_hooks.tree_meets_constraints(mem_tree[t]) != 0) == keeping)
            marks_[static_cast<size_t>(t)] = 1;
    }
    clear_progress_line();
}

// Reads the condition after a keyword: "=N", "<N", "<=N", ">N", ">=N" or "(X,Y)".
criterion group_definition::read_relation(const std::string& word) {
    criterion k;
    int first = read_nonblank();
    std::string after = word + static_cast<char>(first);
    // Negative limits are refused in every form; after holds the keyword and its sign for the
    // message.
    auto number = [&after]() {
        double v = read_float_arg();
        if (v < 0) error_exit("Expected number after", after);
        return v;
    };
    switch (first) {
    case '=':
        k.rel = relation::eq;
        k.x = number();
        break;
    case '<':
    case '>': {
        // One more character decides between "<" and "<=". It is read without skipping blanks, so
        // "=" must follow at once; anything else goes back as the start of the number.
        bool equal = gtch() == '=';
        if (!equal) ungtch();
        k.rel = first == '<' ? (equal ? relation::le : relation::lt)
                             : (equal ? relation::ge : relation::gt);
        k.x = number();
        break;
    }
    case '(': {
        // Must live until the closing parenthesis is read. The destructor restores doing_quotes
        // when the block is left.
        quoting q;
        k.rel = relation::between;
        k.x = number();
        if (read_nonblank() != ',') error_exit("Ranges must be separated by comma");
        k.y = number();
        if (read_nonblank() != ')') error_exit("Range must be enclosed in parentheses");
        // The limits may come in either order: "(9,4)" is taken as 4 to 9, while between needs x
        // to be the lower one.
        if (k.x > k.y) std::swap(k.x, k.y);
        break;
    }
    default:
        error_exit(word, "must be followed by either =, >, <, or (");
    }
    return k;
}

double group_definition::tree_value(const std::string& word, int t) {
    const int32_t* tree = mem_tree[t];
    // In canonical numbering entry nt of a bush is nt + 1, which gives 0 here: the root is not
    // counted, only the internal nodes beyond it.
    if (word == "nod") return tree[nt] - nt - 1;
    if (word == "siz") {
        int present = 0;
        // A terminal whose entry is 0 is not in the tree.
        for (int i = 0; i < nt; ++i) present += tree[i] != 0;
        return present;
    }
    // The weighting in force comes back also when the scoring refuses the tree.
    struct weighting_for_call {
        // dovodu is set to 1 for fit and 0 for len during this one call. The score in the return
        // statement is computed before the destructor puts the old value back.
        unsigned char saved = dovodu;
        explicit weighting_for_call(bool implied) { dovodu = implied ? 1 : 0; }
        ~weighting_for_call() { dovodu = saved; }
    } weighting(word == "fit");
    return trees_engine_calls.full_tree_score(mem_tree[t]);
}

// len, fit, nod, siz: every tree's mark becomes whether it meets the condition.
void group_definition::mark_by_criterion(const std::string& word) {
    criterion k = read_relation(word);
    bool scored = word == "len" || word == "fit";
    if (scored && !optimization_ready_) {
        trees_engine_calls.prepare_optimization();
        optimization_ready_ = true;
    }
    const char* label = word == "len" ? "Checking length" : "Checking fit";
    for (int t = 0; t < trees_in_mem; ++t) {
        if (scored) report_progress(t, trees_in_mem, label);
        // Assigning instead of only setting marks is what discards earlier selections; to combine
        // a condition with ranges, the ranges must come after it.
        marks_[static_cast<size_t>(t)] = k.met(tree_value(word, t)) ? 1 : 0;
    }
    if (scored) clear_progress_line();
}

// A script's tree list joins the selection of the command's last definition only.
void group_definition::apply(bool last) {
    // The script's trees are merged into the marks before the operation is applied, so with "<"
    // they are removed from the group like any other marked tree.
    if (last && use_treelist_from_cscript && treelist_from_cscript)
        for (int t = 0; t < trees_in_mem; ++t)
            if (treelist_from_cscript[t]) marks_[static_cast<size_t>(t)] = 1;
    // Counts what is reported. For "=" that is every marked tree, including former members; for
    // ">" and "<" only trees whose membership really changes.
    int count = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        bool marked = marks_[static_cast<size_t>(t)] != 0;
        switch (op_) {
        case '=':
            // Taking every tree out first makes the group hold exactly the marked trees in the
            // end.
            take_tree_from_group(t, g_);
            if (marked) {
                put_tree_in_group(t, g_);
                ++count;
            }
            break;
        case '>':
            if (marked && !tree_in_group(t, g_)) {
                put_tree_in_group(t, g_);
                ++count;
            }
            break;
        default:
            if (marked && tree_in_group(t, g_)) {
                take_tree_from_group(t, g_);
                ++count;
            }
        }
    }
    // Moves the automatic numbering past this group, so that the next automatic group does not
    // land on it. ">" and "<" leave the numbering alone.
    if (op_ == '=') next_auto_group_after(g_);
    define_tree_group(g_);
    print_strings("Tree group ", int_to_str(g_), ": ", int_to_str(count), " tree(s) ",
                  op_ == '<' ? "removed" : "added", " \n");
}

// "(name)" after the group number: a blank, "." or Namesize - 1 characters end the name, and
// the rest up to ")" is passed over.
void read_group_name(int g) {
    gtch();
    char name[CMDNAME_SIZE];
    int n = 0;
    int c = read_nonblank();
    bool ended = false;
    for (; c != ')'; c = gtch()) {
        // Until the name has ended, a delimiter is an error; after that only ";" or the end of
        // input is. "(Best trees)" gives the name "Best".
        if (c == ';' || c <= 0 || (!ended && is_group_delimiter(c)))
            error_exit("Found illegal character when reading group name");
        if (ended) continue;
        if (c <= ' ' || c == '.') {
            ended = true;
            continue;
        }
        name[n++] = static_cast<char>(c);
        if (n >= Namesize - 1) ended = true;
    }
    name[n] = 0;
    // Empty parentheses leave an empty name, so group 3 followed by "()" is called "Group_3".
    set_tree_group_name(g, name);
}

// Handles the definitions of one command in turn. Each is applied before the next is read, so a
// later one can refer to groups that an earlier one has just filled.
void read_definitions() {
    int op = read_nonblank();
    while (op == '=' || op == '>' || op == '<') {
        int g;
        if (peek_nonblank() == '/') {
            gtch();
            // "/" stands for the group before the next automatic one. If the next one is 0, the
            // result is -1, which the range test below refuses.
            g = nextautotreegroup - 1;
        } else {
            g = read_int_arg();
        }
        // Must come before the name is read and the definition is built, since both use g as an
        // index.
        if (g < 0 || g >= num_treegroups)
            error_printf("Can't define more than %i groups of trees (0-%i)", num_treegroups,
                         num_treegroups - 1);
        // The name is stored before the selectors are read, so a group list among them can already
        // use it.
        if (peek_nonblank() == '(') read_group_name(g);
        group_definition def(op, g);
        def.read_selectors();
        int c = peek_nonblank();
        // The selectors end at another operation sign or at the end of the command, so anything
        // but a sign means this was the last definition.
        bool last = c != '=' && c != '>' && c != '<';
        def.apply(last);
        // Consumes the sign of the next definition; 0 ends the loop.
        op = last ? 0 : gtch();
    }
}

// tgroup +N: the number of groups, before data are read.
void set_group_count() {
    gtch();
    int n = read_int_arg();
    // The groups are counted in cells of 32: a count that cannot be rounded up is refused.
    constexpr int max_groups = INT32_MAX - 31;
    if (n > max_groups) error_printf("Too many tree-groups (max.: %i)", max_groups);
    // Zero or a negative number changes nothing and only reports the present count.
    if (n > 0) {
        // At least one full cell is used: 10 becomes 32 groups in 1 cell, while 40 stays 40 groups
        // in 2 cells.
        if (n < 32) n = 32;
        // Repeating the present count is accepted even after data have been read.
        if (n != num_treegroups) {
            if (datatag) error_exit("Number of tree-groups must be changed before reading data");
            num_treegroups = n;
            treegroupcells = (n + 31) / 32;
        }
    }
    print_strings("Storing ", int_to_str(num_treegroups), " tree groups", " \n");
}

// tgroup auto / noauto.
void set_automatic_groups(int first) {
    // The caller has only looked at the first letter, so the whole word is still to be read here.
    read_word();
    if (first == 'a' && !match_option(cmdname, "auto"))
        autotreegroups = 1;
    else if (first == 'n' && !match_option(cmdname, "noauto"))
        autotreegroups = 0;
    else
        error_exit("Unexpected string:", cmdname);
}

}  // namespace

void cmd_tgroup() {
    check_not_resampling();
    int c = peek_nonblank();
    // These cases come before require_trees because they must work with an empty buffer; the
    // number of groups, for one, can only be changed before data are read.
    switch (c) {
    case '/':
        gtch();
        autotreegroups = !autotreegroups;
        if (report_status)
            print_message("Trees from files assigned to groups",
                          autotreegroups ? "is ON" : "is OFF");
        no_time_report();
        return;
    case 'a':
    case 'n':
        set_automatic_groups(c);
        return;
    case '+':
        set_group_count();
        return;
    case '-':
        gtch();
        undefine_tree_groups(treegroupdef, treegroupname, trees_in_mem, treegroup);
        return;
    default:
        break;
    }
    // Listing and defining both go through the stored trees, so from here on an empty buffer is
    // refused.
    require_trees();
    if (c == ';' || c == '*') {
        list_groups("trees", trees_in_mem, treegroupname, treegroup, nullptr);
        return;
    }
    if (c != '=' && c != '>' && c != '<') error_exit("Must use =, > or <");
    read_definitions();
}

}  // namespace zem
