// The open tree file and its writers: "tsave" opens, appends to and closes it and sets the
// automatic saving, "save" writes chosen trees or the tag tree into it. Whatever is written
// must read back through "tread" alone: titles, taxon labels and tags are made safe first.
#include "trees/tree_write.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include "trees/compact_trees.h"
#include "trees/renumber.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace zem {

namespace {

// Turns stored trees into text or compact records and appends them to the one open tree file,
// whose state is held in treefile, treefilename, tsavemode and saved_trees. The form is fixed when
// the file is opened: a nonzero tsavemode means parenthetical text, 0 means compact. Text trees go
// through tree_text, which writes terminals by name, number or rank, while compact ones reach
// their writers through anx. A file must be opened before trees are saved, and closing it commits
// it and resets the mode and the count.
bool is_name_char(int c) {
    return std::isalnum(c) || c == '.' || c == ':' || c == '?' || c == '@' || c == '_';
}

std::string lower(const char* s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char above 127 can give.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A written name reads back as a name (not a number, a node, a partial name or an
// abbreviation) and whole.
bool readable_as_one_name(const std::string& w) {
    if (w.empty() || static_cast<int>(w.size()) >= Namesize) return false;
    for (char c : w)
        if (!is_name_char(static_cast<unsigned char>(c))) return false;
    unsigned char first = static_cast<unsigned char>(w[0]);
    // These characters are refused at the start only: "A12" passes, "12A" does not.
    if (std::isdigit(first) || first == ':' || first == '@') return false;
    // Dots are name characters, so a name such as "Homo..." passes the loop above and needs this
    // test of its own.
    return !(w.size() >= 3 && w.compare(w.size() - 3, 3, "...") == 0);
}

// Children of every node in increasing node number: first[v], then next[c].
void child_lists(const int32_t* tree, std::vector<int32_t>& first, std::vector<int32_t>& next) {
    // The top bit is masked off here and for each ancestor, so an entry that has it set still
    // gives a usable count or index.
    int n = tree[nt] & 0x7FFFFFFF;
    if (n > nodz) n = nodz;
    first.assign(static_cast<size_t>(nodz), -1);
    next.assign(static_cast<size_t>(nodz), -1);
    // Going down and putting each node at the front leaves the lists in increasing order: of
    // children 2 and 5, 5 enters first and 2 is then put before it, with next[2] = 5.
    for (int i = n - 1; i >= 0; --i) {
        if (i == nt) continue;
        int a = tree[i] & 0x7FFFFFFF;
        // An entry of 0 means the node is absent, since taxon 0 is a terminal and cannot be an
        // ancestor.
        if (a == 0 || a >= n) continue;
        next[i] = first[a];
        first[a] = i;
    }
}

// The walk shared by the plain and the tag notation: after(node) is appended after every
// terminal's label and after every internal node's ")".
template <class F>
std::string tree_text(const int32_t* tree, const std::vector<std::string>& labels,
                      const int32_t* ranks, F after) {
    std::vector<int32_t> first, next;
    child_lists(tree, first, next);
    std::string s = "(";
    // Each stack entry is a node with its next child to write, so a deep tree does not use up the
    // call stack. With nt = 3, a root holding 0 and node 4, and node 4 holding 1 and 2, the result
    // is "(0 (1 2 ))".
    std::vector<std::pair<int, int>> stack{{nt, first[nt]}};
    while (!stack.empty()) {
        int c = stack.back().second;
        if (c < 0) {
            s += ')';
            after(s, stack.back().first);
            stack.pop_back();
            continue;
        }
        // The parent is moved on to its next child before the push below, because the walk resumes
        // from this entry once the child's ")" is written.
        stack.back().second = next[c];
        if (c < nt) {
            if (ranks) {
                s += std::to_string(ranks[c]);
                s += ' ';
            } else {
                s += labels[static_cast<size_t>(c)];
                s += ' ';
            }
            after(s, c);
        } else {
            s += '(';
            stack.emplace_back(c, first[c]);
        }
    }
    return s;
}

// Flushing after each text makes a failed write show at this tree and not at closing; the save
// commands test for it right afterwards.
void write_text(const std::string& s, FILE* f) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

// A tag text that would not read back as one tag, or would end the tree early.
bool tag_unsafe(const char* t) {
    for (; *t; ++t) {
        unsigned char c = static_cast<unsigned char>(*t);
        // The comparison is made on an unsigned value, so bytes above 127 do not fall into the
        // control range.
        if (c <= ' ' || c == 127 || c == '*' || c == ';') return true;
    }
    return false;
}

void forget_tree_file() {
    tsavemode = 0;
    saved_trees = 0;
}

void close_tree_file() {
    if (!treefile) {
        saved_trees = 0;
        return;
    }
    // Trees are separated by "*", so the last one still lacks its ";" and must get it before the
    // commit. A compact file takes no such ending.
    if (tsavemode && saved_trees > 0) std::fputs(";\nproc-;\n", treefile.fp());
    // The file takes its name only now, whole: until then the old file of that name stands.
    bool failed = !treefile.commit();
    // Name and count are copied before the reset, which would otherwise make the message report 0
    // trees. The reset comes before the error, so a failed close leaves no mode or count behind.
    std::string name = treefilename;
    int saved = saved_trees;
    forget_tree_file();
    if (failed) file_write_error(name.c_str());
    print_strings("Closing ", name.c_str(), " (with ", int_to_str(saved), " trees saved)\n");
}

// "!" time name: the period and file of automatic saving.
void set_autosave() {
    int t = read_hms(autosave_results);
    // A time of 0 switches saving off; a word still standing before the ";" is read and dropped.
    if (t == 0) {
        autosave_results = 0;
        if (peek_nonblank() != ';') read_word();
        print_message("Auto-save is off");
        return;
    }
    if (read_word() == 0) error_exit("Must give filename");
    set_autosave_filename(cmdname);
    autosave_results = t;
    print_formatted("Will auto-save results to files\n%s-1 and %s-2 every %i seconds...",
                    autosave_filename, autosave_filename, autosave_results);
    print_newline();
}

// The header of an existing compact file must be for nt taxa.
void check_compact_header(FILE* f, const std::string& name) {
    // The count is stored low byte first: bytes 44 and 1 give 44 + 256 = 300. hi is EOF also when
    // the first read failed, so one test covers both.
    int lo = std::fgetc(f), hi = lo == EOF ? EOF : std::fgetc(f);
    if (hi == EOF) {
        std::fclose(f);
        error_exit("Unexpected end of file");
    }
    int64_t found = lo | (hi << 8);
    // From COMPACT_WIDE_TAXA taxa on, the two-byte count must be 0 and the real count follows in
    // four bytes, again low byte first.
    if (nt >= COMPACT_WIDE_TAXA) {
        if (found != 0) {
            std::fclose(f);
            error_exit("Cannot append tree file.\nTree file", name, "is not for", int_to_str(nt),
                       "taxa");
        }
        found = -1;
        int64_t v = 0;
        int k = 0;
        for (; k < 4; ++k) {
            int c = std::fgetc(f);
            if (c == EOF) break;
            v |= static_cast<int64_t>(c) << (8 * k);
        }
        if (k < 4) {
            std::fclose(f);
            error_exit("Unexpected end of file");
        }
        found = v;
    }
    // The stream is closed before each error_exit, since control does not come back here to close
    // it.
    if (found != nt) {
        std::fclose(f);
        std::string number = std::to_string(found);
        error_exit("Cannot append tree file.\n\nTrees in", name, "are for", number,
                   "taxa; current data set has", int_to_str(nt), "taxa");
    }
    std::fclose(f);
}

static void open_named_tree_file(bool parenthetical, bool save_now);

// Reads what stands before the name: "*" and "=" are accepted in either order, and the first other
// character is left unread for read_word.
void open_tree_file() {
    if (treefile) error_exit("Can't open new file: Tree file", treefilename, "open");
    bool parenthetical = false, save_now = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '*')
            parenthetical = true;
        else if (c == '=')
            save_now = true;
        else
            break;
        read_nonblank();
    }
    if (read_word() == 0) error_exit("Must give filename");
    open_named_tree_file(parenthetical, save_now);
}

// Opens the tree file named in cmdname.
static void open_named_tree_file(bool parenthetical, bool save_now) {
    // Tested again because cmd_tsave comes here directly when the name begins with "/".
    if (treefile) error_exit("Can't open new file: Tree file", treefilename, "open");
    check_arg_length(static_cast<int>(std::strlen(cmdname)),
                     static_cast<int>(sizeof treefilename) - 1, "File name");
    std::string name = cmdname;
    bool append = next_is_char('+');
    // A "+" for a file that cannot be opened for reading is treated as a request for a new file.
    // The taxon count of a compact file is compared before it is opened for writing, so a mismatch
    // leaves it untouched.
    if (append) {
        FILE* old = open_read_stream(name.c_str());
        if (!old)
            append = false;
        else if (parenthetical)
            std::fclose(old);
        else
            check_compact_header(old, name);
    }
    if (!treefile.open(name.c_str(), append, true)) error_exit("Can't open file", name);
    FILE* f = treefile.fp();
    tsavemode = parenthetical ? '*' : 0;
    std::snprintf(treefilename, sizeof treefilename, "%s", name.c_str());
    saved_trees = 0;
    // Text gets a new "tread" title even when appending, because the added trees form a command of
    // their own. Compact records continue the old ones, so their header goes into a new file only.
    if (parenthetical)
        write_tree_file_header(f);
    else if (!append)
        write_compact_header(f);
    check_tree_file_written();
    print_message("Tree file:", treefilename);
    if (!save_now) return;
    // The stored text is run as one more level of input, so a free level is needed. It saves the
    // trees and then closes the file with "tsav/".
    if (input_depth() >= maxnest - 1)
        error_exit("Too many input files open to open tree-file and save trees in one shot");
    char text[32];
    std::snprintf(text, sizeof text, "save; tsav/;%c", END_OF_STORED_TEXT);
    run_resample_commands(text);
}

// Completes a tree that lacks taxa for the compact form: a new node takes the root's place and
// the absent taxa hang from the root beside it.
void join_absent_taxa_to_base(int32_t* tree) {
    // Entry n must be free. With nt = 4 and taxon 3 absent from (0,(1,2)), n is 6: taxon 0 and
    // node 5 move under the new node 6, then 6 and 3 hang from root 4 and the count becomes 7,
    // giving (3,(0,(1,2))).
    int n = tree[nt];
    for (int i = 0; i < n; ++i)
        if (i != nt && tree[i] == nt) tree[i] = n;
    tree[n] = nt;
    // This must follow the loop that moves the root's children; joined earlier, the absent taxa
    // would be moved under the new node as well.
    for (int t = 0; t < nt; ++t)
        if (tree[t] == 0) tree[t] = nt;
    tree[nt] = n + 1;
    canonical_renumber(tree);
}

// Asked before join_absent_taxa_to_base, which would leave the root of a complete tree with a
// single child.
bool tree_lacks_taxa(const int32_t* tree) {
    for (int t = 0; t < nt; ++t)
        if (tree[t] == 0) return true;
    return false;
}

}  // namespace

void check_tree_file_written() {
    if (!treefile || !treefile.write_failed()) return;
    std::string name = treefilename;
    // The file is dropped and the state cleared before the error ends the command, so that mode
    // and count do not outlive the file.
    treefile.discard();
    forget_tree_file();
    file_write_error(name.c_str());
}

std::vector<std::string> written_taxon_labels() {
    std::vector<std::string> labels(static_cast<size_t>(nt));
    // The number is the fallback: it stays wherever a name is missing, does not read back whole,
    // or would lead to another taxon.
    for (int t = 0; t < nt; ++t) labels[static_cast<size_t>(t)] = std::to_string(t);
    if (!usetaxnames || !taxname) return labels;
    // A written name reads back as the first taxon whose name begins with it (ignoring case):
    // the names sorted in lower case put every name that begins with it in one run.
    std::vector<std::pair<std::string, int>> sorted;
    for (int t = 0; t < nt; ++t)
        if (taxname[t]) sorted.emplace_back(lower(taxname[t]), t);
    std::sort(sorted.begin(), sorted.end());
    for (int t = 0; t < nt; ++t) {
        if (!taxname[t]) continue;
        // The cut name is the one tested, as it is the one written: two long names can become
        // equal by the cut.
        std::string w = short_name_copy(taxname[t]);
        if (!readable_as_one_name(w)) continue;
        std::string key = lower(w.c_str());
        // The -1 sorts before any taxon number, so the search lands on the first name that begins
        // with key. If taxon 2 is "Homo_sapiens" and taxon 5 is "Homo", the run for "homo" holds
        // both, and 5 is written as its number because 2 comes earlier. Of two equal names the
        // lower-numbered taxon keeps the name.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(key, -1));
        bool earlier = false;
        for (; it != sorted.end() && it->first.compare(0, key.size(), key) == 0; ++it)
            if (it->second < t) {
                earlier = true;
                break;
            }
        if (!earlier) labels[static_cast<size_t>(t)] = w;
    }
    return labels;
}

std::string tree_file_title(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A quote would end the title early, and a line break would split it.
        if (c == '\'' || c < ' ' || c == 127) continue;
        out += static_cast<char>(c);
    }
    return out;
}

void write_tree_file_header(FILE* f) {
    std::fprintf(f, "tread 'tree(s) from ZEM, for data in %s'\n",
                 tree_file_title(dataname).c_str());
}

std::string parenthetical_tree_text(const int32_t* tree, const std::vector<std::string>& labels,
                                    const int32_t* ranks) {
    return tree_text(tree, labels, ranks, [](std::string&, int) {});
}

void write_parenthetical_tree(const int32_t* tree, FILE* f) {
    // The labels are built anew on each call, sort included; cmd_save builds them once for its
    // whole list instead.
    write_text(parenthetical_tree_text(tree, written_taxon_labels()), f);
}

// The ranks of the active taxa, -1 for inactive ones, in htulist.
static void rank_active_taxa() {
    int r = 0;
    // Activity 1, 0, 1 gives ranks 0, -1, 1. Without a taxact table each taxon counts as active
    // and its rank is its number. The ranks last only until htulist is next used as scratch.
    for (int t = 0; t < nt; ++t) htulist[t] = taxact && !taxact[t] ? -1 : r++;
}

// Needs the ranks that rank_active_taxa leaves in htulist.
static void check_reducible(const int32_t* tree) {
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0 && htulist[t] < 0)
            error_exit("Cannot save tree as reduced: it contains some inactive taxa");
}

void write_reduced_tree(const int32_t* tree, FILE* f) {
    rank_active_taxa();
    check_reducible(tree);
    // The labels may be empty here, since tree_text does not touch them when ranks are given.
    write_text(parenthetical_tree_text(tree, {}, htulist), f);
}

std::string tag_tree_text(const std::vector<std::string>& labels) {
    int n = txtr[nt];
    // The texts are checked before any notation is made. Absent terminals are passed over, as
    // their tags are not written.
    for (int i = 0; i < n && i < nodz; ++i)
        if ((i >= nt || txtr[i] != 0) && tag_unsafe(txtrmsg[i]))
            error_exit("Tag of node", int_to_str(i),
                       "holds a blank, \"*\", \";\" or a control character: can't save tags");
    return tree_text(txtr, labels, nullptr, [](std::string& s, int node) {
        // The closing blank ends the tag: taxon 0 with the text 95 comes out as "0 =95 ".
        if (!txtrmsg[node][0]) return;
        s += '=';
        s += txtrmsg[node];
        s += ' ';
    });
}

void save_tree_tags() {
    // Closing sets tsavemode to 0, so this test also refuses a call made after the file was
    // closed.
    if (!tsavemode) error_exit("Tree-tags can be saved only in parenthetical notation");
    if (!txtdatin) error_exit("No tags to save");
    // The text is made before the "*" is written and the count raised, so a refused tag leaves the
    // file as it was.
    std::string text = tag_tree_text(written_taxon_labels());
    if (saved_trees++ > 0) std::fputs("*\n", treefile.fp());
    write_text(text, treefile.fp());
    check_tree_file_written();
    print_message("Saved tree-tags to file", treefilename);
}

static void tree_file_name_too_long(int length) {
    check_arg_length(length, static_cast<int>(sizeof treefilename) - 1, "File name");
}

// tsave [! time name] | [/] | [*][=] name [+] ;
void cmd_tsave() {
    if (!datatag) error_exit("Must read data before", "opening a tree file");
    int c = peek_nonblank();
    if (c == '!') {
        read_nonblank();
        set_autosave();
        return;
    }
    if (c == '/') {
        read_nonblank();
        // A "/" alone closes the file; otherwise it begins a path, which is opened as a compact
        // file without saving at once.
        if (slash_stands_alone(tree_file_name_too_long))
            close_tree_file();
        else
            open_named_tree_file(false, false);
        return;
    }
    open_tree_file();
}

// save [-] [/] [*] [trees] ;
void cmd_save() {
    if (!treefile) error_exit("Must open treefile first!");
    bool reduced = false, last_only = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '-') {
            reduced = true;
        } else if (c == '/') {
            last_only = true;
        } else if (c == '*') {
            // Tags take no tree list, so "*" ends the command here, whatever flags came before it.
            read_nonblank();
            save_tree_tags();
            return;
        } else {
            break;
        }
        read_nonblank();
    }
    if (reduced && !tsavemode) error_exit("Can't save trees for active taxa in compact mode");
    if (trees_in_mem == 0) error_exit("No trees to save!");
    std::vector<uint8_t> savit(static_cast<size_t>(trees_in_mem), 0);
    int given = parse_scope_list(savit.data(), 0, trees_in_mem, "tree", treegroupname);
    // Without a list each tree is taken, or none when "/" was given. The line after the loop then
    // marks the last tree, so "/" together with a list adds the last tree to it.
    if (!given)
        for (int i = 0; i < trees_in_mem; ++i) savit[i] = last_only ? 0 : SCOPE_LISTED;
    if (last_only) savit.back() = SCOPE_LISTED;
    int chosen = 0;
    for (int i = 0; i < trees_in_mem; ++i) chosen += savit[i] == SCOPE_LISTED;
    // Ranks are used only where taxa are written as numbers. As "-" was refused for compact files,
    // the joining below never runs while htulist holds ranks.
    bool by_rank = reduced && !usetaxnames;
    if (by_rank) rank_active_taxa();
    if (!tsavemode) {
        bool warned = false;
        for (int i = trees_in_mem - 1; i >= 0; --i) {
            if (savit[i] != SCOPE_LISTED || !tree_lacks_taxa(mem_tree[i])) continue;
            if (!warned)
                warn_user("Some trees are incomplete\nCan't save incomplete trees as compact\n\n"
                          "Absent taxa will be joined to base and saved");
            warned = true;
            // The stored vector itself is changed, so the tree in memory keeps the joined taxa
            // after the save.
            join_absent_taxa_to_base(mem_tree[i]);
        }
    }
    std::vector<std::string> labels;
    if (tsavemode && !by_rank) labels = written_taxon_labels();
    bool wide = nt >= COMPACT_WIDE_TAXA;
    int done = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (savit[i] != SCOPE_LISTED) continue;
        if (!jaking) report_progress(done, chosen, "Saving trees");
        const int32_t* tree = mem_tree[i];
        if (!tsavemode) {
            // The compact writers take no argument: the tree is handed over in anx, whose former
            // content is lost.
            std::memcpy(anx, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
            if (wide)
                write_compact_tree32();
            else
                write_compact_tree16();
            ++saved_trees;
        } else {
            if (by_rank) check_reducible(tree);
            std::string text = by_rank ? parenthetical_tree_text(tree, labels, htulist)
                                       : parenthetical_tree_text(tree, labels);
            // The "*" goes before each tree but the first, which leaves the last one open for the
            // ";" written at closing.
            if (saved_trees++ > 0) std::fputs("*\n", treefile.fp());
            write_text(text, treefile.fp());
        }
        check_tree_file_written();
        ++done;
    }
    clear_progress_line();
    print_message(int_to_str(done), "trees saved to", treefilename, "         ");
}

}  // namespace zem
