// "dcomp": the comparison of two data sets and their combination into one. Here are the
// switches and answer codes, the names of the files, the reading of the data files, the order
// of the steps and the closing statistics; every way out restores the settings saved on entry.
#include "data/blocks.h"
#include "data/ccode.h"
#include "data/cnames.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "data/nstates.h"
#include "dcomp/dcomp.h"
#include "dcomp/dcomp_run.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "landmarks/landmarks.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include "parallel/parallel.h"
#include "search/schsup/search_frame.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace zem {

// Runs one "dcomp" command from its switches to its closing statistics. cmd_dcomp resets the
// globals below, fills them from the switches and reads each data file twice: first to check and
// count it, then to collect its taxon names. Once the taxa are matched, a preliminary merged file
// is written and read back, so that the later steps compare characters, states and cells inside
// one matrix in memory. The steps talk through these globals, so their order matters: nc and nt,
// for example, mean one file's counts before the merged file is read and the merged counts after
// it.
int dcomp_use_alignment = 1, compare_states = 1, show_critical = 7, show_scoring_diffs = 0,
    use_taxorder = 0, skip_svgs = 0, complete_the_trees = 0, keep_added_taxa = 0,
    user_wants_brems = 0;
// Set by the "&" switch: 5, or the number written right after it.
double bremer_difflim = 0;
// Minus one means that the list was not asked for. Otherwise the value is the cell that
// read_list_switch got for it.
int savetorays = 0, savtshared = -1, savtmatch = -1, savcshared = -1, savcmatch = -1;
// Each holds the letter of the answer given in the "(...)" codes: y, n or b, with 0 stored for
// "?". The one for missing entries can also hold i, which is its default.
int autoresponse_taxa = 'y', autoresponse_chars = 'y', autoresponse_states = 'y',
    autoresponse_data = 'y', autoresponse_settings = 'y', autoresponse_stateseq = 'y',
    autoresponse_contin = 'y', autoresponse_landmarks = 'y', autoresponse_missing = 'i';
std::FILE* autoresponse_infile = nullptr;
std::FILE* autoresponse_outfile = nullptr;

dcomp_correspondence_rec dcomp_corr;
// Half-open ranges of the merged matrix: the "nit" value is the first character and the "end"
// value is one past the last. An empty group has both equal.
int contnita, contenda, contnitb, contendb, discnita, discenda, discnitb, discendb;
std::vector<uint8_t> typeofdiff;
std::vector<uint8_t> missinallb;

int comp_taxa, comp_taxa_add, comp_taxa_del, comp_chars, comp_chars_add, comp_chars_del,
    comp_states, comp_weights, comp_add, comp_sank, comp_stateseq, comp_ancstate, comp_missing,
    comp_missing_add, comp_missing_del, comp_cells, comp_scales, comp_landmark, comp_landmiss,
    comp_critical_settings, comp_critical_cells, comp_addtax_scored, comp_deltax_scored;
// sharedt comes from the report of unmatched taxa and sharedc from a count made after the
// characters are matched. Their product is the number of cells that CSSI divides by.
int sharedt, sharedc;
// Sums over both files, built up by note_first_pass. A character or taxon present in both files is
// counted twice here, because nothing is matched yet.
int dcomp_char_total, dcomp_taxon_slots, dcomp_taxon_total;
int firsttrees, trees_are_fake;

std::string dcomp_name1, dcomp_name2, dcomp_base1, dcomp_base2, dcomp_forced_name;
std::string dcomp_outname, dcomp_outdir, dcomp_namefile;
// Minus one stands for an index that was not computed.
double dcomp_csi = -1, dcomp_cssi = -1;
bool dcomp_files_have_trees, dcomp_carry_ccodes, dcomp_carry_blocks;
bool dcomp_bremer_svg_saved = false, dcomp_not_svgs_saved = false;

// Indexed as read_list_switch computes it: 0 shared taxa, 1 matched taxa, 2 shared characters, 3
// matched characters. The labels in prepare_lists follow the same order.
dcomp_list_target dcomp_lists[4];

namespace {

constexpr size_t max_name_chars = 159;  // the file-name buffers hold 160 bytes
int warned_sankoff = 0;
// Indexed directly by the file number, 1 or 2, so slot 0 is not used.
int trees_in_file[3];  // per data file: it has trees of its own

// What the command changes and puts back on every way out.
struct dcomp_saved {
    // The member initialisers take the copies when the object is built. A setting changed before
    // that point would be "restored" to its changed value, so cmd_dcomp builds the object before
    // it parses switches or reads data.
    unsigned char silent_was = silent;
    unsigned char report_was = report_status;
    int gaps_was = read_gaps_as_missing;  // a data file's own "nstates gaps" ends with the run
    int32_t namesize_out_was = max_namesize_on_output;
    double subopt_was = suboptimal, relsubopt_was = relative_suboptimal;
    edit_cost_cell** cellcost_was = cellcost;
    int32_t cellcost_size_was = cellcost_size;
    ~dcomp_saved() {
        tmpsilent = 0;
        // A non-null trulogfile means that logfile is a temporary replacement. The replacement is
        // closed and the real log put back, and clearing trulogfile keeps a later pass from
        // closing the real log.
        if (trulogfile) {
            std::fclose(logfile);
            logfile = trulogfile;
            trulogfile = nullptr;
        }
        silent = silent_was;
        report_status = report_was;
        read_gaps_as_missing = gaps_was;
        max_namesize_on_output = namesize_out_was;
        suboptimal = subopt_was;
        relative_suboptimal = relsubopt_was;
        cellcost = cellcost_was;
        cellcost_size = cellcost_size_was;
        // The replay stream is a plain FILE that is closed here. A recording stream owned by
        // decisions_output has already been set to null by then, so it is not closed twice.
        if (autoresponse_infile) std::fclose(autoresponse_infile);
        if (autoresponse_outfile) std::fclose(autoresponse_outfile);
        autoresponse_infile = autoresponse_outfile = nullptr;
    }
};

// The file named to record the decisions in: opened after the data files' names are checked.
std::string decisions_to_record;

// The decisions are written as every other output is: the file of that name takes the new
// text only once "dcomp" ended and the text is complete; a "dcomp" that fails leaves it as it
// was. The writer's stream is the recording stream while it is open.
struct decisions_output {
    file_writer file;
    decisions_output() = default;
    decisions_output(const decisions_output&) = delete;
    decisions_output& operator=(const decisions_output&) = delete;
    ~decisions_output() {
        // In cmd_dcomp this object is declared after dcomp_saved and is therefore destroyed before
        // it. Dropping the global pointer here leaves the stream to the file_writer alone;
        // otherwise dcomp_saved would close the same stream as well.
        if (file.is_open() && autoresponse_outfile == file.fp()) autoresponse_outfile = nullptr;
    }
};

// These globals outlive a command, so the choices of an earlier "dcomp" would leak into the next
// one. It has to run before read_switches, which writes to the same variables, and before
// note_first_pass, which adds to the totals instead of setting them.
void apply_defaults() {
    decisions_to_record.clear();
    dcomp_use_alignment = 1;
    compare_states = 1;
    show_critical = 7;
    use_taxorder = skip_svgs = complete_the_trees = keep_added_taxa = user_wants_brems = 0;
    savetorays = 0;
    dcomp_bremer_svg_saved = dcomp_not_svgs_saved = false;
    savtshared = savtmatch = savcshared = savcmatch = -1;
    for (dcomp_list_target& t : dcomp_lists) t = dcomp_list_target();
    autoresponse_taxa = autoresponse_chars = autoresponse_states = autoresponse_data =
        autoresponse_settings = autoresponse_stateseq = autoresponse_contin =
            autoresponse_landmarks = 'y';
    autoresponse_missing = 'i';
    dcomp_forced_name.clear();
    warned_sankoff = 0;
    firsttrees = trees_are_fake = 0;
    dcomp_files_have_trees = dcomp_carry_ccodes = dcomp_carry_blocks = false;
    dcomp_char_total = dcomp_taxon_slots = dcomp_taxon_total = 0;
    dcomp_corr = dcomp_correspondence_rec();
    trees_in_file[1] = trees_in_file[2] = 0;
    dcomp_reset_queries();
    dcomp_reset_name_warnings();
}

// A name of 159 characters passes and one of 160 is refused, which leaves room for the closing
// null in the buffers. An accepted name is returned as a string of its own, so the next word read
// into cmdname does not disturb it.
std::string checked_name(const char* name) {
    if (std::strlen(name) > max_name_chars)
        error_exit("File name too long (max.:", int_to_str(max_name_chars), "characters)");
    return name;
}

// Two names of one file (the same name, or the same file reached by two paths).
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    // Device and inode together identify a file, so links to it are recognised too. If either stat
    // fails, the names count as different: an output file that does not exist yet can match
    // another name only by its spelling.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The test is an attempt to open for reading, so a file that exists but cannot be read counts as
// missing.
bool file_exists(const char* name) {
    std::FILE* f = std::fopen(name, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A file name inside the answer codes: a name ending with ")" also closes them.
std::string code_file_name(bool& closed, const char* expected) {
    if (read_word() == 0 || cmdname[0] == ')') error_exit(expected);
    size_t n = std::strlen(cmdname);
    // The bracket sticks to the word just read, so no ")" is left in the input for the caller to
    // find. "f pairs.txt)" gives the name "pairs.txt" and sets closed, which ends the loop of
    // read_answer_codes.
    if (cmdname[n - 1] == ')') {
        cmdname[n - 1] = 0;
        closed = true;
        if (n == 1) error_exit(expected);
    }
    return checked_name(cmdname);
}

// The families of the answer codes, in the order of their letters.
constexpr const char* family_letters = "tcsdmoaql";
// The table must keep the order of family_letters, because a letter's position there is both the
// index here and its bit in the selection. "m" is at position 4, so it stands for the missing
// entries and for bit 1u << 4. k must lie in 0 to 8.
int* family_preset(int k) {
    static int* const presets[] = {&autoresponse_taxa,    &autoresponse_chars,
                                   &autoresponse_states,  &autoresponse_data,
                                   &autoresponse_missing, &autoresponse_settings,
                                   &autoresponse_stateseq, &autoresponse_contin,
                                   &autoresponse_landmarks};
    return presets[k];
}

// Family letters only collect bits in selected; the next answer letter applies to the families
// collected and clears them. In "(tcn)", t and c give bits 1 and 2, so n is stored for taxa and
// characters alone. In "(n)" nothing is selected and n goes to all nine families. Later codes
// overwrite earlier ones.
void read_answer_codes() {
    std::string decisions_in, decisions_out;
    unsigned selected = 0;
    bool closed = false;
    bool have_in = false, have_out = false;
    while (!closed) {
        int c = read_nonblank();
        if (c == ')') break;
        // A ";" or the end of the input before the closing bracket is an error; otherwise the loop
        // would read on into the text after the command.
        if (c <= 0 || c == ';') error_exit("Unrecognized option for action:", char_as_str(c));
        if (const char* p = std::strchr(family_letters, c); p && c) {
            selected |= 1u << (p - family_letters);
            continue;
        }
        switch (c) {
        case 'y':
        case 'n':
        case 'b':
        case '?':
            for (int k = 0; k < 9; ++k)
                if (!selected || (selected & (1u << k))) *family_preset(k) = c == '?' ? 0 : c;
            selected = 0;
            break;
        case 'i':
            if (!(selected & (1u << 4)))
                error_exit("Option \"i\" is only for missing entries (\"m\")");
            autoresponse_missing = 'i';
            selected = 0;
            break;
        case 'f': {
            if (!dcomp_forced_name.empty())
                error_exit("Can open only one file for forced matches");
            std::string name = code_file_name(closed, "Filename expected after \"f\"");
            // Tested while the switches are read, so a wrong name stops the command before any
            // data file is opened.
            if (!file_exists(name.c_str())) error_exit("Cannot open file", name.c_str(), "for reading");
            dcomp_forced_name = name;
            break;
        }
        case '>':
        case '<': {
            bool out = c == '>';
            if (out ? have_out : have_in) error_printf("Unexpected option: %c\n", c);
            std::string name = code_file_name(closed, "Filename expected after \">\" or \"<\"");
            // Recording into the file being replayed would empty it first.
            std::string& other = out ? decisions_in : decisions_out;
            // Each of the two options looks at the name left by the other, so the clash is found
            // in whichever order "<" and ">" are given. The first of them finds an empty name and
            // passes.
            if (!other.empty() && same_file(other, name))
                error_exit("Cannot record decisions into the file they are read from:", name.c_str());
            (out ? decisions_out : decisions_in) = name;
            if (out) {
                // Opened (and emptied) only once the other names are read and checked.
                decisions_to_record = name;
            } else {
                // The file to replay is opened at once, since reading does not alter it. It stays
                // open for the run and dcomp_saved closes it.
                std::FILE* f = std::fopen(name.c_str(), "rb");
                if (!f) error_printf("Sorry, can't open file \"%s\"", name.c_str());
                autoresponse_infile = f;
            }
            (out ? have_out : have_in) = true;
            print_strings("Opening file \"", name.c_str(), "\" for ",
                          out ? "storing " : "retrieving", " decisions\n");
            break;
        }
        default:
            error_printf("Unrecognized option for action: %c", c);
        }
    }
}

// ":X name": which correspondence list goes to which user array.
void read_list_switch() {
    // The letters after ":" may come in either order, and the first other character is pushed back
    // as the start of the array reference. Counting them, instead of setting flags, also rejects a
    // repeated letter: ":ccs" gives chars = 2 and fails the first test.
    if (!domacros) error_exit("To save lists to arrays, macros must be ON");
    int chars = 0, taxa = 0, shared = 0, matched = 0;
    for (;;) {
        int c = gtch();
        if (c == 'c')
            ++chars;
        else if (c == 't')
            ++taxa;
        else if (c == 's')
            ++shared;
        else if (c == 'm')
            ++matched;
        else {
            ungtch();
            break;
        }
    }
    if (chars + taxa != 1) error_exit("Must specify either 'c' or 't' --and only one of those");
    if (shared + matched != 1)
        error_exit("Must specify either 's' or 'm' --and only one of those");
    read_list_target_reference();
    // ":cm" gives 2 + 1 = 3, the matched characters; ":ts" gives 0, the shared taxa. Asking for
    // the same list twice keeps the later target, because the slot is simply overwritten.
    int which = (chars ? 2 : 0) + (matched ? 1 : 0);
    dcomp_lists[which] = {liststart, shifted_liststart};
    (which == 0 ? savtshared : which == 1 ? savtmatch : which == 2 ? savcshared : savcmatch) =
        shifted_liststart;
    savetorays = 1;
}

// Makes the arrays of the lists asked for ready for n values each (characters, then taxa).
void prepare_lists() {
    static const char* const labels[4] = {"List of shared taxa", "List of best-matched taxa",
                                          "List of shared characters",
                                          "List of best-matched characters"};
    for (int which : {2, 3, 0, 1}) {
        dcomp_list_target& t = dcomp_lists[which];
        // A negative variable marks a list that nobody asked for.
        if (t.variable < 0) continue;
        // prepare_value_array gets its target through these two globals, so they are loaded from
        // the list first, and the cell is read back afterwards as the call left it.
        liststart = t.variable;
        shifted_liststart = t.cell;
        prepare_value_array(which < 2 ? dcomp_corr.firstax : nc, labels[which]);
        t.cell = shifted_liststart;
    }
}

// Each case consumes its own character, while the default leaves the character in the input, where
// it becomes the start of the output file's name. Switches can be given in any order, and blanks
// between them are skipped.
void read_switches() {
    bool slash_seen = false;
    for (;;) {
        int c = peek_nonblank();
        switch (c) {
        case '!':
            gtch();
            dcomp_use_alignment = 0;
            break;
        case '-':
            gtch();
            compare_states = 0;
            break;
        case '+':
            gtch();
            complete_the_trees = 1;
            if (gtch() == '+')
                keep_added_taxa = 1;
            else
                ungtch();
            break;
        case ']':
            gtch();
            skip_svgs = 1;
            break;
        case '<':
            gtch();
            // Bit 4 of show_critical belongs to "<" alone; the "/" switch leaves it as it is.
            show_critical &= ~4;
            break;
        case '>':
            gtch();
            show_scoring_diffs = 1;
            break;
        case '/': {
            // Only one "/" switch is accepted. A second slash is left in the input as the start of
            // a path, as in "/2 /data/out", so an absolute output path needs a "/N" switch before
            // it.
            if (slash_seen) return;
            gtch();
            slash_seen = true;
            int d = gtch();
            if (d < '0' || d > '4') error_exit("Number 0-4 expected after \"/\"");
            // From the default 7, "/2" gives (7 & ~3) | 2 = 6, "/0" gives 4 and "/4" gives 15. The
            // digits 0 to 3 replace the two low bits, while 4 adds to what is set.
            if (d == '4')
                show_critical |= 1 | 2 | 8;
            else
                show_critical = (show_critical & ~3) | (d - '0');
            break;
        }
        case '*':
            gtch();
            use_taxorder = 1;
            break;
        case '&': {
            gtch();
            // Bit 1 comes from "&" and bit 2 from "|", and both may be set. They stay apart
            // because cmd_dcomp later drops bit 1 when the first file has no trees.
            user_wants_brems |= 1;
            bremer_difflim = 5;
            // One character is looked at and pushed back: a digit or a point means that a limit
            // follows. "&3" sets 3, while "&" followed by anything else keeps 5.
            int d = gtch();
            ungtch();
            if (std::isdigit(d) || d == '.') bremer_difflim = read_float_arg();
            break;
        }
        case '|':
            gtch();
            user_wants_brems |= 2;
            break;
        case ':':
            gtch();
            read_list_switch();
            break;
        case '(':
            gtch();
            read_answer_codes();
            break;
        default:
            return;
        }
    }
}

const std::string& file_name(int which) { return which == 1 ? dcomp_name1 : dcomp_name2; }

// The state after reading one data file in the first pass: its counts, its Sankoff
// characters made nonadditive, its names checked.
void note_first_pass(int which, unsigned seen) {
    const char* name = file_name(which).c_str();
    // A file may end properly and still bring no matrix, so both the statement seen and the data
    // tag are required.
    if (!(seen & DCOMP_SEEN_XREAD) || !datatag) error_exit(name, "contains no data!");
    dcomp_char_total += nc;
    dcomp_taxon_slots += nt;
    (which == 1 ? dcomp_corr.firstax : dcomp_corr.sectax) = nt;
    (which == 1 ? dcomp_corr.firstnc : dcomp_corr.secnc) = nc;
    // The trees themselves are not read in this pass. Their presence is noted per file because the
    // Bremer comparison depends on the first file having some.
    if (seen & DCOMP_SEEN_TREES) {
        dcomp_files_have_trees = true;
        trees_in_file[which] = 1;
    }
    if (seen & DCOMP_SEEN_CCODE) dcomp_carry_ccodes = true;
    if (seen & DCOMP_SEEN_BLOCKS) dcomp_carry_blocks = true;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.sankoff) continue;
        cc.sankoff = cc.additive = 0;
        // warned_sankoff spans both files, so a run warns at most once. Inactive characters are
        // converted without a warning.
        if (cc.active && !warned_sankoff) {
            warned_sankoff = 1;
            unsigned char was = tmpsilent;
            tmpsilent = 0;
            warn_user("Sankoff characters in matrix combination/comparison not yet "
                      "implemented.\nSankoff characters will be converted to non-additive");
            tmpsilent = was;
        }
    }
    (which == 1 ? dcomp_corr.firstcont : dcomp_corr.seccont) = num_continuous_chars;
    unsigned char was = tmpsilent;
    tmpsilent = 0;
    dcomp_fix_taxon_symbols(which);
    dcomp_check_names(which);
    tmpsilent = was;
}

// Makes the edit-cost table of the name comparisons for the longest name of the run.
void prepare_edit_costs() {
    // Without alignment no cost table is needed. Otherwise the function looks at the taxon names
    // collected so far and at the character and state names now in memory, so it has to be called
    // again when longer names may have been loaded.
    if (!dcomp_use_alignment) return;
    // The table is made for at least 47 characters, even when the names are shorter.
    size_t longest = 47;
    for (const std::string& s : dcomp_corr.slotnames) longest = std::max(longest, s.size());
    for (int c = 0; charnames && c < nc; ++c) {
        if (charnames[c]) longest = std::max(longest, std::strlen(charnames[c]));
        const char_code_rec& cc = charcodes[c];
        if (cc.continuous || c < num_continuous_chars || cc.type == 16) continue;
        // The smaller of the two counts bounds the loop, so that no entry beyond the end of the
        // character's array of state names is read.
        int states = std::min(static_cast<int>(cc.num_states), state_array_size(c));
        for (int s = 0; statenames && statenames[c] && s < states; ++s)
            if (statenames[c][s]) longest = std::max(longest, std::strlen(statenames[c][s]));
    }
    int n = static_cast<int>(longest);
    // Square, because either of the two names compared may be the longest one.
    alloc_edit_costs(n, n);
}

// The merged matrix holds the continuous characters of the first file, those of the second, then
// the discrete ones of the first and of the second. With firstnc 10, firstcont 2, seccont 3 and nc
// 20, the ranges are 0-2, 2-5, 5-13 and 13-20, ends excluded. It needs the counts of the first
// pass and the nc of the merged file.
void set_character_ranges() {
    dcomp_corr.totcont = dcomp_corr.firstcont + dcomp_corr.seccont;
    const int firstnc = dcomp_corr.firstnc, firstcont = dcomp_corr.firstcont,
              seccont = dcomp_corr.seccont;
    contnita = 0;
    contenda = firstcont;
    contnitb = firstcont;
    contendb = firstcont + seccont;
    discnita = dcomp_corr.totcont;
    discenda = firstnc + seccont;
    discnitb = firstnc + seccont;
    discendb = nc;
    // Each group gets a block number of its own. With continuous characters in both files the
    // blocks are 0, 1, 2 and 3; without any, b stays 0 and the discrete groups become blocks 0 and
    // 1.
    int b = 0;
    for (int c = contnita; c < contenda; ++c) charcodes[c].block = 0;
    if (seccont) {
        b = 1;
        for (int c = contnitb; c < contendb; ++c) charcodes[c].block = 1;
    }
    if (dcomp_corr.totcont) ++b;
    for (int c = discnita; c < discenda; ++c) charcodes[c].block = b;
    for (int c = discnitb; c < discendb; ++c) charcodes[c].block = b + 1;
}

// CSI and CSSI, or "n/a" when nothing is shared to divide by.
void print_indices() {
    print_strings("Stats. (");
    char buf[64];
    if (nc > 0) {
        // With 20 merged characters, 4 added and 2 deleted, CSI is (20 - 4 - 2) / 20 = 0.700.
        float csi = static_cast<float>(nc - comp_chars_del - comp_chars_add) / static_cast<float>(nc);
        dcomp_csi = csi;
        std::snprintf(buf, sizeof buf, "CSI=%.3f, ", static_cast<double>(csi));
        print_strings(buf);
    } else {
        print_strings("CSI=n/a, ");
    }
    int cells = sharedc * sharedt;
    if (cells > 0) {
        // A missing/observed difference weighs half a conflicting cell, and the halving is done in
        // integers. With 14 shared characters, 10 shared taxa, 5 missing and 6 conflicts: 5 / 2 =
        // 2, so (140 - 8) / 140 = 0.943.
        float cssi = static_cast<float>(cells - (comp_missing / 2 + comp_cells)) /
                     static_cast<float>(cells);
        dcomp_cssi = cssi;
        std::snprintf(buf, sizeof buf, "CSSI=%.3f)\n", static_cast<double>(cssi));
        print_strings(buf);
    } else {
        print_strings("CSSI=n/a)\n");
    }
}

void print_statistics() {
    // Reset for each run. Both stay at -1 when the matrices do not differ, since print_indices is
    // then not called.
    dcomp_csi = dcomp_cssi = -1;
    print_formatted("\nFinal combined matrix contains %i characters, %i taxa\n", nc, nt);
    const char* b1 = dcomp_base1.c_str();
    const char* b2 = dcomp_base2.c_str();
    if (!(comp_taxa || comp_chars || comp_states || comp_weights || comp_add || comp_sank ||
          comp_stateseq || comp_ancstate || comp_missing || comp_cells || comp_scales ||
          comp_landmark || comp_landmiss)) {
        print_strings("No differences between the two matrices!\n");
    } else {
        print_indices();
        print_formatted("  Matrices share %i taxa and %i characters\n", sharedt, sharedc);
        if (comp_taxa) {
            print_formatted("  %i taxa are unique to one of the matrices\n", comp_taxa);
            print_formatted("    %s adds %i taxa (and deletes %i) to %s\n", b1, comp_taxa_add,
                            comp_taxa_del, b2);
            if (comp_taxa_add)
                print_formatted("    added taxa scored for %i cells (of %i=%ix%i available)\n",
                                comp_addtax_scored, comp_taxa_add * nc, comp_taxa_add, nc);
            if (comp_taxa_del)
                print_formatted("    deleted taxa scored for %i cells (of %i=%ix%i available)\n",
                                comp_deltax_scored, comp_taxa_del * nc, comp_taxa_del, nc);
        }
        if (comp_chars) {
            print_formatted("  %i un-matched chars.\n", comp_chars);
            print_formatted("    %s adds %i chars. (and deletes %i) to %s\n", b1, comp_chars_add,
                            comp_chars_del, b2);
        }
        // Each text is used as a format with the count as its single argument, so a new row must
        // contain exactly one %i. Rows with a zero count print nothing.
        struct {
            int n;
            const char* text;
        } const counts[] = {
            {comp_states, "  %i un-matched states\n"},
            {comp_weights, "  %i different character weights\n"},
            {comp_add, "  %i chars. with different additivity\n"},
            {comp_sank, "  %i chars. with different Sankoff settings\n"},
            {comp_stateseq, "  %i different sequence of states in additive characters\n"},
            {comp_ancstate, "  %i Sankoff characters differ in ancestral states\n"},
            {comp_scales, "  %i continuous characters with scale changed\n"},
        };
        for (const auto& k : counts)
            if (k.n) print_formatted(k.text, k.n);
        if (comp_critical_settings && (show_critical & 1))
            print_formatted("  %i differences in settings critical for synapomorphies of "
                            "conflicting groups\n",
                            comp_critical_settings);
        if (comp_missing || comp_cells || comp_addtax_scored || comp_deltax_scored) {
            print_formatted("  Matrix score differences:\n    Total %i (",
                            comp_missing + comp_cells + comp_addtax_scored + comp_deltax_scored);
            // The separator stays empty until a part has been printed, so commas appear only
            // between parts. With 6 shared cells and nothing else the line reads "Total 6 (6
            // shared cells)".
            const char* sep = "";
            if (comp_missing) {
                print_formatted("%i miss/obs", comp_missing);
                sep = ", ";
            }
            if (comp_cells) {
                print_strings(sep);
                print_formatted("%i shared cells", comp_cells);
                sep = ", ";
            }
            if (comp_addtax_scored + comp_deltax_scored) {
                print_strings(sep);
                print_formatted("%i added/removed taxa", comp_addtax_scored + comp_deltax_scored);
            }
            print_strings(")\n");
        }
        if (comp_critical_cells && (show_critical & 3)) {
            print_formatted("        %i differences critical for tree differences\n",
                            comp_critical_cells);
            print_strings("        (evaluated by trying ");
            // The count is kept in two parts, with bignumcombs counting hundreds of millions. The
            // low part is padded to eight digits: 3 and 4512 print as 300004512.
            if (bignumcombs)
                print_formatted("%i%08i", bignumcombs, numcombs);
            else
                print_formatted("%i", numcombs);
            print_formatted(" combinations of 1-%i cells)\n", maxnumelems);
        }
        if (comp_missing) {
            print_formatted("        %i matrix cells missing/observed\n", comp_missing);
            print_formatted("           %s resolves %i missing entries from %s\n           (and "
                            "eliminates %i entries)\n",
                            b1, comp_missing_add, b2, comp_missing_del);
        }
        if (comp_cells) print_formatted("        %i matrix cells with different states\n", comp_cells);
        // The lines of critical cells come with their search, which sets their counters.
        if (comp_landmark)
            print_formatted("    %i different landmark configurations (%i solvable by realigning)\n",
                            comp_landmark, comp_landmark - unsolvable_landiffs);
        if (comp_landmiss)
            print_formatted("    %i missing landmark configs. in %s replaced by config. in %s\n",
                            comp_landmiss, b1, b2);
    }
    if (landnc && advise_realignment)
        print_strings("\nNOTE: some landmark configurations combine taxon sets and should be realigned\n");
    print_strings("\n");
    if (!skip_svgs) {
        print_strings("Saved image file(s) with summaries");
        if (!dcomp_outdir.empty()) print_formatted(" (in %s)", dcomp_outdir.c_str());
        print_strings(":\n    matrix_differences.svg\n");
        // Only the images written: none for Bremer differences that did not run (no trees
        // compared), none of synapomorphies without the fit report ("<").
        if ((user_wants_brems & 1) && dcomp_bremer_svg_saved) print_strings("    bremer_differences.svg\n");
        if (dcomp_not_svgs_saved) {
            const char* note = "    %s-not-%s.svg (synapomorphies for groups exclusive of trees in %s)\n";
            print_formatted(note, b1, b2, b1);
            print_formatted(note, b2, b1, b2);
        }
    }
}

}  // namespace

// Drops the directory and an extension of exactly three characters: "in/birds.tnt" gives "birds",
// while "birds.data" stays whole. A name of four characters or fewer, such as ".tnt", is kept, so
// the result does not become empty through the cut.
std::string base_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string s = slash == std::string::npos ? path : path.substr(slash + 1);
    if (s.size() > 4 && s[s.size() - 4] == '.') s.resize(s.size() - 4);
    return s;
}

void strip_directory(char* name) {
    // The name is shortened in place. Source and target overlap, hence memmove, and the extra byte
    // carries the closing null. The text can only shrink, so the buffer's size is not needed.
    if (const char* slash = std::strrchr(name, '/'))
        std::memmove(name, slash + 1, std::strlen(slash + 1) + 1);
    size_t n = std::strlen(name);
    if (n > 4 && name[n - 4] == '.') name[n - 4] = 0;
}

// The interpreter reads from the local copy, which ends with the mark that stops it and must stay
// alive until the run returns.
void dcomp_run_text(const char* text) {
    std::string t = text;
    t += END_OF_STORED_TEXT;
    run_dcomp_commands(t.c_str());
}

// The reading settings of the comparison (cells of 32 states, numeric data, gaps as at the
// start of the command): every data file is read from them, so that what one file's own
// "nstates" says of its matrix (DNA, proteins, continuous values, gaps as a state) neither
// carries over into the next file nor outlasts a run cut short.
namespace {
int dcomp_gaps_at_start = 1;

void dcomp_reading_settings() {
    // Four bytes per cell give 8 * 4 = 32 states. The masks are set up after the cell size, in the
    // same order as after a file's "nstates".
    celldim = 4;
    maxstate = 8 * celldim;
    data_type = 1;
    read_gaps_as_missing = dcomp_gaps_at_start;
    init_state_masks();
}

// The destructor acts when the read was left before the closing "proc/". A completed read sets
// done, so the settings made by the file's own "nstates" stay in force for the matrix now in
// memory.
struct dcomp_reading_settings_back {
    bool done = false;
    ~dcomp_reading_settings_back() {
        if (!done) dcomp_reading_settings();
    }
};
}  // namespace

// Loads one data file in place of whatever is in memory and returns the DCOMP_SEEN bits of the
// statements met. It obeys the few statements that the comparison uses and passes over the rest.
// The one regular way out is "proc/".
unsigned dcomp_read_file(int which, unsigned run, const char* label) {
    const std::string& path = file_name(which);
    tmpsilent = 1;
    wipe_data_if_loaded();
    dcomp_reading_settings();
    dcomp_reading_settings_back settings_back;
    report_progress(0, 0, label);
    // open_and_push_input is given no argument: the path is handed over in cmdname.
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", path.c_str());
    open_and_push_input();
    unsigned seen = 0;
    // A file with nothing in it ends at once: reading on would take the text after the
    // command (or the next lines typed) as the file's.
    while (peek_nonblank() == ';') {
        gtch();
        if (ended_by_end_of_input()) error_exit("Input file", path.c_str(), "is empty");
    }
    for (;;) {
        if (read_name() > 0) {
            // match_option returns 0 for a match, hence the negations. An "nstates" that comes
            // after the matrix fails its own test and falls through to the last branch, where it
            // is skipped.
            if (!match_option(cmdname, "xread")) {
                if (seen & DCOMP_SEEN_XREAD) error_exit("Only one data set per file allowed");
                seen |= DCOMP_SEEN_XREAD;
                cmd_xread();
            } else if (!match_option(cmdname, "nstates") && !(seen & DCOMP_SEEN_XREAD)) {
                // The kind of data and the reading of gaps are the file's; the cells stay
                // of 32 states, those of the combined matrix, except for nucleotides, whose
                // reading table is that of narrow cells (their bases are the same bits in
                // the combined matrix).
                cmd_nstates();
                if (data_type != 2) {
                    celldim = 4;
                    maxstate = 8 * celldim;
                    init_state_masks();
                }
            } else if (!match_option(cmdname, "xlinks")) {
                error_exit("Sorry, file", path.c_str(),
                           "seems to contain definition of links.",
                           "\nDatasets with character links cannot be compared!",
                           "\nPlease remove command(s) for links and retry comparison.");
            } else if (!match_option(cmdname, "tread")) {
                seen |= DCOMP_SEEN_TREES;
                // The bit is set even when the trees are skipped, so the first pass learns that
                // they exist without loading them.
                if (run & DCOMP_RUN_TREES)
                    cmd_tread();
                else
                    skip_unread_statement();
            } else if (!match_option(cmdname, "blocks")) {
                seen |= DCOMP_SEEN_BLOCKS;
                cmd_blocks();
            } else if (!match_option(cmdname, "ccode")) {
                seen |= DCOMP_SEEN_CCODE;
                cmd_ccode();
            } else if (!match_option(cmdname, "cnames")) {
                cmd_cnames();
            } else if (!match_option(cmdname, "procedure")) {
                // "proc/" closes the file and returns to the input that was being read before it.
                // "proc" with a file name is passed over, so a data file cannot pull in further
                // files.
                if (gtch() == '/') {
                    close_input_source();
                    tmpsilent = 0;
                    settings_back.done = true;
                    return seen;
                }
                ungtch();
                skip_unread_statement();
            } else {
                // "costs", "ancstates" and every other statement are passed over whole
                skip_unread_statement();
            }
        }
        // Moves to the next letter, which begins the next statement, and pushes it back for
        // read_name. Semicolons, digits and other leftovers in between are dropped. Reaching the
        // end of the input here means that "proc/" never came.
        for (;;) {
            if (input_at_eof())
                error_exit("Unexpected EOF reading", path.c_str(),
                           "(missing \"proc/;\" at the end?)");
            int c = gtch();
            if (std::isalpha(c)) {
                ungtch();
                break;
            }
        }
    }
}

// Consumes the ";" too. The end of the input also stops the loop, without an error:
// dcomp_read_file reports it when it looks for the next statement. ignore_quotes is put back in
// both cases.
void skip_unread_statement() {
    int was = ignore_quotes;
    ignore_quotes = 1;
    while (!input_at_eof())
        if (gtch() == ';') break;
    ignore_quotes = was;
}

void cmd_dcomp() {
    // 1. Nothing at all for a bare "dcomp;".
    if (peek_nonblank() == ';') return;
    if (datatag) {
        warn_user("Data from", dataname, "will be replaced");
        wipe_data_if_loaded();
    }
    // The user's own name length has to be kept before the next line raises the limit to 2048 for
    // the run.
    dcomp_trunamesize = Namesize;
    if (Namesize < 2048) Namesize = 2048;
    dcomp_saved saved;
    decisions_output decisions;
    // 2. Room for two data sets and the tables of the run.
    if (ram_free_bytes() <= 419430399) dcomp_run_text("mxram 400;");
    // 3.
    if (dcomp_use_alignment && admit_typos && admit_inner_typos)
        error_exit("Must run comparison without admitting inner typos (i.e. \"help <;\"");
    // 4.
    reject_in_slave();
    close_parallel_mode();
    // Must come before the switches are read, or it would wipe out what they set.
    apply_defaults();
    // 5. Switches.
    read_switches();
    // 6. Files.
    if (read_word() == 0) return;
    dcomp_outname = checked_name(cmdname);
    if (file_exists(dcomp_outname.c_str()))
        warn_user("File", dcomp_outname.c_str(), "will be overwritten");
    // Two data files are required and a third name is optional; without one, names[2] stays empty
    // and so does dcomp_namefile.
    std::string names[3];
    int given = 0;
    while (given < 3) {
        int c = peek_nonblank();
        if (c == ';' || c <= 0) break;
        read_word();
        names[given++] = checked_name(cmdname);
    }
    if (given < 2) error_exit("Must specify TWO input files");
    // These checks come before any output is opened, so a mistaken name stops the command while
    // the files on disk are still untouched.
    for (int k = 0; k < given; ++k) {
        if (!file_exists(names[k].c_str())) error_exit("Can't open input file", names[k].c_str());
        // Opening the output file would empty an input file before it is read.
        if (same_file(dcomp_outname, names[k]))
            error_exit("Output file must differ from the input files:", dcomp_outname.c_str());
    }
    if (!decisions_to_record.empty()) {
        for (int k = 0; k < given; ++k)
            if (same_file(decisions_to_record, names[k]))
                error_exit("Output file must differ from the input files:",
                           decisions_to_record.c_str());
        if (!decisions.file.open(decisions_to_record.c_str()))
            error_printf("Sorry, can't open file \"%s\"", decisions_to_record.c_str());
        // The decisions go through this global, which borrows the writer's stream. The text takes
        // its place under the final name at the commit near the end.
        autoresponse_outfile = decisions.file.fp();
    }
    dcomp_name1 = names[0];
    dcomp_name2 = names[1];
    dcomp_namefile = names[2];  // the taxa left out of the tree comparisons
    {
        // The file can be made; the old one stays until the new text is complete.
        file_writer probe;
        if (!probe.open(dcomp_outname.c_str())) error_exit("Sorry, error creating file", dcomp_outname.c_str());
    }
    // The final slash is kept: "out/ab.tnt" gives "out/". Without a slash the directory is empty
    // and the statistics leave it out.
    size_t slash = dcomp_outname.rfind('/');
    dcomp_outdir = slash == std::string::npos ? "" : dcomp_outname.substr(0, slash + 1);
    dcomp_base1 = base_name_of(dcomp_name1);
    dcomp_base2 = base_name_of(dcomp_name2);
    // 7.
    std::string baseout = base_name_of(dcomp_outname);
    print_strings("\n               Combining datasets ", dcomp_base1.c_str(), " and ",
                  dcomp_base2.c_str(), " into ", baseout.c_str(), "\n              ");
    // The fixed words of the title take 19 + 5 + 6 = 30 characters; 33 makes the rule three longer
    // than the title.
    print_strings(std::string(dcomp_base1.size() + dcomp_base2.size() + baseout.size() + 33, '-')
                      .c_str(),
                  "\n");
    // 8.
    dcomp_gaps_at_start = read_gaps_as_missing;
    // This call sets read_gaps_as_missing from dcomp_gaps_at_start, so the user's value has to be
    // stored there first. In the other order a value from an earlier run would replace it.
    dcomp_reading_settings();
    // 9. First pass.
    for (int which = 1; which <= 2; ++which)
        note_first_pass(which, dcomp_read_file(which, 0, "Checking data..."));
    // 10.
    if (dcomp_taxon_slots == 0) error_exit("No file contains any data");
    dcomp_corr.totcont = dcomp_corr.firstcont + dcomp_corr.seccont;
    dcomp_decisions_header();
    // 11. Second pass: the taxon names of both files.
    dcomp_corr.slotnames.clear();
    // Reading a file wipes the one before it, so the names are copied out while their file is in
    // memory. The slots hold the first file's taxa from 0 to firstax - 1 and the second file's
    // from firstax on.
    for (int which = 1; which <= 2; ++which) {
        dcomp_read_file(which, 0, "Checking data...");
        // Has to happen between the two reads: nc is then the first file's number of characters,
        // which gives the length of the character lists.
        if (which == 1) prepare_lists();
        dcomp_fix_taxon_symbols(0);
        for (int t = 0; t < nt; ++t) dcomp_corr.slotnames.emplace_back(taxname[t]);
    }
    // Cleared before the matching starts, because the steps from here on do the counting and
    // print_statistics reads the totals.
    comp_taxa = comp_taxa_add = comp_taxa_del = comp_chars = comp_chars_add = comp_chars_del =
        comp_states = comp_weights = comp_add = comp_sank = comp_stateseq = comp_ancstate =
            comp_missing = comp_missing_add = comp_missing_del = comp_cells = comp_scales =
                comp_landmark = comp_landmiss = comp_critical_settings = comp_critical_cells =
                    comp_addtax_scored = comp_deltax_scored = 0;
    sharedt = sharedc = 0;
    // 12. Taxa.
    prepare_edit_costs();
    // Needs all the taxon slots and the edit-cost table. The report that follows turns its result
    // into the number of shared taxa.
    dcomp_match_taxa();
    sharedt = dcomp_report_unmatched_taxa();
    // 13. The preliminary merged file, read back.
    dcomp_write_preliminary();
    // From here on the merged matrix is the data in memory, and nc, nt, charcodes and the names
    // refer to it.
    dcomp_run_text(("p " + dcomp_outname + ";").c_str());
    // At least six free tree slots are wanted. With room for 100 trees and 97 in memory, 3 are
    // free, so "hold 107;" is run.
    if (maxtrees - trees_in_mem < 6)
        dcomp_run_text(("hold " + std::to_string(trees_in_mem + 10) + ";").c_str());
    dcomp_fix_taxon_symbols(0);
    dcomp_check_names(0);
    // Made again because the merged data now bring character and state names of both files, which
    // may be longer than those seen at the first call.
    prepare_edit_costs();
    // 14.
    set_character_ranges();
    // 15.
    if (!trees_in_file[1]) user_wants_brems &= ~1;
    // 16. Characters and states.
    typeofdiff.assign(static_cast<size_t>(nc) + 1, 0);
    dcomp_match_characters();
    // Only characters of the first file are counted, so each matched pair counts once. A negative
    // chartochar means no partner, and inactive characters are left out.
    sharedc = 0;
    for (int c = 0; c < nc; ++c)
        if (dcomp_of_first(c) && charcodes[c].active && dcomp_corr.chartochar[c] >= 0) ++sharedc;
    // 17.
    dcomp_unique_groups();
    dcomp_tree_comparisons();
    dcomp_scoring_report();
    // 18.
    if (dcomp_corr.firstnc > 0 && dcomp_corr.secnc > 0) {
        // Bit 1 has been cleared by now if the first file has no trees, so "&" alone then gives
        // false here.
        bool bremer = user_wants_brems != 0;  // "|" alone asks for the table
        dcomp_compare_settings(bremer);
        if (bremer) dcomp_bremer_differences();
        for (int c = 0; c < nc; ++c)
            if (dcomp_of_first(c) && dcomp_corr.chartochar[c] >= 0) dcomp_recode_states(c);
        // The loop above may have recoded states, so the step limits are calculated afresh after
        // it.
        if (bremer) calc_minmax_steps();
    }
    // 19.
    suboptimal = saved.subopt_was;
    // dcomp_saved would put these back anyway, but the reports below are to run with the user's
    // own values.
    relative_suboptimal = saved.relsubopt_was;
    if (!skip_svgs) {
        dcomp_character_fit_report();
        dcomp_matrix_svg();
    }
    // 20.
    dcomp_merge_cells();
    // 21.
    bool recorded = autoresponse_outfile != nullptr;
    // Whether decisions were recorded is noted before the pointer is cleared. It is cleared before
    // the commit, so that nothing later writes to or closes a stream that the writer is finishing.
    autoresponse_outfile = nullptr;
    dcomp_close_decisions();
    if (recorded && !decisions.file.commit()) file_write_error(decisions_to_record.c_str());
    // Comes after the cells are merged, so the file written under the output name holds the result
    // and no longer the preliminary text.
    write_combined_dataset();
    // 22.
    silent = saved.silent_was;
    // The user's silent setting is back in force just before this, so the statistics follow it and
    // not the one used during the run.
    print_statistics();
}

}  // namespace zem
