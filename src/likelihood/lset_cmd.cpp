// The command "lset": the settings of the likelihood models, of branch-length optimisation and
// of linked characters, and the user-defined state priors, stored in row 0 of the saved cost
// matrices. Nothing here computes a likelihood.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "likelihood/likelihood.h"
#include "links/links.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// Reads option words one after another up to the semicolon, looks each up in lset_options and
// switches on its position there. The larger options have their own helpers, which return 1 when
// the command is to end and 0 when more options may follow. Settings live in globals; those that
// bear on the packed data also release opttag, so that the next prepare_lik_packing packs anew.
// User priors borrow row 0 of the saved cost matrices, which therefore must go back to unit costs
// when another kind of prior is chosen.
int lset_warned_priors_costs = 0;
int lset_warned_priors_sum = 0;

// Nothing is repacked here. Without the lock, prepare_lik_packing fails its test of opttag and
// makes a new packing when a likelihood is next wanted.
void lset_release_packing() { ram_unlock(&opttag); }

// The table of one value per character that the per-character forms show.
void lset_char_table(const char* title, std::vector<int32_t>& values) {
    std::snprintf(tabletitle, sizeof tabletitle, "%s", title);
    ischartable = 1;
    printable(0, nc, values.data());
}

// The per-character forms change the dependence bytes, which exist only with linked data.
void lset_require_char_bytes() {
    if (!char_dep_model || !datatag) error_exit("Per-character dependences need linked data");
}

// Bits 2 to 6 of every listed (or every) character's byte take max_covariation.
void lset_set_char_covariation(const uint8_t* marks) {
    // Bits 0 and 1 are kept, since bit 1 holds the kind of dependence. With max_covariation at 3,
    // a byte of 2 becomes 2 + 12 = 14. Null marks stand for every character, and without the bytes
    // the call does nothing, so the forms for all characters work on unlinked data too.
    if (!char_dep_model) return;
    for (int c = 0; c < nc; ++c)
        if (!marks || marks[c] == SCOPE_LISTED)
            char_dep_model[c] = static_cast<uint8_t>((char_dep_model[c] & 3) |
                                                     ((max_covariation & 31) << 2));
}

// Bit 1 set means directional, clear means mutual; the covariation count in the higher bits is
// left as it was. Null marks stand for every character.
void lset_set_char_dependence(const uint8_t* marks, int directional) {
    if (!char_dep_model) return;
    for (int c = 0; c < nc; ++c)
        if (!marks || marks[c] == SCOPE_LISTED) {
            if (directional)
                char_dep_model[c] |= 2;
            else
                char_dep_model[c] &= static_cast<uint8_t>(~2);
        }
}

// Reads the list of characters after "=" into marks (nc bytes).
std::vector<uint8_t> lset_read_char_list() {
    // The extra byte keeps the buffer from being empty when nc is 0.
    std::vector<uint8_t> marks(static_cast<size_t>(nc) + 1, SCOPE_UNLISTED);
    parse_scope_list(marks.data(), 0, nc, "character", charnames);
    return marks;
}

void lset_covary_number(int n) {
    if (n > 32) error_exit("Cannot have more than 32 co-varying characters");
    if (n == 0)
        max_covariation = 0;
    else {
        // The count is stored as the number of further characters, so 4 is kept as 3 and the limit
        // of 32 as 31, the largest value that fits the five bits of a character's byte.
        max_covariation = n - 1;
        allow_covariation = 1;
    }
}

void lset_print_covary_state() {
    print_strings("In Mk-type models, characters with dependences\n");
    if (allow_covariation == 2)
        print_strings("can covary or not (depending on the complex)");
    else
        print_strings(allow_covariation ? "can covary " : "cannot covary ");
    if (allow_covariation != 2) print_strings("(for all characters)");
    print_strings("\n");
}

// covary [N | yes | no | WORD N] [= [list]] ;   nocovary [N] [= [list]] ;
// Returns 1 when the command ends here.
int lset_covary(bool negative) {
    // First settles the number, from a digit, a word or, when "=" comes at once, the value already
    // in force. Then "=" gives that number to listed characters, while its absence gives it to all
    // of them.
    int c = peek_nonblank();
    if (std::isdigit(c))
        lset_covary_number(read_int_arg());
    else if (c != '=') {
        if (negative) {
            max_covariation = 0;
            allow_covariation = 0;
        } else if (!read_name()) {
            lset_release_packing();
            lset_print_covary_state();
            return 0;
        } else if (!match_option(cmdname, "yes")) {
            // match_option gives 0 on a match, hence the negations. A plain "yes" stores 1, which
            // lets two characters covary.
            max_covariation = 1;
            allow_covariation = 1;
        } else if (!match_option(cmdname, "no")) {
            max_covariation = 0;
            allow_covariation = 0;
        } else {
            // Another word is accepted only if a number follows it, and the word itself is not
            // looked at further.
            if (!std::isdigit(peek_nonblank()))
                error_printf("Options for \"covary\" are \"yes\" or \"no\" --%s?\n", cmdname);
            lset_covary_number(read_int_arg());
        }
    }
    if (peek_nonblank() == '=') {
        read_nonblank();
        if (peek_nonblank() == ';') {
            lset_require_char_bytes();
            std::vector<int32_t> values(static_cast<size_t>(nc));
            for (int i = 0; i < nc; ++i) {
                // Undoes the packing of the byte: a stored 3 shows as 4 characters, and 0 shows as
                // a dash.
                int further = (char_dep_model[i] >> 2) & 31;
                values[i] = further ? further + 1 : TABLE_DASH;
            }
            lset_char_table("Number of covarying characters", values);
            return 1;
        }
        lset_require_char_bytes();
        std::vector<uint8_t> marks = lset_read_char_list();
        lset_release_packing();
        lset_set_char_covariation(marks.data());
        // From here the bytes decide for each character; characters off the list keep the count
        // they had.
        allow_covariation = 2;
        return 1;
    }
    // The form without a list writes every byte, so counts given earlier to single characters are
    // lost.
    lset_set_char_covariation(nullptr);
    lset_release_packing();
    lset_print_covary_state();
    return 0;
}

// dependence [directional | mutual] [= [list]] ;   Returns 1 when the command ends here.
int lset_dependence() {
    int was = dependence_model;
    if (read_name()) {
        int directional;
        if (!match_option(cmdname, "directional"))
            directional = 1;
        else if (!match_option(cmdname, "mutual"))
            directional = 0;
        else
            error_printf("Dependence models are \"directional\" or \"mutual\" --%s?\n", cmdname);
        // 0 is directional and 1 mutual for all characters; 2, set below once a list is read,
        // leaves the choice to each character's byte.
        dependence_model = directional ? 0 : 1;
        if (peek_nonblank() == '=') {
            read_nonblank();
            lset_require_char_bytes();
            if (peek_nonblank() == ';') {
                std::vector<int32_t> values(static_cast<size_t>(nc));
                // The two sides are compared as truth values, so "directional" marks the
                // characters with bit 1 set and "mutual" those with it clear.
                for (int i = 0; i < nc; ++i)
                    values[i] = ((char_dep_model[i] & 2) != 0) == (directional != 0)
                                    ? TABLE_X
                                    : TABLE_EMPTY;
                lset_char_table(directional ? "Characters with Directional Dependences"
                                            : "Characters with Mutual Dependences",
                                values);
                return 1;
            }
            std::vector<uint8_t> marks = lset_read_char_list();
            lset_release_packing();
            lset_set_char_dependence(marks.data(), directional);
            dependence_model = 2;
            return 1;
        }
        lset_set_char_dependence(nullptr, directional);
    }
    // Without a word nothing has changed, so the packing is kept and only the state is printed.
    if (dependence_model != was) lset_release_packing();
    print_strings("In Mk-type models, dependences treated as ");
    if (dependence_model == 2)
        print_strings("\ndirectional or mutual (depending on the complex)");
    else
        print_strings(dependence_model ? "mutual" : "directional");
    if (dependence_model != 2) print_strings(" (for all chars.)");
    print_strings("\n");
    return 0;
}

// Every saved cost matrix back to 0 on the diagonal and 1 elsewhere.
void lset_restore_unit_costs() {
    if (!oldccodes || !datatag) return;
    for (int c = 0; c < nc; ++c) {
        int32_t* costs = oldccodes[c].costs;
        if (!costs) continue;
        int k = static_cast<int>(charcodes[c].num_states);
        // Rows are maxstate apart whatever the character's own number of states, so k may not pass
        // it. With maxstate 4 and k 3, row 1 starts at element 4. The 0 written to element 0 also
        // takes away the sign that the character has priors.
        if (k > maxstate) k = maxstate;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) costs[i * maxstate + j] = i != j;
    }
}

// sprior [equal | empirical | individual | user ...] ;   Returns 1 when the command ends.
int lset_sprior() {
    int mode = use_empifreq;
    if (read_name()) {
        if (!match_option(cmdname, "equal"))
            mode = 0;
        else if (!match_option(cmdname, "empirical"))
            mode = 1;
        else if (!match_option(cmdname, "individual"))
            mode = 2;
        else if (!match_option(cmdname, "user")) {
            // A listing ends the command, values read select mode 3, and reading none leaves the
            // mode as it was.
            int r = lset_sprior_user();
            if (r < 0) return 1;
            if (r == 1) mode = 3;
        } else
            error_printf("Wrong option for \"sprior\": %s\n", cmdname);
    }
    // New user values read while mode 3 is already on do not come through here. They are still
    // taken up, because prepare_lik_packing drops the lock whenever use_empifreq is not 0.
    if (mode != use_empifreq) {
        lset_release_packing();
        int old = use_empifreq;
        use_empifreq = mode;
        // Row 0 still holds priors such as 2500 in place of costs, and would be read as costs if
        // left so.
        if (old == 3) lset_restore_unit_costs();
    }
    print_strings("In Mk-type models, using ", use_empifreq ? "empirical " : "equal ",
                  "prior state prob. ");
    if (use_empifreq == 1) print_strings("(same for all chars.!)");
    if (use_empifreq == 2) print_strings("(individual for each char.)");
    if (use_empifreq == 3) print_strings("(user-defined, individual otherwise)");
    print_strings("\n");
    return 0;
}

// xbuffer [N [L]] ;   noxbuffer ;
void lset_xbuffer(bool negative) {
    if (negative) {
        if (buffer_probmat) lset_release_packing();
        buffer_probmat = 0;
    } else {
        int n = read_int_arg();
        // A result below 0 changes nothing and only shows the state. An N of 0 turns the buffers
        // off, as "noxbuffer" does, and a positive N goes with a maximum length that must be above
        // 0.
        if (n >= 0) {
            lset_release_packing();
            buffer_probmat = n;
            if (n > 0) {
                double len = read_float_arg();
                if (len <= 0)
                    error_exit("Expected maximum branch length to buffer matrices of transition "
                               "probability");
                buffer_probmat_max = len;
            }
        }
    }
    print_strings(buffer_probmat ? "U" : "Not u",
                  "sing extra buffers for matrices of transition probability");
    if (buffer_probmat) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "\n(buffering %i branch lengths, 0-%.3f)",
                      buffer_probmat, buffer_probmat_max);
        print_strings(aprinbuf);
    }
    print_strings("\n");
}

// The refusal comes before the value is returned, so the caller's setting keeps its old value. For
// lik_chg_stren this also matters because a value not above 0 there means unset.
double lset_positive_float(const char* refusal) {
    double v = read_float_arg();
    if (v <= 0) error_exit(refusal);
    return v;
}

// The options in the order that decides what an abbreviation selects.
const char* const lset_options[] = {
    "gstatespace", "nogstatespace", "passes",    "mkv",          "nomkv",    "perturb",
    "xprecision",  "noxprecision",  "xbuffer",   "noxbuffer",    "poorman",  "nopoorman",
    "pade",        "eigen",         "xlimits",   "noxlimits",    "xcovary",  "noxcovary",
    "covary",      "nocovary",      "dependence", "sprior",      "display",  "speed",
    "ldelta",      "bdelta",        "bshift",    "nobshift",
};
// A word's position in the table is its case number in cmd_lset, so inserting or moving a word
// means renumbering the cases after it.
constexpr int lset_option_count = static_cast<int>(sizeof lset_options / sizeof *lset_options);

}  // namespace

// Priors are kept as whole ten-thousandths in the first num_states elements of a character's cost
// matrix. A semicolon at once lists them in the form of the command itself, so the output can be
// read back in; otherwise pairs of a character number and its comma-separated priors are read.
int lset_sprior_user() {
    if (peek_nonblank() == ';') {
        if (use_empifreq < 3) {
            print_strings("No user state priors in effect\n");
            return -1;
        }
        print_strings("lset sprior user\n");
        for (int c = 0; oldccodes && c < nc; ++c) {
            const int32_t* costs = oldccodes[c].costs;
            // A first element of 0 is the diagonal of an ordinary cost matrix and shows that the
            // character has no priors.
            if (!costs || !costs[0]) continue;
            std::snprintf(aprinbuf, sizeof aprinbuf, " %i ", c);
            print_strings(aprinbuf);
            int k = static_cast<int>(charcodes[c].num_states);
            for (int s = 0; s < k; ++s) {
                std::snprintf(aprinbuf, sizeof aprinbuf, "%s %.4f", s ? " ," : "",
                              costs[s] / 10000.0);
                print_strings(aprinbuf);
            }
            print_strings("\n");
        }
        print_strings("\n;\n");
        return -1;
    }
    // The values have nowhere to go unless the saved cost matrices exist.
    if (!allow_sankoff || !oldccodes)
        error_exit("To enable user state priors, you must read the data again\nwithout "
                   "disabling step-matrix characters (e.g. \"cost>;\")");
    if (!lset_warned_priors_costs) {
        lset_warned_priors_costs = 1;
        warn_user("Enabling user state priors invalidates previously stored costs\n(e.g. with "
                  "\"ckeep;\"). If you will need to retrieve step-matrix\ncosts, you may want "
                  "to store them in a file (e.g. with \"log\"\nand \"cost*;\")");
    }
    int result = 0;
    // Each round takes one character, and the first thing that is not a digit, such as the
    // semicolon or the next option, ends the list.
    while (std::isdigit(peek_nonblank())) {
        int n = read_int_arg();
        check_character_number(n);
        int c = gtch();
        // A dot right after the number would open a range, which is refused because each character
        // needs its own values; other input is put back.
        if (c == '.') error_exit("Must specify characters for priors, one at a time...");
        ungtch();
        int32_t* costs = oldccodes[n].costs;
        int k = static_cast<int>(charcodes[n].num_states);
        if (!costs) k = 0;
        long sum = 0;
        for (int s = 0; s < k; ++s) {
            if (s && read_nonblank() != ',')
                error_printf("For defining user state priors, you must list the prior \nfor "
                             "each of the %i states, separated by commas",
                             k);
            double p = read_float_arg();
            if (p <= 0 || p >= 1) error_exit("Priors for each state must be 0 < P < 1");
            // a prior below 0.0001 would be stored as 0, which on state 0 means "no priors"
            int32_t v = static_cast<int32_t>(p * 10000);
            if (v < 1) v = 1;
            costs[s] = v;
            sum += v;
        }
        result = 1;
        // The sum is compared in whole ten-thousandths, so truncation alone can bring a character
        // here: three priors of 0.33333 are stored as 3333 and add up to 9999. Priors of 0.2 and
        // 0.2 add up to 4000 and are scaled to 5000 each.
        if (k && sum != 10000) {
            if (!lset_warned_priors_sum) {
                lset_warned_priors_sum = 1;
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Priors for characters not summing up to 1 (e.g. char. "
                              "%i)\nwill be normalized to do so...",
                              n);
                warn_user(aprinbuf);
            }
            // The largest value takes the rounding remainder, where it alters the proportions
            // least; on a tie the first state is chosen.
            int largest = 0;
            for (int s = 1; s < k; ++s)
                if (costs[s] > costs[largest]) largest = s;
            long now = 0;
            for (int s = 0; s < k; ++s) {
                costs[s] = static_cast<int32_t>(static_cast<double>(costs[s]) / sum * 10000);
                now += costs[s];
            }
            // Scaling truncates as well, so the total can fall short. Three values of 3333 stay at
            // 3333, and the missing 1 makes the first 3334. The test keeps that element below
            // 10000, as a single prior must be less than 1.
            if (now != 10000 && costs[largest] + (10000 - now) < 10000)
                costs[largest] += static_cast<int32_t>(10000 - now);
        }
    }
    return result;
}

// One command may carry several options. The semicolon is only peeked at here, so it is still in
// the input on return.
void cmd_lset() {
    for (;;) {
        if (peek_nonblank() == ';') return;
        if (!read_name()) {
            // no option word: the rest of the command is passed over
            skip_to_char(';');
            return;
        }
        int which = find_option_in_table(cmdname, lset_options, lset_option_count);
        if (which < 0) error_exit("Unrecognized option for \"lset\":", cmdname);
        // A word and its "no" form share a branch below, and the first letter tells them apart
        // even when abbreviated. It is taken now because helpers that call read_name overwrite
        // cmdname.
        bool first_x = cmdname[0] == 'x', first_n = cmdname[0] == 'n';
        switch (which) {
        case 0: {
            lset_release_packing();
            int n = read_int_arg();
            if (n >= 0) {
                // 0 and 1 are modes of global_morphospace and not sizes, so a user's size starts
                // at 2. A result below 0 from read_int_arg selects mode 1, the largest of the
                // matrix.
                if (n < 2) error_exit("Global morphospace must be 2 or more\n");
                if (n > 64) error_exit("Global morphospace must be 64 or less\n");
                global_morphospace = n;
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Setting state space to global (=%i states)\n", n);
                print_strings(aprinbuf);
            } else {
                global_morphospace = 1;
                print_strings("Setting state space to global (maximum in matrix)\n");
            }
            break;
        }
        case 1:
            lset_release_packing();
            global_morphospace = 0;
            print_strings("Using state space for each character\n");
            break;
        case 2: {
            int i = read_int_arg();
            // Values not above 0 leave the setting alone, so either number can be kept while the
            // other changes.
            if (i > 0) inpasses = i;
            int e = read_int_arg();
            if (e > 0) outpasses = e;
            print_message("In-Out passes = ", int_to_str(inpasses), "/", int_to_str(outpasses));
            break;
        }
        case 3:
            use_mkv = 1;
            print_strings("If dataset has no invariants, calculating ascertainment bias "
                          "(=Mkv model)\n");
            break;
        case 4:
            use_mkv = 0;
            print_strings("Never calculating ascertainment bias (i.e. Mk model)\n");
            break;
        case 5: {
            int n = read_int_arg();
            if (n > 0) likperturb = n;
            // Read only if a digit follows, so that the next option word is not taken for the
            // number of rounds.
            if (std::isdigit(peek_nonblank())) nperturb_blen_opts = read_int_arg();
            std::snprintf(aprinbuf, sizeof aprinbuf, "Perturbating initial branch lengths in %i "
                          "percent with %i rounds\n", likperturb, nperturb_blen_opts);
            print_strings(aprinbuf);
            break;
        }
        case 6:
        case 7:
            xprecision = first_x;
            break;
        case 8:
        case 9:
            lset_xbuffer(first_n);
            break;
        case 10:
        case 11:
            // The sense is turned round: "nopoorman" sets 1 and "poorman" sets 0.
            better_rate_tables = first_n;
            print_strings("Drawing tables for rate calculation ",
                          better_rate_tables ? "more nicely" : "as poor-man", "\n");
            break;
        case 12:
        case 13:
            lset_release_packing();
            always_use_Pade = which == 12;
            break;
        case 14:
        case 15: {
            int v = first_x;
            // Repeating the value in force keeps the packing, which spares a needless repacking.
            if (v != xlimits) lset_release_packing();
            xlimits = v;
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "In dependent characters, under covariation, %srestricting\nchanges "
                          "within rules to those allowable states (this amounts\nto ignoring "
                          "state changes that could drag parents/sons)\n",
                          v ? "" : "not ");
            print_strings(aprinbuf);
            break;
        }
        case 16:
        case 17: {
            int v = first_x;
            if (v != exact_cond_probs) lset_release_packing();
            exact_cond_probs = v;
            print_strings("Using ", v ? "exact " : "approximate ",
                          "probabilities of conditions becoming true/false\n");
            break;
        }
        case 18:
        case 19:
            // A return of 1 follows a list or table after "=", which ends the command; after the
            // other forms the loop goes on to the next option.
            if (lset_covary(which == 19)) return;
            break;
        case 20:
            if (lset_dependence()) return;
            break;
        case 21:
            if (lset_sprior()) return;
            break;
        case 22:
            if (read_name()) {
                if (!match_option(cmdname, "liks"))
                    L_display_brlen = 0;
                else if (!match_option(cmdname, "brlen"))
                    L_display_brlen = 1;
                else
                    error_exit("Valid options are \"liks\" or \"brlen\"");
            } else
                L_display_brlen = 0;
            break;
        case 23:
            lik_chg_stren = lset_positive_float("Speed for changing branch lengths must be > 0 ");
            break;
        case 24:
            ldelta = lset_positive_float("Lik Delta must be > 0 ");
            break;
        case 25:
            delta = lset_positive_float("Branch Delta must be > 0 ");
            break;
        case 26:
        case 27:
            // Turned round as well: "nobshift" sets 1 and keeps the lengths, "bshift" sets 0.
            keep_MP_lens = first_n;
            print_strings(keep_MP_lens ? "Not r" : "R",
                          "andomly shifting MP branch lengths for initial estimation\n");
            break;
        }
    }
}

}  // namespace zem
