// Bit and string utilities resting on the bit tables built at start-up.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zem {

extern unsigned char tmems[65536];
extern unsigned char lobix[256];
extern unsigned char hibix[256];
extern int admit_inner_typos;

void build_bit_tables();
int lowest_bit(uint32_t w);
int highest_bit(uint32_t w);
int bit_count(uint32_t w);
int match_option(const char* typed, const char* option);
// The first of the n names that the typed word begins (match_option), -1 for none or an empty
// word: option tables in the order that decides what an abbreviation selects.
int find_option_in_table(const char* typed, const char* const* names, int n);
int compare_nocase(const char* a, const char* b);
int str_length(const char* s);
char* str_end(char* s);
char* copy_str_end(const char* src, char* dst);
unsigned char* fill_bytes(int n, int value, unsigned char* dst);
unsigned char* fill_byte_sequence(int n, int start, unsigned char* dst);
int32_t* fill_ints(int n, int32_t value, int32_t* dst);
int32_t* copy_ints(int n, const int32_t* src, int32_t* dst);
int input_stream_is_terminal();
int stream_is_terminal(FILE* f);
void strip_comments(char* text);
const char* quote_char(int c);  // c between single quotes
void lowercase_in_place(char* text);

}  // namespace zem
