// The "lmrealign" command: its options, the checks of the chosen method and of the selected
// characters, the run of the method over each configuration, and the report; with the
// zero-weight check of the weighted methods and the resize switch of dataset comparison.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "trees/treebuf.h"
#include <cstdio>

namespace zem {

// Reads the options of a realignment command, settles on one method, reduces the character list to
// usable configurations, applies the method to each of them and prints a report. The list sel
// links the stages: it comes from the scope list or from the landmark characters of the matrix, is
// cleaned to 0 or 1, and is then walked by the branch of the chosen method. Settings reach the
// alignment code through globals such as ciclos, level, lmalign_resize and skip_angling, so they
// must be set before a method is called. The tree and pairlin branches lower the count selected
// for each configuration they pass over, which keeps the reported total right.
int ciclos = 1;
// Each branch that reports progress sets both before its loop; for the tree and random methods the
// total is cycles times configurations, for pairlin and rftra just configurations.
int worktodo = 0, workdone = 0;
// Like ciclos, it keeps the last value given from one command to the next, since cmd_lmrealign
// does not reset it; the parser admits 0 to 4.
int level = 2;

// Returns 1 when the configuration can be scored. lmalign_weight turns negative weights into 1, so
// no term is below zero and nothing can cancel: the sum is 0 just when every weight is 0. Weights
// of 0, 0 and -1 add up to 1 and pass. The message gives the configuration index, not the
// character number.
int lmalign_conf_has_weight(int conf) {
    double sum = 0;
    for (int i = 0; i < gnumrecs[conf]; ++i) sum += lmalign_weight(conf, i);
    if (sum != 0) return 1;
    char text[96];
    std::snprintf(text, sizeof text, "\nConfiguration %i skipped. Weight for every landmark equal to zero\n",
                  conf);
    print_strings(text);
    return 0;
}

// The value lasts until the next lmrealign command, which clears lmalign_resize before it reads
// its options.
void lmalign_set_resize(int on) { lmalign_resize = on; }

namespace {

// ORDER lmrealign_options: the order decides what an abbreviation selects.
enum lmrealign_method { LMA_NONE, LMA_RFTRA, LMA_TWOPOINT, LMA_PAIRLIN, LMA_TREE, LMA_RANDOM };
// The position of a word is the option number tested in cmd_lmrealign (0 cycles up to 6 random),
// so moving or adding a word means changing those tests and the table size of 7 passed with it.
const char* const lmrealign_words[] = {"cycles", "level", "rftra", "twopoint", "tree", "pairlin", "random"};

const char* const lmrealign_size_warning =
    "The size of the configurations will be modified (resulting\nscores will not be comparable to "
    "those from the original matrix)";

// A method counted once however many of its options were given.
void lmrealign_choose(int& method, int& count, int m) {
    // Naming the method already in force leaves the count alone: "cycles 5 level 3" gives 1, while
    // "rftra pairlin" gives 2 and is refused after parsing.
    if (method == m) return;
    method = m;
    ++count;
}

}  // namespace

// Parsing just records what was asked; checks on combinations wait until all options are read, so
// that their order is free. For instance, the resize mark may stand before the word rftra that
// makes it valid.
void cmd_lmrealign() {
    require_data("realigning landmarks");
    if (!landnc) error_exit("No landmark characters in matrix");
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    seed_random();
    // These switches are globals read by the alignment code, so a setting from an earlier command
    // would otherwise carry over into this one.
    warnd_4_missing = lmalign_resize = skip_angling = 0;
    auto* sel = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    // With no centres, the matrix rotations turn about the origin and shifts have no centre to
    // update, until a method supplies its own array.
    centerpts = nullptr;
    // Defaults for whatever is not given: the outgroup as reference and tree 0. The -1 in p1 and
    // p2 means no pair was read, and the range check of the two-point branch rejects it.
    int method = LMA_NONE, methods = 0, ref = outgroup, tree = 0, randcycles = 0, p1 = -1, p2 = -1;
    bool listed = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        if (c == '/') {
            read_nonblank();
            // A slash ahead of any method leaves the list unread, because the check after the loop
            // then ends the command. If the list yields nothing, listed stays false and the
            // default selection applies.
            if (method != LMA_NONE) listed = parse_scope_list(sel, 0, nc, "character", charnames) != 0;
            break;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            read_name();
            int o = find_option_in_table(cmdname, lmrealign_words, 7);
            if (o == 0) {
                int n = read_int_arg();
                if (n < 0) error_exit("Must give number of cycles of improvement/perturbation for tree-alignment");
                ciclos = n;
                // Giving cycles or level is enough to choose the tree method; the tree is then 0
                // unless the tree option names another.
                lmrealign_choose(method, methods, LMA_TREE);
            } else if (o == 1) {
                int n = read_int_arg();
                if (n < 0 || n > 4) error_exit("Must give level of throughness for tree-alignment (0-4)");
                level = n;
                lmrealign_choose(method, methods, LMA_TREE);
            } else if (o == 2) {
                lmrealign_choose(method, methods, LMA_RFTRA);
            } else if (o == 3) {
                lmrealign_choose(method, methods, LMA_TWOPOINT);
            } else if (o == 4) {
                int n = read_int_arg();
                check_tree_number(n);
                tree = n;
                lmrealign_choose(method, methods, LMA_TREE);
            } else if (o == 5) {
                lmrealign_choose(method, methods, LMA_PAIRLIN);
            } else if (o == 6) {
                int n = read_int_arg();
                if (n < 0) error_exit("Must give number of cycles of random moves!");
                randcycles = n;
                lmrealign_choose(method, methods, LMA_RANDOM);
            }
            continue;
        }
        read_nonblank();
        if (c == '(') {
            // The pair in parentheses selects the two-point method by itself, with or without the
            // word twopoint.
            p1 = read_int_arg();
            if (p1 < 0) error_exit("Expected first landmark for 2-point registration ...");
            p2 = read_int_arg();
            if (p2 < 0) error_exit("Expected second landmark for 2-point registration ...");
            if (read_nonblank() != ')') error_exit("Expected closing parenthesis...");
            lmrealign_choose(method, methods, LMA_TWOPOINT);
        } else if (c == '[') {
            int d = read_nonblank();
            if (d == ']') error_exit("Reference taxon expected within brackets");
            ref = read_taxon_or_node();
            if (read_nonblank() != ']') error_exit("Closing brackets expected");
        } else if (c == '!') {
            lmalign_resize = 1;
        } else if (c == '=') {
            skip_angling = 1;
        } else {
            char text[48];
            std::snprintf(text, sizeof text, "Uknown option for realigning: %c", c);
            error_exit(text);
        }
    }
    if (method == LMA_NONE) {
        if (lmalign_resize) error_exit("Must specify some type of alignment: rftra or pairmin");
        error_exit("Must specify some type of alignment: rftra, twopoint, pairlin, tree, or random");
    }
    if (methods > 1) error_exit("You cannot specify several types of alignment together!");
    if (lmalign_resize && method != LMA_RFTRA && method != LMA_PAIRLIN)
        error_exit("You can change the size of configurations only in pairlin and rftra superimposition ");
    if (skip_angling && method != LMA_PAIRLIN)
        error_exit("Rotations can be skipped only with \"pairlin\" option");
    // Needed although the tree option checks its own number: when just cycles or level was given,
    // tree still holds the default 0, which has not been checked yet.
    if (method == LMA_TREE) check_tree_number(tree);
    if (!listed)
        for (int h = 0; h < nc; ++h) sel[h] = goestoland[h] >= 0;
    // Sets the shared Fermat scale to 1 before any method runs, whatever value an earlier
    // operation left in it.
    fermat_scale = 1.0;
    bool warned_char = false, warned_small = false;
    int selected = 0;
    for (int h = 0; h < nc; ++h) {
        // From here sel is reduced to plain 0 or 1, so the later loops can test it directly
        // instead of going through lm_marked.
        if (!lm_marked(sel[h])) {
            sel[h] = 0;
            continue;
        }
        char text[160];
        if (goestoland[h] < 0) {
            sel[h] = 0;
            // One warning stands for all such characters and names the first one found.
            if (!warned_char) {
                std::snprintf(text, sizeof text,
                              "Some characters (e.g. %i) are not landmark configurations; they will be skipped", h);
                warn_user(text);
                warned_char = true;
            }
            continue;
        }
        // At least three landmarks are required: a configuration of 2 is dropped, one of 3 is
        // kept.
        if (gnumrecs[goestoland[h]] <= 2) {
            sel[h] = 0;
            if (!warned_small) {
                std::snprintf(text, sizeof text,
                              "Some characters (e.g. %i) are configurations with only %i landmarks; they will be "
                              "skipped",
                              h, gnumrecs[goestoland[h]]);
                warn_user(text);
                warned_small = true;
            }
            continue;
        }
        sel[h] = 1;
        ++selected;
    }
    char text[160];
    int skipped = 0;
    if (method == LMA_TREE) {
        worktodo = ciclos * selected;
        workdone = 0;
        for (int h = 0; h < nc; ++h) {
            if (!sel[h]) continue;
            int conf = goestoland[h];
            // Must be set before the method runs, because lmalign_pair_dist takes its weights from
            // global_conf and not from an argument.
            global_conf = conf;
            // Every configuration starts from the same seeds, the landmark optimizer's included.
            seed_random();
            lm_seed_random(-1);
            // The weight test comes first, so lmalign_tree is not run on a configuration without
            // weight. Both outcomes lower selected, but skipped counts just the refusals of
            // lmalign_tree, which have their own note at the end.
            if (!lmalign_conf_has_weight(conf)) {
                --selected;
            } else if (!lmalign_tree(tree, conf)) {
                sel[h] = 0;
                --selected;
                ++skipped;
            }
        }
        clear_progress_line();
        // A zero entry marks a taxon that is not in the tree; the first one found is enough to
        // print the note once.
        const int32_t* given = get_tree(tree);
        for (int t = 0; t < nt; ++t)
            if (!given[t]) {
                std::snprintf(text, sizeof text, "Note: only taxa included in tree %i were aligned\n", tree);
                print_strings(text);
                break;
            }
    } else if (method == LMA_PAIRLIN) {
        worktodo = selected;
        workdone = 0;
        bool warned_size = false;
        for (int h = 0; h < nc; ++h) {
            if (!sel[h]) continue;
            int conf = goestoland[h];
            global_conf = conf;
            // Tested inside the loop, so the warning appears once and just when there is a
            // configuration to align.
            if (lmalign_resize && !warned_size) {
                warn_user(lmrealign_size_warning);
                warned_size = true;
            }
            report_progress(workdone, worktodo, "Aligning");
            ++workdone;
            // Configurations with zero weight still advance the progress count but leave the
            // total: with 5 selected and one of zero weight, the report says 4.
            if (lmalign_conf_has_weight(conf))
                lmalign_pairlin(ref, conf);
            else
                --selected;
        }
        clear_progress_line();
    } else if (method == LMA_RANDOM) {
        // Seeded once for the whole run, unlike the tree method, which seeds again before each
        // configuration.
        seed_random();
        worktodo = randcycles * selected;
        workdone = 0;
        // The argument 1 makes lmalign_random build and write back its own node table; the steps
        // passed are 0.1 in x, 0.1 in y and 3.0 for the angle.
        for (int h = 0; h < nc; ++h)
            if (sel[h]) lmalign_random(goestoland[h], randcycles, 1, 0.1, 0.1, 3.0);
        clear_progress_line();
    } else if (method == LMA_TWOPOINT) {
        for (int h = 0; h < nc; ++h) {
            if (!sel[h]) continue;
            int conf = goestoland[h];
            if (landims[conf] == 3) {
                std::snprintf(text, sizeof text,
                              "Sorry, 2-point registration can only handle 2D landmark data; character %i is 3D", h);
                error_exit(text);
            }
            // Landmarks count from 0, so a configuration of 4 accepts 0 to 3. The test is made for
            // each character, as their numbers of landmarks can differ.
            for (int p : {p1, p2})
                if (p < 0 || p >= gnumrecs[conf]) {
                    std::snprintf(text, sizeof text, "No landmark  %i in character %i", p, h);
                    error_exit(text);
                }
            if (p1 == p2) error_exit("Registration landmarks must be different");
            lmalign_twopoint(ref, conf, p1, p2);
        }
    } else {
        worktodo = selected;
        workdone = 0;
        if (lmalign_resize) warn_user(lmrealign_size_warning);
        for (int h = 0; h < nc; ++h) {
            if (!sel[h]) continue;
            int conf = goestoland[h];
            if (landims[conf] == 3) {
                std::snprintf(text, sizeof text, "RFTRA can only handle 2D landmark data; character %i is 3D", h);
                error_exit(text);
            }
            report_progress(workdone, worktodo, "Aligning");
            ++workdone;
            lmalign_rftra(ref, conf);
        }
        clear_progress_line();
    }
    // The common start of the report is built after the loops, when selected has its final value;
    // each branch below adds its own ending.
    std::snprintf(text, sizeof text, "Landmark matrix modified for %i configuration(s) ", selected);
    if (method == LMA_TREE) {
        char line[96];
        std::snprintf(line, sizeof line, "by reference to tree %i\n", tree);
        print_strings(text, line);
        if (skipped) {
            std::snprintf(line, sizeof line,
                          "Note: %i configs. were skipped due to missing entries in some landmarks\n", skipped);
            print_strings(line);
        }
    } else if (method == LMA_PAIRLIN) {
        print_strings(text, "\nminimizing linear distances against taxon ", taxname[ref], "\n");
    } else if (method == LMA_RANDOM) {
        char line[64];
        std::snprintf(line, sizeof line, "by %i cycles of random moves\n", randcycles);
        print_strings(text, line);
    } else if (method == LMA_TWOPOINT) {
        char line[96];
        std::snprintf(line, sizeof line, "by two point registration on landmarks %i and %i\n", p1, p2);
        print_strings(text, line);
    } else {
        print_strings(text, "with RFTRA against a reference taxon\n");
    }
}

}  // namespace zem
