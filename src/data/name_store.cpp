// The name store: its release and rebuild, and the two moves the tree buffer asks for when it
// resizes. No command reading here, and no pointer into the store is kept across a move.
#include "data/name_store.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "landmarks/landmarks_state.h"
#include <cstddef>
#include <cstring>

namespace zem {

int names_defined() { return cnamestag != 0 && charnames != nullptr; }

int state_array_size(int i) {
    // The names of a landmark configuration's "states" are those of its points.
    if (charcodes && charcodes[i].type == 16)
        return goestoland && goestoland[i] >= 0 ? gnumrecs[goestoland[i]]
                                                : static_cast<int>(charcodes[i].num_states);
    return maxstate;
}

void release_name_store(bool checked, bool constraints) {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    if (constraints) {
        if (consttag)
            warn_user("Constraints will have to be redefined if character names are modified");
        ram_unlock(&consttag);
    }
    if (cnamestag && !ram_tag_holds_lock(&cnamestag))
        cnamestag = 0;  // constraints locked before the names: popped with them
    else if (checked)
        ram_unlock_checked(&cnamestag);
    else
        ram_unlock(&cnamestag);
    charnames = nullptr;
    statenames = nullptr;
    if (!have_block_names) blockname = nullptr;
}

char* store_text(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = ram_low_array<char>(n);
    std::memcpy(copy, text, n);
    return copy;
}

char** store_state_array(int i) {
    return ram_low_array_zero<char*>(static_cast<uint64_t>(state_array_size(i)));
}

void finish_name_store(char** names, char*** states, char** blocks) {
    charnames = names;
    statenames = states;
    blockname = blocks;
    hicname = ram_low_mark();
    ram_lock(&cnamestag);
}

namespace {

template <class T> void rebase(T*& p, std::ptrdiff_t d) {
    if (p) p = reinterpret_cast<T*>(reinterpret_cast<char*>(p) + d);
}

// Every pointer held in the store, and the globals that point at its arrays, moved by d.
void rebase_store(std::ptrdiff_t d) {
    rebase(charnames, d);
    rebase(statenames, d);
    for (int i = 0; i < nc; ++i) {
        rebase(charnames[i], d);
        if (!statenames) continue;
        rebase(statenames[i], d);
        if (!statenames[i]) continue;
        int n = state_array_size(i);
        for (int j = 0; j < n; ++j) rebase(statenames[i][j], d);
    }
    // A block array that came with the data lies outside the store.
    if (blockname && !have_block_names) {
        rebase(blockname, d);
        for (int b = 0; b <= nblocks; ++b) rebase(blockname[b], d);
    }
}

}  // namespace

// The store moves as a whole; its arrays hold pointers, so the distance is kept a multiple of
// 8 bytes (the caller reserves up to the returned end, whatever the distance became).
char* shift_name_store_up(uint64_t distance) {
    std::ptrdiff_t d = static_cast<std::ptrdiff_t>((distance + 7) & ~uint64_t{7});
    if (!charnames) return hicname + d;  // an empty store: nothing to carry
    char* start = reinterpret_cast<char*>(charnames);
    std::memmove(start + d, start, static_cast<size_t>(hicname - start));
    rebase_store(d);
    return hicname + d;
}

char* shift_name_store_down(char* end) {
    char* low = ram_low_mark();
    if (!charnames) return low;
    char* start = reinterpret_cast<char*>(charnames);
    std::ptrdiff_t d = start - low;
    std::memmove(low, start, static_cast<size_t>(end - start));
    rebase_store(-d);
    return hicname - d;
}

}  // namespace zem
