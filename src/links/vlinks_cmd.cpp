// The "vlinks" command: the brief summary, the recoded states of complexes, their cost
// matrices, the cost of one transformation and the recoded state of a combination; and the
// label printers of characters and states that every listing of links uses.
#include "data/data.h"
#include "data/symbols.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "links/complex_opt.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "trees/treebuf.h"
#include "interp/tables.h"
#include "interp/scope.h"
#include "engine/engine.h"
#include "display/text_tree.h"
#include "display/display.h"
#include <bit>
#include <cctype>
#include <cstring>
#include <vector>

namespace zem {

// Defined with the terminal combinations in recode.cpp; recoded_states sets it to zero before
// packing and reads it afterwards.
extern int n_skipped_combs;

namespace {

// While nonzero, print_link_char_label leaves out its leading space. print_link_state_label sets
// it to join a character name to the "@" before it, then puts the old value back.
int skip_nitspace = 0;
// Keeps the warning about counting together with new states to one showing for the life of the
// program.
bool warned_counting_with_new_states = false;
// Read by read_complex_range. It keeps its value between commands, so a caller sets it, or clears
// it to null, before reading the range.
const char* no_complex_message = nullptr;  // for a complex number given when there is none

bool has_state_names(int c) { return charnames && statenames && statenames[c]; }

// The flag is raised just for this packing and lowered again, so that later packings for other
// purposes run with it off.
void pack_for_viewing() {
    skip_trian_check = 1;
    pack_complexes();
    skip_trian_check = 0;
}

// "&" [: W1 [: W2] | & N | <]... [T] [N]: the rate tables of complexes, or their probabilities
// for branch length T (the priors for 0), with a test of detailed balance on "<".
void likelihood_tables() {
    // A negative t stands for "no branch length given" and selects the rate tables; a negative
    // only stands for "every complex".
    int wchar = 8, wstate = 8, only = -1;
    bool reversibility = false;
    double t = -1;
    // These options may come in any order and be repeated, the last value winning. The first width
    // is for character names and the second, after another colon, for state names, as in ":12:5".
    for (int c = peek_nonblank(); c == ':' || c == '&' || c == '<'; c = peek_nonblank()) {
        gtch();
        if (c == '<') {
            reversibility = true;
        } else if (c == '&') {
            only = read_int_arg();
            if (only < 0) error_printf("No complex %i\n", only);
        } else {
            wchar = read_int_arg();
            if (wchar < 1) error_exit("Width of character name must be 1 or more");
            if (peek_nonblank() == ':') {
                gtch();
                wstate = read_int_arg();
                if (wstate < 1) error_exit("Width of state name must be 1 or more");
            }
        }
    }
    // The first plain number is the branch length and the second the complex, so "0.1 2" shows
    // complex 2 at length 0.1. To name a complex without giving a length, use "&" before its
    // number.
    int c = peek_nonblank();
    if (std::isdigit(c) || c == '.') {
        t = read_float_arg();
        if (t < 0) error_exit("Branch length must be >= 0 (use 0 for prior probs.)");
    }
    if (std::isdigit(peek_nonblank())) only = read_int_arg();
    // Must come before the number of the complex is compared with inappnucs, which the rebuilding
    // may change.
    links_rebuild();  // the complexes as defined now, not as last packed
    if (only >= 0 && only >= inappnucs) error_printf("No complex %i\n", only);
    prepare_lik_packing(0);
    // The largest number of states among active characters of nonzero weight, found before the
    // likelihood buffers are allocated.
    gtotsmax = 0;
    for (int ch = 0; ch < nc; ++ch)
        if (charcodes[ch].active && charcodes[ch].weight && charcodes[ch].num_states > gtotsmax)
            gtotsmax = charcodes[ch].num_states;
    check_user_morphospace();
    if (global_morphospace) init_identity_state_maps();
    alloc_lik_buffers();
    prep_lik_characters();
    // Tested again because the preparation calls above come between the first test and the use of
    // the number.
    if (only >= inappnucs) error_printf("No complex %i", only);
    for (int k = only < 0 ? 0 : only; k < (only < 0 ? inappnucs : only + 1); ++k) {
        if (t >= 0)
            print_combination_priors(k, t, wchar, wstate);
        else
            xlik_rate_tables(k, wchar, wstate);
        if (!reversibility) continue;
        bool reversible = true;
        // Tries branch lengths 0.05, 0.10 and so on up to 0.95, and stops at the first where the
        // probabilities depend on direction. The favourable message therefore rests on these 19
        // lengths.
        for (int step = 1; step <= 19 && reversible; ++step) {
            xlik_fill_prob_matrix(k, 0.05 * step);
            if (is_not_time_reversible(k)) reversible = false;
        }
        if (reversible) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "These probabilities make complex %i root-independent\n", k);
            print_strings(aprinbuf);
        } else {
            print_strings("These probabilities imply a dependence on rooting\n");
        }
    }
    print_newline();
}

// "/" [> G]: the terminals whose combinations break the rules, added to taxon group G.
void rule_check_of_terminals() {
    // The packing comes first, so that the complexes listed below agree with the present rules.
    pack_for_viewing();
    reporviols = 0;
    uint32_t bits = 0;
    if (peek_nonblank() == '>') {
        gtch();
        int g = read_int_arg();
        if (g < 0 || g > 31) error_exit("Indicate a taxon group (0-31) to save terminals violating rules");
        // Groups are bits of a 32-bit word, hence the range 0-31. The group counts as defined even
        // if no terminal turns out to break a rule; with no group given, bits stays 0.
        taxgroupdef |= 1u << g;
        bits = 1u << g;
    }
    bool clean = true;
    // A failure does not end the loop, so violations in later complexes are listed as well.
    for (int k = 0; k < inappnucs; ++k)
        if (!list_rule_violations(k, bits)) clean = false;
    if (clean) print_strings("All taxa have allowed combinations of states\n");
}

// "\\" [trees] [> G]: the HTUs of trees optimized character by character against the rules;
// failing trees go to tree group G; a second backslash gives a table instead of drawings.
void htu_rule_check() {
    // Packs the characters as independent, packs the complexes beside them, then optimizes each
    // tree without the complexes and tests the result against the rules. The two packings need
    // opposite settings of disable_existing_links, so the order of the switches below matters.
    const bool table = peek_nonblank() == '\\';
    if (table) gtch();
    const int saved_disable = disable_existing_links, saved_logical = have_logical_rules;
    // Runs on each return, including the early one when there are no complexes. It also gives up
    // the lock on the packing made here, so that a later command does not go on using characters
    // packed without their links.
    struct restore_links {
        int disable, logical;
        ~restore_links() {
            ram_unlock(&opttag);
            disable_existing_links = disable;
            have_logical_rules = logical;
        }
    } restore{saved_disable, saved_logical};
    // With the lock released and the links disabled, prepare_optimization packs the characters one
    // by one instead of keeping a packing with complexes.
    ram_unlock(&opttag);
    disable_existing_links = 1;
    prepare_optimization();
    {
        // The tag is set aside while the complexes are packed and then put back, so the rest of
        // the function sees the same opttag that prepare_optimization left.
        const int32_t tag = opttag;
        opttag = 0;
        disable_existing_links = 0;
        skip_trian_check = 1;
        pack_complexes_unlocked();
        opttag = tag;
        skip_trian_check = 0;
        // Links go off again, because the trees below are to be optimized character by character.
        disable_existing_links = 1;
    }
    uint8_t* trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    // With no trees named, the whole buffer is taken.
    if (!parse_scope_list(trees, 0, trees_in_mem, "tree", treegroupname))
        for (int t = 0; t < trees_in_mem; ++t) trees[t] = SCOPE_LISTED;
    int group = -1;
    if (peek_nonblank() == '>') {
        gtch();
        group = read_int_arg();
        if (group < 0 || group >= num_treegroups)
            error_exit("Cannot define more than", int_to_str(num_treegroups), "tree-groups");
        // Groups are spread over 32-bit words: group 37 is bit 5 of word 1.
        treegroupdef[group / 32] |= 1u << (group % 32);
    }
    if (!inappnucs) {
        print_strings("No rules for character dependences established!\n");
        return;
    }
    int32_t* values = nullptr;
    if (table)
        values = ram_low_array_zero<int32_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    else
        clear_node_labels();
    for (int t = 0; t < trees_in_mem; ++t) {
        // The entries are read as signed, so that marks with the top bit set are passed over
        // together with zero.
        if (static_cast<int8_t>(trees[t]) <= 0) continue;
        int32_t* tree = get_tree(t);
        {
            // The optimization must see no complexes, while the rule check right after needs their
            // real number. The guard puts the count back at the end of this block, before the loop
            // over complexes.
            const int32_t complexes = inappnucs;
            struct restore_count {
                int32_t n;
                ~restore_count() { inappnucs = n; }
            } keep{complexes};
            inappnucs = 0;
            optimize_tree(tree);
        }
        // Labels are cleared for each tree, so that a drawing does not show marks left by the tree
        // before it.
        clear_node_labels();
        int passed = 0;
        // Goes through all the complexes even after a failure; the tree passes only if the sum
        // equals their number.
        for (int k = 0; k < inappnucs; ++k) passed += check_htu_rules(k, tree);
        const bool all = passed == inappnucs;
        if (!all && group >= 0) treegroup[t][group / 32] |= 1u << (group % 32);
        if (table) {
            // In the table, -4 stands for a tree that passes and -5 for one that fails; trees not
            // selected keep the 0 they started with.
            values[t] = all ? -4 : -5;
        } else if (all) {
            print_formatted("Tree %i: all HTUs OK!", t);
            print_newline();
        } else {
            std::snprintf(treetitle, sizeof treetitle,
                          "Tree %i, rule violations with independent mapping:", t);
            draw_tree(tree, nt);
        }
    }
    if (table) {
        std::snprintf(tabletitle, sizeof tabletitle, "Trees violating rules of character dependence:");
        printable(0, trees_in_mem, values);
    }
}

// "|": violating terminals get a legal combination drawn at random.
void repair_violating_terminals() {
    // Packs twice. The first packing runs with the repair switched on, which changes the
    // terminals; the second, with it off, leaves complexes that reflect the changed data.
    const int saved_disable = disable_existing_links;
    reporviols = 0;
    skip_trian_check = 1;
    autofix_rule_violations = 1;
    disable_existing_links = 0;
    // Without this, a packing still locked could be kept as it is and the repair would not take
    // place.
    ram_unlock(&opttag);
    seed_random();
    pack_complexes();
    autofix_rule_violations = 0;
    disable_existing_links = saved_disable;
    pack_for_viewing();
}

// The complexes an option covers: the one numbered next, or all.
void read_complex_range(int* first, int* end) {
    *first = 0;
    *end = inappnucs;
    // The range is half open: with 3 complexes, no number gives 0 to 3 and the number 1 gives 1 to
    // 2. If the next character is not a digit, it is left unread.
    if (!std::isdigit(peek_nonblank())) return;
    if (!inappnucs && no_complex_message) error_exit(no_complex_message);
    int n = read_int_arg();
    if (n >= inappnucs)
        error_printf("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
    *first = n;
    *end = n + 1;
}

// Rebuilds the complexes from their definitions without packing them, so no recoded states are
// made for it.
void brief_summary() {
    links_rebuild();
    if (!inappnucs) {
        print_strings("No active character links\n");
        return;
    }
    print_complex_summary(0);
}

void cost_matrices() {
    pack_for_viewing();
    int first, end;
    // Cleared because a message set by the listing of recoded states would otherwise still be
    // there; the general message on the number of complexes serves here.
    no_complex_message = nullptr;
    read_complex_range(&first, &end);
    for (int k = first; k < end; ++k) {
        const xnuc_rec& x = xnuc[k];
        print_formatted("\nComplex %i, costs:\n", k);
        print_strings("from\\to  ");
        for (int t = 0; t < x.num_states; ++t) print_formatted("%3i ", t);
        print_newline();
        for (int r = 0; r < x.num_states; ++r) {
            print_formatted(" %3i     ", r);
            // Rows are the state of origin and columns the state reached, so the table need not be
            // symmetric.
            for (int t = 0; t < x.num_states; ++t) print_formatted("%3i ", x.cost_rows[r][t]);
            print_newline();
        }
        print_newline();
    }
}

// Lists the recoded states of complexes, or just their number after a second "!". Counting can do
// without storing the combinations, which is why the storage switch is set before packing and
// reset straight after.
void recoded_states() {
    bool count_only = false;
    if (peek_nonblank() == '!') {
        gtch();
        count_only = true;
        // New states for unobserved applicables need the stored combinations, so with that option
        // on the count is made from a full packing and the user is told once.
        if (!auto_correct_unobs_applics) {
            skip_the_storing = 1;
        } else if (!warned_counting_with_new_states) {
            warned_counting_with_new_states = true;
            warn_user("To count the combinations only, together with\nreplacement of missing "
                      "entries to avoid homoplasy,\nit is necessary to store all combinations; "
                      "note that\nthis cannot be done for more than 32,767 combinations\n");
        }
    }
    skip_trian_check = 1;
    n_skipped_combs = 0;
    // If the packing is still locked, it is shown as it stands; packing again would only repeat
    // the work.
    const bool was_locked = ram_tag_holds_lock(&opttag);
    if (!was_locked) {
        pack_complexes();
        // The tally of duplicates is reported only when combinations were stored, since it
        // explains why fewer distinct states exist than were generated.
        if (!skip_the_storing && n_skipped_combs > 0) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "These rules are difficult to check.\nA total of %i duplicate "
                          "combinations were generated\n(and removed later). Thus, the number of "
                          "actually\ndistinct combinations differs from the expected number",
                          n_skipped_combs);
            warn_user(aprinbuf);
        }
    }
    const bool counted_without_storing = skip_the_storing != 0;
    skip_the_storing = 0;
    skip_trian_check = 0;
    int first, end;
    no_complex_message = "No complexes of dependent characters defined!";
    read_complex_range(&first, &end);
    for (int k = first; k < end; ++k) {
        const xnuc_rec& x = xnuc[k];
        if (count_only) {
            print_formatted("Complex %i (%i chars.): %i states\n", k, x.num_members, x.num_states);
            continue;
        }
        // The steps owed to new states are taken off the minimum before it is shown.
        print_formatted("Complex %i (%i chars., yields %i states, %i steps is no homoplasy):\n", k,
                        x.num_members, x.num_states, x.min_steps - x.new_state_steps);
        print_strings("State ");
        for (int m = 0; m < x.num_members; ++m) print_link_char_label(x.member_list[m]);
        print_newline();
        for (int s = 0; s < x.num_states; ++s) {
            print_formatted(" %4i ", s);
            for (int m = 0; m < x.num_members; ++m)
                print_link_state_label(x.member_list[m], x.member_states[s][m], 1);
            print_newline();
        }
    }
    if (count_only && counted_without_storing && was_locked) ram_unlock(&opttag);
}

// Reads the complex, the state of origin and the state reached, in that order. The states are
// checked at both ends before they index member_states and cost_rows.
void one_transformation() {
    pack_for_viewing();
    int n = read_int_arg();
    if (n < 0 || n >= inappnucs) error_printf("Only %i complexes", inappnucs);
    const xnuc_rec& x = xnuc[n];
    int from = read_int_arg();
    if (from >= x.num_states) error_exit("Not that many states");
    int to = read_int_arg();
    if (to >= x.num_states) error_exit("Not that many states");
    if (from < 0 || to < 0) error_exit("No states specified");
    print_formatted("   Character   From %-4i     To %i\n  ", from, to);
    for (int m = 0; m < x.num_members; ++m) {
        int c = x.member_list[m];
        print_link_char_label(c);
        print_strings(" ");
        print_link_state_label(c, x.member_states[from][m], 1);
        print_strings("   ");
        print_link_state_label(c, x.member_states[to][m], 1);
        print_strings("\n  ");
    }
    // The cost is for this direction; the reverse change is in another row and may cost something
    // else.
    print_formatted("TOTAL COST: %i\n", x.cost_rows[from][to]);
}

void combination_state() {
    pack_for_viewing();
    int n = read_int_arg();
    if (n < 0 || n >= inappnucs) error_printf("Only %i complexes", inappnucs);
    // One entry per character of the matrix: 0xFF for one not mentioned, 32 for inapplicable,
    // otherwise the state number. The value 32 is free because states run from 0 to 31.
    std::vector<uint8_t> given(static_cast<size_t>(nc), 0xFF);
    bool any = false;
    while (peek_nonblank() != ';') {
        int ch = read_link_char();
        // Each character must belong to complex n, or its entry would be ignored by the comparison
        // and the answer would seem to take it into account.
        if (isinnuc[ch] != n) error_printf("Character %i is not in complex %i", ch, n);
        uint32_t set = read_link_states(ch);
        // An empty set is accepted and means inapplicable, but several states are refused, as a
        // recoded state holds one state per member.
        if (std::popcount(set) > 1) error_printf("Must specify a single state for char. %i", ch);
        int sep = peek_nonblank();
        if (sep != '&' && sep != ';') error_exit("Expected \"&\" after state name/number");
        if (sep == '&') gtch();
        given[static_cast<size_t>(ch)] = set ? static_cast<uint8_t>(std::countr_zero(set)) : 32;
        any = true;
    }
    if (!any) error_exit("No character specified...");
    const xnuc_rec& x = xnuc[n];
    std::vector<int> hits;
    // A recoded state matches if it agrees in the members that were given; the others are left
    // open, so a partial description can match several states.
    for (int s = 0; s < x.num_states; ++s) {
        bool match = true;
        for (int m = 0; m < x.num_members && match; ++m) {
            uint8_t want = given[static_cast<size_t>(x.member_list[m])];
            if (want == 0xFF) continue;
            int32_t code = x.member_states[s][m];
            // Inapplicable members have negative codes, whichever the exact number. A new state
            // carries a high flag bit in its code, so it does not equal a state number typed by
            // the user.
            match = want == 32 ? code < 0 : code == want;
        }
        if (match) hits.push_back(s);
    }
    if (hits.empty()) {
        print_strings("\nSet of character states does not correspond to any recoded state");
    } else {
        print_strings("\nSet of character states is recoded as ");
        if (hits.size() == 1) {
            print_formatted(" %i", hits[0]);
        } else {
            print_formatted("%i", hits[0]);
            // Three matches such as 2, 5 and 7 come out as "2, 5, or 7".
            for (size_t h = 1; h + 1 < hits.size(); ++h) print_formatted(", %i", hits[h]);
            print_formatted(", or %i", hits.back());
        }
    }
    print_newline();
}

}  // namespace

// The table follows the data type of the character. Numbers outside 0 to 31, which the tables do
// not cover, give "?".
char link_state_symbol(int c, int s) {
    const char* table = charcodes[c].type == 2   ? dna_mask
                        : charcodes[c].type == 4 ? prot_mask
                                                 : state_mask;
    return s >= 0 && s < 32 ? table[s] : '?';
}

void print_link_char_label(int c) {
    if (!skip_nitspace) print_strings(" ");
    if (charnames && charnames[c]) {
        // Room for ten characters and the terminator: longer names are cut and shorter ones
        // padded, which keeps the columns in line.
        char buf[11];
        std::snprintf(buf, sizeof buf, "%s", charnames[c]);
        print_formatted("%-10s", buf);
    } else {
        print_formatted("%-10i", c);
    }
}

// The order of the tests matters: negative codes and new states must be dealt with first, as the
// later branches use s as a bit position or as an index into the state names. A nonzero wide asks
// for a fixed column.
void print_link_state_label(int c, int s, int wide) {
    const char_code_rec& cc = charcodes[c];
    // With sets of ambiguous homology, codes below -2 point to a base character: -3 is character 0
    // and -8 is character 5. The label is then "@" and the name of that character.
    if (have_ambaln && s < -2) {
        const auto saved = skip_nitspace;
        skip_nitspace = 1;
        print_strings("@");
        print_link_char_label(-3 - s);
        skip_nitspace = saved;
        return;
    }
    if (s < 0) {
        print_strings(wide ? " ----      " : " - ");
        return;
    }
    // The mask strips the flag of a new state from its number. In a character with 3 states, a
    // code of 0x4000003 gives 3, which is no regular state, and is shown as "*3".
    if (auto_correct_unobs_applics && (s & 0x3FFFFFF) >= static_cast<int>(cc.num_states)) {
        print_formatted("*%-4i      ", s & 0x3FFFFFF);
        return;
    }
    // For an inactive character that is not sankoff, a state that is not among those present is
    // marked with "(!)". The remainder keeps the shift within the 32 bits of the set.
    const bool absent = !cc.active && !cc.sankoff && !((cc.states_present >> (s % 32)) & 1u);
    if (s > static_cast<int>(cc.num_states) || absent) {
        print_formatted(wide ? " %c(!)      " : " %c(!)    ", link_state_symbol(c, s));
        return;
    }
    if (has_state_names(c)) {
        // A state without a name of its own falls back to its number, even if other states of the
        // character are named.
        const char* name = s < static_cast<int>(cc.num_states) ? statenames[c][s] : nullptr;
        if (name) {
            char buf[11];
            std::snprintf(buf, sizeof buf, "%s", name);
            if (wide)
                print_formatted(" %-10s", buf);
            else
                print_formatted(" %s ", buf);
        } else {
            print_formatted(wide ? " %-10i" : "%i", s);
        }
        return;
    }
    // Nucleotides, amino acids and characters with more than nine states are shown by symbol; the
    // others by number.
    if (cc.type == 2 || cc.type == 4 || cc.num_states > 9)
        print_formatted(wide ? "  %c        " : " %c", link_state_symbol(c, s));
    else
        print_formatted(wide ? " %-10i" : "%i", s);
}

void print_link_state_narrow(int c, int s) { print_link_state_label(c, s, 0); }

// vlinks [N] ;   vlinks - ;   vlinks ![!][N] ;   vlinks =[N] ;   vlinks > N X Y ;
// vlinks < N char state [& char state ...] ;
void cmd_vlinks() {
    int c = peek_nonblank();
    if (!xlinks_allowed || !datatag || !LinkList)
        error_exit("You cannot view links unless you have read data and allowed links");
    // Viewing covers all terminals, not just those active in a search, so the search mode is
    // turned off and the lock of its packing released before an option is carried out.
    pack_for_a_search = 0;
    ram_unlock(&schtag);
    // The character was only peeked at, so a number is still in the input when the summary is
    // called. The options below are consumed before the switch.
    if (c == ';' || std::isdigit(c)) {
        links_rebuild();
        list_links_summary();
        return;
    }
    gtch();
    switch (c) {
    case '-':
        brief_summary();
        return;
    case '*':
        write_links_as_commands();
        return;
    case '&':
        likelihood_tables();
        return;
    case '/':
        rule_check_of_terminals();
        return;
    case '|':
        repair_violating_terminals();
        return;
    case '\\':
        htu_rule_check();
        return;
    case '!':
        recoded_states();
        return;
    case '=':
        cost_matrices();
        return;
    case '>':
        one_transformation();
        return;
    case '<':
        combination_state();
        return;
    default:
        // A character that is no known option leads to a packing without a listing.
        pack_for_viewing();
        return;
    }
}

}  // namespace zem
