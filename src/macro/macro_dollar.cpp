// Dollar references: "$" and a variable (its stored string, with the quote and argument
// references inside it expanded) or a keyword naming one of the program's texts (taxa,
// characters, states, groups, blocks, the data file, the working directory, bit sets), with
// the cuts written after it. Texts that come from files or data are spliced literally.
#include "macro/macro_dollar.h"
#include "parallel/parallel.h"
#include "data/data.h"
#include "data/groups.h"
#include "data/matrix_writer.h"
#include "display/display.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "links/ambaln.h"
#include "landmarks/landmarks_state.h"
#include "links/links.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "taxonomy/taxonomy_tree_state.h"
#include "trees/tree_tags_state.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zem {

namespace {

// Turns a dollar reference in the command text into the characters that replace it.
// expand_dollar_reference drives the work: the reference reader yields either a cell or a keyword,
// stored_string_text or keyword_text supplies the text, apply_dollar_cut shortens or pads it, and
// splice_text puts it into the input. Keyword numbers and the cut are read from the same input, so
// they must be consumed in the order written. The flag ignore_dollars stays set from the start
// until just before the splice. DOLLAR_TEXT_MAX bounds what is handed to the splice buffer.
constexpr int DOLLAR_TEXT_MAX = STR_SPACE_SIZE - 1;

// What a keyword gives: its text, whether it came from outside (files, data) and is spliced
// literally, and whether an empty one is cut as one blank when padding is on.
struct dollar_text_rec {
    std::string text;
    // Defaults to true, so a keyword added without a thought for this field gets the literal
    // splice and the character check.
    bool outside = true;
    bool empty_pads = false;
};

int dollar_operand() { return read_macro_integer(); }

// The n-th set of ambiguous homology in use, links brought up to date first.
ambaln_set_rec& dollar_ambaln_set(int n) {
    links_rebuild();
    int i = 0;
    // n counts only rows whose state is set, from 0. With states 1, 0, 1, number 1 is row 2. A
    // negative or too large n falls through to the error.
    if (n >= 0)
        for (int r = 0; r < ambalnbassiz; ++r)
            if (ambalnbase[r].state && i++ == n) return ambalnbase[r];
    error_printf("No align set number %i", n);
}

const char* group_name_or_empty(char** names, bool defined, int n) {
    // The order of the tests matters: names[n] is looked at only once the group is known to be
    // defined. Callers have already dealt with a negative n and with one past the last group.
    if (!names || !defined || !names[n]) return "";
    return names[n];
}

// The name of state m of character n ("State %i" when it has none).
void state_text_of(int n, int m, std::string& out) {
    check_character_number(n);
    // The "states" of a landmark character are the points of its configuration.
    if (charcodes && charcodes[n].type == 16 && goestoland && goestoland[n] >= 0) {
        // For a landmark character the limit is the number of points in its own configuration, not
        // the general maxstate.
        if (m < 0 || m >= gnumrecs[goestoland[n]])
            error_printf("Character (landmark config.) %i doesn't have a landmark %i", n, m);
    } else if (m < 0 || m >= maxstate) {
        error_printf("Character %i doesn't have a state %i", n, m);
    }
    // The names are walked from state 0, and the first null ends the list: with names "absent",
    // null, "x", state 2 counts as unnamed because the walk stops at 1. Entries after a null are
    // never read. An empty name is treated like a missing one.
    bool named = statenames && statenames[n];
    for (int k = 0; named && k <= m; ++k)
        if (!statenames[n][k]) named = false;
    if (named && *statenames[n][m]) {
        out = statenames[n][m];
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, charcodes && charcodes[n].type == 16 ? "Land. %i" : "State %i",
                  m);
    out = buf;
}

void bitset_text(int n, std::string& out) {
    if (n == 0) {
        out = " ";
        return;
    }
    // Bits 0 to 9 print as digits and 10 to 31 as A to V, lowest first, so 1025 (bits 0 and 10)
    // gives "0A". The unsigned copy lets a negative number show its top bit, as V.
    uint32_t bits = static_cast<uint32_t>(n);
    for (int b = 0; b < 32; ++b)
        if (bits & (1u << b)) out += static_cast<char>(b < 10 ? '0' + b : 'A' + b - 10);
}

void dnabitset_text(int n, std::string& out) {
    if (n > 15) error_exit("A dna bit-set cannot exceed 15!");
    if (n <= 0) {
        out = " ";
        return;
    }
    // The symbol table is filled on first need; a set that still has no symbol afterwards prints
    // as "?".
    if (!antidnamask[n]) build_dna_symbol_table();
    out = std::string(1, antidnamask[n] ? antidnamask[n] : '?');
}

void protbitset_text(int n, std::string& out) {
    if (n > 2097152) error_printf("A protein bit-set cannot exceed %i!", 1048576);
    if (n <= 0) {
        out = " ";
        return;
    }
    static const char symbols[] = "ACDEFGHIKLMNPQRSTVWYU-";
    // Two sets of two amino acids have a letter of their own. By position in symbols, 0x804 is
    // bits 2 and 11, D and N, written B; 0x2008 is bits 3 and 13, E and Q, written Z.
    if (n == 0x804) {
        out = "B";
        return;
    }
    if (n == 0x2008) {
        out = "Z";
        return;
    }
    // n & (n - 1) clears the lowest bit, so anything left means two or more residues: 6 & 5 is 4
    // and stops here. The loop below then finds the one bit, for example 256 is bit 8, K; it ends
    // because n is above 0.
    if (n & (n - 1)) error_exit("Unknown protein polymorphism");
    int b = 0;
    while (!(n & (1 << b))) ++b;
    out = std::string(1, b < 22 ? symbols[b] : '?');
}

// The keyword after "$" and the text it names.
dollar_text_rec keyword_text(const char* word) {
    dollar_text_rec r;
    std::string& t = r.text;
    char buf[64];
    if (!std::strcmp(word, "taxon")) {
        int n = dollar_operand();
        check_taxon_number(n);
        t = taxname && taxname[n] ? taxname[n] : "";
    } else if (!std::strcmp(word, "character")) {
        int n = dollar_operand();
        check_character_number(n);
        if (charnames && charnames[n]) {
            t = charnames[n];
        } else {
            std::snprintf(buf, sizeof buf, "Char. %i", n);
            t = buf;
        }
    } else if (!std::strcmp(word, "state")) {
        // The two numbers are read in separate statements because the order in which C++ evaluates
        // function arguments is not fixed, and each read consumes input.
        int n = dollar_operand();
        int m = dollar_operand();
        state_text_of(n, m, t);
    } else if (!std::strcmp(word, "host")) {
        t = host_name_of(dollar_operand());
    } else if (!std::strcmp(word, "dataset")) {
        if (datatag == 0) error_exit("No data file has been read!");
        t = dataname;
    } else if (!std::strcmp(word, "ttag")) {
        int n = dollar_operand();
        r.empty_pads = true;
        // the tag texts come with the tag tree: none without one
        if (txtdatin && txtr) {
            // The entry of the tree at nt serves as the upper bound for node numbers. Without a
            // tag tree the number has still been consumed, and the text is empty.
            if (n < 0 || n >= txtr[nt]) error_printf("No node %i in tagged tree", n);
            t = txtrmsg[n];
        }
    } else if (!std::strcmp(word, "block")) {
        int n = dollar_operand();
        if (n > nblocks) error_printf("Only %i blocks of data have been defined", nblocks);
        if (n >= 0 && blockname && have_block_names && blockname[n]) {
            t = blockname[n];
        } else {
            std::snprintf(buf, sizeof buf, "Block %i", n);
            t = buf;
        }
    } else if (!std::strcmp(word, "hifstring")) {
        // Reading moves on in the input file, so the same reference written twice gives two
        // successive words.
        t = read_input_file_word();
        r.empty_pads = true;
    } else if (!std::strcmp(word, "agroup")) {
        int n = dollar_operand();
        // Group numbers are bit positions in a 32-bit mask, so more than 31 must be refused before
        // the shift. A negative number skips the shift and gives an empty text.
        if (n > 31) error_exit("Cannot have more than 32 groups of taxa");
        if (datatag == 0) error_exit("No data file has been read!");
        t = n < 0 ? "" : group_name_or_empty(taxgroupname, taxgroupdef & (1u << n), n);
    } else if (!std::strcmp(word, "tgroup")) {
        int n = dollar_operand();
        if (n >= num_treegroups)
            error_printf("Cannot have more than %i groups of taxa", num_treegroups);
        // The mask of tree groups spans several 32-bit words: group 37 is bit 5 of word 1.
        bool defined = n >= 0 && treegroupdef && (treegroupdef[n / 32] & (1u << (n % 32)));
        t = n < 0 ? "" : group_name_or_empty(treegroupname, defined, n);
    } else if (!std::strcmp(word, "xgroup")) {
        int n = dollar_operand();
        if (n > 31) error_exit("Cannot have more than 32 groups of characters");
        t = n < 0 ? "" : group_name_or_empty(chargroupname, chargroupdef & (1u << n), n);
    } else if (!std::strcmp(word, "hgroup")) {
        int n = dollar_operand();
        if (n > 31) error_exit("Cannot have more than 32 groups of hosts");
        t = n < 0 ? "" : group_name_or_empty(hostgroupname, hostgroupdef & (1u << n), n);
    } else if (!std::strcmp(word, "taxonomy")) {
        int n = dollar_operand();
        if (!allow_taxonomy) error_exit("Taxonomy is not enabled");
        if (!datatag) error_exit("Cannot refer to taxonomy before reading matrix");
        if (!taxonomy_tree || n < 0 || n >= taxonomy_tree[nt]) error_printf("No group %i in taxonomy", n);
        t = taxonomy_names && taxonomy_names[n] ? taxonomy_names[n] : "";
    } else if (!std::strcmp(word, "curfile")) {
        t = curfileis;  // the name of a "forfiles" pass
        r.empty_pads = true;
    } else if (!std::strcmp(word, "curwd")) {
        char wd[4096];
        if (!getcwd(wd, sizeof wd)) wd[0] = 0;
        // The path is cut to its first 160 characters, and blanks become "^" so that it stays a
        // single word in the command. When getcwd fails the text is empty.
        t.assign(wd, std::strlen(wd) < 160 ? std::strlen(wd) : 160);
        for (char& ch : t)
            if (ch == ' ') ch = '^';
        r.empty_pads = true;
    } else if (!std::strcmp(word, "bitset")) {
        bitset_text(dollar_operand(), t);
        // The text was composed here from digits, letters or a blank, so it is spliced as ordinary
        // command text.
        r.outside = false;
    } else if (!std::strcmp(word, "dnabitset")) {
        dnabitset_text(dollar_operand(), t);
        r.outside = false;
    } else if (!std::strcmp(word, "protbitset")) {
        protbitset_text(dollar_operand(), t);
        r.outside = false;
    } else if (!std::strcmp(word, "alnset")) {
        t = dollar_ambaln_set(dollar_operand()).name;
        r.empty_pads = true;
    } else if (!std::strcmp(word, "alngrp")) {
        int n = dollar_operand();
        int level = dollar_operand();
        int group = dollar_operand();
        ambaln_set_rec& set = dollar_ambaln_set(n);
        // The level is checked before it indexes set.groups, and the group only then against the
        // count of that level.
        if (level < 0 || level >= set.levels)
            error_printf("Align set %i does not have a level %i", n, level);
        if (group < 0 || group >= set.groups[level])
            error_printf("Level %i of Align set %i does not have a group %i", level, n, group);
        t = ambaln_group_name(set, level, group);
        r.empty_pads = true;
    } else {
        error_exit("No variable", "-1", "!");
    }
    return r;
}

// A cut written right after the reference.
struct dollar_cut_rec {
    int kind = 0;  // 0 none, '<', '>', ':' keep n, '-' right-align, '+' drop, 'l' line
    int ch = 0;
    int n = 0;
};

dollar_cut_rec read_dollar_cut() {
    dollar_cut_rec cut;
    // One character decides whether a cut follows; if it is not "<", ">" or ":", it is put back as
    // ordinary command text.
    int c = gtch();
    if (c == '<' || c == '>') {
        cut.kind = c;
        cut.ch = gtch();
        return cut;
    }
    if (c != ':') {
        ungtch();
        return cut;
    }
    int d = gtch();
    if (d == '-')
        cut.kind = '-';
    else if (d == '+')
        cut.kind = '+';
    else if (d == ':')
        cut.kind = 'l';
    else {
        // No sign followed the ":", so the character just read already belongs to the number and
        // goes back before read_macro_integer. In ":5" that is the "5".
        cut.kind = ':';
        ungtch();
    }
    cut.n = read_macro_integer();
    // The count also decides how many blanks the ":" and "-" cuts add, so it is limited here,
    // before any string is built. Small negative counts pass and are taken as 0 by
    // apply_dollar_cut.
    if (cut.n > DOLLAR_TEXT_MAX || cut.n < -DOLLAR_TEXT_MAX)
        error_exit("Cannot make string conversion so long ( max. 8500)");
    return cut;
}

std::string apply_dollar_cut(const std::string& s, const dollar_cut_rec& cut) {
    size_t n = cut.n < 0 ? 0 : static_cast<size_t>(cut.n);
    switch (cut.kind) {
    case '<': {
        // Both "<" and ">" work at the first occurrence: "a.b.c" gives "a" with "<." and "b.c"
        // with ">.". When the character is absent the text stays whole.
        size_t at = s.find(static_cast<char>(cut.ch));
        return at == std::string::npos ? s : s.substr(0, at);
    }
    case '>': {
        size_t at = s.find(static_cast<char>(cut.ch));
        return at == std::string::npos ? s : s.substr(at + 1);
    }
    case ':':
        // With "abc", ":2" gives "ab" and ":5" adds two blanks after it; ":-2" gives "bc" and
        // ":-5" puts the two blanks in front; ":+2" gives "c", and ":+3" leaves nothing.
        return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
    case '-':
        return s.size() >= n ? s.substr(s.size() - n) : std::string(n - s.size(), ' ') + s;
    case '+':
        return s.size() > n ? s.substr(n) : std::string();
    case 'l': {
        size_t from = 0;
        for (size_t k = 0; k < n; ++k) {
            size_t at = s.find('\\', from);
            if (at == std::string::npos) return std::string();
            from = at + 1;
        }
        size_t end = s.find('\\', from);
        return s.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    default:
        return s;
    }
}

// The value of variable v inside a stored string, as a quote reference prints it.
void append_value_text(int cell, std::string& out) {
    char text[400];
    // Clears the local format first, so that one left from another reference does not shape this
    // value.
    have_local_format = 0;
    format_cell_text(cell, text, sizeof text, false);
    out += text;
}

}  // namespace

int string_variable_ref(const char* text, int quote) {
    // text starts after the quote; the reference runs up to a blank or the closing quote
    size_t len = 0;
    while (text[len] && text[len] != quote && text[len] != ' ') ++len;
    std::string token(text, len);
    int v;
    if (std::isdigit(static_cast<unsigned char>(token[0]))) {
        long long k = std::strtoll(token.c_str(), nullptr, 10);  // saturates, as atoi does not
        // A number counts from addatvar, so 3 with addatvar at 100 means cell 103, whereas the
        // number found for a name is used as it is. Values of Maxvars or more are pinned to
        // Maxvars, which avoids overflow in the sum and still trips the limit test below.
        v = k >= Maxvars ? Maxvars : static_cast<int>(addatvar + k);
    } else {
        v = lookup_variable_name(token);
        if (v < 0) {
            const char* close = std::strchr(text, quote);
            error_exit("Unrecognized variable:", close ? close : text);
        }
    }
    if (v < 0 || v >= Maxvars) report_variable_limit();
    return v;
}

// The packed string from a cell on, with its references expanded.
static std::string stored_string_text(int cell) {
    const char* p = cell_bytes(cell);
    // The bytes left in the cells bound every read, so a string without a closing zero ends with
    // the array.
    size_t limit = cell_bytes_left(cell);
    std::string out;
    for (size_t i = 0; i < limit && p[i] && static_cast<int>(out.size()) < DOLLAR_TEXT_MAX; ++i) {
        char ch = p[i];
        if (ch == '\'' || ch == '"') {
            if (i + 1 >= limit || !std::isalnum(static_cast<unsigned char>(p[i + 1])))
                error_exit("Variables within strings can be expanded only with simple expressions");
            std::string rest(p + i + 1, strnlen(p + i + 1, limit - i - 1));
            size_t close = rest.find(ch);
            if (close == std::string::npos)
                error_exit("Each quote or single quote must be matched");
            int v = string_variable_ref(rest.c_str(), ch);
            // Single quotes print the variable itself, double quotes the variable whose number it
            // holds: if x holds 12, 'x' prints 12 and "x" prints the value of variable 12. The
            // range is tested on the double, before the cast, where NaN or a huge value would be
            // undefined.
            if (ch == '"') {
                double w = cell_value(v);
                if (w >= Maxvars) report_variable_limit();
                if (!(w >= 0)) error_exit("Variable does not exist");  // also not a number
                v = static_cast<int>(w);
            }
            append_value_text(v, out);
            // Leaves i on the closing quote, and the loop's own step passes it. For a'x'b, i is 1
            // and close is 1, so i becomes 3 and reading resumes at b.
            i += close + 1;
            continue;
        }
        if (ch == '%' && i + 1 < limit && std::isdigit(static_cast<unsigned char>(p[i + 1]))) {
            // Only one digit is taken, so %12 is argument 1 followed by the character 2. An
            // argument that was not given adds nothing.
            int d = p[i + 1] - '0';
            if (d <= input_arg_count() && input_arg(d)) out += input_arg(d);
            ++i;
            continue;
        }
        out += ch;
    }
    // The loop tests the length only between items, and one expanded value or argument can
    // overshoot the limit.
    if (static_cast<int>(out.size()) > DOLLAR_TEXT_MAX) out.resize(DOLLAR_TEXT_MAX);
    return out;
}

static bool splices_safely(const std::string& s) {
    // A ";" would end the command early. The unsigned type matters: as signed chars, bytes above
    // 127 would be negative and be refused as control characters.
    for (unsigned char ch : s)
        if (ch == ';' || ch < 32 || ch == 127) return false;
    return true;
}

void expand_dollar_reference() {
    is_for_dollars = 1;
    ignore_dollars = 1;
    // is_for_dollars covers this one read, while ignore_dollars stays set for the keyword's
    // numbers and the cut as well.
    int cell = read_expansion_reference('$');
    is_for_dollars = 0;
    // Kept here: a quote reference among the keyword's numbers reads a reference of its own.
    const bool keyword = makedollars != 0;
    dollar_text_rec text;
    std::string word;
    if (keyword) {
        // Copied at once, since reading the keyword's numbers may parse further references; the
        // error message at the end still needs this word.
        word = last_reference_word();
        text = keyword_text(word.c_str());
    } else {
        text.outside = false;
    }
    dollar_cut_rec cut = read_dollar_cut();
    std::string s = keyword ? text.text : stored_string_text(cell);
    s = apply_dollar_cut(s, cut);
    if (s.empty() && text.empty_pads && pad_string_conversions) s = " ";
    // The splice always gets at least one character. Padding then adds a blank to any text, so
    // "ab" becomes "ab ", and the length is trimmed last because that blank may exceed the limit.
    if (s.empty()) s = " ";
    if (pad_string_conversions) s += ' ';
    if (static_cast<int>(s.size()) > DOLLAR_TEXT_MAX) s.resize(DOLLAR_TEXT_MAX);
    // Checked after the cut, so a cut that removes the offending part makes the text usable: "a;b"
    // cut with "<;" leaves "a".
    if (text.outside && keyword && !splices_safely(s))
        error_printf("Sorry, the text of \"$%s\" holds \";\" or a control character and cannot "
                     "be used in commands",
                     word.c_str());
    ignore_dollars = 0;
    splice_text(s.data(), s.size(), keyword && text.outside);
}

}  // namespace zem
