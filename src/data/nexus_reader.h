// The NEXUS reader: TAXA, DATA and CHARACTERS blocks into a new data set; taxon and character
// statements, ASSUMPTIONS and TREES blocks applied to the data in memory; other blocks are
// skipped. It reads only from the file "procedure" opened and never touches other input levels.
#pragma once
#include <cstdint>
#include <string>

namespace zem {

// Reads the current input source (a NEXUS file past its header) to its end, or up to a
// "begin zem;" block, which hands the rest of the file to the command loop.
void read_nexus_file();
// Reads the rest of the current file as NEXUS again, after the "end;" of its "begin zem;"
// block.
void resume_nexus_file();

// The usertypes defined since the last matrix was read (they take step-matrix slots 0 up).
extern int nexus_usertype_count;

// The reader's lexer, for the statement and tree readers of the NEXUS file being read
// (data/nexus_statements.cpp, data/nexus_trees.cpp) and for nothing else.
namespace nexus {
[[noreturn]] void error(const char* text);  // "Error reading NEXUS file:" and the text
int raw();                                  // the next character of the file; 0 at its end
void unread(int c);                         // gives one character back
void skip_comment();                        // after "[": up to the matching "]"
int peek();       // the next character outside blanks and comments, left unread
int next_char();  // the same, consumed
// A word up to a blank or one of [ ] ; = , ( ) { }, or a quoted text (quotes removed, a
// doubled quote one quote, blanks "_"). Empty at punctuation or the end of the file.
std::string read_token(bool* quoted = nullptr);
std::string lower(std::string s);
bool is_end_word(const std::string& w);
// True (and the ";" consumed) when the word read is END or ENDBLOCK and ";" follows.
bool at_block_end(const std::string& w, bool quoted);
// The next word of a block's statements (punctuation between statements passed over); false
// at the end of the file or at the block's END.
bool next_block_word(std::string* w, bool* quoted);
void skip_statement();  // up to and including the next ";"
// Skips any text up to "="; the end of the file first is "expected '=' after WHAT".
void expect_equals(const char* what);
}  // namespace nexus

// Makes the matrix read so far the data set, when one is waiting.
void make_nexus_data();

// The statements (data/nexus_statements.cpp). run_nexus_statement runs the statement that
// the word (lower case) names, if any: "delete", "undelete", "exclude", "include", "ctype" and
// "weights"; in an ASSUMPTIONS block "usertype" but not "delete" and "undelete". Returns false
// for any other word.
bool run_nexus_statement(const std::string& word, bool assumptions);
// A list of taxa or characters into flags[0..n] (index k is element k - 1); returns 1 when it
// ended at ",", 0 at ";" (consumed either way). names may be null.
int read_nexus_list(uint8_t* flags, int n, const char* kind, char** names);
void nexus_delete_taxa(int value);
void nexus_exclude();
void nexus_include();
void nexus_ctype();
void nexus_weights();
void nexus_usertype();
void read_nexus_assumptions();

}  // namespace zem
