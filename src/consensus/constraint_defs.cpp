// The command "force": defining positive and negative group constraints, the constraint tree
// and global floaters, trimming and erasing them, and the two listings. The layout of the rows
// is read by searches, sectors, slaves and sorting: spare fields always hold 3.
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

// Turns the items of "force" into the 2-bit constraint rows and the constraint tree that the tree
// checks use, and prints them back. A new definition first releases the old one, then reads items
// in a loop, each adding fields to the positive or negative table, storing a tree or flagging
// floating taxa. Floaters, padding and step counters are settled only once the loop is over,
// because they depend on the final counts. The result is locked last, and a guard object forgets
// it all if that point is not reached. Trimming reuses the padding step, so the count, the word
// count and mask_for_last stay in agreement.
uint8_t* constbuf = nullptr;
uint8_t* floater_flags = nullptr;

namespace {

constexpr uint32_t all_spare = 0xFFFFFFFFu;

// Fills all nodz rows, internal nodes included, although definitions write only to the first nt.
uint32_t** new_constraint_rows(int words) {
    uint32_t** rows = ram_rows_of<uint32_t>(nodz, words);
    for (int v = 0; v < nodz; ++v)
        for (int w = 0; w < words; ++w) rows[v][w] = all_spare;
    return rows;
}

// The table with room for `words` words per row; old contents kept, new words spare.
void widen_constraint_rows(uint32_t*** rows, int* words, int to) {
    // A table that is already wide enough stays as it is, so this never narrows one. Any wider
    // table is a new block, so pointers to the old rows must be fetched again after the call.
    if (*rows && to <= *words) return;
    uint32_t** wider = new_constraint_rows(to);
    if (*rows)
        for (int v = 0; v < nodz; ++v)
            std::memcpy(wider[v], (*rows)[v], sizeof(uint32_t) * static_cast<size_t>(*words));
    *rows = wider;
    *words = to;
}

// Fields from `count` to the end of the last word hold 3 in every terminal row.
void pad_spare_fields(uint32_t** rows, int count, int words) {
    if (!rows || words < 1) return;
    // Number of real fields in the last word: 18 groups in 2 words give 2, so keep is 0xF and the
    // upper 28 bits are set. 16 groups in 2 words give 0, and the whole last word becomes spare.
    const int defined = count - 16 * (words - 1);
    // A full word has nothing to pad, and leaving here also avoids a shift by 32 bits, which is
    // undefined.
    if (defined >= 16) return;
    const uint32_t keep = defined <= 0 ? 0 : (1u << (2 * defined)) - 1;
    for (int t = 0; t < nt; ++t) rows[t][words - 1] |= ~keep;
}

// Field `count` of every terminal row gets the mark of its taxon.
void store_constraint_group(uint32_t*** rows, int* count, int* words, const uint8_t* marks) {
    const int k = *count;
    // Needed when the table is exactly full, as add_skeleton_constraints can leave it: 16 groups
    // in 1 word, with no spare word behind them.
    if ((k >> 4) >= *words) widen_constraint_rows(rows, words, *words + 1);
    uint32_t** r = *rows;
    for (int t = 0; t < nt; ++t) {
        // The first group of a word clears the spare 3s, so the other 15 fields read 0 until they
        // are stored or padded. Whoever adds groups through here must pad the last word before the
        // rows are used.
        if ((k & 15) == 0) r[t][k >> 4] = 0;
        set_constraint_field(r[t], k, marks[t]);
    }
    // Keeps one spare word after a full one: storing group 15 makes the count 16 and the width 2,
    // the new word holding only 3s.
    if ((++*count & 15) == 0) widen_constraint_rows(rows, words, *words + 1);
}

[[noreturn]] void refuse_negatives_first() {
    error_exit("Must define all positive constraints before the negative ones");
}

// "&N", "&/" or a parenthetical tree into dest (nodz entries), missing taxa placed at the
// root when to_base is set, else left absent. 0 when neither "&" nor "(" follows.
int read_constraint_source_tree(int32_t* dest, bool to_base) {
    int c = peek_nonblank();
    if (c == '&') {
        read_nonblank();
        int n;
        if (peek_nonblank() == '/') {
            read_nonblank();
            // With no trees in memory this gives -1, which the range test below refuses.
            n = trees_in_mem - 1;
        } else {
            n = read_int_arg();
        }
        if (n < 0 || n >= trees_in_mem)
            error_exit("& must be followed by a tree number ( 0 -", int_to_str(trees_in_mem - 1),
                       ")");
        // The top bit of each stored entry is masked off, so dest holds plain node numbers.
        for (int i = 0; i < nodz; ++i) dest[i] = mem_tree[n][i] & 0x7FFFFFFF;
        return 1;
    }
    if (c != '(') return 0;
    read_nonblank();
    // Restores send_to_base whenever this scope is left, so the setting chosen for this one tree
    // does not carry over to later ones.
    struct base_setting {
        unsigned char was = send_to_base;
        ~base_setting() { send_to_base = was; }
    } keep;
    send_to_base = to_base ? 1 : 0;
    read_parenthetical_tree(dest);
    // The "*" or ";" that ended the tree ends the items as well.
    ungtch();
    return 1;
}

// Taxa after ">" or "<" until the next item or the end.
void read_global_floaters(uint8_t bit) {
    for (;;) {
        int c = peek_nonblank();
        if (c == EOF || std::strchr("*+-/:;<=>", c)) return;
        gtch();
        int t = read_taxon_or_node();
        if (t < 0) error_exit("Expected taxon name");
        // A name that stands for several taxa leaves its members in ladd; otherwise t alone is
        // meant. The bits are ORed, so a taxon may float in both the positive and the negative
        // groups.
        if (read_multitaxa) {
            for (int i = 0; i < nt; ++i)
                if (ladd[i]) floater_flags[i] |= bit;
        } else {
            floater_flags[t] |= bit;
        }
    }
}

// The previous definition is dropped; a new one starts from nothing. Until it is kept, an
// error leaves no constraint behind (the memory goes back with the command).
struct constraint_definition {
    bool kept = false;
    ~constraint_definition() {
        if (kept) return;
        forget_constraints();
        constbuf = floater_flags = nullptr;
        do_constraints = 0;
    }
};

// Writes the syntax that read_constraint_groups accepts, with floating taxa in parentheses, as in
// "[a b (c)]". The names take two passes because the floaters must come together at the end. k
// must be below the group count, since a spare field would list every taxon as floating.
void print_constraint_group(uint32_t** rows, int k) {
    print_strings("[");
    bool floats = false;
    for (int t = 0; t < nt; ++t) {
        uint32_t f = constraint_field(rows[t], k);
        if (f == CONSTRAINT_INSIDE) print_taxon_name(t);
        floats = floats || f == CONSTRAINT_FLOATS;
    }
    if (floats) {
        print_strings(" (");
        for (int t = 0; t < nt; ++t)
            if (constraint_field(rows[t], k) == CONSTRAINT_FLOATS) print_taxon_name(t);
        print_strings(")");
    }
    print_strings("]\n");
}

// The search and optimization memory and the previous constraints go; the switch goes off
// only when the constraints are erased, not when they are being replaced.
void release_constraints(bool switch_off) {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    if (ram_tag_holds_lock(&consttag)) ram_unlock(&consttag);
    // list_constraints takes a zero tag to mean that no constraints exist.
    consttag = 0;
    forget_constraints();
    constbuf = floater_flags = nullptr;
    if (switch_off) do_constraints = 0;
}

// "[" N: only the first N positive constraints stay.
void trim_positive_constraints() {
    int n = read_int_arg();
    if (n == 0) error_exit("To erase constraints, use \"force];\"");
    if (n < 0 || n >= constnum) return;
    constnum = n;
    poscells = (n + 15) / 16;
    pad_positive_constraints();
}

void define_constraints() {
    release_constraints(false);
    constraint_definition definition;
    constbuf = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    floater_flags = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    for (bool more = true; more;) {
        switch (peek_nonblank()) {
        case '+':
            read_nonblank();
            // The test is on the table, not on its count, so even a "-" without groups rules out a
            // later "+".
            if (anticonstmat) refuse_negatives_first();
            read_constraint_groups(&constmat, &constnum, &poscells);
            break;
        case '-':
            read_nonblank();
            read_constraint_groups(&anticonstmat, &anticonstnum, &anticells);
            // At a multiple of 16 the last word is already all spare, so only a partly filled word
            // needs padding.
            if (anticonstnum % 16) pad_spare_fields(anticonstmat, anticonstnum, anticells);
            break;
        case '=': {
            read_nonblank();
            int floating = 0;
            if (peek_nonblank() == '=') {
                read_nonblank();
                floating = 1;
            }
            if (constree)
                error_exit("Cannot define two trees for strict constraint at the same time");
            read_tree_constraint(floating);
            break;
        }
        case '/':
            read_nonblank();
            add_skeleton_constraints(1, -1);
            break;
        case ':':
            read_nonblank();
            add_skeleton_constraints(2, -1);
            break;
        case '>':
            read_nonblank();
            read_global_floaters(1);
            break;
        case '<':
            read_nonblank();
            read_global_floaters(2);
            break;
        default:
            more = false;
        }
    }
    // Applied after all items are read, so ">" and "<" work wherever they stand among the groups.
    // A row of 3s lets the taxon lie inside or outside every group of that sign; the constraint
    // tree is not touched.
    for (int t = 0; t < nt; ++t) {
        if ((floater_flags[t] & 1) && constmat)
            for (int w = 0; w < poscells; ++w) constmat[t][w] = all_spare;
        if ((floater_flags[t] & 2) && anticonstmat)
            for (int w = 0; w < anticells; ++w) anticonstmat[t][w] = all_spare;
    }
    print_message("Read");
    print_message("   ", int_to_str(anticonstnum), "negative constraints");
    print_message("   ", int_to_str(constnum), "positive constraints");
    if (constree) {
        // Nodes nt + 1 up to constreenum - 1 are counted, which leaves out the root nt.
        print_strings("     ", int_to_str(constreenum - nt - 1), " tree-constraints");
        if (float_constree) {
            int floaters = 0;
            for (int t = 0; t < nt; ++t) floaters += constree[t] == 0;
            print_formatted(" (with %i taxa as global floaters)", floaters);
        }
        print_strings("\n");
    }
    // Tables without a constraint are no tables.
    if (!constnum) {
        constmat = nullptr;
        poscells = 0;
    }
    if (!anticonstnum) {
        anticonstmat = nullptr;
        anticells = 0;
    }
    // Must follow the dropping of empty tables, so that mask_for_last becomes 0 when no positive
    // group is left.
    pad_positive_constraints();
    // One step counter per field, spare ones included: 18 groups take 2 words and so 32 counters.
    if (constnum) consteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(poscells));
    if (anticonstnum)
        anticonsteps = ram_low_array_zero<int32_t>(16 * static_cast<uint64_t>(anticells));
    // With no constraint at all the guard forgets everything and turns the switch off.
    if (!constnum && !anticonstnum && !constree) return;
    ram_lock(&consttag);
    // Set last, so that leaving at any earlier point still discards the definition.
    definition.kept = true;
}

}  // namespace

void read_constraint_groups(uint32_t*** rows, int* count, int* words) {
    // The table is made even if no "[" follows; define_constraints drops it again when the count
    // is still 0.
    if (!*rows) widen_constraint_rows(rows, words, 1);
    while (peek_nonblank() == '[') {
        read_nonblank();
        // Taxa not named in the brackets lie outside. With "[a b (c)]", a and b get 2, c gets 3
        // and the rest keep 1; a taxon named twice keeps its last mark.
        std::memset(constbuf, CONSTRAINT_OUTSIDE, static_cast<size_t>(nt));
        uint8_t mark = CONSTRAINT_INSIDE;
        for (;;) {
            int c = read_nonblank();
            if (c == ']') break;
            if (c == '(') {
                mark = CONSTRAINT_FLOATS;
                continue;
            }
            if (c == ')') {
                mark = CONSTRAINT_INSIDE;
                continue;
            }
            int t = c == EOF ? -1 : read_taxon_or_node();
            if (t < 0) error_exit("Expected taxon name");
            if (read_multitaxa) {
                for (int i = 0; i < nt; ++i)
                    if (ladd[i]) constbuf[i] = mark;
            } else {
                constbuf[t] = mark;
            }
        }
        store_constraint_group(rows, count, words, constbuf);
    }
}

void read_tree_constraint(int floating) {
    int32_t* tree = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    if (!read_constraint_source_tree(tree, !floating)) return;
    constree = tree;
    // The root has no ancestor, so its entry holds the number of nodes, one past the last node in
    // use.
    constreenum = tree[nt];
    float_constree = 0;
    // Floating is decided by the tree itself: "=" with a stored tree that lacks taxa also sets
    // float_constree, since placing missing taxa at the root applies only to parenthetical trees.
    for (int t = 0; t < nt; ++t)
        if (tree[t] == 0) float_constree = 1;
}

void add_skeleton_constraints(int kind, int tree_number) {
    char* mark = ram_low_mark();
    int32_t* tree = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    if (tree_number >= 0) {
        // The caller must pass a valid tree number; unlike the number after "&", it is not checked
        // here.
        for (int i = 0; i < nodz; ++i) tree[i] = mem_tree[tree_number][i] & 0x7FFFFFFF;
    } else if (!read_constraint_source_tree(tree, false)) {
        if (kind == 1 && anticonstmat) refuse_negatives_first();
        ram_release_low(mark);
        return;
    }
    if (kind == 1 && anticonstmat) refuse_negatives_first();
    uint32_t*** rows = kind == 1 ? &constmat : &anticonstmat;
    int* count = kind == 1 ? &constnum : &anticonstnum;
    int* words = kind == 1 ? &poscells : &anticells;
    const int n = tree[nt];
    // A root of one terminal and one group: that group is the complement of the terminal.
    int kids = 0, terminal_kids = 0, inner_kid = -1;
    for (int v = 0; v < n; ++v) {
        if (v == nt || (v < nt && tree[v] == 0) || tree[v] != nt) continue;
        ++kids;
        if (v < nt)
            ++terminal_kids;
        else
            inner_kid = v;
    }
    // For a tree like (a,(b,c,d)) the inner group says only that a is apart from the rest, which
    // holds in any tree rooted on a, so it gets no field.
    const int skipped = kids == 2 && terminal_kids == 1 ? inner_kid : -1;
    const int groups = n - nt - 1 - (skipped >= 0 ? 1 : 0);
    if (groups <= 0) {
        ram_release_low(mark);
        return;
    }
    // Fields go on after those already stored: 14 old and 5 new groups make 19, which need 2
    // words.
    const int old = *count, total = old + groups, need = (total + 15) / 16;
    if (!*rows || need > *words) widen_constraint_rows(rows, words, need);
    *words = need;
    uint32_t** r = *rows;
    // Every new field is first set to outside, or to floating for taxa missing from the tree; the
    // loop further down then marks the inside ones.
    for (int t = 0; t < nt; ++t)
        for (int k = old; k < total; ++k)
            set_constraint_field(r[t], k, tree[t] ? CONSTRAINT_OUTSIDE : CONSTRAINT_FLOATS);
    pad_spare_fields(r, total, need);
    // Maps an internal node to its field, closing the gap left by the skipped node. With nt 10,
    // old 4 and node 11 skipped, nodes 12 and 13 get fields 4 and 5.
    auto field_of = [&](int v) { return old + (v - nt - 1) - (skipped >= 0 && skipped < v); };
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        // Each ancestor below the root is a group containing the taxon. The walk can stop at the
        // skipped node because that hangs directly from the root.
        for (int a = tree[t]; a != nt && a != skipped; a = tree[a])
            set_constraint_field(r[t], field_of(a), CONSTRAINT_INSIDE);
    }
    *count = total;
}

void pad_positive_constraints() {
    if (!constmat || poscells < 1) {
        mask_for_last = 0;
        return;
    }
    pad_spare_fields(constmat, constnum, poscells);
    const int defined = constnum - 16 * (poscells - 1);
    // Covers the bits of the defined fields: 18 groups in 2 words give 0xF. A full word is handled
    // apart to avoid a 32-bit shift, and 0 arises when the last word is wholly spare, as with 16
    // groups in 2 words.
    mask_for_last = defined >= 16 ? all_spare : defined <= 0 ? 0 : (1u << (2 * defined)) - 1;
}

void print_constraint_subtree(int node) {
    if (node < nt) {
        print_taxon_name(node);
        return;
    }
    print_strings("(");
    for (int v = constreenum - 1; v >= 0; --v)
        if (v != nt && constree[v] == node) print_constraint_subtree(v);
    print_strings(")");
}

void list_constraints(int numbered) {
    if (!numbered) {
        if (!consttag) {
            print_message("const - ;");
            return;
        }
        print_strings("force ");
        if (constnum) print_strings("\n+\n");
        for (int k = 0; k < constnum; ++k) print_constraint_group(constmat, k);
        if (anticonstnum) print_strings("\n-\n");
        for (int k = 0; k < anticonstnum; ++k) print_constraint_group(anticonstmat, k);
        if (constree) {
            print_strings(float_constree ? "\n== " : "\n= ");
            print_constraint_subtree(nt);
            print_strings("\n");
        }
        print_strings(";\n");
        return;
    }
    print_strings("\nList of constraints:\n");
    if (consttag) {
        if (constnum) print_strings("\n  Positive constraints:\n");
        for (int k = 0; k < constnum; ++k) {
            print_strings("    Group ", int_to_str(k), ": ");
            print_constraint_group(constmat, k);
        }
        if (anticonstnum) print_strings("  Negative constraints:\n");
        for (int k = 0; k < anticonstnum; ++k) {
            // Numbers run on through the three kinds: with 3 positive and 2 negative groups, the
            // negatives are 3 and 4 and the first tree node after the root is 5.
            print_strings("    Group ", int_to_str(constnum + k), ": ");
            print_constraint_group(anticonstmat, k);
        }
        if (constree) {
            std::snprintf(treetitle, sizeof treetitle, "Tree constraints");
            clear_node_labels();
            for (int v = nt + 1; v < constreenum; ++v)
                std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "(%i)",
                              constnum + anticonstnum + v - nt - 1);
            draw_tree(constree, nt);
            if (float_constree) {
                int floaters = 0;
                for (int t = 0; t < nt; ++t) floaters += constree[t] == 0;
                print_formatted("With %i taxa floating:\n     ", floaters);
                int shown = 0;
                for (int t = 0; t < nt; ++t) {
                    if (constree[t]) continue;
                    // Starts a new line before the 11th, 21st and later names; testing shown first
                    // avoids a break before the first name.
                    if (shown && shown % 10 == 0) print_strings("\n     ");
                    print_taxon_name(t);
                    ++shown;
                }
                print_strings("\n");
            }
        }
    }
    print_strings("\n");
}

void cmd_force() {
    require_data("defining constraints");
    switch (peek_nonblank()) {
    case ';':
        list_constraints(0);
        return;
    case '*':
        read_nonblank();
        list_constraints(1);
        return;
    case ']':
        read_nonblank();
        release_constraints(true);
        print_message("No constraints defined");
        return;
    case '[':
        read_nonblank();
        // Trimming alters the width and mask of the positive rows, so the search and optimization
        // memory is unlocked first, as release_constraints does for a full replacement.
        ram_unlock(&schtag);
        ram_unlock(&opttag);
        trim_positive_constraints();
        return;
    default:
        // Anything else counts as a new definition, and the old constraints are gone before its
        // first item is read.
        define_constraints();
    }
}

}  // namespace zem
