// The C-script interpreter's own records: tokens, types, the compiled expression and
// statement trees, symbols and the run state. Text is scanned once into tokens, each statement
// is compiled once into a compact tree, and the trees run over real memory (the stack area).
#pragma once
#include "cscript/cscript.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zem {

// ---- tokens ----
enum cs_tok : uint8_t {
    TokenNone = 0, TkComma = 1, TkAssign = 2, TkAddAssign, TkSubAssign, TkMulAssign, TkDivAssign,
    TkModAssign, TkShlAssign, TkShrAssign, TkAndAssign, TkOrAssign, TkXorAssign,
    TkQuestion = 13, TkColon, TkLogOr = 15, TkLogAnd, TkOr, TkXor, TkAmp,
    TkEq = 20, TkNe, TkLt, TkGt, TkLe, TkGe, TkShl = 26, TkShr, TkPlus = 28, TkMinus, TkStar,
    TkSlash, TkPercent, TkInc = 33, TkDec, TkNot, TkTilde, TkSizeof, TkCast,
    TkLBracket = 39, TkRBracket, TkDot, TkArrow, TkLParen = 43, TkRParen,
    TkIdent = 45, TkIntConst, TkFPConst, TkStrConst, TkCharConst,
    TkSemi = 50, TkEllipsis, TkLBrace, TkRBrace,
    TkInt = 54, TkChar, TkFloat, TkDouble, TkVoid, TkEnum, TkLong, TkSigned, TkShort,
    TkStatic = 63, TkAuto, TkRegister, TkExtern, TkStruct, TkUnion, TkUnsigned, TkTypedef,
    TkContinue = 71, TkDo, TkElse, TkFor, TkGoto, TkIf, TkWhile, TkBreak, TkSwitch, TkCase,
    TkDefault, TkReturn,
    TkHashDefine = 83, TkHashInclude, TkHashIf, TkHashIfdef, TkHashIfndef, TkHashElse,
    TkHashEndif, TkNew = 90, TkDelete, TkOpenMacroBracket = 92, TokenEOF = 93, TokenEndOfLine,
    TokenEndOfFunction
};

// One scanned token. `col` is the column where the previous token ended (reported for errors at
// this token); `bol` marks the first token of a logical line (the end of a "#define" body).
struct cs_token {
    uint8_t code;
    uint8_t bol;
    uint16_t col;
    int32_t line;
    union {
        int64_t i;
        double d;
        const char* s;
    } v;
};

// A scanned text: its tokens, the name it is reported under and its source for the caret line.
struct cs_text {
    const char* file;
    std::string source;
    std::vector<cs_token> toks;
};

// ---- types ----
enum cs_base : uint8_t {
    BtVoid = 0, BtInt, BtShort, BtChar, BtLong, BtUInt, BtUShort, BtUChar, BtULong, BtDouble,
    BtFunction, BtMacro, BtPointer, BtArray, BtStruct, BtUnion, BtEnum, BtGotoLabel, BtType
};

struct cs_type;
struct cs_member {
    const char* name;
    cs_type* type;
    int offset;
};

struct cs_type {
    cs_base base;
    int array_size;  // elements of an array (0: unsized)
    int size;
    int align;
    const char* name;  // struct, union and enum tag ("" when none)
    cs_type* from;     // pointed-to or element type
    std::vector<cs_member>* members;  // null while a struct is only declared
    std::vector<cs_type*> derived;    // pointer and array types made from this one
};

inline bool cs_is_int(const cs_type* t) { return t->base >= BtInt && t->base <= BtULong; }
inline bool cs_is_num(const cs_type* t) { return t->base >= BtInt && t->base <= BtDouble; }
inline bool cs_is_ptr(const cs_type* t) { return t->base == BtPointer; }
inline bool cs_is_agg(const cs_type* t) {
    return t->base == BtArray || t->base == BtStruct || t->base == BtUnion;
}

// The first page of memory is never a script's: an address there (null, or a small number
// made a pointer) is refused as a null pointer wherever the run reads or writes through it.
inline bool cs_null_address(const void* p) { return reinterpret_cast<uintptr_t>(p) < 4096; }
inline bool cs_null_address(int64_t v) { return static_cast<uint64_t>(v) < 4096; }

// A double converted to an integer: truncated toward zero; NaN gives 0 and values beyond the
// 64-bit range give its nearest end.
inline int64_t cs_d2i(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// ---- compiled trees ----
// Where an expression's value lives while it runs: a 64-bit integer (integers and pointers),
// a double, the address of an aggregate (array, struct, union), or nothing.
enum cs_cls : uint8_t { ClsI = 0, ClsD, ClsA, ClsV };

// Storage kinds of memory cells.
enum cs_sk : uint8_t { SkI8, SkU8, SkI16, SkU16, SkI32, SkU32, SkI64, SkD, SkAgg, SkNone };

struct cs_func;
struct cs_srcref {  // the text a node came from, for reports
    const char* file;
    const char* source;
};

struct cs_node {
    uint16_t op;
    uint8_t cls;
    uint8_t sk;  // storage kind for loads, stores and increments
    int32_t line;
    int32_t col;
    const cs_srcref* src;
    cs_type* type;
    cs_node *a, *b, *c;
    union {
        int64_t i;
        double d;
        void* p;
        const char* s;
        cs_func* fn;
    } k;
    int64_t aux;
    cs_node** args;
    int nargs;
};

enum cs_stmt_kind : uint8_t {
    SkExpr, SkBlock, SkIf, SkWhile, SkDo, SkFor, SkSwitch, SkCase, SkDefault, SkBreak,
    SkContinue, SkReturn, SkGoto, SkLabel, SkEmpty, SkStaticInit, SkDelete
};

struct cs_stmt {
    cs_stmt_kind kind;
    int32_t line, col;
    const cs_srcref* src;
    cs_node* e;  // expression, condition, return value, case value
    cs_stmt *s1, *s2, *s3;  // body / then / init ...
    cs_node* inc;
    cs_stmt** list;
    int n;
    const char* label;
    char* flag;  // statics: the first-visit byte
};

// ---- symbols ----
enum cs_sym_kind : uint8_t { SymVar, SymFunc, SymMacro, SymTypedef, SymHeader };

struct cs_interp;
struct cs_value {  // an argument or result of a library function
    union {
        int64_t i;
        double d;
        void* p;
    };
};
// Library handler: the call's arguments (converted to the declared parameter types, then the
// extra ones of "..." with their classes in `cls`), their number, and the result to fill.
using cs_handler = void (*)(cs_node* call, cs_value* args, const uint8_t* cls, int nargs,
                            cs_value* ret);

struct cs_func {
    const char* name;
    cs_type* ret;
    std::vector<cs_type*> params;
    std::vector<const char*> pnames;
    int varargs;
    cs_handler handler;
    // script functions: the body's tokens, compiled at the first call
    cs_text* text;
    int body_start, body_end;  // token range of the "{ ... }"
    cs_stmt* body;
    int frame_size;
    std::vector<int> poffsets;
    int compiling;
};

struct cs_macro {
    std::vector<const char*> params;
    int has_params;
    cs_text* text;
    int start, end;  // body token range
};

struct cs_sym {
    cs_sym_kind kind;
    uint8_t writable;
    cs_type* type;
    char* data;  // variable storage
    cs_func* fn;
    cs_macro* macro;
    const char* file;
    int line, col;
};

// ---- the run ----
struct cs_interp {
    std::unordered_set<std::string> strings;  // interned names and texts
    std::unordered_map<const char*, cs_sym*> globals;
    std::deque<cs_sym> sym_pool;
    std::deque<cs_type> type_pool;
    std::deque<cs_func> func_pool;
    std::deque<cs_macro> macro_pool;
    std::deque<cs_srcref> src_pool;
    std::vector<std::unique_ptr<cs_text>> texts;
    std::vector<std::unique_ptr<char[]>> blocks;  // globals, literals and statics
    std::unordered_map<const char*, char*> literals;
    std::deque<std::vector<cs_member>> member_pool;
    // node and statement arena
    std::vector<std::unique_ptr<char[]>> arena_blocks;
    size_t arena_left = 0;
    char* arena_pos = nullptr;
    // stack area
    char* stack_base = nullptr;
    char* stack_end = nullptr;
    size_t stack_size = 0;
    int32_t exit_value = 0;
    int anon_count = 0;
    std::vector<std::string> headers;  // registered header names, in inclusion order
    // base types
    cs_type *t_void, *t_int, *t_short, *t_char, *t_long, *t_uint, *t_ushort, *t_uchar, *t_ulong,
        *t_double, *t_func, *t_macro, *t_type, *t_label, *t_root, *t_char_arr, *t_char_ptr,
        *t_char_pp, *t_void_ptr;
    ~cs_interp();
};

extern cs_interp* pc_for_exit_func;

// strings and memory
const char* cs_intern(cs_interp* st, const char* s, size_t n);
inline const char* cs_intern(cs_interp* st, const char* s) { return cs_intern(st, s, std::strlen(s)); }
void* cs_arena(cs_interp* st, size_t n);
// A lasting block (globals, literals); past what the heap may hold the run fails.
char* cs_heap_block(cs_interp* st, size_t n);
// The script's heap (its malloc() blocks and its globals) holds at most what "mxram" allows.
uint64_t cs_heap_limit();
bool cs_heap_room(uint64_t n);
// The largest object a declaration may make: no more than the heap or the stack area holds.
int64_t cs_object_limit(const cs_interp* st);

// types
void cs_base_types_init(cs_interp* st);
cs_type* cs_derived(cs_interp* st, cs_type* parent, cs_base base, int array_size);
cs_type* cs_pointer_to(cs_interp* st, cs_type* t);
cs_sk cs_storage_kind(const cs_type* t);
cs_cls cs_class_of(const cs_type* t);
int cs_compact_size(const cs_type* t);
cs_type* cs_opaque_struct(cs_interp* st, const char* name, int size);

// lexer
cs_text* cs_tokenize(cs_interp* st, const char* file, const char* text, size_t len);

// reports (never return)
using cs_pos = cscript_parse_state_rec;
[[noreturn]] void cs_fail_pos(const cs_pos& p, const char* fmt, ...);
[[noreturn]] void cs_fail_node(const cs_node* n, const char* fmt, ...);
[[noreturn]] void cs_fail_nopos(const char* fmt, ...);
[[noreturn]] void cscript_exit(cs_interp* st, int value);
// tracked memory of scripts
void* cscript_malloc(int64_t size, int zero);
void cscript_free(void* p, const cs_node* at);
void* cscript_realloc(void* p, int64_t size, const cs_node* at);
// The bytes from p to the end of the script's live block that holds it (tracked or not), or -1
// when p lies in none.
int64_t cscript_block_room(const void* p);
// Where p lies in the script's live block that holds it: the bytes of the block before p and
// from p to its end; false when p lies in none.
bool cscript_block_bounds(const void* p, int64_t* before, int64_t* after);
int cscript_tagmem(const cs_node* at);
void cscript_freetag(int tag, const cs_node* at);
void cs_print_type(const cs_type* t, std::string& out);

// parser and compiler
void cs_script_parse(cs_interp* st, const char* file, const char* text, size_t len);
void cs_compile_function(cs_interp* st, cs_func* f);
// Bodies and cached callback calls compiled (they live in the node arena), and functions and
// macros defined (they read their text again), so far: the texts and nodes made while this
// count stayed put can go.
extern int cs_functions_compiled;
cs_sym* cs_define_global(cs_interp* st, const char* name, cs_type* t, char* data, int writable);
void cs_register_library(cs_interp* st, const struct cs_library_row* rows);

// evaluator
int64_t cs_ev_i(cs_node* n);
double cs_ev_d(cs_node* n);
char* cs_ev_a(cs_node* n);
void cs_ev_v(cs_node* n);
int cs_exec(cs_stmt* s);
void cs_run_toplevel(cs_interp* st, cs_stmt* s, int frame_size);
// The same for the statements of a text: while a goto of an earlier statement seeks its label
// (`*label` set) the statement is searched for it instead and runs on from the label; `*label`
// is left set when the statement ends still seeking.
void cs_run_toplevel_seeking(cs_interp* st, cs_stmt* s, int frame_size, const char** label);
void cs_eval_reset(cs_interp* st);
extern int64_t cs_statement_budget;
// Whether the program's own stack is nearly used up by nested calls or nesting in the text.
bool cs_native_stack_low();
void cs_native_stack_mark();  // fuzzing: statements left before the run stops (<0: none)

// thrown by a top-level "return": the run ends as when main returns
struct cs_toplevel_return {
    int value;
};

// Library tables: a prototype, its handler and its help text (only the program's own library
// has help); a null prototype ends a table.
struct cs_library_row {
    const char* prototype;
    cs_handler handler;
    const char* help = nullptr;
};
extern const cs_library_row cs_math_rows[], cs_string_rows[], cs_time_rows[], cs_ctype_rows[],
    cs_stdlib_rows[], cs_unistd_rows[], cs_stdio_rows[], cs_msvc_rows[], XFunctions[];
void cs_include_all_headers(cs_interp* st);
void cs_include_header(cs_interp* st, const char* name, const cs_pos& where);
// A script's writes to a stream. In the background its standard output and error are no
// screen: they go through the program's output path (NUL bytes, which it cannot take, are
// left out). Gives the bytes written.
bool cs_stream_is_screen(FILE* f);
void cs_print_bytes(const char* p, size_t n);
size_t cs_stream_write(FILE* f, const char* p, size_t n);
// The stream a script's FILE pointer names: a standard stream, or one the script opened and has
// not closed; any other value is refused.
FILE* cs_script_stream(cs_node* call, int64_t v);
// A writable copy of a text handed to a run, shared by equal texts (as equal literals are).
char* cs_run_text(cs_interp* st, const char* s, size_t n);
// Formats script arguments as the printf family does; returns the characters made.
int cs_format(cs_node* call, std::string& out, const char* fmt, cs_value* args,
              const uint8_t* cls, int nargs);

}  // namespace zem
