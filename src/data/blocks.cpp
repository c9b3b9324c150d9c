// "blocks": defines the data blocks by their first characters, lists them, writes them as a
// statement and makes a selection of them the active part of the data. Block names are
// given by the character names; nothing here names blocks.
#include "data/blocks.h"
#include "data/data_upcalls_state.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include "landmarks/landmarks_state.h"
#include "trees/treebuf_state.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace zem {

// Splits the characters into consecutive numbered runs and can restrict the data to a selection of
// them. Each character's block number sits in charcodes and nblocks holds the count, with 0
// meaning that the matrix is not split. Defining numbers the runs 1, 2 and so on without gaps, and
// both listing and writing rely on that. Activating goes in a fixed order: characters are switched
// off first, the taxa are then judged by what is left, and the outgroup and the steps follow from
// those. Number 0 passes the number check and, in a selection, stands for the whole matrix.
void check_block_number(int b) {
    if (b > nblocks)
        error_exit("No block", int_to_str(b), "(only blocks 0 -", int_to_str(nblocks), "exist)");
}

namespace {

// "blocks N N ... ;": each number starts a block; character 0 always does.
void define_blocks() {
    if (blockname) warn_user("Re-defining blocks will discard current block names");
    blockname = nullptr;
    have_block_names = 0;
    for (int c = 0; c < nc; ++c) charcodes[c].block = 0;
    uint8_t* starts = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc));
    // Marking character 0 beforehand keeps a typed 0 from counting as a fresh start, so "blocks
    // 0;" leaves fresh at 0 and undoes the division.
    starts[0] = 1;
    int fresh = 0;
    for (;;) {
        int n = read_int_arg();
        check_character_number(n);
        // Repeated numbers count once, and their order does not matter because only the marks are
        // used later.
        if (!starts[n]) {
            starts[n] = 1;
            ++fresh;
        }
        int c = peek_nonblank();
        if (c == ';') break;
        if (!std::isdigit(c)) error_exit("Block definition must end with a semicolon");
    }
    if (!fresh) {
        nblocks = 0;
        for (int c = 0; c < nc; ++c) charcodes[c].block = 1;
        return;
    }
    nblocks = fresh + 1;
    // A running sum of the marks gives the numbers: with 10 characters, "blocks 0 4 7;" makes
    // fresh 2 and nblocks 3, and characters 0-3 get block 1, 4-6 block 2 and 7-9 block 3.
    uint32_t b = 0;
    for (int c = 0; c < nc; ++c) {
        b += starts[c];
        charcodes[c].block = b;
    }
    print_message(int_to_str(nblocks), "data blocks defined");
}

// "blocks *": the statement that defines the same blocks.
void write_blocks() {
    if (nblocks == 0) {
        print_message("blocks 0;");
        return;
    }
    print_strings("blocks 0 ");
    // A change of block is taken as a step of exactly one, so running can simply be incremented;
    // starts at 4 and 7 are written as "blocks 0 4 7 ;".
    uint32_t running = charcodes[0].block;
    for (int c = 1; c < nc; ++c)
        if (charcodes[c].block != running) {
            print_strings(int_to_str(c), " ");
            ++running;
        }
    print_strings(";", " \n");
}

// The unbroken run of characters of block b that starts at its first character.
void deactivate_block(int b) {
    int c = 0;
    while (c < nc && charcodes[c].block != static_cast<uint32_t>(b)) ++c;
    for (; c < nc && charcodes[c].block == static_cast<uint32_t>(b); ++c) charcodes[c].active = 0;
}

// landnc is tested first, so the landmark call is not made when it is zero.
bool landmark_char(int c) { return landnc && data_landmark_calls.char_dims(c) > 1; }

// Data of taxon t for the all-blocks mode: a cell that is not all of INAPPSET.
bool has_known_cell(int t, int c) {
    if (landmark_char(c)) return data_landmark_calls.taxon_has_points(t, c) != 0;
    // Stricter than the test in taxon_has_data: a cell holding every bit of INAPPSET counts as
    // unknown here, even if it differs from MISSING.
    return (cell_at(t, c) & INAPPSET) != INAPPSET;
}

// Accepts "3", "3.5", "3." (3 to the last block), ".5" (1 to 5) and "." (1 to the last).
void select_block_range(uint8_t* selected) {
    int c = peek_nonblank();
    int b;
    bool range;
    if (c == '.') {
        gtch();
        b = 1;
        range = true;
    } else {
        b = read_int_arg();
        check_block_number(b);
        range = gtch() == '.';
        if (!range) ungtch();
    }
    int e = b;
    if (range) {
        // The character right after the point is looked at without skipping blanks, so "2. 5"
        // reads as 2 to the last block, followed by a separate 5.
        int d = gtch();
        ungtch();
        if (std::isdigit(d)) {
            e = read_int_arg();
            check_block_number(e);
        } else if (d <= 32 || d == ';') {
            e = nblocks;
        } else {
            error_exit("Block scopes can be used only with numbers");
        }
    }
    // The ends may come in either order: "5.3" selects 3, 4 and 5.
    for (int k = std::min(b, e); k <= std::max(b, e); ++k) selected[k] = 1;
}

void select_block_names(uint8_t* selected) {
    read_word();
    std::string word = cmdname;
    if (!blockname) error_exit("Block names undefined");
    bool any = false;
    // There is no stop at the first match, so one word can select several blocks; typing errors
    // are considered only when nothing matched.
    for (int k = 0; k <= nblocks; ++k)
        if (blockname[k] && nocase_prefix_mismatch(word.c_str(), blockname[k]) == 0) {
            selected[k] = 1;
            any = true;
        }
    if (!any && admit_typos && input_is_terminal())
        for (int k = 0; k <= nblocks; ++k)
            if (blockname[k] && typo_match(word.c_str(), blockname[k], "block")) {
                selected[k] = 1;
                any = true;
            }
    if (!any) error_exit("No block named", word);
}

}  // namespace

bool taxon_has_data(int t, int c) {
    if (landmark_char(c)) return data_landmark_calls.taxon_has_points(t, c) != 0;
    if (charcodes[c].continuous) return celldim != 4 || matrix4[t][c] != 0xffff0000u;
    return cell_at(t, c) != MISSING;
}

void list_blocks() {
    require_data("having blocks");
    if (nblocks == 0) {
        print_message("Data (chars. 0 -", int_to_str(nc - 1), ") read in a single block");
        return;
    }
    print_message("Data blocks:");
    auto close_block = [](int b, int first, int last) {
        const char* name = blockname && blockname[b] ? blockname[b] : "unnamed";
        std::snprintf(junkstr, sizeof junkstr, "Block %i (%s): chars. %i-%i", b, name, first, last);
        print_message("     ", junkstr);
    };
    int b = 1, first = 0;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].block != static_cast<uint32_t>(b)) {
            close_block(b, first, c - 1);
            ++b;
            first = c;
        }
    // The loop closes a block only when the next one begins, so the last block has to be closed
    // here.
    close_block(b, first, nc - 1);
}

void set_active_blocks() {
    uint8_t* selected = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nblocks) + 1);
    check_not_resampling();
    if (nblocks == 0) error_exit("No blocks defined!");
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    // Steps over the "=", which cmd_blocks has only peeked at.
    gtch();
    bool all_blocks = peek_nonblank() == '&';
    if (all_blocks) gtch();
    for (int c = peek_nonblank(); c != ';'; c = peek_nonblank()) {
        if (std::isdigit(c) || c == '.')
            select_block_range(selected);
        else
            select_block_names(selected);
    }
    for (int t = 0; t < nt; ++t) taxact[t] = 1;
    // Flags are only switched off here: characters of the selected blocks keep the active state
    // they had. Selecting 0 switches off nothing.
    if (!selected[0])
        for (int b = 1; b <= nblocks; ++b)
            if (!selected[b]) deactivate_block(b);
    // Must follow the deactivation, since a taxon stays active only if some character still active
    // has data for it.
    for (int t = nt - 1; t >= 0; --t) {
        bool any = false;
        for (int c = 0; c < nc && !any; ++c) any = charcodes[c].active && taxon_has_data(t, c);
        taxact[t] = any;
    }
    if (all_blocks) {
        if (selected[0])
            for (int b = 1; b <= nblocks; ++b) selected[b] = 1;
        // With "&" a taxon must have a known cell in every selected block, not just in one of
        // them; 0 is first expanded to all the blocks.
        for (int b = 1; b <= nblocks; ++b) {
            if (!selected[b]) continue;
            for (int t = 0; t < nt; ++t) {
                bool any = false;
                for (int c = 0; c < nc && !any; ++c)
                    any = charcodes[c].block == static_cast<uint32_t>(b) && has_known_cell(t, c);
                if (!any) taxact[t] = 0;
            }
        }
    }
    if (std::count(selected, selected + nblocks + 1, 1) == 0) error_exit("No blocks specified!");
    if (std::count(taxact, taxact + nt, 1) < 4) {
        // All taxa are made active again before the command ends, so the rejected taxon selection
        // does not stay in force.
        for (int t = 0; t < nt; ++t) taxact[t] = 1;
        error_exit("Specified blocks share less than four taxa");
    }
    print_message("Active blocks: ");
    print_strings("    ");
    for (int b = 0; b <= nblocks; ++b)
        if (selected[b]) print_strings(int_to_str(b), " ");
    print_strings(" \n");
    // An outgroup that dropped out is replaced by the lowest-numbered active taxon; the check
    // above ensures that there is one.
    if (!taxact[outgroup])
        for (int t = 0; t < nt; ++t)
            if (taxact[t]) {
                outgroup = t;
                break;
            }
    ccodetag = 0;
    calc_minmax_steps();
    const char* name = taxname && taxname[outgroup] ? taxname[outgroup] : int_to_str(outgroup);
    print_message("Active blocks set - outgroup is", name);
}

void cmd_blocks() {
    require_data("having blocks");
    check_not_resampling();
    no_time_report();
    // The character is only peeked at, because define_blocks must still read its first number
    // whole and set_active_blocks skips the "=" itself.
    int c = peek_nonblank();
    if (c == ';') {
        list_blocks();
    } else if (c == '*') {
        gtch();
        write_blocks();
    } else if (c == '=') {
        set_active_blocks();
    } else if (std::isdigit(c)) {
        define_blocks();
    } else {
        // Whatever else follows only asks for the count; it is not a command of its own.
        while (peek_nonblank() != ';') gtch();
        // A definition leaves nblocks at 0 or at least 2, never 1.
        if (nblocks > 1)
            print_message(int_to_str(nblocks), "data blocks defined");
        else
            print_message("No data blocks defined");
    }
}

}  // namespace zem
