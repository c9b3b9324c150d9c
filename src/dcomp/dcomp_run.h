// The comparison of two data sets ("dcomp"): the settings of one run, the match tables, the
// counters and statistics it leaves behind, and the members shared by its files (command and
// files, queries and decisions files, matching, combined files).
#pragma once
#include "data/data.h"
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

// Settings of one run, reset at the start of each (the switches and answer codes set them).
extern int dcomp_use_alignment;  // names compared by alignment similarity (1) or case only (0)
extern int compare_states;       // state names decide whether two characters are the same
extern int show_critical;        // 1 synapomorphies, 2 lengths, 4 length report, 8 both only
extern int show_scoring_diffs;   // kept between runs; ">" sets it
extern int use_taxorder;         // cell queries taxon by taxon
extern int skip_svgs;            // "]": no images, no character-fit report
extern int complete_the_trees;   // "+"
extern int keep_added_taxa;      // "++"
extern int user_wants_brems;     // 1 estimate Bremer differences, 2 show them as a table
extern double bremer_difflim;    // least support difference reported, in percent
extern int dcomp_trunamesize;    // the name size in force before "dcomp" raised it
extern int savetorays;           // some ":" list was asked for
extern int savtshared, savtmatch, savcshared, savcmatch;  // user arrays, -1 none
// The user arrays of the lists, indexed 0 "ts", 1 "tm", 2 "cs", 3 "cm": the variable and the
// first cell written.
struct dcomp_list_target {
    int variable = -1;
    int cell = -1;
};
extern dcomp_list_target dcomp_lists[4];
// Writes value into entry i of list `which`, when that list was asked for.
void dcomp_store_list(int which, int i, int value);
// Preset answers of the query families: the answer's letter, 0 "ask".
extern int autoresponse_taxa, autoresponse_chars, autoresponse_states, autoresponse_data,
    autoresponse_settings, autoresponse_stateseq, autoresponse_contin, autoresponse_landmarks,
    autoresponse_missing;
extern std::FILE* autoresponse_infile;
extern std::FILE* autoresponse_outfile;

// A fused state list of a matched pair of discrete characters: per fused state the state of
// the first character and of the second (-1 where the fused state is absent from it).
struct dcomp_fused_list {
    bool made = false;  // false: the states correspond one to one in order
    std::vector<std::array<int8_t, 2>> pairs;
};

// One state's record while the states of a pair are matched.
struct dcomp_state_match {
    int candidate = -1;  // best candidate state of the other character
    int match = -1;      // matched state, -1 none
    double similarity = 0;
};

// The match tables and numbering of one comparison, valid while the command runs (and read by
// the reports that follow it).
struct dcomp_correspondence_rec {
    int firstax = 0, sectax = 0;
    int firstnc = -1, secnc = -1;
    int firstcont = 0, seccont = 0, totcont = 0;
    std::vector<int> taxcorresp;  // per taxon slot: the partner's slot, -1 none, -2 forced apart
    std::vector<int> chartochar;  // per character of the combined matrix: the partner, -1 none
    std::vector<dcomp_fused_list> gmatchst;  // per character of the first data set
    std::vector<std::string> slotnames;      // the taxon names of both files, first file's first
};
extern dcomp_correspondence_rec dcomp_corr;

// Character ranges of the combined matrix.
extern int contnita, contenda, contnitb, contendb, discnita, discenda, discnitb, discendb;
// Per character of the combined matrix how its two versions differ (bit 64: cells after
// recoding); per taxon 1 when all its cells of the second data set are missing.
extern std::vector<uint8_t> typeofdiff;
extern std::vector<uint8_t> missinallb;

// Counters of the last comparison, read by the statistics.
extern int comp_taxa, comp_taxa_add, comp_taxa_del, comp_chars, comp_chars_add, comp_chars_del,
    comp_states, comp_weights, comp_add, comp_sank, comp_stateseq, comp_ancstate, comp_missing,
    comp_missing_add, comp_missing_del, comp_cells, comp_scales, comp_landmark, comp_landmiss,
    comp_critical_settings, comp_critical_cells, comp_addtax_scored, comp_deltax_scored;
extern int sharedt, sharedc;
extern int dcomp_char_total, dcomp_taxon_slots, dcomp_taxon_total;
extern int firsttrees, trees_are_fake;

// Names of the run: the files as typed, their base names, the output file and its folder.
extern std::string dcomp_name1, dcomp_name2, dcomp_base1, dcomp_base2, dcomp_forced_name;
extern std::string dcomp_outname, dcomp_outdir;
extern std::string dcomp_namefile;  // the name file of the command ("" none)
// CSI and CSSI of the last comparison, -1 where there was nothing to divide by.
extern double dcomp_csi, dcomp_cssi;
extern bool dcomp_files_have_trees, dcomp_carry_ccodes, dcomp_carry_blocks;
// The images of the run handed to the tree-tag writer: "bremer_differences.svg" and the two
// "-not-" images (the statistics list only these).
extern bool dcomp_bremer_svg_saved, dcomp_not_svgs_saved;

// Reduces a file path in place to its base name: the part after the last "/", less a
// three-letter extension.
void strip_directory(char* name);
std::string base_name_of(const std::string& path);

// Reads data file 1 or 2 again as an input source of its own, silently, up to "proc/;",
// running the statements asked for (DCOMP_RUN_ bits); returns what it met (DCOMP_SEEN_ bits).
constexpr unsigned DCOMP_RUN_CCODE = 1, DCOMP_RUN_TREES = 2, DCOMP_RUN_BLOCKS = 4;
constexpr unsigned DCOMP_SEEN_XREAD = 16, DCOMP_SEEN_TREES = 32, DCOMP_SEEN_CCODE = 64,
                   DCOMP_SEEN_BLOCKS = 128;
unsigned dcomp_read_file(int which, unsigned run, const char* label);
// Nested command text: the byte that ends it is added here.
void dcomp_run_text(const char* text);

// Queries and decisions files.
void dcomp_reset_queries();
void dcomp_decisions_header();
void dcomp_close_decisions();
int dcomp_ask_same_taxon(const char* a, int i, const char* b, int j);
// The character question itself; kind 0 names only, 1 identical states, 2 different states.
int dcomp_query_character(int a, int b, int kind);
int dcomp_ask_same_state(int a, int b, int i, int j);
// Keep the first data set's setting (1) or take the second's (0): weights, additivity and the
// like, and the order of the states of additive characters.
// The header (the two characters) is shown with the question when it is asked.
int dcomp_ask_preserve_setting(const char* first, const char* word, const char* second,
                               const char* header = nullptr);
int dcomp_ask_preserve_sequence(const char* first, const char* word, const char* second,
                                const char* header = nullptr);
// A pair of differing cells of taxon t (first data set's column c, its partner d): 1 the first
// data set's state(s), 0 the second's, 2 both (for one missing cell: 0 leave it missing, 1 the
// observed entry, 2 the observed entry without report). "a" and "r" turn the data preset to
// 'y' or 'n' for the rest of the character (or taxon); the caller puts it back.
int dcomp_ask_cell_differences(int t, int c, int d, uint32_t a, uint32_t b);
extern int numdifsnow;  // differences still to be asked in the current character or taxon
// The next cell question shows the heading of its character (or taxon) again.
void dcomp_clear_item_heading();
// The decision line of a match.
void dcomp_echo_match(const char* a, int sign, const char* b, bool star);
// "States report" once in a run, before the first state question or unmatched state.
void dcomp_states_heading();
// Ends a replay: 1 when a decisions input file was open.
int dcomp_end_infile();
// A formatted line of a report.
std::string dcomp_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cut to 45 characters for a query.
std::string dcomp_cut45(const char* name);

// Matching.
void dcomp_fix_taxon_symbols(int d);
void dcomp_check_names(int d);
void dcomp_match_taxa();
int dcomp_report_unmatched_taxa();
void dcomp_match_characters();
int dcomp_chars_identical(int a, int b);
void dcomp_recode_states(int c);
// Conversions between a data set's own numbering and the combined one.
int dcomp_first_to_combined(int c);
int dcomp_second_to_combined(int c);
int dcomp_combined_to_own(int c);
bool dcomp_of_first(int c);
void dcomp_reset_name_warnings();

// Combined files.
void dcomp_write_preliminary();
void dcomp_unique_groups();
void write_combined_dataset();

// The comparisons of trees, scores, settings and cells, and the images, run in order by the
// command.
void dcomp_tree_comparisons();
void dcomp_scoring_report();
void dcomp_compare_settings(bool bremer);
void dcomp_bremer_differences();
void dcomp_character_fit_report();
void dcomp_matrix_svg();
void dcomp_merge_cells();

// ---- The tree side of a comparison (dcomp_trees.cpp, dcomp_critical.cpp, dcomp_fit.cpp,
// dcomp_bremer.cpp). What the statistics, the merging and the matrix image read of it; these
// fields keep their meaning once set.
// Per character 4 doubles: least steps on the first file's trees, least on the second's, most
// on the first's, most on the second's. Empty when the lengths were not compared.
extern std::vector<double> complens;
// Words of the bit sets: characters (apocells), the first file's characters (critical_cells),
// taxa (taxuniquecells).
extern int apocells, critical_cells, taxuniquecells;
// Per node nt + r of a file's consensus (row r, apocells words): the characters changing on
// that branch in every tree of the file.
extern std::vector<uint32_t> aapobitlis, bapobitlis;
// Per taxon (row, critical_cells words): bit m set when the taxon's cell of the matched pair m
// (m the first file's member) is critical by the first file's trees (acellstat) or by the
// second's (bcellstat).
extern std::vector<uint32_t> acellstat, bcellstat;
// Taxa of the first file only, and of the second only (bit sets, taxuniquecells words), set by
// dcomp_mark_unique_taxa.
extern std::vector<uint32_t> taxuniquetoa, taxuniquetob;
// Strict consensus of each file's trees; group correspondence of the tree examined.
extern std::vector<int32_t> consfora, consforb, nodincons;
// Shortest length of the first (a) or second (b) file's trees on the first (a) or second (b)
// file's characters, -1 unset; set when a file's trees differ in length on its own characters.
extern double atreesa, atreesb, btreesa, btreesb;
extern int warn_discrepancies;
// Combinations tried by the critical-cell searches: in the comparison, and in the command
// (numcombs + 100,000,000 x bignumcombs), with the size of the largest one.
extern long long numchkdcells;
extern int numcombs, bignumcombs, maxnumelems;
// The implied-weighting switch when the tree comparisons began.
extern int return_tovodu;
// 1 when the cell of taxon t in the matched pair m is critical by the first file's trees (or,
// second, by the second's).
bool dcomp_cell_critical(int t, int m, bool second);
// 1 when character c changes between the two nodes (final sets of the last optimization).
int char_changes_on_branch(int c, int node, int other);
// Tree completion ("+"): the characters of one file off (keep 2 the first's, 1 the second's).
void dcomp_select_characters(int keep, const std::vector<uint8_t>& active);
// Marks the taxa unique to each data set by the taxon correspondence (taxuniquetoa: first-file
// taxa without a partner; taxuniquetob: the second file's taxa added after the first's).
void dcomp_mark_unique_taxa();
// Zeroes the counters of the critical-cell search kept for the whole command.
void dcomp_reset_tree_side();

}  // namespace zem

namespace zem {

// ----- Shared with the comparisons of trees and the reports that read them -----

// Bit i of a bit set (bit i%32 of word i/32); 0 beyond its end.
inline bool dcomp_bit(const std::vector<uint32_t>& set, int i) {
    size_t w = static_cast<size_t>(i) / 32;
    return w < set.size() && (set[w] >> (i % 32) & 1u);
}
// 1 when character c (of the combined matrix) takes fewer steps on every tree of the first
// file than on any of the second's (second = false), or the other way round (second = true).
bool dcomp_favours(int c, bool second);

// ----- Settings, cells, continuous and landmark characters, images (w53) -----

// State-order kind of each matched pair (by the first data set's column): 0 same order, 1 a
// shift only, 2 the spacing differs.
extern std::vector<int> dcomp_stateorder_kind;
// Continuous and landmark counters not listed with the others.
extern int unsolvable_landiffs, advise_realignment;
// The general answer protocol of the queries: the answer letter (one of `allowed`) from the
// preset, the decisions input file or the keyboard.
int dcomp_answer_query(int* preset, const char* allowed, const std::string& text,
                       const char* question);
// Report text for the log and display buffer, not the screen.
void dcomp_print_unshown(const std::string& text);
// Report state of the cell queries: 1 the heading of the differences has been printed.
int dcomp_report_state();
void dcomp_set_report_state(int bits);
// Cells of the pair (c, d) of taxon t in the fused numbering (the state lists of the pair
// applied when the cells have not been recoded yet).
void dcomp_fused_cells(int t, int c, int d, uint32_t* a, uint32_t* b);
// Whether the cells of taxon t differ between the pair (c, d): in the fused numbering for
// discrete characters, as stored for continuous characters and landmark configurations.
bool dcomp_pair_cells_differ(int t, int c, int d);
// Whether the pair (c, d) differs in the cell of some taxon not passed over (passed_over(t)).
template <class Skip> bool dcomp_pair_differs_in_cells(int c, int d, Skip passed_over) {
    for (int t = 0; t < nt; ++t)
        if (!passed_over(t) && dcomp_pair_cells_differ(t, c, d)) return true;
    return false;
}
// A state set of the first (side 0) or second (side 1) character of a pair in the fused
// numbering of its list (unchanged when the states correspond one to one).
uint32_t dcomp_fused_set(const dcomp_fused_list& list, uint32_t v, int side);
bool dcomp_is_continuous(int c);
bool dcomp_is_landmark(int c);
// The statistic of the last comparison named in brackets on the input ("[taxa+]").
double dcomp_stat();

}  // namespace zem
