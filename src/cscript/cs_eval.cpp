// The C-script evaluator: runs the compiled expression and statement trees over the run's
// stack area (frames of locals) and the heap blocks of globals; no allocation per statement.
#include "cscript/cs_compile.h"
#include "cscript/cscript.h"
#include "cscript/cscript_state.h"
#include "interp/progress.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace zem {

namespace {

char* cs_fp = nullptr;     // the running frame
char* cs_sp = nullptr;     // first free byte of the stack area
char* cs_send = nullptr;   // its usable end
char* cs_cell = nullptr;   // the cell of the compound assignment in progress
int cs_nocall = 0;         // >0: calls on the decided side of "&&"/"||" are not made
// >0: the value being made is not the one the expression gives (the decided side of "&&" or
// "||", the branch of "?:" not chosen). Such a side is still evaluated, but an element it names
// outside its array, or through a null pointer, is not touched: it reads as zeros from a cell
// of its own, and what is stored there is lost. So the guards of C ("i < n && v[i]", "p && *p",
// "i < n ? v[i] : 0") do not stop the script.
int cs_unused = 0;
alignas(16) char cs_unused_cell[4096];

char* cs_untouched_element(size_t size) {
    if (!cs_unused || size > sizeof cs_unused_cell) return nullptr;
    std::memset(cs_unused_cell, 0, size);
    return cs_unused_cell;
}

// Evaluates the side of an expression whose value is not used.
struct cs_unused_side {
    cs_unused_side() { ++cs_unused; }
    ~cs_unused_side() { --cs_unused; }
    cs_unused_side(const cs_unused_side&) = delete;
    cs_unused_side& operator=(const cs_unused_side&) = delete;
};

// Both branches of "?:" run, in order; f(branch, chosen) is called for each, the one not chosen
// as a side whose value is not used.
template <class F> void cs_both_branches(cs_node* n, int64_t c, F f) {
    {
        std::optional<cs_unused_side> unused;
        if (!c) unused.emplace();
        f(n->b, c != 0);
    }
    {
        std::optional<cs_unused_side> unused;
        if (c) unused.emplace();
        f(n->c, c == 0);
    }
}
int cs_call_depth = 0;
cs_value cs_ret;           // the value of the last "return"
const char* cs_seek_label = nullptr;
int32_t cs_seek_case = 0;
cs_func* cs_cur_fn = nullptr;

enum { StNormal = 0, StBreak, StContinue, StReturn, StGoto, StCase };

const int cs_max_call_depth = 20000;

// Loops and calls of script functions (recursion repeats work without any loop) poll for
// interruptions as searches do, every few thousand passes: an interruption unwinds the run as
// any error does, reported at the loop or call; past the time-out, or when an execute file
// took over, the run ends as exit() ends it.
int cs_passes_to_poll = LOOP_POLL_PASSES;

void cs_loop_poll(const cs_srcref* src, int line, int col) {
    cs_passes_to_poll = LOOP_POLL_PASSES;
    static cscript_parse_state_rec at;
    at = {src->file, src->source, line, col};
    ParseStateWas = &at;
    cscript_poll_interrupts();
}

inline void cs_loop_pass(const cs_stmt* s) {
    if (--cs_passes_to_poll <= 0) cs_loop_poll(s->src, s->line, s->col);
}

inline int64_t cs_load_i(const char* p, int sk) {
    switch (sk) {
    case SkI8: return static_cast<signed char>(*p);
    case SkU8: return static_cast<unsigned char>(*p);
    case SkI16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case SkU16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case SkI32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case SkU32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

inline void cs_store_i(char* p, int sk, int64_t v) {
    switch (sk) {
    case SkI8: case SkU8: *p = static_cast<char>(v); break;
    case SkI16: case SkU16: { uint16_t w = static_cast<uint16_t>(v); std::memcpy(p, &w, 2); break; }
    case SkI32: case SkU32: { uint32_t w = static_cast<uint32_t>(v); std::memcpy(p, &w, 4); break; }
    default: std::memcpy(p, &v, 8); break;
    }
}

inline int64_t cs_narrow(int64_t v, int sk) {
    switch (sk) {
    case SkI8: return static_cast<signed char>(v);
    case SkU8: return static_cast<unsigned char>(v);
    case SkI16: return static_cast<int16_t>(v);
    case SkU16: return static_cast<uint16_t>(v);
    case SkI32: return static_cast<int32_t>(v);
    case SkU32: return static_cast<uint32_t>(v);
    default: return v;
    }
}

inline double cs_load_d(const char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

inline uint64_t cs_u(int64_t v) { return static_cast<uint64_t>(v); }
inline int64_t cs_s(uint64_t v) { return static_cast<int64_t>(v); }

[[noreturn]] void cs_null_fail(cs_node* n) { cs_fail_node(n, "NULL pointer dereference"); }

int64_t cs_call(cs_node* n, double* dres);

}  // namespace

int64_t cs_statement_budget = -1;

namespace {
const char* cs_native_base = nullptr;
size_t cs_native_room = 0;
}  // namespace

void cs_native_stack_mark() {
    char probe;
    cs_native_base = &probe;
    struct rlimit rl;
    size_t lim = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < lim)
        lim = static_cast<size_t>(rl.rlim_cur);
    cs_native_room = lim / 2;
}

bool cs_native_stack_low() {
    char probe;
    if (!cs_native_base) return false;
    size_t used = static_cast<size_t>(cs_native_base > &probe ? cs_native_base - &probe : &probe - cs_native_base);
    return used > cs_native_room;
}

char* cs_ev_a(cs_node* n) {
    switch (n->op) {
    case OpLocal: return cs_fp + n->k.i;
    case OpGlobal: return static_cast<char*>(n->k.p);
    case OpDeref: {
        char* p = reinterpret_cast<char*>(cs_ev_i(n->a));
        if (cs_null_address(p)) {
            if (char* u = cs_untouched_element(static_cast<size_t>(n->type->size))) return u;
            cs_null_fail(n);
        }
        return p;
    }
    case OpIndex: {
        // an unsized array variable is bounded by the data it was last given (read before its
        // data, which it may not have yet)
        char* base = n->k.i >= 0 ? cs_ev_a(n->a) : nullptr;
        int64_t size = n->k.i >= 0 ? n->k.i : cs_ev_i(n->c) / (n->aux > 0 ? n->aux : 1);
        int64_t i = cs_ev_i(n->b);
        if (i < 0 || i >= size) {
            if (char* u = cs_untouched_element(static_cast<size_t>(n->aux))) return u;
            cs_fail_node(n, "array index %ld out of range (size %d)", static_cast<long>(i), static_cast<int>(size));
        }
        if (!base) base = cs_ev_a(n->a);
        return base + i * n->aux;
    }
    case OpIndexP: {
        char* p = reinterpret_cast<char*>(cs_ev_i(n->a));
        int64_t i = cs_ev_i(n->b);
        if (!p || cs_null_address(p)) {
            if (char* u = cs_untouched_element(static_cast<size_t>(n->aux))) return u;
            if (!p) cs_fail_nopos("Invalid array in C-style script");
            cs_null_fail(n);
        }
        // a pointer into a block of malloc() indexes within the block (one element wide);
        // pointers into arrays and frames were bounded when they were made
        int64_t before, after;
        if (cscript_block_bounds(p, &before, &after)) {
            int64_t w = n->aux > 0 ? n->aux : 1;
            int64_t lo = -(before / w), hi = after / w;  // elements [lo, hi)
            if (i < lo || i >= hi) {
                if (char* u = cs_untouched_element(static_cast<size_t>(n->aux))) return u;
                cs_fail_node(n, "array index %ld out of range (size %d)", static_cast<long>(i),
                             static_cast<int>((before + after) / w));
            }
        }
        return p + i * n->aux;
    }
    case OpMember: return cs_ev_a(n->a) + n->k.i;
    case OpFail: cs_fail_node(n, "%s", n->k.s);
    case OpComma:
        if (n->a) cs_ev_v(n->a);
        return cs_ev_a(n->b);
    case OpCall: return reinterpret_cast<char*>(cs_call(n, nullptr));
    case OpCond: {
        // both branches run; the chosen one is copied into the node's own cell of the frame
        // as it is made, so what the other branch does to it afterwards does not show
        char* cell = cs_fp + n->aux;
        size_t sz = static_cast<size_t>(n->type->size);
        int64_t c = cs_ev_i(n->a);
        cs_both_branches(n, c, [&](cs_node* side, bool chosen) {
            char* v = cs_ev_a(side);
            if (chosen) std::memmove(cell, v, sz);
        });
        return cell;
    }
    case OpStoreAgg: {
        char* d = cs_ev_a(n->a);
        if (n->aux < 0) {
            const char* s = reinterpret_cast<const char*>(cs_ev_i(n->b));
            if (cs_null_address(s)) cs_null_fail(n);
            size_t room = static_cast<size_t>(-n->aux);
            size_t len = std::strlen(s);
            size_t k = len + 1 < room ? len + 1 : room;
            std::memmove(d, s, k);
        } else {
            char* s = cs_ev_a(n->b);
            std::memmove(d, s, static_cast<size_t>(n->aux));
        }
        return d;
    }
    case OpStoreDyn: {
        // the cell of an unsized array variable: its data, the bytes it holds, its room
        char* cell = cs_ev_a(n->a);
        const char* s;
        size_t bytes;
        if (!n->c) {
            s = reinterpret_cast<const char*>(cs_ev_i(n->b));
            if (cs_null_address(s)) cs_null_fail(n);
            bytes = std::strlen(s) + 1;
        } else {
            s = cs_ev_a(n->b);
            bytes = static_cast<size_t>(cs_ev_i(n->c));
        }
        char* data;
        int64_t room;
        std::memcpy(&data, cell, 8);
        std::memcpy(&room, cell + 16, 8);
        if (bytes > static_cast<size_t>(room) || !data) {
            // the old data stays where it is (the source may lie in it); more room than asked
            // for keeps a loop of growing assignments from taking new room every time
            size_t want = (bytes < 16 ? 16 : bytes) + static_cast<size_t>(room);
            want = (want + 7) / 8 * 8;
            if (n->aux) {
                // a variable of a frame: its data goes when the frame goes
                if (want > static_cast<size_t>(cs_send - cs_sp)) cs_fail_node(n, "(VariableAlloc) out of memory");
                data = cs_sp;
                cs_sp += want;
            } else {
                data = cs_heap_block(pc_for_exit_func, want);
            }
            room = static_cast<int64_t>(want);
        }
        std::memmove(data, s, bytes);
        int64_t held = static_cast<int64_t>(bytes);
        std::memcpy(cell, &data, 8);
        std::memcpy(cell + 8, &held, 8);
        std::memcpy(cell + 16, &room, 8);
        return data;
    }
    default: cs_fail_node(n, "invalid operation");
    }
}

int64_t cs_ev_i(cs_node* n) {
    switch (n->op) {
    case OpConstI: return n->k.i;
    case OpLoadLocal: return cs_load_i(cs_fp + n->k.i, n->sk);
    case OpLoad: return cs_load_i(n->a ? cs_ev_a(n->a) : cs_cell, n->sk);
    case OpAddr: return reinterpret_cast<int64_t>(cs_ev_a(n->a));
    case OpD2I: return cs_d2i(cs_ev_d(n->a));
    case OpCastI: return cs_narrow(cs_ev_i(n->a), n->sk);
    case OpDTruth: { double d = cs_ev_d(n->a); return d != 0.0 && !std::isnan(d); }
    case OpAdd: return cs_s(cs_u(cs_ev_i(n->a)) + cs_u(cs_ev_i(n->b)));
    case OpSub: return cs_s(cs_u(cs_ev_i(n->a)) - cs_u(cs_ev_i(n->b)));
    case OpMul: return cs_s(cs_u(cs_ev_i(n->a)) * cs_u(cs_ev_i(n->b)));
    case OpDiv:
    case OpMod: {
        int64_t a = cs_ev_i(n->a), b = cs_ev_i(n->b);
        if (b == 0) cs_fail_node(n, "division by zero");
        if (b == -1 && a == INT64_MIN) cs_fail_node(n, "integer overflow in division");
        return n->op == OpDiv ? a / b : a % b;
    }
    case OpShl: { int64_t a = cs_ev_i(n->a); return cs_s(cs_u(a) << (cs_u(cs_ev_i(n->b)) & 63)); }
    case OpShr: {
        int64_t a = cs_ev_i(n->a);
        unsigned s = static_cast<unsigned>(cs_u(cs_ev_i(n->b)) & 63);
        if (n->aux) return cs_s(cs_u(a) >> s);  // ">>=" on an unsigned cell
        return a >> s;
    }
    case OpAnd: return cs_ev_i(n->a) & cs_ev_i(n->b);
    case OpOr: return cs_ev_i(n->a) | cs_ev_i(n->b);
    case OpXor: return cs_ev_i(n->a) ^ cs_ev_i(n->b);
    case OpEq: { int64_t a = cs_ev_i(n->a); return a == cs_ev_i(n->b); }
    case OpNe: { int64_t a = cs_ev_i(n->a); return a != cs_ev_i(n->b); }
    case OpLt: { int64_t a = cs_ev_i(n->a); return a < cs_ev_i(n->b); }
    case OpGt: { int64_t a = cs_ev_i(n->a); return a > cs_ev_i(n->b); }
    case OpLe: { int64_t a = cs_ev_i(n->a); return a <= cs_ev_i(n->b); }
    case OpGe: { int64_t a = cs_ev_i(n->a); return a >= cs_ev_i(n->b); }
    case OpNeg: return cs_s(0 - cs_u(cs_ev_i(n->a)));
    case OpBNot: return ~cs_ev_i(n->a);
    case OpNot: return !cs_ev_i(n->a);
    case OpDEq: { double a = cs_ev_d(n->a); return a == cs_ev_d(n->b); }
    case OpDNe: { double a = cs_ev_d(n->a); return a != cs_ev_d(n->b); }
    case OpDLt: { double a = cs_ev_d(n->a); return a < cs_ev_d(n->b); }
    case OpDGt: { double a = cs_ev_d(n->a); return a > cs_ev_d(n->b); }
    case OpDLe: { double a = cs_ev_d(n->a); return a <= cs_ev_d(n->b); }
    case OpDGe: { double a = cs_ev_d(n->a); return a >= cs_ev_d(n->b); }
    case OpPAdd:
    case OpPSub: {
        int64_t p = cs_ev_i(n->a);
        int64_t k = cs_ev_i(n->b);
        if (!p) cs_fail_node(n, n->k.i ? "d. invalid use of a NULL pointer" : "c. invalid use of a NULL pointer");
        uint64_t d = cs_u(k) * cs_u(n->aux);
        return n->op == OpPAdd ? cs_s(cs_u(p) + d) : cs_s(cs_u(p) - d);
    }
    case OpLAnd: {
        if (!cs_ev_i(n->a)) {
            cs_unused_side unused;
            ++cs_nocall;
            cs_ev_v(n->b);
            --cs_nocall;
            return 0;
        }
        return cs_ev_i(n->b) != 0;
    }
    case OpLOr: {
        if (cs_ev_i(n->a)) {
            cs_unused_side unused;
            ++cs_nocall;
            cs_ev_v(n->b);
            --cs_nocall;
            return 1;
        }
        return cs_ev_i(n->b) != 0;
    }
    case OpCond: {
        // both branches run; the condition picks the value
        int64_t c = cs_ev_i(n->a);
        int64_t v = 0;
        cs_both_branches(n, c, [&](cs_node* side, bool chosen) {
            int64_t x = cs_ev_i(side);
            if (chosen) v = x;
        });
        return v;
    }
    case OpComma:
        if (n->a) cs_ev_v(n->a);
        return cs_ev_i(n->b);
    case OpStoreLocal: {
        int64_t v = cs_ev_i(n->b);
        cs_store_i(cs_fp + n->k.i, n->sk, v);
        return cs_narrow(v, n->sk);
    }
    case OpStore: {
        char* p = cs_ev_a(n->a);
        int64_t v = cs_ev_i(n->b);
        cs_store_i(p, n->sk, v);
        return cs_narrow(v, n->sk);
    }
    case OpCompound: {
        char* p = cs_ev_a(n->a);
        char* saved = cs_cell;
        cs_cell = p;
        int64_t v = cs_ev_i(n->b);
        cs_cell = saved;
        cs_store_i(p, n->sk, v);
        return cs_narrow(v, n->sk);
    }
    case OpPreInc:
    case OpPostInc: {
        char* p = cs_ev_a(n->a);
        int64_t old = cs_load_i(p, n->sk);
        if (n->aux && !old) cs_fail_node(n, n->op == OpPreInc ? "a. invalid use of a NULL pointer" : "b. invalid use of a NULL pointer");
        int64_t nv = cs_s(cs_u(old) + cs_u(n->k.i));
        cs_store_i(p, n->sk, nv);
        return n->op == OpPreInc ? cs_narrow(nv, n->sk) : old;
    }
    case OpCall:
    case OpLibCall: return cs_call(n, nullptr);
    case OpZeroOnly:
        if (cs_ev_i(n->a) != 0) cs_fail_node(n, "%s", n->k.s);
        return 0;
    case OpFail: cs_fail_node(n, "%s", n->k.s);
    default: return cs_d2i(cs_ev_d(n));
    }
}

double cs_ev_d(cs_node* n) {
    switch (n->op) {
    case OpConstD: return n->k.d;
    case OpLoadLocal: return cs_load_d(cs_fp + n->k.i);
    case OpLoad: return cs_load_d(n->a ? cs_ev_a(n->a) : cs_cell);
    case OpI2D: return static_cast<double>(cs_ev_i(n->a));
    case OpDAdd: { double a = cs_ev_d(n->a); return a + cs_ev_d(n->b); }
    case OpDSub: { double a = cs_ev_d(n->a); return a - cs_ev_d(n->b); }
    case OpDMul: { double a = cs_ev_d(n->a); return a * cs_ev_d(n->b); }
    case OpDDiv: { double a = cs_ev_d(n->a); return a / cs_ev_d(n->b); }
    case OpDNeg: return -cs_ev_d(n->a);
    case OpDNot: { double a = cs_ev_d(n->a); return a == 0.0 ? 1.0 : 0.0; }
    case OpCond: {
        int64_t c = cs_ev_i(n->a);
        double v = 0;
        cs_both_branches(n, c, [&](cs_node* side, bool chosen) {
            double x = cs_ev_d(side);
            if (chosen) v = x;
        });
        return v;
    }
    case OpComma:
        if (n->a) cs_ev_v(n->a);
        return cs_ev_d(n->b);
    case OpStoreLocal: {
        double v = cs_ev_d(n->b);
        std::memcpy(cs_fp + n->k.i, &v, 8);
        return v;
    }
    case OpStore: {
        char* p = cs_ev_a(n->a);
        double v = cs_ev_d(n->b);
        std::memcpy(p, &v, 8);
        return v;
    }
    case OpCompound: {
        char* p = cs_ev_a(n->a);
        char* saved = cs_cell;
        cs_cell = p;
        double v = cs_ev_d(n->b);
        cs_cell = saved;
        std::memcpy(p, &v, 8);
        return v;
    }
    case OpPreInc:
    case OpPostInc: {
        char* p = cs_ev_a(n->a);
        double old = cs_load_d(p);
        double nv = old + n->k.d;
        std::memcpy(p, &nv, 8);
        return n->op == OpPreInc ? nv : old;
    }
    case OpCall:
    case OpLibCall: {
        double d = 0;
        cs_call(n, &d);
        return d;
    }
    case OpFail: cs_fail_node(n, "%s", n->k.s);
    default: return static_cast<double>(cs_ev_i(n));
    }
}

void cs_ev_v(cs_node* n) {
    switch (n->cls) {
    case ClsI: cs_ev_i(n); break;
    case ClsD: cs_ev_d(n); break;
    case ClsA: cs_ev_a(n); break;
    default:
        if (n->op == OpCall || n->op == OpLibCall) cs_call(n, nullptr);
        else if (n->op == OpComma) {
            if (n->a) cs_ev_v(n->a);
            cs_ev_v(n->b);
        } else if (n->op == OpFail) {
            cs_fail_node(n, "%s", n->k.s);
        }
        break;
    }
}

namespace {

// Runs the statements of a block from the first, or seeks a label or case first when asked.
int cs_run_block(cs_stmt* s, int st);

// A statement met while seeking a goto label or a case: the label, case or default that
// matches ends the seek; blocks are searched; everything else is passed over.
int cs_seek(cs_stmt* s, int st) {
    switch (s->kind) {
    case SkLabel:
        if (st == StGoto && s->label == cs_seek_label) return StNormal;
        return st;
    case SkCase:
        if (st == StCase && static_cast<int32_t>(cs_ev_i(s->e)) == cs_seek_case) return StNormal;
        return st;
    case SkDefault: return st == StCase ? StNormal : st;
    case SkBlock: return cs_run_block(s, st);
    default: return st;
    }
}

int cs_run_block(cs_stmt* s, int st) {
    cs_stmt** l = s->list;
    for (int i = 0, n = s->n; i < n; ++i) {
        if (st == StNormal) st = cs_exec(l[i]);
        else st = cs_seek(l[i], st);
        if (st != StNormal && st != StGoto && st != StCase) return st;
    }
    return st;
}

}  // namespace

static void cs_count_statement(const cs_stmt* s) {
    if (cs_statement_budget >= 0 && cs_statement_budget-- == 0)
        cs_fail_pos(cs_pos{s->src->file, s->src->source, s->line, s->col}, "statement budget used up");
}

int cs_exec(cs_stmt* s) {
    cs_count_statement(s);
    switch (s->kind) {
    case SkExpr: cs_ev_v(s->e); return StNormal;
    case SkBlock: return cs_run_block(s, StNormal);
    case SkIf:
        // an else-if chain runs in a loop, as it was compiled
        for (;;) {
            if (cs_ev_i(s->e)) return cs_exec(s->s1);
            s = s->s2;
            if (!s) return StNormal;
            if (s->kind != SkIf) return cs_exec(s);
            cs_count_statement(s);
        }
    case SkWhile:
        while (cs_ev_i(s->e)) {
            cs_loop_pass(s);
            int st = cs_exec(s->s1);
            if (st == StBreak) break;
            if (st != StNormal && st != StContinue) return st;
        }
        return StNormal;
    case SkDo:
        do {
            cs_loop_pass(s);
            int st = cs_exec(s->s1);
            if (st == StBreak) break;
            if (st != StNormal && st != StContinue) return st;
        } while (cs_ev_i(s->e));
        return StNormal;
    case SkFor: {
        int st = cs_exec(s->s3);
        if (st != StNormal) return st;
        for (;;) {
            if (s->e && !cs_ev_i(s->e)) break;
            cs_loop_pass(s);
            st = cs_exec(s->s1);
            if (st == StBreak) break;
            if (st != StNormal && st != StContinue) return st;
            if (s->inc) cs_ev_v(s->inc);
        }
        return StNormal;
    }
    case SkSwitch: {
        int32_t v = static_cast<int32_t>(cs_ev_i(s->e));
        int32_t saved = cs_seek_case;
        cs_seek_case = v;
        int st = s->s1->kind == SkBlock ? cs_run_block(s->s1, StCase) : cs_seek(s->s1, StCase);
        cs_seek_case = saved;
        if (st == StBreak || st == StCase) return StNormal;
        return st;
    }
    case SkBreak: return StBreak;
    case SkContinue: return StContinue;
    case SkGoto: cs_seek_label = s->label; return StGoto;
    case SkReturn:
        if (s->e) {
            if (s->e->cls == ClsD) {
                cs_ret.d = cs_ev_d(s->e);
                return_val_hook = static_cast<int>(cs_d2i(cs_ret.d));
            } else if (s->e->cls == ClsI) {
                cs_ret.i = cs_ev_i(s->e);
                return_val_hook = static_cast<int>(cs_ret.i);
            } else if (s->e->cls == ClsA) {
                // a struct or union: the caller copies it from here before anything else runs
                cs_ret.p = cs_ev_a(s->e);
            } else {
                cs_ev_v(s->e);
            }
            if (!cs_cur_fn) {
                int v = 0;
                if (s->e->cls == ClsD) v = static_cast<int>(cs_d2i(cs_ret.d));
                else if (s->e->cls == ClsI) v = static_cast<int>(cs_ret.i);
                throw cs_toplevel_return{v};
            }
        }
        return StReturn;
    case SkDelete:
        // what was compiled over the name keeps its storage: only the name goes
        if (!pc_for_exit_func->globals.erase(s->label))
            cs_fail_pos(cs_pos{s->src->file, s->src->source, s->line, s->col}, "'%s' is not defined", s->label);
        return StNormal;
    case SkStaticInit:
        if (!*s->flag) {
            *s->flag = 1;
            return cs_exec(s->s1);
        }
        return StNormal;
    default: return StNormal;
    }
}

namespace {

// Runs a call. A struct or union result is copied into the call node's own cell of the
// caller's frame (at n->aux), whose address is returned.
int64_t cs_call(cs_node* n, double* dres) {
    if (cs_nocall) return n->cls == ClsA ? reinterpret_cast<int64_t>(cs_fp + n->aux) : 0;
    cs_func* f = n->k.fn;
    int na = n->nargs;
    cs_value args[64];
    uint8_t cls[64];
    if (na > 64) cs_fail_node(n, "too many arguments to %s()", f->name);
    for (int i = 0; i < na; ++i) {
        cs_node* a = n->args[i];
        cls[i] = a->cls;
        if (a->cls == ClsD) args[i].d = cs_ev_d(a);
        else if (a->cls == ClsA) args[i].p = cs_ev_a(a);  // a struct passed by value
        else args[i].i = cs_ev_i(a);
    }
    if (f->handler) {
        // a pointer the library would read or write through: null may mean "none" to it, but
        // another address in the first page is no script's
        for (int i = 0, np = static_cast<int>(f->params.size()); i < np && i < na; ++i)
            if (cs_is_ptr(f->params[static_cast<size_t>(i)]) && args[i].i != 0 &&
                cs_null_address(args[i].i))
                cs_null_fail(n);
        cs_value r;
        r.i = 0;
        f->handler(n, args, cls, na, &r);
        if (f->ret->base == BtDouble) {
            if (dres) *dres = r.d;
            return cs_d2i(r.d);
        }
        return cs_narrow(r.i, cs_storage_kind(f->ret));
    }
    if (!f->text) cs_fail_node(n, "ExpressionParseFunctionCall FuncName: '%s' is undefined", f->name);
    if (!f->body) {
        cs_compile_function(pc_for_exit_func, f);
        if (!f->body) cs_fail_node(n, "function body expected");
    }
    if (--cs_passes_to_poll <= 0) cs_loop_poll(n->src, n->line, n->col);
    if (++cs_call_depth > cs_max_call_depth || cs_native_stack_low()) {
        --cs_call_depth;
        cs_fail_node(n, "calls nested too deeply");
    }
    char* frame = cs_sp;
    if (frame + f->frame_size > cs_send) cs_fail_node(n, "(VariableStackFrameAdd) out of memory");
    std::memset(frame, 0, static_cast<size_t>(f->frame_size));
    // the extra arguments of a "..." function were evaluated above; a script can't read them
    for (int i = 0, np = static_cast<int>(f->params.size()); i < np; ++i) {
        char* p = frame + f->poffsets[static_cast<size_t>(i)];
        cs_type* t = f->params[static_cast<size_t>(i)];
        if (t->base == BtDouble) std::memcpy(p, &args[i].d, 8);
        else if (cls[i] == ClsA) std::memmove(p, args[i].p, static_cast<size_t>(t->size));
        else cs_store_i(p, cs_storage_kind(t), args[i].i);
    }
    char* saved_fp = cs_fp;
    char* saved_sp = cs_sp;
    cs_func* saved_fn = cs_cur_fn;
    cs_fp = frame;
    cs_sp = frame + f->frame_size;
    cs_cur_fn = f;
    cs_ret.i = 0;
    int st = cs_exec(f->body);
    cs_fp = saved_fp;
    cs_sp = saved_sp;
    cs_cur_fn = saved_fn;
    --cs_call_depth;
    if (st == StGoto) cs_fail_node(n, "couldn't find goto label '%s'", cs_seek_label);
    if (st != StReturn && f->ret->base != BtVoid) {
        std::string s;
        cs_print_type(f->ret, s);
        cs_fail_node(n, "no value returned from a function returning %s", s.c_str());
    }
    if (f->ret->base == BtDouble) {
        if (dres) *dres = cs_ret.d;
        return cs_d2i(cs_ret.d);
    }
    if (n->cls == ClsA) {
        char* cell = cs_fp + n->aux;
        std::memmove(cell, cs_ret.p, static_cast<size_t>(f->ret->size));
        return reinterpret_cast<int64_t>(cell);
    }
    return cs_narrow(cs_ret.i, cs_storage_kind(f->ret));
}

}  // namespace

// Runs one compiled top-level statement in a frame of its own at the stack top.
void cs_run_toplevel(cs_interp* st, cs_stmt* s, int frame_size) {
    const char* label = nullptr;
    cs_run_toplevel_seeking(st, s, frame_size, &label);
    if (label) cs_fail_pos(cs_pos{s->src->file, s->src->source, s->line, s->col}, "couldn't find goto label '%s'", label);
}

void cs_run_toplevel_seeking(cs_interp* st, cs_stmt* s, int frame_size, const char** label) {
    (void)st;
    size_t fs = static_cast<size_t>((frame_size + 15) / 16 * 16);
    char* frame = cs_sp;
    if (frame + fs > cs_send) cs_fail_pos(cs_pos{s->src->file, s->src->source, s->line, s->col}, "(VariableAlloc) out of memory");
    std::memset(frame, 0, fs);
    char* saved_fp = cs_fp;
    char* saved_sp = cs_sp;
    cs_func* saved_fn = cs_cur_fn;
    cs_fp = frame;
    cs_sp = frame + fs;
    cs_cur_fn = nullptr;
    struct restore_rec {
        char *fp, *sp;
        cs_func* fn;
        ~restore_rec() {
            cs_fp = fp;
            cs_sp = sp;
            cs_cur_fn = fn;
        }
    } restore{saved_fp, saved_sp, saved_fn};
    int r;
    if (*label) {
        cs_seek_label = *label;
        r = cs_seek(s, StGoto);
    } else {
        r = cs_exec(s);
    }
    *label = r == StGoto ? cs_seek_label : nullptr;
}

// Makes the evaluator start afresh on a new run's stack area.
void cs_eval_reset(cs_interp* st) {
    cs_sp = st->stack_base;
    cs_send = st->stack_end;
    cs_fp = cs_sp;
    cs_nocall = 0;
    cs_unused = 0;
    cs_call_depth = 0;
    cs_cur_fn = nullptr;
    cs_cell = nullptr;
}

void cscript_poll_interrupts() {
    const long takeovers = execute_file_takeovers;
    if (poll_long_loop("C-script") || execute_file_takeovers != takeovers)
        throw cscript_exit_unwind{};
}

}  // namespace zem
