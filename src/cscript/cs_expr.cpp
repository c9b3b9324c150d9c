// The C-script expression compiler: reads an expression from the tokens once and builds the
// typed tree the evaluator runs. Operand checks that the running script would meet only when it
// gets there become failing nodes, so a branch never taken never reports them.
#include "cscript/cs_compile.h"
#include <cstdarg>
#include <cstdio>

namespace zem {

// Draws the node from the script's arena and clears it, so a, b, c, aux and k are null or 0 until
// a caller sets them. Other code leans on this: a plain OpDeref is told from an unsized array's
// view only by its c still being null.
cs_node* cs_new_node(cs_comp& c, int op, cs_cls cls, cs_type* t) {
    auto* n = static_cast<cs_node*>(cs_arena(c.st, sizeof(cs_node)));
    std::memset(n, 0, sizeof *n);
    n->op = static_cast<uint16_t>(op);
    n->cls = cls;
    n->type = t;
    n->src = c.src;
    // The position is that of the token just consumed: with pos at 5 it is toks[4], and at pos 0
    // it falls back to toks[0]. An operator node is built after its operands are read, so it
    // carries the place of the last operand token unless the caller copies line and col over it.
    int p = c.cs.pos > 0 ? c.cs.pos - 1 : 0;
    n->line = c.tx->toks[p].line;
    n->col = c.tx->toks[p].col;
    return n;
}

// Formats into 512 bytes, cutting longer text, and interns the result because buf dies with this
// call. The node poses as an int value so that callers can read its class and type, but they have
// to test for OpFail before building on it. The usual pattern is to return the failing operand in
// place of the whole expression, so the first failure met is the one kept.
cs_node* cs_fail_node_later(cs_comp& c, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    cs_node* n = cs_new_node(c, OpFail, ClsI, c.st->t_int);
    n->k.s = cs_intern(c.st, buf);
    return n;
}

// Fuzzing: what rests on the script's own care is refused as a script error.
static cs_node* cs_confined_refusal(cs_comp& c, const char* what) {
    return cs_fail_node_later(c, "%s is refused in a confined run", what);
}

static std::string cs_type_text(const cs_type* t) {
    std::string s;
    cs_print_type(t, s);
    return s;
}

// A failed assignment: "can't assign"/"can't set" and the two types, with the call's argument.
static cs_node* cs_assign_fail_later(cs_comp& c, cs_type* to, cs_type* from, const char* fname,
                                     int argno) {
    // With fname set the text reads "can't set T from U in argument 2 of call to f()"; without it,
    // "can't assign T from U" and nothing more.
    std::string msg = std::string("can't ") + (fname ? "set " : "assign ") + cs_type_text(to) +
                      " from " + cs_type_text(from);
    if (fname) msg += " in argument " + std::to_string(argno) + " of call to " + fname + "()";
    // The finished text goes through "%s" so that a percent sign in it is not read as a format.
    return cs_fail_node_later(c, "%s", msg.c_str());
}

static cs_node* cs_const_i(cs_comp& c, int64_t v, cs_type* t) {
    cs_node* n = cs_new_node(c, OpConstI, ClsI, t);
    n->k.i = v;
    return n;
}

// Decided by the operation and not by the class: a struct returned by a call or chosen by "?:" is
// ClsA too, yet is no lvalue.
static bool cs_is_lvalue_node(const cs_node* n) {
    return n->op == OpLocal || n->op == OpGlobal || n->op == OpDeref || n->op == OpIndex ||
           n->op == OpIndexP || n->op == OpMember;
}

// A cell that may not be written: a read-only name, or a member of a struct value (the
// result of a call or of "?:"), which lives only in a temporary cell.
static bool cs_is_readonly_node(const cs_node* n) {
    // In these three operations aux is the writable flag. Elsewhere it means something else, such
    // as the element size in OpIndex and OpIndexP or the stack flag in an unsized array's view, so
    // the list can't be widened without changing what aux holds there.
    return (n->op == OpLocal || n->op == OpGlobal || n->op == OpMember) && !n->aux;
}

// A struct or union copied by value (an argument, a call's result, a "?:" result) must be
// defined by then: its copy cell takes the size it has now.
static bool cs_is_undefined_struct(const cs_type* t) {
    // A null member list marks a struct or union that is named but has no body yet.
    return (t->base == BtStruct || t->base == BtUnion) && !t->members;
}

// An offset of 0 or more is a place in the frame; a negative one means that the variable's storage
// is at the fixed address gaddr. The cell then passes through cs_variable_view, so callers get an
// unsized array's data without having to ask for it.
cs_node* cs_local_addr(cs_comp& c, const cs_local& l) {
    cs_node* n;
    if (l.offset >= 0) {
        n = cs_new_node(c, OpLocal, ClsA, l.type);
        n->k.i = l.offset;
    } else {
        n = cs_new_node(c, OpGlobal, ClsA, l.type);
        n->k.p = l.gaddr;
    }
    n->aux = l.writable;
    return cs_variable_view(c, n, l.offset >= 0);
}

// A load of the 8-byte word at `off` in an unsized array's cell.
static cs_node* cs_cell_word(cs_comp& c, cs_node* cell, int off, cs_type* t) {
    // The cell of an unsized array has the pointer to its data at offset 0 and the number of bytes
    // held at offset 8. Offset 0 needs no OpMember, since the cell's own address will do.
    cs_node* at = cell;
    if (off) {
        at = cs_new_node(c, OpMember, ClsA, c.st->t_long);
        at->a = cell;
        at->k.i = off;
        at->aux = 1;
    }
    cs_node* l = cs_new_node(c, OpLoad, ClsI, t);
    l->a = at;
    l->sk = SkI64;
    return l;
}

// The data of an unsized array variable is reached through its cell (`c` of the view: the cell;
// `aux`: 1 when the variable lives in a frame, whose data then goes on the stack area too).
cs_node* cs_variable_view(cs_comp& c, cs_node* cell, bool on_stack) {
    cs_type* t = cell->type;
    // Other types come back untouched, so each variable can be sent through here without a test
    // first.
    if (!cs_is_unsized_array(t)) return cell;
    // The view is an OpDeref, hence an lvalue of the array type, and indexing, decay and sizeof
    // treat it like any array. Its address is loaded from the cell as the script runs, because an
    // assignment may have given the variable new data.
    cs_node* v = cs_new_node(c, OpDeref, ClsA, t);
    v->a = cs_cell_word(c, cell, 0, cs_pointer_to(c.st, t->from));
    v->c = cell;
    v->aux = on_stack ? 1 : 0;
    v->line = cell->line, v->col = cell->col;
    return v;
}

static bool cs_is_unsized_view(const cs_node* n) { return n->op == OpDeref && n->c; }

// The bytes an array value holds: its type's size, or what its variable was last given.
static cs_node* cs_array_bytes(cs_comp& c, cs_node* n) {
    // Gives a node and not a number, since for an unsized array the count is known only as the
    // script runs.
    if (cs_is_unsized_view(n)) return cs_cell_word(c, n->c, 8, c.st->t_int);
    cs_node* k = cs_new_node(c, OpConstI, ClsI, c.st->t_int);
    k->k.i = n->type->size;
    return k;
}

// Turns an lvalue into its value: a load of a scalar, or an array's address as a pointer.
cs_node* cs_rvalue(cs_comp& c, cs_node* n) {
    // What is already a value is returned as it is, so a second call on the same node does no
    // harm; cs_convert, cs_to_int and cs_to_double rely on that when they pass a node to one
    // another.
    if (!cs_is_lvalue_node(n)) return n;
    cs_type* t = n->type;
    if (t->base == BtArray) {
        cs_node* a = cs_new_node(c, OpAddr, ClsI, cs_pointer_to(c.st, t->from));
        a->a = n;
        a->line = n->line, a->col = n->col;
        return a;
    }
    // Callers must be ready for a ClsA result here: a struct is handed on by address, and whoever
    // stores or passes it does the copying.
    if (t->base == BtStruct || t->base == BtUnion) return n;  // stays an address
    cs_sk sk = cs_storage_kind(t);
    if (sk == SkNone) return cs_fail_node_later(c, "a void value isn't much use here");
    cs_node* l;
    // A scalar in the frame is loaded straight from its offset, and the OpLocal node drops out of
    // the tree. Other lvalues stay as the address operand of a general OpLoad.
    if (n->op == OpLocal) {
        l = cs_new_node(c, OpLoadLocal, cs_class_of(t), t);
        l->k.i = n->k.i;
    } else {
        l = cs_new_node(c, OpLoad, cs_class_of(t), t);
        l->a = n;
    }
    l->sk = sk;
    l->line = n->line, l->col = n->col;
    return l;
}

// Gives a ClsI node or a failing one. A pointer is ClsI as well and passes with its pointer type,
// so callers that must keep pointers out test cs_is_ptr themselves.
cs_node* cs_to_int(cs_comp& c, cs_node* n) {
    n = cs_rvalue(c, n);
    if (n->cls == ClsD) {
        cs_node* d = cs_new_node(c, OpD2I, ClsI, c.st->t_long);
        d->a = n;
        return d;
    }
    if (n->cls != ClsI) {
        if (n->op == OpFail) return n;
        return cs_fail_node_later(c, "integer value expected instead of %s", cs_type_text(n->type).c_str());
    }
    return n;
}

static cs_node* cs_to_double(cs_comp& c, cs_node* n) {
    n = cs_rvalue(c, n);
    if (n->cls == ClsD) return n;
    if (n->cls == ClsI && !cs_is_ptr(n->type)) {
        // An integer constant is converted while compiling, so 3 becomes the constant 3.0 with no
        // OpI2D left to run.
        if (n->op == OpConstI) {
            cs_node* k = cs_new_node(c, OpConstD, ClsD, c.st->t_double);
            k->k.d = static_cast<double>(n->k.i);
            return k;
        }
        cs_node* d = cs_new_node(c, OpI2D, ClsD, c.st->t_double);
        d->a = n;
        return d;
    }
    if (n->op == OpFail) return n;
    return cs_fail_node_later(c, "invalid operation");
}

// Converts a value to a type for assignment or argument passing (fname set for arguments).
cs_node* cs_convert(cs_comp& c, cs_node* n, cs_type* to, const char* fname, int argno) {
    // a refusal names the value as it was given: an array as the array, not as the pointer
    // it decays to
    cs_type* given = n->type;
    n = cs_rvalue(c, n);
    if (n->op == OpFail) return n;
    cs_type* from = n->type;
    if (!given || given->base != BtArray) given = from;
    // A double meant for an integer type goes through OpD2I, while an integer is returned without
    // a narrowing node even if the target is smaller. The width is settled by the storage kind
    // that cs_make_store puts on the store.
    if (cs_is_num(to)) {
        if (to->base == BtDouble) {
            if (n->cls == ClsD || (n->cls == ClsI && !cs_is_ptr(from))) return cs_to_double(c, n);
            return cs_assign_fail_later(c, to, given, fname, argno);
        }
        if (n->cls == ClsD) return cs_to_int(c, n);
        if (n->cls == ClsI && !cs_is_ptr(from)) return n;
        return cs_assign_fail_later(c, to, given, fname, argno);
    }
    if (to->base == BtPointer) {
        if (n->cls == ClsI && cs_is_ptr(from)) {
            // Types are compared by address. Besides equal types and void pointers on either side,
            // this accepts a pointer to an array of T where a pointer to T is wanted, which is
            // what "&a" gives for an array a.
            if (from == to || from == c.st->t_void_ptr || to == c.st->t_void_ptr ||
                from->from == to->from ||
                (from->from && from->from->base == BtArray && from->from->from == to->from))
                return n;
            return cs_assign_fail_later(c, to, given, fname, argno);
        }
        // A constant 0 is a null pointer already and needs no check when the script runs.
        if (n->cls == ClsI && n->op == OpConstI && n->k.i == 0) return n;
        if (n->cls == ClsI || n->cls == ClsD) {
            // a number becomes a null pointer when it is 0 as the script runs
            cs_node* f = cs_assign_fail_later(c, to, given, fname, argno);
            // The failing node f is made only for its message and stays out of the tree.
            // OpZeroOnly takes over the text and carries it for the case where the value turns out
            // not to be 0.
            cs_node* z = cs_new_node(c, OpZeroOnly, ClsI, to);
            if (n->cls == ClsD) {
                // a double is null only when it is exactly 0 (0.5 is no null pointer)
                cs_node* zero = cs_new_node(c, OpConstD, ClsD, c.st->t_double);
                zero->k.d = 0.0;
                // Comparing with 0.0 gives the integer 0 for 0.0 and 1 for 0.5, and OpZeroOnly
                // then tests that. Turning the double into an integer first would lose the
                // fraction and let 0.5 pass as 0.
                z->a = cs_new_node(c, OpDNe, ClsI, c.st->t_int);
                z->a->a = n;
                z->a->b = zero;
            } else {
                z->a = cs_to_int(c, n);
            }
            z->k.s = f->k.s;
            return z;
        }
        return cs_assign_fail_later(c, to, given, fname, argno);
    }
    // Structs are not converted: source and target must be the very same type object, so two
    // structs with equal members still don't match.
    if ((to->base == BtStruct || to->base == BtUnion) && from == to) return n;
    return cs_assign_fail_later(c, to, given, fname, argno);
}

// An assignment of v to the lvalue lv (force: no writability check, for initialisers).
cs_node* cs_make_store(cs_comp& c, cs_node* lv, cs_node* v, int force) {
    // The cases go from special to general: failures, targets that can't be written, unsized
    // arrays, fixed arrays, then structs and scalars by way of cs_convert. A failing target is
    // returned before the value is looked at.
    if (lv->op == OpFail) return lv;
    if (!cs_is_lvalue_node(lv)) return cs_fail_node_later(c, "can't assign to this");
    if (!force && cs_is_readonly_node(lv))
        return cs_fail_node_later(c, cs_is_num(lv->type) ? "can't assign to this" : "not an lvalue");
    cs_type* t = lv->type;
    // This has to come before the BtArray test below. A view has an array type as well, but no
    // fixed size that a plain copy could use.
    if (cs_is_unsized_view(lv)) {
        // the variable takes new data of the source's size: an array of the same elements
        // whole, or a string up to its NUL
        if (v->op == OpFail) return v;
        cs_node* n = cs_new_node(c, OpStoreDyn, ClsA, t);
        // The store works on the cell and not on the view, because it replaces the data pointer
        // and the byte count kept there. The stack flag goes along to say where the new data
        // belongs.
        n->a = lv->c;
        n->aux = lv->aux;
        // An array source is tried first, so a char array of 5 gives all 5 bytes, including those
        // after a NUL. In the string form below c stays null, and that is what tells the two forms
        // apart.
        if (v->type->base == BtArray && v->type->from == t->from && cs_is_lvalue_node(v)) {
            n->b = v;
            n->c = cs_array_bytes(c, v);
            return n;
        }
        cs_node* r = cs_rvalue(c, v);
        if (r->op == OpFail) return r;
        if (t->from->base == BtChar && r->cls == ClsI && cs_is_ptr(r->type) && r->type->from->base == BtChar) {
            n->b = r;
            return n;
        }
        return cs_assign_fail_later(c, t, v->type, nullptr, 0);
    }
    if (t->base == BtArray) {
        // The value decays to a pointer just for the string test. A char array given to a char
        // array therefore also takes the string path, while arrays of other elements fall through
        // to the whole copy, which needs the same element type and the same size.
        cs_node* r = cs_rvalue(c, v);
        // a char array from a string: the text is copied up to the array's size
        if (t->from->base == BtChar && r->cls == ClsI && cs_is_ptr(r->type) && r->type->from->base == BtChar) {
            cs_node* n = cs_new_node(c, OpStoreAgg, ClsA, t);
            n->a = lv;
            n->b = r;
            // For a char array of 10 bytes aux is -10, where a whole copy of 10 bytes would have
            // +10; the sign alone tells the evaluator which copy to make.
            n->aux = -t->size;  // negative: a string copy bounded by the size
            return n;
        }
        if (v->type == t || (v->type->base == BtArray && v->type->from == t->from && v->type->size == t->size)) {
            cs_node* n = cs_new_node(c, OpStoreAgg, ClsA, t);
            n->a = lv;
            n->b = v;
            n->aux = t->size;
            return n;
        }
        return cs_assign_fail_later(c, t, v->type, nullptr, 0);
    }
    cs_node* r = cs_convert(c, v, t, nullptr, 0);
    if (r->op == OpFail) return r;
    if (t->base == BtStruct || t->base == BtUnion) {
        cs_node* n = cs_new_node(c, OpStoreAgg, ClsA, t);
        n->a = lv;
        n->b = r;
        n->aux = t->size;
        return n;
    }
    cs_node* n;
    // The counterpart of the load in cs_rvalue: a frame scalar is stored by its offset, and any
    // other target keeps its address tree in a. The storage kind set below gives the width
    // written.
    if (lv->op == OpLocal) {
        n = cs_new_node(c, OpStoreLocal, cs_class_of(t), t);
        n->k.i = lv->k.i;
    } else {
        n = cs_new_node(c, OpStore, cs_class_of(t), t);
        n->a = lv;
    }
    n->b = r;
    n->sk = cs_storage_kind(t);
    return n;
}

// ---- primary expressions ----

static cs_node* cs_parse_unary(cs_comp& c);
static cs_node* cs_parse_binary(cs_comp& c, int minprec);

// Left-leaning chains (a+b+..., comma lists, p->next->..., a[i][j]...) are compiled in loops,
// but the trees they make are as deep as the chain and the evaluator walks them by recursion:
// the steps of one whole expression are counted, so that the tree stays within the stack.
static void cs_chain_step(cs_comp& c) {
    // The count is raised before the test, so 4000 steps pass and the 4001st stops the compilation
    // at once, not as a failing node.
    if (++c.chain > 4000) cs_fail_here(c, "nesting too deep");
}

// The outermost expression of a statement or declaration starts the count of chain steps.
struct cs_expression_count {
    // A guard object whose destructor ends the count on every normal way out of the parser.
    // Brackets, indexes and call arguments come back into the parsers while in_expr is set, so
    // their guards are not outer and add to the same count: f(a + b, d + e) makes 2 steps, not 1
    // for each argument.
    cs_comp& c;
    bool outer;
    explicit cs_expression_count(cs_comp& comp) : c(comp), outer(!comp.in_expr) {
        if (outer) c.in_expr = 1, c.chain = 0;
    }
    ~cs_expression_count() {
        if (outer) c.in_expr = 0;
    }
    // A copy would clear in_expr a second time when it is destroyed, perhaps in the middle of an
    // expression, and the count would start again too early.
    cs_expression_count(const cs_expression_count&) = delete;
    cs_expression_count& operator=(const cs_expression_count&) = delete;
};

static cs_node* cs_name_value(cs_comp& c, const char* name);

static cs_node* cs_parse_call(cs_comp& c, const char* name);

// Reads the body with a copy of the compiler state, so the caller's cursor stays just after the
// macro's name. Names in the body are looked up where the macro is used, not where it was defined;
// that is how cs_parse_call lets the body see its parameters.
static cs_node* cs_expand_macro(cs_comp& c, cs_macro* m, const char* name) {
    // an object-like macro: its body read as one expression in place
    cs_comp sub = c;
    sub.tx = m->text;
    sub.cs = {m->start, 0, 0};
    sub.src = c.src;
    // A macro whose body names itself ends at a depth limit instead of recursing without end,
    // because cs_parse_unary raises the depth in the copied state at each level as well.
    if (++c.depth > 200) cs_fail_here(c, "nesting too deep");
    (void)name;
    cs_node* n = cs_parse_expression(sub);
    // The expression has to use up the body exactly. An empty body gives no node, and a body such
    // as "1 2" stops short of its end; both are errors straight away.
    if (!n || sub.cs.pos != m->end) cs_fail_here(c, "expression expected");
    --c.depth;
    // The copy's counters go back to the caller. Without the chain steps, long chains could hide
    // in macros; without the frame size, cells the body reserved, say for a struct chosen by "?:",
    // would be handed out again to later variables.
    c.chain = sub.chain;
    c.frame_size = sub.frame_size;
    return n;
}

static cs_node* cs_name_value(cs_comp& c, const char* name) {
    // Searched from the newest entry back, so an inner declaration shadows an outer one of the
    // same name, and locals come before globals. Hidden entries are passed over here and matter
    // only for the message at the end.
    for (size_t i = c.locals.size(); i-- > 0;) {
        cs_local& l = c.locals[i];
        if (l.name == name && !l.hidden) {
            if (l.is_typedef) return cs_fail_node_later(c, "a void value isn't much use here");
            return cs_local_addr(c, l);
        }
    }
    cs_sym* s = cs_lookup_global(c.st, name);
    if (s) {
        switch (s->kind) {
        case SymVar: {
            if (s->type->base == BtVoid) return cs_fail_node_later(c, "a void value isn't much use here");
            cs_node* n = cs_new_node(c, OpGlobal, ClsA, s->type);
            n->k.p = s->data;
            n->aux = s->writable;
            // A global's cell is not in a frame, so an unsized global array must not get its data
            // on the stack area, where it would go away with the call.
            return cs_variable_view(c, n, false);
        }
        case SymMacro:
            // Using such a macro without "(" is an error in the text itself and stops the
            // compilation, unlike the failing nodes around it.
            if (s->macro->has_params) cs_fail_here(c, "macro arguments missing");
            return cs_expand_macro(c, s->macro, name);
        case SymFunc: return cs_fail_node_later(c, "a function can't be used as a value here");
        default: return cs_fail_node_later(c, "a void value isn't much use here");
        }
    }
    // A local that matches here must be hidden, since the first loop has returned for the visible
    // ones. The name did exist, so the message says out of scope and not undefined.
    for (const cs_local& l : c.locals)
        if (l.name == name) return cs_fail_node_later(c, "'%s' is out of scope", name);
    return cs_fail_node_later(c, "VariableGet Ident: '%s' is undefined", name);
}

// Returns null without consuming anything when the token can't begin a value, as with ")" or ";".
// The callers decide whether a missing expression is allowed or an error. The parsers above pass
// that null up unchanged.
static cs_node* cs_parse_primary(cs_comp& c) {
    const cs_token& t = cs_peek_tok(c);
    switch (t.code) {
    // An integer constant is a long and a character constant a char. The difference shows in
    // sizeof and in messages; binary integer operators give an int from either.
    case TkIntConst: cs_next(c); return cs_const_i(c, t.v.i, c.st->t_long);
    case TkCharConst: cs_next(c); return cs_const_i(c, t.v.i, c.st->t_char);
    case TkFPConst: {
        cs_next(c);
        cs_node* n = cs_new_node(c, OpConstD, ClsD, c.st->t_double);
        n->k.d = t.v.d;
        return n;
    }
    case TkStrConst: {
        cs_next(c);
        // The string is a constant holding the address of the token's text, typed as a char
        // pointer, so that text has to live as long as the tree does.
        cs_node* n = cs_const_i(c, reinterpret_cast<int64_t>(t.v.s), c.st->t_char_ptr);
        return n;
    }
    case TkIdent: {
        const char* name = t.v.s;
        cs_next(c);
        // Only a name directly followed by "(" is a call. cs_parse_postfix has no case for "(", so
        // a function can't be called through any other expression.
        if (cs_peek(c) == TkLParen) return cs_parse_call(c, name);
        return cs_name_value(c, name);
    }
    case TkLParen: {
        cs_next(c);
        // One pair of brackets adds two to the depth, one here and one in cs_parse_unary. Starting
        // from 0, the 100th nested pair brings it to 200 and passes, and the 101st brings it to
        // 202 and stops.
        if (++c.depth > 200) cs_fail_here(c, "nesting too deep");
        cs_node* n = cs_parse_expression(c);
        --c.depth;
        if (!n) cs_fail_here(c, "expression expected");
        if (cs_peek(c) != TkRParen) cs_fail_here(c, "brackets not closed");
        cs_next(c);
        return n;
    }
    default:
        // This test and the next go by ranges of token codes, so they depend on the order of the
        // token enum: a token added inside either range is caught here as well.
        if (t.code >= TkInt && t.code <= TkTypedef) cs_fail_here(c, "type not expected here");
        // an operator that cannot stand before a value (")" ends an expression, and so does
        // ":" when no "?" waits for it)
        if (t.code >= TkAssign && t.code <= TkArrow && t.code != TkColon)
            cs_fail_here(c, "operator not expected here");
        return nullptr;
    }
}

static cs_node* cs_member_access(cs_comp& c, cs_node* base, int arrow) {
    const cs_token& t = cs_peek_tok(c);
    if (t.code != TkIdent) cs_fail_here(c, "need an structure or union member after '%s'", arrow ? "->" : ".");
    cs_next(c);
    // The member name is consumed before this return, so the cursor ends up in the same place
    // whether or not the base failed, and parsing can go on after it.
    if (base->op == OpFail) return base;
    cs_type* st;
    cs_node* addr;
    int writable = 1;
    if (arrow) {
        if (cscript_confined) return cs_confined_refusal(c, "access through a pointer");
        cs_node* p = cs_rvalue(c, base);
        if (!(cs_is_ptr(p->type) && p->type->from && (p->type->from->base == BtStruct || p->type->from->base == BtUnion)))
            return cs_fail_node_later(c, "can't use '%s' on something that's not a struct or union %s : it's a %s", "->", "pointer", cs_type_text(p->type).c_str());
        st = p->type->from;
        // "p->m" becomes the same tree as "(*p).m": a dereference with an OpMember over it.
        addr = cs_new_node(c, OpDeref, ClsA, st);
        addr->a = p;
    } else {
        if (!(base->type->base == BtStruct || base->type->base == BtUnion) || base->cls != ClsA)
            return cs_fail_node_later(c, "can't use '%s' on something that's not a struct or union %s : it's a %s", ".", "", cs_type_text(base->type).c_str());
        st = base->type;
        addr = base;
        // a member of a struct value (a call's or "?:"'s result) can be read, not written
        if (!cs_is_lvalue_node(base) || (base->op == OpMember && !base->aux)) writable = 0;
    }
    // The check comes at the use and not at the declaration, so a pointer to a struct not defined
    // yet is fine until a member is asked for.
    if (!st->members) return cs_fail_node_later(c, "type '%s' isn't defined", cs_type_text(st).c_str());
    for (const cs_member& m : *st->members)
        if (m.name == t.v.s) {
            cs_node* n = cs_new_node(c, OpMember, ClsA, m.type);
            n->a = addr;
            n->k.i = m.offset;
            n->aux = writable;
            return n;
        }
    return cs_fail_node_later(c, "doesn't have a member called '%s'", t.v.s);
}

// An array lvalue gives OpIndex, which carries a bound. Anything else must be a pointer value and
// gives OpIndexP, which has none; that is why only this second form is refused in a confined run.
static cs_node* cs_index(cs_comp& c, cs_node* base, cs_node* idx) {
    if (base->op == OpFail) return base;
    idx = cs_rvalue(c, idx);
    if (idx->op == OpFail) return idx;
    if (idx->cls != ClsI || cs_is_ptr(idx->type)) return cs_fail_node_later(c, "array index must be an integer");
    if (base->type->base == BtArray && cs_is_lvalue_node(base)) {
        cs_type* et = base->type->from;
        cs_node* n = cs_new_node(c, OpIndex, ClsA, et);
        n->a = base;
        n->b = idx;
        n->aux = cs_compact_size(et);
        n->k.i = base->type->array_size;
        if (cs_is_unsized_view(base)) {
            // the bound is what the variable holds as the script runs
            n->k.i = -1;
            n->c = cs_array_bytes(c, base);
        }
        return n;
    }
    cs_node* p = cs_rvalue(c, base);
    if (!(p->cls == ClsI && cs_is_ptr(p->type)))
        return cs_fail_node_later(c, "this %s is not an array", cs_type_text(p->type).c_str());
    if (cscript_confined) return cs_confined_refusal(c, "access through a pointer");
    cs_type* et = p->type->from;
    if (!et || et->base == BtVoid) return cs_fail_node_later(c, "invalid operation");
    cs_node* n = cs_new_node(c, OpIndexP, ClsA, et);
    n->a = p;
    n->b = idx;
    n->aux = cs_compact_size(et);
    return n;
}

// One operation serves both directions: the signed step sits in the node, in k.d for a double and
// in k.i otherwise. A pointer steps by its element size, so "p--" over 24-byte elements holds -24.
static cs_node* cs_incdec(cs_comp& c, cs_node* lv, int inc, int post) {
    if (lv->op == OpFail) return lv;
    if (!cs_is_lvalue_node(lv) || cs_is_readonly_node(lv))
        return cs_fail_node_later(c, "can't assign to this");
    cs_type* t = lv->type;
    cs_node* n = cs_new_node(c, post ? OpPostInc : OpPreInc, cs_class_of(t), t);
    n->a = lv;
    n->sk = cs_storage_kind(t);
    if (t->base == BtDouble) n->k.d = inc ? 1.0 : -1.0;
    else if (cs_is_int(t)) n->k.i = inc ? 1 : -1;
    else if (cs_is_ptr(t)) {
        n->k.i = (inc ? 1 : -1) * static_cast<int64_t>(t->from ? cs_compact_size(t->from) : 1);
        n->aux = 1;  // a pointer: null is refused
    } else return cs_fail_node_later(c, "invalid operation");
    return n;
}

// Wraps the node once for each suffix, from left to right: "a[i].b++" becomes an increment over a
// member over an index. The result of "++" is no lvalue, so a second "++" after it gives a failing
// node.
static cs_node* cs_parse_postfix(cs_comp& c, cs_node* n) {
    for (;;) {
        int k = cs_peek(c);
        if (k == TkLBracket || k == TkDot || k == TkArrow || k == TkInc || k == TkDec)
            cs_chain_step(c);
        if (k == TkLBracket) {
            cs_next(c);
            cs_node* i = cs_parse_expression(c);
            if (!i) cs_fail_here(c, "expression expected");
            cs_expect(c, TkRBracket, "brackets not closed");
            n = cs_index(c, n, i);
        } else if (k == TkDot || k == TkArrow) {
            cs_next(c);
            n = cs_member_access(c, n, k == TkArrow);
        } else if (k == TkInc || k == TkDec) {
            cs_next(c);
            n = cs_incdec(c, n, k == TkInc, 1);
        } else {
            return n;
        }
    }
}

// A pointer to a struct and an array of structs measure the struct itself.
static int cs_sizeof_type(cs_type* t) {
    // For a 24-byte struct this gives 24 for a pointer to it, and 24 again for an array of 5 of
    // them, not 120. Other types go by their compact size.
    if (t->from && t->from->base == BtStruct && (t->base == BtPointer || t->base == BtArray))
        return t->from->size;
    return cs_compact_size(t);
}

// Reads prefix operators, casts and sizeof by recursion, then a primary with its suffixes.
// Suffixes thus bind tighter: "-a[0]" negates the element. The cases leave by break and not by
// return, because the depth raised at the top must come down again at the bottom.
static cs_node* cs_parse_unary(cs_comp& c) {
    int k = cs_peek(c);
    if (++c.depth > 400 || cs_native_stack_low()) cs_fail_here(c, "nesting too deep");
    cs_node* r;
    switch (k) {
    case TkMinus: case TkPlus: case TkNot: case TkTilde: {
        cs_next(c);
        cs_node* o = cs_parse_unary(c);
        if (!o) cs_fail_here(c, "expression expected");
        o = cs_rvalue(c, o);
        if (o->op == OpFail) { r = o; break; }
        if (k == TkPlus) { r = o; break; }
        if (o->cls == ClsD) {
            if (k == TkTilde) { r = cs_fail_node_later(c, "invalid operation"); break; }
            r = cs_new_node(c, k == TkMinus ? OpDNeg : OpDNot, ClsD, c.st->t_double);
        } else if (o->cls == ClsI) {
            if (cs_is_ptr(o->type) && k != TkNot) { r = cs_fail_node_later(c, "invalid operation"); break; }
            if (o->op == OpConstI && k == TkMinus) {
                // Negated in unsigned arithmetic, where wrapping is defined: 5 gives 0 - 5, which
                // reads back as -5, and the smallest 64-bit value gives itself instead of a signed
                // overflow.
                r = cs_const_i(c, static_cast<int64_t>(0 - static_cast<uint64_t>(o->k.i)), c.st->t_int);
                break;
            }
            r = cs_new_node(c, k == TkMinus ? OpNeg : k == TkNot ? OpNot : OpBNot, ClsI,
                            cs_is_ptr(o->type) ? o->type : c.st->t_int);
        } else { r = cs_fail_node_later(c, "invalid operation"); break; }
        r->a = o;
        break;
    }
    case TkInc: case TkDec: {
        cs_next(c);
        cs_node* o = cs_parse_unary(c);
        if (!o) cs_fail_here(c, "expression expected");
        r = cs_incdec(c, o, k == TkInc, 0);
        break;
    }
    case TkAmp: {
        cs_next(c);
        cs_node* o = cs_parse_unary(c);
        if (!o) cs_fail_here(c, "expression expected");
        if (o->op == OpFail) { r = o; break; }
        // A member with aux 0 belongs to a struct value in a temporary cell, and a pointer to it
        // could outlive that cell.
        if (!cs_is_lvalue_node(o) || (o->op == OpMember && !o->aux)) { r = cs_fail_node_later(c, "can't get the address of this"); break; }
        r = cs_new_node(c, OpAddr, ClsI, cs_pointer_to(c.st, o->type));
        r->a = o;
        break;
    }
    case TkStar: {
        cs_next(c);
        cs_node* o = cs_parse_unary(c);
        if (!o) cs_fail_here(c, "expression expected");
        o = cs_rvalue(c, o);
        if (o->op == OpFail) { r = o; break; }
        if (!(o->cls == ClsI && cs_is_ptr(o->type)) || !o->type->from || o->type->from->base == BtVoid) {
            r = cs_fail_node_later(c, "invalid operation");
            break;
        }
        if (cscript_confined) {
            r = cs_confined_refusal(c, "access through a pointer");
            break;
        }
        r = cs_new_node(c, OpDeref, ClsA, o->type->from);
        r->a = o;
        break;
    }
    case TkSizeof: {
        cs_next(c);
        cs_type* t = nullptr;
        // The place is kept because "(" may open an expression instead of a type. It is then read
        // again from the bracket, so that "sizeof (s).m" measures the member and not s.
        cs_cond_state save = c.cs;
        if (cs_peek(c) == TkLParen) {
            cs_next(c);
            if (cs_is_type_start(c)) {
                t = cs_parse_type_spec(c, nullptr);
                const char* nm = nullptr;
                t = cs_parse_declarator(c, t, &nm);
                cs_expect(c, TkRParen, "brackets not closed");
            } else {
                c.cs = save;
            }
        }
        if (!t) {
            if (cs_is_type_start(c)) {
                t = cs_parse_type_spec(c, nullptr);
            } else {
                // the operand is read for its type only: its code never runs
                cs_node* o = cs_parse_unary(c);
                if (!o) cs_fail_here(c, "expression expected");
                t = o->type;
                // Unsized arrays of structs are left out here and fall to cs_sizeof_type, which
                // gives the size of one struct.
                if (cs_is_unsized_view(o) && !(t->from->base == BtStruct)) {
                    // an unsized array variable measures the data it was last given
                    r = cs_array_bytes(c, o);
                    break;
                }
            }
        }
        r = cs_const_i(c, cs_sizeof_type(t), c.st->t_int);
        break;
    }
    case TkLParen: {
        // a cast or a bracketed expression
        cs_cond_state save = c.cs;
        cs_next(c);
        if (cs_is_type_start(c)) {
            cs_type* t = cs_parse_type_spec(c, nullptr);
            const char* nm = nullptr;
            t = cs_parse_declarator(c, t, &nm);
            cs_expect(c, TkRParen, "brackets not closed");
            // The operand takes its suffixes before the cast applies, so "(char*)p[1]" casts the
            // element p[1] and not p.
            cs_node* o = cs_parse_unary(c);
            if (!o) cs_fail_here(c, "expression expected");
            o = cs_rvalue(c, o);
            if (o->op == OpFail) { r = o; break; }
            if (t->base == BtVoid) {
                // A cast to void keeps the operand on the left of a comma so that it still runs,
                // and the ClsV class stops the result from being used as a value.
                r = cs_new_node(c, OpComma, ClsV, c.st->t_void);
                r->a = o;
                r->b = cs_const_i(c, 0, c.st->t_int);
                break;
            }
            if (t->base == BtDouble) { r = cs_to_double(c, o); break; }
            if (cs_is_int(t) || cs_is_ptr(t)) {
                if (o->cls == ClsD && cs_is_ptr(t)) { r = cs_fail_node_later(c, "invalid operation"); break; }
                cs_node* i = cs_to_int(c, o);
                if (i->op == OpFail) { r = i; break; }
                if (cs_is_ptr(t)) {
                    if (cscript_confined && !cs_is_ptr(i->type)) {
                        r = cs_confined_refusal(c, "a number cast to a pointer");
                        break;
                    }
                    r = cs_new_node(c, OpComma, ClsI, t);  // same value, new type
                    // A comma node with no left side only gives its right side a new type. Code
                    // that walks the tree has to allow for the null a.
                    r->a = nullptr;
                    r->b = i;
                    break;
                }
                r = cs_new_node(c, OpCastI, ClsI, t);
                r->a = i;
                r->sk = cs_storage_kind(t);
                break;
            }
            r = cs_fail_node_later(c, "invalid operation");
            break;
        }
        // Not a type, so the cursor goes back to the "(" and cs_parse_primary reads the bracketed
        // expression from its start.
        c.cs = save;
        r = cs_parse_primary(c);
        if (r) r = cs_parse_postfix(c, r);
        break;
    }
    default:
        r = cs_parse_primary(c);
        if (r) r = cs_parse_postfix(c, r);
        break;
    }
    --c.depth;
    return r;
}

// ---- binary operators ----

static int cs_binary_prec(int k) {
    // A higher number binds tighter, and 0 means that the token is no binary operator. The lowest
    // used is 4, the value cs_parse_conditional starts from; "?:", assignment and comma have
    // functions of their own.
    switch (k) {
    case TkLogOr: return 4;
    case TkLogAnd: return 5;
    case TkOr: return 6;
    case TkXor: return 7;
    case TkAmp: return 8;
    case TkEq: case TkNe: return 9;
    case TkLt: case TkGt: case TkLe: case TkGe: return 10;
    case TkShl: case TkShr: return 11;
    case TkPlus: case TkMinus: return 12;
    case TkStar: case TkSlash: case TkPercent: return 13;
    default: return 0;
    }
}

// Makes a value fit to be tested for zero. Integers and pointers serve as they are, and only a
// double needs a node that turns it into an integer.
static cs_node* cs_truth(cs_comp& c, cs_node* n) {
    n = cs_rvalue(c, n);
    if (n->cls == ClsD) {
        cs_node* t = cs_new_node(c, OpDTruth, ClsI, c.st->t_int);
        t->a = n;
        return t;
    }
    if (n->cls != ClsI && n->op != OpFail) return cs_fail_node_later(c, "invalid operation");
    return n;
}

// Builds L op R for the binary operator token k (also used by the compound assignments).
static cs_node* cs_binop(cs_comp& c, int k, cs_node* l, cs_node* r) {
    // Both sides are loaded first, and a failure on the left is kept before one on the right. The
    // cases then run in a fixed order: logical operators, pointers, doubles, integers. Pointers
    // must come before integers because both are ClsI.
    l = cs_rvalue(c, l);
    r = cs_rvalue(c, r);
    if (l->op == OpFail) return l;
    if (r->op == OpFail) return r;
    if (k == TkLogAnd || k == TkLogOr) {
        cs_node* n = cs_new_node(c, k == TkLogAnd ? OpLAnd : OpLOr, ClsI, c.st->t_int);
        n->a = cs_truth(c, l);
        n->b = cs_truth(c, r);
        return n;
    }
    bool lp = l->cls == ClsI && cs_is_ptr(l->type), rp = r->cls == ClsI && cs_is_ptr(r->type);
    if (lp || rp) {
        if (lp && rp) {
            if (k == TkEq || k == TkNe) {
                cs_node* n = cs_new_node(c, k == TkEq ? OpEq : OpNe, ClsI, c.st->t_int);
                n->a = l, n->b = r;
                return n;
            }
            if (k == TkMinus) {
                // Two pointers are subtracted as plain addresses, so the result is in bytes; no
                // element size is passed on, unlike in the pointer sums below.
                cs_node* n = cs_new_node(c, OpSub, ClsI, c.st->t_int);
                n->a = l, n->b = r;
                return n;
            }
            return cs_fail_node_later(c, "invalid operation");
        }
        if (k == TkEq || k == TkNe) {
            // a pointer meets an integer of value 0 (NULL, 0, or an expression that is 0 as
            // the script runs), on either side; any other value stops the script
            cs_node* num = lp ? r : l;
            if (num->cls != ClsI) return cs_fail_node_later(c, "invalid operation");
            if (!(num->op == OpConstI && num->k.i == 0)) {
                cs_node* z = cs_new_node(c, OpZeroOnly, ClsI, c.st->t_int);
                z->a = num;
                z->k.s = cs_intern(c.st, "invalid operation");
                num = z;
            }
            cs_node* n = cs_new_node(c, k == TkEq ? OpEq : OpNe, ClsI, c.st->t_int);
            // The operands keep the order they were written in, whichever side the pointer is on,
            // so their side effects do too.
            n->a = lp ? l : num, n->b = lp ? num : r;
            return n;
        }
        // The pointer has to be on the left: "p + 1" is accepted and "1 + p" is not.
        if (!lp || r->cls != ClsI) return cs_fail_node_later(c, "invalid operation");
        if (k == TkPlus || k == TkMinus) {
            cs_node* n = cs_new_node(c, k == TkPlus ? OpPAdd : OpPSub, ClsI, l->type);
            n->a = l, n->b = r;
            // The element size goes with the node for scaling: over 24-byte elements, "p + 2"
            // stands for a move of 48 bytes.
            n->aux = l->type->from ? cs_compact_size(l->type->from) : 1;
            return n;
        }
        return cs_fail_node_later(c, "invalid operation");
    }
    if (l->cls == ClsD || r->cls == ClsD) {
        // Structs and void values are turned away before cs_to_double sees them. Operators with no
        // double form, such as "%" and the shifts, fail in the switch.
        if (l->cls == ClsA || r->cls == ClsA || l->cls == ClsV || r->cls == ClsV)
            return cs_fail_node_later(c, "invalid operation");
        int op;
        switch (k) {
        case TkPlus: op = OpDAdd; break;
        case TkMinus: op = OpDSub; break;
        case TkStar: op = OpDMul; break;
        case TkSlash: op = OpDDiv; break;
        case TkEq: op = OpDEq; break;
        case TkNe: op = OpDNe; break;
        case TkLt: op = OpDLt; break;
        case TkGt: op = OpDGt; break;
        case TkLe: op = OpDLe; break;
        case TkGe: op = OpDGe; break;
        default: return cs_fail_node_later(c, "invalid operation");
        }
        // Rests on the order of the operation enum: the double comparisons must come from OpDEq on
        // and the double arithmetic before it. Comparisons give an int, the rest a double.
        bool cmp = op >= OpDEq;
        cs_node* n = cs_new_node(c, op, cmp ? ClsI : ClsD, cmp ? c.st->t_int : c.st->t_double);
        n->a = cs_to_double(c, l);
        n->b = cs_to_double(c, r);
        return n;
    }
    if (l->cls != ClsI || r->cls != ClsI) return cs_fail_node_later(c, "invalid operation");
    int op;
    switch (k) {
    case TkPlus: op = OpAdd; break;
    case TkMinus: op = OpSub; break;
    case TkStar: op = OpMul; break;
    case TkSlash: op = OpDiv; break;
    case TkPercent: op = OpMod; break;
    case TkShl: op = OpShl; break;
    case TkShr: op = OpShr; break;
    case TkAmp: op = OpAnd; break;
    case TkOr: op = OpOr; break;
    case TkXor: op = OpXor; break;
    case TkEq: op = OpEq; break;
    case TkNe: op = OpNe; break;
    case TkLt: op = OpLt; break;
    case TkGt: op = OpGt; break;
    case TkLe: op = OpLe; break;
    case TkGe: op = OpGe; break;
    default: return cs_fail_node_later(c, "invalid operation");
    }
    // every integer result of an operator is an int holding the whole 64-bit value
    cs_node* n = cs_new_node(c, op, ClsI, c.st->t_int);
    n->a = l, n->b = r;
    return n;
}

// Precedence climbing. Asking for p + 1 on the right makes equal operators group to the left: in
// "a - b - d" the right side needs at least 13, stops at the second minus (12), and the loop
// builds (a - b) - d. In "a + b * d" the star has 13, so b * d is taken as the right side.
static cs_node* cs_parse_binary(cs_comp& c, int minprec) {
    cs_node* l = cs_parse_unary(c);
    if (!l) return nullptr;
    for (;;) {
        int k = cs_peek(c);
        int p = cs_binary_prec(k);
        // An operator that binds too loosely is left unread for the caller further up, which asked
        // for a lower precedence.
        if (!p || p < minprec) return l;
        cs_chain_step(c);
        cs_next(c);
        cs_node* r = cs_parse_binary(c, p + 1);
        if (!r) cs_fail_here(c, "expression expected");
        l = cs_binop(c, k, l, r);
    }
}

static cs_node* cs_parse_conditional(cs_comp& c) {
    cs_node* cond = cs_parse_binary(c, 4);
    if (!cond || cs_peek(c) != TkQuestion) return cond;
    cs_next(c);
    cs_node* a = cs_parse_assignment(c);
    if (!a) cs_fail_here(c, "expression expected");
    cs_expect(c, TkColon, "':' expected");
    // The last part is read as a conditional, so "a ? b : d ? e : f" groups to the right, while
    // the middle part may hold an assignment. The types are checked only once all three parts are
    // read, which leaves the cursor after the whole.
    cs_node* b = cs_parse_conditional(c);
    if (!b) cs_fail_here(c, "expression expected");
    cond = cs_rvalue(c, cond);
    if (cond->op == OpFail) return cond;
    if (cond->cls != ClsI && cond->cls != ClsD)
        return cs_fail_node_later(c, "first argument to '?' should be a number");
    a = cs_rvalue(c, a);
    b = cs_rvalue(c, b);
    if (a->op == OpFail) return a;
    if (b->op == OpFail) return b;
    cs_type* t = a->type;
    // One double makes the whole a double, whichever side is chosen: "x ? 2 : 0.5" gives 2.0 when
    // x is not 0.
    if (a->cls == ClsD || b->cls == ClsD) {
        a = cs_to_double(c, a);
        b = cs_to_double(c, b);
        t = c.st->t_double;
    } else if (a->cls != b->cls || (a->cls == ClsA && a->type != b->type)) {
        return cs_fail_node_later(c, "invalid operation");
    }
    cs_node* n = cs_new_node(c, OpCond, static_cast<cs_cls>(a->cls), t);
    n->a = cs_truth(c, cond);
    n->b = a;
    n->c = b;
    if (n->cls == ClsA) {
        if (cs_is_undefined_struct(t)) return cs_fail_node_later(c, "type '%s' isn't defined", cs_type_text(t).c_str());
        n->aux = cs_alloc_local(c, t);  // the cell the chosen struct is copied to
    }
    return n;
}

cs_node* cs_parse_assignment(cs_comp& c) {
    cs_expression_count count(c);
    cs_node* l = cs_parse_conditional(c);
    if (!l) return nullptr;
    int k = cs_peek(c);
    // A range test on the token codes from "=" to "^=". Any other token is left for the caller.
    if (k < TkAssign || k > TkXorAssign) return l;
    cs_next(c);
    // The right side calls this function again, so "a = b = d" stores into b first and then gives
    // a the result of that store.
    cs_node* r = cs_parse_assignment(c);
    if (!r) cs_fail_here(c, "expression expected");
    if (k == TkAssign) return cs_make_store(c, l, r, 0);
    if (l->op == OpFail) return l;
    if (!cs_is_lvalue_node(l) || cs_is_readonly_node(l))
        return cs_fail_node_later(c, "can't assign to this");
    // Indexed by the token code itself, so the ten compound assignment tokens must have the codes
    // 3 to 12 in exactly this order. Moving one in the enum would silently pick another operator.
    static const int binfor[] = {0, 0, 0, TkPlus, TkMinus, TkStar, TkSlash, TkPercent, TkShl, TkShr, TkAmp, TkOr, TkXor};
    // the value L op R is computed over a placeholder load of L's cell
    cs_node* cell = cs_new_node(c, OpLoad, cs_class_of(l->type), l->type);
    cell->a = nullptr;  // the evaluator reads the cell it has already found
    cell->sk = cs_storage_kind(l->type);
    if (cell->sk == SkAgg || cell->sk == SkNone) return cs_fail_node_later(c, "invalid operation");
    cs_node* v = cs_binop(c, binfor[k], cell, r);
    if (v->op == OpFail) return v;
    if (v->op == OpPAdd || v->op == OpPSub) v->k.i = 1;  // a pointer moved in place
    // The sum may have another type than the cell: for an int i of 3, "i += 1.5" is computed as
    // the double 4.5 and then goes through OpD2I before it is stored.
    cs_node* conv = cs_convert(c, v, l->type, nullptr, 0);
    if (conv->op == OpFail) return conv;
    // ">>=" on an unsigned cell shifts logically
    if (k == TkShrAssign && (l->type->base == BtUInt || l->type->base == BtULong)) v->aux = 1;
    cs_node* n = cs_new_node(c, OpCompound, cs_class_of(l->type), l->type);
    n->a = l;
    n->b = conv;
    n->c = cell;
    n->sk = cell->sk;
    return n;
}

cs_node* cs_parse_expression(cs_comp& c) {
    cs_expression_count count(c);
    cs_node* l = cs_parse_assignment(c);
    if (!l) return nullptr;
    while (cs_peek(c) == TkComma) {
        cs_chain_step(c);
        cs_next(c);
        cs_node* r = cs_parse_assignment(c);
        if (!r) cs_fail_here(c, "expression expected");
        // The right side is loaded, so a comma expression is a value and can't be assigned to. The
        // left side is kept only for what it does. Three parts group as ((a, b), d).
        r = cs_rvalue(c, r);
        cs_node* n = cs_new_node(c, OpComma, static_cast<cs_cls>(r->cls), r->type);
        n->a = l;
        n->b = r;
        l = n;
    }
    return l;
}

// ---- calls ----

// Library rows a confined run may call: the math and ctype rows that take and give no
// pointer, a few of stdlib and the tracked memory, and printf (its output goes to the log, its
// texts are checked as it runs). Nothing that reads the clock, the process or the system.
static bool cs_confined_row_allowed(const cs_func* f) {
    // These are matched by name and skip the pointer tests below, which would refuse printf for
    // its format argument.
    static const char* const allowed[] = {"printf", "abs", "labs", "tagmem", "freetag",
                                          "freeall", "LineNo"};
    for (const char* a : allowed)
        if (std::strcmp(a, f->name) == 0) return true;
    if (f->ret->base == BtPointer) return false;
    for (const cs_type* t : f->params)
        if (t->base == BtPointer) return false;
    // Rows are recognised by their handler and not by name, and each table ends at a row with no
    // prototype.
    for (const cs_library_row* rows : {cs_math_rows, cs_ctype_rows})
        for (const cs_library_row* r = rows; r->prototype; ++r)
            if (r->handler == f->handler) return true;
    return false;
}

// Reads all the arguments up to ")" before it looks at what the name is, so the cursor is past the
// call whichever failing node is returned. Arguments are read as assignments, which leaves the
// commas between them as separators.
static cs_node* cs_parse_call(cs_comp& c, const char* name) {
    cs_next(c);  // "("
    std::vector<cs_node*> args;
    if (cs_peek(c) != TkRParen) {
        for (;;) {
            cs_node* a = cs_parse_assignment(c);
            if (!a) cs_fail_here(c, "bad argument");
            args.push_back(a);
            int k = cs_peek(c);
            if (k == TkComma) {
                cs_next(c);
                continue;
            }
            if (k == TkRParen) break;
            cs_fail_here(c, "comma expected");
        }
    }
    cs_next(c);  // ")"
    cs_sym* s = cs_lookup_global(c.st, name);
    // A visible local shadows a function or macro of the same name, and calling it is refused by
    // its type even if the global could be called.
    for (size_t i = c.locals.size(); i-- > 0;)
        if (c.locals[i].name == name && !c.locals[i].hidden)
            return cs_fail_node_later(c, "%s is not a function - can't call", cs_type_text(c.locals[i].type).c_str());
    if (!s) return cs_fail_node_later(c, "VariableGet Ident: '%s' is undefined", name);
    if (s->kind == SymMacro) {
        cs_macro* m = s->macro;
        if (!m->has_params) return cs_fail_node_later(c, "%s is not a function - can't call", "macro");
        if (args.size() > m->params.size()) return cs_fail_node_later(c, "too many arguments to %s()", name);
        if (args.size() < m->params.size()) return cs_fail_node_later(c, "not enough arguments to '%s'", name);
        // each parameter becomes a hidden local holding its argument; the body is then
        // read as one expression over them and gives a double
        size_t mark = c.locals.size();
        cs_node* seq = nullptr;
        for (size_t i = 0; i < args.size(); ++i) {
            cs_node* v = cs_rvalue(c, args[i]);
            if (v->op == OpFail) return v;
            cs_type* t = v->type;
            if (t->base == BtStruct || t->base == BtUnion || t->base == BtVoid)
                return cs_fail_node_later(c, "invalid operation");
            cs_local l{m->params[i], t, cs_alloc_local(c, t), nullptr, 1, c.block_id, 0, nullptr, 0, 0, 0};
            // Forced, as this store gives the parameter its first value. The cell has the type of
            // the argument's value, so an array arrives as a pointer.
            cs_node* st = cs_make_store(c, cs_local_addr(c, l), v, 1);
            c.locals.push_back(l);
            if (!seq) seq = st;
            else {
                cs_node* k = cs_new_node(c, OpComma, static_cast<cs_cls>(st->cls), st->type);
                k->a = seq, k->b = st;
                seq = k;
            }
        }
        // Each argument runs once and is bound as a value, not as text: for a body "x * x", an
        // argument "1 + 2" is stored as 3 and gives 9.0, where pasting the text would give 5.
        cs_node* body = cs_expand_macro(c, m, name);
        // Only the names go away. The parameters' cells stay reserved in the frame, because the
        // tree just built reads them.
        c.locals.resize(mark);
        body = cs_to_double(c, body);
        if (!seq) return body;
        cs_node* k = cs_new_node(c, OpComma, ClsD, c.st->t_double);
        k->a = seq, k->b = body;
        return k;
    }
    if (s->kind != SymFunc)
        return cs_fail_node_later(c, "%s is not a function - can't call", cs_type_text(s->type).c_str());
    cs_func* f = s->fn;
    size_t np = f->params.size();
    // A handler marks a library function. Functions written in the script have none and may be
    // called in a confined run as well.
    if (cscript_confined && f->handler && !cs_confined_row_allowed(f))
        return cs_confined_refusal(c, "this library function");
    if (args.size() > np && !f->varargs) return cs_fail_node_later(c, "too many arguments to %s()", name);
    if (args.size() < np) return cs_fail_node_later(c, "not enough arguments to '%s'", name);
    cs_node* n = cs_new_node(c, f->handler ? OpLibCall : OpCall, cs_class_of(f->ret), f->ret);
    n->k.fn = f;
    n->nargs = static_cast<int>(args.size());
    // One slot more than needed, so that a call without arguments doesn't ask the arena for 0
    // bytes.
    n->args = static_cast<cs_node**>(cs_arena(c.st, sizeof(cs_node*) * (args.size() + 1)));
    for (size_t i = 0; i < args.size(); ++i) {
        cs_node* a;
        // Named parameters get their declared type. The extra ones of a varargs function are only
        // loaded and keep their own type, and nargs tells the callee how many there are.
        if (i < np) a = cs_convert(c, args[i], f->params[i], name, static_cast<int>(i + 1));
        else a = cs_rvalue(c, args[i]);
        // One failing argument replaces the whole call, so neither the function nor its other
        // arguments run.
        if (a->op == OpFail) return a;
        if (a->cls == ClsA && cs_is_undefined_struct(a->type))
            return cs_fail_node_later(c, "type '%s' isn't defined", cs_type_text(a->type).c_str());
        if (a->cls == ClsA && f->handler) {
            // library functions take a struct argument by its address
            cs_node* ad = cs_new_node(c, OpAddr, ClsI, cs_pointer_to(c.st, a->type));
            ad->a = a;
            a = ad;
        }
        n->args[i] = a;
    }
    if (n->cls == ClsA) {
        if (f->handler) return cs_fail_node_later(c, "can't return a %s by value here", cs_type_text(f->ret).c_str());
        if (cs_is_undefined_struct(f->ret)) return cs_fail_node_later(c, "type '%s' isn't defined", cs_type_text(f->ret).c_str());
        // Reserved in the calling function's frame, so the struct is still there after the called
        // function's own frame is gone.
        n->aux = cs_alloc_local(c, f->ret);  // the caller's cell for the struct result
    }
    return n;
}

}  // namespace zem
