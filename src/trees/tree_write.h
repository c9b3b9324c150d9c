// Writing trees: the open tree file of "tsave" (parenthetical or compact), the parenthetical
// writers with plain, reduced and tag notation, and the commands "tsave" and "save". Files
// written here are command files that only ever run "tread" when read back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

// The text a taxon is written as in a tree: its name (cut to the output name length) when
// names are used and that name reads back as this very taxon, else its number. One entry per
// taxon, computed once for a whole write.
std::vector<std::string> written_taxon_labels();
// The data file's name as it may stand inside the quotes of a "tread" title: quotes and
// control characters dropped.
std::string tree_file_title(const char* name);
// "tread 'tree(s) from ZEM, for data in NAME'\n" with the title made safe.
void write_tree_file_header(FILE* f);
// Flushes the open tree file; when a write to it failed (a full disk), the file is closed and
// forgotten and the command fails with "Error writing file NAME".
void check_tree_file_written();

// The notation of one tree (no line end): children in increasing node number, terminals as
// labels[t] followed by a blank; with ranks (one per taxon) terminals are written as their
// rank instead. Absent taxa do not appear.
std::string parenthetical_tree_text(const int32_t* tree, const std::vector<std::string>& labels,
                                    const int32_t* ranks = nullptr);
// Writes one tree in the notation into the file.
void write_parenthetical_tree(const int32_t* tree, FILE* f);
// The same with every terminal written as its rank among the active taxa (htulist); a tree
// holding an inactive taxon is refused before anything is written.
void write_reduced_tree(const int32_t* tree, FILE* f);
// The tag tree with "=text " after every node that has a tag; refuses texts that would not
// read back as one tag.
std::string tag_tree_text(const std::vector<std::string>& labels);
// Writes the tag tree as the next tree of the open tree file.
void save_tree_tags();

// tsave [! time name] | [/] | [*][=] name [+] ;
void cmd_tsave();
// save [-] [/] [*] [trees] ;
void cmd_save();

}  // namespace zem
