// The reader of link definitions: the nested syntax of "xlinks" and the single-level syntax
// of "xlinks =", and the readers of characters, states and state lists in link syntax that
// other commands reuse. Writes definitions only into LinkList; prints only warnings.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "links/ambaln.h"
#include "links/links.h"
#include <bit>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Selects the syntax of "xlinks =" when nonzero: comparisons between characters are accepted,
// nesting is refused, and "< >" blocks are read as groups. The reader only tests it, so it must be
// set before read_links is called.
int rdsinglevel = 0;

namespace {

// Levels run from 0 to 15; parse_level and read_group refuse level 16.
constexpr int LINK_MAX_LEVELS = 16;
// Symbols that end a list of states or a name. "-", "?" and "~" are absent because
// read_link_states handles them itself.
constexpr const char* LINK_STOP_CHARS = "!&()/:;<=>[]{|}";

// What is known of the condition being read at one nesting depth. The vectors run in parallel,
// with terms 0 to lnum in use, and curcond joins the terms by index, as in "0&(1|2)". An inner
// level reads the level above it as the condition of its own characters.
struct link_level {
    // Character of each term; -1 at index 0 means that no superordinate has been read at this
    // level.
    std::vector<int32_t> ctodo;
    // States asked of each term, and for a change the states it comes from. An empty sdad set
    // stands for inapplicable; wasdad is zero for terms that are not changes.
    std::vector<uint32_t> sdad, wasdad;
    int lnum = 0;
    uint32_t stodo = 0;
    // Penalty given after "<". It is set here before descending and picked up by read_term one
    // level down.
    int32_t tmppenal = 0;
    // Set to 1 once a term of the condition is a change ("/"); from then on only "[ ]" may follow.
    int dragrd = 0;
    // Bit k is set when term k is a change of states, so terms 0 and 2 give 5.
    uint32_t change_mask = 0;
    std::string curcond;
    bool pending = false;      // "&" or "|" read: the next term continues the condition
    int paren_start = 0;  // "(" that open a new condition, before its first term
    bool term_has_states = false;
    bool has_block = true;  // the last condition read was followed by a block
};

std::vector<link_level> lev;
// Side channels of read_link_states. makeitinap tells whether the last list had "-", so it must be
// looked at before the next list is read. canmixinap is a permission for one call to mix "-" with
// states, and that call clears it.
int makeitinap = 0, canmixinap = 0;

bool is_stop_char(int c) { return c == 0 || std::strchr(LINK_STOP_CHARS, c) != nullptr; }

// Must run before parse_level, which indexes lev directly. Nothing resizes lev during parsing, so
// the references to a level that the readers hold stay valid across the recursion.
void init_reader_state() {
    lev.assign(LINK_MAX_LEVELS + 1, link_level{});
    for (link_level& l : lev) {
        l.ctodo.assign(static_cast<size_t>(xlinks_allowed) + 2, -1);
        l.sdad.assign(static_cast<size_t>(xlinks_allowed) + 2, 0);
        l.wasdad.assign(static_cast<size_t>(xlinks_allowed) + 2, 0);
    }
}

// Case-insensitive prefix matches of cmdname among names; -1 none.
[[noreturn]] void ambiguous_name(const std::vector<int>& hits, int state_of) {
    // state_of is negative when characters matched, otherwise it is the character whose states
    // did. The callers pass at least two hits.
    if (state_of < 0)
        print_formatted("Name \"%s\" corresponds to more than one character:\n   %i, ", cmdname,
                        hits[0]);
    else
        print_formatted("Name \"%s\" corresponds to more than one state of char. %i:\n   %i, ",
                        cmdname, state_of, hits[0]);
    for (size_t k = 1; k < hits.size(); ++k) print_formatted("%i, ", hits[k]);
    print_newline();
    error_exit("Please resolve this ambiguity before defining links,\nor use numbers to refer to "
               "characters/states");
}

int check_penalty_value(int v) {
    check_link_cost(v);
    return v;
}

void check_parentheses(const char* text) {
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '(') ++depth;
        // Checking at each ")" catches text whose totals balance but whose order is wrong, such as
        // "0)(1".
        if (*p == ')' && --depth < 0)
            error_exit("Error --too many closing parentheses in condition");
    }
    if (depth > 0) error_exit("Error --need closing parentheses in condition");
}

void append_cond(std::string& cond, const std::string& piece) {
    // The text must fit its buffer of 4 bytes per term with its end mark, also for the
    // longer pieces of homology terms ("@!" and a number of two digits).
    if (static_cast<int>(cond.size()) + 3 >= 4 * xlinks_allowed ||
        static_cast<int>(cond.size() + piece.size()) + 1 > 4 * xlinks_allowed)
        error_exit("Condition for links is too long");
    cond += piece;
}

// Clears and returns the slot after the last counted definition of c, without counting it. The
// caller fills it, runs its last checks and then calls publish_definition; until then the slot
// would simply be handed out again.
link_def_rec& new_definition(int c, const char* limit_message) {
    link_entry_rec& e = LinkList[c];
    if (!e.defs) error_printf("Links can be defined only for discrete characters (%i isn't)", c);
    if (e.count >= xlinks_allowed) error_printf(limit_message, xlinks_allowed);
    link_def_rec& ld = e.defs[e.count];
    ld.kind = ld.mode = ld.start_exclusion = ld.from_set = ld.to_set = ld.change_mask = 0;
    ld.n_sup = ld.n_sons = 0;
    ld.penalty = 0;
    ld.allowed = 0;
    ld.cond[0] = ld.son_cond[0] = 0;
    ld.check_memo = 0;
    return ld;
}

// Makes the filled slot part of the character's definitions. Call it last, because an error before
// this point leaves the count as it was.
void publish_definition(int c) {
    ++LinkList[c].count;
    LinkList[c].saved_count = static_cast<uint8_t>(LinkList[c].count);
}

// The superordinate terms of level L as the condition of a definition.
void copy_condition(link_def_rec& ld, const link_level& l) {
    // lnum is the index of the last term, not a count: 2 means three terms.
    ld.n_sup = l.lnum + 1;
    for (int k = 0; k < ld.n_sup; ++k) {
        ld.sup[k] = l.ctodo[static_cast<size_t>(k)];
        link_set_put(ld.sup_sets[k], l.sdad[static_cast<size_t>(k)]);
        link_set_put(ld.sup_from_sets[k], l.wasdad[static_cast<size_t>(k)]);
    }
    std::strcpy(ld.cond, l.curcond.c_str());
    // Balance can be judged only now, when a block follows and the condition is complete.
    check_parentheses(ld.cond);
}

// A change of states, "from > to" or "to < from"; a change to the same single state is
// refused with the message given.
void read_state_change(int c, uint32_t* from, uint32_t* to, const char* no_change) {
    uint32_t a = read_link_states(c);
    int sep = read_nonblank();
    if (sep != '>' && sep != '<')
        error_exit("Must do from > to = extra (or <, for backwards costs)");
    uint32_t b = read_link_states(c);
    *from = sep == '>' ? a : b;
    *to = sep == '>' ? b : a;
    // Equal sets of several states pass, since a change within them is possible: "0 1 > 0 1" is
    // accepted but "1 > 1" is not. "- > -" gives two empty sets and is refused too.
    if (*from == *to && std::popcount(*from) <= 1) error_exit(no_change);
}

// Needs the superordinates already in the definition, so it has to come after copy_condition.
void refuse_self_subordinate(const link_def_rec& ld, int c) {
    for (int k = 0; k < ld.n_sup; ++k)
        if (ld.sup[k] == c) error_exit("A character can't be subordinate to itself!");
}

const char* const dep_limit =
    "You cannot describe more than %i conditions for a subordinate character";

// Declared early because nesting is recursive: parse_level calls read_subordinates, which calls
// parse_level for the next depth.
void parse_level(int L);

// A comparison chain of the single-level syntax after the term's character.
void read_comparison(link_level& l, int idx) {
    // The term's character is already at idx. Each character compared with it becomes a further
    // term, so "3 = 5 ! 7" at the start of a condition gives characters 3, 5, 7, the text "0=1!2"
    // and lnum 2.
    int c = l.ctodo[static_cast<size_t>(idx)];
    append_cond(l.curcond, std::to_string(idx));
    // A compared term is not limited by a list of states, so it gets MISSING. An empty set would
    // mean inapplicable.
    l.sdad[static_cast<size_t>(idx)] = MISSING;
    int op = peek_nonblank();
    if (op == '@') {
        gtch();
        std::string text = "@";
        if (peek_nonblank() == '!') {
            gtch();
            text += "!";
        }
        // The homolog takes a term of its own: "4 @ ! 6" gives the text "0@!1", with character 6
        // as term 1.
        int k = ++l.lnum;
        if (k >= xlinks_allowed)
            error_printf("No character can have more than %i superordinate characters",
                         xlinks_allowed);
        int h = read_link_char();
        check_homolog_ref(h, c);
        l.ctodo[static_cast<size_t>(k)] = h;
        l.sdad[static_cast<size_t>(k)] = MISSING;
        l.wasdad[static_cast<size_t>(k)] = 0;
        append_cond(l.curcond, text + std::to_string(k));
        l.term_has_states = true;
        return;
    }
    int nots = 0;
    std::vector<int> chain{c};
    while (op == '=' || op == '!') {
        gtch();
        if (op == '!' && ++nots > 1)
            error_exit("Cannot have more than one \"!\" (=not) symbol in one string of characters");
        int k = ++l.lnum;
        if (k >= xlinks_allowed)
            error_printf("No character can have more than %i superordinate characters",
                         xlinks_allowed);
        int d = read_link_char();
        // The whole chain is searched, so "3 = 5 = 3" is refused as well as "3 = 3".
        for (int x : chain)
            if (x == d) error_exit("Comparing a character with itself makes no sense...");
        chain.push_back(d);
        l.ctodo[static_cast<size_t>(k)] = d;
        l.sdad[static_cast<size_t>(k)] = MISSING;
        l.wasdad[static_cast<size_t>(k)] = 0;
        append_cond(l.curcond, std::string(1, static_cast<char>(op)) + std::to_string(k));
        op = peek_nonblank();
    }
    l.term_has_states = true;
}

// One term at level L (step 3).
void read_term(int L) {
    // Reads a character with its states, change or comparison, and adds it to the condition of
    // level L. Inside a "< >" block the same character is also a subordinate, so a definition is
    // written for it under the condition of the level above.
    link_level& l = lev[static_cast<size_t>(L)];
    int idx;
    // After "&" or "|" the term extends the condition; otherwise it starts a new one and the
    // earlier terms are dropped. This is how several blocks can follow one condition and a fresh
    // condition can follow them.
    if (l.pending) {
        idx = l.lnum + 1;
        if (idx >= xlinks_allowed)
            error_printf("No character can have more than %i superordinate characters",
                         xlinks_allowed);
    } else {
        idx = 0;
        l.dragrd = 0;
        l.change_mask = 0;
        l.curcond.clear();
        // The "(" read before this term were only counted, because the text was still that of the
        // previous condition and has just been cleared.
        for (int p = 0; p < l.paren_start; ++p) append_cond(l.curcond, "(");
        // A new condition now waits for a block; at the top level, ending without one is an error.
        l.has_block = false;
    }
    l.paren_start = 0;
    l.pending = false;
    l.lnum = idx;
    int c = read_link_char();
    l.ctodo[static_cast<size_t>(idx)] = c;
    l.wasdad[static_cast<size_t>(idx)] = 0;
    l.term_has_states = false;
    int next = peek_nonblank();
    if (rdsinglevel && (next == '=' || next == '!' || next == '@')) {
        read_comparison(l, idx);
        if (L == 0 && peek_nonblank() == '>')
            error_exit("Specified a superordinate character but not subordinates!");
        return;
    }
    // Stays empty if no states follow, and the condition then applies when the character is
    // inapplicable.
    l.sdad[static_cast<size_t>(idx)] = 0;
    uint32_t allowed = 0;
    bool not_dep = false, mixed = false;
    // "!" inside a block marks a character that serves as a condition for deeper blocks but does
    // not itself depend on the level above, so no definition is written for it.
    if (next == '!') {
        if (rdsinglevel || L == 0) error_exit("Unexpected \"!\" found while reading links");
        gtch();
        not_dep = true;
        next = peek_nonblank();
    }
    if (next == '/') {
        if (L)
            error_exit("Changes can influence others only at the top level\n(i.e. cannot "
                       "enclose in \"< >\")");
        gtch();
        uint32_t from, to;
        read_state_change(c, &from, &to,
                          "For a character change to influence another, must indicate a change "
                          "in states");
        l.dragrd = 1;
        // "3 / 0 > 1" as the first term sets bit 0, with state 1 in sdad and state 0 in wasdad.
        l.change_mask |= 1u << idx;
        l.sdad[static_cast<size_t>(idx)] = to;
        l.wasdad[static_cast<size_t>(idx)] = from;
        l.term_has_states = true;
    } else if (L == 0) {
        if (next == ':') {
            gtch();
        } else if (!rdsinglevel) {
            if (is_stop_char(next)) error_exit("You must specify some state (or inapplicable)");
            error_exit("You cannot specify states to be taken by a character with\nno "
                       "superordinate(s)! Did you mean \":\"?");
        }
        // In a condition "-" may stand beside states. The permission must be given just before the
        // call, as read_link_states uses it up.
        canmixinap = 1;
        uint32_t set = read_link_states(c);
        mixed = makeitinap && set;
        l.sdad[static_cast<size_t>(idx)] = set;
        l.term_has_states = true;
    } else {
        // States before ":" are those the character may take under the level above; states after
        // it are the condition for its own subordinates. In "4 0 1 : 1" character 4 may be 0 or 1,
        // and deeper blocks apply when it is 1.
        if (next != ':') {
            if (not_dep)
                error_printf("You just stated that character %i does not depend on "
                             "superordinate(s)\nThen, you cannot specify states for it!",
                             c);
            // Only the first mention in a condition may list allowed states. A repeat such as "4 0
            // : 0 | 4 : 1" can add a condition but not a second list.
            for (int k = 0; k < idx; ++k)
                if (l.ctodo[static_cast<size_t>(k)] == c)
                    error_exit("Cannot specify allowable states for the same character twice\nIf "
                               "you need to repeat a character, specify states only the first "
                               "time");
            allowed = read_link_states(c);
            next = peek_nonblank();
        }
        if (next == ':') {
            gtch();
            canmixinap = 1;
            uint32_t set = read_link_states(c);
            mixed = makeitinap && set;
            l.sdad[static_cast<size_t>(idx)] = set;
            l.term_has_states = true;
        }
    }
    // A set cannot hold states and inapplicable together, so "5 : - 1" becomes two terms for
    // character 5, one with state 1 and one with the empty set, joined as "(0|1)".
    append_cond(l.curcond, mixed ? "(" + std::to_string(idx) + "|" + std::to_string(idx + 1) + ")"
                                 : std::to_string(idx));
    if (mixed) {
        if (idx + 1 >= xlinks_allowed)
            error_printf("No character can have more than %i superordinate characters",
                         xlinks_allowed);
        // lnum must cover the added term, otherwise copy_condition would leave it out while the
        // text still refers to it.
        l.lnum = idx + 1;
        l.ctodo[static_cast<size_t>(idx + 1)] = c;
        l.sdad[static_cast<size_t>(idx + 1)] = 0;
        l.wasdad[static_cast<size_t>(idx + 1)] = 0;
    }
    l.stodo = allowed;
    // The rule goes to the character just read, with the condition and penalty of the enclosing
    // level. Level 0 has no enclosing condition, so its terms write nothing.
    if (L >= 1 && !not_dep) {
        const link_level& up = lev[static_cast<size_t>(L - 1)];
        link_def_rec& ld = new_definition(c, dep_limit);
        ld.allowed = allowed;
        ld.penalty = up.tmppenal;
        copy_condition(ld, up);
        refuse_self_subordinate(ld, c);
        publish_definition(c);
    }
}

// Looks at the last term read only. It stays silent when there is no superordinate, a case that
// the callers refuse themselves.
void warn_no_states(const link_level& l) {
    if (l.ctodo[0] >= 0 && !l.term_has_states)
        warn_user("You did not specify any states to restrict subordinates;\ncondition for "
                  "subordinates will be applied when superordinate is inapplicable");
}

// Gives 0 when there is no sign and none is required. Since an explicit value must be above zero,
// 0 can mean "no penalty" without confusion; "-3" gives -3.
int read_signed_penalty(bool required, const char* missing) {
    int s = peek_nonblank();
    if (s != '+' && s != '-') {
        if (required) error_exit(missing);
        return 0;
    }
    gtch();
    int v = read_int_arg();
    if (v <= 0) error_exit(missing);
    check_penalty_value(v);
    return s == '-' ? -v : v;
}

// "{ }" groups, and every "< >" block of the single-level syntax (step 5).
void read_group(int L, int close) {
    // Reads the block up to close, whose opening symbol is already taken. The subordinates are
    // gathered in local lists and written as one definition at the end, so an error inside the
    // block leaves LinkList alone.
    link_level& l = lev[static_cast<size_t>(L)];
    if (rdsinglevel) {
        if (l.ctodo[0] < 0) error_exit("No superordinate character(s) specified yet");
    } else {
        if (l.ctodo[0] < 0)
            error_exit("The \"{ }\" option can only be used in dependent character(s),\n but no "
                       "superordinate character(s) specified yet\n");
        if (l.dragrd) error_exit("When following a change in superordinate, only \"[ ]\" is valid");
        warn_no_states(l);
    }
    // The block counts as one level deeper for the depth limit, although its contents are kept in
    // local lists and not in lev.
    const int M = L + 1;
    if (M >= LINK_MAX_LEVELS)
        error_printf("Maximum depth of character hierachies is %i", LINK_MAX_LEVELS);
    int penalty = 0;
    int s = peek_nonblank();
    if (s == '+' || s == '-') {
        gtch();
        int v = read_int_arg();
        if (v <= 0) error_exit("Penalty can be positive or negative, but it can't be zero!");
        check_penalty_value(v);
        penalty = s == '-' ? -v : v;
    }
    std::string son_cond;
    std::vector<int> sons;
    std::vector<uint32_t> sets;
    uint32_t start_exclusion = 0;
    // pending starts true because the first subordinate needs no connector. inapp_term remembers
    // whether the last subordinate was given as "-".
    bool inapp_term = false, pending = true;
    for (;;) {
        int c = peek_nonblank();
        if (c == close) break;
        if (c == '<' && rdsinglevel)
            error_exit("When using \"xlinks=\", you cannot nest dependences");
        if (c == ';')
            error_exit(close == '}' ? "Expected \"}\""
                                    : "Expected \">\" to end subordinate character/states");
        if (c == '&' || c == '|' || c == '(' || c == ')') {
            gtch();
            // Only "(" can come before the first subordinate; anything else would leave an
            // operator without a left side.
            if (sons.empty() && c != '(') error_printf("Cannot start a condition with \"%c\"!", c);
            append_cond(son_cond, std::string(1, static_cast<char>(c)));
            if (c == '&' || c == '|') pending = true;
            continue;
        }
        if (c == '!') {
            gtch();
            // inapp_term is true only after a subordinate has been stored, so this test also
            // guarantees that sons.back() has something to return.
            if (!inapp_term)
                error_exit("The \"can't start as\" option (\"!\") can be used only with "
                           "inapplicables!");
            int last = sons.back();
            start_exclusion = read_link_states(last);
            uint32_t all = charcodes[last].states_present;
            // Only states present in the data matter: with states 0 and 1 present (mask 3),
            // excluding "0 1" leaves nothing and is refused, while excluding "0" leaves state 1.
            if (all && (start_exclusion & all) == all)
                error_exit("No state is left as possible initial state!");
            continue;
        }
        if (!pending) error_exit("Expected \"&\" or \"|\" between subordinate characters");
        pending = false;
        int k = static_cast<int>(sons.size());
        if (k >= xlinks_allowed)
            error_printf("No character can have more than %i superordinate characters",
                         xlinks_allowed);
        int ch = read_link_char();
        int nx = peek_nonblank();
        // A comparison adds a subordinate for each character in it, so "4 = 6 ! 7" gives the text
        // "0=1!2". The sets are MISSING because no states are listed.
        if (rdsinglevel && (nx == '=' || nx == '!')) {
            append_cond(son_cond, std::to_string(k));
            sons.push_back(ch);
            sets.push_back(MISSING);
            int nots = 0;
            while (nx == '=' || nx == '!') {
                gtch();
                if (nx == '!' && ++nots > 1)
                    error_exit("Cannot have more than one \"!\" (=not) symbol in one string of "
                               "characters");
                int d = read_link_char();
                // Checks against all subordinates read so far in the block, not only those of this
                // chain.
                for (int x : sons)
                    if (x == d) error_exit("Comparing a character with itself makes no sense...");
                append_cond(son_cond,
                            std::string(1, static_cast<char>(nx)) + std::to_string(sons.size()));
                sons.push_back(d);
                sets.push_back(MISSING);
                nx = peek_nonblank();
            }
            inapp_term = false;
            continue;
        }
        // canmixinap is off here, so "-" comes alone: inapp_term goes with an empty set.
        uint32_t set = read_link_states(ch);
        inapp_term = makeitinap != 0;
        if (inapp_term && !rdsinglevel)
            error_exit("With \"{ }\", you MUST specify some state(s) for each character\n"
                       "(inapplicables are not allowed as conditional!)");
        append_cond(son_cond, std::to_string(k));
        sons.push_back(ch);
        sets.push_back(set);
    }
    gtch();
    if (sons.empty())
        error_exit("You specified the states that define possible states\nfor subordinate "
                   "character(s), but didn't specify any\nsubordinates!");
    // A single subordinate may be inapplicable, but an empty set within a combination is refused.
    if (rdsinglevel && sons.size() > 1)
        for (uint32_t set : sets)
            if (!set)
                error_exit("You MUST specify some state(s) for each character\n(inapplicables "
                           "are not allowed as conditional!)");
    if (!rdsinglevel && sons.size() < 2)
        error_exit("Use \"{ }\" to specify a condition for two or more subordinates\nIf you have "
                   "fewer than two subordinates, use \"< >\" instead");
    // The definition is stored under the first subordinate alone; the others are found through its
    // sons list.
    int owner = sons[0];
    link_def_rec& ld = new_definition(owner, "You cannot describe more than %i conditions for a "
                                             "subordinate\ncharacter (change with \"xlinks=N\", "
                                             "prior to reading data)");
    // One subordinate needs only its allowed set. With more, allowed is left open as MISSING, and
    // son_sets with son_cond carry the restriction.
    ld.allowed = sons.size() == 1 ? sets[0] : MISSING;
    ld.penalty = penalty;
    ld.start_exclusion = start_exclusion;
    copy_condition(ld, l);
    if (sons.size() > 1) {
        ld.n_sons = static_cast<int32_t>(sons.size());
        for (size_t k = 0; k < sons.size(); ++k) {
            ld.sons[k] = sons[k];
            link_set_put(ld.son_sets[k], sets[k]);
        }
        std::strcpy(ld.son_cond, son_cond.c_str());
        check_parentheses(ld.son_cond);
    }
    // A comparison may well involve a character that is also superordinate, so the ban on
    // self-dependence is applied only to plain lists of states.
    bool compares = son_cond.find_first_of("!=@") != std::string::npos;
    if (!compares)
        for (int x : sons) refuse_self_subordinate(ld, x);
    publish_definition(owner);
    l.has_block = true;
}

// "<< set states >>" in the single-level syntax: the rule goes to every base character of the
// set, which stands in it for its first base character.
void read_set_rule(int L) {
    // Entered after "<<" has been read. It writes one definition per base character, all with the
    // same condition, states and penalty.
    link_level& l = lev[static_cast<size_t>(L)];
    if (l.ctodo[0] < 0) error_exit("No superordinate character(s) specified yet");
    int penalty = 0;
    int sign = peek_nonblank();
    if (sign == '+' || sign == '-') {
        gtch();
        int v = read_int_arg();
        if (v <= 0) error_exit("Penalty can be positive or negative, but it can't be zero!");
        check_penalty_value(v);
        penalty = sign == '-' ? -v : v;
    }
    // Kept as a reference to the set itself: its address is compared below, and parts_inapp is
    // changed in it.
    ambaln_set_rec& set = *read_ambaln_set_ref("<<");
    // The names and symbols of states are interpreted for the first base character, and the
    // resulting set is then used for the rest.
    const int first = set.members[0][0];
    const uint32_t states = read_link_states(first);
    const bool inapplicable = makeitinap != 0;
    uint32_t start_exclusion = 0;
    if (peek_nonblank() == '!') {
        gtch();
        if (!inapplicable)
            error_exit("The \"can't start as\" option (\"!\") can be used only with "
                       "inapplicables!");
        start_exclusion = read_link_states(first);
        uint32_t all = charcodes[first].states_present;
        if (all && (start_exclusion & all) == all)
            error_exit("No state is left as possible initial state!");
    }
    if (peek_nonblank() != '>')
        error_exit("Rules for a set of characters with ambiguous homology\ncan be specified only "
                   "one group at a time...\n");
    gtch();
    // Read without skipping blanks, so the two ">" must stand together.
    if (gtch() != '>')
        error_exit("Rules for a set of characters with ambiguous homology\nmust be enclosed in "
                   "double angle brackets");
    // The whole set counts as one subordinate, so a condition on any of its characters would make
    // the set depend on itself.
    for (int k = 0; k <= l.lnum; ++k)
        if (ambaln_set_of(l.ctodo[static_cast<size_t>(k)]) == &set)
            error_exit("A character cannot be subordinate to itself!");
    // The base characters lie one after another in the first row: 2 groups of size 3 give 6
    // definitions.
    for (int i = 0; i < set.groups[0] * set.group_size; ++i) {
        const int c = set.members[0][i];
        link_def_rec& ld = new_definition(c, "You cannot describe more than %i conditions for a "
                                             "subordinate\ncharacter (change with \"xlinks=N\", "
                                             "prior to reading data)");
        ld.allowed = states;
        ld.penalty = penalty;
        ld.start_exclusion = start_exclusion;
        copy_condition(ld, l);
        publish_definition(c);
    }
    // An empty set of states means that the rule makes the characters inapplicable, and the set
    // has to record that.
    if (!states) set.parts_inapp = 1;
    l.has_block = true;
}

// "[ ]" and "[[ ]]" dynamic links (step 6).
void read_dynamic(int L) {
    // Unlike the other blocks, which limit states, this one ties a signed penalty to a change in
    // the subordinate, as in "[+2 5 0 > 1]", or to a change between homologies with "@".
    link_level& l = lev[static_cast<size_t>(L)];
    gtch();
    warn_no_states(l);
    bool twice = false;
    if (peek_nonblank() == '[') {
        gtch();
        twice = true;
    }
    int s = peek_nonblank();
    if (s != '+' && s != '-') error_exit("Expected \"+\" or \"-\" after \"[\"");
    gtch();
    int v = read_int_arg();
    if (v <= 0) error_exit("Penalty can be positive or negative, but it can't be zero!");
    check_penalty_value(v);
    int penalty = s == '-' ? -v : v;
    if (l.ctodo[0] < 0)
        error_exit("You must specify a primary character or transformation before \"[\"");
    int c = read_link_char();
    uint32_t from, to, mode = 0;
    if (peek_nonblank() == '@') {
        // Homologies: "@ [!] h1 > [!] h2" (or "<" with the two the other way round).
        gtch();
        mode = 1;
        uint32_t first_not = 0, second_not = 0;
        if (peek_nonblank() == '!') gtch(), first_not = 1;
        int h1 = read_link_char();
        check_homolog_ref(h1, c);
        int sep = read_nonblank();
        if (sep != '>' && sep != '<')
            error_exit("Must do from > to = extra (or <, for backwards costs)");
        if (peek_nonblank() == '!') gtch(), second_not = 1;
        int h2 = read_link_char();
        check_homolog_ref(h2, c);
        if (sep == '<') {
            std::swap(h1, h2);
            std::swap(first_not, second_not);
        }
        // Bit 0 marks the homology form, bit 1 a "!" on the origin and bit 2 one on the target. "@
        // !3 > 5" gives 3; "@ !3 < 5" is first swapped to go from 5 to 3 and gives 5.
        mode |= (first_not << 1) | (second_not << 2);
        // In this form from_set and to_set hold character numbers and not sets of states, so a
        // reader of the definition has to test mode first.
        from = static_cast<uint32_t>(h1);
        to = static_cast<uint32_t>(h2);
    } else {
        read_state_change(c, &from, &to,
                          "For changes in transformation costs, must indicate a change in states");
    }
    if (read_nonblank() != ']') error_exit("Must close with \"]\"");
    if (twice && read_nonblank() != ']')
        error_exit("Links opened with \"[[\" must be closed with \"]]\"");
    link_def_rec& ld = new_definition(c, dep_limit);
    // "[" gives 1 and "[[" gives 2; a condition with a change of states adds 4, making 5 or 6.
    ld.kind = twice ? 2 : 1;
    if (l.dragrd) {
        if (!l.change_mask) error_exit("Some error occured reading dynamic links...");
        ld.kind += 4;
        ld.change_mask = l.change_mask;
    }
    ld.from_set = from;
    ld.to_set = to;
    ld.mode = mode;
    ld.penalty = penalty;
    ld.allowed = MISSING;
    copy_condition(ld, l);
    // In the homology form the character may appear in its own condition, so the check is left
    // out.
    if (!mode) refuse_self_subordinate(ld, c);
    publish_definition(c);
    l.has_block = true;
}

// Chooses the reader for "<": a set rule for "<<", a flat group in the single-level syntax, or a
// nested level otherwise.
void read_subordinates(int L) {
    link_level& l = lev[static_cast<size_t>(L)];
    gtch();
    if (rdsinglevel) {
        if (L > 0) error_exit("When using \"xlinks=\", you cannot nest dependences");
        if (l.dragrd) error_exit("When following a change in superordinate, only \"[ ]\" is valid");
        if (allow_ambaln) {
            // gtch does not skip blanks, so "<<" must be written without a gap. Any other symbol
            // is put back for read_group.
            if (gtch() == '<') {
                read_set_rule(L);
                return;
            }
            ungtch();
        }
        read_group(L, '>');
        return;
    }
    warn_no_states(l);
    if (l.dragrd) error_exit("When following a change in superordinate, only \"[ ]\" is valid");
    if (l.ctodo[0] < 0) error_exit("No superordinate character(s) specified yet");
    // Must be set before descending, since read_term at the next level copies it into each
    // definition it writes.
    l.tmppenal = read_signed_penalty(false, "Expected value of penalty after \"+\"");
    parse_level(L + 1);
    // parse_level stops at ">" or ";" without taking it. Taking it here closes the block, and a
    // ";" shows that the block was left open.
    if (read_nonblank() != '>') error_exit("Expected \">\" to end subordinate character/states");
    l.has_block = true;
}

// In "3 : 1 <4 0 1 : 1 <5 0>>;" level 0 keeps 3 in state 1 as condition, level 1 writes the rule
// for 4 (states 0 or 1) under it, and level 2 writes the rule for 5 (state 0) under 4 in state 1.
// Each level starts afresh, so a level used by an earlier block carries nothing over.
void parse_level(int L) {
    if (L >= LINK_MAX_LEVELS)
        error_printf("Maximum depth of character hierachies is %i", LINK_MAX_LEVELS);
    link_level& l = lev[static_cast<size_t>(L)];
    l.dragrd = 0;
    l.change_mask = 0;
    l.ctodo[0] = -1;
    l.lnum = 0;
    l.pending = false;
    l.paren_start = 0;
    // True at the start because no condition is waiting for a block yet, which lets an empty
    // definition end at ";".
    l.has_block = true;
    l.curcond.clear();
    for (;;) {
        int c = peek_nonblank();
        switch (c) {
        case ';':
            if (L == 0 && !l.has_block)
                error_exit("Specified a superordinate character but not subordinates!");
            return;
        case '&':
        case '|':
            gtch();
            // Once a block has followed, the condition is closed: it can take further blocks but
            // no further terms.
            if (l.ctodo[0] < 0 || l.has_block)
                error_printf("Cannot start a condition with \"%c\"!", c);
            append_cond(l.curcond, std::string(1, static_cast<char>(c)));
            l.pending = true;
            break;
        case '(':
        case ')':
            gtch();
            // Outside a continued condition, curcond still holds the previous one, so the "(" is
            // counted and written later by read_term.
            if (c == '(' && !l.pending)
                ++l.paren_start;
            else
                append_cond(l.curcond, std::string(1, static_cast<char>(c)));
            break;
        case '{':
            // "{" is taken here, whereas read_dynamic and read_subordinates take their own opening
            // symbol.
            gtch();
            read_group(L, '}');
            break;
        case '[':
            read_dynamic(L);
            break;
        case '<':
            read_subordinates(L);
            break;
        case '>':
            if (L == 0) {
                if (!l.has_block)
                    error_exit("Specified a superordinate character but not subordinates!");
                return;
            }
            // An inner block closed before any character was read has no subordinate to receive
            // the rule.
            if (l.ctodo[0] < 0)
                error_exit("You specified the states that define possible states\nfor "
                           "subordinate character(s), but didn't specify any\nsubordinates!");
            return;
        default:
            read_term(L);
            break;
        }
    }
}

}  // namespace

// The level table is sized from xlinks_allowed, so it is built on each call, after the check that
// links are enabled. Definitions are added after those already present, and the closing ";" stays
// unread.
void read_links() {
    require_data("defining links");
    if (!xlinks_allowed || !LinkList)
        error_exit("To read links, you must enable links before reading data");
    check_link_name_chars(1);
    init_reader_state();
    parse_level(0);
}

// Accepts a number or the beginning of a name in any case. A name must match one character only:
// if "leg" and "legs" both exist, typing "leg" is ambiguous even though it is a full name.
int read_link_char() {
    int c = peek_nonblank();
    int ch;
    if (std::isdigit(c)) {
        ch = read_int_arg();
        check_character_number(ch);
    } else {
        if (!can_read_links_as_names)
            error_exit("Cannot specify dependences using names; character names are undefined\nor "
                       "use the wrong format (e.g. starting with !, =, &, |, etc.)");
        if (!read_word()) error_exit("Expected character name/number");
        if (!charnames) error_printf("No character named \"%s\"", cmdname);
        std::vector<int> hits;
        for (int j = 0; j < nc; ++j)
            if (charnames[j] && !nocase_prefix_mismatch(cmdname, charnames[j])) hits.push_back(j);
        if (hits.size() > 1) ambiguous_name(hits, -1);
        if (hits.empty()) {
            ch = -1;
            // Close spellings are tried only when no name begins with the word, and the first one
            // accepted is used.
            if (admit_inner_typos == 1)
                for (int j = 0; j < nc && ch < 0; ++j)
                    if (charnames[j] && typo_match(cmdname, charnames[j], "character")) ch = j;
            if (ch < 0) error_exit("No recognizable character name given...");
        } else {
            ch = hits[0];
        }
    }
    if (charcodes[ch].continuous || charcodes[ch].type == 16)
        error_printf("Links can be defined only for discrete characters (%i isn't)", ch);
    return ch;
}

// Returns a mask rather than a number. Numbers and names give one bit, while a symbol gives its
// whole mask, which can have several; callers that need a single state must check.
uint32_t read_link_state_name(int c) {
    const char_code_rec& cc = charcodes[c];
    const int count = allow_ambaln ? celldim * 8 - 1 : static_cast<int>(cc.num_states);
    const bool symbolic = cc.type == 2 || cc.type == 4;
    int p = peek_nonblank();
    if (std::isdigit(p)) {
        int s = read_int_arg();
        if (symbolic) {
            // For these types the limit is the width of a cell and not the number of states: a
            // celldim of 1 allows states 0 to 7.
            if (s >= celldim * 8)
                error_printf("Cannot refer to state %i (maximum possible state now set to %i)", s,
                             celldim * 8 - 1);
        } else if (s >= count) {
            error_printf("No state %i in char. %i", s, c);
        }
        return 1u << s;
    }
    // A name ends at a blank; link symbols are not part of it.
    int n = 0;
    // The loop reads one symbol past the name; it is put back so that a ">" or ":" written right
    // after the name still reaches the parser.
    int ch = gtch();
    while (ch > 32 && !is_stop_char(ch) && ch != ',' && n < CMDNAME_SIZE - 1) {
        cmdname[n++] = static_cast<char>(ch);
        ch = gtch();
    }
    cmdname[n] = 0;
    ungtch();
    if (!n) error_exit("Expected state name/number");
    // Here one symbol is looked up as a state symbol. In other characters it goes on to be matched
    // as the beginning of a state name.
    if (n == 1 && (symbolic || count > 9)) {
        uint32_t m = tmpmask[static_cast<unsigned char>(cmdname[0])];
        if (!m) error_printf("No state \"%s\" in character %i\n", cmdname, c);
        // The lowest state of the symbol lies beyond those of the character. This is only a
        // warning, and the mask is returned all the same.
        if (warning && std::countr_zero(m) >= count) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "No state \"%s\" in char. %i. The link you are\ndefining may not "
                          "behave as expected",
                          cmdname, c);
            warn_user(aprinbuf);
        }
        return m;
    }
    if (!can_read_links_as_names) error_exit("Cannot specify dependences using names!");
    if (!statenames) error_printf("No character named \"%s\"", cmdname);
    std::vector<int> hits;
    char** names = statenames[c];
    // A character may have no names at all, or gaps among them; both are passed over and lead to
    // the error for unknown names.
    for (int s = 0; names && s < static_cast<int>(cc.num_states); ++s)
        if (names[s] && !nocase_prefix_mismatch(cmdname, names[s])) hits.push_back(s);
    if (hits.size() > 1) ambiguous_name(hits, c);
    if (hits.empty()) {
        if (admit_inner_typos == 1 && names)
            for (int s = 0; s < static_cast<int>(cc.num_states); ++s)
                if (names[s] && typo_match(cmdname, names[s], "character")) return 1u << s;
        error_exit("No recognizable state name given...");
    }
    return 1u << hits[0];
}

// Reads states up to a stop symbol, which stays unread, and joins them in one mask. "-" adds no
// bit but sets makeitinap, so "-" alone returns 0. Numbers need blanks between them: "0 1" is two
// states, "01" is state 1.
uint32_t read_link_states(int c) {
    // The permission is copied and withdrawn at once, so it cannot carry over to a later list.
    const bool mix = canmixinap != 0;
    canmixinap = 0;
    makeitinap = 0;
    bool complement = false, any = false, inap = false;
    uint32_t set = 0;
    if (peek_nonblank() == '~') {
        gtch();
        complement = true;
    }
    for (;;) {
        int p = peek_nonblank();
        if (is_stop_char(p)) break;
        if (p == '-') {
            gtch();
            if (complement)
                error_exit("Sorry, cannot use \"~\" together with \"-\" for lists of states");
            inap = true;
        } else if (p == '?') {
            gtch();
            if (complement)
                error_exit("Sorry, cannot use \"~\" together with \"?\" for lists of states");
            uint32_t n = charcodes[c].num_states;
            // All states of the character: 3 states give 7. A shift by 32 is undefined in C++,
            // hence the separate case.
            set |= n >= 32 ? ~0u : (1u << n) - 1;
        } else {
            set |= read_link_state_name(c);
        }
        any = true;
    }
    // An empty list is an error, so that a forgotten list is not taken for inapplicable, which
    // also returns 0.
    if (!any) error_exit("You must specify some state (or inapplicable)");
    if (inap && set && !mix)
        error_exit("Cannot specify inapplicable AND some state(s); one or the other");
    if (complement) {
        uint32_t n = charcodes[c].num_states;
        uint32_t all = n >= 32 ? ~0u : (1u << n) - 1;
        // The complement is limited to the character's own states: with 4 states, "~ 1" turns 2
        // into 13, that is states 0, 2 and 3.
        set = all & ~set;
    }
    makeitinap = inap ? 1 : 0;
    return set;
}

}  // namespace zem
