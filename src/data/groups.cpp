// The host group tables, the listings of groups (plain and saved, shared with the tree
// groups), groups made from data blocks and the small helpers on group masks and names. The
// statement reader is in group_define.cpp; nothing here reads selections.
#include "data/groups.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "parallel/parallel_state.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstring>

namespace zem {

// One mask per host, with one bit per group, as for taxa and characters. While either this or the
// name table is null, define_groups refuses to work on host groups.
uint32_t* hostgroup = nullptr;
char** hostgroupname = nullptr;
uint32_t hostgroupdef = 0;

// The mask has two meanings: with on above 0 it holds the bits to set, otherwise the bits to keep.
// To take character c out of group 3, the caller must pass ~8, not 8.
void set_char_group_bits(int c, int on, uint32_t mask) {
    if (on > 0)
        chargroup[c] |= mask;
    else
        chargroup[c] &= mask;
}

// Shortens the name in place at the first "____" and returns the place of the cut, where the
// caller can put back a "_" to restore it; null means nothing was changed. "ape____x" becomes
// "ape".
char* cut_at_four_underscores(char* name) {
    if (!name || !*name) return nullptr;
    // The search starts at the second character, so the cut never leaves an empty name.
    char* cut = std::strstr(name + 1, "____");
    if (cut) *cut = 0;
    return cut;
}

// ---------------------------------------------------------------------------------------
// Listings

namespace {

// One kind's tables as the listing reads them.
struct group_view {
    // Either masks or rows is set, never both, and rows being non-null is what marks the view as
    // one of trees. The two accessors hide that difference from the listing code.
    const char* kind = "";
    int n = 0;
    char** names = nullptr;
    const uint32_t* masks = nullptr;  // taxa, characters, hosts
    uint32_t** rows = nullptr;        // trees
    char** member_names = nullptr;
    int groups = NUM_GROUPS;
    uint32_t defs = 0;
    const char* unit = "";
    const char* saveword = "";
    bool taxa = false, chars = false;

    bool defined(int g) const {
        // Tree groups can outnumber the bits of one word, so their bits are spread over several:
        // group 37 is bit 5 of word 1. The other kinds fit in a single word.
        if (rows) return treegroupdef && ((treegroupdef[g / 32] >> (g % 32)) & 1u);
        return (defs >> g) & 1u;
    }
    bool member(int m, int g) const {
        // A tree without a row of its own belongs to no group.
        if (rows) return rows[m] && ((rows[m][g / 32] >> (g % 32)) & 1u);
        return masks && ((masks[m] >> g) & 1u);
    }
    const char* member_name(int m) const {
        return member_names && !rows ? member_names[m] : nullptr;
    }
};

void print_blanks(int n) {
    // The buffer has room for 15 blanks and the closing null, so n must lie between 0 and 15.
    char blanks[16];
    std::memset(blanks, ' ', static_cast<size_t>(n));
    blanks[n] = 0;
    print_strings(blanks);
}

void list_plain(const group_view& v) {
    print_strings(" \n");
    print_strings("Groups of ", v.kind, ":");
    print_strings(" \n");
    print_strings(" \n");
    bool named = v.member_names && !v.rows;
    // Names take more room than numbers, so only half as many members go on a line.
    int per_line = named ? 5 : 10;
    bool any = false;
    for (int g = 0; g < v.groups; ++g) {
        if (!v.defined(g)) continue;
        any = true;
        int count = 0;
        // Members are counted in a pass of their own because the heading, printed before them,
        // gives the count.
        for (int m = 0; m < v.n; ++m) count += v.member(m, g);
        const char* name = v.names && v.names[g] ? v.names[g] : "";
        print_formatted("    %s (group %i, %i %s):", name, g, count, v.unit);
        print_strings(" \n");
        print_blanks(7);
        if (!count) {
            print_strings("(empty)");
            print_strings(" \n");
            print_strings(" \n");
            continue;
        }
        int shown = 0;
        bool line_has_members = false;
        for (int m = 0; m < v.n; ++m) {
            if (!v.member(m, g)) continue;
            // A comma goes before each member except the first of a line; the comma that ends a
            // full line is printed below.
            if (shown && shown % per_line) print_strings(", ");
            if (!named) {
                print_formatted("%4i", m);
            } else if (const char* mn = v.member_name(m)) {
                print_name_truncated(mn);
                print_strings(" (", int_to_str(m), ")");
            } else {
                print_strings(int_to_str(m));
            }
            line_has_members = true;
            if (++shown % per_line == 0) {
                // A full line is closed at once and the next one indented, even if no member
                // follows.
                print_strings(",");
                print_strings(" \n");
                print_blanks(7);
                line_has_members = false;
            }
        }
        print_strings(" \n");
        // A partly filled line needs a second line end to leave a blank line before the next
        // group. After an exactly full one, say 10 unnamed members, the indented empty line
        // already serves for that.
        if (line_has_members) print_strings(" \n");
    }
    if (!any) print_message("   none defined!");
}

// The statement that reads the groups back; with active_only ("!") only the active members,
// numbered by their place among them.
void list_saved(const group_view& v, bool active_only) {
    print_message(v.saveword);
    print_strings(" \n");
    print_strings(" \n");
    for (int g = 0; g < v.groups; ++g) {
        if (!v.defined(g)) continue;
        const char* name = v.names && v.names[g] ? v.names[g] : "";
        // This is the form that start_operation and read_group_name read: sign, number, name in
        // parentheses.
        print_strings("=", int_to_str(g), " (", name, ") ");
        print_blanks(7);
        int position = 0;
        for (int m = 0; m < v.n; ++m) {
            // Only taxa and characters can be inactive here; other kinds count as active.
            bool active = v.taxa ? taxact[m] != 0 : v.chars ? charcodes[m].active != 0 : true;
            int number = m;
            if (active_only) {
                if (!active) continue;
                // The position advances for each active member, in the group or not, so this must
                // come before the membership test. With member 1 of 0, 1 and 2 inactive, member 2
                // is written as 1, its number in a data set reduced to the active members.
                number = position++;
            }
            if (!v.member(m, g)) continue;
            if (v.taxa) {
                // Names don't depend on position, so they are preferred when in use; the
                // renumbering matters only for numbers.
                if (usetaxnames && taxname && taxname[m])
                    print_taxon_name(m);
                else
                    print_strings(int_to_str(number), " ");
                print_strings(" ");
            } else {
                print_strings(int_to_str(number), " ");
            }
        }
        print_strings(" \n");
    }
    print_strings(" \n");
    print_strings(";");
    print_strings(" \n");
}

// Reads the option that define_groups left in the input: "!" saves active members only, "*" saves
// all, and anything else is left unread and gives the plain listing.
void list_view(group_view& v) {
    int c = peek_nonblank();
    bool saved = c == '!' || c == '*';
    if (saved) gtch();
    // Hosts and trees are written whole whatever the option.
    if (saved)
        list_saved(v, c == '!' && (v.taxa || v.chars));
    else
        list_plain(v);
}

}  // namespace

// The type of the mask argument chooses between the two overloads: a flat array means taxa,
// characters or hosts, and an array of rows means trees.
void list_groups(const char* kind, int n, char** names, uint32_t* masks, char** member_names) {
    group_view v;
    v.kind = kind;
    v.n = n;
    v.names = names;
    v.masks = masks;
    v.member_names = member_names;
    if (std::strcmp(kind, "taxa") == 0) {
        v.taxa = true;
        v.defs = taxgroupdef;
        v.unit = "taxa";
        v.saveword = "agroup";
    } else if (std::strcmp(kind, "characters") == 0) {
        v.chars = true;
        v.defs = chargroupdef;
        v.unit = "chars.";
        v.saveword = "xgroup";
    } else {
        v.defs = hostgroupdef;
        v.unit = "hosts";
        v.saveword = "pzem hgroup";
    }
    list_view(v);
}

void list_groups(const char* kind, int n, char** names, uint32_t** masks, char** member_names) {
    group_view v;
    v.kind = kind;
    v.n = n;
    v.names = names;
    v.rows = masks;
    v.member_names = member_names;
    // The number of tree groups varies, so it replaces the default NUM_GROUPS. The defs field
    // stays 0, since defined() consults treegroupdef when rows are present.
    v.groups = num_treegroups;
    v.unit = "trees";
    v.saveword = "tgroup";
    list_view(v);
}

// ---------------------------------------------------------------------------------------
// Groups from blocks

void groups_from_blocks() {
    // Drops all earlier definitions and leaves just group 1 defined. Group 0 isn't used: numbering
    // starts at 1, which leaves 31 groups for blocks.
    chargroupdef = 2;
    if (nblocks > 31)
        warn_user("Cannot create so many char. groups (", int_to_str(nblocks), "blocks present)");
    int g = 0;
    uint32_t current = 0;
    for (int c = 0; c < nc; ++c) {
        uint32_t b = charcodes[c].block;
        // A group starts wherever the block number changes from one character to the next. Blocks
        // 0, 0, 1, 2 give groups 1, 1, 2, 3, and a block split into two runs would give two
        // groups.
        if (c == 0 || b != current) {
            // Group 31 is the last that fits in the mask, so the loop stops at the run that would
            // need another.
            if (g == NUM_GROUPS - 1) break;
            ++g;
            current = b;
            // Without a usable block name, the group is named after its own number, not that of
            // the block.
            if (blockname && b <= static_cast<uint32_t>(nblocks) && blockname[b])
                std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "%s", blockname[b]);
            else
                std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "Block_%i", g);
            chargroupdef |= 1u << g;
        }
        // A plain assignment, so the character loses its membership in any other group.
        chargroup[c] = 1u << g;
    }
    print_message(int_to_str(g), "char. groups defined");
}

// ---------------------------------------------------------------------------------------
// Commands

void cmd_agroup() { define_groups(taxgroup, taxgroupname, nt, "taxa", taxname); }

// Passes the character tables to the shared statement reader. The word "characters" matters, since
// define_groups derives the kind and the mask of defined groups from it.
void cmd_xgroup() { define_groups(chargroup, chargroupname, nc, "characters", charnames); }

// The words must match exactly, including case. "parent" has a meaning only when iamslave is set;
// otherwise -1 is returned and select_word goes on to look it up as a host name.
int host_of_role_word(const char* word) {
    if (std::strcmp(word, "myself") == 0) return myhostnum;
    if (std::strcmp(word, "master") == 0) return 0;
    if (std::strcmp(word, "parent") == 0 && iamslave) return parenthostnum;
    return -1;
}

}  // namespace zem
