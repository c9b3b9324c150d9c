// The command "collapse" (the collapse rule, temporary collapsing for consensuses, auto-collapse
// of searches) and the short description of the rule in force. The rules themselves are the
// engine's (engine/collapse.cpp); this file only sets and reports them.
#include "search/collapse_cmd.h"
#include "consensus/consensus.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "search/schsup/search_frame.h"
#include "weights/weights.h"

namespace zem {

namespace {

// ORDER collapse_codes: the status lines of the command.
constexpr const char* status_line[collapse_rule_count] = {
    "Not collapsing unsupported branches",
    "Collapsing branches with no possible support (\"rule 3\")",
    "Collapsing branches when sets of ancestor and descendant are identical",
    "Collapsing branches if supported ambiguously (\"rule 1\")",
    "Collapsing branches under \"rule 4\"",
    "Collapsing trees with SPR",
    "Collapsing trees with TBR",
};
static_assert(sizeof status_line / sizeof status_line[0] == collapse_rule_count);

}  // namespace

// Returns 0 in every case, and prints nothing at all when the installed rule function matches none
// of those tested.
int show_collapse_rule() {
    const char* text = nullptr;
    // The rule is recognised by comparing the installed function pointer, not by its numeric code.
    // The order of the tests matters: rule 4 has its own text only while doautowt is off, and with
    // doautowt on it falls through to the text shared with rule 3.
    collapse_rule_fn r = mark_supported;
    if (r == collapse_rule_none)
        text = "(not collapsing)";
    else if (r == collapse_rule1)
        text =
            doautowt ? "(when anc. and desc. MP sets are equal)" : "(when max. branch length = 0 )";
    else if (r == collapse_rule_amb)
        text = "(when anc. and desc. MP sets are equal)";
    else if (r == collapse_rule4 && !doautowt)
        text = "(with rule 4)";
    else if (r == collapse_rule3 || r == collapse_rule4) {
        // This text comes out in two pieces: the opening here, the ending through the common print
        // below, so that the warning about longer trees can be added during a search.
        print_strings("(when min. branch length = 0");
        text = doing_a_search ? " - trees may become longer!)" : ")";
    } else if (r == collapse_rule_spr)
        text = "(with SPR)";
    else if (r == collapse_rule_tbr)
        text = "(with TBR)";
    if (text) print_strings(text);
    return 0;
}

// collapse [ [ | ] | 0-6 | + | - | rule N | spr | tbr | amb | none | auto | noauto |
//            tempcollapse | notempcollapse ] ;
void cmd_collapse() {
    // Bits naming the status lines to print at the end. A branch that changes one setting sets one
    // bit; a bare ";" changes nothing and sets all three (1 + 2 + 4 = 7).
    enum { rule_line = 1, consensus_line = 2, auto_line = 4 };
    int lines = 0;
    int c = peek_nonblank();
    if (c == '[' || c == ']') {
        // The bracket form takes its own character and returns early, so it reaches neither the
        // refresh of dacollrule nor the shared report.
        read_nonblank();
        autocollapse_searches = c == '[';
        if (report_status) print_strings("Auto-collapse searches is ");
        print_strings(c == '[' ? "ON" : "OFF");
        print_newline();
        return;
    }
    if (c >= '0' && c <= '6') {
        // The digit is the internal rule code, which also indexes status_line: "5" selects
        // collapsing with SPR.
        set_collapse_rule(c - '0');
        lines = rule_line;
    } else if (c == '+' || c == '-') {
        collapse_consensuses = c == '+';
        lines = consensus_line;
    } else if (c == ';') {
        lines = rule_line | consensus_line | auto_line;
    } else {
        read_word();
        // match_option gives zero on a match, hence the negations throughout this chain.
        if (!match_option(cmdname, "rule")) {
            // N is the published rule number, not the internal code, and 1 and 3 trade places:
            // "rule 1" sets code 3 and "rule 3" sets code 1, while 4 stays 4. So "collapse 3" and
            // "collapse rule 3" choose different rules.
            int n = read_int_arg();
            if (n == 1)
                set_collapse_rule(3);
            else if (n == 3)
                set_collapse_rule(1);
            else if (n == 4)
                set_collapse_rule(4);
            else
                error_exit("Only rules for collapsing are rule 1, rule 3, and rule 4");
            lines = rule_line;
        } else if (!match_option(cmdname, "spr")) {
            set_collapse_rule(5);
            lines = rule_line;
        } else if (!match_option(cmdname, "tbr")) {
            set_collapse_rule(6);
            lines = rule_line;
        } else if (!match_option(cmdname, "amb")) {
            set_collapse_rule(2);
            lines = rule_line;
        } else if (!match_option(cmdname, "none")) {
            set_collapse_rule(0);
            lines = rule_line;
        } else if (!match_option(cmdname, "auto") || !match_option(cmdname, "noauto")) {
            // Both spellings share this branch; the leading "n" alone tells off from on.
            autocollapse_searches = cmdname[0] != 'n';
            lines = auto_line;
        } else if (!match_option(cmdname, "tempcollapse") ||
                   !match_option(cmdname, "notempcollapse")) {
            collapse_consensuses = cmdname[0] != 'n';
            lines = consensus_line;
        } else {
            error_exit("Unidentified string in collapse options:", cmdname);
        }
    }
    // Read back after any change, because the report below indexes status_line with it; the code
    // must stay below collapse_rule_count.
    dacollrule = get_collapse_rule();
    gtch();
    if (lines & rule_line) {
        print_strings(status_line[dacollrule]);
        print_newline();
    }
    if (lines & consensus_line) {
        // The two pieces join into one sentence, "Collapsing trees..." or "Not collapsing
        // trees...".
        print_strings(collapse_consensuses ? "C" : "Not c",
                      "ollapsing trees temporarily for consensus calculation");
        print_newline();
    }
    if (lines & auto_line) {
        print_strings("Auto-collapse searches is ", autocollapse_searches ? "ON" : "OFF");
        print_newline();
    }
}

}  // namespace zem
