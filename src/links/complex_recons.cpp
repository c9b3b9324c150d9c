// Reconstructions of complexes of linked characters on a stored tree: the enumeration of every
// most-parsimonious assignment of recoded states (or one drawn at random), their drawings with
// all members at every node or one member at a time, and their delivery to the iterators.
#include "data/data.h"
#include "data/symbols.h"
#include "display/display.h"
#include "display/reconstructions.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "links/ambaln.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// One reconstruction works through these shared variables. reconstruct_complex sets the tree, the
// complex, the counters and the tables, enumerate_nuc_reconstructions gives states to the internal
// nodes one recursion level at a time, and complete_nuc_reconstruction adds the terminals and
// hands the result to a drawing routine or to the script's iterator. The results travel in
// nuc_nod_values rather than as arguments, so a second reconstruction cannot be started while one
// is under way.
int32_t* globan = nullptr;
int globtreenum = 0, globnuc = 0, globlargs = 0, curreclevel = 0, maxreclevel = 0;
// One row per recursion level: a level's costs must survive the deeper calls, because its loop
// goes on to the next tied state after they return.
int32_t** xcostfine = nullptr;
// Scratch list overwritten by each call of terminal_nuc_options that finds states to offer, so a
// caller must copy what it wants to keep.
int32_t* termoptlist = nullptr;
// The counter restarts with each call of reconstruct_complex. The flag chooses between delivery to
// the iterator and drawing on the output.
int nuc_rec_counter = 0, recisforscripts = 0;

namespace {

// The internal nodes of the tree, parents first: the drawings rebuild nodlist, so the
// enumeration keeps its own order.
int32_t* nucrec_order = nullptr;

// A positive lab_nam_wid limits the name's length: with 5, "Habitat" becomes "Habit:". Otherwise
// the limit is 63, the most that buf can hold beside its terminator.
std::string nucrec_member_name(int c) {
    char buf[64];
    if (use_charnames && charnames && charnames[c] && *charnames[c])
        std::snprintf(buf, sizeof buf, "%.*s:", lab_nam_wid > 0 ? lab_nam_wid : 63, charnames[c]);
    else if (use_charnames)
        std::snprintf(buf, sizeof buf, "Char. %i:", c);
    else
        std::snprintf(buf, sizeof buf, "%i:", c);
    return buf;
}

// Where character c stands in its set of ambiguous homology: the set (null when none), its
// level, group and position.
struct set_place {
    // With a null set the other fields stay 0, so a test of the level alone treats a character
    // outside any set like one of the base level.
    ambaln_set_rec* set = nullptr;
    int level = 0, group = 0, position = 0;
};

// Searches the flat member list of each level. Groups follow one another in that list, so with a
// group_size of 3 the index 7 means group 2, position 1.
set_place set_place_of(int c) {
    set_place p;
    ambaln_set_rec* s = ambaln_set_of(c);
    if (!s || !s->group_size) return p;
    for (int l = 0; l < s->levels; ++l)
        for (int i = 0; i < s->groups[l] * s->group_size; ++i)
            if (s->members[l][i] == c) {
                p.set = s;
                p.level = l;
                p.group = i / s->group_size;
                p.position = i % s->group_size;
                return p;
            }
    return p;
}

// The text of a member's state at a node; inapplicable is inapp_text. At a terminal a member
// of a set shows the state of the reconstruction (its cell may be another part's), "?" only
// when inapplicable.
std::string nucrec_state_text(int c, int node, int32_t code, const char* inapp_text, int width) {
    // The sign is tested first because a negative code such as -1 has all its bits set and would
    // otherwise pass for a new state.
    if (code >= 0 && (code & NEW_STATE_BIT)) return "?";
    if (node < nt) {
        const bool in_set = set_place_of(c).set != nullptr;
        // For a member of a set the cell is built from the reconstructed state, so code 3 gives 1
        // << 3 = 8. An inapplicable one gives MISSING and ends as "?" just below.
        uint32_t cell = in_set ? (code < 0 ? MISSING : 1u << (code & 31)) : cell_at(node, c);
        // A terminal whose cell leaves every applicable state open shows "?", whatever state the
        // reconstruction chose there.
        if (cell == MISSING || (cell & INAPPSET) == INAPPSET) return "?";
    }
    if (code < 0) return inapp_text;
    if (use_charnames) {
        const char* name = state_name_or_null(c, code);
        if (name) return std::string(name).substr(0, static_cast<size_t>(width > 0 ? width : 0));
    }
    return std::string(1, link_state_symbol(c, code));
}

// Reduces the code of member m at a node to a state or -1 for inapplicable, following a reference
// to another character first.
int32_t nucrec_code(int node, int m) {
    const xnuc_rec& x = xnuc[globnuc];
    const int r = nuc_nod_values[node];
    if (r < 0) return NEW_STATE_BIT;  // every state possible: shown as "?"
    int32_t code = x.member_states[r][m];
    // Codes of -3 and below point to a character: -10 stands for character 7, whose place in the
    // member list comes from ismembnum. The state that member has in the same recoded state is the
    // answer, or -1 when it has no place.
    if (code <= -3 && ismembnum) {
        int pos = ismembnum[-3 - code];
        code = pos >= 0 ? x.member_states[r][pos] : -1;
    }
    // A followed reference can itself end on -2, so the folding into -1 comes after it.
    return code == -2 ? -1 : code;
}

// Keeps the labels of a drawing at the arena's low end, each sized before it is taken.
char* nucrec_keep_label(const std::string& text) {
    // The fixed limit keeps a reserve of memory even for short labels; the second condition covers
    // a label longer than that reserve.
    if (ram_free_bytes() < 500 || ram_free_bytes() < text.size() + 1)
        error_exit("Sorry, free memory is too low to continue reconstructing...");
    char* p = ram_low_array<char>(text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Holds the display settings for the length of one drawing call. The member initializers run
// before the constructor's body, so they catch the old values. The destructor also releases the
// low end of the arena, so the labels and their array stay valid only while this object lives.
struct nucrec_drawing_state {
    int32_t saved_newline = new_line_for_tags;
    int saved_breakable = breakable;
    char** saved_labels = nodmsg;
    char* mark = ram_low_mark();
    nucrec_drawing_state() {
        new_line_for_tags = 1;
        breakable = 0;
    }
    ~nucrec_drawing_state() {
        new_line_for_tags = saved_newline;
        breakable = saved_breakable;
        nodmsg = saved_labels;
        ram_release_low(mark);
    }
};

// The root is present in any case, a terminal when it has an ancestor, and an internal node when
// its number is below globan[nt]. With nt = 10 and globan[10] = 17, the internal nodes are 10 to
// 16.
bool nucrec_node_present(int n) { return n == nt || (n < nt ? globan[n] != 0 : n < globan[nt]); }

// The recoded states a node shows: its own at an internal node, the options of a terminal
// below its ancestor's state (none when every state fits it).
int nucrec_options(int n, std::vector<int>& options) {
    options.clear();
    if (n >= nt) {
        if (nuc_nod_values[n] >= 0) options.push_back(nuc_nod_values[n]);
    } else {
        // The count can be -1, in which case the loop does not run and the list stays empty.
        const int count = terminal_nuc_options(globnuc, n, globan[n]);
        for (int i = 0; i < count; ++i) options.push_back(termoptlist[i]);
    }
    return static_cast<int>(options.size());
}

// The first group of a later level whose head is aligned with base character c (heading base
// group g) in recoded state r, as "|group@base group"; empty when none is.
std::string aligned_part_label(ambaln_set_rec& s, int c, int g, int r) {
    const xnuc_rec& x = xnuc[globnuc];
    for (int l = 1; l < s.levels; ++l)
        for (int h = 0; h < s.groups[l]; ++h) {
            const int head = s.members[l][h * s.group_size];
            const int pos = ismembnum && head >= 0 && head < nc ? ismembnum[head] : -1;
            // A head aligned with base character c carries the code -3 - c, so for character 4 the
            // search is for -7.
            if (pos < 0 || x.member_states[r][pos] != -3 - c) continue;
            return std::string("|") + ambaln_group_name(s, l, h) + "@" +
                   ambaln_group_name(s, 0, g);
        }
    return "";
}

// The parts aligned with member c at node n, when c heads a base group: one label per option
// with an aligned part, and whether some options had none.
bool nucrec_part_labels(int c, int n, std::vector<std::string>& labels, bool* some_without) {
    labels.clear();
    *some_without = false;
    const set_place p = set_place_of(c);
    // False tells the caller that c has no place at the base level of a set; true with an empty
    // list means that it has, but no part is aligned there.
    if (!p.set || p.level) return false;
    std::vector<int> options;
    nucrec_options(n, options);
    for (int r : options) {
        // Only the head of a group carries the label, so a part is named once and not again for
        // each further character of the group.
        std::string label = p.position ? "" : aligned_part_label(*p.set, c, p.group, r);
        if (label.empty())
            *some_without = true;
        else
            labels.push_back(label);
    }
    return true;
}

void draw_nuc_reconstruction() {
    nucrec_drawing_state keep;
    const xnuc_rec& x = xnuc[globnuc];
    // A random reconstruction gets a title without a number and leaves the counter alone.
    if (choose_a_random_rec)
        std::snprintf(treetitle, sizeof treetitle,
                      "Tree %i, Complex %i (a randomly chosen reconstruction)", globtreenum,
                      globnuc);
    else
        std::snprintf(treetitle, sizeof treetitle, "Tree %i, Complex %i, reconstruction %i:",
                      globtreenum, globnuc, nuc_rec_counter++);
    nuc_member_steps(globan, globnuc);
    char** labels = ram_low_array<char*>(static_cast<uint64_t>(nodz));
    for (int n = 0; n < nodz; ++n) {
        labels[n] = nullptr;
        if (!nucrec_node_present(n)) continue;
        std::string text;
        std::vector<std::string> parts;
        bool some_without = false;
        for (int m = 0; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            if (!nucrec_part_labels(c, n, parts, &some_without)) continue;
            // The labels of one member are joined directly; the backslash separates them only from
            // those of an earlier member.
            for (size_t i = 0; i < parts.size(); ++i) {
                if (!i && !text.empty()) text += '\\';
                text += parts[i];
            }
        }
        for (int m = 0; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            const int32_t code = nucrec_code(n, m);
            // With skip_inapplicables the member leaves no entry at all, so a node where every
            // member is inapplicable can end with an empty label.
            if (code < 0 && skip_inapplicables) continue;
            if (!text.empty()) text += '\\';
            // The "?" of a new or undetermined state stands without the member's name.
            if (!(code >= 0 && (code & NEW_STATE_BIT))) text += nucrec_member_name(c);
            text += nucrec_state_text(c, n, code, use_charnames ? "***" : "*", lab_stat_wid);
        }
        labels[n] = nucrec_keep_label(text);
    }
    nodmsg = labels;
    draw_tree(globan, nt);
}

void report_nuc_reconstruction() {
    nucrec_drawing_state keep;
    const xnuc_rec& x = xnuc[globnuc];
    const int width = std::min(lab_stat_wid, 2 * Namesize);
    // The titles below read scored_steps, so the steps must be counted for this reconstruction
    // first.
    nuc_member_steps(globan, globnuc);
    bool with_sets = false;
    for (int m = 0; m < x.num_members; ++m)
        with_sets = with_sets || set_place_of(x.member_list[m]).set;
    char** labels = ram_low_array<char*>(static_cast<uint64_t>(nodz));
    // Taken after the label array, so that releasing to it for each member frees the previous
    // drawing's texts but keeps the array.
    char* mark = ram_low_mark();
    std::vector<std::string> parts;
    for (int m = 0; m < x.num_members; ++m) {
        ram_release_low(mark);
        const int c = x.member_list[m];
        // A later part's characters are drawn as the base characters they are aligned with.
        if (set_place_of(c).level > 0) continue;
        const char_code_rec& cc = charcodes[c];
        if (use_charnames && charnames && charnames[c] && *charnames[c])
            std::snprintf(junkstr, 10000, "%i: %s", c, charnames[c]);
        else
            std::snprintf(junkstr, 10000, "%i", c);
        // With sets the title gives the plain steps. Otherwise it gives the steps above the
        // minimum, so 5 steps with min_steps 2 are a homoplasy of 3.
        if (with_sets)
            std::snprintf(treetitle, sizeof treetitle,
                          "Rec. %i, Tree %i, Complex %i (char. %.80s, steps=%i)", nuc_rec_counter,
                          globtreenum, globnuc, junkstr, static_cast<int>(cc.scored_steps));
        else
            std::snprintf(treetitle, sizeof treetitle,
                          "Rec. %i, Tree %i, Complex %i (char. %.80s, homoplasy=%i)",
                          nuc_rec_counter, globtreenum, globnuc, junkstr,
                          static_cast<int>(cc.scored_steps) - cc.min_steps);
        for (int n = 0; n < nodz; ++n) {
            labels[n] = nullptr;
            if (!nucrec_node_present(n)) continue;
            std::string text;
            bool some_without = false;
            if (nucrec_part_labels(c, n, parts, &some_without)) {
                for (const std::string& part : parts) text += part;
                // Some of the node's options have an aligned part and others have none, so the
                // absence is shown as one more alternative.
                if (some_without && !parts.empty()) text += "|[-]";
                text += '\\';
            }
            text += nucrec_state_text(c, n, nucrec_code(n, m), "[-]", width);
            labels[n] = nucrec_keep_label(text);
        }
        nodmsg = labels;
        draw_tree(globan, nt);
    }
    // Raised after the loop, so that the drawings of all members of one reconstruction share its
    // number.
    ++nuc_rec_counter;
}

}  // namespace

// Writes to termoptlist the states terminal t may take below ancestor a and returns their number.
// The list is sized for the complex being reconstructed, so k has to be that one.
int terminal_nuc_options(int k, int t, int a) {
    const xnuc_rec& x = xnuc[k];
    const uint32_t* row = xmatrix[k][t];
    // States are packed 32 to a word: state 37 is bit 5 of word 1.
    auto fits = [row](int s) { return (row[s >> 5] >> (s & 31)) & 1u; };
    const int v = nuc_nod_values[a];
    // Without a state at the ancestor there are no costs to compare. If all states fit the result
    // is -1, if none does it is 0, and otherwise the first fitting state stands for the rest: with
    // 2 and 5 fitting, only 2 is listed.
    if (v < 0) {
        int first = -1;
        bool all = true;
        for (int s = 0; s < x.num_states; ++s) {
            if (!fits(s))
                all = false;
            else if (first < 0)
                first = s;
        }
        if (all) return -1;
        if (first < 0) return 0;
        termoptlist[0] = first;
        return 1;
    }
    // The first pass finds the lowest cost among fitting states, the second collects all that
    // reach it. Costs 3, 1, 1 for fitting states 0, 1, 2 give a count of 2 and the list 1, 2.
    int32_t best = INT32_MAX;
    for (int s = 0; s < x.num_states; ++s)
        if (fits(s) && x.cost_rows[v][s] < best) best = x.cost_rows[v][s];
    int count = 0;
    for (int s = 0; s < x.num_states; ++s)
        if (fits(s) && x.cost_rows[v][s] == best) termoptlist[count++] = s;
    return count;
}

namespace {

void complete_nuc_reconstruction() {
    // Terminals come last because each state depends on the one just given to its ancestor.
    for (int t = 0; t < nt; ++t)
        if (globan[t]) nuc_nod_values[t] = terminal_nuc_state(globnuc, t, globan[t]);
    if (recisforscripts) {
        now_doing_iternucrecs = 1;
        struct clear_flag {
            ~clear_flag() { now_doing_iternucrecs = 0; }
        } clear;
        // A false result from the iterator sets userstop, which ends the loops of every recursion
        // level above.
        if (!report_complex_reconstruction(globan, nuc_rec_counter++, nuc_nod_values, globnuc))
            userstop = 1;
        return;
    }
    if (all_nuc_together)
        draw_nuc_reconstruction();
    else
        report_nuc_reconstruction();
    check_user_interrupt(1);
}

// Each level fixes one internal node and calls itself for the next; past the last level the
// assignment is complete. The ancestor's state is already fixed, so adding the cost of the change
// from it to the node's own subtree costs shows which states keep the tree optimal. Following all
// ties gives every optimal assignment once.
void enumerate_nuc_reconstructions() {
    const int level = curreclevel++;
    // Lowers the level on each of the ways out of this function, so the caller's next tied state
    // starts at the right depth.
    struct lower_level {
        ~lower_level() { --curreclevel; }
    } lower;
    if (level == maxreclevel) {
        complete_nuc_reconstruction();
        return;
    }
    const xnuc_rec& x = xnuc[globnuc];
    const int S = globlargs;
    const int v = nucrec_order[level];
    int32_t* row = xcostfine[level];
    const int32_t* below = xcost_matrix[globnuc][v];
    int32_t m = NUC_IMPOSSIBLE;
    // The root has no ancestor, so its subtree costs are compared as they stand.
    if (v == nt) {
        for (int s = 0; s < S; ++s) row[s] = below[s];
    } else {
        const int32_t* crow = x.cost_rows[nuc_nod_values[globan[v]]];
        for (int s = 0; s < S; ++s) {
            // Summed in 64 bits and capped, so that an impossible state plus a change stays at
            // NUC_IMPOSSIBLE instead of overflowing. With below = 2, 0, 1 and crow = 0, 1, 1 the
            // row is 2, 1, 2, and only state 1 is followed.
            int64_t c = int64_t{below[s]} + crow[s];
            row[s] = static_cast<int32_t>(c < NUC_IMPOSSIBLE ? c : NUC_IMPOSSIBLE);
        }
    }
    for (int s = 0; s < S; ++s) m = std::min(m, row[s]);
    // The random mode draws one of the tied states and descends once, so a call gives a single
    // reconstruction.
    if (choose_a_random_rec) {
        int n = 0;
        for (int s = 0; s < S; ++s)
            if (row[s] == m) list_optstates[n++] = s;
        nuc_nod_values[v] = list_optstates[n ? std::rand() % n : 0];
        enumerate_nuc_reconstructions();
        return;
    }
    for (int s = 0; s < S && !userstop; ++s) {
        if (row[s] != m) continue;
        nuc_nod_values[v] = s;
        enumerate_nuc_reconstructions();
    }
}

int32_t complex_member_count(int n) { return n >= 0 && n < inappnucs ? xnuc[n].num_members : 0; }

// Follows references as nucrec_code does, but also strips the flag bits, so the caller gets a bare
// state or -1.
int32_t complex_member_state(int n, int s, int k) {
    int32_t code = xnuc[n].member_states[s][k];
    if (code <= -3 && ismembnum) {
        int pos = ismembnum[-3 - code];
        code = pos >= 0 ? xnuc[n].member_states[s][pos] : -1;
    }
    if (code < 0) return -1;
    return code & 0x3FFFFFF;
}

}  // namespace

complex_members_rec complex_members = {complex_member_count, complex_member_state,
                                       nucmemsteps_value};

void reconstruct_complex(int c, int T) {
    if (auto_correct_unobs_applics && recisforscripts)
        error_exit("Sorry, when considering unobserved applicables\nas a new state, cannot iterate "
                   "reconstructions\n(hint: you can set \"xlinks|0\" and try again)");
    globan = get_tree(T);
    const int internal = postorder_nodes(nodlist, globan);
    {
        // The implied-weighting switch is off during the downpass and is put back when this block
        // ends, before any reconstruction is delivered.
        const unsigned char saved = dovodu;
        struct restore_vodu {
            unsigned char v;
            ~restore_vodu() { dovodu = v; }
        } restore{saved};
        dovodu = 0;
        dgscorlim = nuc_downpass_complex(globan, c);
    }
    nuc_rec_counter = 0;
    curreclevel = 0;
    maxreclevel = internal;
    globlargs = xnuc[c].num_states;
    globtreenum = T;
    globnuc = c;
    // Everything taken from here on is released together at the end, so nucrec_order, xcostfine
    // and termoptlist must not be used after this function returns.
    char* mark = ram_low_mark();
    nucrec_order = ram_low_array<int32_t>(static_cast<uint64_t>(internal) + 1);
    for (int i = 0; i < internal; ++i) nucrec_order[i] = nodlist[i];
    xcostfine = ram_rows_of<int32_t>(internal > 0 ? internal : 1, globlargs > 0 ? globlargs : 1);
    termoptlist = ram_low_array<int32_t>(static_cast<uint64_t>(globlargs) + 1);
    // -1 marks a node without a state; nucrec_code turns it into a "?".
    for (int i = 0; i < nodz; ++i) nuc_nod_values[i] = -1;
    init_state_symbols();
    if (recisforscripts) {
        ram_lock(&iternucrecstag);
        struct unlock_tag {
            ~unlock_tag() {
                // Unlocks only if the tag is still set when the enumeration ends.
                if (iternucrecstag) ram_unlock(&iternucrecstag);
            }
        } unlock;
        enumerate_nuc_reconstructions();
    } else {
        enumerate_nuc_reconstructions();
    }
    ram_release_low(mark);
}

void list_nuc_reconstructions(const uint8_t* trees, const uint8_t* chars) {
    recisforscripts = 0;
    for (int t = 0; t < trees_in_mem && !userstop; ++t) {
        // Selections are bytes read as signed: 1 selects, while 0 and 255, which reads as -1, do
        // not.
        if (static_cast<int8_t>(trees[t]) <= 0) continue;
        for (int k = 0; k < inappnucs && !userstop; ++k) {
            const xnuc_rec& x = xnuc[k];
            bool chosen = false;
            for (int m = 0; m < x.num_members; ++m) {
                // One selected member is enough to choose the whole complex, since its members are
                // reconstructed together.
                chosen = chosen || static_cast<int8_t>(chars[x.member_list[m]]) > 0;
            }
            if (!chosen) continue;
            print_strings("\nReconstructions for Complex ", int_to_str(k), " (chars. ");
            for (int m = 0; m < x.num_members; ++m)
                print_strings(m ? ", " : "", int_to_str(x.member_list[m]));
            print_strings("):\n");
            seed_random();
            reconstruct_complex(k, t);
        }
    }
}

void run_nuc_reconstructions(int T, int N, int sample) {
    prepare_optimization();
    recisforscripts = 1;
    struct clear_scripts {
        ~clear_scripts() { recisforscripts = 0; }
    } clear;
    // A sample of 0 or less asks for all reconstructions; a positive one asks for that many
    // independent random draws, each with its own downpass.
    if (sample <= 0) {
        choose_a_random_rec = 0;
        reconstruct_complex(N, T);
        return;
    }
    choose_a_random_rec = 1;
    seed_random();
    for (int i = 0; i < sample && !userstop && gkeep_reconstructing; ++i) reconstruct_complex(N, T);
}

double nucmemsteps_value(int M) {
    const int k = iterating_nuc_recs;
    // The value has meaning only while an iteration is running, since it depends on the states now
    // in nuc_nod_values.
    if (k < 0 || k >= inappnucs || !globan) error_exit("Not iterating any nucleus now...");
    // M is the position in the complex's member list, not a character number.
    if (M < 0 || M >= xnuc[k].num_members) error_exit("Nucleus does not have that many members");
    nuc_member_steps(globan, k);
    return charcodes[xnuc[k].member_list[M]].scored_steps;
}

}  // namespace zem
