// What "pzem begin" reads after the job's name: host lists with tasks per host, the job
// options after "/", the sets of trees they choose, and the instruction block up to its
// closing "return" and ";", kept in macro memory until the command ends.
#include "parallel/begin_parse.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_text.h"
#include "parallel/pzem.h"
#include "trees/treebuf.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "parallel/sector_data.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/slave_sectors.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

// Reads the words of a job command character by character from the shared interpreter input and
// leaves the results in globals such as srctrees, numtreesels, select_sectors and userload, which
// later steps pick up. A host list is read item by item into flags through one small state record.
// Job options go through a keyword loop that hands the larger ones to their own readers and ends
// at "=", where checks that need several options together are made. The instruction block must be
// read after the options, because a "swap" among them changes the text that is kept.
int numtreesinsel[MAX_TREE_SELECTIONS];
std::vector<uint8_t> srctrees;
int treepoolzero = 0, first_tree_read = 0, distribute_tree_groups = 0;
// Indexed by the host number itself, unlike the flags of parse_host_list, which count from first.
// It stays 0 for a host that got no count in parentheses.
std::vector<int> userload;
int use_userload = 0;

// ---- Host lists ---------------------------------------------------------------------------------

static bool host_list_ends(int c) {
    // These characters belong to whatever follows the list, so parse_host_list only peeks at them
    // and leaves them unread for its caller.
    return c == ';' || c == '/' || c == '=' || c == ']' || c == '>';
}
// The point is not excluded, so dotted host names are read whole. An item that starts with a digit
// or a point is taken as a range before this test matters.
static bool host_name_char(int c) { return c > ' ' && !std::strchr("&|+-*/()!=><;[]{}@", c); }

// The hosts the last item listed, so that a following "(N)" gives each of them N tasks.
struct host_list_state {
    // Borrowed from the caller, with room for end - first entries; host h sits at index h - first.
    int8_t* flags;
    int first, end;
    // Holds for all items that follow until the other sign is read, not just for the next one.
    int8_t sign = 1;
    std::vector<int> last;
    bool any = false;
};

// Hosts outside first..end-1 are dropped silently here. Numbers typed by the user were already
// refused by host_list_number, so this matters for role words and groups, which may name a host
// the list does not cover. A host listed again takes the latest sign.
static void host_list_put(host_list_state& s, int h) {
    if (h < s.first || h >= s.end) return;
    s.flags[h - s.first] = s.sign;
    s.last.push_back(h);
    s.any = true;
}

static int host_list_number(host_list_state& s) {
    int n = read_int_arg();
    if (n < s.first || n >= s.end) error_exit("No", "host", int_to_str(n));
    return n;
}

// Accepts "3", "3.5", "3.", ".5" and "." alone. With hosts 0 to 7, "3." gives 3 to 7, ".5" gives 0
// to 5 and "." gives them all.
static void host_list_range(host_list_state& s) {
    int lo, hi;
    bool open = false;
    if (peek_nonblank() == '.') {
        gtch();
        lo = s.first;
        open = true;
    } else {
        lo = host_list_number(s);
        if (peek_nonblank() == '.') {
            gtch();
            open = true;
        }
    }
    hi = lo;
    // A point with no digit after it runs to the last host; without a point the range is the
    // single host lo.
    if (open) hi = std::isdigit(peek_nonblank()) ? host_list_number(s) : s.end - 1;
    // Reversed bounds are accepted, so "5.3" means the same hosts as "3.5".
    if (lo > hi) std::swap(lo, hi);
    for (int h = lo; h <= hi; ++h) host_list_put(s, h);
}

static std::string read_host_word() {
    std::string w;
    int c = read_nonblank();
    while (host_name_char(c)) {
        if (w.size() >= 2048) error_exit("P-ZEM: host name too long (max. 2048 characters)");
        w += static_cast<char>(c);
        c = gtch();
    }
    // The character that ended the word goes back, since it may be a "(" or a list terminator that
    // the caller's loop has to see.
    ungtch();
    return w;
}

// Role words are tried before host names, so a host whose name equals a role word can't be reached
// by that name. Otherwise each host that matches the word is taken, not just the first.
static void host_list_name(host_list_state& s, char* const* names) {
    std::string w = read_host_word();
    if (w.empty()) error_exit("Expected a", "host", "name");
    int role = host_of_role_word(w.c_str());
    if (w == "master") role = 0;
    if (role >= 0) {
        host_list_put(s, role);
        return;
    }
    bool found = false;
    for (int h = s.first; h < s.end; ++h)
        if (names[h] && !nocase_prefix_test_b(names[h], w.c_str())) {
            host_list_put(s, h);
            found = true;
        }
    if (!found) error_exit("No", "host", "named", w);
}

// Reads "{...}", where groups are given by number, range or name, and turns each into its member
// hosts. Membership is a bit mask: host h belongs to group g when bit g of hostgroup[h] is set. A
// group number without members adds nothing and is no error, but an unknown group name is. A host
// in two of the groups is put twice, which changes nothing in its flag.
static void host_list_groups(host_list_state& s) {
    gtch();
    for (;;) {
        int c = peek_nonblank();
        if (c == '}') {
            gtch();
            return;
        }
        if (c == ';') error_exit("Unexpected semicolon within brackets");
        std::vector<int> groups;
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, NUM_GROUPS - 1, "group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) groups.push_back(g);
        } else if (host_name_char(c)) {
            std::string w = read_host_word();
            for (int g = 0; g < NUM_GROUPS; ++g)
                if (hostgroupname && hostgroupname[g][0] &&
                    !nocase_prefix_test_b(hostgroupname[g], w.c_str()))
                    groups.push_back(g);
            if (groups.empty()) error_exit("No", "host", "group named", w);
        } else {
            error_exit("Found allien character within brackets");
        }
        for (int g : groups)
            for (int h = s.first; h < s.end && h < MAXHOSTS; ++h)
                if (hostgroup && (hostgroup[h] >> g) & 1u) host_list_put(s, h);
    }
}

static int parse_tasks_per_host() {
    gtch();
    int n = read_macro_integer();
    if (n < 1) error_exit("Expected number of jobs per host (must be >= 1)");
    if (read_nonblank() != ')') error_exit("Expected closing parenthesis reading jobs per host");
    return n;
}

// Example with hosts 0 to 3: "1.3(2) -2" first flags 1, 2 and 3 and gives them 2 tasks each, then
// turns the flag of host 2 to -1, leaving 0, 1, -1, 1. The count for host 2 stays in userload, so
// the flags must be consulted along with it. A removal also makes the result nonzero.
int parse_host_list(int8_t* flags, int first, int end, const char* kind, char* const* names) {
    (void)kind;
    host_list_state s;
    s.flags = flags;
    s.first = first;
    s.end = end;
    for (int h = first; h < end; ++h) flags[h - first] = 0;
    userload.assign(static_cast<size_t>(end > 0 ? end : 1), 0);
    use_userload = 0;
    for (;;) {
        int c = peek_nonblank();
        if (host_list_ends(c) || c == 0) break;
        if (c == '-' || c == '+') {
            gtch();
            s.sign = c == '-' ? -1 : 1;
            continue;
        }
        if (c == '(') {
            int n = parse_tasks_per_host();
            use_userload = 1;
            // Applies to the hosts of the last item, which is why that record is cleared when a
            // new item starts and not when a sign is read.
            for (int h : s.last) userload[static_cast<size_t>(h)] = n;
            continue;
        }
        s.last.clear();
        if (c == '{')
            host_list_groups(s);
        else if (std::isdigit(c) || c == '.')
            host_list_range(s);
        else if (names)
            host_list_name(s, names);
        else
            error_exit("Expecting", "host", "number");
    }
    return s.any;
}

// ---- Options ------------------------------------------------------------------------------------

static void parse_source_trees() {
    // Resizing keeps the bits of earlier selections; parse_job_options does the clearing once,
    // before the first option.
    srctrees.resize(static_cast<size_t>(trees_in_mem > 0 ? trees_in_mem : 1), 0);
    // A fresh set of marks per selection, so a tree listed twice in one set still counts once in
    // size.
    std::vector<uint8_t> marks(static_cast<size_t>(trees_in_mem > 0 ? trees_in_mem : 1), 0);
    int n = trees_in_mem > 0 ? parse_scope_list(marks.data(), 0, trees_in_mem, "tree", nullptr) : 0;
    int size = 0;
    first_tree_read = -1;
    for (int t = 0; t < trees_in_mem; ++t)
        if (marks[static_cast<size_t>(t)] == SCOPE_LISTED) {
            // In the second selection numtreesels is 1, so its trees get the value 2 added to
            // whatever the first left there. One byte has room for eight selections, the limit
            // MAX_TREE_SELECTIONS.
            srctrees[static_cast<size_t>(t)] |= static_cast<uint8_t>(1u << numtreesels);
            if (first_tree_read < 0) first_tree_read = t;
            ++size;
        }
    if (!n || !size) error_exit("P-ZEM: no set of source trees specified for selection");
    if (numtreesels == 0) treepoolzero = size;
    // Raised last, because the bit above and the caller's numtreesinsel entry both use the old
    // value as the index of this selection.
    ++numtreesels;
}

static void parse_trees_option() {
    // Mode 8, the diameter sector, is let through because it takes its tree from a "trees" option
    // instead of reading one itself.
    if (select_sectors && select_sectors != 8)
        error_exit("P-ZEM: can't select \"trees\" (already selected \"sector\")");
    if (numtreesels >= MAX_TREE_SELECTIONS)
        error_exit("P-ZEM: cannot define more than 8 different tree selections");
    if (distribute_tree_groups) error_exit("P-ZEM: the option \"trees *\" must be used alone");
    // "notrees" leaves -1 here; a later "trees" starts again from selection 0 so that the value
    // can serve as an index.
    if (numtreesels < 0) numtreesels = 0;
    int c = peek_nonblank();
    if (c == '*') {
        gtch();
        if (numtreesels > 0) error_exit("P-ZEM: the option \"trees *\" must be used alone");
        // No set is read in this form and numtreesels isn't raised, so this flag is what makes a
        // further "trees" fail.
        distribute_tree_groups = 1;
        return;
    }
    if (c == '.') {
        gtch();
        numtreesinsel[numtreesels] = -1;
    } else {
        int n = read_macro_integer();
        if (n < 1)
            error_exit("P-ZEM: the number of trees to send to slaves must be greater than 0");
        numtreesinsel[numtreesels] = n;
    }
    parse_source_trees();
}

// ---- Sectors ------------------------------------------------------------------------------------

// The exclusive sectors to launch: "[" a list of sector numbers "]" after their count.
static void parse_sector_list(int count) {
    gtch();  // the "["
    // Static because sectorlist keeps pointing into it after the return; the next list read
    // overwrites it.
    static std::vector<int8_t> flags;
    std::vector<uint8_t> marks(static_cast<size_t>(count), 0);
    parse_scope_list(marks.data(), 0, count, "sector", nullptr);
    if (read_nonblank() != ']') error_exit("P-ZEM: missing closing bracket after sector list");
    // The caller has limited count to MAX_CHUNKS, so the indexes set below fit.
    flags.assign(static_cast<size_t>(MAX_CHUNKS) + 1, 0);
    num_partial_sectors = 0;
    for (int s = 0; s < count; ++s)
        if (marks[static_cast<size_t>(s)] == SCOPE_LISTED) {
            flags[static_cast<size_t>(s)] = 1;
            ++num_partial_sectors;
        }
    if (!num_partial_sectors) error_exit("P-ZEM: no sectors in the list of sectors to launch");
    sectorlist = flags.data();
}

// Exclusive, single and diameter sectors are cut from one tree.
static void refuse_several_trees() {
    error_exit("P-ZEM: exclusive, single, and diameter sectors require\n       "
               "selection of a single tree");
}

// The character after the keyword picks the mode: "*" or "-" gives 2 (exclusive sectors), "!"
// gives 4 (a single one), "d" gives 8 (centre and diameter), and a plain number gives 1 (random
// sectors of that size). Apart from "d", each form then reads its own tree set, which is why an
// earlier "trees" is refused for them.
static void parse_sectors_option() {
    if (actlandnc) error_exit("P-ZEM: sorry, cannot do parallel sectorial searches for landmark data");
    links_option_guard("parallel sectorial searches are");
    int c = peek_nonblank();
    if (numtreesels > 0 && c != 'd')
        error_exit("P-ZEM: can't do \"sectors\" (\"trees\" selected already)");
    if (do_pswap) error_exit("P-ZEM: can't use \"swap\" and \"sector\" together");
    if (!trees_in_mem)
        error_exit("P-ZEM: \"sectors\" requires selection",
                   "       of a tree, but tree-buffer is empty");
    if (c == '*' || c == '-') {
        select_sectors = 2;
        xss_use_even_sizes = gtch() == '*';
        c = peek_nonblank();
        // The read stands first in the condition so that the second sign is consumed whatever the
        // first one was. Even sizes result from "*" or "**"; "*-", "-*" and "--" turn them off.
        if (c == '*' || c == '-') xss_use_even_sizes = gtch() == '*' && xss_use_even_sizes;
        int n = read_macro_integer();
        if (n < 2 || n > MAX_CHUNKS)
            error_exit("P-ZEM: must specify number of sectors to create (2-64)");
        sector_value = n;
        bool list = peek_nonblank() == '[';
        if (numjobs > 0 && numjobs != n && !list && !xss_addroot)
            warn_printf("P-ZEM: %i tasks specified, but %i sector selections\n       requested; "
                        "will reset number of tasks to %i",
                        numjobs, n, n);
        if (list) parse_sector_list(n);
        // With the root sector added, the number of sectors isn't known until the tree is divided,
        // so numjobs is left as given and check_sector_count compares it later.
        if (!xss_addroot) numjobs = n;
    } else if (c == '!') {
        gtch();
        select_sectors = 4;
        // Size limits may come in either order, and a repeated one replaces the earlier value.
        for (c = peek_nonblank(); c == '>' || c == '<'; c = peek_nonblank()) {
            gtch();
            (c == '>' ? addtopsectmin : addtopsectmax) = read_macro_integer();
        }
        sector_value = read_macro_integer();
        if (numjobs > 0 && numjobs != 1)
            warn_printf("P-ZEM: %i tasks specified, but a single sector selection\n       "
                        "requested; will reset number of tasks to 1",
                        numjobs);
        numjobs = 1;
    } else if (c == 'd') {
        gtch();
        select_sectors = 8;
        pzem_dss_center = read_macro_integer();
        pzem_dss_diameter = read_macro_integer();
        if (numjobs > 0 && numjobs != 1)
            warn_printf("P-ZEM: %i tasks specified, but only one sector selection\n       "
                        "requested; will reset number of tasks to 1",
                        numjobs);
        numjobs = 1;
        sector_value = 1;
        return;  // the tree comes from a "trees" selection
    } else {
        select_sectors = 1;
        int s = read_macro_integer();
        // With 40 taxa the accepted sizes are 6 to 20.
        if (s <= 5 || s > nt / 2)
            error_printf("P-ZEM: must specify size of random sector (5 < S <= %i)", nt / 2);
        sector_value = s;
    }
    if (numtreesels < 0) numtreesels = 0;
    numtreesinsel[numtreesels] = -1;  // the set is shared out among the tasks
    parse_source_trees();
    // Random sectors may draw on several trees; the other modes that reach this point may not.
    if (select_sectors != 1 && treepoolzero > 1)
        refuse_several_trees();
}

// With the root sector added, the division of the tree decides how many sectors there are.
static void check_sector_count() {
    if (select_sectors == 8 && numtreesels > 0 && treepoolzero > 1)
        refuse_several_trees();
    if (select_sectors != 2 || !xss_addroot || sectorlist) return;
    int made = divide_tree_in_chunks(first_tree_read, sector_value, 1);
    if (made != numjobs)
        error_printf("P-ZEM: current settings will create %i sectors (not %i),\n       but %i "
                     "tasks will be spawned.  Use \"treeparts\" to\n       know how many tasks to "
                     "spawn (or set \"sec:nochkroot\")",
                     made, sector_value, numjobs);
}

// "swap" [-|+] N: parallel TBR of stored tree N (moves taken in sister order with "-", by
// score, or by score with task 0 only deciding with "+").
static void parse_swap_option() {
    // parse_sectors_option makes the same test from its side, so the pair is refused whichever is
    // typed first.
    if (select_sectors) error_exit("P-ZEM: can't use \"swap\" and \"sector\" together");
    int c = peek_nonblank();
    do_pswap = 2;
    if (c == '-' || c == '+') {
        gtch();
        do_pswap = c == '-' ? 1 : 3;
    }
    tree_to_pswap = read_macro_integer();
    // Checked before any task starts: a job whose tree is missing would leave them waiting.
    if (tree_to_pswap < 0 || tree_to_pswap >= trees_in_mem)
        error_printf("P-ZEM: cannot swap tree %i (only %i trees in memory)", tree_to_pswap,
                     trees_in_mem);
    wipeslavetrees = 1;
}

// Slashes are skipped wherever they appear, so they may separate options, be repeated or be left
// out. With again set, "ram", "sectors" and "dskdata" fall through to the error at the end, while
// "deltrees" is accepted in that case alone.
void parse_job_options(int again) {
    srctrees.assign(static_cast<size_t>(trees_in_mem > 0 ? trees_in_mem : 1), 0);
    for (;;) {
        int c = read_nonblank();
        if (c == '=') {
            if (!again) check_sector_count();
            return;
        }
        if (c == '/') continue;
        if (c == ';' || c == 0)
            error_exit("P-ZEM: expected '=' before instructions for job", tmpjobname);
        // The first character was read to test for "=", "/" and the end, so it goes back for
        // read_name to see the whole word.
        ungtch();
        if (read_name() == 0) {
            // No word could be read, so the message shows the offending character instead of a
            // stale keyword.
            cmdname[0] = static_cast<char>(c);
            cmdname[1] = 0;
            gtch();
            error_exit("P-ZEM: unrecognized keyword for spawn options of job", tmpjobname, cmdname);
        }
        if (!again && keyword_is("ram")) {
            if (peek_nonblank() == 'x') {
                gtch();
                double f = read_macro_value();
                // Written as a negation so that a NaN is refused as well as zero and negative
                // values.
                if (!(f > 0)) error_exit("Must give proportion of default RAM to use in slaves");
                ramneeded = static_cast<uint64_t>(static_cast<double>(ramneeded) * f);
                user_ram = 1;
            } else {
                int mb = read_macro_integer();
                // Megabytes to bytes: 512 becomes 536870912. Widening to 64 bits before the shift
                // keeps 2048 and above from overflowing an int.
                ramneeded = static_cast<uint64_t>(mb > 0 ? mb : 0) << 20;
                user_ram = 2;
            }
        } else if (!again && keyword_is("sectors")) {
            parse_sectors_option();
        } else if (keyword_is("swap")) {
            parse_swap_option();
        } else if (keyword_is("trees")) {
            parse_trees_option();
        } else if (keyword_is("tgroups")) {
            slaves_get_treegroups = 1;
        } else if (keyword_is("notrees")) {
            numtreesels = -1;
        } else if (!again && keyword_is("dskdata")) {
            use_disk_data = 1;
        } else if (again && keyword_is("deltrees")) {
            wipeslavetrees = 1;
        } else {
            error_exit("P-ZEM: unrecognized keyword for spawn options of job", tmpjobname, cmdname);
        }
    }
}

// ---- The instruction block ----------------------------------------------------------------------

static bool text_ends_with(const std::string& t, const char* w) {
    size_t n = std::strlen(w);
    return t.size() >= n && t.compare(t.size() - n, n, w) == 0;
}

// A C-script block inside the instructions, copied as it stands up to the "!" that opens a
// line.
static void read_runc_block(std::string& text, int level) {
    bool line_start = false;
    std::string blanks;
    text += static_cast<char>(macro_next_char_d());  // the "!"
    for (;;) {
        int c = macro_next_char_d();
        if (c == 0) check_not_at_eof(level + 1, "a \"runc !\" block must end with \"!\"");
        // Ends the read at end of input if the check before it returns; otherwise the loop would
        // append zero bytes without end.
        if (c == 0) error_exit("Found end-of-file:", "a \"runc !\" block must end with \"!\"");
        if (c == '\n') {
            // A line of blanks alone keeps them, since no closing mark followed.
            text += blanks;
            blanks.clear();
            text += '\n';
            line_start = true;
            continue;
        }
        if (line_start && (c == ' ' || c == '\t')) {
            blanks += static_cast<char>(c);
            continue;
        }
        if (line_start && c == '!') {
            if (text.empty() || text.back() != '\n') text += '\n';
            text += '!';
            return;
        }
        text += blanks;
        blanks.clear();
        line_start = false;
        text += static_cast<char>(c);
    }
}

// A single quote: the master's value of the expression, its digits and one point.
static void copy_quoted_value(std::string& text) {
    // The quote was read with expansion off. Putting it back and reading it again with
    // ignore_quotes at 0 lets the input layer replace it by the value, whose first character then
    // arrives in c.
    macro_unget_char();
    int saved = ignore_quotes;
    ignore_quotes = 0;
    int c = gtch();
    ignore_quotes = saved;
    if (c == '\'') {  // nothing to expand: an ordinary character
        text += '\'';
        return;
    }
    bool point = false;
    while (std::isdigit(c) || c == '-' || (c == '.' && !point)) {
        if (c == '.') point = true;
        text += static_cast<char>(c);
        c = gtch();
    }
    // The character after the value returns to the main loop, which has to test it for the end of
    // a word, a blank or another quote.
    ungtch();
}

// Copies the text while counting nesting: "begin" and "again" go one level deeper, "return" comes
// back one, and the block ends at the first ";" after depth reaches 0. Thus "begin ... return;
// return;" inside the block ends at the second "return".
char* read_instruction_block() {
    set_prompt("parallel");
    int level = input_depth();
    int saved_quotes = ignore_quotes;
    // Keeps quoted expressions from being expanded as they are read; copy_quoted_value lifts this
    // for one quote at a time.
    ignore_quotes = 1;
    reading_parallel_insts = 1;
    std::string text;
    int depth = 1;
    size_t final_return = std::string::npos;  // where the "return" that ends the block begins
    int c;
    // Stops at 0 too, so that an empty input reaches the end-of-file error below instead of
    // looping.
    do c = gtch();
    while (c > 0 && c < 33);
    for (;; c = gtch()) {
        // The file or text that holds the block must hold all of it.
        if (c == 0 || input_depth() < level) {
            // Both switches are put back here because error_exit does not come back to the lines
            // after the loop that restore them.
            reading_parallel_insts = 0;
            ignore_quotes = saved_quotes;
            error_exit("Found end-of-file:",
                       "instructions for a parallel job must end with \"return\"");
        }
        // A character that isn't a lowercase letter means a word has just ended in text. It has
        // not been appended yet, so the word is still the tail and is tested once.
        if (depth > 0 && !(c >= 'a' && c <= 'z')) {
            if (text_ends_with(text, "runc") && c <= ' ') {
                // Looking past the blanks decides between a script block and some other use of the
                // word; the first blank goes back so that the look ahead starts from it.
                ungtch();
                if (peek_nonblank() == '!') {
                    text += ' ';
                    read_runc_block(text, level);
                    continue;
                }
                c = ' ';  // the blanks after the word, read by the look ahead
            } else if (text_ends_with(text, "runc") && c == '!') {
                // read_runc_block reads the "!" itself, so it must be unread again.
                macro_unget_char();
                read_runc_block(text, level);
                continue;
            }
            if (text_ends_with(text, "return")) {
                // Six is the length of "return", so this is the offset of its first letter.
                if (--depth == 0) final_return = text.size() - 6;
            } else if (text_ends_with(text, "begin") || text_ends_with(text, "again")) {
                ++depth;
            }
        }
        if (c == '\'' && depth > 0) {
            copy_quoted_value(text);
            continue;
        }
        if (c < 33) {
            if (!text.empty() && static_cast<unsigned char>(text.back()) < 33) {
                // A run of blanks shrinks to one character, and a line break within the run wins:
                // "a", two blanks, a line break, a blank and "b" become "a", a line break and "b".
                if (c == '\n') text.back() = '\n';
                continue;
            }
        }
        text += static_cast<char>(c);
        if (depth == 0 && c == ';') break;
    }
    reading_parallel_insts = 0;
    ignore_quotes = saved_quotes;
    // "..." stands for earlier instructions, but only when a ";" or a blank follows it directly.
    bool repeat = text.size() >= 4 && text.compare(0, 3, "...") == 0 &&
                  (text[3] == ';' || static_cast<unsigned char>(text[3]) < 33);
    if (repeat) {
        if (againing) {
            // Under "again" the repeat is expressed by an empty block.
            text.clear();
        } else {
            if (!iamslave || !input_from_master)
                error_exit("P-ZEM: cannot repeat instructions for master!");
            // The text received from the master takes the place of the three points, and what was
            // typed after them is kept.
            text = std::string(input_from_master) + text.substr(3);
        }
    } else {
        text += ";;";
        // Parallel TBR: the tasks only swap the tree and return.
        if (do_pswap && final_return != std::string::npos)
            for (size_t i = 0; i < final_return; ++i) text[i] = ' ';
    }
    // The terminating zero needs a byte too, and the test leaves one more spare.
    if (static_cast<long long>(text.size()) >= macro_heap_free_bytes() - 1)
        error_exit("P-ZEM: not enough memory to send instructions\n       to slaves! (increase "
                   "memory for macros)");
    char* block = macro_heap_alloc(static_cast<unsigned>(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    // A mark that is already set stays, so it keeps pointing at an earlier block and this one
    // doesn't move it.
    if (!macrambackto) macrambackto = block;
    return block;
}

}  // namespace zem
