// The "export" command: NEXUS files (matrix, settings as statements, usertypes, trees), plain
// parenthetical trees and FASTA matrices. Names are written so that the readers of this
// program take them back unchanged; nothing here reads a foreign file.
#include "data/export.h"
#include "data/data_upcalls_state.h"
#include "data/data.h"
#include "data/fasta.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "trees/newick_write_state.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

struct export_opts {
    bool trees = false, trees_only = false, tags_only = false, costs = false, paren = false;
    bool tps = false, dna = false;
    int fasta = 0;
};

// Drops the file being written on every way out, errors included (the old file of that name
// stays); finish puts it in place at the end of the writing and fails the command when some
// of it did not reach the file.
struct export_file {
    std::string name;
    file_writer out;
    ~export_file() { nexusfile = nullptr; }
    void close() {
        out.discard();
        nexusfile = nullptr;
    }
    void finish() {
        nexusfile = nullptr;
        if (!out.commit()) file_write_error(name.c_str());
    }
};

void put(const char* s) { std::fputs(s, nexusfile); }
void put(const std::string& s) { std::fputs(s.c_str(), nexusfile); }

template <class... T> void putf(const char* fmt, T... v) { std::fprintf(nexusfile, fmt, v...); }

// "." is no option here: a name such as "./x.nex" must be written where it says.
bool is_option_char(int c) { return c != 0 && std::strchr("|!&()*+-/@;<=>[]{}", c) != nullptr; }

// The symbol of one state: nucleotide letters, or digits and capitals from "A" for 10.
char state_symbol(int s, bool dna) {
    if (dna) return "AGCT-"[s];
    return s < 10 ? static_cast<char>('0' + s) : static_cast<char>(s + 55);
}

int largest_span() {
    uint32_t s = 0;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].state_span > s) s = charcodes[c].state_span;
    return static_cast<int>(s);
}

void write_cell(uint32_t v, bool dna) {
    if (v == MISSING) {
        std::fputc('?', nexusfile);
        return;
    }
    // The inapplicable entry (every state of its width but the highest, which for nucleotides
    // includes states past the five symbols): "*" reads back as that entry whatever the width
    // the reader picks, where the states spelled out would not.
    if ((v & INAPPSET) == INAPPSET) {
        std::fputc('*', nexusfile);
        return;
    }
    // Nucleotide sets that IUPAC names are written as their letter: readers that know no
    // state sets in DNA take those.
    static const char iupac[16] = {0,   'A', 'G', 'R', 'C', 'M', 'S', 'V',
                                   'T', 'W', 'K', 'D', 'Y', 'H', 'B', 'N'};
    if (dna && v < 16 && iupac[v]) {
        std::fputc(iupac[v], nexusfile);
        return;
    }
    int bits = 0;
    for (int s = 0; s < 32; ++s)
        if (v & (1u << s)) ++bits;
    if (bits > 1) std::fputc('{', nexusfile);
    for (int s = 0; s < 32; ++s)
        if (v & (1u << s)) std::fputc(state_symbol(s, dna), nexusfile);
    if (bits > 1) std::fputc('}', nexusfile);
}

// Some cell holds the fifth nucleotide state, the gap (the inapplicable entry aside).
bool holds_gap_state() {
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < nc; ++c) {
            uint32_t v = cell_at(t, c);
            if (v != MISSING && (v & INAPPSET) != INAPPSET && (v & 16)) return true;
        }
    return false;
}

[[noreturn]] void close_and_fail(export_file& file, const char* msg) {
    file.close();
    error_exit(msg);
}

// The DATA block. The symbols are listed one by one, so that every NEXUS reader knows them.
void write_matrix(export_file& file, bool dna) {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].continuous || charcodes[c].type == 8)
            close_and_fail(file, "Cannot export data sets with continuous characters");
    calc_minmax_steps();
    int span = largest_span();
    if (span > 32) close_and_fail(file, "Cannot export data sets with more than 32 states");
    if (dna && span > 5) close_and_fail(file, "Cannot save data as DNA (too many states!)");
    if (dna) {
        putf("begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? datatype=dna gap=- "
             ";\nmatrix\n",
             nt, nc);
    } else {
        putf("begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? symbols=\"", nt, nc);
        for (int s = 0; s < (span < 1 ? 1 : span); ++s)
            std::fputc(state_symbol(s, false), nexusfile);
        put("\";\nmatrix\n");
    }
    for (int t = 0; t < nt; ++t) {
        std::string n = data_trees_calls.exported_taxon_name(t);
        n += ' ';
        while (n.size() < 17) n += ' ';
        put(n);
        for (int c = 0; c < nc; ++c) write_cell(cell_at(t, c), dna);
        std::fputc('\n', nexusfile);
    }
    put(";\nend;\n");
    // Gaps read as a fifth state are written "-", which NEXUS readers take as missing unless
    // an ASSUMPTIONS block says otherwise; gaps read as missing left no gap state to mark.
    if (dna && holds_gap_state())
        put("\nbegin assumptions;\noptions gapmode=newstate;\nend;\n");
}

// "HEAD 1 2 ;" with the numbers from 1 of the elements picked, when there is any.
template <class P> void write_list(const char* head, P pick, int n) {
    bool any = false;
    for (int i = 0; i < n; ++i)
        if (pick(i)) any = true;
    if (!any) return;
    put(head);
    for (int i = 0; i < n; ++i)
        if (pick(i)) putf("%i ", i + 1);
    put(";\n");
}

void write_statements() {
    write_list(
        "\ndelete ", [](int t) { return !taxact[t]; }, nt);
    write_list(
        "\nexclude ", [](int c) { return !charcodes[c].active; }, nc);
    write_list(
        "\nctype ord: ", [](int c) { return charcodes[c].additive != 0; }, nc);
    bool any = false;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].weight != 1) any = true;
    if (!any) return;
    put("\nweights ");
    bool first = true;
    for (int c = 0; c < nc; ++c) {
        if (charcodes[c].weight == 1) continue;
        if (!first) put(", ");
        first = false;
        putf("%u: %i ", static_cast<unsigned>(charcodes[c].weight), c + 1);
    }
    put(";\n");
}

int32_t cost_at(int c, int r, int s) { return charcodes[c].costs[r * maxstate + s]; }

bool is_sankoff(int c) { return charcodes[c].sankoff && charcodes[c].costs; }

void write_usertype(int num, int span, int source, const std::vector<int>& members, bool dna) {
    putf("\nbegin assumptions ; \nusertype ustyp%i = %i\n", num, span);
    for (int s = 0; s < span; ++s) {
        if (dna)
            putf("  %c ", "AGCT-"[s < 5 ? s : 4]);
        else if (s < 10)
            putf("%3i ", s);
        else
            putf("  %c ", state_symbol(s, false));
    }
    for (int r = 0; r < span; ++r) {
        std::fputc('\n', nexusfile);
        for (int s = 0; s < span; ++s) {
            if (r == s)
                put("  - ");
            else
                putf("%3i ", cost_at(source, r, s));
        }
    }
    putf("\n;end;\nctype ustyp%i: %i ", num, members[0] + 1);
    for (size_t i = 1; i < members.size(); ++i) putf("%i ", members[i] + 1);
    put(";\n");
}

// Usertypes for the Sankoff characters, each character joining the first usertype whose costs
// agree with its own over their common states; true when some cost matrix is asymmetric (the
// trees are then rooted at the outgroup).
bool write_usertypes(bool dna) {
    std::vector<char> placed(static_cast<size_t>(nc), 0);
    int num = 0;
    for (int c = 0; c < nc; ++c) {
        if (!is_sankoff(c) || placed[c]) continue;
        int span = static_cast<int>(charcodes[c].state_span), source = c;
        std::vector<int> members{c};
        placed[c] = 1;
        for (int d = c + 1; d < nc; ++d) {
            if (!is_sankoff(d) || placed[d]) continue;
            int ds = static_cast<int>(charcodes[d].state_span);
            int m = ds < span ? ds : span;
            bool agree = true;
            for (int r = 0; r < m && agree; ++r)
                for (int s = 0; s < m; ++s)
                    if (cost_at(d, r, s) != cost_at(source, r, s)) agree = false;
            if (!agree) continue;
            placed[d] = 1;
            members.push_back(d);
            if (ds > span) span = ds, source = d;
        }
        write_usertype(++num, span, source, members, dna);
    }
    bool asym = false;
    for (int c = 0; c < nc && !asym; ++c) {
        if (!is_sankoff(c)) continue;
        int span = static_cast<int>(charcodes[c].state_span);
        for (int r = 0; r < span; ++r)
            for (int s = 0; s < span; ++s)
                if (cost_at(c, r, s) != cost_at(c, s, r)) asym = true;
    }
    if (asym) {
        putf("\nconstraints outout [ MONOPHYLY ] =\n(%i (", outgroup + 1);
        for (int t = 0; t < nt; ++t)
            if (t != outgroup) putf("%i ", t + 1);
        put("))\n;\n");
    }
    return asym;
}

// Stored tree i; the tree that carries the tags' branch lengths is written with them.
void write_stored_tree(int i, int carrier) {
    if (i == carrier) {
        data_trees_calls.write_tagged_tree(nt);
        return;
    }
    ttosav = mem_tree[i];
    data_trees_calls.write_tree(nt);
}

// The TREES block. "begin trees;" and "end;" carry their ";" right after the word: some
// readers look for exactly that.
void write_nexus_trees(const export_opts& o, bool rooted) {
    char mark = rooted ? 'R' : 'U';
    put("\nbegin trees; \n");
    // Trees written by number carry the table that names the numbers, so that the block
    // stands on its own for any reader.
    if (!(usetaxnames && taxname)) {
        put("translate\n");
        for (int t = 0; t < nt; ++t)
            putf("    %i %s%s\n", t + 1, data_trees_calls.exported_taxon_name(t).c_str(),
                 t + 1 < nt ? "," : ";");
    }
    // Tags read as branch lengths go back on their own tree; the tag tree is written apart
    // only for tags of any other kind (or when no stored tree is the tag tree).
    int carrier = o.tags_only ? -1 : data_trees_calls.tree_carrying_tag_lengths();
    if (txtdatin && carrier < 0) {
        putf("tree tagged_tree = [&%c] \n", mark);
        data_trees_calls.write_tagged_tree(nt);
        put(";\n");
    }
    if (!o.tags_only)
        for (int i = 0; i < trees_in_mem; ++i) {
            putf("tree zem_%i = [&%c] \n", i + 1, mark);
            write_stored_tree(i, carrier);
            put(";\n");
        }
    put("\nend; ");
}

// "+" after the file name: the rest of the command copied, ".," written as ";", so that
// commands can follow the NEXUS blocks.
void copy_tail() {
    if (peek_nonblank() != '+') return;
    std::fputc('\n', nexusfile);
    read_nonblank();
    for (;;) {
        int c = gtch();
        if (c == EOF || c == 0) break;
        if (c == '.') {
            int d = gtch();
            if (d == ',') {
                std::fputc(';', nexusfile);
                continue;
            }
            ungtch();
        }
        std::fputc(c, nexusfile);
        if (c == ';') {
            ungtch();
            break;
        }
    }
}

void read_options(export_opts& o) {
    for (;;) {
        int c = peek_nonblank();
        if (!is_option_char(c) || c == ';' || c == '/') return;
        read_nonblank();
        switch (c) {
        case '|':
            o.tps = true;
            break;
        case '!':
            ++o.fasta;
            break;
        case '=':
            o.paren = true;
            break;
        case '*':
            o.trees = true;
            break;
        case '-':
            o.trees = o.trees_only = true;
            break;
        case '<':
            o.trees = o.trees_only = o.tags_only = true;
            break;
        case '>':
            o.trees = o.trees_only = o.tags_only = true;
            nex_tag_char = ':';
            break;
        case '+':
            o.costs = true;
            break;
        case '[':
            o.dna = true;
            break;
        case ']':
            o.dna = false;
            break;
        default:
            break;
        }
    }
}

}  // namespace

void cmd_export() {
    require_data("exporting");
    export_opts o;
    o.dna = data_type == 2;
    nex_tag_char = ' ';
    read_options(o);
    if (o.tps && o.fasta) error_exit("Cannot save as both Fasta and TPS");
    if (o.tps && (o.trees || o.costs || o.paren || o.dna))
        error_exit("Cannot save in TPS with costs or trees");
    if (o.tags_only && !txtdatin) error_exit("No tree-tags to save!");
    if (o.fasta && (o.trees || o.costs))
        error_exit("Saving trees as FASTA doesn't allow saving trees/costs");
    if (o.trees_only && !trees_in_mem && !txtdatin) error_exit("No trees to save to NEXUS file!");
    if (!read_word()) error_exit("Must give name of file");
    std::string fname = cmdname;
    // The character and tree of the TPS form are checked before the file is touched.
    int tps_char = -1, tps_tree = -1;
    if (o.tps) data_landmark_calls.read_tps_args(tps_char, tps_tree);
    if (FILE* f = std::fopen(fname.c_str(), "r")) {
        std::fclose(f);
        std::string text = "File \"" + fname + "\" already exists.  It will be overwritten.";
        warn_user(text.c_str());
    }
    export_file file;
    file.name = fname;
    if (!file.out.open(fname.c_str()))
        error_printf("Can't open file \"%s\" for writing...", fname.c_str());
    nexusfile = file.out.fp();
    if (o.tps) {
        data_landmark_calls.export_tps(nexusfile, tps_char, tps_tree);
        file.finish();
        data_landmark_calls.tps_saved(tps_char, tps_tree);
        return;
    }
    if (o.paren) {
        if (o.tags_only) {
            data_trees_calls.write_tagged_tree(nt);
            put(";\n");
        } else {
            int carrier = data_trees_calls.tree_carrying_tag_lengths();
            for (int i = 0; i < trees_in_mem; ++i) {
                write_stored_tree(i, carrier);
                put(";\n");
            }
        }
        file.finish();
        // Plain Newick has no table to name the numbers: say how to get names instead.
        if (!(usetaxnames && taxname) && (o.tags_only || trees_in_mem)) {
            print_strings("Taxa written as numbers (from 1) in ", fname.c_str(),
                          "; \"taxname=\" before \"export\" writes their names");
            print_newline();
        }
        return;
    }
    if (o.fasta) {
        write_fasta(nexusfile, o.fasta);
        file.finish();
        return;
    }
    put("#NEXUS\n");
    bool rooted = false;
    if (!o.trees_only) {
        write_matrix(file, o.dna);
        write_statements();
        if (o.costs) rooted = write_usertypes(o.dna);
    }
    if (o.trees && (trees_in_mem || txtdatin)) write_nexus_trees(o, rooted);
    copy_tail();
    file.finish();
    std::string msg = "Saved ";
    if (!o.trees_only) msg += "data ";
    if (o.trees && !o.trees_only) msg += "and ";
    if (o.trees) msg += "trees ";
    msg += "(Nexus format) to file ";
    print_strings(msg.c_str(), fname.c_str());
    print_newline();
}

}  // namespace zem
