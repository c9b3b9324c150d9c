// The FASTA reader (sequences collected whole, then turned into a new data set) and the FASTA
// writer. The reader never touches the loaded data set before the whole file has been read.
#include "data/fasta.h"
#include "data/data_upcalls_state.h"
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/readers.h"
#include "data/symbols.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "links/links_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace zem {

namespace {

struct fasta_seq {
    std::string name;
    std::string text;
};

constexpr const char* fasta_no_room =
    "Not enough memory to read FASTA sequences. Re-set RAM and re-try";

// The memory the collected text may take: where the user sets the memory ("mxram ]", and in
// slaves) the sequences, each a name field of Namesize bytes and its positions, must fit in
// the arena's room for a data set (what is free once the loaded data set is gone, as for the
// matrix reader), and later beside the new data set's arrays. Where the program sizes the
// memory the arena grows for the new data set and the text is not bounded by it.
struct fasta_room {
    bool capped = iamslave || !autoset_ram;
    uint64_t left = capped ? ram_free_without_lock(&datonlytag) : UINT64_MAX;
    uint64_t taken = 0;
    void take(uint64_t n) {
        if (n >= left) {
            ignore_eof_msg = 0;
            error_exit(fasta_no_room);
        }
        left -= n;
        taken += n;
    }
};

[[noreturn]] void fasta_fail_length(bool fixed, int n, const std::string& name, bool longer) {
    ignore_eof_msg = 0;
    const char* which = longer ? "has more than" : "has less than";
    if (fixed)
        error_exit("Cannot equalize to", int_to_str(n), "characters:", name.c_str(), which,
                   int_to_str(n), "positions");
    error_exit("Sequences in FASTA file seem not to be aligned!\n", name.c_str(), which,
               int_to_str(n), "positions");
}

// The name after ">": blanks before it skipped, white space inside turned into "_", the rest
// of the line past Namesize - 1 characters dropped (cut says so). Returns false when a ";"
// ended the reading.
bool read_fasta_name(std::string& name, bool first, bool& cut) {
    int c;
    do c = gtch();
    while (c == ' ' || c == '\t');
    name.clear();
    for (; c != '\n' && c != '\r' && c != 0 && c != 4; c = gtch()) {
        if (!first && c == ';') return false;
        if (static_cast<int>(name.size()) >= Namesize - 1) {
            cut = true;
            continue;
        }
        name.push_back(std::isspace(c) ? '_' : static_cast<char>(c));
    }
    return true;
}

// The positions up to the next ">" (left unread), ";" or end of the source; returns the
// character that ended the sequence.
int read_fasta_sequence(fasta_seq& s, int& n, bool fixed, fasta_room& room) {
    for (;;) {
        int c = gtch();
        if (c == '>') {
            ungtch();
            return c;
        }
        if (c == ';' || c == 0 || c == 4) return c;
        if (c <= ' ') continue;
        if (n > 0 && static_cast<int>(s.text.size()) == n)
            fasta_fail_length(fixed, n, s.name, true);
        room.take(1);
        s.text.push_back(static_cast<char>(c));
    }
}

uint32_t fasta_cell(int sym, int t, int ch) {
    int c = std::tolower(sym);
    if (data_type == 1) {
        charcodes[ch].type = 1;
        types_read |= 1;
    } else {
        check_symbol_kind(c, t, ch);
        if ((data_type == 2 || data_type == 4) && c == '.') {
            if (t == 0) error_exit("The match symbol ('.') cannot be used for taxon 0");
            return cell_at(0, ch);
        }
        if ((data_type == 2 || data_type == 4) && c == '-' && read_gaps_as_missing) c = '?';
    }
    uint32_t cell = tmpmask[c];
    if (!cell) alien_symbol(t, taxname[t], ch, 0, sym, false);
    return cell;
}

// Turns the sequences read into the data set; the old one is wiped first.
void build_fasta_matrix(std::vector<fasta_seq>& seqs, int length, const char* file,
                        taxon_name_rules& rules, const fasta_room& room) {
    check_not_resampling();
    if (breakable) breakable = 2;
    for (fasta_seq& s : seqs) rules.apply(s.name);
    rules.warn();
    if (datatag) {
        warn_user("Data from:\n\n      ", dataname,
                  "\n\nwill be replaced with data from:\n\n      ", file, "\n");
        wipe_data_if_loaded();
    } else if (admit_typos) {
        if (ram_tag_holds_lock(&admit_typos)) ram_unlock(&admit_typos);
        cellcost = nullptr;
        cellcost_size = 0;
        admit_typos = 1;
        admit_inner_typos = 2;
    }
    do_constraints = 0;
    have_some_shrinks = 0;
    nexshrink = 0;
    user_maxstate = 0;
    landnc = 0;
    num_continuous_chars = 0;
    init_state_masks();
    data_engine_calls.set_char_passes();
    nt = static_cast<int>(seqs.size());
    nc = length;
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
    // the arena grows for the matrix as it does for the other readers
    size_arena_for_new_data();
    // The arrays of the new data set are made while the text is still held.
    if (room.capped && data_arrays_least_bytes() + room.taken > ram_free_bytes())
        error_exit(fasta_no_room);
    new_data_set_guard labels_guard;
    alloc_new_data_set(static_cast<uint8_t>(data_type));
    for (int t = 0; t < nt; ++t) {
        std::snprintf(taxname[t], static_cast<size_t>(Namesize), "%s", seqs[t].name.c_str());
        report_progress_nobreak(t, nt, "Converting matrix");
        // A shorter sequence of a fixed length ends in gaps.
        const std::string& text = seqs[t].text;
        for (int ch = 0; ch < nc; ++ch) {
            int sym =
                ch < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[ch]) : '-';
            set_cell_at(t, ch, fasta_cell(sym, t, ch));
        }
    }
    init_state_symbols();
    clear_progress_line();
    LinkList = links_hooks.alloc_link_tables(nc);
    taxonomy_hooks.taxonomy_from_names(0);
    lock_new_data_set();
}

}  // namespace

void read_fasta_file(int length) {
    int n = length;
    bool fixed = n > 0;
    int c = peek_nonblank();
    if (c == '=') {
        gtch();
        int given = read_int_arg();
        if (!fixed && given > 0) {
            n = given;
            fixed = true;
        }
        c = peek_nonblank();
    }
    // Shorter sequences are padded to a fixed length with gaps as the matrix is made: a length
    // the matrix could never hold is refused before anything is read.
    if (fixed && static_cast<uint64_t>(n) > ram_free_bytes()) error_exit("Not enough RAM");
    if (c != '>') error_exit("FASTA taxon names must start with '>'");
    std::vector<fasta_seq> seqs;
    taxon_name_rules rules;
    // The names as the data set will hold them: a taxon without a name, or two of one name,
    // could not be told apart (and no NEXUS reader takes them back).
    std::unordered_set<std::string> names;
    fasta_room room;
    for (;;) {
        c = read_nonblank();
        if (c != '>') break;
        fasta_seq s;
        if (!read_fasta_name(s.name, seqs.empty(), rules.cut)) break;
        if (s.name.empty()) {
            ignore_eof_msg = 0;
            error_printf("Error reading FASTA file: record %i has no taxon name after \">\"",
                         static_cast<int>(seqs.size()) + 1);
        }
        if (!names.insert(cleaned_taxon_name(s.name)).second) {
            ignore_eof_msg = 0;
            error_printf("Error reading FASTA file: taxon %s appears twice",
                         cleaned_taxon_name(s.name).c_str());
        }
        room.take(static_cast<uint64_t>(Namesize));
        int end = read_fasta_sequence(s, n, fixed, room);
        int got = static_cast<int>(s.text.size());
        // a shorter sequence of a fixed length is filled up with gaps
        if (fixed && got < n) room.take(static_cast<uint64_t>(n - got));
        if (n == 0)
            n = got;
        else if (got < n && !fixed)
            fasta_fail_length(false, n, s.name, false);
        seqs.push_back(std::move(s));
        ignore_eof_msg = 1;
        if (end != '>') break;
    }
    ignore_eof_msg = 0;
    std::string name = input_name();
    close_input_source();
    if (seqs.size() < 4) error_exit("Sorry, can't read less than 4 taxa");
    build_fasta_matrix(seqs, n, name.c_str(), rules, room);
    std::snprintf(dataname, sizeof dataname, "%s", name.c_str());
}

namespace {

// The symbol FASTA writes for one cell, 0 for a cell that no single symbol stands for (a
// polymorphism of standard data, or a set of bases that no IUPAC letter names).
struct fasta_symbols {
    unsigned char reverse[256] = {};
    uint32_t gap = 0;
    bool gap_is_state = false;

    fasta_symbols() {
        init_state_masks();
        gap = tmpmask['-'];
        // Where "-" is read as missing, missing cells are no gaps: they stay "?".
        gap_is_state = gap != MISSING;
        if (celldim != 1) return;
        uint32_t saved_u = tmpmask['u'];
        tmpmask['u'] = 0;
        // For each state set, the highest character code standing for it.
        for (int code = 0; code < 256; ++code)
            if (tmpmask[code] && tmpmask[code] < 256)
                reverse[tmpmask[code]] = static_cast<unsigned char>(code);
        tmpmask['u'] = saved_u;
    }

    int symbol(uint32_t cell) const {
        if (cell == MISSING) return '?';
        if (gap_is_state && cell == gap) return '-';
        if (celldim == 1) return reverse[cell & 0xFF] ? std::toupper(reverse[cell & 0xFF]) : 0;
        for (int letter = 'a'; letter <= 'y'; ++letter)
            if (tmpmask[letter] == cell) return std::toupper(letter);
        for (int digit = '0'; digit <= '9'; ++digit)
            if (tmpmask[digit] == cell) return digit;
        if (tmpmask['*'] == cell) return '*';
        return 0;
    }
};

}  // namespace

void write_fasta(FILE* stream, int mode) {
    fasta_symbols table;
    // FASTA has one symbol per cell: polymorphic cells that no symbol names are written as
    // missing, and the user is told how many.
    long changed = 0;
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && !table.symbol(cell_at(t, c))) ++changed;
    }
    if (changed) {
        std::string count = std::to_string(changed);
        warn_user(count.c_str(), changed > 1 ? "polymorphic cells" : "polymorphic cell",
                  "can't be written in FASTA form: written as \"?\" (missing)");
    }
    for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        std::fprintf(stream, ">%s", taxname[t]);
        int written = 0;
        for (int c = 0; c < nc; ++c) {
            if (!charcodes[c].active) continue;
            int sym = table.symbol(cell_at(t, c));
            if (sym == '-' && mode != 1) continue;
            if (written % 60 == 0) std::fputc('\n', stream);
            std::fputc(sym ? sym : '?', stream);
            ++written;
        }
        std::fputc('\n', stream);
    }
}

}  // namespace zem
