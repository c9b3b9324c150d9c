// The "export" command: NEXUS files (matrix, settings as statements, usertypes, trees), plain
// parenthetical trees and FASTA matrices. Names are written so that the readers of this
// program take them back unchanged; nothing here reads a foreign file.
#include "data/export.h"
#include "data/data.h"
#include "data/fasta.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

struct export_opts {
    bool trees = false, trees_only = false, tags_only = false, costs = false, paren = false;
    bool tps = false, dna = false;
    int fasta = 0;
};

FILE* outf = nullptr;
char tag_char = ' ';

void put(const std::string& s) { std::fputs(s.c_str(), outf); }

void putf(const char* fmt, long long v) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    put(b);
}

void close_out() {
    if (outf) std::fclose(outf);
    outf = nullptr;
}

[[noreturn]] void close_and_fail(const char* msg) {
    close_out();
    error_exit(msg);
}

bool is_option_char(int c) { return c != 0 && std::strchr("|!&()*+-/@;<=>[]{}", c) != nullptr; }

bool nexus_punct(unsigned char c) {
    return c <= ' ' || c >= 127 || std::strchr("()[]{}/\\,;:=*'\"`+-<>", c) != nullptr;
}

// The written form of taxon t: cut to the output name length when that is set.
std::string taxon_label(int t) {
    std::string n = taxname && taxname[t] ? taxname[t] : std::to_string(t);
    if (max_namesize_on_output > 0 && static_cast<size_t>(max_namesize_on_output) < n.size())
        n.resize(static_cast<size_t>(max_namesize_on_output));
    return nexus_name(n.c_str());
}

// The symbol of one state: nucleotide letters or digits and capitals from "A" for 10.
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
        std::fputc('?', outf);
        return;
    }
    int bits = 0;
    for (int s = 0; s < 32; ++s)
        if (v & (1u << s)) ++bits;
    if (bits > 1) std::fputc('{', outf);
    for (int s = 0; s < 32; ++s)
        if (v & (1u << s)) std::fputc(state_symbol(s, dna), outf);
    if (bits > 1) std::fputc('}', outf);
}

void write_matrix(bool dna) {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].continuous || charcodes[c].type == 8)
            close_and_fail("Cannot export data sets with continuous characters");
    int span = largest_span();
    if (span > 32) close_and_fail("Cannot export data sets with more than 32 states");
    if (dna && span > 5) close_and_fail("Cannot save data as DNA (too many states!)");
    char b[200];
    if (dna) {
        std::snprintf(b, sizeof b,
                      "begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? datatype=dna "
                      "gap=- ;\nmatrix\n",
                      nt, nc);
        put(b);
    } else {
        std::snprintf(b, sizeof b,
                      "begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? symbols=\"", nt,
                      nc);
        put(b);
        for (int s = 0; s < (span < 1 ? 1 : span); ++s) std::fputc(state_symbol(s, false), outf);
        put("\";\nmatrix\n");
    }
    for (int t = 0; t < nt; ++t) {
        std::string n = taxon_label(t);
        n += ' ';
        while (n.size() < 17) n += ' ';
        put(n);
        for (int c = 0; c < nc; ++c) write_cell(cell_at(t, c), dna);
        std::fputc('\n', outf);
    }
    put(";\nend;\n");
    if (dna) put("pset gapmode=newstate;\n");
}

template <class P> void write_list(const char* head, P pick, int n) {
    bool any = false;
    for (int i = 0; i < n; ++i)
        if (pick(i)) any = true;
    if (!any) return;
    put(head);
    for (int i = 0; i < n; ++i)
        if (pick(i)) putf("%lli ", i + 1);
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
        char b[64];
        std::snprintf(b, sizeof b, "%u: %i ", charcodes[c].weight, c + 1);
        put(b);
    }
    put(";\n");
}

int32_t cost_at(int c, int r, int s) { return charcodes[c].costs[r * maxstate + s]; }

// Usertypes for the Sankoff characters; true when some cost matrix is asymmetric.
bool write_usertypes(bool dna) {
    std::vector<int> type_of(static_cast<size_t>(nc), -1);
    bool asym = false;
    int num = 0;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].sankoff || !charcodes[c].costs || type_of[c] >= 0) continue;
        int span = static_cast<int>(charcodes[c].state_span), source = c;
        std::vector<int> members{c};
        type_of[c] = num;
        for (int d = c + 1; d < nc; ++d) {
            if (!charcodes[d].sankoff || !charcodes[d].costs || type_of[d] >= 0) continue;
            int ds = static_cast<int>(charcodes[d].state_span);
            int m = ds < span ? ds : span;
            bool agree = true;
            for (int r = 0; r < m && agree; ++r)
                for (int s = 0; s < m; ++s)
                    if (cost_at(d, r, s) != cost_at(source, r, s)) agree = false;
            if (!agree) continue;
            type_of[d] = num;
            members.push_back(d);
            if (ds > span) span = ds, source = d;
        }
        ++num;
        char b[96];
        std::snprintf(b, sizeof b, "\nbegin assumptions ; \nusertype ustyp%i = %i\n", num, span);
        put(b);
        for (int s = 0; s < span; ++s) {
            if (dna)
                std::snprintf(b, sizeof b, "  %c ", "AGCT-"[s < 5 ? s : 4]);
            else if (s < 10)
                std::snprintf(b, sizeof b, "%3i ", s);
            else
                std::snprintf(b, sizeof b, "  %c ", state_symbol(s, false));
            put(b);
        }
        for (int r = 0; r < span; ++r) {
            std::fputc('\n', outf);
            for (int s = 0; s < span; ++s) {
                if (r == s)
                    put("  - ");
                else
                    putf("%3lli ", cost_at(source, r, s));
            }
        }
        std::snprintf(b, sizeof b, "\n;end;\nctype ustyp%i: %i ", num, members[0] + 1);
        put(b);
        for (size_t i = 1; i < members.size(); ++i) putf("%lli ", members[i] + 1);
        put(";\n");
    }
    for (int c = 0; c < nc && !asym; ++c) {
        if (!charcodes[c].sankoff || !charcodes[c].costs) continue;
        int span = static_cast<int>(charcodes[c].state_span);
        for (int r = 0; r < span; ++r)
            for (int s = 0; s < span; ++s)
                if (cost_at(c, r, s) != cost_at(c, s, r)) asym = true;
    }
    if (asym) {
        putf("\nconstraints outout [ MONOPHYLY ] =\n(%lli (", outgroup + 1);
        for (int t = 0; t < nt; ++t)
            if (t != outgroup) putf("%lli ", t + 1);
        put("))\n;\n");
    }
    return asym;
}

// A tree in Newick form (no ";"): children in increasing node number, separated by commas;
// with tags, each node's tag follows it after tag_char.
std::string newick_text(const int32_t* tree, bool tags) {
    int n = tree[nt] & 0x7FFFFFFF;
    if (n > nodz) n = nodz;
    std::vector<int32_t> first(static_cast<size_t>(nodz), -1), next(static_cast<size_t>(nodz), -1);
    for (int i = n - 1; i >= 0; --i) {
        if (i == nt) continue;
        int a = tree[i] & 0x7FFFFFFF;
        if (a == 0 || a >= n) continue;
        next[i] = first[a];
        first[a] = i;
    }
    auto tag = [&](std::string& s, int node) {
        if (!tags || !txtrmsg[node][0]) return;
        s += tag_char;
        s += nexus_name(txtrmsg[node]);
    };
    std::string s = "(";
    std::vector<std::pair<int, int>> stack{{nt, first[nt]}};
    bool need_comma = false;
    while (!stack.empty()) {
        int c = stack.back().second;
        if (c < 0) {
            s += ')';
            tag(s, stack.back().first);
            stack.pop_back();
            need_comma = true;
            continue;
        }
        stack.back().second = next[c];
        if (need_comma) s += ',';
        if (c < nt) {
            s += taxon_label(c);
            tag(s, c);
            need_comma = true;
        } else {
            s += '(';
            stack.emplace_back(c, first[c]);
            need_comma = false;
        }
    }
    return s;
}

void write_nexus_trees(const export_opts& o, bool rooted) {
    char mark = rooted ? 'R' : 'U';
    put("\nbegin trees ; \n");
    if (txtdatin) {
        std::string s = "tree tagged_tree = [&";
        s += mark;
        s += "] \n" + newick_text(txtr, true) + ";\n";
        put(s);
    }
    if (!o.tags_only)
        for (int i = 0; i < trees_in_mem; ++i) {
            char b[64];
            std::snprintf(b, sizeof b, "tree zem_%i = [&%c] \n", i + 1, mark);
            put(b);
            put(newick_text(mem_tree[i], false) + ";\n");
        }
    put("\nend ; ");
}

// "+" after the file name: the rest of the command copied, ".," written as ";".
void copy_tail() {
    if (peek_nonblank() != '+') return;
    read_nonblank();
    std::fputc('\n', outf);
    for (;;) {
        int c = gtch();
        if (c == EOF || c == 0) break;
        if (c == '.') {
            int d = gtch();
            if (d == ',') {
                std::fputc(';', outf);
                continue;
            }
            ungtch();
        }
        std::fputc(c, outf);
        if (c == ';') {
            ungtch();
            break;
        }
    }
}

}  // namespace

std::string nexus_name(const char* name) {
    std::string n(name);
    bool plain = !n.empty();
    for (char c : n)
        if (nexus_punct(static_cast<unsigned char>(c))) plain = false;
    if (plain) return n;
    std::string q = "'";
    for (char c : n) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

void cmd_export() {
    require_data("exporting");
    export_opts o;
    o.dna = data_type == 2;
    tag_char = ' ';
    for (;;) {
        int c = peek_nonblank();
        if (!is_option_char(c) || c == ';' || c == '/') break;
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
            tag_char = ':';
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
    if (o.tps && o.fasta) error_exit("Cannot save as both Fasta and TPS");
    if (o.tps && (o.trees || o.costs || o.paren || o.dna))
        error_exit("Cannot save in TPS with costs or trees");
    if (o.tags_only && !txtdatin) error_exit("No tree-tags to save!");
    if (o.fasta && (o.trees || o.costs))
        error_exit("Saving trees as FASTA doesn't allow saving trees/costs");
    if (o.trees_only && !trees_in_mem && !txtdatin) error_exit("No trees to save to NEXUS file!");
    if (o.tps && !o.paren)
        error_exit("Sorry, TPS export needs landmark data, not available in this version");
    if (!read_word()) error_exit("Must give name of file");
    std::string fname = cmdname;
    if (FILE* f = std::fopen(fname.c_str(), "r")) {
        std::fclose(f);
        char b[2300];
        std::snprintf(b, sizeof b, "File \"%s\" already exists.  It will be overwritten.",
                      fname.c_str());
        warn_user(b);
    }
    outf = std::fopen(fname.c_str(), "w");
    if (!outf) error_printf("Can't open file \"%s\" for writing...", fname.c_str());
    if (o.paren) {
        if (o.tags_only)
            put(newick_text(txtr, true) + ";\n");
        else
            for (int i = 0; i < trees_in_mem; ++i) put(newick_text(mem_tree[i], false) + ";\n");
        close_out();
        return;
    }
    if (o.fasta) {
        write_fasta(outf, o.fasta);
        close_out();
        return;
    }
    put("#NEXUS\n");
    bool rooted = false;
    if (!o.trees_only) {
        write_matrix(o.dna);
        write_statements();
        if (o.costs) rooted = write_usertypes(o.dna);
    }
    if (o.trees && (trees_in_mem || txtdatin)) write_nexus_trees(o, rooted);
    copy_tail();
    close_out();
    std::string msg = "Saved ";
    if (!o.trees_only) msg += "data ";
    if (o.trees && !o.trees_only) msg += "and ";
    if (o.trees) msg += "trees ";
    msg += "(Nexus format) to file ";
    print_strings(msg.c_str(), fname.c_str());
    print_newline();
}

}  // namespace zem
