// "cnames": the switches of character lists, the naming statement, default names, undefining,
// listings and the statement writer. The store's layout and moves are name_store.cpp's; the
// renaming and the NEXUS conversion have files of their own.
#include "data/cnames.h"
#include "data/data.h"
#include "data/name_store.h"
#include "data/saved_settings.h"
#include "data/symbols.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/run_state.h"
#include <cstdio>

namespace zem {

// Carries out the cnames command: its first character, peeked and not yet read, picks switching,
// converting, saving, renaming, defining, undefining or listing. A definition releases the old
// store, allocates the pointer arrays, adds the texts and hands the arrays to finish_name_store,
// in that order. A naming_state carries the block, the next numbers and the arrays from one
// element to the next, so "+" depends on the elements before it. Words arrive in the shared
// cmdname and are stored before another read replaces them. Listings and saved lines stop at a
// character's first unnamed state.
int brace_warning_given = 0;

namespace {

constexpr int LANDMARK_TYPE = 16;

// "cnames =", "-" or "/": character lists by name or by number.
void switch_charnames() {
    // The caller has only peeked at the selector, so it is consumed here. The last branch is "/",
    // which flips the present setting.
    int c = gtch();
    if (c == '=')
        use_charnames = 1;
    else if (c == '-')
        use_charnames = 0;
    else
        use_charnames = !use_charnames;
    if (report_status) print_message("Char. names", use_charnames ? "is ON" : "is OFF");
    no_time_report();
    gtch();
}

// Where character numbers of a naming statement count from: block 0 is the whole matrix.
struct naming_state {
    int block = 0;
    // Matrix index of the current block's character 0. With offset 10 and limit 5, number 2 means
    // matrix character 12 and number 5 is refused.
    int offset = 0;
    int limit = 0;
    // The number "+" stands for, counted within the current block; select_block sets it back to 0.
    int next_char = 0;
    // Starts at 1 because block 0 is the whole matrix and cannot be renamed.
    int next_block = 1;
    // This array and the states array are indexed by matrix character, not by number within a
    // block; a null entry means unnamed.
    char** names = nullptr;
    char*** states = nullptr;
    char** blocks = nullptr;
};

// "{N name states ;" (the "{" already read).
void name_character(naming_state& st) {
    int n;
    if (next_is_char('+')) {
        n = st.next_char;
    } else {
        n = read_int_arg();
        if (n < 0) error_exit("Must specify character number");
    }
    // The test is against the block's own size, before the offset is added, so a number cannot run
    // over into the next block.
    if (n >= st.limit) {
        if (st.block)
            error_exit("No character number", int_to_str(n), "in block", int_to_str(st.block));
        error_exit("No character number", int_to_str(n));
    }
    if (!read_word()) {
        if (st.block)
            error_exit("Must give name for character", int_to_str(n), "of block",
                       int_to_str(st.block));
        error_exit("Must give name for character", int_to_str(n));
    }
    st.next_char = n + 1;
    int i = st.offset + n;
    // Stored at once, because the read_word calls for the states below reuse cmdname.
    st.names[i] = store_text(cmdname);
    st.states[i] = store_state_array(i);
    if (peek_nonblank() == ';') {
        gtch();
        return;
    }
    // Reached only when something other than ";" follows the name, so a continuous character may
    // still be given a name alone.
    if (charcodes[i].continuous) error_exit("Cannot name states for continuous characters");
    int size = state_array_size(i);
    for (int j = 0;; ++j) {
        int c = peek_nonblank();
        if (c == ';') {
            gtch();
            return;
        }
        if (c == '{' && !brace_warning_given) {
            warn_user("The use of braces (\"{\" or \"}\") in state names is strongly "
                      "discouraged.\nAre you sure you did not just miss a semicolon?");
            brace_warning_given = 1;
        }
        // Tested after the ";" check and before the word is read: with size 8, eight names and a
        // ";" pass, while a ninth word stops the command.
        if (j == size) {
            if (charcodes[i].type == LANDMARK_TYPE)
                error_printf("Landmark configuration %i (%s) has only %i landmarks", i, st.names[i],
                             size);
            error_printf("Cannot name more than %i states with present settings", 8 * celldim);
        }
        read_word();
        st.states[i][j] = store_text(cmdname);
    }
}

// "[N name;" (the "[" already read).
void name_block(naming_state& st) {
    // This matters when the statement opened with "{" or "@" and a "[" comes later;
    // naming_statement has already cleared both variables when "[" came first.
    if (have_block_names) {
        // The data file's names go as soon as a statement names a block.
        st.blocks = blockname = nullptr;
        have_block_names = 0;
    }
    if (nblocks == 0) error_exit("Can't name blocks; a single block read");
    int n;
    if (next_is_char('+')) {
        n = st.next_block;
    } else {
        n = read_int_arg();
        if (n < 0) error_exit("Must specify block number");
    }
    // Allocated at the first block named, with one entry more than nblocks because index 0 holds
    // "all". Blocks left unnamed stay null.
    if (!st.blocks) {
        st.blocks = ram_low_array_zero<char*>(static_cast<uint64_t>(nblocks) + 1);
        st.blocks[0] = store_text("all");
    }
    if (n > nblocks)
        error_exit("Can't name block", int_to_str(n), "- only", int_to_str(nblocks),
                   "blocks read!");
    if (n == 0) error_exit("Can't rename block 0 (\"ALL\")");
    if (!read_word()) error_exit("Must give name for block", int_to_str(n));
    st.blocks[n] = store_text(cmdname);
    st.next_block = n + 1;
    int c = peek_nonblank();
    if (c != ';')
        error_printf("Found \"%c\" after name (\"%s\") for block %i (block name must end with "
                     "\";\")",
                     c, st.blocks[n], n);
    gtch();
}

// "@N", "@+" or "@name": character numbers count from the first character of that block.
void select_block(naming_state& st) {
    int b;
    if (next_is_char('+')) {
        b = st.block + 1;
    } else if ((b = read_int_arg()) < 0) {
        if (!st.blocks || !read_word())
            error_exit("Must give a block number ( 0 -", int_to_str(nblocks), "after @");
        // The loop stops at the lowest-numbered block whose name matches cmdname; b stays negative
        // when none does.
        for (int k = 0; k <= nblocks && b < 0; ++k)
            if (st.blocks[k] && nocase_prefix_mismatch(cmdname, st.blocks[k]) == 0) b = k;
        if (b < 0) error_exit("No block named", cmdname);
    }
    if (b > nblocks) error_exit("Only valid blocks are 0 -", int_to_str(nblocks));
    st.block = b;
    st.offset = 0;
    st.limit = b ? 0 : nc;
    // The block's characters are taken as one contiguous run. With blocks 1 1 1 2 2, "@2" gives
    // offset 3 and limit 2, so "{1" then names matrix character 4.
    if (b) {
        int c = 0;
        while (c < nc && charcodes[c].block != static_cast<uint32_t>(b)) ++c;
        // A block without characters gets offset 0 and limit 0, so name_character refuses every
        // number in it.
        st.offset = c < nc ? c : 0;
        while (c < nc && charcodes[c].block == static_cast<uint32_t>(b)) {
            ++c;
            ++st.limit;
        }
    }
    st.next_char = 0;
}

// The statement that defines the complete set of names (first character "{", "[" or "@").
void naming_statement(int first) {
    release_name_store(false);
    if (first == '[') {
        have_block_names = 0;
        blockname = nullptr;
    }
    naming_state st;
    st.limit = nc;
    st.names = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
    st.states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
    // Unless the statement starts with "[", block names already in force are carried over into the
    // new store.
    st.blocks = blockname;
    // This first read consumes the character that cmd_cnames peeked at. Later rounds start only
    // after the peek below has seen "{", "[" or "@", so the last branch handles "@" alone, and
    // whatever ends the statement is left unread.
    for (int c = read_nonblank();; c = read_nonblank()) {
        if (c == '{')
            name_character(st);
        else if (c == '[')
            name_block(st);
        else
            select_block(st);
        c = peek_nonblank();
        if (c != '{' && c != '[' && c != '@') break;
    }
    finish_name_store(st.names, st.states, st.blocks);
}

// "cnames &": every character named "n<i>" and its states "s<j>".
void default_names() {
    gtch();
    release_name_store(false);
    blockname = nullptr;
    have_block_names = 0;
    char** names = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
    char*** states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
    // Room for the letter, the longest 32-bit int (11 characters) and the terminating zero.
    char text[24];
    for (int i = 0; i < nc; ++i) {
        states[i] = store_state_array(i);
        int size = state_array_size(i);
        for (int j = 0; j < size; ++j) {
            std::snprintf(text, sizeof text, "s%i", j);
            states[i][j] = store_text(text);
        }
        std::snprintf(text, sizeof text, "n%i", i);
        names[i] = store_text(text);
    }
    finish_name_store(names, states, nullptr);
}

// "cnames <": no names at all; the lock stands over an empty store.
void undefine_names() {
    gtch();
    if (!charnames) return;
    // Asked while the old names are still in place; the release comes after it.
    warn_user("Please confirm that you want to undefine all character names");
    release_name_store(false);
    have_block_names = 0;
    finish_name_store(nullptr, nullptr, nullptr);
}

// "cnames ;" and "cnames items ;".
void list_names() {
    if (!names_defined()) {
        print_message("Character names undefined");
        return;
    }
    if (peek_nonblank() == ';') {
        for (int i = 0; i < nc; ++i)
            if (charnames[i]) list_char_names(i);
        return;
    }
    while (peek_nonblank() != ';') {
        int n = read_int_arg();
        // A negative result means the item is not a number, so it is read again as a word and
        // compared with the names.
        if (n >= 0) {
            list_char_names(n);
            continue;
        }
        read_word();
        bool found = false;
        // The loop does not stop at a match: each character whose name matches is listed.
        for (int i = 0; i < nc; ++i)
            if (charnames[i] && nocase_prefix_mismatch(cmdname, charnames[i]) == 0) {
                list_char_names(i);
                found = true;
            }
        if (!found) error_exit("No character named", cmdname);
    }
}

char state_symbol(int i, int j) {
    if (charcodes[i].type == 2) return dna_mask[j];
    if (charcodes[i].type == 4) return prot_mask[j];
    return state_mask[j];
}

}  // namespace

void list_char_names(int i) {
    // This must come before charnames is indexed, since list_names passes on any number from 0 up.
    if (i >= nc) error_exit("No character number", int_to_str(i));
    if (!charnames[i]) {
        print_message("Char.", int_to_str(i), "(states unnamed)");
        return;
    }
    print_message("Char.", int_to_str(i), "=", charnames[i]);
    if (charcodes[i].continuous) return;
    char** states = statenames ? statenames[i] : nullptr;
    if (!states) return;
    int size = state_array_size(i);
    if (charcodes[i].type == LANDMARK_TYPE) {
        int k = 0;
        // Names are expected to fill the array from the start. With 10 landmarks of which the
        // first 4 are named, four lines are printed and then "4-9 = unnamed".
        for (; k < size && states[k]; ++k) print_message("    ", int_to_str(k), "=", states[k]);
        if (k < size) print_formatted("     %i-%i = unnamed \n", k, size - 1);
        return;
    }
    for (int j = 0; j < size && states[j]; ++j) {
        // Up to 9 the state number serves as its own label; from 10 on the matrix symbol is shown
        // beside the number.
        if (j <= 9)
            print_message("    ", int_to_str(j), "=", states[j]);
        else
            print_formatted("  %c:%i = %s\n", state_symbol(i, j), j, states[j]);
    }
}

void print_cnames_line(int i, int shown) {
    if (!charnames || !charnames[i]) return;
    // Written in the form name_character reads back, for example "{3 wing short long;".
    print_strings("{", int_to_str(shown), " ", charnames[i]);
    char** states = statenames ? statenames[i] : nullptr;
    if (!charcodes[i].continuous && states) {
        int size = state_array_size(i);
        for (int j = 0; j < size && states[j]; ++j) print_strings(" ", states[j]);
    }
    print_message(";");
}

void save_cnames(int option) {
    gtch();
    if (!charnames) error_exit("No names to save");
    print_message("cnames");
    if (option == '*') {
        // Block 0 is left out because name_block refuses to rename it.
        if (blockname && nblocks > 0)
            for (int b = 1; b <= nblocks; ++b)
                if (blockname[b]) print_strings("[", int_to_str(b), " ", blockname[b], ";", " \n");
        for (int i = 0; i < nc; ++i) print_cnames_line(i, i);
    } else {
        // With "!" the active characters are renumbered from 0: if 0, 2 and 5 are active they are
        // written as 0, 1 and 2. An active character without a name writes no line but still uses
        // up its number.
        int k = 0;
        for (int i = 0; i < nc; ++i) {
            if (!charcodes[i].active) continue;
            print_cnames_line(i, k);
            ++k;
        }
    }
    print_message(";");
}

void cmd_cnames() {
    int c = peek_nonblank();
    check_not_resampling();
    switch (c) {
    case '=':
    case '-':
    case '/':
        // These forms return before the test for data, so they work with no matrix read.
        switch_charnames();
        return;
    case '|':
        convert_nexus_names();
        return;
    default:
        break;
    }
    if (!datatag) error_exit("Must read data before", "defining character names");
    switch (c) {
    case '*':
    case '!':
        save_cnames(c);
        break;
    case '+':
        rename_one_char();
        break;
    case '&':
        default_names();
        break;
    case '<':
        undefine_names();
        break;
    case '{':
    case '[':
    case '@':
        naming_statement(c);
        break;
    default:
        list_names();
        break;
    }
}

}  // namespace zem
