// The group engine: reads one "agroup", "xgroup" or host-group statement (definitions with
// their selections, undefining, the hand-over to listings) and applies its operations. The
// conditions on states and character values are in group_conditions.cpp.
#include "cscript/cscript_state.h"
#include "data/group_statement.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zem {

namespace {

// Zero and negative codes count as blank too, so a word being read ends at a null character as
// well as at a space or line break.
bool is_blank(int c) { return c <= 32; }

// The test on c comes first because strchr also finds the terminating null of the set, so a zero
// character would otherwise count as a member.
bool in_set(int c, const char* set) { return c && std::strchr(set, c) != nullptr; }

// Anything other than "taxa" or "characters" falls through to hosts. The strings must stay in step
// with kind_of below and with list_groups, which compare the same words.
uint32_t* defined_mask(const char* kind) {
    if (std::strcmp(kind, "taxa") == 0) return &taxgroupdef;
    if (std::strcmp(kind, "characters") == 0) return &chargroupdef;
    return &hostgroupdef;
}

group_kind kind_of(const char* kind) {
    if (std::strcmp(kind, "taxa") == 0) return group_kind::taxa;
    if (std::strcmp(kind, "characters") == 0) return group_kind::characters;
    return group_kind::hosts;
}

// Reads a word of at most Namesize - 1 characters; it ends (unread) at a blank or at one of
// the stop characters.
std::string read_item_word(const char* stops) {
    // The stop character is put back, so the callers still see a ";" or "=" that ends the word. A
    // blank or stop character right at the start gives an empty word, which select_by_groups
    // rejects.
    std::string word;
    for (;;) {
        int c = gtch();
        if (is_blank(c) || in_set(c, stops)) {
            ungtch();
            break;
        }
        word += static_cast<char>(c);
        if (static_cast<int>(word.size()) >= Namesize - 1) break;
    }
    return word;
}

// Clears the group's defined bit and its bit in each member's mask, so that a later definition
// with the same number starts without old members. The name in the table is left as it is.
void undefine_group(group_statement& s, int g) {
    uint32_t bit = 1u << g;
    *s.defs &= ~bit;
    if (s.masks)
        for (int m = 0; m < s.n; ++m) s.masks[m] &= ~bit;
}

// "-" groups ";": numbers, ranges and names of groups to undefine.
void undefine_groups(group_statement& s) {
    for (;;) {
        int c = peek_nonblank();
        // The ";" is only peeked at and stays in the input.
        if (c == ';') return;
        if (std::isdigit(c) || c == '.') {
            // read_scope_range leaves its result in scopis, first and last group inclusive, and
            // the loop reads it from there.
            read_scope_range(0, NUM_GROUPS - 1, "group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) undefine_group(s, g);
            continue;
        }
        if (read_command_word() == 0)
            error_printf("Found allien character (%c) when expecting group name", c);
        std::string word = cmdname;
        bool any = false;
        // The scan doesn't stop at the first hit: each group whose name begins with the word is
        // undefined. "ap" removes both "apes" and "aphids".
        for (int g = NUM_GROUPS - 1; g >= 0; --g)
            if (s.names[g] && nocase_prefix_mismatch(word.c_str(), s.names[g]) == 0) {
                undefine_group(s, g);
                any = true;
            }
        // Typo matching is a last resort, tried only when no prefix matched and the input comes
        // from a terminal, so a script never undefines a group through a near miss.
        if (!any && admit_typos && input_is_terminal())
            for (int g = 0; g < NUM_GROUPS; ++g)
                if (s.names[g] && typo_match(word.c_str(), s.names[g], "group")) {
                    undefine_group(s, g);
                    any = true;
                }
        if (!any) error_exit("No group named", word);
    }
}

// ---------------------------------------------------------------------------------------
// Operations

void apply_operation(group_statement& s) {
    // Carries out the pending operation from the selection bytes gathered since start_operation.
    // The count covers the whole new membership for "=", but only the members that really change
    // for ">" and "<": adding 4 taxa of which 3 are already in the group reports 1.
    int count = 0;
    const char* word = "added";
    if (s.sign == '=') {
        for (int m = 0; m < s.n; ++m) {
            // The bit is cleared for every member before the selection is looked at, so "="
            // replaces the old membership, while the bits of other groups in the same mask stay
            // untouched.
            s.masks[m] &= ~s.bit;
            if (s.sel[m]) {
                s.masks[m] |= s.bit;
                ++count;
            }
        }
    } else if (s.sign == '>') {
        for (int m = 0; m < s.n; ++m)
            if (s.sel[m] && !(s.masks[m] & s.bit)) {
                s.masks[m] |= s.bit;
                ++count;
            }
    } else {
        word = "removed";
        for (int m = 0; m < s.n; ++m)
            if (s.sel[m] && (s.masks[m] & s.bit)) {
                s.masks[m] &= ~s.bit;
                ++count;
            }
    }
    *s.defs |= s.bit;
    const char* who = s.which == group_kind::taxa         ? "Taxon "
                      : s.which == group_kind::characters ? "Character "
                                                          : "Host ";
    print_strings(who, "group ", int_to_str(s.group), ": ", int_to_str(count), " ", s.kind, " ",
                  word, " \n");
    // With no operation pending, read_definitions won't apply the same selection a second time.
    s.sign = 0;
}

// "(name)" after the group number: written into the group's name at once.
void read_group_name(group_statement& s) {
    // Consumes the "(" that start_operation has only peeked at.
    gtch();
    int c;
    do c = gtch();
    while (is_blank(c) && c != 0);
    std::string name;
    // The name ends at the first blank, so "(big apes)" gives "big". Characters beyond Namesize -
    // 1 are dropped without an error, but they are still checked against the illegal ones.
    while (c != ')' && !is_blank(c)) {
        if (in_set(c, "!&(*+-./;<=>@[]{}|"))
            error_exit("Found illegal character when reading group name");
        if (static_cast<int>(name.size()) < Namesize - 1) name += static_cast<char>(c);
        c = gtch();
    }
    // The rest up to ")" is skipped; a ";" there cannot belong to a name.
    while (c != ')') {
        if (c == ';') error_exit("Found illegal character when reading group name");
        c = gtch();
    }
    // An empty pair of parentheses gives a default such as "Group_5". list_saved writes "()" for a
    // group without a name, so reading such a statement back ends here.
    if (name.empty()) name = "Group_" + std::to_string(s.group);
    std::snprintf(s.names[s.group], static_cast<size_t>(Namesize), "%s", name.c_str());
}

// Opens a new operation: reads the group number and an optional name, and resets the selection.
// The previous operation must have been applied already, because sel, sign, group and bit are
// overwritten here; read_definitions sees to that order.
void start_operation(group_statement& s, int sign) {
    gtch();
    int g = read_int_arg();
    if (g < 0) error_exit("Must give number of", s.kind, "group to define");
    // The number must stay below 32 because each group is one bit of a 32-bit mask. Group 3 is the
    // bit 8, and group 31 the highest one.
    if (g >= NUM_GROUPS) error_exit("Can't define more than 32", s.kind, "groups", "(0-31)");
    s.sign = sign;
    s.group = g;
    s.bit = 1u << g;
    if (peek_nonblank() == '(') read_group_name(s);
    // The selection bytes are shared by all operations of the statement, so those of the previous
    // one must be wiped. The block window isn't reset and still holds for this operation.
    std::memset(s.sel, 0, static_cast<size_t>(s.n));
    const unsigned char* script = nullptr;
    if (s.which == group_kind::characters && use_charlist_from_cscript)
        script = charlist_from_cscript;
    else if (s.which == group_kind::taxa && use_taxlist_from_cscript)
        script = taxlist_from_cscript;
    // A list supplied by a script is the starting selection. Items read afterwards only set more
    // bytes, so they add to it. The list must hold at least s.n bytes.
    if (script) std::memcpy(s.sel, script, static_cast<size_t>(s.n));
}

// ---------------------------------------------------------------------------------------
// Selections

// One range within the window, with an optional "/Z" step.
void select_range(group_statement& s) {
    // The range is read relative to the window and shifted by win_first when the bytes are set.
    // With a window from 10 up to 20, the allowed numbers are 0 to 9, and the range 2 to 8 with
    // "/3" marks 12, 15 and 18.
    read_scope_range(0, s.win_end - s.win_first - 1, s.kind);
    int lo = scopis[0], hi = scopis[1];
    int step = 1;
    if (peek_nonblank() == '/') {
        gtch();
        step = read_int_arg();
        // A zero step would keep the loop below from ending, and a negative one would run below
        // the start of the range.
        if (step <= 0) error_exit("Zap must be > 0");
    }
    for (int i = lo; i <= hi; i += step) s.sel[s.win_first + i] = 1;
}

// "[" groups "]" (members of every group listed) or "{" groups "}" (of any).
void select_by_groups(group_statement& s) {
    // First gathers the listed groups into one mask, then tests every member against it. The block
    // window plays no part here: all s.n members are tested.
    int open = gtch();
    int close = open == '[' ? ']' : '}';
    uint32_t listed = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == close) {
            gtch();
            break;
        }
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, NUM_GROUPS - 1, "group");
            for (int g = scopis[0]; g <= scopis[1]; ++g) listed |= 1u << g;
            continue;
        }
        std::string word;
        // One of these four symbols leaves the word empty, and so leads to the error below, as
        // does any other stop character.
        if (!in_set(c, "&+@|")) word = read_item_word("!()*-/;<=>[]{}.&+@|");
        if (word.empty()) error_exit("Must specify name or number for goup");
        bool any = false;
        // A name prefix can stand for several groups, and all of them enter the mask. Inside "[ ]"
        // this narrows the result, since a member must then belong to each of them.
        for (int g = NUM_GROUPS - 1; g >= 0; --g)
            if (s.names[g] && nocase_prefix_mismatch(word.c_str(), s.names[g]) == 0) {
                listed |= 1u << g;
                any = true;
            }
        if (!any && admit_typos && input_is_terminal())
            for (int g = 0; g < NUM_GROUPS; ++g)
                if (s.names[g] && typo_match(word.c_str(), s.names[g], "group")) {
                    listed |= 1u << g;
                    any = true;
                }
        if (!any) error_exit("Name", word, "doesn't match any group name");
    }
    for (int m = 0; m < s.n; ++m) {
        uint32_t in = s.masks[m] & listed;
        // With groups 1 and 3 listed the mask is 10. A member with mask 2 passes the "{" test,
        // since 2 & 10 isn't zero, but fails the "[" test, since 2 isn't 10. An empty list selects
        // every member with "[" and none with "{".
        if (open == '[' ? in == listed : in != 0) s.sel[m] = 1;
    }
}

// "*R": R members drawn at random among the candidates of the pending operation.
void select_at_random(group_statement& s) {
    gtch();
    seed_random();
    int r = read_int_arg();
    if (r < 0 || r > s.n)
        error_exit("In group definition, \"*\" must be followed by the number of", s.kind,
                   "to select, 1 -", int_to_str(s.n));
    // Candidates are members the operation can change: those outside the group for ">", those
    // inside for "<", and all of them for "=". The existing masks decide this, not the selection
    // gathered so far, so a drawn member may already be marked.
    std::vector<int> list;
    for (int m = 0; m < s.n; ++m) {
        bool in = (s.masks[m] & s.bit) != 0;
        if (s.sign == '>' ? !in : s.sign == '<' ? in : true) list.push_back(m);
    }
    int have = static_cast<int>(list.size());
    // This can't happen for "=", where the list holds all s.n members and r has been checked
    // against s.n.
    if (r > have) {
        std::string rs = std::to_string(r), hs = std::to_string(have);
        if (s.sign == '>')
            error_exit("Cannot add", rs, s.kind, " at random to group: only", hs, s.kind,
                       "are outside group!");
        if (s.sign == '<')
            error_exit("Cannot remove", rs, s.kind, "at random from group: only", hs, s.kind,
                       "in group!");
    }
    // Shuffles the whole list by swapping each last place with a random one at or before it; the
    // first r entries are then r different members.
    for (int k = have; k >= 1; --k) std::swap(list[k - 1], list[std::rand() % k]);
    for (int i = 0; i < r && i < have; ++i) s.sel[list[i]] = 1;
}

// "@" T N for taxa: the taxa of tree T below node N.
void select_tree_node(group_statement& s) {
    int tree = read_int_arg();
    check_tree_number(tree);
    int node = read_int_arg();
    check_node_number(node, tree);
    const int32_t* t = mem_tree[tree];
    // The count is taken from the tree's entry at index nt with the top bit masked off, and bounds
    // the taxa tested below.
    int nodes = t[nt] & 0x7FFFFFFF;
    // Numbers below nt are the taxa themselves, so such a node selects just that one taxon and
    // needs no walk through the tree.
    if (node < nt) {
        s.sel[node] = 1;
        return;
    }
    for (int m = 0; m < nt && m < s.n; ++m)
        if (m < nodes && taxon_in_clade(t, m, node)) s.sel[m] = 1;
}

// "@" B for characters: later ranges and names refer to the run of block B.
void select_block_window(group_statement& s) {
    // Accepts a block number or, when the number read is negative, a block name. The window set
    // here lasts until another "@", even across later operations of the same statement. It affects
    // ranges and names only; group lists and random draws still cover all characters.
    int b = read_int_arg();
    if (b > nblocks) error_exit("Only valid blocks are 0 -", int_to_str(nblocks));
    if (b < 0 && blockname && read_word() > 0) {
        std::string word = cmdname;
        // Block numbers run from 0 to nblocks inclusive. The loop condition on b stops the search
        // at the first name that matches.
        for (int k = 0; k <= nblocks && b < 0; ++k)
            if (blockname[k] && cmdname_prefix_mismatch(blockname[k]) == 0) b = k;
        if (b < 0 && admit_typos && input_is_terminal())
            for (int k = 0; k <= nblocks && b < 0; ++k)
                if (blockname[k] && typo_match(word.c_str(), blockname[k], "block")) b = k;
        if (b < 0) error_exit("No block named", word);
    }
    if (b < 0) error_exit("Must give a block number ( 0 -", int_to_str(nblocks), "after @");
    s.win_block = b;
    // Block 0 restores the window over the whole data set.
    if (b == 0) {
        s.win_first = 0;
        s.win_end = s.n;
        return;
    }
    // The window is the first unbroken run of characters carrying this block number. If no
    // character has it, both ends are nc and the window is empty.
    int first = 0;
    while (first < nc && charcodes[first].block != static_cast<uint32_t>(b)) ++first;
    int end = first;
    while (end < nc && charcodes[end].block == static_cast<uint32_t>(b)) ++end;
    s.win_first = first;
    s.win_end = end;
}

// The meaning of "@" depends on the kind: for taxa it marks members at once, while for characters
// it only moves the window and marks nothing.
void select_reference(group_statement& s) {
    gtch();
    if (s.which == group_kind::taxa)
        select_tree_node(s);
    else if (s.which == group_kind::characters)
        select_block_window(s);
    else
        error_exit("@ can't be used in reference to hosts");
}

// "myself", "master" and "parent" name hosts by their role; 1 when the word was one of them.
int select_host_word(group_statement& s, const std::string& word) {
    // A role word counts as recognized even if its host number is outside the table. Nothing is
    // marked then, and the word isn't tried as a host name either.
    int host = host_of_role_word(word.c_str());
    if (host < 0) return 0;
    if (host < s.n) s.sel[host] = 1;
    return 1;
}

// Members of the window whose names start with (or, with ":", contain) the word. A name
// equal to the word takes precedence over longer names it begins, so that a saved statement
// naming "Taxon1" reads back without "Taxon10".
void select_by_name(group_statement& s, const std::string& word, bool contains) {
    // Hits are gathered over the whole window, so a prefix may mark several members. One exact
    // match anywhere in the window, found in a first pass, switches the second pass from prefixes
    // to exact names.
    bool any = false;
    if (s.member_names) {
        bool exact = false;
        if (!contains)
            for (int m = s.win_first; m < s.win_end && !exact; ++m)
                exact = s.member_names[m] && equal_nocase(word.c_str(), s.member_names[m]) &&
                        std::strlen(s.member_names[m]) == word.size();
        for (int m = s.win_first; m < s.win_end; ++m) {
            const char* name = s.member_names[m];
            // Members may lack a name; they can be selected by number only.
            if (!name) continue;
            bool hit = contains ? contains_nocase(name, word.c_str()) != 0
                       : exact
                           ? equal_nocase(word.c_str(), name) && std::strlen(name) == word.size()
                           : nocase_prefix_mismatch(word.c_str(), name) == 0;
            if (hit) {
                s.sel[m] = 1;
                any = true;
            }
        }
        if (!any && !contains && admit_typos && input_is_terminal())
            for (int m = s.win_first; m < s.win_end; ++m)
                if (s.member_names[m] && typo_match(word.c_str(), s.member_names[m], s.kind)) {
                    s.sel[m] = 1;
                    any = true;
                }
    }
    if (any) return;
    // Only a block other than 0 is mentioned in the message, since block 0 means that the whole
    // data set was searched.
    if (s.win_block)
        error_exit(word, "doesn't match any name for", s.kind, "in block", int_to_str(s.win_block));
    error_exit(word, "doesn't match any name for", s.kind);
}

// Tries keywords before names: role words for hosts, "char" for taxa, and the value and type
// conditions for characters. Only a word that none of them takes is looked up as a name, so a
// keyword hides a member of the same name.
void select_word(group_statement& s, int c) {
    // Nearly all of these symbols are stop characters of read_item_word and would give an empty
    // word without being consumed, so they are refused here with a clear message.
    if (in_set(c, "|}!&()+-/]")) error_printf("Unexpected %c symbol when reading group", c);
    bool contains = false;
    if (c == ':') {
        gtch();
        contains = true;
    }
    std::string word = read_item_word("&|+@!()*-/;<=>[]{}.");
    if (s.which == group_kind::hosts && select_host_word(s, word)) return;
    if (s.which == group_kind::taxa && word == "char") {
        state_condition(s);
        return;
    }
    if (s.which == group_kind::characters && character_condition(s, word.c_str())) return;
    select_by_name(s, word, contains);
}

// Dispatches on the first character of an item, which is only peeked at, so each reader consumes
// its own opening symbol. An item only sets selection bytes; items after one another therefore
// form a union.
void read_selection(group_statement& s, int c) {
    if (std::isdigit(c) || c == '.')
        select_range(s);
    else if (c == '[' || c == '{')
        select_by_groups(s);
    else if (c == '*')
        select_at_random(s);
    else if (c == '@')
        select_reference(s);
    else
        select_word(s, c);
}

// Runs the statement as a series of operations, each made of a sign, a group number and its items.
// An operation is applied only when the next sign or the closing ";" shows that its selection is
// complete. define_groups calls this only with a sign waiting in the input, so start_operation has
// run before any item is read.
void read_definitions(group_statement& s) {
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') {
            // Conditions that score trees prepare the optimization once per statement and record
            // it in the flag. Its memory is released here, after the last item that could need it.
            if (s.optimization_prepared) ram_unlock(&opttag);
            if (s.sign) apply_operation(s);
            return;
        }
        if (c == '=' || c == '>' || c == '<') {
            if (s.sign) apply_operation(s);
            start_operation(s, c);
            continue;
        }
        read_selection(s, c);
    }
}

}  // namespace

// Chooses the action from the first symbol: "-" undefines, "/" makes character groups from blocks,
// "!", "*" or ";" list, and a sign starts definitions. Both the data and the tables must exist
// first, even for a listing.
void define_groups(uint32_t* masks, char** names, int n, const char* kind, char** member_names) {
    int c = peek_nonblank();
    bool no_data = datatag == 0 || !masks || !names;
    if (c == '-') {
        gtch();
        if (no_data) error_exit("Can't undefine groups --none defined");
    } else if (no_data) {
        error_exit("Must read data before", "defining group");
    }
    group_statement s{masks,         names,  n, kind, member_names, defined_mask(kind),
                      kind_of(kind), nullptr};
    // At least one byte is requested, so that the array isn't empty when n is 0.
    s.sel = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(n > 0 ? n : 1));
    // The window starts out as the whole set, so ranges and names work for every kind without an
    // "@".
    s.win_end = n;
    if (c == '-') {
        undefine_groups(s);
    } else if (c == '/' && s.which == group_kind::characters) {
        gtch();
        groups_from_blocks();
    } else if (c == '!' || c == '*' || c == ';') {
        // The symbol is left unread because list_view peeks at it again to choose between the
        // plain and the saved form.
        list_groups(kind, n, names, masks, member_names);
    } else if (c == '=' || c == '>' || c == '<') {
        read_definitions(s);
    } else {
        error_exit("Must use =, > or <");
    }
}

}  // namespace zem
