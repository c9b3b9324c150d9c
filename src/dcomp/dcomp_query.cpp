// The questions of a comparison of two data sets: the header of the decisions files, the one
// answer protocol (preset answer, replay from a decisions file, or a key typed), and the
// questions about taxa, characters and states with their decision lines.
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

// These flags record which report headings this run has already produced, so the questions below
// print them once and later decision lines simply follow on. A question builds its description and
// passes it to answer_query, which takes the letter from a preset, a replayed file or the
// keyboard. The taxon, character and state questions then turn that letter into a decision line
// through dcomp_echo_match. dcomp_reset_queries must run before each comparison, or headings of
// the last run would count as printed.
int inited_report = 0;        // 1 heading of the report printed, 2 heading of the item printed
int inited_state_report = 0;  // "States report" printed in this run
int taxa_heading = 0, chars_heading = 0;
// The value -1 equals no character index, so the first state question of a run prints its pair
// heading.
int state_pair_a = -1, state_pair_b = -1;  // the pair whose state heading is printed

// The same code has two effects: in a decisions file it ends the replay and questions move to the
// keyboard, while typed at the keyboard it interrupts the run.
constexpr int ESCAPE = 27;

// Report text that goes to the log and the display buffer, not to the screen.
void print_unshown(const std::string& text) {
    // The whole value is saved, not just bit 2, so a caller that had already set that bit finds it
    // still set afterwards.
    unsigned char was = silent;
    silent |= 2;
    print_strings(text.c_str());
    silent = was;
}

void put_stderr(const char* text) {
    std::fputs(text, stderr);
    // Flushed at once so that the question is visible before the program waits for a key.
    std::fflush(stderr);
}

// The heading of the base names over a column of decision lines.
std::string base_names_heading() {
    // The five blanks between the names match the space that dcomp_echo_match fills with two
    // blanks, the sign and two more, so the headings stand over their columns.
    return dcomp_fmt("     %45s     %-45s\n", dcomp_base1.c_str(), dcomp_base2.c_str()) +
           "                              --------------------     -------------------- \n";
}

// The common protocol: the answer (a letter of `allowed`), from the preset, the decisions
// input file or the keyboard; recorded when it was asked for.
int answer_query(int* preset, const char* allowed, const std::string& text,
                 const char* question) {
    clear_progress_line();
    // The description goes to the log whether the answer is preset or asked for.
    print_unshown(text);
    // A preset is returned as it stands, without a check against `allowed` and without being
    // recorded. A decisions file therefore holds letters only for questions really asked, which is
    // why its header must prove that the presets were the same.
    if (*preset != 0) return *preset;
    put_stderr((text + question).c_str());
    set_key_wait_mode(1);
    int answer = 0;
    // Bytes that are not allowed letters are skipped, so with "yn" the bytes "@y" give 'y'. Case
    // is not folded here, unlike for typed keys; recorded letters already have the case that
    // `allowed` uses.
    while (!answer && autoresponse_infile) {
        int c = std::fgetc(autoresponse_infile);
        if (c == EOF || c == ESCAPE) {
            dcomp_end_infile();
            break;
        }
        // The test for zero is needed because strchr also finds the terminating null of `allowed`.
        if (c && std::strchr(allowed, c)) answer = c;
    }
    // Reached without a replay file, or when it ran out during this very question, so the question
    // being asked is not lost.
    if (!answer) {
        for (;;) {
            int k = wait_key();
            if (k < 0 || k == ESCAPE) {
                answer = ESCAPE;
                break;
            }
            // Prompts show some choices as capitals, such as "(A)ccept", while `allowed` is in
            // lower case.
            k = std::tolower(k);
            if (k && std::strchr(allowed, k)) {
                answer = k;
                break;
            }
        }
    }
    put_stderr("\r\n");
    set_key_wait_mode(0);
    // Tested after key wait mode has been switched off, so the error path does not start with that
    // mode still on.
    if (answer == ESCAPE) error_exit("User interrupt");
    // Replayed letters are written too, so the new decisions file is complete in itself and does
    // not depend on the one it was replayed from.
    if (autoresponse_outfile) std::fputc(answer, autoresponse_outfile);
    return answer;
}

// The names in a decisions file: blanks stand as "^".
std::string caret_name(const std::string& name) {
    // read_file_word ends a word at any white space, so a name with a blank would be read back as
    // two words. "my data" is written as "my^data", and the comparison applies the same change to
    // the current name.
    std::string s = name;
    for (char& c : s)
        if (c == ' ') c = '^';
    return s;
}

// Skips leading white space and also consumes the one character that ends the word. At the end of
// the file it returns what it has, possibly an empty string.
std::string read_file_word(std::FILE* f) {
    std::string w;
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
        w += static_cast<char>(c);
        c = std::fgetc(f);
    }
    return w;
}

}  // namespace

void dcomp_states_heading() {
    if (inited_state_report) return;
    inited_state_report = 1;
    print_strings("\nStates report:\n\n");
}

// Formats twice: the first pass only measures the length, the second writes into a string of
// exactly that size, so a line has no fixed limit.
std::string dcomp_fmt(const char* format, ...) {
    va_list ap, again;
    va_start(ap, format);
    // The first vsnprintf uses up its argument list, so the second pass needs a copy taken
    // beforehand.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    // A negative result signals a formatting error and gives an empty string, as does an empty
    // line.
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size is one more than the text because vsnprintf also writes a terminating null, which
    // lands on the string's own terminator.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, again);
    va_end(again);
    return s;
}

std::string dcomp_cut45(const char* name) {
    std::string s = name ? name : "";
    // A width such as %45s pads short names but does not cut long ones, so the cut is what keeps
    // the report columns aligned. A null name has become an empty string by now.
    if (s.size() > 45) s.resize(45);
    return s;
}

void dcomp_reset_queries() {
    inited_report = inited_state_report = 0;
    taxa_heading = chars_heading = 0;
    state_pair_a = state_pair_b = -1;
}

void dcomp_decisions_header() {
    // Each option is one byte, and the order must stay in step with `what`, which names the option
    // at the same index. Changing the order or the count makes existing decisions files
    // unreadable. The options matter because they decide which questions are asked; with other
    // presets the recorded letters would answer the wrong questions.
    const int header[11] = {dcomp_use_alignment,  compare_states,        autoresponse_chars,
                            autoresponse_taxa,    autoresponse_missing,  autoresponse_settings,
                            autoresponse_states,  autoresponse_data,     autoresponse_landmarks,
                            autoresponse_stateseq, use_taxorder};
    static const char* const what[11] = {
        "string-matching",   "comparing state names",        "matching characters",
        "matching taxa",     "missing entries",              "character settings",
        "matching states",   "different observed entries",   "matching landmark configurations",
        "sequence of states in additive characters", "using taxon (instead of char) sequence"};
    if (std::FILE* f = autoresponse_outfile) {
        for (int v : header) std::fputc(v, f);
        // The "@" follows the second name's line end, which read_file_word consumes. It is then
        // the first byte answer_query meets, and is passed over because it is not an allowed
        // letter.
        std::fputs((caret_name(dcomp_name1) + "\n" + caret_name(dcomp_name2) + "\n@").c_str(), f);
        std::fflush(f);
    }
    if (std::FILE* f = autoresponse_infile) {
        for (int k = 0; k < 11; ++k) {
            // A file that is too short gives EOF, which is negative and so differs from any option
            // value of zero or more.
            int c = std::fgetc(f);
            if (c != header[k])
                error_printf("\nSorry, file to take responses from was\ncreated with a different "
                             "option for\n%s\n",
                             what[k]);
        }
        std::string a = read_file_word(f);
        std::string b = read_file_word(f);
        if (a != caret_name(dcomp_name1) || b != caret_name(dcomp_name2))
            error_printf("\nSorry, file to take responses from was\ncreated with a different "
                         "option for\n%s\n",
                         "input files");
    }
}

void dcomp_close_decisions() {
    if (autoresponse_infile) std::fclose(autoresponse_infile);
    if (autoresponse_outfile) std::fclose(autoresponse_outfile);
    // With both pointers null, later questions go to the keyboard unrecorded, and a second call
    // does nothing.
    autoresponse_infile = autoresponse_outfile = nullptr;
}

// Ends only the reading side: answers typed from here on still go to the output file when one is
// open. The null pointer is what sends answer_query to the keyboard.
int dcomp_end_infile() {
    if (!autoresponse_infile) return 0;
    put_stderr("\n(end of infile, switching to screen now)\n");
    std::fclose(autoresponse_infile);
    autoresponse_infile = nullptr;
    return 1;
}

void dcomp_echo_match(const char* a, int sign, const char* b, bool star) {
    std::string ca = dcomp_cut45(a), cb = dcomp_cut45(b);
    // The star takes the place of one blank after the sign, so starred and plain lines keep the
    // same width.
    print_strings(dcomp_fmt(star ? "     %45s  %c* %-45s" : "     %45s  %c  %-45s", ca.c_str(), sign,
                      cb.c_str())
                      .c_str(),
                  "\n");
}

// Only names that are close but not identical lead to a question and a decision line; clear cases
// return silently.
int dcomp_ask_same_taxon(const char* a, int i, const char* b, int j) {
    if (!dcomp_use_alignment) {
        if (!a || !b) return 0;
        // Equal lengths turn the prefix comparison into one of whole names, so "Homo" does not
        // match "Homo_sapiens".
        return !nocase_prefix_mismatch(a, b) && std::strlen(a) == std::strlen(b);
    }
    // With a limit of 0.75, for example, a similarity of 1 is accepted, 0.6 is rejected, and 0.9
    // is put to the user.
    double sim = string_similarity(name_match_limit, a, b);
    if (sim == 1) return 1;
    if (sim < name_match_limit) return 0;
    if (!taxa_heading) {
        taxa_heading = 1;
        print_strings("Equivalence between taxa ( =same !different):\n\n",
                      base_names_heading().c_str());
    }
    std::string ca = dcomp_cut45(a), cb = dcomp_cut45(b);
    std::string text = dcomp_fmt("\nTaxa:\n\n  %3i in %s - %s\n  %3i in %s - %s\n\n", i,
                           dcomp_base1.c_str(), ca.c_str(), j, dcomp_base2.c_str(), cb.c_str());
    int same = answer_query(&autoresponse_taxa, "yn", text, "are they the same ? ") == 'y';
    dcomp_echo_match(a, same ? '=' : '!', b, false);
    return same;
}

namespace {

// The states of a character, one per line, for a question.
std::string state_list(int c) {
    std::string s;
    const char_code_rec& cc = charcodes[c];
    // Without names only the range can be shown: four states give "0-3". When names exist but one
    // is null, that state alone falls back to its number below.
    if (!statenames || !statenames[c]) return dcomp_fmt("        state(s) 0-%i\n", cc.num_states - 1);
    for (uint32_t k = 0; k < cc.num_states; ++k)
        s += statenames[c][k] ? dcomp_fmt("        %s\n", statenames[c][k])
                              : dcomp_fmt("        state %i\n", static_cast<int>(k));
    return s;
}

}  // namespace

// kind: 0 without state comparison, 1 identical states, 2 different states.
int dcomp_query_character(int a, int b, int kind) {
    // No similarity test is made here: the caller has already decided that this pair needs a
    // question, and `kind` says what it found.
    if (!chars_heading) {
        chars_heading = 1;
        print_strings("Equivalence between characters ( =same !different):\n\n",
                      base_names_heading().c_str());
    }
    std::string na = dcomp_cut45(charnames[a]), nb = dcomp_cut45(charnames[b]);
    // Indices are those of the combined matrix, but the user knows each character by its number in
    // its own file, so both are converted for display.
    int oa = dcomp_combined_to_own(a), ob = dcomp_combined_to_own(b);
    std::string text;
    if (kind == 2) {
        text = dcomp_fmt("\nCharacters, different states:\n\n   %3i of %s - %s\n", oa, dcomp_base1.c_str(),
                   na.c_str()) +
               state_list(a) +
               dcomp_fmt("   %3i of %s - %s\n", ob, dcomp_base2.c_str(), nb.c_str()) + state_list(b) +
               "\n";
    } else {
        text = (kind ? "\nCharacters with identical states:\n\n" : "\nCharacters:\n\n") +
               dcomp_fmt("   %3i in %s - %s\n   %3i in %s - %s\n\n", oa,
                   dcomp_base1.c_str(), na.c_str(), ob, dcomp_base2.c_str(), nb.c_str());
    }
    int same = answer_query(&autoresponse_chars, "yn", text, "are they the same character ? ") == 'y';
    dcomp_echo_match(charnames[a], same ? '=' : '!', charnames[b], kind == 2);
    return same;
}

int dcomp_ask_same_state(int a, int b, int i, int j) {
    // Both characters must have state name tables here, since neither table is tested for null.
    const char* sa = statenames[a][i];
    const char* sb = statenames[b][j];
    double sim = string_similarity(name_match_limit, sa, sb);
    if (sim < name_match_limit) return 0;
    if (sim == 1) return 1;
    dcomp_states_heading();
    int oa = dcomp_combined_to_own(a), ob = dcomp_combined_to_own(b);
    // The heading is repeated whenever the pair differs from the one last shown, so returning to
    // an earlier pair prints it again.
    if (state_pair_a != a || state_pair_b != b) {
        state_pair_a = a;
        state_pair_b = b;
        print_strings(dcomp_fmt("      Characters %i (%s) ", oa, charnames[a]).c_str(),
                      dcomp_fmt("of %s\n", dcomp_base1.c_str()).c_str(),
                      dcomp_fmt("          and    %i (%s) ", ob, charnames[b]).c_str(),
                      dcomp_fmt("of %s\n", dcomp_base2.c_str()).c_str(),
                      "Equivalence between states:\n\n", base_names_heading().c_str());
    }
    std::string ca = dcomp_cut45(sa), cb = dcomp_cut45(sb);
    std::string text = dcomp_fmt("    State %i (%s) of char. %i (%s) - matrix %s\n", i, ca.c_str(), oa,
                           charnames[a], dcomp_base1.c_str()) +
                       "     and \n" +
                       dcomp_fmt("    State %i (%s) of char. %i (%s) - matrix %s\n", j, cb.c_str(), ob,
                           charnames[b], dcomp_base2.c_str()) +
                       "\n";
    int same = answer_query(&autoresponse_states, "yn", text, "Are they the same state ? ") == 'y';
    dcomp_echo_match(sa, same ? '=' : '!', sb, false);
    return same;
}

namespace {

int preserve_query(int* preset, const char* first, const char* word, const char* second,
                   const char* header) {
    // The header is part of the description, so it reaches the log even when a preset settles the
    // question. Without `word` the two settings stand alone on either side of the slash.
    std::string text = std::string(header ? header : "") +
                       (word ? dcomp_fmt("Set to %s %s / %s\n", first, word, second)
                             : dcomp_fmt("Set to %s / %s\n", first, second));
    std::string question = dcomp_fmt("Preserve setting of %s?\n", dcomp_base1.c_str());
    return answer_query(preset, "yn", text, question.c_str()) == 'y';
}

// The name of fused state k of the matched pair c (first data set) and d.
std::string fused_state_name(int c, int d, int k, bool* mismatch) {
    // `c` must be a character of the first data set, because the fused lists are indexed by it.
    const dcomp_fused_list& list = dcomp_corr.gmatchst[static_cast<size_t>(c)];
    *mismatch = false;
    // Without a fused list the states correspond in order, so k serves for both characters.
    int sa = k, sb = k;
    if (list.made) {
        if (static_cast<size_t>(k) >= list.pairs.size()) return std::to_string(k);
        sa = list.pairs[static_cast<size_t>(k)][0];
        // -1 means that the second character lacks this state. A pair {1, -1} takes the first
        // character's name for state 1 and sets `mismatch`; a pair {-1, 2} takes the second's name
        // for state 2 and leaves it clear.
        sb = list.pairs[static_cast<size_t>(k)][1];
        *mismatch = sb < 0;
    }
    if (sa >= 0 && statenames && statenames[c] && statenames[c][sa]) return statenames[c][sa];
    if (sb >= 0 && statenames && statenames[d] && statenames[d][sb]) return statenames[d][sb];
    return std::to_string(k);
}

// The states of one cell, one per line, then the file it comes from.
std::string cell_text(int c, int d, uint32_t cell, bool second, const std::string& base) {
    std::string s;
    // Tested as a whole value before the bits are read, so that a missing entry shows as "?" and
    // not as a list of states.
    if (cell == MISSING) {
        s = "        ?";
    } else {
        // Each set bit is one fused state: a cell of 5 has bits 0 and 2 and gives two lines.
        for (int k = 0; k < 32; ++k) {
            if (!(cell & (1u << k))) continue;
            bool mismatch = false;
            // The line break goes before each state but the first, so that the arrow and file name
            // end up on the last state's line.
            if (!s.empty()) s += "\n";
            s += "        " + fused_state_name(c, d, k, &mismatch);
            if (second && mismatch) s += " (state mismatch)";
        }
    }
    return s + " --> in " + base + "\n";
}

}  // namespace

// Set by the code that walks through the cells and counted down by each cell question, which uses
// it to decide whether to offer an answer for all the rest.
int numdifsnow = 0;

// Leaves bit 1 alone, so the main heading of the differences is not repeated.
void dcomp_clear_item_heading() { inited_report &= ~2; }

int dcomp_ask_preserve_setting(const char* first, const char* word, const char* second,
                               const char* header) {
    return preserve_query(&autoresponse_settings, first, word, second, header);
}

int dcomp_ask_preserve_sequence(const char* first, const char* word, const char* second,
                                const char* header) {
    return preserve_query(&autoresponse_stateseq, first, word, second, header);
}

int dcomp_answer_query(int* preset, const char* allowed, const std::string& text,
                       const char* question) {
    return answer_query(preset, allowed, text, question);
}

void dcomp_print_unshown(const std::string& text) { print_unshown(text); }

int dcomp_report_state() { return inited_report; }

// Setting bit 1 keeps the next cell question from adding the main heading, and setting bit 2 does
// the same for the item heading.
void dcomp_set_report_state(int bits) { inited_report = bits; }

int dcomp_ask_cell_differences(int t, int c, int d, uint32_t a, uint32_t b) {
    // True when exactly one of the two cells is missing.
    bool missing_pair = (a == MISSING) != (b == MISSING);
    // With the preset 'i' such a pair is handled like any other difference, with the data preset
    // and the choice of both.
    bool missing_query = missing_pair && autoresponse_missing != 'i';
    std::string text;
    // Headings are added to the description instead of being printed directly, so they reach the
    // log and the prompt together with the question they belong to.
    if (!(inited_report & 1)) text += "\nDifferences in matrix cells:\n\n";
    inited_report |= 1;
    std::string na = dcomp_cut45(charnames[c]), nb = dcomp_cut45(charnames[d]);
    int oa = dcomp_combined_to_own(c), ob = dcomp_combined_to_own(d);
    std::string tname = dcomp_cut45(taxname[t]);
    // The item heading names what stays the same from one question to the next: the taxon when
    // going taxon by taxon, otherwise the character pair. The other part is repeated in each
    // question.
    if (use_taxorder) {
        if (!(inited_report & 2)) text += dcomp_fmt("\n  Taxon %s\n\n", tname.c_str());
        text += dcomp_fmt("     Char. %s, %i of %s\n     (=%s, %i of %s)\n\n", na.c_str(), oa,
                    dcomp_base1.c_str(), nb.c_str(), ob, dcomp_base2.c_str());
    } else {
        if (!(inited_report & 2))
            text += dcomp_fmt("\n  Char. %s, %i of %s\n  (=%s, %i of %s)\n\n", na.c_str(), oa,
                        dcomp_base1.c_str(), nb.c_str(), ob, dcomp_base2.c_str());
        text += dcomp_fmt("     Taxon %i (%s)", t, tname.c_str());
    }
    inited_report |= 2;
    text += "\n" + cell_text(c, d, a, false, dcomp_base1) + cell_text(c, d, b, true, dcomp_base2);
    std::string question =
        missing_query ? std::string("\n\nUse observed entry?")
                      : dcomp_fmt("\n\nUse states of %s (y), %s (n), or both (b)", dcomp_base1.c_str(),
                            dcomp_base2.c_str());
    // The count includes the present difference, so with three left the prompts say "all 3", then
    // "all 2", and the last one offers no such choice.
    if (numdifsnow > 1)
        question += use_taxorder ? dcomp_fmt(",\n(A)ccept for all %i diffs in %s, (R)eject all",
                                       numdifsnow, tname.c_str())
                                 : dcomp_fmt(",\n(A)ccept for all %i diffs in this character, (R)eject all",
                                       numdifsnow);
    question += "?";
    // Counted down before any return, so differences settled by a preset are counted as well.
    if (numdifsnow > 0) --numdifsnow;
    // A preset for missing entries is settled here: the description is still logged, but nothing
    // is prompted or recorded.
    if (missing_query && (autoresponse_missing == 'y' || autoresponse_missing == 'n')) {
        dcomp_print_unshown(text);
        return autoresponse_missing == 'y' ? 1 : 0;
    }
    int* preset = missing_query ? &autoresponse_missing : &autoresponse_data;
    int answer = answer_query(preset, missing_query ? "ynar" : "ynbar", text, question.c_str());
    switch (answer) {
    case 'a':
        // Later questions that use the data preset are now answered without asking, so one
        // recorded 'a' stands for all of them and a replay sets the same preset again. 'r' works
        // likewise with 'n'.
        autoresponse_data = 'y';
        return 1;
    case 'r':
        autoresponse_data = 'n';
        return 0;
    case 'b':
        return 2;
    case 'n':
        return 0;
    default:
        return 1;
    }
}

}  // namespace zem
