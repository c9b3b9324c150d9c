// Conditions inside group definitions: the states of taxa in one character ("char"), and the
// values, types and links of characters ("len", "homo", "score", "max", "min", "type",
// "links", "complex", "alnset", "alngrp"). They only mark selection bytes.
#include "data/group_statement.h"
#include "data/data_upcalls_state.h"
#include "data/groups.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "interp/args.h"
#include "interp/settings_cmds.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "landmarks/landmarks_state.h"
#include "links/links_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

namespace {

bool same_nocase(const char* a, const char* b) {
    return equal_nocase(a, b) && std::strlen(a) == std::strlen(b);
}

// ---------------------------------------------------------------------------------------
// "char" J op S

int read_condition_character() {
    if (std::isdigit(peek_nonblank())) {
        int j = read_int_arg();
        check_character_number(j);
        return j;
    }
    if (!charnames || read_word() == 0) error_exit("Expected character number");
    std::string word = cmdname;
    for (int k = 0; k < nc; ++k)
        if (charnames[k] && nocase_prefix_mismatch(word.c_str(), charnames[k]) == 0) return k;
    if (admit_typos && input_is_terminal())
        for (int k = 0; k < nc; ++k)
            if (charnames[k] && typo_match(word.c_str(), charnames[k], "character")) return k;
    error_printf("No character named \"%s\"", word.c_str());
}

// The reading table of one character's alphabet in force while its states are read; the
// cell width and its constants are those of the matrix again afterwards, even after an
// error, while data_type keeps the alphabet's kind.
struct alphabet_switch {
    int celldim_was = celldim;
    uint32_t missing_was = MISSING, inappset_was = INAPPSET, query_was = tmpmask['?'];
    uint32_t missing_here = 0;
    explicit alphabet_switch(int type) {
        data_type = type;
        celldim = type == 2 ? 1 : 4;
        init_state_masks();
        missing_here = MISSING;
    }
    ~alphabet_switch() {
        celldim = celldim_was;
        MISSING = missing_was;
        INAPPSET = inappset_was;
        tmpmask['?'] = query_was;
    }
};

uint32_t symbol_states(int c) {
    uint32_t states = tmpmask[static_cast<unsigned char>(c)];
    if (!states) error_printf("Unrecognized symbol: %c\n", c);
    return states;
}

uint32_t read_condition_states(int type) {
    uint32_t set = 0;
    uint32_t missing_here;
    {
        alphabet_switch alphabet(type);
        missing_here = alphabet.missing_here;
        int c = read_nonblank();
        if (c == '[') {
            for (c = read_nonblank(); c != ']'; c = read_nonblank()) set |= symbol_states(c);
        } else {
            set = symbol_states(c);
        }
    }
    // "?" (all states of the alphabet) stands for the missing cell of the matrix.
    return set == missing_here ? MISSING : set;
}

}  // namespace

void state_condition(group_statement& s) {
    int j = read_condition_character();
    int op = read_nonblank();
    if (op != '=' && op != '<' && op != '>')
        error_exit("Expected symbols \"=\", \">\" or \"<\" after number of \"char\"");
    int type = charcodes[j].type;
    if (charcodes[j].continuous || (type != 1 && type != 2 && type != 4))
        error_printf("Character %i has no discrete states: \"char\" needs a discrete, nucleotide "
                     "or protein character",
                     j);
    uint32_t states = read_condition_states(type);
    for (int t = 0; t < nt && t < s.n; ++t) {
        uint32_t cell = cell_at(t, j);
        bool hit;
        if (cell == MISSING)
            hit = states == MISSING && op == '=';
        else
            hit = op == '=' ? cell == states : op == '<' ? cell < states : cell > states;
        if (hit) s.sel[t] = 1;
    }
}

// ---------------------------------------------------------------------------------------
// Conditions on characters

namespace {

enum class value_kind { len, homo, score, max, min };

// The operators of compare_by_operator: '=', '<', '>', '[' (at most), ']' (at least), '('
// (from x to y).
struct comparison {
    int op = '=';
    double x = 0, y = 0;
    bool match(double v) const { return compare_by_operator(op, x, y, v) != 0; }
};

comparison read_comparison(const char* keyword) {
    comparison k;
    int c = read_nonblank();
    if (c == '<' || c == '>') {
        int d = gtch();
        if (d == '=')
            k.op = c == '<' ? '[' : ']';
        else {
            ungtch();
            k.op = c;
        }
        k.x = read_float_arg();
        return k;
    }
    if (c == '=') {
        k.x = read_float_arg();
        return k;
    }
    if (c != '(') error_printf("String \"%s\" must be followed by =, <, >, or ( symbols", keyword);
    k.op = '(';
    // At the terminal a comma ends the command unless quoting is on: keep it on up to the
    // comma that separates the two values.
    int quoting = doing_quotes;
    doing_quotes = 1;
    k.x = read_float_arg();
    c = read_nonblank();
    doing_quotes = quoting;
    if (c != ',') error_exit("Ranges must be given as two values separated by comma");
    k.y = read_float_arg();
    if (read_nonblank() != ')') error_exit("Need closing parenthesis after second value of range");
    if (k.x > k.y) std::swap(k.x, k.y);
    return k;
}

// Scores tree t so that the records hold each character's steps, score and real steps; for
// lengths implied weighting is off while the tree is scored, and landmark points are scored
// without their weights and factors, as their minima are.
struct tree_scoring {
    unsigned char dovodu_was = dovodu;
    tree_scoring(group_statement& s, int tree, bool unweighted) {
        if (!s.optimization_prepared) {
            data_engine_calls.prepare_optimization();
            s.optimization_prepared = true;
        }
        if (unweighted) {
            dovodu = 0;
            avoid_all_wt_factors = 1;
        }
        data_engine_calls.full_tree_score_sharing_links(mem_tree[tree]);
        avoid_all_wt_factors = 0;
    }
    ~tree_scoring() {
        dovodu = dovodu_was;
        avoid_all_wt_factors = 0;
    }
};

// A landmark configuration keeps its length in the real steps, as a continuous character
// does, and the sum of its points' minima in the continuous minimum; its maximum is not kept.
double character_value(const char_code_rec& cc, value_kind v) {
    bool land = cc.type == 16;
    bool cont = cc.continuous != 0 || land;
    switch (v) {
    case value_kind::len:
        return cont ? cc.real_steps : cc.scored_steps;
    case value_kind::homo:
        if (land) return cc.real_steps > cc.cont_min ? cc.real_steps - cc.cont_min : 0;
        return cont ? cc.real_steps - cc.cont_min
                    : static_cast<double>(cc.scored_steps) - static_cast<double>(cc.min_steps);
    case value_kind::score:
        if (dovodu) return cc.score;
        return cont ? cc.real_steps : cc.scored_steps;
    case value_kind::max:
        return cc.continuous ? cc.cont_max : cc.max_steps;
    default:
        return cont ? cc.cont_min : cc.min_steps;
    }
}

void value_condition(group_statement& s, const char* keyword, value_kind v) {
    if (v == value_kind::len || v == value_kind::homo || v == value_kind::score) {
        int tree = read_int_arg();
        check_tree_number(tree);
        tree_scoring scoring(s, tree, v != value_kind::score);
    }
    comparison k = read_comparison(keyword);
    if (v != value_kind::len && v != value_kind::score) calc_minmax_steps();
    // The minima of landmark points are found when the optimization is prepared.
    if (v == value_kind::min && landnc && !s.optimization_prepared) {
        data_engine_calls.prepare_optimization();
        s.optimization_prepared = true;
    }
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && k.match(character_value(charcodes[c], v))) s.sel[c] = 1;
}

void require_equals(const char* keyword) {
    if (read_nonblank() != '=') error_printf("String \"%s\" must be followed by = symbol", keyword);
}

// ORDER type_words
constexpr const char* type_words[] = {"1d",   "2d",   "3d",  "land", "add", "nonadd",
                                      "sank", "cont", "dna", "prot", "num", "disc"};
constexpr int NUM_TYPE_WORDS = sizeof type_words / sizeof type_words[0];
static_assert(NUM_TYPE_WORDS == 12);

bool has_type(const char_code_rec& cc, int c, int type) {
    bool land = cc.type == 16;
    switch (type) {
    case 0:
        return !land;
    case 1:
        return land && data_landmark_calls.char_dims(c) == 2;
    case 2:
        return land && data_landmark_calls.char_dims(c) == 3;
    case 3:
        return land;
    case 4:
        return cc.additive && !cc.sankoff;
    case 5:
        return !cc.additive && !cc.sankoff;
    case 6:
        return cc.sankoff != 0;
    case 7:
        return cc.continuous != 0;
    case 8:
        return cc.type == 2;
    case 9:
        return cc.type == 4;
    case 10:
        return cc.type == 1 && !cc.continuous;
    default:
        return !land && !cc.continuous;
    }
}

void type_condition(group_statement& s) {
    require_equals("type");
    std::string word;
    int c = peek_nonblank();
    while (word.size() < 20 && c > 32 && !std::strchr("|!&()*+-/@;<=>[]{}.", c)) {
        word += static_cast<char>(gtch());
        c = gtch();
        ungtch();
    }
    int type = -1;
    for (int i = 0; i < NUM_TYPE_WORDS && type < 0; ++i)
        if (same_nocase(word.c_str(), type_words[i])) type = i;
    // A word outside the table repeats the statement's last type.
    if (type < 0) type = s.last_type;
    if (type < 0)
        error_printf("Unknown character type \"%s\" (use 1d, 2d, 3d, land, add, nonadd, sank, "
                     "cont, dna, prot, num or disc)",
                     word.c_str());
    s.last_type = type;
    for (int k = 0; k < nc; ++k)
        if (has_type(charcodes[k], k, type)) s.sel[k] = 1;
}

void links_condition(group_statement& s) {
    require_equals("links");
    int j = read_int_arg();
    check_character_number(j);
    links_hooks.links_rebuild();
    if (!isinnuc || isinnuc[j] < 0) return;
    for (int c = 0; c < nc; ++c)
        if (isinnuc[c] == isinnuc[j]) s.sel[c] = 1;
}

void complex_condition(group_statement& s) {
    require_equals("complex");
    int x = read_int_arg();
    check_given_number(x, "complex");
    links_hooks.links_rebuild();
    if (x >= inappnucs) error_printf("No complex %i", x);
    for (int c = 0; c < nc; ++c)
        if (isinnuc && isinnuc[c] == x) s.sel[c] = 1;
}

// "alnset=S": every character of set S; "alngrp=S L G": the characters of group G of level L.
void ambaln_condition(group_statement& s, bool one_group) {
    require_equals(one_group ? "alngrp" : "alnset");
    links_hooks.links_rebuild();
    data_links_calls.select_ambaln_chars(s.sel, one_group);
}

}  // namespace

int character_condition(group_statement& s, const char* word) {
    static const struct {
        const char* word;
        value_kind kind;
    } values[] = {{"len", value_kind::len},
                  {"homo", value_kind::homo},
                  {"score", value_kind::score},
                  {"max", value_kind::max},
                  {"min", value_kind::min}};
    for (const auto& v : values)
        if (std::strcmp(word, v.word) == 0) {
            value_condition(s, word, v.kind);
            return 1;
        }
    if (std::strcmp(word, "type") == 0)
        type_condition(s);
    else if (std::strcmp(word, "links") == 0)
        links_condition(s);
    else if (std::strcmp(word, "complex") == 0)
        complex_condition(s);
    else if (std::strcmp(word, "alnset") == 0 || std::strcmp(word, "alngrp") == 0)
        ambaln_condition(s, word[3] == 'g');
    else
        return 0;
    return 1;
}

}  // namespace zem
