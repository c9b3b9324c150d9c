// The compiler's walking state over one text, shared by the expression and statement compilers.
#pragma once
#include "cscript/cs_internal.h"

namespace zem {

enum cs_op : uint16_t {
    OpConstI, OpConstD, OpFail,
    // addresses (cs_ev_a)
    OpLocal, OpGlobal, OpDeref, OpIndex, OpIndexP, OpMember,
    // loads and value forms
    OpLoad, OpLoadLocal, OpAddr, OpI2D, OpD2I, OpCastI, OpDTruth,
    // integer arithmetic
    OpAdd, OpSub, OpMul, OpDiv, OpMod, OpShl, OpShr, OpAnd, OpOr, OpXor,
    OpEq, OpNe, OpLt, OpGt, OpLe, OpGe,
    OpNeg, OpBNot, OpNot,
    // doubles
    OpDAdd, OpDSub, OpDMul, OpDDiv, OpDEq, OpDNe, OpDLt, OpDGt, OpDLe, OpDGe, OpDNeg, OpDNot,
    // pointers
    OpPAdd, OpPSub, OpPDiff,
    OpLAnd, OpLOr, OpCond, OpComma,
    OpStore, OpStoreLocal, OpStoreAgg, OpCompound, OpPreInc, OpPostInc,
    OpCall, OpLibCall, OpZeroOnly,
    // an unsized array variable given new data (a string, or another array)
    OpStoreDyn
};

struct cs_local {
    const char* name;
    cs_type* type;
    int offset;     // frame offset, or -1 for a static or a global seen through a name
    char* gaddr;    // statics
    int writable;
    int block;      // block id
    int hidden;
    const char* file;
    int line, col;
    int is_typedef;  // a type name defined inside a function (it has no cell)
};

struct cs_cond_state {
    int pos;
    int level, active;
};

struct cs_comp {
    cs_interp* st;
    cs_text* tx;
    const cs_srcref* src;
    cs_cond_state cs;  // position and the conditional counters
    cs_func* fn;       // the function being compiled (null at top level)
    std::vector<cs_local> locals;
    int frame_size;
    int block_id;
    int next_block;
    int depth;
    int in_expr;       // inside an expression (its chain steps are being counted)
    int chain;         // left-chain steps of the expression being compiled
    int top_level;     // compiling top-level statements (declarations define globals)
    int in_switch;
};

const cs_token& cs_peek_tok(cs_comp& c);
int cs_peek(cs_comp& c);
const cs_token& cs_next(cs_comp& c);
[[noreturn]] void cs_fail_here(cs_comp& c, const char* fmt, ...);
void cs_expect(cs_comp& c, int code, const char* msg);

cs_node* cs_new_node(cs_comp& c, int op, cs_cls cls, cs_type* t);
cs_node* cs_fail_node_later(cs_comp& c, const char* fmt, ...);
cs_node* cs_parse_expression(cs_comp& c);        // comma expression; null when none
cs_node* cs_parse_assignment(cs_comp& c);        // one assignment expression
cs_node* cs_to_int(cs_comp& c, cs_node* n);      // as an integer (doubles truncated)
cs_node* cs_convert(cs_comp& c, cs_node* n, cs_type* to, const char* fname, int argno);
cs_node* cs_rvalue(cs_comp& c, cs_node* n);      // loads an lvalue, decays an array
cs_node* cs_make_store(cs_comp& c, cs_node* lv, cs_node* v, int force);
cs_node* cs_local_addr(cs_comp& c, const cs_local& l);
// An array variable declared without a size takes its size from what is assigned to it: its
// cell holds the address of its data, the data's bytes and the room it has (this many bytes).
constexpr int cs_unsized_cell_bytes = 24;
inline bool cs_is_unsized_array(const cs_type* t) { return t->base == BtArray && t->array_size == 0; }
// The array a variable's cell names: the cell itself, or for an unsized array a view of its data.
cs_node* cs_variable_view(cs_comp& c, cs_node* cell, bool on_stack);

bool cs_is_type_start(cs_comp& c);
cs_type* cs_parse_type_spec(cs_comp& c, int* is_static);
cs_type* cs_parse_declarator(cs_comp& c, cs_type* base, const char** name);
int cs_alloc_local(cs_comp& c, cs_type* t);
cs_sym* cs_lookup_global(cs_interp* st, const char* name);

}  // namespace zem
