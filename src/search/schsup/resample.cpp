// "resample": replicates of a stored search on re-weighted data, the strict consensus of each,
// and their summaries (group frequencies, GC values, frequency slopes) or the replicate trees
// themselves. Also what "qnelsen" and "sibyl" share: the replicate text, seeds and taxon marks.
#include "search/schsup/resample.h"
#include "consensus/consensus.h"
#include "consensus/resampling_summaries.h"
#include "consensus/search_consensus.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/macro.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Holds one command text at a time for the owners that index the defaults below. A bracketed text
// or a default overwrites it, and run_resample copies it before the first replicate. The extra 4
// bytes leave room for the three closing characters that set_replicate_text adds after a text of
// full length.
char replicate_search_text[REPLICATE_TEXT_MAX + 4];
// Indexed by owner: 1 until that owner has stored a bracketed text or its default. Once it is 0,
// write_default_replicate_text does nothing, so a text typed in one run is still there for the
// next.
int replicate_text_default_pending[3] = {1, 1, 1};

namespace {

// The order follows the TEXT_OF_ owner numbers, since the owner indexes this table directly. The
// texts must stay within REPLICATE_TEXT_MAX, because set_replicate_text does not test the length.
constexpr const char* replicate_default_texts[3] = {
    "mult5=ho5 tb nok norat;", "mult1=ho1 tb norat;", "mult5=ho5 tb nok norat;"};

// Needs len <= REPLICATE_TEXT_MAX. The added semicolon closes a last command typed without one;
// after a text that already ends in one it only adds an empty command. The final 0 is what lets
// run_resample copy the buffer as a C string.
void set_replicate_text(const char* text, size_t len) {
    std::memcpy(replicate_search_text, text, len);
    replicate_search_text[len] = ';';
    replicate_search_text[len + 1] = END_OF_STORED_TEXT;
    replicate_search_text[len + 2] = 0;
}

}  // namespace

// Expects the opening "[" to be consumed already and reads through the closing "]". Characters
// gather in a local array and reach the shared buffer only after the bracket closes, so a failed
// read leaves the earlier text and the owner's flag as they were.
void read_replicate_text(int owner) {
    char text[REPLICATE_TEXT_MAX + 1];
    size_t len = 0;
    set_literal_reading(1);
    bool last_white = false;
    for (;;) {
        int c = gtch();
        if (c == ']') break;
        // Must come before the white space test, which accepts low codes too. Literal reading is
        // switched off ahead of the error, as on the other ways out, or later commands would still
        // be read literally.
        if (c <= END_OF_STORED_TEXT) {
            set_literal_reading(0);
            error_exit("Unexpected end of input in the commands for replicates (no closing \"]\")");
        }
        bool white = c <= ' ';
        // A run of blanks, tabs and line ends is stored as its first character only. "tb", three
        // blanks and "nok" thus count as 6 characters against the limit, not 8.
        if (white && last_white) continue;
        last_white = white;
        // A longer text would be cut where it may run a different command: refuse it.
        if (len == REPLICATE_TEXT_MAX) {
            set_literal_reading(0);
            error_printf("Commands for replicates are too long (max. is %i characters)",
                         REPLICATE_TEXT_MAX);
        }
        text[len++] = static_cast<char>(c);
    }
    set_literal_reading(0);
    set_replicate_text(text, len);
    replicate_text_default_pending[owner] = 0;
}

// Called after the options are read: a "[...]" in them has already cleared the flag, so the
// default cannot overwrite it.
void write_default_replicate_text(int owner) {
    if (!replicate_text_default_pending[owner]) return;
    const char* text = replicate_default_texts[owner];
    set_replicate_text(text, std::strlen(text));
    replicate_text_default_pending[owner] = 0;
}

namespace {

// Leaves marks[t] at 1 for an excluded terminal and 0 for the others. Entries that the list named
// and then took back come as SCOPE_REMOVED and count as not listed.
void read_excluded_taxa(uint8_t* marks) {
    std::memset(marks, 0, static_cast<size_t>(nt));
    parse_scope_list(marks, 0, nt, "taxon", taxname);
    int remain = 0;
    for (int t = 0; t < nt; ++t) {
        if (marks[t] == SCOPE_REMOVED) marks[t] = 0;
        marks[t] = marks[t] ? 1 : 0;
        // Inactive taxa do not count as remaining: with 10 taxa, 2 of them inactive and 5 active
        // ones excluded, remain is 3 and the list is refused. Four is the smallest number of taxa
        // for which unrooted trees can differ in their groups.
        remain += !marks[t] && taxact[t];
    }
    if (remain < 4)
        error_printf("Cannot exclude so many taxa from consensus calculation (only %i remain)",
                     remain);
}

}  // namespace

// The scan stops at the first word that matches, so the order of the caller's table decides what
// an ambiguous abbreviation means. Returns -1 when nothing matches; the caller reports the error.
int resampling_option_index(const char* typed, const char* const* words, int n) {
    for (int i = 0; i < n; ++i)
        if (match_option(typed, words[i]) == 0) return i;
    return -1;
}

// Takes the symbols left over after the caller's own; c must be consumed already, as both readers
// start right behind it. A second "/" list replaces the first instead of adding to it, because
// assign clears the marks.
void read_resampling_symbol(int c, int owner, std::vector<uint8_t>& marks, bool& listed) {
    if (c == '/') {
        marks.assign(static_cast<size_t>(nt) + 1, 0);
        read_excluded_taxa(marks.data());
        listed = true;
    } else if (c == '[') {
        read_replicate_text(owner);
    } else {
        error_printf("Unexpected symbol found on resampling options: %c", c);
    }
}

// Seeds the generator for replicate r from seeds[r] and stores the seed of the next one, so the
// array needs one entry more than there are replicates. Seeding anew keeps a replicate's weights
// independent of how many random numbers the previous search used.
void next_replicate_seed(uint32_t* seeds, int r) {
    ranseed = static_cast<int>(seeds[r]);
    seed_random();
    // Drawn even when seed_increment replaces the value.
    uint32_t candidate = static_cast<uint32_t>(std::rand());
    if (seed_increment) {
        // A fixed step needs no search for duplicates here: seed 100 with an increment of 3 gives
        // 103.
        candidate = seeds[r] + seed_increment;
    } else {
        // Compares the candidate with seeds 0 to r. On a match it is scrambled and the comparison
        // starts again at 0, since the new value may equal a seed already passed. For example
        // candidate 12 with a = 5 and b = 7 becomes 84 / 5 = 16. The arithmetic is unsigned, so a
        // large product wraps around.
        for (int i = 0; i <= r;) {
            if (seeds[i] != candidate) {
                ++i;
                continue;
            }
            uint32_t a;
            // Zero is drawn again because a is the divisor below.
            do a = static_cast<uint32_t>(std::rand());
            while (a == 0);
            uint32_t b = static_cast<uint32_t>(std::rand());
            candidate = b * candidate / a;
            // A zero would stay zero under further multiplication, and the loop could never leave
            // it if that seed were taken.
            if (candidate == 0) candidate = 1;
            i = 0;
        }
    }
    seeds[r + 1] = candidate;
}

// Writes the strict consensus of the trees now in the buffer to out. marks, when given, is in full
// taxon numbering with nonzero for taxa to leave out; null means no taxon is left out. The flags
// live in a static vector, which reuses its memory between replicates, so two calls must not
// overlap.
void replicate_consensus(int32_t* out, const uint8_t* marks) {
    static std::vector<int8_t> scratch;
    int8_t* flags = nullptr;
    if (marks) {
        scratch.assign(static_cast<size_t>(nodz) + 1, 0);
        // Under collapsing by swapping on a subset of the taxa the consensus combines the
        // trees in packed numbering, and reads the marks in it.
        bool packed = get_collapse_rule() > 4 && ntax != nt && gotopack;
        for (int t = 0; t < nt; ++t) {
            if (!marks[t]) continue;
            // In packed numbering the mark moves to the taxon's packed position: with gotopack[7]
            // = 3, a mark on taxon 7 sets flag 3. A taxon whose position is outside 0 to ntax-1
            // has no place in the packed trees, and its mark is dropped.
            if (!packed)
                scratch[static_cast<size_t>(t)] = 1;
            else if (gotopack[t] >= 0 && gotopack[t] < ntax)
                scratch[static_cast<size_t>(gotopack[t])] = 1;
        }
        flags = scratch.data();
    }
    search_consensus(out, flags, 1);
}

// ---- resample -----------------------------------------------------------------------------

namespace {

// Deletion alone would leave complexes with members missing: jackknifing is refused for them.
void refuse_jackknife_of_complexes() {
    if (inappnucs && resample_method == RESAMPLE_JACKKNIFE)
        error_exit("Resampling with deletion-only not allowed for character complexes...");
}

// ORDER resample_options: the first option word a typed word begins wins.
enum resample_option {
    RO_SIBYL,
    RO_SYM,
    RO_ALLOW,
    RO_JAK,
    RO_BOOT,
    RO_POISSON,
    RO_REPLICATIONS,
    RO_SAVETREES,
    RO_NOSAVETREES,
    RO_NOZEROWT,
    RO_ZEROWT,
    RO_SLOPE,
    RO_GC,
    RO_NOSOFTBOOT,
    RO_SOFTBOOT,
    RO_FREQUENCY,
    RO_FROMTREE,
    RO_NOSLOPE,
    RO_NOGC,
    RO_NOFREQUENCY,
    RO_CUT,
    RO_PROBABILITY,
    RO_COUNT
};
// Must keep the order of the enum, as the index found here is used as the enum value. Moving a
// word also changes abbreviations: "s" gives "sibyl" and "no" gives "nosavetrees", being the first
// words that begin so.
constexpr const char* resample_option_words[] = {
    "sibyl",    "sym",       "allow",      "jak",      "boot",        "poisson",
    "replications", "savetrees", "nosavetrees", "nozerowt", "zerowt",   "slope",
    "gc",       "nosoftboot", "softboot",  "frequency", "fromtree",   "noslope",
    "nogc",     "nofrequency", "cut",      "probability"};
// Catches a word or enum value added on one side only; it cannot catch two entries in a different
// order.
static_assert(sizeof resample_option_words / sizeof *resample_option_words == RO_COUNT);

int find_resample_option(const char* word) {
    return resampling_option_index(word, resample_option_words, RO_COUNT);
}

// What the options of one run asked for.
struct resample_request {
    // -1 means no reference and -2 that "sibyl" was asked for; 0 or more is a tree number already
    // checked.
    int reference = -1;     // tree number of "fromtree"
    // Kept here rather than stored at once, because its target depends on the summaries selected
    // by the end of the options. -1 stands for not given, since 0 is a valid cut.
    int cut = -1;           // a cut was given
    // Waits like the cut: its upper limit and the variable it goes to depend on the final method,
    // which may be typed after it.
    int probability = -1;   // a probability was given
    bool list = false;      // a "/" list of taxa
    std::vector<uint8_t> marks;
};

// Indexed by resample_method, in the same order as the generators in set_resample_method; the last
// two methods share their wording.
const char* const resample_labels[] = {"Resampling (rep. %i of %i)", "Jacknifing (rep. %i of %i)",
                                       "Bootstrapping (rep. %i of %i)",
                                       "Bootstrapping (rep. %i of %i)"};

// The method number indexes the generator table, so the RESAMPLE_ values must follow its order:
// symmetric, jackknife, Poisson, bootstrap. Method and generator are set together here to keep
// them in step.
void set_resample_method(int method) {
    static void (*const generators[])(int) = {sym_weights, jak_weights, poisson_weights,
                                              boot_weights};
    resample_method = method;
    resample_weight_generator = generators[method];
}

// resample_summaries is a bit set: 1 frequencies, 2 GC values, 4 slopes. A value of 5 therefore
// counts as 2 summaries.
int summary_count() {
    return (resample_summaries & 1) + ((resample_summaries >> 1) & 1) + ((resample_summaries >> 2) & 1);
}

// Reads up to the ";" but leaves it in the input. Most options go straight into globals and so
// carry over to later runs; what must be judged against the whole set of options waits in rq for
// check_resample_request.
void read_resample_options(resample_request& rq) {
    bool first = true;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        if (std::isalpha(c)) {
            read_name();
            int option = find_resample_option(cmdname);
            if (option < 0) error_exit("Unidentified string in resampling options:", cmdname);
            // The word hands the rest of the input to another reader, so nothing may have been
            // read as a resample option before it. Symbols clear first as well as words.
            if (option == RO_SIBYL && !first)
                error_exit("\"Sibyl\" option must be the first option to \"resample\"");
            first = false;
            int n;
            switch (option) {
            case RO_SIBYL:
                if (!trees_in_mem) error_exit("\"Sibyl\" option requires pre-existing trees");
                // Returns at once, leaving the remaining options unread for resample_sibyl.
                rq.reference = -2;
                return;
            case RO_SYM: set_resample_method(RESAMPLE_SYMMETRIC); break;
            case RO_ALLOW: allow_all_commands = 1; break;
            case RO_JAK: set_resample_method(RESAMPLE_JACKKNIFE); break;
            case RO_BOOT: set_resample_method(RESAMPLE_BOOTSTRAP); break;
            case RO_POISSON: set_resample_method(RESAMPLE_POISSON); break;
            case RO_REPLICATIONS:
                n = read_int_arg();
                if (n < 1) error_exit("Must specify a number of repls. greater than zero");
                resample_replications = n;
                break;
            case RO_SAVETREES: resample_savetrees = 1; break;
            case RO_NOSAVETREES: resample_savetrees = 0; break;
            case RO_NOZEROWT: sym_nozerowt = 1; break;
            case RO_ZEROWT: sym_nozerowt = 0; break;
            case RO_SLOPE: resample_summaries |= 4; break;
            case RO_GC: resample_summaries |= 2; break;
            case RO_NOSOFTBOOT: boot_softening = 0; break;
            case RO_SOFTBOOT:
                n = read_int_arg();
                if (n < 0 || n > 100) error_exit("Bootstrap softening must be 0-100");
                boot_softening = n;
                break;
            case RO_FREQUENCY: resample_summaries |= 1; break;
            case RO_FROMTREE:
                n = read_int_arg();
                check_tree_number(n);
                rq.reference = n;
                break;
            case RO_NOSLOPE: resample_summaries &= ~4; break;
            case RO_NOGC: resample_summaries &= ~2; break;
            case RO_NOFREQUENCY: resample_summaries &= ~1; break;
            case RO_CUT:
                n = read_int_arg();
                if (n < 0 || n > 100) error_exit("Must specify a cutoff, 0 <= cut <= 100");
                rq.cut = n;
                break;
            case RO_PROBABILITY:
                n = read_int_arg();
                if (n < 0) error_exit("Must specify probability");
                rq.probability = n;
                break;
            }
            continue;
        }
        first = false;
        gtch();
        switch (c) {
        // These three symbols replace the whole set of summaries, while the words add or remove
        // one bit. Starting from frequencies alone (1), "gc slope" gives 7, but "=" gives 2.
        case '*': resample_summaries = 4; break;
        case '=': resample_summaries = 2; break;
        case ':': resample_summaries = 1; break;
        default: read_resampling_symbol(c, TEXT_OF_RESAMPLE, rq.marks, rq.list);
        }
    }
}

// Validates the options as a whole and then stores the cut and the probability. The order matters:
// slopes are dropped for the bootstrap methods before the test for an empty set of summaries, so
// "boot" with slopes alone and no "savetrees" ends in that error.
void check_resample_request(resample_request& rq) {
    bool bootstrap = resample_method == RESAMPLE_POISSON || resample_method == RESAMPLE_BOOTSTRAP;
    if (resample_summaries & 4) {
        if (actlandnc) error_exit("Cannot do frequency slopes for landmark data");
        if (bootstrap) resample_summaries &= ~4;
    }
    if (sym_nozerowt && resample_method != RESAMPLE_SYMMETRIC)
        error_exit("\"Nozerowt\" option can be used with \"sym\" only");
    if (!resample_summaries && !resample_savetrees)
        error_exit("Must specify either a summary type (freq, slope, gc) or \"savetrees\"");
    const int R = resample_replications;
    // One slot for each replicate, each summary tree and the reference: 100 replicates with
    // frequencies, GC values and a reference need 100 + 2 + 1 = 103.
    const int needed = R + summary_count() + (rq.reference >= 0 ? 1 : 0);
    // Replicate trees otherwise stay in arena memory, so maxtrees has to hold them only when they
    // are saved or when slopes are computed from the buffer.
    if ((resample_savetrees || (resample_summaries & 4)) && maxtrees < needed) {
        if (resample_savetrees)
            error_printf("To save %i trees (and summaries), set maxtrees to %i or more", R, needed);
        error_printf("To do slopes for %i trees (and summaries), set maxtrees to %i or more", R,
                     needed);
    }
    if ((resample_summaries & 4) && rq.reference < 0)
        error_exit("To calculate frequency slopes, must define a reference tree");
    // The summary trees stay in the buffer after the reference tree.
    const int summary_slots = summary_count() + (rq.reference >= 0 && !(resample_summaries & 4));
    if (maxtrees < summary_slots)
        error_printf("To keep the summaries, set maxtrees to %i or more", summary_slots);
    // One cut serves both summaries, but group frequencies never go below 50, where conflicting
    // groups could both pass. A cut of 30 with both selected sets gc_cutoff to 30 and freq_cutoff
    // to 50.
    if (rq.cut >= 0) {
        if (resample_summaries & 2) gc_cutoff = rq.cut;
        if (resample_summaries & 1) {
            if (rq.cut < 50) {
                print_newline();
                print_strings("Note: cutoff for frequency calculations will be re-set to 50");
                print_newline();
                freq_cutoff = 50;
            } else {
                freq_cutoff = rq.cut;
            }
        }
    }
    if (rq.probability >= 0) {
        if (bootstrap) {
            print_newline();
            print_strings(
                "Note: probability specified for \"boot\" or \"poisson\" options will be ignored");
            print_newline();
            print_newline();
        }
        // Symmetric resampling keeps its probability apart from the one for deletion, so setting
        // one leaves the other for later runs.
        if (resample_method == RESAMPLE_SYMMETRIC) {
            if (rq.probability > 50)
                error_exit("Probability of change for symmetric resampling can't be more than 50");
            sym_probability = rq.probability;
        } else {
            if (rq.probability > 99) error_exit("Deletion probability must be 0-99");
            jak_probability = rq.probability;
        }
    }
    write_default_replicate_text(TEXT_OF_RESAMPLE);
}

// The summaries and the saved trees of a run of T list entries (the reference first when
// first is 1).
void summarize_replicates(int32_t** list, int T, int first, const int32_t* changed,
                          const int32_t* unchanged, const uint8_t* excluded) {
    // Cleared again before each summary; a taxon whose entry is still 0 afterwards counts as
    // included in the average.
    int8_t* marks = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    // Slopes read their trees from the buffer, so the list is copied to slots 0 to T-1, with the
    // reference in slot 0. This has to precede the other summaries, whose trees would be
    // overwritten by the copy. Afterwards only the reference is kept.
    if (resample_summaries & 4) {
        for (int i = 0; i < T; ++i)
            std::memcpy(mem_tree[i], list[i], sizeof(int32_t) * static_cast<size_t>(nodz));
        trees_in_mem = T;
        resampling_slopes(resample_method, T, changed, unchanged, resample_probability);
        trees_in_mem = 1;
    }
    // The loop values are the summary bits themselves. When both are selected GC comes last, so
    // jaksumtotfreq ends with the GC average.
    for (int kind : {1, 2}) {
        if (!(resample_summaries & kind)) continue;
        std::memset(marks, 0, static_cast<size_t>(nodz));
        int slot = add_tree_slot(nullptr, 0);
        double sum = kind == 1 ? resampling_group_freqs(resample_method, first ? 0 : -1, list, T,
                                                        mem_tree[slot], freq_cutoff, slot,
                                                        resample_probability, marks)
                               : resampling_gc_report(resample_method, first ? 0 : -1, list, T,
                                                      mem_tree[slot], gc_cutoff, slot,
                                                      resample_probability, marks);
        int included = 0;
        // Taxa excluded from the summaries ("/") are no part of its groups either.
        for (int t = 0; t < nt; ++t) included += marks[t] == 0 && !(excluded && excluded[t]);
        // A fully resolved rooted tree of n taxa has n - 2 groups besides the whole set, so
        // unresolved groups lower the average: a sum of 640 over 10 included taxa gives 640 / 8 =
        // 80. With two taxa or fewer the result is 0, which avoids dividing by zero.
        jaksumtotfreq = included > 2 ? sum / (included - 2) : 0;
        if (!first) print_formatted("Average group support: %.1f\n", jaksumtotfreq);
    }
    const bool note_open = boot_softening && (resample_method == RESAMPLE_BOOTSTRAP ||
                                              resample_method == RESAMPLE_POISSON);
    if (boot_softening && resample_method == RESAMPLE_BOOTSTRAP)
        print_formatted("Note: bootstrapping samples an extra %.1f characters per active character",
                        boot_softening / 10.0);
    // Integer division, so the mean moves in steps: a softening of 9 gives 19 / 20 = 0 and a mean
    // of 1, 30 gives 2 and a mean of 3, and the maximum of 100 gives 5 and a mean of 6.
    if (boot_softening && resample_method == RESAMPLE_POISSON)
        print_formatted("Note: Poisson bootstrapping uses a mean = %i",
                        std::min(5, (boot_softening + 10) / 20) + 1);
    if (!resample_savetrees) return;
    // The softening note has no line end of its own.
    if (note_open) print_newline();
    // With a reference the saved trees start at slot 1, so 100 finished replicates become trees
    // 1-100. Without one they follow whatever summary trees are in the buffer.
    if (first) trees_in_mem = 1;
    const int from = trees_in_mem;
    for (int i = first; i < T; ++i) append_tree(list[i]);
    auto_treegroup(from, trees_in_mem, "resampled_trees");
    print_formatted("Note: saved resampled trees as trees %i-%i", from, trees_in_mem - 1);
    if (first) print_strings(" (tree 0 is reference tree)");
    print_newline();
}

// Runs the replicates: reweight the data, pack it, run the commands, take the consensus, put the
// weights back. The results are then summarized. All arrays come from the arena's low end, and the
// state saved by begin_resampling_run is restored partly after each replicate and partly after the
// loop.
void run_resample(resample_request& rq) {
    time_t started = now_time(nullptr);
    const int R = resample_replications;
    seed_random();
    resample_probability =
        resample_method == RESAMPLE_SYMMETRIC ? sym_probability : jak_probability;
    uint64_t z = static_cast<uint64_t>(nodz);
    // One entry more than the replicates, for the reference in entry 0. The arrays changed and
    // unchanged use the same index as this list.
    int32_t** list = ram_low_array<int32_t*>(static_cast<uint64_t>(R) + 1);
    for (int i = 0; i <= R; ++i) list[i] = ram_low_array_zero<int32_t>(z);
    uint32_t* seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(R) + 1);
    seeds[0] = static_cast<uint32_t>(std::rand());
    int32_t* changed = ram_low_array_zero<int32_t>(static_cast<uint64_t>(R) + 1);
    int32_t* unchanged = ram_low_array_zero<int32_t>(static_cast<uint64_t>(R) + 1);
    uint8_t* marks = nullptr;
    // Null marks mean that no taxon is left out of the consensus. With a reference and no "/" list
    // none are needed, as the reference is then checked against the inactive taxa instead.
    if (rq.list || rq.reference < 0) {
        marks = ram_low_array_zero<uint8_t>(z);
        if (rq.list) std::memcpy(marks, rq.marks.data(), static_cast<size_t>(nt));
    }
    int first = 0;
    if (rq.reference >= 0) {
        const int32_t* ref = mem_tree[rq.reference];
        // A nonzero ancestor means that the terminal is in the tree.
        for (int t = 0; t < nt; ++t)
            if (!taxact[t] && ref[t] != 0)
                error_exit("Cannot use as reference a tree that includes some inactive taxa!");
        // Copied before the buffer is emptied for the replicates, which reuse its slots.
        std::memcpy(list[0], ref, sizeof(int32_t) * z);
        // The reference stands for the unperturbed data: all active characters count as unchanged,
        // and its changed entry stays 0 from the allocation.
        for (int c = 0; c < nc; ++c) unchanged[0] += charcodes[c].active != 0;
        first = 1;
    } else {
        for (int t = 0; t < nt; ++t)
            if (!taxact[t]) marks[t] = 1;
    }
    // Tested here and not while reading options, because the method may be one left from an
    // earlier run.
    refuse_jackknife_of_complexes();
    // The run keeps its own copy: a run started by its replicates may write the buffer.
    const std::string text = replicate_search_text;
    resampling_run run = begin_resampling_run();
    trees_in_mem = 0;
    // The serial homologues the generators resample together, as the links now stand; the
    // sets of ambiguous homology in force are the packing's to say.
    const int kept_ambaln = have_ambaln;
    scan_link_types();
    have_ambaln = kept_ambaln;
    if (iamslave) current_replication = 0;
    // One pool of landmark workers serves every replicate.
    lmthreads_start();

    // Counts the usable entries of list, the reference included, and is also the index of the next
    // one. It falls behind r + first only when the user stops a replicate.
    int filled = first;
    char label[64];
    for (int r = 0; r < R; ++r) {
        std::snprintf(label, sizeof label, resample_labels[resample_method], r + 1, R);
        if (!iamslave) report_progress(r, R, label);
        // Must precede the generator, which draws from the sequence seeded here.
        next_replicate_seed(seeds, r);
        resample_weight_generator(resample_probability);
        // Copied before the commands run, since these globals hold only the latest resampling. If
        // the replicate is stopped, filled does not advance and the two entries are not used.
        changed[filled] = last_changed_count;
        unchanged[filled] = last_unchanged_count;
        trees_in_mem = 0;
        jaking = 1;
        ram_unlock(&opttag);
        if (ram_tag_holds_lock(&schtag)) ram_unlock(&schtag);
        // Comes after the generator so that the search works on the new weights; the locks are
        // released first because the packing is made anew for this replicate.
        pack_data_and_trees();
        run_resample_commands(text.c_str());
        // The commands may have changed these limits, so the values of the run are put back for
        // the consensus. They return to 0 below, before the commands of the next replicate.
        suboptimal = run.suboptimal;
        relative_suboptimal = run.relative_suboptimal;
        // A replicate interrupted by the user is left out, since its trees come from an unfinished
        // search.
        if (!userstop) replicate_consensus(list[filled++], marks);
        suboptimal = relative_suboptimal = 0;
        // Updated only once the new consensus is complete, so the autosave list covers finished
        // entries only. It is cleared after the loop.
        autosave_jak_trees = list;
        autosave_num_jak_trees = filled;
        if (!iamslave) jaking = run.jaking;
        // The next generator must start from the original weights, or the changes would pile up
        // over the replicates. This and the seed are restored before the test for a stop, so an
        // interrupted run leaves them in order too.
        put_back_run_weights(run);
        ranseed = run.ranseed;
        if (userstop) break;
        if (iamslave) current_replication = r + 1;
    }

    // Needed for a slave, where jaking stays 1 between replicates.
    jaking = run.jaking;
    trees_in_mem = 0;
    autosave_jak_trees = nullptr;
    autosave_num_jak_trees = 0;
    clear_progress_line();
    lmthreads_stop();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    silent = run.silent;
    // Running stored commands can move the macro reader, so it goes back to where this command was
    // being read, except after a user stop of 1.
    if (domacros && run.macro_pos && userstop != 1) set_macro_read_pointer(run.macro_pos);
    suboptimal = run.suboptimal;
    relative_suboptimal = run.relative_suboptimal;
    if (sym_nozerowt && resample_method == RESAMPLE_SYMMETRIC) {
        print_strings("Note: symmetric resampling lowers weights, instead of deleting");
        print_newline();
    }
    // A run stopped in its first replicate has nothing to summarize. After a later stop, the
    // finished replicates are used.
    if (filled > first)
        summarize_replicates(list, filled, first, changed, unchanged, rq.list ? marks : nullptr);
    end_resampling_run(run);
    print_newline();
    if (use_constraints) {
        print_strings("Note: resampling was done under currently defined constraints.");
        print_newline();
    }
    if (timeit) print_formatted("%.2f secs. to complete resampling\n", seconds_since(started));
}

}  // namespace

// Holds the "allow" setting found on entry to resample_core, before the global is cleared for the
// new run's own options.
int allow_of_enclosing_run = 0;

namespace {

// Landmarks are resampled one by one only when nothing else is: with other characters the
// configurations are sampled whole from here on.
void check_landmark_sampling() {
    if (!landnc) return;
    // Only active characters are counted, so inactive landmarks or other characters do not affect
    // the choice.
    int landmarks = 0, others = 0;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        if (charcodes[c].type == 16)
            ++landmarks;
        else
            ++others;
    }
    if (landmarks && others && !sample_configs) {
        warn_user("Sampling will be changed to entire configurations\n(with landmark and "
                  "traditional characters,\ncan't sample individual landmarks)");
        // Stays set after the run; nothing here puts the old value back.
        sample_configs = 1;
    } else if (landmarks == 1 && !others && sample_configs) {
        warn_user("You will be resampling whole configurations --but you have just one");
    }
}

}  // namespace

// A nonzero mode runs nothing and returns the average group support left by the last summary. Mode
// 0 reads the options, does the run and returns 0.
double resample_core(int mode) {
    if (mode) return jaksumtotfreq;
    check_landmark_sampling();
    // A run inside the replicates of another keeps that run's "allow" for its later replicates.
    const int outer_allow = allow_all_commands;
    if (jaking == 1 && !outer_allow) check_not_resampling();
    allow_of_enclosing_run = outer_allow;
    // Cleared so that the new run allows all commands only if its own options say so.
    allow_all_commands = 0;
    require_data("Resampling");
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    resample_request rq;
    read_resample_options(rq);
    if (rq.reference == -2) {
        resample_sibyl(0);
    } else {
        check_resample_request(rq);
        run_resample(rq);
    }
    // Inside the replicates of another run jaking is 1 again by now, and that run's setting
    // returns. At the outer level the permission ends with the command.
    allow_all_commands = jaking == 1 ? outer_allow : 0;
    return 0;
}

// resample [sibyl ...] [options] [/ taxa] [[ commands ]] ;
void cmd_resample() { resample_core(0); }

}  // namespace zem
