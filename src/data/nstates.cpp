// "nstates": the data type and cell width of the next matrix, the reading table of state
// statements, the conversions of loaded data (discrete, nucleotides, shared states) and the
// transformations of continuous characters with the record that maps them back.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/nstates.h"
#include "data/symbols.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

// Each character's entry holds four doubles: factor, shift, log step and log of the least value. A
// log step above 0 selects the log formula, otherwise factor and shift are undone. With factor 2
// and shift 0.5, a stored 3000 gives 3000 / 2000 + 0.5 = 2. Characters without an entry are plain
// thousandths.
double cont_scale_back_value(int c, double v) {
    if (!cont_scale_back || c >= cont_scale_back_chars) return v / 1000;
    const double* e = cont_scale_back + 4 * c;
    if (e[2] > 0) return std::exp(v * e[2] + e[3]);
    return v / (1000 * e[0]) + e[1];
}

// --- Data type of the next matrix -----------------------------------------------------------

struct type_setting {
    // A 0 here means the word named no type; read_setting then returns without touching type or
    // width.
    int type;   // 1 discrete, 2 nucleotide, 4 protein, 8 continuous
    int width;  // cell width; 0 keeps the current one
};

// Bytes needed for one bit per state: 8 states fit in 1 byte, 9 take 2 and 17 take 4. A count
// outside 1-32 ends in an error, so callers must turn a negative "no number" into width 0
// themselves.
static int width_for_states(int n) {
    if (n < 1 || n > 32) error_exit("Number of states must be 1-32");
    return n <= 8 ? 1 : n <= 16 ? 2 : 4;
}

static const char* type_word(int type) {
    switch (type) {
    case 2:
        return "DNA";
    case 4:
        return "amino-acid";
    case 8:
        return "continuous";
    default:
        return "alpha-numeric";
    }
}

// The stored width, not the requested count, decides the limit: "nstates 10" picks 2-byte cells,
// so maxstate becomes 16.
static void set_data_type(type_setting s) {
    if (datatag) {
        warn_user("Re-setting data type will cause\ncurrent data to be lost");
        if (datonlytag) wipe_data();
    }
    data_type = s.type;
    if (s.width) celldim = s.width;
    maxstate = 8 * celldim;
    // Needs data_type, celldim and maxstate in their new values, so it comes after those
    // assignments.
    init_state_masks();
    print_message("Matrices will be read as", type_word(s.type), "data");
    print_message("Matrix space: allocate for up to", int_to_str(maxstate), "states");
}

// Only the reading table changes: the data keep their type and width.
static void set_reading_table(type_setting s) {
    // init_state_masks works on globals that also describe the loaded matrix. They are saved here,
    // replaced while the table is built, and put back, so that just the symbol table keeps the new
    // reading.
    int width = celldim, type = data_type, states = maxstate;
    uint32_t missing = MISSING, inappset = INAPPSET;
    data_type = s.type;
    if (s.width) celldim = s.width;
    init_state_masks();
    celldim = width;
    data_type = type;
    maxstate = states;
    MISSING = missing;
    INAPPSET = inappset;
    // The table was built under the temporary type and width, so the unknown symbols are pointed
    // back at the MISSING value of the loaded cells. For DNA the gap keeps the entry that the new
    // table gave it.
    tmpmask['?'] = MISSING;
    if (s.type != 2) tmpmask['-'] = MISSING;
    print_strings("Reading states as ",
                  s.type == 2   ? "DNA"
                  : s.type == 4 ? "amino-acid"
                                : "alpha-numeric",
                  " \n");
}

// --- Conversions of loaded data ------------------------------------------------------------

static bool continuous_or_landmark(int c) {
    // Type 16 marks landmarks; neither kind holds one bit per state, which the conversions and the
    // compression below rely on.
    return charcodes[c].continuous || charcodes[c].type == 16;
}

// The stored cells stay as they are; what changes is the type codes, masks and symbols through
// which they are read. The whole matrix is checked before the first code changes, so a refusal
// leaves the types as they were.
static void convert_to_discrete() {
    if (!datatag) return;
    for (int c = 0; c < nc; ++c)
        if (continuous_or_landmark(c))
            error_exit("Cannot convert continuous/landmark characters into discrete");
    data_type = 1;
    for (int c = 0; c < nc; ++c) charcodes[c].type = 1;
    init_state_masks();
    types_read |= 1;
    init_state_symbols();
}

static void convert_to_nucleotides() {
    if (!datatag) return;
    // Brings num_states up to date before the limit of five states is tested below.
    calc_minmax_steps();
    for (int c = 0; c < nc; ++c) {
        if (continuous_or_landmark(c))
            error_exit("Cannot convert continuous/landmark characters into \"DNA\"");
        if (charcodes[c].num_states > 5)
            error_printf("Cannot convert data with %i states (e.g. char. %i) into \"DNA\"",
                         static_cast<int>(charcodes[c].num_states), c);
    }
    // Reached after every character has passed the checks, so types are switched for the whole
    // matrix or not at all. The masks are rebuilt after data_type, on which they depend.
    data_type = 2;
    for (int c = 0; c < nc; ++c) charcodes[c].type = 2;
    init_state_masks();
    types_read |= 2;
    init_state_symbols();
}

// A cell that contains all the INAPPSET bits counts as unknown; one that has just some of them is
// an ordinary polymorphism.
static bool known_cell(uint32_t cell) { return (cell & INAPPSET) != INAPPSET; }

// Renumbers character c to the states shared by two or more taxa; returns the highest new
// state, or -1 when the character keeps its numbering.
static int compress_character(int c) {
    char_code_rec& cc = charcodes[c];
    cc.stale = 1;
    // Number of taxa showing each state. A polymorphic cell adds one to each of its states, so a
    // state seen once alone and once within a polymorphism counts as shared.
    int count[32] = {};
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c);
        if (!known_cell(cell)) continue;
        for (int s = 0; s < maxstate; ++s)
            if (cell & (1u << s)) ++count[s];
    }
    // Maps old state to new, with -1 for states dropped. If states 0, 2 and 5 occur in 3, 1 and 2
    // taxa, then 0 stays 0, 2 is dropped, 5 becomes 1, and the function returns 1.
    int renumber[32];
    int next = 0;
    bool changed = false;
    for (int s = 0; s < maxstate; ++s) {
        renumber[s] = -1;
        if (!(cc.states_present & (1u << s))) continue;
        if (count[s] < 2) {
            changed = true;
            continue;
        }
        renumber[s] = next;
        // Closing a gap in the numbering counts as a change too, even when no state is dropped.
        changed |= next != s;
        ++next;
    }
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c);
        if (!known_cell(cell)) continue;
        // The new cell is built apart from the old one, so a bit already moved cannot be taken for
        // an old state. In the example above, a cell with states 2 and 5 becomes state 1 alone.
        uint32_t recoded = 0;
        for (int s = 0; s < maxstate; ++s)
            if ((cell & (1u << s)) && renumber[s] >= 0) recoded |= 1u << renumber[s];
        // A cell left with no state becomes missing, since an empty set would stand for no state
        // at all.
        set_cell_at(t, c, recoded ? recoded : MISSING);
    }
    // New numbers never exceed old ones, so moving names in ascending order never overwrites a
    // name still to be moved. The null after the last kept name ends the shortened list.
    if (charnames && statenames && statenames[c]) {
        for (int s = 0; s < maxstate; ++s)
            if (renumber[s] >= 0) statenames[c][renumber[s]] = statenames[c][s];
        if (next < maxstate) statenames[c][next] = nullptr;
    }
    return changed ? next - 1 : -1;
}

static void compress_states() {
    require_data("compressing states");
    // Search data built from the old cells must be released, as the state numbers in them are
    // about to change.
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    consttag = 0;
    ccodetag = 0;
    // compress_character relies on states_present, so the figures are refreshed before the loop.
    calc_minmax_steps();
    bool any = false;
    for (int c = nc - 1; c >= 0; --c) {
        const char_code_rec& cc = charcodes[c];
        // In additive and step-matrix characters the cost of a change depends on the state
        // numbers, so renumbering them would alter tree lengths.
        if (cc.additive || cc.sankoff || continuous_or_landmark(c)) continue;
        if (compress_character(c) >= 0) any = true;
    }
    // The cells have changed since the first calculation, so the step figures are marked out of
    // date and worked out again.
    ccodetag = 0;
    calc_minmax_steps();
    // the figure is the largest state any discrete character holds now, compressed or not
    int top = 0;
    for (int c = 0; c < nc; ++c) {
        if (continuous_or_landmark(c)) continue;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = cell_at(t, c);
            if (!known_cell(cell)) continue;
            int h = highest_bit(cell);
            if (h > top) top = h;
        }
    }
    if (any)
        print_message("Compressed data - max. state is", int_to_str(top));
    else
        print_message("Data cannot be compressed anymore");
}

// --- Continuous transformations ------------------------------------------------------------

static int leading_continuous() {
    // Counts the unbroken run of continuous characters at the start of the matrix, cut to the
    // number that have a scale entry. Callers can therefore index cont_scale_back + 4 * c for
    // every c below the result; without a record the result is 0 and their loops do nothing.
    int n = 0;
    while (n < nc && charcodes[n].continuous) ++n;
    if (n > cont_scale_back_chars) n = cont_scale_back_chars;
    return cont_scale_back ? n : 0;
}

static void mark_leading_stale() {
    for (int c = 0; c < nc && charcodes[c].continuous; ++c) charcodes[c].stale = 1;
}

// After a transformation: the searches' data are stale and the steps recomputed.
static void recompute_continuous() {
    // Callers must have finished rewriting cells: the release and the stale marks come first, so
    // that calc_minmax_steps works from the new values.
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    ccodetag = 0;
    mark_leading_stale();
    calc_minmax_steps();
}

// The character list after the options: marks per character, all when none is listed.
static uint8_t* read_char_list() {
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    if (!parse_scope_list(marks, 0, nc, "character", charnames))
        std::memset(marks, 1, static_cast<size_t>(nc));
    return marks;
}

// A continuous cell packs its lower bound in the low 16 bits and its upper bound in the high 16.
// Upper bounds of 65534 and 65535 mark cells without a value, which the transformations must leave
// untouched.
static bool known_value(uint32_t cell) { return (cell >> 16) <= 65533; }

[[noreturn]] static void too_large(int c, double m) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Cannot standardize character %i so that minimum is %.3f\nStates would become "
                  "too large!",
                  c, m);
    error_exit(text);
}

// The factor of "stand" and "lstand": none is 1, 0 and above 65 are refused.
static double read_standard_minimum() {
    double m = read_float_arg();
    if (m == 0) error_exit("Factor to standardize must be > 0");
    // A negative result stands for no number given. The zero test above has to stay separate,
    // because an explicit 0 is an error and not the default.
    if (m < 0) m = 1.0;
    // Values are stored in thousandths and rescaled ones may not pass 65000, so a minimum above 65
    // units could not be represented.
    if (m > 65) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Cannot standardize characters so that minimum is %.3f\nStates would "
                      "become too large!",
                      m);
        error_exit(text);
    }
    return m;
}

static void print_with_ignored(const char* text, int ignored) {
    print_strings(text);
    if (ignored) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "\n   N.B.: ignored %i non-informative continuous characters", ignored);
        print_strings(aprinbuf);
    }
    print_strings(" \n");
}

// Equal minimum and maximum steps mean that no tree can fit the character better than another, so
// rescaling it serves no purpose.
static bool uninformative(int c) { return charcodes[c].cont_min == charcodes[c].cont_max; }

// Rescales each listed character so that its minimum steps equal m, and moves its least value to
// 0. With m 1, cont_min 4 and values 2000 to 6000, the factor is 0.25 and the cells run 0 to 1000.
// The entry becomes factor 0.25 and shift 2, so 1000 maps back to 1000 / 250 + 2 = 6.
static void standardize() {
    require_data("standardizing characters");
    next_is_char('*');
    double m = read_standard_minimum();
    uint8_t* list = read_char_list();
    ccodetag = 0;
    mark_leading_stale();
    // The minimum that sets the factor comes from active taxa alone; the flag is cleared at once
    // so that later calculations see the full set again.
    check_only_active_taxa = 1;
    calc_minmax_steps();
    check_only_active_taxa = 0;
    int lead = leading_continuous(), changed = 0, ignored = 0;
    for (int c = 0; c < lead; ++c) {
        if (!list[c]) continue;
        if (uninformative(c)) {
            ++ignored;
            continue;
        }
        double* e = cont_scale_back + 4 * c;
        // In log form the typed value comes from the log step and offset, so changing factor and
        // shift would not record this rescaling.
        if (e[2] > 0)
            error_printf("Cannot standardize log-converted characters (e.g. %i; deconvert first)",
                         c);
        double s = m / charcodes[c].cont_min;
        uint32_t low = 65535;
        // Inactive taxa are included here, unlike in the step calculation, because their cells are
        // rescaled too and must not fall below 0.
        for (int t = 0; t < nt; ++t)
            if (known_value(matrix4[t][c]) && (matrix4[t][c] & 0xFFFF) < low)
                low = matrix4[t][c] & 0xFFFF;
        // Runs over the whole character before a cell is written, so an oversized value is found
        // while this character's cells and entry still agree.
        for (int t = 0; t < nt; ++t)
            if (known_value(matrix4[t][c]) && ((matrix4[t][c] >> 16) - low) * s > 65000)
                too_large(c, m);
        // The shift keeps the typed scale exact whatever the entry was before.
        if (low) e[1] += low / (1000 * e[0]);
        e[0] *= s;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = matrix4[t][c];
            if (!known_value(cell)) continue;
            uint32_t lo = static_cast<uint32_t>(((cell & 0xFFFF) - low) * s + 0.5);
            uint32_t hi = static_cast<uint32_t>(((cell >> 16) - low) * s + 0.5);
            matrix4[t][c] = lo | (hi << 16);
        }
        ++changed;
    }
    recompute_continuous();
    std::snprintf(junkstr, sizeof junkstr,
                  "Standardized %i continuous characters so that minimum steps is %.3f", changed,
                  m);
    print_with_ignored(junkstr, ignored);
}

// Character c in log form: the logarithms of its typed values spread over 0 to 65000.
static void make_log(int c) {
    double* e = cont_scale_back + 4 * c;
    double least = 0, most = 0;
    bool any = false;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = matrix4[t][c];
        if (!known_value(cell)) continue;
        // Going through the typed scale takes earlier factors, shifts or an existing log form into
        // account. A typed 0 has no logarithm and is refused.
        double lo = cont_scale_back_value(c, cell & 0xFFFF);
        double hi = cont_scale_back_value(c, cell >> 16);
        if (lo == 0)
            error_printf("Cannot convert 0 values into logarithms (char. %i, taxon %i)\nN.B. you "
                         "can \"shift\" all values, see \"help nstates\"",
                         c, t);
        double L = std::log(lo), U = std::log(hi);
        if (!any || L < least) least = L;
        if (!any || U > most) most = U;
        any = true;
    }
    double range = most - least;
    // With a single distinct value the range would be 0 and the divisions below would fail; 1 puts
    // that value at 0.
    if (range <= 0) range = 1;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = matrix4[t][c];
        if (!known_value(cell)) continue;
        double L = std::log(cont_scale_back_value(c, cell & 0xFFFF));
        double U = std::log(cont_scale_back_value(c, cell >> 16));
        uint32_t lo = static_cast<uint32_t>((L - least) / range * 65000 + 0.5);
        uint32_t hi = static_cast<uint32_t>((U - least) / range * 65000 + 0.5);
        matrix4[t][c] = lo | (hi << 16);
    }
    // Stored last, because the loop above still converts through the old entry. For values 1 to
    // 100, 10 is stored as 32500 and comes back as exp(32500 * e[2] + e[3]) = 10. Factor and shift
    // are left alone, as undo_log needs them.
    e[3] = least;
    e[2] = range / 65000;
}

static void log_standardize(uint8_t* list, double m) {
    ccodetag = 0;
    // All marks are cleared first; the loop then marks the character it has just converted before
    // recalculating steps.
    for (int c = 0; c < nc; ++c) charcodes[c].stale = 0;
    int lead = leading_continuous(), changed = 0, ignored = 0;
    for (int c = 0; c < lead; ++c) {
        if (!list[c]) continue;
        if (uninformative(c)) {
            ++ignored;
            continue;
        }
        make_log(c);
        charcodes[c].stale = 1;
        ccodetag = 0;
        // The factor must come from the minimum steps of the logarithms, so steps are recalculated
        // between make_log and the rescaling.
        calc_minmax_steps();
        ++changed;
        double s = m / charcodes[c].cont_min;
        // make_log spreads differing values up to 65000, so a factor above 1 is refused here and
        // the rescaling can just shrink such a character.
        for (int t = 0; t < nt; ++t)
            if (known_value(matrix4[t][c]) && (matrix4[t][c] >> 16) * s > 65000) too_large(c, m);
        // Dividing the step by the factor that multiplies the cells keeps their product: with s
        // 0.1, 32500 becomes 3250 while the step grows tenfold. No offset is needed, since the
        // least value is already 0.
        cont_scale_back[4 * c + 2] /= s;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = matrix4[t][c];
            if (!known_value(cell)) continue;
            uint32_t lo = static_cast<uint32_t>((cell & 0xFFFF) * s + 0.5);
            uint32_t hi = static_cast<uint32_t>((cell >> 16) * s + 0.5);
            matrix4[t][c] = lo | (hi << 16);
        }
    }
    recompute_continuous();
    std::snprintf(junkstr, sizeof junkstr,
                  "Made into log %i continuous characters and standardized (minimum = %.3f)",
                  changed, m);
    print_with_ignored(junkstr, ignored);
}

// Takes each listed log character back to the linear form it had before, using the factor and
// shift that make_log left in its entry. With factor 0.25 and shift 2, a typed value of 6 is
// stored as (6 - 2) * 1000 * 0.25 = 1000.
static void undo_log(uint8_t* list) {
    int lead = leading_continuous(), changed = 0, ignored = 0;
    for (int c = 0; c < lead; ++c) {
        if (!list[c]) continue;
        double* e = cont_scale_back + 4 * c;
        if (uninformative(c)) {
            ++ignored;
            continue;
        }
        if (e[2] == 0) continue;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = matrix4[t][c];
            if (!known_value(cell)) continue;
            uint32_t bounds[2] = {cell & 0xFFFF, cell >> 16};
            for (uint32_t& v : bounds)
                v = static_cast<uint32_t>((std::exp(v * e[2] + e[3]) - e[1]) * 1000 * e[0] + 0.5);
            matrix4[t][c] = bounds[0] | (bounds[1] << 16);
        }
        // A zero step is what marks the entry as linear, so it is cleared after the cells no
        // longer need it; e[3] then goes unread.
        e[2] = 0;
        ++changed;
    }
    recompute_continuous();
    std::snprintf(junkstr, sizeof junkstr, "Changed %i characters in log form into original",
                  changed);
    print_with_ignored(junkstr, ignored);
}

static void log_form() {
    require_data("standardizing characters");
    if (next_is_char('-')) {
        undo_log(read_char_list());
        return;
    }
    // The factor stands before the character list in the command, so it is read in its own
    // statement; as two call arguments the reads could happen in either order.
    double m = read_standard_minimum();
    log_standardize(read_char_list(), m);
}

// Makes the stored numbers the typed scale: a cell of 1000 that read as 6 now reads as 1. Cells do
// not change, so steps need no recalculation, but the earlier typed values can no longer be
// recovered from the entry.
static void fix_scale() {
    require_data("fixing the scale of characters");
    uint8_t* list = read_char_list();
    int lead = leading_continuous(), changed = 0;
    for (int c = 0; c < lead; ++c) {
        if (!list[c]) continue;
        double* e = cont_scale_back + 4 * c;
        e[0] = 1.0;
        e[1] = e[2] = e[3] = 0;
        ++changed;
    }
    std::snprintf(junkstr, sizeof junkstr,
                  "Fixed scale to current value for %i continuous characters", changed);
    print_strings(junkstr, " \n");
}

// Changes the shift in the entry and leaves the cells alone, so differences between taxa and the
// step counts stay the same.
static void shift_scale() {
    if (!datatag || !cont_scale_back)
        error_exit("Shifting values only possible when having continuous characters");
    double sign = 1;
    if (next_is_char('-'))
        sign = -1;
    else
        next_is_char('+');
    double x = read_float_arg();
    // The sign was taken separately, so a negative number here means none was given and gives a
    // shift of 0.
    double shift = sign * (x < 0 ? 0 : x);
    uint8_t* list = read_char_list();
    int lead = leading_continuous(), changed = 0, ignored = 0;
    for (int c = 0; c < lead; ++c) {
        if (!list[c]) continue;
        if (uninformative(c)) {
            ++ignored;
            continue;
        }
        double* e = cont_scale_back + 4 * c;
        // The log formula does not use e[1], so a shift would have no effect on the values shown.
        if (e[2] > 0)
            error_exit("Cannot shift characters in log form;\nDe-log characters with \"nstates "
                       "lstand -\" and then shift");
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = matrix4[t][c];
            if (!known_value(cell)) continue;
            // Testing the lower bound is enough, as the upper one is not smaller. A shift of -2 is
            // refused for a value of 1.5 but allowed for 2, which becomes 0.
            if (cont_scale_back_value(c, cell & 0xFFFF) + shift < 0) {
                std::snprintf(junkstr, sizeof junkstr,
                              "Cannot shift character %i by %.5f --some taxa (e.g. %i) turn "
                              "negative!",
                              c, shift, t);
                error_exit(junkstr);
            }
        }
        e[1] += shift;
        ++changed;
    }
    std::snprintf(junkstr, sizeof junkstr, "Shifted original scale of %i characters ", changed);
    print_with_ignored(junkstr, ignored);
}

// --- The command ---------------------------------------------------------------------------

static bool begins_word(int c) { return c && std::strchr("cdefglmnps", c) != nullptr; }

// True when word is a beginning of option, so abbreviations are accepted. The order of tests in
// read_setting settles ties: "s" selects stand, while shift needs at least "sh".
static bool is_prefix(const char* word, const char* option) {
    return std::strncmp(word, option, std::strlen(word)) == 0;
}

// A number, a word or nothing after "nstates" (or after "nstates /").
static void read_setting(bool reading_only) {
    int first = std::tolower(peek_nonblank());
    type_setting type{0, 0};
    // Input that starts with none of the listed letters, including an empty rest of the command,
    // is read as a number. A negative result keeps the current cell width and selects discrete
    // data.
    if (!begins_word(first)) {
        int n = read_int_arg();
        type = {1, n < 0 ? 0 : width_for_states(n)};
    } else {
        read_word();
        lowercase_in_place(cmdname);
        const char* word = cmdname;
        if (!std::strcmp(word, "num")) {
            int n = read_int_arg();
            type = {1, n < 0 ? 0 : width_for_states(n)};
        } else if (!std::strcmp(word, "dna")) {
            type = {2, 1};
        } else if (!std::strcmp(word, "prot")) {
            type = {4, 4};
        } else if (!std::strcmp(word, "cont")) {
            // Four bytes hold the two 16-bit bounds of a continuous cell.
            type = {8, 4};
        } else if (!std::strcmp(word, "gaps")) {
            read_gaps_as_missing = 0;
            print_message("Gaps will be read as fifth state");
        } else if (!std::strcmp(word, "nogaps")) {
            read_gaps_as_missing = 1;
            print_message("Gaps will be read as missing");
        } else if (!std::strcmp(word, "exactmin")) {
            use_exact_mincalc = 1;
            print_message("Minima for non-additive polymorphic chars. calculated exactly");
        } else if (!std::strcmp(word, "noexactmin")) {
            use_exact_mincalc = 0;
            print_message(
                "Minima for non-additive polymorphic characters calculated heuristically");
        } else if (!std::strcmp(word, "min")) {
            compress_states();
        } else if (is_prefix(word, "stand")) {
            standardize();
        } else if (is_prefix(word, "lstand")) {
            log_form();
        } else if (is_prefix(word, "fix")) {
            fix_scale();
        } else if (is_prefix(word, "shift")) {
            shift_scale();
        } else {
            error_exit("Found", word, "when expecting number or strings dna/prot/num/cont");
        }
    }
    // Switches and transformations have done their work by now and left type at 0. They act alike
    // with or without the slash; reading_only matters just for words and numbers that name a type.
    if (!type.type) return;
    if (reading_only)
        set_reading_table(type);
    else
        set_data_type(type);
}

// nstates [/] [N | num N | dna | prot | cont | gaps | nogaps | exactmin | noexactmin | min
//          | stand | lstand | fix | shift]   nstates * & [ ]   conversions and display scale
void cmd_nstates() {
    check_not_resampling();
    // The character is peeked, not consumed: the one-character forms take it with gtch, while the
    // default case leaves it for read_setting to read as part of a word or number.
    int c = std::tolower(peek_nonblank());
    switch (c) {
    case '*':
        gtch();
        convert_to_discrete();
        return;
    case '[':
        gtch();
        display_in_original_scale = 1;
        print_strings("D", "isplaying continuous characters in original scale\n");
        return;
    case ']':
        gtch();
        display_in_original_scale = 0;
        print_strings("Not d", "isplaying continuous characters in original scale\n");
        return;
    case '&':
        gtch();
        convert_to_nucleotides();
        return;
    case '/':
        gtch();
        read_setting(true);
        return;
    default:
        read_setting(false);
    }
}

}  // namespace zem
