// Matrix transformations reached by the data reader and the taxon-name command: editing cells
// of the loaded matrix ("xread ="), random missing entries and the renaming of taxa
// ("taxname /"), the duplicate taxa of "riddup" and the permutation of states ("xperm").
#pragma once
#include "interp/file_writer.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

// Reads the rest of "xread =" and changes cells of the loaded matrix.
void edit_matrix();
// "xread = ? Pc Pt": makes cells missing at random; skip_minmax leaves the steps stale.
void random_missing_entries(bool skip_minmax);
// "taxname /": "/" is the next input character.
void rename_taxa();

// Duplicate taxa: per taxon a 64-bit and a 16-bit hash of its row and its group entry (itself
// when unique, its representative when a duplicate, its first duplicate when a representative).
extern std::vector<uint64_t> hmem;
extern std::vector<uint16_t> hshor;
extern std::vector<int> taxeqlist;
extern int riddup_kept_two;  // the last deactivation kept two taxa per group
void hash_taxa(bool active_only);
void deactivate_duplicate_taxa(bool keep_two);
// Puts the duplicates into a tree whose nodes carry texts, then renumbers it with them.
void insert_dupes_in_tag_tree(int32_t* tree, char** labels);
// riddup [*] [-] [/] ;
void cmd_riddup();

// Random permutation of states: the seed of the last one; the taxa it worked among are those
// positive in taxisperm, the characters those with the permuted flag.
extern int laspermseed;
void permute_states(const uint8_t* chars);
// Undoes the last permutation, if any.
void xperm_undo();
// xperm [L] [/ T] ;   xperm - ;
void cmd_xperm();

// mrp [-] ;   replaces the data by the matrix representation of the trees in memory
void cmd_mrp();

// dcomp [switches] OUT DATA1 DATA2 [NAMES] ;   compares two data sets and combines them
void cmd_dcomp();

// In a data file read by dcomp or dmerge: passes over the rest of a statement the reader does
// not run, up to its ";" (or the end of the file), so that none of its words (group names,
// file names) is taken for a command.
void skip_unread_statement();

// dmerge OUT [=DIR] IN1 ... ;   dmerge * ;   dmerge |OUT [=DIR] IN1 ... ;
void cmd_dmerge();
// dmerge* : fuses the active characters of identical names.
void fuse_same_named_chars();
// Merges the data files named into OUT and reads OUT next.
void merge_data_files(const std::string& outname, const std::vector<std::string>& inputs);
// Writes the TPS landmark files named into the open file out (closed on every way out) as one
// data file of landmark configurations.
void import_tps(const char* outname, file_writer& out, const std::vector<std::string>& inputs);

}  // namespace zem
