// Argument readers: every handler reads its options through these, one character at a time
// through gtch/ungtch. They never write past cmdname.
#pragma once

#include <string>

namespace zem {

constexpr int CMDNAME_SIZE = 2048;
extern char cmdname[CMDNAME_SIZE];
extern int Namesize;

int peek_nonblank();
int read_nonblank();
void skip_to_char(int c);
int next_is_char(int c);
int slash_stands_alone(void (*too_long)(int length));
int read_word();
void read_word_in_file();
int read_command_word();
int read_name();
std::string read_letters_as_typed();
int read_int_arg();
double read_float_arg();
void read_switch(unsigned char* flag, const char* label);
void check_arg_length(int length, int maximum, const char* label);
int equal_nocase(const char* a, const char* b);

}  // namespace zem
