// "smatrix &" and "smatrix |": the characters classified by their names, the order in which
// complexes are converted (nested ones first), the conversion of each complex (its cells and
// costs are recoded in complex_recode.cpp), the restoring of converted characters, and the
// links form. Work storage that must outlive a renaming is never taken from the arena's low
// end: each renaming rebuilds the name store there.
#include "data/complexes.h"
#include "data/cnames.h"
#include "data/complex_work.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "links/links_state.h"
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

namespace zem {

// Folds characters that describe a structure into the absent/present character for that structure,
// and undoes this later. Conversion first classifies the characters and checks names, state names,
// costs and cells, noting the dependences in work arrays laid over the reference-tree memory. It
// then converts a complex once no nested one waits below it: new state names, a decoding table,
// recoding, an updated record, and subordinates switched off. Restoring finds the same complexes
// again by name, which conversion leaves unchanged, and unpacks the old costs, weight and Sankoff
// flag from the character's record. Both directions end by recomputing minimum and maximum steps
// and then the state counts.
int addasbin = 1;
int32_t* is_primary = nullptr;
int32_t* inapplist = nullptr;
int32_t* depends_on = nullptr;
int32_t* leads_to_primaries = nullptr;
std::vector<int> linkpt;
std::vector<int> chostatp;
int combined_nstates = 0;

namespace {

// The renaming text of a complex is built in a buffer of this size.
constexpr size_t RENAMING_BUFFER = 10000;

bool starts_nocase(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// The typed name is a prefix of the word (case ignored).
bool name_prefix_of(const char* name, const char* word) {
    // Abbreviations pass: "abs" is accepted for "absent", but "absents" is not, being longer than
    // the word. An empty name is refused, since a comparison over zero characters would match
    // everything.
    size_t n = std::strlen(name);
    return n > 0 && n <= std::strlen(word) && strncasecmp(name, word, n) == 0;
}

// Characters whose names take part: not continuous, not landmarks, named with more than four
// characters.
bool name_counts(int i) {
    // A character already converted is not continuous and keeps its name, so it still counts here;
    // restore_complexes relies on that to find it. More than four characters means that something
    // follows "sup_" or "sub_", so the text compared as a base is never empty.
    const char_code_rec& cc = charcodes[i];
    if (cc.continuous || cc.type == LANDMARK_KIND) return false;
    return charnames && charnames[i] && std::strlen(charnames[i]) > 4;
}

// The first inner marker from the underscore of the four-character prefix on; it counts only
// with at least two characters after it. -1 when none counts.
int inner_marker(const char* name, const char* marker) {
    size_t len = std::strlen(name);
    // The scan starts at 3, the underscore of the prefix itself, so "sub_sup_BC" is recognised
    // too. In "sub_A_sup_BC" (12 characters) the marker is at 5 and 12 - 5 = 7 characters are
    // left, so 5 is returned. The first match decides: if it is too short, no later marker is
    // tried.
    for (size_t p = 3; p + 5 <= len; ++p)
        if (strncasecmp(name + p, marker, 5) == 0) return len - p >= 7 ? static_cast<int>(p) : -1;
    return -1;
}

// Puts the caller's silence back whatever way the command ends.
class silent_keeper {
public:
    silent_keeper() : was_(silent) {}
    ~silent_keeper() { silent = was_; }
    unsigned char value() const { return was_; }

private:
    unsigned char was_;
};

[[noreturn]] void invalid_complex_name(int i, unsigned char restore) {
    // The explanation must be seen even when the command runs silenced, so silence is lifted for
    // it and set again before the error ends the command.
    silent = 0;
    print_strings("Only valid types of character names are:\n\n       sup_primary, "
                  "sub_secondary\n\n      or\n\n       sub_primary, sub_main_sup_secondary, "
                  "sub_tertiary\n\n    ");
    silent = restore;
    error_printf("Character %i is named %s\n", i, charnames[i]);
}

const char* state_name_or_null(int c, int s) {
    // An empty name counts as no name, and a state at or beyond maxstate is never looked up;
    // callers may therefore pass any non-negative state number, such as a bit position of a cell.
    if (!statenames || !statenames[c] || s >= maxstate) return nullptr;
    const char* n = statenames[c][s];
    return n && *n ? n : nullptr;
}

// The silence in force when the command started, for the messages that must be seen.
unsigned char command_silent = 0;

// A renaming text run as the input of rename_from_input: the character keeps its name and
// takes the state names of the text.
void rename_through_input(const std::string& text) {
    // The name store is rebuilt during this call, so pointers into names taken before it must not
    // be used afterwards, and the caller must hold no block at the arena's low end.
    unsigned char was = silent;
    silent = 7;
    run_task_commands(text.c_str());
    rename_from_input();
    close_input_source();
    silent = was;
}

// ---------------------------------------------------------------------------------------------
// Classification

struct conversion_counts {
    int already = 0;  // skipped as converted before
    int converted = 0;
    int listed = 0;  // entries of inapplist
};

// The subordinates of superordinate i (whose base starts after offset), in character order:
// every other character named "sub_..." that sub_name_matches_sup takes.
template <class Found> void for_each_named_subordinate(int i, int offset, Found&& found) {
    // Nesting arises here: "sub_body_sup_tail" starts with "sub_", so it is found as a subordinate
    // of "sup_body" while being a superordinate itself.
    for (int j = 0; j < nc; ++j) {
        if (j == i || !name_counts(j) || !starts_nocase(charnames[j], "sub_")) continue;
        if (sub_name_matches_sup(i, j, offset)) found(j);
    }
}

int product_of_state_counts(const std::vector<int>& subs) {
    // One combined state per combination of subordinate states, plus one for the absent structure:
    // subordinates with 3 and 2 states give 3 * 2 + 1 = 7. The cap inside the loop keeps the
    // product from overflowing and the result within an int, while leaving it large enough to be
    // refused by the callers' limit.
    long long n = 1;
    for (int s : subs) {
        n *= static_cast<long long>(charcodes[s].num_states);
        if (n > 1000000) n = 1000000;
    }
    return static_cast<int>(n + 1);
}

[[noreturn]] void too_many_combined_states(int x, int n) {
    error_printf("Combining characters subordinate to %i (%s)\nresults in too many states (%i, "
                 "current max. is %i).\nCannot convert. Sorry.\n",
                 x, charnames[x], n, 8 * celldim);
}

// Step of the classification for character i: a superordinate with subordinates goes into
// inapplist.
void classify_character(int i, conversion_counts& counts) {
    const char_code_rec& cc = charcodes[i];
    // Outside continuous and landmark characters, a positive continuous minimum marks a finished
    // conversion. Recoding such a character again would treat its combined states as plain absent
    // and present.
    if (!cc.continuous && cc.type != LANDMARK_KIND && cc.cont_min > 0) {
        warn_printf("Character %i is already converted to Sankoff; it will be skipped", i);
        ++counts.already;
        return;
    }
    complex_name cn = complex_name_of(i);
    if (cn.role != complex_role::sup && cn.role != complex_role::sub_sup) return;
    if (!check_superordinate(i)) return;
    std::vector<int> subs;
    for_each_named_subordinate(i, cn.offset, [&](int j) {
        // A subordinate can be folded into one superordinate only. Because bases match as
        // prefixes, "sub_beak_shape" belongs to both "sup_be" and "sup_beak" and is refused when
        // the second of them is classified.
        if (depends_on[j] >= 0) {
            int k = depends_on[j];
            error_printf("\nCharacter %i (%s) can depend at most on a character; it cannot\ndepend "
                         "on both %i (%s) and %i (%s)\nPlease fix character names... ",
                         j, charnames[j], k, charnames[k], i, charnames[i]);
        }
        if (static_cast<int>(subs.size()) == MAX_SUBORDINATES)
            error_printf("Maximum is %i subordinations (chars. %s with %s)", MAX_SUBORDINATES,
                         charnames[i], charnames[j]);
        subs.push_back(j);
    });
    // A superordinate without subordinates keeps is_primary 0, so if it is itself named as a
    // subordinate it is later merged like a plain one.
    if (subs.empty()) return;
    for (int s : subs) {
        check_concordance(i, s);
        depends_on[s] = i;
    }
    // An early test on the present state counts, before any data change. A nested subordinate
    // still counts with its two states here and may have many more once converted, so
    // convert_one_complex tests again.
    int n = product_of_state_counts(subs);
    if (n > 8 * celldim) too_many_combined_states(i, n);
    inapplist[counts.listed++] = i;
    is_primary[i] = 1;
}

// Complexes that name each other in a circle would wait for each other for ever: they are
// refused before any character changes.
void refuse_circles(int listed) {
    // Each walk climbs from one listed superordinate through depends_on and stamps what it meets
    // with its own number k. Meeting its own stamp means a circle; meeting a lower one means that
    // the rest of the way was already walked to its end. With A under B and B under A, walk 0
    // stamps both and finds its stamp again at A.
    std::vector<int> seen(static_cast<size_t>(nc), -1);
    for (int k = 0; k < listed; ++k) {
        int x = inapplist[k];
        for (int y = x; y >= 0; y = depends_on[y]) {
            if (seen[static_cast<size_t>(y)] == k)
                error_printf("\nCharacter %i (%s) is subordinate to itself through a circle of "
                             "complexes\nPlease fix character names... ",
                             y, charnames[y]);
            if (seen[static_cast<size_t>(y)] >= 0) break;  // walked from an earlier entry
            seen[static_cast<size_t>(y)] = k;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion of one complex

void rebuild_subordinate_list(int x) {
    // Plain subordinates come first and converted complexes after them. The position in this list
    // is the digit position in the decoding table, so converted complexes vary fastest. No
    // subordinate still has is_primary 1 here, because the caller waits until leads_to_primaries
    // is 0.
    linkpt.clear();
    for (int j = 0; j < nc; ++j)
        if (depends_on[j] == x && is_primary[j] == 0) linkpt.push_back(j);
    for (int j = 0; j < nc; ++j)
        if (depends_on[j] == x && is_primary[j] < 0) linkpt.push_back(j);
}

// The renaming text: the character's number and name, the name of the absent state, then the
// combined states' names; refused when it would not fit its buffer.
std::string renaming_text(int x) {
    std::string text = std::to_string(x) + " " + charnames[x] + " ";
    // A nested complex puts its base before the absent state: character 4 named
    // "sub_body_sup_tail" gives "4 sub_body_sup_tail tail_absent ...", while a top-level complex
    // has plain "absent".
    if (depends_on[x] >= 0) text += std::string(complex_base(x)) + "_";
    text += "absent ";
    list_combined_state_names(x, 0, text);
    text += ";;";
    if (text.size() >= RENAMING_BUFFER) error_exit("New name(s) too long");
    return text;
}

void convert_one_complex(int x, bool by_search, conversion_counts& counts) {
    // Precondition: x is listed, not yet converted, and has no unconverted superordinate among its
    // subordinates. Lowering the count of the complex above is what finally lets that one be
    // converted.
    if (depends_on[x] >= 0) --leads_to_primaries[depends_on[x]];
    is_primary[x] = -1;
    rebuild_subordinate_list(x);
    // With the search option, 1 only holds the place; the search that convert_complexes starts
    // after all conversions deals with the minima, and min_steps is left alone here.
    int minimum = by_search ? 1 : complex_minimum(x);
    int n = linkpt.empty() ? 2 : product_of_state_counts(linkpt);
    if (n > 8 * celldim) too_many_combined_states(x, n);
    combined_nstates = n;
    if (report_status && depends_on[x] < 0) print_combining_report(x, 0);
    rename_through_input(renaming_text(x));
    ++counts.converted;

    // The decoding table: entry k of row c is digit k of c - 1 in the mixed radix of the
    // subordinates' state counts, the last digit fastest.
    const int k = static_cast<int>(linkpt.size());
    // Taken after the renaming, which rebuilds the name store at this end of the arena. The
    // release at the end of the function frees the table, so nothing may keep a pointer to its
    // rows.
    char* mark = ram_low_mark();
    int32_t** rows = reinterpret_cast<int32_t**>(ram_alloc_rows(n, k > 0 ? k : 1, 4));
    // With subordinates of 3 and 2 states, row 5 starts from 4: the last digit is 4 % 2 = 0,
    // leaving 2, and the first is 2 % 3 = 2, so state 5 stands for states 2 and 0. Row 0 is the
    // absent state and stays unfilled.
    for (int c = 1; c < n; ++c) {
        int rest = c - 1;
        for (int p = k - 1; p >= 0; --p) {
            int m = static_cast<int>(charcodes[linkpt[p]].num_states);
            rows[c][p] = rest % m;
            rest /= m;
        }
    }
    // Goes from -1 to -(1 + k), for example -3 with two subordinates. It stays negative, so the
    // complex above still lists x among its converted subordinates.
    if (depends_on[x] >= 0) is_primary[x] -= k;
    // Runs while the record of x still has its old state count and flags; the fields below are set
    // to the combined character only afterwards.
    recode_complex(x, n, rows);

    char_code_rec& cc = charcodes[x];
    cc.sankoff = 1;
    cc.stale = 1;
    cc.num_states = static_cast<uint32_t>(n);
    cc.cont_max = n;
    cc.user_min = static_cast<uint32_t>(minimum);
    if (!by_search) cc.min_steps = minimum;
    cc.asymmetric = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (cost_of(x, i, j) != cost_of(x, j, i)) cc.asymmetric = 1;
    user_maxstate = 1;
    // The subordinates' information now lives in x, so they are switched off to keep it from
    // counting twice. A nested complex also gets back the Sankoff flag and weight it had before
    // its own conversion; a stored weight of 0 leaves the present one.
    for (int s : linkpt) {
        char_code_rec& sc = charcodes[s];
        if (converted_complex(s)) {
            sc.sankoff = static_cast<uint8_t>(former_sankoff(s));
            if (int w = former_weight(s)) sc.weight = static_cast<uint32_t>(w);
        }
        sc.active = 0;
    }
    ram_release_low(mark);
}

void place_work_arrays() {
    // The arrays overwrite the stored reference steps and fits, so the reference is declared
    // undefined first. Each of the two buffers is split into halves of nc ints.
    defined_ref = 0;
    is_primary = reinterpret_cast<int32_t*>(ref_steps);
    inapplist = is_primary + nc;
    depends_on = reinterpret_cast<int32_t*>(ref_fit);
    leads_to_primaries = depends_on + nc;
    for (int i = 0; i < nc; ++i) {
        is_primary[i] = leads_to_primaries[i] = 0;
        // Character 0 can be a superordinate, so "none" has to be -1 and not 0.
        depends_on[i] = -1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

complex_name complex_name_of(int i) {
    // May end the command, as a "sup_" name may hold no further marker and a "sub_" name no second
    // "_sub_". For "sub_A_sup_BC" the marker is at 5 and the offset is 6, the "s" of "sup_BC";
    // four characters on, the base is "BC".
    if (!name_counts(i)) return {complex_role::none, 0};
    const char* name = charnames[i];
    if (starts_nocase(name, "sup_")) {
        if (inner_marker(name, "_sup_") >= 0 || inner_marker(name, "_sub_") >= 0)
            invalid_complex_name(i, command_silent);
        return {complex_role::sup, 0};
    }
    if (!starts_nocase(name, "sub_")) return {complex_role::none, 0};
    if (inner_marker(name, "_sub_") >= 0) invalid_complex_name(i, command_silent);
    int p = inner_marker(name, "_sup_");
    if (p < 0) return {complex_role::sub, 0};
    return {complex_role::sub_sup, p + 1};
}

// Meant for superordinates: for other names the offset is 0 and the result is just the text after
// the prefix. The pointer leads into the name store and does not survive a renaming.
const char* complex_base(int x) {
    complex_name cn = complex_name_of(x);
    return charnames[x] + cn.offset + 4;
}

bool converted_complex(int c) {
    const char_code_rec& cc = charcodes[c];
    return !cc.continuous && cc.type != LANDMARK_KIND && cc.cont_min > 0;
}

// The cost code is gain + 1024 * loss: gain 3 and loss 2 give 2051, and 2051 % 1024 is 3 again.
// The real steps hold the Sankoff flag in bit 0 and the weight in the 15 bits above it: 21 means
// weight 10 with the flag set.
int former_gain(int c) { return static_cast<int>(charcodes[c].cont_min) % 1024; }
int former_weight(int c) { return (static_cast<int>(charcodes[c].real_steps) >> 1) & 0x7FFF; }
int former_sankoff(int c) { return static_cast<int>(charcodes[c].real_steps) & 1; }

int check_superordinate(int x) {
    // Other state names do not end the command: the character is simply not a superordinate,
    // whatever its own name says. The errors further down concern characters that do have the
    // absent and present names.
    const char* absent = state_name_or_null(x, 0);
    const char* present = state_name_or_null(x, 1);
    if (!absent || !present) return 0;
    if (!name_prefix_of(absent, "absent") || !name_prefix_of(present, "present")) return 0;
    const char_code_rec& cc = charcodes[x];
    if (cc.sankoff && cc.costs) {
        int gain = cost_of(x, 0, 1), loss = cost_of(x, 1, 0);
        // The gain is later packed below 1024 in the cost code, so a larger one would spill into
        // the loss. The loss needs no limit of its own, since it may not exceed the gain.
        if (gain > 1000)
            error_printf("Cannot convert transformation costs over 1000 (char. %i)", x);
        if (cc.num_states < 3) {
            if (loss > gain)
                error_printf("Conversion requires that gaining structure costs more than losing "
                             "it!\nCharacter %s (%i) has gain/loss %i/%i",
                             charnames[x], x, gain, loss);
            return 1;
        }
    } else if (cc.num_states < 3) {
        return 1;
    }
    error_printf("Character %i (%s) has too many states (must be \nonly \"absent\"/\"present\"). "
                 "Cannot convert.",
                 x, charnames[x]);
}

int sub_name_matches_sup(int x, int s, int offset) {
    int states = static_cast<int>(charcodes[s].num_states);
    // Comes before the names are compared, so an unnamed state in a "sub_" character ends the
    // command even if that character belongs to another complex.
    for (int k = 0; k < states; ++k)
        if (!state_name_or_null(s, k))
            error_printf("Character %i (%s) has some unnamed states\n(all states must be named to "
                         "convert). Cannot convert.",
                         s, charnames[s]);
    if (s == x) return 0;
    const char* base = charnames[x] + offset + 4;
    // The base only has to be a prefix of what follows "sub_": base "tail" takes "sub_tail_color"
    // and also "sub_tailed". The caller must pass an s whose name has at least four characters.
    return strncasecmp(charnames[s] + 4, base, std::strlen(base)) == 0;
}

void check_concordance(int x, int s) {
    int states = static_cast<int>(charcodes[s].num_states);
    bool slash = std::strchr(charnames[s], '/') != nullptr;
    for (int k = 0; k < states && !slash; ++k) {
        const char* n = state_name_or_null(s, k);
        slash = n && std::strchr(n, '/');
    }
    if (slash)
        error_printf("To merge inapplicables, character and state names \ncan't contain slahes "
                     "(\"/\") --slashes are used todelimit components in compound state names. "
                     "Pleasechange names for char. %s (%i)",
                     charnames[s], s);
    for (int t = 0; t < nt; ++t) {
        uint32_t xc = cell_at(t, x), sc = cell_at(t, s);
        // A taxon passes when x includes present, even together with absent (cell 3), or when s is
        // missing. If x is missing but s is scored, the command is refused, hence the separate
        // test for MISSING.
        if ((xc != MISSING && (xc & 2)) || sc == MISSING) continue;
        silent = 0;
        print_formatted("Taxon %i (%s):\n", t, taxname[t]);
        print_formatted("  Character %i (%s) is scored as ", s, charnames[s]);
        int listed = 0, total = bit_count(sc);
        for (int b = 0; b < 32; ++b) {
            if (!((sc >> b) & 1u)) continue;
            ++listed;
            if (listed > 1) print_strings(", ");
            if (listed > 1 && listed == total) print_strings("or ");
            const char* n = state_name_or_null(s, b);
            print_formatted("\"%s\"", n ? n : int_to_str(b));
        }
        print_strings("\n  ...but\n");
        silent = command_silent;
        error_printf("  character %i (%s) is not scored as \"present\"\nCan't convert.", x,
                     charnames[x]);
    }
}

void refresh_state_counts(int inactive_only) {
    if (!statenames) return;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (cc.continuous || cc.type == LANDMARK_KIND || !statenames[c]) continue;
        if (inactive_only && cc.active) continue;
        // With states 0 and 2 present (binary 101) the highest is 2, so the count becomes 3 and
        // the name of state 3 is dropped. Both callers recompute the steps first.
        int n = highest_bit(cc.states_present) + 1;
        cc.num_states = static_cast<uint32_t>(n);
        if (n < maxstate) statenames[c][n] = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// The command forms

// smatrix & [+ | - | <] ;
void convert_complexes() {
    // Set again on every call, so a "<" given to an earlier command does not carry over.
    addasbin = 1;
    silent_keeper keeper;
    command_silent = keeper.value();
    if (!cnamestag) error_exit("Must name characters before combining inapplicables");
    // With links allowed, the matrix is not recoded and the options are not read.
    if (xlinks_allowed > 1) {
        ram_unlock(&schtag);
        ram_unlock(&opttag);
        complexes_to_links();
        print_formatted("Converted character names into %i composite characters (=complexes)\nYou "
                        "can save these links in the standard format with \"vlinks*\"\n",
                        inappnucs);
        return;
    }
    if (!allow_sankoff) error_exit("Sankoff characters have not been allowed");
    bool by_search = false;
    // Options may come in any order and number; of "+" and "-", the last one counts.
    for (;;) {
        int c = peek_nonblank();
        if (c == '+')
            by_search = true;
        else if (c == '-')
            by_search = false;
        else if (c == '<')
            addasbin = 0;
        else
            break;
        gtch();
    }
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    if (!ccodetag) calc_minmax_steps();
    place_work_arrays();

    conversion_counts counts;
    // Every character is classified before the first one is converted, so the name, cost and score
    // checks made here end the command with the matrix still untouched.
    for (int i = 0; i < nc; ++i) classify_character(i, counts);
    const int listed = counts.listed;
    // Needs a pass of its own: a subordinate may come later in the matrix than its superordinate,
    // and whether it is a superordinate too is known only after all are classified.
    for (int i = 0; i < nc; ++i)
        if (is_primary[i] == 1 && depends_on[i] >= 0) ++leads_to_primaries[depends_on[i]];
    refuse_circles(listed);

    // Repeated passes, inner complexes first. If A is listed before its nested B, the first pass
    // skips A and converts B, and the second converts A. As circles were refused, each pass
    // converts at least one complex and the loop ends.
    for (bool deferred = true; deferred;) {
        deferred = false;
        for (int k = 0; k < listed; ++k) {
            int x = inapplist[k];
            if (is_primary[x] != 1) continue;
            if (leads_to_primaries[x]) {
                deferred = true;
                continue;
            }
            convert_one_complex(x, by_search, counts);
        }
    }

    if (!counts.converted) {
        print_strings("No conversions done");
        if (counts.already) print_strings(" (some characters were already converted)");
        print_newline();
        return;
    }
    ccodetag = 0;
    calc_minmax_steps();
    // Only inactive characters are refreshed, so an active combined character keeps its full count
    // of states even when the highest ones occur in no taxon.
    refresh_state_counts(1);
    silent = 7;
    if (by_search) data_search_calls.sankoff_minima_by_search();
    silent = keeper.value();
    print_formatted("Converted %i character complexes (set to Sankoff, with\nproper costs; also "
                    "changed matrix and character names).\n",
                    counts.converted);
}

// smatrix | ;
void restore_complexes(int) {
    if (!cnamestag || !allow_sankoff) return;
    silent_keeper keeper;
    command_silent = keeper.value();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    int restored = 0;
    for (int x = 0; x < nc; ++x) {
        complex_name cn = complex_name_of(x);
        if (cn.role != complex_role::sup && cn.role != complex_role::sub_sup) continue;
        std::vector<int> subs;
        // Collected before the test for a conversion, so the name and limit checks also apply to
        // complexes that were never converted.
        for_each_named_subordinate(x, cn.offset, [&](int j) {
            if (static_cast<int>(subs.size()) == MAX_SUBORDINATES)
                error_printf("Maximum is %i subordinations (chars. %s with %s)", MAX_SUBORDINATES,
                             charnames[x], charnames[j]);
            subs.push_back(j);
        });
        char_code_rec& cc = charcodes[x];
        if (!(cc.cont_min >= 1)) continue;
        // The reverse of the packing: 2051 gives gain 3 and loss 2. It must be read before the
        // minimum is set to -1, which removes the mark of a converted character. A stored loss of
        // 0 comes back as 1.
        int code = static_cast<int>(cc.cont_min);
        int gain = code % 1024, loss = code / 1024;
        cost_of(x, 0, 1) = gain;
        cost_of(x, 1, 0) = loss ? loss : 1;
        cc.cont_min = -1.0;
        cc.sankoff = static_cast<uint8_t>(former_sankoff(x));
        if (int w = former_weight(x)) cc.weight = static_cast<uint32_t>(w);
        cc.num_states = cc.state_span = 2;
        cc.user_min = 0;
        cc.stale = 1;
        cc.cont_max = 0;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = cell_at(t, x);
            // State 0 is absent and the higher states are all forms of present. Binary 1100
            // becomes 2 (present) and 1001 becomes 3 (both); pure absent and missing cells stay as
            // they are.
            if (cell == 1 || cell == MISSING) continue;
            set_cell_at(t, x, (cell & 1) ? 3 : 2);
        }
        rename_through_input(std::to_string(x) + " " + charnames[x] + " absent present ;; ");
        cc.asymmetric = cost_of(x, 0, 1) != cost_of(x, 1, 0);
        // A nested complex is switched on here by the one above it and gets its own costs and
        // cells back on its own turn, so the character order does not matter.
        for (int s : subs) charcodes[s].active = 1;
        ++restored;
    }
    if (restored) {
        ccodetag = 0;
        calc_minmax_steps();
        refresh_state_counts(0);
    }
    print_formatted("%i character complexes set back to original form\n", restored);
}

// The name-based dependences as links: every subordinate made to depend on its superordinate.
void complexes_to_links() {
    links_hooks.links_unlink(0);
    // The reference fits serve as a table of superordinates, so the reference becomes undefined.
    // The list of subordinates may lie at the arena's low end because no renaming happens in this
    // form.
    defined_ref = 0;
    int32_t* superordinate = reinterpret_cast<int32_t*>(ref_fit);
    for (int i = 0; i < nc; ++i) superordinate[i] = -1;
    int32_t* subs = ram_low_array<int32_t>(static_cast<uint64_t>(nc) + 1);
    for (int x = 0; x < nc; ++x) {
        complex_name cn = complex_name_of(x);
        if (cn.role != complex_role::sup && cn.role != complex_role::sub_sup) continue;
        if (!check_superordinate(x)) continue;
        int listed = 0;
        for_each_named_subordinate(x, cn.offset, [&](int j) {
            if (superordinate[j] >= 0) {
                int k = superordinate[j];
                error_printf("\nWith name-based dependences, a character (e.g. %i %s) can depend "
                             "at most \non a character; it cannot depend on both %i (%s) and %i "
                             "(%s)\nPlease fix character names... ",
                             j, charnames[j], k, charnames[k], x, charnames[x]);
            }
            superordinate[j] = x;
            subs[listed++] = j;
        });
        for (int k = 0; k < listed; ++k) {
            // Each pair is checked just before it is linked, and the links are scanned and rebuilt
            // once, after the last pair.
            check_concordance(x, subs[k]);
            links_hooks.reset_link_condition(x, subs[k]);
        }
    }
    links_hooks.scan_link_types();
    links_hooks.links_rebuild();
}

}  // namespace zem
