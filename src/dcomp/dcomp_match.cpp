// Which taxa, characters and states of two data sets are the same: the forced-matches file,
// the passes by name and by question, the reports of what is left unmatched (with the closest
// matches), the fused state lists and the recoding of cells into them, and the checks of the
// names of each data set.
#include "data/data.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "dcomp/dcomp_run.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "macro/macro_store.h"
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {


namespace {

// Set by the first call of warn_symbols and cleared by dcomp_reset_name_warnings, so that one
// warning stands for all the bad symbols met in between.
int warned_symbols = 0;
// Set by ask_same_character when two characters with names alike enough differ in their state
// names; report_unmatched_chars then explains the "*" mark. It stays set until
// dcomp_reset_name_warnings.
int somedifstats = 0;
// State tables of the pair of characters in hand, indexed by state number: statatob leads from the
// first character to the second, statbtoa back. match_states refills both, and
// report_unmatched_states and fuse_states read them, so those two must follow it before the next
// pair is matched.
std::vector<dcomp_state_match> statatob, statbtoa;
// The highest named state of each character in the last match_states, or -1 for both when either
// has no state names.
int lasnamedina = -1, lasnamedinb = -1;

// Equal but for the case of letters. A null name equals nothing, not even another null.
bool same_nocase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends when either string does, so this holds only if both ended together: "wing"
    // against "wings" compares the end of one with "s" and fails.
    return *a == *b;
}

// Data sets 1 and 2 give their own file names; any other number gives the output file.
const char* file_of(int d) {
    return d == 1 ? dcomp_name1.c_str() : d == 2 ? dcomp_name2.c_str() : dcomp_outname.c_str();
}

// Only the first bad symbol since the last reset is shown, as an example; later calls return at
// once, whatever the kind of name or the data set.
void warn_symbols(const char* what, int number, int d) {
    if (warned_symbols) return;
    warned_symbols = 1;
    char buf[600];
    std::snprintf(buf, sizeof buf,
                  "Invalid symbols in taxon/char/state names\n(e.g. %s %i of %.160s,\ninvalid "
                  "for an SVG file)\nwill be changed to \"_\"",
                  what, number, file_of(d));
    warn_user(buf);
}

// Bytes that are not plain ASCII become "_"; true when some did.
bool plain_ascii(char* s) {
    bool changed = false;
    for (; s && *s; ++s)
        if (static_cast<unsigned char>(*s) > 127) {
            *s = '_';
            changed = true;
        }
    return changed;
}

// The number of states named from 0 without a gap.
int named_states(int c) {
    if (!statenames || !statenames[c]) return 0;
    int n = 0, size = state_array_size(c);
    // State sets are 32-bit words and the match tables have 32 entries, so names past state 31 are
    // not counted.
    if (size > 32) size = 32;
    while (n < size && statenames[c][n] && statenames[c][n][0]) ++n;
    return n;
}

bool is_landmark(int c) { return charcodes[c].type == 16; }
bool is_continuous(int c) { return charcodes[c].continuous || c < num_continuous_chars; }

// ----- the forced-matches file -----

[[noreturn]] void list_error(std::FILE* f) {
    // Closes the file before the error is raised, because control does not come back to
    // read_forced_list, which may call this from any point of its parsing.
    std::fclose(f);
    error_printf("Sorry, error in list of taxa/characters (%s)", dcomp_forced_name.c_str());
}

// Reads the first list of the kind named ("taxa" or "characters") into the pairs; false when
// the file has no such list.
struct forced_pair {
    // Numbers from 0 within each data set (not combined numbers), a in the first and b in the
    // second.
    int a, b;
    // True for a pair written with "!": the two are kept from being matched, with each other or
    // with anything else.
    bool apart;
};
// A list is "*", its kind with no space between, then pairs of numbers up to the next "*" or the
// end of the file. For instance "*taxa 0 0 3 !2" makes taxon 0 of both sets the same and keeps
// taxon 3 of the first set and taxon 2 of the second apart. Pairs are appended in the order of the
// file.
bool read_forced_list(const char* kind, int na, int nb, std::vector<forced_pair>& pairs) {
    std::FILE* f = std::fopen(dcomp_forced_name.c_str(), "r");
    if (!f) error_exit("Cannot open file", dcomp_forced_name.c_str(), "for reading");
    int c = std::fgetc(f);
    while (c != EOF && c != '*') c = std::fgetc(f);
    // A file without any "*" is an error, whereas one that has lists but none of the kind wanted
    // only returns false.
    if (c == EOF) list_error(f);
    for (;;) {
        // The loop leaves in c the character that ended the word. The parsing below goes on from
        // it, so it must not be read again or dropped.
        std::string word;
        while ((c = std::fgetc(f)) != EOF && std::isalpha(c)) word += static_cast<char>(c);
        if (word == kind) break;
        while (c != EOF && c != '*') c = std::fgetc(f);
        if (c == EOF) {
            std::fclose(f);
            return false;
        }
    }
    // One flag per item of each side: a number may appear in one pair only, or a later pair would
    // overwrite the partner set by an earlier one.
    std::vector<char> used_a(static_cast<size_t>(na) + 1), used_b(static_cast<size_t>(nb) + 1);
    for (;;) {
        while (c != EOF && c != '*' && !std::isdigit(c) && c != '!') {
            // Between pairs only white space may stand; other text stops the run rather than being
            // skipped.
            if (!std::isspace(c)) list_error(f);
            c = std::fgetc(f);
        }
        if (c == EOF || c == '*') break;
        int n[2] = {-1, -1};
        bool apart = false;
        for (int k = 0; k < 2; ++k) {
            while (c != EOF && std::isspace(c)) c = std::fgetc(f);
            // The "!" counts only before the second number, with or without spaces around it.
            // Before the first number it fails the digit test below.
            if (k == 1 && c == '!') {
                apart = true;
                c = std::fgetc(f);
                while (c != EOF && std::isspace(c)) c = std::fgetc(f);
            }
            if (!std::isdigit(c)) list_error(f);
            long v = 0;
            while (c != EOF && std::isdigit(c)) {
                v = v * 10 + (c - '0');
                if (v > 1000000000) list_error(f);
                c = std::fgetc(f);
            }
            n[k] = static_cast<int>(v);
        }
        // Only digits were read, so the numbers cannot be negative and the upper bounds are
        // enough. The range is tested first, since the flags are indexed by these numbers.
        if (n[0] >= na || n[1] >= nb || used_a[static_cast<size_t>(n[0])] ||
            used_b[static_cast<size_t>(n[1])])
            list_error(f);
        used_a[static_cast<size_t>(n[0])] = used_b[static_cast<size_t>(n[1])] = 1;
        pairs.push_back({n[0], n[1], apart});
    }
    std::fclose(f);
    return true;
}

// The heading is itself a format whose one %s takes the name of the forced-matches file. The names
// are looked up by the pair's own numbers, so each vector must hold its whole data set in order.
void print_forced(const char* heading, const std::vector<forced_pair>& pairs,
                  const std::vector<std::string>& names_a, const std::vector<std::string>& names_b) {
    if (pairs.empty()) return;
    print_strings(dcomp_fmt(heading, dcomp_forced_name.c_str()).c_str());
    for (const forced_pair& p : pairs)
        print_strings(dcomp_fmt("     %45s %c %-45s\n", names_a[static_cast<size_t>(p.a)].c_str(),
                          p.apart ? '!' : '=', names_b[static_cast<size_t>(p.b)].c_str())
                          .c_str());
    print_strings("\n");
}

// ----- closest matches of unmatched items -----

struct best_rec {
    // A position in the other side's list of unmatched items, not a taxon or character number;
    // own_a and own_b turn positions into numbers.
    int partner = -1;
    // Below any real similarity, so the first item compared is taken even when its similarity is
    // 0.
    double sim = -1;
};

// For every pair of unmatched items of the two sides, the similarity relative to the longer
// name; mutual best partners of similarity 0.3333 or more are printed and listed.
// The pairs printed go into the list `list` ("tm" or "cm").
void closest_matches(const std::vector<int>& a, const std::vector<int>& b,
                     const std::vector<std::string>& na, const std::vector<std::string>& nb,
                     const std::vector<int>& own_a, const std::vector<int>& own_b,
                     const char* heading, int list) {
    if (a.empty() || b.empty()) return;
    std::vector<best_rec> best_a(a.size()), best_b(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) {
            double s = string_similarity(-1, na[i].c_str(), nb[j].c_str());
            // The comparison is strict, so among equally similar names the one met first stays the
            // best on both sides.
            if (s > best_a[i].sim) best_a[i] = {static_cast<int>(j), s};
            if (s > best_b[j].sim) best_b[j] = {static_cast<int>(i), s};
        }
    bool headed = false;
    for (size_t i = 0; i < a.size(); ++i) {
        int j = best_a[i].partner;
        // Kept only when each is the other's best. If a0 is closest to b1 but b1 is closest to a2,
        // a0 is passed over, even if b0 was nearly as close to it.
        if (j < 0 || best_b[static_cast<size_t>(j)].partner != static_cast<int>(i)) continue;
        // For a mutual pair both records hold the similarity of the same two names, so testing one
        // side is enough.
        if (best_a[i].sim < 0.3333) continue;
        if (!headed) print_strings(heading);
        headed = true;
        print_strings(dcomp_fmt("\n   %s (%i of %s, similarity=%.3f): \n", na[i].c_str(), own_a[i],
                          dcomp_base1.c_str(), best_a[i].sim)
                          .c_str(),
                      dcomp_fmt("        %s (%i of %s)\n", nb[static_cast<size_t>(j)].c_str(),
                          own_b[static_cast<size_t>(j)], dcomp_base2.c_str())
                          .c_str());
        // Indexed by the number in the first data set, with the number in the second as value. The
        // callers have already filled the list with -1, which stays for items without a close
        // match.
        dcomp_store_list(list, own_a[i], own_b[static_cast<size_t>(j)]);
    }
}

}  // namespace

// The lists used here are 0 for matched taxa, 1 for the closest matches of unmatched taxa, 2 for
// matched characters and 3 for the closest matches of unmatched characters. A list with a negative
// cell was not given a place to be stored, and the value is dropped.
void dcomp_store_list(int which, int i, int value) {
    const dcomp_list_target& t = dcomp_lists[which];
    if (t.cell >= 0) store_cell_value(t.cell + i, value);
}

void dcomp_reset_name_warnings() {
    warned_symbols = 0;
    somedifstats = 0;
}

// ----- numbering -----

int dcomp_first_to_combined(int c) {
    // With continuous characters the combined order is: continuous of the first set, continuous of
    // the second, the rest of the first, the rest of the second. With firstcont 2, seccont 1 and
    // firstnc 5, characters 0 and 1 of the first set stay in place and 2 to 4 become 3 to 5.
    const auto& k = dcomp_corr;
    return (k.totcont == 0 || c < k.firstcont) ? c : c + k.seccont;
}

int dcomp_second_to_combined(int c) {
    // In the same example character 0 of the second set, continuous, becomes 2, and its character
    // 1 becomes 1 + 5 = 6. Without continuous characters the second set simply follows the first.
    const auto& k = dcomp_corr;
    return (k.totcont && c < k.seccont) ? c + k.firstcont : c + k.firstnc;
}

bool dcomp_of_first(int c) {
    // The two continuous blocks are told apart first. Past totcont the first set ends at firstnc +
    // seccont, since the continuous characters of the second were put in before its last block.
    const auto& k = dcomp_corr;
    if (k.totcont == 0) return c < k.firstnc;
    if (c < k.totcont) return c < k.firstcont;
    return c < k.firstnc + k.seccont;
}

int dcomp_combined_to_own(int c) {
    // Undoes dcomp_first_to_combined and dcomp_second_to_combined, and must change along with
    // them. In the example above 6 is not below 5 + 1, so it belongs to the second set and gives
    // back 6 - 5 = 1.
    const auto& k = dcomp_corr;
    if (dcomp_of_first(c)) return (k.totcont == 0 || c < k.firstcont) ? c : c - k.seccont;
    return (k.totcont && c < k.totcont) ? c - k.firstcont : c - k.firstnc;
}

// ----- name checks -----

void dcomp_fix_taxon_symbols(int d) {
    // Works on the taxon names now in memory; d only names the data set in the warning. Quotes and
    // angle brackets go as well as non-ASCII bytes, unlike in plain_ascii, which character and
    // state names pass through.
    for (int t = 0; t < nt; ++t)
        for (char* s = taxname[t]; *s; ++s) {
            unsigned char u = static_cast<unsigned char>(*s);
            if (u > 127 || u == '"' || u == '\'' || u == '<' || u == '>') {
                *s = '_';
                warn_symbols("taxon", t, d);
            }
        }
}

void dcomp_check_names(int d) {
    calc_minmax_steps();
    // Says which data set is at fault before the error ends the reading. The message comes either
    // whole or in three parts, the middle one being the character number.
    auto stop = [d](const char* a, const char* b = nullptr, const char* c = nullptr) {
        print_formatted("Error reading dataset %i\n", d);
        if (c)
            error_exit(a, b, c);
        else
            error_exit(a);
    };
    // A data set without characters has nothing to be named and passes.
    if (nc == 0) return;
    if (!charnames || !statenames)
        stop("Cannot compare/combine matrices: all characters and states must be named");
    for (int c = 0; c < nc; ++c) {
        // Continuous and landmark characters have no state names to compare, so a character name
        // is all that is asked of them.
        bool discrete = !is_continuous(c) && !is_landmark(c);
        if (!charnames[c] || !charnames[c][0] || (discrete && !statenames[c]))
            stop("Cannot compare/combine matrices: character", int_to_str(c), "is not named");
        if (!discrete) continue;
        if (plain_ascii(charnames[c])) warn_symbols("char.", c, d);
        // Counted up to the first gap: with names for states 0, 1 and 3 and num_states 4 this is
        // 2, and the loop below stops at state 2. Names beyond num_states are allowed.
        int named = named_states(c);
        for (int s = 0; s < static_cast<int>(charcodes[c].num_states); ++s)
            if (s >= named) {
                print_formatted("Error reading dataset %i\n", d);
                error_printf("Cannot compare/combine matrices: character %i (%s), state %i is "
                             "unnamed",
                             c, charnames[c], s);
            }
        for (int s = 0; s < named; ++s) plain_ascii(statenames[c][s]);
    }
}

// ----- taxa -----

void dcomp_match_taxa() {
    auto& k = dcomp_corr;
    const int fa = k.firstax, sa = k.sectax;
    // Slots 0 to fa - 1 are the taxa of the first set and fa onwards those of the second. While
    // matching, -1 means free, another slot number is the partner, and a slot's own number marks a
    // taxon kept apart by the forced list. Partners point at each other, so both entries must be
    // set together.
    k.taxcorresp.assign(static_cast<size_t>(fa + sa), -1);
    auto& tc = k.taxcorresp;
    dcomp_taxon_total = dcomp_taxon_slots;
    if (!dcomp_forced_name.empty()) {
        std::vector<forced_pair> pairs;
        if (read_forced_list("taxa", fa, sa, pairs)) {
            std::vector<std::string> na(k.slotnames.begin(), k.slotnames.begin() + fa),
                nb(k.slotnames.begin() + fa, k.slotnames.end());
            print_forced("\nTaxon correspondences, pre-defined in %s:\n\n", pairs, na, nb);
            for (const forced_pair& p : pairs) {
                // With fa 10, the pair "3 2" joins slots 3 and 12, while "3 !2" makes each of the
                // two point at itself.
                int sb = fa + p.b;
                tc[static_cast<size_t>(p.a)] = p.apart ? p.a : sb;
                tc[static_cast<size_t>(sb)] = p.apart ? sb : p.a;
            }
        }
    }
    // Exact names first, then the questions.
    for (int i = 0; i < fa; ++i) {
        // Passes over forced pairs and also taxa kept apart, whose entry is no longer -1.
        if (tc[static_cast<size_t>(i)] != -1) continue;
        for (int j = fa; j < fa + sa; ++j)
            if (tc[static_cast<size_t>(j)] == -1 &&
                same_nocase(k.slotnames[static_cast<size_t>(i)].c_str(),
                            k.slotnames[static_cast<size_t>(j)].c_str())) {
                // Taking the first free namesake and marking both ends at once keeps a repeated
                // name from giving two taxa the same partner.
                tc[static_cast<size_t>(i)] = j;
                tc[static_cast<size_t>(j)] = i;
                // Two slots turn out to be one taxon, so the combined matrix needs one fewer.
                --dcomp_taxon_total;
                break;
            }
    }
    // The questions wait until every exact match is settled, so that an approximate partner cannot
    // take a taxon whose namesake comes later in the first set. The first pair accepted ends the
    // search for taxon i.
    for (int i = 0; i < fa; ++i) {
        if (tc[static_cast<size_t>(i)] != -1) continue;
        for (int j = fa; j < fa + sa; ++j) {
            if (tc[static_cast<size_t>(j)] != -1) continue;
            if (dcomp_ask_same_taxon(k.slotnames[static_cast<size_t>(i)].c_str(), i,
                                     k.slotnames[static_cast<size_t>(j)].c_str(), j - fa)) {
                tc[static_cast<size_t>(i)] = j;
                tc[static_cast<size_t>(j)] = i;
                --dcomp_taxon_total;
                break;
            }
        }
    }
    // The mark of a taxon kept apart becomes negative, because from here on an entry of 0 or more
    // is read as a partner; left as it was, dcomp_report_unmatched_taxa would count the taxon as
    // shared.
    for (int s = 0; s < fa + sa; ++s)
        if (tc[static_cast<size_t>(s)] == s) tc[static_cast<size_t>(s)] = -2;
    // Slot fa is the first taxon of the second set. The test comes last, so it also catches a
    // first taxon that the forced list or an answer joined to another one.
    if (fa > 0 && sa > 0 && tc[0] != fa)
        error_exit("Cannot compare matrices: first taxon must be the same in both matrices");
}

int dcomp_report_unmatched_taxa() {
    const auto& k = dcomp_corr;
    const int fa = k.firstax, sa = k.sectax;
    std::vector<int> ua, ub, own_a, own_b;
    std::vector<std::string> na, nb;
    // Counted on the first set's side only, so each matched pair counts once; this is the value
    // returned.
    int shared = 0;
    for (int i = 0; i < fa; ++i) {
        if (k.taxcorresp[static_cast<size_t>(i)] >= 0) {
            ++shared;
            continue;
        }
        ++comp_taxa;
        ++comp_taxa_add;
        if (ua.empty())
            print_strings("\nUnmatched taxa (numbering: original -> combined):\n\n",
                          dcomp_fmt("   %s:\n", dcomp_base1.c_str()).c_str());
        print_strings(
            dcomp_fmt("      %s (%i -> %i)\n", k.slotnames[static_cast<size_t>(i)].c_str(), i, i).c_str());
        ua.push_back(i);
    }
    // Unmatched taxa of the second set are numbered one after another behind those of the first:
    // with fa 5, if taxa 1 and 3 are unmatched they become 5 and 6.
    int rank = 0;
    for (int j = 0; j < sa; ++j) {
        if (k.taxcorresp[static_cast<size_t>(fa + j)] >= 0) continue;
        ++comp_taxa;
        ++comp_taxa_del;
        if (ub.empty())
            print_strings(ua.empty() ? "\nUnmatched taxa:\n\n" : "\n\n",
                          dcomp_fmt("   %s:\n", dcomp_base2.c_str()).c_str());
        print_strings(dcomp_fmt("      %s (%i -> %i)\n", k.slotnames[static_cast<size_t>(fa + j)].c_str(),
                          j, fa + rank++)
                          .c_str());
        ub.push_back(j);
    }
    // Turns partner slots back into the second set's own numbers. The closest-match list is
    // cleared here, before closest_matches writes the pairs it finds.
    for (int i = 0; i < fa; ++i) {
        int p = k.taxcorresp[static_cast<size_t>(i)];
        dcomp_store_list(0, i, p >= 0 ? p - fa : -1);
        dcomp_store_list(1, i, -1);
    }
    if ((!ua.empty() || !ub.empty()) && dcomp_use_alignment) {
        for (int i : ua) {
            na.push_back(k.slotnames[static_cast<size_t>(i)]);
            own_a.push_back(i);
        }
        for (int j : ub) {
            nb.push_back(k.slotnames[static_cast<size_t>(fa + j)]);
            own_b.push_back(j);
        }
        closest_matches(ua, ub, na, nb, own_a, own_b, "\nBest matches for unmatched taxa:\n", 1);
    }
    return shared;
}

// ----- characters -----

int dcomp_chars_identical(int a, int b) {
    // A continuous character can match only a continuous one, and a landmark character only a
    // landmark one. The kind is settled before state names are touched, as neither kind is
    // compared by them.
    bool ca = is_continuous(a), cb = is_continuous(b);
    if (ca || cb) return ca && cb && same_nocase(charnames[a], charnames[b]);
    bool la = is_landmark(a), lb = is_landmark(b);
    if (la || lb) {
        if (!(la && lb) || !same_nocase(charnames[a], charnames[b])) return 0;
        // Landmark configurations must have the same number of landmarks and the same dimensions,
        // or they could not form one character.
        int ga = goestoland[a], gb = goestoland[b];
        return gnumrecs[ga] == gnumrecs[gb] && landims[ga] == landims[gb];
    }
    if (!same_nocase(charnames[a], charnames[b])) return 0;
    // Stricter than states_agree: the names must stand at the same numbers even for non-additive
    // characters. "absent, present" against "present, absent" is not identical here.
    int n = named_states(a);
    if (n != named_states(b)) return 0;
    for (int s = 0; s < n; ++s)
        if (!same_nocase(statenames[a][s], statenames[b][s])) return 0;
    return 1;
}

namespace {

// Both have state names, as many, and each state's name is among the other's (at the same
// number when both are additive).
bool states_agree(int a, int b) {
    int n = named_states(a);
    if (n == 0 || n != named_states(b)) return false;
    bool additive = charcodes[a].additive && charcodes[b].additive;
    // Both directions are needed because a name may be repeated: "red, red" is wholly found in
    // "red, blue", but "blue" is not found the other way.
    for (int pass = 0; pass < 2; ++pass) {
        int x = pass ? b : a, y = pass ? a : b;
        for (int s = 0; s < n; ++s) {
            bool found = false;
            // In additive characters the order of the states carries the steps, so a name counts
            // only at its own number.
            for (int r = 0; r < n && !found; ++r)
                found = (!additive || r == s) && same_nocase(statenames[x][s], statenames[y][r]);
            if (!found) return false;
        }
    }
    return true;
}

int ask_same_character(int a, int b) {
    // With neither alignment nor comparison of states in force there is nothing to ask: the names
    // are equal or not.
    if (!dcomp_use_alignment && !compare_states) return same_nocase(charnames[a], charnames[b]);
    bool la = is_landmark(a), lb = is_landmark(b), ca = is_continuous(a), cb = is_continuous(b);
    if (la || lb) {
        if (!(la && lb)) return 0;
        int ga = goestoland[a], gb = goestoland[b];
        return gnumrecs[ga] == gnumrecs[gb] && landims[ga] == landims[gb];
    }
    if (ca || cb) return ca && cb;
    double sim;
    if (!dcomp_use_alignment) {
        sim = same_nocase(charnames[a], charnames[b]) ? 1 : 0;
    } else {
        std::string na = dcomp_cut45(charnames[a]), nb = dcomp_cut45(charnames[b]);
        sim = string_similarity(name_match_limit, na.c_str(), nb.c_str());
    }
    if (sim < name_match_limit) return 0;
    // The last argument tells the question how the states stand: 0 not compared, 1 in agreement, 2
    // different. Equal names need no answer in the first two cases.
    if (!compare_states) return sim == 1 ? 1 : dcomp_query_character(a, b, 0);
    if (states_agree(a, b)) return sim == 1 ? 1 : dcomp_query_character(a, b, 1);
    // Differing states lead to a question even when the character names are equal.
    somedifstats = 1;
    return dcomp_query_character(a, b, 2);
}

// The number of character c in the final combined file: the active characters of the first
// data set, then the unmatched active ones of the second.
int final_number(int c) {
    const auto& k = dcomp_corr;
    // With continuous characters in the data the combined number is given as it is, so the counts
    // below can assume that the first set fills 0 to firstnc - 1.
    if (k.totcont) return c;
    int n = 0;
    if (dcomp_of_first(c)) {
        for (int x = 0; x < c; ++x) n += charcodes[x].active;
        return n;
    }
    for (int x = 0; x < k.firstnc; ++x) n += charcodes[x].active;
    // Matched characters of the second set are merged into their partners and take no number. With
    // firstnc 4 and character 1 inactive, character 3 gets 2 and the first unmatched active one of
    // the second set gets 3.
    for (int x = k.firstnc; x < c; ++x) n += charcodes[x].active && k.chartochar[static_cast<size_t>(x)] < 0;
    return n;
}

void report_unmatched_chars() {
    auto& k = dcomp_corr;
    // The earlier value is put back at the end, so the bit set here holds for this report only.
    unsigned char was = silent;
    silent |= 2;
    std::vector<int> ua, ub, own_a, own_b;
    std::vector<std::string> na, nb;
    if (somedifstats) print_strings("Note: \"*\" indicates a difference in state names\n");
    // Both lists are indexed by the first set's own numbers, so the partner is looked up by
    // combined number and then turned back.
    for (int i = 0; i < k.firstnc; ++i) {
        int p = k.chartochar[static_cast<size_t>(dcomp_first_to_combined(i))];
        dcomp_store_list(2, i, p >= 0 ? dcomp_combined_to_own(p) : -1);
        dcomp_store_list(3, i, -1);
    }
    // The first set is listed in full before the second, as the second's heading depends on
    // whether the first had anything to list.
    for (int pass = 1; pass <= 2; ++pass)
        for (int c = 0; c < nc; ++c) {
            if (dcomp_of_first(c) != (pass == 1) || !charcodes[c].active ||
                k.chartochar[static_cast<size_t>(c)] >= 0)
                continue;
            std::vector<int>& list = pass == 1 ? ua : ub;
            ++comp_chars;
            ++(pass == 1 ? comp_chars_add : comp_chars_del);
            if (list.empty()) {
                if (pass == 1)
                    print_strings("\nUnmatched characters (numbering: original -> combined):\n\n");
                else
                    print_strings(ua.empty() ? "\nUnmatched characters:\n\n" : "\n\n");
                print_strings(dcomp_fmt("   %s:\n", pass == 1 ? dcomp_base1.c_str() : dcomp_base2.c_str())
                                  .c_str());
            }
            list.push_back(c);
            print_strings(dcomp_fmt("      %s (%i -> %i)", charnames[c], dcomp_combined_to_own(c),
                              final_number(c))
                              .c_str());
            if (is_landmark(c))
                print_strings(dcomp_fmt(" - %iD (%i landmarks)\n", landims[goestoland[c]],
                                  gnumrecs[goestoland[c]])
                                  .c_str());
            else
                print_strings("\n");
            (pass == 1 ? na : nb).push_back(charnames[c]);
            (pass == 1 ? own_a : own_b).push_back(dcomp_combined_to_own(c));
        }
    if ((!ua.empty() || !ub.empty()) && dcomp_use_alignment)
        closest_matches(ua, ub, na, nb, own_a, own_b, "\nBest matches for unmatched characters:\n",
                        3);
    silent = was;
}

void match_states(int a, int b) {
    // Fresh entries count as unmatched, so nothing of the previous pair of characters is carried
    // over.
    statatob.assign(32, dcomp_state_match());
    statbtoa.assign(32, dcomp_state_match());
    int na = named_states(a), nb = named_states(b);
    // If either character has no state names, its states can only be matched by number. With both
    // last named states at -1, fuse_states then finds the states in order and makes no list.
    if (na == 0 || nb == 0) {
        for (int s = 0; s < 32; ++s) {
            statatob[static_cast<size_t>(s)].match = s;
            statbtoa[static_cast<size_t>(s)].match = s;
        }
        lasnamedina = lasnamedinb = -1;
        return;
    }
    lasnamedina = na - 1;
    lasnamedinb = nb - 1;
    // Exact names are joined first, each to the first free namesake, so the similarity search
    // below sees only what is left over.
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (statbtoa[static_cast<size_t>(j)].match < 0 &&
                same_nocase(statenames[a][i], statenames[b][j])) {
                statatob[static_cast<size_t>(i)] = {j, j, 1};
                statbtoa[static_cast<size_t>(j)] = {i, i, 1};
                break;
            }
    if (na >= nb && na < 32) {
        statatob[static_cast<size_t>(na)].match = na;
        statbtoa[static_cast<size_t>(na)].match = na;
    }
    if (!dcomp_use_alignment) return;
    // Each free state remembers the most similar free state of the other character, provided it
    // reaches name_match_limit. Nothing is joined yet, so the result does not depend on which
    // state is tried first, except in ties, where the earlier one stays.
    for (int i = 0; i < na; ++i) {
        if (statatob[static_cast<size_t>(i)].match >= 0) continue;
        for (int j = 0; j < nb; ++j) {
            if (statbtoa[static_cast<size_t>(j)].match >= 0) continue;
            double s = string_similarity(name_match_limit, statenames[a][i], statenames[b][j]);
            if (s < name_match_limit) continue;
            if (s > statatob[static_cast<size_t>(i)].similarity)
                statatob[static_cast<size_t>(i)].similarity = s,
                                      statatob[static_cast<size_t>(i)].candidate = j;
            if (s > statbtoa[static_cast<size_t>(j)].similarity)
                statbtoa[static_cast<size_t>(j)].similarity = s,
                                      statbtoa[static_cast<size_t>(j)].candidate = i;
        }
    }
    // Only states that are each other's best candidate are put to the user. If the answer is no,
    // both stay unmatched and fuse_states gives each a place of its own.
    for (int i = 0; i < na; ++i) {
        if (statatob[static_cast<size_t>(i)].match >= 0) continue;
        int j = statatob[static_cast<size_t>(i)].candidate;
        if (j < 0 || statbtoa[static_cast<size_t>(j)].match >= 0 ||
            statbtoa[static_cast<size_t>(j)].candidate != i)
            continue;
        if (dcomp_ask_same_state(a, b, i, j)) {
            statatob[static_cast<size_t>(i)].match = j;
            statbtoa[static_cast<size_t>(j)].match = i;
        }
    }
}

// Reads the tables left by match_states for the same two characters. When either had no state
// names every entry was matched by number, and nothing is reported.
void report_unmatched_states(int a, int b) {
    for (int pass = 0; pass < 2; ++pass) {
        int c = pass ? b : a;
        const auto& table = pass ? statbtoa : statatob;
        int n = named_states(c);
        for (int s = 0; s < n; ++s) {
            if (table[static_cast<size_t>(s)].match >= 0) continue;
            ++comp_states;
            dcomp_states_heading();
            print_strings(dcomp_fmt("      Unmatched state - %s (%i) in %s: ch. %s (%i)\n",
                              statenames[c][s], s,
                              pass ? dcomp_base2.c_str() : dcomp_base1.c_str(), charnames[c],
                              dcomp_combined_to_own(c))
                              .c_str());
        }
    }
}

// Builds the state list of the fused character, stored under the first set's character a. Each
// pair is one fused state: its number in a and in b, -1 where it has none. If a has "absent,
// present" and b "absent, small, large" and only "absent" is matched, the pairs are (0,0), (1,-1),
// (-1,1), (-1,2), which makes four states.
void fuse_states(int a, int b) {
    dcomp_fused_list& list = dcomp_corr.gmatchst[static_cast<size_t>(a)];
    list = dcomp_fused_list();
    // When both have as many named states and each is matched to its own number, the cells can
    // stay as they are and the list is left unmade.
    bool in_order = lasnamedina == lasnamedinb;
    for (int i = 0; in_order && i <= lasnamedina; ++i)
        in_order = statatob[static_cast<size_t>(i)].match == i &&
                   statbtoa[static_cast<size_t>(i)].match == i;
    if (in_order) return;
    if (lasnamedina <= 0 && lasnamedinb <= 0 && lasnamedina == lasnamedinb) return;
    list.made = true;
    bool warned = false;
    auto add = [&](int x, int y) {
        // A set of states has 32 bits, so later states are left out, with one warning per pair of
        // characters.
        if (list.pairs.size() >= 32) {
            if (!warned)
                warn_user(dcomp_fmt("Fusing characters %i and %i results in more than 32 states\nStates "
                              "beyond 32 will be changed to missing",
                              a, b)
                              .c_str());
            warned = true;
            return;
        }
        list.pairs.push_back({static_cast<int8_t>(x), static_cast<int8_t>(y)});
    };
    // The states present, and every state named (held by a taxon or not).
    uint32_t pa = charcodes[a].states_present, pb = charcodes[b].states_present;
    const int named_a = named_states(a), named_b = named_states(b);
    // Goes up to the highest state present, not only through the named ones: with two names and pa
    // = 5 (states 0 and 2) it takes 0, 1 and 2, and stops at 3 because 8 > 5. The shift is made in
    // 64 bits.
    for (int i = 0; i < 32 && (i < named_a || (uint64_t{1} << i) <= pa); ++i)
        add(i, statatob[static_cast<size_t>(i)].match);
    // Matched states of b already came in with their partners from a, so only those without one
    // are added, after all the states of a.
    for (int j = 0; j < 32 && (j < named_b || (uint64_t{1} << j) <= pb); ++j)
        if (statbtoa[static_cast<size_t>(j)].match < 0) add(-1, j);
}

}  // namespace

void dcomp_match_characters() {
    auto& k = dcomp_corr;
    // Indexed by combined number, with the marks used for taxa: -1 free, otherwise the partner, or
    // the character itself when the forced list keeps it apart.
    k.chartochar.assign(static_cast<size_t>(nc) + 1, -1);
    // With one side empty every entry stays -1, which makes dcomp_recode_states return before it
    // looks at the state lists, not built in this case.
    if (k.firstnc <= 0 || k.secnc <= 0) return;
    if (!names_defined()) error_exit("Must name characters for fusing");
    auto& cc = k.chartochar;
    if (!dcomp_forced_name.empty()) {
        std::vector<forced_pair> pairs;
        if (read_forced_list("characters", k.firstnc, k.secnc, pairs)) {
            std::vector<std::string> na, nb;
            for (int c = 0; c < k.firstnc; ++c) na.emplace_back(charnames[dcomp_first_to_combined(c)]);
            for (int c = 0; c < k.secnc; ++c) nb.emplace_back(charnames[dcomp_second_to_combined(c)]);
            print_forced("\nCharacter correspondences, pre-defined in %s:\n\n", pairs, na, nb);
            for (const forced_pair& p : pairs) {
                // The file gives numbers within each data set; the tables work with combined ones.
                int a = dcomp_first_to_combined(p.a), b = dcomp_second_to_combined(p.b);
                cc[static_cast<size_t>(a)] = p.apart ? a : b;
                cc[static_cast<size_t>(b)] = p.apart ? b : a;
            }
        }
    }
    auto first_side = [&](int c) { return dcomp_of_first(c); };
    // Identical characters are paired before any question, so that a merely similar one cannot
    // take a character that has an exact counterpart.
    for (int a = 0; a < nc; ++a) {
        if (!first_side(a) || !charcodes[a].active || cc[static_cast<size_t>(a)] != -1) continue;
        for (int b = 0; b < nc; ++b)
            if (!first_side(b) && charcodes[b].active && cc[static_cast<size_t>(b)] == -1 &&
                dcomp_chars_identical(a, b)) {
                cc[static_cast<size_t>(a)] = b;
                cc[static_cast<size_t>(b)] = a;
                break;
            }
    }
    for (int a = 0; a < nc; ++a) {
        if (!first_side(a) || !charcodes[a].active || cc[static_cast<size_t>(a)] != -1 ||
            !charnames[a])
            continue;
        for (int b = 0; b < nc; ++b)
            if (!first_side(b) && charcodes[b].active && cc[static_cast<size_t>(b)] == -1 &&
                charnames[b] && ask_same_character(a, b)) {
                cc[static_cast<size_t>(a)] = b;
                cc[static_cast<size_t>(b)] = a;
                break;
            }
    }
    // Characters kept apart become plainly unmatched. This must come before the report and the
    // fusing, which take any entry of 0 or more as a partner and would fuse the character with
    // itself.
    for (int c = 0; c < nc; ++c)
        if (cc[static_cast<size_t>(c)] == c) cc[static_cast<size_t>(c)] = -1;
    report_unmatched_chars();
    k.gmatchst.assign(static_cast<size_t>(nc) + 1, dcomp_fused_list());
    for (int a = 0; a < nc; ++a) {
        int b = cc[static_cast<size_t>(a)];
        // Each pair is handled once, from the first set's side, and its state list is stored under
        // that character only.
        if (!first_side(a) || b < 0) continue;
        if (is_continuous(a) || is_landmark(a) || is_continuous(b) || is_landmark(b)) continue;
        match_states(a, b);
        report_unmatched_states(a, b);
        fuse_states(a, b);
    }
}

// Expects a character of the first data set, since the list is stored under its number. It should
// run once per pair: the cells then hold fused states, and a second run would translate them again
// as if they were the old ones.
void dcomp_recode_states(int c) {
    const auto& k = dcomp_corr;
    int p = k.chartochar[static_cast<size_t>(c)];
    if (p < 0 || is_continuous(c) || is_landmark(c)) return;
    const dcomp_fused_list& list = k.gmatchst[static_cast<size_t>(c)];
    for (int t = 0; t < nt; ++t) {
        // Both cells are read before either is written; the last argument of dcomp_fused_set
        // selects the numbering, 0 for the first character of each pair and 1 for the second.
        uint32_t x = cell_at(t, c), y = cell_at(t, p);
        if (x == MISSING && y == MISSING) continue;
        uint32_t nx = dcomp_fused_set(list, x, 0), ny = dcomp_fused_set(list, y, 1);
        if (nx == x && ny == y) continue;
        set_cell_at(t, c, nx);
        set_cell_at(t, p, ny);
    }
}

}  // namespace zem
