// "cnames + N name states ;" and the renaming that the conversion of character complexes reads
// from a text of its own: one character renamed and the name store rebuilt with every other
// name as it was. The old names are copied out before the store is released; nothing here
// points into the old store after that.
#include "data/cnames.h"
#include "data/data.h"
#include "data/name_store.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include <string>
#include <vector>

namespace zem {

namespace {

// The longest texts of "cnames +" and of the renaming read by the conversion of complexes.
constexpr size_t MAX_RENAME_TEXT = 998;
constexpr size_t MAX_RENAME_INPUT = 4998;

// The rest of the command up to ";", white space between words cut to one character.
std::string read_rename_text(size_t longest) {
    std::string text;
    int c = read_nonblank();
    while (c != ';') {
        if (text.size() >= longest) error_exit("New name(s) too long");
        text += static_cast<char>(c);
        if (c <= 32) {
            do c = gtch();
            while (c <= 32);
        } else {
            c = gtch();
        }
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
    if (text.empty()) error_exit("Must specify new character/state name(s)");
    return text;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) <= 32) {
            words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    words.push_back(word);
    return words;
}

// A name kept over the rebuild: present or not.
struct kept_name {
    bool present = false;
    std::string text;
};

kept_name keep(const char* s) {
    kept_name k;
    if (s) {
        k.present = true;
        k.text = s;
    }
    return k;
}

char* restore(const kept_name& k) { return k.present ? store_text(k.text.c_str()) : nullptr; }

// Character n gets the first word of the text as its name and the others as the names of its
// states. The warning about constraints (and their release) only when `constraints` is set.
void rename_from_text(int n, const std::string& text, bool constraints) {
    std::vector<std::string> words = split_words(text);
    int size = state_array_size(n);
    // Refused before anything is released, so a refusal keeps every name.
    if (static_cast<int>(words.size()) - 1 > size) {
        if (charcodes[n].type == 16)
            error_printf("Landmark configuration %i (%s) has only %i landmarks", n,
                         words[0].c_str(), size);
        error_printf("Cannot name more than %i states with present settings", 8 * celldim);
    }

    std::vector<kept_name> names(static_cast<size_t>(nc));
    std::vector<std::vector<kept_name>> states(static_cast<size_t>(nc));
    for (int i = 0; i < nc; ++i) {
        names[i] = keep(charnames[i]);
        if (i == n || !statenames || !statenames[i]) continue;
        int m = state_array_size(i);
        states[i].resize(static_cast<size_t>(m));
        for (int j = 0; j < m; ++j) states[i][j] = keep(statenames[i][j]);
    }
    // A block array of the store is rebuilt; one that came with the data stays where it is.
    bool own_blocks = blockname && !have_block_names;
    std::vector<kept_name> blocks;
    if (own_blocks)
        for (int b = 0; b <= nblocks; ++b) blocks.push_back(keep(blockname[b]));

    uint64_t store_bytes = static_cast<uint64_t>(hicname - reinterpret_cast<char*>(charnames));
    uint64_t need = store_bytes + text.size() + 8 * static_cast<uint64_t>(maxstate);
    if (ram_free_bytes() < need) error_exit("Not enough RAM to rename character", int_to_str(n));

    release_name_store(true, constraints);
    char** new_names = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
    char*** new_states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
    char** new_blocks = have_block_names ? blockname : nullptr;
    if (own_blocks) {
        new_blocks = ram_low_array_zero<char*>(static_cast<uint64_t>(nblocks) + 1);
        for (int b = 0; b <= nblocks; ++b) new_blocks[b] = restore(blocks[b]);
    }
    for (int i = 0; i < nc; ++i) {
        if (i == n) {
            new_names[i] = store_text(words[0].c_str());
            new_states[i] = store_state_array(i);
            for (size_t j = 1; j < words.size(); ++j)
                new_states[i][j - 1] = store_text(words[j].c_str());
            continue;
        }
        new_names[i] = restore(names[i]);
        if (!names[i].present || states[i].empty()) continue;
        new_states[i] = store_state_array(i);
        for (size_t j = 0; j < states[i].size(); ++j) new_states[i][j] = restore(states[i][j]);
    }
    finish_name_store(new_names, new_states, new_blocks);
}

}  // namespace

void rename_one_char() {
    if (!names_defined()) error_exit("Must name characters before renaming");
    gtch();
    int n = read_int_arg();
    if (n < 0) error_exit("Must give", "character", "number");
    if (n >= nc) error_exit("Character", "number", int_to_str(n), "?");
    std::string text = read_rename_text(MAX_RENAME_TEXT);
    rename_from_text(n, text, true);
}

void rename_from_input() {
    if (!names_defined()) error_exit("Must name characters before renaming");
    int n = read_int_arg();
    check_character_number(n);
    std::string text = read_rename_text(MAX_RENAME_INPUT);
    rename_from_text(n, text, false);
}

}  // namespace zem
