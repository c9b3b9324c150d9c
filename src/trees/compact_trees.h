// The compact tree file: trees coded as the places where taxa 2, 3, ... join the tree of the
// taxa before them, in 16-bit words below 16384 taxa and 32-bit words from there on; the
// coder, the checked decoder, the record writer and the command "shortread".
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zem {

constexpr int COMPACT_WIDE_TAXA = 16384;  // from here on the 32-bit form

// Entry k is 2^k - 1.
extern const uint32_t compact_bit_masks[30];
// Bits of the stream of the last tree coded.
extern int compact_bit_count;
extern std::vector<uint16_t> compact_words16;
extern std::vector<uint32_t> compact_words32;

// Codes a complete tree (every taxon present) into words (cleared first); returns the number
// of bits. Overwrites lef and sis.
int encode_compact_tree(const int32_t* tree, std::vector<uint16_t>& words);
int encode_compact_tree(const int32_t* tree, std::vector<uint32_t>& words);
// Decodes the words of one record into out (nodz entries, canonical numbering). Returns null
// when the record is sound, else what is wrong with it: a label that does not exist, a stream
// longer or shorter than the words, bits set past its end.
const char* decode_compact_tree(const uint16_t* words, int count, int32_t* out);
const char* decode_compact_tree(const uint32_t* words, int count, int32_t* out);

// The tree in anx, coded into the words of its width.
void encode_compact_tree16();
void encode_compact_tree32();
// Encode anx and append one record to treefile.
void write_compact_tree16();
void write_compact_tree32();
// The header of a compact file for nt taxa.
void write_compact_header(FILE* f);
// Four bytes, least significant first; at the end of the file -1, or with check set the error
// "Unexpected end of file".
int64_t read_le_u32_checked(FILE* f, int check);

// shortread [=G | >G] name ;
void cmd_shortread();
// The same for data sets of 16384 taxa or more.
void read_compact_file32();

}  // namespace zem
